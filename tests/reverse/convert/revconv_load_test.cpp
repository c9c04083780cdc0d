// Loading and validating a session: the real sessions, the refusals with their exact texts
// (with and without progress), the truncation and damage warnings, and the time base.
#include "convert/ptx_revconv_load.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "convert/ptx_revconv_state.h"
#include "rev_run.h"
#include "session/ptx_ptxtree.h"
#include "support/rev_sessions.h"
#include "support/support.h"
#include "write/ptx_revutil_levels.h"

namespace korrin {
namespace {

using revtest::went_on;
using testing::fixture;
using testing::fixtures_dir;
using testing::plain_session;
using testing::stored_session;
using testing::TempDir;

class RevLoad : public revtest::RevTest {};

const uint8_t* data_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The five real sessions: no damage, their loads, the stored tempo, the end of the run, and the
// files as they were.
TEST_F(RevLoad, RealSessionsLoadCheckCleanAndConvert) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Expected {
    std::vector<int64_t> loads;
    bool tempo_found;
    uint64_t tempo_at;
  };
  const std::vector<Expected> expected = {
      {{48000, 44100}, true, 17362},   // RegionTest
      {{48000}, true, 34345},          // TestPTX
      {{48000}, false, 0},             // FoolMe: "6d 77" where the record has zeros
      {{48000, 44100}, true, 122447},  // GAM250
      {{48000}, true, 19525},          // ReipTest
  };
  for (size_t i = 0; i < testing::real_sessions().size(); ++i) {
    const testing::RealSession& real = testing::real_sessions()[i];
    SCOPED_TRACE(real.name);
    const std::filesystem::path path = fixture(real.path);
    const std::string digest = ptxtree::sha256_hex(testing::read_file(path));
    const revtest::RunResult r = run_path(path.string(), true);
    // A sound session's check begins with what it read: no line about damage it does not have.
    EXPECT_TRUE(went_on(r, "\n  Read:  "));
    EXPECT_EQ(r.console.find("damage"), std::string::npos) << r.console;
    EXPECT_EQ(loads, expected[i].loads);
    EXPECT_EQ(revconv::state().session_rate, real.rate);
    EXPECT_EQ(revconv::state().session_rate_hz, static_cast<double>(real.rate));
    EXPECT_EQ(revconv::state().tempo, 120);
    EXPECT_TRUE(r.problem_kind.empty());
    EXPECT_EQ(ptxtree::sha256_hex(testing::read_file(path)), digest);

    const std::string plain = plain_session(path);
    const revconv::TempoFound found = revconv::search_tempo(data_of(plain), plain.size());
    EXPECT_EQ(found.found, expected[i].tempo_found);
    if (found.found) {
      EXPECT_EQ(found.offset, expected[i].tempo_at);
      EXPECT_EQ(found.bpm, 120);
    }
  }
}

// A check run converts the whole session and writes nothing: no project, no "NUL" file, in the
// session's folder or the working folder.
TEST_F(RevLoad, ACheckRunWritesNoFile) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  std::filesystem::copy_file(fixture("ptx/TestPTX.ptx"), dir.path() / "TestPTX.ptx");
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  default_output = true;
  const revtest::RunResult r = run_path((dir.path() / "TestPTX.ptx").string(), true);
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(went_on(r, "\n  Read:  "));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"TestPTX.ptx"});
}

// A block that carries tracks in a form the decoders do not read, in a session where no break was
// found, ends the run by name, with the version that saved the session: a RegionTest copy whose first track row's name length is 9
// (the row no longer fits a known layout). Nothing is written.
TEST_F(RevLoad, ATrackRowInAFormNotReadEndsTheRunByName) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::string plain = plain_session(fixture("ptx/RegionTest.ptx"));
  const size_t first = plain.find(std::string("\x1A\x25", 2)) - 7;
  ASSERT_EQ(plain[first], 'Z');
  plain[first + 11] = 9;
  TempDir dir;
  const std::filesystem::path copy = dir.path() / "RegionTest.ptx";
  testing::write_file(copy, stored_session(plain));
  revdecoders::bound() = revdecoders::built();
  const revtest::RunResult r = run_path(copy.string());
  EXPECT_EQ(r.result, 1);
  // The session was saved by a release the tests read, so the refusal says the file is most
  // likely damaged there, names the block by what it holds and where, and never by its id.
  EXPECT_EQ(r.console, "\n  Not converted: the session's track row at byte " + std::to_string(first) +
                           " could not be read. Sessions saved by Pro Tools 2019.6.0 are read, so the file is "
                           "most likely damaged there. Convert a backup instead if you have one -- the newest "
                           ".ptx in the session's \"Session File Backups\" folder, or a copy from another "
                           "drive.\n");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"RegionTest.ptx"});
}

