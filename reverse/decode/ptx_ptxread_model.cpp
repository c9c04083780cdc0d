#include "decode/ptx_ptxread_model.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "decode/ptx_ptxread_tracks.h"
#include "decode/ptx_sessionsource.h"

namespace korrin::ptxread {

namespace {

constexpr uint64_t kMinSession = 64;
constexpr uint16_t kMixer = 0x2624;  // the list of the mixer's strips
constexpr uint16_t kTrackList = 0x2519;
constexpr unsigned kMaxChannels = 1024;
// The bytes from a placement cell's 'Z' to the end of the fields read from it: the region
// number at +11 and the position at +16, 4 bytes in an audio row and 5 in a MIDI row.
constexpr uint64_t kAudioCellFields = 20;
constexpr uint64_t kMidiCellFields = 21;

struct MidiChunk {
  int64_t zero = 0;
  int64_t length = 0;
  std::vector<SessionNote> events;
};

// The first list position of each number; later entries with the same number do not replace it.
class FirstOf {
 public:
  void add(uint32_t key, size_t at) { map_.emplace(key, at); }
  const size_t* find(uint32_t key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_map<uint32_t, size_t> map_;
};

class Walk {
 public:
  Walk(const uint8_t* b, uint64_t n, const AudioFileList& files, SessionLists& lists,
       UnreadForm* unread, const std::vector<uint64_t>* lost_strips, const ListLoss* track_list_loss,
       bool mixer_damaged)
      : b_(b), n_(n), files_(files), out_(lists), unread_(unread), lost_strips_(lost_strips),
        track_list_loss_(track_list_loss), mixer_damaged_(mixer_damaged) {}

  void run() {
    top_level();
    audio_regions();
    track_entries();
    strip_kinds();
    midi_track_entries();
    audio_placements();
    tidy_audio_tracks();
    midi_markers();
    midi_chunks_and_regions();
    midi_regions_second_form();
    midi_placements();
    std::erase_if(out_.midi_tracks,
                  [](const SessionTrack& t) { return t.region.index == kNoRegion; });
  }

 private:
  const uint8_t* b_;
  uint64_t n_;
  const AudioFileList& files_;
  SessionLists& out_;
  UnreadForm* unread_;
  const std::vector<uint64_t>* lost_strips_;
  const ListLoss* track_list_loss_;
  bool mixer_damaged_;
  std::vector<BlockNode> nodes_;
  std::vector<uint16_t> strip_kinds_;
  std::vector<MidiChunk> chunks_;
  std::vector<uint64_t> markers_;  // every "MdNLB" in the bytes, by offset
  FirstOf track_at_;               // track index -> first entry of tracks
  FirstOf region_at_;              // region index -> first entry of regions
  uint16_t midi_region_entries_ = 0;  // entries of the MIDI region lists met so far
  // MIDI chunks do not overlap and each region and placement holds its chunk's notes once, so
  // real sessions stay far below these; chunks read over each other or notes copied without end
  // are a form no converter should write out.
  uint64_t events_left_ = 4 * (n_ / 35) + 1024;
  uint64_t notes_left_ = 16 * (n_ / 35) + 65536;

  void refuse(const char* what, uint16_t id, uint64_t at) {
    if (unread_ && !unread_->found()) *unread_ = UnreadForm{what, id, at};
  }
  bool take_notes(size_t count, const BlockNode& where) {
    if (count > notes_left_) {
      refuse("MIDI region", where.content_id, where.start());
      return false;
    }
    notes_left_ -= count;
    return true;
  }

  void top_level() {
    uint64_t at = 20;
    while (at < n_) {
      BlockNode node;
      if (parse_block_node(b_, n_, at, n_, node)) {
        at = node.end();
        nodes_.push_back(std::move(node));
      } else {
        ++at;
      }
    }
  }

