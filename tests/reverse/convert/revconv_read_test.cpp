// The reading stage after loading: the listing and the controller dump of real sessions, the Trim
// gain table and polarity sides, the strip-row names that replace the track names table, the
// clip-list alignment and the seed clips, and the whole stage over every real session.
#include "convert/ptx_revconv_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "base/ptx_revconsole.h"
#include "convert/ptx_revconv_extratracks.h"
#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_state.h"
#include "decode/ptx_ptxread_midi.h"
#include "decode/ptx_ptxread_paths.h"
#include "decode/ptx_ptxread_playlists.h"
#include "decode/ptx_ptxread_routing.h"
#include "decode/ptx_ptxread_strips.h"
#include "decode/ptx_ptxread_tracks.h"
#include "decode/ptx_ptxread_video.h"
#include "rev_run.h"
#include "support/plain_sessions.h"
#include "support/project_gen.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::fixture;
using testing::fixtures_dir;
using testing::TempDir;

struct Read {
  bool goes_on = false;
  int result = -1;
  std::string console;
};

class RevRead : public revtest::RevTest {
 protected:
  // The loading and the reading stage of one conversion, with the console captured.
  Read read(const RevOptions& options) {
    Read out;
    revconv::reset_state();
    std::string captured;
    revutil::console().capture = &captured;
    int result = 1;
    out.goes_on = revconv::load_session(options, result) && revconv::read_stage(options, result);
    out.result = result;
    revutil::console().capture = nullptr;
    out.console = captured;
    return out;
  }
  Read read_path(const std::string& path) {
    RevOptions options;
    options.input = path;
    return read(options);
  }
  // The loading and the reading stage of each real session, then `check` on the state with the
  // session's bytes, under the session's name.
  void for_each_read_session(const std::function<void(const RevState&, const uint8_t*, uint64_t)>& check) {
    for (const testing::RealSession& real : testing::real_sessions()) {
      SCOPED_TRACE(real.name);
      const Read r = read_path(fixture(real.path).string());
      ASSERT_TRUE(r.goes_on) << r.console;
      const RevState& s = revconv::state();
      check(s, s.session->bytes().data(), s.session->length());
      revconv::state().session.reset();
    }
  }
};

// --list prints the tempo, the rate and the track names table, and ends the conversion with 0
// without writing anything.
TEST_F(RevRead, ListPrintsTheTrackTableAndEnds) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  const std::filesystem::path session = dir.path() / "RegionTest.ptx";
  std::filesystem::copy_file(fixture("ptx/RegionTest.ptx"), session);
  RevOptions options;
  options.input = session.string();
  options.list = true;
  const Read r = read(options);
  EXPECT_FALSE(r.goes_on);
  EXPECT_EQ(r.result, 0);
  const std::string head = "\n  tempo 120 BPM, 44100 Hz\n\n  session track table (4):\n     0  Track_Name\n";
  EXPECT_EQ(r.console.substr(0, head.size()), head) << r.console;
  EXPECT_NE(r.console.find("\n\n  libptformat track names ("), std::string::npos) << r.console;
  // Every table name is known to the session's lists, so none is marked.
  EXPECT_EQ(r.console.find("<- not in table"), std::string::npos) << r.console;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path());
  EXPECT_EQ(files, std::vector<std::filesystem::path>{session});
  EXPECT_TRUE(revconv::state().reading.track_mix.empty());  // nothing after the listing is read
}

// The option's tempo is the one listed.
TEST_F(RevRead, ListShowsTheGivenTempo) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  RevOptions options;
  options.input = fixture("ptx/RegionTest.ptx").string();
  options.list = true;
  options.tempo = 93.5;
  const Read r = read(options);
  EXPECT_EQ(r.console.rfind("\n  tempo 93.5 BPM, 44100 Hz\n", 0), 0u) << r.console;
}

// --dump-cc lists each MIDI chunk and its streams, and the conversion goes on.
TEST_F(RevRead, DumpCcListsTheChunks) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  RevOptions options;
  options.input = fixture("ptx/TestPTX.ptx").string();
  options.dump_cc = true;
  const Read r = read(options);
  EXPECT_TRUE(r.goes_on);
  const std::string first = "chunk 0   notes 16    origin 1000000000000\n";
  EXPECT_EQ(r.console.substr(0, first.size()), first) << r.console;
  const std::string last = "3 chunks, 0 streams with data, 0 events\n";
  const size_t at = r.console.find(last);
  ASSERT_NE(at, std::string::npos) << r.console;
  EXPECT_EQ(r.console.substr(0, at).find("chunks, "), std::string::npos);

  // A session without MIDI gives the closing line alone.
  options.input = fixture("ptx/RegionTest.ptx").string();
  EXPECT_EQ(read(options).console.rfind("0 chunks, 0 streams with data, 0 events\n", 0), 0u);
}