// FoolMe's own tempo map, read by the session decoders, gives its tempo: the stored-tempo search
// misses there, and the map's one tempo event is the session's tempo.
TEST_F(RevLoad, FoolMeTakesItsTempoFromItsOwnMap) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  run_path(fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx").string(), true);
  EXPECT_EQ(revconv::state().tempo, 141.3001179245283);
  EXPECT_TRUE(revconv::state().tempo_map.empty());
  EXPECT_EQ(revutil::time_base().tempo, 141.3001179245283);
}

// The tempo: the option's, the stored one, a one-event map's (FoolMe's search misses), 120.
// A tempo map with an event no time can be taken from refuses the session while it loads,
// naming the Tempo block and who saved it: no project is written.
TEST_F(RevLoad, AnUnplayableTempoRefusesTheSession) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 0.0, -90.0}) {
    SCOPED_TRACE(bad);
    revtest::DecoderAnswers answers;
    answers.saved_by = {"Pro Tools", "2020.9.1", 2020};
    answers.tempo_map = {{0, 120}, {960000, bad}};
    revdecoders::bound() = revtest::fake_decoders(answers);
    RevOptions options;
    options.input = fixture("ptx/TestPTX.ptx").string();
    options.output = (dir.path() / "out.rpp").string();
    const revtest::RunResult r = run(options);
    EXPECT_EQ(r.result, 1);
    EXPECT_NE(r.console.find("\n  Not converted: the session's Tempo block (0x2028) holds a tempo of "),
              std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find("(event 2 of 2) that no project can play (saved by "), std::string::npos) << r.console;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.rpp"));
  }
}

TEST_F(RevLoad, TempoFromTheOptionTheSearchOrAOneEventMap) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string fool = fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx").string();
  const std::string test = fixture("ptx/TestPTX.ptx").string();
  const double fool_tempo = 141.3001179245283;
  using Map = std::vector<revdecoders::TempoEvent>;
  struct Case {
    const char* name;
    std::string path;
    double option;
    Map map;
    double tempo;
    size_t kept;
  };
  const std::vector<Case> cases = {
      {"one event, search misses", fool, 0, {{0, fool_tempo}}, fool_tempo, 0},
      {"one event, option given", fool, 100, {{0, fool_tempo}}, 100, 0},
      {"option 0 is no option", fool, 0, {{0, fool_tempo}}, fool_tempo, 0},
      {"no map, search misses", fool, 0, {}, 120, 0},
      {"two events kept, search misses", fool, 0, {{0, 90}, {960000, 100}}, 120, 2},
      {"the search before the map", test, 0, {{0, 90}}, 120, 0},
      {"the option before the search", test, 77.5, {}, 77.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    revtest::DecoderAnswers answers;
    answers.tempo_map = c.map;
    revdecoders::bound() = revtest::fake_decoders(answers);
    RevOptions options;
    options.input = c.path;
    options.tempo = c.option;
    const revtest::RunResult r = run(options);
    EXPECT_TRUE(went_on(r));
    EXPECT_EQ(revconv::state().tempo, c.tempo);
    EXPECT_EQ(revconv::state().position_tempo, c.tempo);
    EXPECT_EQ(revconv::state().tempo_map.size(), c.kept);
  }
}

