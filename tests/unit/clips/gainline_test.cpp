// Clip gain lines: Pro Tools' clip-gain scale, the drawing of spans and whole lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "runtime/ptx_compat.h"
#include "clips/ptx_fadecurves.h"
#include "clips/ptx_gainline.h"

namespace korrin::cg {
namespace {

// The level of the drawn line at sample s: straight on Pro Tools' scale between breakpoints.
double line_at(const std::vector<GainPoint>& points, std::int64_t s) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (s <= points[i].sample) {
      const GainPoint& a = points[i - 1];
      const GainPoint& b = points[i];
      const double f = double(s - a.sample) / double(b.sample - a.sample);
      return position_gain(gain_position(a.db) + (gain_position(b.db) - gain_position(a.db)) * f);
    }
  }
  return points.back().db;
}

TEST(gainline, clip_gain_scale) {
  struct Knot {
    double db, position;
  };
  const Knot knots[] = {{36, 0},      {12, 1.9506}, {0, 3.088},  {-20, 4.8099},
                        {-40, 5.9152}, {-72, 6.355}, {-144, 6.5}};
  for (const Knot& k : knots) {
    EXPECT_EQ(gain_position(k.db), k.position) << k.db;
    EXPECT_EQ(position_gain(k.position), k.db) << k.position;
  }
  EXPECT_EQ(gain_position(50), 0);
  EXPECT_EQ(gain_position(-300), 6.5);
  EXPECT_EQ(position_gain(-1), 36);
  EXPECT_EQ(position_gain(6.6), -144);
  EXPECT_DOUBLE_EQ(gain_position(-10), (3.088 + 4.8099) / 2);
  // Halfway between 0 dB and -40 dB on the scale is about -16.4 dB, not -20.
  EXPECT_NEAR(position_gain((3.088 + 5.9152) / 2), -16.42, 0.01);
}

TEST(gainline, flat_silent_and_held_lines) {
  EXPECT_EQ(take_gain_line({}, false, 1.0, 1.0, 48000, nullptr, {}).size(), 2u);
  struct Case {
    double gain, db;
  };
  for (const Case c : {Case{1.0, 0.0}, Case{0.0, -144.0}, Case{100.0, 36.0}, Case{1e-12, -144.0}}) {
    const std::vector<GainPoint> p = take_gain_line({}, false, c.gain, 1.0, 48000, nullptr, {0.5});
    ASSERT_EQ(p.size(), 2u) << c.gain;
    EXPECT_EQ(p[0].sample, 0);
    EXPECT_EQ(p[0].db, c.db);
    EXPECT_EQ(p[1].sample, 48000);
    EXPECT_EQ(p[1].db, c.db);
  }
  // A clip of no samples: one point.
  EXPECT_EQ(take_gain_line({}, false, 1.0, 0.0, 48000, nullptr, {}).size(), 1u);
  EXPECT_EQ(take_gain_line({}, false, 1.0, -1.0, 48000, nullptr, {}).size(), 1u);
}

TEST(gainline, a_held_envelope_point_steps_between_two_samples) {
  const std::vector<EnvPoint> env = {{0.5, 1.0, 1}, {1.0, 0.5, 0}};
  const std::vector<GainPoint> p = take_gain_line(env, false, 1.0, 2.0, 48000, nullptr, {});
  ASSERT_EQ(p.size(), 4u);
  const double half = 20 * std::log10(0.5);
  EXPECT_EQ(p[0].sample, 0);
  EXPECT_EQ(p[0].db, 0);
  EXPECT_EQ(p[1].sample, 47999);
  EXPECT_EQ(p[1].db, 0);
  EXPECT_EQ(p[2].sample, 48000);
  EXPECT_DOUBLE_EQ(p[2].db, half);
  EXPECT_EQ(p[3].sample, 96000);
  EXPECT_DOUBLE_EQ(p[3].db, half);
}

