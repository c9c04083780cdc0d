// Module addwide: the wide track as a kind of the new-track frame.
//
// The stages differ from an audio track's in these ways: the track list of any order of kinds
// stands for the session view; 0x1015 and 0x1054 are checked to count their entries (a session
// whose channel entries or playlists are not one per audio channel was not taught); the folder
// list comes from the first audio strip that reads, or from 0x2067 when there is none; IN's
// counters are left as they are; no path of the template is compared with IN's I/O setup, but
// the strip must name exactly the paths the request asks for; and the strip entry goes after
// the last entry that begins with 0x2624, since IN's last track may be one without a strip
// entry (MIDI).
//
// Alternate playlists: the tracks' own 0x1014 come first, one per audio track in track order,
// and their channel playlists first in 0x1054; the alternate playlists' 0x1014 and playlists
// follow them, as the session readers and the alternate-playlists step hold them. The new
// track's entry and playlists then go after the tracks' own, before the alternates, and every
// number that names an alternate moves up: the channel numbers in its 0x1014 (by the new
// track's width), its record number in the strip lists that hold it and in its 0x202c (by
// one).
#include "clips/ptx_addwide.h"

#include <algorithm>
#include <map>
#include <optional>

#include "clips/ptx_addalts.h"
#include "tracks/ptx_newtrack.h"
#include "tracks/ptx_stripforms.h"
#include "session/ptx_trackforms.h"
#include "session/ptx_tracklist.h"

