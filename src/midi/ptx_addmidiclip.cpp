// Module addmidiclip: MIDI clips written onto tick-based MIDI and instrument tracks, with their
// chunks, clip-list entries, placements and holds-clips bytes, and read back.
#include "midi/ptx_addmidiclip.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "midi/ptx_midilib_chunk.h"
#include "midi/ptx_midilib_clips.h"
#include "midi/ptx_midilib_place.h"
#include "session/ptx_ptxtree.h"
#include "tracks/ptx_newids.h"
#include "session/ptx_trackforms.h"

namespace korrin {

namespace {

// Adds MIDI clips to a session's block tree and proves the result by reading it back. For each
// clip add_midi_clips finds the track, checks and sorts the contents, writes them as a chunk, and
// links three things by index: the clip-list entry names the chunk, and the placement in the
// track's playlist names the entry. New ids come from ChunkIds and from a guid search backed by
// WindowIndex, both of which look through the session's plain bytes. The chunk run is rebuilt once
// after the last clip. check_read_back then compares the saved bytes with the request before they
// are returned.
constexpr std::int32_t kChunkListId = 0x2634;
constexpr std::int32_t kClip = 0x2633;
constexpr std::int32_t kClipRecord = 0x2628;
constexpr std::int32_t kPlacement = 0x1056;
constexpr std::int32_t kPlacementRun = 0x104f;
constexpr std::int32_t kMidiKind = 1;
constexpr std::int32_t kInstrumentKind = 7;
// Added to a clip's start to form the stored position: a start of 960 is stored as 1000000000960
// with bit 62 set.
constexpr std::uint64_t kOrigin = 1000000000000ULL;
// Set in each position written here and cleared from those read, so positions compare as plain
// numbers.
constexpr std::uint64_t kTickBit = std::uint64_t{1} << 62;
// Exclusive bound for start, length and offset. A start below it plus kOrigin stays far under bit
// 62, so setting that bit with OR cannot collide with the number.
constexpr std::uint64_t kTimeLimit = std::uint64_t{1} << 39;
constexpr std::uint64_t kNoteLimit = std::uint64_t{1} << 40;
constexpr std::size_t kHoldsRun = 11;
constexpr std::size_t kHoldsAt = 6;
constexpr char kBlockMarker = 0x5a;
constexpr const char* kCounterEnd = "struct.error: 'I' format requires 0 <= number <= 4294967295";
constexpr const char* kIndexError = "IndexError: list index out of range";

BigInt big(std::uint64_t v) { return BigInt::from_u64(v); }

// Half-open: low is allowed, below is not. Comparing as BigInt means a huge number is refused
// before a narrowing conversion could change it.
bool in_range(const BigInt& v, std::uint64_t low, std::uint64_t below) {
  return !(v < big(low)) && v < big(below);
}

// The outcome of the conversion is not reported, so call it on a value that in_range has already
// passed.
std::uint64_t u64_of(const BigInt& v) {
  std::uint64_t out = 0;
  v.to_u64(out);
  return out;
}

// The caller must make sure that eight bytes follow at. The cast to an unsigned byte keeps values
// of 0x80 and above from spreading their sign into the higher bits.
std::uint64_t read_u64_le(std::string_view b, std::size_t at) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v |= std::uint64_t{static_cast<std::uint8_t>(b[at + i])} << (8 * i);
  return v;
}

std::string text_of(std::string_view name) { return compat::repr_str(compat::utf8_clean(name)); }

bool note_before(const MidiNote& a, const MidiNote& b) { return midi_key_compare(a, b) < 0; }
// Orders by time and then by value, so events at one time come out in the same order whatever
// order the caller gave.
bool point_before(const MidiPoint& a, const MidiPoint& b) {
  const int t = BigInt::compare(a.first, b.first);
  return t != 0 ? t < 0 : a.second < b.second;
}

// Every 8-byte window of the session's plain bytes as a number, sorted (a radix sort, linear in
// the session's size), so that "does this new 16-byte id occur in the session" is a look-up
// whose rare hits alone are confirmed by a search of the bytes.
class WindowIndex {
 public:
  // Keeps a view and not a copy: the plain bytes must outlive the index and stay unchanged.
  explicit WindowIndex(std::string_view plain) : plain_(plain) {}

