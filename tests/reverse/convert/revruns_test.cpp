// morvent's program runs: the self test, the progress run and the plain run, the usage summary
// file, the second pass and its file name, against a conversion stand-in that leaves what a
// driver leaves; and the usage summary and self test of the real driver for a missing session.
#include "convert/ptx_revruns.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "convert/ptx_revconv.h"
#include "reverse/convert/morvent_run.h"
#include "support/env_switch.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::FakeConvert;

const char kFailedLine[] =
    "{\"schema\":\"quorvel-usage 1\",\"converter\":\"1.2.1\",\"build\":346,\"result\":\"failed\","
    "\"session\":{},\"plugins\":[],\"not_converted\":[],\"warnings\":[]}\n";

struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

class RevRuns : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_entry_state(); }
  void TearDown() override { testing::reset_entry_state(); }
  Ran run(const RevOptions& o, bool progress = false, bool twice = false) {
    Ran r;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    r.code = revmain::program_runs(o, {progress, twice}, fake.call());
    std::fflush(stdout);
    r.err = ::testing::internal::GetCapturedStderr();
    r.out = ::testing::internal::GetCapturedStdout();
    return r;
  }
  RevOptions options(const std::string& output = "") {
    RevOptions o;
    o.input = "s.ptx";
    o.output = output;
    return o;
  }
  std::string path(const char* name) { return (dir.path() / name).string(); }
  testing::TempDir dir;
  FakeConvert fake;
};

TEST_F(RevRuns, UsageSummaryFile) {
  struct Case {
    const char* what;
    int result;
    std::string body;
    bool check;
    bool list;
    std::string expected;  // empty: no file
  };
  const std::vector<Case> cases = {
      {"a failure before the body: the fallback body", 1, "", false, false, kFailedLine},
      {"a conversion with its body", 0, "\"session\":{\"tracks\":3},\"plugins\":[]", false, false,
       "{\"schema\":\"quorvel-usage 1\",\"converter\":\"1.2.1\",\"build\":346,"
       "\"result\":\"converted\",\"session\":{\"tracks\":3},\"plugins\":[]}\n"},
      {"--check writes none", 0, "\"session\":{}", true, false, ""},
      {"--list writes none", 0, "\"session\":{}", false, true, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string u = path("u.json");
    std::filesystem::remove(u);
    fake.calls.clear();
    fake.results = {k.result};
    fake.usage_body = k.body;
    RevOptions o = options();
    o.usage_json = u;
    o.check = k.check;
    o.list = k.list;
    const Ran r = run(o);
    EXPECT_EQ(r.code, k.result);
    EXPECT_EQ(r.out, "");
    if (k.expected.empty()) {
      EXPECT_FALSE(std::filesystem::exists(u));
    } else {
      EXPECT_EQ(testing::read_file(u), k.expected);
    }
  }
  // A file that cannot be opened (no folder, a folder in the way, a device), or that does not
  // take the line (a file-size limit), is said, named with its cause; the run fails, no part of
  // the line is left, and what stood under the name stays as it was.
  std::filesystem::create_directories(path("taken.json"));
  struct Unwritable {
    std::string path;
    std::string said;
  };
  std::vector<Unwritable> unwritable = {
      {path("no/such/folder/u.json"), "the folder " + path("no/such/folder") + " does not exist"},
      {path("taken.json"), "it is a folder"},
  };
#ifndef _WIN32
  unwritable.push_back({"/dev/full", "it is not a regular file (a device or a pipe)"});
#endif
  for (const Unwritable& u : unwritable) {
    SCOPED_TRACE(u.path);
    RevOptions o = options();
    o.usage_json = u.path;
    fake.results = {0};
    const Ran r = run(o);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "  could not write the usage summary file " + u.path + ": " + u.said + "\n");
  }
  EXPECT_TRUE(std::filesystem::is_directory(path("taken.json")));
#ifndef _WIN32
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
  testing::write_file(path("u.json"), "what stood there");
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct sigaction ignore {}, old_action {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old_action);
  // Between the console's line (which the test captures into a file) and the summary's.
  struct rlimit small = old_limit;
  small.rlim_cur = 120;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  RevOptions o = options();
  o.usage_json = path("u.json");
  fake.usage_body = "\"session\":{\"tracks\":3},\"plugins\":[\"" + std::string(200, 'P') + "\"]";
  const Ran r = run(o);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "  could not write the usage summary file " + path("u.json") +
                       ": the file is larger than this system allows\n");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"taken.json", "u.json"})) << "no private file is left";
  EXPECT_EQ(testing::read_file(path("u.json")), "what stood there");
