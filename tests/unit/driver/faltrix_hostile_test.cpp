// The program as a hostile or unlucky user runs it, as a process of its own: projects that name
// devices, pipes, links and files that are no audio; links planted in the folders it writes;
// two runs into one folder; and runs ended by SIGINT, SIGTERM and SIGKILL. After every run the
// project is unchanged (its SHA-256), nothing was written outside the -o folder, and the check
// folder is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/ptx_cli.h"
#include "driver/ptx_conversion.h"
#include "driver/ptx_readproject.h"
#include "driver/ptx_report.h"
#include "platform/process.h"
#include "record/ptx_runrecord.h"
#include "session/ptx_ptxtree.h"
#include "support/cli_run.h"
#include "support/size_limited_run.h"
#include "support/support.h"

extern char** environ;

namespace korrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kProgram = std::string(KORRIN_BINARY_DIR) + "/faltrix";
// Every wait of these tests is bounded: a run that hangs fails its test instead of the suite.
constexpr auto kRunLimit = 120s;

// A running faltrix, its output in files of the test's folder.
struct Child {
  pid_t pid = -1;
  std::string out_path;
};

struct Ended {
  int code = -1;    // the exit code, or -1 when the run was ended by a signal
  int signal = 0;   // the signal that ended it
  bool hung = false;
  std::string out;
};

// Every path below the root (folders ending in "/"), in order.
std::set<std::string> listing(const fs::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const bool folder = it->is_directory() && !it->is_symlink();
    out.insert(fs::relative(it->path(), root).string() + (folder ? "/" : ""));
  }
  return out;
}

// The listing without what lies in the folder (given relative to the root, without "/").
std::set<std::string> outside(const std::set<std::string>& all, const std::string& folder) {
  std::set<std::string> out;
  for (const std::string& p : all)
    if (p != folder + "/" && p.rfind(folder + "/", 0) != 0) out.insert(p);
  return out;
}

// A WAV of mono PCM at 48000 Hz (16 bits unless said) with the frames as silence. A large one is made
// sparse: it costs no disk until it is copied.
void write_wav(const fs::path& path, std::uint32_t frames, std::uint32_t bits = 16) {
  auto le = [](std::uint32_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
    return b;
  };
  const std::uint32_t bytes = bits / 8;
  const std::uint32_t data = frames * bytes;
  std::string head = "RIFF" + le(36 + data, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) +
                     le(1, 2) + le(48000, 4) + le(48000 * bytes, 4) + le(bytes, 2) + le(bits, 2) +
                     "data" + le(data, 4);
  testing::write_file(path, head);
  fs::resize_file(path, head.size() + data);
}

std::string item(const std::string& file, int position) {
  return "    <ITEM\n      POSITION " + std::to_string(position) +
         "\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
}

std::string project_text(const std::vector<std::string>& files) {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n  <TRACK\n"
                     "    NAME \"t\"\n";
  for (std::size_t i = 0; i < files.size(); ++i) text += item(files[i], static_cast<int>(i));
  return text + "  >\n>\n";
}

// The first of the system's folders that holds the program, or empty.
std::string system_program(const std::string& name) {
  for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
    if (::access((folder + name).c_str(), X_OK) == 0) return folder + name;
  return {};
}

