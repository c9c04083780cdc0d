// The numeric helpers of the project writers: positions in seconds, the two fader curves, the
// declared pan laws and their inverse, and the fade shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "write/ptx_revutil_levels.h"

namespace korrin::revutil {
namespace {

TEST(RevutilLevels, PositionSecondsOfSamplesAndTicks) {
  TimeBase base;
  base.rate = 44100;
  EXPECT_DOUBLE_EQ(position_seconds(base, 44100, false), 1.0);
  base.rate = 0;  // not read yet: 48000
  EXPECT_DOUBLE_EQ(position_seconds(base, 96000, false), 2.0);
  // Without a map the session's tempo times ticks, not 120 (FoolMe's one tempo).
  base.tempo = 141.3001179245283;
  char text[32];
  std::snprintf(text, sizeof text, "%.10f", position_seconds(base, 960000, true));
  EXPECT_STREQ(text, "0.4246280957");
  // A tempo map: 120 bpm for 4 quarters, then 60 bpm.
  base.tempo_map = {{0, 120}, {4 * 960000.0, 60}};
  EXPECT_DOUBLE_EQ(position_seconds(base, 2 * 960000.0, true), 1.0);
  EXPECT_DOUBLE_EQ(position_seconds(base, 4 * 960000.0, true), 2.0);
  EXPECT_DOUBLE_EQ(position_seconds(base, 6 * 960000.0, true), 4.0);
  EXPECT_DOUBLE_EQ(position_seconds(base, -960000.0, true), -0.5);  // before: the first tempo
  // A map starting later: the first tempo holds from 0 up to it.
  base.tempo_map = {{960000.0, 60}, {2 * 960000.0, 120}};
  EXPECT_DOUBLE_EQ(position_seconds(base, 960000.0, true), 1.0);
  EXPECT_DOUBLE_EQ(position_seconds(base, 3 * 960000.0, true), 2.5);
}

TEST(RevutilLevels, PositionClockGivesTheWalksSeconds) {
  TimeBase base;
  base.tempo = 97;
  // A ramp of 2000 tempo events, two events at one place, and a map starting late.
  for (int i = 0; i < 2000; ++i) base.tempo_map.emplace_back(5000.0 + i * 12345.0, 80 + (i % 70));
  base.tempo_map.insert(base.tempo_map.begin() + 10, base.tempo_map[10]);
  const PositionClock clock(base);
  for (double p : {-5.0, 0.0, 4999.0, 5000.0, 5001.0, 127345.0, 127345.5, 1e7, 24690000.0, 3e7, 9e9}) {
    EXPECT_EQ(clock.seconds(p, true), position_seconds(base, p, true)) << p;
    EXPECT_EQ(clock.seconds(p, false), position_seconds(base, p, false)) << p;
  }
  for (int i = 0; i < 5000; ++i) {
    const double p = i * 4937.25;
    ASSERT_EQ(clock.seconds(p, true), position_seconds(base, p, true)) << p;
  }
  // Out of order: walked as position_seconds walks it.
  std::swap(base.tempo_map[3], base.tempo_map[700]);
  const PositionClock unsorted(base);
  for (double p : {1e5, 9e6, 3e7}) EXPECT_EQ(unsorted.seconds(p, true), position_seconds(base, p, true));
  // No map: the session's tempo.
  base.tempo_map.clear();
  const PositionClock plain(base);
  EXPECT_EQ(plain.seconds(960000, true), 60.0 / 97);
}

TEST(RevutilLevels, CurveAKnotsAndInverse) {
  const double knots[][2] = {{12, -0.5721}, {0, 0.5721},     {-20, 2.3063},
                             {-40, 3.4102}, {-72, 3.8517}, {-144.5, 4.0}};
  for (const auto& k : knots) {
    EXPECT_NEAR(db_to_curve_a(k[0]), k[1], 1e-12) << k[0];
    EXPECT_NEAR(curve_a_to_db(k[1]), k[0], 1e-9) << k[1];
  }
  EXPECT_NEAR(db_to_curve_a(22.488), -0.5721 - 1.0, 1e-9);  // 1/10.488 a dB above +12
  EXPECT_EQ(db_to_curve_a(-200), 4.0);
  EXPECT_EQ(curve_a_to_db(4.5), -144.5);
  EXPECT_NEAR(curve_a_to_db(-1.5721), 22.488, 1e-3);  // the first segment serves below -0.5721
  for (double db = -144.5; db <= 12.0; db += 0.37) {
    EXPECT_NEAR(curve_a_to_db(db_to_curve_a(db)), db, 1e-9) << db;
  }
  EXPECT_NEAR(curve_a_to_db(db_to_curve_a(12.0)), 12.0, 1e-9);
}

TEST(RevutilLevels, CurveBKnotsAndInverse) {
  const double knots[][2] = {{36, 0.0},     {12, 1.9506},  {0, 3.088},  {-20, 4.8099},
                             {-40, 5.9152}, {-72, 6.355}, {-144, 6.5}};
  for (const auto& k : knots) {
    EXPECT_NEAR(db_to_curve_b(k[0]), k[1], 1e-12) << k[0];
    EXPECT_NEAR(curve_b_to_db(k[1]), k[0], 1e-9) << k[1];
  }
  EXPECT_EQ(db_to_curve_b(-200), 6.5);
  EXPECT_LT(db_to_curve_b(40), 0.0);
  EXPECT_EQ(curve_b_to_db(7), -144);
  EXPECT_GT(curve_b_to_db(-0.5), 36.0);
  for (double db = -144; db <= 36; db += 0.53) {
    EXPECT_NEAR(curve_b_to_db(db_to_curve_b(db)), db, 1e-9) << db;
  }
}

TEST(RevutilLevels, PanGainsByLaw) {
  const double c = 1 / std::sqrt(2.0);
  for (double a : {-1.0, -0.5, 0.0, 0.3, 1.0}) {
    double l = 0, r = 0;
    ASSERT_TRUE(pan_gains(c, 0, a, l, r));
    const double t = (a + 1) * 3.14159265358979323846 / 4;
    EXPECT_NEAR(l, std::cos(t), 1e-12) << a;
    EXPECT_NEAR(r, std::sin(t), 1e-12) << a;
    // Sine law with centre gain 1: the linear balance.
    ASSERT_TRUE(pan_gains(1.0, 3, a, l, r));
    EXPECT_NEAR(a <= 0 ? l : r, 1.0, 1e-15) << a;
    EXPECT_NEAR(a <= 0 ? r : l, 1 - std::fabs(a), 1e-15) << a;
  }
  double l = 0, r = 0;
  // Constant power with another centre gain: the centre gain at the middle, 1 and 0 at the edge.
  ASSERT_TRUE(pan_gains(0.7079457843841379, 0, 0, l, r));
  EXPECT_NEAR(l, 0.7079457843841379, 1e-12);
  EXPECT_NEAR(r, l, 1e-15);
  ASSERT_TRUE(pan_gains(0.7079457843841379, 0, 5.0, l, r));  // held to 1
  EXPECT_NEAR(l, 0.0, 1e-12);
  EXPECT_NEAR(r, 1.0, 1e-12);
  // Linear.
  ASSERT_TRUE(pan_gains(0.5, 2, -0.5, l, r));
  EXPECT_DOUBLE_EQ(l, 0.75);
  EXPECT_DOUBLE_EQ(r, 0.25);
  // Sine with -2.5 dB: the centre gain at the middle.
  ASSERT_TRUE(pan_gains(0.7499805490638615, 3, 0, l, r));
  EXPECT_NEAR(l, 0.7499805490638615, 1e-12);
  EXPECT_NEAR(r, l, 1e-15);
  // Failures leave the outputs.
  l = r = 9;
  EXPECT_FALSE(pan_gains(0.9, 3, 0, l, r));  // above sin(1)
  EXPECT_FALSE(pan_gains(0.7, 1, 0, l, r));
  EXPECT_EQ(l, 9);
  EXPECT_EQ(r, 9);
}

TEST(RevutilLevels, PanFromGainsInvertsTheLaw) {
  for (int law : {0, 2, 3}) {
    for (double a : {-0.9, -0.25, 0.0, 0.4, 0.99}) {
      double l = 0, r = 0;
      ASSERT_TRUE(pan_gains(1.0, law, a, l, r));
      EXPECT_NEAR(pan_from_gains(3 * l, 3 * r, law), a, 1e-9) << law << " " << a;
    }
  }
  pan_settings() = pan_settings_for_index(4);
  double l = 0, r = 0;
  pan_gains(1.0, 2, 0.5, l, r);
  EXPECT_NEAR(pan_from_gains(l, r), 0.5, 1e-9);
  pan_settings() = PanSettings{};
}

TEST(RevutilLevels, PanSettingsByMenuIndex) {
  EXPECT_EQ(pan_settings_for_index(1).law_type, 3);
  EXPECT_EQ(pan_settings_for_index(1).depth_db, -2.5);
  EXPECT_EQ(pan_settings_for_index(3).center_gain, 0.5956621435290105);
  EXPECT_EQ(pan_settings_for_index(4).law_type, 2);
  EXPECT_EQ(pan_settings_for_index(7).center_gain, 0.7079457843841379);
  EXPECT_EQ(pan_settings_for_index(0).depth_db, -3);
}

TEST(RevutilLevels, FadePower) {
  EXPECT_NEAR(fade_power(0.5, false, 1), 0.70710678, 1e-8);
  EXPECT_NEAR(fade_power(0.5, true, 1), 0.70710678, 1e-8);
  EXPECT_EQ(fade_power(0, true, 2), 0.0);   // cos 0 to any power is 1: 0
  EXPECT_NEAR(fade_power(-3, false, 1), 0.0, 1e-15);
  EXPECT_NEAR(fade_power(7, false, 1), 1.0, 1e-15);
  EXPECT_NEAR(fade_power(0.5, false, 2), std::sqrt(std::sqrt(0.5)), 1e-12);
}

TEST(RevutilLevels, FadeShapeParams) {
  struct Case {
    int slope, type, value, side;
    bool ok;
    bool power;
    int cls, val;
  } cases[] = {
      {2, 0, 8, 1, true, false, 0, 0},       // the dead zone
      {2, 0, -8, 1, true, false, 0, 0},
      {2, 0, 9, 1, true, false, 0, 9},
      {2, 1, -9, 0, true, false, 1, -9},
      {3, 1, -500, 1, true, false, 1, -500},  // slope none, below the dead zone
      {3, 2, 0, 1, false, false, 0, 0},       // a preset with slope none
      {2, 2, 4, 1, false, false, 0, 0},       // outside -3..3
      {2, 2, -3, 1, true, false, 3, -3},
      {1, 2, 3, 0, true, true, 3, 3},
      {1, 2, -2, 1, true, true, 0, -8000},
      {1, 2, -2, 0, true, true, 0, 8000},
      {1, 2, 0, 1, true, true, 0, 8000},
      {1, 2, -1, 1, true, true, 0, 0},
      {1, 2, 1, 1, false, true, 0, 0},        // an equal-power preset of 1
      {2, 2, 1, 1, true, false, 2, 1},
      {2, 3, 0, 1, false, false, 0, 0},       // a type above 2
      {2, -1, 0, 1, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    bool power = false;
    int cls = -7, val = -7;
    const bool ok = fade_shape_params(c.slope, c.type, c.value, c.side, power, cls, val);
    EXPECT_EQ(ok, c.ok) << c.slope << " " << c.type << " " << c.value;
    EXPECT_EQ(power, c.power) << c.slope << " " << c.type << " " << c.value;
    if (ok) {
      EXPECT_EQ(cls, c.cls) << c.slope << " " << c.type << " " << c.value;
      EXPECT_EQ(val, c.val) << c.slope << " " << c.type << " " << c.value;
    }
  }
}

}  // namespace
}  // namespace korrin::revutil