#endif
}

// The usage summary is written as the project is (a private file renamed onto the name), so a
// link planted at the name is neither replaced nor written through: that is said, and the run
// fails, removing the project it wrote. It never replaces the session or a file the run wrote,
// whatever name reaches it (the same path, a hard link, a symbolic link): that is said, both stay
// as they were, and the result stays.
TEST_F(RevRuns, UsageSummaryNeverReplacesTheSessionOrTheRunsOwnFiles) {
  namespace fs = std::filesystem;
  const std::string session = path("Song.ptx");
  const std::string project = path("out.rpp");
  testing::write_file(session, "the session's bytes");
  testing::write_file(project, "the project");
  testing::write_file(path("outside.txt"), "keep");
  fake.written_files = {project};
  struct Case {
    const char* what;
    std::string usage;
    std::function<void()> make;
    std::string said;  // empty: the summary is written
    bool refused = false;  // not written where a file of its own would be: the run fails
  };
  const std::string is_session = "  could not write the usage summary file: it is the session being converted (" +
                                 session + ")\n";
  const std::string is_written = "  could not write the usage summary file: it is a file this run wrote (" +
                                 project + ")\n";
  std::vector<Case> cases = {
      {"a name of its own", path("own.json"), [] {}, ""},
      {"the session", session, [] {}, is_session},
      {"the project", project, [] {}, is_written},
#ifndef _WIN32
      {"a hard link to the session", path("hard.json"), [&] { fs::create_hard_link(session, path("hard.json")); },
       is_session},
      {"a link to the session", path("link.json"), [&] { fs::create_symlink(session, path("link.json")); },
       is_session},
      {"a link to the project", path("plink.json"), [&] { fs::create_symlink(project, path("plink.json")); },
       is_written},
      {"a link planted to a file outside", path("planted.json"),
       [&] { fs::create_symlink(path("outside.txt"), path("planted.json")); },
       "  could not write the usage summary file " + path("planted.json") +
           ": it is a symbolic link, which is never replaced nor written through\n"
           "\n  A file of this run could not be written, so nothing it wrote is kept:\n"
           "    removed " + project + "\n",
       true},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    RevOptions o = options();
    o.input = session;
    o.usage_json = c.usage;
    fake.results = {0};
    const Ran r = run(o);
    EXPECT_EQ(r.code, c.refused ? 1 : 0);
    EXPECT_EQ(r.out, c.said);
    EXPECT_EQ(testing::read_file(session), "the session's bytes");
    if (c.refused) {
      EXPECT_FALSE(fs::exists(project));
      testing::write_file(project, "the project");
    }
    EXPECT_EQ(testing::read_file(project), "the project");
    EXPECT_EQ(testing::read_file(path("outside.txt")), "keep");
    if (c.said.empty()) {
      EXPECT_FALSE(fs::is_symlink(c.usage));
      EXPECT_EQ(testing::read_file(c.usage),
                "{\"schema\":\"quorvel-usage 1\",\"converter\":\"1.2.1\",\"build\":346,\"result\":\"converted\","
                "\"session\":{},\"plugins\":[],\"not_converted\":[],\"warnings\":[]}\n");
    }
  }
}

#ifndef _WIN32
// The program runs with their standard output going into the file (the console's text and
// whatever goes to standard output), the summary named `usage`; what the file received.
std::string runs_into(const std::string& file, const std::string& usage, FakeConvert& fake) {
  std::fflush(stdout);
  const int kept = ::dup(STDOUT_FILENO);
  const int into = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (kept < 0 || into < 0 || ::dup2(into, STDOUT_FILENO) < 0) return "<no redirection>";
  ::close(into);
  RevOptions o;
  o.input = "s.ptx";
  o.usage_json = usage;
  revmain::program_runs(o, {false, false}, fake.call());
  std::fflush(stdout);
  ::dup2(kept, STDOUT_FILENO);
  ::close(kept);
  return testing::read_file(file);
}

