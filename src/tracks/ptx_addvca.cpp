// Module addvca: the VCA master as a kind of the new-track frame.
//
// What is its own: the track list with VCA masters accepted; no counters and no GUIDs (a VCA
// strip has neither); the template's five blocks read and checked by the step and built by
// build_vca_track with the fader; the index rules of a track without a strip entry; the
// offset-index line written before the install; and OUT read back and counted.
//
// A session without tracks has no 0x251a, 0x210b, strip or 0x2589 to append after and no track
// holding the strip flags to take them from: it is refused before anything is edited, rather
// than failing in the middle of the edits.
#include "tracks/ptx_addvca.h"

#include <map>
#include <optional>

#include "tracks/ptx_addvca_internal.h"
#include "tracks/ptx_newtrack.h"
#include "session/ptx_templates.h"
#include "tracks/ptx_trackbuild.h"
#include "session/ptx_tracklist.h"

namespace korrin {

namespace {
constexpr const char* kFader = "a fader of %s tenths of a dB";
constexpr const char* kNoTrack = "IN has no track: a VCA master is never a session's first track";
constexpr const char* kNoFlagHolder = "no track of IN holds the two 0x2015 flags";
constexpr const char* kNotVca = "the template is not the five blocks of a VCA master";
constexpr const char* kFlagsLine = "track %lu's two flags in 0x2015: -> 0,0 (the new track holds 1,1)";
constexpr const char* kLastRunLine =
    "the last run of 0x2587 > 0x2551 > 0x258b > 0x2553: 000072000000 -> 000000000000";
constexpr const char* kNameListEntry =
    "index: the 0x2519 entry does not list the block and the second set in order";
constexpr const char* kFirstSetEntry =
    "index: the first-set 0x251a record does not list the first set";
constexpr const char* kStripListEntry =
    "index: the 0x2624 entry does not list the block and its strips in order";
constexpr const char* kLastTrackEntry = "index: track %lu's 0x251a entry names another block";
constexpr const char* kKindCount = "index: %lu entr(ies) of kind %s, expected 1";
constexpr const char* kRenumbered = "index: %lu entries hang off track %lu's number, expected 7";
constexpr const char* kIndexLine =
    "offset index: 7 entries that hang off track %lu's number renumbered; records for the new "
    "0x251a and 0x261f; %lu -> %lu entries";
constexpr const char* kInstallPrefix = "struct.error: ";
constexpr const char* kVcaFile = "KORRIN_VCA_V1.ptx";

constexpr std::int32_t kLowest = -1440;
constexpr std::int32_t kHighest = 120;
constexpr std::uint32_t kDataRecord = 0xffffffff;
constexpr std::int32_t kVcaIds[] = {0x251a, 0x251a, 0x210b, kStripVca, 0x2589};
constexpr std::uint32_t kNameList = 0x2519;
constexpr std::uint32_t kNameBlock = 0x251a;
constexpr std::uint32_t kStripList = 0x2624;
constexpr std::int64_t kNoSecondStep = -1;
const char* const kCountedKinds[] = {"2519", "251a-list", "251a-entry", "2624"};

[[noreturn]] void refuse(const std::string& message) { throw ex::Refuse{message}; }

bool lists_in_order(const IndexEntry& entry, Node* block, const std::vector<Node*>& list) {
  std::vector<Node*> want{block};
  want.insert(want.end(), list.begin(), list.end());
  return ptxtree::one_block_records(entry) == want;
}

class VcaKind final : public newtrack::Frame {
 public:
  VcaKind(std::int32_t fader, std::span<const TemplateRecord> table)
      : fader_(fader), table_(table) {}

  addvca::VcaTrackResult result() const {
    addvca::VcaTrackResult r;
    r.index = tracks_.n;
    r.name = name_;
    r.track_id = track_id_;
    r.fader = fader_;
    r.log = log();
    r.template_name = kVcaFile;
    r.blocks_in = blocks_in();
    r.blocks_added = blocks_added();
    return r;
  }

 protected:
  // Stage 1: kinds in the order taught, VCA masters accepted, video tracks not.
  void read_tracks() override {
    TrackListOptions options;
    options.vca_ok = true;
    list_.emplace(tree_, plain_, options);
    tracks_ = newtrack::tracks_of(*list_);
  }

  // Stage 2, after the frame's checks.
  void check_request() override {
    if (tracks_.n == 0) refuse(kNoTrack);
    if (tracks_.flag_holder < 0) refuse(kNoFlagHolder);
  }

  // Stage 3: the track id only.
  void new_ids() override {
    tree_.alloc_ids(plain_, track_id_, other_id_);
    guids_.clear();
  }

  // Stage 4: none.
  void number_counters() override { counters_.clear(); }