  // Looks up the first eight bytes of the id, so a miss settles the question without a scan. A hit
  // proves half of the id at most, which is why the full search follows. The id must have at least
  // eight bytes.
  bool holds(const Bytes& id) {
    if (plain_.size() < id.size()) return false;
    // Built at the first question, so a call that adds no clip does not pay for the sort.
    if (!built_) build();
    const std::uint64_t key = read_u64_le(id, 0);
    if (!std::binary_search(keys_.begin(), keys_.end(), key)) return false;
    return plain_.find(id) != std::string_view::npos;
  }

 private:
  void build() {
    built_ = true;
    if (plain_.size() < 8) return;
    // One window starts at each byte that has seven more after it: 10 bytes give 3 windows.
    keys_.resize(plain_.size() - 7);
    for (std::size_t i = 0; i < keys_.size(); ++i) keys_[i] = read_u64_le(plain_, i);
    std::vector<std::uint64_t> other(keys_.size());
    std::vector<std::size_t> count(1 << 16);
    // Four passes of 16 bits, lowest first. Each pass keeps the order of equal digits, so the work
    // of earlier passes survives and the keys end in full numeric order, as binary_search needs.
    for (unsigned shift = 0; shift < 64; shift += 16) {
      std::fill(count.begin(), count.end(), 0);
      for (const std::uint64_t k : keys_) ++count[(k >> shift) & 0xffff];
      std::size_t sum = 0;
      // Turns counts into start places: counts of 2, 0 and 3 become 0, 2 and 2. The next loop
      // advances each place as it fills it.
      for (std::size_t& c : count) {
        const std::size_t n = c;
        c = sum;
        sum += n;
      }
      for (const std::uint64_t k : keys_) other[count[(k >> shift) & 0xffff]++] = k;
      keys_.swap(other);
    }
  }

  std::string_view plain_;
  bool built_ = false;
  std::vector<std::uint64_t> keys_;
};

// The chunk ids of one call: 2A 00 00 00, the prefix, the counter.
class ChunkIds {
 public:
  // head_ is the eight fixed bytes of an id, its last four taken from bytes 4 to 7 of first_id.
  // Counting starts at the number in bytes 8 to 11, so first_id needs at least 12 bytes.
  ChunkIds(std::string_view plain, const Bytes& first_id)
      : plain_(plain), head_(Bytes("\x2a\0\0\0", 4) + first_id.substr(4, 4)),
        counter_(compat::struct_unpack_u32_le(first_id, 8)) {}

  Bytes next() {
    if (counter_ > 0xffffffffu) compat::crash(kCounterEnd);
    // A prefix that holds the block marker makes every id hold it: no value of the counter
    // can pass, and trying them all would search the session four billion times.
    compat::refuse_unless(head_.find(kBlockMarker) == Bytes::npos,
                          "the session's id prefix " + compat::hex(head_.substr(4)) +
                              " holds the byte 0x5a: no MIDI chunk id can be made from it");
    if (!indexed_) index();
    // Skips marker values first and then those the session already holds. The counter moves on
    // before the test, so a value is never given out twice, and ids of this call need no entry in
    // taken_.
    while (true) {
      skip_marker();
      if (counter_ > 0xffffffffu) compat::crash(kCounterEnd);
      const auto value = static_cast<std::uint32_t>(counter_);
      ++counter_;
      if (taken_.count(value) == 0) return head_ + compat::pack_u32_le(value);
      if (counter_ > 0xffffffffu) compat::crash(kCounterEnd);
    }
  }

