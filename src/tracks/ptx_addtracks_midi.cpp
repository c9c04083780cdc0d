// Module addtracks: MIDI and instrument tracks as a kind of the new-track frame.
//
// What is their own: the track list of kinds in the order taught (so a MIDI element that runs
// after the master finds audio, aux and master tracks before its own), at most 200 MIDI and
// instrument tracks, the shown number counted from IN's shown tracks, a playlist id beside the
// track id, the MIDI playlist 0x1057 appended to 0x1058, counters for an instrument track only
// and with no renumbering of IN's tracks, and an index stage of its own: the MIDI strip gets no
// strip entry, the instrument strip one of three steps after the last entry that begins with
// 0x2624, and the last track's strip entry is not looked at.
#include <algorithm>
#include <map>
#include <optional>

#include "tracks/ptx_addtracks.h"
#include "tracks/ptx_newtrack.h"
#include "session/ptx_templates.h"
#include "tracks/ptx_trackbuild.h"
#include "session/ptx_trackforms.h"
#include "session/ptx_tracklist.h"

namespace korrin::addtracks {

namespace {
constexpr const char* kTooMany = "IN holds %lu MIDI and instrument tracks: more were not taught";
constexpr const char* kCountersRunOut = "the counters would run out";
constexpr const char* kMidiListLine = "0x1058 count: %lu -> %lu";
constexpr const char* kFlagsLine = "track %lu's two flags in 0x2015: -> 0,0 (the new track holds 1,1)";
constexpr const char* kLastRunLine =
    "the last run of 0x2587 > 0x2551 > 0x258b > 0x2553: 000072000000 -> 000000000000";
constexpr const char* kNoStripEntry = "ValueError: max() arg is an empty sequence";
constexpr const char* kNameListEntry =
    "index: the 0x2519 entry does not list the block and the second set in order";
constexpr const char* kFirstSetEntry =
    "index: the first-set 0x251a record does not list the first set";
constexpr const char* kStripListEntry =
    "index: the 0x2624 entry does not list the block and its strips in order";
constexpr const char* kMidiListEntry =
    "index: the 0x1058 entry does not list the block and its 0x1057 in order";
constexpr const char* kLastTrackEntry = "index: track %lu's 0x251a entry names another block";
constexpr const char* kKindCount = "index: %lu entr(ies) of kind %s, expected 1";
constexpr const char* kRenumbered = "index: %lu entries hang off track %lu's number, expected 7";
constexpr const char* kIndexLine =
    "offset index: 7 entries that hang off track %lu's number renumbered; records for the new "
    "0x251a, 0x1057 and 0x2620";
constexpr const char* kMidiFile = "KORRIN_MIDI2_M2.ptx";
constexpr const char* kInstrumentFile = "KORRIN_INST_I4.ptx";

constexpr std::uint32_t kMostMidiTracks = 200;
constexpr std::uint64_t kLargestCounter = 2147483647;
constexpr std::int64_t kTemplatePlace = 1;
constexpr std::uint32_t kInstrumentWidth = 2;
constexpr std::uint32_t kNameList = 0x2519;
constexpr std::uint32_t kNameBlock = 0x251a;
constexpr std::uint32_t kStripList = 0x2624;
constexpr std::uint32_t kMidiList = 0x1058;
constexpr std::int64_t kNoSecondStep = -1;
constexpr std::size_t kInsertsPart = 2;  // the instrument strip's 0x2627
const char* const kCountedKinds[] = {"2519", "251a-list", "251a-entry", "2624", "1058"};

[[noreturn]] void refuse(const std::string& message) { throw ex::Refuse{message}; }

bool lists_in_order(const IndexEntry& entry, Node* block, const std::vector<Node*>& list) {
  std::vector<Node*> want{block};
  want.insert(want.end(), list.begin(), list.end());
  return ptxtree::one_block_records(entry) == want;
}

class MidiKind final : public newtrack::Frame {
 public:
  MidiKind(std::int32_t kind, const std::optional<NewTrackMix>& mix)
      : kind_(kind), instrument_(kind != 0), mix_(mix) {}

  MidiTrackResult result() const {
    MidiTrackResult r;
    r.index = tracks_.n;
    r.midi_index = list_->midi_count;
    r.name = name_;
    r.track_id = track_id_;
    r.playlist_id = other_id_;
    r.log = log();
    r.template_name = template_.label;
    r.guids = guids_;
    r.kind = kind_;
    r.blocks_in = blocks_in();
    r.blocks_added = blocks_added();
    return r;
  }

 protected:
  // Stage 1: kinds in the order taught, no VCA and no video track.
  void read_tracks() override {
    list_.emplace(tree_, plain_, TrackListOptions{});
    tracks_ = newtrack::tracks_of(*list_);
  }