// A file system of the test's own that keeps no birth time: an ext2 image of one block group
// with 128-byte inodes, loop-mounted at the folder while the object lives. It needs root, the
// ext2 tools and a loop device; where any is missing, mounted() is false and why() says which.
class Ext2Mount {
 public:
  Ext2Mount(const fs::path& image, const fs::path& at) : at_(at.string()) {
    const std::string mkfs = system_program("mkfs.ext2");
    mount_ = system_program("mount");
    umount_ = system_program("umount");
    if (::geteuid() != 0) {
      why_ = "only root mounts a file system: the case runs as root";
      return;
    }
    if (mkfs.empty() || mount_.empty() || umount_.empty()) {
      why_ = "mkfs.ext2, mount or umount is not installed";
      return;
    }
    fs::create_directories(at);
    testing::write_file(image, "");
    fs::resize_file(image, 4u << 20);
    if (testing::exit_status(mkfs, {"-q", "-F", "-b", "1024", "-I", "128", image.string()}) != 0) {
      why_ = "mkfs.ext2 -I 128 did not make the image";
      return;
    }
    if (testing::exit_status(mount_, {"-o", "loop", image.string(), at_}) != 0) {
      why_ = "the image could not be loop-mounted here (no loop device?)";
      return;
    }
    mounted_ = true;
  }
  ~Ext2Mount() {
    if (mounted_ && testing::exit_status(umount_, {at_}) != 0)
      testing::exit_status(umount_, {"-l", at_});
  }
  Ext2Mount(const Ext2Mount&) = delete;
  Ext2Mount& operator=(const Ext2Mount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string at_, mount_, umount_, why_;
  bool mounted_ = false;
};

class FaltrixHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(tmp_.path());
    fs::create_directories(root_ / "tmp");
  }
  void TearDown() override {
    for (pid_t pid : running_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // The project file, and its digest taken for the check after the runs.
  fs::path project(const std::string& text, const std::string& name = "p.rpp") {
    const fs::path path = root_ / name;
    fs::create_directories(path.parent_path());
    testing::write_file(path, text);
    digests_.push_back({path, ptxtree::sha256_hex(text)});
    return path;
  }

  // Starts faltrix with the arguments in the test's folder, TMPDIR its "tmp" folder.
  Child start(const std::vector<std::string>& args) {
    Child child;
    child.out_path = (root_ / ("out-" + std::to_string(runs_++) + ".txt")).string();
    std::vector<std::string> argv_text = {kProgram};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = {"TMPDIR=" + (root_ / "tmp").string(),
                                         "PATH=/usr/bin:/bin"};
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, child.out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const std::string cwd = root_.string();
    // The run's own folder is the test's: relative paths of the arguments start there.
    const int rc = ::chdir(cwd.c_str());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(posix_spawn(&child.pid, kProgram.c_str(), &actions, &attr, argv.data(), env.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    running_.push_back(child.pid);
    return child;
  }

  Ended wait(const Child& child) {
    Ended e;
    const auto until = std::chrono::steady_clock::now() + kRunLimit;
    int status = 0;
    for (;;) {
      const pid_t got = ::waitpid(child.pid, &status, WNOHANG);
      if (got == child.pid) break;
      if (std::chrono::steady_clock::now() > until) {
        e.hung = true;
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(2ms);
    }
    std::erase(running_, child.pid);
    if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    e.out = testing::read_file(child.out_path);
    fs::remove(child.out_path);
    return e;
  }

  Ended run(const std::vector<std::string>& args) { return wait(start(args)); }

  // Waits (bounded) until the test holds; false when the time ran out or the run ended.
  bool wait_for(const Child& child, const std::function<bool()>& test) {
    const auto until = std::chrono::steady_clock::now() + kRunLimit;
    while (std::chrono::steady_clock::now() < until) {
      if (test()) return true;
      int status = 0;
      if (::waitpid(child.pid, &status, WNOHANG) == child.pid) {
        // Ended before the moment came: reap it here, the test fails.
        std::erase(running_, child.pid);
        return false;
      }
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  // The copy into the folder begun: its part being written (by its temporary name), or, on a
  // fast disk, the copy itself, while the run goes on with the full pass.
  static bool copying_into(const fs::path& folder) {
    std::error_code ec;
    return !fs::is_empty(folder, ec) && !ec;
  }

  // A part of a copy being written into the check's own folder (in TMPDIR).
  bool check_copying() const {
    std::error_code ec;
    for (auto it = fs::directory_iterator(root_ / "tmp", ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
      if (copying_into(it->path() / "out/Audio Files")) return true;
    return false;
  }

  // The arguments of a run of p.rpp into the folder, in check mode or not.
  static std::vector<std::string> args_into(const std::string& folder, bool check) {
    std::vector<std::string> args = {"p.rpp", "-o", folder};
    if (check) args.push_back("--check");
    return args;
  }

  // Every project is unchanged, and the check folder is gone.
  void expect_inputs_kept() {
    for (const auto& [path, digest] : digests_)
      EXPECT_EQ(ptxtree::sha256_hex(testing::read_file(path)), digest) << path;
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "the check folder is left";
  }

  testing::TempDir tmp_;
  fs::path root_;
  std::vector<std::pair<fs::path, std::string>> digests_;
  std::vector<pid_t> running_;
  int runs_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Devices and pipes.

// A project whose files are devices and a pipe converts without reading them: their items get
// their notes, nothing is copied, and the run never waits on the pipe. A project path that is
// one of these is refused at once.
TEST_F(FaltrixHostile, devices_and_pipes_are_never_read) {
  ASSERT_EQ(::mkfifo((root_ / "pipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((root_ / "pipe.rpp").c_str(), 0600), 0);
  project(project_text({"/dev/zero", "/dev/urandom", "pipe.wav"}));
  const auto before = listing(root_);
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "check" : "normal");
    const Ended e = run(args_into("out", check));
    ASSERT_FALSE(e.hung);
    EXPECT_EQ(e.code, 0) << e.out;
    if (!check) {
      const std::string refused = "): a device or a pipe, not a file: it is not read";
      EXPECT_NE(e.out.find("its audio (/dev/zero" + refused), std::string::npos) << e.out;
      EXPECT_NE(e.out.find("its audio (/dev/urandom" + refused), std::string::npos) << e.out;
      EXPECT_NE(e.out.find("pipe.wav" + refused), std::string::npos) << e.out;
    }
    EXPECT_FALSE(fs::exists(root_ / "out/Audio Files"));
    EXPECT_EQ(outside(listing(root_), "out"), before);
    fs::remove_all(root_ / "out");
  }
  for (const std::string& path : {std::string("/dev/zero"), std::string("/dev/urandom"),
                                  (root_ / "pipe.rpp").string()}) {
    SCOPED_TRACE(path);
    const Ended e = run({path, "-o", "out"});
    ASSERT_FALSE(e.hung);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.out, "Not converted: the project " + path +
                         " could not be read: it is not a regular file (a device, a pipe or a "
                         "socket)\n");
    EXPECT_EQ(listing(root_), before);
  }
  expect_inputs_kept();
}

// ---------------------------------------------------------------------------------------------
// Only audio.

// Files that are no audio (a system file by its path, by a path climbing out of the project's
// folder and through a link, an empty .wav) get their items' notes and are never copied; the
// one real WAV is. A WAV the session cannot place (8-bit) is copied, but its copy is not kept,
// as no written clip plays it.
TEST_F(FaltrixHostile, only_audio_is_copied) {
  testing::write_file(root_ / "secret/passwd", "root:x:0:0:root:/root:/bin/bash\n");
  fs::create_directories(root_ / "a/b");
  fs::create_symlink("/etc/passwd", root_ / "a/b/link.wav");
  testing::write_file(root_ / "a/b/empty.wav", "");
  write_wav(root_ / "a/b/real.wav", 48000);
  write_wav(root_ / "a/b/eight.wav", 48000, 8);
  project(project_text({"/etc/passwd", "../../secret/passwd", "link.wav", "empty.wav", "real.wav",
                        "eight.wav"}),
          "a/b/p.rpp");
  const auto before = listing(root_);
  const Ended e = run({"a/b/p.rpp", "-o", "out"});
  ASSERT_FALSE(e.hung);
  EXPECT_EQ(e.code, 0) << e.out;
  std::set<std::string> copies;
  for (const auto& entry : fs::directory_iterator(root_ / "out/Audio Files"))
    copies.insert(entry.path().filename().string());
  EXPECT_EQ(copies, (std::set<std::string>{"real.wav"}));
  EXPECT_NE(e.out.find("NOTE: the copy " + (root_ / "out/Audio Files/eight.wav").string() +
                       " is not kept: no written clip plays it"),
            std::string::npos)
      << e.out;
  // Five items, each with its note; the real file's clip is written.
  std::size_t notes = 0;
  for (std::size_t at = e.out.find("NOT WRITTEN (track"); at != std::string::npos;
       at = e.out.find("NOT WRITTEN (track", at + 1))
    ++notes;
  EXPECT_EQ(notes, 5u) << e.out;
  EXPECT_NE(e.out.find("1 clip(s)"), std::string::npos) << e.out;
  EXPECT_EQ(outside(listing(root_), "out"), before);
  expect_inputs_kept();
}

// ---------------------------------------------------------------------------------------------
// Links.

// In check mode the report goes into a folder that may exist: a link planted at the report's
// name is neither written through nor replaced (a check replaces nothing there); the report
// takes a numbered name beside it, and the file the link points to is untouched.
TEST_F(FaltrixHostile, check_never_writes_through_a_link_at_the_report) {
  project(project_text({}));
  testing::write_file(root_ / "victim.txt", "keep me");
  fs::create_directories(root_ / "out");
  fs::create_symlink(root_ / "victim.txt", root_ / "out/out-quorvel-report.txt");
  const auto before = listing(root_);
  const Ended e = run({"p.rpp", "-o", "out", "--check"});
  EXPECT_EQ(e.code, 0) << e.out;
  EXPECT_EQ(testing::read_file(root_ / "victim.txt"), "keep me");
  EXPECT_TRUE(fs::is_symlink(root_ / "out/out-quorvel-report.txt"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root_ / "out/out-quorvel-report (1).txt")));
  EXPECT_EQ(outside(listing(root_), "out"), outside(before, "out"));
  expect_inputs_kept();
}

// Links planted inside the session folder during the run, at the names the run writes (the
// session file, the report, the details file, "Audio Files"), are never followed: nothing
// lands where they point, in normal mode and in check mode. (The program entry runs in this
// process here, so that the links are planted at a known moment: once the session folder is
// there, before anything is written into it.)
TEST_F(FaltrixHostile, links_planted_in_the_session_folder_are_never_followed) {
  write_wav(root_ / "real.wav", 4800);
  const fs::path p = project(project_text({"real.wav"}));
  testing::write_file(root_ / "victim.txt", "keep me");
  fs::create_directories(root_ / "elsewhere");
  ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "check" : "normal");
    for (const std::string name :
         {"S.ptx", "S-quorvel-report.txt", "S-quorvel-details.txt", "Audio Files"}) {
      SCOPED_TRACE(name);
      const auto before = listing(root_);
      // The templates are the source tree's; the program's folder is this test's.
      ConversionSetup setup = standard_setup();
      setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
      Conversion conversion = standard_conversion();
      conversion.read_project = [&name, &setup, this](RunRecord& r, std::string& error,
                                                      std::int32_t& code) {
        fs::create_directories(r.session_folder);
        const fs::path at = fs::path(r.session_folder) / name;
        if (name == "Audio Files")
          fs::create_directory_symlink(root_ / "elsewhere", at);
        else
          fs::create_symlink(root_ / "victim.txt", at);
        return read_project_with(
            [&setup](RunRecord& run, const std::string& model, const std::vector<ItemFile>& items,
                     std::uint32_t rate, std::string& e, std::int32_t& c) {
              return run_conversion_with(setup, run, model, items, rate, e, c);
            },
            r, error, code);
      };
      std::vector<std::string> args = {p.string(), "-o", (root_ / "S").string()};
      if (check) args.push_back("--check");
      const testing::Outcome o = testing::run_program_main(args, conversion);
      // A link where "Audio Files" is to be stops the run; a link at a file's name is replaced.
      EXPECT_EQ(o.code, name == "Audio Files" ? 1 : 0) << o.out;
      EXPECT_EQ(testing::read_file(root_ / "victim.txt"), "keep me");
      EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
      EXPECT_EQ(outside(listing(root_), "S"), outside(before, "S"));
      if (!check && o.code == 0) {
        EXPECT_FALSE(fs::is_symlink(root_ / "S" / name));
        EXPECT_TRUE(fs::is_regular_file(root_ / "S" / name));
      }
      fs::remove_all(root_ / "S");
    }
  }
  ::unsetenv("TMPDIR");
  expect_inputs_kept();
}

// ---------------------------------------------------------------------------------------------
// Two runs into one folder.

// Two runs into one -o folder started 0.1 s apart: exactly one converts, the other is refused
// with the "already in" message and removes nothing.
TEST_F(FaltrixHostile, of_two_runs_into_one_folder_exactly_one_converts) {
  write_wav(root_ / "big.wav", 50'000'000);  // 100 MB: a copy that lasts past the second start
  project(project_text({"big.wav"}));
  const auto before = listing(root_);
  const Child first = start({"p.rpp", "-o", "deep/out"});
  std::this_thread::sleep_for(100ms);
  const Child second = start({"p.rpp", "-o", "deep/out"});
  const Ended a = wait(first);
  const Ended b = wait(second);
  ASSERT_FALSE(a.hung || b.hung);
  const std::string refusal =
      "Not converted: a folder named out is already in deep. A session folder has to be new. Move "
      "or rename that folder, or choose another place.\n";
  EXPECT_TRUE((a.code == 0 && b.code == 1 && b.out == refusal) ||
              (b.code == 0 && a.code == 1 && a.out == refusal))
      << a.code << " " << a.out << "\n" << b.code << " " << b.out;
  EXPECT_TRUE(fs::is_regular_file(root_ / "deep/out/out.ptx"));
  EXPECT_TRUE(fs::is_regular_file(root_ / "deep/out/Audio Files/big.wav"));
  EXPECT_TRUE(fs::is_regular_file(root_ / "deep/out/out-quorvel-report.txt"));
  EXPECT_EQ(outside(listing(root_), "deep"), before);
  EXPECT_EQ(outside(listing(root_ / "deep"), "out"), std::set<std::string>{});
  expect_inputs_kept();
}

// A run that finds the folder's lock held by a living run is refused at once and leaves the
// folder and the lock as they are, whatever it holds.
TEST_F(FaltrixHostile, a_folder_another_run_is_making_is_refused) {
  project(project_text({}));
  fs::create_directories(root_ / "out");
  testing::write_file(root_ / "out/half.ptx", "being written");
  const int lock = ::open((root_ / ".out.faltrix-lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::write(lock, "claimed\n", 8), 8);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const auto before = listing(root_);
  const Ended e = run({"p.rpp", "-o", "out"});
  ::close(lock);
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.out,
            "Not converted: a folder named out is already in " + root_.filename().string() +
                ". A session folder has to be new. Move or rename that folder, or choose another "
                "place.\n");
  EXPECT_EQ(listing(root_), before);
  expect_inputs_kept();
}

// Whatever stands at the claim file's name and is no claim of this program's stays as it is:
// a hard link to a file of the user's, a pipe, a link (to a file or to nothing), a folder, a
// file of the user's own, another user's file. The run is refused with the claim file's name
// and writes, truncates and removes nothing there. An empty file, all that a run killed the
// instant it made its claim leaves, is replaced by this run's own claim.
TEST_F(FaltrixHostile, what_stands_at_the_claim_files_name_is_left_as_it_is) {
  project(project_text({}));
  testing::write_file(root_ / "victim.txt", "the user's");
  const fs::path lock = root_ / ".out.faltrix-lock";
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* called;  // what the refusal calls it
  };
  std::vector<Case> cases = {
      {"a hard link to the user's file",
       [&] { fs::create_hard_link(root_ / "victim.txt", lock); }, "file"},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }, "pipe"},
      {"a link to the user's file", [&] { fs::create_symlink(root_ / "victim.txt", lock); },
       "link"},
      {"a link to nothing", [&] { fs::create_symlink(root_ / "nowhere", lock); }, "link"},
      {"a folder",
       [&] {
         fs::create_directory(lock);
         testing::write_file(lock / "inside.txt", "the user's");
       },
       "folder"},
      {"a file of the user's", [&] { testing::write_file(lock, "my notes\n"); }, "file"},
  };
  if (root)
    cases.push_back({"another user's claim",
                     [&] {
                       testing::write_file(lock, "claimed dev=1 ino=2 born=3.4\n");
                       ASSERT_EQ(::lchown(lock.c_str(), 65534, 65534), 0);
                     },
                     "file"});
  const auto refusal = [this](const std::string& called) {
    return "Not converted: a " + called + " named .out.faltrix-lock is already in " +
           root_.filename().string() +
           ", at the name of the claim file that the converter keeps beside the session folder "
           "out while it makes it. Move or rename that " + called + ", or choose another "
           "place.\n";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    const bool file = fs::is_regular_file(fs::symlink_status(lock));
    const std::string planted = file ? testing::read_file(lock) : "";
    const auto before = listing(root_);
    const Ended e = run({"p.rpp", "-o", "out"});
    ASSERT_FALSE(e.hung);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.out, refusal(c.called));
    EXPECT_EQ(listing(root_), before);
    EXPECT_EQ(testing::read_file(root_ / "victim.txt"), "the user's");
    if (file) {
      EXPECT_EQ(testing::read_file(lock), planted);
    }
    fs::remove_all(lock);
  }

  // A run of another user (a second user in a shared folder) is refused the same way at a
  // file of this user's that it may not open.
  if (root) {
    fs::create_directories(root_ / "shared");
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root_ / "shared", fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(root_ / "p.rpp", fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::group_read | fs::perms::others_read);
    const fs::path mine = root_ / "shared/.out.faltrix-lock";
    testing::write_file(mine, "my notes\n");
    fs::permissions(mine, fs::perms::owner_read | fs::perms::owner_write);
    const auto before = listing(root_);
    const testing::LimitedRun other = testing::run_size_limited(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", kProgram, (root_ / "p.rpp").string(),
         "-o", (root_ / "shared/out").string()},
        root_.string(), RLIM_INFINITY, {"PATH=/usr/bin:/bin"});
    if (other.code == 127 && other.out.empty()) {
      std::puts("setpriv did not run here: the second user's case is left out");
    } else {
      EXPECT_EQ(other.code, 1) << other.out;
      EXPECT_EQ(other.out,
                "Not converted: a file named .out.faltrix-lock is already in shared, at the name "
                "of the claim file that the converter keeps beside the session folder out while "
                "it makes it. Move or rename that file, or choose another place.\n");
      EXPECT_EQ(listing(root_), before);
      EXPECT_EQ(testing::read_file(mine), "my notes\n");
    }
    fs::remove_all(root_ / "shared");
  }

  testing::write_file(lock, "");
  const Ended e = run({"p.rpp", "-o", "out"});
  EXPECT_EQ(e.code, 0) << e.out;
  EXPECT_TRUE(fs::is_regular_file(root_ / "out/out.ptx"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(lock)));
  expect_inputs_kept();
}

// ---------------------------------------------------------------------------------------------
// Interrupts.

// SIGINT or SIGTERM early in the run and in the middle of the copy of a large file: nothing of
// the session is left, the exit code is 130 or 143, and a rerun into the same folder converts.
TEST_F(FaltrixHostile, an_interrupted_run_leaves_nothing_and_a_rerun_converts) {
  write_wav(root_ / "big.wav", 100'000'000);  // 200 MB, sparse until copied
  project(project_text({"big.wav"}));
  const auto before = listing(root_);
  struct Case {
    int signal;
    bool mid_copy;
    bool check;
  };
  const Case cases[] = {{SIGINT, false, false}, {SIGTERM, false, false}, {SIGINT, true, false},
                        {SIGTERM, true, false}, {SIGTERM, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signal == SIGINT ? "SIGINT" : "SIGTERM") +
                 (c.mid_copy ? " mid-copy" : " early") + (c.check ? " check" : ""));
    const Child child = start(args_into("deep/out", c.check));
    // The moment: the session folder made (early), or a part of the copy written.
    const bool came = wait_for(child, [&] {
      if (c.check) return check_copying();
      return c.mid_copy ? copying_into(root_ / "deep/out/Audio Files")
                        : fs::exists(root_ / "deep/out");
    });
    ASSERT_TRUE(came) << "the run ended before the moment came";
    ASSERT_EQ(::kill(child.pid, c.signal), 0);
    const Ended e = wait(child);
    ASSERT_FALSE(e.hung);
    EXPECT_EQ(e.code, 128 + c.signal) << e.out;
    EXPECT_NE(e.out.find("Not converted: the run was"), std::string::npos) << e.out;
    EXPECT_EQ(listing(root_), before);
    expect_inputs_kept();
  }
  const Ended rerun = run({"p.rpp", "-o", "deep/out", "--reference"});
  EXPECT_EQ(rerun.code, 0) << rerun.out;
  EXPECT_TRUE(fs::is_regular_file(root_ / "deep/out/out.ptx"));
  EXPECT_EQ(outside(listing(root_), "deep"), before);
  expect_inputs_kept();
}

// A run killed with SIGKILL cannot clean up: what it leaves (the unfinished folder, its lock
// file, a check folder) never blocks a rerun into the same folder, and the rerun leaves only
// its own session.
TEST_F(FaltrixHostile, a_killed_run_never_blocks_a_rerun) {
  write_wav(root_ / "big.wav", 100'000'000);
  project(project_text({"big.wav"}));
  const auto before = listing(root_);
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "check" : "normal");
    std::vector<std::string> args = args_into("deep/out", check);
    const Child child = start(args);
    ASSERT_TRUE(wait_for(child, [&] {
      return check ? check_copying() : copying_into(root_ / "deep/out/Audio Files");
    }));
    ASSERT_EQ(::kill(child.pid, SIGKILL), 0);
    const Ended killed = wait(child);
    EXPECT_EQ(killed.signal, SIGKILL);
    args.push_back("--reference");
    const Ended rerun = run(args);
    EXPECT_EQ(rerun.code, 0) << rerun.out;
    if (check) {
      EXPECT_TRUE(fs::is_regular_file(root_ / "deep/out/out-quorvel-report.txt"));
      // The killed check's folder, with the copy it had begun, is gone with its lock file: the
      // rerun removed it (expect_inputs_kept finds the temporary folder empty).
    } else {
      EXPECT_TRUE(fs::is_regular_file(root_ / "deep/out/out.ptx"));
      EXPECT_FALSE(fs::exists(root_ / "deep/out/Audio Files")) << "the killed run's copy is left";
      EXPECT_EQ(outside(listing(root_), "deep"), before);
      EXPECT_EQ(outside(listing(root_ / "deep"), "out"), std::set<std::string>{});
    }
    fs::remove_all(root_ / "deep");
  }
  expect_inputs_kept();
}

