// Track mix, automation lanes and strip routing: the real sessions' faders, mutes and pans with
// the older four-run strips (stereo without trim, mono with trim), their main outputs, and hand-
// made blocks for the level bounds, lone and grouped records, send names, lane rules, send
// holders and the MIDI settings blocks.
#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_paths.h"

#include <map>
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
  // The same with each session's own I/O paths as their decoder reads them.
  for (const char* key : {"RT", "TP", "FM", "GAM", "RP"}) {
    const std::string plain = plain_fixture(key);
    std::vector<IoPath> own;
    read_io_paths(data_of(plain), plain.size(), own);
    std::vector<StripRouting> routes;
    read_strip_routing(data_of(plain), plain.size(), own, routes);
    int matched = 0;
    for (const StripRouting& r : routes) matched += r.output_matched;
    EXPECT_EQ(matched, std::string(key) == "RP" ? 1 : 0) << key;
  }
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


// A fader record: body byte 0, level, mute, pan and right pan at their offsets, 157 bytes.
std::string fader(int32_t level, int32_t mute = 0, int32_t pan = 0, int32_t right = 0) {
  return block(0x1029, {std::string(1, '\0'), le32(static_cast<uint32_t>(level)),
                        le32(static_cast<uint32_t>(mute)), zeros(4), le32(static_cast<uint32_t>(pan)),
                        zeros(24), le32(static_cast<uint32_t>(right)), zeros(110)});
}
// A control run: its initial value and points (position, value).
std::string run(int16_t initial, const std::vector<std::pair<uint32_t, int16_t>>& points = {}) {
  std::string pts;
  for (const auto& [at, v] : points) pts += le32(at) + le16(static_cast<uint16_t>(v));
  return block(0x260A, {zeros(16), le16(static_cast<uint32_t>(points.size())), le40(0), zeros(3),
                        le16(static_cast<uint16_t>(initial)), pts, zeros(2)});
}
std::string group(const std::string& runs) { return block(0x260C, {zeros(2), runs}); }
// A routing block: path id (when given) and a name.
std::string route(const std::string& name, uint32_t low = 0, uint32_t high = 0) {
  std::string id = low ? std::string("\x2A\0\0\0", 4) + le32(low) + le32(high) : zeros(12);
  return block(0x260E, {zeros(8), id, zeros(2), pt(name), zeros(4)});
}
// A strip: its name block, a zero byte (the control state goes on to the runs), then the rest.
std::string strip(const std::string& name, const std::string& rest, uint16_t kind = 0x261B) {
  return block(kind, {zeros(2), block(0x2619, {pt(name)}), zeros(1), rest, zeros(8)});
}

TEST(PtxreadMix, FaderLevelBounds) {
  struct Case {
    int32_t level;
    bool found;
  } cases[] = {{125, true}, {-1450, true}, {126, false}, {-1451, false}, {0, true}};
  for (const Case& c : cases) {
    const std::string bytes = plain_session({pt("Gtr"), zeros(4), fader(c.level, 1, -30)});
    std::vector<TrackMix> mixes;
    read_track_mix(data_of(bytes), bytes.size(), {"Gtr"}, {}, mixes);
    ASSERT_EQ(mixes.size(), 1u);
    EXPECT_EQ(mixes[0].found, c.found) << c.level;
    if (!c.found) continue;
    EXPECT_DOUBLE_EQ(mixes[0].fader_db, c.level / 10.0);
    EXPECT_EQ(mixes[0].muted, 1);
    EXPECT_EQ(mixes[0].pan, -30);
  }
}

