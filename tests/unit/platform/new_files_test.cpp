// The reverse converter's file calls, on the system's own files (built for Windows too, where
// they run under Wine): new files only, appends with their header, small reads of regular files,
// cuts, the entry tests and the file replaced whole. The files lie in a folder whose name holds
// letters outside ASCII and outside the Basic Multilingual Plane.
#include "platform/new_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/native_path.h"
#include "runtime/ptx_sysutil.h"
#include "support/support.h"
#include "platform/files.h"

#ifndef _WIN32  // links and modes are POSIX's
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace korrin {
namespace {

class NewFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::native_join(root_.path().string(), "St\xC3\xBC" "dio \xF0\x9D\x84\x9E");
    ASSERT_TRUE(sysutil::make_dirs(folder_));
  }
  std::string at(const std::string& name) const { return platform::native_join(folder_, name); }
  std::string contents(const std::string& path) const {
    std::string text;
    return sysutil::read_file(path, text) ? text : "<none>";
  }

  testing::TempDir root_;
  std::string folder_;
};

TEST_F(NewFiles, NewFilesNeverReplaceWhatIsThere) {
  EXPECT_EQ(platform::write_new_file(at("a.txt"), "first", false), 1);
  EXPECT_EQ(platform::write_new_file(at("a.txt"), "second", false), 0);
  EXPECT_EQ(contents(at("a.txt")), "first");
  EXPECT_EQ(platform::write_new_file(at("missing") + "/b.txt", "x", true), -1);
  EXPECT_FALSE(platform::entry_exists(at("missing")));
}

TEST_F(NewFiles, AppendsPutTheHeaderOnlyIntoANewOrEmptyFile) {
  EXPECT_TRUE(platform::append_to_file(at("index.tsv"), "head\n", "one\n"));
  EXPECT_TRUE(platform::append_to_file(at("index.tsv"), "head\n", "two\n"));
  EXPECT_EQ(contents(at("index.tsv")), "head\none\ntwo\n");  // binary: "\n" on every system
  ASSERT_TRUE(sysutil::write_file(at("empty.tsv"), ""));
  EXPECT_TRUE(platform::append_to_file(at("empty.tsv"), "head\n", "one\n"));
  EXPECT_EQ(contents(at("empty.tsv")), "head\none\n");
  EXPECT_FALSE(platform::append_to_file(folder_, "head\n", "one\n"));
}

TEST_F(NewFiles, SmallReadsTakeRegularFilesUpToTheLimit) {
  ASSERT_TRUE(sysutil::write_file(at("five"), "abcde"));
  struct Case {
    const char* what;
    std::string path;
    std::uint64_t limit;
    bool opened;
    std::string text;
  } cases[] = {
      {"at the limit", at("five"), 5, true, "abcde"},
      {"past the limit", at("five"), 4, false, ""},
      {"missing", at("none"), 5, false, ""},
      {"a folder", folder_, 5, false, ""},
  };
  for (const Case& c : cases) {
    bool opened = !c.opened;
    EXPECT_EQ(platform::read_small_file(c.path, c.limit, opened), c.text) << c.what;
    EXPECT_EQ(opened, c.opened) << c.what;
  }
}