// The track names of the project morvent wrote, in order.
std::vector<std::string> written_track_names(const std::string& project) {
  std::vector<std::string> names;
  const std::string mark = "\n    NAME \"";
  for (size_t at = project.find(mark); at != std::string::npos; at = project.find(mark, at + 1)) {
    const size_t from = at + mark.size();
    names.push_back(project.substr(from, project.find('"', from) - from));
  }
  return names;
}

// faltrix's sessions of a project whose tracks only route (no track carries a clip) and of one
// whose folders (aux tracks in the session) stand before the tracks with clips: the name scan
// itself finds every track in the session's order, and the project morvent writes names them.
TEST_F(RevRead, TheNameScanFindsEveryTrackOfFaltrixsRoutingAndFolderSessions) {
  struct Case {
    const char* what;
    const char* project;
    std::vector<std::string> names;
  } cases[] = {
      {"routing only",
       "track Src mono\n"
       "plugin \"VST: ReaEQ (Cockos)\" reaeq.dll eq=8:1000:3:1\n"
       "track \"Bus A\" stereo\n"
       "receive 1\n"
       "track \"Bus B\" stereo\n"
       "receive 2\n",
       {"Src", "Bus A", "Bus B"}},
      {"folders first",
       "track Band stereo folder=1\n"
       "track Drums stereo folder=1\n"
       "track Kick mono\n"
       "item 0 0.2\n"
       "track Snare mono folder=-2\n"
       "item 0 0.2\n",
       {"Band", "Drums", "Kick", "Snare"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    const std::filesystem::path project = testing::make_project(testing::describe(c.project), work.path(), "Song.rpp");
    const testing::ConvertedRun forward = testing::convert_kept(project, work.path() / "S");
    ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;
    RevOptions o;
    o.input = (work.path() / "S" / "S.ptx").string();
    o.output = (work.path() / "back.rpp").string();
    const revtest::RunResult back = run(o);
    ASSERT_TRUE(revtest::went_on(back));
    const RevState& s = revconv::state();
    EXPECT_EQ(s.counts.strip_names_found, -1) << "the strip rows replaced the table";
    EXPECT_EQ(s.notes.track_names_table, c.names);
    EXPECT_EQ(back.console.find("track list taken from the strip rows"), std::string::npos) << back.console;
    EXPECT_EQ(written_track_names(testing::read_file(o.output)), c.names);
  }
}

TEST(RevReadTrim, GainTable) {
  struct Case {
    int32_t value;
    double db;
    bool below;
  } cases[] = {
      {1093684240, 0, false},
      {2147483647, 6, false},
      {2147483646, 6, false},
      {-161638556, -12, false},
      {463923640, -6, false},
      {778803940, -3, false},
      {1635278356, 3, false},
      {(463923640 + 778803940) / 2, -4.5, false},
      {1635278356 + (2147483646 - 1635278356) / 2, 4.5, false},
      // Below the table: extended from the first segment.
      {-200000000, -12 - 6.0 * 38361444 / 625562196, true},
  };
  for (const Case& c : cases) {
    bool below = !c.below;
    EXPECT_NEAR(revconv::trim_gain_db(c.value, below), c.db, 1e-9) << c.value;
    EXPECT_EQ(below, c.below) << c.value;
  }
}

TEST(RevReadTrim, PolaritySide) {
  struct Case {
    std::vector<int32_t> polarity;
    int32_t side;
  } cases[] = {
      {{1, 0}, 1}, {{0, 1}, 2}, {{1, 1}, 3}, {{1}, 3}, {{0}, 0}, {{}, 0}, {{0, 0}, 0}, {{0, 0, 1, 1}, 0},
      {{1, 0, 1, 1}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(revconv::trim_side(c.polarity), c.side) << ::testing::PrintToString(c.polarity);
}

ptxread::StripRow row(const std::string& name, const std::string& current) {
  ptxread::StripRow r;
  r.name = name;
  r.track_name = current;
  return r;
}

// The strip rows' names replace the table only when each is set and unique and they differ
// from it.
TEST(RevReadStrips, RowNamesReplaceTheTable) {
  const std::vector<std::string> table = {"Kick", "Snare"};
  struct Case {
    std::vector<ptxread::StripRow> rows;
    std::vector<std::string> names;  // empty: the table stays
  } cases[] = {
      {{row("Kick", ""), row("Snare", "Snare 2")}, {"Kick", "Snare 2"}},
      {{row("Kick", ""), row("Snare", ""), row("Hat", "")}, {"Kick", "Snare", "Hat"}},
      {{row("Kick", ""), row("Snare", "")}, {}},                // the same list
      {{row("Kick", ""), row("Kick", "")}, {}},                 // duplicate names
      {{row("Kick", ""), row("Snare", "Kick")}, {}},            // a current name repeats a row's
      {{row("Kick", ""), row("", "")}, {}},                     // an empty name
      {{}, {}},                                                 // no rows
  };
  for (const Case& c : cases) EXPECT_EQ(revconv::strip_row_names(c.rows, table), c.names);
}

ptxread::SessionRegion region(uint16_t index, const std::string& name) {
  ptxread::SessionRegion r;
  r.index = index;
  r.name = name;
  return r;
}

TEST(RevReadSeeds, ClipListAlignment) {
  const std::vector<ptxread::SessionRegion> regions = {region(0, "a"), region(1, "b")};
  EXPECT_TRUE(revconv::clip_list_aligned(regions, {10, 20}, {"a", "b"}));
  EXPECT_FALSE(revconv::clip_list_aligned(regions, {10}, {"a"}));            // one value fewer
  EXPECT_FALSE(revconv::clip_list_aligned(regions, {10, 20, 30}, {"a", "b", "c"}));
  EXPECT_FALSE(revconv::clip_list_aligned(regions, {10, 20}, {"a", "B"}));   // a name differs
  EXPECT_FALSE(revconv::clip_list_aligned({region(0, "a"), region(2, "b")}, {10, 20}, {"a", "b"}));
  EXPECT_TRUE(revconv::clip_list_aligned({}, {}, {}));
}

ptxread::SessionTrack entry(const std::string& track, uint16_t index, uint16_t region_index, int64_t position,
                            int64_t length, const std::string& file = "Audio Files/Kick-01.wav") {
  ptxread::SessionTrack t;
  t.name = track;
  t.index = index;
  t.region.index = region_index;
  t.region.name = "clip" + std::to_string(region_index);
  t.region.start = position;
  t.region.offset = 4800;
  t.region.length = length;
  t.region.file_name = file;
  return t;
}

TEST(RevReadSeeds, SeedsPerTrack) {
  const std::vector<ptxread::SessionTrack> entries = {
      entry("Nine", 9, 0, 100, 48000),
      entry("Five", 5, 1, 0, 0),           // no length: the track stands, no seed
      entry("Two", 2, 2, 48000, 96000),
      entry("Nine again", 9, 3, 200, 24000, "C:\\Session\\Audio Files\\Snare_2.WAV"),
      entry("Two", 2, 1, 48000, 96000),    // the same position as the one before
      entry("Five", 5, 2, 0, -5),
      entry("Two", 2, 0, 10, 480, ""),     // no file: no seed
  };
  RevReading r;
  r.clip_list_aligned = true;
  revconv::make_seeds(entries, {0, 96000, 48000}, 48000, r);
  EXPECT_EQ(r.entry_list, (std::vector<uint16_t>{2, 5, 9}));
  EXPECT_EQ(r.entry_names, (std::map<uint16_t, std::string>{{2, "Two"}, {5, "Five"}, {9, "Nine"}}));
  EXPECT_EQ(r.track_clips.count(5), 0u);
  ASSERT_EQ(r.track_clips[9].size(), 2u);
  ASSERT_EQ(r.track_clips[2].size(), 2u);
  const RevClip& first = r.track_clips[9][0];
  EXPECT_EQ(first.ordinal, 0);
  EXPECT_EQ(first.placement_pos, 100);
  EXPECT_EQ(first.position, 100.0);  // not scaled: the clips stage converts it
  EXPECT_EQ(first.length, 1.0);
  EXPECT_EQ(first.source_offset, 0.1);
  EXPECT_EQ(first.source_offset_samples, 4800u);
  EXPECT_EQ(first.name, "clip0");
  EXPECT_EQ(first.file_name, "Kick-01.wav");
  EXPECT_EQ(first.file_key, "kick");
  EXPECT_EQ(first.sync_offset, 0.0);  // the clip list's value is 0
  const RevClip& second = r.track_clips[9][1];
  EXPECT_EQ(second.ordinal, 1);
  EXPECT_EQ(second.file_name, "Snare_2.WAV");
  EXPECT_EQ(second.file_key, "snare");
  EXPECT_EQ(second.sync_offset, 0.0);  // region 3 is past the clip list
  // Interleaved with track 9, track 2 keeps its own ordinals, and its clips at one position
  // keep their order.
  EXPECT_EQ(r.track_clips[2][0].ordinal, 0);
  EXPECT_EQ(r.track_clips[2][0].source_index, 2u);
  EXPECT_EQ(r.track_clips[2][0].sync_offset, 1.0);
  EXPECT_EQ(r.track_clips[2][1].ordinal, 1);
  EXPECT_EQ(r.track_clips[2][1].source_index, 1u);
  EXPECT_EQ(r.track_clips[2][1].sync_offset, 2.0);
  EXPECT_EQ(r.ordinals, (std::map<uint16_t, int64_t>{{2, 2}, {9, 2}}));

  // A clip list that does not line up gives no sync offsets.
  RevReading unaligned;
  revconv::make_seeds(entries, {0, 96000, 48000}, 48000, unaligned);
  EXPECT_EQ(unaligned.track_clips[2][0].sync_offset, 0.0);
}

// The whole stage over every real session: nothing throws, the conversion goes on, and the
// seeds and tables hold what the sessions hold.
TEST_F(RevRead, RealSessionsRead) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  // The sessions' track counts (fixtures README).
  const std::map<std::string, size_t> tracks = {
      {"RegionTest", 4}, {"TestPTX", 5}, {"FoolMe", 28}, {"GAM250", 25}, {"ReipTest", 2}};
  revtest::RecordingProgress progress;
  for (const testing::RealSession& real : testing::real_sessions()) {
    SCOPED_TRACE(real.name);
    progress.steps.clear();
    revutil::console().progress = &progress;
    Read r;
    EXPECT_NO_THROW(r = read_path(fixture(real.path).string()));
    revutil::console().progress = nullptr;
    EXPECT_TRUE(r.goes_on) << r.console;
    const RevState& s = revconv::state();
    const RevReading& rd = s.reading;
    size_t seeds = 0;
    for (const auto& [index, clips] : rd.track_clips) {
      EXPECT_TRUE(rd.entry_names.count(index));
      for (size_t i = 0; i < clips.size(); ++i) {
        EXPECT_EQ(clips[i].ordinal, static_cast<int64_t>(i));
        EXPECT_GT(clips[i].length, 0);
        EXPECT_FALSE(clips[i].file_name.empty());
      }
      seeds += clips.size();
    }
    EXPECT_GT(seeds, 0u);
    EXPECT_LE(seeds, s.lists.tracks.size());
    EXPECT_TRUE(std::is_sorted(rd.entry_list.begin(), rd.entry_list.end()));
    EXPECT_EQ(rd.entry_list.size(), rd.entry_names.size());
    EXPECT_EQ(rd.track_inserts.size(), rd.track_mix.size());
    EXPECT_EQ(rd.insert_facts.size(), rd.plugin_inserts.size());
    EXPECT_EQ(s.notes.track_names_table.size(), tracks.at(real.name));
    EXPECT_EQ(rd.track_mix.size(), tracks.at(real.name));
    ASSERT_FALSE(progress.steps.empty());
    // The reading stage reports only its own step; the clips stage opens with "clips".
    EXPECT_EQ(progress.steps.back(), std::make_tuple(0, 6, std::string("reading")));
  }
}

// The strip rows are read once, as the session loads, and handed to the mixer decoders: what
// each decoder reads from those rows is what it reads when it finds the rows itself, for every
// real session.
TEST_F(RevRead, MixerDecodersReadTheSameFromTheLoadedRows) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const auto mix_texts = [](const std::vector<ptxread::TrackMix>& mixes) {
    std::vector<std::string> out;
    for (const ptxread::TrackMix& m : mixes)
      out.push_back(m.name + " found=" + std::to_string(m.found) + " at=" + std::to_string(m.fader_offset) +
                    " fader=" + std::to_string(m.fader_db) + " pan=" + std::to_string(m.pan) +
                    " mute=" + std::to_string(m.muted) + " sends=" + std::to_string(m.sends.size()) +
                    " vol=" + std::to_string(m.volume_lane.points.size()) +
                    " runs=" + std::to_string(m.control_runs));
    return out;
  };
  const auto routing_texts = [](const std::vector<ptxread::StripRouting>& list) {
    std::vector<std::string> out;
    for (const ptxread::StripRouting& r : list)
      out.push_back(r.name + " at=" + std::to_string(r.strip_start) + " in=" + r.input_name +
                    " out=" + r.output_name + " sends=" + std::to_string(r.sends.size()));
    return out;
  };
  const auto mute_texts = [](const std::map<std::string, ptxread::MidiMute>& table) {
    std::vector<std::string> out;
    for (const auto& [name, m] : table)
      out.push_back(name + " muted=" + std::to_string(m.muted) + " lane=" + std::to_string(m.lane_valid) +
                    " points=" + std::to_string(m.lane.points.size()));
    return out;
  };
  const auto colour_texts = [](const std::vector<ptxread::ColorEntry>& list) {
    std::vector<std::string> out;
    for (const ptxread::ColorEntry& e : list) out.push_back(e.name + "=" + std::to_string(e.index));
    return out;
  };
  for_each_read_session([&](const RevState& s, const uint8_t* bytes, uint64_t length) {
    const RevReading& rd = s.reading;
    std::vector<ptxread::StripRow> rows;
    int paired = -1;
    ptxread::read_strip_rows(bytes, length, rows, &paired);
    EXPECT_EQ(rd.strip_rows.size(), rows.size());
    EXPECT_EQ(rd.strip_rows_paired, paired);

    std::vector<ptxread::TrackMix> mixes;
    ptxread::read_track_mix(bytes, length, s.notes.track_names_table, rd.bus_names, mixes);
    ptxread::read_mix_lanes(bytes, length, mixes);
    EXPECT_EQ(mix_texts(rd.track_mix), mix_texts(mixes));
    std::vector<ptxread::StripRouting> routing;
    ptxread::read_strip_routing(bytes, length, rd.io_paths, routing);
    EXPECT_EQ(routing_texts(rd.strip_routing), routing_texts(routing));
    std::map<std::string, ptxread::MidiMute> mutes;
    ptxread::read_midi_mute_runs(bytes, length, mutes);
    EXPECT_EQ(mute_texts(rd.midi_mutes), mute_texts(mutes));
    std::vector<ptxread::ColorEntry> first, second, given_first, given_second;
    ptxread::read_track_colors(bytes, length, first, &second);
    ptxread::read_track_colors(bytes, length, given_first, &given_second, &rd.strip_rows);
    EXPECT_EQ(colour_texts(given_first), colour_texts(first));
    EXPECT_EQ(colour_texts(given_second), colour_texts(second));
  });
}

// The track rows and MIDI chunks are decoded as the session loads, the I/O paths and the clip
// list's sync offsets by the reading stage, the video rate on first use; the later users take
// them from there.
// For every real session they are what a fresh decoding gives, and the path decoders read the
// same from the paths handed in as from the paths they find themselves.
TEST_F(RevRead, LaterUsersTakeWhatTheLoadingAndReadingDecoded) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const auto path_texts = [](const std::vector<ptxread::IoPath>& paths) {
    std::vector<std::string> out;
    for (const ptxread::IoPath& p : paths) {
      std::string text = std::to_string(p.kind) + " " + p.name + " id=" + std::to_string(p.id) +
                         " at=" + std::to_string(p.offset) + " ch=";
      for (uint32_t c : p.channels) text += std::to_string(c) + ",";
      out.push_back(text);
    }
    return out;
  };
  const auto route_texts = [](const std::vector<ptxread::PluginOutputRoute>& routes) {
    std::vector<std::string> out;
    for (const ptxread::PluginOutputRoute& r : routes)
      out.push_back(r.path_name + " " + std::to_string(r.pair) + " " + std::to_string(r.pair_next) + " " +
                    r.user_name + "@" + std::to_string(r.user_offset) + " " + r.owner_name + "@" +
                    std::to_string(r.owner_offset));
    return out;
  };
  const auto row_texts = [](const std::vector<ptxread::TrackRow>& rows) {
    std::vector<std::string> out;
    for (const ptxread::TrackRow& r : rows)
      out.push_back(r.name + " " + std::to_string(r.type) + " " + std::to_string(r.w) + " " +
                    std::to_string(r.flag) + " " + std::to_string(r.id));
    return out;
  };
  const auto chunk_texts = [](const std::vector<ptxread::MidiChunk>& chunks) {
    std::vector<std::string> out;
    for (const ptxread::MidiChunk& c : chunks)
      out.push_back(std::to_string(c.origin) + " " + std::to_string(c.notes) + " " +
                    std::to_string(c.controllers.size()) + " " + std::to_string(c.events.size()));
    return out;
  };
  size_t paths_seen = 0, rows_seen = 0, chunks_seen = 0;
  for_each_read_session([&](const RevState& s, const uint8_t* bytes, uint64_t length) {
    const RevReading& rd = s.reading;

    std::vector<ptxread::TrackRow> rows;
    ptxread::read_track_rows(bytes, length, rows);
    EXPECT_EQ(row_texts(rd.track_rows), row_texts(rows));
    rows_seen += rows.size();
    std::vector<ptxread::MidiChunk> chunks;
    ptxread::read_midi_chunks(bytes, length, chunks);
    EXPECT_EQ(chunk_texts(rd.midi_chunks), chunk_texts(chunks));
    chunks_seen += chunks.size();
    const double rate = ptxread::read_video_rate(bytes, length);
    EXPECT_EQ(revconv::session_video_rate(), rate);
    EXPECT_EQ(s.extra.video_rate, rate) << "kept for the next user";
    EXPECT_EQ(revconv::session_video_rate(), rate);
    std::vector<uint64_t> sync;
    ptxread::read_clip_list(bytes, length, sync);
    EXPECT_EQ(rd.clip_sync, sync);

    std::vector<ptxread::IoPath> paths;
    ptxread::read_io_paths(bytes, length, paths);
    EXPECT_EQ(path_texts(rd.io_paths), path_texts(paths));
    paths_seen += paths.size();
    std::vector<std::string> display;
    for (const ptxread::StripRouting& strip : rd.strip_routing) display.push_back(strip.name + " shown");
    ptxread::BusPathNames found, given;
    ptxread::map_bus_paths(bytes, length, rd.strip_routing, display, found);
    ptxread::map_bus_paths(bytes, length, rd.strip_routing, display, given, &rd.io_paths);
    EXPECT_EQ(given.bus_channels, found.bus_channels);
    EXPECT_EQ(given.output_names, found.output_names);
    EXPECT_EQ(given.channel_names, found.channel_names);
    std::vector<ptxread::PluginOutputRoute> routes, given_routes;
    ptxread::read_io_paths_kind6(bytes, length, rd.strip_routing, routes);
    ptxread::read_io_paths_kind6(bytes, length, rd.strip_routing, given_routes, &rd.io_paths);
    EXPECT_EQ(route_texts(given_routes), route_texts(routes));
  });
  EXPECT_GT(paths_seen, 0u);
  EXPECT_GT(rows_seen, 0u);
  EXPECT_GT(chunks_seen, 0u);
}

// TestPTX: its two audio tracks carry the seeds, its MIDI tracks none.
TEST_F(RevRead, TestPtxSeeds) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const Read r = read_path(fixture("ptx/TestPTX.ptx").string());
  ASSERT_TRUE(r.goes_on) << r.console;
  const RevReading& rd = revconv::state().reading;
  std::set<std::string> names;
  for (const auto& [index, name] : rd.entry_names) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"monoTone", "stereoTone"}));
  EXPECT_EQ(rd.midi_chunks.size(), 3u);  // its three MIDI clips
  EXPECT_EQ(revconv::state().counts.strip_names_found, -1);  // the name scan found the table
}

