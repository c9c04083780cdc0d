// The pan helpers: the law settings of each Pan Depth index, REAPER's own pan law, the balance law
// of the -2.5 and -4.5 dB depths mapped onto it, knob positions, solos and the dual-pan test.
#include "write/ptx_revutil_pan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_state.h"
#include "write/ptx_revutil_levels.h"

namespace korrin {
namespace {

TEST(RevPan, LawsAgreeWithTheLevelHelpers) {
  for (int index = -1; index <= 6; ++index) {
    const PanLawSettings law = revutil::pan_law_for_index(index);
    const revutil::PanSettings levels = revutil::pan_settings_for_index(index);
    EXPECT_EQ(law.centre_gain, levels.center_gain) << index;
    EXPECT_EQ(law.law_db, levels.depth_db) << index;
    EXPECT_EQ(law.law_kind, levels.law_type) << index;
  }
  // The reset law is -3 dB with the PANLAW gain the head expects.
  EXPECT_EQ(RevState{}.timeline.pan_law.centre_gain, 0.7071312007);
  EXPECT_EQ(RevState{}.timeline.pan_law.known, 0);
}

TEST(RevPan, ReaperPanGains) {
  // Constant power at -3 dB: the centre gain on both sides, the far side silent at the edges.
  const PanLawSettings three = revutil::pan_law_for_index(2);
  double l = 0, r = 0;
  EXPECT_EQ(revutil::reaper_pan_gains(three, 0, l, r), r);
  EXPECT_NEAR(l, three.centre_gain, 1e-12);
  EXPECT_NEAR(r, three.centre_gain, 1e-12);
  revutil::reaper_pan_gains(three, -1, l, r);
  EXPECT_NEAR(l, 1, 1e-12);
  EXPECT_NEAR(r, 0, 1e-12);
  // The sine form at -2.5 dB: the centre gain at the centre, 1 on the near side at the edge.
  const PanLawSettings sine = revutil::pan_law_for_index(1);
  revutil::reaper_pan_gains(sine, 0, l, r);
  EXPECT_NEAR(l, sine.centre_gain, 1e-12);
  EXPECT_NEAR(r, sine.centre_gain, 1e-12);
  revutil::reaper_pan_gains(sine, 1, l, r);
  EXPECT_NEAR(r, 1, 1e-12);
  // -6 dB is written without the clamp: the far side may go below 0 between the edges.
  const PanLawSettings six = revutil::pan_law_for_index(4);
  revutil::reaper_pan_gains(six, 0, l, r);
  EXPECT_NEAR(l, six.centre_gain, 1e-12);
}

TEST(RevPan, ProToolsBalanceOntoReapersLaw) {
  struct Case {
    int index;
    double pan;
    int mapped;
  };
  const std::vector<Case> cases = {{2, 0.5, 0}, {4, 0.5, 0},  {1, 0, 0},     {1, 1, 0},    {3, -1, 0},
                                   {3, 1.5, 0}, {1, 0.5, 1},  {1, -0.25, 1}, {3, 0.75, 1}, {3, -0.9, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " " << c.pan);
    const PanLawSettings law = revutil::pan_law_for_index(c.index);
    double pan = 9, gain = 9;
    EXPECT_EQ(revutil::pt_pan_to_reaper(law, c.pan, pan, gain), c.mapped);
    if (c.mapped == 0) {
      EXPECT_EQ(pan, c.pan);
      EXPECT_EQ(gain, 1.0);
      continue;
    }
    // REAPER at the written pan and gain plays Pro Tools' side gains.
    const double d = 4 * law.centre_gain - 1;
    const double pr = (c.pan + 1) / 2, pl = (1 - c.pan) / 2;
    const double g_right = (d - (d - 1) * pr) * pr, g_left = (d - (d - 1) * pl) * pl;
    double l = 0, r = 0;
    revutil::reaper_pan_gains(law, pan, l, r);
    EXPECT_NEAR(l * gain, g_left, 1e-9);
    EXPECT_NEAR(r * gain, g_right, 1e-9);
  }
}

// The forms without settings follow the law the project declares.
TEST(RevPan, TheDeclaredLawIsThePanSettings) {
  for (int index = 0; index <= 4; ++index) {
    revutil::pan_settings() = revutil::pan_settings_for_index(index);
    const PanLawSettings declared = revutil::declared_pan_law();
    const PanLawSettings law = revutil::pan_law_for_index(index);
    EXPECT_EQ(declared.centre_gain, law.centre_gain) << index;
    EXPECT_EQ(declared.law_kind, law.law_kind) << index;
    EXPECT_EQ(declared.balance_sine, law.balance_sine) << index;
    EXPECT_EQ(declared.balance_inverse, law.balance_inverse) << index;
    double a = 0, b = 0, c = 0, d = 0;
    revutil::pt_pan_to_reaper(0.4, a, b);
    revutil::pt_pan_to_reaper(law, 0.4, c, d);
    EXPECT_EQ(a, c) << index;
    EXPECT_EQ(b, d) << index;
  }
  revutil::pan_settings() = revutil::PanSettings{};
}

TEST(RevPan, KnobPositions) {
  EXPECT_EQ(revutil::pan_position(50, 0, false), 0.5);
  EXPECT_EQ(revutil::pan_position(-100, 100, true), 0.0);
  EXPECT_EQ(revutil::pan_position(-100, 40, true), -0.3);
  EXPECT_EQ(revutil::pan_position(150, 0, false), 1.0);
  EXPECT_EQ(revutil::pan_position(-100, -120, true), -1.0);
}

TEST(RevPan, SoloValues) {
  struct Case {
    int solo, muted;
    bool automated;
    int value;
    uint32_t silenced, kept_through_mute, kept;
  };
  const std::vector<Case> cases = {{0, 0, false, 0, 0, 0, 0}, {0, 1, false, 0, 0, 0, 0}, {2, 0, false, 2, 0, 0, 1},
                                   {2, 1, false, 0, 1, 0, 0}, {2, 1, true, 2, 0, 1, 1},  {2, 0, true, 2, 0, 0, 1}};
  for (const Case& c : cases) {
    RevCounts counts;
    EXPECT_EQ(revutil::solo_value(c.solo, c.muted, c.automated, counts), c.value);
    EXPECT_EQ(counts.solo_muted_tracks, c.silenced);
    EXPECT_EQ(counts.solo_muted_automated, c.kept_through_mute);
    EXPECT_EQ(counts.solos_kept, c.kept);
  }
}

TEST(RevPan, DualPan) {
  const ptxread::AutoLane points = [] {
    ptxread::AutoLane lane;
    lane.points = {{0, 1}};
    return lane;
  }();
  struct Case {
    uint8_t stereo;
    int32_t dual;
    bool left, right;
    bool needed;
  };
  const std::vector<Case> cases = {{1, 1, true, false, true},  {1, 1, false, true, true},  {1, 1, false, false, false},
                                   {0, 1, true, true, false},  {1, 0, true, true, false}};
  for (const Case& c : cases) {
    ptxread::TrackMix mix;
    mix.stereo = c.stereo;
    mix.dual_pan = c.dual;
    if (c.left) mix.pan_left_lane = points;
    if (c.right) mix.pan_right_lane = points;
    EXPECT_EQ(revutil::needs_dual_pan(mix), c.needed);
  }
}

}  // namespace
}  // namespace korrin
