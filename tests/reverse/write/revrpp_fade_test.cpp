// Fade gain: Pro Tools' fade shapes drawn as gains between 0 and 1.
#include <gtest/gtest.h>

#include <cmath>

#include "write/ptx_revrpp_fade.h"

namespace korrin::revrpp {
namespace {

constexpr int kIn = 1, kOut = 0;
constexpr int kPower = 1, kGain = 2, kNone = 3;
constexpr int kStandard = 0, kSCurve = 1, kPreset = 2;

TEST(FadeGain, LinearAndDeadZone) {
  EXPECT_DOUBLE_EQ(fade_gain(kGain, kStandard, 0, kIn, 0.25), 0.25);
  EXPECT_DOUBLE_EQ(fade_gain(kGain, kStandard, 0, kOut, 0.25), 0.75);
  EXPECT_DOUBLE_EQ(fade_gain(kGain, kStandard, 8, kIn, 0.25), 0.25);   // 8 counts as 0
  EXPECT_DOUBLE_EQ(fade_gain(kGain, kSCurve, -8, kIn, 0.25), 0.25);
  EXPECT_NE(fade_gain(kGain, kStandard, 9, kIn, 0.25), 0.25);           // 9 does not
  EXPECT_NEAR(fade_gain(kGain, kStandard, 9, kIn, 0.25), std::pow(0.25, 1 + 9 * 3.0 / 4096), 1e-15);
  // Held to 0..1.
  EXPECT_DOUBLE_EQ(fade_gain(kGain, kStandard, 500, kIn, -2), fade_gain(kGain, kStandard, 500, kIn, 0));
  EXPECT_DOUBLE_EQ(fade_gain(kGain, kStandard, 500, kIn, 3), 1.0);
  EXPECT_DOUBLE_EQ(fade_gain(kGain, kStandard, 500, kOut, 3), 0.0);
}

TEST(FadeGain, RealSessionShapes) {
  // GAM250's S-curve fade-in (10349) and standard fade-out (-8908), equal gain.
  EXPECT_NEAR(fade_gain(kGain, kSCurve, 10349, kIn, 0.25), 0.0013067, 5e-8);
  EXPECT_NEAR(fade_gain(kGain, kSCurve, 10349, kIn, 0.5), 0.5, 1e-12);
  EXPECT_NEAR(fade_gain(kGain, kStandard, -8908, kOut, 0.5), 0.0054316, 5e-8);
}

TEST(FadeGain, PresetsAndSteps) {
  for (double t : {0.001, 0.5, 1.0}) {
    EXPECT_EQ(fade_gain(kGain, kPreset, -3, kIn, t), 1.0) << t;
    EXPECT_EQ(fade_gain(kGain, kPreset, 3, kIn, t), t >= 1 ? 1.0 : 0.0) << t;
  }
  EXPECT_EQ(fade_gain(kGain, kPreset, -3, kIn, 0), 0.0);
  // A fade-out's step mirrors it.
  EXPECT_EQ(fade_gain(kGain, kPreset, -3, kOut, 0.5), 1.0);
  EXPECT_EQ(fade_gain(kGain, kPreset, -3, kOut, 1), 0.0);
  // Equal-gain presets: 1 and the others by their exponents.
  EXPECT_NEAR(fade_gain(kGain, kPreset, 1, kIn, 0.5), std::pow(0.5, 1.7676), 1e-15);
  EXPECT_NEAR(fade_gain(kGain, kPreset, -2, kIn, 0.5), 1 - std::pow(0.5, 3.2069), 1e-15);
  EXPECT_DOUBLE_EQ(fade_gain(kGain, kPreset, 0, kIn, 0.3), 0.3);
  // Shapes that cannot be drawn give the linear fade.
  EXPECT_DOUBLE_EQ(fade_gain(kNone, kPreset, 1, kIn, 0.3), 0.3);
  EXPECT_DOUBLE_EQ(fade_gain(kPower, kPreset, 1, kIn, 0.3), 0.3);
  EXPECT_DOUBLE_EQ(fade_gain(kPower, kPreset, 2, kOut, 0.3), 0.7);
  EXPECT_DOUBLE_EQ(fade_gain(kGain, 4, 0, kIn, 0.3), 0.3);
}

TEST(FadeGain, EqualPowerShapes) {
  // Standard 0: the quarter sine both ways.
  EXPECT_NEAR(fade_gain(kPower, kStandard, 0, kIn, 0.5), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(fade_gain(kPower, kStandard, 0, kOut, 0.5), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(fade_gain(kPower, kStandard, 0, kIn, 0.2), std::sin(0.2 * M_PI / 2), 1e-12);
  EXPECT_NEAR(fade_gain(kPower, kStandard, 0, kOut, 0.2), std::sin(0.8 * M_PI / 2), 1e-12);
  // An equal-power preset of -1 is the plain equal-power curve.
  EXPECT_NEAR(fade_gain(kPower, kPreset, -1, kIn, 0.2), std::sin(0.2 * M_PI / 2), 1e-12);
  // Every shape rises from 0 to 1 for a fade-in and falls for a fade-out.
  const int shapes[][3] = {{kPower, kSCurve, 4000}, {kPower, kSCurve, -4000},
                           {kPower, kStandard, 20000}, {kPower, kStandard, -20000},
                           {kGain, kSCurve, -3000}, {kGain, kStandard, 32767}};
  for (const auto& s : shapes) {
    double before_in = -1, before_out = 2;
    for (int i = 0; i <= 100; ++i) {
      const double t = i / 100.0;
      const double in = fade_gain(s[0], s[1], s[2], kIn, t);
      const double out = fade_gain(s[0], s[1], s[2], kOut, t);
      EXPECT_GE(in, before_in - 1e-12) << s[1] << " " << s[2] << " " << t;
      EXPECT_LE(out, before_out + 1e-12) << s[1] << " " << s[2] << " " << t;
      EXPECT_GE(in, 0);
      EXPECT_LE(in, 1);
      before_in = in;
      before_out = out;
    }
    // (cos(pi/2) is not exactly 0: the ends are met within 1e-7.)
    EXPECT_NEAR(fade_gain(s[0], s[1], s[2], kIn, 0), 0, 1e-7);
    EXPECT_NEAR(fade_gain(s[0], s[1], s[2], kIn, 1), 1, 1e-7);
    EXPECT_NEAR(fade_gain(s[0], s[1], s[2], kOut, 0), 1, 1e-7);
    EXPECT_NEAR(fade_gain(s[0], s[1], s[2], kOut, 1), 0, 1e-7);
  }
}

}  // namespace
}  // namespace korrin::revrpp
