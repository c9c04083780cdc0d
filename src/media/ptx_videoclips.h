// Module videoclips: a session's video tracks read back from its bytes: for each placement
// list (0x1053 in 0x1055) the track's name, the video file's rate and length, and each
// placement with the start and length of the clip it plays. The video element checks the
// session it wrote with it; the report writer describes the session's video with it.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "record/ptx_tooljson.h"

namespace korrin {

// One placement list of the session, as read back.
struct VideoTrackClips {
  Bytes name;                  // the track name the list holds
  bool has_file = false;       // the session holds a readable file record
  double frame_rate = 0;       // the first file record's picture rate
  std::uint64_t frame_count = 0;
  std::vector<VideoPlacement> placements;  // position, the clip's start and length, whole
};

// The name and first two values (start, length) of a clip record run. ex::Crash "IndexError:
// index out of range" when the run ends at its name or holds fewer than four head bytes; the
// refusals of ptxtree::read_pt_string.
VideoClip read_four_point(std::string_view run);

// Every placement list of the session, in order. ex::Crash "ptxtree.PtxError: " + why when the
// session does not load, the runtime's IndexError and struct texts for lists and records cut
// short or naming a clip the session lacks; ex::Refuse for a missing or doubled top-level list
// and for a record that does not begin with a run. The bytes are not changed.
std::vector<VideoTrackClips> read_video_clips(const Bytes& session);

}  // namespace korrin
