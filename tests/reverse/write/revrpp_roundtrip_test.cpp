// Automation that faltrix wrote comes back: a session converted by the program is read with the
// forward converter's own lane reader (standing in for the session decoders), its lane written
// as a REAPER envelope, and the envelope compared with the lane: every stored point within one
// sample and 0.05 dB, every other point on Pro Tools' straight fader travel between two stored
// points, and the middle model's points exactly the stored ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "convert/ptx_revutil_levels.h"
#include "mix/ptx_autolane.h"
#include "mix/ptx_panner.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/audio_builder.h"
#include "support/cli_run.h"
#include "support/support.h"
#include "tracks/ptx_trackbuild.h"
#include "write/ptx_revrpp_envelope.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revrpp {
namespace {

namespace fs = std::filesystem;

#define REQUIRE_FIXTURES() \
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures here"

struct Pt {
  double time, value;
};

std::vector<Pt> pt_lines(const std::string& text) {
  std::vector<Pt> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Pt p{};
    int shape = 0;
    if (std::sscanf(line.c_str(), " PT %lf %lf %d", &p.time, &p.value, &shape) == 3) out.push_back(p);
  }
  return out;
}

ptxread::AutoLane lane_of(const BreakpointList& held) {
  ptxread::AutoLane lane;
  lane.initial = held.initial;
  for (const Breakpoint& b : held.breakpoints) {
    lane.points.push_back({static_cast<double>(b.position), static_cast<double>(b.value)});
  }
  return lane;
}

// Writes the lane as the named envelope and checks it against the stored lane.
void check_envelope(const BreakpointList& held, double rate, const std::string& name,
                    const std::string& indent) {
  reset_writer();
  revutil::time_base() = revutil::TimeBase{};
  revutil::time_base().rate = rate;
  const ptxread::AutoLane lane = lane_of(held);
  std::string text;
  ASSERT_EQ(write_envelope(text, name, lane, kVolume, indent, true),
            static_cast<int>(held.breakpoints.size()));
  const std::vector<Pt> pts = pt_lines(text);
  ASSERT_GE(pts.size(), held.breakpoints.size() + 1);
  EXPECT_NEAR(20 * std::log10(pts[0].value), held.initial / 10.0, 0.05);
  const double period = 1 / rate;
  // Each stored point, in order.
  std::size_t next = 1;
  std::vector<std::size_t> at;  // the PT line of each stored point
  for (const Breakpoint& b : held.breakpoints) {
    const double time = b.position / rate;
    while (next < pts.size() && std::fabs(pts[next].time - time) > period) ++next;
    ASSERT_LT(next, pts.size()) << name << ": no point at sample " << b.position;
    EXPECT_NEAR(20 * std::log10(pts[next].value), b.value / 10.0, 0.05) << b.position;
    at.push_back(next++);
  }
  // Every other point lies between two stored points, on the straight fader travel.
  std::size_t extra = 0;
  for (std::size_t k = 1; k < at.size(); ++k) {
    const Breakpoint& p = held.breakpoints[k - 1];
    const Breakpoint& q = held.breakpoints[k];
    const double g = revutil::db_to_curve_a(p.value / 10.0), h = revutil::db_to_curve_a(q.value / 10.0);
    for (std::size_t i = at[k - 1] + 1; i < at[k]; ++i) {
      const double fraction = (pts[i].time * rate - p.position) / (q.position - p.position);
      EXPECT_GT(fraction, 0);
      EXPECT_LT(fraction, 1);
      const double want = revutil::curve_a_to_db(g + (h - g) * fraction);
      // The time is written to 1e-10 s: allow what that moves the level.
      EXPECT_NEAR(20 * std::log10(pts[i].value), want, 0.01) << name << " at " << pts[i].time;
      ++extra;
    }
  }
  EXPECT_EQ(at.back() + 1, pts.size());
  std::printf("%s: %zu stored points, %zu fader-travel points\n", name.c_str(),
              held.breakpoints.size(), extra);
  EXPECT_EQ(static_cast<std::size_t>(writer().travel_points), extra);
  // The middle model keeps the stored tenths and positions exactly.
  reset_writer();
  writer().model_output = true;
  std::string model;
  write_envelope(model, name, lane, kVolume, indent, true);
  std::string want = indent + "    VOLUME_LANE unit=samples base=0 points=" +
                     std::to_string(held.breakpoints.size()) +
                     " initial_tenths_db=" + std::to_string(held.initial) + " travel=pt_fader\n";
  for (const Breakpoint& b : held.breakpoints) {
    want += indent + "    VOLUME_POINT position=" + std::to_string(b.position) +
            " tenths_db=" + std::to_string(b.value) + "\n";
  }
  EXPECT_NE(model.find(want), std::string::npos) << model;
  reset_writer();
  revutil::time_base() = revutil::TimeBase{};
}

double rate_of(const Bytes& session) {
  std::uint32_t rate = 0;
  std::string message;
  EXPECT_TRUE(sessread::session_rate(session, rate, message)) << message;
  return rate;
}

TEST(RevrppRoundTrip, TrackVolumeLaneOfARealProject) {
  REQUIRE_FIXTURES();
  testing::TempDir tmp;
  const fs::path copy = tmp.path() / "lordB8r__Untitled.rpp";
  fs::copy_file(testing::fixture("rpp/lordB8r__Untitled.rpp"), copy);
  const testing::ConvertedRun c = testing::convert_kept(copy, tmp.path() / "out");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, c.session, plain);
  Node& strip = *sessread::find_track(tree, "vox (primary)").strip;
  BreakpointList held;
  read_lane(volume_lane_block(strip, false, "t").run->data, "t", held.initial, held.breakpoints);
  ASSERT_EQ(held.breakpoints.size(), 8u);
  check_envelope(held, rate_of(c.session), "VOLENV2", "    ");
}

TEST(RevrppRoundTrip, MasterVolumeLane) {
  testing::TempDir tmp;
  const std::string samples(4800 * 2, '\x10');
  testing::write_file(tmp.path() / "tone.wav", testing::wav_file(1, 1, 48000, 16, samples));
  const fs::path project = tmp.path() / "made.rpp";
  testing::write_file(project,
                      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                      "  MASTER_VOLUME 1 0 -1 -1 1\n"
                      "  <MASTERVOLENV2\n    ACT 1 -1\n    VIS 1 1 1\n"
                      "    PT 0 1 0\n    PT 0.5 0.5 0\n    PT 1 1 0\n  >\n"
                      "  <TRACK\n    NAME \"X\"\n    <ITEM\n      POSITION 0\n      LENGTH 0.1\n"
                      "      <SOURCE WAVE\n        FILE \"tone.wav\"\n      >\n    >\n  >\n>\n");
  const testing::ConvertedRun c = testing::convert_kept(project, tmp.path() / "out");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, c.session, plain);
  Node* last = ptxtree::child_blocks(*tree.find_top_level(0x2624)).back();
  ASSERT_EQ(last->ctype, 0x261d);
  const MasterStripParts parts = read_master_strip(*last, "the master");
  BreakpointList held;
  read_lane(parts.volume_lane->data, "t", held.initial, held.breakpoints);
  ASSERT_GE(held.breakpoints.size(), 2u);
  check_envelope(held, rate_of(c.session), "MASTERVOLENV2", "  ");
}

}  // namespace
}  // namespace korrin::revrpp
