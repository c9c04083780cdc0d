// Track mix, automation lanes and strip routing: the real sessions' faders, mutes and pans with
// the older four-run strips (stereo without trim, mono with trim), their main outputs, and hand-
// made blocks for the level bounds, lone and grouped records, send names, lane rules, send
// holders and the MIDI settings blocks.
#include "decode/ptx_ptxread_mix.h"

#include <string>

#include <gtest/gtest.h>

#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_routing.h"
#include "decode/ptx_ptxread_strips.h"
#include "decode/ptx_ptxread_tracks.h"
#include "support/plain_sessions.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

using namespace korrin::testing;

// The names the driver hands the mix reader: the names table, or the strip rows' track names
// when the two differ.
std::vector<std::string> names_of(const std::string& plain) {
  SessionLists lists;
  walk_session(data_of(plain), plain.size(), {}, lists);
  std::vector<std::string> known;
  for (const SessionTrack& t : lists.tracks) known.push_back(t.name);
  for (const SessionTrack& t : lists.midi_tracks) known.push_back(t.name);
  std::vector<std::string> names;
  read_track_names(data_of(plain), plain.size(), known, names);
  std::vector<StripRow> rows;
  read_strip_rows(data_of(plain), plain.size(), rows);
  std::vector<std::string> row_names;
  for (const StripRow& r : rows) row_names.push_back(r.track_name);
  return names == row_names ? names : row_names;
}

std::vector<TrackMix> mixes_of(const std::string& plain) {
  std::vector<TrackMix> mixes;
  read_track_mix(data_of(plain), plain.size(), names_of(plain), {}, mixes);
  read_mix_lanes(data_of(plain), plain.size(), mixes);
  return mixes;
}

const TrackMix& named(const std::vector<TrackMix>& mixes, const std::string& name) {
  for (const TrackMix& m : mixes)
    if (m.name == name) return m;
  static const TrackMix none;
  ADD_FAILURE() << "no mix record " << name;
  return none;
}

TEST(PtxreadMix, RealSessionsFadersAndFourRunStrips) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const auto fm = mixes_of(plain_fixture("FM"));
  const TrackMix& vox = named(fm, "Scratch Vox");
  EXPECT_TRUE(vox.found);
  EXPECT_DOUBLE_EQ(vox.fader_db, -2.5);
  EXPECT_EQ(vox.muted, 1);
  size_t stereo = 0;
  for (const TrackMix& m : fm) {
    EXPECT_TRUE(m.found) << m.name;
    if (m.control_runs == 4 && m.stereo) {
      ++stereo;
      // Stereo without trim: the pans at their edges, no trim lane.
      EXPECT_EQ(m.pan_lane.initial, -100) << m.name;
      EXPECT_EQ(m.pan_right_lane.initial, 100) << m.name;
      EXPECT_EQ(m.trim_lane.initial, 0) << m.name;
      EXPECT_EQ(m.dual_pan, 0) << m.name;
    }
  }
  EXPECT_EQ(stereo, 26u);

  struct Case {
    const char* key;
    const char* track;
    uint8_t stereo;
  } cases[] = {{"RT", "Audio 2", 1},  {"RT", "Audio 3", 1},        {"TP", "monoTone", 0},
               {"GAM", "Engine Smoking", 0}, {"GAM", "BoatMoving", 0},
               {"GAM", "33941__scarbelly25__slap", 0},
               {"RP", "94224__reaktorplayer__sine-sweep-20-hz-to-20-khz-10-seconds", 1}};
  for (const Case& c : cases) {
    const auto mixes = mixes_of(plain_fixture(c.key));
    const TrackMix& m = named(mixes, c.track);
    EXPECT_TRUE(m.found) << c.track;
    EXPECT_EQ(m.control_runs, 4) << c.track;
    EXPECT_EQ(m.stereo, c.stereo) << c.track;
    if (c.stereo) {
      EXPECT_EQ(m.pan_lane.initial, -100) << c.track;
      EXPECT_EQ(m.pan_right_lane.initial, 100) << c.track;
    } else {
      EXPECT_EQ(m.pan_right_lane.initial, 0) << c.track;
      EXPECT_TRUE(m.pan_right_lane.points.empty()) << c.track;
    }
  }
  // GAM's mono strip with automation keeps its pan points on the pan lane.
  const auto gam = mixes_of(plain_fixture("GAM"));
  EXPECT_EQ(named(gam, "Engine Smoking").pan_lane.points.size(), 24u);
  EXPECT_EQ(named(gam, "Engine Smoking").volume_lane.points.size(), 6u);
  // A five-run stereo strip reads as before: its right pan moves, so both lanes are dual.
  EXPECT_EQ(named(gam, "Helicopter").control_runs, 5);
  EXPECT_EQ(named(gam, "Helicopter").dual_pan, 6);
}

TEST(PtxreadRouting, RealSessionsOutputs) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  // RP's mono track goes to its bus; the bus path (kind 2) is in the paths the caller read.
  IoPath bus;
  bus.id = 0x6aed6932daa1ac45ull;
  bus.kind = 2;
  bus.name = "Bus 1-2";
  const std::vector<IoPath> paths = {bus};
  const auto routes_of = [&](const char* key) {
    const std::string plain = plain_fixture(key);
    std::vector<StripRouting> routes;
    read_strip_routing(data_of(plain), plain.size(), paths, routes);
    return routes;
  };
  const auto rp = routes_of("RP");
  ASSERT_EQ(rp.size(), 2u);
  EXPECT_EQ(rp[1].name, "Earthworks");
  EXPECT_EQ(rp[1].output_name, "Bus 1-2");
  EXPECT_EQ(rp[1].output_matched, 1);
  EXPECT_EQ(rp[1].output_id.low, 0xdaa1ac45u);
  EXPECT_EQ(rp[0].output_name, "Output 1-2");
  EXPECT_EQ(rp[0].output_matched, 0);
  for (const char* key : {"RT", "TP", "FM", "GAM"})
    for (const StripRouting& r : routes_of(key)) EXPECT_EQ(r.output_matched, 0) << key << " " << r.name;
  // FoolMe's twelve audio strips store an empty name: each is named after its track row.
  const auto fm = routes_of("FM");
  EXPECT_EQ(fm.size(), 28u);
  std::vector<StripRow> rows;
  const std::string plain = plain_fixture("FM");
  read_strip_rows(data_of(plain), plain.size(), rows);
  size_t unnamed = 0;
  for (const StripRow& row : rows) {
    if (!row.name.empty()) continue;
    ++unnamed;
    bool seen = false;
    for (const StripRouting& r : fm)
      if (r.strip_start == row.start) {
        seen = true;
        EXPECT_EQ(r.name, row.track_name);
        EXPECT_EQ(r.output_name, "MAIN OUTPUT");
      }
    EXPECT_TRUE(seen) << row.track_name;
  }
  EXPECT_EQ(unnamed, 12u);
  const auto rt = routes_of("RT");
  ASSERT_FALSE(rt.empty());
  EXPECT_EQ(rt[0].output_name, "Monitors");
}

}  // namespace
}  // namespace korrin::ptxread