// A run killed with SIGKILL while it copies leaves its unfinished folder and its claim. The user
// puts a file of their own into that folder, or a folder of their own: a rerun into it removes
// nothing, ends with 1 and names what the killed run did not write, and everything there stays
// as it was. Once only the killed run's own entries are left, the rerun removes them (saying
// which), and converts.
TEST_F(FaltrixHostile, a_rerun_removes_only_what_the_killed_run_wrote) {
  write_wav(root_ / "big.wav", 100'000'000);
  project(project_text({"big.wav"}));
  const Child child = start({"p.rpp", "-o", "S"});
  ASSERT_TRUE(wait_for(child, [&] { return copying_into(root_ / "S/Audio Files"); }));
  ASSERT_EQ(::kill(child.pid, SIGKILL), 0);
  EXPECT_EQ(wait(child).signal, SIGKILL);
  ASSERT_TRUE(fs::exists(root_ / ".S.faltrix-lock"));
  const std::set<std::string> killed_runs = listing(root_ / "S");
  ASSERT_FALSE(killed_runs.empty());

  const std::string refusal =
      "Not converted: a folder named S is already in " + root_.filename().string() +
      ", the unfinished folder of a run that was killed, and it holds what that run did not "
      "write: ";
  const std::string kept = ". Nothing in it was removed. Move those out of it (or remove the "
                           "folder), or choose another place.\n";
  const struct {
    const char* what;
    std::function<void()> put;
    std::string named;
  } users[] = {
      {"a file of the user's", [&] { testing::write_file(root_ / "S/notes.txt", "my notes"); },
       "notes.txt"},
      {"a folder of the user's, with a file",
       [&] { testing::write_file(root_ / "S/mine/take.txt", "mine"); }, "mine/"},
      {"a file of the user's in the killed run's folder",
       [&] { testing::write_file(root_ / "S/Audio Files/notes.txt", "my notes"); },
       "Audio Files/notes.txt"},
  };
  for (const auto& u : users) {
    SCOPED_TRACE(u.what);
    u.put();
    const auto before = listing(root_);
    const std::string lock_before = testing::read_file(root_ / ".S.faltrix-lock");
    const Ended e = run({"p.rpp", "-o", "S", "--reference"});
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.out, refusal + u.named + kept);
    EXPECT_EQ(listing(root_), before);
    EXPECT_EQ(testing::read_file(root_ / ".S.faltrix-lock"), lock_before);
    fs::remove_all(root_ / "S/notes.txt");
    fs::remove_all(root_ / "S/mine");
    fs::remove_all(root_ / "S/Audio Files/notes.txt");
  }
  EXPECT_EQ(listing(root_ / "S"), killed_runs);

  const Ended rerun = run({"p.rpp", "-o", "S", "--reference"});
  EXPECT_EQ(rerun.code, 0) << rerun.out;
  std::string removed = "The folder " + (root_ / "S").string() +
                        " was left unfinished by a run that was killed; this run removed what "
                        "that run had written in it:\n";
  for (std::string name : killed_runs) {
    // listing() marks a folder with a trailing "/", as the console does.
    removed += "  " + name + "\n";
  }
  EXPECT_EQ(rerun.out.substr(0, removed.size()), removed);
  EXPECT_TRUE(fs::is_regular_file(root_ / "S/S.ptx"));
  EXPECT_FALSE(fs::exists(root_ / "S/Audio Files")) << "the killed run's copy is left";
  EXPECT_FALSE(fs::exists(root_ / ".S.faltrix-lock"));
  expect_inputs_kept();
}

