// The fade-curve table (as generated, its layout, invariants, closed-form and stated rows),
// fade_gain and FadeMul, the nearest Pro Tools fade and the choice of fade lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fadecurves_gen.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_fadecurves.h"
#include "clips/ptx_fadecurves_internal.h"
#include "support/support.h"

namespace korrin {
namespace {

using mm2ptx::fade_curve_table;
using mm2ptx::fade_gain;

constexpr int kRows = 81;
constexpr int kPoints = 481;

double T(int family, int row, int point) {
  return fade_curve_table()[(family * kRows + row) * kPoints + point];
}
double u_at(int point) { return (point / 480.0) * (point / 480.0); }

TEST(fadecurves, the_checked_in_table_is_what_the_generator_makes) {
  const std::string stored =
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/src/clips/ptx_fadecurves_data.cpp");
  EXPECT_TRUE(fadecurves_gen::generate() == stored)
      << "src/clips/ptx_fadecurves_data.cpp differs from what tools/gen_fadecurves makes; regenerate it";
}

TEST(fadecurves, table_layout_and_invariants) {
  EXPECT_EQ(fade_curve_table().size(), 155844u);
  EXPECT_EQ(mm2ptx::fadecurves_data::kBase64Size, 415584u);
  EXPECT_EQ(std::string(mm2ptx::fadecurves_data::kRowKinds).size(), 324u);
  for (int f = 0; f < 4; ++f) {
    for (int r = 0; r < kRows; ++r) {
      SCOPED_TRACE("family " + std::to_string(f) + " row " + std::to_string(r));
      EXPECT_EQ(T(f, r, 0), 0.0);
      EXPECT_EQ(T(f, r, 480), 1.0);
      for (int i = 1; i < kPoints; ++i) ASSERT_GE(T(f, r, i), T(f, r, i - 1)) << "point " << i;
    }
  }
}

// The rows whose values are given at the points 0, 48, ..., 480 are stored as given.
TEST(fadecurves, stated_rows_are_kept) {
  struct Stated {
    int family, row;
    int v[11];
  };
  const Stated rows[] = {
      {0, 0, {0, 18215, 34592, 47699, 56835, 62168, 64606, 65385, 65526, 65535, 65535}},
      {0, 20, {0, 9760, 19865, 29482, 38064, 45420, 51649, 56937, 61284, 64352, 65535}},
      {1, 0, {0, 165, 2163, 8221, 18462, 31004, 43385, 53635, 60709, 64483, 65535}},
      {1, 80, {0, 2, 37, 203, 713, 1988, 4826, 10694, 22150, 42707, 65535}},
      {2, 0, {0, 2, 231, 3108, 15767, 44036, 59480, 64301, 65389, 65530, 65535}},
      {2, 80, {0, 0, 0, 0, 2, 20, 146, 950, 6055, 40941, 65535}},
      {3, 20, {0, 12964, 25107, 35764, 44546, 51384, 56488, 60228, 62958, 64809, 65535}},
      {3, 40, {0, 1030, 4122, 9263, 16372, 25211, 35291, 45783, 55455, 62680, 65535}},
      {3, 60, {0, 515, 2061, 4634, 8207, 12733, 18196, 24780, 33225, 45445, 65535}},
  };
  for (const Stated& s : rows) {
    for (int j = 0; j <= 10; ++j) {
      EXPECT_EQ(T(s.family, s.row, 48 * j), s.v[j] / 65535.0)
          << "family " << s.family << " row " << s.row << " point " << 48 * j;
    }
  }
  for (int i = 0; i < kPoints; ++i) EXPECT_EQ(T(3, 0, i), T(0, 0, i)) << "point " << i;
}

TEST(fadecurves, closed_form_rows_and_mirror_symmetry) {
  const double q = 0.5 / 65535;  // half a step of the stored values
  for (int i = 0; i < kPoints; ++i) {
    const double u = u_at(i);
    SCOPED_TRACE("point " + std::to_string(i));
    EXPECT_NEAR(T(1, 40, i), 3 * u * u - 2 * u * u * u, q);
    const double s4 = u < 0.5 ? 0.5 * std::pow(2 * u, 4) : 1 - 0.5 * std::pow(2 * (1 - u), 4);
    EXPECT_NEAR(T(2, 40, i), s4, q);
    EXPECT_NEAR(T(3, 80, i), std::pow(u, 4), q);
    for (int r = 40; r <= 80; r += 10) {
      const double h = (r - 40) / 40.0;
      EXPECT_NEAR(T(0, r, i), (1 - h) * (1 - (1 - u) * (1 - u)) + h * std::pow(u, 4), q);
    }
  }
  // Shapes 5 and 6: the row of -c at u is 1 minus the row of +c at 1 - u. Away from the ends,
  // where the points are dense in u on both sides, that holds to a few stored steps.
  for (int f = 1; f <= 2; ++f) {
    for (int r : {0, 13, 27, 40}) {
      for (int i = 96; i <= 384; i += 8) {
        const double u = u_at(i);
        const double mirrored = 1 - fade_gain(f == 1 ? 5 : 6, (80 - r - 40) / 40.0, true, 1 - u);
        EXPECT_NEAR(T(f, r, i), mirrored, 8.0 / 65535)
            << "family " << f << " row " << r << " point " << i;
      }
    }
  }
}

TEST(fadecurves, fade_gain_values) {
  // Blends of primitives, exact in binary.
  EXPECT_EQ(fade_gain(1, 0.5, true, 0.25), 113.0 / 512);
  EXPECT_EQ(fade_gain(0, -0.5, true, 0.5), 0.71875);
  EXPECT_EQ(fade_gain(0, -0.5, false, 0.5), 0.28125);
  // Shape 5 at curvature 0: 3u^2 - 2u^3.
  EXPECT_EQ(fade_gain(5, 0, true, 0.5), 0.5);
  EXPECT_EQ(fade_gain(5, 0, false, 0.25), 0.15625);
  // A curvature on the grid reads one row; -0.4875 blends rows 20 and 21 equally.
  for (int i : {0, 37, 48, 200, 433, 480}) {
    const double u = u_at(i);
    EXPECT_EQ(fade_gain(7, -0.5, true, u), T(3, 20, i));
    EXPECT_EQ(fade_gain(7, 0.5, false, u), T(3, 20, i));
    EXPECT_DOUBLE_EQ(fade_gain(7, -0.4875, true, u), 0.5 * T(3, 20, i) + 0.5 * T(3, 21, i));
  }
  // Between points, the row is read linearly in sqrt(u).
  const double x = 480 * std::sqrt(0.3);
  const int i = static_cast<int>(x);
  EXPECT_DOUBLE_EQ(fade_gain(6, -1, true, 0.3), (1 - (x - i)) * T(2, 0, i) + (x - i) * T(2, 0, i + 1));
  // A fade-out of shape 6 at +0.5 is the fade-in at -0.5.
  EXPECT_EQ(fade_gain(6, 0.5, false, 0.42), fade_gain(6, -0.5, true, 0.42));
  // Outside 0..1 a measured curve gives its value at the end.
  EXPECT_EQ(fade_gain(6, -0.3, true, -0.5), 0.0);
  EXPECT_EQ(fade_gain(6, -0.3, true, 1.5), 1.0);
}

TEST(fadecurves, every_curve_rises_from_0_to_exactly_1) {
  for (int shape = 0; shape <= 7; ++shape) {
    for (double c : {-1.0, -0.7, -0.4875, -0.3, -0.01, 0.0, 0.013, 0.3, 0.5, 0.9, 1.0}) {
      for (bool in : {true, false}) {
        SCOPED_TRACE("shape " + std::to_string(shape) + " curvature " + compat::format_g(c) +
                     (in ? " in" : " out"));
        EXPECT_EQ(fade_gain(shape, c, in, 0.0), 0.0);
        EXPECT_EQ(fade_gain(shape, c, in, 1.0), 1.0);
      }
    }
  }
}

TEST(fadecurves, nan_position_on_the_table) {
  try {
    fade_gain(6, -0.3, true, std::nan(""));
    ADD_FAILURE() << "no exception";
  } catch (const ex::Crash& e) {
    EXPECT_EQ(e.message, "ValueError: cannot convert float NaN to integer");
  }
  EXPECT_TRUE(std::isnan(fade_gain(0, 0.5, true, std::nan(""))));  // a blend only propagates it
}

TEST(fadecurves, measured_rows_are_told_apart) {
  EXPECT_TRUE(mm2ptx::fade_curve_measured(7, 1, true));      // u^4, a closed form
  EXPECT_TRUE(mm2ptx::fade_curve_measured(6, 0, false));     // the S of power 4
  EXPECT_FALSE(mm2ptx::fade_curve_measured(6, -0.3, true));  // interpolated rows
  EXPECT_FALSE(mm2ptx::fade_curve_measured(7, -0.5, true));  // stated points, interpolated
  EXPECT_FALSE(mm2ptx::fade_curve_measured(1, -0.01, true)); // rows 39 and 40: one interpolated
  EXPECT_FALSE(mm2ptx::fade_curve_measured(0, 0.5, true));   // a blend, not read from the table
}

TEST(fadecurves, fade_mul_multiplies_the_fades_covering_a_time) {
  mm2ptx::FadeMul m;
  m.clip_length = 1.0;
  m.rate = 48000;
  EXPECT_EQ(m.gain_at(0.5), 1.0);  // no segment
  m.segments = {{true, 48000, 0, 0}, {false, 24000, 0, 0}};
  // At 0.75 s: the fade-in (linear) at 0.75, the fade-out (linear) at 0.25 / 0.5.
  EXPECT_DOUBLE_EQ(m.gain_at(0.75), 0.75 * 0.5);
  EXPECT_EQ(m.gain_at(0.25), 0.25);
  EXPECT_EQ(m.gain_at(1.0), 0.0);   // the clip's end: the fade-out at u = 0
  EXPECT_EQ(m.gain_at(-0.1), 0.0);  // before the start: u held at 0
  m.segments = {{true, 4800, 5, 0}};
  EXPECT_EQ(m.gain_at(0.1), 1.0);  // the exact end of the fade-in (u = 1): no longer applied
  EXPECT_EQ(m.gain_at(0.05), 0.5);
  m.segments = {{true, 0, 0, 0}, {false, 0, 0, 0}};
  for (double x : {-1.0, 0.0, 0.5, 1.0, 2.0}) EXPECT_EQ(m.gain_at(x), 1.0);  // length 0 never
  const cg::Mul& base = m;
  EXPECT_EQ(base.gain_at(0.3), 1.0);
}

// ---------------------------------------------------------------------------------------------
// The nearest Pro Tools fade.

struct Nearest {
  double shape, curvature;
  bool in;
  const char* slope;
  const char* value;
  const char* note;  // "" for none; the label is "L"
};

TEST(fadecurves, nearest_pt_fade_of_curves_pro_tools_holds) {
  const Nearest cases[] = {
      {0, 0, true, "eg", "0.0", ""},
      {3, 0, false, "eg", "0.0", ""},
      {1, 0, true, "eg", "0.-1365", ""},
      {1, 0, false, "eg", "0.1365", ""},
      {6, 0, true, "eg", "1.4096", ""},
      {6, 0, false, "eg", "1.4096", ""},
      {7, 0, true, "ep", "0.0", ""},
      {7, 0, false, "ep", "0.0", ""},
      {0, 1, true, "eg", "0.4096", ""},
      {0, 1, false, "eg", "0.4096", ""},   // h = -1: inverse power 4 on a fade-out
      {0, -1, false, "eg", "0.-4096", ""}, // h = +1: power 4 on a fade-out
      {7, 1, true, "eg", "0.4096", ""},
      {1, 1, true, "eg", "0.4096", ""},
      {2, 1, true, "eg", "0.1365", ""},
      {2, 1, false, "eg", "0.1365", ""},
      {2, -1, true, "eg", "0.-1365", ""},
      {2, -1, false, "eg", "0.-1365", ""},  // h = +1: power 2 on a fade-out
      {4, -1, true, "eg", "0.-4096", ""},
      {5, 0, true, "eg", "1.904",
       "L: REAPER shape 5 (its S, 3u^2 - 2u^3) is not a curve Pro Tools holds: written as Pro "
       "Tools' S of the nearest bend (within 0.007 of full level; a different curve toward the "
       "silent end)"},
      {2.5, 0, true, "eg", "0.0",
       "L: REAPER shape 2.5 with curvature 0 is a curve that was not measured (or that fitted "
       "none of Pro Tools'): written as equal gain, a straight line: A DIFFERENT CURVE"},
      {0, 1.5, true, "eg", "0.0",
       "L: REAPER shape 0 with curvature 1.5 is a curve that was not measured (or that fitted "
       "none of Pro Tools'): written as equal gain, a straight line: A DIFFERENT CURVE"},
      {8, 0, true, "eg", "0.0",
       "L: REAPER shape 8 with curvature 0 is a curve that was not measured (or that fitted "
       "none of Pro Tools'): written as equal gain, a straight line: A DIFFERENT CURVE"},
  };
  for (const Nearest& c : cases) {
    SCOPED_TRACE("shape " + compat::format_g(c.shape) + " curvature " +
                 compat::format_g(c.curvature) + (c.in ? " in" : " out"));
    std::string slope, value;
    std::vector<std::string> notes;
    EXPECT_TRUE(mm2ptx::nearest_pt_fade(c.shape, c.curvature, "L", c.in, slope, value, notes));
    EXPECT_EQ(slope, c.slope);
    EXPECT_EQ(value, c.value);
    if (*c.note) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0], c.note);
    } else {
      EXPECT_TRUE(notes.empty());
    }
  }
}

