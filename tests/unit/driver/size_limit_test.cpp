// Both programs under a file size limit (RLIMIT_FSIZE, as `ulimit -f` sets it) and on a full
// file system, each run as a process of its own: a write the system refuses or cuts short
// fails the run, whichever of its files it is (faltrix's session file, a plain, decoded or
// converted audio copy; morvent's project, middle model, report and usage summary). The run
// names the file and the reason, ends with 1 and leaves nothing of its own behind (no session
// folder, no claim beside it, no folder made for it, no check folder, no temporary or private
// file, no project beside a report it could not write).
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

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
const std::string kTooLarge = "the file is larger than this system allows";
const std::string kDiskFull = "the disk is full";
// No limit, for the runs that make a test's inputs.
constexpr std::uint64_t kNoLimit = RLIM_INFINITY;

// Every path below the root, folders ending in "/", hidden names included.
std::set<std::string> listing(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const bool folder = entry.is_directory() && !entry.is_symlink();
    out.insert(fs::relative(entry.path(), root).string() + (folder ? "/" : ""));
  }
  return out;
}

// A mono WAV of 16-bit silence at the rate.
void write_wav(const fs::path& path, std::uint32_t frames, std::uint32_t rate = 48000) {
  auto le = [](std::uint32_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
    return b;
  };
  const std::uint32_t data = frames * 2;
  testing::write_file(path, "RIFF" + le(36 + data, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) +
                                le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2) +
                                "data" + le(data, 4) + std::string(data, '\0'));
}

// A mono FLAC of a quiet ramp at the rate, written by libsndfile.
void write_flac(const fs::path& path, std::uint32_t frames, std::uint32_t rate) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 1;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<short> samples(frames);
  for (std::uint32_t i = 0; i < frames; ++i) samples[i] = static_cast<short>(i % 64);
  ASSERT_EQ(sf_writef_short(file, samples.data(), frames), static_cast<sf_count_t>(frames));
  ASSERT_EQ(sf_close(file), 0);
}

std::string project_text(const std::string& file, const std::string& kind = "WAVE") {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n  <TRACK\n"
                     "    NAME \"t\"\n";
  if (!file.empty())
    text += "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE " + kind +
            "\n        FILE \"" + file + "\"\n      >\n    >\n";
  return text + "  >\n>\n";
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// One run that a refused write must fail: what it must say (each text somewhere in its output,
// the last one at its end).
struct Refused {
  const char* what;
  std::string program;
  std::vector<std::string> args;
  std::uint64_t limit;  // bytes
  std::vector<std::string> said;
};

// Runs each case under its limit, in the folder, and checks that it fails with its words and
// leaves the folder as it found it.
void expect_refused(const std::vector<Refused>& cases, const fs::path& root,
                    const std::vector<std::string>& environment) {
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    const std::set<std::string> before = listing(root);
    const testing::LimitedRun run =
        testing::run_size_limited(c.program, c.args, root.string(), c.limit, environment);
    EXPECT_EQ(run.signal, 0) << "ended by a signal";
    EXPECT_EQ(run.code, 1) << run.out;
    for (const std::string& text : c.said)
      EXPECT_NE(run.out.find(text), std::string::npos) << "missing: " << text << "\nin:\n" << run.out;
    if (!c.said.empty()) {
      EXPECT_TRUE(ends_with(run.out, c.said.back())) << run.out;
    }
    EXPECT_EQ(listing(root), before);
  }
}

class SizeLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(tmp_.path());
    r_ = root_.string();
    fs::create_directories(root_ / "tmp");
    environment_ = {"TMPDIR=" + r_ + "/tmp", "PATH=/usr/bin:/bin"};
  }
  // A session of the project for morvent, made without a limit, and the sizes of what morvent
  // writes of it: its project, report and usage summary.
  void make_session(const std::string& project) {
    ASSERT_EQ(testing::exit_status(kFaltrix, {r_ + "/" + project, "-o", r_ + "/made/S"}), 0);
    const testing::LimitedRun measured = testing::run_size_limited(
        kMorvent,
        {r_ + "/made/S/S.ptx", "-o", r_ + "/made/back.rpp", "--report", "--usage-json",
         r_ + "/made/u.json"},
        r_, kNoLimit, environment_);
    ASSERT_EQ(measured.code, 0) << measured.out;
    project_size_ = fs::file_size(root_ / "made/back.rpp");
    report_size_ = fs::file_size(root_ / "made/back-quorvel-report.txt");
    usage_size_ = fs::file_size(root_ / "made/u.json");
    for (const char* name : {"back.rpp", "back-quorvel-report.txt", "u.json"}) fs::remove(root_ / "made" / name);
  }

  testing::TempDir tmp_;
  fs::path root_;
  std::string r_;
  std::vector<std::string> environment_;
  std::uintmax_t project_size_ = 0, report_size_ = 0, usage_size_ = 0;
};

