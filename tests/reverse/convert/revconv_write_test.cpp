// The writing stage's frame: the output chosen (numbered names, the exact console line, the
// check run's discarding), the project file written whole through a private file, the head's
// lines (timecode, record configuration), the end of the project's patch calls and master
// decision, and the middle model in place of the REAPER text; on the real sessions too.
#include "convert/ptx_revconv_write.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_reportfacts.h"
#include "convert/ptx_revconv_state.h"
#include "platform/new_files.h"
#include "platform/process.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rpp.h"
#include "reverse/convert/rev_run.h"
#include "support/plain_sessions.h"
#include "support/support.h"
#include "write/ptx_revrpp_state.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

std::string read_text(const fs::path& p) { return testing::read_file(p); }

// The files of a folder, by name.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs in a fresh conversion state with the console captured; the working folder is a temporary
// one, so that a file a run should not make (such as "NUL") would show there.
class RevWrite : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    revconv::reset_state();
    revutil::console().capture = &captured;
    // The stages run here without the conversion that empties the run's list of written files.
    revutil::console().written_files.clear();
    revutil::console().earlier_files.clear();
    cwd_ = fs::current_path();
    fs::current_path(dir.path());
  }
  void TearDown() override {
    fs::current_path(cwd_);
    revutil::console().capture = nullptr;
    RevTest::TearDown();
  }
  // A stage over a session given by path only (no session loaded: the head's defaults).
  bool stage(const RevOptions& o, int& result, const std::function<void(std::string&)>& tracks = {}) {
    revconv::state().check = o.check;
    return revconv::write_stage(o, result, tracks);
  }
  RevOptions song(const std::string& name = "Song.ptx") {
    RevOptions o;
    o.input = (dir.path() / name).string();
    return o;
  }

  TempDir dir;
  std::string captured;
  fs::path cwd_;
};

const char* kDefaultHead =
    "<REAPER_PROJECT 0.1 \"7.0\" 0\n"
    "  RIPPLE 0\n  GROUPOVERRIDE 0 0 0\n  AUTOXFADE 1\n"
    "  SAMPLERATE 48000 0 0\n"
    "  TEMPO 120 4 4\n  PLAYRATE 1 0 0.25 4\n"
    "  <RECORD_CFG\n  >\n"
    "  <APPLYFX_CFG\n  >\n  RENDER_FILE \"\"\n";

TEST(RevconvWrite, DefaultOutputPaths) {
  struct Case {
    const char* session;
    const char* output;
  } cases[] = {
      {"Song.ptx", "Song.rpp"},
      {"a.b/Song", "a.b/Song.rpp"},  // the only '.' is in a folder name
      {"a.b\\Song", "a.b\\Song.rpp"},
      {"dir/Song.v2.ptx", "dir/Song.v2.rpp"},
      {"Song", "Song.rpp"},
      {"/x/Song.", "/x/Song.rpp"},
  };
  for (const Case& c : cases) EXPECT_EQ(revconv::default_output_path(c.session), c.output) << c.session;
}

TEST_F(RevWrite, NumberedNamesWhenTheOutputExists) {
  write_file(dir.path() / "Song.rpp", "keep");
  write_file(dir.path() / "Song (1).rpp", "keep 1");
  int result = 0;
  ASSERT_TRUE(stage(song(), result));
  const std::string wanted = (dir.path() / "Song.rpp").string();
  const std::string chosen = (dir.path() / "Song (2).rpp").string();
  EXPECT_EQ(captured, "\n  " + wanted + " already exists - writing " + chosen +
                          " instead\n  (--overwrite to replace it)\n");
  EXPECT_EQ(revconv::state().writing.output_path, chosen);
  EXPECT_EQ(read_text(chosen), std::string(kDefaultHead) + ">\n");
  EXPECT_EQ(read_text(dir.path() / "Song.rpp"), "keep");
  EXPECT_EQ(read_text(dir.path() / "Song (1).rpp"), "keep 1");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"Song (1).rpp", "Song (2).rpp", "Song.rpp"}));

  // Without an extension the number goes at the end; a '.' in a folder name is no extension.
  fs::create_directories(dir.path() / "a.b");
  write_file(dir.path() / "a.b" / "Out", "x");
  RevOptions o = song("a.b/Song.ptx");
  o.output = (dir.path() / "a.b" / "Out").string();
  revconv::reset_state();
  ASSERT_TRUE(stage(o, result));
  EXPECT_EQ(revconv::state().writing.output_path, (dir.path() / "a.b" / "Out (1)").string());
}

// -o naming a folder writes the project into it under the session's name, as without -o beside
// the session (never a file named after the folder); -o into a folder that is not there says so,
// and leaves nothing.
TEST_F(RevWrite, OutputIntoAFolderOrAFolderThatIsNotThere) {
  fs::create_directories(dir.path() / "Mixes");
  struct Case {
    const char* what;
    std::string output;
    std::string written;  // empty: the run fails
  };
  const std::vector<Case> cases = {
      {"an existing folder", (dir.path() / "Mixes").string(), (dir.path() / "Mixes" / "Song.rpp").string()},
      {"an existing folder, with a separator", (dir.path() / "Mixes").string() + "/",
       (dir.path() / "Mixes" / "Song (1).rpp").string()},
      {"a folder that is not there, with a separator", (dir.path() / "Nowhere").string() + "/", ""},
      {"a file in a folder that is not there", (dir.path() / "Nowhere" / "x.rpp").string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    revconv::reset_state();
    captured.clear();
    RevOptions o = song();
    o.output = c.output;
    int result = 0;
    const bool went_on = stage(o, result);
    if (c.written.empty()) {
      EXPECT_FALSE(went_on);
      EXPECT_EQ(result, 1);
      const std::string tried = c.output.back() == '/' ? (dir.path() / "Nowhere" / "Song.rpp").string() : c.output;
      EXPECT_EQ(captured, "\nCould not write " + tried + "\n  Reason: the folder " + (dir.path() / "Nowhere").string() +
                              " does not exist.\n");
      EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Mixes"});
    } else {
      ASSERT_TRUE(went_on) << captured;
      EXPECT_EQ(revconv::state().writing.output_path, c.written);
      EXPECT_EQ(read_text(c.written), std::string(kDefaultHead) + ">\n");
      EXPECT_TRUE(fs::is_directory(dir.path() / "Mixes"));
    }
  }
  EXPECT_EQ(names_in(dir.path() / "Mixes"), (std::vector<std::string>{"Song (1).rpp", "Song.rpp"}));
}

// A private file a killed run left beside the output (its own and the patch passes' names, each
// holding the mark a private file is made with) goes with the next run into that output; a link
// of that naming and a private file a running conversion still holds stay.
TEST_F(RevWrite, AKilledRunsPrivateFilesGoWithTheNextRun) {
  const std::string out = (dir.path() / "Song.rpp").string();
  for (const char* suffix : {".wtmp", ".wtmp7", ".vtmp", ".mtmp1", ".xtmp"})
    write_file(out + suffix, std::string(platform::kPrivateFileMark));
  write_file(dir.path() / "elsewhere", "keep");
#ifndef _WIN32
  fs::create_symlink(dir.path() / "elsewhere", out + ".wtmp1");
#endif
  // Another run's private file, still being written: held by it.
  platform::ReplacingFile other;
  ASSERT_TRUE(other.open((dir.path() / "Other.rpp").string()));
  write_file(dir.path() / "Other.rpp.wtmp1", std::string(platform::kPrivateFileMark));
  int result = 0;
  ASSERT_TRUE(stage(song(), result));
  RevOptions into_other = song();
  into_other.output = (dir.path() / "Other.rpp").string();
  revconv::reset_state();
  ASSERT_TRUE(stage(into_other, result));
#ifdef _WIN32
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"Other.rpp", "Other.rpp.wtmp", "Song.rpp", "elsewhere"}));
#else
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"Other.rpp", "Other.rpp.wtmp", "Song.rpp", "Song.rpp.wtmp1", "elsewhere"}));
#endif
  EXPECT_EQ(read_text(dir.path() / "elsewhere"), "keep");
  EXPECT_TRUE(other.commit("the other run"));
  EXPECT_EQ(read_text(dir.path() / "Other.rpp"), "the other run");
}

