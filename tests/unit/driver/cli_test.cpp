// The command line with stand-in conversions: what cli_main hands on in the run record, which
// switches it sets, what a run leaves behind when it fails, succeeds or throws, and where check
// mode makes its temporary folder. The program's own texts are covered by the cases in
// tests/cli/; these tests hand cli_main conversions that succeed, fail or throw on demand.
#include "driver/ptx_cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "driver/ptx_report.h"
#include "record/ptx_runrecord.h"
#include "support/cli_run.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

const char* const kVariables[] = {
    "FALTRIX_MASTERTRIM", "FALTRIX_PLACEHOLDER", "FALTRIX_OFFLINEBYPASSED",
    "FALTRIX_SKIPBYPASSED", "FALTRIX_NOSTANDINS", "FALTRIX_NOVIDEOAUDIO",
    "FALTRIX_NOSTRETCH", "FALTRIX_FADELINE", "FALTRIX_ALTS", "FALTRIX_DROPALTS",
    "FALTRIX_KEEPFROZEN", "FALTRIX_SKIPHIDDEN", "FALTRIX_TRACKCOLORS", "FALTRIX_CLIPCOLORS",
    "TEMP", "TMP", "TMPDIR",
};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "<unset>" : v;
}

using testing::Outcome;

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) ::unsetenv(name);
    root_ = fs::canonical(tmp_.path()).string();
    project_ = root_ + "/song.rpp";
    testing::write_file(project_, "<REAPER_PROJECT\n>\n");
  }
  void TearDown() override {
    for (const char* name : kVariables) ::unsetenv(name);
  }

  // Runs the program entry with the arguments after the program name.
  Outcome run(std::vector<std::string> args) {
    return testing::run_program_main(std::move(args), conversion_);
  }

  // A conversion that keeps a copy of the run record it was given, makes the session folder
  // with a file in it, adds a note and answers as told.
  void convert_as(bool ok, std::int32_t code = 1) {
    conversion_.read_project = [this, ok, code](RunRecord& run, std::string& error,
                                                std::int32_t& exit_code) {
      seen_ = run;
      fs::create_directories(run.session_folder);
      testing::write_file(run.session_folder + "/" + run.session_name + ".ptx", "session");
      run.notes.push_back("NOTE (track 1 'a'): a note of the run");
      run.result.clips_written = 7;
      exit_code = code;
      if (ok) {
        run.session_file = run.session_folder + "/" + run.session_name + ".ptx";
        return true;
      }
      error = "the stand-in conversion failed";
      return false;
    };
  }

  // A report writer that records the paths it was given and writes the report when told.
  void report_as(bool ok) {
    conversion_.write_report = [this, ok](RunRecord&, const std::string& report,
                                          const std::string& details, ReportCounts& counts) {
      report_path_ = report;
      details_path_ = details;
      if (!ok) {
        testing::write_file(report, "half a report");
        return false;
      }
      testing::write_file(report, "report");
      counts = ReportCounts{1, 2, 3, 4};
      return true;
    };
  }

  testing::TempDir tmp_;
  std::string root_;
  std::string project_;
  Conversion conversion_;
  RunRecord seen_;
  std::string report_path_ = "<not called>";
  std::string details_path_ = "<not called>";
};

