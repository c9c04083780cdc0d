// Damaged copies of sessions whose break lies among the tracks' own lists (the track list with
// its head and its two copies of the rows), made here in the file as stored, of the real sessions
// and of sessions faltrix writes here: what lands on each track (its fader, pan and mute, its
// plug-ins, its clips with their sources and places, its MIDI events) is what the whole session
// gives that track, and a track the break cost is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/ptx_revconv.h"
#include "convert/ptx_revdecoders.h"
#include "rev_run.h"
#include "sweep_sessions.h"
#include "support/cli_run.h"
#include "support/plain_sessions.h"
#include "support/project_gen.h"
#include "support/support.h"

namespace korrin {
namespace {

using revtest::running;
using sweep::cut;
using sweep::doubled;
using testing::fixture;
using testing::fixtures_dir;
using testing::TempDir;

// What the project gives one track: its mixer lines, its plug-ins and its items (audio: name,
// file and place; MIDI: place and events).
struct TrackFacts {
  std::string mix;
  std::vector<std::string> plugins;
  std::vector<std::string> items;
  bool operator==(const TrackFacts&) const = default;
};

std::string basename_of(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The tracks of a written project by name; a name written twice is kept twice ("#2" after it).
std::map<std::string, TrackFacts> track_facts(const std::string& project) {
  std::map<std::string, TrackFacts> out;
  std::istringstream in(project);
  TrackFacts* track = nullptr;
  std::string item, length;
  bool in_item = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  <TRACK", 0) == 0) {
      track = nullptr;
      continue;
    }
    if (line.rfind("    NAME ", 0) == 0 && !track) {
      std::string name = line.substr(9);
      while (out.count(name)) name += "#2";
      track = &out[name];
      continue;
    }
    if (!track) continue;
    if (line.rfind("    VOLPAN ", 0) == 0 || line.rfind("    MUTESOLO ", 0) == 0) track->mix += line.substr(4) + "\n";
    if (line.rfind("      <VST", 0) == 0 || line.rfind("      <JS", 0) == 0 || line.rfind("      <CLAP", 0) == 0)
      track->plugins.push_back(line.substr(0, line.find('"', line.find('"') + 1) + 1));
    if (line == "    <ITEM") {
      in_item = true;
      item.clear();
      length.clear();
      continue;
    }
    if (!in_item) continue;
    if (line == "    >") {
      track->items.push_back(item + length);
      in_item = false;
    } else if (line.rfind("      POSITION ", 0) == 0 || line.rfind("      NAME ", 0) == 0) {
      item += line.substr(6) + "|";
    } else if (line.rfind("      LENGTH ", 0) == 0) {
      length = line.substr(6);
    } else if (line.rfind("      <SOURCE VIDEO", 0) == 0) {
      // A video item's length is counted in the video's frame rate, which the track list's
      // body holds: a list lost whole costs it.
      length.clear();
    } else if (line.rfind("        FILE ", 0) == 0) {
      item += basename_of(line.substr(13)) + "|";
    } else if (line.rfind("        E ", 0) == 0 || line.rfind("        e ", 0) == 0) {
      item += line.substr(8) + ";";
    }
  }
  return out;
}

// The blocks of a plain session: offset, length (header included), depth and content id.
struct Block {
  uint64_t at = 0;
  uint64_t length = 0;
  int depth = 0;
  uint16_t id = 0;
};
std::vector<Block> blocks_of(const std::string& plain) {
  std::vector<Block> out;
  const auto u32 = [&](uint64_t p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(plain[p + static_cast<uint64_t>(i)]);
    return v;
  };
  std::function<void(uint64_t, uint64_t, int)> walk = [&](uint64_t from, uint64_t to, int depth) {
    for (uint64_t p = from; p + 9 <= to;) {
      if (plain[p] != 'Z' || plain[p + 2] != 0 || u32(p + 3) < 2 || p + 7 + u32(p + 3) > to) {
        ++p;
        continue;
      }
      const uint64_t end = p + 7 + u32(p + 3);
      const uint16_t id = static_cast<uint16_t>(static_cast<uint8_t>(plain[p + 7]) | static_cast<uint8_t>(plain[p + 8]) << 8);
      out.push_back({p, end - p, depth, id});
      if (depth < 3) walk(p + 9, end, depth + 1);
      p = end;
    }
  };
  walk(20, plain.size(), 0);
  return out;
}

class RevDamageTracks : public revtest::RevTest {
 protected:
  void SetUp() override {
    revtest::RevTest::SetUp();
    revdecoders::bound() = revdecoders::built();
  }
  // The session converted into `out` (replaced): the result and console of the run.
  revtest::RunResult convert_to(const std::filesystem::path& in, const std::filesystem::path& out) {
    RevOptions options;
    options.input = in.string();
    options.output = out.string();
    options.overwrite = true;
    std::filesystem::remove(out);
    return run(options);
  }
  // Each damaged copy converts with the damage warning, and every track of the whole session
  // is in it with what the whole session gives that track; no track is in it that the whole
  // session does not hold.
  void expect_same_tracks(const std::filesystem::path& whole_session, const std::string& damaged,
                          const std::string& what) {
    SCOPED_TRACE(what);
    TempDir dir;
    ASSERT_EQ(convert_to(whole_session, dir.path() / "whole.rpp").result, 0);
    const std::map<std::string, TrackFacts> whole = track_facts(testing::read_file(dir.path() / "whole.rpp"));
    ASSERT_GT(whole.size(), 1u);
    testing::write_file(dir.path() / "damaged.ptx", damaged);
    const revtest::RunResult r = convert_to(dir.path() / "damaged.ptx", dir.path() / "damaged.rpp");
    ASSERT_EQ(r.result, 0) << r.console;
    EXPECT_NE(r.console.find("*** THIS SESSION FILE IS DAMAGED ***"), std::string::npos) << r.console;
    const std::map<std::string, TrackFacts> got = track_facts(testing::read_file(dir.path() / "damaged.rpp"));
    for (const auto& [name, facts] : whole) {
      const auto it = got.find(name);
      if (it == got.end()) {
        ADD_FAILURE() << "track " << name << " is missing";
        continue;
      }
      EXPECT_EQ(it->second.mix, facts.mix) << name;
      EXPECT_EQ(it->second.plugins, facts.plugins) << name;
      EXPECT_EQ(it->second.items, facts.items) << name;
    }
    for (const auto& [name, facts] : got) EXPECT_TRUE(whole.count(name)) << "track " << name << " is new";
  }
};


// The real sessions: a row of the first copy of the rows cut, the list's head cut (the loader
// then loses the whole body of the list), a piece of the second copy doubled, and the file's
// first blocks lost with the list among them.
TEST_F(RevDamageTracks, ARealSessionsTrackListDamagedKeepsEveryTracksMixAndClips) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::filesystem::path gam = fixture("ptx/modern/GAM250/GAM 250 Final Project.ptx");
  const std::filesystem::path fool = fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx");
  const std::string g = testing::read_file(gam), f = testing::read_file(fool);
  struct Case {
    const std::filesystem::path* session;
    std::string damaged;
    const char* what;
  };
  const Case cases[] = {
      {&gam, cut(g, 2000, 16), "GAM250: 16 bytes cut inside a row of the first copy"},
      {&fool, cut(f, 3000, 16), "FoolMe: 16 bytes cut inside a row of the first copy"},
      {&gam, cut(g, 1383, 92), "GAM250: the list's head cut, its body lost"},
      {&fool, cut(f, 1548, 80), "FoolMe: the list's head cut, its body lost"},
      {&gam, doubled(g, 4268, 87), "GAM250: 87 bytes of the second copy doubled"},
      {&fool, doubled(f, 4600, 85), "FoolMe: 85 bytes of the second copy doubled"},
  };
  for (const Case& c : cases) expect_same_tracks(*c.session, c.damaged, c.what);
}