TEST_F(RevLoad, SearchTakesTheFirstMatchWithATempoInRangeThenTheShortRecord) {
  const std::string mark("\x14\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x10\xa5\xd4\xe8\x00", 20);
  const std::string full = mark + std::string("\x00\x00\x00\x01", 4);
  auto tempo = [](double bpm) { return std::string(reinterpret_cast<const char*>(&bpm), 8); };
  struct Case {
    const char* name;
    std::string bytes;
    bool found;
    double bpm;
    uint64_t at;
  };
  const std::vector<Case> cases = {
      {"full record", "xx" + full + tempo(95), true, 95, 2},
      {"out of range, then in range", full + tempo(400) + full + tempo(20.5), true, 20.5, 32},
      {"full record before a short one", mark + "abcd" + tempo(60) + full + tempo(70), true, 70, 32},
      {"short record alone", "z" + mark + "abcd" + tempo(60), true, 60, 1},
      {"tempo cut off", full + tempo(95).substr(0, 7), false, 0, 0},
      {"nothing", std::string(100, '\x14'), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const revconv::TempoFound f = revconv::search_tempo(data_of(c.bytes), c.bytes.size());
    EXPECT_EQ(f.found, c.found);
    EXPECT_EQ(f.bpm, c.bpm);
    EXPECT_EQ(f.offset, c.at);
  }
}

// Truncated by 100 bytes: the bytes after the last complete block, measured on the plain bytes.
TEST_F(RevLoad, TruncatedSessionsWarnAndGoOn) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  const std::string incomplete =
      "  *** THIS SESSION FILE LOOKS INCOMPLETE ***\n      %s byte(s) after the last complete "
      "block. The file was very\n      likely truncated in a copy or a sync. Tracks, clips and\n"
      "      automation may be MISSING from this conversion.\n      Re-copy the .ptx from the "
      "original and convert it again.\n";
  auto text = [&](const char* n) {
    std::string t = incomplete;
    t.replace(t.find("%s"), 2, n);
    return t;
  };
  for (const auto& [name, after] : {std::pair{"TestPTX.ptx", "5866"}, std::pair{"RegionTest.ptx", "5818"}}) {
    SCOPED_TRACE(name);
    const std::string stored = testing::read_file(fixture(std::string("ptx/") + name));
    const std::filesystem::path path = dir.path() / name;
    testing::write_file(path, stored.substr(0, stored.size() - 100));
    EXPECT_TRUE(went_on(run_path(path.string(), true), "damage incomplete\n" + text(after)));
    EXPECT_TRUE(went_on(run_path(path.string(), false), text(after)));
  }
}

// The 61st top-level block's size raised by one: the chain breaks at its new end. Nothing moved,
// so the blocks after it are read where they stand; the block the raised end runs into is named
// as lost, and the warning says where in the file that is.
TEST_F(RevLoad, DamagedSessionsWarnWithTheBreakAndGoOn) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  struct Case {
    const char* name;
    uint64_t block;
    const char* text;
  };
  const Case cases[] = {
      {"TestPTX.ptx", 40775,
       "      83 byte(s) of the file at byte 40922, 72% of the way in, no longer\n"
       "      hold what the session stored, as a bad disk or a failed copy\n"
       "      leaves them. The blocks around them were converted. Lost there: 83\n"
       "      bytes of top-level session blocks, whose content is not known.\n"},
      {"RegionTest.ptx", 25594,
       "      145 byte(s) of the file at byte 25647, 63% of the way in, no\n"
       "      longer hold what the session stored, as a bad disk or a failed\n"
       "      copy leaves them. The blocks around them were converted. Lost\n"
       "      there: 145 bytes of top-level session blocks, whose content is not\n"
       "      known.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string plain = plain_session(fixture(std::string("ptx/") + c.name));
    testing::put_u32(plain, c.block + 3, compat::read_u32_le(plain.data() + c.block + 3) + 1);
    const std::filesystem::path path = dir.path() / c.name;
    testing::write_file(path, stored_session(plain));
    const std::string damaged = std::string("  *** THIS SESSION FILE IS DAMAGED ***\n") + c.text;
    const revtest::RunResult checked = run_path(path.string(), true);
    EXPECT_TRUE(went_on(checked, "damage damaged\n" + damaged));
    EXPECT_NE(checked.console.find(std::string(c.text) +
                                   "      Convert a backup instead if you have one -- the newest .ptx in the\n"
                                   "      session's \"Session File Backups\" folder, or a copy from another\n"
                                   "      drive.\n"),
              std::string::npos)
        << checked.console;
    EXPECT_TRUE(went_on(run_path(path.string(), false), damaged));
  }
}

