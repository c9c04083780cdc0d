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
#include "tracks/ptx_addwide.h"

#include <algorithm>
#include <map>
#include <optional>

#include "tracks/ptx_newtrack.h"
#include "tracks/ptx_stripforms.h"
#include "tracks/ptx_trackforms.h"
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
// The highest value of a signed 32-bit integer, 2^31 - 1; number_counters keeps the new counters
// below it.
constexpr std::uint64_t kLargestCounter = 2147483647;
constexpr std::int32_t kChannelListId = 0x1015;
constexpr std::int32_t kChannelEntryId = 0x1014;
constexpr std::int32_t kPlaylistListId = 0x1054;
constexpr std::int32_t kPlaylistId = 0x1052;
constexpr std::int32_t kPathPlace = 0x260e;
constexpr std::uint32_t kNameList = 0x2519;
constexpr std::uint32_t kNameBlock = 0x251a;
constexpr std::uint32_t kStripList = 0x2624;
// Stands in the second step's place, with an empty text, where a path is given by its first step
// alone.
constexpr std::int64_t kNoSecondStep = -1;
// The bytes of a strip's folder run before this offset are not taken into folders_.
constexpr std::uint64_t kFolderListAt = 4;
// The keys rewrite_index counts under. Each must end at exactly 1, so a kind added here needs its
// own ++counts with the same spelling.
const char* const kCountedKinds[] = {"1015",       "1054", "2519",       "251a-list",
                                     "251a-entry", "2624", "strip-entry"};

[[noreturn]] void refuse(const std::string& message) { throw ex::Refuse{message}; }

// Compares node pointers, not contents: the entry must name the list block first and then its
// children in tree order, for two children {block, c0, c1}.
bool lists_in_order(const IndexEntry& entry, Node* block, const std::vector<Node*>& list) {
  std::vector<Node*> want{block};
  want.insert(want.end(), list.begin(), list.end());
  return ptxtree::one_block_records(entry) == want;
}

// A list block: its first run a 4-byte count of the children of the id, which follow it
// directly, in order. The children, or none when the form is not that.
std::optional<std::vector<Node*>> counted_children(const Node& list, std::int32_t child) {
  // The length is checked first because the count is read straight from these four bytes.
  if (list.parts.empty() || list.parts[0]->is_block() || list.parts[0]->data.size() != 4)
    return std::nullopt;
  const std::vector<Node*> children = ptxtree::children_with_id(list, child);
  if (compat::read_u32_le(list.parts[0]->data.data()) != children.size()) return std::nullopt;
  // With a count of 2, parts[1] and parts[2] must be the two children; a run or another block
  // between them gives none. Parts after the last child are allowed.
  for (std::size_t k = 0; k < children.size(); ++k)
    if (k + 1 >= list.parts.size() || list.parts[k + 1] != children[k]) return std::nullopt;
  return children;
}

// The stages hand their results on through members, so their order matters: read_tracks fills
// audio_, check_request the two lists and folders_, number_counters the counters and ids, and
// check_template built_, new_ and the model. The list edits and rewrite_index then work from
// these.
class WideKind final : public newtrack::Frame {
 public:
  // The output is kept by reference, so the caller's optional must outlive this object.
  WideKind(std::uint32_t channels, const std::optional<WideOutput>& output)
      : channels_(channels), output_(output) {}

