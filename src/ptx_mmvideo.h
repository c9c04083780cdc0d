// Module mmvideo: the clips of a planned video track as REAPER shows them.
//
// A Pro Tools video track holds no overlapping clips, while a REAPER track may hold video items
// that overlap, on several lanes, some on lanes REAPER does not play. video_clips flattens one
// planned track: wherever items overlap the item on top wins and the others are cut away, and
// each cut is reported item by item. The movie itself is never cut: every clip shows frames of
// the one video file, its start following its position one for one. Pure: the plan in, the
// flattened plan and the notes out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ptx_rpp.h"
#include "ptx_runrecord.h"
#include "ptx_tooljson.h"

namespace korrin {

// Where a placement came from.
struct VideoItemTag {
  std::uint64_t item = 0;  // index of the video item in the plan's item list
  std::int32_t lane = 0;   // a higher lane covers a lower one
  bool played = true;      // REAPER plays the item's lane
};

// One planned video track: its placements and their tags, in step (tag k is placement k's).
struct VideoTrackPlan {
  std::string name;
  std::vector<VideoPlacement> placements;
  std::vector<VideoItemTag> tags;
};

namespace mmvideo {

// True when some placements of the track overlap: out then holds the flattened track and one
// note per item that was cut, dropped or not played is appended to the notes (each filed under
// report kind 1). False, out and the notes untouched, when the two lists differ in length, the
// track has no placement or no two placements overlap.
bool video_clips(const mm2ptx::VideoPlan& plan, const VideoTrackPlan& in, VideoTrackPlan& out,
                 std::vector<std::string>& notes);

}  // namespace mmvideo

// True when a comes before b: by position, then start, then length.
bool video_placement_order(const VideoPlacement& a, const VideoPlacement& b);

// The first line whose first token is the name (same bytes), or null; lines without tokens are
// passed over.
const TokenLine* find_token_line(const std::vector<TokenLine>& lines, std::string_view name);

}  // namespace korrin