// A run removes the work folders that check runs killed outright left in the temporary folder
// (their lock file records a claim on that very folder that no living run holds), each with
// its lock file, in either mode; a living check's folder, a folder that no lock claims, one
// beside a lock file this program did not write, one made in a killed check's place, another
// user's, and a link at a claimed name stay as they are, and nothing a link points to is
// touched.
TEST_F(FaltrixHostile, a_run_removes_the_folders_of_killed_checks_only) {
  project(project_text({}));
  const fs::path tmp = root_ / "tmp";
  testing::write_file(root_ / "elsewhere/keep.wav", "keep me");
  const bool root = ::geteuid() == 0;
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "check" : "normal");
    auto fill = [&](const std::string& name) {
      fs::create_directories(tmp / name / "out/Audio Files");
      testing::write_file(tmp / name / "out/Audio Files/copy.wav", "half a copy");
    };
    // A check's folder claimed as a check claims it; the claim is given back to the caller
    // (a living run), or let go as the end of a killed run lets it go.
    auto claimed = [&](const std::string& name, platform::FolderClaim& claim) {
      fs::create_directory(tmp / name);
      ASSERT_TRUE(platform::claim_made_folder((tmp / name).string(), claim));
      fill(name);
    };
    auto killed = [&](const std::string& name) {
      platform::FolderClaim claim;
      claimed(name, claim);
      ::close(claim.lock_fd);
    };
    killed("faltrix-check-killed");
    platform::FolderClaim living;
    claimed("faltrix-check-living", living);
    fill("faltrix-check-unclaimed");
    testing::write_file(tmp / ".faltrix-check-starting.faltrix-lock", "");  // not claimed yet
    fill("faltrix-check-starting");
    fill("faltrix-check-planted");
    testing::write_file(tmp / ".faltrix-check-planted.faltrix-lock", "claimed\n");
    killed("faltrix-check-remade");
    fs::remove_all(tmp / "faltrix-check-remade");
    fill("faltrix-check-remade");
    if (root) {
      killed("faltrix-check-others");
      for (const auto& entry : fs::recursive_directory_iterator(tmp / "faltrix-check-others"))
        ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
      ASSERT_EQ(::lchown((tmp / "faltrix-check-others").c_str(), 65534, 65534), 0);
      ASSERT_EQ(::lchown((tmp / ".faltrix-check-others.faltrix-lock").c_str(), 65534, 65534), 0);
    }
    fs::create_directory_symlink(root_ / "elsewhere", tmp / "faltrix-check-link");
    testing::write_file(tmp / ".faltrix-check-link.faltrix-lock", "claimed\n");

    const Ended e = run(args_into("out", check));
    EXPECT_EQ(e.code, 0) << e.out;
    const std::set<std::string> left = listing(tmp);
    for (const std::string name : {"faltrix-check-killed/", ".faltrix-check-killed.faltrix-lock"})
      EXPECT_EQ(left.count(name), 0u) << name;
    std::set<std::string> kept = {"faltrix-check-living", "faltrix-check-unclaimed",
                                  "faltrix-check-starting", "faltrix-check-planted",
                                  "faltrix-check-remade"};
    if (root) kept.insert("faltrix-check-others");
    for (const std::string& name : kept)
      EXPECT_EQ(left.count(name + "/out/Audio Files/copy.wav"), 1u) << name;
    EXPECT_EQ(testing::read_file(root_ / "elsewhere/keep.wav"), "keep me");
    // This run's own check folder and its lock file are gone; every other lock file stays.
    kept.insert("faltrix-check-link");
    for (const std::string name :
         {"faltrix-check-living", "faltrix-check-starting", "faltrix-check-planted",
          "faltrix-check-remade", "faltrix-check-link"})
      kept.insert("." + name + ".faltrix-lock");
    if (root) kept.insert(".faltrix-check-others.faltrix-lock");
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(tmp)) top.insert(entry.path().filename().string());
    EXPECT_EQ(top, kept);
    platform::release_claim(living);
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    fs::remove_all(root_ / "out");
  }
  expect_inputs_kept();
}

