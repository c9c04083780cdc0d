// Round trips of the timeline: a REAPER project converted by faltrix (in-process), its session
// loaded by morvent's loader (and reading stage) and read back by the timeline writers: markers
// and regions, the master volume, and a tempo change with a meter change made at test time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "convert/ptx_revconv_markers.h"
#include "convert/ptx_revconv_master.h"
#include "convert/ptx_revconv_read.h"
#include "convert/ptx_revconv_tempo.h"
#include "decode/ptx_ptxread_settings.h"
#include "decode/ptx_ptxread_tracks.h"
#include "rev_run.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "timeline_support.h"

namespace korrin {
namespace {

class RevTimelineRoundTrip : public revtest::RevTest {
 protected:
  // faltrix's session of the project, loaded into the conversion state.
  bool convert_and_load(const std::filesystem::path& project, bool read = false) {
    const std::filesystem::path folder = dir_.path() / ("out" + std::to_string(++runs_)) / "S";
    const testing::ConvertedRun run = testing::convert_kept(project, folder);
    EXPECT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
    if (run.outcome.code != 0) return false;
    revdecoders::bound() = revdecoders::built();
    revconv::reset_state();
    RevOptions options;
    options.input = (folder / "S.ptx").string();
    int result = -1;
    if (!revconv::load_session(options, result)) return false;
    // The reading stage's decoders, for the mix records.
    return !read || revconv::read_stage(options, result);
  }
  testing::TempDir dir_;
  int runs_ = 0;
};

struct Line {
  int number = 0;
  double time = 0;
  std::string rest;  // the line after its time
};

std::vector<Line> marker_lines(const std::string& text) {
  std::vector<Line> out;
  size_t at = 0;
  while ((at = text.find("  MARKER ", at)) != std::string::npos) {
    const size_t end = text.find('\n', at);
    Line l;
    int used = 0;
    if (std::sscanf(text.c_str() + at, "  MARKER %d %lf %n", &l.number, &l.time, &used) >= 2)
      l.rest = text.substr(at + static_cast<size_t>(used), end - at - static_cast<size_t>(used));
    out.push_back(l);
    at = end;
  }
  return out;
}

// AV-Manip's four markers (44.1 kHz) come back numbered in order at their times, the first with
// the GUID faltrix reads back for marker 1.
TEST_F(RevTimelineRoundTrip, MarkersComeBackAtTheirTimes) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  ASSERT_TRUE(convert_and_load(testing::fixture("rpp/AV-Manip__main.rpp")));
  std::string out;
  revconv::write_markers(out);
  const std::vector<Line> lines = marker_lines(out);
  ASSERT_EQ(lines.size(), 4u) << out;
  const double half_sample = 0.5 / 44100;
  const std::vector<std::pair<double, std::string>> expected = {
      {8, "\"Count-In\""}, {16, "\"Chorus 1\""}, {109, "\"End - Half\""}, {202, "\"End - Full\""}};
  for (size_t k = 0; k < lines.size(); ++k) {
    EXPECT_EQ(lines[k].number, static_cast<int>(k) + 1);
    EXPECT_NEAR(lines[k].time, expected[k].first, half_sample);
    EXPECT_EQ(lines[k].rest.rfind(expected[k].second + " 0 ", 0), 0u) << lines[k].rest;
  }
  EXPECT_EQ(out.rfind("  MARKER 1 8.0000000000 \"Count-In\" 0 ", 0), 0u);
  EXPECT_NE(out.find(" 1 R {7E9B4C45-40B5-E613-6CEE-BC87D7B089C9} 0\n"), std::string::npos);
  EXPECT_EQ(revconv::state().counts.markers_written, 4u);
  revconv::state().session.reset();
}

// exvertus' five regions come back as marker pairs at their times, numbered 1 to 5 in the
// session's order (not REAPER's numbers).
TEST_F(RevTimelineRoundTrip, RegionsComeBackAsPairs) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  ASSERT_TRUE(convert_and_load(testing::fixture("rpp/exvertus__test_track.rpp")));
  std::string out;
  revconv::write_markers(out);
  const std::vector<Line> lines = marker_lines(out);
  ASSERT_EQ(lines.size(), 10u) << out;
  struct Region {
    const char* name;
    double start, end;
  };
  const std::vector<Region> regions = {{"\"Fadeout\"", 90, 108.75},
                                       {"\"Pickup\"", 0, 3.75},
                                       {"\"A Loop\"", 3.75, 45},
                                       {"\"B Loop\"", 63.75, 90},
                                       {"\"A2 Loop\"", 45, 63.75}};
  const double half_sample = 0.5 / revconv::state().session_rate_hz;
  for (size_t k = 0; k < regions.size(); ++k) {
    const Line& start = lines[2 * k];
    const Line& end = lines[2 * k + 1];
    EXPECT_EQ(start.number, static_cast<int>(k) + 1);
    EXPECT_EQ(end.number, static_cast<int>(k) + 1);
    EXPECT_NEAR(start.time, regions[k].start, half_sample);
    EXPECT_NEAR(end.time, regions[k].end, half_sample);
    EXPECT_EQ(start.rest.rfind(std::string(regions[k].name) + " 1 ", 0), 0u) << start.rest;
    EXPECT_EQ(end.rest, "\"\" 1");
  }
  EXPECT_EQ(revconv::state().counts.regions_written, 5u);
  revconv::state().session.reset();
}

