// Mix, lanes and sends that faltrix wrote come back through the mix and routing decoders: a real
// project's volume envelope as the lane the forward converter's own reader finds, and a project
// made here (a mono track with fader, pan and mute sending to an aux track) with the values
// faltrix reports writing and the send's bus path matched.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_routing.h"
#include "decode/ptx_ptxread_strips.h"
#include "mix/ptx_autolane.h"
#include "tracks/ptx_panner.h"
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

// One track's fader, pan and its volume and pan lanes as a reader found them.
struct HeldMix {
  std::int32_t fader = 0;  // tenths of a dB
  std::int32_t pan = 0;
  std::int32_t volume_initial = 0;
  std::vector<Breakpoint> volume;
  std::int32_t pan_initial = 0;  // the forward converter's reader only: the decoders read no
  std::vector<Breakpoint> pans;  // mono pan lane
};

// The track as the forward converter's own readers find it in the session.
HeldMix own_reading(const Bytes& session, const std::string& name) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, session, plain);
  Node& strip = *sessread::find_track(tree, name).strip;
  HeldMix m;
  read_lane(volume_lane_block(strip, false, name).run->data, name, m.volume_initial, m.volume);
  const std::vector<Node*> pans = pan_lane_blocks(strip, false);
  EXPECT_FALSE(pans.empty());
  if (!pans.empty()) read_lane(pans[0]->parts[0]->data, name, m.pan_initial, m.pans);
  const PannerRuns panner = read_panner(strip, name, 0);
  m.fader = compat::struct_unpack_i32_le(panner.value_run->data, 87);
  m.pan = compat::struct_unpack_i32_le(panner.value_run->data, 99);
  return m;
}

// The track as the reverse converter's decoders find it.
HeldMix decoded(const std::vector<TrackMix>& mixes, const std::string& name) {
  HeldMix m;
  for (const TrackMix& t : mixes) {
    if (t.name != name) continue;
    EXPECT_TRUE(t.found) << name;
    EXPECT_EQ(t.volume_lane.ticks, 0) << name;
    m.fader = static_cast<std::int32_t>(std::lround(t.fader_db * 10));
    m.pan = t.pan;
    m.volume_initial = static_cast<std::int32_t>(t.volume_lane.initial);
    for (const AutoPoint& p : t.volume_lane.points)
      m.volume.push_back({static_cast<std::int64_t>(p.position), static_cast<std::int32_t>(p.value)});
    return m;
  }
  ADD_FAILURE() << "no track " << name;
  return m;
}

// Under REAPER's -6 dB linear pan law a mono track at 30 % left plays as a Pro Tools track at
// -3 dB Pan Depth (the session's, since the project names none) panned 37 % left with its
// fader at -2.6 dB. A pan envelope that holds that place throughout gives the same pan and
// fader as the static pan; a moving one starts there and ends at the mirrored place. Read back
// by both readers.
TEST(PtxreadMixRoundTrip, PanEnvelopeUnderTheSessionsPanDepth) {
  korrin::testing::TempDir tmp;
  const fs::path project = korrin::testing::make_project(
      korrin::testing::describe("track Static mono pan=-0.3\n"
                                "item 0 1\n"
                                "track Enveloped mono pan=-0.3\n"
                                "item 0 1\n"
                                "env PANENV2 0=0 1=0\n"
                                "track Moving mono pan=-0.3\n"
                                "item 0 1\n"
                                "env PANENV2 0=0 1=-0.6\n"),
      tmp.path());
  std::string text = korrin::testing::read_file(project);
  text.insert(text.find('\n') + 1, "  PANLAW 0.5\n  PANLAWFLAGS 2\n");
  korrin::testing::write_file(project, text);
  const korrin::testing::ConvertedRun c = korrin::testing::convert_kept(project, tmp.path() / "out");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out << c.outcome.err;
  const std::vector<TrackMix> mixes = mixes_of(korrin::testing::plain_bytes(c.session));
  for (const char* name : {"Static", "Enveloped", "Moving"}) {
    SCOPED_TRACE(name);
    const HeldMix own = own_reading(c.session, name);
    const HeldMix back = decoded(mixes, name);
    for (const HeldMix* m : {&own, &back}) {
      EXPECT_EQ(m->fader, -26);
      EXPECT_EQ(m->pan, -37);
      EXPECT_EQ(m->volume_initial, -26);
    }
    EXPECT_EQ(own.pan_initial, -37);
    EXPECT_EQ(own.volume.size(), back.volume.size());
    for (std::size_t k = 0; k < own.volume.size() && k < back.volume.size(); ++k) {
      EXPECT_EQ(own.volume[k].position, back.volume[k].position) << k;
      EXPECT_EQ(own.volume[k].value, back.volume[k].value) << k;
    }
    if (std::string(name) == "Moving") {
      ASSERT_FALSE(own.pans.empty());
      EXPECT_EQ(own.pans.back().value, 37);
      EXPECT_LE(own.pans.back().position, 48000);
      ASSERT_FALSE(own.volume.empty()) << "the law's level at each place is in the volume lane";
      EXPECT_EQ(own.volume.back().value, -26);
    } else {
      EXPECT_TRUE(own.pans.empty());
      EXPECT_TRUE(own.volume.empty());
    }
  }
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

// The master fader faltrix writes for a master at -3 dB comes back through the decoders at its
// level and without a pan, as the master fader of a session Pro Tools saved holds it (a master
// fader has no pan): its knob places and its pan lanes at 0, not a stereo track's knobs hard
// left and right.
TEST(PtxreadMixRoundTrip, MasterFaderComesBackWithoutAPan) {
  korrin::testing::TempDir tmp;
  const fs::path project = korrin::testing::make_project(
      korrin::testing::describe("master volume=-3\n"
                                "track A\n"
                                "item 0 1\n"),
      tmp.path());
  const korrin::testing::ConvertedRun c = korrin::testing::convert_kept(project, tmp.path() / "out");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out << c.outcome.err;
  struct Case {
    std::string session;
    std::string plain;
    double fader_db;
  };
  std::vector<Case> cases = {{"faltrix's", korrin::testing::plain_bytes(c.session), -3}};
  const std::string real = "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx";
  if (!korrin::testing::fixtures_dir().empty() && fs::exists(korrin::testing::fixture(real)))
    cases.push_back({"Pro Tools'", korrin::testing::plain_bytes(korrin::testing::read_file(
                                       korrin::testing::fixture(real))),
                     0});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.session);
    const std::vector<TrackMix> mixes = mixes_of(k.plain);
    const TrackMix* master = nullptr;
    for (const TrackMix& m : mixes)
      if (m.name == "Master 1") master = &m;
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(master->found);
    EXPECT_DOUBLE_EQ(master->fader_db, k.fader_db);
    EXPECT_EQ(master->pan, 0);
    EXPECT_EQ(master->pan_right, 0);
    for (const AutoLane* lane : {&master->pan_lane, &master->pan_right_lane, &master->pan_left_lane}) {
      EXPECT_EQ(lane->initial, 0);
      EXPECT_TRUE(lane->points.empty());
    }
  }
}

}  // namespace
}  // namespace korrin::ptxread