namespace korrin::addwide {

namespace {
constexpr const char* kChannels = "a track of %lu channels: 3 to 8 were taught";
constexpr const char* kChannelList = "0x1015: %lu 0x1014 for %lu audio tracks";
constexpr const char* kPlaylistList = "0x1054 does not count its 0x1052 (playlists were not taught)";
constexpr const char* kNoFolder = "no audio strip of IN could be read for the session's folder list";
constexpr const char* kCountersRunOut = "the counters would run out";
constexpr const char* kPaths = "the template's strip does not name the paths expected";
constexpr const char* kModelPrefix = "index_model: ";
constexpr const char* kOwnBlocksLine =
    "0x1015 count %lu -> %lu; 0x1054 count %lu -> %lu";
constexpr const char* kPlaylistsPart = " (playlists %lu to %lu)";
// "; " + count + this + the records before and after, + kAlternatesPlaylists + the playlists.
constexpr const char* kAlternatesPart =
    " alternate playlist(s) after the tracks' own: 0x1014 records ";
constexpr const char* kAlternatesPlaylists = ", their playlists ";
constexpr const char* kAltChannels =
    "0x1015: the alternate playlists after the tracks' own 0x1014 do not hold the last "
    "playlists of 0x1054, in order";
constexpr const char* kAltForm = "a 0x1014 after the tracks' own is not one run";
constexpr const char* kAltName = "IN has an alternate playlist named %s";
constexpr const char* kSerialsCount = "0x202d does not count its 0x202c";
constexpr const char* kSerialForm = "a 0x202c is not one run of 32 bytes";
constexpr const char* kCountsLine = "0x2519, 0x2107 and 0x2624 counts %lu -> %lu";
constexpr const char* kFlagsPart = "; track %lu's two flags in 0x2015 -> 0,0";
constexpr const char* kOtherGroups = "IN has groups other than <ALL> (%s): not taught";
constexpr const char* kNoStripEntry = "ValueError: max() arg is an empty sequence";
constexpr const char* kChannelEntries =
    "index: the 0x1015 entry does not list the block and its 0x1014 in order";
constexpr const char* kPlaylistEntries =
    "index: the 0x1054 entry does not list the block and its 0x1052 in order";
constexpr const char* kNameListEntry =
    "index: the 0x2519 entry does not list the block and the second set in order";
constexpr const char* kFirstSetEntry =
    "index: the first-set 0x251a record does not list the first set";
constexpr const char* kStripListEntry =
    "index: the 0x2624 entry does not list the block and its strips in order";
constexpr const char* kLastTrackEntry = "index: track %lu's 0x251a entry names another block";
constexpr const char* kKindCount = "index: %lu entr(ies) of kind %s, expected 1";
constexpr const char* kRenumbered = "index: %lu entries hang off track %lu's number, expected 7";

constexpr std::uint32_t kFewest = 3;
constexpr std::uint32_t kMost = 8;
constexpr std::uint64_t kLargestCounter = 2147483647;
constexpr std::int32_t kChannelListId = 0x1015;
constexpr std::int32_t kChannelEntryId = 0x1014;
constexpr std::int32_t kPlaylistListId = 0x1054;
constexpr std::int32_t kPlaylistId = 0x1052;
constexpr std::int32_t kPathPlace = 0x260e;
constexpr std::int32_t kSerialListId = 0x202d;
constexpr std::int32_t kSerialId = 0x202c;
constexpr std::uint64_t kSerialLength = 32;
constexpr std::uint64_t kSerialRecordAt = 12;
constexpr std::uint32_t kNameList = 0x2519;
constexpr std::uint32_t kNameBlock = 0x251a;
constexpr std::uint32_t kStripList = 0x2624;
constexpr std::int64_t kNoSecondStep = -1;
constexpr std::uint64_t kFolderListAt = 4;
const char* const kCountedKinds[] = {"1015",       "1054", "2519",       "251a-list",
                                     "251a-entry", "2624", "strip-entry"};

[[noreturn]] void refuse(const std::string& message) { throw ex::Refuse{message}; }

// Inserts the records of the blocks, in order, right after the record that lists the anchor
// block alone; at the end when no record does.
void insert_records_after(IndexEntry& entry, const Node* anchor, const std::vector<Node*>& blocks) {
  std::size_t at = entry.records.size();
  for (std::size_t k = 0; k < entry.records.size(); ++k)
    if (entry.records[k].blocks.size() == 1 && entry.records[k].blocks[0] == anchor) at = k + 1;
  std::vector<IndexRecord> records;
  for (Node* block : blocks) records.push_back(ptxtree::one_block_record(block));
  entry.records.insert(entry.records.begin() + static_cast<std::ptrdiff_t>(at), records.begin(),
                       records.end());
}

bool lists_in_order(const IndexEntry& entry, Node* block, const std::vector<Node*>& list) {
  std::vector<Node*> want{block};
  want.insert(want.end(), list.begin(), list.end());
  return ptxtree::one_block_records(entry) == want;
}

// A list block: its first run a 4-byte count of the children of the id, which follow it
// directly, in order. The children, or none when the form is not that.
std::optional<std::vector<Node*>> counted_children(const Node& list, std::int32_t child) {
  if (list.parts.empty() || list.parts[0]->is_block() || list.parts[0]->data.size() != 4)
    return std::nullopt;
  const std::vector<Node*> children = ptxtree::children_with_id(list, child);
  if (compat::read_u32_le(list.parts[0]->data.data()) != children.size()) return std::nullopt;
  for (std::size_t k = 0; k < children.size(); ++k)
    if (k + 1 >= list.parts.size() || list.parts[k + 1] != children[k]) return std::nullopt;
  return children;
}

class WideKind final : public newtrack::Frame {
 public:
  WideKind(std::uint32_t channels, const std::optional<WideOutput>& output)
      : channels_(channels), output_(output) {}

  WideTrackResult result() const {
    WideTrackResult r;
    r.index = tracks_.n;
    r.name = name_;
    r.channels = static_cast<std::int32_t>(channels_);
    r.layout = wide_layout_name(channels_);
    r.log = log();
    r.template_label = template_.label;
    r.blocks_in = blocks_in();
    r.blocks_added = blocks_added();
    return r;
  }

 protected:
  // Stage 1: any order of kinds; no VCA or video track.
  void read_tracks() override {
    TrackListOptions options;
    options.any_order = true;
    list_.emplace(tree_, plain_, options);
    tracks_ = newtrack::tracks_of(*list_);
    for (std::size_t i = 0; i < list_->tracks.size(); ++i)
      if (list_->tracks[i].kind == kTrackAudio) audio_.push_back(i);
  }