// The master fader's level comes back from the reading stage's mix records: lordB8r's +12 dB,
// and Call Routing's +7.536 dB as Pro Tools holds it, in tenths of a dB.
TEST_F(RevTimelineRoundTrip, MasterVolumeComesBack) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* project;
    const char* volume;
  };
  const std::vector<Case> cases = {{"rpp/lordB8r__Untitled.rpp", "3.981071706"},
                                   {"rpp/lordB8r__Call Routing.rpp", "2.371373706"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    ASSERT_TRUE(convert_and_load(testing::fixture(c.project), true));
    RevState& s = revconv::state();
    s.writing.pan_depth_menu = ptxread::read_pan_depth(s.session->bytes().data(), s.session->length());
    std::string out;
    revconv::write_master_track(out, s.reading.track_mix,
                                ptxread::read_master_name(s.session->bytes().data(), s.session->length()));
    EXPECT_NE(out.find("\n  MASTER_VOLUME " + std::string(c.volume) + " 0.000000 -1 -1.000000 1.000000\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("MASTERAUTOMODE"), std::string::npos);
    EXPECT_NE(out.find("  PANLAW 0.7071312007\n"), std::string::npos);
    s.session.reset();
  }
}

// A project made here: 120 BPM, 90 BPM from 4 s, 3/4 from bar 3.
TEST_F(RevTimelineRoundTrip, TempoAndMeterChangesComeBack) {
  const std::filesystem::path root = std::filesystem::canonical(dir_.path());
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", (root / "tone.wav").string(),
                                 "synth", "6", "sine", "440"}));
  testing::write_file(root / "p.rpp",
                      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n"
                      "  <TEMPOENVEX\n    ACT 0 -1\n    VIS 1 0 1\n    LANEHEIGHT 0 0\n    ARM 0\n"
                      "    DEFSHAPE 1 -1 -1\n    PT 0 120 1 262148 0 1\n    PT 4 90 1 262147 0 1\n  >\n"
                      "  <TRACK\n    NAME \"Gtr\"\n    <ITEM\n      POSITION 0\n      LENGTH 6\n"
                      "      <SOURCE WAVE\n        FILE \"tone.wav\"\n      >\n    >\n  >\n>\n");
  ASSERT_TRUE(convert_and_load(root / "p.rpp"));
  std::string out;
  revconv::write_tempo_envelope(out);
  EXPECT_NE(out.find("\n    PT 0.0000000000 120.000000 1 262148 0 1\n    PT 4.0000000000 90.000000 1 262147 0 1\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(revconv::state().counts.meter_changes_written, 1u);
  revconv::state().session.reset();
}

}  // namespace
}  // namespace korrin