// --- inserts, outputs and control counts ---

ptxread::TrackMix mix(const std::string& name, uint64_t offset, bool found = true, int32_t controls = 2) {
  ptxread::TrackMix m;
  m.name = name;
  m.fader_offset = offset;
  m.found = found ? 1 : 0;
  m.control_runs = controls;
  return m;
}

// One Trim channel as the session stores it: the signature, its gain word (big-endian) 48 bytes
// on, and its polarity word 52 bytes on.
std::string trim_channel(uint32_t gain, bool inverted) {
  std::string b = "DigiTrim" + std::string(40, '\0');
  for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>(gain >> shift & 0xff);
  b += inverted ? std::string("\x7f\xff\xff\xff", 4) : std::string(4, '\0');
  return b;
}

struct InsertBytes {
  std::string bytes;
  std::vector<ptxread::PluginInsert> inserts;
  // An insert whose block holds the channels, inside the strip range [strip_start, strip_end].
  void add(const std::string& signature, const std::vector<std::string>& channels, uint64_t strip_start,
           uint64_t strip_end, int32_t count = 1, bool bypassed = false) {
    ptxread::PluginInsert in;
    in.signature = signature;
    in.block_offset = bytes.size();
    for (const std::string& c : channels) bytes += c;
    bytes += std::string(8, '\0');
    in.data_end = bytes.size();
    in.channels = count;
    in.strip_start = strip_start;
    in.strip_end = strip_end;
    in.bypassed = bypassed ? 1 : 0;
    inserts.push_back(in);
  }
};