TEST_F(SizeLimit, a_write_past_the_limit_is_said_and_leaves_nothing) {
  testing::write_file(root_ / "empty.rpp", project_text(""));
  testing::write_file(root_ / "media.rpp", project_text("tone.wav"));
  write_wav(root_ / "tone.wav", 48000);  // 96 kB, past the limit
  // A 44.1 kHz WAV in the 48 kHz project: its converted copy is written as it is converted.
  testing::write_file(root_ / "converted.rpp", project_text("tone44.wav"));
  write_wav(root_ / "tone44.wav", 44100, 44100);
  // FLAC files, decoded into 32-bit float copies: one at the session's rate, one at 44.1 kHz
  // decoded and converted on the way.
  testing::write_file(root_ / "decoded.rpp", project_text("flac48.flac", "FLAC"));
  write_flac(root_ / "flac48.flac", 48000, 48000);
  testing::write_file(root_ / "decoded44.rpp", project_text("flac44.flac", "FLAC"));
  write_flac(root_ / "flac44.flac", 2 * 44100, 44100);
  make_session("empty.rpp");
  // The limits between the project's size and the report's or the usage summary's, so that the
  // project is written and the later file refused.
  ASSERT_LT(project_size_, report_size_);
  ASSERT_LT(project_size_, usage_size_);

  const std::string session = r_ + "/deep/S";
  const std::string copies = session + "/Audio Files/";
  const std::string back = r_ + "/back.rpp";
  const std::string nothing_kept =
      "\n  A file of this run could not be written, so nothing it wrote is "
      "kept:\n    removed " + back + "\n";
  const std::vector<Refused> cases = {
      {"faltrix: the session file", kFaltrix, {r_ + "/empty.rpp", "-o", session}, 8192,
       {"Not converted: the session " + session + "/S.ptx could not be written (" + kTooLarge + ")\n"}},
      {"faltrix: an audio file's copy", kFaltrix, {r_ + "/media.rpp", "-o", session}, 8192,
       {"Not converted: the audio file " + r_ +
        "/tone.wav could not be copied into the session's Audio Files (" + kTooLarge + ")\n"}},
      {"faltrix: a converted copy", kFaltrix, {r_ + "/converted.rpp", "-o", session}, 8192,
       {"Not converted: the copy " + copies + "tone44.wav could not be written (" + kTooLarge + ")\n"}},
      {"faltrix: a decoded copy", kFaltrix, {r_ + "/decoded.rpp", "-o", session}, 65536,
       {"Not converted: the copy " + copies + "flac48.wav could not be written (" + kTooLarge + ")\n"}},
      {"faltrix: a decoded and converted copy", kFaltrix, {r_ + "/decoded44.rpp", "-o", session},
       65536,
       {"Not converted: the copy " + copies + "flac44.wav could not be written (" + kTooLarge + ")\n"}},
      {"faltrix --reference: the decoded copy it still writes", kFaltrix,
       {r_ + "/decoded44.rpp", "-o", session, "--reference"}, 65536,
       {"Not converted: the copy " + copies + "flac44.wav could not be written (" + kTooLarge + ")\n"}},
      {"faltrix --check: the session file in the check's folder", kFaltrix,
       {r_ + "/empty.rpp", "-o", session, "--check"}, 8192,
       {"Not converted: the session " + r_ + "/tmp/faltrix-check-",
        "/S/S.ptx could not be written (" + kTooLarge + ")\n"}},
      {"morvent: the project", kMorvent, {r_ + "/made/S/S.ptx", "-o", back}, 200,
       {"Could not write " + back + "\n  Reason: " + kTooLarge + ".\n"}},
      {"morvent: the middle model", kMorvent, {r_ + "/made/S/S.ptx", "-o", r_ + "/back.quorvel"},
       200, {"Could not write " + r_ + "/back.quorvel\n  Reason: " + kTooLarge + ".\n"}},
      {"morvent: the report", kMorvent, {r_ + "/made/S/S.ptx", "-o", back, "--report"},
       project_size_,
       {"  could not write report: " + r_ + "/back-quorvel-report.txt\n    Reason: " + kTooLarge +
            ".\n",
        nothing_kept}},
      {"morvent: the usage summary", kMorvent,
       {r_ + "/made/S/S.ptx", "-o", back, "--usage-json", r_ + "/u.json"}, project_size_,
       {"  could not write the usage summary file " + r_ + "/u.json: " + kTooLarge + "\n" +
        nothing_kept}},
  };
  expect_refused(cases, root_, environment_);
}