// The blocks below the top level of a plain session, parsed as the session tree reads them:
// each one's offset, its length (header and body) and its depth (1: inside a top-level block).
// Only those that end before their parent does: one lost or doubled at its parent's end (or
// inside the last top-level block) leaves a chain of whole blocks, which no check can tell from
// a sound one.
struct NestedBlock {
  uint64_t at;
  uint64_t length;
  size_t depth;
};
std::vector<NestedBlock> nested_blocks(const std::string& plain) {
  Tree tree;
  std::string reason;
  EXPECT_TRUE(tree.parse(plain, reason)) << reason;
  uint64_t last_top = 0;
  for (const Node* n : tree.parts)
    if (n->is_block() && n->offset >= 0) last_top = static_cast<uint64_t>(n->offset);
  std::vector<uint64_t> ends;  // the end of the block last seen at each depth
  std::vector<NestedBlock> out;
  visit_parts(tree.parts, [&](const Node& n, size_t depth) {
    if (!n.is_block() || n.offset < 0) return n.is_block();
    const uint64_t at = static_cast<uint64_t>(n.offset), length = 7 + uint64_t{n.size};
    ends.resize(depth + 1);
    ends[depth] = at + length;
    if (depth > 0 && at < last_top && at + length < ends[depth - 1]) out.push_back({at, length, depth});
    return true;
  });
  return out;
}

// A session with one block lost or doubled below the top level (the sizes around it no longer
// fit, the pointer no longer names the last block) is a session all the same: it converts with
// the damage warning, in a session Pro Tools wrote and in one faltrix wrote, near the start and
// further on. What is no session at all stays refused (RefusalsWithTheirTexts: a damaged XOR
// value, a file cut to its header).
TEST_F(RevLoad, ALostOrDoubledBlockConvertsWithTheDamageWarning) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  testing::write_file(dir.path() / "Song.rpp",
                      "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME \"Keys\"\n  >\n>\n");
  const testing::ConvertedRun forward = testing::convert_kept(dir.path() / "Song.rpp", dir.path() / "S");
  ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out;
  struct Source {
    const char* name;
    std::filesystem::path path;
  };
  const Source sources[] = {{"TestPTX.ptx", fixture("ptx/TestPTX.ptx")},
                            {"RegionTest.ptx", fixture("ptx/RegionTest.ptx")},
                            {"made by faltrix", dir.path() / "S" / "S.ptx"}};
  for (const Source& source : sources) {
    const std::string plain = plain_session(source.path);
    const std::vector<NestedBlock> nested = nested_blocks(plain);
    ASSERT_GE(nested.size(), 3u);
    // The first block below the top level and one in the middle of the file, lost or doubled;
    // the last one lost (doubled, the last of a run of records of one length reads as a whole
    // chain again, which converts as it is).
    const std::vector<std::pair<NestedBlock, bool>> damages = {
        {nested.front(), false},      {nested.front(), true}, {nested[nested.size() / 2], false},
        {nested[nested.size() / 2], true}, {nested.back(), false}};
    for (const auto& [b, doubled] : damages) {
      {
        SCOPED_TRACE(std::string(source.name) + (doubled ? ": doubled" : ": lost") + " block at " +
                     std::to_string(b.at) + " (depth " + std::to_string(b.depth) + ")");
        std::string damaged = plain;
        if (doubled)
          damaged.insert(b.at + b.length, plain.substr(b.at, b.length));
        else
          damaged.erase(b.at, b.length);
        const std::filesystem::path path = dir.path() / "damaged.ptx";
        testing::write_file(path, stored_session(damaged));
        const revtest::RunResult checked = run_path(path.string(), true);
        EXPECT_EQ(checked.result, 0) << checked.console;
        const bool warned =
            checked.console.rfind("damage damaged\n  *** THIS SESSION FILE IS DAMAGED ***\n", 0) == 0 ||
            checked.console.rfind("damage incomplete\n  *** THIS SESSION FILE LOOKS INCOMPLETE ***\n", 0) == 0;
        EXPECT_TRUE(warned) << checked.console.substr(0, 400);
        EXPECT_EQ(checked.console.find("not a Pro Tools session"), std::string::npos);
      }
    }
  }
  // What precedes the break converts: a session that lost its last block below the top level
  // (after its tracks) is written with every track the whole session has.
  auto track_names = [&](const std::filesystem::path& session) {
    const revtest::RunResult r = run_path(session.string());
    EXPECT_EQ(r.result, 0) << r.console;
    const std::string project = testing::read_file(out_dir_.path() / "out.rpp");
    std::vector<std::string> names;
    for (size_t at = project.find("\n    NAME "); at != std::string::npos; at = project.find("\n    NAME ", at + 1))
      names.push_back(project.substr(at + 10, project.find('\n', at + 1) - at - 10));
    std::filesystem::remove(out_dir_.path() / "out.rpp");
    return names;
  };
  std::string plain = plain_session(fixture("ptx/TestPTX.ptx"));
  const NestedBlock last = nested_blocks(plain).back();
  plain.erase(last.at, last.length);
  testing::write_file(dir.path() / "damaged.ptx", stored_session(plain));
  const std::vector<std::string> whole = track_names(fixture("ptx/TestPTX.ptx"));
  EXPECT_EQ(whole.size(), 5u);
  EXPECT_EQ(track_names(dir.path() / "damaged.ptx"), whole);
}