TEST_F(RevRead, InsertsTiedToTracksWithTheirTrims) {
  revconv::reset_state();
  RevState& s = revconv::state();
  // Record 0 lies after record 1 in the session, yet comes first in record order.
  s.reading.track_mix = {mix("Vox", 1800), mix("Gtr", 1200), mix("Off", 5500, false), mix("Bass", 7000)};
  InsertBytes b;
  b.add("DigiTrim", {trim_channel(1093684240, true), trim_channel(1093684240, false)}, 1000, 2000);  // 0
  b.add("DigiTrim", {trim_channel(static_cast<uint32_t>(-200000000), true)}, 1000, 2000);           // 1
  b.add("DigiTrim", {trim_channel(463923640, true)}, 6500, 7500, 1, true);                          // 2 bypassed
  b.add("DigiTrim",
        {trim_channel(0, false), trim_channel(1093684240, true), trim_channel(0, true)}, 6500, 7500);  // 3
  b.add("DigiTrim", {trim_channel(0, true)}, 5000, 6000);  // 4: only a strip that no record was read from
  b.add("Zq9xZq9x", {std::string(16, 'x')}, 5000, 6000, 2);   // 5: two channels, no track
  b.add("Zq9xZq9x", {std::string(16, 'x')}, 1000, 2000, 2);   // 6
  s.reading.plugin_inserts = b.inserts;
  revconv::associate_inserts(testing::data_of(b.bytes), b.bytes.size(), s);

  const std::vector<RevInsertFacts>& f = s.reading.insert_facts;
  ASSERT_EQ(f.size(), 7u);
  const std::vector<int32_t> tracks = {0, 0, 3, 3, -1, -1, 0};
  for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(f[i].track, tracks[i]) << i;
  EXPECT_EQ(f[0].track_name, "Vox");
  EXPECT_TRUE(f[0].trim && f[0].has_gain);
  EXPECT_EQ(f[0].gain_db, 0);
  EXPECT_EQ(f[0].side, 1);
  EXPECT_LT(f[1].gain_db, -12);
  EXPECT_EQ(f[1].side, 3);
  EXPECT_EQ(f[2].gain_db, -6);
  EXPECT_EQ(f[2].side, 3);  // bypassed, yet its side is kept
  EXPECT_EQ(f[3].side, 2);
  EXPECT_FALSE(f[4].trim);  // no track: not treated
  EXPECT_FALSE(f[5].trim);

  const std::vector<RevTrackInserts>& t = s.reading.track_inserts;
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].inserts, (std::vector<size_t>{0, 1, 6}));
  EXPECT_TRUE(t[1].inserts.empty());
  EXPECT_EQ(t[3].inserts, (std::vector<size_t>{2, 3}));
  EXPECT_EQ(t[0].inverting_trims, 1);
  EXPECT_EQ(t[0].first_channel_flips, 1);
  EXPECT_EQ(t[0].second_channel_flips, 0);
  EXPECT_EQ(t[0].polarity_trims, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(t[3].second_channel_flips, 1);
  EXPECT_EQ(t[3].polarity_trims, (std::vector<size_t>{3}));
  EXPECT_EQ(s.reading.one_sided_trims, (std::set<size_t>{0, 3}));

  EXPECT_EQ(s.counts.trim_instances, 3u);
  EXPECT_EQ(s.counts.trims_below_range, 1u);
  EXPECT_EQ(s.counts.trims_unlinked, 1u);
  EXPECT_EQ(s.counts.surround_trims_partial, 1u);
  EXPECT_EQ(s.counts.trims_bypassed_flip, 1u);
  EXPECT_EQ(s.notes.inverting_trims, (RevTextCounts{{"Vox", 1}}));
  EXPECT_EQ(s.notes.multi_mono_unlinked,
            (RevTextList{"Zq9xZq9x on (unmatched strip) (2 channels)", "Zq9xZq9x on Vox (2 channels)"}));
  EXPECT_EQ(s.reading.multi_mono_offsets, (std::vector<uint64_t>{b.inserts[5].block_offset, b.inserts[6].block_offset}));
}