#ifndef _WIN32
// In a folder that two users write in, a run removes only the private files its own user's killed
// runs left (this user's, holding the mark a private file is made with): another user's files of
// that naming stay, with the mark or without it, and so does a file of this user's that lacks the
// mark. The run is the built program, started as a second user with setpriv (the test runs as
// root; skipped otherwise).
TEST_F(RevWrite, ARunRemovesOnlyTheKilledFilesOfItsOwnUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user takes root here";
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  constexpr uid_t kOther = 65534;  // the user the run is started as
  const fs::path shared = dir.path() / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  const fs::path session = shared / "Song.ptx";
  write_file(session, testing::read_file(testing::fixture("ptx/TestPTX.ptx")));
  ASSERT_EQ(::chmod(session.c_str(), 0644), 0);
  const std::string out = (shared / "Song.rpp").string();
  const std::string mark(platform::kPrivateFileMark);
  struct Planted {
    const char* suffix;
    std::string text;
    uid_t owner;
    bool stays;
  };
  const Planted planted[] = {
      {".wtmp", mark, 0, true},                       // the other user's killed run
      {".wtmp1", "the other user's notes", 0, true},  // the other user's file without the mark
      {".vtmp", mark, 0, true},                       // the other user's killed patch pass
      {".wtmp2", mark, kOther, false},                // this user's killed run
      {".wtmp3", "this user's notes", kOther, true},  // this user's file without the mark
  };
  for (const Planted& p : planted) {
    write_file(out + p.suffix, p.text);
    ASSERT_EQ(::chown((out + p.suffix).c_str(), p.owner, p.owner), 0);
    ASSERT_EQ(::chmod((out + p.suffix).c_str(), 0644), 0);
  }
  ASSERT_TRUE(testing::run_program({"setpriv", "--reuid=" + std::to_string(kOther), "--regid=" + std::to_string(kOther),
                                    "--clear-groups", std::string(KORRIN_BINARY_DIR) + "/morvent", session.string(), "-o",
                                    out, "--no-pause"}));
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOther);
  EXPECT_EQ(read_text(out).rfind("<REAPER_PROJECT", 0), 0u);
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.suffix);
    EXPECT_EQ(fs::exists(out + p.suffix), p.stays);
    if (p.stays) {
      EXPECT_EQ(read_text(out + p.suffix), p.text);
    }
  }
}

// What holds a name: an unreadable file and a dangling link are not free (a test by opening for
// reading would take both for free and replace them).
TEST_F(RevWrite, EntriesThatCannotBeReadStillHoldTheirNames) {
  write_file(dir.path() / "Song.rpp", "private");
  ::chmod((dir.path() / "Song.rpp").c_str(), 0);
  fs::create_symlink(dir.path() / "gone.txt", dir.path() / "Song (1).rpp");
  int result = 0;
  ASSERT_TRUE(stage(song(), result));
  EXPECT_EQ(revconv::state().writing.output_path, (dir.path() / "Song (2).rpp").string());
  EXPECT_TRUE(fs::is_symlink(dir.path() / "Song (1).rpp"));
  EXPECT_FALSE(fs::exists(dir.path() / "gone.txt"));
  ::chmod((dir.path() / "Song.rpp").c_str(), 0600);
  EXPECT_EQ(read_text(dir.path() / "Song.rpp"), "private");
}
#endif

