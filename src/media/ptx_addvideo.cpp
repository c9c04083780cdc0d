// Module addvideo: the video track as a kind of the new-track frame.
//
// What is a video track's own: the checks of the file before IN is read, the track list of
// every kind (video tracks included, VCA masters not) in place of the strict session view, the
// session's video lists and picture rate, the clips its placements need, the template set of a
// video track and its video file, the picture rate in the name list, the video file's blocks
// (path tree, volume, file record, clips, placement list, video format) written after the
// frame's last run, their index records, and a read-back of OUT. It leaves out the counters, the
// flags of the previous flag-holding track and the strip's own index entry, and writes no log
// line for the strip, the <ALL> group and the last run.
#include "media/ptx_addvideo.h"

#include <cstring>
#include <memory>

#include "media/ptx_addvideo_internal.h"
#include "tracks/ptx_newtrack.h"
#include "tracks/ptx_trackbuild.h"
#include "session/ptx_tracklist.h"
#include "media/ptx_videokind.h"

namespace korrin::addvideo {

namespace {

constexpr const char* kNameListLine =
    "0x2519 name list: the picture rate %s, count %lu -> %lu, one %lu-byte entry appended";
constexpr const char* kVolumeEntry =
    "index: the 0x0f3d entry does not hold the block and then its volumes";
constexpr const char* kPlacementEntry =
    "index: the 0x1055 entry does not list the block and its 0x1053 in order";
constexpr const char* kRenumbered = "index: %lu entries hang off track %lu's number, expected 7";
constexpr const char* kNotParsed = "OUT does not parse with the blocks added";
constexpr const char* kPtxError = "ptxtree.PtxError: ";
constexpr const char* kSerialize = "serialize: ";
constexpr const char* kNoStripEntry = "RuntimeError: a video strip has no index entry of its own";

constexpr std::uint32_t kVolumeList = 0x0f3d;
constexpr std::int32_t kVolume = 0x0f3c;
constexpr std::uint32_t kPlacementLists = 0x1055;
constexpr std::int32_t kPlacementList = 0x1053;
constexpr std::int32_t kPathTree = 0x103a;
constexpr std::int32_t kClipEntry = 0x262d;
constexpr std::int64_t kNoSecondStep = -1;
constexpr std::uint64_t kRenumberedEntries = 7;  // 0x251b, five 0x251c, 0x2716

// The name list's run holds the session's picture rate as an f64 at 2.
constexpr std::size_t kRateAt = 2;
constexpr std::size_t kRateEnd = 10;

// The blocks of the template set, in its order.
constexpr std::size_t kFirstSet = 0;
constexpr std::size_t kSecondSet = 1;
constexpr std::size_t kEntry210b = 2;
constexpr std::size_t kStrip = 3;
constexpr std::size_t kTrackRef = 4;

[[noreturn]] void refuse(const std::string& message) { throw ex::Refuse{message}; }

Bytes pack_f64(double v) {
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, sizeof bits);
  return compat::pack_u64_le(bits);
}

// The video track: the frame's stages with a video track's own.
class VideoKind final : public newtrack::Frame {
 public:
  VideoKind(std::string_view path, const VideoLocation& location, std::int64_t modified_ns,
            const std::vector<VideoPlacement>& placements, addvideo_detail::FileChecks checks)
      : path_(path),
        location_(location),
        modified_ns_(modified_ns),
        placements_(placements),
        checks_(std::move(checks)) {}

  AddVideoResult result() const {
    AddVideoResult r;
    r.track_count = tracks_.n;
    r.name = name_;
    r.template_name = template_.label;
    r.facts = checks_.facts;
    r.log = log();
    return r;
  }

 protected:
  // Stage 1: the tracks of every kind the converter writes, video tracks among them.
  void read_tracks() override {
    list_ = std::make_unique<TrackList>(tree_, plain_, TrackListOptions{true, true, false});
    tracks_ = newtrack::tracks_of(*list_);
  }

  // Stage 2, after the name: the video lists hold no file or this one, the volume is checked
  // (and made when the session lacks it), and the picture rate is unset or the video's.
  void check_request() override {
    lists_ = addvideo_detail::check_video_lists(tree_, *list_, path_, checks_.file_type,
                                                checks_.facts);
    old_lists_ = ptxtree::children_with_id(*lists_.placements, kPlacementList);
    volume_ = addvideo_detail::check_volume(tree_, location_);
    old_volumes_ = ptxtree::children_with_id(*volume_.list, kVolume);
    addvideo_detail::check_picture_rate(*list_, checks_.facts.frame_rate);
  }

  // Stage 3: the track id; no GUIDs. The seed of the file's ids is the digest of IN as stored,
  // the track's name and the file's name.
  void new_ids() override {
    tree_.alloc_ids(plain_, track_id_, other_id_);
    request_.seed = ptxtree::sha256_digest(in_) + name_ + Bytes(location_.file_name);
  }

