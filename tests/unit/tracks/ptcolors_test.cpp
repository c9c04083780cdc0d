// The colour math and the palette match: the power function's rules, CIEDE2000 against known
// differences, the whole palette, and the matches of the colours that show each mode.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "tracks/ptx_ptcolors.h"

namespace korrin {
namespace {

using ptcolors::Rgb;

// Takes 0xRRGGBB, so 0xBD520E becomes 189, 82, 14. Red is shifted but not masked: a number above
// 0xFFFFFF would give a red over 255.
Rgb rgb(std::uint32_t hex) {
  return Rgb{static_cast<std::int32_t>(hex >> 16), static_cast<std::int32_t>((hex >> 8) & 0xff),
             static_cast<std::int32_t>(hex & 0xff)};
}

// The table is compared with EXPECT_EQ, not a tolerance, so 8 to the power 1/3 must come out as
// exactly 2.0. One unit of rounding in the last place fails the test.
TEST(ptcolors, fpow_rules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x, y, result;
  };
  // The first row shows that a zero exponent or a base of one gives 1 even beside a NaN. A
  // negative base with a whole exponent takes its sign from odd or even: -2 cubed is -8, squared
  // 4. With an infinite exponent only the size of the base counts, so -0.5 goes to 0 and -2 to
  // infinity.
  const Case cases[] = {
      {nan, 0, 1.0},       {5, 0, 1.0},      {1, nan, 1.0},  {1, inf, 1.0},
      {-2, 3, -8.0},       {-2, 2, 4.0},     {-1, 7, -1.0},  {-1, 4, 1.0},
      {-1, inf, 1.0},      {-0.5, inf, 0.0}, {-2, inf, inf}, {-2, -inf, 0.0},
      {0, 0.5, 0.0},       {0, 2, 0.0},      {0, inf, 0.0},  {2, 0.5, std::sqrt(2.0)},
      {8, 1.0 / 3.0, 2.0}, {4, -1, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << " ** " << c.y);
    EXPECT_EQ(ptcolors::fpow(c.x, c.y), c.result);
  }
  // NaN results stay out of the table because NaN equals nothing, itself included, so EXPECT_EQ
  // could not pass on them.
  EXPECT_TRUE(std::isnan(ptcolors::fpow(nan, 2)));
  EXPECT_TRUE(std::isnan(ptcolors::fpow(2, nan)));
  // Here fpow departs from std::pow, which gives NaN for a zero base and a NaN exponent. Code that
  // relies on the 0 cannot swap one for the other.
  EXPECT_EQ(ptcolors::fpow(0, nan), 0.0);
  // A zero keeps its sign under an odd power.
  EXPECT_TRUE(std::signbit(ptcolors::fpow(-0.0, 3)));
  // The sign bit is read directly because -0.0 == 0.0 holds, so a comparison of values would miss
  // a wrong sign.
  EXPECT_FALSE(std::signbit(ptcolors::fpow(-0.0, 2)));
  // These calls must throw rather than return the NaN or infinity std::pow gives: a negative base
  // with a fractional or NaN exponent, and a zero of either sign with a negative exponent. The
  // third number of each case is not compared.
  for (const Case& c : {Case{-8, 1.0 / 3.0, 0}, Case{0, -1, 0}, Case{-0.0, -2, 0}, Case{0, -inf, 0},
                        Case{-2, nan, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.x << " ** " << c.y);
    EXPECT_THROW(ptcolors::fpow(c.x, c.y), ptcolors::DomainError);
  }
  EXPECT_THROW(ptcolors::domain_error(), ptcolors::DomainError);
}

TEST(ptcolors, lab_and_ciede2000) {
  // White gets tolerances since its three channels pass through rounded arithmetic, while the
  // lightness of black must be exactly 0.
  const ptcolors::Lab white = ptcolors::srgb_to_lab({255, 255, 255});
  EXPECT_NEAR(white.l, 100.0, 1e-5);
  EXPECT_LT(std::fabs(white.a), 1e-3);
  EXPECT_LT(std::fabs(white.b), 1e-3);
  const ptcolors::Lab black = ptcolors::srgb_to_lab({0, 0, 0});
  EXPECT_EQ(black.l, 0.0);
  const ptcolors::Lab red = ptcolors::srgb_to_lab({255, 0, 0});
  EXPECT_EQ(compat::format("%.2f %.2f %.2f", red.l, red.a, red.b), "53.24 80.09 67.20");

  // Known differences, with the lightness weighed half (kL = 2): the first reads 13.2 with
  // kL = 1.
  struct Case {
    Rgb from;
    Rgb to;
    const char* difference;
  };
  // The second colours of the first three pairs are swatches 9, 23 and 10 of the strong colours,
  // so the same 8.0, 0.4 and 4.0 come back as distances in the nearest_swatch test. The last pair
  // checks that equal colours differ by nothing.
  const Case cases[] = {
      {{255, 0, 0}, {189, 30, 13}, "8.0"},
      {{0, 0, 255}, {25, 0, 252}, "0.4"},
      {{200, 100, 50}, {189, 82, 14}, "4.0"},
      {{120, 130, 125}, {120, 130, 125}, "0.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compat::format("%.1f", ptcolors::ciede2000(c.from, c.to)), c.difference);
}

TEST(ptcolors, whole_palette) {
  // Per index 25 to 47 its direct and its derived colour, then rows 2 and 3 of the strong
  // colours.
  struct Entry {
    std::int32_t index;
    std::uint32_t direct;
    std::uint32_t derived;
  };
  // At odd indices the direct colour is the light one and at even ones the strong one. Both
  // colours of an entry lead to the same index.
  const Entry first_row[] = {
      {25, 0xBEB4EC, 0x663EFF}, {26, 0x5600FC, 0x833EFF}, {27, 0xD2B4EC, 0xA842FF},
      {28, 0xBF00FC, 0xD73EFF}, {29, 0xDAB1DB, 0xD73ED7}, {30, 0xBD0088, 0xD73EAB},
      {31, 0xDAB0C3, 0xE24587}, {32, 0xBC000D, 0xD33E49}, {33, 0xE4B1AB, 0xD75849},
      {34, 0xBD520E, 0xD78049}, {35, 0xE4D3AD, 0xE2B642}, {36, 0xC0C514, 0xD7DB4D},
      {37, 0xD3E7AD, 0xABDB4D}, {38, 0x57C610, 0x83DE4D}, {39, 0xB5E6AC, 0x63DE49},
      {40, 0x1CC60E, 0x54DE49}, {41, 0xB1E7C3, 0x58DE80}, {42, 0x20C488, 0x58DBAB},
      {43, 0xB3E6E5, 0x5BDBD7}, {44, 0x27C1FD, 0x5FD7FF}, {45, 0xB3D3FA, 0x58A8FF},
      {46, 0x1C4AFC, 0x5478FF}, {47, 0xB1A8F9, 0x543EFF}};
  const std::uint32_t second_row[] = {0x1E00A3, 0x3700A3, 0x5500A3, 0x7400A4, 0x7C0089, 0x7B0066,
                                      0x7A0046, 0x7A000B, 0x7A120B, 0x7A310C, 0x7B510D, 0x898010,
                                      0x66800E, 0x48800D, 0x2D800C, 0x18800C, 0x158033, 0x167F51,
                                      0x1A8C7E, 0x1D8DA4, 0x1969A4, 0x1646A3, 0x1423A3};
  const std::uint32_t third_row[] = {0x14005F, 0x21005F, 0x31005F, 0x41005F, 0x4B0057, 0x470042,
                                     0x470031, 0x47000B, 0x470C0B, 0x471C0B, 0x472C0C, 0x574D0F,
                                     0x424A0C, 0x324A0C, 0x234A0C, 0x154B0B, 0x0F4A1D, 0x0F4A2C,
                                     0x14594C, 0x16595F, 0x14475F, 0x13355F, 0x11225F};
  // Keyed by colour, so two equal colours would merge into one entry. The size of 92 (23 direct,
  // 23 derived, 23 in each of the two darker rows) therefore also proves that no colour repeats in
  // the tables above.
  std::map<Rgb, std::int32_t> expected;
  for (const Entry& e : first_row) {
    expected[rgb(e.direct)] = e.index;
    expected[rgb(e.derived)] = e.index;
  }
  // Rows start 24 apart but hold 23 colours, so the second runs from 49 to 71 and the third from
  // 73 to 95, and 48 and 72 name no colour.
  for (std::int32_t c = 0; c < 23; ++c) {
    expected[rgb(second_row[c])] = 49 + c;
    expected[rgb(third_row[c])] = 73 + c;
  }
  ASSERT_EQ(expected.size(), 92u);
  EXPECT_EQ(ptcolors::palette_colours(), expected);

  // The nearest list: the three rows of strong colours in index order.
  const auto& list = ptcolors::nearest_list();
  // Stops the test here on a wrong size, since the checks below read up to element 68. The
  // elements picked are the ends of the first row, the start of the second and the end of the
  // third.
  ASSERT_EQ(list.size(), 69u);
  EXPECT_EQ(list[0].first, 25);
  EXPECT_EQ(list[0].second, rgb(0x2C00FC));
  EXPECT_EQ(list[22].first, 47);
  EXPECT_EQ(list[22].second, rgb(0x1900FC));
  EXPECT_EQ(list[23].first, 49);
  EXPECT_EQ(list[23].second, rgb(0x1E00A3));
  EXPECT_EQ(list[68].first, 95);
  EXPECT_EQ(list[68].second, rgb(0x11225F));
}

TEST(ptcolors, match_color) {
  struct Case {
    std::uint32_t colour;
    std::int32_t index;
    const char* mode;
    const char* distance;
  };
  // A colour in palette_colours gives "from Pro Tools". A strong colour missing there, as at odd
  // index 25, gives "exact". Grays give -2, even when the channels are not quite equal, as in
  // 0x78827D (120, 130, 125). The rest go to the nearest strong colour.
  const Case cases[] = {
      {0xBEB4EC, 25, "from Pro Tools", "0"},  // a light colour of the first row
      {0x2C00FC, 25, "exact", "0"},           // strong, but place 25 shows its light colour
      {0x663EFF, 25, "from Pro Tools", "0"},  // the derived colour of column 1
      {0x1E00A3, 49, "from Pro Tools", "0"},
      {0x11225F, 95, "from Pro Tools", "0"},
      {0x5600FC, 26, "from Pro Tools", "0"},  // an even column shows the strong colour
      {0x1900FC, 47, "exact", "0"},
      {0x808080, -2, "gray", "0"},
      {0x000000, -2, "gray", "0"},
      {0xFFFFFF, -2, "gray", "0"},
      {0x78827D, -2, "gray", "0"},
      {0x8000FF, 27, "nearest", "0.963416807844"},
      {0xFF0000, 33, "nearest", "8.003862826879"},
      {0x0000FF, 47, "nearest", "0.404753552509"},
      {0xC86432, 34, "nearest", "4.018327386386"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(compat::format("%06lx", c.colour));
    const Rgb in = rgb(c.colour);
    const ptcolors::PaletteMatch m = ptcolors::match_color(in.r, in.g, in.b);
    EXPECT_TRUE(m.ok);
    EXPECT_EQ(m.index, c.index);
    EXPECT_EQ(m.mode, c.mode);
    // Only a distance of exactly zero prints as "0". A tiny remainder would print as
    // 0.000000000000 and fail.
    EXPECT_EQ(m.distance == 0 ? std::string("0") : compat::format("%.12f", m.distance), c.distance);
  }
}

TEST(ptcolors, track_swatches) {
  const auto& swatches = ptcolors::track_swatches();
  // Swatches are numbered from 1 in a flat list of three channels each, so swatch 9 starts at
  // element 24. Passing 0 would wrap the unsigned index.
  auto at = [&](std::size_t i) {
    return Rgb{swatches[3 * (i - 1)], swatches[3 * (i - 1) + 1], swatches[3 * (i - 1) + 2]};
  };
  EXPECT_EQ(at(1), (Rgb{44, 0, 252}));
  EXPECT_EQ(at(9), (Rgb{189, 30, 13}));
  EXPECT_EQ(at(23), (Rgb{25, 0, 252}));
  EXPECT_EQ(at(24), (Rgb{30, 0, 163}));
  EXPECT_EQ(at(47), (Rgb{20, 0, 95}));
  EXPECT_EQ(at(69), (Rgb{17, 34, 95}));
  // The same colours the palette match measures against, in the same order.
  for (std::size_t i = 1; i <= 69; ++i) EXPECT_EQ(at(i), ptcolors::nearest_list()[i - 1].second);
}

TEST(ptcolors, nearest_swatch) {
  struct Case {
    Rgb colour;
    bool coloured;
    std::int32_t index;
    const char* kind;
    const char* distance;
  };
  // The index is the swatch number from 1 to 69, not the palette index match_color gives: pure red
  // is swatch 9 here and index 33 there. Grays come back uncoloured with index 0 instead of -2.
  const Case cases[] = {
      {{44, 0, 252}, true, 1, "exact", "0.0"},
      {{17, 34, 95}, true, 69, "exact", "0.0"},
      {{0, 0, 0}, false, 0, "gray", "0.0"},
      {{255, 255, 255}, false, 0, "gray", "0.0"},
      {{128, 128, 128}, false, 0, "gray", "0.0"},
      {{120, 130, 125}, false, 0, "gray", "0.0"},
      {{255, 0, 0}, true, 9, "nearest", "8.0"},
      {{0, 0, 255}, true, 23, "nearest", "0.4"},
      {{200, 100, 50}, true, 10, "nearest", "4.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(compat::format("%ld %ld %ld", c.colour.r, c.colour.g, c.colour.b));
    const ptcolors::SwatchMatch m = ptcolors::nearest_swatch(c.colour);
    EXPECT_EQ(m.coloured, c.coloured);
    EXPECT_EQ(m.index, c.index);
    EXPECT_STREQ(m.kind, c.kind);
    EXPECT_EQ(compat::format("%.1f", m.distance), c.distance);
  }
  // A swatch's own colour is exact before the gray test sees it, and the nearest is the
  // CIEDE2000 winner over all 69.
  const ptcolors::SwatchMatch red = ptcolors::nearest_swatch({255, 0, 0});
  // Uses the unrounded distance, so a swatch closer by less than the one decimal printed above
  // would still fail. Equality is allowed because the winner itself is among the 69.
  for (std::size_t i = 0; i < 69; ++i)
    EXPECT_GE(ptcolors::ciede2000({255, 0, 0}, ptcolors::nearest_list()[i].second), red.distance);
}

}  // namespace
}  // namespace korrin
