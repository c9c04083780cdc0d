// Module addaux: the aux track, and the master fader track, as kinds of the new-track frame.
//
// Both read IN through the lenient session view with aux tracks accepted, so IN holds audio
// tracks, then aux tracks, and nothing else; the new track always goes after all of them. What
// differs from an audio track: no input path and no channel entry or playlists; a shown number
// counted from IN's shown tracks; the template's five blocks (two 0x251a, the 0x210b, the strip,
// the 0x2589) built by build_aux_track or build_master_track; the strip entry of the last track
// looked for with the content id of IN's last strip; any number of entries hanging off the last
// track's number when that track is an aux track (a session whose aux tracks were added by this
// step moves the seven, and so may a caller's own edits); and no block offsets in the report.
#include "tracks/ptx_addaux.h"

#include "tracks/ptx_addaux_internal.h"
#include "tracks/ptx_newtrack.h"
#include "session/ptx_sessionview.h"
#include "session/ptx_templates.h"
#include "tracks/ptx_trackbuild.h"

namespace korrin {

namespace {
constexpr const char* kShortEntry = "IndexError: index out of range";
constexpr const char* kNotMaster = "the template is not the five blocks of a master track";
constexpr const char* kRenumbered = "index: %lu entries hang off track %lu's number, expected %lu";
constexpr const char* kRenumberedLine =
    "offset index: %lu entries that hang off track %lu's number renumbered";
constexpr const char* kLastRunLine =
    "the last run of 0x2587 > 0x2551 > 0x258b > 0x2553: 000072000000 -> 000000000000";
constexpr const char* kMasterFile = "KORRIN_MASTER1_M1.ptx";

constexpr std::uint32_t kDataRecord = 0xffffffff;
constexpr std::int32_t kMasterIds[] = {0x251a, 0x251a, 0x210b, kStripMaster, 0x2589};
constexpr std::uint64_t kRenumberedEntries = 7;
constexpr std::size_t kShownFromEnd = 3;

// The template's records checked and parsed into the tree, and its entry, as a master run reads
// its table itself.
TrackTemplate master_template(Tree& tree, std::span<const TemplateRecord> table) {
  TrackTemplate t;
  bool entry_found = false;
  for (const TemplateRecord& r : table) {
    if (r.content_id == kDataRecord) {
      if (!entry_found) t.entry = Bytes(r.view());
      entry_found = true;
      continue;
    }
    const Bytes bytes = ptxtree::template_bytes(r, compat::format("0x%04lx", r.content_id));
    t.blocks.push_back(tree.block_from_bytes(bytes, static_cast<std::int32_t>(r.content_id)));
  }
  bool ids = t.blocks.size() == std::size(kMasterIds);
  for (std::size_t k = 0; ids && k < t.blocks.size(); ++k) ids = t.blocks[k]->ctype == kMasterIds[k];
  compat::refuse_unless(ids, kNotMaster);
  t.label = kMasterFile;
  return t;
}

class FamilyKind final : public newtrack::Frame {
 public:
  explicit FamilyKind(const addaux_detail::FamilyRequest& request) : request_(request) {}

  addaux_detail::FamilyResult result() const {
    addaux_detail::FamilyResult r;
    r.out = out_;
    r.index = tracks_.n;
    r.track_id = track_id_;
    r.guids = guids_;
    r.log = log();
    r.template_name = template_.label;
    r.blocks_in = blocks_in();
    r.blocks_added = blocks_added();
    return r;
  }

 protected:
  // Stage 1: audio tracks, then aux tracks, read leniently.
  void read_tracks() override {
    view_.read(tree_, plain_, true, true);
    tracks_ = newtrack::tracks_of(view_);
  }

  // Stage 2: the master counts its shown number before the names are compared.
  void check_name() override {
    if (request_.master) count_shown();
    Frame::check_name();
  }

  std::string_view seed_word() const override { return request_.master ? "master" : "aux"; }

  // Stage 4: the aux counts its shown number after the counters.
  void number_counters() override {
    Frame::number_counters();
    if (!request_.master) count_shown();
  }