TEST(PtxreadMix, GroupsSendsAndLoneRecords) {
  // Gtr's fader, a send level 400 bytes on beside the name Bus 9-10 (and the shorter Bus 9 at
  // the same distance), then Bass's name and a lone record of Gtr that Bass owns.
  const std::string bytes = plain_session(
      {pt("Gtr"), fader(-20, 0, 10), zeros(200), fader(-60), "Bus 9-10", zeros(50), pt("Bass"),
       fader(-30), zeros(3000), block(0x260D, {fader(-90), zeros(4)}), pt("Gtr"), zeros(3000),
       fader(-100)});
  std::vector<TrackMix> mixes;
  read_track_mix(data_of(bytes), bytes.size(), {"Gtr", "Bass"}, {"Bus 9", "Bus 9-10"}, mixes);
  ASSERT_EQ(mixes.size(), 2u);
  EXPECT_DOUBLE_EQ(mixes[0].fader_db, -2);
  EXPECT_EQ(mixes[0].pan, 10);
  ASSERT_EQ(mixes[0].sends.size(), 1u);
  EXPECT_EQ(mixes[0].sends[0].name, "Bus 9-10") << "the longer name at the same place";
  EXPECT_DOUBLE_EQ(mixes[0].sends[0].level_db, -6);
  EXPECT_EQ(mixes[0].sends[0].mode_bit, 1);
  EXPECT_DOUBLE_EQ(mixes[1].fader_db, -3) << "Bass keeps its first record; the lone one is skipped";
  EXPECT_TRUE(mixes[1].sends.empty());
  EXPECT_DOUBLE_EQ(mixes[0].fader_db, -2) << "Gtr's later group finds the record taken";
}

TEST(PtxreadMix, LanesOfFourAndFiveRunStrips) {
  struct Case {
    const char* what;
    std::string runs;
    uint8_t stereo;
    double trim;
    int32_t dual;
  } cases[] = {
      {"stereo without trim", run(-25) + run(1) + group(run(-100)) + group(run(100)), 1, 0, 0},
      {"mono with trim", run(-25) + run(1) + group(run(30)) + run(-40), 0, -40, 0},
      {"five runs", run(-25) + run(1) + run(-100) + run(100, {{10, 50}}) + run(-40), 1, -40, 1},
  };
  for (const Case& c : cases) {
    const std::string bytes = plain_session(
        {strip("Gtr", block(0x260D, {fader(0, 0), c.runs}))});
    std::vector<TrackMix> mixes;
    read_track_mix(data_of(bytes), bytes.size(), {"Gtr"}, {}, mixes);
    ASSERT_TRUE(mixes[0].found) << c.what;
    read_mix_lanes(data_of(bytes), bytes.size(), mixes);
    const TrackMix& m = mixes[0];
    EXPECT_EQ(m.stereo, c.stereo) << c.what;
    EXPECT_EQ(m.trim_lane.initial, c.trim) << c.what;
    EXPECT_EQ(m.dual_pan, c.dual) << c.what;
    EXPECT_EQ(m.mute_lane.initial, 1) << c.what;
    EXPECT_DOUBLE_EQ(m.fader_db, -2.5) << c.what << ": the fader from a volume run without points";
  }
}

TEST(PtxreadRouting, SendHolders) {
  const auto holder = [](size_t length, uint8_t follow) {
    std::string body = fader(-60) + route("Bus 9-10", 0x11, 0x22) + run(-60, {{48000, -30}}) +
                       run(0);
    std::string h = block(0x260D, {body});
    h = block(0x260D, {body, zeros(length - h.size())});
    h[96] = static_cast<char>(follow);
    return h;
  };
  IoPath bus;
  bus.id = 0x0000002200000011ull;
  bus.kind = 2;
  struct Case {
    size_t length;
    int32_t follow;
  } cases[] = {{1697, 1}, {1698, -1}};
  for (const Case& c : cases) {
    const std::string bytes = plain_session(
        {strip("Gtr", block(0x260D, {fader(0), route("Out 1-2")}) + holder(c.length, 1))});
    std::vector<StripRouting> routes;
    read_strip_routing(data_of(bytes), bytes.size(), {bus}, routes);
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].output_name, "Out 1-2");
    EXPECT_EQ(routes[0].output_matched, 0);
    ASSERT_EQ(routes[0].sends.size(), 1u);
    const SendRec& s = routes[0].sends[0];
    EXPECT_EQ(s.name, "Bus 9-10");
    EXPECT_DOUBLE_EQ(s.level_db, -6);
    EXPECT_EQ(s.has_bus_path, 1);
    EXPECT_EQ(s.bus_path_id.high, 0x22u);
    EXPECT_EQ(s.follow_main_pan, c.follow) << c.length;
    EXPECT_EQ(s.holder_end - s.holder_start, c.length);
    ASSERT_EQ(s.volume_lane.points.size(), 1u);
    EXPECT_EQ(s.volume_lane.points[0].value, -30);
  }
  // A strip name whose length passes its block gives no record; one of 255 bytes is read whole.
  const std::string bad = plain_session({block(0x261B, {zeros(2), block(0x2619, {le32(300), "abc"}),
                                                        zeros(1), block(0x260D, {fader(0)}), zeros(8)})});
  std::vector<StripRouting> none;
  read_strip_routing(data_of(bad), bad.size(), {}, none);
  EXPECT_TRUE(none.empty());
  const std::string long_name(255, 'a');
  const std::string good = plain_session({strip(long_name, block(0x260D, {fader(0)}))});
  std::vector<StripRouting> one;
  read_strip_routing(data_of(good), good.size(), {}, one);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].name, long_name);
}

