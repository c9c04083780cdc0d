// A folder's drive root and folder names, with and without the path hooks.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ptx_drivepath.h"
#include "ptx_sysutil.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using testing::failure_of;
using Parts = std::vector<std::string>;

std::string as_given(std::string_view path) { return std::string(path); }
Parts mac_volume(std::string_view) { return {"Macintosh HD", "Users", "me"}; }

// Clears the hooks when a test ends, whatever it installed.
struct Hooks {
  ~Hooks() {
    set_abs_path_hook(nullptr);
    set_drive_parts_hook(nullptr);
  }
};

TEST(drivepath, drive_path_parts) {
  Hooks hooks;
  set_abs_path_hook(as_given);
  struct Case {
    const char* path;
    Parts parts;
  };
  const Case cases[] = {
      {"D:\\Projects\\Song", {"d:\\", "Projects", "Song"}},
      {"d:/Projects//Song/", {"d:\\", "Projects", "Song"}},
      {"C:\\", {"c:\\"}},
      {"e:\\Caf\xc3\xa9", {"e:\\", "Caf\xc3\xa9"}},
      {"1:\\x", {"1:\\", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(drive_path_parts(c.path), c.parts);
  }
  EXPECT_EQ(failure_of([] { drive_path_parts("C:"); }), "Refuse: 'C:' is not a folder on a lettered drive");
  EXPECT_EQ(failure_of([] { drive_path_parts("\\\\server\\share"); }),
            "Refuse: '\\\\\\\\server\\\\share' is not a folder on a lettered drive");
  EXPECT_EQ(failure_of([] { drive_path_parts("\xc3\xa9:\\x"); }),
            "Crash: UnicodeEncodeError: 'ascii' codec can't encode character");
}

TEST(drivepath, hooks_decide_the_form) {
  Hooks hooks;
  // No hook: a path is taken as it stands, rooted at "/": never a drive.
  EXPECT_EQ(failure_of([] { drive_path_parts("D:\\Song"); }),
            "Refuse: 'D:\\\\Song' is not a folder on a lettered drive");
  // The absolute-path hook of a run on this machine: a folder here has no drive letter.
  set_abs_path_hook(sysutil::abs_path);
  EXPECT_EQ(failure_of([] { drive_path_parts("/tmp/Song"); }),
            "Refuse: '/tmp/Song' is not a folder on a lettered drive");
  // The drive-parts hook answers in place of the drive form.
  set_drive_parts_hook(mac_volume);
  EXPECT_EQ(drive_path_parts("/Users/me"), (Parts{"Macintosh HD", "Users", "me"}));
}

}  // namespace
}  // namespace korrin
