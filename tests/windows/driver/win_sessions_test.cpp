// End to end: the sessions faltrix.exe wrote under Windows against the Linux build's sessions of
// the same projects (both made by scripts/test --windows into KORRIN_WIN_E2E). The two trees
// must have the same blocks in the same order; a raw run may differ only inside the blocks that
// hold paths, because the two systems name a folder differently (a Windows drive, a Mac
// volume). The report must read the same with the paths taken out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_ptxtree.h"
#include "support/win_support.h"
#include "platform/files.h"

namespace korrin {
namespace {

// The blocks (by content id) whose bytes may differ, and why: they name paths, which the two
// systems spell differently (a Windows drive "z:\\", a Mac volume "Macintosh HD"), or hold what
// is made from the paths or moves with their lengths.
const std::map<std::int32_t, const char*> kPathBlocks = {
    {0x200b, "an audio track's folder"},
    {0x2067, "the save history's folders"},
    {0x204b, "the bounce folder"},
    {0x1028, "the I/O settings file's folders, named the platform's way"},
    {0x103a, "the audio file list's locations"},
    {0x0f3c, "the volume the audio files lie on"},
    {0x0002, "the offsets of the blocks after the paths, which move with the paths' lengths"},
    {0x1001, "an audio file's id, derived from the copy's path"},
    {0x2106, "an audio file's GUIDs, derived from the copy's path, and the copy's creation time"},
    {0x2628, "a clip's GUID, derived from its file's path"},
    {0x2629, "a clip's GUID, derived from its file's path"},
    {0x261b, "a clip list entry's GUID, derived from its file's path"},
};

struct Walk {
  std::string shape_error;                 // the first place the trees' shapes part
  std::map<std::int32_t, int> differing;   // innermost block with a differing raw run
  std::map<std::int32_t, std::string> first;  // the first difference in each such block
};

// Where two runs part, with some bytes of each from there, for the failure message.
std::string parting(const Bytes& x, const Bytes& y) {
  std::size_t at = 0;
  while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
  const std::size_t from = at < 8 ? 0 : at - 8;
  return "at " + std::to_string(at) + " of " + std::to_string(x.size()) + "/" +
         std::to_string(y.size()) + ": " + compat::repr_str(x.substr(from, 48)) + " against " +
         compat::repr_str(y.substr(from, 48));
}

void compare(const Parts& a, const Parts& b, std::int32_t block, const std::string& where, Walk& w) {
  if (!w.shape_error.empty()) return;
  if (a.size() != b.size()) {
    w.shape_error = where + ": " + std::to_string(a.size()) + " against " + std::to_string(b.size()) + " parts";
    return;
  }
  for (std::size_t i = 0; i < a.size() && w.shape_error.empty(); ++i) {
    const Node& x = *a[i];
    const Node& y = *b[i];
    const std::string here = where + "/" + std::to_string(i);
    if (x.kind != y.kind || x.btype != y.btype || x.ctype != y.ctype) {
      w.shape_error = here + ": block " + compat::format("%04lx/%04lx", x.btype, x.ctype & 0xffff) +
                      " against " + compat::format("%04lx/%04lx", y.btype, y.ctype & 0xffff);
      return;
    }
    if (x.is_block()) compare(x.parts, y.parts, x.ctype, here, w);
    else if (x.data != y.data && w.differing[block]++ == 0) w.first[block] = parting(x.data, y.data);
  }
}

bool load(const std::string& path, Tree& tree, std::string& reason) {
  Bytes in, plain;
  if (!sysutil::read_file(path, in)) {
    reason = "cannot read " + path;
    return false;
  }
  return ptxtree::unscramble(in, plain, reason) && tree.parse(plain, reason);
}

// The report's lines with every path of the run taken out: the project's and the session's
// folders in either system's spelling, and any separator turned into '/'.
std::vector<std::string> report_lines(const std::string& path, const std::vector<std::string>& roots) {
  Bytes text;
  EXPECT_TRUE(sysutil::read_file(path, text)) << path;
  for (const std::string& root : roots) {
    for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at))
      text.replace(at, root.size(), "<run>");
  }
  for (char& c : text)
    if (c == '\\') c = '/';
  return wintest::text_lines(text);
}