  // Stage 5.
  void build() override {
    std::vector<Node*> blocks;
    Bytes entry;
    bool entry_found = false;
    for (const TemplateRecord& r : table_) {
      if (r.content_id == kDataRecord) {
        if (!entry_found) entry = Bytes(r.view());
        entry_found = true;
        continue;
      }
      const Bytes bytes = ptxtree::template_bytes(r, compat::format("0x%04lx", r.content_id));
      blocks.push_back(tree_.block_from_bytes(bytes, static_cast<std::int32_t>(r.content_id)));
    }
    bool ids = blocks.size() == std::size(kVcaIds);
    for (std::size_t k = 0; ids && k < blocks.size(); ++k) ids = blocks[k]->ctype == kVcaIds[k];
    compat::refuse_unless(ids, kNotVca);

    NewTrackFacts facts;
    facts.name = name_;
    facts.track_id = track_id_;
    facts.shown_number = 1;
    for (const ListedTrack& t : list_->tracks)
      if (t.shown != 0) ++facts.shown_number;
    facts.number = tracks_.n + 1;
    facts.position = tracks_.n;
    facts.fader = fader_;
    new_.entry = build_vca_track(entry, blocks, facts, std::string("template (") + kVcaFile + ")");
    new_.blocks = blocks;
    new_.first_set = blocks[0];
    new_.second_set = blocks[1];
    new_.entry_210b = blocks[2];
    new_.strip = blocks[3];
    new_.track_ref = blocks[4];
  }

  std::string flags_line(std::int32_t t) const override { return compat::format(kFlagsLine, t + 1); }
  std::string last_run_line() const override { return kLastRunLine; }
  bool names_blocks() const override { return false; }

  // A VCA strip has no strip entry.
  IndexEntry strip_entry(std::uint32_t) override { return {}; }

  // Stage 15: the lists get the new blocks, the new track its name-list entry, and the seven
  // entries move to its number; no strip entry is made or looked for.
  void rewrite_index() override {
    const std::uint32_t n = tracks_.n;
    const Bytes t0 = newtrack::track_text(0);
    const Bytes tn = newtrack::track_text(n);
    const Bytes z = newtrack::zero_text();
    const IndexExpectation name_list_path =
        newtrack::index_expectation(kNameList, t0, kNoSecondStep, "");
    const IndexExpectation first_set_path =
        newtrack::index_expectation(kNameList, z, kNameBlock, z);
    const IndexExpectation strip_list_path =
        newtrack::index_expectation(kStripList, t0, kNoSecondStep, "");
    const IndexExpectation last_track_path =
        newtrack::index_expectation(kNameList, tn, kNameBlock, z);
    std::map<std::string, std::uint64_t> counts;
    std::uint64_t renumbered = 0;
    new_entries_.clear();
    std::vector<IndexEntry>& out = new_entries_;
    for (const IndexEntry& entry : model_) {
      out.push_back(entry);
      if (index_steps_match(entry.steps, name_list_path)) {
        if (!lists_in_order(entry, tracks_.name_list, tracks_.second_set)) refuse(kNameListEntry);
        out.back().records.push_back(ptxtree::one_block_record(new_.second_set));
        ++counts["2519"];
      } else if (index_steps_match(entry.steps, first_set_path)) {
        if (entry.records.size() != 1 || entry.records[0].blocks != tracks_.first_set)
          refuse(kFirstSetEntry);
        out.back().records[0].blocks.push_back(new_.first_set);
        ++counts["251a-list"];
      } else if (index_steps_match(entry.steps, strip_list_path)) {
        if (!lists_in_order(entry, tracks_.strip_list, tracks_.strips)) refuse(kStripListEntry);
        out.back().records.push_back(ptxtree::one_block_record(new_.strip));
        ++counts["2624"];
      } else if (entry.steps.size() >= 2 && entry.steps[0].ctype == kNameList &&
                 entry.steps[0].text == tn) {
        if (index_steps_match(entry.steps, last_track_path)) {
          const bool names_last = entry.records.size() == 1 &&
                                  entry.records[0].blocks.size() == 1 &&
                                  entry.records[0].blocks[0] == tracks_.second_set.back();
          if (!names_last) refuse(compat::format(kLastTrackEntry, n));
          out.push_back(newtrack::new_track_index_entry(n + 1, tracks_.name_list, new_.second_set));
          ++counts["251a-entry"];
        } else {
          out.back().steps[0].text = newtrack::track_text(n + 1);
          ++renumbered;
        }
      }
    }
    for (const char* kind : kCountedKinds)
      if (counts[kind] != 1) refuse(compat::format(kKindCount, counts[kind], kind));
    if (renumbered != 7) refuse(compat::format(kRenumbered, renumbered, n));
  }

  // Stage 16: the line comes before the install.
  void install_index() override {
    add_log(compat::format(kIndexLine, tracks_.n, model_.size(), new_entries_.size()));
    std::string reason;
    if (!index_install(tree_, new_entries_, reason)) compat::crash(kInstallPrefix + reason);
  }

  // Stage 17: written, then read back into a tree of its own and counted.
  void place_and_write() override { write_and_read_back(); }

 private:
  std::int32_t fader_;
  std::span<const TemplateRecord> table_;
  std::optional<TrackList> list_;
};
}  // namespace

namespace addvca_detail {

Bytes add_vca_from(const Bytes& in, const Bytes& name, std::int32_t fader,
                   std::span<const TemplateRecord> table, addvca::VcaTrackResult& result) {
  if (fader < kLowest || fader > kHighest)
    refuse(compat::format(kFader, compat::str_i64(fader)));
  VcaKind kind(fader, table);
  Bytes out = kind.run(in, name);
  result = kind.result();
  return out;
}

}  // namespace addvca_detail

namespace addvca {

Bytes add_vca(const Bytes& in, const Bytes& name, std::int32_t fader, VcaTrackResult& result) {
  return addvca_detail::add_vca_from(in, name, fader, templates::vca_track, result);
}

}  // namespace addvca
}  // namespace korrin