TEST_F(Cli, record_and_switches_handed_on) {
  convert_as(false);
  report_as(true);
  Outcome o = run({project_, "-o", root_ + "/first", "-o", root_ + "/out//", "--reference",
                   "--drop-alt-takes", "--map", "a.wav=b=c.wav", "--map", "x.wav=1.wav",
                   "--map", "x.wav=2.wav", "--media-note", "one", "--plain-master",
                   "--media-note", "two", "--drop-alt-takes", "--track-colors", "groups",
                   "--clip-colors", "reaper", "--track-colors", "groups", "--report"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(seen_.project_path, project_);
  EXPECT_EQ(seen_.session_folder, root_ + "/out");
  EXPECT_EQ(seen_.session_name, "out");
  EXPECT_FALSE(seen_.check);
  EXPECT_FALSE(seen_.copy);
  EXPECT_EQ(seen_.audio_map, (std::map<std::string, std::string>{{"a.wav", "b=c.wav"},
                                                                   {"x.wav", "2.wav"}}));
  EXPECT_EQ(seen_.media_notes, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(seen_.options_on, (std::vector<std::string>{"--drop-alt-takes", "--plain-master"}));
  EXPECT_EQ(seen_.color_schemes, (std::map<std::string, std::string>{
                                     {"--clip-colors", "reaper"}, {"--track-colors", "groups"}}));
  EXPECT_EQ(env("FALTRIX_ALTS"), "0");
  EXPECT_EQ(env("FALTRIX_DROPALTS"), "1");
  EXPECT_EQ(env("FALTRIX_MASTERTRIM"), "0");
  EXPECT_EQ(env("FALTRIX_TRACKCOLORS"), "groups");
  EXPECT_EQ(env("FALTRIX_CLIPCOLORS"), "reaper");
  EXPECT_EQ(seen_.result.session_rate, 0u);
  EXPECT_EQ(seen_.result.changed_copies, 0u);
}

TEST_F(Cli, every_conversion_option_sets_its_switches) {
  struct Row {
    const char* option;
    std::vector<std::pair<const char*, const char*>> set;
  };
  const Row rows[] = {
      {"--plain-master", {{"FALTRIX_MASTERTRIM", "0"}}},
      {"--no-placeholders", {{"FALTRIX_PLACEHOLDER", "0"}}},
      {"--offline-bypassed-fx", {{"FALTRIX_OFFLINEBYPASSED", "1"}}},
      {"--skip-bypassed-fx", {{"FALTRIX_SKIPBYPASSED", "1"}}},
      {"--no-stand-ins", {{"FALTRIX_NOSTANDINS", "1"}}},
      {"--no-video-audio", {{"FALTRIX_NOVIDEOAUDIO", "1"}}},
      {"--no-stretch", {{"FALTRIX_NOSTRETCH", "1"}}},
      {"--plain-fades", {{"FALTRIX_FADELINE", "0"}}},
      {"--drop-alt-takes", {{"FALTRIX_ALTS", "0"}, {"FALTRIX_DROPALTS", "1"}}},
      {"--keep-frozen", {{"FALTRIX_KEEPFROZEN", "1"}}},
      {"--skip-hidden-tracks", {{"FALTRIX_SKIPHIDDEN", "1"}}},
      {"--no-track-colors", {{"FALTRIX_TRACKCOLORS", "none"}}},
      {"--no-clip-colors", {{"FALTRIX_CLIPCOLORS", "track-color"}}},
  };
  convert_as(false);
  report_as(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.option);
    for (const char* name : kVariables) ::unsetenv(name);
    run({project_, row.option, "-o", root_ + "/out"});
    std::size_t set = 0;
    for (const char* name : kVariables) {
      if (env(name) == "<unset>") continue;
      ++set;
      bool expected = false;
      for (const auto& [n, v] : row.set)
        expected = expected || (n == std::string(name) && env(name) == v);
      EXPECT_TRUE(expected) << name << "=" << env(name);
    }
    EXPECT_EQ(set, row.set.size());
    EXPECT_EQ(seen_.options_on, (std::vector<std::string>{row.option}));
  }
}

TEST_F(Cli, failed_run_removes_exactly_what_it_made) {
  fs::create_directories(root_ + "/keep");
  fs::create_directories(root_ + "/outside");
  testing::write_file(root_ + "/outside/theirs.wav", "theirs");
  conversion_.read_project = [this](RunRecord& run, std::string& error, std::int32_t& code) {
    seen_ = run;
    fs::create_directories(run.session_folder + "/Audio Files");
    testing::write_file(run.session_folder + "/Audio Files/copy.wav", "copy");
    fs::permissions(run.session_folder + "/Audio Files/copy.wav", fs::perms::owner_read);
    // A link inside the session folder is removed as a link, never followed.
    fs::create_directory_symlink(root_ + "/outside", run.session_folder + "/link");
    run.notes.push_back("Mix NOT WRITTEN (track 1 'a'): a note before the failure");
    error = "the stand-in conversion failed";
    code = 70;
    return false;
  };
  report_as(true);
  Outcome o = run({project_, "-o", root_ + "/keep/a/b/S"});
  EXPECT_EQ(o.code, 70);
  EXPECT_EQ(o.out,
            "Mix NOT WRITTEN (track 1 'a'): a note before the failure\n"
            "Not converted: the stand-in conversion failed\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(report_path_, "<not called>");
  EXPECT_FALSE(fs::exists(root_ + "/keep/a"));
  EXPECT_TRUE(fs::is_directory(root_ + "/keep"));
  EXPECT_EQ(testing::read_file(root_ + "/outside/theirs.wav"), "theirs");
}

TEST_F(Cli, failed_run_keeps_a_made_parent_that_is_no_longer_empty) {
  conversion_.read_project = [this](RunRecord& run, std::string& error, std::int32_t&) {
    fs::create_directories(run.session_folder);
    testing::write_file(root_ + "/new/someone-else.txt", "theirs");
    error = "failed";
    return false;
  };
  report_as(true);
  Outcome o = run({project_, "-o", root_ + "/new/deeper/S"});
  EXPECT_EQ(o.code, 1);
  EXPECT_FALSE(fs::exists(root_ + "/new/deeper"));
  EXPECT_EQ(testing::read_file(root_ + "/new/someone-else.txt"), "theirs");
}

// Whatever stands at the session folder's path is refused, and named for what it is: a link
// is a link whatever it points to. Nothing is converted and nothing there is touched.
TEST_F(Cli, an_existing_entry_at_the_session_folder_is_refused_as_what_it_is) {
  struct Case {
    const char* what;
    std::function<void(const std::string& at)> make;
  };
  const Case cases[] = {
      {"folder", [](const std::string& at) { fs::create_directories(at + "/inside"); }},
      {"file", [](const std::string& at) { testing::write_file(at, "theirs"); }},
      {"link", [this](const std::string& at) { fs::create_directory_symlink(root_, at); }},
      {"link", [](const std::string& at) { fs::create_symlink(at + "-nowhere", at); }},
      {"pipe", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  convert_as(true);
  report_as(true);
  fs::create_directories(root_ + "/place");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string at = root_ + "/place/S";
    c.make(at);
    const fs::file_status before = fs::symlink_status(at);
    seen_ = RunRecord();
    Outcome o = run({project_, "-o", at});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, std::string("Not converted: a ") + c.what +
                         " named S is already in place. A session folder has to be new. Move or "
                         "rename that " + c.what + ", or choose another place.\n");
    EXPECT_EQ(seen_.session_folder, "");  // the conversion never ran
    EXPECT_EQ(fs::symlink_status(at).type(), before.type());
    if (fs::is_regular_file(fs::symlink_status(at))) {
      EXPECT_EQ(testing::read_file(at), "theirs");
    }
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root_))
      names.push_back(e.path().lexically_relative(root_).string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> kept = {"place", "place/S", "song.rpp"};
    if (std::string_view(c.what) == "folder") kept.insert(kept.begin() + 2, "place/S/inside");
    EXPECT_EQ(names, kept);
    std::error_code ec;
    fs::remove_all(at, ec);
    fs::remove(at, ec);
  }
}

// Leaves the session folder and its claim as a run killed outright leaves them: the folder
// made and half written through the run's own file calls (which the claim records), the lock
// file beside it recording the claim and what was written, and no one holding it.
void leave_as_a_killed_run(const std::string& folder) {
  platform::FolderClaim claim;
  ASSERT_EQ(platform::claim_folder(folder, claim), platform::ClaimResult::Made);
  ASSERT_TRUE(sysutil::make_dirs(folder + "/Audio Files"));
  ASSERT_TRUE(sysutil::write_file(folder + "/Audio Files/half.wav", "half a copy"));
  ::close(claim.lock_fd);  // the process ends: its lock goes, its lock file stays
}

// A killed run's unfinished folder is removed by the next run into it, and only that folder:
// one made in its place (the killed run's moved away or removed, another made under the name,
// or a file or a link put there), one beside a lock file that another user left or that this
// program did not write, is the user's and is refused as any folder that is there already.
TEST_F(Cli, a_killed_runs_claim_removes_only_the_folder_that_run_made) {
  struct Case {
    const char* name;
    std::function<void(const std::string& folder, const std::string& lock)> after;
    const char* what;  // what the refusal calls the entry there; empty: the run converts
  };
  const auto users_folder = [](const std::string& folder) {
    fs::create_directories(folder);
    testing::write_file(folder + "/mine.txt", "the user's");
  };
  const Case cases[] = {
      {"the killed run's own folder", [](const std::string&, const std::string&) {}, ""},
      {"moved away, a folder made in its place",
       [&](const std::string& folder, const std::string&) {
         fs::rename(folder, folder + "-moved");
         users_folder(folder);
       },
       "folder"},
      {"removed, a folder made in its place",
       [&](const std::string& folder, const std::string&) {
         fs::remove_all(folder);
         users_folder(folder);
       },
       "folder"},
      {"moved away, a file put in its place",
       [](const std::string& folder, const std::string&) {
         fs::rename(folder, folder + "-moved");
         testing::write_file(folder, "the user's");
       },
       "file"},
      {"moved away, a link to it put in its place",
       [](const std::string& folder, const std::string&) {
         fs::rename(folder, folder + "-moved");
         fs::create_directory_symlink(folder + "-moved", folder);
       },
       "link"},
      {"a lock file this program did not write",
       [&](const std::string& folder, const std::string& lock) {
         fs::remove_all(folder);
         users_folder(folder);
         testing::write_file(lock, "claimed\n");
       },
       "folder"},
  };
  convert_as(true);
  report_as(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = root_ + "/S";
    const std::string lock = root_ + "/.S.faltrix-lock";
    leave_as_a_killed_run(folder);
    c.after(folder, lock);
    const fs::file_type kind = fs::symlink_status(folder).type();
    Outcome o = run({project_, "-o", folder});
    if (*c.what == '\0') {
      EXPECT_EQ(o.code, 0) << o.out;
      EXPECT_FALSE(fs::exists(folder + "/Audio Files")) << "the killed run's folder is left";
      EXPECT_TRUE(fs::is_regular_file(folder + "/S.ptx"));
      EXPECT_FALSE(fs::exists(lock));
    } else {
      EXPECT_EQ(o.code, 1);
      EXPECT_EQ(o.out, std::string("Not converted: a ") + c.what + " named S is already in " +
                           fs::path(root_).filename().string() +
                           ". A session folder has to be new. Move or rename that " + c.what +
                           ", or choose another place.\n");
      EXPECT_EQ(fs::symlink_status(folder).type(), kind);
      if (kind == fs::file_type::directory) {
        EXPECT_EQ(testing::read_file(folder + "/mine.txt"), "the user's");
      }
      if (fs::exists(folder + "-moved")) {
        EXPECT_EQ(testing::read_file(folder + "-moved/Audio Files/half.wav"), "half a copy");
      }
      EXPECT_TRUE(fs::exists(lock));
    }
    for (const std::string& path : {folder, folder + "-moved", lock}) {
      std::error_code ec;
      fs::remove(path, ec);
      fs::remove_all(path, ec);
    }
  }
}

// A killed run's claim of the older form, which records the folder and none of the files in it
// (what a run of an earlier build left), proves no file: the files in that folder are kept and
// named, and the run ends with 1; an empty folder of such a claim goes, and the run converts. And
// a file the killed run wrote that changed since it wrote it is not its own any more.
TEST_F(Cli, a_killed_run_removes_nothing_it_cannot_prove) {
  convert_as(true);
  report_as(true);
  const std::string folder = root_ + "/S";
  const std::string lock = root_ + "/.S.faltrix-lock";
  const std::string kept =
      "Not converted: a folder named S is already in " + fs::path(root_).filename().string() +
      ", the unfinished folder of a run that was killed, and it holds what that run did not "
      "write: ";
  {
    platform::FolderClaim claim;
    ASSERT_EQ(platform::claim_folder(folder, claim), platform::ClaimResult::Made);
    ::close(claim.lock_fd);
  }
  // The older form: the claim line alone, then files made by other hands.
  const std::string older = testing::read_file(lock);
  ASSERT_EQ(older.find('\n'), older.size() - 1);
  testing::write_file(folder + "/S.ptx", "a session");
  testing::write_file(folder + "/Audio Files/half.wav", "half a copy");
  Outcome o = run({project_, "-o", folder});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, kept + "Audio Files/, S.ptx. Nothing in it was removed. Move those out of it (or "
                          "remove the folder), or choose another place.\n");
  EXPECT_EQ(testing::read_file(folder + "/Audio Files/half.wav"), "half a copy");
  EXPECT_EQ(testing::read_file(lock), older);
  fs::remove_all(folder + "/Audio Files");
  fs::remove(folder + "/S.ptx");
  o = run({project_, "-o", folder});
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_FALSE(fs::exists(lock));
  fs::remove_all(folder);

  // A file the killed run wrote whole, then changed by the user: the same size, written at
  // another time (set apart, as two writes in one tick of the clock bear one time).
  leave_as_a_killed_run(folder);
  testing::write_file(folder + "/Audio Files/half.wav", "half a take");
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/Audio Files/half.wav").c_str(), times, 0), 0);
  o = run({project_, "-o", folder});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, kept + "Audio Files/half.wav. Nothing in it was removed. Move those out of it "
                          "(or remove the folder), or choose another place.\n");
  EXPECT_EQ(testing::read_file(folder + "/Audio Files/half.wav"), "half a take");
}