TEST(win_sessions, the_windows_sessions_are_the_linux_ones_but_for_paths) {
  const std::string e2e_linux = wintest::e2e_linux_dir();
  if (e2e_linux.empty()) GTEST_SKIP() << "no sessions made (scripts/test --windows makes them)";
  const std::string e2e = wintest::from_linux(e2e_linux);
  std::vector<std::string> runs;
  ASSERT_TRUE(sysutil::list_dir(e2e + "\\windows", runs));
  std::size_t sessions = 0;
  for (const std::string& run : runs) sessions += sysutil::is_dir(e2e + "\\windows\\" + run);
  // The demo, and the two projects with media of the fixtures where the script found them.
  ASSERT_EQ(sessions, wintest::e2e_count("KORRIN_WIN_E2E_SESSIONS", 3));
  for (const std::string& run : runs) {
    if (!sysutil::is_dir(e2e + "\\windows\\" + run)) continue;  // a run's console output
    SCOPED_TRACE(run);
    const std::string lin = e2e + "\\linux\\" + run + "\\" + run + ".ptx";
    const std::string win = e2e + "\\windows\\" + run + "\\" + run + ".ptx";
    Tree a, b;
    std::string reason;
    ASSERT_TRUE(load(lin, a, reason)) << reason;
    ASSERT_TRUE(load(win, b, reason)) << reason;
    EXPECT_EQ(a.header, b.header);
    Walk w;
    compare(a.parts, b.parts, 0, "", w);
    EXPECT_EQ(w.shape_error, "");
    for (const auto& [block, count] : w.differing) {
      const auto named = kPathBlocks.find(block);
      EXPECT_NE(named, kPathBlocks.end())
          << count << " raw run(s) of block " << compat::format("%04lx", block & 0xffff)
          << " differ, a block that holds no path; the first " << w.first[block];
      if (named != kPathBlocks.end())
        std::printf("%s: %d raw run(s) of block %04x differ: %s\n", run.c_str(), count,
                    static_cast<unsigned>(block & 0xffff), named->second);
    }
    // Every copy in Audio Files is the same file.
    std::vector<std::string> copies, others;
    ASSERT_TRUE(sysutil::list_dir(e2e + "\\windows\\" + run + "\\Audio Files", copies));
    ASSERT_TRUE(sysutil::list_dir(e2e + "\\linux\\" + run + "\\Audio Files", others));
    EXPECT_EQ(copies, others);
    for (const std::string& name : copies) {
      Bytes x, y;
      EXPECT_TRUE(sysutil::read_file(e2e + "\\windows\\" + run + "\\Audio Files\\" + name, x));
      EXPECT_TRUE(sysutil::read_file(e2e + "\\linux\\" + run + "\\Audio Files\\" + name, y));
      if (x == y) continue;
      // A copy decoded to floats (Ogg Vorbis) may differ in the last bits of its samples: the
      // decoder's tables come from the C library's sine and cosine, which round differently on
      // the two systems. Its header must be the same, its samples within 2^-20 of full scale.
      const std::size_t data = x.find("data");
      ASSERT_EQ(x.size(), y.size()) << name;
      ASSERT_NE(data, std::string::npos) << name;
      ASSERT_EQ(x.substr(0, data + 8), y.substr(0, data + 8)) << name << ": the headers differ";
      ASSERT_EQ(compat::unhex("0300"), x.substr(20, 2)) << name << " differs and holds no floats";
      float worst = 0;
      for (std::size_t at = data + 8; at + 4 <= x.size(); at += 4) {
        float a = 0, b = 0;
        std::memcpy(&a, x.data() + at, 4);
        std::memcpy(&b, y.data() + at, 4);
        worst = std::max(worst, std::fabs(a - b));
      }
      EXPECT_LE(worst, 1.0f / 1048576) << name;
      std::printf("%s: %s differs in its samples' last bits, at most %g\n", run.c_str(),
                  name.c_str(), static_cast<double>(worst));
    }
    // The report, paths taken out.
    // The two session folders first (each program wrote its own), then the run's folder.
    const std::string win_folder = e2e + "\\windows\\" + run;
    const std::string lin_folder = e2e_linux + "/linux/" + run;
    const std::vector<std::string> roots = {win_folder, compat::lower_ascii(win_folder), lin_folder,
                                            e2e, compat::lower_ascii(e2e), e2e_linux};
    const auto win_lines =
        report_lines(e2e + "\\windows\\" + run + "\\" + run + "-quorvel-report.txt", roots);
    const auto lin_lines =
        report_lines(e2e + "\\linux\\" + run + "\\" + run + "-quorvel-report.txt", roots);
    EXPECT_EQ(win_lines.size(), lin_lines.size());
    for (std::size_t i = 0; i < win_lines.size() && i < lin_lines.size(); ++i)
      EXPECT_EQ(win_lines[i], lin_lines[i]) << "report line " << i + 1;
  }
}

}  // namespace
}  // namespace korrin