TEST(fadecurves, nearest_pt_fade_fits_other_curves) {
  const Nearest cases[] = {
      // 0.5u + 0.5u^4: power 1.281 (v 384) is nearest.
      {0, 0.5, true, "eg", "0.384",
       "L: REAPER shape 0 with curvature 0.5 (measured: the blend of its curves at curvature 0 "
       "and 1) is a curve Pro Tools does not hold: written as the nearest Pro Tools fade, within "
       "3.5 dB of REAPER's where REAPER's is above -40 dB: A DIFFERENT CURVE"},
      // As a fade-out, 0.5u + 0.5(1 - (1-u)^4): inverse power 1.127 (v 1728, + on a fade-out).
      {0, 0.5, false, "eg", "0.1728",
       "L: REAPER shape 0 with curvature 0.5 (measured: the blend of its curves at curvature 0 "
       "and -1) is a curve Pro Tools does not hold: written as the nearest Pro Tools fade, "
       "within 0.9 dB of REAPER's where REAPER's is above -40 dB: A DIFFERENT CURVE"},
      // Nearly straight: the straight line (v = 0) wins, written as equal gain.
      {0, 1e-6, true, "eg", "0.0",
       "L: REAPER shape 0 with curvature 1e-06 (measured: the blend of its curves at curvature 0 "
       "and 1) is a curve Pro Tools does not hold: written as the nearest Pro Tools fade, within "
       "0.0 dB of REAPER's where REAPER's is above -40 dB: A DIFFERENT CURVE"},
      {6, -0.3, true, "eg", "1.1152",
       "L: REAPER shape 6 with curvature -0.3 (not measured: a curve that was not measured, "
       "interpolated between the points of REAPER's curves that were) is a curve Pro Tools does "
       "not hold: written as the nearest Pro Tools fade, within 4.2 dB of that interpolation where "
       "it is above -40 dB: A DIFFERENT CURVE"},
  };
  for (const Nearest& c : cases) {
    SCOPED_TRACE("shape " + compat::format_g(c.shape) + " curvature " +
                 compat::format_g(c.curvature) + (c.in ? " in" : " out"));
    std::string slope, value;
    std::vector<std::string> notes;
    EXPECT_TRUE(mm2ptx::nearest_pt_fade(c.shape, c.curvature, "L", c.in, slope, value, notes));
    EXPECT_EQ(slope, c.slope);
    EXPECT_EQ(value, c.value);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], c.note);
  }
}