// A summary named as no regular file: a name that stands for the program's standard output (here
// a planted link to the file standard output goes into) gets the line there, the link left as it
// is; a pipe and a character device made here (as root) are left as they are and said, named,
// and the run fails. None is opened or waited on.
TEST_F(RevRuns, AUsageSummaryNamedAsNoRegularFile) {
  namespace fs = std::filesystem;
  const std::string out = path("standard-output.txt");
  const std::string line = "{\"schema\":\"quorvel-usage 1\",\"converter\":\"1.2.1\",\"build\":346,\"result\":"
                           "\"converted\",\"session\":{},\"plugins\":[],\"not_converted\":[],\"warnings\":[]}\n";
  fs::create_symlink(out, path("stdout.json"));
  EXPECT_EQ(runs_into(out, path("stdout.json"), fake), line);
  EXPECT_TRUE(fs::is_symlink(path("stdout.json")));

  const auto refused = [&](const char* name) {
    return "  could not write the usage summary file " + path(name) +
           ": it is not a regular file (a device or a pipe)\n";
  };
  ASSERT_EQ(::mkfifo(path("pipe.json").c_str(), 0600), 0);
  EXPECT_EQ(runs_into(out, path("pipe.json"), fake), refused("pipe.json"));
  EXPECT_TRUE(fs::is_fifo(path("pipe.json")));
  if (::mknod(path("device.json").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    EXPECT_EQ(runs_into(out, path("device.json"), fake), refused("device.json"));
    EXPECT_TRUE(fs::is_character_file(path("device.json")));
  } else {
    std::printf("  (no device can be made here: not checked)\n");
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left.size(), fs::exists(path("device.json")) ? 4u : 3u) << "no private file is left";
}

// The same through the system's own name: in a mount namespace of the child's own (as root), with
// a private /dev whose stdout is the usual link to the process's standard output, the summary
// named /dev/stdout reaches the file standard output goes into, and /dev/stdout stays a link.
// Skipped where no namespace or file system of its own can be had.
TEST_F(RevRuns, AUsageSummaryNamedDevStdoutGoesToStandardOutput) {
  constexpr int kNoNamespace = 42;
  const std::string out = path("standard-output.txt");
  std::fflush(stdout);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/dev", "tmpfs", 0, "size=64k") != 0 || ::symlink("/proc/self/fd/1", "/dev/stdout") != 0)
      ::_exit(kNoNamespace);
    const std::string got = runs_into(out, "/dev/stdout", fake);
    struct stat st {};
    const bool still_a_link = ::lstat("/dev/stdout", &st) == 0 && S_ISLNK(st.st_mode);
    ::_exit(got.rfind("{\"schema\":\"quorvel-usage 1\"", 0) == 0 && still_a_link ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no mount namespace of its own can be had here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << testing::read_file(out);
}
#endif

TEST_F(RevRuns, SecondPassFileNames) {
  struct Case {
    const char* output;
    const char* second;
  };
  for (const Case& k : std::vector<Case>{{"out.rpp", "out-2nd.rpp"},
                                         {"mix/OUT.QUORVEL", "mix/OUT-2nd.quorvel"},
                                         {"a.b.quorvel", "a.b-2nd.quorvel"},
                                         {"dir.v2/out", "dir.v2/out-2nd.rpp"},
                                         {"dir.v2\\out", "dir.v2\\out-2nd.rpp"},
                                         {"out", "out-2nd.rpp"},
                                         {"x.quorvel.rpp", "x.quorvel-2nd.rpp"}}) {
    EXPECT_EQ(revmain::second_pass_output(k.output), k.second) << k.output;
  }
  struct Model {
    const char* text;
    bool model;
  };
  for (const Model& m : std::vector<Model>{{".quorvel", true},
                                           {"a.QuorVel", true},
                                           {"quorvel", false},
                                           {"a.quorvel ", false},
                                           {"", false}}) {
    EXPECT_EQ(revutil::is_model_path(m.text, std::strlen(m.text)), m.model) << m.text;
  }
}

TEST_F(RevRuns, ConvertTwice) {
  // The second pass writes its own name, overwriting, and its result is the program's.
  fake.results = {0, 1};
  fake.usage_body = "\"session\":{}";
  RevOptions o = options(path("out.rpp"));
  o.usage_json = path("u.json");
  Ran r = run(o, false, true);
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0].options.output, path("out.rpp"));
  EXPECT_FALSE(fake.calls[0].options.overwrite);
  EXPECT_EQ(fake.calls[1].options.output, path("out-2nd.rpp"));
  EXPECT_TRUE(fake.calls[1].options.overwrite);
  EXPECT_EQ(fake.calls[1].options.input, "s.ptx");
  EXPECT_FALSE(fake.calls[1].capture || fake.calls[1].progress);
  // The usage summary describes the first conversion.
  EXPECT_NE(testing::read_file(path("u.json")).find("\"result\":\"converted\""),
            std::string::npos);

  // Without -o: refused before any conversion runs, whatever the conversion would answer.
  for (const int answer : {0, 1}) {
    fake.calls.clear();
    fake.results = {answer};
    r = run(options(), false, true);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out,
              "\n  --convert-twice needs -o: both passes would write the same file.\n\n  Nothing was converted. "
              "Run  morvent --help  for the options\n  this version understands.\n");
    EXPECT_TRUE(fake.calls.empty());
  }
  // A failed first pass runs no second one, -o or not.
  fake.calls.clear();
  r = run(options(path("out.rpp")), false, true);
  EXPECT_EQ(fake.calls.size(), 1u);
  // -o naming a folder: the second pass writes beside the first in it, never a file named after
  // the folder.
  std::filesystem::create_directories(path("Mixes"));
  fake.calls.clear();
  fake.results = {0};
  RevOptions into = options(path("Mixes"));
  into.input = path("Song.ptx");
  r = run(into, false, true);
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[1].options.output, (dir.path() / "Mixes" / "Song-2nd.rpp").string());
}

