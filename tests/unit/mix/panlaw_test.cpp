// The fader scale, the knob and level that play two side gains, the stereo pan matrix and the
// texts in which notes quote levels and pan laws.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mix/ptx_panlaw.h"

namespace korrin {
namespace {

TEST(panlaw, fader_gain_table) {
  const auto& t = fader_gain_table();
  EXPECT_EQ(t[0], 0.0);
  EXPECT_EQ(t[1], 2.49604829e-10);
  EXPECT_EQ(t[1000], 0.280904225);
  EXPECT_EQ(t[2000], 4.0);
  for (std::size_t i = 1; i < t.size(); ++i) ASSERT_GT(t[i], t[i - 1]) << i;
}

TEST(panlaw, gain_to_fader_pos) {
  EXPECT_NEAR(gain_to_fader_pos(1.0), 716.22, 0.01);
  EXPECT_EQ(gain_to_fader_pos(4.0), 1001.05435);
  EXPECT_EQ(gain_to_fader_pos(9.0), 1001.05435);
  EXPECT_EQ(gain_to_fader_pos(std::nan("")), 1001.05435);
  EXPECT_EQ(gain_to_fader_pos(0), 0);
  EXPECT_EQ(gain_to_fader_pos(-1), 0);
  // Between two entries the position is interpolated, so it rises with the gain.
  EXPECT_LT(gain_to_fader_pos(0.5), gain_to_fader_pos(0.5000001));
}

TEST(panlaw, fader_levels_and_their_texts) {
  struct Level {
    double gain;
    std::int32_t level;
    const char* text;
  };
  const Level levels[] = {
      {1.0, 0, "+0.0 dB"},          {kFaderReferenceGain, 0, "+0.0 dB"},
      {0.5, -60, "-6.0 dB"},        {4.0, 120, "+12.0 dB"},
      {4.5, 120, "+12.0 dB"},       {1e300, 120, "+12.0 dB"},
      {0.0, -1440, "-inf"},         {1e-7, -1440, "-inf"},
      {1e-6, -1200, "-120.0 dB"},   {9e-7, -1440, "-inf"},
      {std::nan(""), -1440, "-inf"}, {0.6683439, -35, "-3.5 dB"},
  };
  for (const Level& l : levels) {
    SCOPED_TRACE(l.gain);
    EXPECT_EQ(fader_level(l.gain), l.level);
    EXPECT_EQ(level_text(fader_level(l.gain)), l.text);
  }
}

TEST(panlaw, texts) {
  EXPECT_EQ(db_text(0), "-inf dB");
  EXPECT_EQ(db_text(-1), "-inf dB");
  EXPECT_EQ(db_text(0.5), "-6.02 dB");
  EXPECT_EQ(db_text(2), "+6.02 dB");
  EXPECT_EQ(signed_text(1.5, 1), "+1.5");
  EXPECT_EQ(signed_text(-0.0, 2), "-0.00");
  EXPECT_EQ(signed_text(std::nan(""), 1), "+nan");
  EXPECT_EQ(signed_text(2.5, 0), "+2");  // half to even
  EXPECT_EQ(pan_law_note({0.5, 2}), "-6.02 dB at the center, PANLAWFLAGS 2");
  EXPECT_EQ(pan_law_note({0, 0}), "none at the center, PANLAWFLAGS 0");
  EXPECT_EQ(pan_law_note({1.0, 0xffffffffu}), "+0.00 dB at the center, PANLAWFLAGS -1");
}

TEST(panlaw, pan_from_gains) {
  KnobLevel k = pan_from_gains(1, 0);
  EXPECT_EQ(k.knob, -100);
  EXPECT_EQ(k.level, 1 / kFaderReferenceGain);
  EXPECT_EQ(k.mismatch_db, 0);
  k = pan_from_gains(0, 1);
  EXPECT_EQ(k.knob, 100);
  EXPECT_EQ(k.level, 1 / kFaderReferenceGain);
  k = pan_from_gains(1, 1e-6);  // both sides present: never hard panned
  EXPECT_EQ(k.knob, -99);
  k = pan_from_gains(0.7071067811865476, 0.7071067811865476);
  EXPECT_EQ(k.knob, 0);
  EXPECT_NEAR(k.level, 1.0, 1e-4);
  EXPECT_NEAR(k.mismatch_db, 0, 1e-9);
  // The linear law's gains at pan 0.3 sit at knob 37.
  k = pan_from_gains(0.35, 0.65);
  EXPECT_EQ(k.knob, 37);
  // Two sides that one knob cannot serve show their mismatch.
  k = pan_from_gains(1, 1);
  EXPECT_EQ(k.knob, 0);
  EXPECT_NEAR(k.level, std::sqrt(2.0) / kFaderReferenceGain, 1e-9);
}

TEST(panlaw, stereo_pan_matrix) {
  std::array<double, 4> g{};
  // Centred at full width: each channel to its own side.
  ASSERT_TRUE(stereo_pan_matrix(1.0, 0, 1, 3, g));
  EXPECT_EQ(g, (std::array<double, 4>{1, 0, 0, 1}));
  // A law above 0 dB, flags above 8, mode 1 at 0 dB, and no law: no rule.
  EXPECT_FALSE(stereo_pan_matrix(1.5, 0, 1, 0, g));
  EXPECT_FALSE(stereo_pan_matrix(0.7071, 0, 1, 9, g));
  EXPECT_FALSE(stereo_pan_matrix(1.0, 0, 1, 1, g));
  EXPECT_FALSE(stereo_pan_matrix(0, 0, 1, 0, g));
  // Width 0 folds both channels to the middle: each output gets half of each channel.
  ASSERT_TRUE(stereo_pan_matrix(1.0, 0, 0, 3, g));
  EXPECT_EQ(g, (std::array<double, 4>{0.5, 0.5, 0.5, 0.5}));
  // Panned right under the 0 dB balance in mode 3: the left channel moves half its share.
  ASSERT_TRUE(stereo_pan_matrix(1.0, 0.5, 1, 3, g));
  EXPECT_DOUBLE_EQ(g[0], 0.5);
  EXPECT_DOUBLE_EQ(g[1], 0.25);
  EXPECT_DOUBLE_EQ(g[2], 0);
  EXPECT_DOUBLE_EQ(g[3], 0.75);
}

}  // namespace
}  // namespace korrin