 private:
  // The counters of every id of this prefix that the session holds.
  void index() {
    // Searches once for the prefix and remembers the counters behind it, so later ids cost a set
    // look-up instead of another pass over the session. The search resumes one byte after each
    // hit, which also finds overlapping ones.
    indexed_ = true;
    for (std::size_t at = plain_.find(head_); at != std::string_view::npos;
         at = plain_.find(head_, at + 1))
      if (at + 12 <= plain_.size()) taken_.insert(compat::struct_unpack_u32_le(plain_, at + 8));
  }
  // Past every counter value whose bytes hold the marker, at once: when byte k (the highest
  // such) is 0x5a, every value up to the next one whose byte k is 0x5b holds it too.
  void skip_marker() {
    // Example: 0x00005a10 has the marker in byte 1, so low is 0xff and the counter goes to
    // 0x00005aff + 1 = 0x00005b00. For 0x5a5a0000 the highest marker is byte 3, and one step leads
    // to 0x5b000000.
    while (counter_ <= 0xffffffffu) {
      int highest = -1;
      for (int k = 0; k < 4; ++k)
        if (((counter_ >> (8 * k)) & 0xff) == 0x5a) highest = k;
      if (highest < 0) return;
      const std::uint64_t low = (std::uint64_t{1} << (8 * highest)) - 1;
      counter_ = (counter_ | low) + 1;
    }
  }

  std::string_view plain_;
  Bytes head_;
  // Wider than the four bytes it is written to, so running past 0xffffffff shows as a larger
  // number instead of wrapping to zero.
  std::uint64_t counter_;
  bool indexed_ = false;
  std::unordered_set<std::uint32_t> taken_;
};

// A track's playlist as the step has checked it: its placement count and the last position.
struct PlaylistState {
  // Kept equal to the number of placements in the playlist's parts, since it also gives the place
  // for the next insertion.
  std::uint64_t count = 0;
  // While false, last has no meaning and the time-order check is skipped.
  bool any = false;
  std::uint64_t last = 0;  // the last placement's position, bit 62 cleared
};

// The checks and the writer input of one clip's contents.
struct ClipContents {
  std::vector<MidiNote> notes;
  std::vector<MidiStream> streams;
  std::vector<MidiSysex> sysex;
  // One entry per note, in the sorted order of notes; sorting the notes again would detach the
  // bits from them.
  std::vector<std::uint8_t> muted;
};

// Must run before mute_bits, which searches the sorted notes. Works on copies, so the caller's
// clip keeps its order for the later read-back check.
void sort_notes_and_streams(const MidiClip& clip, const std::string& context, ClipContents& c) {
  c.notes = clip.notes;
  std::stable_sort(c.notes.begin(), c.notes.end(), note_before);
  for (const MidiNote& n : c.notes)
    compat::refuse_unless(!(n.start < big(0)) && big(0) < n.length,
                          context + ": a note before the chunk's start, or of no length");
  c.streams = clip.streams;
  for (MidiStream& s : c.streams) std::stable_sort(s.points.begin(), s.points.end(), point_before);
  std::stable_sort(c.streams.begin(), c.streams.end(), midi_stream_compare);
  for (const MidiStream& s : c.streams)
    for (const MidiPoint& p : s.points)
      compat::refuse_unless(!(p.first < big(0)),
                            context + ": a controller event before the chunk's start");
  // Compares neighbours only, so it relies on the sort having put streams of the same kind and
  // number side by side.
  for (std::size_t i = 1; i < c.streams.size(); ++i)
    compat::refuse_unless(!(c.streams[i].kind == c.streams[i - 1].kind &&
                            c.streams[i].number == c.streams[i - 1].number),
                          context + ": two streams of one control");
}

void sort_sysex(const MidiClip& clip, const std::string& context, ClipContents& c) {
  c.sysex = clip.sysex;
  std::stable_sort(c.sysex.begin(), c.sysex.end(), midi_sysex_compare);
  // Times count from the chunk's start, so the clip ends at offset plus length: with offset 960
  // and length 1920 a message at 2879 passes and one at 2880 is refused. Messages before the
  // offset are accepted.
  const BigInt end = clip.offset + clip.length;
  for (const MidiSysex& x : c.sysex)
    compat::refuse_unless(!(x.time < big(0)) && x.time < end,
                          context + ": a sysex message lies after the clip");
}

// The muted bits: of several equal notes, the first ones in sorted order carry them.
void mute_bits(const MidiClip& clip, const std::string& context, ClipContents& c) {
  // Counts how often each note is to be muted. The map and the search below share note_before, so
  // both agree on which notes are equal.
  std::map<MidiNote, std::int64_t, decltype(&note_before)> tally(note_before);
  for (const MidiNote& n : clip.muted_notes) ++tally[n];
  for (const auto& [note, count] : tally) {
    const auto range = std::equal_range(c.notes.begin(), c.notes.end(), note, note_before);
    // Asking to mute more copies of a note than the clip has is refused, as is a note it lacks,
    // whose range is empty.
    compat::refuse_unless(range.second - range.first >= count,
                          context + ": a muted note that is not one of its notes");
  }
  c.muted.assign(c.notes.size(), 0);
  // Uses up the tally from the front: of three equal notes with one muted, the bits are 1, 0, 0.
  for (std::size_t i = 0; i < c.notes.size(); ++i) {
    const auto it = tally.find(c.notes[i]);
    if (it != tally.end() && it->second > 0) {
      c.muted[i] = 1;
      --it->second;
    }
  }
}

Bytes write_chunk(const ClipContents& c, const Bytes& chunk_id) {
  std::vector<ChunkNote> notes;
  notes.reserve(c.notes.size());
  for (const MidiNote& n : c.notes) {
    // All five values are bounded here so that the to_i64 calls below are exact. Pitch and release
    // run from 0 to 127, velocity from 1 to 127, and a length of 0 is refused.
    const bool fits = in_range(n.start, 0, kNoteLimit) && in_range(n.length, 1, kNoteLimit) &&
                      in_range(n.pitch, 0, 128) && in_range(n.velocity, 1, 128) &&
                      in_range(n.release, 0, 128);
    if (!fits)
      compat::refuse("a note out of range: (" + n.start.to_decimal() + ", " +
                     n.pitch.to_decimal() + ", " + n.length.to_decimal() + ", " +
                     n.velocity.to_decimal() + ", " + n.release.to_decimal() + ")");
    notes.push_back({n.start.to_i64(), n.pitch.to_i64(), n.length.to_i64(), n.velocity.to_i64(),
                     n.release.to_i64()});
  }
  std::vector<ChunkStream> streams;
  for (const MidiStream& s : c.streams) {
    ChunkStream out;
    out.kind = static_cast<std::uint64_t>(s.kind.to_i64());
    out.number = static_cast<std::uint64_t>(s.number.to_i64());
    for (const MidiPoint& p : s.points) out.events.push_back({p.first.to_i64(), p.second.to_i64()});
    streams.push_back(std::move(out));
  }
  std::vector<ChunkSysex> sysex;
  for (const MidiSysex& x : c.sysex)
    sysex.push_back({static_cast<std::uint64_t>(x.time.to_i64()), x.bytes});
  return midilib::write_events(notes, chunk_id, streams, sysex,
                               notes.empty() ? std::vector<std::uint8_t>() : c.muted);
}

}  // namespace

