// Automation that faltrix wrote comes back: a session converted by the program is read with the
// forward converter's own lane reader (standing in for the session decoders), its lane written
// as a REAPER envelope, and the envelope compared with the lane: every stored point within one
// sample and 0.05 dB, every other point on Pro Tools' straight fader travel between two stored
// points, and the middle model's points exactly the stored ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mix/ptx_autolane.h"
#include "tracks/ptx_panner.h"
#include "routing/ptx_addsend.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/audio_builder.h"
#include "support/cli_run.h"
#include "support/support.h"
#include "tracks/ptx_trackbuild.h"
#include "write/ptx_revrpp_envelope.h"
#include "write/ptx_revrpp_pan.h"
#include "write/ptx_revrpp_receive.h"
#include "reverse/write/revrpp_test_support.h"
#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_levels.h"

namespace korrin::revrpp {
namespace {

namespace fs = std::filesystem;

#define REQUIRE_FIXTURES() \
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures here"

using revtest::Pt;
using revtest::pt_lines;

// Converts a project made here: a short tone beside it, the project's lines given after its
// rate line.
testing::ConvertedRun convert_made(const fs::path& root, const std::string& lines) {
  const std::string samples(4800 * 2, '\x10');
  testing::write_file(root / "tone.wav",
                              testing::wav_file(1, 1, 48000, 16, samples));
  testing::write_file(root / "made.rpp",
                              "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n"
                              "  SAMPLERATE 48000 0 0\n" + lines + ">\n");
  return testing::convert_kept(root / "made.rpp", root / "out");
}

const char* const kToneItem =
    "    <ITEM\n      POSITION 0\n      LENGTH 0.1\n      <SOURCE WAVE\n"
    "        FILE \"tone.wav\"\n      >\n    >\n";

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
  const testing::ConvertedRun c =
      convert_made(tmp.path(),
                   std::string("  MASTER_VOLUME 1 0 -1 -1 1\n"
                               "  <MASTERVOLENV2\n    ACT 1 -1\n    VIS 1 1 1\n"
                               "    PT 0 1 0\n    PT 0.5 0.5 0\n    PT 1 1 0\n  >\n"
                               "  <TRACK\n    NAME \"X\"\n") +
                       kToneItem + "  >\n");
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

// A send faltrix wrote (Gtr into the aux track Verb, from Verb's receive) comes back as Verb's
// receive: its level and pan reproduce the send under the declared pan law, and the middle
// model's BUS_PATH names the path the send feeds.
TEST(RevrppRoundTrip, ReceiveOfAWrittenSend) {
  testing::TempDir tmp;
  const testing::ConvertedRun c = convert_made(
      tmp.path(), std::string("  <TRACK\n    NAME \"Gtr\"\n") + kToneItem +
                      "  >\n  <TRACK\n    NAME \"Verb\"\n"
                      "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, c.session, plain);
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  std::uint64_t gtr = entries.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == "Gtr") gtr = i;
  }
  ASSERT_LT(gtr, entries.size());
  std::vector<addsend::SendSlotReading> slots;
  bool aux_read = false;
  addsend::AuxInputReading input;
  addsend::read_send_slots(tree, gtr, false, 0, slots, aux_read, input);
  ASSERT_EQ(slots.size(), 1u);
  // The path id as the session holds it: the marker 2A 00 00 00 and two u32, low half first.
  const Bytes& id = slots[0].path_id;
  ASSERT_EQ(id.size(), 12u);
  ASSERT_EQ(id.substr(0, 4), std::string("\x2a\0\0\0", 4));
  ptxread::SendRec send;
  send.name = slots[0].path_name;
  send.level_db = slots[0].level / 10.0;
  send.has_bus_path = 1;
  send.bus_path_id.low = compat::struct_unpack_u32_le(id, 4);
  send.bus_path_id.high = compat::struct_unpack_u32_le(id, 8);

  reset_writer();
  revutil::pan_settings() = revutil::pan_settings_for_index(2);
  writer().model_output = true;
  ReceiveRec receive;
  receive.mode = 1;
  pan_gain_scale(0, receive.pan, receive.gain);
  std::string text;
  write_receive(text, 0, send.level_db, true, nullptr, nullptr, 0, 0, &send, receive);
  int source = -1, mode = -1;
  double volume = 0, pan = 9;
  ASSERT_EQ(std::sscanf(text.c_str(), "    AUXRECV %d %d %lf %lf", &source, &mode, &volume, &pan), 4)
      << text;
  EXPECT_EQ(source, 0);
  EXPECT_EQ(mode, 0);
  const double g = std::pow(10.0, send.level_db / 20);
  double l = 0, r = 0;
  pt_pan_law(0, l, r);
  EXPECT_LE(pan_law_error_db(1, 1, pan, volume / g, 0), 0.01) << text;
  // The REAPER receive's two sides at that volume and pan are the session's send.
  double lr = 0, rr = 0;
  revutil::pan_gains(1, revutil::pan_settings().law_type, pan, lr, rr);
  EXPECT_NEAR(20 * std::log10(volume * lr), 20 * std::log10(g * l), 0.01);
  EXPECT_NEAR(20 * std::log10(volume * rr), 20 * std::log10(g * r), 0.01);
  char want[64];
  std::snprintf(want, sizeof want, "      BUS_PATH id=%08x%08x\n", send.bus_path_id.high,
                send.bus_path_id.low);
  EXPECT_NE(text.find(want), std::string::npos) << text;
  reset_writer();
  revutil::pan_settings() = revutil::PanSettings{};
}

}  // namespace
}  // namespace korrin::revrpp
