// The take volume envelope: clip-gain points on the take's time line (clipped to the item, moved
// with stretch markers), the fader-travel points between them, and fades drawn with Pro Tools'
// curve; the real sessions' one-point clip-gain entries draw nothing.
#include "convert/ptx_revconv_takeenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "convert/ptx_revconv_gain.h"
#include "support/plain_sessions.h"
#include "support/support.h"
#include "write/ptx_revrpp_fade.h"

namespace korrin {
namespace {

constexpr double kRate = 48000;

RevClip with_points(std::vector<std::pair<uint32_t, double>> points, double length = 2.0) {
  RevClip c;
  c.length = length;
  for (const auto& [pos, db] : points) {
    ClipGainPoint p;
    p.position = pos;
    p.db = db;
    c.gain_line.push_back(p);
  }
  return c;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const char* const kHead =
    "      <VOLENV\n        ACT 1 -1\n        VIS 1 1 1\n        LANEHEIGHT 0 0\n        ARM 0\n"
    "        DEFSHAPE 0 -1 -1\n";

TEST(RevTakeEnvelope, GainPoints) {
  {
    SCOPED_TRACE("one point: nothing");
    RevCounts counts;
    std::string out;
    revconv::write_take_envelope(out, with_points({{0, -3}}), false, false, kRate, counts);
    EXPECT_EQ(out, "");
    EXPECT_EQ(counts.clip_gain_envelopes, 0u);
  }
  {
    SCOPED_TRACE("two points at 0 dB");
    RevCounts counts;
    std::string out;
    revconv::write_take_envelope(out, with_points({{0, 0}, {48000, 0}}), false, false, kRate, counts);
    EXPECT_EQ(out, std::string(kHead) + "        PT 0.0000000000 1.000000000 0\n        PT 1.0000000000 1.000000000 0\n      >\n");
    EXPECT_EQ(counts.clip_gain_envelopes, 1u);
    EXPECT_EQ(counts.clip_gain_ramps, 0u);
  }
  {
    SCOPED_TRACE("a ramp of 12 dB follows the fader");
    RevCounts counts;
    std::string out;
    revconv::write_take_envelope(out, with_points({{0, 0}, {48000, -12}}), false, false, kRate, counts);
    EXPECT_GT(counts.clip_gain_ramp_points, 0u);
    EXPECT_EQ(counts.clip_gain_ramps, 1u);
    EXPECT_EQ(count_of(out, "PT "), 2 + counts.clip_gain_ramp_points);
  }
}

// Points outside the item are cut at its edges, with the level between the points on each side.
TEST(RevTakeEnvelope, PointsClippedToTheItem) {
  RevCounts counts;
  RevClip c = with_points({{0, 0}, {96000, -6}, {192000, -6}}, 1.0);
  c.source_offset = 0.5;  // the item plays 0.5 s to 1.5 s of the source: points at -0.5, 1.5, 3.5
  const std::vector<std::pair<double, double>> points = revconv::take_gain_points(c, kRate, counts);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].first, 0);
  EXPECT_NEAR(points[0].second, revconv::gain_curve_between(0, -6, 0.25), 1e-12);
  EXPECT_EQ(points[1].first, 1.0);
  EXPECT_NEAR(points[1].second, revconv::gain_curve_between(0, -6, 0.75), 1e-12);
  EXPECT_LT(points[0].second, 0);
  EXPECT_GT(points[1].second, -6);
  // Only a point past the end whose previous point lies inside the item is cut at the end.
  c.source_offset = 1.0;
  EXPECT_EQ(revconv::take_gain_points(c, kRate, counts).size(), 2u);
  // The level curve between two levels, at its ends and at 36 dB or more.
  EXPECT_NEAR(revconv::gain_curve_between(0, -20, 0), 0, 1e-9);
  EXPECT_NEAR(revconv::gain_curve_between(0, -20, 1), -20, 1e-9);
  EXPECT_EQ(revconv::gain_curve_between(40, 40, 0.5), 36);
}

// With more than two stretch markers the points move with the markers, and the take runs at 1.
TEST(RevTakeEnvelope, PointsFollowStretchMarkers) {
  RevCounts counts;
  RevClip c = with_points({{24000, -1}, {72000, -2}}, 2.0);
  c.playrate = 0.5;
  c.stretch_markers = {{0, 0}, {1.0, 1.0}, {2.0, 1.5}};
  const std::vector<std::pair<double, double>> points = revconv::take_gain_points(c, kRate, counts);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_DOUBLE_EQ(points[0].first, 0.5);
  EXPECT_DOUBLE_EQ(points[1].first, 2.0);
  EXPECT_EQ(counts.clip_gain_warped, 1u);
}

// A fade-in drawn as the envelope on an item of 2 s with a 1 s fade: the first point at 0 with
// the fade's gain there, one point per distinct sample time.
TEST(RevTakeEnvelope, AFadeDrawnAsTheEnvelope) {
  RevCounts counts;
  RevClip c;
  c.length = 2.0;
  c.fade_in_length = 1.0;
  c.fade_in_params[0] = 2;
  c.fade_in_params[1] = 0;
  c.fade_in_params[2] = 9000;
  std::string out;
  revconv::write_take_envelope(out, c, true, false, kRate, counts);
  ASSERT_EQ(out.rfind(kHead, 0), 0u);
  char first[64];
  std::snprintf(first, sizeof first, "        PT 0.0000000000 %.9f 0\n", revrpp::fade_gain(2, 0, 9000, 1, 0));
  EXPECT_EQ(out.substr(std::string(kHead).size(), std::string(first).size()), first);
  // 0, the 128 further steps, 14 near the ends, a sample from each end, and the item's end.
  EXPECT_EQ(count_of(out, "PT "), 146u);
  EXPECT_NE(out.find("        PT 2.0000000000 1.000000000 0\n      >\n"), std::string::npos);
  EXPECT_EQ(counts.clip_gain_envelopes, 0u);  // no gain points
  // A fade-out drawn with a gain line: the gain is the fade's times the line's.
  RevClip g = with_points({{0, -6}, {96000, -6}}, 2.0);
  g.fade_out_length = 0.5;
  g.fade_out_params[0] = 1;
  out.clear();
  revconv::write_take_envelope(out, g, false, true, kRate, counts);
  EXPECT_NE(out.find("        PT 0.0000000000 0.501187234 0\n"), std::string::npos);
  EXPECT_NE(out.find("        PT 2.0000000000 0.000000000 0\n"), std::string::npos);
  EXPECT_EQ(counts.clip_gain_envelopes, 1u);
}

// GAM250's clip-gain entries hold one point each: no clip of the session draws a gain envelope.
TEST(RevTakeEnvelope, OnePointEntriesOfARealSessionDrawNothing) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string plain = testing::plain_fixture("GAM");
  RevClipGains gains;
  RevCounts counts;
  revconv::read_clip_gain(testing::data_of(plain), plain.size(), gains, counts);
  ASSERT_FALSE(gains.envelopes.empty());
  std::map<uint16_t, std::vector<RevClip>> kept;
  for (const auto& [name, env] : gains.envelopes) {
    RevClip c;
    c.name = name;
    c.length = 10;
    kept[0].push_back(c);
  }
  RevNotes notes;
  revconv::apply_clip_gain(kept, gains, counts, notes);
  std::string out;
  for (const RevClip& c : kept[0]) {
    EXPECT_EQ(c.gain_points.size(), 1u) << c.name;
    revconv::write_take_envelope(out, c, false, false, 44100, counts);
  }
  EXPECT_EQ(out, "");
  EXPECT_EQ(counts.clip_gain_envelopes, 0u);
}

}  // namespace
}  // namespace korrin
