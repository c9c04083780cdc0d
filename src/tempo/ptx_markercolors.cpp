// Module markercolors: the table of Pro Tools' marker colours.
#include "tempo/ptx_markercolors.h"

#include <algorithm>

namespace korrin {

namespace {
// Holds the fixed table of marker colours and turns an entry's bytes back into RGB. colour() packs
// a value with a run of seven bytes, marker_colors() owns the one table, and marker_color_rgb()
// decodes an entry on each call. The length 7 is passed explicitly because the runs contain zero
// bytes, where a C string would end.
MarkerColor colour(std::uint16_t value, const char* run) { return {value, Bytes(run, 7)}; }
}  // namespace

const std::array<MarkerColor, 17>& marker_colors() {
  static const std::array<MarkerColor, 17> table = {
      MarkerColor{},
      colour(2, "\x01\x00\x66\x00\x00\x00\xff"),
      colour(3, "\x01\x00\x93\x00\x02\x00\xde"),
      colour(5, "\x01\x00\xff\x00\x7c\x00\xd6"),
      colour(6, "\x01\x00\xfb\x00\x35\x00\x8e"),
      colour(8, "\x01\x00\xe6\x00\x00\x00\x0e"),
      colour(10, "\x01\x00\xfd\x00\x72\x00\x27"),
      colour(11, "\x01\x00\xff\x00\xb3\x00\x00"),
      colour(12, "\x01\x00\xe0\x00\xe0\x00\x00"),
      colour(13, "\x01\x00\x8e\x00\xe8\x00\x02"),
      colour(17, "\x01\x00\x00\x00\xdb\x00\x32"),
      colour(19, "\x01\x00\x2c\x00\xe6\x00\xe4"),
      colour(21, "\x01\x00\x3f\x00\x9a\x00\xff"),
      colour(23, "\x01\x00\x3e\x00\x45\x00\xff"),
      colour(11, "\x01\xff\xff\xff\xff\xff\xff"),
      colour(11, "\x01\x00\x78\x00\x78\x00\x78"),
      colour(11, "\x01\x00\x00\x00\x00\x00\x00"),
  };
  return table;
}

ptcolors::Rgb marker_color_rgb(std::size_t number) {
  // Callers pass 1 to 16; at() throws std::out_of_range above that.
  const Bytes& run = marker_colors().at(number).run;
  auto channel = [&](std::size_t at) {
    // The bytes pass through uint8_t so that 0x80 and up are not sign-extended. Number 3 gives
    // 255, 124, 214.
    const std::uint32_t v = (static_cast<std::uint8_t>(run[at]) << 8) |
                            static_cast<std::uint8_t>(run[at + 1]);
    return static_cast<std::int32_t>(std::min<std::uint32_t>(v, 255));
  };
  return {channel(1), channel(3), channel(5)};
}

}  // namespace korrin