  // Stage 5.
  void build() override {
    facts_.name = name_;
    facts_.track_id = track_id_;
    facts_.shown_number = shown_;
    facts_.number = tracks_.n + 1;
    facts_.position = tracks_.n;
    facts_.counters = counters_;
    facts_.guids = guids_;
    facts_.fader = request_.fader;
    if (request_.master) {
      template_ = master_template(tree_, request_.master_table);
      new_.entry = build_master_track(template_.entry, template_.blocks, facts_,
                                      "template (" + template_.label + ")", master_parts_);
    } else {
      const auto channels = static_cast<std::uint32_t>(request_.channels);
      template_ = tree_.aux_track_template(channels);
      new_.entry = build_aux_track(template_.entry, template_.blocks, channels, facts_,
                                   "template (" + template_.label + ")", aux_parts_);
    }
    const std::vector<Node*>& b = template_.blocks;
    new_.blocks = b;
    new_.first_set = b.at(0);
    new_.second_set = b.at(1);
    new_.entry_210b = b.at(2);
    new_.strip = b.at(3);
    new_.track_ref = b.at(4);
  }

  IndexEntry strip_entry(std::uint32_t number) override {
    if (request_.master)
      return newtrack::new_master_strip_entry(number, tracks_.strip_list, new_.strip,
                                              master_parts_);
    return newtrack::new_aux_strip_entry(number, tracks_.strip_list, new_.strip, aux_parts_);
  }

  std::int32_t last_strip_id() const override {
    return last_is_aux() ? kStripAux : kStripAudio;
  }

  // Seven entries hang off an audio track's number (or, with no track, off 0); after an aux
  // track any number is taken over.
  void check_renumbered(std::uint64_t count) const override {
    const std::uint64_t expected = last_is_aux() ? count : kRenumberedEntries;
    if (count != expected)
      throw ex::Refuse{compat::format(kRenumbered, count, tracks_.n, expected)};
    renumbered_ = count;
  }

  // Stage 15, with the aux's line on the entries moved (the master writes none).
  void rewrite_index() override {
    Frame::rewrite_index();
    if (!request_.master) add_log(compat::format(kRenumberedLine, renumbered_, tracks_.n));
  }

  bool names_blocks() const override { return false; }
  std::string last_run_line() const override { return kLastRunLine; }

  // Stage 17: written, with no placement of named blocks, and read back as every other track
  // step reads its OUT: a session whose offset index no longer parses is refused here rather
  // than handed on as written.
  void place_and_write() override { write_and_read_back(); }

 private:
  bool last_is_aux() const { return tracks_.n > 0 && tracks_.kinds.back() == kTrackAux; }

  // 1 and each track whose entry has a byte other than 0 three bytes before its end.
  void count_shown() {
    shown_ = 1;
    for (const Bytes& entry : tracks_.entries) {
      if (entry.size() < kShownFromEnd) compat::crash(kShortEntry);
      if (entry[entry.size() - kShownFromEnd] != 0) ++shown_;
    }
  }

  const addaux_detail::FamilyRequest& request_;
  SessionView view_;
  TrackTemplate template_;
  NewTrackFacts facts_;
  AuxStripParts aux_parts_;
  MasterStripParts master_parts_;
  std::uint32_t shown_ = 1;
  mutable std::uint64_t renumbered_ = 0;
};
}  // namespace

namespace addaux_detail {

FamilyResult add_family_track(const Bytes& in, const Bytes& name, const FamilyRequest& request) {
  FamilyKind kind(request);
  kind.run(in, name);
  return kind.result();
}

}  // namespace addaux_detail

namespace addaux {

Bytes add_aux(const Bytes& in, const Bytes& name, std::int32_t channels, AuxTrackReport& report) {
  addaux_detail::FamilyRequest request;
  request.channels = channels;
  addaux_detail::FamilyResult made = addaux_detail::add_family_track(in, name, request);
  report.index = made.index;
  report.name = name;
  report.channels = static_cast<std::uint32_t>(channels);
  report.track_id = made.track_id;
  report.guids = made.guids;
  report.log = made.log;
  report.template_name = made.template_name;
  report.blocks_in = made.blocks_in;
  report.blocks_added = made.blocks_added;
  return made.out;
}

}  // namespace addaux
}  // namespace korrin
