// Module ptcolors: colour math and Pro Tools' colour palette.
//
// Pro Tools colours tracks and clips by an index into a fixed palette, while REAPER stores any
// 24-bit colour. The colour math (sRGB to CIE Lab, the CIEDE2000 difference, and the power
// function they use) measures how far two colours look apart; match_color turns a project
// colour into a palette index by that measure. Everything here is a pure function; the
// palette tables are built once, on first use, and kept for the process.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korrin::ptcolors {

// Raised by the colour math on a square root or power outside its domain. Channel values
// 0 to 255 never lead there.
struct DomainError {};

// Throws a DomainError.
[[noreturn]] void domain_error();

// x to the power y, with the rules of the colour math: 1 for y = 0 or x = 1 (NaN included);
// a zero base with a negative power, or a negative base with a power that is neither an
// integer nor infinite, throws DomainError.
double fpow(double x, double y);

// A colour as three channel values red, green, blue (0 to 255).
struct Rgb {
  std::int32_t r = 0;
  std::int32_t g = 0;
  std::int32_t b = 0;
  auto operator<=>(const Rgb&) const = default;
};
// CIE 1976 L*a*b* under the D65 white.
struct Lab {
  double l = 0;
  double a = 0;
  double b = 0;
};

// The sRGB colour in Lab.
Lab srgb_to_lab(const Rgb& colour);
// The CIEDE2000 difference from c1 to c2 (the colour being matched first), with the lightness
// weight kL = 2. Throws DomainError from its guarded square roots.
double ciede2000(const Rgb& c1, const Rgb& c2);

// The 69 track colours a strip can carry, R, G, B each: colour i (1 to 69) at bytes 3 (i - 1)
// to 3 (i - 1) + 2, in three rows of 23 (the strong colours, strongest row first).
const std::array<std::uint8_t, 207>& track_swatches();

// How a colour maps to the track colours.
struct SwatchMatch {
  bool coloured = false;     // false for "gray"
  std::int32_t index = 0;    // 1 to 69; 0 for "gray"
  const char* kind = "gray";  // "exact", "gray" or "nearest"
  double distance = 0;       // CIEDE2000 to the chosen colour; 0 for "exact" and "gray"
};
// The track colour the colour is ("exact"), or none when it is too close to gray to carry a hue
// ("gray"), else the track colour at the smallest CIEDE2000 difference, the lower index on a
// tie ("nearest"). Throws DomainError only from the colour math's guards.
SwatchMatch nearest_swatch(const Rgb& colour);

// How a project colour maps to the palette.
struct PaletteMatch {
  bool ok = true;
  std::int32_t index = 0;  // 25 to 95, or -2 for gray
  std::string mode;        // "from Pro Tools", "gray", "exact" or "nearest"
  double distance = 0;     // CIEDE2000 to the chosen colour; 0 for "from Pro Tools" and "gray"
};

// The palette index of the colour: its own index when the palette holds it, -2 when it is too
// close to gray to carry a hue, else the strongest palette colour at the smallest CIEDE2000
// distance (the smaller index on a tie).
PaletteMatch match_color(std::int32_t red, std::int32_t green, std::int32_t blue);

// The palette: every colour Pro Tools itself gives a clip or track, with its index (92
// colours, indices 25 to 47 two each, 49 to 71 and 73 to 95 one each).
const std::map<Rgb, std::int32_t>& palette_colours();
// The colours match_color measures against: (index, colour) for the three rows of 23 strong
// colours, indices 25 to 47, 49 to 71 and 73 to 95, in that order.
const std::vector<std::pair<std::int32_t, Rgb>>& nearest_list();

}  // namespace korrin::ptcolors
