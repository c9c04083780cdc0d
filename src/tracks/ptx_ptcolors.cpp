// Module ptcolors: the colour math (fpow, sRGB to Lab, CIEDE2000) and the palette match.
//
// Pro Tools' palette has 96 places in four rows of 24; places 24, 48 and 72 end the rows and
// hold no colour. The first row shows light colours in its odd columns and the strong colours
// of the second row in its even ones, and Pro Tools draws every colour of the first row also
// in a derived form; so a colour Pro Tools wrote itself is one of 92, and any other colour is
// matched by eye against the 69 strong colours of rows two to four.
#include "tracks/ptx_ptcolors.h"

#include <cmath>

#include "runtime/ptx_compat.h"

namespace korrin::ptcolors {

namespace {
constexpr int kColumns = 23;
constexpr std::int32_t kRowLength = 24;
constexpr std::int32_t kLastIndex = 95;

// Colours as 0xRRGGBB; 0 where a table has no colour for the column.
// Table A: the light colours of the odd columns.
constexpr std::uint32_t kLight[kColumns] = {0xBEB4EC, 0, 0xD2B4EC, 0, 0xDAB1DB, 0, 0xDAB0C3, 0,
                                            0xE4B1AB, 0, 0xE4D3AD, 0, 0xD3E7AD, 0, 0xB5E6AC, 0,
                                            0xB1E7C3, 0, 0xB3E6E5, 0, 0xB3D3FA, 0, 0xB1A8F9};
// Table B: three rows of strong colours, the strongest first.
constexpr std::uint32_t kStrong[3][kColumns] = {
    {0x2C00FC, 0x5600FC, 0x8800FC, 0xBF00FC, 0xBE00C0, 0xBD0088, 0xBD0054, 0xBC000D,
     0xBD1E0D, 0xBD520E, 0xBE8911, 0xC0C514, 0x89C511, 0x57C610, 0x2EC60F, 0x1CC60E,
     0x1EC654, 0x20C488, 0x23C3C1, 0x27C1FD, 0x2184FC, 0x1C4AFC, 0x1900FC},
    {0x1E00A3, 0x3700A3, 0x5500A3, 0x7400A4, 0x7C0089, 0x7B0066, 0x7A0046, 0x7A000B,
     0x7A120B, 0x7A310C, 0x7B510D, 0x898010, 0x66800E, 0x48800D, 0x2D800C, 0x18800C,
     0x158033, 0x167F51, 0x1A8C7E, 0x1D8DA4, 0x1969A4, 0x1646A3, 0x1423A3},
    {0x14005F, 0x21005F, 0x31005F, 0x41005F, 0x4B0057, 0x470042, 0x470031, 0x47000B,
     0x470C0B, 0x471C0B, 0x472C0C, 0x574D0F, 0x424A0C, 0x324A0C, 0x234A0C, 0x154B0B,
     0x0F4A1D, 0x0F4A2C, 0x14594C, 0x16595F, 0x14475F, 0x13355F, 0x11225F}};
// Table C: the source of the derived colour where it is not made from the strong colour.
constexpr std::uint32_t kDerivedSource[kColumns] = {0x2F245A, 0, 0x412559, 0, 0, 0, 0x512638, 0,
                                                    0,        0, 0x514525, 0, 0, 0, 0,        0,
                                                    0,        0, 0,        0, 0, 0, 0};

// Pro Tools makes a derived colour from its source by undoing a scale and an offset.
constexpr double kSourceScale = 0.22;
constexpr double kSourceOffset = 36.0;
constexpr double kDerivedOffset = 18.9;
constexpr double kDerivedScale = 0.275;

constexpr double kGrayChroma = 8.0;
constexpr double kExact = 1e-9;
constexpr std::int32_t kGrayIndex = -2;
constexpr const char* kFromProTools = "from Pro Tools";
constexpr const char* kGray = "gray";
constexpr const char* kExactMode = "exact";
constexpr const char* kNearest = "nearest";

constexpr double kDegrees = 57.29577951308232;     // 180 / pi
constexpr double kRadians = 0.017453292519943295;  // pi / 180

Rgb rgb_of(std::uint32_t hex) {
  return Rgb{static_cast<std::int32_t>((hex >> 16) & 0xff),
             static_cast<std::int32_t>((hex >> 8) & 0xff), static_cast<std::int32_t>(hex & 0xff)};
}

std::int32_t byte_clamp(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::int32_t>(v + 0.5);
}

// The direct colour of a palette place (0 for none), the column being ((P - 1) mod 24) + 1.
std::uint32_t direct_colour(std::int32_t p) {
  const std::int32_t column = (p - 1) % kRowLength + 1;
  if (p <= 47 && column <= kColumns && kLight[column - 1] != 0) return kLight[column - 1];
  if (p >= 25 && p <= kLastIndex && p % kRowLength != 0)
    return kStrong[p / kRowLength - 1][p % kRowLength - 1];
  return 0;
}

Rgb derived_colour(std::int32_t column) {
  Rgb source;
  if (kDerivedSource[column - 1] != 0) {
    source = rgb_of(kDerivedSource[column - 1]);
  } else {
    const Rgb strong = rgb_of(kStrong[0][column - 1]);
    source = Rgb{byte_clamp(strong.r * kSourceScale + kSourceOffset),
                 byte_clamp(strong.g * kSourceScale + kSourceOffset),
                 byte_clamp(strong.b * kSourceScale + kSourceOffset)};
  }
  auto undo = [](std::int32_t s) { return byte_clamp((s - kDerivedOffset) / kDerivedScale); };
  return Rgb{undo(source.r), undo(source.g), undo(source.b)};
}

std::map<Rgb, std::int32_t> build_palette() {
  std::map<Rgb, std::int32_t> palette;
  std::vector<std::int32_t> order;
  for (std::int32_t p = 25; p <= kLastIndex; ++p) order.push_back(p);
  for (std::int32_t p = 1; p <= kColumns; ++p) order.push_back(p);
  // A colour already held keeps the place that entered it first.
  for (std::int32_t p : order) {
    if (const std::uint32_t direct = direct_colour(p); direct != 0)
      palette.emplace(rgb_of(direct), p);
    if ((p - 1) % kRowLength != kRowLength - 1)
      palette.emplace(derived_colour((p - 1) % kRowLength + 1), p);
  }
  return palette;
}

std::vector<std::pair<std::int32_t, Rgb>> build_nearest_list() {
  std::vector<std::pair<std::int32_t, Rgb>> list;
  for (std::int32_t row = 1; row <= 3; ++row)
    for (std::int32_t column = 1; column <= kColumns; ++column)
      list.emplace_back(kRowLength * row + column, rgb_of(kStrong[row - 1][column - 1]));
  return list;
}

std::array<std::uint8_t, 207> build_swatches() {
  std::array<std::uint8_t, 207> bytes{};
  std::size_t at = 0;
  for (const auto& row : kStrong)
    for (const std::uint32_t hex : row) {
      bytes[at++] = static_cast<std::uint8_t>(hex >> 16);
      bytes[at++] = static_cast<std::uint8_t>(hex >> 8);
      bytes[at++] = static_cast<std::uint8_t>(hex);
    }
  return bytes;
}

// The position (0 to 68) of the strong colour nearest the colour by CIEDE2000, the first in
// row order on equal differences, and that difference.
std::size_t nearest_strong(const Rgb& colour, double& distance) {
  std::size_t best = 0;
  for (std::size_t p = 0; p < 3 * kColumns; ++p) {
    const double d = ciede2000(colour, rgb_of(kStrong[p / kColumns][p % kColumns]));
    if (p == 0 || d < distance) {
      best = p;
      distance = d;
    }
  }
  return best;
}

bool is_integer(double y) { return y == std::trunc(y); }
bool is_odd_integer(double y) { return std::fmod(std::fabs(y), 2.0) == 1.0; }

// The square root of a value the formula keeps non-negative; a negative one is a domain error.
double guarded_sqrt(double v) {
  if (v < 0) domain_error();
  return std::sqrt(v);
}

// The hue angle in degrees in [0, 360); 0 for a colour without chroma.
double hue(double b, double a_prime, double chroma) {
  if (chroma == 0) return 0;
  double h = std::atan2(b, a_prime) * kDegrees;
  if (h < 0) h += 360.0;
  return h == 0 ? 0.0 : h;
}
}  // namespace

void domain_error() { throw DomainError{}; }

double fpow(double x, double y) {
  if (y == 0) return 1.0;
  if (x == 1) return 1.0;
  if (std::isnan(x)) return std::pow(x, y);
  if (x == 0) {
    if (y < 0) domain_error();
    if (!is_integer(y)) return 0.0;  // NaN lands here too
    if (!std::isinf(y) && is_odd_integer(y)) return x;
    return 0.0;
  }
  if (x > 0) return std::pow(x, y);
  if (std::isinf(y)) return x == -1 ? 1.0 : std::pow(-x, y);
  if (!is_integer(y)) domain_error();
  const bool odd = is_odd_integer(y);
  if (x == -1) return odd ? -1.0 : 1.0;
  const double magnitude = std::pow(-x, y);
  return odd ? -magnitude : magnitude;
}

Lab srgb_to_lab(const Rgb& colour) {
  auto linear = [](std::int32_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : fpow((v + 0.055) / 1.055, 2.4);
  };
  const double r = linear(colour.r);
  const double g = linear(colour.g);
  const double b = linear(colour.b);
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.072175 * b;
  const double z = (0.0193339 * r + 0.119192 * g + 0.9503041 * b) / 1.08883;
  auto f = [](double t) {
    return t > 0.008856451679035631 ? fpow(t, 1.0 / 3.0) : (903.2962962962963 * t + 16) / 116;
  };
  return Lab{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double ciede2000(const Rgb& c1, const Rgb& c2) {
  const Lab lab1 = srgb_to_lab(c1);
  const Lab lab2 = srgb_to_lab(c2);
  const double pow25_7 = std::pow(25.0, 7.0);
  const double c_bar = (compat::hypot(lab1.a, lab1.b) + compat::hypot(lab2.a, lab2.b)) / 2;
  const double c_bar7 = fpow(c_bar, 7);
  const double g = 0.5 * (1 - guarded_sqrt(c_bar7 / (c_bar7 + pow25_7)));
  const double a1p = (1 + g) * lab1.a;
  const double a2p = (1 + g) * lab2.a;
  const double c1p = compat::hypot(a1p, lab1.b);
  const double c2p = compat::hypot(a2p, lab2.b);
  const double h1p = hue(lab1.b, a1p, c1p);
  const double h2p = hue(lab2.b, a2p, c2p);

  const double dlp = lab2.l - lab1.l;
  const double dcp = c2p - c1p;
  const double chroma_product = c1p * c2p;
  double dhp = 0;
  double h_bar = 0;
  if (chroma_product == 0) {
    h_bar = h1p + h2p;
  } else {
    dhp = h2p - h1p;
    if (std::fabs(dhp) > 180) dhp += h2p > h1p ? -360.0 : 360.0;
    if (std::fabs(h1p - h2p) <= 180)
      h_bar = (h1p + h2p) / 2;
    else if (h1p + h2p < 360)
      h_bar = (h1p + h2p + 360) / 2;
    else
      h_bar = (h1p + h2p - 360) / 2;
  }
  const double dHp = 2 * guarded_sqrt(chroma_product) * std::sin(dhp / 2 * kRadians);

  const double l_bar = (lab1.l + lab2.l) / 2;
  const double c_bar_p = (c1p + c2p) / 2;
  const double t =
      1 - 0.17 * std::cos((h_bar - 30) * kRadians) + 0.24 * std::cos(2 * h_bar * kRadians) +
      0.32 * std::cos((3 * h_bar + 6) * kRadians) - 0.20 * std::cos((4 * h_bar - 63) * kRadians);
  const double d_theta = 30 * std::exp(-fpow((h_bar - 275) / 25, 2));
  const double c_bar_p7 = fpow(c_bar_p, 7);
  const double rc = 2 * guarded_sqrt(c_bar_p7 / (c_bar_p7 + pow25_7));
  const double l_off2 = fpow(l_bar - 50, 2);
  const double sl = 1 + 0.015 * l_off2 / guarded_sqrt(20 + l_off2);
  const double sc = 1 + 0.045 * c_bar_p;
  const double sh = 1 + 0.015 * c_bar_p * t;
  const double rt = -std::sin(2 * d_theta * kRadians) * rc;

  constexpr double kL = 2;  // lightness weighs half
  const double lt = dlp / (kL * sl);
  const double ct = dcp / sc;
  const double ht = dHp / sh;
  return guarded_sqrt(fpow(lt, 2) + fpow(ct, 2) + fpow(ht, 2) + rt * ct * ht);
}

const std::map<Rgb, std::int32_t>& palette_colours() {
  static const std::map<Rgb, std::int32_t> palette = build_palette();
  return palette;
}

const std::vector<std::pair<std::int32_t, Rgb>>& nearest_list() {
  static const std::vector<std::pair<std::int32_t, Rgb>> list = build_nearest_list();
  return list;
}

PaletteMatch match_color(std::int32_t red, std::int32_t green, std::int32_t blue) {
  const Rgb colour{red, green, blue};
  PaletteMatch match;
  const std::map<Rgb, std::int32_t>& palette = palette_colours();
  if (auto it = palette.find(colour); it != palette.end()) {
    match.index = it->second;
    match.mode = kFromProTools;
    return match;
  }
  const Lab lab = srgb_to_lab(colour);
  if (compat::hypot(lab.a, lab.b) < kGrayChroma) {
    match.index = kGrayIndex;
    match.mode = kGray;
    return match;
  }
  match.index = nearest_list()[nearest_strong(colour, match.distance)].first;
  match.mode = match.distance < kExact ? kExactMode : kNearest;
  return match;
}

const std::array<std::uint8_t, 207>& track_swatches() {
  static const std::array<std::uint8_t, 207> swatches = build_swatches();
  return swatches;
}

SwatchMatch nearest_swatch(const Rgb& colour) {
  const std::array<std::uint8_t, 207>& swatches = track_swatches();
  for (std::size_t i = 0; i < 69; ++i)
    if (Rgb{swatches[3 * i], swatches[3 * i + 1], swatches[3 * i + 2]} == colour)
      return {true, static_cast<std::int32_t>(i + 1), kExactMode, 0};
  const Lab lab = srgb_to_lab(colour);
  if (compat::hypot(lab.a, lab.b) < kGrayChroma) return {false, 0, kGray, 0};
  double distance = 0;
  const std::size_t p = nearest_strong(colour, distance);
  return {true, static_cast<std::int32_t>(p + 1), kNearest, distance};
}

}  // namespace korrin::ptcolors
