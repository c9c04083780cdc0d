// The session loader: its header checks and answers, the XOR layer, and what its lenient walk
// over the top-level blocks finds (rate, audio files) in the real sessions and in damaged ones.
#include "decode/ptx_sessionsource.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/rev_sessions.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::fixture;
using testing::fixtures_dir;
using testing::plain_session;
using testing::stored_session;
using testing::TempDir;

// Restores the process-wide switches a test changes.
struct LoaderSwitches {
  LoaderSwitches() { SessionSource::allow_unknown_version = false; }
  ~LoaderSwitches() {
    SessionSource::allow_unknown_version = false;
    SessionSource::reported_version = 12;
    SessionSource::load_observer = nullptr;
  }
};

std::filesystem::path write(const TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = dir.path() / name;
  testing::write_file(path, bytes);
  return path;
}

TEST(SessionSource, RealSessionsLoadWithTheirRateVersionAndPlainBytes) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  LoaderSwitches switches;
  for (const testing::RealSession& real : testing::real_sessions()) {
    SCOPED_TRACE(real.name);
    SessionSource s;
    ASSERT_EQ(s.load(fixture(real.path).string(), 48000), 0);
    EXPECT_EQ(s.session_rate(), real.rate);
    EXPECT_EQ(s.version(), 12);
    const std::string plain = plain_session(fixture(real.path));
    EXPECT_TRUE(std::string(s.bytes().begin(), s.bytes().end()) == plain);
    EXPECT_TRUE(s.regions().empty());
    EXPECT_TRUE(s.tracks().empty());
    EXPECT_TRUE(s.midi_tracks().empty());
  }
}

TEST(SessionSource, AudioFilesInTheirOrderWithTheirStoredLengths) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  LoaderSwitches switches;
  SessionSource test;
  ASSERT_EQ(test.load(fixture("ptx/TestPTX.ptx").string(), 48000), 0);
  const std::vector<std::string> names = {"monoTone.wav", "monoTone.1.aif", "stereoTone.L.aif",
                                          "stereoTone.R.aif"};
  ASSERT_EQ(test.audio_files().size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(test.audio_files()[i].index, i);
    EXPECT_EQ(test.audio_files()[i].name, names[i]);
    EXPECT_EQ(test.audio_files()[i].length, 480000);
  }

  SessionSource gam;
  ASSERT_EQ(gam.load(fixture("ptx/modern/GAM250/GAM 250 Final Project.ptx").string(), 44100), 0);
  const auto& files = gam.audio_files();
  ASSERT_EQ(files.size(), 58u);
  EXPECT_EQ(files[0].name, "382735__schots__gun-shot.aifc.L.wav");
  EXPECT_EQ(files[0].length, 47628);
  EXPECT_EQ(files[2].name, "198519__jazbavac__boat-speeding-water.wav");
  EXPECT_EQ(files[2].length, 37777824);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].index, i);
    EXPECT_GT(files[i].length, 0) << files[i].name;
  }
}

// Each way a file fails the loader, with the answer of `load` and whether `unxor` leaves bytes.
TEST(SessionSource, RefusalsByHeaderLayerVersionByteOrderAndRate) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  LoaderSwitches switches;
  TempDir dir;
  const std::string stored = testing::read_file(fixture("ptx/TestPTX.ptx"));
  const std::string plain = plain_session(fixture("ptx/TestPTX.ptx"));
  auto with_byte = [&](size_t at, char value) { return testing::with_byte(stored, at, value); };

  struct Case {
    const char* name;
    std::string bytes;
    int code;
    bool unxor;
  };
  const std::vector<Case> cases = {
      {"text file", "this is not a session\n", -1, false},
      {"empty file", "", -1, false},
      {"header cut short", stored.substr(0, 19), -1, false},
      {"byte 0 not 3", with_byte(0, 4), -1, false},
      {"a digit replaced", with_byte(9, 'x'), -1, false},
      {"xor type 7", with_byte(18, 7), -2, false},
      {"xor type 0", with_byte(18, 0), -2, false},
      {"big-endian flag", with_byte(17, 1), -4, true},
      {"rate 32000", testing::with_rate(plain, 32000), -5, true},
      {"rate 200000", testing::with_rate(plain, 200000), -5, true},
      // Unscrambled by a key the bytes were not scrambled with, or holding no block at all: no
      // block of a session's layout.
      {"header alone", stored.substr(0, 20), -1, true},
      {"header and one byte", stored.substr(0, 21), -1, true},
      {"xor type 1", with_byte(18, 1), -1, true},
      {"xor value changed", with_byte(19, 0x3c), -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(dir, "case.ptx", c.bytes).string();
    SessionSource s;
    EXPECT_EQ(s.load(path, 48000), c.code);
    SessionSource d;
    EXPECT_EQ(d.unxor(path), c.unxor);
    if (c.unxor) {
      EXPECT_EQ(d.length(), c.bytes.size());
      EXPECT_EQ(d.version(), 12);
    }
  }

  SessionSource rate;
  rate.load(write(dir, "r.ptx", testing::with_rate(plain, 32000)).string(), 48000);
  EXPECT_EQ(rate.session_rate(), 32000);  // kept for the refusal's text
}

TEST(SessionSource, UnknownVersionAnswersMinusThreeUntilAllowed) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  LoaderSwitches switches;
  SessionSource::reported_version = 13;
  SessionSource s;
  const std::string path = fixture("ptx/RegionTest.ptx").string();
  EXPECT_EQ(s.load(path, 48000), -3);
  SessionSource::allow_unknown_version = true;
  EXPECT_EQ(s.load(path, 48000), 0);
  EXPECT_EQ(s.version(), 13);
  EXPECT_EQ(s.session_rate(), 44100);
}

