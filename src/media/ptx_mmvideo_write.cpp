// Module mmvideo, the element: the pass's video plan written into the session.
//
// The one video file is copied into "Video Files" beside "Audio Files" (never onto itself: a
// session converted into the folder that already holds its copy keeps that copy as it is), each
// project track's items become one VIDEO track, flattened as REAPER shows them, and with two or
// more such tracks a first track "REAPER view" holds what REAPER shows at each moment, since
// Pro Tools plays the picture of one video track only. Every track is written by the video
// track step and the written session is read back before the summary is noted; the tracks a
// full session has no room for are named in notes and not made.
#include <algorithm>
#include <limits>
#include <memory>
#include <set>

#include "platform/machine.h"
#include "platform/write_failure.h"
#include "media/ptx_addvideo.h"
#include "runtime/ptx_compat.h"
#include "media/ptx_mmvideo.h"
#include "record/ptx_runrecord.h"
#include "record/ptx_steplist.h"
#include "runtime/ptx_sysutil.h"
#include "record/ptx_notes.h"
#include "tracks/ptx_newtrack.h"
#include "session/ptx_tracklist.h"
#include "media/ptx_videoclips.h"
#include "media/ptx_videokind.h"

namespace korrin::mmvideo {

namespace {

constexpr const char* kErrorPrefix = "video: ";
constexpr const char* kNoFolder = "the session's Video Files: ";
constexpr const char* kNotCopied = "the video file not copied into the session's Video Files (%s)";
constexpr const char* kTheVideoCopy = "the video copy ";
constexpr const char* kNotPlain =
    "the video file's name %s cannot name a file in the session's Video Files";
constexpr const char* kNoTimes = "the video file's times not read: ";
constexpr const char* kNotOpened = "the video file %s was not read";
constexpr const char* kReadBack =
    "the written session, read back, does not hold the video tracks it was given";
constexpr const char* kViewNote =
    "NOTE: the project's %s video tracks: Pro Tools plays the picture of one video track, REAPER "
    "shows at each moment the clip of the bottom-most track that has one. The session's first "
    "video track, 'REAPER view' (a track the project does not have), holds what REAPER shows, in "
    "%s clip(s), and is the one that plays; the project's own video tracks follow it, as they "
    "are, their pictures not playing";
constexpr const char* kLogLine = "Video: video track %s: %s";
// The video track operation's line on a video format it could not write: a NOT WRITTEN note of
// the track, which the report lists.
constexpr std::string_view kFormatNotWritten = "the session's video format: NOT written";
constexpr const char* kFormatNote = "Video NOT WRITTEN (video track %s): %s";
// The planner's note on the first video file, which says that its track is written.
constexpr const char* kPlannedNote = "NOTE: ";
constexpr const char* kPlannedWritten = ") is written on a VIDEO track, ";
constexpr const char* kNoRoom =
    "Video NOT WRITTEN (video track %s): %s, so the track is not made and none of its %s "
    "clip(s) is written";
constexpr const char* kSummary = "Video: %s video track(s) of %s written, the file copied into %s";

constexpr const char* kVideoElement = "Video";
constexpr const char* kVideoFolder = "Video Files";
constexpr const char* kViewName = "REAPER view";
constexpr const char* kStepName = "mmvideo.py";
constexpr const char* kFlatSwitch = "FALTRIX_VIDEOFLAT";
constexpr const char* kViewSwitch = "FALTRIX_VIDEOVIEW";
constexpr std::uint64_t kFileTimeEpoch = 116444736000000000;  // 1970-01-01 in 100-ns units

std::int64_t end_of(const VideoPlacement& c) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(c.position, c.length, &r))
    return std::numeric_limits<std::int64_t>::max();
  return r;
}

// A track to write: its name and clips; the project track number orders the view.
struct ToWrite {
  std::uint32_t number = 0;
  VideoTrackPlan track;
};

// What REAPER shows: at each span between clip boundaries the clip of the highest track number
// (the bottom-most track), between clips of one track the later one; spans of one clip that
// follow each other in the file merge.
std::vector<VideoPlacement> reaper_view(const std::vector<ToWrite>& tracks) {
  struct Gathered {
    std::uint32_t number;
    VideoPlacement clip;
  };
  std::vector<Gathered> all;
  std::vector<std::int64_t> bounds;
  for (const ToWrite& t : tracks)
    for (const VideoPlacement& c : t.track.placements) {
      all.push_back({t.number, c});
      bounds.push_back(c.position);
      bounds.push_back(end_of(c));
    }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  std::vector<VideoPlacement> view;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::int64_t a = bounds[i];
    const std::int64_t b = bounds[i + 1];
    const Gathered* chosen = nullptr;
    for (const Gathered& g : all) {
      if (!(g.clip.position <= a && a < end_of(g.clip))) continue;
      if (!chosen || g.number > chosen->number ||
          (g.number == chosen->number && g.clip.position > chosen->clip.position))
        chosen = &g;
    }
    if (!chosen) continue;
    // a and the chosen position lie inside one clip: the difference is at most its length.
    const VideoPlacement segment{a, chosen->clip.start + (a - chosen->clip.position), b - a, false};
    if (!view.empty()) {
      VideoPlacement& last = view.back();
      if (end_of(last) == a && last.start + last.length == segment.start) {
        last.length += segment.length;
        continue;
      }
    }
    view.push_back(segment);
  }
  return view;
}