TEST_F(RevRuns, ProgressAndPlainRuns) {
  struct Case {
    const char* what;
    bool progress;
    int result;
    const char* problem;
    const char* summary;
    const char* err;
  };
  const std::vector<Case> cases = {
      {"progress, converted", true, 0, "", "summary tracks=2 clips=5",
       "progress 0/6 reading\nprogress 6/6 done\nsummary tracks=2 clips=5\n"},
      {"progress, converted with a problem", true, 0, "unmatched-tracks", "summary problem=1",
       "progress 0/6 reading\nprogress 6/6 done\nproblem kind=unmatched-tracks 2 tracks\n"
       "summary problem=1\n"},
      {"progress, failed: no done step, the problem and summary lines all the same", true, 1,
       "unreadable", "summary problem=1",
       "progress 0/6 reading\nproblem kind=unreadable 2 tracks\nsummary problem=1\n"},
      {"progress, failed with nothing left", true, 1, "", "", "progress 0/6 reading\n"},
      {"plain: nothing on standard error", false, 1, "unreadable", "summary problem=1", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fake.calls.clear();
    fake.results = {k.result};
    fake.problem_kind = k.problem;
    fake.problem_detail = "2 tracks";
    fake.summary_line = k.summary;
    const Ran r = run(options(), k.progress);
    EXPECT_EQ(r.code, k.result);
    EXPECT_EQ(r.err, k.err);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].progress, k.progress);
    EXPECT_FALSE(fake.calls[0].capture);
  }
}