// A session faltrix writes here, its tracks each with its own fader, pan, plug-in and clips:
// each row of the first copy cut in its body, the list's head and its first row cut.
TEST_F(RevDamageTracks, AWrittenSessionsTrackRowLostCostsNoTrackItsMix) {
  TempDir work;
  const std::string text =
      "track Kick mono volume=-6 pan=-0.5\n"
      "item 0 1\n"
      "plugin \"VST: ReaEQ (Cockos)\" reaeq.dll eq=8:1000:3:1\n"
      "track Snare mono volume=-2 pan=0.4\n"
      "item 1 1\n"
      "item 2.5 0.5\n"
      "track Bass stereo volume=3 mute\n"
      "item 0.5 2\n"
      "plugin \"VST: ReaEQ (Cockos)\" reaeq.dll eq=8:200:-4:2\n"
      "track Keys mono volume=-12 pan=0.9\n"
      "midi 0 2 notes=0:480:60:100,960:480:64:90\n"
      "track Vox mono volume=1 pan=-0.2\n"
      "item 3 1.5\n";
  const std::filesystem::path project = testing::make_project(testing::describe(text), work.path(), "Song.rpp");
  const testing::ConvertedRun forward = testing::convert_kept(project, work.path() / "S");
  ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;
  const std::filesystem::path session = work.path() / "S" / "S.ptx";
  const std::string stored = testing::read_file(session);
  const std::vector<Block> blocks = blocks_of(testing::plain_bytes(stored));
  const Block* list = nullptr;
  std::vector<Block> rows;
  for (const Block& b : blocks) {
    if (b.depth == 0 && b.id == 0x2519) list = &b;
    if (list && b.depth == 1 && b.id == 0x251A && b.at > list->at && b.at < list->at + list->length) rows.push_back(b);
  }
  ASSERT_TRUE(list);
  ASSERT_EQ(rows.size(), 10u) << "two copies of five rows";
  for (size_t k = 0; k < 5; ++k)
    expect_same_tracks(session, cut(stored, rows[k].at + 20, 16), "16 bytes cut in row " + std::to_string(k));
  expect_same_tracks(session, cut(stored, list->at + 12, rows[0].at + 30 - list->at - 12),
                     "the head and the first row's start cut");
}


