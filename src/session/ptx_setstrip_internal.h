// Module setstrip, private: the heights taught and the comment as a strip's first 0x2015 run
// holds it, shared by the table and the writer. Not for other modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "session/ptx_ptxtree.h"

namespace korrin::setstrip_detail {

// A track height Pro Tools offers: its pixels, the second number, the height's double as its
// 8 little-endian bytes, and the third number.
struct HeightTaught {
  const char* name;
  std::uint16_t pixels;
  std::uint16_t second;
  std::string_view double_bytes;
  std::uint16_t third;
};

const HeightTaught* height_by_pixels(std::int64_t pixels);
const HeightTaught* height_by_name(std::string_view name);
// The comment length F: the u32 at +8 of the run.
std::uint64_t comment_length(const Node& run);
// The comment: the run's bytes from +12, at most F of them and no more than the run holds,
// made well-formed UTF-8.
std::string comment_of(const Node& run);

}  // namespace korrin::setstrip_detail