  // Stage 2, after the frame's checks: the channel entries, the playlists, the folder list.
  void check_request() override {
    channel_list_ = tree_.find_top_level(kChannelListId);
    const auto entries = counted_children(*channel_list_, kChannelEntryId);
    const std::size_t found = ptxtree::count_children_with_id(*channel_list_, kChannelEntryId);
    if (!entries || entries->size() < audio_.size())
      refuse(compat::format(kChannelList, found, audio_.size()));
    channel_entries_ = *entries;
    playlist_list_ = tree_.find_top_level(kPlaylistListId);
    const auto playlists = counted_children(*playlist_list_, kPlaylistId);
    if (!playlists) refuse(kPlaylistList);
    playlists_ = *playlists;
    own_playlists_ = playlists_.size();
    if (channel_entries_.size() > audio_.size()) read_alternates();

    if (audio_.empty()) {
      folders_ = write_string_list(read_session_folder(tree_, plain_));
      return;
    }
    for (const std::size_t i : audio_) {
      const ListedTrack& t = list_->tracks[i];
      const std::string context = "track " + compat::str_u64(i + 1);
      try {
        const AudioStripParts parts =
            read_audio_strip(*tracks_.strips.at(i), t.name, t.id, context);
        folders_ = compat::slice(parts.folder_run->data, kFolderListAt, parts.folder_end);
        return;
      } catch (const ex::Refuse&) {
        if (read_folders_past_alternates(i, context)) return;
        continue;  // the next audio track's strip may read
      }
    }
    refuse(kNoFolder);
  }

  // The alternate playlists after the tracks' own entries: their 0x1014 runs, which must hold
  // the last playlists of 0x1054 in order; the strip lists that name them; the 0x202c runs.
  void read_alternates() {
    const std::size_t a = audio_.size();
    std::uint64_t next = 0;
    for (std::size_t k = a; k < channel_entries_.size(); ++k) {
      Node& block = *channel_entries_[k];
      if (block.parts.size() != 1) refuse(kAltForm);
      Node* run = ptxtree::run_at(block, 0, "0x1014");
      const AudioTrackEntry entry = read_audio_track_entry(run->data, "IN");
      if (k == a) next = entry.first_channel;
      if (entry.first_channel != next) refuse(kAltChannels);
      next += entry.channels;
      if (entry.name == name_) refuse(compat::format(kAltName, compat::repr_bytes(name_)));
      alternates_.push_back({run, entry});
    }
    if (next != playlists_.size() || alternates_[0].entry.first_channel > playlists_.size())
      refuse(kAltChannels);
    own_playlists_ = alternates_[0].entry.first_channel;

    for (const std::size_t i : audio_) {
      std::uint32_t place = 0;
      std::vector<std::uint32_t> numbers;
      Node* run = addalts::read_playlist_list(*tracks_.strips.at(i),
                                              "track " + compat::str_u64(i + 1), place, numbers);
      if (std::any_of(numbers.begin(), numbers.end(), [&](std::uint32_t r) { return r >= a; }))
        strip_lists_.push_back({i, run, std::move(numbers)});
    }

    const Node& serials = *tree_.find_top_level(kSerialListId);
    const Node* count = ptxtree::run_at(serials, 0, "0x202d");
    const std::vector<Node*> runs = ptxtree::children_with_id(serials, kSerialId);
    if (count->data.size() != 4 || compat::read_u32_le(count->data.data()) != runs.size() ||
        !ptxtree::parts_after_first_equal(serials, runs, true))
      refuse(kSerialsCount);
    for (Node* serial : runs) {
      if (serial->parts.size() != 1 || serial->parts[0]->is_block() ||
          serial->parts[0]->data.size() != kSerialLength)
        refuse(kSerialForm);
      if (compat::read_u32_le(serial->parts[0]->data.data() + kSerialRecordAt) >= a)
        serial_runs_.push_back(serial->parts[0]);
    }
  }