TEST_F(RevRuns, SelfTest) {
  // Set is what counts, whatever its value: here empty ("0" on Windows, where a variable set
  // empty is removed).
#ifdef _WIN32
  testing::EnvSwitch on("PTX_API_SELFTEST", "0");
#else
  testing::EnvSwitch on("PTX_API_SELFTEST", "");
#endif
  const std::string report = path("s.txt");
  struct Case {
    const char* what;
    std::string path;
    const char* on_disk;  // null: no file
    std::string text;
    const char* first;
  };
  const std::vector<Case> cases = {
      {"the report file equals the text", report, "REPORT\n", "REPORT\n",
       "  API SELFTEST: rc=0 report_text=7 ondisk=7 IDENTICAL\n"},
      {"the report file differs", report, "REPORT!\n", "REPORT\n",
       "  API SELFTEST: rc=0 report_text=7 ondisk=8 DIFFER\n"},
      {"an empty report file is no match", report, "", "",
       "  API SELFTEST: rc=0 report_text=0 ondisk=0 DIFFER\n"},
      {"no report path: the report stage never ran", "", nullptr, "REPORT\n",
       "  API SELFTEST: rc=0 report_text=7 ondisk=0 DIFFER\n"},
      {"a report path that cannot be read", path("gone.txt"), nullptr, "REPORT\n",
       "  API SELFTEST: rc=0 report_text=7 ondisk=0 DIFFER\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::filesystem::remove(report);
    if (k.on_disk != nullptr) testing::write_file(k.path, k.on_disk);
    fake.calls.clear();
    fake.results = {0};
    fake.report_path = k.path;
    fake.report_text = k.text;
    fake.console_text = "abc";
    fake.usage_body = "\"session\":{}";
    RevOptions o = options(path("out.rpp"));
    o.usage_json = path("u.json");
    const Ran r = run(o, true, true);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string(k.first) + "  API SELFTEST: console_text=3 bytes\n");
    EXPECT_EQ(r.err, "");
    // One conversion, with a capture and the report on; no usage file, no second pass.
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_TRUE(fake.calls[0].capture);
    EXPECT_FALSE(fake.calls[0].progress);
    EXPECT_TRUE(fake.calls[0].options.report);
    EXPECT_FALSE(std::filesystem::exists(path("u.json")));
  }
  // A big report is read whole.
  const std::string big(100000, 'r');
  testing::write_file(report, big);
  fake.calls.clear();
  fake.report_path = report;
  fake.report_text = big;
  fake.results = {1};
  const Ran r = run(options());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            "  API SELFTEST: rc=1 report_text=100000 ondisk=100000 IDENTICAL\n");
}

TEST_F(RevRuns, PausesAtTheEndWhenAsked) {
  testing::write_file(dir.path() / "enter", "\n");
  ASSERT_NE(std::freopen((dir.path() / "enter").string().c_str(), "r", stdin), nullptr);
  revmain::pause_at_end = true;
  fake.results = {0};
  const Ran r = run(options());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\n  Press Enter to close.\n");
#ifdef _WIN32
  ASSERT_NE(std::freopen("NUL", "r", stdin), nullptr);
#else
  ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
#endif
}

// The real driver, refusing a session file that is not there.
TEST_F(RevRuns, MissingSessionWithTheDriver) {
  const std::string u = path("u.json");
  const std::string program = path("morvent");
  testing::MorventRun r =
      testing::run_morvent({"--usage-json", u, path("nosuch.ptx")}, program, revconv::convert);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(testing::read_file(u), kFailedLine);

  testing::EnvSwitch on("PTX_API_SELFTEST", "1");
  r = testing::run_morvent({path("nosuch.ptx")}, program, revconv::convert);
  EXPECT_EQ(r.code, 1);
  const std::string line = "  API SELFTEST: rc=1 report_text=0 ondisk=0 DIFFER\n";
  const size_t at = r.out.find(line);
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string next = "  API SELFTEST: console_text=";
  EXPECT_EQ(r.out.compare(at + line.size(), next.size(), next), 0) << r.out;
}

// The real driver on a real session: the usage summary named as the project or the report this
// run wrote, or as the session, replaces none of them.
TEST_F(RevRuns, UsageSummaryBesideARealConversion) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string session = path("TestPTX.ptx");
  testing::write_file(session, testing::read_file(testing::fixture("ptx/TestPTX.ptx")));
  const std::string program = path("morvent");
  auto morvent = [&](const std::vector<std::string>& args) {
    testing::reset_entry_state();
    return testing::run_morvent(args, program, revconv::convert);
  };
  testing::MorventRun r = morvent({session, "-o", path("o.rpp"), "--report", "--usage-json", path("o.rpp")});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("  could not write the usage summary file: it is a file this run wrote (" + path("o.rpp") + ")\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(testing::read_file(path("o.rpp")).rfind("<REAPER_PROJECT", 0), 0u);
  const std::string report = path("p-quorvel-report.txt");
  r = morvent({session, "-o", path("p.rpp"), "--report", "--usage-json", report});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("  could not write the usage summary file: it is a file this run wrote (" + report + ")\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(testing::read_file(report).find("{\"schema\""), std::string::npos);
  r = morvent({session, "-o", path("q.rpp"), "--usage-json", session});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("it is the session being converted (" + session + ")"), std::string::npos) << r.out;
  EXPECT_EQ(testing::read_file(session), testing::read_file(testing::fixture("ptx/TestPTX.ptx")));
}