TEST(PtxreadMix, MidiSettingsBlocks) {
  // An instrument strip whose settings block is 1 byte long: the instrument id's offsets lie
  // past it (the 42 and the id there are other bytes) and are not read, so Keys' instrument is
  // Synth, not Tiny.
  std::string tiny = "Z" + le16(1) + le32(1) + le16(0x2036) + zeros(55) + le32(42) +
                     "\x01\x02\x03\x04\x05\x06\x07\x08" + zeros(10);
  const std::string inst_body = zeros(55) + le32(42) + "\x01\x02\x03\x04\x05\x06\x07\x08" + zeros(10);
  Entry2004 out;
  out.name = "Port 1";
  out.has_id = true;
  const std::string bytes = plain_session(
      {strip("Tiny", tiny, 0x2621), strip("Synth", block(0x2036, {inst_body}), 0x2621),
       strip("Keys", block(0x2036, {zeros(34) + le32(1) + zeros(17) + le32(42) +
                                    "\x01\x02\x03\x04\x05\x06\x07\x08" + zeros(10)}), 0x2620),
       strip("Drums", block(0x2036, {zeros(12) + le32(1) + zeros(8)}), 0x2620),
       strip("Off", block(0x2036, {zeros(34) + le32(1) + zeros(17) + le32(42) + zeros(18)}), 0x2620)});
  std::vector<StripRow> rows;
  read_strip_rows(data_of(bytes), bytes.size(), rows);
  ASSERT_EQ(rows.size(), 5u);
  std::vector<MidiRoute> routes;
  read_instrument_routing(data_of(bytes), bytes.size(), rows, {out}, routes);
  ASSERT_EQ(routes.size(), 2u) << "eight zero bytes name no instrument";
  EXPECT_EQ(routes[0].track, "Keys");
  EXPECT_EQ(routes[0].target, "Synth");
  EXPECT_EQ(routes[1].track, "Drums");
  EXPECT_EQ(routes[1].target, "Port 1");
  std::vector<MidiRealtime> realtime;
  read_midi_realtime(data_of(bytes), bytes.size(), rows, realtime);
  ASSERT_EQ(realtime.size(), 5u);
  EXPECT_EQ(realtime[2].velocity, 100) << "no real-time blocks: defaults";
  std::vector<MidiPatch> patches;
  read_program_changes(data_of(bytes), bytes.size(), rows, patches);
  EXPECT_EQ(patches[3].midi_volume, 0);
  EXPECT_EQ(patches[3].program, 0);
  EXPECT_EQ(patches[0].midi_volume, -1) << "a settings block below 16 bytes is not read";
}