TEST_F(RevLoad, ChainCheckEdges) {
  auto block = [](uint32_t size) {
    std::string b = std::string("Z\x01\x00", 3) + std::string(4, '\0') + std::string(size, 'b');
    testing::put_u32(b, 3, size);
    return b;
  };
  const std::string head(20, '0');
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t furthest;
    uint64_t chain;
  };
  const std::vector<Case> cases = {
      {"nothing", "", 0, 0},
      {"no block", head, 0, 0},
      {"two blocks", head + block(4) + block(6), 44, 44},
      {"cut in the second", head + block(4) + block(6).substr(0, 10), 31, 31},
      {"zero size stops the chain", head + block(4) + block(0) + block(3), 48, 31},
      {"a block ending one past the end", head + block(5).substr(0, 11), 0, 20},
      {"type high byte not 0", head + "Z\x01\x01" + block(4).substr(3) , 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const revconv::ChainCheck k = revconv::check_chain(data_of(c.bytes), c.bytes.size());
    EXPECT_EQ(k.furthest_end, c.furthest);
    EXPECT_EQ(k.chain_position, c.chain);
  }
}

// One table of refusals: each file's console text without and with a progress object.
TEST_F(RevLoad, RefusalsWithTheirTexts) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  const std::string address = KORRIN_SUPPORT_ADDRESS;
  const std::string stored = testing::read_file(fixture("ptx/TestPTX.ptx"));
  const std::string plain = plain_session(fixture("ptx/TestPTX.ptx"));
  auto file = [&](const std::string& name, const std::string& bytes) {
    const std::filesystem::path p = dir.path() / name;
    testing::write_file(p, bytes);
    return p.string();
  };
  auto with_byte = [&](size_t at, char value) { return testing::with_byte(stored, at, value); };
  std::string big_endian = plain;
  big_endian[17] = 1;
  const std::string header_text = "ProTools Session File 12.8.3 with a long text after it";
  big_endian.replace(100, header_text.size(), header_text);
  big_endian[100 + header_text.size()] = '\x01';

  const std::string missing = (dir.path() / "nosuch.ptx").string();
  const std::string empty = file("empty.ptx", "");
  const std::string pts = file("x.PTS", stored);
  const std::string type1 = file("type1.ptx", with_byte(18, 1));
  const std::string rate32k = file("rate.ptx", testing::with_rate(plain, 32000));
  const std::string text = file("notes.ptx", "Session notes, not a session.\n");
  const std::string xor7 = file("xor7.ptx", with_byte(18, 7));
  const std::string order = file("order.ptx", with_byte(17, 1));
  const std::string order_text = file("ordertext.ptx", stored_session(big_endian));
  // A header whose XOR value (byte 19) is not the one the bytes were scrambled with: the first
  // page reads, the rest unscrambles to noise; and files cut to the header or one byte past it.
  const std::string xor_value = file("xorvalue.ptx", with_byte(19, '\x3c'));
  const std::string head20 = file("head20.ptx", stored.substr(0, 20));
  const std::string head21 = file("head21.ptx", stored.substr(0, 21));

  const std::string older =
      "\n  Reason: OLDER Pro Tools session format (Pro Tools 5 to 9, .pts or\n          .ptf). Only "
      ".ptx sessions (Pro Tools 10 and later) convert.\n          An older session is refused "
      "rather than converted partly,\n          because a partial mix would look finished.\n\n  "
      "To convert it: open the session in Pro Tools 10 or later, use\n  File > Save As to save it "
      "as a .ptx, and convert that file.\n";
  const std::string older_progress =
      "\n  Not converted: older Pro Tools session format (.pts or .ptf). Save as a .ptx from Pro "
      "Tools 10 or later, then convert that file.\n";
  const std::string not_session = "not a Pro Tools session (contents could not be decoded as one)";
  const std::string send = "\n  Please send this text and the .ptx file to " + address + ".\n";
  auto offer = [](const std::string& reason) {
    return "\n  Not converted: " + reason + ". quorvel will offer to send this as a problem report.\n";
  };
  const std::string unreadable = "decoded, but contents could not be read";

  // Each text is the shared part followed by the part without progress or the part with it.
  struct Case {
    const char* name;
    std::string path;
    std::string shared;
    std::string plain;
    std::string progress;
    std::string problem;  // the recorded problem's detail (kind "unreadable"), empty for none
  };
  // What is no session at all: the texts of code -1, no problem recorded.
  auto no_session = [&](const char* name, const std::string& path) {
    return Case{name, path, "\n  Could not read: " + path + "\n  Reason: " + not_session + ".\n",
                "\n  If Pro Tools opens this file, send this text and the file to " + address + ".\n",
                "\n  Not converted: " + not_session + ".\n", ""};
  };
  const std::vector<Case> cases = {
      {"missing file", missing, "\n  No such file:\n    " + missing + "\n\n",
       "  If the name has spaces, put it in quotes:\n    morvent \"My Song.ptx\"\n",
       "  Not converted: session file not found (moved, renamed or deleted, or on a drive that is "
       "not connected).\n",
       ""},
      {"0 bytes", empty,
       "\n  Could not read: " + empty +
           "\n  Reason: EMPTY file (0 bytes), with no session in it to convert.\n          If the "
           "session folder has a \"Session File Backups\"\n          folder, the newest .ptx in it "
           "may convert.\n",
       "", "\n  Not converted: empty session file (0 bytes), with no session to convert.\n", ""},
      {"older extension in capitals", pts, "\n  Could not convert: " + pts + older, "", older_progress, ""},
      {"byte 0 = 3 and byte 18 = 1", type1, "\n  Could not convert: " + type1 + older, "", older_progress, ""},
      {"rate word 32000", rate32k,
       "\n  Could not read: " + rate32k +
           "\n  Reason: session rate 32000 Hz is outside the supported range\n          (44100 to "
           "192000 Hz).\n\n  The file is sound; only its rate is not handled. Re-save the\n  "
           "session from Pro Tools at a supported rate, or send this text\n  to request 32000 Hz.\n",
       "", "\n  Not converted: session rate 32000 Hz is outside the supported range (44100 to 192000 Hz).\n",
       ""},
      no_session("a text file", text),
      no_session("a damaged XOR value", xor_value),
      no_session("cut to the 20-byte header", head20),
      no_session("cut to 21 bytes", head21),
      {"xor type 7", xor7,
       "\n  Could not read: " + xor7 + "\n  Reason: no readable version marker.\n  Decryption: FAILED\n",
       send, offer("no readable version marker"), "no readable version marker (code -2)"},
      {"byte 17 = 1", order,
       "\n  Could not read: " + order + "\n  Reason: " + unreadable +
           ".\n  Decryption: OK (56505 bytes)\n  Version byte: 12\n",
       send, offer(unreadable), unreadable + " (code -4)"},
      {"byte 17 = 1 with a header text", order_text,
       "\n  Could not read: " + order_text + "\n  Reason: " + unreadable +
           ".\n  Decryption: OK (56505 bytes)\n  Version byte: 12\n"
           "  Header text: ProTools Session File 12.8.3 with a long\n",
       send, offer(unreadable), unreadable + " (code -4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const revtest::RunResult r = run_path(c.path);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.console, c.shared + c.plain);
    EXPECT_EQ(r.problem_kind, c.problem.empty() ? "" : "unreadable");
    EXPECT_EQ(r.problem_detail, c.problem);

    revtest::RecordingProgress progress;
    const revtest::RunResult p = run_path(c.path, false, &progress);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.console, c.shared + c.progress);
    EXPECT_EQ(progress.steps, (std::vector<std::tuple<int, int, std::string>>{{0, 6, "reading"}}));
    EXPECT_EQ(p.problem_detail, c.problem);
    // A refused session writes nothing.
    EXPECT_FALSE(std::filesystem::exists(out_dir_.path() / "out.rpp"));
  }
}

