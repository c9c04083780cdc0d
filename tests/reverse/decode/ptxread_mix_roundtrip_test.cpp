// Mix, lanes and sends that faltrix wrote come back through the mix and routing decoders: a real
// project's volume envelope as the lane the forward converter's own reader finds, and a project
// made here (a mono track with fader, pan and mute sending to an aux track) with the values
// faltrix reports writing and the send's bus path matched.
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_routing.h"
#include "decode/ptx_ptxread_strips.h"
#include "mix/ptx_autolane.h"
#include "mix/ptx_panner.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/cli_run.h"
#include "support/plain_sessions.h"
#include "support/project_gen.h"
#include "support/support.h"
#include "runtime/ptx_compat.h"

namespace korrin::ptxread {
namespace {

namespace fs = std::filesystem;
using korrin::testing::data_of;

std::vector<TrackMix> mixes_of(const std::string& plain) {
  std::vector<StripRow> rows;
  read_strip_rows(data_of(plain), plain.size(), rows);
  std::vector<std::string> names;
  for (const StripRow& r : rows) names.push_back(r.track_name);
  std::vector<TrackMix> mixes;
  read_track_mix(data_of(plain), plain.size(), names, {"Bus 9-10"}, mixes);
  read_mix_lanes(data_of(plain), plain.size(), mixes);
  return mixes;
}

TEST(PtxreadMixRoundTrip, VolumeEnvelopeOfARealProject) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  korrin::testing::TempDir tmp;
  const fs::path copy = tmp.path() / "lordB8r__Untitled.rpp";
  fs::copy_file(korrin::testing::fixture("rpp/lordB8r__Untitled.rpp"), copy);
  const korrin::testing::ConvertedRun c = korrin::testing::convert_kept(copy, tmp.path() / "out");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  // The lane as the forward converter's own reader finds it in the written session.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, c.session, plain);
  Node& strip = *sessread::find_track(tree, "vox (primary)").strip;
  std::int32_t initial = 0;
  std::vector<Breakpoint> held;
  read_lane(volume_lane_block(strip, false, "t").run->data, "t", initial, held);
  ASSERT_EQ(held.size(), 8u);
  const std::vector<TrackMix> mixes = mixes_of(plain);
  const TrackMix* vox = nullptr;
  for (const TrackMix& m : mixes)
    if (m.name == "vox (primary)") vox = &m;
  ASSERT_NE(vox, nullptr);
  ASSERT_TRUE(vox->found);
  EXPECT_EQ(vox->volume_lane.initial, initial);
  EXPECT_EQ(vox->volume_lane.ticks, 0);
  ASSERT_EQ(vox->volume_lane.points.size(), held.size());
  for (size_t k = 0; k < held.size(); ++k) {
    EXPECT_EQ(vox->volume_lane.points[k].position, static_cast<double>(held[k].position)) << k;
    EXPECT_EQ(vox->volume_lane.points[k].value, held[k].value) << k;
  }
}

TEST(PtxreadMixRoundTrip, MadeProjectFaderPanMuteAndSend) {
  korrin::testing::TempDir tmp;
  const fs::path project = korrin::testing::make_project(
      korrin::testing::describe("track Gtr mono volume=-6 pan=-0.5 mute\n"
                                "item 0 1\n"
                                "track Verb stereo\n"
                                "receive 1 volume=-3\n"),
      tmp.path());
  const korrin::testing::ConvertedRun c = korrin::testing::convert_kept(project, tmp.path() / "out");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out << c.outcome.err;
  const auto noted = [&](const std::string& text) {
    for (const std::string& n : c.notes)
      if (n.find(text) != std::string::npos) return true;
    return false;
  };
  // What faltrix reports writing: the fader in tenths, the mute, the send at -3 dB, pan -50.
  ASSERT_TRUE(noted("track 1 'Gtr': fader -3.511 dB written as -3.5 dB"));
  ASSERT_TRUE(noted("Track mutes: 1 track(s) muted"));
  ASSERT_TRUE(noted("written as a post-fader send at -3.0 dB, pan -50"));
  const std::string plain = korrin::testing::plain_bytes(c.session);
  const std::vector<TrackMix> mixes = mixes_of(plain);
  ASSERT_EQ(mixes.size(), 2u);
  const TrackMix& gtr = mixes[0];
  EXPECT_EQ(gtr.name, "Gtr");
  EXPECT_TRUE(gtr.found);
  EXPECT_DOUBLE_EQ(gtr.fader_db, -3.5);
  EXPECT_EQ(gtr.muted, 1);
  EXPECT_EQ(gtr.pan, -50) << "REAPER's pan -0.5 as Pro Tools stores it";
  EXPECT_EQ(gtr.stereo, 0);
  ASSERT_EQ(gtr.sends.size(), 1u);
  EXPECT_EQ(gtr.sends[0].name, "Bus 9-10");
  EXPECT_DOUBLE_EQ(gtr.sends[0].level_db, -3);
  EXPECT_TRUE(mixes[1].found);
  EXPECT_TRUE(mixes[1].sends.empty());

  // The send's bus path, matched against the path the forward converter's reader names.
  Tree tree;
  Bytes loaded;
  ptxtree::load_proven(tree, c.session, loaded);
  std::vector<IoPath> paths;
  for (const IoPathName& p : sessread::io_path_names(tree)) {
    if (p.id.size() != 12) continue;
    IoPath path;
    path.name = p.name;
    path.kind = 2;
    path.id = static_cast<uint64_t>(compat::struct_unpack_u32_le(p.id, 8)) << 32 |
              compat::struct_unpack_u32_le(p.id, 4);
    paths.push_back(path);
  }
  const IoPath* bus = nullptr;
  for (const IoPath& p : paths)
    if (p.name == "Bus 9-10") bus = &p;
  ASSERT_NE(bus, nullptr);
  std::vector<StripRouting> routes;
  read_strip_routing(data_of(plain), plain.size(), paths, routes);
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[0].name, "Gtr");
  ASSERT_EQ(routes[0].sends.size(), 1u);
  const SendRec& send = routes[0].sends[0];
  EXPECT_EQ(send.name, "Bus 9-10");
  EXPECT_DOUBLE_EQ(send.level_db, -3);
  EXPECT_EQ(send.has_bus_path, 1);
  EXPECT_EQ(static_cast<uint64_t>(send.bus_path_id.high) << 32 | send.bus_path_id.low, bus->id);
  EXPECT_TRUE(routes[1].sends.empty()) << "Verb receives; it sends nothing";
}