// The first name not in use: the name, name + " video", then name + " video 3", " video 4", ...
std::string free_name(const std::string& name, const std::vector<std::string>& in_use) {
  auto used = [&](const std::string& n) {
    return std::find(in_use.begin(), in_use.end(), n) != in_use.end();
  };
  if (!used(name)) return name;
  const std::string video = name + " video";
  if (!used(video)) return video;
  for (std::uint64_t n = 3;; ++n) {
    const std::string numbered = video + compat::format(" %lu", n);
    if (!used(numbered)) return numbered;
  }
}

std::string clips_text(const std::vector<VideoPlacement>& clips) {
  std::string out;
  for (const VideoPlacement& c : clips) {
    if (!out.empty()) out += ",";
    out += compat::str_i64(c.position) + ":" + compat::str_i64(c.start) + ":" +
           compat::str_i64(c.length);
  }
  return out;
}

// Whether the two paths name one file: equal once made absolute, or once links are resolved,
// as the file system compares names.
bool same_file(const ac::Machine& machine, const std::string& a, const std::string& b) {
  return machine.fold_case(machine.abs_path(a)) == machine.fold_case(machine.abs_path(b)) ||
         machine.fold_case(machine.real_path(a)) == machine.fold_case(machine.real_path(b));
}

// The copy's last-write time in nanoseconds since 1970-01-01; false when it does not fit.
bool write_time_ns(std::uint64_t file_time, std::int64_t& ns) {
  const __int128 value = (static_cast<__int128>(file_time) - kFileTimeEpoch) * 100;
  if (value > std::numeric_limits<std::int64_t>::max() ||
      value < std::numeric_limits<std::int64_t>::min())
    return false;
  ns = static_cast<std::int64_t>(value);
  return true;
}

struct Expected {
  std::string name;
  std::vector<VideoPlacement> clips;
};

void check_read_back(const std::vector<VideoTrackClips>& back, const std::vector<Expected>& want) {
  bool same = back.size() == want.size();
  for (std::size_t t = 0; same && t < want.size(); ++t) {
    same = back[t].name == want[t].name && back[t].placements.size() == want[t].clips.size();
    for (std::size_t k = 0; same && k < want[t].clips.size(); ++k) {
      const VideoPlacement& got = back[t].placements[k];
      const VideoPlacement& w = want[t].clips[k];
      same = got.whole == w.whole && got.position == w.position &&
             (w.whole || (got.start == w.start && got.length == w.length));
    }
  }
  if (!same) throw ex::Refuse{kReadBack};
}

}  // namespace

VideoServices video_services() {
  VideoServices services;
  services.add_video = [](const Bytes& session, const std::string& name, const std::string& path,
                          Src& source, const VideoLocation& location, std::int64_t write_time_ns,
                          const std::vector<VideoPlacement>& clips, std::vector<std::string>& log) {
    AddVideoResult result;
    Bytes out = addvideo::add_video(session, name, path, source, location, write_time_ns, clips,
                                    result);
    log.insert(log.end(), result.log.begin(), result.log.end());
    return out;
  };
  services.read_video_clips = [](const Bytes& session) { return read_video_clips(session); };
  return services;
}

bool write_video(Bytes& session, std::vector<std::string>& notes, std::string& error,
                 mm2ptx::ClipResult& result) {
  return write_video_with(video_services(), session, notes, error, result);
}