  // Stage 2, after the frame's checks.
  void check_request() override {
    if (list_->midi_count >= kMostMidiTracks)
      refuse(compat::format(kTooMany, list_->midi_count));
  }

  // Stage 3: the two ids are the track's and its playlist's; GUIDs for an instrument only.
  void new_ids() override {
    if (instrument_) {
      Frame::new_ids();
      return;
    }
    tree_.alloc_ids(plain_, track_id_, other_id_);
    guids_.clear();
  }
  std::string_view seed_word() const override { return "inst"; }

  // Stage 4: an instrument track counts on from the largest counter of IN's tracks that have
  // counters (every kind but MIDI); IN's counters stay as they are.
  void number_counters() override {
    counters_.clear();
    if (!instrument_) return;
    std::uint64_t base = 0;
    for (std::size_t i = 0; i < list_->tracks.size() && i < tracks_.strips.size(); ++i) {
      if (list_->tracks[i].kind == kTrackMidi) continue;
      const StripCounters c = read_strip_counters(*tracks_.strips[i], i);
      for (std::uint32_t v : c.values) base = std::max<std::uint64_t>(base, v);
    }
    if (base + 11 > kLargestCounter) refuse(kCountersRunOut);
    for (std::uint64_t k = 1; k <= 10; ++k) counters_.push_back(static_cast<std::uint32_t>(base + k));
  }

  // Stage 5.
  void build() override {
    MidiTrackFacts facts;
    facts.name = name_;
    facts.track_id = track_id_;
    facts.playlist_id = other_id_;
    facts.shown_number = 1;
    for (const ListedTrack& t : list_->tracks)
      if (t.shown != 0) ++facts.shown_number;
    facts.number = tracks_.n + 1;
    facts.position = tracks_.n;
    facts.midi_place = list_->midi_count;
    facts.counters = counters_;
    facts.guids = guids_;
    facts.has_mix = instrument_;
    if (mix_) facts.mix = *mix_;
    if (instrument_) {
      template_ = tree_.midi_track_template(templates::instrument_track, 1,
                                            templates::instrument_track[0], kInstrumentFile,
                                            kInstrumentWidth, kStripInstrument,
                                            "an instrument track");
      new_.entry = build_instrument_track(template_.entry, template_.blocks, kInstrumentWidth,
                                          kTemplatePlace, facts, context());
    } else {
      template_ = tree_.midi_track_template(templates::midi_track, 1, templates::midi_track[0],
                                            kMidiFile, 1, kStripMidi, "a MIDI track");
      new_.entry =
          build_midi_track(template_.entry, template_.blocks, kTemplatePlace, facts, context());
      if (mix_ && mix_->has_mute && mix_->mute)
        set_midi_mute(*template_.blocks.at(4), "the new MIDI track");
    }
    const std::vector<Node*>& b = template_.blocks;
    new_.blocks = b;
    new_.first_set = b.at(0);
    new_.second_set = b.at(1);
    playlist_ = b.at(2);
    new_.entry_210b = b.at(3);
    new_.strip = b.at(4);
    new_.track_ref = b.at(5);
  }

  // Stage 5, after the output paths: the program of either kind.
  void check_kind_paths() override {
    if (mix_ && mix_->has_patch) set_midi_program(*new_.strip, mix_->patch, "the new track");
  }

  // Stage 7: the playlist last in 0x1058.
  void add_own_blocks() override {
    const std::uint64_t m = list_->midi_count;
    list_->midi_list->parts.push_back(playlist_);
    list_->midi_run->data = compat::struct_pack_u32_le(m + 1);
    add_log(compat::format(kMidiListLine, m, m + 1));
  }

  std::string flags_line(std::int32_t t) const override { return compat::format(kFlagsLine, t + 1); }
  std::string last_run_line() const override { return kLastRunLine; }
  bool names_blocks() const override { return false; }

  IndexEntry strip_entry(std::uint32_t number) override {
    return newtrack::new_instrument_strip_entry(number, tracks_.strip_list, new_.strip,
                                                new_.strip->parts.at(kInsertsPart));
  }