  void audio_regions() {
    for (const BlockNode& node : nodes_) {
      if (node.content_id != 0x262A && node.content_id != 0x100B) continue;
      for (const BlockNode& child : node.children) {
        if (child.content_id != 0x2629 && child.content_id != 0x1008) continue;
        const uint64_t p = child.start();
        SessionRegion r;
        r.index = static_cast<uint16_t>(out_.regions.size());
        if (p + 22 <= n_) r.name = read_raw_name(b_, n_, p + 18);
        const uint64_t j = p + 22 + r.name.size();
        if (p + 22 <= n_ && j + 5 <= n_) {
          const PackedInts v = read_packed_inline(b_, n_, j);
          r.offset = static_cast<int64_t>(v.a);
          r.length = static_cast<int64_t>(v.c);
          r.start = static_cast<int64_t>(v.d);
        }
        if (!child.children.empty()) {
          const uint64_t e = child.children.front().end();
          if (fits(n_, e, 4)) r.file_index = u16_at(b_, n_, e);
          // The name and the packed fields after it lie in the entry's first block: a name that
          // runs past it has a damaged length, and nothing read after it is the region's.
          if (child.children.front().start() == p + 9 && p + 22 + r.name.size() + 5 > e) {
            r.name.clear();
            r.offset = r.length = r.start = 0;
            out_.unreadable_regions.push_back(p);
          }
        }
        r.file_name = r.name;
        for (const auto& [name, number] : files_) {
          if (name.empty() || number == r.file_index) {
            r.file_name = name;
            break;
          }
        }
        region_at_.add(r.index, out_.regions.size());
        out_.regions.push_back(std::move(r));
      }
    }
  }

  void add_track(SessionTrack t) {
    track_at_.add(t.index, out_.tracks.size());
    out_.tracks.push_back(std::move(t));
  }

  static SessionTrack entry(std::string name, uint16_t index) {
    SessionTrack t;
    t.name = std::move(name);
    t.index = index;
    t.region.index = kNoRegion;
    return t;
  }

  void track_entries() {
    for (const BlockNode& node : nodes_) {
      if (node.content_id != 0x1015) continue;
      for (const BlockNode& child : node.children) {
        if (child.content_id != 0x1014) continue;
        const uint64_t p = child.start();
        const std::string name = read_raw_name(b_, n_, p + 9);
        const uint64_t at = p + 14 + name.size();
        const uint32_t count = u32_at(b_, n_, at);
        if (count == 0) continue;
        const uint64_t first = p + 18 + name.size();
        for (uint32_t k = 0; k < count && k < kMaxChannels && fits(n_, first + 2 * k, 2); ++k) {
          const uint16_t channel = u16_at(b_, n_, first + 2 * k);
          if (!track_at_.find(channel)) add_track(entry(name, channel));
        }
      }
    }
  }

