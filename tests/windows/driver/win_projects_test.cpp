// End to end: the REAPER projects morvent.exe wrote under Windows against the Linux build's
// projects of the same sessions (both made by scripts/test --windows into KORRIN_WIN_E2E, in
// rev/windows and rev/linux, from copies of two fixture sessions in rev/sessions). The projects
// must be equal line by line, but for the lines that hold paths, which the two systems spell
// differently: each such line is named here by its first word, and is the Linux line with the
// sessions folder in its Windows form ("/work/x" against "Z:\work\x") and every separator after it
// a '\', as a Windows REAPER writes its paths ("Z:\work\x\Audio Files\a.wav"). Those are the
// only bytes that differ.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "runtime/ptx_sysutil.h"
#include "support/win_support.h"
#include "platform/files.h"

namespace korrin {
namespace {

// The project lines that may hold a path, by their first word: a media file's path.
const std::set<std::string> kPathLines = {"FILE"};

std::vector<std::string> lines_of(const std::string& path) {
  std::string text;
  EXPECT_TRUE(sysutil::read_file(path, text)) << path;
  return wintest::text_lines(text);
}

std::string first_word(const std::string& line) {
  const std::size_t from = line.find_first_not_of(' ');
  if (from == std::string::npos) return "";
  const std::size_t to = line.find(' ', from);
  return line.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The Linux line as morvent.exe writes it: the sessions folder in its Windows form, and the
// separators of the path after it '\\'.
std::string as_windows(std::string line, const std::string& linux_folder, const std::string& windows_folder) {
  const std::size_t at = line.find(linux_folder);
  if (at == std::string::npos) return line;
  line.replace(at, linux_folder.size(), windows_folder);
  for (std::size_t i = at + windows_folder.size(); i < line.size(); ++i)
    if (line[i] == '/') line[i] = '\\';
  return line;
}

TEST(win_projects, the_windows_projects_are_the_linux_ones_but_for_paths) {
  const std::string e2e_linux = wintest::e2e_linux_dir();
  if (e2e_linux.empty()) GTEST_SKIP() << "no projects made (scripts/test --windows makes them)";
  // The two sessions of the fixtures, where the script found them.
  const std::size_t expected = wintest::e2e_count("KORRIN_WIN_E2E_PROJECTS", 2);
  if (expected == 0) GTEST_SKIP() << "no fixture sessions were found (scripts/test --windows names the folder)";
  const std::string e2e = wintest::from_linux(e2e_linux);
  const std::string lin_sessions = e2e_linux + "/rev/sessions";
  const std::string win_sessions = e2e + "\\rev\\sessions";
  std::vector<std::string> names;
  ASSERT_TRUE(sysutil::list_dir(e2e + "\\rev\\windows", names));
  std::size_t projects = 0;
  for (const std::string& name : names) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".rpp") continue;  // console output
    ++projects;
    SCOPED_TRACE(name);
    const auto win = lines_of(e2e + "\\rev\\windows\\" + name);
    const auto lin = lines_of(e2e + "\\rev\\linux\\" + name);
    ASSERT_EQ(win.size(), lin.size());
    int path_lines = 0;
    for (std::size_t i = 0; i < win.size(); ++i) {
      if (win[i] == lin[i]) continue;
      EXPECT_EQ(first_word(win[i]), first_word(lin[i])) << "line " << i + 1;
      EXPECT_TRUE(kPathLines.count(first_word(win[i])) != 0)
          << "line " << i + 1 << " differs and holds no path: " << win[i] << " against " << lin[i];
      EXPECT_EQ(win[i], as_windows(lin[i], lin_sessions, win_sessions)) << "line " << i + 1;
      EXPECT_EQ(win[i].find('/'), std::string::npos) << "line " << i + 1 << ": " << win[i];
      ++path_lines;
    }
    EXPECT_GT(path_lines, 0) << "the media files' FILE lines";
    std::printf("%s: %d line(s) differ, each a path\n", name.c_str(), path_lines);
  }
  EXPECT_EQ(projects, expected) << "the sessions the script made projects of";
}

}  // namespace
}  // namespace korrin