  // The folder list of the strip of track i when the strip lists alternate playlists after its
  // own: the strip is read as the strip of one playlist it otherwise is, its list run holding
  // its own playlist alone for the read and put back as it was right after. False when the
  // strip lists no alternate or does not read so either.
  bool read_folders_past_alternates(std::size_t i, const std::string& context) {
    const auto list = std::find_if(strip_lists_.begin(), strip_lists_.end(),
                                   [&](const StripList& l) { return l.track == i; });
    if (list == strip_lists_.end()) return false;
    struct PutBack {
      Bytes& run;
      const Bytes kept;
      ~PutBack() { run = kept; }
    } put_back{list->run->data, list->run->data};
    put_back.run = put_back.kept.substr(0, 4) + compat::struct_pack_u16_le(1) +
                   put_back.kept.substr(6, 4) + "\xff\xff";
    try {
      const ListedTrack& t = list_->tracks[i];
      const AudioStripParts parts = read_audio_strip(*tracks_.strips.at(i), t.name, t.id, context);
      folders_ = compat::slice(parts.folder_run->data, kFolderListAt, parts.folder_end);
      return true;
    } catch (const ex::Refuse&) {
      return false;
    }
  }

  // Every number that names an alternate playlist moves up past the new track's entry (one
  // record) and playlists (its width).
  void renumber_alternates() {
    const std::uint32_t a = static_cast<std::uint32_t>(audio_.size());
    for (const Alternate& alt : alternates_) {
      Bytes& run = alt.run->data;
      const std::uint64_t s = alt.entry.end;
      const std::uint64_t n = alt.entry.channels;
      for (std::uint64_t c = 0; c < n; ++c) {
        const std::uint64_t channel = alt.entry.first_channel + c + channels_;
        run.replace(s + 5 + 2 * c, 2, compat::struct_pack_u16_le(channel));
        run.replace(s + 28 + 2 * n + 4 * c, 4,
                    compat::struct_pack_u32_le(static_cast<std::int64_t>(channel)));
      }
    }
    for (const StripList& list : strip_lists_) {
      Bytes& run = list.run->data;
      for (std::size_t k = 0; k < list.numbers.size(); ++k)
        if (list.numbers[k] >= a)
          run.replace(6 + 4 * k, 4, compat::struct_pack_u32_le(std::int64_t{list.numbers[k]} + 1));
    }
    for (Node* serial : serial_runs_) {
      const std::uint32_t record = compat::read_u32_le(serial->data.data() + kSerialRecordAt);
      serial->data.replace(kSerialRecordAt, 4,
                           compat::struct_pack_u32_le(std::int64_t{record} + 1));
    }
  }

  // Stage 3 runs after stage 4's check (number_counters).
  void new_ids() override {}
  std::string_view seed_word() const override { return "wide"; }

  // Stage 4: IN's counters stay; the new track counts on from the largest of the strips that
  // have counters (no MIDI or VCA strip), then the ids of stage 3 are made.
  void number_counters() override {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < list_->tracks.size() && i < tracks_.strips.size(); ++i) {
      const std::int32_t kind = list_->tracks[i].kind;
      if (kind == kTrackMidi || kind == kTrackVca) continue;
      const StripCounters c = read_strip_counters(*tracks_.strips[i], i);
      for (std::uint32_t v : c.values) m = std::max<std::uint64_t>(m, v);
    }
    if (m + 11 > kLargestCounter) refuse(kCountersRunOut);
    counters_.clear();
    for (std::uint64_t k = 1; k <= 10; ++k) counters_.push_back(static_cast<std::uint32_t>(m + k));
    Frame::new_ids();
  }

  void build() override {}
  IndexEntry strip_entry(std::uint32_t number) override {
    return newtrack::new_wide_strip_entry(number, tracks_.strip_list, new_.strip,
                                          built_.strip.head, built_.strip.inserts);
  }