  void strip_kinds() {
    static const std::vector<uint16_t> kKinds = {0x261B, 0x261D, 0x261F, 0x2620, 0x2621, 0x2623};
    const FlatBlocks flat = flat_block_list(b_, n_, kKinds);
    std::vector<std::pair<uint64_t, uint64_t>> masters;
    for (size_t k = 0; k < flat.offset.size(); ++k)
      if (flat.content_id[k] == 0x261D)
        masters.emplace_back(flat.offset[k], flat.offset[k] + 7 + flat.size[k]);
    // Master ranges, in offset order: a 0x261B inside one belongs to the master strip.
    size_t m = 0;
    uint64_t reach = 0;  // the furthest end of the master ranges begun so far
    std::vector<std::pair<uint64_t, uint16_t>> kinds;
    for (size_t k = 0; k < flat.offset.size(); ++k) {
      const uint64_t at = flat.offset[k];
      while (m < masters.size() && masters[m].first < at) reach = std::max(reach, masters[m++].second);
      if (flat.content_id[k] == 0x261B && m > 0 && at < reach) continue;
      kinds.emplace_back(at, flat.content_id[k]);
    }
    // A strip of a damaged mixer that the file lost keeps its place, of no kind, so that the rows
    // after it are told apart by their own strips.
    if (lost_strips_) {
      // A strip whose body was lost is still read where its header stands: it is the lost entry
      // itself, not one more.
      std::vector<uint64_t> read_at;
      for (const auto& kind : kinds) read_at.push_back(kind.first);
      for (uint64_t at : *lost_strips_)
        if (!std::binary_search(read_at.begin(), read_at.end(), at)) kinds.emplace_back(at, 0);
      std::stable_sort(kinds.begin(), kinds.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    for (const auto& kind : kinds) strip_kinds_.push_back(kind.second);
  }

  void midi_track_entries() {
    // A damaged track list: its rows with the lost ones in their places (and named where the
    // session's other lists of its tracks prove them), the row at each strip's place.
    // A mixer that lost strips in runs of unknown length leaves the strips after them out of their
    // places: there each row's own type tells a MIDI (1) or instrument (7) track.
    if (mixer_damaged_ || (track_list_loss_ && (!track_list_loss_->empty() || track_list_loss_->top_unknown))) {
      std::vector<TrackRow> rows;
      bool in_place = true;
      read_track_rows(b_, n_, rows, nullptr, track_list_loss_, &in_place);
      if (in_place) {
        uint16_t made = 0;
        for (size_t c = 0; c < rows.size() && (mixer_damaged_ || c < strip_kinds_.size()); ++c) {
          const uint16_t kind = mixer_damaged_ ? 0 : strip_kinds_[c];
          const bool lost_midi = kind == 0 && (rows[c].type == 1 || rows[c].type == 7);
          if (kind != 0x2620 && kind != 0x2621 && !lost_midi) continue;
          out_.midi_tracks.push_back(entry(rows[c].name, made++));
        }
        return;
      }
    }
    for (const BlockNode& node : nodes_) {
      if (node.content_id != 0x2519) continue;
      size_t count = 0;
      uint16_t made = 0;
      for (const BlockNode& child : node.children) {
        if (child.content_id != 0x251A) continue;
        const size_t c = count++;
        if (c >= strip_kinds_.size()) continue;
        const uint64_t p = child.start();
        // A strip a damaged mixer lost (no kind) costs its settings, not its track: the track
        // row's own type tells a MIDI (1) or instrument (7) track.
        const uint16_t kind = strip_kinds_[c];
        const bool lost_midi = kind == 0 && p + 11 <= n_ && (u16_at(b_, n_, p + 9) == 1 || u16_at(b_, n_, p + 9) == 7);
        if (kind != 0x2620 && kind != 0x2621 && !lost_midi) continue;
        std::string name = p + 15 <= n_ ? read_raw_name(b_, n_, p + 11) : std::string();
        out_.midi_tracks.push_back(entry(std::move(name), made++));
      }
    }
  }

  // A playlist row (0x1050 or 0x1056) places its clip through a 0x104F cell long enough for the
  // region number and the position (`fields` bytes from the cell's 'Z'). A row without one (a
  // cell of another form, or one whose size no longer fits the row) or with a cell too short
  // would lose its clip from a project that looks whole: such a row is refused by name. The
  // cell is returned, else nullptr.
  const BlockNode* placement_cell(const BlockNode& row, uint64_t fields) {
    const BlockNode* last = nullptr;
    for (const BlockNode& c : row.children)
      if (c.content_id == 0x104F) last = &c;
    if (!last || last->end() < last->start() + fields) {
      refuse("playlist row", row.content_id, row.start());
      return nullptr;
    }
    return last;
  }

  // An audio playlist row closes with a tail after its last placement: 2 bytes in the sessions
  // Pro Tools writes, 3 in ours, the first of them the fade flag. True when the row is a fade
  // row, which places nothing, or a row refused.
  bool fade_row(const BlockNode& row) {
    const BlockNode* last = placement_cell(row, kAudioCellFields);
    if (!last) return true;
    const uint64_t tail = row.end() - last->end();
    if (tail != 2 && tail != 3) {
      refuse("playlist row", row.content_id, row.start());
      return true;
    }
    return u8_at(b_, n_, last->end()) == 1;
  }

  // The first track entry numbered k; for a playlist of a track number without an entry, an
  // entry of that number when the track before it has the playlist's own name.
  const SessionTrack* track_for(uint16_t k, const BlockNode& playlist, bool may_add) {
    if (const size_t* at = track_at_.find(k)) return &out_.tracks[*at];
    if (!may_add || k == 0) return nullptr;
    const std::string name = read_raw_name(b_, n_, playlist.start() + 9);
    const size_t* before = track_at_.find(static_cast<uint16_t>(k - 1));
    if (!before || out_.tracks[*before].name != name) return nullptr;
    add_track(entry(name, k));
    return &out_.tracks.back();
  }

  // False when the region the row names is not in the region list.
  bool place(const SessionTrack& track, uint32_t region_number, bool keep_start, int64_t start,
             uint8_t flag) {
    const size_t* at = region_at_.find(region_number & 0xFFFF);
    if (!at) return false;
    SessionTrack placed;
    placed.name = track.name;
    placed.index = track.index;
    placed.playlist = track.playlist;
    placed.region = out_.regions[*at];
    if (!keep_start) placed.region.start = start;
    placed.region.flag = flag;
    out_.tracks.push_back(std::move(placed));
    return true;
  }

  void audio_placements() {
    for (const BlockNode& node : nodes_) {
      if (node.content_id == 0x1054) {
        uint16_t k = 0;
        for (const BlockNode& list : node.children) {
          if (list.content_id != 0x1052) continue;
          for (const BlockNode& row : list.children) {
            if (row.content_id != 0x1050 || fade_row(row)) continue;
            const uint8_t flag = u8_at(b_, n_, row.start() + 18) == 1 ? 1 : 0;
            for (const BlockNode& cell : row.children) {
              const uint64_t r = cell.start();
              if (cell.content_id != 0x104F || r + 20 > n_) continue;
              const SessionTrack* track = track_for(k, list, true);
              if (!track) continue;
              // A clip row of a track's own playlist that names no region would leave a clip out
              // of a project that looks whole.
              if (!place(SessionTrack(*track), u32_at(b_, n_, r + 11), false, u32_at(b_, n_, r + 16),
                         flag))
                refuse("playlist", list.content_id, list.start());
            }
          }
          ++k;
        }
      } else if (node.content_id == 0x1012) {
        uint16_t k = 0;
        for (const BlockNode& list : node.children) {
          if (list.content_id != 0x1011) continue;
          for (const BlockNode& row : list.children) {
            if (row.content_id != 0x100F) continue;
            for (const BlockNode& cell : row.children) {
              const uint64_t r = cell.start();
              if (cell.content_id != 0x100E || r + 15 > n_) continue;
              const SessionTrack* track = track_for(k, list, false);
              if (!track) continue;
              place(SessionTrack(*track), u32_at(b_, n_, r + 11), true, 0, 0);
            }
          }
          ++k;
        }
      }
    }
  }

  void tidy_audio_tracks() {
    auto& tracks = out_.tracks;
    std::erase_if(tracks, [](const SessionTrack& t) { return t.region.index == kNoRegion; });
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const SessionTrack& a, const SessionTrack& b) { return a.index < b.index; });
    if (tracks.empty()) return;
    // Dense renumbering: the distinct indexes become 0, 1, 2 ... in the same order.
    uint16_t dense = 0;
    uint16_t previous = tracks.front().index;
    for (SessionTrack& t : tracks) {
      if (t.index != previous) ++dense;
      previous = t.index;
      t.index = dense;
    }
  }