TEST(SessionSource, OnlyRegularFilesAreRead) {
  LoaderSwitches switches;
  TempDir dir;
  std::vector<std::string> paths = {dir.path().string(), (dir.path() / "missing.ptx").string()};
#ifdef _WIN32
  paths.push_back("NUL");
#else
  const std::string fifo = (dir.path() / "pipe.ptx").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  paths.push_back(fifo);
  paths.push_back("/dev/zero");
#endif
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    SessionSource s;
    EXPECT_EQ(s.load(path, 48000), -1);  // a pipe without a writer would hold an open for ever
    EXPECT_FALSE(s.unxor(path));
    EXPECT_EQ(s.length(), 0u);
  }
}

// The walk stops at the first top-level block that breaks and keeps what it found before it.
TEST(SessionSource, TruncatedAndDamagedFilesKeepWhatPrecedesTheBreak) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  LoaderSwitches switches;
  TempDir dir;
  const std::string stored = testing::read_file(fixture("ptx/TestPTX.ptx"));
  const std::string plain = plain_session(fixture("ptx/TestPTX.ptx"));
  const uint64_t files_at = testing::top_level_block(plain, 0x1004);

  SessionSource cut;
  ASSERT_EQ(cut.load(write(dir, "a.ptx", stored.substr(0, stored.size() - 100)).string(), 48000), 0);
  EXPECT_EQ(cut.length(), stored.size() - 100);
  EXPECT_EQ(cut.session_rate(), 48000);
  EXPECT_EQ(cut.audio_files().size(), 4u);

  SessionSource inside;
  ASSERT_EQ(inside.load(write(dir, "b.ptx", stored.substr(0, files_at + 200)).string(), 48000), 0);
  EXPECT_EQ(inside.session_rate(), 48000);
  EXPECT_TRUE(inside.audio_files().empty());

  // The rate block's size runs past the file: the block is lost (no rate), and the audio files
  // after it are read where they stand, the break named.
  std::string raised = plain;
  const uint64_t rate_at = testing::top_level_block(plain, 0x1028);
  testing::put_u32(raised, rate_at + 3, 0x7fffffff);
  SessionSource broken;
  ASSERT_EQ(broken.load(write(dir, "c.ptx", stored_session(raised)).string(), 48000), 0);
  EXPECT_EQ(broken.session_rate(), 0);
  EXPECT_EQ(broken.audio_files().size(), 4u);
  ASSERT_EQ(broken.damage().breaks.size(), 1u);
  EXPECT_EQ(broken.damage().breaks[0].kind, SessionBreak::Kind::Unreadable);
  EXPECT_EQ(broken.damage().breaks[0].file_at, rate_at);
}

// A session whose blocks break further on loads, whatever the break left of its pointer and its
// chain: its key is proven by a top-level block read past the first page (which the page key
// leaves in the clear) or by a block that ends the file. A key that is not the file's leaves
// neither.
TEST(SessionSource, DamageFurtherOnLoads) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  LoaderSwitches switches;
  TempDir dir;
  const std::string stored = testing::read_file(fixture("ptx/TestPTX.ptx"));
  const std::string plain = plain_session(fixture("ptx/TestPTX.ptx"));
  // The top-level track name list (0x2519) in the first page, and the 61st top-level block, far
  // past it.
  const uint64_t names = testing::top_level_block(plain, 0x2519);
  ASSERT_LT(names, 4096u);
  const uint64_t far = 40775;
  ASSERT_EQ(plain[far], 'Z');
  auto without = [](std::string bytes, uint64_t at, uint64_t n) { return bytes.erase(at, n); };
  struct Case {
    const char* name;
    std::string bytes;
    int code;
  };
  const std::vector<Case> cases = {
      // Bytes lost in the name list: its size and the pointer no longer fit, the chain breaks in
      // the first page; the last block still ends the file.
      {"16 bytes lost in the first page", stored_session(without(plain, names + 9, 16)), 0},
      // 16 stored bytes lost far on: what follows sits off its page key and partly unscrambles
      // to noise; the blocks before it read.
      {"16 stored bytes lost far on", without(stored, far + 9, 16), 0},
      {"xor value changed", testing::with_byte(stored, 19, 0x3c), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionSource s;
    EXPECT_EQ(s.load(write(dir, "case.ptx", c.bytes).string(), 48000), c.code);
  }
}

TEST(SessionSource, LoadsAreObservedWithTheirTargetRate) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  LoaderSwitches switches;
  std::vector<int64_t> rates;
  SessionSource::load_observer = [&](const std::string&, int64_t rate) { rates.push_back(rate); };
  SessionSource s;
  s.load(fixture("ptx/RegionTest.ptx").string(), 48000);
  s.load(fixture("ptx/RegionTest.ptx").string(), 44100);
  EXPECT_EQ(rates, (std::vector<int64_t>{48000, 44100}));
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

// The small sessions of the loader's fuzz corpus, scrambled with either XOR type.
TEST(SessionSource, SmallMadeSessionsOfEitherXorType) {
  for (const char* name : {"session_type5", "session_type1"}) {
    SCOPED_TRACE(name);
    SessionSource s;
    const std::string path = std::string(KORRIN_SOURCE_DIR) + "/fuzz/corpus/sessionsource/" + name;
    ASSERT_EQ(s.load(path, 48000), 0);
    EXPECT_EQ(s.session_rate(), 48000);
    ASSERT_EQ(s.audio_files().size(), 2u);
    EXPECT_EQ(s.audio_files()[0].name, "Kick.wav");
    EXPECT_EQ(s.audio_files()[0].length, 480000);
    EXPECT_EQ(s.audio_files()[1].name, "Snare.aif");
    EXPECT_EQ(s.audio_files()[1].length, 96000);
  }
}

}  // namespace
}  // namespace korrin