  // Stage 5: the wide template built; the strip names the two places of its output or none.
  void check_template() override {
    template_ = tree_.wide_track_template(channels_, output_.has_value());
    WideTrackFacts facts;
    facts.name = name_;
    facts.track_id = track_id_;
    facts.channel_entry_id = other_id_;
    facts.serial = 1;
    for (const ListedTrack& t : list_->tracks)
      if (t.shown != 0) ++facts.serial;
    facts.first_playlist = static_cast<std::uint32_t>(own_playlists_);
    facts.audio_place = static_cast<std::uint32_t>(audio_.size());
    facts.number = tracks_.n + 1;
    facts.index = tracks_.n;
    facts.counters = counters_;
    facts.guids = guids_;
    facts.folders = folders_;
    facts.output = output_;
    built_ = build_wide_track(tree_, template_, channels_, facts, "template (" + template_.label + ")");
    const std::vector<Node*>& b = template_.blocks;
    const std::size_t n = channels_;
    new_.entry = built_.entry;
    new_.blocks = b;
    new_.first_set = b.at(0);
    new_.second_set = b.at(1);
    for (std::size_t k = 0; k < n; ++k) new_playlists_.push_back(b.at(2 + k));
    channel_entry_ = b.at(2 + n);
    new_.entry_210b = b.at(3 + n);
    new_.strip = b.at(4 + n);
    new_.track_ref = b.at(5 + n);

    std::size_t places = 0;
    for (const Node* block : ptxtree::walk(*new_.strip))
      if (block->ctype == kPathPlace) ++places;
    if (places != (output_ ? 2u : 0u)) refuse(kPaths);
    std::string reason;
    if (!index_model(tree_, model_, reason)) compat::crash(kModelPrefix + reason);
  }

  // Stage 6, without a line.
  void extend_name_list() override {
    const std::uint64_t n = tracks_.n;
    Node& run = *tracks_.name_run;
    const Bytes old = run.data;
    run.data = old.substr(0, tracks_.count_at) + compat::struct_pack_u32_le(n + 1) +
               old.substr(tracks_.count_at + 4) + new_.entry;
    newtrack::insert_after(*tracks_.name_list,
                           tracks_.first_set.empty() ? tracks_.name_run : tracks_.first_set.back(),
                           new_.first_set);
    newtrack::insert_after(
        *tracks_.name_list,
        tracks_.second_set.empty() ? tracks_.second_count_run : tracks_.second_set.back(),
        new_.second_set);
    tracks_.second_count_run->data = compat::struct_pack_u32_le(n + 1);
  }

  // Stage 7: the channel entry and one playlist per channel.
  void add_own_blocks() override {
    const std::uint64_t a = channel_entries_.size();
    const std::uint64_t p = playlists_.size();
    const std::uint64_t n = channels_;
    const std::uint64_t own = audio_.size();
    const std::uint64_t c = own_playlists_;
    newtrack::insert_after(*channel_list_,
                           own == 0 ? channel_list_->parts[0] : channel_entries_[own - 1],
                           channel_entry_);
    channel_list_->parts[0]->data = compat::struct_pack_u32_le(a + 1);
    const Node* anchor = c == 0 ? playlist_list_->parts[0] : playlists_[c - 1];
    for (Node* playlist : new_playlists_) {
      newtrack::insert_after(*playlist_list_, anchor, playlist);
      anchor = playlist;
    }
    playlist_list_->parts[0]->data = compat::struct_pack_u32_le(p + n);
    std::string line = compat::format(kOwnBlocksLine, a, a + 1, p, p + n) +
                       compat::format(kPlaylistsPart, c, c + n - 1);
    if (!alternates_.empty()) {
      renumber_alternates();
      const auto span = [](std::uint64_t first, std::uint64_t last, std::uint64_t by) {
        return compat::format("%lu to %lu -> %lu to %lu", first, last, first + by, last + by);
      };
      line += "; " + compat::str_u64(alternates_.size()) + kAlternatesPart + span(own, a - 1, 1) +
              kAlternatesPlaylists + span(c, p - 1, n);
    }
    add_log(line);
  }