// The loads a rate asks for, and the range's edges.
TEST_F(RevLoad, SessionRatesLoadAgainAtTheirRateOrAreRefused) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  const std::string plain = plain_session(fixture("ptx/TestPTX.ptx"));
  struct Case {
    uint32_t rate;
    std::vector<int64_t> loads;
    int64_t kept;  // the conversion's rate; 0 for a refusal
  };
  const std::vector<Case> cases = {
      {0, {48000}, 48000},              {44100, {48000, 44100}, 44100},   {48000, {48000}, 48000},
      {96000, {48000, 96000}, 96000},   {192000, {48000, 192000}, 192000}, {44099, {48000}, 0},
      {192001, {48000}, 0},             {32000, {48000}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::filesystem::path path = dir.path() / "rate.ptx";
    testing::write_file(path, testing::with_rate(plain, c.rate));
    const revtest::RunResult r = run_path(path.string());
    EXPECT_EQ(loads, c.loads);
    if (c.kept != 0) {
      EXPECT_TRUE(went_on(r));
      EXPECT_EQ(revconv::state().session_rate, c.kept);
      EXPECT_EQ(revconv::state().session_rate_hz, static_cast<double>(c.kept));
    } else {
      EXPECT_EQ(r.result, 1);
      EXPECT_NE(r.console.find("Reason: session rate " + std::to_string(c.rate) + " Hz is outside"), std::string::npos);
    }
  }
}