// The real driver on a real session: the --want-params list named as the project, the report or
// the session replaces none of them, and the second pass of --convert-twice keeps the files the
// first pass wrote as the first pass does; the list itself is written again by the second pass.
TEST_F(RevRuns, ParamsListBesideARealConversion) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string original = testing::read_file(testing::fixture("ptx/TestPTX.ptx"));
  const std::string session = path("TestPTX.ptx");
  testing::write_file(session, original);
  const std::string program = path("morvent");
  auto morvent = [&](const std::vector<std::string>& args) {
    testing::reset_entry_state();
    return testing::run_morvent(args, program, revconv::convert);
  };
  const std::string refused = "  could not write the --want-params file: ";
  auto count = [](const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  struct Case {
    const char* what;
    std::string list;
    std::string kept;  // the file the list would have replaced
    std::string why;
  };
  const std::vector<Case> cases = {
      {"the project", path("a.rpp"), path("a.rpp"), "it is a file this run wrote (" + path("a.rpp") + ")"},
      {"the report", path("a-quorvel-report.txt"), path("a-quorvel-report.txt"),
       "it is a file this run wrote (" + path("a-quorvel-report.txt") + ")"},
      {"the session", session, session, "it is the session being converted (" + session + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"a.rpp", "a-quorvel-report.txt", "a-2nd.rpp", "a-2nd-quorvel-report.txt"})
      std::filesystem::remove(path(name));
    const testing::MorventRun r =
        morvent({session, "-o", path("a.rpp"), "--report", "--want-params", c.list, "--convert-twice"});
    EXPECT_EQ(r.code, 0) << r.out;
    // Both passes refuse it.
    EXPECT_EQ(count(r.out, refused + c.why + "\n"), 2) << r.out;
    EXPECT_EQ(testing::read_file(path("a.rpp")).rfind("<REAPER_PROJECT", 0), 0u);
    EXPECT_EQ(testing::read_file(path("a-quorvel-report.txt")).rfind("quorvel conversion report", 0), 0u);
    EXPECT_EQ(testing::read_file(path("a-2nd.rpp")).rfind("<REAPER_PROJECT", 0), 0u);
    EXPECT_EQ(testing::read_file(session), original);
  }
  // A list of its own is written by both passes, and the usage summary never replaces it.
  const std::string list = path("wanted.txt");
  const testing::MorventRun r = morvent({session, "-o", path("b.rpp"), "--want-params", list, "--usage-json", list,
                                         "--convert-twice"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(count(r.out, refused), 0) << r.out;
  EXPECT_NE(r.out.find("  could not write the usage summary file: it is a file this run wrote (" + list + ")\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(testing::read_file(list).find("{\"schema\""), std::string::npos);
}

// The real driver on a real session: no file the run writes (the usage summary, the --want-params
// list, the project under --overwrite) replaces a file the run reads, by whatever name it reaches
// it (the same path or a hard link): an audio file the session names, the parameter table and
// the plug-in cache it was given, the learned list beside the program. Each is refused with the
// file it would have replaced, and stays as it was.
TEST_F(RevRuns, NoFileTheRunWritesReplacesAFileItReads) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  namespace fs = std::filesystem;
  const std::string session = path("TestPTX.ptx");
  testing::write_file(session, testing::read_file(testing::fixture("ptx/TestPTX.ptx")));
  fs::create_directories(path("Audio Files"));
  const std::string audio = (dir.path() / "Audio Files" / "stereoTone.L.aif").string();
  const std::string params = path("params.tsv");
  const std::string cache = path("vst.ini");
  const std::string learned = path("morvent-plugins.txt");
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {audio, "the audio bytes"},
      {params, "plugin\tbuild\tindex\tname\n"},
      {cache, "b.dll=x,1094861636,Abcdefg\n"},
      {learned, "SIGNATUR | VST: A | a.dll | 1<2> | 2 | 2 | 0\n"}};
  for (const auto& [file, bytes] : inputs) testing::write_file(file, bytes);
#ifndef _WIN32
  fs::create_hard_link(audio, path("hard.json"));
#endif
  const std::string program = path("morvent");
  const std::string summary = "  could not write the usage summary file: ";
  const std::string list = "  could not write the --want-params file: ";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string said;
    int code;
  };
  const auto reads = [](const std::string& file) { return "it is a file this run reads (" + file + ")"; };
  std::vector<Case> cases = {
      {"the summary named as an audio file of the session", {"--usage-json", audio}, summary + reads(audio) + "\n", 0},
      {"the list named as the parameter table", {"--params", params, "--want-params", params},
       list + reads(params) + "\n", 0},
      {"the summary named as the plug-in cache", {"--vstini", cache, "--usage-json", cache},
       summary + reads(cache) + "\n", 0},
      {"the list named as the learned list", {"--want-params", learned}, list + reads(learned) + "\n", 0},
      {"the project over an audio file of the session", {"-o", audio, "--overwrite"},
       "\nCould not write " + audio + "\n  Reason: " + reads(audio) + ".\n", 1},
#ifndef _WIN32
      {"the summary a hard link to an audio file", {"--usage-json", path("hard.json")}, summary + reads(audio) + "\n",
       0},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {session, "--no-pause"};
    if (std::find(c.args.begin(), c.args.end(), "-o") == c.args.end()) args.insert(args.end(), {"-o", path("p.rpp")});
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::reset_entry_state();
    const testing::MorventRun r = testing::run_morvent(args, program, revconv::convert);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    for (const auto& [file, bytes] : inputs) EXPECT_EQ(testing::read_file(file), bytes) << file;
  }
}