TEST(PtxreadMix, StereoPanRules) {
  using Points = std::vector<std::pair<uint32_t, int16_t>>;
  struct Case {
    const char* what;
    int16_t left;
    Points left_points;
    int16_t right;
    Points right_points;
    int32_t dual;
    size_t left_after, right_after;
  } cases[] = {
      {"a moving right pan", -100, {}, 100, {{10, 50}}, 1, 0, 1},
      {"points at the edges from the edges", -100, {{10, -100}}, 100, {{10, 100}}, 0, 0, 0},
      {"static, off the edges", -50, {}, 50, {}, 2, 0, 0},
      {"left points at the edge", -50, {{10, -100}}, 50, {}, 0, 0, 0},
      {"right points at the edge", -50, {}, 50, {{10, 100}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string runs = run(0) + run(0) + run(c.left, c.left_points) + run(c.right, c.right_points) + run(0);
    const std::string bytes = plain_session({strip("Gtr", block(0x260D, {fader(0), runs}))});
    std::vector<TrackMix> mixes;
    read_track_mix(data_of(bytes), bytes.size(), {"Gtr"}, {}, mixes);
    read_mix_lanes(data_of(bytes), bytes.size(), mixes);
    const TrackMix& m = mixes[0];
    EXPECT_EQ(m.stereo, 1) << c.what;
    EXPECT_EQ(m.dual_pan, c.dual) << c.what;
    EXPECT_EQ(m.pan_lane.points.size(), c.left_after) << c.what;
    EXPECT_EQ(m.pan_right_lane.points.size(), c.right_after) << c.what;
    EXPECT_EQ(m.pan_left_lane.points.size(), c.dual == 1 ? c.left_points.size() : 0u) << c.what;
  }
}

TEST(PtxreadRouting, InputAndAFailedMainHolder) {
  IoPath in;
  in.id = 0x0000000900000005ull;
  in.kind = 0;
  const std::string input = pt("In 1-2") + zeros(4) + le32(42) + le32(5) + le32(9) + zeros(4);
  // The main holder's level is out of range: no output fields; the next holder is a send. The
  // same input text inside a holder is passed over; the one after the holders is the input.
  const std::string bytes = plain_session({strip(
      "Gtr", block(0x260D, {fader(126), route("Out 1-2"), input}) +
                 block(0x260D, {fader(-30), route("Bus 3-4")}) + zeros(3) + input)});
  std::vector<StripRouting> routes;
  read_strip_routing(data_of(bytes), bytes.size(), {in}, routes);
  ASSERT_EQ(routes.size(), 1u);
  const StripRouting& r = routes[0];
  EXPECT_EQ(r.output_name, "");
  EXPECT_EQ(r.no_output, 0);
  ASSERT_EQ(r.sends.size(), 1u);
  EXPECT_EQ(r.sends[0].name, "Bus 3-4");
  EXPECT_EQ(r.input_name, "In 1-2");
  EXPECT_EQ(r.input_kind, 0);
  EXPECT_EQ(r.input_id.high, 9u);
  EXPECT_GT(r.input_offset, r.sends[0].holder_end);
  // An input whose kind differs from the path's is no input.
  in.kind = 1;
  routes.clear();
  read_strip_routing(data_of(bytes), bytes.size(), {in}, routes);
  ASSERT_EQ(routes.size(), 1u);
  EXPECT_EQ(routes[0].input_name, "");
  EXPECT_EQ(routes[0].input_kind, -1);
}

TEST(PtxreadMix, MidiMuteRuns) {
  const std::string settings = block(0x2036, {zeros(4), le32(1), zeros(8)});
  const std::string bytes = plain_session(
      {strip("Keys", block(0x2611, {settings, run(0, {{10, 1}, {20, 0}})}), 0x2620),
       strip("Pads", block(0x2611, {run(0, {{10, 5}})}), 0x2620),
       strip("Lead", block(0x2611, {run(0, {{10, 1}}), run(0)}), 0x2620),
       strip("Gtr", block(0x2611, {settings}), 0x261B)});
  std::map<std::string, MidiMute> table;
  read_midi_mute_runs(data_of(bytes), bytes.size(), table);
  ASSERT_EQ(table.size(), 2u) << "two runs in one block give no lane; an audio strip is no MIDI strip";
  EXPECT_EQ(table["Keys"].muted, 1);
  EXPECT_EQ(table["Keys"].lane_valid, 1);
  EXPECT_EQ(table["Keys"].lane.points.size(), 2u);
  EXPECT_EQ(table["Pads"].lane_valid, 0);
  EXPECT_EQ(table["Pads"].lane_rejected, 1);
}

}  // namespace
}  // namespace korrin::ptxread