// A lock file of a killed run of another user names that user's folder, never this user's
// to remove, even where this user may (root).
TEST_F(Cli, another_users_killed_claim_is_left_alone) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  convert_as(true);
  report_as(true);
  const std::string folder = root_ + "/S";
  const std::string lock = root_ + "/.S.faltrix-lock";
  leave_as_a_killed_run(folder);
  for (const std::string& path :
       {folder, folder + "/Audio Files", folder + "/Audio Files/half.wav", lock})
    ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0) << path;
  Outcome o = run({project_, "-o", folder});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("a folder named S is already in"), std::string::npos) << o.out;
  EXPECT_EQ(testing::read_file(folder + "/Audio Files/half.wav"), "half a copy");
  EXPECT_TRUE(fs::exists(lock));
}

TEST_F(Cli, written_session_prints_notes_wrote_and_summary) {
  convert_as(true);
  report_as(true);
  Outcome o = run({project_, "-o", root_ + "/S", "--progress"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "NOTE (track 1 'a'): a note of the run\nWrote: " + root_ + "/S/S.ptx\n");
  EXPECT_EQ(o.err, "summary tracks=4 clips=7 notes=0 fx=1 written=2 needs_look=3\n");
  EXPECT_EQ(report_path_, root_ + "/S/S-quorvel-report.txt");
  EXPECT_EQ(details_path_, root_ + "/S/S-quorvel-details.txt");
  EXPECT_TRUE(fs::is_regular_file(root_ + "/S/S.ptx"));
  EXPECT_TRUE(sysutil::progress_on());
}

TEST_F(Cli, unwritten_report_fails_the_run_and_removes_the_session) {
  convert_as(true);
  report_as(false);
  Outcome o = run({project_, "-o", root_ + "/made/S"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out,
            "NOTE (track 1 'a'): a note of the run\n"
            "Not converted: the conversion report could not be written, so the session folder "
            "was removed\n");
  EXPECT_FALSE(fs::exists(root_ + "/made"));
}

#ifndef _WIN32
// The program entry run in a child process of this one under a file size limit (RLIMIT_FSIZE,
// SIGXFSZ ignored as the program ignores it), its standard output read through a pipe, which
// the limit does not touch.
Outcome run_size_limited(std::vector<std::string> args, const Conversion& conversion,
                         std::uintmax_t limit) {
  Outcome o;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return o;
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit cap {};
    ::getrlimit(RLIMIT_FSIZE, &cap);
    cap.rlim_cur = static_cast<rlim_t>(limit);
    ::setrlimit(RLIMIT_FSIZE, &cap);
    args.insert(args.begin(), "faltrix");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int code = program_main(static_cast<int>(args.size()), argv.data(), conversion);
    std::fflush(stdout);
    ::_exit(code);
  }
  ::close(pipe_fds[1]);
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    o.out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

// The report and the details file, written by the report writer, under a file size limit that
// the session file passes and the one or the other does not (a limit between their sizes, as
// measured in a run without one): the run fails naming the file and why, and leaves nothing
// behind, the claim beside the folder included; in check mode the report is named the same.
TEST_F(Cli, a_report_or_details_file_the_system_refuses_fails_the_run) {
  convert_as(true);
  // A long note goes into the details file alone, which so grows past the report.
  const auto converted = conversion_.read_project;
  conversion_.read_project = [converted](RunRecord& run, std::string& error, std::int32_t& code) {
    const bool ok = converted(run, error, code);
    run.notes.push_back("a line of the details " + std::string(4000, 'd'));
    return ok;
  };
  conversion_.write_report = write_report;
  const std::string folder = root_ + "/made/S";
  Outcome o = run({project_, "-o", folder});
  ASSERT_EQ(o.code, 0) << o.out;
  const std::uintmax_t report = fs::file_size(folder + "/S-quorvel-report.txt");
  const std::uintmax_t details = fs::file_size(folder + "/S-quorvel-details.txt");
  ASSERT_LT(report, details);
  fs::remove_all(root_ + "/made");
  const std::string too_large = " could not be written (the file is larger than this system allows)";
  const struct {
    const char* what;
    std::uintmax_t limit;
    std::string said;
  } cases[] = {
      {"the report", report - 1,
       "Not converted: the conversion report " + folder + "/S-quorvel-report.txt" + too_large +
           ", so the session folder was removed\n"},
      {"the details file", details - 1,
       "Not converted: the details file " + folder + "/S-quorvel-details.txt" + too_large +
           ", so the session folder was removed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    o = run_size_limited({project_, "-o", folder}, conversion_, c.limit);
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(o.out.size() > c.said.size() &&
                o.out.compare(o.out.size() - c.said.size(), c.said.size(), c.said) == 0)
        << o.out;
    EXPECT_FALSE(fs::exists(root_ + "/made"));
  }
  fs::create_directories(root_ + "/tmp");
  ::setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
  o = run_size_limited({project_, "--check", "-o", root_ + "/checked"}, conversion_, 256);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "Not converted: the conversion report " + root_ + "/checked/checked-quorvel-report.txt" +
                       too_large + "\n");
  EXPECT_FALSE(fs::exists(root_ + "/checked"));
  EXPECT_TRUE(fs::is_empty(root_ + "/tmp"));
}
#endif

TEST_F(Cli, exception_is_the_last_error_and_leaves_no_session) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    const char* out;
  };
  const Case cases[] = {
      {"standard exception", [] { throw std::runtime_error("disk on fire"); },
       "\nERROR: disk on fire\n"
       "Not converted: the converter stopped with an error (disk on fire)\n"},
      {"own exception kind", [] { compat::crash("IndexError: list index out of range"); },
       "\nERROR: an exception of an unknown kind\n"
       "Not converted: the converter stopped with an error (an exception of an unknown kind)\n"},
  };
  report_as(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conversion_.read_project = [&c](RunRecord& run, std::string&, std::int32_t&) -> bool {
      fs::create_directories(run.session_folder);
      c.raise();
      return true;
    };
    Outcome o = run({project_, "-o", root_ + "/made/S"});
    EXPECT_EQ(o.code, 70);
    EXPECT_EQ(o.out, c.out);
    EXPECT_FALSE(fs::exists(root_ + "/made"));
  }
}