  // Reads what the stages left behind, so it is called after run. The index is the new track's
  // zero-based position: 5 for a session that had five tracks.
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
    // Holds positions in the whole track list, not places among the audio tracks: audio, MIDI,
    // audio gives {0, 2}. They index both list_->tracks and tracks_.strips.
    for (std::size_t i = 0; i < list_->tracks.size(); ++i)
      if (list_->tracks[i].kind == kTrackAudio) audio_.push_back(i);
  }

  // Stage 2, after the frame's checks: the channel entries, the playlists, the folder list.
  void check_request() override {
    channel_list_ = tree_.find_top_level(kChannelListId);
    const auto entries = counted_children(*channel_list_, kChannelEntryId);
    // Counted apart from the form check, so that the refusal can give a number even when
    // counted_children returned none.
    const std::size_t found = ptxtree::children_with_id(*channel_list_, kChannelEntryId).size();
    if (!entries || entries->size() != audio_.size())
      refuse(compat::format(kChannelList, found, audio_.size()));
    channel_entries_ = *entries;
    playlist_list_ = tree_.find_top_level(kPlaylistListId);
    const auto playlists = counted_children(*playlist_list_, kPlaylistId);
    if (!playlists) refuse(kPlaylistList);
    playlists_ = *playlists;

    // Without an audio track there is no strip to copy the list from, so it is read from the
    // session and written out as bytes.
    if (audio_.empty()) {
      folders_ = write_string_list(read_session_folder(tree_, plain_));
      return;
    }
    // Track order decides: the first audio strip that reads supplies the list and ends the stage.
    // A refusal only moves the search on; any other exception leaves the method.
    for (const std::size_t i : audio_) {
      const ListedTrack& t = list_->tracks[i];
      try {
        const AudioStripParts parts = read_audio_strip(*tracks_.strips.at(i), t.name, t.id,
                                                       "track " + compat::str_u64(i + 1));
        folders_ = compat::slice(parts.folder_run->data, kFolderListAt, parts.folder_end);
        return;
      } catch (const ex::Refuse&) {
        continue;  // the next audio track's strip may read
      }
    }
    // Reached only when there are audio tracks and every one of their strips was refused.
    refuse(kNoFolder);
  }

  // Stage 3 runs after stage 4's check (number_counters).
  void new_ids() override {}
  std::string_view seed_word() const override { return "wide"; }

  // Stage 4: IN's counters stay; the new track counts on from the largest of the strips that
  // have counters (no MIDI or VCA strip), then the ids of stage 3 are made.
  void number_counters() override {
    // Stays 0 when no strip has counters, and the new track then gets 1 to 10.
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < list_->tracks.size() && i < tracks_.strips.size(); ++i) {
      const std::int32_t kind = list_->tracks[i].kind;
      if (kind == kTrackMidi || kind == kTrackVca) continue;
      const StripCounters c = read_strip_counters(*tracks_.strips[i], i);
      for (std::uint32_t v : c.values) m = std::max<std::uint64_t>(m, v);
    }
    // The sum is made in 64 bits and cannot wrap. The largest m that passes is 2147483636, which
    // makes the last new counter 2147483646.
    if (m + 11 > kLargestCounter) refuse(kCountersRunOut);
    counters_.clear();
    // Ten consecutive values: a largest counter of 40 gives 41 to 50.
    for (std::uint64_t k = 1; k <= 10; ++k) counters_.push_back(static_cast<std::uint32_t>(m + k));
    // Named with its class because the override here is empty. It comes after the refusal above,
    // so no ids are made for a session whose counters run out, and before check_template, which
    // puts the ids into the facts.
    Frame::new_ids();
  }

  // Left empty because check_template does the building, once the counters, ids and folder list it
  // needs are there.
  void build() override {}
  // Uses the head and inserts that build_wide_track found, so it is valid only after
  // check_template. rewrite_index calls it with the new track's one-based number.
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
    // One more than the number of shown tracks: shown, hidden, shown gives 3.
    facts.serial = 1;
    for (const ListedTrack& t : list_->tracks)
      if (t.shown != 0) ++facts.serial;
    // Existing counts serve as zero-based places: with 4 playlists and 2 audio tracks, the first
    // new playlist is 4 and the audio place is 2.
    facts.first_playlist = static_cast<std::uint32_t>(playlists_.size());
    facts.audio_place = static_cast<std::uint32_t>(audio_.size());
    // One-based, while index below is zero-based: after five tracks they are 6 and 5.
    facts.number = tracks_.n + 1;
    facts.index = tracks_.n;
    facts.counters = counters_;
    facts.guids = guids_;
    facts.folders = folders_;
    facts.output = output_;
    built_ = build_wide_track(tree_, template_, channels_, facts, "template (" + template_.label + ")");
    // The template's order is fixed and shifts with the width. For 6 channels: 0 and 1 are the two
    // name blocks, 2 to 7 the playlists, 8 the channel entry, 9 the 0x210b entry, 10 the strip and
    // 11 the track reference. A shorter template makes at() throw.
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

    // Counts at any depth of the strip: two places with an output, none without.
    std::size_t places = 0;
    for (const Node* block : ptxtree::walk(*new_.strip))
      if (block->ctype == kPathPlace) ++places;
    if (places != (output_ ? 2u : 0u)) refuse(kPaths);
    std::string reason;
    // The model is taken here, before stage 6 changes a list, so that it describes IN.
    // rewrite_index checks it against the old lists.
    if (!index_model(tree_, model_, reason)) compat::crash(kModelPrefix + reason);
  }

  // Stage 6, without a line.
  void extend_name_list() override {
    const std::uint64_t n = tracks_.n;
    Node& run = *tracks_.name_run;
    const Bytes old = run.data;
    // Only the 4 count bytes are replaced in place; the bytes on both sides stay and the new entry
    // goes at the end of the run.
    run.data = old.substr(0, tracks_.count_at) + compat::struct_pack_u32_le(n + 1) +
               old.substr(tracks_.count_at + 4) + new_.entry;
    // The first set follows the name run and the second set follows its own count run, so each
    // needs its own anchor; with no tracks the run itself is the anchor. The vectors in tracks_
    // are not extended, because rewrite_index still compares them with IN's index.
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
    // The block goes in behind parts[0], which therefore remains the count run written next.
    // channel_entries_ keeps IN's entries for the index check.
    newtrack::insert_after(*channel_list_,
                           channel_entries_.empty() ? channel_list_->parts[0] : channel_entries_.back(),
                           channel_entry_);
    channel_list_->parts[0]->data = compat::struct_pack_u32_le(a + 1);
    const Node* anchor = playlists_.empty() ? playlist_list_->parts[0] : playlists_.back();
    // Moving the anchor keeps the playlists in channel order; a fixed anchor would reverse them.
    for (Node* playlist : new_playlists_) {
      newtrack::insert_after(*playlist_list_, anchor, playlist);
      anchor = playlist;
    }
    playlist_list_->parts[0]->data = compat::struct_pack_u32_le(p + n);
    // The range is zero-based and inclusive: 4 playlists and 6 new ones give a count of 4 -> 10
    // and playlists 4 to 9.
    add_log(compat::format(kOwnBlocksLine, a, a + 1, p, p + n) +
            compat::format(kPlaylistsPart, p, p + n - 1));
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
    // A session without tracks has no holder of the flags to tell of; flag_holder is zero-based,
    // the line one-based.
    if (n > 0) line += compat::format(kFlagsPart, tracks_.flag_holder + 1);
    add_log(line);
  }

  // Stage 11, without a line.
  void extend_all_group() override {
    const std::uint64_t n = tracks_.n;
    for (const AllGroupCopy& copy : tracks_.all_copies) {
      const Bytes old = copy.run->data;
      const std::uint64_t o = copy.count_offset;
      // The count is followed by 2 bytes per member. For n = 3 the count becomes 4, the three
      // members at o + 4 to o + 9 stay, and the new index 3 goes in at o + 10.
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

    // Ends as the position of the last entry whose first step is 0x2624, whatever its further
    // steps: matches at 10, 11 and 14 give 14. The starting value, one past the end, means none
    // was found.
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
      // Refers into out, so it must not be used after another push_back to out, which may move the
      // entries. The branches below therefore change kept first and append afterwards; checks read
      // the model's entry.
      IndexEntry& kept = out.back();
      if (index_steps_match(entry.steps, channels_path)) {
        if (!lists_in_order(entry, channel_list_, channel_entries_)) refuse(kChannelEntries);
        kept.records.push_back(ptxtree::one_block_record(channel_entry_));
        ++counts["1015"];
      } else if (index_steps_match(entry.steps, playlists_path)) {
        if (!lists_in_order(entry, playlist_list_, playlists_)) refuse(kPlaylistEntries);
        // One record per playlist, in the order stage 7 linked them.
        for (Node* playlist : new_playlists_)
          kept.records.push_back(ptxtree::one_block_record(playlist));
        ++counts["1054"];
      } else if (index_steps_match(entry.steps, name_list_path)) {
        if (!lists_in_order(entry, tracks_.name_list, tracks_.second_set)) refuse(kNameListEntry);
        kept.records.push_back(ptxtree::one_block_record(new_.second_set));
        ++counts["2519"];
        // With no tracks IN has neither a first-set entry nor a last-track entry to extend, so
        // both are made here and both kinds counted.
        if (n == 0) {
          first_track_entries(out);
          ++counts["251a-list"];
          ++counts["251a-entry"];
        }
      } else if (index_steps_match(entry.steps, first_set_path)) {
        // With no tracks such an entry must not be there already, since first_track_entries makes
        // it.
        const bool lists_first_set =
            n > 0 && entry.records.size() == 1 && entry.records[0].blocks == tracks_.first_set;
        if (!lists_first_set) refuse(kFirstSetEntry);
        // The first set shares a single record that grows by a block, unlike the lists above,
        // which get a new record per block.
        kept.records[0].blocks.push_back(new_.first_set);
        ++counts["251a-list"];
      } else if (index_steps_match(entry.steps, strip_list_path)) {
        if (!lists_in_order(entry, tracks_.strip_list, tracks_.strips)) refuse(kStripListEntry);
        kept.records.push_back(ptxtree::one_block_record(new_.strip));
        ++counts["2624"];
      } else if (entry.steps.size() >= 2 && entry.steps[0].ctype == kNameList &&
                 entry.steps[0].text == tn) {
        // The test for n keeps second_set.back() off an empty vector. With no tracks, entries
        // under this text are all renumbered.
        if (n > 0 && index_steps_match(entry.steps, last_track_path)) {
          const bool names_last = entry.records.size() == 1 &&
                                  entry.records[0].blocks.size() == 1 &&
                                  entry.records[0].blocks[0] == tracks_.second_set.back();
          if (!names_last) refuse(compat::format(kLastTrackEntry, n));
          // The last track keeps its own entry under n and the new one follows directly under n +
          // 1.
          out.push_back(newtrack::new_track_index_entry(n + 1, tracks_.name_list, new_.second_set));
          ++counts["251a-entry"];
        } else {
          // Only the first step changes: with five tracks, entries under track 5's text move to
          // track 6's, their further steps and records untouched.
          kept.steps[0].text = newtrack::track_text(n + 1);
          ++renumbered;
        }
      }
      // Done after the branches, so the strip entry lands behind everything entry s itself
      // produced.
      if (k == s) {
        out.push_back(strip_entry(n + 1));
        ++counts["strip-entry"];
      }
    }
    // A kind never met reads as 0 from the map and is refused like a double one.
    for (const char* kind : kCountedKinds)
      if (counts[kind] != 1) refuse(compat::format(kKindCount, counts[kind], kind));
    if (renumbered != 7) refuse(compat::format(kRenumbered, renumbered, n));
  }

  // Stage 17: written, read back into a tree of its own and counted.
  void place_and_write() override { write_and_read_back(); }

 private:
  std::uint32_t channels_;
  const std::optional<WideOutput>& output_;
  std::optional<TrackList> list_;
  std::vector<std::size_t> audio_;
  Node* channel_list_ = nullptr;
  std::vector<Node*> channel_entries_;
  Node* playlist_list_ = nullptr;
  std::vector<Node*> playlists_;
  // The folder list as bytes, either cut from an audio strip or written from the session, handed
  // to the template's build.
  Bytes folders_;
  TrackTemplate template_;
  WideTrack built_;
  std::vector<Node*> new_playlists_;
  Node* channel_entry_ = nullptr;
};
}  // namespace

Bytes add_wide(const Bytes& in, const Bytes& name, std::uint32_t channels,
               const std::optional<WideOutput>& output, WideTrackResult& result) {
  // Checked before the session is read. The result is assigned only after run returns, so an
  // exception leaves the caller's result as it was.
  if (channels < kFewest || channels > kMost) refuse(compat::format(kChannels, channels));
  WideKind kind(channels, output);
  Bytes out = kind.run(in, name);
  result = kind.result();
  return out;
}

}  // namespace korrin::addwide