// What is no file the loader reads names its own cause, without and with progress, and is never
// offered to support as a session: a folder, a pipe (never opened, so that a pipe without a
// writer cannot hold the run) or a device; none records a problem.
TEST_F(RevLoad, FoldersPipesAndDevicesSayWhatTheyAre) {
  TempDir dir;
  const std::string folder = dir.path().string();
  struct Case {
    const char* what;
    std::string path;
    std::string plain;
    std::string progress;
  };
  std::vector<Case> cases = {
      {"a folder", folder,
       "\n  Could not read: " + folder +
           "\n  Reason: it is a FOLDER, not a session file. Give the .ptx file\n          inside it (the session "
           "folder holds it beside \"Audio Files\").\n",
       "\n  Not converted: the path names a folder, not a session file.\n"},
  };
#ifndef _WIN32
  const std::string not_regular_progress =
      "\n  Not converted: the path names no regular file (a pipe, a device or a socket).\n";
  auto not_regular = [](const std::string& path) {
    return "\n  Could not read: " + path +
           "\n  Reason: it is not a regular file (a pipe, a device or a socket), so\n          it holds no "
           "session to read.\n";
  };
  const std::string fifo = (dir.path() / "pipe.ptx").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({"a pipe", fifo, not_regular(fifo), not_regular_progress});
  cases.push_back({"a device", "/dev/null", not_regular("/dev/null"), not_regular_progress});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const revtest::RunResult r = run_path(c.path);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.console, c.plain);
    EXPECT_TRUE(r.problem_kind.empty());
    revtest::RecordingProgress progress;
    const revtest::RunResult p = run_path(c.path, false, &progress);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.console, c.plain + c.progress);
  }
}