  void midi_markers() {
    static const uint8_t kMark[5] = {0x4D, 0x64, 0x4E, 0x4C, 0x42};  // "MdNLB"
    if (n_ < 5) return;
    for (uint64_t at = 0; at + 5 <= n_; ++at)
      if (b_[at] == kMark[0] && std::equal(kMark, kMark + 5, b_ + at)) markers_.push_back(at);
  }

  // The note table after a chunk's events (at t): 11-byte records, then the mark list, either
  // n records of 18 bytes (0x00120003) or, in older sessions, n records of one byte
  // (0x00010001). Each record's first byte 1 marks its note.
  void note_table(uint64_t t, uint64_t n, MidiChunk& chunk) {
    if (!fits(n_, t, 8) || u32_at(b_, n_, t) != n || u32_at(b_, n_, t + 4) != 11) return;
    if (chunk.events.size() != n) return;
    const uint64_t w = t + 11 * n;
    if (!fits(n_, w, 18) || u32_at(b_, n_, w + 8) != n || u16_at(b_, n_, w + 16) != 0) return;
    const uint32_t form = u32_at(b_, n_, w + 12);
    const uint64_t width = form == 0x00120003 ? 18 : form == 0x00010001 ? 1 : 0;
    if (width == 0 || !fits(n_, w + 18, width * n)) return;
    for (uint64_t k = 0; k < n; ++k) {
      const uint64_t rec = w + 18 + width * k;
      if (b_[rec] > 1) return;
      for (uint64_t z = 1; z < width; ++z)
        if (b_[rec + z] != 0) return;
    }
    for (uint64_t k = 0; k < n; ++k) chunk.events[k].flag = b_[w + 18 + width * k];
  }