// The current folder of the process, changed for one test and set back after it.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : was_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(was_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path was_;
};

// The help is answered wherever it stands, even beside an argument that cannot be read or as
// the value of an option; the version only alone, since beside a project or options the line
// asks for a conversion too, which an exit 0 would report as done.
TEST_F(Cli, help_is_answered_wherever_it_stands_and_the_version_alone) {
  convert_as(true);
  report_as(true);
  const Outcome help = run({"--help"});
  ASSERT_EQ(help.code, 0);
  ASSERT_NE(help.out.find("\n  -h, --help             print this text.\n"), std::string::npos)
      << help.out;
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  const std::string version = "faltrix 1.2.1 (build 402)\n";
  const std::string bad = "Could not read the arguments: --frobnicate is not an option of this "
                          "converter (faltrix --help lists them)\n";
  const std::string alone = "Could not read the arguments: --version takes no other argument: "
                            "run  faltrix --version  alone\n";
  const Case cases[] = {
      {{"-h"}, 0, help.out},
      {{"--progress", "-h", "--frobnicate"}, 0, help.out},
      {{"--version"}, 0, version},
      {{"--version", ""}, 0, version},
      {{"--version", "--progress"}, 2, alone},
      {{project_, "-o", root_ + "/out", "--version"}, 2, alone},
      {{"--progress", "--version", "--help"}, 0, help.out},
      {{"--progress", "--help", "--version"}, 0, help.out},
      {{"--frobnicate", "--version"}, 2, bad},
      {{"--frobnicate", "-h"}, 0, help.out},
      {{project_, "-o", root_ + "/out", "--map", "=x", "--help"}, 0, help.out},
      {{project_, "-o", "--help"}, 0, help.out},
      {{project_, "-o", root_ + "/out", "--track-colors", "-h"}, 0, help.out},
  };
  const InFolder in_root(root_);
  for (const Case& c : cases) {
    SCOPED_TRACE(compat::join(c.args, " "));
    report_path_ = "<not called>";
    const Outcome o = run(c.args);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(report_path_, "<not called>");  // nothing was converted
    EXPECT_FALSE(fs::exists(root_ + "/out"));
    EXPECT_FALSE(fs::exists(root_ + "/--help"));
    EXPECT_FALSE(fs::exists(root_ + "/-h"));
  }
}

