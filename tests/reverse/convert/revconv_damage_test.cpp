// Damaged copies of the real sessions, made here in the file as stored: 200 bytes cut out, 7
// bytes put in and 4 KB overwritten with zeros at a quarter, half and three quarters of the way
// in, and a sample of their blocks (at the top level and below it) lost, doubled or cut short.
// Every copy either converts with a warning that names the break in the file and what was lost
// there, or ends saying that the file is damaged and where; none crashes, none blames the
// session's form or version, none is taken for no session at all. Copies cut short, and copies
// that lost or doubled a block among the tracks' entries and playlists, never give more tracks
// than the whole session, nor a track name twice that the whole session holds once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/ptx_revconsole.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_damage.h"
#include "convert/ptx_revdecoders.h"
#include "rev_run.h"
#include "support/rev_sessions.h"
#include "support/support.h"

namespace korrin {
namespace {

using revtest::running;
using testing::fixture;
using testing::fixtures_dir;
using testing::TempDir;

struct Copy {
  std::string name;
  std::string bytes;
};

// The blocks of a plain session as the session tree reads them: offset, length, depth.
struct Block {
  uint64_t at;
  uint64_t length;
  size_t depth;
};
std::vector<Block> blocks_of(const std::string& plain) {
  std::vector<Block> out;
  const auto walk = [&](auto&& self, uint64_t from, uint64_t to, size_t depth) -> void {
    for (uint64_t p = from; p + 9 <= to;) {
      const uint64_t size = compat::read_u32_le(plain.data() + p + 3);
      if (plain[p] != 'Z' || plain[p + 2] != 0 || size < 2 || size > to - p - 7) {
        ++p;
        continue;
      }
      out.push_back({p, 7 + size, depth});
      const uint16_t id = static_cast<uint16_t>(static_cast<uint8_t>(plain[p + 7]) | static_cast<uint8_t>(plain[p + 8]) << 8);
      if (id != 0x1038 && id != 0x103a && id != 0x2000) self(self, p + 9, p + 7 + size, depth + 1);
      p += 7 + size;
    }
  };
  walk(walk, 20, plain.size(), 0);
  return out;
}

// The damaged copies of one session file.
std::vector<Copy> damaged_copies(const std::string& stored) {
  std::vector<Copy> out;
  const uint64_t n = stored.size();
  for (const int percent : {25, 50, 75}) {
    const uint64_t at = n * static_cast<uint64_t>(percent) / 100;
    const std::string where = " at " + std::to_string(percent) + "%";
    out.push_back({"200 bytes cut" + where, std::string(stored).erase(at, 200)});
    out.push_back({"7 bytes put in" + where, std::string(stored).insert(at, "\x01\x02\x03\x04\x05\x06\x07")});
    out.push_back({"4 KB of zeros" + where, std::string(stored).replace(at, 4096, std::string(4096, '\0'))});
  }
  // Eight top-level blocks and eight below the top level, spread over the file: lost, doubled,
  // and cut to their first half.
  const std::vector<Block> blocks = blocks_of(testing::plain_bytes(stored));
  std::vector<Block> top, below;
  for (const Block& b : blocks) (b.depth == 0 ? top : below).push_back(b);
  std::vector<Block> taken;
  for (const std::vector<Block>* level : {&top, &below})
    for (size_t k = 0; k < 8 && !level->empty(); ++k) taken.push_back((*level)[k * level->size() / 8]);
  for (const Block& b : taken) {
    const std::string where = " at " + std::to_string(b.at) + " (depth " + std::to_string(b.depth) + ")";
    out.push_back({"block lost" + where, std::string(stored).erase(b.at, b.length)});
    out.push_back({"block doubled" + where, std::string(stored).insert(b.at + b.length, stored.substr(b.at, b.length))});
    out.push_back({"block cut short" + where, std::string(stored).erase(b.at + b.length / 2, b.length - b.length / 2)});
  }
  return out;
}

// What a conversion of a damaged copy may say: a warning that names the break and what was lost,
// or the refusal that says the file is damaged and where; never a blame of its form or version,
// and never that it is no session.
::testing::AssertionResult says_damaged(const revtest::RunResult& r) {
  for (const char* blame : {"is in a form this converter does not read", "cannot read yet", "not a Pro Tools session",
                            "Could not read:", "Decryption:"})
    if (r.console.find(blame) != std::string::npos)
      return ::testing::AssertionFailure() << "it says \"" << blame << "\":\n" << r.console.substr(0, 1500);
  if (r.result == 1) {
    if (r.console.find("Not converted: the session file is damaged at byte ") != std::string::npos ||
        r.console.find("Not converted: the session file is cut short: it ends at byte ") != std::string::npos)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "refused without saying it is damaged:\n" << r.console.substr(0, 1500);
  }
  if (r.result != 0) return ::testing::AssertionFailure() << "result " << r.result;
  const bool damaged = r.console.find("  *** THIS SESSION FILE IS DAMAGED ***\n") != std::string::npos;
  const bool incomplete = r.console.find("  *** THIS SESSION FILE LOOKS INCOMPLETE ***\n") != std::string::npos;
  if (!damaged && !incomplete) return ::testing::AssertionFailure() << "no warning:\n" << r.console.substr(0, 1500);
  // The warning's paragraphs as running text.
  std::string text = r.console;
  for (size_t at; (at = text.find("\n      ")) != std::string::npos;) text.replace(at, 7, " ");
  const bool where = text.find(" at byte ") != std::string::npos || text.find("ends inside") != std::string::npos;
  const bool what = text.find("Lost there: ") != std::string::npos ||
                    text.find("Nothing of the session was lost there.") != std::string::npos ||
                    text.find("may be MISSING") != std::string::npos;
  if (!where || !what)
    return ::testing::AssertionFailure() << "the warning does not name the break and what it cost:\n"
                                         << r.console.substr(0, 1500);
  // In words a user reads: what a block held, never its content id.
  static const std::regex block_id("0x[0-9a-fA-F]{4}");
  if (std::smatch id; std::regex_search(r.console, id, block_id))
    return ::testing::AssertionFailure() << "it names a block by its id " << id.str() << ":\n"
                                         << r.console.substr(0, 1500);
  return ::testing::AssertionSuccess();
}

class RevDamage : public revtest::RevTest {
 protected:
  void SetUp() override {
    revtest::RevTest::SetUp();
    revdecoders::bound() = revdecoders::built();
  }
  // A conversion as the command line runs one (no capture record, so no report is made), its
  // console text taken from the recording sink.
  revtest::RunResult convert(const RevOptions& options) {
    sink_.text_.clear();
    revtest::RunResult out;
    out.result = revconv::convert(options, nullptr, nullptr);
    out.console = sink_.text_;
    return out;
  }
  // A conversion of the session at `in` into the project `out`, which it replaces (and which is
  // gone before it, so that a run that writes nothing leaves nothing from an earlier one).
  revtest::RunResult convert_to(const std::filesystem::path& in, const std::filesystem::path& out) {
    RevOptions options;
    options.input = in.string();
    options.output = out.string();
    options.overwrite = true;
    std::filesystem::remove(out);
    return convert(options);
  }
  revtest::RunResult check(const std::filesystem::path& path) {
    RevOptions options;
    options.input = path.string();
    options.check = true;
    return convert(options);
  }
};

std::vector<std::filesystem::path> sessions() {
  std::vector<std::filesystem::path> out;
  for (const testing::RealSession& real : testing::real_sessions()) out.push_back(fixture(real.path));
  out.push_back(fixture("ptx/modern/GAM250/Session File Backups/GAM 250 Final Project.bak.042.ptx"));
  return out;
}

class RevDamageOf : public RevDamage, public ::testing::WithParamInterface<size_t> {};

// One case per session, so that each keeps within its own time.
TEST_P(RevDamageOf, EveryDamagedCopySaysItIsDamagedAndWhere) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  const std::filesystem::path session = sessions()[GetParam()];
  const std::string stored = testing::read_file(session);
  size_t copies = 0, converted = 0;
  for (const Copy& copy : damaged_copies(stored)) {
    SCOPED_TRACE(session.filename().string() + ": " + copy.name);
    const std::filesystem::path path = dir.path() / "damaged.ptx";
    testing::write_file(path, copy.bytes);
    const revtest::RunResult r = check(path);
    EXPECT_TRUE(says_damaged(r));
    ++copies;
    if (r.result == 0) ++converted;
  }
  EXPECT_GE(copies, 50u);
  // Nearly all of them are read past the break.
  EXPECT_GT(converted * 10, copies * 9);
}

INSTANTIATE_TEST_SUITE_P(RealSessions, RevDamageOf, ::testing::Range<size_t>(0, 6));


// The report of a conversion past a break says so, as the console did: a note at its head, and
// under NEEDS A LOOK where the file breaks, what was lost there (the console's own words), the
// blocks left out, and what to do; the usage summary counts it among its warnings. A damaged copy
// and a copy cut short, each made here from a real session.
TEST_F(RevDamage, TheReportNamesTheBreakAsTheConsoleDoes) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  const std::string stored = testing::read_file(fixture("ptx/modern/GAM250/GAM 250 Final Project.ptx"));
  // The placement row a copy loses: the one whose loss leaves a block the decoders cannot read.
  std::vector<Block> rows;
  const std::string plain = testing::plain_bytes(stored);
  for (const Block& b : blocks_of(plain))
    if (b.depth == 2 && plain[b.at + 7] == '\x50' && plain[b.at + 8] == '\x10') rows.push_back(b);
  ASSERT_GT(rows.size(), 262u);
  struct Case {
    const char* name;
    std::string bytes;
    const char* head;
    const char* entry;
    const char* advice;
  };
  const Case cases[] = {
      {"a placement row lost", std::string(stored).erase(rows[262].at, rows[262].length),
       "note     THIS SESSION FILE IS DAMAGED: it was converted as far as it\n         reads. NEEDS A LOOK",
       "DAMAGED SESSION FILE - the session file breaks in 1 place, as a bad disk or a failed copy leaves it",
       "Convert a backup instead if you have one -- the newest .ptx in the session's \"Session File Backups\" "
       "folder, or a copy from another drive:"},
      {"cut short at 60%", stored.substr(0, stored.size() * 6 / 10),
       "note     THIS SESSION FILE LOOKS INCOMPLETE: it was converted as far as\n         it goes. NEEDS A LOOK",
       "INCOMPLETE SESSION FILE - the session file is cut short",
       "Re-copy the .ptx from the original and convert it again:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir.path() / "damaged.ptx";
    testing::write_file(path, c.bytes);
    RevOptions options;
    options.input = path.string();
    options.output = (dir.path() / "damaged.rpp").string();
    options.overwrite = true;
    options.report = true;
    options.usage_json = (dir.path() / "usage.json").string();
    const revtest::RunResult r = convert(options);
    ASSERT_TRUE(says_damaged(r));
    ASSERT_EQ(r.result, 0);
    const std::string report = testing::read_file(dir.path() / "damaged-quorvel-report.txt");
    EXPECT_NE(report.find(c.head), std::string::npos) << report.substr(0, 1500);
    const size_t look = report.find("\nNEEDS A LOOK\n");
    ASSERT_NE(look, std::string::npos);
    const std::string needs = running(report.substr(look));
    EXPECT_EQ(needs.find(c.entry), std::string("NEEDS A LOOK ").size() + 1) << needs.substr(0, 1500);
    EXPECT_NE(needs.find(c.advice), std::string::npos) << needs.substr(0, 1500);
    // Where the file breaks and what was lost there, as the console says it.
    const std::string console = running(r.console);
    const size_t at = console.find(" at byte ");
    ASSERT_NE(at, std::string::npos);
    const std::string where = console.substr(at, console.find_first_not_of("0123456789", at + 9) - at);
    EXPECT_NE(needs.find(where), std::string::npos) << where << "\n" << needs.substr(0, 1500);
    if (const size_t lost = console.find("Lost there: "); lost != std::string::npos) {
      const std::string what = console.substr(lost, console.find('.', lost) + 1 - lost);
      EXPECT_NE(needs.find(what), std::string::npos) << what << "\n" << needs.substr(0, 1500);
    }
    // The blocks the decoders could not read, named in the report as on the console.
    for (size_t from = 0; (from = console.find("Not read: ", from)) != std::string::npos; ++from) {
      const std::string line = console.substr(from, console.find(". ", from) + 1 - from);
      EXPECT_NE(needs.find(line), std::string::npos) << line;
    }
    EXPECT_NE(revutil::console().usage_body.find("\"session-damaged\""), std::string::npos)
        << revutil::console().usage_body;
  }
}

// The tracks of a written project, by name: how many bear each name.
std::map<std::string, int> track_names(const std::string& project) {
  std::map<std::string, int> names;
  for (size_t at = project.find("\n  <TRACK"); at != std::string::npos; at = project.find("\n  <TRACK", at + 1)) {
    const size_t name = project.find("\n    NAME ", at);
    if (name == std::string::npos) continue;
    const size_t end = project.find('\n', name + 1);
    ++names[project.substr(name + 10, end - name - 10)];
  }
  return names;
}

// Cut short at every tenth of its length (and at 95%), a session gives no more tracks than it
// holds whole, and no track name more often than the whole session does: a track comes from what
// the file still holds, never from a strip list cut short or a row read half.
TEST_F(RevDamage, ACopyCutShortHasNoTrackTheSessionDoesNotHold) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  for (const std::filesystem::path& session : sessions()) {
    SCOPED_TRACE(session.filename().string());
    ASSERT_EQ(convert_to(session, dir.path() / "whole.rpp").result, 0);
    const std::map<std::string, int> whole = track_names(testing::read_file(dir.path() / "whole.rpp"));
    int whole_count = 0;
    for (const auto& [name, n] : whole) whole_count += n;
    ASSERT_GT(whole_count, 0);
    const std::string stored = testing::read_file(session);
    for (const int percent : {10, 20, 30, 40, 50, 60, 70, 80, 90, 95}) {
      SCOPED_TRACE(std::to_string(percent) + "%");
      const std::filesystem::path cut = dir.path() / "cut.ptx";
      testing::write_file(cut, stored.substr(0, stored.size() * static_cast<size_t>(percent) / 100));
      const std::filesystem::path output = dir.path() / "cut.rpp";
      const revtest::RunResult r = convert_to(cut, output);
      EXPECT_TRUE(says_damaged(r));
      if (r.result != 0) continue;
      int count = 0;
      for (const auto& [name, n] : track_names(testing::read_file(output))) {
        count += n;
        const auto it = whole.find(name);
        EXPECT_LE(n, it == whole.end() ? 1 : std::max(1, it->second)) << name;
      }
      EXPECT_LE(count, whole_count);
    }
  }
}