// A killed run leaves its unfinished folder and its claim; the user moves that folder away, or
// removes it, and makes a folder of their own under its name. A later run into that name is
// refused as for any folder that is there already, and the user's folder and the moved one
// are kept whole; once the name is free again, a run converts.
TEST_F(FaltrixHostile, a_folder_made_after_a_killed_run_is_never_removed) {
  write_wav(root_ / "big.wav", 100'000'000);
  project(project_text({"big.wav"}));
  const Child child = start({"p.rpp", "-o", "S"});
  ASSERT_TRUE(wait_for(child, [&] { return copying_into(root_ / "S/Audio Files"); }));
  ASSERT_EQ(::kill(child.pid, SIGKILL), 0);
  EXPECT_EQ(wait(child).signal, SIGKILL);
  ASSERT_TRUE(fs::exists(root_ / ".S.faltrix-lock"));
  const std::string refusal = "Not converted: a folder named S is already in " +
                              root_.filename().string() +
                              ". A session folder has to be new. Move or rename that folder, or "
                              "choose another place.\n";
  for (const bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "moved away" : "removed");
    if (moved)
      fs::rename(root_ / "S", root_ / "S-moved");
    else
      fs::remove_all(root_ / "S");
    testing::write_file(root_ / "S/mine.txt", "the user's");
    const auto before = listing(root_);
    const Ended e = run({"p.rpp", "-o", "S", "--reference"});
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.out, refusal);
    EXPECT_EQ(listing(root_), before);
    EXPECT_EQ(testing::read_file(root_ / "S/mine.txt"), "the user's");
    fs::remove_all(root_ / "S");
  }
  const Ended rerun = run({"p.rpp", "-o", "S", "--reference"});
  EXPECT_EQ(rerun.code, 0) << rerun.out;
  EXPECT_TRUE(fs::is_regular_file(root_ / "S/S.ptx"));
  EXPECT_FALSE(fs::exists(root_ / ".S.faltrix-lock"));
  EXPECT_TRUE(fs::is_directory(root_ / "S-moved/Audio Files"));
  expect_inputs_kept();
}

