// Module addvideo: the stages of the video track operation that are the video's own: the file
// checks, the session's video lists, its picture rate, the clips the placements play, the
// video strip, and the log lines that say what was written.
#include "media/ptx_addvideo.h"

#include <cmath>
#include <cstring>

#include "media/ptx_addvideo_internal.h"
#include "session/ptx_sessread.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_tracklist.h"
#include "media/ptx_videoclips.h"

namespace korrin::addvideo_detail {

namespace {

// Judges the video file against the session and works out what the new track needs. The facts and
// file type from check_video_file feed check_video_lists, and the lists it returns feed
// plan_clips. The number of video tracks already present steers the stages: at zero the lists must
// be empty, a clip of the whole file is planned and the strip's picture plays; above zero the
// existing file and clips are shared. Of these stages rewrite_video_strip is the one that changes
// nodes, and its refusals come before its first write.
constexpr const char* kNotTaught = "the video file %s is %s";
constexpr const char* kNoPlacement = "no placement";
constexpr const char* kFilesNotEmpty = "0x1006 is not the empty form (a count of 0 and an empty path tree)";
constexpr const char* kClipsNotEmpty = "0x262e is not empty";
constexpr const char* kPlacementsNotEmpty = "0x1055 is not empty";
constexpr const char* kNotOneFile =
    "IN's video lists are not one video file, its clips and a list of placements a video track";
constexpr const char* kFirstNotWhole = "IN's first video clip is not the whole video file from its start";
constexpr const char* kOtherFile = "IN's video tracks play another video file than %s (two video files were not taught)";
constexpr const char* kOtherLength = "IN's video file of that name holds %lu frames, this one %ld";
constexpr const char* kShortNameList = "struct.error: unpack_from requires a buffer of at least 10 bytes";
constexpr const char* kRateAlready = "the session's picture rate is %s already";
constexpr const char* kOutsideFile = "a placement of %ld frames from frame %ld of a video of %ld";
constexpr const char* kStripEnd = "the template's video strip does not end in 01000000, 0, and its picture playing";
constexpr const char* kStripPlace = "the template's video strip does not begin with its place 0";
constexpr const char* kStripFlags = "the template's video strip does not end its 0x2015 in the 13-byte run";
constexpr const char* kListIndex = "IndexError: list index out of range";
constexpr const char* kFormatLine = "0x270a, the session's video format: ";
constexpr const char* kNotMeasured =
    "NOT written (the video's size and rate, %lux%lu at %s fps, were not measured): Pro Tools shows the video "
    "track at the session's own format";
constexpr const char* kAsFirst = "as the first video track set it";
constexpr const char* kFirstSummary = "the video file %s: %ld frames at %s fps, ";
constexpr const char* kFirstSummarySize = "%lu x %lu";
constexpr const char* kFirstSummaryRest = "; its path tree (%lu entries), file record, clip and %lu placement(s) at %s";
constexpr const char* kLaterSummary =
    "video track %lu of the video file %s (its file record and clips shared), its picture NOT playing; %lu "
    "placement(s) at %s";
constexpr const char* kNewClips = "clips added to the clip list: ";
constexpr const char* kNewClip = "%s (frames %ld to %ld)";

constexpr std::int32_t kFileList = 0x1006;
constexpr std::int32_t kPathTree = 0x103a;
constexpr std::int32_t kFileRecord = 0x1005;
constexpr std::int32_t kClipList = 0x262e;
constexpr std::int32_t kClipEntry = 0x262d;
constexpr std::int32_t kClipRecord = 0x2628;
constexpr std::int32_t kPlacementLists = 0x1055;
constexpr std::int32_t kPlacementList = 0x1053;
constexpr std::int32_t kFlags = 0x2015;
constexpr double kRateSlack = 1e-9;

// The whole run is compared, so a run that has further bytes after the number does not pass.
bool is_u32_run(const Node* node, std::uint32_t value) {
  return !node->is_block() && node->data == compat::pack_u32_le(value);
}

VideoClip read_clip(const Node& entry) {
  const Node* record = ptxtree::first_child_with_id(entry, kClipRecord);
  return read_four_point(ptxtree::run_at(*record, 0, "0x2628")->data);
}

// The number of parts is tested along with the zero counts, so a list that counts 0 but still
// holds further parts is refused.
void check_empty_lists(const VideoLists& l) {
  const Parts& files = l.files->parts;
  const bool empty_files = files.size() == 2 && is_u32_run(files[0], 0) && files[1]->is_block() &&
                           files[1]->ctype == kPathTree &&
                           ptxtree::run_at(*files[1], 0, "0x103a")->data == compat::pack_u32_le(0);
  compat::refuse_unless(empty_files, kFilesNotEmpty);
  compat::refuse_unless(l.clips->parts.size() == 1 && is_u32_run(l.clips->parts[0], 0), kClipsNotEmpty);
  compat::refuse_unless(l.placements->parts.size() == 1 && is_u32_run(l.placements->parts[0], 0),
                        kPlacementsNotEmpty);
}

void check_same_file(const VideoLists& l, const Bytes& file_type, const MovieFacts& facts) {
  const std::vector<Node*> records = ptxtree::children_with_id(*l.files, kFileRecord);
  const std::vector<Node*> entries = ptxtree::children_with_id(*l.clips, kClipEntry);
  const std::vector<Node*> lists = ptxtree::children_with_id(*l.placements, kPlacementList);
  // One placement list per video track is required; a session of two video tracks with one list is
  // refused.
  compat::refuse_unless(records.size() == 1 && !entries.empty() && lists.size() == l.video_tracks, kNotOneFile);
  compat::refuse_unless(read_clip(*entries.front()).start == 0, kFirstNotWhole);
  const Node* tree = ptxtree::first_child_with_id(*l.files, kPathTree);
  const auto& names = ptxtree::run_at(*tree, 0, "0x103a")->data;
  // The name must be followed at once by the file type, as path_tree lays out a file entry. A
  // folder entry of the same name has four zero bytes there and does not match.
  compat::refuse_unless(names.find(pack_pt_string(l.file_name) + file_type) != Bytes::npos,
                        compat::format(kOtherFile, l.file_name));
  const std::vector<Node*> runs = ptxtree::runs_of(*records.front());
  if (runs.size() < 2) compat::crash(kListIndex);
  // The frame count lies at byte 8 of the record's second run. It is 32 bits wide, so the measured
  // count is narrowed for the comparison. A file of the same name but another length is caught
  // here.
  const std::uint32_t frames = compat::struct_unpack_u32_le(runs[1]->data, 8);
  compat::refuse_unless(frames == static_cast<std::uint32_t>(facts.frame_count),
                        compat::format(kOtherLength, frames, facts.frame_count));
}

}  // namespace

// video_kind and mxf_pattern_ok return a reason, and an empty one means the file is accepted. The
// kind is judged before the file is probed, and the placement count comes last, so a file that is
// turned away is reported first.
FileChecks check_video_file(std::string_view path, Src& src, std::size_t placement_count) {
  const std::string kind = video_kind(path, false, "");
  compat::refuse_unless(kind.empty(), compat::format(kNotTaught, path, kind));
  FileChecks c;
  c.facts = mxf::probe(path, src);
  const std::string pattern = mxf_pattern_ok(path, c.facts);
  compat::refuse_unless(pattern.empty(), compat::format(kNotTaught, path, pattern));
  if (!video_type_code(sysutil::ext_lower(path), c.file_type)) compat::crash(kListIndex);  // not reached
  compat::refuse_unless(placement_count > 0, kNoPlacement);
  return c;
}

VideoLists check_video_lists(const Tree& tree, const TrackList& tracks, std::string_view path,
                             const Bytes& file_type, const MovieFacts& facts) {
  VideoLists l;
  l.files = tree.find_top_level(kFileList);
  l.clips = tree.find_top_level(kClipList);
  l.placements = tree.find_top_level(kPlacementLists);
  for (const ListedTrack& t : tracks.tracks)
    if (t.kind == kTrackVideo) ++l.video_tracks;
  l.file_name = sysutil::basename(path);
  // This count decides which form the lists must have: a session with audio tracks alone still
  // takes the empty branch.
  if (l.video_tracks == 0) {
    check_empty_lists(l);
  } else {
    check_same_file(l, file_type, facts);
  }
  return l;
}

void check_picture_rate(const TrackList& tracks, double frame_rate) {
  const auto& run = tracks.name_run->data;
  // Ten bytes are the two before the rate and its eight. The rate starts at an offset not aligned
  // for a double, hence the memcpy.
  if (run.size() < 10) compat::crash(kShortNameList);
  double rate = 0;
  std::memcpy(&rate, run.data() + 2, 8);
  // The slack covers rounding in the last digits, not another notation: a session at 29.97 and a
  // video at 30000/1001 differ by about 0.00003 and are refused.
  const bool unset_or_same = rate == 0.0 || std::fabs(rate - frame_rate) <= kRateSlack;
  compat::refuse_unless(unset_or_same, compat::format(kRateAlready, compat::repr_float(rate)));
}

// Turns placements into clip numbers, adding a clip where none has the same start and length. In a
// session without video tracks, for a file of 100 frames, a whole placement and two of 20 frames
// from frame 10 give the clips stem (0, 100) and stem-01 (10, 20), and the numbers 0, 1, 1.
ClipPlan plan_clips(const VideoLists& lists, const std::vector<VideoPlacement>& placements,
                    const VideoLocation& location, const MovieFacts& facts) {
  ClipPlan plan;
  const std::int64_t frames = facts.frame_count;
  for (VideoPlacement p : placements) {
    // A whole placement is filled in before the range test, so one of a file with no frames has
    // length 0 and is refused.
    if (p.whole) {
      p.start = 0;
      p.length = frames;
    }
    // The length is compared with what remains after the start; start + length could overflow for
    // huge values.
    const bool inside = p.start >= 0 && p.length > 0 && p.start <= frames && p.length <= frames - p.start;
    compat::refuse_unless(inside, compat::format(kOutsideFile, p.length, p.start, frames));
    plan.placements.push_back(p);
  }
  if (lists.video_tracks > 0) {
    // The session's clips keep their order and new ones go behind them, so a clip's index here is
    // its number in the list and numbers already in use stay valid.
    for (const Node* entry : ptxtree::children_with_id(*lists.clips, kClipEntry)) plan.clips.push_back(read_clip(*entry));
  } else {
    // The whole-file clip takes number 0 even if no placement plays it.
    plan.clips.push_back({location.stem, 0, frames});
    plan.new_clips.push_back(plan.clips.back());
  }
  for (const VideoPlacement& p : plan.placements) {
    std::size_t number = 0;
    // Names play no part in the match. The search includes clips added for earlier placements,
    // which is how repeated placements come to share one.
    while (number < plan.clips.size() &&
           !(plan.clips[number].start == p.start && plan.clips[number].length == p.length))
      ++number;
    if (number == plan.clips.size()) {
      std::string name;
      // Takes the first free number: if stem-01 exists the clip becomes stem-02. The loop ends
      // because the clips are finite in number.
      for (std::int64_t n = 1;; ++n) {
        name = location.stem + compat::format("-%02d", n);
        bool taken = false;
        for (const VideoClip& c : plan.clips) taken = taken || c.name == name;
        if (!taken) break;
      }
      plan.clips.push_back({name, p.start, p.length});
      plan.new_clips.push_back(plan.clips.back());
    }
    // When a clip was just added, number is still the old size of the list and so the new clip's
    // index.
    plan.numbered.push_back({p.position, static_cast<std::uint32_t>(number)});
  }
  return plan;
}

// The template is expected in the state of a first video track: place 0 and picture playing. The
// place is written in two runs and the playing flag in two, and the copies must agree.
void rewrite_video_strip(Node& strip, std::uint32_t video_tracks, std::uint32_t track_count) {
  const std::uint8_t playing = video_tracks == 0 ? 1 : 0;
  Node* last = compat::list_back(strip.parts);
  const bool taught_end = !last->is_block() && last->data.size() == 10 &&
                          last->data.substr(0, 8) == compat::pack_u32_le(1) + compat::pack_u32_le(0) &&
                          last->data[8] == 1;
  compat::refuse_unless(taught_end, kStripEnd);
  const std::vector<Node*> runs = ptxtree::runs_of(strip);
  if (runs.empty()) compat::crash(kListIndex);
  compat::refuse_unless(runs.front()->data == compat::pack_u32_le(0), kStripPlace);
  std::vector<Node*> flags;
  for (Node* b : ptxtree::walk(strip))
    if (b->ctype == kFlags) flags.push_back(b);
  Node* flag_block = compat::list_front(flags);
  const std::vector<Node*> flag_runs = ptxtree::runs_of(*flag_block);
  Node* flag_run = compat::list_front(flag_runs);
  Node* flag_end = compat::list_back(flag_block->parts);
  // The 13-byte form is checked just when its last four bytes are about to be written.
  if (track_count == 0) {
    const bool taught_flags = !flag_end->is_block() && flag_end->data.size() == 13 &&
                              compat::struct_unpack_u32_le(flag_end->data, 9) == 0;
    compat::refuse_unless(taught_flags, kStripFlags);
  }
  // For a second video track the run becomes 1, 1 and playing 0, followed by the template's tenth
  // byte unchanged.
  last->data = compat::pack_u32_le(1) + compat::pack_u32_le(video_tracks) +
               Bytes(1, static_cast<char>(playing)) + last->data.substr(9);
  runs.front()->data = compat::pack_u32_le(video_tracks);
  compat::byte_at(flag_run->data, 4);
  flag_run->data[4] = static_cast<char>(playing);
  // This depends on the tracks of any kind: a first video track in a session that has audio tracks
  // plays its picture but leaves these flags alone.
  if (track_count == 0) {
    compat::byte_at(flag_run->data, 0);
    flag_run->data[0] = 1;
    flag_end->data.replace(9, 4, compat::pack_u32_le(1));
  }
}

// A size and rate without a table row do not stop the operation; the log line says that the format
// was not written. For a later video track the written flag is not looked at.
std::string format_line(std::uint32_t video_tracks, bool written, const std::string& written_text,
                        const MovieFacts& facts) {
  if (video_tracks > 0) return kFormatLine + std::string(kAsFirst);
  if (written) return kFormatLine + written_text;
  return kFormatLine + compat::format(kNotMeasured, facts.width, facts.height, compat::repr_float(facts.frame_rate));
}

std::string summary_line(std::uint32_t video_tracks, const VideoLocation& location, const MovieFacts& facts,
                         std::uint32_t path_entries, const std::vector<VideoPlacement>& placements) {
  const std::string name = compat::utf8_clean(location.file_name);
  const std::string items = tooljson::video_items(placements);
  // The number logged counts from 1, so one existing video track makes this track 2. The path
  // entry count goes unused here, as the file's path tree is shared.
  if (video_tracks > 0)
    return compat::format(kLaterSummary, video_tracks + 1, name, placements.size(), items);
  return compat::format(kFirstSummary, name, facts.frame_count, compat::repr_float(facts.frame_rate)) +
         compat::format(kFirstSummarySize, facts.width, facts.height) +
         compat::format(kFirstSummaryRest, path_entries, placements.size(), items);
}

std::string new_clips_line(std::uint32_t video_tracks, const std::vector<VideoClip>& new_clips,
                           const MovieFacts& facts) {
  // In a first track's plan the whole-file clip is among the new ones and the summary line covers
  // it, so a list of one adds nothing to say.
  const bool written = video_tracks == 0 ? new_clips.size() > 1 : !new_clips.empty();
  if (!written) return "";
  std::vector<std::string> clips;
  for (const VideoClip& c : new_clips) {
    if (c.start == 0 && c.length == facts.frame_count) continue;
    // The second number is the frame after the last one played: start 10 and length 20 are logged
    // as frames 10 to 30.
    clips.push_back(compat::format(kNewClip, compat::utf8_clean(c.name), c.start, c.start + c.length));
  }
  return kNewClips + compat::join(clips, ", ");
}

}  // namespace korrin::addvideo_detail