TEST(gainline, envelope_ramps_with_and_without_fader_scaling) {
  // From 1.0 to 0.5 over a second: 0.75 (-2.50 dB) halfway in time, about 0.713887 (-2.93 dB)
  // halfway in fader position.
  const std::vector<EnvPoint> env = {{0, 1.0, 0}, {1.0, 0.5, 0}};
  const std::vector<GainPoint> linear = take_gain_line(env, false, 1.0, 1.0, 48000, nullptr, {});
  EXPECT_NEAR(line_at(linear, 24000), 20 * std::log10(0.75), 0.03);
  const std::vector<GainPoint> fader = take_gain_line(env, true, 1.0, 1.0, 48000, nullptr, {});
  EXPECT_NEAR(line_at(fader, 24000), 20 * std::log10(0.713887), 0.03);
  const std::vector<EnvPoint> rise = {{0, 0.0, 0}, {1.0, 1.0, 0}};
  const std::vector<GainPoint> up = take_gain_line(rise, true, 1.0, 1.0, 48000, nullptr, {});
  EXPECT_NEAR(line_at(up, 24000), 20 * std::log10(0.095613), 0.03);
  EXPECT_EQ(up.front().db, -144);
  EXPECT_EQ(up.back().db, 0);
}

TEST(gainline, a_fade_drawn_into_the_line) {
  mm2ptx::FadeMul fades;
  fades.clip_length = 1.0;
  fades.rate = 48000;
  fades.segments = {{true, 4800, 6, -0.3}};
  const std::vector<GainPoint> p = take_gain_line({}, false, 1.0, 1.0, 48000, &fades, {0.1});
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p.front().sample, 0);
  EXPECT_EQ(p.front().db, -144);
  EXPECT_EQ(p[p.size() - 2].sample, 4800);  // the fade's end, then nothing until the clip's end
  EXPECT_EQ(p.back().sample, 48000);
  EXPECT_EQ(p.back().db, 0);
  for (std::size_t i = 1; i < p.size(); ++i) EXPECT_LT(p[i - 1].sample, p[i].sample);
  // Within 0.03 dB of the clip's level at every millisecond where either is above -72 dB.
  GainLineContext ctx;
  ctx.rate = 48000;
  ctx.mul = &fades;
  for (std::int64_t s = 0; s <= 4800; s += 48) {
    const double line = line_at(p, s);
    const double level = level_at(ctx, s);
    if (std::max(line, level) > -72) {
      EXPECT_NEAR(line, level, 0.03) << "sample " << s;
    }
  }
}

// A multiplier that halves the gain at t = 1 only.
class Dip final : public Mul {
 public:
  double gain_at(double x) const override { return x == 1 ? 0.5 : 1.0; }
};

TEST(gainline, short_spans) {
  Dip dip;
  GainLineContext ctx;
  ctx.rate = 1;
  ctx.step = 1;
  ctx.mul = &dip;
  gain_line(ctx, 0, 2);  // a span of 2 is never split
  ASSERT_EQ(ctx.points.size(), 1u);
  EXPECT_EQ(ctx.points[0].sample, 2);
  EXPECT_EQ(ctx.points[0].db, 0);
  ctx.points.clear();
  gain_line(ctx, 0, 3);  // a span of 3 is probed inside and split at the dip
  ASSERT_EQ(ctx.points.size(), 2u);
  EXPECT_EQ(ctx.points[0].sample, 1);
  EXPECT_DOUBLE_EQ(ctx.points[0].db, 20 * std::log10(0.5));
  EXPECT_EQ(ctx.points[1].sample, 3);
  EXPECT_EQ(ctx.points[1].db, 0);
}

TEST(gainline, times_that_are_no_sample) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double length;
    std::vector<EnvPoint> env;
    std::vector<double> extra;
    const char* message;
  };
  const Case cases[] = {
      {nan, {}, {}, "ValueError: cannot convert float NaN to integer"},
      {inf, {}, {}, "OverflowError: cannot convert float infinity to integer"},
      {1.0, {{nan, 1, 0}}, {}, "ValueError: cannot convert float NaN to integer"},
      {1.0, {}, {-inf}, "OverflowError: cannot convert float infinity to integer"},
  };
  for (const Case& c : cases) {
    try {
      take_gain_line(c.env, false, 1.0, c.length, 48000, nullptr, c.extra);
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const ex::Crash& e) {
      EXPECT_EQ(e.message, c.message);
    }
  }
}

}  // namespace
}  // namespace korrin::cg