ptxread::IoPath io_path(const std::string& name, std::vector<uint32_t> channels) {
  ptxread::IoPath p;
  p.name = name;
  p.channels = std::move(channels);
  return p;
}

ptxread::StripRouting routing(const std::string& output, uint64_t start, uint64_t end) {
  ptxread::StripRouting r;
  r.output_name = output;
  r.strip_start = start;
  r.strip_end = end;
  return r;
}

TEST_F(RevRead, OutputSidesAndControlCounts) {
  revconv::reset_state();
  RevState& s = revconv::state();
  s.reading.io_paths = {io_path("Main / L", {4}),     io_path("Main / St", {4, 5}), io_path("Main / St2", {6, 7}),
                        io_path("Other / X", {8, 9}), io_path("Main / A", {5, 4}),  io_path("Main / Neg", {0xffffffffu})};
  s.reading.track_mix = {mix("Vox", 150, true, 3), mix("Gtr", 350), mix("Keys", 750, true, 1),
                         mix("Pad", 850, true, 6), mix("Gone", 950, false, 3)};
  s.reading.strip_routing = {
      routing("Main / L", 100, 200),    // its mono path's channel 4: the first of "Main / St"
      routing("Main / 7", 300, 400),    // channel 7: the second of "Main / St2"
      routing("Main / 9", 700, 800),    // no stereo "Main / " path holds 9
      routing("Plain", 800, 900),       // not a sub-path
      routing("Main / 5", 500, 600),    // no track: filed under an empty name
      routing("Main / Neg", 900, 1000), // a negative channel: no side
  };
  revconv::find_output_sides(s);
  EXPECT_EQ(s.notes.one_side_outputs, (std::map<std::string, int32_t>{{"Vox", -1}, {"Gtr", 1}, {"", 1}}));
  revconv::find_control_slots(s);
  EXPECT_EQ(s.reading.control_slots, (std::vector<std::string>{"Keys (1 control slot)", "Pad (6 control slots)"}));
  EXPECT_EQ(s.reading.control_slot_tracks, (std::set<std::string>{"Keys", "Pad"}));
}