  void midi_chunks(const BlockNode& node) {
    uint64_t from = node.offset;
    for (;;) {
      auto it = std::lower_bound(markers_.begin(), markers_.end(), from);
      if (it == markers_.end()) return;
      const uint64_t m = *it;
      if (m + 20 > n_) return;
      const uint64_t n = u32_at(b_, n_, m + 11);
      MidiChunk chunk;
      // The zero is the first note's stored start. A chunk without notes (a clip of controllers
      // and pitch bends alone) has none: its zero is tick 0 as stored, the base its controller
      // times count from, so that its regions' offsets place those events in the clip.
      chunk.zero = n != 0 ? static_cast<int64_t>(u40_at(b_, n_, m + 15)) : kTickOffset;
      uint64_t t = m + 15;
      while (chunk.events.size() < n && t + 18 <= n_) {
        if (events_left_ == 0) {
          refuse("MIDI chunk", node.content_id, node.start());
          return;
        }
        --events_left_;
        SessionNote note;
        note.position = u40_at(b_, n_, t) - static_cast<uint64_t>(chunk.zero);
        note.note = b_[t + 8];
        note.length = u40_at(b_, n_, t + 9);
        note.velocity = b_[t + 17];
        chunk.length = std::max<int64_t>(chunk.length, static_cast<int64_t>(note.position + note.length));
        chunk.events.push_back(note);
        t += 35;
      }
      note_table(t, n, chunk);
      chunks_.push_back(std::move(chunk));
      // A chunk that stands in a chunk record ("MdChun", two bytes, the record's u32 length)
      // ends with that record where the next record begins right at its end: a note list inside
      // it (bytes of another chunk that a break left there) is then no chunk. Where no record
      // begins at its end, its length is not borne out (a break moved the bytes after it), and
      // the next chunk is the next note list after its notes.
      const uint8_t* const mark = kChunkRecordMark;
      if (m >= 12 && std::equal(mark, mark + 6, b_ + m - 12)) {
        const uint64_t end = m + u32_at(b_, n_, m - 4);
        if (end > t && end + 6 <= n_ && std::equal(mark, mark + 6, b_ + end)) t = end;
      }
      if (!(t + 35 < node.end())) return;
      from = t;
    }
  }