// A block lost, doubled, cut short or overwritten where the tracks' entries, their playlists or
// their strips lie: the copy says it is damaged and gives no more tracks than the whole session,
// and no track name more often. A track whose
// playlist lost a row, or whose entry was lost, must not take the next track's playlist and
// name (making that track twice and the last one a track of no session's).
TEST_F(RevDamage, ABlockLostOrDoubledAmongTheTracksMakesNoTrackTwice) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  // FirstByteZeroed: the block's first byte overwritten with a zero; ZeroedIntoNext: its second
  // half and the header of the block after it.
  enum class Op { Lost, Doubled, CutShort, FirstByteZeroed, ZeroedIntoNext };
  struct Case {
    const char* session;
    uint16_t content_id;
    size_t depth;
    size_t nth;  // among the blocks of that content id at that depth, in file order
    Op op;
  };
  const Case cases[] = {
      // The one 13-byte block 0x2632 at the top level: the smallest of these copies.
      {"ptx/modern/GAM250/GAM 250 Final Project.ptx", 0x2632, 0, 0, Op::Lost},
      // A stereo track's entry doubled: three track entries read as lost.
      {"ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx", 0x1014, 1, 6, Op::Doubled},
      // A placement row of a stereo track's right leg lost, and the same row doubled.
      {"ptx/modern/GAM250/GAM 250 Final Project.ptx", 0x1050, 2, 262, Op::Lost},
      {"ptx/modern/GAM250/GAM 250 Final Project.ptx", 0x1050, 2, 262, Op::Doubled},
      // A track's playlist cut to its first half: its head no longer reads.
      {"ptx/modern/GAM250/GAM 250 Final Project.ptx", 0x1052, 1, 9, Op::CutShort},
      // The first audio strip of a mixer whose first strip is the video track's: lost whole, and
      // its first byte overwritten (the smallest of these copies). The strip lost is an audio
      // strip, not one more video strip, and the strips after it are no video strips.
      {"ptx/modern/GAM250/Session File Backups/GAM 250 Final Project.bak.042.ptx", 0x261c, 1, 0, Op::Lost},
      {"ptx/modern/GAM250/Session File Backups/GAM 250 Final Project.bak.042.ptx", 0x261c, 1, 0,
       Op::FirstByteZeroed},
      // A placement row overwritten where no offset the index names lies, the blocks around it
      // whole: the rows of its playlist stop short of their count. A row in the middle of its
      // playlist, the first row of one (the first block read there is one of the row's own
      // body), and the last row of one (no row after it).
      {"ptx/modern/GAM250/GAM 250 Final Project.ptx", 0x1050, 2, 16, Op::FirstByteZeroed},
      {"ptx/modern/GAM250/GAM 250 Final Project.ptx", 0x1050, 2, 142, Op::FirstByteZeroed},
      {"ptx/modern/GAM250/GAM 250 Final Project.ptx", 0x1050, 2, 45, Op::FirstByteZeroed},
      // A track entry's last bytes and the next entry's header overwritten with zeros: the entry
      // whose name was lost goes with the next one.
      {"ptx/modern/GAM250/Session File Backups/GAM 250 Final Project.bak.042.ptx", 0x1014, 1, 13,
       Op::ZeroedIntoNext},
  };
  TempDir dir;
  std::map<std::string, std::map<std::string, int>> whole_of;
  for (const Case& c : cases) {
    char block[48];
    std::snprintf(block, sizeof block, ", block 0x%04x #%zu at depth %zu", c.content_id, c.nth, c.depth);
    SCOPED_TRACE(c.session + std::string(block));
    const std::filesystem::path session = fixture(c.session);
    if (!whole_of.count(c.session)) {
      RevOptions whole;
      whole.input = session.string();
      whole.output = (dir.path() / "whole.rpp").string();
      whole.overwrite = true;
      ASSERT_EQ(convert(whole).result, 0);
      whole_of[c.session] = track_names(testing::read_file(whole.output));
    }
    const std::map<std::string, int>& whole = whole_of[c.session];
    int whole_count = 0;
    for (const auto& [name, n] : whole) whole_count += n;
    const std::string stored = testing::read_file(session);
    std::vector<Block> same;
    const std::string plain = testing::plain_bytes(stored);
    for (const Block& b : blocks_of(plain)) {
      const uint16_t id = static_cast<uint16_t>(static_cast<uint8_t>(plain[b.at + 7]) |
                                                static_cast<uint8_t>(plain[b.at + 8]) << 8);
      if (id == c.content_id && b.depth == c.depth) same.push_back(b);
    }
    ASSERT_LT(c.nth, same.size());
    const Block& b = same[c.nth];
    std::string damaged = stored;
    if (c.op == Op::Lost) damaged.erase(b.at, b.length);
    if (c.op == Op::Doubled) damaged.insert(b.at + b.length, stored.substr(b.at, b.length));
    if (c.op == Op::CutShort) damaged.erase(b.at + b.length / 2, b.length - b.length / 2);
    if (c.op == Op::FirstByteZeroed) damaged[b.at] = '\0';
    if (c.op == Op::ZeroedIntoNext) {
      const uint64_t from = b.at + b.length / 2;
      damaged.replace(from, b.at + b.length + 9 - from, b.at + b.length + 9 - from, '\0');
    }
    const std::filesystem::path path = dir.path() / "damaged.ptx";
    testing::write_file(path, damaged);
    const std::filesystem::path output = dir.path() / "damaged.rpp";
    const revtest::RunResult r = convert_to(path, output);
    ASSERT_TRUE(says_damaged(r));
    ASSERT_EQ(r.result, 0);
    int count = 0;
    for (const auto& [name, n] : track_names(testing::read_file(output))) {
      count += n;
      const auto it = whole.find(name);
      EXPECT_NE(it, whole.end()) << "a track the whole session does not hold: " << name;
      if (it != whole.end()) {
        EXPECT_LE(n, it->second) << name;
      }
    }
    EXPECT_LE(count, whole_count);
  }
}