// Many strips, inserts and paths in random order: every insert and output gets what a walk over
// the records in their order gives (the first record, the first path).
TEST_F(RevRead, AssociationMatchesTheRecordOrderRuleAtScale) {
  revconv::reset_state();
  RevState& s = revconv::state();
  std::mt19937 random(7);
  const auto pick = [&](uint64_t n) { return static_cast<uint64_t>(random() % n); };
  for (int i = 0; i < 3000; ++i)
    s.reading.track_mix.push_back(mix("T" + std::to_string(i), pick(100000), pick(5) != 0, 2));
  for (int i = 0; i < 3000; ++i) {
    ptxread::PluginInsert in;
    in.signature = "Zq9xZq9x";
    in.strip_start = pick(100000);
    in.strip_end = in.strip_start + pick(300);
    s.reading.plugin_inserts.push_back(in);
  }
  for (int i = 0; i < 400; ++i) {
    const std::string prefix = "P" + std::to_string(pick(20)) + " / ";
    s.reading.io_paths.push_back(io_path(prefix + std::to_string(i), {static_cast<uint32_t>(pick(8)),
                                                                       static_cast<uint32_t>(pick(8))}));
  }
  for (int i = 0; i < 3000; ++i) {
    const uint64_t start = pick(100000);
    s.reading.strip_routing.push_back(
        routing("P" + std::to_string(pick(20)) + " / " + std::to_string(pick(9)), start, start + pick(300)));
  }
  const std::string none;
  revconv::associate_inserts(testing::data_of(none), 0, s);
  revconv::find_output_sides(s);

  const auto first_track = [&](uint64_t low, uint64_t high) {
    for (size_t t = 0; t < s.reading.track_mix.size(); ++t) {
      const ptxread::TrackMix& m = s.reading.track_mix[t];
      if (m.found && m.fader_offset > low && m.fader_offset < high) return static_cast<int32_t>(t);
    }
    return int32_t{-1};
  };
  size_t tied = 0;
  for (size_t i = 0; i < s.reading.plugin_inserts.size(); ++i) {
    const ptxread::PluginInsert& in = s.reading.plugin_inserts[i];
    ASSERT_EQ(s.reading.insert_facts[i].track, first_track(in.strip_start, in.strip_end)) << i;
    tied += s.reading.insert_facts[i].track >= 0;
  }
  EXPECT_GT(tied, 100u);

  std::map<std::string, int32_t> sides;
  for (const ptxread::StripRouting& e : s.reading.strip_routing) {
    const size_t cut = e.output_name.find(" / ");
    const std::string prefix = e.output_name.substr(0, cut + 3);
    const uint32_t number = static_cast<uint32_t>(std::stoul(e.output_name.substr(cut + 3)));
    for (const ptxread::IoPath& p : s.reading.io_paths) {
      if (p.name.compare(0, prefix.size(), prefix) != 0) continue;
      const int32_t side = number == p.channels[0] ? -1 : number == p.channels[1] ? 1 : 0;
      if (side == 0) continue;
      const int32_t t = first_track(e.strip_start, e.strip_end);
      sides[t >= 0 ? s.reading.track_mix[static_cast<size_t>(t)].name : std::string()] = side;
      break;
    }
  }
  EXPECT_GT(sides.size(), 100u);
  EXPECT_EQ(s.notes.one_side_outputs, sides);
}