  void midi_chunks_and_regions() {
    for (const BlockNode& node : nodes_) {
      if (node.content_id == 0x2000 && node.size > 35) {
        midi_chunks(node);
      } else if (node.content_id == 0x2002 || node.content_id == 0x2634) {
        // A region's number is the place of its entry in the list, counting the entries that
        // hold no readable region (an empty one that stands for an entry the file lost): the
        // placements name regions by that number. The newer list holds one entry (0x2633) per
        // region, the older one (0x2001) its regions (0x1007) one after the other.
        for (const BlockNode& list : node.children) {
          if (list.content_id != 0x2001 && list.content_id != 0x2633) continue;
          const bool one_per_entry = list.content_id == 0x2633;
          const uint16_t entry_number = one_per_entry ? midi_region_entries_++ : 0;
          for (const BlockNode& item : list.children) {
            if (item.content_id != 0x1007 && item.content_id != 0x2628) continue;
            const uint16_t region_number = one_per_entry ? entry_number : midi_region_entries_++;
            const uint64_t p = item.start();
            std::string name = read_raw_name(b_, n_, p + 9);
            const PackedInts v = read_packed_inline(b_, n_, p + 13 + name.size());
            if (!fits(n_, item.end(), 4)) continue;
            const uint32_t number = u32_at(b_, n_, item.end());
            if (number >= chunks_.size()) continue;
            const MidiChunk& chunk = chunks_[number];
            if (!take_notes(chunk.events.size(), item)) return;
            SessionRegion r;
            r.index = region_number;
            r.name = std::move(name);
            r.start = kTickOffset;
            r.offset = chunk.zero - static_cast<int64_t>(v.a);
            r.length = static_cast<int64_t>(v.c);
            r.notes = chunk.events;
            r.midi_chunk = static_cast<int32_t>(number);
            out_.midi_regions.push_back(std::move(r));
          }
        }
      }
    }
  }

  void midi_regions_second_form() {
    const std::string name = out_.midi_regions.empty() ? std::string() : out_.midi_regions.back().name;
    for (const BlockNode& node : nodes_) {
      if (node.content_id != 0x262C) continue;
      for (const BlockNode& list : node.children) {
        if (list.content_id != 0x262B) continue;
        for (const BlockNode& item : list.children) {
          if (item.content_id != 0x2628) continue;
          if (std::any_of(item.children.begin(), item.children.end(),
                          [](const BlockNode& c) { return c.content_id == 0x2523; }))
            continue;
          if (!fits(n_, item.end(), 4)) continue;
          const uint16_t number = u16_at(b_, n_, item.end() + 2);
          if (number >= chunks_.size()) continue;
          const MidiChunk& chunk = chunks_[number];
          if (!take_notes(chunk.events.size(), item)) return;
          // The clip record stores the region's own length where the newer form's does (value
          // C of the packed integers after its name), read only inside the record. A record
          // without one leaves the length the chunk's notes reach, which a chunk without notes
          // does not give.
          const uint64_t p = item.start();
          const std::string own = read_raw_name(b_, n_, p + 9);
          const PackedInts v = read_packed_inline(b_, item.end(), p + 13 + own.size());
          SessionRegion r;
          r.index = number;
          // The record's own name, so that a clip can be named; a record without one takes the
          // name of the last region of the newer form, as before.
          r.name = own.empty() ? name : own;
          r.start = kTickOffset;
          r.length = v.c > 0 ? static_cast<int64_t>(v.c) : chunk.length;
          r.notes = chunk.events;
          r.midi_chunk = number;
          out_.midi_regions.push_back(std::move(r));
        }
      }
    }
  }