// A name after -o that begins with '-' reads as an option: it is refused before anything is
// made, and taken as the folder's name when written as a path.
TEST_F(Cli, a_name_after_o_that_begins_with_a_dash_is_refused_unless_written_as_a_path) {
  convert_as(true);
  report_as(true);
  const InFolder in_root(root_);
  for (const char* name : {"--reference", "-out", "-"}) {
    SCOPED_TRACE(name);
    const Outcome o = run({project_, "-o", name});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, std::string("Could not read the arguments: -o needs a file name, not ") + name +
                         ", which reads as an option (a folder of that name is written ./" + name +
                         ")\n");
    EXPECT_EQ(report_path_, "<not called>");
    EXPECT_FALSE(fs::exists(root_ + "/" + name));
    EXPECT_TRUE(seen_.session_folder.empty());
  }
  const Outcome o = run({project_, "-o", "./-out"});
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(seen_.session_folder, root_ + "/-out");
  EXPECT_TRUE(fs::is_regular_file(root_ + "/-out/-out.ptx"));
}

TEST_F(Cli, check_runs_in_a_private_folder_and_writes_only_the_report) {
  fs::create_directories(root_ + "/tmp");
  ::setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
  fs::create_directories(root_ + "/out");  // an existing output folder is accepted
  std::string work;
  unsigned mode = 0;
  conversion_.read_project = [&](RunRecord& run, std::string&, std::int32_t&) {
    seen_ = run;
    work = fs::path(run.session_folder).parent_path().string();
    struct stat st {};
    if (::stat(work.c_str(), &st) == 0) mode = st.st_mode & 07777;
    fs::create_directories(run.session_folder + "/Audio Files");
    testing::write_file(run.session_folder + "/out.ptx", "session");
    run.notes.push_back("NOTE (track 1 'a'): not printed in check mode");
    return true;
  };
  report_as(true);
  Outcome o = run({"--check", project_, "-o", root_ + "/out"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "Checked: " + project_ + "\n");
  EXPECT_TRUE(seen_.check);
  EXPECT_EQ(seen_.session_name, "out");
  EXPECT_EQ(fs::path(seen_.session_folder).filename(), "out");
  EXPECT_EQ(fs::path(work).parent_path(), root_ + "/tmp");
  EXPECT_EQ(fs::path(work).filename().string().rfind("faltrix-check-", 0), 0u) << work;
  EXPECT_EQ(mode, 0700u);
  EXPECT_TRUE(fs::is_empty(root_ + "/tmp"));
  EXPECT_EQ(report_path_, root_ + "/out/out-quorvel-report.txt");
  EXPECT_EQ(details_path_, "");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(root_ + "/out")) left.push_back(e.path().string());
  EXPECT_EQ(left, (std::vector<std::string>{root_ + "/out/out-quorvel-report.txt"}));
}