// The clips with the volume and pan a MIDI track's strip puts at their start left out.
std::vector<std::string> without_strip_levels(std::vector<std::string> items) {
  for (std::string& item : items)
    for (const char* controller : {"E 0 b0 07 ", "E 0 b0 0a "})
      if (const size_t at = item.find(controller); at != std::string::npos && item.size() >= at + 13)
        item.erase(at, 13);
  return items;
}

// A mixer strip lost, or cut across two strips, amid strips of one kind, or the whole mixer lost:
// no track takes another track's fader, pan, mute or plug-ins. A track whose settings differ from
// the whole session's holds none (the default fader and pan, no plug-in) and is named on the
// console; every track keeps its clips and MIDI events, and the tracks whose strips were lost are
// made all the same.
TEST_F(RevDamageTracks, AMixerStripLostGivesNoTrackAnothersSettings) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::filesystem::path fool = fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx");
  const std::string f = testing::read_file(fool);
  struct Case {
    uint64_t at;
    uint64_t bytes;
    const char* what;
  };
  const Case cases[] = {
      {460836, 2762, "an instrument strip cut whole after an audio strip"},
      {557352, 1735, "1735 bytes cut across two audio strips among audio strips"},
      {568789, 1735, "1735 bytes cut among the audio strips"},
      {457366, 1735, "the mixer's first strip cut: its contents lost"},
  };
  TempDir dir;
  ASSERT_EQ(convert_to(fool, dir.path() / "whole.rpp").result, 0);
  const std::map<std::string, TrackFacts> whole = track_facts(testing::read_file(dir.path() / "whole.rpp"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::write_file(dir.path() / "damaged.ptx", cut(f, c.at, c.bytes));
    const revtest::RunResult r = convert_to(dir.path() / "damaged.ptx", dir.path() / "damaged.rpp");
    ASSERT_EQ(r.result, 0) << r.console;
    const std::string console = running(r.console);
    const std::map<std::string, TrackFacts> got = track_facts(testing::read_file(dir.path() / "damaged.rpp"));
    EXPECT_EQ(got.size(), whole.size());
    for (const auto& [name, facts] : whole) {
      const auto it = got.find(name);
      if (it == got.end()) {
        ADD_FAILURE() << "track " << name << " is missing";
        continue;
      }
      if (it->second.mix == facts.mix && it->second.plugins == facts.plugins) {
        EXPECT_EQ(it->second.items, facts.items) << name;
        continue;
      }
      // Settings lost, never another track's: the defaults, no plug-in, and the track named (or
      // every track, where the whole mixer was lost). Its clips are its own; a MIDI clip lacks
      // only the volume and pan its strip gave it.
      EXPECT_EQ(without_strip_levels(it->second.items), without_strip_levels(facts.items)) << name;
      EXPECT_EQ(it->second.mix, "VOLPAN 1.000000 0 -1 -1.000000 1.000000\nMUTESOLO 0 0 0\n") << name;
      EXPECT_TRUE(it->second.plugins.empty()) << name;
      EXPECT_TRUE(console.find(name) != std::string::npos || console.find("of every track") != std::string::npos)
          << name << " is not named:\n" << console;
    }
  }
}