TEST_F(RevWrite, AllNumberedNamesTakenWritesNothing) {
  write_file(dir.path() / "Song.rpp", "");
  for (int k = 1; k <= 9999; ++k) write_file(dir.path() / ("Song (" + std::to_string(k) + ").rpp"), "");
  int result = 0;
  EXPECT_FALSE(stage(song(), result));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(captured, "\nCould not write " + (dir.path() / "Song.rpp").string() +
                          "\n  Reason: the name and every numbered name after it, up to (9999), are taken.\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 10000);
}

TEST_F(RevWrite, OverwriteReplacesTheFileKeepingItsPermissions) {
  write_file(dir.path() / "Song.rpp", "old");
#ifndef _WIN32
  ::chmod((dir.path() / "Song.rpp").c_str(), 0640);
#endif
  RevOptions o = song();
  o.overwrite = true;
  int result = 0;
  ASSERT_TRUE(stage(o, result));
  EXPECT_EQ(captured, "");
  EXPECT_EQ(read_text(dir.path() / "Song.rpp"), std::string(kDefaultHead) + ">\n");
#ifndef _WIN32
  struct stat st;
  ASSERT_EQ(::stat((dir.path() / "Song.rpp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
  // A folder under the output's name is not replaced: the project goes into it.
  fs::create_directories(dir.path() / "Folder.rpp");
  o.output = (dir.path() / "Folder.rpp").string();
  EXPECT_TRUE(stage(o, result));
  EXPECT_TRUE(fs::is_directory(dir.path() / "Folder.rpp"));
  EXPECT_EQ(names_in(dir.path() / "Folder.rpp"), std::vector<std::string>{"Song.rpp"});
}

// While the text is built the private file beside the output is the owner's alone; once whole it
// takes the output's name with a new file's usual permissions, and nothing else is left.
// (Windows files have no such modes: there the private file and the name alone are checked.)
TEST_F(RevWrite, PrivateFileWhileWritingThenTheUsualPermissions) {
#ifndef _WIN32
  const mode_t old_mask = ::umask(022);
  mode_t private_mode = 0;
#endif
  int result = 0;
  bool private_there = false;
  bool output_there = true;
  ASSERT_TRUE(stage(song(), result, [&](std::string& out) {
    const fs::path out_path = dir.path() / "Song.rpp";
    private_there = fs::is_regular_file(out_path.string() + ".wtmp");
#ifndef _WIN32
    struct stat st;
    if (::stat((out_path.string() + ".wtmp").c_str(), &st) == 0) private_mode = st.st_mode & 07777;
#endif
    output_there = fs::exists(out_path);
    out += "  <TRACK\n  >\n";
  }));
  EXPECT_TRUE(private_there);
  EXPECT_FALSE(output_there);
#ifndef _WIN32
  ::umask(old_mask);
  EXPECT_EQ(private_mode, 0600u);
  struct stat st;
  ASSERT_EQ(::stat((dir.path() / "Song.rpp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
#endif
  EXPECT_EQ(read_text(dir.path() / "Song.rpp"), std::string(kDefaultHead) + "  <TRACK\n  >\n>\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Song.rpp"});
}

#ifndef _WIN32
// A write the disk does not take (here a file-size limit) leaves no output and no private file.
TEST_F(RevWrite, AFailedWriteLeavesNothing) {
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct sigaction ignore {}, old_action {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old_action);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  int result = 0;
  const bool went_on = stage(song(), result, [](std::string& out) { out += std::string(100000, '#') + "\n"; });
  const bool direct = revconv::write_project_file((dir.path() / "Direct.rpp").string(), std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);
  EXPECT_FALSE(went_on);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(captured, "\nCould not write " + (dir.path() / "Song.rpp").string() +
                          "\n  Reason: the file is larger than this system allows.\n");
  EXPECT_FALSE(direct);
  EXPECT_TRUE(names_in(dir.path()).empty());
}
#endif

#ifndef _WIN32
// A project with a master fader that becomes a track: the head, a master volume and `tracks`
// top-level tracks that send to the master, padded to about `size` bytes.
std::string master_fader_project_text(int tracks, size_t size) {
  std::string out = "  MASTER_VOLUME 0.5 0 -1 -1 1\n";
  for (int k = 0; k < tracks; ++k)
    out += "  <TRACK " + revutil::guid_text(static_cast<uint32_t>(k + 1)) + "\n    NAME \"T" + std::to_string(k) +
           "\"\n    ISBUS 0 0\n    MAINSEND 1 0\n  >\n";
  if (out.size() < size) out += "  <TRACK\n    NAME \"Pad\"\n    NOTES " + std::string(size - out.size(), 'x') + "\n  >\n";
  return out;
}
#endif

void master_fader_as_track(RevState& s) {
  s.counts.master_inserts = 1;
  s.notes.master_track_name = "Master";
  s.counts.master_fader_db = -3;
}

#ifndef _WIN32
// A patch pass whose patched project the disk does not take (here: a file-size limit between
// the project and the project with its master fader track) fails the run as a failed first write
// does: the result is 1, the console gives the cause, nothing is left under the project's name
// and no private file is left.
TEST_F(RevWrite, APatchPassTheDiskDoesNotTakeFailsTheRun) {
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct sigaction ignore {}, old_action {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old_action);
  std::string text;
  int result = 0;
  const bool went_on = stage(song(), result, [&](std::string& out) {
    master_fader_as_track(revconv::state());
    out += master_fader_project_text(2, 8000);
    // The limit lets the project be written whole, and no more.
    struct rlimit small = old_limit;
    small.rlim_cur = out.size() + 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  });
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);
  EXPECT_FALSE(went_on);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(captured, "\nCould not write " + (dir.path() / "Song.rpp").string() +
                          "\n  Reason: the file is larger than this system allows.\n");
  EXPECT_TRUE(names_in(dir.path()).empty());
  EXPECT_TRUE(revutil::console().written_files.empty());

  // Without the limit the same run writes the project with the master fader's track.
  revconv::reset_state();
  captured.clear();
  ASSERT_TRUE(stage(song(), result, [&](std::string& out) {
    master_fader_as_track(revconv::state());
    out += master_fader_project_text(2, 8000);
  }));
  EXPECT_EQ(revconv::state().counts.master_track_feeds, 2u);
  EXPECT_NE(read_text(dir.path() / "Song.rpp").find("NAME \"Master (Pro Tools master fader)\""), std::string::npos);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Song.rpp"});
}

// The same on a disk that holds the project once but not twice: a small file system of its own
// (tmpfs), mounted in a child process with a mount namespace of its own (as root, or in a user
// namespace where the system allows one); skipped where neither is allowed. The console says the
// disk is full.
TEST_F(RevWrite, APatchPassOnAFullDiskFailsTheRun) {
  const fs::path disk = dir.path() / "disk";
  fs::create_directories(disk);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  std::fflush(stdout);
  constexpr int kNoDisk = 42;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(out[0]);
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    bool alone = uid == 0 && ::unshare(CLONE_NEWNS) == 0;
    if (!alone && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
      // In a user namespace of its own the run stays this user, mapped to itself.
      const auto put = [](const char* file, const std::string& text) {
        std::FILE* f = std::fopen(file, "w");
        const bool ok = f != nullptr && std::fputs(text.c_str(), f) >= 0;
        return f != nullptr && std::fclose(f) == 0 && ok;
      };
      alone = put("/proc/self/setgroups", "deny") &&
              put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
              put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    }
    if (!alone || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
      ::_exit(kNoDisk);
    revconv::reset_state();
    captured.clear();
    RevOptions o = song();
    o.output = (disk / "Song.rpp").string();
    int result = 0;
    // About 40 KB: the disk takes it once, not twice.
    const bool went_on = stage(o, result, [&](std::string& text) {
      master_fader_as_track(revconv::state());
      text += master_fader_project_text(2, 40000);
    });
    const std::string said = captured + "|" + std::to_string(names_in(disk).size()) + " left";
    ssize_t n = ::write(out[1], said.data(), said.size());
    (void)n;
    ::_exit(went_on ? 3 : result);
  }
  ::close(out[1]);
  std::string said;
  char piece[256];
  for (ssize_t n; (n = ::read(out[0], piece, sizeof piece)) > 0;) said.append(piece, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoDisk) GTEST_SKIP() << "no file system of its own can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(said, "\nCould not write " + (disk / "Song.rpp").string() + "\n  Reason: the disk is full.\n|0 left");
}
#endif

// A whole file that cannot replace what took the output's name under --overwrite (a folder made
// there while the text was built) leaves the folder as it was and no private file.
TEST_F(RevWrite, AFolderTakingTheNameLeavesNothing) {
  const fs::path out_path = dir.path() / "Song.rpp";
  RevOptions o = song();
  o.overwrite = true;
  int result = 0;
  const bool went_on = stage(o, result, [&](std::string& out) {
    fs::create_directories(out_path);
    out += "  <TRACK\n  >\n";
  });
  EXPECT_FALSE(went_on);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(captured, "\nCould not write " + out_path.string() + "\n  Reason: it is a folder.\n");
  EXPECT_TRUE(fs::is_directory(out_path));
  EXPECT_TRUE(fs::is_empty(out_path));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Song.rpp"});
}

// Without --overwrite the name is taken only while nothing holds it: what took it while the text
// was built (another run's project, a folder, a link, dangling or not) is left as it is, and the
// project goes under the next free name, with the line saying so.
TEST_F(RevWrite, ANameTakenWhileWritingGivesTheNextFreeName) {
  const fs::path out_path = dir.path() / "Song.rpp";
  struct Case {
    const char* what;
    std::function<void()> take;
  };
  const Case cases[] = {
      {"another run's project", [&] { write_file(out_path, "the other run"); }},
      {"a folder", [&] { fs::create_directories(out_path); }},
#ifndef _WIN32
      {"a dangling link", [&] { fs::create_symlink(dir.path() / "elsewhere.txt", out_path); }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out_path);
    fs::remove_all(dir.path() / "Song (1).rpp");
    revconv::reset_state();
    captured.clear();
    int result = 0;
    ASSERT_TRUE(stage(song(), result, [&](std::string& out) {
      c.take();
      out += "  <TRACK\n  >\n";
    }));
    const fs::path chosen = dir.path() / "Song (1).rpp";
    EXPECT_EQ(captured, "\n  " + out_path.string() + " already exists - writing " + chosen.string() +
                            " instead\n  (--overwrite to replace it)\n");
    EXPECT_EQ(revconv::state().writing.output_path, chosen.string());
    EXPECT_EQ(read_text(chosen), std::string(kDefaultHead) + "  <TRACK\n  >\n>\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"Song (1).rpp", "Song.rpp"}));
    if (fs::is_regular_file(fs::symlink_status(out_path))) {
      EXPECT_EQ(read_text(out_path), "the other run");
    }
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere.txt"));
  }
}

#ifndef _WIN32
// An output name that is no regular file (a symbolic link to a file of the test's own, a
// dangling one, a pipe, a character device made here as root) is never replaced, with
// --overwrite or without it, and no numbered file is made beside it: the run says what stands
// there and ends with 1, the entry and the file a link names as they were, nothing else written.
TEST_F(RevWrite, AnOutputNameThatIsNoRegularFileIsNeverReplaced) {
  const fs::path out_path = dir.path() / "Song.rpp";
  const fs::path own = dir.path() / "own.txt";
  const std::string link = "it is a symbolic link, which is never replaced nor written through";
  const std::string device = "it is not a regular file (a device or a pipe)";
  struct Case {
    const char* what;
    std::function<bool()> make;  // false: cannot be made here
    std::string why;
    mode_t kind;
  };
  const std::vector<Case> cases = {
      {"a link to a file of the test's own", [&] { fs::create_symlink(own, out_path); return true; }, link, S_IFLNK},
      {"a dangling link", [&] { fs::create_symlink(dir.path() / "nowhere", out_path); return true; }, link, S_IFLNK},
      {"a pipe", [&] { return ::mkfifo(out_path.c_str(), 0600) == 0; }, device, S_IFIFO},
      // The numbers of the null device, in a folder of the test's own.
      {"a character device", [&] { return ::mknod(out_path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }, device,
       S_IFCHR},
  };
  for (const Case& c : cases) {
    for (const bool overwrite : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (overwrite ? ", --overwrite" : ""));
      fs::remove(out_path);
      write_file(own, "the test's own");
      if (!c.make()) {
        std::printf("  (%s cannot be made here: not checked)\n", c.what);
        continue;
      }
      revconv::reset_state();
      captured.clear();
      RevOptions o = song();
      o.output = out_path.string();
      o.overwrite = overwrite;
      int result = 0;
      EXPECT_FALSE(stage(o, result, [](std::string& out) { out += "  <TRACK\n  >\n"; }));
      EXPECT_EQ(result, 1);
      EXPECT_EQ(captured, "\nCould not write " + out_path.string() + "\n  Reason: " + c.why + ".\n");
      struct stat st {};
      ASSERT_EQ(::lstat(out_path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
      EXPECT_EQ(read_text(own), "the test's own");
      EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"Song.rpp", "own.txt"}));
    }
  }
}
#endif

// --overwrite never replaces the session being converted, whatever name reaches it: the same
// path, another spelling of it, a hard link or a symbolic link to it, whatever the extension.
// The run ends with 1, the session as it was and nothing else written; without --overwrite the
// project simply takes a numbered name.
TEST_F(RevWrite, TheSessionItselfIsNeverTheOutput) {
  const fs::path session = dir.path() / "Song.ptx";
  write_file(session, "the session's bytes");
  fs::create_directories(dir.path() / "sub");
  struct Case {
    const char* what;
    fs::path output;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"the same path", session, [] {}},
      {"another spelling", dir.path() / "sub" / ".." / "Song.ptx", [] {}},
#ifndef _WIN32
      {"a hard link", dir.path() / "Link.rpp", [&] { fs::create_hard_link(session, dir.path() / "Link.rpp"); }},
      {"a symbolic link", dir.path() / "sub" / "Song.rpp",
       [&] { fs::create_symlink(session, dir.path() / "sub" / "Song.rpp"); }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const std::vector<std::string> before = names_in(dir.path());
    revconv::reset_state();
    captured.clear();
    RevOptions o = song();
    o.output = c.output.string();
    o.overwrite = true;
    int result = 0;
    bool built = false;
    EXPECT_FALSE(stage(o, result, [&](std::string&) { built = true; }));
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(built);
    EXPECT_EQ(captured, "\nCould not write " + o.output + "\n  It is the session being converted (" + o.input +
                            "), which is never\n  overwritten. Give the project another name with -o.\n");
    EXPECT_EQ(read_text(session), "the session's bytes");
    EXPECT_EQ(names_in(dir.path()), before);
    EXPECT_TRUE(fs::is_empty(dir.path() / "sub") || fs::is_symlink(dir.path() / "sub" / "Song.rpp"));
  }
  // Without --overwrite the session's name is taken, so the project is numbered beside it.
  revconv::reset_state();
  captured.clear();
  RevOptions o = song();
  o.output = session.string();
  int result = 0;
  ASSERT_TRUE(stage(o, result));
  EXPECT_EQ(revconv::state().writing.output_path, (dir.path() / "Song (1).ptx").string());
  EXPECT_EQ(read_text(session), "the session's bytes");
}

#ifndef _WIN32
// SIGINT or SIGTERM during a run removes what it has made (the private file while the text is
// built, the project once written, until the run ends), says so and ends with 130 or 143; once
// the run has ended, its project stays. Each case runs in a child process with the program's
// own handler.
TEST_F(RevWrite, AnInterruptRemovesWhatTheRunMade) {
  struct Case {
    const char* what;
    int signal;
    bool during_build;  // raised while the text is built, else once the stage is done
    bool run_ended;     // the run's files released before the signal
    std::vector<std::string> left;
    const char* line;
  };
  const char* interrupted = "Not converted: the run was interrupted (SIGINT); what it had made was removed\n";
  const char* stopped = "Not converted: the run was stopped (SIGTERM); what it had made was removed\n";
  const Case cases[] = {
      {"SIGINT while the text is built", SIGINT, true, false, {}, interrupted},
      {"SIGTERM while the text is built", SIGTERM, true, false, {}, stopped},
      {"SIGTERM after the project is written", SIGTERM, false, false, {}, stopped},
      {"SIGINT after the run ended", SIGINT, false, true, {"Song.rpp"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path() / "Song.rpp");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(out[0]);
      ::dup2(out[1], STDOUT_FILENO);
      platform::clear_interrupt_cleanup();
      platform::install_interrupt_cleanup();
      revconv::reset_state();
      int result = 0;
      const bool went_on = stage(song(), result, [&](std::string& text) {
        text += "  <TRACK\n  >\n";
        if (c.during_build) ::raise(c.signal);
      });
      if (!went_on) ::_exit(3);
      if (c.run_ended) revconv::release_made_files();
      ::raise(c.signal);
      ::_exit(4);
    }
    ::close(out[1]);
    std::string said;
    char piece[256];
    for (ssize_t n; (n = ::read(out[0], piece, sizeof piece)) > 0;) said.append(piece, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
    EXPECT_EQ(said, c.line);
    EXPECT_EQ(names_in(dir.path()), c.left);
  }
}
#endif

// A check run builds the whole text and writes it nowhere: no "NUL" file, no output, nothing
// removed, and no middle model.
TEST_F(RevWrite, CheckWritesNowhere) {
  write_file(dir.path() / "Song.rpp", "keep");
  for (const char* output : {"", "x.quorvel"}) {
    SCOPED_TRACE(output);
    revconv::reset_state();
    RevOptions o = song();
    o.check = true;
    o.output = output;
    std::string seen;
    int result = 0;
    ASSERT_TRUE(stage(o, result, [&](std::string& out) { out += "  <TRACK\n  >\n"; }));
    EXPECT_EQ(captured, "");
    EXPECT_FALSE(revconv::state().writing.model_output);
    EXPECT_FALSE(revrpp::writer().model_output);
    EXPECT_EQ(revconv::state().writing.text, std::string(kDefaultHead) + "  <TRACK\n  >\n>\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Song.rpp"});
    EXPECT_EQ(read_text(dir.path() / "Song.rpp"), "keep");
  }
}

// -o x.quorvel: the middle model replaces the REAPER text in the same file and reads back as it.
TEST_F(RevWrite, ModelOutputReplacesTheText) {
  RevOptions o = song();
  o.output = (dir.path() / "x.quorvel").string();
  int result = 0;
  ASSERT_TRUE(stage(o, result, [](std::string& out) { out += "  <TRACK\n    NAME \"Vox\"\n  >\n"; }));
  EXPECT_TRUE(revconv::state().writing.model_output);
  const std::string model = read_text(o.output);
  EXPECT_NE(model.find("MM_VERSION"), std::string::npos) << model;
  std::string back, error;
  ASSERT_TRUE(mm2rpp(model, back, error, nullptr)) << error;
  EXPECT_NE(back.find("  SAMPLERATE 48000 0 0\n"), std::string::npos) << back;
  EXPECT_NE(back.find("NAME \"Vox\""), std::string::npos) << back;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"x.quorvel"});
}

TEST_F(RevWrite, ARefusedModelRemovesTheOutput) {
  RevOptions o = song();
  o.output = (dir.path() / "x.QUORVEL").string();
  int result = 0;
  // A line the model itself writes: the model could not tell it from its own.
  EXPECT_FALSE(stage(o, result, [](std::string& out) { out += "  NO_FREEZE_BLOCKS\n"; }));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(captured, "\nCould not write " + o.output +
                          " as the middle model: the project already holds a middle-model line "
                          "(NO_FREEZE_BLOCKS), so it cannot be told apart\n");
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(RevconvWrite, TimecodeLines) {
  struct Case {
    const char* what;
    int32_t rate, start;
    bool full_read;
    int32_t full_rate, full_start;
    const char* lines;
    const char* name;
    int fps;
  } cases[] = {
      {"59.94 drop", 5, 1000, true, 12, 2000,
       "  PROJOFFS 33.3666666667 0 0\n  TIMEMODE 1 5 -1 60 2 0 -1 0\n", "59.94 drop", 60},
      {"29.97 drop, full record of its own rate", 5, 1000, true, 5, 1000,
       "  PROJOFFS 33.3666666667 0 0\n  TIMEMODE 1 5 -1 30 1 0 -1 0\n", "29.97 drop", 30},
      {"30 non-drop from 0", 7, 0, false, -1, 0, "", "30", 30},
      {"no record", -1, 0, false, -1, 0, "", "30", 30},
      {"30 non-drop later", 7, 30, false, -1, 0, "  PROJOFFS 1.0000000000 0 0\n  TIMEMODE 1 5 -1 30 0 0 -1 0\n", "30", 30},
      {"23.976 from 0", 9, 0, false, -1, 0, "  PROJOFFS 0.0000000000 0 0\n  TIMEMODE 1 5 -1 24 2 0 -1 0\n", "23.976", 24},
      {"25", 2, 25 * 3600, false, -1, 0, "  PROJOFFS 3600.0000000000 0 0\n  TIMEMODE 1 5 -1 25 0 0 -1 0\n", "25", 25},
      {"50 (25 doubled)", 2, 100, true, 10, 200, "  PROJOFFS 4.0000000000 0 0\n  TIMEMODE 1 5 -1 50 0 0 -1 0\n", "50", 50},
      // A full record that does not divide to the start frames matches no doubled row.
      {"50 that does not divide", 2, 100, true, 10, 203, "  PROJOFFS 4.0000000000 0 0\n  TIMEMODE 1 5 -1 25 0 0 -1 0\n", "25", 25},
      {"30 drop", 8, 0, false, -1, 0, "", "30 drop", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RevTimecode tc = revconv::session_timecode(c.rate, c.start, c.full_read, c.full_rate, c.full_start);
    std::string out;
    revconv::write_timecode_lines(out, tc);
    EXPECT_EQ(out, c.lines);
    EXPECT_EQ(tc.rate_name, c.name);
    EXPECT_EQ(tc.fps, c.fps);
    EXPECT_EQ(tc.written, *c.lines != '\0');
  }
  const RevTimecode drop = revconv::session_timecode(5, 1000, true, 12, 2000);
  EXPECT_TRUE(drop.drop_frame);
  EXPECT_EQ(drop.start_frames, 2000);
  EXPECT_EQ(drop.long_name, "59.94 fps drop frame");
  EXPECT_EQ(drop.nominal_name, "59.94");
  EXPECT_EQ(drop.offset_seconds, 2000 / (2 * 30000.0 / 1001));
  const RevTimecode thirty = revconv::session_timecode(8, 0, false, -1, 0);
  EXPECT_TRUE(thirty.thirty_drop);
  EXPECT_EQ(thirty.nominal_name, "30");
  EXPECT_EQ(revconv::session_timecode(-1, 0, false, -1, 0).table_row, -1);
}

TEST(RevconvWrite, RecordConfiguration) {
  struct Case {
    int32_t depth, float_flag, format;
    const char* block;
    int kept_depth;
    bool kept_float;
    int kept_format;
  } cases[] = {
      {16, 0, 3, "  <RECORD_CFG\n    ZXZhdxAAAQ==\n  >\n", 16, false, 3},
      {32, 1, 3, "  <RECORD_CFG\n    ZXZhdyAAAQ==\n  >\n", 32, true, 3},
      {24, 0, 3, "  <RECORD_CFG\n  >\n", 24, false, 3},
      {32, 1, 4, "  <RECORD_CFG\n  >\n", 32, true, 4},  // 32-bit AIFF
      {16, 1, 0, "  <RECORD_CFG\n    ZXZhdxAAAQ==\n  >\n", 16, false, 0},
      {8, 0, 7, "  <RECORD_CFG\n  >\n", 0, false, 0},
  };
  for (const Case& c : cases) {
    RevWriting w;
    std::string out;
    revconv::write_record_config(out, w, c.depth, c.float_flag, c.format);
    EXPECT_EQ(out, c.block) << c.depth << " " << c.format;
    EXPECT_EQ(w.record_depth, c.kept_depth);
    EXPECT_EQ(w.record_float, c.kept_float);
    EXPECT_EQ(w.record_format, c.kept_format);
    EXPECT_EQ(w.record_cfg_written, std::string(c.block).size() > 20);
  }
}

TEST(RevconvWrite, ClickTrack) {
  auto insert = [](const char* signature, bool bypassed = false, bool inactive = false) {
    ptxread::PluginInsert p;
    p.signature = signature;
    p.bypassed = bypassed;
    p.inactive = inactive;
    return p;
  };
  auto track = [](const char* name, bool inactive = false, bool voice_off = false) {
    RevTrack t;
    t.name = t.pt_name = name;
    t.inactive = inactive;
    t.voice_off = voice_off;
    return t;
  };
  ptxread::TrackMix muted;
  muted.name = "B muted";
  muted.muted = 1;
  const std::map<std::string, std::vector<ptxread::PluginInsert>> inserts = {
      {"A bypassed", {insert("Digiclik", true)}},    {"B muted", {insert("Digiclik")}},
      {"C inactive", {insert("DigiclikII")}},       {"D none", {insert("Digiclik")}},
      {"E eq", {insert("DigiEQ3 ")}},               {"F click", {insert("DigiTrim"), insert("Digiclik")}},
      {"G later", {insert("Digiclik")}},
  };
  const std::vector<RevTrack> tracks = {track("A bypassed"), track("B muted"), track("C inactive", true),
                                        track("E eq"), track("F click"), track("G later")};
  EXPECT_EQ(revconv::click_track_of(inserts, {muted}, tracks), "F click");
  EXPECT_EQ(revconv::click_track_of(inserts, {muted}, {track("F click", false, true)}), "");
}

TEST(RevconvWrite, WrittenOrderFindsTheFollowingTrack) {
  // Written out of Pro Tools' order, one without a position, two at the same position.
  const RevWrittenTracks written = {{"E", 9}, {"A", 1}, {"none", 0}, {"C", 5}, {"V", 3}, {"C2", 5}};
  const revconv::WrittenOrder order(written, {"V"});
  struct Case {
    int position;
    const char* after;
  } cases[] = {{1, "C"}, {2, "C"}, {0, ""}, {-1, ""}, {4, "C"}, {5, "E"}, {9, ""}, {100, ""}};
  for (const Case& c : cases) EXPECT_EQ(order.after(c.position), c.after) << c.position;
  EXPECT_EQ(revconv::WrittenOrder({}, {}).after(1), "");
}

// The end of the project on a made-up state, with the patchers recording their calls.
class RevEnd : public RevWrite {
 protected:
  using MoveCall = std::tuple<std::string, int, std::string, int>;
  revconv::ProjectPatchers recording() {
    revconv::ProjectPatchers p;
    p.move_tracks = [this](const std::string& project, int n, const std::string& before, int a, int& error) {
      moves.emplace_back(project, n, before, a);
      error = fails == "move" ? failure : 0;
      return error == 0;
    };
    p.master_fader_plugins = [this](const std::string&, const std::string& track, const std::string& new_name, int a,
                                    int& error) {
      plugin_calls.push_back(track + "|" + new_name + "|" + std::to_string(a));
      error = fails == "plugins" ? failure : 0;
      return error == 0 && plugin_calls.size() == 1;
    };
    p.master_fader_track = [this](const std::string&, const std::string& name, double db, uint32_t colour,
                                  const std::string& before, int& error) {
      track_calls.push_back(name + "|" + std::to_string(db) + "|" + std::to_string(colour) + "|" + before);
      error = fails == "track" ? failure : 0;
      return error == 0 ? 7 : 0;
    };
    return p;
  }
  std::vector<MoveCall> moves;
  std::vector<std::string> plugin_calls, track_calls;
  std::string fails;  // the patcher whose write fails: "move", "plugins" or "track"
  int failure = 0;    // and the cause it gives
};

TEST_F(RevEnd, VideoTracksMoveBeforeTheTrackThatFollowsThem) {
  RevState& s = revconv::state();
  s.writing.output_path = "out.rpp";
  // Pro Tools' order: A (1), V1 (2), B (3), V2 (4), C (5); the video tracks were written last.
  s.writing.written = {{"A", 1}, {"B", 3}, {"C", 5}, {"V1", 2}, {"V2", 4}};
  s.tracks.video_tracks = {"V1", "V2"};
  revrpp::writer().track_views["V1"].number = 2;
  revrpp::writer().track_views["V2"].number = 4;
  int result = 0;
  ASSERT_TRUE(revconv::end_project(RevOptions{}, result, recording()));
  EXPECT_EQ(moves, (std::vector<MoveCall>{{"out.rpp", 1, "B", 0}, {"out.rpp", 1, "C", 1}}));

  // A video track last in Pro Tools' order stays where it was written; one without a view too.
  moves.clear();
  s.tracks.video_tracks = {"V1", "V2", "V3"};
  revrpp::writer().track_views["V2"].number = 9;
  ASSERT_TRUE(revconv::end_project(RevOptions{}, result, recording()));
  EXPECT_EQ(moves, (std::vector<MoveCall>{{"out.rpp", 1, "B", 0}}));

  // Every video strip first: one move of all of them to the front.
  moves.clear();
  s.tracks.video_strips_first = true;
  ASSERT_TRUE(revconv::end_project(RevOptions{}, result, recording()));
  EXPECT_EQ(moves, (std::vector<MoveCall>{{"out.rpp", 3, "", 0}}));

  // A check run patches nothing.
  moves.clear();
  s.check = true;
  ASSERT_TRUE(revconv::end_project(RevOptions{}, result, recording()));
  EXPECT_TRUE(moves.empty());
  EXPECT_EQ(result, 0);
}

TEST_F(RevEnd, MasterFaderPluginsAndTrack) {
  RevState& s = revconv::state();
  s.writing.output_path = "out.rpp";
  s.writing.written = {{"A", 1}, {"B", 3}};
  s.notes.master_plugin_faders = {"Master 1", "Master 2"};
  s.counts.master_inserts = 2;
  s.notes.master_track_name = "Master 1";
  revrpp::writer().track_views["Master 1"].number = 2;
  revrpp::writer().colour_indices["Master 1"] = 25;
  struct Case {
    const char* what;
    double db;
    bool automated, plain, check, no_colours;
    uint32_t inserts;
    int as_track;
    std::vector<std::string> calls;
  } cases[] = {
      {"at -0.04 dB", -0.04, false, false, false, false, 2, 0, {}},
      {"at -0.04 dB, automated", -0.04, true, false, false, false, 2, 1,
       {"Master 1 (Pro Tools master fader)|-0.040000|33292332|B"}},
      {"at -3 dB", -3, false, false, false, false, 2, 1, {"Master 1 (Pro Tools master fader)|-3.000000|33292332|B"}},
      {"at -3 dB, no track colours", -3, false, false, false, true, 2, 1,
       {"Master 1 (Pro Tools master fader)|-3.000000|16576|B"}},
      {"at -3 dB, plain master", -3, false, true, false, false, 2, 0, {}},
      {"at -3 dB, check", -3, false, false, true, false, 2, 1, {}},
      {"at -3 dB without inserts", -3, false, false, false, false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.counts.master_fader_db = c.db;
    s.notes.master_fader_automated = c.automated;
    s.counts.master_inserts = c.inserts;
    s.check = c.check;
    s.no_track_colors = c.no_colours;
    s.notes.master_plugins_moved.clear();
    s.counts.master_track_feeds = 0;
    RevOptions o;
    o.plain_master = c.plain;
    track_calls.clear();
    plugin_calls.clear();
    int result = 0;
    ASSERT_TRUE(revconv::end_project(o, result, recording()));
    EXPECT_EQ(s.notes.master_as_track, c.as_track);
    EXPECT_EQ(track_calls, c.calls);
    EXPECT_EQ(s.counts.master_track_feeds, c.calls.empty() ? 0u : 7u);
    if (c.check) {
      EXPECT_TRUE(plugin_calls.empty());
    } else {
      EXPECT_EQ(plugin_calls, (std::vector<std::string>{
                                  "Master 1 (Pro Tools master fader)|Master 1 (Pro Tools master fader plug-ins)|73000",
                                  "Master 2 (Pro Tools master fader)|Master 2 (Pro Tools master fader plug-ins)|73002"}));
      EXPECT_EQ(s.notes.master_plugins_moved, RevTextList{"Master 1"});
    }
  }
  EXPECT_EQ(revutil::pt_color_to_reaper(25), 33292332u);
}

// The names of a project's top-level tracks, as REAPER's reader gives them.
std::vector<std::string> track_names_of(const fs::path& project) {
  std::string text = read_text(project), error;
  const std::unique_ptr<RppNode> root = read_rpp(text, error);
  EXPECT_TRUE(root) << error;
  std::vector<std::string> names;
  if (!root) return names;
  for (const auto& node : root->children) {
    if (node->name != "TRACK") continue;
    const TokenLine* name = node->find_line("NAME");
    names.push_back(name != nullptr && name->size() > 1 ? (*name)[1] : std::string());
  }
  return names;
}

// A project whose master faders the patches make tracks of (the plug-ins of "Aux Master" split
// off its fader, the master fader a track of its own before the track that follows it in Pro
// Tools' order): the report's track list has a row for each track the patched project holds,
// in its order, the master fader's tracks named so; a check run, which patches nothing, lists
// the same rows, and both count them.
TEST_F(RevWrite, TheTrackListHoldsTheMasterFaderTracksThePatchesMake) {
  const std::string tracks =
      "  MASTER_VOLUME 0.5 0 -1 -1 1\n"
      "  <TRACK {1}\n    NAME \"T0\"\n    VOLPAN 1 0 -1 -1 1\n    ISBUS 0 0\n    MAINSEND 1 0\n  >\n"
      "  <TRACK {2}\n    NAME \"Aux Master (Pro Tools master fader)\"\n    PEAKCOL 16576\n    AUTOMODE 0\n"
      "    VOLPAN 0.5 0 -1 -1 1\n    ISBUS 0 0\n    NCHAN 2\n    MAINSEND 1 0\n    <FXCHAIN\n    >\n  >\n"
      "  <TRACK {3}\n    NAME \"T1\"\n    VOLPAN 1 0 -1 -1 1\n    ISBUS 0 0\n    MAINSEND 1 0\n"
      "    <ITEM\n      POSITION 0\n    >\n  >\n";
  const std::vector<std::string> patched = {"T0", "Aux Master (Pro Tools master fader)",
                                            "Aux Master (Pro Tools master fader plug-ins)",
                                            "Master (Pro Tools master fader)", "T1"};
  std::vector<std::vector<std::string>> listed;
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "a check run" : "a conversion");
    revconv::reset_state();
    RevOptions o = song();
    o.check = check;
    int result = 0;
    ASSERT_TRUE(stage(o, result, [&](std::string& out) {
      RevState& s = revconv::state();
      master_fader_as_track(s);
      s.notes.master_plugin_faders = {"Aux Master"};
      s.writing.written = {{"T0", 1}, {"Aux Master (Pro Tools master fader)", 2}, {"T1", 4}};
      revrpp::writer().track_views["Master"].number = 3;
      out += tracks;
    }));
    RevState& s = revconv::state();
    if (!check) {
      EXPECT_EQ(s.notes.master_plugins_moved, RevTextList{"Aux Master"});
      EXPECT_GT(s.counts.master_track_feeds, 0u);
      EXPECT_EQ(track_names_of(dir.path() / "Song.rpp"), patched);
    }
    revreports::ReportFacts f;
    revconv::gather_report_facts(s, f);
    std::vector<std::string> rows;
    for (const revreports::WrittenTrack& t : f.tracks) rows.push_back(t.name + "|" + t.kind + "|" + std::to_string(t.clips));
    EXPECT_EQ(rows, (std::vector<std::string>{"T0||0", "Aux Master (Pro Tools master fader)|master fader|0",
                                              "Aux Master (Pro Tools master fader plug-ins)|master fader|0",
                                              "Master (Pro Tools master fader)|master fader|0", "T1||1"}));
    EXPECT_EQ(s.writing.project_tracks, 5);
    EXPECT_EQ(s.counts.output_tracks, 5u);
    fs::remove(dir.path() / "Song.rpp");
  }
}

// The end of the project with a patcher whose write fails: the run ends there with 1, the
// project is removed and the cause said; a patch that only does not apply changes nothing.
TEST_F(RevEnd, APatcherThatCannotWriteEndsTheRun) {
  struct Case {
    const char* fails;
    int error;
    const char* reason;
  };
  const Case cases[] = {{"move", ENOSPC, "the disk is full"},
                        {"plugins", EFBIG, "the file is larger than this system allows"},
                        {"track", EROFS, "the disk is read-only"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fails);
    revconv::reset_state();
    captured.clear();
    RevState& s = revconv::state();
    const std::string out = (dir.path() / "out.rpp").string();
    write_file(out, "the project");
    s.writing.output_path = out;
    s.writing.written = {{"A", 1}, {"B", 3}};
    s.tracks.video_tracks = {"V1"};
    s.tracks.video_strips_first = true;
    s.notes.master_plugin_faders = {"Master"};
    master_fader_as_track(s);
    revutil::console().written_files = {out};
    fails = c.fails;
    failure = c.error;
    int result = 0;
    EXPECT_FALSE(revconv::end_project(RevOptions{}, result, recording()));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(captured, "\nCould not write " + out + "\n  Reason: " + c.reason + ".\n");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(revutil::console().written_files.empty());
  }
  revutil::console().written_files.clear();
}

// A middle-model output whose REAPER text cannot be read back (a patch pass left no file, a
// folder or a pipe under its name) ends the run with 1, and the console gives the reader's cause.
TEST_F(RevEnd, AModelThatCannotBeReadBackSaysWhy) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> replace;  // what the patch pass leaves at the path
    const char* cause;                             // the reader's text, before the path
  };
  std::vector<Case> cases = {
      {"no file", [](const fs::path&) {}, "unreadable: cannot open "},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "unreadable: read error on "},
  };
#ifndef _WIN32
  cases.push_back({"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                   "unreadable: not a regular file (a device or a pipe): "});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    revconv::reset_state();
    captured.clear();
    RevState& s = revconv::state();
    const fs::path out = dir.path() / "out.quorvel";
    write_file(out, "the project");
    s.writing.output_path = out.string();
    s.tracks.video_tracks = {"V1"};
    s.tracks.video_strips_first = true;
    revconv::ProjectPatchers patchers = recording();
    patchers.move_tracks = [&](const std::string& project, int, const std::string&, int, int& error) {
      fs::remove(project);
      c.replace(project);
      error = 0;
      return true;
    };
    int result = 0;
    EXPECT_FALSE(revconv::end_project(RevOptions{}, result, patchers));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(captured, "\nCould not write " + out.string() +
                            " as the middle model: the REAPER text could not be read back (" + c.cause +
                            out.string() + ")\n");
    fs::remove_all(out);
  }
}

// The real patcher on the written file: each video track lands before the track that follows it
// in Pro Tools' order.
TEST_F(RevWrite, VideoTracksFindTheirPlaceInTheWrittenFile) {
  RevState& s = revconv::state();
  s.tracks.video_tracks = {"V1", "V2"};
  revrpp::writer().track_views["V1"].number = 2;
  revrpp::writer().track_views["V2"].number = 4;
  auto block = [](uint32_t guid, const char* name) {
    return "  <TRACK " + revutil::guid_text(guid) + "\n    NAME " + revutil::quote_rpp(name) +
           "\n    ISBUS 0 0\n  >\n";
  };
  int result = 0;
  ASSERT_TRUE(stage(song(), result, [&](std::string& out) {
    out += block(1, "A") + block(2, "B") + block(3, "C") + block(70000, "V1") + block(70001, "V2");
    s.writing.written = {{"A", 1}, {"B", 3}, {"C", 5}};
  }));
  const std::string text = read_text(dir.path() / "Song.rpp");
  std::vector<std::string> order;
  for (size_t at = text.find("NAME "); at != std::string::npos; at = text.find("NAME ", at + 1))
    order.push_back(text.substr(at + 6, text.find('"', at + 6) - at - 6));
  EXPECT_EQ(order, (std::vector<std::string>{"A", "V1", "B", "V2", "C"}));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Song.rpp"});
}

TEST_F(RevWrite, RealSessionHeads) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* key;
    std::vector<std::string> lines;
  } cases[] = {
      {"TP", {"  SAMPLERATE 48000 0 0\n", "  TEMPO 120 4 4\n", "  TIMEMODE 1 5 -1 24 2 0 -1 0\n"}},
      {"FM", {"  TEMPO 141.3 4 4\n", "  TIMEMODE 1 5 -1 25 0 0 -1 0\n", "  <RECORD_CFG\n    ZXZhdyAAAQ==\n  >\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const testing::RealSession* real = nullptr;
    for (const testing::RealSession& r : testing::real_sessions())
      if (std::string(r.key) == c.key) real = &r;
    ASSERT_NE(real, nullptr);
    revconv::reset_state();
    revdecoders::bound() = revdecoders::built();  // the session's own tempo map
    RevOptions o;
    // On the drive the test started on (under Windows the working folder is on another).
    o.input = (cwd_.root_name() / testing::fixture(real->path)).string();
    o.output = (dir.path() / (std::string(c.key) + ".rpp")).string();
    int result = 0;
    ASSERT_TRUE(revconv::load_session(o, result)) << captured;
    captured.clear();
    ASSERT_TRUE(revconv::write_stage(o, result));
    EXPECT_EQ(captured, "");
    const std::string text = read_text(o.output);
    EXPECT_EQ(text, revconv::state().writing.text);
    EXPECT_EQ(text.rfind("<REAPER_PROJECT 0.1 \"7.0\" 0\n", 0), 0u);
    for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_EQ(text.substr(text.size() - 2), ">\n");
  }
}

}  // namespace
}  // namespace korrin