TEST_F(Cli, check_folder_base_is_the_first_variable_set_else_the_system_folder) {
  for (const char* d : {"/a", "/b", "/c"}) fs::create_directories(root_ + d);
  conversion_.read_project = [this](RunRecord& run, std::string& error, std::int32_t&) {
    seen_ = run;
    error = "failed";
    return false;
  };
  report_as(true);
  auto base_of_run = [this] {
    run({project_, "-o", root_ + "/out", "--check"});
    return fs::path(seen_.session_folder).parent_path().parent_path().string();
  };
  ::setenv("TEMP", (root_ + "/a").c_str(), 1);
  ::setenv("TMP", (root_ + "/b").c_str(), 1);
  ::setenv("TMPDIR", (root_ + "/c").c_str(), 1);
  EXPECT_EQ(base_of_run(), root_ + "/a");
  ::setenv("TEMP", "", 1);  // set but empty counts as not set
  EXPECT_EQ(base_of_run(), root_ + "/b");
  ::unsetenv("TMP");
  EXPECT_EQ(base_of_run(), root_ + "/c");
  ::unsetenv("TEMP");
  ::unsetenv("TMPDIR");
  std::string system = platform::system_temp_folder();
  while (system.size() > 1 && system.back() == '/') system.pop_back();
  EXPECT_EQ(base_of_run(), system);
  EXPECT_FALSE(fs::exists(seen_.session_folder));
  EXPECT_FALSE(fs::exists(fs::path(seen_.session_folder).parent_path()));
}