// A file system of the test's own, tmpfs of the size, mounted at the folder while the object
// lives. It needs root and mount; where either is missing, mounted() is false and why() says
// which.
class SmallDisk {
 public:
  SmallDisk(const fs::path& at, const char* size) : at_(at.string()) {
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
      if (mount_.empty() && ::access((std::string(folder) + "mount").c_str(), X_OK) == 0)
        mount_ = std::string(folder) + "mount";
      if (umount_.empty() && ::access((std::string(folder) + "umount").c_str(), X_OK) == 0)
        umount_ = std::string(folder) + "umount";
    }
    if (::geteuid() != 0) {
      why_ = "only root mounts a file system: the case runs as root";
      return;
    }
    if (mount_.empty() || umount_.empty()) {
      why_ = "mount or umount is not installed";
      return;
    }
    fs::create_directories(at);
    if (testing::exit_status(mount_, {"-t", "tmpfs", "-o", std::string("size=") + size, "tmpfs", at_}) != 0) {
      why_ = "a tmpfs could not be mounted here";
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_ && testing::exit_status(umount_, {at_}) != 0) testing::exit_status(umount_, {"-l", at_});
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string at_, mount_, umount_, why_;
  bool mounted_ = false;
};

// Fills the disk at the folder with a file until it takes no more, then frees the bytes given
// (rounded to the disk's pages): what the next writes find.
void fill(const fs::path& folder, std::uintmax_t keep_free) {
  const fs::path filler = folder / "filler";
  testing::write_file(filler, "");
  std::FILE* f = std::fopen(filler.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::string block(4096, 'f');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
  }
  std::fclose(f);
  const std::uintmax_t size = fs::file_size(filler);
  fs::resize_file(filler, size > keep_free ? size - keep_free : 0);
}

// On a full disk (a 200 KB tmpfs): the copy the disk does not take, the session file it does
// not take, and morvent's project fail the run with "the disk is full"; nothing of the runs is
// left on the disk.
TEST_F(SizeLimit, a_full_disk_is_said_and_leaves_nothing) {
  const SmallDisk disk(root_ / "disk", "200k");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  testing::write_file(root_ / "empty.rpp", project_text(""));
  testing::write_file(root_ / "media.rpp", project_text("tone.wav"));
  write_wav(root_ / "tone.wav", 150000);  // 300 kB, more than the disk holds
  make_session("empty.rpp");
  const std::string session = r_ + "/disk/S";
  const std::string back = r_ + "/disk/back.rpp";

  expect_refused({{"faltrix: an audio file's copy", kFaltrix, {r_ + "/media.rpp", "-o", session},
                   kNoLimit,
                   {"Not converted: the audio file " + r_ +
                    "/tone.wav could not be copied into the session's Audio Files (" + kDiskFull + ")\n"}}},
                 root_, environment_);
  // Room for the claim, not for the session file.
  fill(root_ / "disk", 16384);
  expect_refused({{"faltrix: the session file", kFaltrix, {r_ + "/empty.rpp", "-o", session},
                   kNoLimit,
                   {"Not converted: the session " + session + "/S.ptx could not be written (" +
                    kDiskFull + ")\n"}}},
                 root_, environment_);
  fill(root_ / "disk", 0);
  expect_refused({{"morvent: the project", kMorvent, {r_ + "/made/S/S.ptx", "-o", back}, kNoLimit,
                   {"Could not write " + back + "\n  Reason: " + kDiskFull + ".\n"}}},
                 root_, environment_);
}

}  // namespace
}  // namespace korrin