// One byte of a clip's name length set to 0 in the stored file (its name then runs past the block
// that holds it): the track is made once, with its own clips only, and the console says the file
// is damaged there and that a clip was lost.
TEST_F(RevDamageTracks, AClipsNameLengthDamagedMakesEachTrackOnce) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::filesystem::path reip = fixture("ptx/modern/ReipTest/Reip Test.ptx");
  std::string damaged = testing::read_file(reip);
  ASSERT_GT(damaged.size(), 5618u);
  damaged[5618] = '\0';
  TempDir dir;
  ASSERT_EQ(convert_to(reip, dir.path() / "whole.rpp").result, 0);
  const std::map<std::string, TrackFacts> whole = track_facts(testing::read_file(dir.path() / "whole.rpp"));
  testing::write_file(dir.path() / "damaged.ptx", damaged);
  const revtest::RunResult r = convert_to(dir.path() / "damaged.ptx", dir.path() / "damaged.rpp");
  ASSERT_EQ(r.result, 0) << r.console;
  const std::string console = running(r.console);
  EXPECT_NE(console.find("*** THIS SESSION FILE IS DAMAGED ***"), std::string::npos) << console;
  EXPECT_NE(console.find("at byte 5618,"), std::string::npos) << console;
  EXPECT_NE(console.find("Lost there: 1 clip of the clip list."), std::string::npos) << console;
  const std::map<std::string, TrackFacts> got = track_facts(testing::read_file(dir.path() / "damaged.rpp"));
  ASSERT_EQ(got.size(), whole.size());
  for (const auto& [name, facts] : got) {
    const auto it = whole.find(name);
    ASSERT_NE(it, whole.end()) << "track " << name << " is new";
    // Every clip it holds is one of its own in the whole session (the damaged clip left out).
    for (const std::string& item : facts.items) {
      const bool own = std::find(it->second.items.begin(), it->second.items.end(), item) != it->second.items.end();
      const bool other_side = item.find(".R\"|") != std::string::npos;  // the stereo clip's right side, alone
      EXPECT_TRUE(own || other_side) << name << ": " << item;
    }
    EXPECT_EQ(facts.mix, it->second.mix) << name;
  }
  const size_t earth = whole.at("\"Earthworks\"").items.size();
  EXPECT_EQ(got.at("\"Earthworks\"").items, whole.at("\"Earthworks\"").items);
  EXPECT_GT(earth, 1u);
}

// A session cut to 27 to 64 bytes (no block of it whole but the pointer block) says it is cut
// short and ends with exit 1, as a longer cut does; a sound session of no track converts with
// exit 0 and no warning, and a damaged copy of it converts with the warning (its track list, read
// whole, holds no track).
TEST_F(RevDamageTracks, AFileCutToItsFirstBlocksIsRefusedAnEmptySessionIsNot) {
  TempDir work;
  const std::filesystem::path project =
      testing::make_project(testing::describe("track Vox mono\nitem 0 1\n"), work.path(), "Song.rpp");
  const testing::ConvertedRun forward = testing::convert_kept(project, work.path() / "S");
  ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;
  const std::string stored = testing::read_file(work.path() / "S" / "S.ptx");
  for (const size_t length : {27, 30, 31, 40, 64, 65}) {
    SCOPED_TRACE(length);
    testing::write_file(work.path() / "cut.ptx", stored.substr(0, length));
    const revtest::RunResult r = convert_to(work.path() / "cut.ptx", work.path() / "cut.rpp");
    EXPECT_EQ(r.result, 1) << r.console;
    EXPECT_NE(r.console.find("*** THIS SESSION FILE LOOKS INCOMPLETE ***"), std::string::npos) << r.console;
    EXPECT_NE(running(r.console).find("Not converted: the session file is cut short: it ends at byte " +
                                      std::to_string(length) + ", "),
              std::string::npos)
        << r.console;
    EXPECT_FALSE(std::filesystem::exists(work.path() / "cut.rpp"));
  }
  // A session of no track.
  testing::write_file(work.path() / "Empty.rpp", "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n>\n");
  const testing::ConvertedRun empty = testing::convert_kept(work.path() / "Empty.rpp", work.path() / "E");
  ASSERT_EQ(empty.outcome.code, 0) << empty.outcome.out << empty.outcome.err;
  const std::string none = testing::read_file(work.path() / "E" / "E.ptx");
  const revtest::RunResult sound = convert_to(work.path() / "E" / "E.ptx", work.path() / "e.rpp");
  EXPECT_EQ(sound.result, 0) << sound.console;
  EXPECT_EQ(sound.console.find("THIS SESSION FILE"), std::string::npos) << sound.console;
  testing::write_file(work.path() / "e_cut.ptx", cut(none, none.size() / 2, 16));
  const revtest::RunResult damaged = convert_to(work.path() / "e_cut.ptx", work.path() / "e2.rpp");
  EXPECT_EQ(damaged.result, 0) << damaged.console;
  EXPECT_NE(damaged.console.find("*** THIS SESSION FILE IS DAMAGED ***"), std::string::npos) << damaged.console;
}