  // Stage 15, the rules of this kind.
  void rewrite_index() override {
    const std::uint32_t n = tracks_.n;
    const Bytes t0 = newtrack::track_text(0);
    const Bytes tn = newtrack::track_text(n);
    const Bytes z = newtrack::zero_text();
    const IndexExpectation name_list_path = newtrack::index_expectation(kNameList, t0, kNoSecondStep, "");
    const IndexExpectation first_set_path = newtrack::index_expectation(kNameList, z, kNameBlock, z);
    const IndexExpectation strip_list_path = newtrack::index_expectation(kStripList, t0, kNoSecondStep, "");
    const IndexExpectation midi_list_path = newtrack::index_expectation(kMidiList, t0, kNoSecondStep, "");
    const IndexExpectation last_track_path = newtrack::index_expectation(kNameList, tn, kNameBlock, z);

    std::size_t last_strip = model_.size();
    for (std::size_t k = 0; k < model_.size(); ++k)
      if (!model_[k].steps.empty() && model_[k].steps[0].ctype == kStripList) last_strip = k;
    if (last_strip == model_.size()) compat::crash(kNoStripEntry);

    std::map<std::string, std::uint64_t> counts;
    std::uint64_t renumbered = 0;
    new_entries_.clear();
    std::vector<IndexEntry>& out = new_entries_;
    for (std::size_t k = 0; k < model_.size(); ++k) {
      const IndexEntry& entry = model_[k];
      if (instrument_ && k == last_strip && !index_steps_match(entry.steps, strip_list_path)) {
        out.push_back(entry);
        out.push_back(strip_entry(n + 1));
        continue;
      }
      if (index_steps_match(entry.steps, name_list_path)) {
        if (!lists_in_order(entry, tracks_.name_list, tracks_.second_set)) refuse(kNameListEntry);
        out.push_back(entry);
        out.back().records.push_back(ptxtree::one_block_record(new_.second_set));
        ++counts["2519"];
        if (n == 0) {
          first_track_entries(out);
          ++counts["251a-list"];
          ++counts["251a-entry"];
        }
        continue;
      }
      if (index_steps_match(entry.steps, first_set_path)) {
        const bool lists_first_set =
            n > 0 && entry.records.size() == 1 && entry.records[0].blocks == tracks_.first_set;
        if (!lists_first_set) refuse(kFirstSetEntry);
        out.push_back(entry);
        out.back().records[0].blocks.push_back(new_.first_set);
        ++counts["251a-list"];
        continue;
      }
      if (index_steps_match(entry.steps, strip_list_path)) {
        if (!lists_in_order(entry, tracks_.strip_list, tracks_.strips)) refuse(kStripListEntry);
        out.push_back(entry);
        out.back().records.push_back(ptxtree::one_block_record(new_.strip));
        ++counts["2624"];
        if (instrument_ && k == last_strip) out.push_back(strip_entry(n + 1));
        continue;
      }
      if (index_steps_match(entry.steps, midi_list_path)) {
        if (!lists_in_order(entry, list_->midi_list, list_->midi_playlists)) refuse(kMidiListEntry);
        out.push_back(entry);
        out.back().records.push_back(ptxtree::one_block_record(playlist_));
        ++counts["1058"];
        continue;
      }
      if (entry.steps.size() >= 2 && entry.steps[0].ctype == kNameList && entry.steps[0].text == tn) {
        if (n > 0 && index_steps_match(entry.steps, last_track_path)) {
          const bool names_last = entry.records.size() == 1 &&
                                  entry.records[0].blocks.size() == 1 &&
                                  entry.records[0].blocks[0] == tracks_.second_set.back();
          if (!names_last) refuse(compat::format(kLastTrackEntry, n));
          out.push_back(entry);
          out.push_back(newtrack::new_track_index_entry(n + 1, tracks_.name_list, new_.second_set));
          ++counts["251a-entry"];
          continue;
        }
        out.push_back(entry);
        out.back().steps[0].text = newtrack::track_text(n + 1);
        ++renumbered;
        continue;
      }
      out.push_back(entry);
    }
    for (const char* kind : kCountedKinds)
      if (counts[kind] != 1) refuse(compat::format(kKindCount, counts[kind], kind));
    if (renumbered != 7) refuse(compat::format(kRenumbered, renumbered, n));
    add_log(compat::format(kIndexLine, n));
  }

  // Stage 17: written and read back, as every track step's output is: an OUT whose blocks do
  // not parse back as written is refused, never handed on as success.
  void place_and_write() override { write_and_read_back(); }

 private:
  std::string context() const {
    return std::string("template (") + (instrument_ ? kInstrumentFile : kMidiFile) + ")";
  }

  std::int32_t kind_;
  bool instrument_;
  const std::optional<NewTrackMix>& mix_;
  std::optional<TrackList> list_;
  TrackTemplate template_;
  Node* playlist_ = nullptr;
};
}  // namespace

Bytes add_midi_tracks(const Bytes& in, const Bytes& name, std::int32_t kind,
                      const std::optional<NewTrackMix>& mix, MidiTrackResult& result) {
  MidiKind frame(kind, mix);
  Bytes out = frame.run(in, name);
  result = frame.result();
  return out;
}

}  // namespace korrin::addtracks
