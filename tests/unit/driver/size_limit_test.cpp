// Both programs under a file size limit (RLIMIT_FSIZE, as `ulimit -f` sets it), each run as a
// process of its own: a write past the limit fails as any write the disk does not take, and the
// run says so, ends with 1 and leaves nothing of its own behind (no session folder, no claim
// beside it, no folder made for it, no check folder, no private file of a project).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/size_limited_run.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

const std::string kFaltrix = std::string(KORRIN_BINARY_DIR) + "/faltrix";
const std::string kMorvent = std::string(KORRIN_BINARY_DIR) + "/morvent";

// Every path below the root, folders ending in "/", hidden names included.
std::set<std::string> listing(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const bool folder = entry.is_directory() && !entry.is_symlink();
    out.insert(fs::relative(entry.path(), root).string() + (folder ? "/" : ""));
  }
  return out;
}

// A mono WAV of 16-bit silence.
void write_wav(const fs::path& path, std::uint32_t frames) {
  auto le = [](std::uint32_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
    return b;
  };
  const std::uint32_t data = frames * 2;
  testing::write_file(path, "RIFF" + le(36 + data, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) +
                                le(1, 2) + le(48000, 4) + le(96000, 4) + le(2, 2) + le(16, 2) +
                                "data" + le(data, 4) + std::string(data, '\0'));
}

std::string project_text(const std::string& file) {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n  <TRACK\n"
                     "    NAME \"t\"\n";
  if (!file.empty())
    text += "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"" +
            file + "\"\n      >\n    >\n";
  return text + "  >\n>\n";
}

TEST(SizeLimit, a_write_past_the_limit_is_said_and_leaves_nothing) {
  testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  const std::string r = root.string();
  fs::create_directories(root / "tmp");
  testing::write_file(root / "empty.rpp", project_text(""));
  testing::write_file(root / "media.rpp", project_text("tone.wav"));
  write_wav(root / "tone.wav", 48000);  // 96 kB, past the limit
  // A session for morvent, made without a limit.
  ASSERT_EQ(testing::exit_status(kFaltrix, {r + "/media.rpp", "-o", r + "/made/S"}), 0);
  const std::vector<std::string> environment = {"TMPDIR=" + r + "/tmp", "PATH=/usr/bin:/bin"};
  const std::string too_large = "the file is larger than this system lets a file grow";

  const struct {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::uint64_t limit;  // bytes
    std::string said;     // the run's last line
  } cases[] = {
      {"faltrix: the session file", kFaltrix, {r + "/empty.rpp", "-o", r + "/deep/S"}, 8192,
       "Not converted: the session " + r + "/deep/S/S.ptx could not be written\n"},
      {"faltrix: an audio file's copy", kFaltrix, {r + "/media.rpp", "-o", r + "/deep/S"}, 8192,
       "Not converted: the audio file " + r +
           "/tone.wav could not be copied into the session's Audio Files\n"},
      {"faltrix --check: the session file in the check's folder", kFaltrix,
       {r + "/empty.rpp", "-o", r + "/deep/S", "--check"}, 8192, ""},
      {"morvent: the project", kMorvent, {r + "/made/S/S.ptx", "-o", r + "/back.rpp"}, 512,
       "Could not write " + r + "/back.rpp\n  Reason: " + too_large + ".\n"},
      {"morvent: the middle model", kMorvent, {r + "/made/S/S.ptx", "-o", r + "/back.quorvel"},
       512, "Could not write " + r + "/back.quorvel\n  Reason: " + too_large + ".\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::set<std::string> before = listing(root);
    const testing::LimitedRun run =
        testing::run_size_limited(c.program, c.args, r, c.limit, environment);
    EXPECT_EQ(run.signal, 0) << "ended by a signal";
    EXPECT_EQ(run.code, 1) << run.out;
    if (!c.said.empty()) {
      EXPECT_TRUE(run.out.size() >= c.said.size() &&
                  run.out.compare(run.out.size() - c.said.size(), c.said.size(), c.said) == 0)
          << run.out;
    } else {
      EXPECT_NE(run.out.find("Not converted: the session " + r + "/tmp/faltrix-check-"),
                std::string::npos)
          << run.out;
    }
    EXPECT_EQ(listing(root), before);
  }
}

}  // namespace
}  // namespace korrin
