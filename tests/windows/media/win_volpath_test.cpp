// Where a session names a file, with the Windows machine on real files: drive letters, the
// volume label and serial Windows gives, names in the disk's own letter case, names outside
// the Basic Multilingual Plane, offline files and network paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/ptx_audioprobe.h"
#include "media/ptx_volpath.h"
#include "platform/system_machine.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "support/audio_place.h"
#include "support/failure.h"
#include "support/win_support.h"
#include "platform/files.h"

namespace korrin {
namespace {

using wintest::TempDir;
using Names = std::vector<std::string>;
using testing::failure_of;
using testing::located;
using testing::located_offline;
using testing::tiny_wav;

const std::string kGuitar = "\xF0\x9F\x8E\xB8";

// The folders of a path below its drive root, as the disk spells them.
std::string folders_of(const std::string& path) {
  Names parts;
  std::string part;
  for (char c : path.substr(3)) {
    if (c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return compat::join(parts, "/");
}

TEST(win_volpath, files_on_a_lettered_drive) {
  if (!wintest::script_volumes()) GTEST_SKIP() << "the drives are not the test script's";
  WinMachine m;
  TempDir tmp;
  ASSERT_EQ(tmp.path().substr(0, 3), "C:\\") << "the temporary folder is on C:";
  ASSERT_TRUE(m.make_dirs(tmp / "Audio"));
  ASSERT_TRUE(sysutil::write_file(tmp / "Audio\\Take.wav", tiny_wav()));
  ASSERT_TRUE(sysutil::write_file(tmp / ("Audio\\riff " + kGuitar + ".wav"), tiny_wav()));
  const std::string below = folders_of(tmp.path());
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      // Asked for in other letter case: named as the disk spells it, the drive lowered.
      {tmp / "AUDIO\\take.WAV", "c:\\ | c:\\ | " + below + "/Audio | Take.wav | Take | Studio | 78563412"},
      {"c" + (tmp / "audio/take.wav").substr(1),
       "c:\\ | c:\\ | " + below + "/Audio | Take.wav | Take | Studio | 78563412"},
      {tmp / ("Audio\\RIFF " + kGuitar + ".WAV"),
       "c:\\ | c:\\ | " + below + "/Audio | riff " + kGuitar + ".wav | riff " + kGuitar +
           " | Studio | 78563412"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(located(m, c.path), c.expected);
  }
  // Offline: the folders and names not on the disk as written; an unknown drive by its letter.
  const struct {
    std::string path;
    std::string expected;
  } offline[] = {
      {tmp / "audio\\New Folder\\gone.wav",
       "c:\\ | c:\\ | " + below + "/Audio/New Folder | gone.wav | gone | Studio | 78563412"},
      {"Q:\\Sessions\\Gone\\x.wav", "q:\\ | q:\\ | Sessions/Gone | x.wav | x | Q: | 00000000"},
      {"\\\\server\\share\\Audio\\x.wav",
       "Refuse: the audio is not on a lettered volume (\\\\server\\share): not taught"},
      {"C:\\gone.wav", "Refuse: the audio lies in the root of its volume: not taught"},
  };
  for (const auto& c : offline) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(located_offline(m, c.path), c.expected);
  }
}

TEST(win_volpath, labels_windows_gives) {
  if (!wintest::script_volumes()) GTEST_SKIP() << "the drives are not the test script's";
  WinMachine m;
  const struct {
    const char* drive;
    const char* expected;
  } cases[] = {
      {"D", "Refuse: the volume label 'Stüdio' is not ASCII: not taught"},
      {"E", "e:\\ | e:\\ | Audio | x.wav | x |  | d4c3b2a1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drive);
    const std::string folder = std::string(c.drive) + ":\\Audio";
    ASSERT_TRUE(m.make_dirs(folder));
    ASSERT_TRUE(sysutil::write_file(folder + "\\x.wav", tiny_wav()));
    EXPECT_EQ(located(m, folder + "\\X.WAV"), c.expected);
    EXPECT_TRUE(sysutil::remove_tree(folder));
  }
}

TEST(win_volpath, drive_path_parts_of_the_windows_machine) {
  WinMachine m;
  install_path_hooks(m);
  EXPECT_EQ(drive_path_parts("D:\\Projects\\Song"), (Names{"d:\\", "Projects", "Song"}));
  EXPECT_EQ(drive_path_parts("d:/Projects//Song/"), (Names{"d:\\", "Projects", "Song"}));
  EXPECT_EQ(drive_path_parts("C:\\"), Names{"c:\\"});
  EXPECT_EQ(drive_path_parts("C:\\A\\..\\B\\.\\" + kGuitar), (Names{"c:\\", "B", kGuitar}));
  EXPECT_EQ(failure_of([] { drive_path_parts("\\\\server\\share\\Song"); }),
            "Refuse: '\\\\\\\\server\\\\share\\\\Song' is not a folder on a lettered drive");
  // A relative folder is taken from the current folder, on its drive.
  TempDir tmp;
  Names parts = drive_path_parts(tmp.path());
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(parts[0], "c:\\");
  EXPECT_EQ(parts.back(), tmp.path().substr(tmp.path().rfind('\\') + 1));
  clear_path_hooks();
}

}  // namespace
}  // namespace korrin