  // Stage 9 has no line of its own: stage 10's tells of the flags.
  std::string flags_line(std::int32_t) const override { return ""; }

  // Stage 10.
  void add_strip() override {
    const std::uint64_t n = tracks_.n;
    newtrack::insert_after(*tracks_.strip_list,
                           tracks_.strips.empty() ? tracks_.strip_run : tracks_.strips.back(),
                           new_.strip);
    tracks_.strip_run->data = compat::struct_pack_u32_le(n + 1);
    std::string line = compat::format(kCountsLine, n, n + 1);
    if (n > 0) line += compat::format(kFlagsPart, tracks_.flag_holder + 1);
    add_log(line);
  }

  // Stage 11, without a line.
  void extend_all_group() override {
    const std::uint64_t n = tracks_.n;
    for (const AllGroupCopy& copy : tracks_.all_copies) {
      const Bytes old = copy.run->data;
      const std::uint64_t o = copy.count_offset;
      copy.run->data = old.substr(0, o) + compat::struct_pack_u32_le(n + 1) +
                       compat::slice(old, o + 4, o + 4 + 2 * n) + compat::struct_pack_u16_le(n) +
                       compat::slice(old, o + 4 + 2 * n, -1);
    }
    if (!tracks_.other_groups.empty())
      refuse(compat::format(kOtherGroups, compat::repr_bytes_list(tracks_.other_groups)));
  }

  std::string last_run_line() const override { return ""; }
  bool names_blocks() const override { return false; }

