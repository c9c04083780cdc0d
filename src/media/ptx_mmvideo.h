// Module mmvideo: the video plan of a pass, the clips of a planned video track as REAPER shows
// them, and the video element that writes the plan.
//
// plan_video reads the project the model renders into, collects every item whose active take
// plays a video source, checks and measures the one video file a session may hold, and turns
// each item's position, offset and length into whole frames of that file; what it cannot place
// becomes a note. It reads files only through the machine and the media host.
//
// A Pro Tools video track holds no overlapping clips, while a REAPER track may hold video items
// that overlap, on several lanes, some on lanes REAPER does not play. video_clips flattens one
// planned track: wherever items overlap the item on top wins and the others are cut away, and
// each cut is reported item by item. The movie itself is never cut: every clip shows frames of
// the one video file, its start following its position one for one. Pure: the plan in, the
// flattened plan and the notes out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "media/ptx_mmvideo_resolver.h"
#include "project/ptx_rpp.h"
#include "record/ptx_runrecord.h"
#include "record/ptx_tooljson.h"

namespace korrin {

class Src;
struct VideoLocation;
struct VideoTrackClips;
namespace ac {
class Machine;
}
namespace mmmedia {
class Host;
}

namespace mmvideo {

// Plans the project's video items into the plan (its items, tracks and file fields), appending
// the notes; nothing is cleared. Entry n - 1 of the track names names project track n. A model
// that does not render plans nothing and notes nothing. Exceptions of the movie readers other
// than a movie they cannot read pass through, the plan keeping what was planned before.
void plan_video(std::string_view model_text, const ac::Machine& machine, const mmmedia::Host& host,
                const mm2ptx::mmvideo::Resolver& resolver,
                const std::vector<std::string>& track_names, mm2ptx::VideoPlan& plan,
                std::vector<std::string>& notes);

// True when some placements of the track overlap: out then holds the flattened track and one
// note per item that was cut, dropped or not played is appended to the notes (each filed under
// report kind 1). False, out and the notes untouched, when the two lists differ in length, the
// track has no placement or no two placements overlap.
bool video_clips(const mm2ptx::VideoPlan& plan, const VideoTrackPlan& in, VideoTrackPlan& out,
                 std::vector<std::string>& notes);

}  // namespace mmvideo

namespace mmvideo {

// The neighbours of the video element. An empty add_video means that the video track step is
// not part of the program: the element then notes the video as not converted by this build and
// writes nothing.
struct VideoServices {
  // addvideo::add_video: the session with one more video track holding the clips (sorted),
  // the step's log lines appended; throws ex::Refuse or ex::Crash.
  std::function<Bytes(const Bytes& session, const std::string& name, const std::string& path,
                      Src& source, const VideoLocation& location, std::int64_t write_time_ns,
                      const std::vector<VideoPlacement>& clips, std::vector<std::string>& log)>
      add_video;
  // read_video_clips: the session's video tracks, in order.
  std::function<std::vector<VideoTrackClips>(const Bytes& session)> read_video_clips;
};

// The neighbours this program is built with.
VideoServices video_services();

// The video element of a pass: true when the pass goes on (nothing to write, or every video
// track written and read back); false with the error text "video: " + the reason.
bool write_video(Bytes& session, std::vector<std::string>& notes, std::string& error,
                 mm2ptx::ClipResult& result);
bool write_video_with(const VideoServices& services, Bytes& session,
                      std::vector<std::string>& notes, std::string& error,
                      mm2ptx::ClipResult& result);

}  // namespace mmvideo

// True when a comes before b: by position, then start, then length.
bool video_placement_order(const VideoPlacement& a, const VideoPlacement& b);

// The first line whose first token is the name (same bytes), or null; lines without tokens are
// passed over.
const TokenLine* find_token_line(const std::vector<TokenLine>& lines, std::string_view name);

}  // namespace korrin