TEST_F(Cli, failed_check_prints_notes_and_leaves_nothing) {
  fs::create_directories(root_ + "/tmp");
  ::setenv("TMP", (root_ + "/tmp").c_str(), 1);
  convert_as(false, 70);
  report_as(true);
  Outcome o = run({project_, "--check", "-o", root_ + "/new/out"});
  EXPECT_EQ(o.code, 70);
  EXPECT_EQ(o.out,
            "NOTE (track 1 'a'): a note of the run\n"
            "Not converted: the stand-in conversion failed\n");
  EXPECT_EQ(report_path_, "<not called>");
  EXPECT_TRUE(fs::is_empty(root_ + "/tmp"));
  EXPECT_FALSE(fs::exists(root_ + "/new"));
}

TEST_F(Cli, unwritten_check_report_takes_back_the_folders_made_for_it) {
  fs::create_directories(root_ + "/tmp");
  ::setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
  fs::create_directories(root_ + "/existing");
  convert_as(true);
  report_as(false);
  Outcome o = run({project_, "--check", "-o", root_ + "/new/er/out"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out,
            "Not converted: the report could not be written into " + root_ + "/new/er/out\n");
  EXPECT_FALSE(fs::exists(root_ + "/new"));
  // An output folder that was there before stays, whatever the report writer left in it.
  o = run({project_, "--check", "-o", root_ + "/existing"});
  EXPECT_EQ(o.code, 1);
  EXPECT_TRUE(fs::is_directory(root_ + "/existing"));
  EXPECT_TRUE(fs::is_empty(root_ + "/tmp"));
}

TEST_F(Cli, exception_in_check_mode_removes_the_temporary_folder) {
  fs::create_directories(root_ + "/tmp");
  ::setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
  conversion_.read_project = [](RunRecord& run, std::string&, std::int32_t&) -> bool {
    fs::create_directories(run.session_folder);
    throw std::runtime_error("boom");
  };
  report_as(true);
  Outcome o = run({project_, "--check", "-o", root_ + "/out"});
  EXPECT_EQ(o.code, 70);
  EXPECT_TRUE(fs::is_empty(root_ + "/tmp"));
  EXPECT_FALSE(fs::exists(root_ + "/out"));
}

TEST_F(Cli, program_folder_is_the_running_program_files_folder) {
  run({"--version"});
  EXPECT_EQ(program_folder(), fs::canonical("/proc/self/exe").parent_path().string());
}

}  // namespace
}  // namespace korrin