  // Stage 15.
  void rewrite_index() override {
    const std::uint32_t n = tracks_.n;
    const Bytes t0 = newtrack::track_text(0);
    const Bytes tn = newtrack::track_text(n);
    const Bytes z = newtrack::zero_text();
    const auto path = [&](std::uint32_t id, const Bytes& text) {
      return newtrack::index_expectation(id, text, kNoSecondStep, "");
    };
    const IndexExpectation channels_path = path(kChannelListId, t0);
    const IndexExpectation playlists_path = path(kPlaylistListId, t0);
    const IndexExpectation name_list_path = path(kNameList, t0);
    const IndexExpectation strip_list_path = path(kStripList, t0);
    const IndexExpectation first_set_path = newtrack::index_expectation(kNameList, z, kNameBlock, z);
    const IndexExpectation last_track_path = newtrack::index_expectation(kNameList, tn, kNameBlock, z);

    std::size_t s = model_.size();
    for (std::size_t k = 0; k < model_.size(); ++k)
      if (!model_[k].steps.empty() && model_[k].steps[0].ctype == kStripList) s = k;
    if (s == model_.size()) compat::crash(kNoStripEntry);

    std::map<std::string, std::uint64_t> counts;
    std::uint64_t renumbered = 0;
    new_entries_.clear();
    std::vector<IndexEntry>& out = new_entries_;
    for (std::size_t k = 0; k < model_.size(); ++k) {
      const IndexEntry& entry = model_[k];
      out.push_back(entry);
      IndexEntry& kept = out.back();
      if (index_steps_match(entry.steps, channels_path)) {
        if (!lists_in_order(entry, channel_list_, channel_entries_)) refuse(kChannelEntries);
        if (alternates_.empty())
          kept.records.push_back(ptxtree::one_block_record(channel_entry_));
        else
          insert_records_after(
              kept, audio_.empty() ? channel_list_ : channel_entries_[audio_.size() - 1],
              {channel_entry_});
        ++counts["1015"];
      } else if (index_steps_match(entry.steps, playlists_path)) {
        if (!lists_in_order(entry, playlist_list_, playlists_)) refuse(kPlaylistEntries);
        if (alternates_.empty())
          for (Node* playlist : new_playlists_)
            kept.records.push_back(ptxtree::one_block_record(playlist));
        else
          insert_records_after(
              kept, own_playlists_ == 0 ? playlist_list_ : playlists_[own_playlists_ - 1],
              new_playlists_);
        ++counts["1054"];
      } else if (index_steps_match(entry.steps, name_list_path)) {
        if (!lists_in_order(entry, tracks_.name_list, tracks_.second_set)) refuse(kNameListEntry);
        kept.records.push_back(ptxtree::one_block_record(new_.second_set));
        ++counts["2519"];
        if (n == 0) {
          first_track_entries(out);
          ++counts["251a-list"];
          ++counts["251a-entry"];
        }
      } else if (index_steps_match(entry.steps, first_set_path)) {
        const bool lists_first_set =
            n > 0 && entry.records.size() == 1 && entry.records[0].blocks == tracks_.first_set;
        if (!lists_first_set) refuse(kFirstSetEntry);
        kept.records[0].blocks.push_back(new_.first_set);
        ++counts["251a-list"];
      } else if (index_steps_match(entry.steps, strip_list_path)) {
        if (!lists_in_order(entry, tracks_.strip_list, tracks_.strips)) refuse(kStripListEntry);
        kept.records.push_back(ptxtree::one_block_record(new_.strip));
        ++counts["2624"];
      } else if (entry.steps.size() >= 2 && entry.steps[0].ctype == kNameList &&
                 entry.steps[0].text == tn) {
        if (n > 0 && index_steps_match(entry.steps, last_track_path)) {
          const bool names_last = entry.records.size() == 1 &&
                                  entry.records[0].blocks.size() == 1 &&
                                  entry.records[0].blocks[0] == tracks_.second_set.back();
          if (!names_last) refuse(compat::format(kLastTrackEntry, n));
          out.push_back(newtrack::new_track_index_entry(n + 1, tracks_.name_list, new_.second_set));
          ++counts["251a-entry"];
        } else {
          kept.steps[0].text = newtrack::track_text(n + 1);
          ++renumbered;
        }
      }
      if (k == s) {
        out.push_back(strip_entry(n + 1));
        ++counts["strip-entry"];
      }
    }
    for (const char* kind : kCountedKinds)
      if (counts[kind] != 1) refuse(compat::format(kKindCount, counts[kind], kind));
    if (renumbered != 7) refuse(compat::format(kRenumbered, renumbered, n));
  }

  // Stage 17: written, read back into a tree of its own and counted.
  void place_and_write() override { write_and_read_back(); }

 private:
  // An alternate playlist's 0x1014 run and what it holds.
  struct Alternate {
    Node* run;
    AudioTrackEntry entry;
  };
  // A strip list that names an alternate playlist, with its numbers as read.
  struct StripList {
    std::size_t track;
    Node* run;
    std::vector<std::uint32_t> numbers;
  };

  std::uint32_t channels_;
  const std::optional<WideOutput>& output_;
  std::optional<TrackList> list_;
  std::vector<std::size_t> audio_;
  Node* channel_list_ = nullptr;
  std::vector<Node*> channel_entries_;
  Node* playlist_list_ = nullptr;
  std::vector<Node*> playlists_;
  std::size_t own_playlists_ = 0;  // the tracks' own channel playlists, first in 0x1054
  std::vector<Alternate> alternates_;
  std::vector<StripList> strip_lists_;
  std::vector<Node*> serial_runs_;  // the 0x202c runs of alternate playlists
  Bytes folders_;
  TrackTemplate template_;
  WideTrack built_;
  std::vector<Node*> new_playlists_;
  Node* channel_entry_ = nullptr;
};
}  // namespace

Bytes add_wide(const Bytes& in, const Bytes& name, std::uint32_t channels,
               const std::optional<WideOutput>& output, WideTrackResult& result) {
  if (channels < kFewest || channels > kMost) refuse(compat::format(kChannels, channels));
  WideKind kind(channels, output);
  Bytes out = kind.run(in, name);
  result = kind.result();
  return out;
}

}  // namespace korrin::addwide