#ifndef _WIN32
// A session this user may not read is no missing file: the text says so. Root reads every file,
// so as root the run is made in a child process that has become the user "nobody"; as another
// user, in the test's own process.
TEST_F(RevLoad, ASessionThisUserMayNotReadSaysSo) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  const std::filesystem::path path = dir.path() / "locked.ptx";
  testing::write_file(path, testing::read_file(fixture("ptx/TestPTX.ptx")));
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  ::chmod(dir.path().c_str(), 0755);
  const std::string expected =
      "\n  Could not read: " + path.string() +
      "\n  Reason: NO PERMISSION to read this file (or a folder above it).\n          Give your user the "
      "right to read it, or copy it somewhere\n          you may read it, and convert it again.\n";
  const std::string progress_line = "\n  Not converted: no permission to read the session file.\n";
  auto said = [&](bool with_progress) {
    revtest::RecordingProgress progress;
    const revtest::RunResult r = run_path(path.string(), false, with_progress ? &progress : nullptr);
    return std::to_string(r.result) + "|" + r.console;
  };
  std::string plain, with_progress;
  if (::geteuid() != 0) {
    plain = said(false);
    with_progress = said(true);
  } else {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(out[0]);
      constexpr uid_t kNobody = 65534;
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
      const std::string text = said(false) + '\0' + said(true);
      const ssize_t n = ::write(out[1], text.data(), text.size());
      ::_exit(n == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    ::close(out[1]);
    std::string text;
    char piece[256];
    for (ssize_t n; (n = ::read(out[0], piece, sizeof piece)) > 0;) text.append(piece, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const size_t cut = text.find('\0');
    ASSERT_NE(cut, std::string::npos);
    plain = text.substr(0, cut);
    with_progress = text.substr(cut + 1);
  }
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(plain, "1|" + expected);
  EXPECT_EQ(with_progress, "1|" + expected + progress_line);
}
#endif

// With the standard error progress, a missing file leaves exactly one progress line there.
TEST_F(RevLoad, MissingFileLeavesOneProgressLine) {
  TempDir dir;
  StderrProgress progress;
  ::testing::internal::CaptureStderr();
  const revtest::RunResult r = run_path((dir.path() / "nosuch.ptx").string(), false, &progress);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "progress 0/6 reading\n");
  EXPECT_EQ(r.result, 1);
}

// A version the loader does not know: loaded again with the switch set, which stays set.
TEST_F(RevLoad, UnknownVersionLoadsWithTheSwitchThatStaysSet) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  SessionSource::reported_version = 13;
  const std::string path = fixture("ptx/RegionTest.ptx").string();
  revtest::RunResult r = run_path(path);
  EXPECT_TRUE(went_on(r));
  EXPECT_EQ(loads, (std::vector<int64_t>{48000, 48000, 44100}));
  EXPECT_TRUE(SessionSource::allow_unknown_version);
  r = run_path(path);
  EXPECT_TRUE(went_on(r));
  EXPECT_EQ(loads, (std::vector<int64_t>{48000, 44100}));
  EXPECT_TRUE(SessionSource::allow_unknown_version);
}

// The saved-by facts decide the dark era and, with the theme option, the clip palette; the
// media file entries land in the table.
TEST_F(RevLoad, SavedByDecidesTheEraAndThePalette) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* text;
    int32_t year;
    int theme;
    bool dark;
    ClipPalette palette;
  };
  const std::vector<Case> cases = {
      {"", -1, 0, true, ClipPalette::Dark},
      {"", -1, 1, true, ClipPalette::Classic},
      {"Pro Tools 12.8.3", 12, 0, false, ClipPalette::Classic},
      {"Pro Tools 12.8.3", 12, 2, false, ClipPalette::Dark},
      {"Pro Tools 2020.9.1", 2020, 0, false, ClipPalette::Classic},
      {"Pro Tools 2020.11.0", 2020, 0, true, ClipPalette::Dark},
      {"Pro Tools 2020", 2020, 0, false, ClipPalette::Classic},
      {"Pro Tools 2020.x", 2020, 0, false, ClipPalette::Classic},
      {"Pro Tools 2021.6.0", 2021, 1, true, ClipPalette::Classic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " theme " + std::to_string(c.theme));
    revtest::DecoderAnswers answers;
    answers.saved_by = {c.text, "", c.year};
    answers.media_files = {{"a.wav", "Audio Files"}};
    revdecoders::bound() = revtest::fake_decoders(answers);
    RevOptions options;
    options.input = fixture("ptx/TestPTX.ptx").string();
    options.pt_theme = c.theme;
    run(options);
    const RevState& s = revconv::state();
    EXPECT_EQ(s.saved_by.text, c.text);
    EXPECT_EQ(s.saved_by.year, c.year);
    EXPECT_EQ(s.dark_era, c.dark);
    EXPECT_EQ(s.pt_theme, c.theme);
    EXPECT_EQ(s.clip_palette, c.palette);
    EXPECT_EQ(s.media_files, (revdecoders::MediaFiles{{"a.wav", "Audio Files"}}));
  }
}

}  // namespace
}  // namespace korrin