  // Stage 3, the video's own: the placements and the clips they play.
  void choose() override {
    plan_ = addvideo_detail::plan_clips(lists_, placements_, location_, checks_.facts);
    request_.name = name_;
    request_.track_id = track_id_;
    request_.count_after = tracks_.n + 1;
    request_.count_before = tracks_.n;
    request_.new_clips = plan_.new_clips;
    request_.placements = plan_.numbered;
  }

  void number_counters() override {}

  // Stage 5: the track's five blocks, the file's blocks, and the strip for the track's place
  // among the video tracks.
  void build() override {
    template_ = tree_.video_pair_template();
    const std::string prefix = "template (" + template_.label + ")";
    NewTrackFacts facts;
    facts.name = name_;
    facts.track_id = track_id_;
    facts.number = tracks_.n + 1;
    facts.position = tracks_.n;
    const std::vector<Node*>& b = template_.blocks;
    new_.entry = build_video_track(template_.entry, b, facts, prefix);
    tree_.video_clip_blocks(b, request_, checks_.facts, modified_ns_, plan_.placements.size(),
                            prefix, plain_, placement_list_, new_clips_, file_record_);
    addvideo_detail::rewrite_video_strip(*b.at(kStrip), lists_.video_tracks, tracks_.n);

    new_.first_set = b.at(kFirstSet);
    new_.second_set = b.at(kSecondSet);
    new_.entry_210b = b.at(kEntry210b);
    new_.strip = b.at(kStrip);
    new_.track_ref = b.at(kTrackRef);
    // The blocks the session gains, for the count of the read-back.
    new_.blocks = {new_.first_set, new_.second_set, new_.entry_210b, new_.strip, new_.track_ref};
    if (volume_.record != nullptr) new_.blocks.push_back(volume_.record);
    if (lists_.video_tracks == 0) new_.blocks.push_back(file_record_);
    new_.blocks.insert(new_.blocks.end(), new_clips_.begin(), new_clips_.end());
    new_.blocks.push_back(placement_list_);
  }

  // Stage 6: the name list takes the snapped picture rate, the count and the entry.
  void extend_name_list() override {
    const std::uint64_t n = tracks_.n;
    Node& run = *tracks_.name_run;
    const Bytes old = run.data;
    const std::uint64_t at = tracks_.count_at;
    run.data = old.substr(0, kRateAt) + pack_f64(snap_picture_rate(checks_.facts.frame_rate)) +
               old.substr(kRateEnd, at - kRateEnd) + compat::struct_pack_u32_le(n + 1) +
               old.substr(at + 4) + new_.entry;
    newtrack::insert_after(*tracks_.name_list,
                           tracks_.first_set.empty() ? tracks_.name_run : tracks_.first_set.back(),
                           new_.first_set);
    newtrack::insert_after(
        *tracks_.name_list,
        tracks_.second_set.empty() ? tracks_.second_count_run : tracks_.second_set.back(),
        new_.second_set);
    tracks_.second_count_run->data = compat::struct_pack_u32_le(n + 1);
    add_log(compat::format(kNameListLine, compat::repr_float(checks_.facts.frame_rate), n, n + 1,
                           new_.entry.size()));
  }

  // Stage 9 is left out: only the first track of an empty session takes the flags (its strip
  // says so already).
  void clear_previous_flags() override {}

  // Stage 14, then the video file's blocks.
  void clear_2553_run() override {
    Frame::clear_2553_run();
    write_file_blocks();
  }

  // Stage 15: the volume list and the placement lists get their new records.
  bool own_index_rule(const IndexEntry& entry, std::vector<IndexEntry>& out) override {
    const Bytes t0 = newtrack::track_text(0);
    if (volume_.record != nullptr &&
        index_steps_match(entry.steps,
                          newtrack::index_expectation(kVolumeList, t0, kNoSecondStep, ""))) {
      bool holds = entry.records.size() == old_volumes_.size() + 1;
      for (std::size_t k = 0; holds && k < entry.records.size(); ++k)
        holds = entry.records[k].blocks ==
                std::vector<Node*>{k == 0 ? volume_.list : old_volumes_[k - 1]};
      if (!holds) refuse(kVolumeEntry);
      out.push_back(entry);
      std::vector<IndexRecord>& records = out.back().records;
      records.insert(records.begin() + static_cast<std::ptrdiff_t>(volume_.place + 1),
                     ptxtree::one_block_record(volume_.record));
      count_kind("0f3d");
      return true;
    }
    if (index_steps_match(entry.steps,
                          newtrack::index_expectation(kPlacementLists, t0, kNoSecondStep, ""))) {
      std::vector<Node*> want{lists_.placements};
      want.insert(want.end(), old_lists_.begin(), old_lists_.end());
      if (ptxtree::one_block_records(entry) != want) refuse(kPlacementEntry);
      out.push_back(entry);
      out.back().records.push_back(ptxtree::one_block_record(placement_list_));
      count_kind("1055");
      return true;
    }
    return false;
  }