// On a file system that keeps no birth time (ext2 with 128-byte inodes; NFSv3 is another), a
// killed run's claim cannot prove that the folder at its path is the one that run made: the
// folder a user makes after it, given the freed inode again, looks the same. Nothing is removed
// there: the killed run's own folder and the user's are refused as any folder that is there
// already, with all they hold; once the user has removed the folder, a run converts and leaves
// no claim behind.
TEST_F(FaltrixHostile, without_birth_times_no_folder_is_removed_as_a_killed_runs) {
  const Ext2Mount disk(root_ / "ext2.img", root_ / "disk");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  project(project_text({}));
  const fs::path folder = root_ / "disk/S";
  const fs::path lock = root_ / "disk/.S.faltrix-lock";
  // A killed run's claim: its folder made and half written, its lock file beside it recording
  // the claim, and no one holding it.
  {
    platform::FolderClaim claim;
    ASSERT_EQ(platform::claim_folder(folder.string(), claim), platform::ClaimResult::Made);
    testing::write_file(folder / "Audio Files/half.wav", "half a copy");
    ::close(claim.lock_fd);
  }
  struct statx sx {};
  ASSERT_EQ(::statx(AT_FDCWD, folder.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx), 0);
  ASSERT_TRUE(!(sx.stx_mask & STATX_BTIME) || (sx.stx_btime.tv_sec == 0 && sx.stx_btime.tv_nsec == 0))
      << "the file system keeps birth times";
  const auto inode = [](const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const ino_t killed_runs = inode(folder);
  const std::string refusal =
      "Not converted: a folder named S is already in disk. A session folder has to be new. Move "
      "or rename that folder, or choose another place.\n";

  Ended e = run({"p.rpp", "-o", "disk/S"});
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.out, refusal);
  EXPECT_EQ(testing::read_file(folder / "Audio Files/half.wav"), "half a copy");

  fs::remove_all(folder);
  fs::create_directory(folder);
  testing::write_file(folder / "mine.txt", "the user's");
  ASSERT_EQ(inode(folder), killed_runs) << "the user's folder was given another inode";
  e = run({"p.rpp", "-o", "disk/S"});
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.out, refusal);
  EXPECT_EQ(testing::read_file(folder / "mine.txt"), "the user's");
  EXPECT_TRUE(fs::exists(lock));

  fs::remove_all(folder);
  e = run({"p.rpp", "-o", "disk/S"});
  EXPECT_EQ(e.code, 0) << e.out;
  EXPECT_TRUE(fs::is_regular_file(folder / "S.ptx"));
  EXPECT_FALSE(fs::exists(lock));
  expect_inputs_kept();
}

}  // namespace
}  // namespace korrin