TEST(fadecurves, needs_fade_line) {
  struct Case {
    double shape, curvature;
    bool in, want;
  };
  const Case cases[] = {
      {5, 0, true, true},      // REAPER's S of shape 5
      {6, -0.3, true, true},   // read from the table
      {1, -0.5, true, true},   // shape 1 below 0: the table
      {1, 0.5, false, true},   // the same as a fade-out
      {0, 0.5, true, true},    // a blend
      {0, 0, true, false},     // exact
      {1, 0, true, false},
      {6, 0, true, false},     // exact on shapes 5 to 7 too
      {7, 1, true, false},
      {7, 0, false, false},
      {2.5, 0, true, false},   // not a whole shape
      {2.5, 0.5, true, false},
      {0, 1.5, true, false},   // unmeasured
      {8, 0.5, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mm2ptx::needs_fade_line(c.shape, c.curvature, c.in), c.want)
        << "shape " << c.shape << " curvature " << c.curvature << (c.in ? " in" : " out");
  }
}

TEST(fadecurves, fade_lines_switch) {
  unsetenv("FALTRIX_FADELINE");
  EXPECT_TRUE(mm2ptx::fade_lines_on());
  setenv("FALTRIX_FADELINE", "1", 1);
  EXPECT_TRUE(mm2ptx::fade_lines_on());
  setenv("FALTRIX_FADELINE", "00", 1);
  EXPECT_TRUE(mm2ptx::fade_lines_on());
  setenv("FALTRIX_FADELINE", "0", 1);
  EXPECT_FALSE(mm2ptx::fade_lines_on());
  unsetenv("FALTRIX_FADELINE");
}

}  // namespace
}  // namespace korrin
