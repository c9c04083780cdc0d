// Module mp4: the reader of MP4, QuickTime (.mov) and .m4v files.
//
// It never decodes a picture: it walks the file's boxes through a Src and measures what a
// session needs of the movie's video track (codec, picture size, time base, rate, length in
// frames) and whether the movie also carries sound. Every read is a small one at an absolute
// offset; no box body is read whole, so a file of many gigabytes costs a few dozen reads. The
// movie probe of module mxf hands every file that is not an MXF file here, and the video's
// audio copy finds the boxes it reads with box_at and boxes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "platform/files.h"

namespace korrin {

class Src;

// What mp4::probe measures of a movie's video track.
struct VideoFacts {
  std::string codec;              // the first sample description's type, bytes as Latin-1
  std::uint64_t width = 0;        // pixels, from the first sample description
  std::uint64_t height = 0;
  std::uint64_t timescale = 0;    // the video track's media timescale (units a second)
  std::uint64_t media_duration = 0;  // in timescale units
  std::uint64_t sample_delta = 0;    // of the first time-to-sample entry
  double frame_rate = 0;          // timescale / sample_delta
  double media_seconds = 0;       // media_duration / timescale
  double movie_seconds = 0;       // the movie header's duration / its timescale
  std::int64_t frame_count = 0;   // the movie's length in whole frames
  bool has_audio = false;         // some track's handler type is "soun"
};

namespace mp4 {

// A movie the reader cannot measure; the movie probe turns it into av::MovieUnread.
struct Refuse {
  std::string message;
};

// One box found in a range.
struct Box {
  Bytes type;                     // 4 bytes as stored
  std::uint64_t body_start = 0;   // after the 8- or 16-byte header
  std::uint64_t end = 0;          // just after the box
};

// The boxes that follow one another from start to end, in file order, stopping after the
// first whose type is the wanted one (an empty wanted type reads the whole range). A tail of
// fewer than 8 bytes is ignored. Throws mp4::Refuse "a box b'....' of size N does not fit" for
// a box that does not fit the range, and the ex::Crash of sysutil::read_exact when the source
// gives fewer bytes than a header needs.
std::vector<Box> box_at(Src& src, std::uint64_t start, std::uint64_t end, std::string_view wanted);
// The first box of the type among the boxes of the range: true with it in out, else false.
// Boxes after it are never read. Throws as box_at.
bool boxes(Src& src, std::uint64_t start, std::uint64_t end, std::string_view type, Box& out);
// The facts of the whole file; throws mp4::Refuse for a file that is not a movie with one
// constant-rate video track, ex::Crash for the fields it cannot read. The source stays open.
VideoFacts probe(Src& src);

}  // namespace mp4
}  // namespace korrin