TEST_F(NewFiles, CutsAndEntryTests) {
  ASSERT_TRUE(sysutil::write_file(at("five"), "abcde"));
  EXPECT_TRUE(platform::truncate_file(at("five"), 2));
  EXPECT_EQ(contents(at("five")), "ab");
  EXPECT_FALSE(platform::truncate_file(folder_, 0));
  EXPECT_FALSE(platform::truncate_file(at("none"), 0));
  struct Case {
    std::string path;
    bool exists, regular, plain;
  } cases[] = {{at("five"), true, true, true}, {folder_, true, false, false}, {at("none"), false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(platform::entry_exists(c.path), c.exists) << c.path;
    EXPECT_EQ(platform::is_regular_file(c.path), c.regular) << c.path;
    EXPECT_EQ(platform::is_plain_file(c.path), c.plain) << c.path;
  }
  std::FILE* f = platform::open_file(at("five"), "rb");
  ASSERT_NE(f, nullptr);
  char two[3] = {};
  EXPECT_EQ(std::fread(two, 1, 2, f), 2u);
  std::fclose(f);
  EXPECT_STREQ(two, "ab");
  EXPECT_EQ(platform::open_file(at("none"), "rb"), nullptr);
}

TEST_F(NewFiles, AReplacedFileIsWholeOrUntouched) {
  ASSERT_TRUE(sysutil::write_file(at("Song.rpp"), "old"));
  {
    platform::ReplacingFile file;
    ASSERT_TRUE(file.open(at("Song.rpp")));
    EXPECT_TRUE(file.commit("new text"));
  }
  EXPECT_EQ(contents(at("Song.rpp")), "new text");
  {
    platform::ReplacingFile file;
    ASSERT_TRUE(file.open(at("Song.rpp")));
  }  // never committed: the private file goes, the target stays
  EXPECT_EQ(contents(at("Song.rpp")), "new text");
  std::vector<std::string> names;
  ASSERT_TRUE(sysutil::list_dir(folder_, names));
  EXPECT_EQ(names, std::vector<std::string>{"Song.rpp"});
  platform::ReplacingFile folder;
  EXPECT_FALSE(folder.open(folder_));
}

// A killed run's private files (a regular file of the target's naming that no run holds, this
// user's, holding the mark it was made with and nothing else) go; what a running write still
// holds stays, and so does whatever else bears such a name (a file without the mark, or with
// more than the mark, a folder, a name past those a run takes). Each suffix names its own files.
TEST_F(NewFiles, StalePrivateFilesGoAndHeldOnesStay) {
  const std::string song = at("Song.rpp");
  const std::string mark(platform::kPrivateFileMark);
  ASSERT_TRUE(sysutil::write_file(song + ".wtmp", mark));
  ASSERT_TRUE(sysutil::write_file(song + ".wtmp5", mark));
  ASSERT_TRUE(sysutil::write_file(song + ".wtmp6", "stale, without the mark"));
  ASSERT_TRUE(sysutil::write_file(song + ".wtmp7", ""));
  ASSERT_TRUE(sysutil::write_file(song + ".wtmp8", mark + "and a text after it"));
  ASSERT_TRUE(sysutil::write_file(song + ".wtmp100", mark));  // beyond the names a run takes
  ASSERT_TRUE(sysutil::write_file(song + ".vtmp", mark));
  ASSERT_TRUE(sysutil::make_dirs(song + ".wtmp3"));
  platform::ReplacingFile held;  // a write in progress, of this process or another
  ASSERT_TRUE(held.open(at("Live.rpp")));
  ASSERT_TRUE(sysutil::exists(at("Live.rpp.wtmp")));

  platform::remove_stale_private_files(song, ".wtmp");
  platform::remove_stale_private_files(at("Live.rpp"), ".wtmp");
  std::vector<std::string> names;
  ASSERT_TRUE(sysutil::list_dir(folder_, names));
  EXPECT_EQ(names, (std::vector<std::string>{"Live.rpp.wtmp", "Song.rpp.vtmp", "Song.rpp.wtmp100", "Song.rpp.wtmp3",
                                             "Song.rpp.wtmp6", "Song.rpp.wtmp7", "Song.rpp.wtmp8"}));
  EXPECT_EQ(contents(song + ".wtmp6"), "stale, without the mark");
  platform::remove_stale_private_files(song, ".vtmp");
  EXPECT_FALSE(sysutil::exists(song + ".vtmp"));

  // The held file is whole and takes its name; a write of its own suffix beside it.
  EXPECT_TRUE(held.commit("live"));
  EXPECT_EQ(contents(at("Live.rpp")), "live");
  {
    platform::ReplacingFile patch(".xtmp");
    ASSERT_TRUE(patch.open(at("Live.rpp")));
    EXPECT_TRUE(sysutil::exists(at("Live.rpp.xtmp")));
    EXPECT_TRUE(patch.commit("patched"));
  }
  EXPECT_EQ(contents(at("Live.rpp")), "patched");
  EXPECT_FALSE(sysutil::exists(at("Live.rpp.xtmp")));
}

// Each failure gives its cause: the folder that is not there, a folder at the target's name, a
// file that does not open for reading.
TEST_F(NewFiles, FailuresGiveTheirCause) {
  platform::ReplacingFile nowhere;
  EXPECT_FALSE(nowhere.open(at("missing") + "/x.rpp"));
  EXPECT_EQ(nowhere.error(), ENOENT);
  platform::ReplacingFile folder;
  EXPECT_FALSE(folder.open(folder_));
  EXPECT_EQ(folder.error(), EISDIR);
  ASSERT_TRUE(sysutil::write_file(at("five"), "abcde"));
  EXPECT_EQ(platform::open_error(at("five")), 0);
  EXPECT_EQ(platform::open_error(at("none")), ENOENT);
  EXPECT_EQ(platform::open_error(folder_), 0);  // no file to open: never opened
}

#ifndef _WIN32  // links and modes are POSIX's
// A link of the private files' naming is neither followed nor removed.
TEST_F(NewFiles, LinksOfThePrivateNamingStay) {
  ASSERT_TRUE(sysutil::write_file(at("outside"), "keep"));
  ASSERT_EQ(::symlink(at("outside").c_str(), at("Song.rpp.wtmp").c_str()), 0);
  platform::remove_stale_private_files(at("Song.rpp"), ".wtmp");
  platform::ReplacingFile file;
  ASSERT_TRUE(file.open(at("Song.rpp")));
  EXPECT_TRUE(file.commit("the project"));
  EXPECT_EQ(contents(at("outside")), "keep");
  struct stat st {};
  EXPECT_EQ(::lstat(at("Song.rpp.wtmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(contents(at("Song.rpp")), "the project");
}

// A file written whole replaces only a regular file: a link under the target's name, there when
// the file is made or put there while it is written, is left as it is (and the file it leads to),
// and a pipe is never opened; each says why. The name tests answer the same.
TEST_F(NewFiles, OnlyARegularFileIsReplaced) {
  ASSERT_TRUE(sysutil::write_file(at("outside"), "keep"));
  ASSERT_EQ(::symlink(at("outside").c_str(), at("Song.rpp").c_str()), 0);
  {
    platform::ReplacingFile file;
    ASSERT_TRUE(file.open(at("Song.rpp")));
    EXPECT_FALSE(file.commit("the project"));
    EXPECT_EQ(file.error(), ELOOP);
  }
  {
    platform::ReplacingFile file;
    ASSERT_TRUE(file.open(at("Late.rpp")));
    ASSERT_EQ(::symlink(at("outside").c_str(), at("Late.rpp").c_str()), 0);
    EXPECT_FALSE(file.commit("the project"));
    EXPECT_EQ(file.error(), ELOOP);
  }
  ASSERT_EQ(::mkfifo(at("pipe.rpp").c_str(), 0600), 0);
  platform::ReplacingFile pipe;
  EXPECT_FALSE(pipe.open(at("pipe.rpp")));
  EXPECT_EQ(pipe.error(), EINVAL);
  EXPECT_EQ(contents(at("outside")), "keep");
  std::vector<std::string> names;
  ASSERT_TRUE(sysutil::list_dir(folder_, names));
  EXPECT_EQ(names, (std::vector<std::string>{"Late.rpp", "Song.rpp", "outside", "pipe.rpp"}));
  struct Case {
    std::string path;
    int why;
  } cases[] = {{at("outside"), 0}, {at("none"), 0}, {at("Song.rpp"), ELOOP}, {at("pipe.rpp"), EINVAL}, {folder_, EISDIR}};
  for (const Case& c : cases) {
    EXPECT_EQ(platform::replace_error(c.path), c.why) << c.path;
    EXPECT_EQ(platform::standard_stream_of(c.path), 0) << c.path;
  }
}

// The hold is the writing process's: while it runs its private file stays, and once it is killed
// (no cleanup of its own runs) the next removal of stale files takes it.
TEST_F(NewFiles, APrivateFileOfAKilledProcessGoes) {
  const std::string target = at("Song.rpp");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    platform::ReplacingFile file;
    const char said = file.open(target) ? 'y' : 'n';
    if (::write(ready[1], &said, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char said = 0;
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(said, 'y');
  platform::remove_stale_private_files(target, ".wtmp");
  EXPECT_TRUE(sysutil::exists(target + ".wtmp")) << "held by a process that runs";
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(sysutil::exists(target + ".wtmp")) << "a killed run leaves its private file";
  platform::remove_stale_private_files(target, ".wtmp");
  EXPECT_FALSE(sysutil::exists(target + ".wtmp"));
}

// A file this user may not read gives EACCES, not "no such file" (root reads every file: the
// check is made where the test does not run as root).
TEST_F(NewFiles, AFileThisUserMayNotReadIsNoMissingOne) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ASSERT_TRUE(sysutil::write_file(at("locked"), "x"));
  ASSERT_EQ(::chmod(at("locked").c_str(), 0), 0);
  EXPECT_EQ(platform::open_error(at("locked")), EACCES);
  ::chmod(at("locked").c_str(), 0600);
}

TEST_F(NewFiles, LinksAreNeverFollowedAndPrivateFilesAreTheOwners) {
  ASSERT_TRUE(sysutil::write_file(at("outside"), "keep"));
  ASSERT_EQ(::symlink(at("outside").c_str(), at("link").c_str()), 0);
  ASSERT_EQ(::symlink(at("nowhere").c_str(), at("dangling").c_str()), 0);
  EXPECT_EQ(platform::write_new_file(at("link"), "x", false), 0);
  EXPECT_FALSE(platform::append_to_file(at("link"), "", "x"));
  bool opened = true;
  EXPECT_EQ(platform::read_small_file(at("link"), 100, opened), "");
  EXPECT_FALSE(opened);
  EXPECT_EQ(contents(at("outside")), "keep");
  EXPECT_TRUE(platform::is_regular_file(at("link")));
  EXPECT_FALSE(platform::is_plain_file(at("link")));
  EXPECT_TRUE(platform::entry_exists(at("dangling")));
  EXPECT_EQ(platform::write_new_file(at("private"), "x", true), 1);
  struct stat st {};
  ASSERT_EQ(::stat(at("private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}
#endif

}  // namespace
}  // namespace korrin
