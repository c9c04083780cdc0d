// The ARA helper's runner: the conversion's private folder and its files, the helper started
// without a shell with exactly "--job" and the job path, and the stand-in helper zelbrin's
// answers and refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revreports_runner.h"
#include "platform/process.h"
#include "reverse/convert/rev_run.h"
#include "reverse/convert/zelbrin_support.h"
#include "support/support.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Every test's private folder goes into a temporary folder of its own.
class Runner : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    saved_temp_ = std::getenv("TEMP") ? std::getenv("TEMP") : "";
    had_temp_ = std::getenv("TEMP") != nullptr;
    sysutil::set_env("TEMP", base_.path().string());
    revconv::reset_state();
  }
  void TearDown() override {
    revreports::remove_helper_folder();
    sysutil::unset_env("ZELBRIN_LOG");
    if (had_temp_) {
      sysutil::set_env("TEMP", saved_temp_.c_str());
    } else {
      sysutil::unset_env("TEMP");
    }
    RevTest::TearDown();
  }
  TempDir base_;
  std::string saved_temp_;
  bool had_temp_ = false;
};

TEST_F(Runner, TempBaseFromTheEnvironment) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string saved_tmpdir = tmpdir ? tmpdir : "";
  sysutil::set_env("TEMP", "");
  sysutil::unset_env("TMPDIR");
  EXPECT_EQ(revutil::temp_base(), platform::system_temp_folder());
  sysutil::set_env("TMPDIR", "/var/tmp");
  EXPECT_EQ(revutil::temp_base(), "/var/tmp");
  sysutil::set_env("TEMP", "/somewhere");
  EXPECT_EQ(revutil::temp_base(), "/somewhere");
  if (tmpdir) {
    sysutil::set_env("TMPDIR", saved_tmpdir.c_str());
  } else {
    sysutil::unset_env("TMPDIR");
  }
}