  std::vector<std::string> counted_index_kinds() const override {
    std::vector<std::string> kinds{"2519", "251a-list", "251a-entry", "2624", "1055"};
    if (volume_.record != nullptr) kinds.push_back("0f3d");
    return kinds;
  }
  bool has_strip_entry() const override { return false; }
  IndexEntry strip_entry(std::uint32_t) override { compat::crash(kNoStripEntry); }
  void check_renumbered(std::uint64_t count) const override {
    if (count != kRenumberedEntries) refuse(compat::format(kRenumbered, count, tracks_.n));
  }

  bool names_blocks() const override { return false; }
  std::string counts_line() const override { return ""; }
  std::string all_group_line() const override { return ""; }
  std::string last_run_line() const override { return ""; }

  // Stage 17: no places are computed; OUT is read back and must hold the blocks added.
  void place_and_write() override {
    std::string reason;
    if (!ptxtree::serialize_and_scramble(tree_, out_, reason)) compat::crash(kSerialize + reason);
    Tree back;
    Bytes plain;
    std::uint64_t end = 0;
    if (!ptxtree::load(out_, plain, back, reason) || !back.coverage(end, reason))
      compat::crash(kPtxError + reason);
    compat::refuse_unless(back.has_index && back.block_count == blocks_in() + blocks_added(),
                          kNotParsed);
  }

 private:
  // The video file's blocks: for the first video track the path tree and the file record, for
  // every one its new clips and its placement list, the new volume, the video format; and the
  // log lines that say so.
  void write_file_blocks() {
    const std::uint32_t v = lists_.video_tracks;
    const MovieFacts& facts = checks_.facts;
    std::uint32_t entries = 0;
    if (v == 0) {
      Node* path_tree_block = ptxtree::first_child_with_id(*lists_.files, kPathTree);
      ptxtree::run_at(*path_tree_block, 0, "0x103a")->data =
          addvideo_detail::path_tree(location_, checks_.file_type, entries);
      lists_.files->parts.push_back(file_record_);
      ptxtree::run_at(*lists_.files, 0, "0x1006")->data = compat::pack_u32_le(1);
    }
    Parts& clips = lists_.clips->parts;
    clips.insert(clips.end(), new_clips_.begin(), new_clips_.end());
    ptxtree::run_at(*lists_.clips, 0, "0x262e")->data = compat::struct_pack_u32_le(
        static_cast<std::int64_t>(ptxtree::count_children_with_id(*lists_.clips, kClipEntry)));
    lists_.placements->parts.push_back(placement_list_);
    ptxtree::run_at(*lists_.placements, 0, "0x1055")->data = compat::pack_u32_le(v + 1);
    if (volume_.record != nullptr) add_log(addvideo_detail::place_volume(volume_, location_));

    bool written = false;
    std::string format_text;
    if (v == 0) written = write_video_format(tree_, facts, format_text);
    add_log(addvideo_detail::format_line(v, written, format_text, facts));
    add_log(addvideo_detail::summary_line(v, location_, facts, entries, plan_.placements));
    add_log(addvideo_detail::new_clips_line(v, plan_.new_clips, facts));
  }

  std::string path_;
  const VideoLocation& location_;
  std::int64_t modified_ns_;
  const std::vector<VideoPlacement>& placements_;
  addvideo_detail::FileChecks checks_;
  std::unique_ptr<TrackList> list_;
  addvideo_detail::VideoLists lists_;
  std::vector<Node*> old_lists_;
  addvideo_detail::NewVolume volume_;
  std::vector<Node*> old_volumes_;
  addvideo_detail::ClipPlan plan_;
  VideoTrackRequest request_;
  TrackTemplate template_;
  Node* placement_list_ = nullptr;
  std::vector<Node*> new_clips_;
  Node* file_record_ = nullptr;
};

}  // namespace

Bytes add_video(const Bytes& in, std::string_view name, std::string_view path, Src& src,
                const VideoLocation& location, std::int64_t modified_ns,
                const std::vector<VideoPlacement>& placements, AddVideoResult& result) {
  addvideo_detail::FileChecks checks =
      addvideo_detail::check_video_file(path, src, placements.size());
  VideoKind kind(path, location, modified_ns, placements, std::move(checks));
  Bytes out = kind.run(in, name);
  result = kind.result();
  return out;
}

}  // namespace korrin::addvideo
