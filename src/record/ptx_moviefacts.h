// Module moviefacts: what the movie probe measured of a video file, the record the video
// planner, the video track step and the run record's video plan carry.
#pragma once

#include <cstdint>
#include <string>

namespace korrin {

using Bytes = std::string;

// What the movie probe measured of a video file.
struct MovieFacts {
  bool is_mxf = false;
  // MXF: "VC-3", or the picture essence coding label in lower-case hex (empty without a
  // label). MP4 and QuickTime: the sample description's code ("avc1", "apch", ...).
  std::string codec;
  std::string pattern;         // MXF: "OP1a", "OP-Atom" or "OP " + two bytes in hex; else empty
  Bytes material_package_id;   // MXF: as stored (32 bytes in a well-formed file); else empty
  Bytes file_package_id;
  double frame_rate = 0;       // frames a second
  std::int64_t frame_count = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

}  // namespace korrin