  void midi_placements() {
    FirstOf midi_region_at;
    for (size_t k = 0; k < out_.midi_regions.size(); ++k) midi_region_at.add(out_.midi_regions[k].index, k);
    FirstOf midi_track_at;
    std::unordered_map<std::string, uint16_t> index_by_name;
    for (size_t k = 0; k < out_.midi_tracks.size(); ++k) {
      midi_track_at.add(out_.midi_tracks[k].index, k);
      index_by_name.emplace(out_.midi_tracks[k].name, out_.midi_tracks[k].index);
    }
    for (const BlockNode& node : nodes_) {
      if (node.content_id != 0x1058) continue;
      uint16_t k = 0;
      for (const BlockNode& list : node.children) {
        if (list.content_id != 0x1057) continue;
        const std::string name = read_raw_name(b_, n_, list.start() + 9);
        // A playlist that bears a name belongs to the MIDI track of that name, and to no other:
        // where no track bears it (its track entry was lost), its placements are left out rather
        // than given to the track of its place. Only a playlist of no name goes by its place.
        auto named = index_by_name.find(name);
        if (named == index_by_name.end() && !name.empty()) {
          ++k;
          continue;
        }
        const uint16_t f = named != index_by_name.end() ? named->second : k;
        for (const BlockNode& row : list.children) {
          if (row.content_id != 0x1056 || !placement_cell(row, kMidiCellFields)) continue;
          const uint8_t flag = u8_at(b_, n_, row.start() + 18) == 1 ? 1 : 0;
          for (const BlockNode& cell : row.children) {
            const uint64_t r = cell.start();
            if (cell.content_id != 0x104F || r + 21 > n_) continue;
            const size_t* track = midi_track_at.find(f);
            const size_t* region = midi_region_at.find(u32_at(b_, n_, r + 11) & 0xFFFF);
            if (!track || !region) continue;
            if (!take_notes(out_.midi_regions[*region].notes.size(), cell)) return;
            SessionTrack placed = out_.midi_tracks[*track];
            placed.region = out_.midi_regions[*region];
            // Signed: a clip that begins before bar 1 keeps its place there.
            placed.region.start = static_cast<int64_t>(u40_at(b_, n_, r + 16)) - kTickOffset;
            placed.region.flag = flag;
            out_.midi_tracks.push_back(std::move(placed));
          }
        }
        ++k;
      }
    }
  }
};

}  // namespace

int walk_session(const uint8_t* bytes, uint64_t length, const AudioFileList& files,
                 SessionLists& lists, UnreadForm* unread, const std::vector<uint64_t>* lost_strips,
                 const ListLoss* track_list_loss, bool mixer_damaged) {
  lists = SessionLists{};
  if (length <= kMinSession || bytes[17] != 0) return 0;
  Walk(bytes, length, files, lists, unread, lost_strips, track_list_loss, mixer_damaged).run();
  return 1;
}

namespace {

SessionRegion from_loader(const SessionSource::Region& in) {
  SessionRegion r;
  r.index = in.index;
  r.name = in.name;
  r.start = in.start;
  r.offset = in.offset;
  r.length = in.length;
  r.file_name = in.file_name;
  r.file_index = in.file_index;
  r.file_position = in.file_position;
  r.file_length = in.file_length;
  for (const SessionSource::Note& n : in.notes)
    r.notes.push_back(SessionNote{n.position, n.length, n.note, n.velocity, 0});
  return r;
}

SessionTrack from_loader(const SessionSource::Track& in) {
  SessionTrack t;
  t.name = in.name;
  t.index = in.index;
  t.playlist = in.playlist;
  t.region = from_loader(in.region);
  return t;
}

}  // namespace

void build_model(const SessionSource& source, SessionLists& lists, UnreadForm* unread) {
  AudioFileList files;
  for (const SessionSource::AudioFile& f : source.audio_files()) files.emplace_back(f.name, f.index);
  const std::vector<uint64_t> lost_strips = source.damage().lost_entries(kMixer);
  const ListLoss track_list_loss = list_loss(source.damage(), kTrackList);
  const ListLoss mixer_loss = list_loss(source.damage(), kMixer);
  const bool mixer_damaged = !mixer_loss.empty() || mixer_loss.top_unknown;
  if (walk_session(source.bytes().data(), source.length(), files, lists, unread, &lost_strips, &track_list_loss,
                   mixer_damaged))
    return;
  for (const auto& r : source.regions()) lists.regions.push_back(from_loader(r));
  for (const auto& t : source.tracks()) lists.tracks.push_back(from_loader(t));
  for (const auto& t : source.midi_tracks()) lists.midi_tracks.push_back(from_loader(t));
}

}  // namespace korrin::ptxread