// A file the command line gave the run to read is never replaced nor emptied by a file the run
// writes, whether the run could read it or not: a plug-in cache that holds no entry (only its
// section line), and, where the system makes one, a parameter table too large to be read. The
// project under --overwrite is refused with exit 1, the usage summary and the --want-params list
// are said not written; each file keeps its bytes.
TEST_F(RevRuns, NoFileTheRunWritesReplacesAFileItWasGivenToRead) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  namespace fs = std::filesystem;
  const std::string session = path("TestPTX.ptx");
  testing::write_file(session, testing::read_file(testing::fixture("ptx/TestPTX.ptx")));
  const std::string cache = path("v.ini");
  const std::string cache_bytes = "[vstcache]\n";
  testing::write_file(cache, cache_bytes);
  const std::string program = path("morvent");
  const std::string reads = "it is a file this run reads (" + cache + ")";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string said;
    int code;
  };
  const std::vector<Case> cases = {
      {"the project over the cache", {"-o", cache, "--overwrite", "--vstini", cache},
       "\nCould not write " + cache + "\n  Reason: " + reads + ".\n", 1},
      {"the summary over the cache", {"-o", path("p.rpp"), "--vstini", cache, "--usage-json", cache},
       "  could not write the usage summary file: " + reads + "\n", 0},
      {"the list over the cache", {"-o", path("p.rpp"), "--vstini", cache, "--want-params", cache},
       "  could not write the --want-params file: " + reads + "\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {session, "--no-pause", "--overwrite"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::reset_entry_state();
    const testing::MorventRun r = testing::run_morvent(args, program, revconv::convert);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE(r.out.find("  could not read plug-in cache: " + cache + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_EQ(testing::read_file(cache), cache_bytes);
  }
#ifndef _WIN32
  // A table past the 2 GiB a file is read whole up to is not read (and, sparse, costs no disk).
  const std::string table = path("big.tsv");
  {
    std::FILE* f = std::fopen(table.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  fs::resize_file(table, (std::uintmax_t{2} << 30) + 1);
  const std::string given = "it is a file this run was given to read (" + table + ")";
  for (const std::vector<std::string>& tail : std::vector<std::vector<std::string>>{
           {"-o", table, "--overwrite"}, {"-o", path("p.rpp"), "--overwrite", "--usage-json", table},
           {"-o", path("p.rpp"), "--overwrite", "--want-params", table}}) {
    SCOPED_TRACE(tail.back());
    std::vector<std::string> args = {session, "--no-pause", "--params", table};
    args.insert(args.end(), tail.begin(), tail.end());
    testing::reset_entry_state();
    const testing::MorventRun r = testing::run_morvent(args, program, revconv::convert);
    EXPECT_EQ(r.code, tail.size() == 3 ? 1 : 0) << r.out;
    EXPECT_NE(r.out.find(given), std::string::npos) << r.out;
    EXPECT_EQ(fs::file_size(table), (std::uintmax_t{2} << 30) + 1);
  }
#endif
}

}  // namespace
}  // namespace korrin