bool write_video_with(const VideoServices& services, Bytes& session,
                      std::vector<std::string>& notes, std::string& error,
                      mm2ptx::ClipResult& result) {
  if (!services.add_video) {
    notes.push_back(skipped_element_note(kVideoElement));
    return true;
  }
  const mm2ptx::ClipOpts* opts = result.opts;
  if (!opts || !opts->media || !opts->media->host || !opts->machine) return true;
  const mmmedia::Host& host = *opts->media->host;
  const ac::Machine& machine = *opts->machine;
  const mm2ptx::VideoPlan& plan = result.video_plan;
  // The tracks past the session's room are not made (the view, which plays, comes first), and
  // the planner's note that an item of one of them is written on a video track is not passed on.
  const bool view = plan.tracks.size() >= 2 && !sysutil::env_is_zero(kViewSwitch);
  const std::uint32_t room =
      plan.file_chosen ? newtrack::room_for_tracks(session) : newtrack::kMostTracks;
  std::set<std::uint32_t> not_made;
  std::size_t place = view ? 1 : 0;
  for (const auto& entry : plan.tracks)
    if (place++ >= room) not_made.insert(entry.first);
  for (const std::string& n : plan.notes) {
    bool unmade = false;
    for (const mm2ptx::VideoItem& item : plan.items)
      unmade = unmade ||
               (item.track > 0 && not_made.count(static_cast<std::uint32_t>(item.track)) != 0 &&
                n.rfind(kPlannedNote + item.label + ": ", 0) == 0 &&
                compat::contains(n, kPlannedWritten));
    if (!unmade) notes.push_back(n);
  }
  if (!plan.file_chosen) return true;

  try {
    std::vector<ToWrite> tracks;
    const bool flat = !sysutil::env_is_zero(kFlatSwitch);
    for (const auto& [number, planned] : plan.tracks) {
      ToWrite t{number, planned};
      VideoTrackPlan flattened;
      if (flat && video_clips(plan, planned, flattened, notes)) t.track = std::move(flattened);
      tracks.push_back(std::move(t));
    }
    if (view) {
      ToWrite shown;
      shown.track.name = kViewName;
      shown.track.placements = reaper_view(tracks);
      if (room != 0)
        notes.push_back(compat::format(kViewNote, compat::str_u64(tracks.size()),
                                       compat::str_u64(shown.track.placements.size())));
      tracks.insert(tracks.begin(), std::move(shown));
    }
    // With no track made the file is not copied either.
    if (tracks.size() > room) {
      const std::string reason = newtrack::no_room_reason();
      for (std::size_t t = room; t < tracks.size(); ++t)
        notes.push_back(compat::format(kNoRoom, compat::repr_os_str(tracks[t].track.name), reason,
                                       compat::str_u64(tracks[t].track.placements.size())));
      tracks.resize(room);
    }
    if (tracks.empty()) return true;

    std::string note;
    const std::string& session_folder = opts->media->session_folder;
    const std::string folder = sysutil::path_join(session_folder, kVideoFolder);
    if (!host.make_dir(session_folder, note) || !host.make_dir(folder, note))
      throw ex::Refuse{kNoFolder + note};
    const std::string base = sysutil::basename(plan.path);
    if (!sysutil::plain_file_name(base))
      throw ex::Refuse{compat::format(kNotPlain, compat::repr_os_str(base))};
    const std::string copy = sysutil::path_join(folder, base);
    // Copying the file onto itself would empty the user's only copy of it. A copy whose writing
    // the system refuses ends the run; one whose source cannot be read is this element's note.
    int write_error = 0;
    if (!same_file(machine, plan.path, copy) &&
        !host.copy_file_checked(plan.path, copy, note, write_error)) {
      if (write_error != 0) platform::refuse_write(kTheVideoCopy, copy, write_error);
      throw ex::Refuse{compat::format(kNotCopied, note)};
    }

    std::uint64_t write_time = 0;
    std::uint64_t creation_time = 0;
    std::int64_t write_ns = 0;
    if (!machine.file_times(copy, write_time, creation_time) ||
        !write_time_ns(write_time, write_ns))
      throw ex::Refuse{kNoTimes + copy};
    const VideoLocation location = video_file_location(machine, copy);

    std::vector<std::string> in_use;
    std::vector<Expected> expected;
    const TrackListOptions all_tracks{true, true, true};
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      if (t == 0) {
        for (const SessionTrack& s : sessread::session_tracks(session, all_tracks))
          in_use.push_back(s.name);
      } else {
        in_use.push_back(expected.back().name);
      }
      const std::string name = free_name(tracks[t].track.name, in_use);
      std::vector<VideoPlacement> clips = tracks[t].track.placements;
      std::sort(clips.begin(), clips.end(), video_placement_order);
      std::vector<std::string> log;
      {
        std::unique_ptr<Src> source = host.open(copy);
        if (!source) throw ex::Refuse{compat::format(kNotOpened, copy)};
        session = services.add_video(session, name, copy, *source, location, write_ns, clips, log);
      }
      result.steps.push_back({kStepName, {plain_arg(name), plain_arg(copy), clips_text(clips)}});
      for (const std::string& line : log) {
        const std::size_t format = line.find(kFormatNotWritten);
        if (format == std::string::npos)
          notes.push_back(support_note(compat::format(kLogLine, compat::repr_os_str(name), line)));
        else
          notes.push_back(compat::format(kFormatNote, compat::repr_os_str(name), line.substr(format)));
      }
      for (VideoPlacement& c : clips) c.whole = c.start == 0 && c.length == plan.facts.frame_count;
      expected.push_back({name, std::move(clips)});
    }
    check_read_back(services.read_video_clips(session), expected);
    notes.push_back(compat::format(kSummary, compat::str_u64(expected.size()), base, folder));
    return true;
  } catch (const ex::Refuse& e) {
    error = kErrorPrefix + e.message;
  } catch (const ex::Crash& e) {
    error = kErrorPrefix + e.message;
  }
  return false;
}

}  // namespace korrin::mmvideo