// The parameter tables given with --params: a table that holds nothing is named; the cache given
// with --vstini is read, reported and dumped.
TEST_F(RevRead, PluginKnowledgeMessages) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  const std::string table = (dir.path() / "params.tsv").string();
  testing::write_file(table, "plugin\tbuild\tindex\tname\nVST3: Thing (Maker)\tx64\t1\tGain\n");
  const std::string missing = (dir.path() / "none.tsv").string();
  const std::string cache = (dir.path() / "reaper-vstplugins64.ini").string();
  testing::write_file(cache, "[vstcache]\nb.dll=x,1094861636,Abcdefg\n");
  RevOptions options;
  options.input = fixture("ptx/RegionTest.ptx").string();
  options.program_path = (dir.path() / "morvent").string();
  options.params = {table, missing};
  options.vstini = cache;
  options.dump_cache = true;
  const Read r = read(options);
  EXPECT_TRUE(r.goes_on);
  const std::string knowledge = "  plug-in parameter names: 1 plug-in build(s) from " + table + "\n  --params " +
                                missing + ": nothing read\n  plug-in cache: 1 entries from " + cache +
                                "\n    (nothing new matched)\n\n  --- plug-in cache dump ---\n";
  EXPECT_EQ(r.console.substr(0, knowledge.size()), knowledge);
  const std::string end = "  --- 1 entries ---\n\n";
  ASSERT_GE(r.console.size(), end.size());
  EXPECT_EQ(r.console.substr(r.console.size() - end.size()), end);

}

}  // namespace
}  // namespace korrin