// A muted track with no items that receives a send: the sends element makes it an aux track
// and writes its mute, which the reverse converter's decoders read back; the mutes element does
// not name it as lost.
TEST(PtxreadMixRoundTrip, MadeProjectMutedBusTrack) {
  korrin::testing::TempDir tmp;
  const fs::path project = korrin::testing::make_project(
      korrin::testing::describe("track Gtr mono\n"
                                "item 0 1\n"
                                "track Bus stereo mute\n"
                                "receive 1\n"),
      tmp.path());
  const korrin::testing::ConvertedRun c = korrin::testing::convert_kept(project, tmp.path() / "out");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out << c.outcome.err;
  for (const std::string& n : c.notes) EXPECT_EQ(n.find("Track mute NOT WRITTEN"), std::string::npos) << n;
  const std::vector<TrackMix> mixes = mixes_of(korrin::testing::plain_bytes(c.session));
  ASSERT_EQ(mixes.size(), 2u);
  EXPECT_EQ(mixes[0].name, "Gtr");
  EXPECT_EQ(mixes[0].muted, 0);
  EXPECT_EQ(mixes[1].name, "Bus");
  EXPECT_TRUE(mixes[1].found);
  EXPECT_EQ(mixes[1].muted, 1);
}

}  // namespace
}  // namespace korrin::ptxread