TEST_F(Runner, OnePrivateFolderHoldsTheJobFilesUntilTheConversionEnds) {
  const std::string job = revutil::temp_dir("ara-1.job");
  const std::string folder = revreports::helper_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(fs::path(folder).parent_path(), base_.path());
  EXPECT_EQ(fs::path(folder).filename().string().rfind("quorvel-", 0), 0u);
  const std::string sep = platform::path_separator();
  EXPECT_EQ(job, folder + sep + "quorvel-ara-1.job");
  EXPECT_EQ(revutil::temp_dir("ara-info.txt"), folder + sep + "quorvel-ara-info.txt");  // the same folder
#ifndef _WIN32  // modes and links are POSIX's
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
  // Names that would leave the folder are refused.
  EXPECT_EQ(revutil::temp_dir("../x"), "");
  EXPECT_EQ(revutil::temp_dir("a/b"), "");

  // Files are made new only, never through a link; read back only when no link is on the way.
  EXPECT_TRUE(revutil::write_new_file(job, "plugin\tX\n"));
  EXPECT_FALSE(revutil::write_new_file(job, "again"));
  EXPECT_EQ(read_file(job), "plugin\tX\n");
  const fs::path outside = base_.path() / "outside.txt";
  write_file(outside, "keep");
  bool opened = true;
#ifndef _WIN32
  ASSERT_EQ(::stat(job.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string link = folder + "/quorvel-ara-2.job";
  fs::create_symlink(outside, link);
  EXPECT_FALSE(revutil::write_new_file(link, "x"));
  EXPECT_EQ(read_file(outside), "keep");
  EXPECT_EQ(revutil::read_file(link, opened), "");
  EXPECT_FALSE(opened);
#endif
  EXPECT_EQ(revutil::read_file(job, opened), "plugin\tX\n");
  EXPECT_TRUE(opened);
  EXPECT_EQ(revutil::read_file(folder, opened), "");  // a folder is no file
  EXPECT_FALSE(opened);

  // A conversion's end removes the folder and what it holds, links removed and not followed,
  // also when the conversion fails.
  RevOptions options;  // no session: the conversion fails at once
  EXPECT_EQ(run(options).result, 1);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(read_file(outside), "keep");
  EXPECT_TRUE(revreports::helper_folder().empty());
  // The next conversion makes a fresh folder.
  EXPECT_NE(revutil::temp_dir("ara-1.job"), "");
  EXPECT_NE(revreports::helper_folder(), folder);
}

TEST_F(Runner, HelperGetsExactlyTheJobArgumentsWithoutAShell) {
  // A program folder whose name a shell would read as two commands (cmd.exe's "&" under
  // Windows, where '"' is no name's).
#ifdef _WIN32
  const fs::path programs = base_.path() / "a&b c;touch x";
#else
  const fs::path programs = base_.path() / "a\"b;touch x";
#endif
  const fs::path helper = revtest::install_helper(programs, "");
  const fs::path log = base_.path() / "log";
  fs::create_directories(log);
  sysutil::set_env("ZELBRIN_LOG", log.string());
  revconv::state().helper_path = helper.string();
  const std::string job = revutil::temp_dir("ara-info.job");
  const std::string answer = revutil::temp_dir("ara-info.txt");
  ASSERT_TRUE(revutil::write_new_file(job, "plugin\tP\narchive\tnot.listed\ninfo\t" + answer + "\n"));
  const fs::path cwd = fs::current_path();
  fs::current_path(base_.path());
  EXPECT_FALSE(revreports::run_ara_helper(job));  // not listed: exit 1
  fs::current_path(cwd);
  EXPECT_EQ(revtest::helper_log(log, "argv"), std::vector<std::string>{"--job\n" + job + "\n"});
  EXPECT_EQ(revtest::helper_log(log, "job"), std::vector<std::string>{read_file(job)});
  EXPECT_FALSE(fs::exists(base_.path() / "x"));
  EXPECT_FALSE(fs::exists(programs / "x"));
  EXPECT_FALSE(fs::exists(cwd / "x"));

#ifndef _WIN32  // shell scripts, signals and modes are POSIX's
  // Exit 0 is success; another status, a signal, a file that does not start, no file: failure.
  struct Case {
    const char* what;
    std::string script;
    bool executable;
    bool ok;
  } cases[] = {
      {"exit 0", "#!/bin/sh\nexit 0\n", true, true},
      {"exit 1", "#!/bin/sh\nexit 1\n", true, false},
      {"signal", "#!/bin/sh\nkill -9 $$\n", true, false},
      {"not executable", "#!/bin/sh\nexit 0\n", false, false},
      {"not a program", "plain text\n", true, false},
  };
  for (const Case& c : cases) {
    const fs::path p = base_.path() / "helper-script";
    fs::remove(p);
    write_file(p, c.script);
    fs::permissions(p, c.executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    revconv::state().helper_path = p.string();
    EXPECT_EQ(revreports::run_ara_helper(job), c.ok) << c.what;
  }
#endif
  revconv::state().helper_path = (base_.path() / "absent").string();
  EXPECT_FALSE(revreports::run_ara_helper(job));
  revconv::state().helper_path.clear();
  EXPECT_FALSE(revreports::run_ara_helper(job));
}

TEST_F(Runner, ZelbrinReadsOnlyCheckedJobs) {
  TempDir dir;
  const fs::path helper = revtest::install_helper(dir.path() / "bin", "a.id\tAlpha\tMaker A\t0123456789ABCDEF0123456789ABCDEF\tAlpha.vst3\talpha.bin\n");
  write_file(dir.path() / "bin" / "alpha.bin", "ANSWER BYTES");
  const fs::path jobs = dir.path() / "jobs";
  fs::create_directories(jobs);
  const std::string job = (jobs / "quorvel-ara-1.job").string();
  const std::string out = (jobs / "quorvel-ara-1.bin").string();
  const std::string head = "plugin\tAlpha\narchive\ta.id\ndoc\t/s/ARA Data/Alpha/d\n";
  const std::string src = "source\t01\tx.wav\t/s/Audio Files/x.wav\t-\n";
  const std::string mod = "mod\t02\t{G}\t0\t/s/ARA Data/Alpha/m\n";
  struct Case {
    const char* what;
    std::string text;
    int status;
  } cases[] = {
      {"conversion", head + src + mod + "out\t" + out + "\n", 0},
      {"no sources or mods", head + "out\t" + out + "\n", 0},
      {"info", "plugin\tAlpha\narchive\ta.id\ninfo\t" + out + "\n", 0},
      {"id not listed", "plugin\tB\narchive\tb.id\ninfo\t" + out + "\n", 1},
      {"keys out of order", "archive\ta.id\nplugin\tAlpha\ninfo\t" + out + "\n", 3},
      {"mod before source", head + mod + src + "out\t" + out + "\n", 3},
      {"field count", head + "source\t01\tx.wav\t-\n" + mod + "out\t" + out + "\n", 3},
      {"an extra field", "plugin\tAlpha\tmore\narchive\ta.id\ninfo\t" + out + "\n", 3},
      {"control byte", head + "source\t01\tx\r.wav\t/s/x.wav\t-\n" + mod + "out\t" + out + "\n", 3},
      {"source number past the sources", head + src + "mod\t02\t{G}\t1\t/s/m\n" + "out\t" + out + "\n", 3},
      {"source number not a number", head + src + "mod\t02\t{G}\t-1\t/s/m\n" + "out\t" + out + "\n", 3},
      {"answer outside the job's folder", head + "out\t" + (dir.path() / "elsewhere.bin").string() + "\n", 3},
      {"answer climbing out", head + "out\t" + jobs.string() + "/../x.bin\n", 3},
      {"answer is the job", head + "out\t" + job + "\n", 3},
      {"a line after out", head + "out\t" + out + "\nmod\t1\t2\t0\t3\n", 3},
      {"no last line feed", "plugin\tAlpha\narchive\ta.id\ninfo\t" + out, 3},
      {"too long", head + std::string(1 << 20, 'x') + "\nout\t" + out + "\n", 3},
  };
  for (const Case& c : cases) {
    fs::remove(job);
    fs::remove(out);
    write_file(job, c.text);
    EXPECT_EQ(revtest::exit_status(helper.string(), {"--job", job}), c.status) << c.what;
    if (c.status != 0) {
      EXPECT_FALSE(fs::exists(out)) << c.what;
    } else if (std::string(c.what) == "info") {
      EXPECT_EQ(read_file(out), "name\tAlpha\nmaker\tMaker A\nclass\t0123456789ABCDEF0123456789ABCDEF\nfile\tAlpha.vst3\n");
    } else {
      EXPECT_EQ(read_file(out), "ANSWER BYTES") << c.what;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere.bin"));
  }
  // Only "--job PATH" is a start.
  write_file(job, "plugin\tAlpha\narchive\ta.id\ninfo\t" + out + "\n");
  const std::vector<std::vector<std::string>> starts = {{}, {"--job"}, {"--jobs", job}, {"--job", job, "x"}, {job, "--job"}};
  for (const auto& args : starts) EXPECT_EQ(revtest::exit_status(helper.string(), args), 2) << args.size();
  // The table shipped beside the built helper is empty: it answers nothing.
  EXPECT_EQ(read_file(revtest::built_helper().parent_path() / "zelbrin-plugins.tsv"), "");
  fs::remove(out);
  EXPECT_EQ(revtest::exit_status(revtest::built_helper().string(), {"--job", job}), 1);
  // A listed id whose answer file is missing answers 1.
  revtest::install_helper(dir.path() / "bin2", "a.id\tA\tM\tC\tF\tmissing.bin\n");
  fs::remove(out);
  write_file(job, head + "out\t" + out + "\n");
  EXPECT_EQ(revtest::exit_status((dir.path() / "bin2" / KORRIN_HELPER_NAME).string(), {"--job", job}), 1);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace korrin
