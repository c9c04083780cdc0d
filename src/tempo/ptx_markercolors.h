// Module markercolors: Pro Tools' 16 marker colours, as a marker's bytes carry them and as
// colours the markers plan matches project colours against.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/ptx_compat.h"
#include "tracks/ptx_ptcolors.h"

namespace korrin {

// One of Pro Tools' marker colours: the u16 value of the marker's first run and the 7-byte run
// of its first 0x4826 (01, then red, green and blue as big-endian u16).
struct MarkerColor {
  std::uint16_t value = 0;
  Bytes run;
};
// Indexed by colour number 1 to 16; entry 0 is empty and never read.
const std::array<MarkerColor, 17>& marker_colors();
// The colour of the number's run, each u16 clamped to 255.
ptcolors::Rgb marker_color_rgb(std::size_t number);

}  // namespace korrin
