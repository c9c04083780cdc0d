// The envelope writers: the block layout, the value mappings, the extra points along Pro Tools'
// fader travel, the middle-model sub-blocks, and the point-list helpers.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "write/ptx_revrpp_envelope.h"
#include "reverse/write/revrpp_test_support.h"
#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_levels.h"

namespace korrin::revrpp {
namespace {

using ptxread::AutoLane;
using ptxread::AutoPoint;

using revtest::pt_lines;

AutoLane volume_lane(std::vector<AutoPoint> points, double initial = 0) {
  AutoLane lane;
  lane.points = std::move(points);
  lane.initial = initial;
  return lane;
}

using EnvelopeTest = revtest::WriterTest;

TEST_F(EnvelopeTest, EmptyLaneWrittenOnlyWhenAsked) {
  std::string out;
  EXPECT_EQ(write_envelope(out, "VOLENV2", AutoLane{}, kVolume, "    ", false), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(write_envelope(out, "VOLENV2", AutoLane{}, kVolume, "    ", true), 0);
  EXPECT_EQ(out,
            "    <VOLENV2\n"
            "      ACT 1 -1\n"
            "      VIS 1 1 1\n"
            "      LANEHEIGHT 0 0\n"
            "      ARM 0\n"
            "      DEFSHAPE 0 -1 -1\n"
            "      PT 0.0000000000 1.000000000 0\n"
            "    >\n");
}

TEST_F(EnvelopeTest, ValueMappingsByKind) {
  AutoLane mute = volume_lane({{48000, 1}, {96000, 0}}, 0);
  std::string out;
  EXPECT_EQ(write_envelope(out, "MUTEENV", mute, kMute, "    ", false), 2);
  EXPECT_NE(out.find("      DEFSHAPE 1 -1 -1\n"), std::string::npos);
  EXPECT_NE(out.find("      PT 0.0000000000 1.000000000 1\n"
                     "      PT 1.0000000000 0.000000000 1\n"
                     "      PT 2.0000000000 1.000000000 1\n"),
            std::string::npos);
  AutoLane pan = volume_lane({{48000, 0}, {96000, 50}}, -100);
  out.clear();
  write_envelope(out, "PANENV2", pan, kPan, "    ", false);
  EXPECT_NE(out.find("      PT 0.0000000000 1.000000000 0\n"
                     "      PT 1.0000000000 0.000000000 0\n"  // 0 is written 0, never -0
                     "      PT 2.0000000000 -0.500000000 0\n"),
            std::string::npos)
      << out;
  // Volume: tenths of a dB to gain; a -6 dB point.
  AutoLane vol = volume_lane({{24000, -60}});
  out.clear();
  write_envelope(out, "VOLENV2", vol, kVolume, "  ", false);
  const auto pts = pt_lines(out);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_NEAR(pts[1].value, std::pow(10, -6.0 / 20), 1e-9);
  EXPECT_EQ(out.rfind("  >\n"), out.size() - 4);
}

TEST_F(EnvelopeTest, ActArmAndScales) {
  WriterState& st = writer();
  st.envelope_active = 0;
  st.envelope_arm = true;
  st.volume_scale = 0.5;
  AutoLane lane = volume_lane({{48000, 0}});
  std::string a, b, c;
  write_envelope(a, "VOLENV2", lane, kVolume, "    ", false);
  write_envelope(b, "VOLENV3", lane, kVolume, "    ", false);
  EXPECT_NE(a.find("      ACT 0 -1\n"), std::string::npos);
  EXPECT_NE(a.find("      ARM 1\n"), std::string::npos);
  EXPECT_NE(b.find("      ARM 0\n"), std::string::npos);
  EXPECT_NEAR(pt_lines(a)[1].value, 0.5, 1e-12);  // the volume scale on VOLENV2 only
  EXPECT_NEAR(pt_lines(b)[1].value, 1.0, 1e-12);
  st.volume_scale = 1;
  st.aux_volume_scale = 2;
  write_envelope(c, "AUXVOLENV 3", lane, kVolume, "    ", false);
  EXPECT_NEAR(pt_lines(c)[0].value, 2.0, 1e-12);
  EXPECT_NEAR(pt_lines(c)[1].value, 2.0, 1e-12);
}

TEST_F(EnvelopeTest, RampsPastOnePointFiveDbGetTravelPoints) {
  struct Case {
    double from, to;
    std::size_t extra;
  } cases[] = {
      {-100, -115, 0},   // exactly 1.5 dB
      {-100, -116, 1},   // 1.6 dB: one step on curve A's 0..-20 segment
      {0, -400, 27},     // past the -20 dB breakpoint: 13 + 14 candidates
      {-400, 0, 27},     // and back up
      {120, 140, 1},     // above +12 dB: the position goes on at 1/10.488 a dB
  };
  for (const Case& c : cases) {
    reset_writer();
    AutoLane lane = volume_lane({{0, c.from}, {48000, c.to}});
    std::string out;
    EXPECT_EQ(write_envelope(out, "VOLENV2", lane, kVolume, "    ", false), 2);
    const auto pts = pt_lines(out);
    ASSERT_EQ(pts.size(), 3 + c.extra) << c.from << " " << c.to;
    EXPECT_EQ(writer().travel_points, static_cast<long>(c.extra));
    EXPECT_EQ(writer().travel_ramps, c.extra > 0 ? 1 : 0);
    for (std::size_t i = 2; i + 1 < pts.size(); ++i) {
      EXPECT_GT(pts[i].time, pts[i - 1].time);
      EXPECT_EQ(pts[i].shape, 0);
    }
  }
}

TEST_F(EnvelopeTest, TravelPointsFollowTheFaderCurve) {
  AutoLane lane = volume_lane({{0, 0}, {48000, -400}});
  std::string out;
  write_envelope(out, "VOLENV2", lane, kVolume, "    ", false);
  const auto pts = pt_lines(out);
  ASSERT_EQ(pts.size(), 30u);
  const double g = revutil::db_to_curve_a(0), h = revutil::db_to_curve_a(-40);
  // Each extra point lies on the fader's straight travel: its time's fraction of the ramp gives
  // the position, whose dB is the point's level (to the 9 digits written).
  for (std::size_t i = 2; i + 1 < pts.size(); ++i) {
    const double fraction = pts[i].time;  // the ramp lasts one second
    const double db = revutil::curve_a_to_db(g + (h - g) * fraction);
    EXPECT_NEAR(20 * std::log10(pts[i].value), db, 1e-6) << i;
  }
  // The -20 dB breakpoint is one of them, the first pair's steps start at 1.
  const double at = (revutil::db_to_curve_a(-20) - g) / (h - g);
  bool found = false;
  for (const auto& p : pts) found = found || std::fabs(p.time - at) < 1e-9;
  EXPECT_TRUE(found);
  EXPECT_NEAR(pts[2].time, (2.3063 - g) / 14 / (h - g), 1e-9);
}

TEST_F(EnvelopeTest, TravelPointsWithinASamplePeriodAreDropped) {
  // 20 samples for 27 candidates: each written point is at least one sample period after the
  // one before it and before the breakpoint.
  AutoLane lane = volume_lane({{1000, 0}, {1020, -400}});
  std::string out;
  write_envelope(out, "VOLENV2", lane, kVolume, "    ", false);
  const auto pts = pt_lines(out);
  const double period = 1.0 / 48000;
  ASSERT_GT(pts.size(), 3u);
  EXPECT_LT(pts.size(), 3u + 27u);
  for (std::size_t i = 2; i + 1 < pts.size(); ++i) {
    EXPECT_GE(pts[i].time - pts[i - 1].time, period * (1 - 1e-6)) << i;
  }
  EXPECT_GE(pts.back().time - pts[pts.size() - 2].time, period * (1 - 1e-6));
  EXPECT_EQ(writer().travel_points, static_cast<long>(pts.size() - 3));
  // Points one sample apart leave no room at all.
  reset_writer();
  out.clear();
  lane = volume_lane({{1000, 0}, {1001, -400}});
  write_envelope(out, "VOLENV2", lane, kVolume, "    ", false);
  EXPECT_EQ(pt_lines(out).size(), 3u);
  EXPECT_EQ(writer().travel_ramps, 0);
}

TEST_F(EnvelopeTest, TickLanesAtTheSessionTempo) {
  revutil::time_base().tempo = 141.3001179245283;
  AutoLane lane = volume_lane({{960000, -30}});
  lane.ticks = 1;
  std::string out;
  write_envelope(out, "MUTEENV", lane, kMute, "    ", false);
  EXPECT_NE(out.find("      PT 0.4246280957 1.000000000 1\n"), std::string::npos) << out;
}

TEST_F(EnvelopeTest, MiddleModelSubBlocks) {
  writer().model_output = true;
  AutoLane lane = volume_lane({{48000, -35}, {96000, -12}}, -60);
  lane.base = 7;
  std::string vol, trim, master, mute;
  write_envelope(vol, "VOLENV2", lane, kVolume, "    ", false);
  EXPECT_NE(vol.find("      <PROTOOLS\n"
                     "        VOLUME_LANE unit=samples base=7 points=2 initial_tenths_db=-60 "
                     "travel=pt_fader\n"
                     "        VOLUME_POINT position=48000 tenths_db=-35\n"
                     "        VOLUME_POINT position=96000 tenths_db=-12\n"
                     "      >\n"
                     "    >\n"),
            std::string::npos)
      << vol;
  write_envelope(trim, "VOLENV3", lane, kVolume, "    ", false);
  EXPECT_NE(trim.find("        TRIM_LANE unit=samples base=7 points=2 initial_tenths_db=-60\n"
                      "        TRIM_POINT position=48000 tenths_db=-35\n"),
            std::string::npos)
      << trim;
  lane.ticks = 1;
  write_envelope(master, "MASTERVOLENV2", lane, kVolume, "  ", false);
  EXPECT_NE(master.find("    <PROTOOLS\n      VOLUME_LANE unit=ticks base=7 points=2 "
                        "initial_tenths_db=-60 travel=pt_fader\n"),
            std::string::npos)
      << master;
  write_envelope(mute, "MUTEENV", lane, kMute, "    ", false);
  EXPECT_EQ(mute.find("PROTOOLS"), std::string::npos);
  // The receive's short form.
  std::string shortform;
  writer().receive_short_form = true;
  writer().receive_initial_tenths = -123;
  write_envelope(shortform, "AUXVOLENV 2", lane, kVolume, "    ", false);
  EXPECT_NE(shortform.find("      <PROTOOLS\n        VOLUME_LANE unit=samples base=0 points=0 "
                           "initial_tenths_db=-123 travel=pt_fader\n      >\n    >\n"),
            std::string::npos)
      << shortform;
  // Without the middle model: no sub-block at all, otherwise the same text.
  writer().model_output = false;
  writer().receive_short_form = false;
  std::string plain;
  lane.ticks = 0;
  write_envelope(plain, "VOLENV2", lane, kVolume, "    ", false);
  EXPECT_EQ(plain.find("PROTOOLS"), std::string::npos);
  EXPECT_EQ(plain, vol.substr(0, vol.find("      <PROTOOLS")) + "    >\n");
}

TEST_F(EnvelopeTest, PointEnvelope) {
  std::string out;
  write_point_envelope(out, "AUXPANENV", 4, {{0, 0.25}, {1.5, -1}}, 0);
  EXPECT_EQ(out,
            "    <AUXPANENV 4\n      ACT 1 -1\n      VIS 1 1 1\n      LANEHEIGHT 0 0\n"
            "      ARM 0\n      DEFSHAPE 0 -1 -1\n"
            "      PT 0.0000000000 0.250000000 0\n      PT 1.5000000000 -1.000000000 0\n"
            "    >\n");
  writer().model_output = true;
  out.clear();
  write_point_envelope(out, "AUXVOLENV", 1, {}, -12.35);
  EXPECT_NE(out.find("      DEFSHAPE 0 -1 -1\n      <PROTOOLS\n        VOLUME_LANE unit=samples "
                     "base=0 points=0 initial_tenths_db=-123 travel=pt_fader\n      >\n    >\n"),
            std::string::npos)
      << out;
}

TEST_F(EnvelopeTest, CutAndRebasePointLists) {
  TimedValues pts{{0, 0}, {1, 10}, {2, 20}, {3, 30}};
  TimedValues cut = pts;
  cut_points_at(cut, 1.5);
  EXPECT_EQ(cut, (TimedValues{{0, 0}, {1, 10}, {1.5, 15}}));
  TimedValues after = pts;
  EXPECT_DOUBLE_EQ(points_after(after, 1.5), 15);
  EXPECT_EQ(after, (TimedValues{{0, 15}, {0.5, 20}, {1.5, 30}}));
  after = pts;
  EXPECT_DOUBLE_EQ(points_after(after, 2), 20);
  EXPECT_EQ(after, (TimedValues{{0, 20}, {1, 30}}));
  // Nothing after t, t not above 0, or fewer than two points: unchanged.
  for (double t : {3.0, 5.0, 0.0, -1.0}) {
    TimedValues same = pts;
    EXPECT_EQ(points_after(same, t), -1) << t;
    EXPECT_EQ(same, pts);
    cut_points_at(same, t);
    EXPECT_EQ(same, pts);
  }
  TimedValues one{{0, 1}};
  EXPECT_EQ(points_after(one, 0.5), -1);
  // Two points at one time: the later value after a rebase, the earlier for a cut.
  TimedValues step{{0, 0}, {1, 5}, {1, 9}, {2, 9}};
  TimedValues step_cut = step;
  cut_points_at(step_cut, 1);
  EXPECT_EQ(step_cut.back(), (std::pair<double, double>{1, 5}));
}

TEST_F(EnvelopeTest, ClipGainTravelPoints) {
  std::vector<std::pair<double, double>> out{{9, 9}};
  fader_travel_points(0, -1.5, out);
  EXPECT_TRUE(out.empty());
  fader_travel_points(40, 38, out);  // both at the top of the fader
  EXPECT_TRUE(out.empty());
  fader_travel_points(0, -40, out);  // 0..-20 and -20..-40 on curve B: 13 + 14
  ASSERT_EQ(out.size(), 27u);
  const double d = revutil::db_to_curve_b(0), c = revutil::db_to_curve_b(-40);
  for (const auto& [fraction, db] : out) {
    EXPECT_GT(fraction, 0);
    EXPECT_LT(fraction, 1);
    EXPECT_NEAR(db, revutil::curve_b_to_db(d + (c - d) * fraction), 1e-9);
  }
  EXPECT_NEAR(out[12 + 1].second, -20, 1e-9);  // the breakpoint starts the second segment
  fader_travel_points(48, 30, out);  // from above the top: position 0, 36 dB
  ASSERT_FALSE(out.empty());
  EXPECT_LE(out.front().second, 36);
}

std::string read_back(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

ptxread::AutoLane alternating(int points) {
  ptxread::AutoLane lane;
  for (int i = 0; i < points; ++i) lane.points.push_back({i * 48000.0, i % 2 ? -400.0 : 0.0});
  return lane;
}

TEST_F(EnvelopeTest, FileOutputIsTheSameText) {
  writer().model_output = true;
  const ptxread::AutoLane lane = alternating(3000);  // some 80000 lines: written in pieces
  std::string text;
  write_envelope(text, "VOLENV2", lane, kVolume, "    ", false);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(write_envelope(file, "VOLENV2", lane, kVolume, "    ", false), 3000);
  EXPECT_EQ(read_back(file), text);
  std::fclose(file);
  TimedValues points;
  for (int i = 0; i < 5000; ++i) points.emplace_back(i * 0.01, i % 3 * 0.5);
  std::string env;
  write_point_envelope(env, "AUXVOLENV", 2, points, -3);
  file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  write_point_envelope(file, "AUXVOLENV", 2, points, -3);
  EXPECT_EQ(read_back(file), env);
  std::fclose(file);
}

long peak_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Growth of the volume writer with the lane's size: each 40 dB ramp adds its 27 travel points.
TEST_F(EnvelopeTest, VolumeWriterGrowsLinearly) {
  const int sizes[3] = {1000, 10000, 100000};
  double per_point[3] = {};
  std::FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  for (int s = 0; s < 3; ++s) {
    reset_writer();
    const ptxread::AutoLane lane = alternating(sizes[s]);
    const long before = peak_kb();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(write_envelope(sink, "VOLENV2", lane, kVolume, "    ", false), sizes[s]);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    per_point[s] = seconds / sizes[s];
    EXPECT_EQ(writer().travel_points, 27L * (sizes[s] - 1));
    std::printf("write_envelope %d points: %ld travel points, %.4f s, peak %ld KB (+%ld)\n",
                sizes[s], writer().travel_points, seconds, peak_kb(), peak_kb() - before);
    // Written to a file in pieces: the text never stands whole in memory.
    EXPECT_LT(peak_kb() - before, 16 * 1024);
  }
  std::fclose(sink);
  EXPECT_LT(per_point[2], per_point[0] * 5 + 1e-5);
}

// A tick lane under a tempo map of many events (a drawn tempo ramp): the time of a point does
// not grow with the map.
TEST_F(EnvelopeTest, TickLaneTimeDoesNotGrowWithTheTempoMap) {
  std::FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  double seconds[2] = {};
  const int events[2] = {100, 20000};
  for (int s = 0; s < 2; ++s) {
    reset_writer();
    auto& map = revutil::time_base().tempo_map;
    for (int i = 0; i < events[s]; ++i) map.emplace_back(i * 96000.0, 100 + i % 40);
    ptxread::AutoLane lane = alternating(20000);
    lane.ticks = 1;
    for (auto& p : lane.points) p.position *= 20;  // 20 quarters apart, across the map
    const auto start = std::chrono::steady_clock::now();
    write_envelope(sink, "VOLENV2", lane, kVolume, "    ", false);
    seconds[s] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("tick lane of 20000 points, tempo map of %d events: %.4f s\n", events[s], seconds[s]);
  }
  std::fclose(sink);
  EXPECT_LT(seconds[1], seconds[0] * 5 + 0.05);
}

}  // namespace
}  // namespace korrin::revrpp
