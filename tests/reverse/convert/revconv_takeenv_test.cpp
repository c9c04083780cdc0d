// The take volume envelope: clip-gain points on the take's time line (clipped to the item, moved
// with stretch markers), the fader-travel points between them, and fades drawn with Pro Tools'
// curve; the real sessions' one-point clip-gain entries draw nothing.
#include "convert/ptx_revconv_takeenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/ptx_revconv_gain.h"
#include "rev_run.h"
#include "support/media_tools.h"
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

// The take's own volume: a fixed clip gain is it; a gain line plays through the envelope, so its
// first point is not the take's volume too (only a clip group's gain stays); a line lying wholly
// before or after the item gives its level there.
TEST(RevTakeEnvelope, TheTakesVolumeBesideAGainLine) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, double>> line;  // source samples, dB
    double gain_db;        // the clip gain value (with a group's gain added)
    double source_offset;  // seconds
    bool written;
    double volume_db;
  };
  const std::vector<Case> cases = {
      {"a fixed gain", {}, -3.5, 0, true, -3.5},
      {"a fade drawn from -144 dB", {{0, -144}, {4800, 0}, {48000, 0}}, -144, 0, false, 0},
      {"a line of -6 dB", {{0, -6}, {48000, -6}}, -6, 0, false, 0},
      {"a line in a group of +3 dB", {{0, -6}, {48000, -6}}, -3, 0, true, 3},
      {"a line before the item", {{0, -6}, {4800, -9}}, -6, 1.0, true, -9},
      {"a line after the item", {{96000, -2}, {120000, -9}}, -2, 0, true, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RevClip clip = with_points(c.line, 1.0);
    clip.has_gain = 1;
    clip.gain_db = c.gain_db;
    clip.source_offset = c.source_offset;
    double db = 99;
    EXPECT_EQ(revconv::take_volume_db(clip, kRate, db), c.written);
    EXPECT_NEAR(db, c.volume_db, 1e-9);
  }
  RevClip none;
  double db = 99;
  EXPECT_FALSE(revconv::take_volume_db(none, kRate, db));
}

class RevTakeEnvelopeRoundTrip : public revtest::RevTest {
 protected:
  testing::TempDir work_;
};

// An item whose fades faltrix draws into its clip gain line (shapes Pro Tools holds no fade of)
// comes back from morvent at its own volume: no take volume of the line's first point (-144 dB,
// silence) under the envelope, which plays the fades and the item's -6 dB between them.
TEST_F(RevTakeEnvelopeRoundTrip, AnItemWithDrawnFadesComesBackAtItsOwnVolume) {
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (work_.path() / "m.wav").string(), "synth", "1", "sine", "440"}));
  const std::string back = through_both(
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n"
      "  <TRACK\n    NAME \"A\"\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
      "      FADEIN 5 0.1 0 5 0 0 0\n      FADEOUT 5 0.2 0 5 0 0 0\n      VOLPAN 0.5 0 1 -1\n"
      "      <SOURCE WAVE\n        FILE \"m.wav\"\n      >\n    >\n  >\n>\n",
      work_.path());
  const std::size_t item = back.find("    <ITEM\n");
  ASSERT_NE(item, std::string::npos) << back;
  const std::string text = back.substr(item, back.find("\n    >\n", item) - item);
  // The item's own VOLPAN line (its take's volume), if any, holds 0 dB.
  const std::size_t volpan = text.find("\n      VOLPAN ");
  if (volpan != std::string::npos) {
    EXPECT_EQ(text.substr(volpan + 14, 12), "1.000000000 ") << text;
  }
  // The envelope: silence at the ends, the item's gain (0.5) in its middle.
  const std::size_t env = text.find("<VOLENV");
  ASSERT_NE(env, std::string::npos) << text;
  std::vector<std::pair<double, double>> points;
  for (std::size_t at = text.find("PT ", env); at != std::string::npos; at = text.find("PT ", at + 1)) {
    double t = 0, v = 0;
    if (std::sscanf(text.c_str() + at, "PT %lf %lf", &t, &v) == 2) points.emplace_back(t, v);
  }
  ASSERT_GE(points.size(), 4u) << text;
  EXPECT_LT(points.front().second, 1e-6);
  EXPECT_LT(points.back().second, 1e-6);
  for (const auto& [t, v] : points)
    if (t >= 0.1 && t <= 0.8) {
      EXPECT_NEAR(v, 0.5, 0.005) << "at " << t;
    }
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