// The project's tracks in order: each its name, its number of clips, and its colour and height
// lines (what its strip's view gave it).
struct TrackSeen {
  std::string name;
  int clips = 0;
  std::string view;
};
std::vector<TrackSeen> tracks_seen(const std::string& project) {
  std::vector<TrackSeen> out;
  std::istringstream in(project);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  <TRACK", 0) == 0) out.emplace_back();
    if (out.empty()) continue;
    if (line.rfind("    NAME ", 0) == 0 && out.back().name.empty()) out.back().name = line.substr(9);
    if (line.rfind("    PEAKCOL ", 0) == 0 || line.rfind("    TRACKHEIGHT ", 0) == 0) out.back().view += line + "\n";
    const size_t text = line.find_first_not_of(' ');
    if (text != std::string::npos && line.compare(text, std::string::npos, "<ITEM") == 0) ++out.back().clips;
  }
  return out;
}

// An instrument track's mixer strip cut, overwritten with zeros or with other bytes: the strip
// costs only its own settings. Every track keeps its own name and its own clips, in the whole
// session's order: no track takes the clips of another, none is named after another's strip,
// none is made twice or left out; and where one strip is named as not read, every other track
// keeps the colour and height its own strip gives it.
TEST_F(RevDamage, AnInstrumentStripLostCostsOnlyItsOwnSettings) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  enum class Op { Cut3, Zeros64, Other100 };
  struct Case {
    size_t nth;     // among the instrument strips, in file order
    size_t at;      // from the strip's first byte
    Op op;
  };
  const Case cases[] = {
      {1, 2000, Op::Cut3},     // inside the second strip's body
      {1, 9, Op::Cut3},        // its header's end
      {0, 0, Op::Cut3},        // the first strip's header: the strips after it are lost with it
      {13, 3000, Op::Cut3},    // inside the last strip's body
      {8, 6, Op::Zeros64},     // over a strip's header and the head of its body
      {8, 6, Op::Other100},
  };
  const std::filesystem::path session = fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx");
  TempDir dir;
  ASSERT_EQ(convert_to(session, dir.path() / "whole.rpp").result, 0);
  const std::vector<TrackSeen> whole = tracks_seen(testing::read_file(dir.path() / "whole.rpp"));
  int clips = 0;
  for (const TrackSeen& t : whole) clips += t.clips;
  ASSERT_GT(clips, 0);
  const std::string stored = testing::read_file(session);
  const std::string plain = testing::plain_bytes(stored);
  std::vector<Block> strips;
  for (const Block& b : blocks_of(plain))
    if (b.depth == 1 && static_cast<uint8_t>(plain[b.at + 7]) == 0x21 && static_cast<uint8_t>(plain[b.at + 8]) == 0x26)
      strips.push_back(b);
  ASSERT_EQ(strips.size(), 14u);
  for (const Case& c : cases) {
    SCOPED_TRACE("strip #" + std::to_string(c.nth) + " at +" + std::to_string(c.at) + " op " +
                 std::to_string(static_cast<int>(c.op)));
    const uint64_t at = strips[c.nth].at + c.at;
    ASSERT_LT(at + 100, strips[c.nth].at + strips[c.nth].length);
    std::string damaged = stored;
    if (c.op == Op::Cut3) damaged.erase(at, 3);
    if (c.op == Op::Zeros64) damaged.replace(at, 64, std::string(64, '\0'));
    if (c.op == Op::Other100) {
      uint32_t x = 12345;
      for (uint64_t k = 0; k < 100; ++k) {
        x = x * 1103515245u + 12345u;
        damaged[at + k] = static_cast<char>(x >> 16);
      }
    }
    const std::filesystem::path path = dir.path() / "damaged.ptx";
    testing::write_file(path, damaged);
    const std::filesystem::path output = dir.path() / "damaged.rpp";
    const revtest::RunResult r = convert_to(path, output);
    ASSERT_TRUE(says_damaged(r));
    ASSERT_EQ(r.result, 0);
    const std::vector<TrackSeen> tracks = tracks_seen(testing::read_file(output));
    EXPECT_EQ(tracks.size(), whole.size());
    // The strip named as not read: the other tracks keep their strips' colours and heights too.
    static const std::regex not_read("Not read: the mixer strip \"([^\"]*)\"");
    std::smatch named;
    const bool one = std::regex_search(r.console, named, not_read);
    for (size_t k = 0; k < whole.size() && k < tracks.size(); ++k) {
      EXPECT_EQ(tracks[k].name, whole[k].name) << "track " << k;
      EXPECT_EQ(tracks[k].clips, whole[k].clips) << whole[k].name;
      if (one && whole[k].name != "\"" + named[1].str() + "\"") {
        EXPECT_EQ(tracks[k].view, whole[k].view) << whole[k].name;
      }
    }
  }
}

}  // namespace
// A block the decoders cannot read in a session where no break was found: an overwrite that left
// every block's length whole. A release the tests read holds that block in a form the decoders
// know, so the refusal says the file is most likely damaged there; for another release, or none
// read, it names both causes. Neither names the block by its id.
TEST(RevDamageText, ABlockNotReadBlamesTheFormOnlyWhereTheReleaseMayHaveChangedIt) {
  const ptxread::UnreadForm form{"playlist", 0x1052, 5651};
  struct Case {
    const char* version;
    int32_t year;
    bool damaged;
  };
  for (const Case& c : {Case{"2019.6.0", 2019, true}, Case{"12.8.3", 12, true}, Case{"2024.10.0", 2024, false},
                        Case{"", -1, false}}) {
    SCOPED_TRACE(c.version);
    ptxread::SavedBy by;
    by.text = c.year > 0 ? "Pro Tools" : "";
    by.version = c.version;
    by.year = c.year;
    const std::string text = revconv::unread_block_text(form, by);
    EXPECT_TRUE(text.starts_with("the session's playlist at byte 5651 could not be read")) << text;
    EXPECT_EQ(text.find("0x"), std::string::npos) << text;
    EXPECT_EQ(text.find("most likely damaged") != std::string::npos, c.damaged) << text;
    EXPECT_EQ(text.find("in a form this converter does not read") != std::string::npos, !c.damaged) << text;
    if (!c.damaged) {
      EXPECT_NE(text.find("the file may be damaged there"), std::string::npos) << text;
    }
  }
}

// A strip's name runs to 255 bytes: the refusal that names it is whole, to its last sentence.
TEST(RevDamageText, ABlockOfALongNameIsNamedWhole) {
  const std::string block = "mixer strip \"" + std::string(255, 'n') + "\"";
  const ptxread::UnreadForm form{block, 0x2621, 460836};
  ptxread::SavedBy by;
  by.text = "Pro Tools";
  by.version = "2020.9.1";
  by.year = 2020;
  const std::string text = revconv::unread_block_text(form, by);
  EXPECT_NE(text.find(block + " at byte 460836 could not be read."), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("or a copy from another drive.")) << text;
}

}  // namespace korrin
