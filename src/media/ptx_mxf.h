// Module mxf: the MXF reader and the one movie probe of the video planner and the video track.
//
// mxf::probe measures a video file into a MovieFacts record: an MXF file (a path ending in
// ".mxf") from the header metadata of its header partition, every other file through mp4::probe.
// No essence is decoded. Its failures reach the callers as av::MovieUnread with one message
// when they are refusals of either reader or internal errors of the kinds a damaged file
// causes; internal errors of other kinds pass through as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "record/ptx_moviefacts.h"
#include "runtime/ptx_compat.h"

namespace korrin {

class Src;

namespace av {
// A video file that could not be measured; the message says why.
struct MovieUnread {
  std::string message;
};
}  // namespace av

namespace mxf {

// Thrown and caught inside the MXF reader; callers see av::MovieUnread.
struct Refuse {
  std::string message;
};

// A BER length: the length and the offset of the value after it.
struct KlvLength {
  std::uint64_t length = 0;
  std::uint64_t value_at = 0;
};
// The BER length at the offset. ex::Crash "IndexError: index out of range" when the offset is
// at or past the end; mxf::Refuse "a KLV length of N bytes" when the long form announces 0 or
// more than 8 length bytes. A long form cut by the end of the bytes gives the bytes present.
KlvLength klv_length(std::string_view bytes, std::uint64_t offset);

// The facts of the file at the path, read through the source (which stays open and belongs to
// the caller). Throws av::MovieUnread or ex::Crash.
MovieFacts probe(std::string_view path, Src& src);

}  // namespace mxf
}  // namespace korrin