// The console names what a loss cost by the tracks it hit: a track row by its track, a mixer
// strip lost by its track, the whole mixer as every track's settings.
TEST_F(RevDamageTracks, ALossIsNamedByTheTracksItCost) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string g = testing::read_file(fixture("ptx/modern/GAM250/GAM 250 Final Project.ptx"));
  const std::string f = testing::read_file(fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx"));
  struct Case {
    std::string damaged;
    const char* words;
  };
  const Case cases[] = {
      {cut(g, 2000, 16), "Lost there: the track list's row of the track \"RiverFlowingInside\", which the list's "
                         "other copies of its tracks give again."},
      // The row before it, whose last bytes the break may have taken, is left out too.
      {cut(f, 3000, 16), "Lost there: the track list's row of the track \"metro-24b_bip merged\", which the list's "
                         "other copies of its tracks give again, the track list's row of the track \"Bass 2_bip_1\", "
                         "which the list's other copies of its tracks give again."},
      // As is the strip before the one lost.
      {cut(f, 460836, 2762), "Lost there: the mixer strip of the track \"Vocal Melody\" (its fader, pan, mute, "
                             "sends and plug-ins), the contents of the mixer strip of the track \"Scratch Vox\" (its "
                             "fader, pan, mute, sends and plug-ins)."},
      {cut(f, 461000, 1000), "Lost there: the contents of the mixer strip of the track \"Vocal Melody\" (its fader, "
                             "pan, mute, sends and plug-ins)."},
      {cut(f, 457366, 1735), "Lost there: the contents of the mixer: the faders, pans, mutes, sends and plug-ins of "
                             "every track."},
      {cut(f, 557352, 1735), "the contents of the mixer strip of the track \"metro-24b_bip merged\" (its fader, pan, "
                             "mute, sends and plug-ins)."},
      {cut(f, 557352, 1735), "Not read: the mixer settings (fader, pan, mute and sends) of the track "
                             "\"FoolMe_JustDoIt?_2#01_bip merged_2\" are left out"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    testing::write_file(dir.path() / "damaged.ptx", c.damaged);
    const revtest::RunResult r = convert_to(dir.path() / "damaged.ptx", dir.path() / "damaged.rpp");
    ASSERT_EQ(r.result, 0) << r.console;
    EXPECT_NE(running(r.console).find(c.words), std::string::npos) << r.console;
  }
}

// Zeros over a track's name in the track list, which the first page stores as it is: the track
// keeps its name, its clips and its mix, no track is made twice, and the console says the file is
// damaged. The zeros cover the whole name, its last letters, or its length.
TEST_F(RevDamageTracks, ZerosOverATrackNameMakeNoTrackTwice) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::filesystem::path gam = fixture("ptx/modern/GAM250/GAM 250 Final Project.ptx");
  const std::string g = testing::read_file(gam);
  TempDir dir;
  ASSERT_EQ(convert_to(gam, dir.path() / "whole.rpp").result, 0);
  const std::map<std::string, TrackFacts> whole = track_facts(testing::read_file(dir.path() / "whole.rpp"));
  ASSERT_TRUE(whole.count("\"RiverFlowing\""));
  // 'RiverFlowing' is the name of the row at 0x754: its length at 0x75f, its letters from 0x763.
  for (const uint64_t at : {0x762u, 0x767u, 0x75fu}) {
    SCOPED_TRACE(at);
    std::string damaged = g;
    for (uint64_t i = at; i < at + 16; ++i) damaged[i] = '\0';
    testing::write_file(dir.path() / "damaged.ptx", damaged);
    const revtest::RunResult r = convert_to(dir.path() / "damaged.ptx", dir.path() / "damaged.rpp");
    ASSERT_EQ(r.result, 0) << r.console;
    EXPECT_NE(r.console.find("*** THIS SESSION FILE IS DAMAGED ***"), std::string::npos) << r.console;
    EXPECT_EQ(track_facts(testing::read_file(dir.path() / "damaged.rpp")), whole);
  }
}

}  // namespace
}  // namespace korrin
