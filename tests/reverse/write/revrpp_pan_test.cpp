// Pan laws and level matching: the session's law by pan depth, the REAPER pan and gain that
// reproduce a send, and a moving track pan turned into a receive's pan and gain lanes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "write/ptx_revrpp_pan.h"
#include "reverse/write/revrpp_test_support.h"
#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_levels.h"

namespace korrin::revrpp {
namespace {

using PanTest = revtest::WriterTest;

TEST_F(PanTest, SessionLawByDepth) {
  double l = 0, r = 0;
  revutil::pan_settings() = revutil::pan_settings_for_index(4);  // -6 dB, linear
  const double c6 = revutil::pan_settings().center_gain;
  pt_pan_law(0, l, r);
  EXPECT_DOUBLE_EQ(l, c6);
  EXPECT_DOUBLE_EQ(r, c6);
  pt_pan_law(-1, l, r);
  EXPECT_DOUBLE_EQ(l, 1);
  EXPECT_DOUBLE_EQ(r, 0);
  pt_pan_law(1.5, l, r);
  EXPECT_DOUBLE_EQ(l, 0);
  EXPECT_DOUBLE_EQ(r, 1);
  for (int index : {1, 3}) {  // -2.5 and -4.5 dB: the quadratic through the centre gain
    revutil::pan_settings() = revutil::pan_settings_for_index(index);
    const double c = revutil::pan_settings().center_gain;
    pt_pan_law(0, l, r);
    EXPECT_NEAR(l, c, 1e-15) << index;
    EXPECT_NEAR(r, c, 1e-15) << index;
    pt_pan_law(1, l, r);
    EXPECT_NEAR(l, 0, 1e-15) << index;
    EXPECT_NEAR(r, 1, 1e-15) << index;
  }
  revutil::pan_settings() = revutil::pan_settings_for_index(2);  // -3 dB: constant power
  pt_pan_law(0, l, r);
  EXPECT_NEAR(l, 0.7071312006813011, 1e-12);
  EXPECT_NEAR(r, l, 1e-15);
}

TEST_F(PanTest, StaticSendsAreReproduced) {
  for (int index : {1, 2, 3, 4, 0}) {
    revutil::pan_settings() = revutil::pan_settings_for_index(index);
    for (double x : {-1.0, -0.6, -0.2, 0.0, 0.35, 0.8, 1.0}) {
      double pan = 9, gain = 9;
      ASSERT_TRUE(pan_from_levels(1, 1, x, pan, gain)) << index << " " << x;
      EXPECT_LE(pan_law_error_db(1, 1, pan, gain, x), 0.01) << index << " " << x;
      EXPECT_GE(pan, -1);
      EXPECT_LE(pan, 1);
      double scale_pan = 0, scale_gain = 0;
      pan_gain_scale(x, scale_pan, scale_gain);
      EXPECT_NEAR(scale_pan, pan, 1e-9) << index << " " << x;
      EXPECT_NEAR(scale_gain, gain, 1e-9) << index << " " << x;
    }
  }
  double pan = 0, gain = 0;
  EXPECT_FALSE(pan_from_levels(1e-13, 1, 0, pan, gain));  // a silent left side the law feeds
  EXPECT_FALSE(pan_from_levels(1, 0, 0.5, pan, gain));
  // A send hard right with no left level still matches through the right side.
  EXPECT_TRUE(pan_from_levels(0, 0.5, 1, pan, gain));
  EXPECT_NEAR(pan, 1, 1e-9);
  EXPECT_NEAR(gain, 2, 1e-9);
}

TEST_F(PanTest, ErrorCountsOnlyAudibleSides) {
  revutil::pan_settings() = revutil::pan_settings_for_index(2);
  // Hard left: the right side of the session law is silent and does not count.
  double pan = 0, gain = 0;
  ASSERT_TRUE(pan_from_levels(1, 1, -1, pan, gain));
  EXPECT_LE(pan_law_error_db(1, 1, pan, gain, -1), 1e-9);
  // 6 dB too loud.
  EXPECT_NEAR(pan_law_error_db(1, 1, pan, gain * 2, -1), 20 * std::log10(2.0), 1e-9);
}

ptxread::AutoLane pan_lane(std::vector<ptxread::AutoPoint> points, double initial) {
  ptxread::AutoLane lane;
  lane.points = std::move(points);
  lane.initial = initial;
  return lane;
}

TEST_F(PanTest, MovingPanBecomesReceiveLanes) {
  revutil::pan_settings() = revutil::pan_settings_for_index(2);
  // A track panned hard to one side starves a centred send's other side: no match exists.
  ReceiveRec starved;
  double worst = 0;
  EXPECT_FALSE(pan_lane_to_gains(pan_lane({{48000, -100}}, 0), 0, starved, worst));
  const auto lane = pan_lane({{48000, -90}, {96000, 90}, {144000, 90}, {192000, 0}}, 0);
  ReceiveRec rec;
  ASSERT_TRUE(pan_lane_to_gains(lane, 0, rec, worst));
  ASSERT_EQ(rec.pan_points.size(), rec.gain_points.size());
  EXPECT_GT(rec.pan_points.size(), 5u);  // the full swing is subdivided
  EXPECT_LE(worst, 0.005);
  EXPECT_EQ(rec.pan_points.front().first, 0);
  EXPECT_EQ(rec.pan_points.back().first, 4);
  // The point pair of one position (100 held from 2 s to 3 s) gets nothing between them.
  for (const auto& p : rec.pan_points) EXPECT_FALSE(p.first > 2 + 1e-12 && p.first < 3 - 1e-12);
  // Times rise; a pan of 0 is written 0, not -0.
  for (std::size_t i = 1; i < rec.pan_points.size(); ++i) {
    EXPECT_GE(rec.pan_points[i].first, rec.pan_points[i - 1].first);
  }
  for (const auto& p : rec.pan_points) {
    if (p.second == 0) {
      EXPECT_FALSE(std::signbit(p.second));
    }
  }
  // Each written point reproduces the track's pan at its time (the REAPER pan is negated).
  for (std::size_t i = 0; i < rec.pan_points.size(); ++i) {
    const double t = rec.pan_points[i].first;
    double position = 0;
    if (t <= 1) {
      position = -0.9 * t;  // 0 at 0 s to -0.9 at 1 s
    } else if (t <= 2) {
      position = -0.9 + 1.8 * (t - 1);
    } else if (t <= 3) {
      position = 0.9;
    } else {
      position = 0.9 * (1 - (t - 3));
    }
    double l = 0, r = 0;
    revutil::pan_gains(revutil::pan_settings().center_gain, 0, position, l, r);
    EXPECT_LE(pan_law_error_db(l, r, -rec.pan_points[i].second, rec.gain_points[i].second, 0),
              0.005)
        << t;
  }
}

TEST_F(PanTest, RefinementLimits) {
  revutil::pan_settings() = revutil::pan_settings_for_index(2);
  PanPoint p{0, -1, 0, 0}, q{10, 1, 0, 0};  // pans and gains far from right: large errors
  std::vector<PanPoint> out;
  double worst = 0;
  EXPECT_FALSE(refine_pan_segment(p, q, 0, 16, out, worst));  // no halving left
  out.assign(200001, PanPoint{});
  EXPECT_FALSE(refine_pan_segment(p, q, 0, 0, out, worst));  // past the point budget
  out.clear();
  PanPoint near{1.0 / 48000, 1, 0, 0};  // closer than two sample periods: taken as it is
  EXPECT_TRUE(refine_pan_segment(p, near, 0, 0, out, worst));
  EXPECT_EQ(out.size(), 1u);
}

TEST_F(PanTest, ConversionThatWouldPassTheBudgetFails) {
  revutil::pan_settings() = revutil::pan_settings_for_index(2);
  std::vector<ptxread::AutoPoint> points;
  for (int i = 1; i <= 20000; ++i) points.push_back({i * 48000.0, i % 2 ? -100.0 : 100.0});
  ReceiveRec rec;
  rec.pan_points = {{0, 0.5}};
  double worst = 0;
  EXPECT_FALSE(pan_lane_to_gains(pan_lane(points, 100), 0, rec, worst));
  EXPECT_EQ(rec.pan_points.size(), 1u);  // left as it was: nothing is written
}

// Growth of the pan conversion with the lane's size, up to the point budget.
TEST_F(PanTest, PanConversionGrowsLinearly) {
  revutil::pan_settings() = revutil::pan_settings_for_index(2);
  double per_point[3] = {};
  std::size_t outputs[3] = {};
  const int sizes[3] = {100, 1000, 10000};
  for (int s = 0; s < 3; ++s) {
    std::vector<ptxread::AutoPoint> points;
    for (int i = 1; i <= sizes[s]; ++i) points.push_back({i * 4800.0, i % 2 ? -10.0 : 10.0});
    ReceiveRec rec;
    double worst = 0;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(pan_lane_to_gains(pan_lane(points, 10), 0.2, rec, worst)) << sizes[s];
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    per_point[s] = seconds / sizes[s];
    outputs[s] = rec.pan_points.size();
    std::printf("pan_lane_to_gains %d points: %zu written, %.4f s\n", sizes[s], outputs[s], seconds);
  }
  // The written points grow in proportion; the time a point stays within a wide margin.
  EXPECT_NEAR(static_cast<double>(outputs[2]) / outputs[1], 10.0, 0.5);
  EXPECT_LT(per_point[2], per_point[0] * 5 + 1e-5);
}

}  // namespace
}  // namespace korrin::revrpp