namespace addmidiclip {

void check_read_back(const Bytes& out, const std::vector<MidiClip>& clips) {
  const std::vector<PlacedMidiClip> placed = midilib::read_placements(out);
  // Groups the placements by clip name in one pass, so that each clip is one look-up and a name
  // placed twice is noticed.
  std::unordered_map<Bytes, std::vector<std::size_t>> by_name;
  for (std::size_t i = 0; i < placed.size(); ++i) by_name[placed[i].clip_name].push_back(i);
  for (const MidiClip& clip : clips) {
    const std::string head = "read back, clip " + compat::repr_bytes(clip.clip_name);
    const auto found = by_name.find(clip.clip_name);
    const std::size_t n = found == by_name.end() ? 0 : found->second.size();
    compat::refuse_unless(n != 0, head + " is not in the session");
    compat::refuse_unless(n == 1, head + " is placed " + compat::str_u64(n) + " times");
    const PlacedMidiClip& got = placed[found->second.front()];
    // The request is cut to the clip's window before the comparison, because notes outside offset
    // and length are not part of what the placement shows.
    const MidiWindow muted = midilib::cut_events(clip.muted_notes, {}, {}, clip.offset, clip.length);
    compat::refuse_unless(got.readable && got.muted_notes == muted.notes,
                          head + " holds other muted notes");
    compat::refuse_unless((got.muted ? 1 : 0) == clip.muted,
                          head + " is " + (clip.muted != 0 ? "not " : "") + "muted");
    compat::refuse_unless(got.colour == clip.colour,
                          head + " holds color " + compat::str_i64(got.colour) + ", not " +
                              compat::str_i64(clip.colour));
    const MidiWindow window =
        midilib::cut_events(clip.notes, clip.streams, clip.sysex, clip.offset, clip.length);
    compat::refuse_unless(got.sysex == window.sysex, head + " holds other sysex");
    compat::refuse_unless(got.playlist_name == clip.track_name && got.position == clip.start &&
                              got.length == clip.length && got.offset == clip.offset &&
                              got.notes == window.notes && got.streams == window.streams,
                          head + " is not what was asked for");
  }
}

// Returns one run from each of the two sets, as pointers into the tree, so that the caller changes
// the session by writing through them. The run wanted is the second one that is not a block. It
// must be 11 bytes long with 0 or 1 at byte 6; another shape, or a track beyond the set, is
// refused.
std::vector<Node*> holds_clips_places(const TrackList& list, std::size_t track) {
  std::vector<Node*> out;
  for (const std::vector<Node*>* set : {&list.first_set, &list.second_set}) {
    std::vector<Node*> runs;
    if (track < set->size())
      for (Node* part : (*set)[track]->parts)
        if (!part->is_block()) runs.push_back(part);
    const bool taught = runs.size() >= 2 && runs[1]->data.size() == kHoldsRun &&
                        static_cast<std::uint8_t>(runs[1]->data[kHoldsAt]) <= 1;
    compat::refuse_unless(taught, "0x251a of track " + compat::str_u64(track + 1) +
                                      ": no 11-byte run with the holds-clips byte");
    out.push_back(runs[1]);
  }
  return out;
}

// Changes are made in a tree loaded from the input, and both the new bytes and the report lines
// are handed over after the read-back has passed. Clips are handled in the order given, which for
// one track must be rising start order.
Bytes add_midi_clips(const Bytes& in, const std::vector<MidiClip>& clips,
                     std::vector<std::string>& lines) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, in, plain);

  TrackList list(tree, plain, TrackListOptions{true, true, true});
  Node* chunk_block = tree.find_2000_run();
  Node* chunk_run = ptxtree::part_at(*chunk_block, 0);
  // The whole chunk list is taken apart here and put together again after the loop. A chunk's
  // index in this vector is the number its clip-list entry stores.
  std::vector<Bytes> chunks = read_chunks(ptxtree::raw_data(*chunk_run));
  Node* clip_list = tree.find_top_level(kChunkListId);
  Node* count_run = ptxtree::run_at(*clip_list, 0, "0x2634");
  std::vector<Node*> clip_blocks = ptxtree::children_with_id(*clip_list, kClip);
  // The stored count, the 0x2633 children and the parts must agree, with the count run as the one
  // extra part. A new entry appended at the end then has the old count as its index.
  compat::refuse_unless(count_run->data.size() == 4 &&
                            compat::struct_unpack_u32_le(count_run->data, 0) ==
                                clip_blocks.size() &&
                            clip_list->parts.size() == clip_blocks.size() + 1,
                        "0x2634 is not a count and its 0x2633");
  // Starts with the clip names of the session and grows with each clip added, so a name used twice
  // within one call is refused too.
  std::set<Bytes> names;
  for (const Node* c : clip_blocks)
    names.insert(read_clip_fields(ptxtree::raw_data(*ptxtree::part_at(*ptxtree::part_of(*c, 0), 0)))
                     .name);

  Bytes first_id;
  Bytes second_id;
  tree.alloc_ids(plain, first_id, second_id);
  ChunkIds chunk_ids(plain, first_id);
  WindowIndex windows(plain);
  // The guids made during this call, which the plain bytes of the input cannot show.
  std::set<Bytes> guids;
  // Part of each guid's seed, which ties the guids to this exact input.
  const Bytes in_digest = ptxtree::sha256(in);

  // The MIDI and instrument tracks by name: the n-th of them owns the n-th MIDI playlist.
  std::unordered_map<Bytes, std::vector<std::pair<std::size_t, std::size_t>>> midi_tracks;
  // Counts MIDI and instrument tracks alone. With audio, MIDI, audio and instrument tracks, the
  // MIDI track is stored as (1, 0) and the instrument track as (3, 1): the first number finds the
  // holds-clips runs, the second the playlist.
  std::size_t n = 0;
  for (std::size_t i = 0; i < list.tracks.size(); ++i)
    if (list.tracks[i].kind == kMidiKind || list.tracks[i].kind == kInstrumentKind)
      midi_tracks[list.tracks[i].name].push_back({i, n++});
  std::map<Node*, PlaylistState> playlists;

  std::vector<std::string> made;
  for (const MidiClip& clip : clips) {
    const std::string context = "clip " + text_of(clip.clip_name) + " on " + text_of(clip.track_name);
    const auto tracks = midi_tracks.find(clip.track_name);
    const std::size_t matches = tracks == midi_tracks.end() ? 0 : tracks->second.size();
    // Two tracks of one name are refused just as none is, since the clip would not say which one
    // it means.
    compat::refuse_unless(matches == 1,
                          context + ": " + compat::str_u64(matches) + " MIDI tracks of that name");
    const std::size_t track = tracks->second.front().first;
    const std::size_t ordinal = tracks->second.front().second;
    if (ordinal >= list.midi_playlists.size()) compat::crash(kIndexError);
    Node& playlist = *list.midi_playlists[ordinal];
    compat::refuse_unless(read_midi_playlist(playlist, context).flag,
                          context + ": the track is sample-based (only tick-based MIDI tracks are "
                                    "written)");
    compat::refuse_unless(!clip.clip_name.empty() && clip.clip_name.size() <= 255 &&
                              names.count(clip.clip_name) == 0,
                          context + ": IN already holds a MIDI clip of that name, or the name's "
                                    "length");
    compat::refuse_unless(in_range(clip.start, 0, kTimeLimit) &&
                              in_range(clip.length, 1, kTimeLimit),
                          context + ": start or length out of range");
    compat::refuse_unless(in_range(clip.offset, 0, kTimeLimit),
                          context + ": an offset of " + clip.offset.to_decimal());
    ClipContents contents;
    sort_notes_and_streams(clip, context, contents);
    const Bytes chunk_id = chunk_ids.next();
    // The zero byte keeps the two names apart: track "ab" with clip "c" and track "a" with clip
    // "bc" get different seeds. Candidates found in the session or already used in this call are
    // turned down.
    const Bytes guid = invent_guid_unless(
        in_digest + "midiclip" + clip.track_name + Bytes(1, '\0') + clip.clip_name,
        [&](const Bytes& id) { return guids.count(id) != 0 || windows.holds(id); });
    guids.insert(guid);
    sort_sysex(clip, context, contents);
    mute_bits(clip, context, contents);
    // Pushed before the entry is built, so that chunks.size() - 1 below is this chunk's index.
    chunks.push_back(write_chunk(contents, chunk_id));

    // The clip list.
    Node* record = tree.new_block(
        5, kClipRecord,
        {tree.new_raw(-1, pack_clip_record(clip.clip_name, clip.start, clip.length, guid,
                                           clip.offset))});
    Node* entry = tree.new_block(
        1, kClip,
        {record, tree.new_raw(-1, compat::struct_pack_u32_le(
                                      static_cast<std::int64_t>(chunks.size() - 1)))});
    // Read before the push, so it is the zero-based index of the new entry, which the placement
    // stores.
    const std::size_t clip_number = clip_blocks.size();
    clip_list->parts.push_back(entry);
    clip_blocks.push_back(entry);
    count_run->data = compat::struct_pack_u32_le(static_cast<std::int64_t>(clip_blocks.size()));
    names.insert(clip.clip_name);

    // The playlist: its count and placements checked when the call first meets it, then kept.
    const auto [state_at, first_use] = playlists.try_emplace(&playlist);
    PlaylistState& state = state_at->second;
    Node* head = ptxtree::run_at(playlist, 0, "0x1057");
    if (first_use) {
      const auto& run = head->data;
      // The count is the last four bytes of the playlist's head run.
      state.count = run.size() >= 4 ? compat::struct_unpack_u32_le(run, run.size() - 4) : 0;
      bool counted = ptxtree::count_children_with_id(playlist, kPlacement) == state.count &&
                     playlist.parts.size() >= state.count + 1;
      // The placements must fill parts 1 to count without a gap. Other parts may follow them.
      for (std::uint64_t k = 1; counted && k <= state.count; ++k)
        counted = playlist.parts[k]->is_block() && playlist.parts[k]->ctype == kPlacement;
      compat::refuse_unless(counted, context + ": the playlist's count is not its 0x1056");
      for (std::uint64_t k = 1; k <= state.count; ++k) {
        const Node* inner = ptxtree::part_at(*playlist.parts[k], 0);
        const Node* place = ptxtree::part_of(*inner, 0);
        const Bytes& data = ptxtree::raw_data(*place);
        // The position is the eight bytes from byte 7, so 15 bytes are the least that can be read.
        if (data.size() < 15) compat::crash("struct.error: unpack_from requires a buffer of at least 8 bytes");
        const std::uint64_t position = read_u64_le(data, 7) & ~kTickBit;
        // Also keeps state.last - kOrigin below from wrapping around.
        compat::refuse_unless(position >= kOrigin,
                              context + ": the track's clips must be added in time order");
        state.any = true;
        state.last = position;
      }
    }
    const std::uint64_t start = u64_of(clip.start);
    // Strictly later: after a clip at 960 the next may start at 961, but not at 960.
    compat::refuse_unless(!state.any || state.last - kOrigin < start,
                          context + ": the track's clips must be added in time order");
    const std::uint64_t position = (start + kOrigin) | kTickBit;
    Node* place = tree.new_block(
        1, kPlacement,
        {tree.new_block(10, kPlacementRun,
                        {tree.new_raw(-1, pack_placement(static_cast<std::uint32_t>(clip_number),
                                                         position, clip.muted, clip.colour))})});
    // Goes right behind the last placement and before whatever parts follow, which keeps
    // placements 1 to count together.
    playlist.parts.insert(playlist.parts.begin() + static_cast<std::ptrdiff_t>(state.count + 1),
                          place);
    ++state.count;
    state.any = true;
    state.last = position & ~kTickBit;
    // Replaces the count and leaves the bytes before it as they were.
    head->data = head->data.substr(0, head->data.size() - 4) +
                 compat::struct_pack_u32_le(static_cast<std::int64_t>(state.count));

    // Both sets carry the byte for this track, so both are set. A second clip on the track writes
    // the same value again.
    for (Node* run : holds_clips_places(list, track)) run->data[kHoldsAt] = 1;

    std::string line = context + ": chunk " + compat::str_u64(chunks.size() - 1) + " of " +
                       compat::str_u64(contents.notes.size()) + " note(s)";
    if (!contents.streams.empty()) {
      std::uint64_t events = 0;
      for (const MidiStream& s : contents.streams) events += s.points.size();
      line += " and " + compat::str_u64(contents.streams.size()) + " controller stream(s) of " +
              compat::str_u64(events) + " event(s)";
    }
    line += " (id " + compat::hex(chunk_id) + "), clip " + compat::str_u64(clip_number) +
            " of the list (GUID " + compat::hex(guid) + "), placed at tick " +
            clip.start.to_decimal() + " for " + clip.length.to_decimal() + " ticks";
    made.push_back(std::move(line));
  }

  // The run is the number of chunks followed by the chunks themselves, old ones first, so the
  // indexes already stored stay valid.
  Bytes run = compat::struct_pack_u32_le(static_cast<std::int64_t>(chunks.size()));
  for (const Bytes& c : chunks) run += c;
  chunk_run->data = std::move(run);
  const Bytes out = ptxtree::save_or_raise(tree);
  // Checks the saved bytes and not the tree, so a mistake in saving is caught as well. It throws
  // before lines is touched.
  check_read_back(out, clips);
  lines.insert(lines.end(), made.begin(), made.end());
  return out;
}

}  // namespace addmidiclip

namespace addmidiclip_detail {
// Gives direct access to the id sequence that add_midi_clips draws from. A count of 0 returns an
// empty list without searching the session.
std::vector<Bytes> chunk_ids(std::string_view plain, const Bytes& first_id, std::size_t count) {
  ChunkIds ids(plain, first_id);
  std::vector<Bytes> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(ids.next());
  return out;
}
}  // namespace addmidiclip_detail
}  // namespace korrin
