// File locations and volume names: the Windows rules (drive letters, labels, serials, listings
// compared case-folded) and the Mac rules (the startup disk, volumes under /Volumes) through a
// test machine, the same rules on this system's real paths, and the folder paths of
// drive_path_parts with and without the run's hooks.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix_machine.h"
#include "media/ptx_audioprobe.h"
#include "runtime/ptx_compat.h"
#include "media/ptx_volpath.h"
#include "support/audio_place.h"
#include "support/failure.h"
#include "support/support.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::VolumeMachine;
using Form = VolumeMachine::Form;
using Names = std::vector<std::string>;

using testing::failure_of;
using testing::located;
using testing::located_offline;
using testing::tiny_aiff;
using testing::tiny_wav;

// Many files of one folder: each probe lists every folder above its file, unless a memo keeps
// the listings, when each folder is listed once; a file added after its folder was listed is
// still found (its folder listed anew).
TEST(volpath, a_listing_memo_lists_each_folder_once) {
  VolumeMachine m(Form::mac);
  m.mounts.insert("/Volumes/Media");
  const std::string folder = "/Volumes/Media/Song/Audio/";
  auto place_of = [](const std::string& name) {
    return "Media | /Volumes/Media/ | Song/Audio | " + name + ".wav | " + name + " | Media | 00000000";
  };
  for (int i = 0; i < 50; ++i) m.add_file(folder + "t" + std::to_string(i) + ".wav", tiny_wav());
  for (int i = 0; i < 50; ++i) located(m, folder + "t" + std::to_string(i) + ".wav");
  EXPECT_EQ(m.listings, 150);  // the volume, Song and Audio for every file

  ListingMemo memo(m);
  m.listings = 0;
  for (int i = 0; i < 50; ++i) {
    const std::string name = "t" + std::to_string(i);
    EXPECT_EQ(located(m, folder + name + ".wav"), place_of(name));
  }
  EXPECT_EQ(m.listings, 3);
  m.add_file(folder + "late.wav", tiny_wav());
  EXPECT_EQ(located(m, folder + "late.wav"), place_of("late"));
  EXPECT_EQ(m.listings, 4);
  // Another spelling of a kept name is looked for in a new listing, as without the memo.
  EXPECT_EQ(located(m, "/Volumes/Media/song/audio/T1.WAV"), place_of("t1"));
  // An offline file, not in any listing, keeps its name as written.
  EXPECT_EQ(located_offline(m, folder + "gone.wav"), place_of("gone"));
}

TEST(volpath, windows_drives) {
  VolumeMachine m(Form::windows);
  m.drives["C:"] = {"Studio", 0x12345678};
  m.drives["D:"] = {"Stüdio", 1};
  m.drives["F:"] = {"", 0xa1b2c3d4};
  m.add_file("c:\\audio\\take.wav", tiny_wav());
  m.add_file("C:\\Twins\\take.wav", tiny_wav());
  m.add_file("C:\\Twins\\Take.wav", tiny_wav());
  m.add_file("C:\\root.wav", tiny_wav());
  m.add_file("C:\\Odd\\ta\x01ke.wav", tiny_wav());
  m.add_file("C:\\Odd\\.wav", tiny_wav());
  m.add_file("C:\\Odd\\b.aif", tiny_aiff());
  m.add_file("C:\\Odd\\form.wav", tiny_aiff());
  m.add_file("C:\\Odd\\riff.aif", tiny_wav());
  m.add_file("D:\\Audio\\x.wav", tiny_wav());
  m.add_file("E:\\Audio\\x.wav", tiny_wav());
  m.add_file("F:\\Audio\\x.wav", tiny_wav());
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      // Asked for in other letter case: named as the disk spells it, the drive lowered.
      {"C:\\Audio\\take.WAV", "c:\\ | c:\\ | audio | take.wav | take | Studio | 78563412"},
      {"C:/Audio/take.wav", "c:\\ | c:\\ | audio | take.wav | take | Studio | 78563412"},
      {"C:\\Twins\\take.wav", "Refuse: cannot read the name 'take.wav' in C:\\Twins"},
      {"C:\\root.wav", "Refuse: the audio lies in the root of its volume: not taught"},
      {"C:\\Odd\\ta\x01ke.wav",
       "Refuse: the name 'ta\\x01ke.wav' holds a control character: not taught"},
      {"C:\\Odd\\.wav", "Refuse: the audio's name does not end in .wav"},
      {"C:\\Odd\\b.aif", "c:\\ | c:\\ | Odd | b.aif | b | Studio | 78563412"},
      {"C:\\Odd\\form.wav", "Refuse: the audio's name does not end in .aif or .aiff"},
      {"C:\\Odd\\riff.aif", "Refuse: the audio's name does not end in .wav"},
      {"D:\\Audio\\x.wav", "Refuse: the volume label 'Stüdio' is not ASCII: not taught"},
      {"E:\\Audio\\x.wav", "Refuse: Windows gave no label and serial number for E:"},
      {"F:\\Audio\\x.wav", "f:\\ | f:\\ | Audio | x.wav | x | " " | d4c3b2a1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(located(m, c.path), c.expected);
  }

  // Offline files: missing folders and names as written; an unmounted drive named by its
  // letter, upper case, with no serial number.
  const struct {
    const char* path;
    const char* expected;
  } offline[] = {
      {"C:\\Audio\\New Folder\\Sub\\gone.wav",
       "c:\\ | c:\\ | audio/New Folder/Sub | gone.wav | gone | Studio | 78563412"},
      {"e:\\Sessions\\Gone\\x.wav", "e:\\ | e:\\ | Sessions/Gone | x.wav | x | E: | 00000000"},
      {"G:\\Sessions\\x.wav", "g:\\ | g:\\ | Sessions | x.wav | x | G: | 00000000"},
      {"\\\\server\\share\\Audio\\x.wav",
       "Refuse: the audio is not on a lettered volume (\\\\server\\share): not taught"},
      {"/Users/u/Music/x.wav", "Refuse: the audio is not on a lettered volume (): not taught"},
      {"C:\\gone.wav", "Refuse: the audio lies in the root of its volume: not taught"},
  };
  for (const auto& c : offline) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(located_offline(m, c.path), c.expected);
  }

  m.style = 2;
  EXPECT_EQ(located(m, "C:\\Audio\\take.wav"),
            "Refuse: the audio cannot be named in a Pro Tools session on this computer: Pro Tools "
            "runs on Windows and macOS, and a session names each file by a Windows drive or a "
            "Mac volume");
}

TEST(volpath, mac_volumes) {
  VolumeMachine m(Form::mac);
  m.mounts.insert("/Volumes/Media");
  m.mounts.insert("/Volumes/Bad\x01" "Disk");
  m.aliases["/System/Volumes/Data"] = "/";
  m.add_file("/Volumes/Media/a/b.wav", tiny_wav());
  m.add_file("/Volumes/Media/Twins/take.wav", tiny_wav());
  m.add_file("/Volumes/Media/Twins/Take.wav", tiny_wav());
  m.add_file("/Volumes/Media/root.wav", tiny_wav());
  m.add_file("/Volumes/Bad\x01" "Disk/a/b.wav", tiny_wav());
  m.add_file("/Users/u/Music/x.wav", tiny_wav());
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/Volumes/Media/a/b.wav", "Media | /Volumes/Media/ | a | b.wav | b | Media | 00000000"},
      {"/Volumes/Media/A/B.WAV", "Media | /Volumes/Media/ | a | b.wav | b | Media | 00000000"},
      // Two names differing only in case: the one asked for is the one taken.
      {"/Volumes/Media/Twins/take.wav",
       "Media | /Volumes/Media/ | Twins | take.wav | take | Media | 00000000"},
      {"/Volumes/Media/Twins/Take.wav",
       "Media | /Volumes/Media/ | Twins | Take.wav | Take | Media | 00000000"},
      {"/Volumes/Media/root.wav", "Refuse: the audio lies in the root of its volume: not taught"},
      {"/Volumes/Bad\x01" "Disk/a/b.wav",
       "Refuse: the volume name 'Bad\\x01Disk' holds a control character: not taught"},
      {"/Users/u/Music/x.wav",
       "Macintosh HD | / | Users/u/Music | x.wav | x | Macintosh HD | 00000000"},
      {"/System/Volumes/Data/Users/u/Music/x.wav",
       "Macintosh HD | / | Users/u/Music | x.wav | x | Macintosh HD | 00000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(located(m, c.path), c.expected);
  }
  // The same places with the folders' listings kept, twice over (the second time from the kept
  // listings), and with a memo of another machine in use, which this machine's walks ignore.
  {
    ListingMemo memo(m);
    for (int round = 0; round < 2; ++round)
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " with a memo");
        EXPECT_EQ(located(m, c.path), c.expected);
      }
    VolumeMachine other(Form::mac);
    ListingMemo ignored(other);
    EXPECT_EQ(ListingMemo::in_use(m), nullptr);
    EXPECT_EQ(located(m, cases[0].path), cases[0].expected);
  }
  EXPECT_EQ(ListingMemo::in_use(m), nullptr);

  // A volume that is not mounted: an offline file on it keeps its names; a file that must be
  // found there cannot be, as its folder does not list.
  EXPECT_EQ(located_offline(m, "/Volumes/Gone/a/b.wav"),
            "Gone | /Volumes/Gone/ | a | b.wav | b | Gone | 00000000");
  EXPECT_EQ(failure_of([&] { volume_names(m, "/Volumes/Gone/a/b.wav", "the audio", false); }),
            "Crash: FileNotFoundError: os.listdir failed: /Volumes/Gone");
  EXPECT_EQ(located_offline(m, "/Volumes/Media/a/New/c.aif"),
            "Media | /Volumes/Media/ | a/New | c.aif | c | Media | 00000000");
  EXPECT_EQ(failure_of([&] { volume_names(m, "clip.mov", "the video", true); }),
            "Refuse: the video has no place on a disk ('clip.mov')");
  EXPECT_EQ(failure_of([&] { volume_names(m, "/Volumes/Media/clip.mov", "the video", true); }),
            "Refuse: the video lies in the root of its volume: not taught");

  EXPECT_EQ(mac_volume_of(m, "/Volumes/Media/a/b.wav"), "/Volumes/Media");
  EXPECT_EQ(mac_volume_of(m, "/Volumes/Gone/a"), "/Volumes/Gone");
  EXPECT_EQ(mac_volume_of(m, "/Volumes"), "/");
  EXPECT_EQ(mac_volume_of(m, "/Users/u"), "/");
  EXPECT_EQ(mac_volume_of(m, "relative/x"), "/");
  EXPECT_EQ(path_parts_below("/Volumes/Media/a/b.wav", "/Volumes/Media"), (Names{"a", "b.wav"}));
  EXPECT_EQ(path_parts_below("/Users//u/", "/"), (Names{"Users", "u"}));
  EXPECT_EQ(path_parts_below("/x", "/Volumes/Media"), Names{});
}

// This system's own paths: the startup disk is "/", every other mount point a volume.
TEST(volpath, posix_paths) {
  ::unsetenv("FALTRIX_VOLPATH_AS");
  PosixMachine machine;
  testing::TempDir tmp;
  fs::create_directories(tmp.path() / "Audio" / "Kit");
  const std::string file = (tmp.path() / "Audio" / "Kit" / "kick.wav").string();
  testing::write_file(file, tiny_wav());
  const std::string real = fs::canonical(file).string();
  const std::string root = mac_volume_of(machine, real);
  const Names below = path_parts_below(real, root);
  ASSERT_GE(below.size(), 3u);
  const MacLocation loc = volume_names(machine, file, "the audio", false);
  EXPECT_EQ(loc.folders, Names(below.begin(), below.end() - 1));
  EXPECT_EQ(loc.file_name, "kick.wav");
  if (root == "/") {
    EXPECT_EQ(loc.volume, "Macintosh HD");
    EXPECT_EQ(loc.mount, "/");
  } else {
    EXPECT_EQ(loc.volume, fs::path(root).filename().string());
    EXPECT_EQ(loc.mount, "/Volumes/" + loc.volume + "/");
  }
  if (fs::exists("/proc/self/status")) {
    EXPECT_EQ(mac_volume_of(machine, "/proc/self/status"), "/proc");
    EXPECT_EQ(failure_of([&] { volume_names(machine, "/proc/version", "the audio", false); }),
              "Refuse: the audio lies in the root of its volume: not taught");
  }
  // An offline file in folders that are not there.
  const MacLocation gone =
      volume_names(machine, tmp.path().string() + "/Audio/New/gone.wav", "the audio", true);
  EXPECT_EQ(gone.folders.back(), "New");
  EXPECT_EQ(gone.file_name, "gone.wav");
  const std::string gone_path = tmp.path().string() + "/Audio/New/gone.wav";
  EXPECT_EQ(failure_of([&] { volume_names(machine, gone_path, "the audio", false); }),
            "Refuse: cannot read the name 'New' in " +
                fs::canonical(tmp.path() / "Audio").string());
}

TEST(volpath, drive_path_parts_and_hooks) {
  clear_path_hooks();
  // Without the run's hooks a path is taken as it stands, with a "/" before a relative one.
  EXPECT_EQ(failure_of([] { drive_path_parts("D:\\Projects\\Song"); }),
            "Refuse: 'D:\\\\Projects\\\\Song' is not a folder on a lettered drive");

  VolumeMachine windows(Form::windows);
  install_path_hooks(windows);
  EXPECT_EQ(drive_path_parts("D:\\Projects\\Song"), (Names{"d:\\", "Projects", "Song"}));
  EXPECT_EQ(drive_path_parts("d:/Projects//Song/"), (Names{"d:\\", "Projects", "Song"}));
  EXPECT_EQ(drive_path_parts("1:\\x"), (Names{"1:\\", "x"}));
  EXPECT_EQ(drive_path_parts("C:\\"), Names{"c:\\"});
  EXPECT_EQ(failure_of([] { drive_path_parts("Song"); }),
            "Refuse: 'Song' is not a folder on a lettered drive");
  EXPECT_EQ(failure_of([] { drive_path_parts("\xc3\x89:\\Song"); }),
            "Crash: UnicodeEncodeError: 'ascii' codec can't encode character");

  VolumeMachine mac(Form::mac);
  mac.mounts.insert("/Volumes/Media");
  mac.add_dir("/Volumes/Media/Projects/Song");
  install_path_hooks(mac);
  EXPECT_EQ(drive_path_parts("/Volumes/Media/Projects/Song"), (Names{"Media", "Projects", "Song"}));
  EXPECT_EQ(drive_path_parts("/Users/u/Song"), (Names{"Macintosh HD", "Users", "u", "Song"}));
  EXPECT_EQ(drive_path_parts("/System/Volumes/Data/Users/u"),
            (Names{"Macintosh HD", "Users", "u"}));
  EXPECT_EQ(drive_path_parts("/System/Volumes/Data"), Names{"Macintosh HD"});
  EXPECT_EQ(mac_path_mapping(mac, "/Volumes/Gone/Song"), (Names{"Gone", "Song"}));

  // A machine that names volumes by drive letter fills only the absolute-path hook.
  mac.style = 0;
  install_path_hooks(mac);
  EXPECT_EQ(failure_of([] { drive_path_parts("/Users/u/Song"); }),
            "Refuse: '/Users/u/Song' is not a folder on a lettered drive");

  // This system: Mac-style names of its folders.
  ::unsetenv("FALTRIX_VOLPATH_AS");
  PosixMachine posix;
  install_path_hooks(posix);
  testing::TempDir tmp;
  const std::string real = fs::canonical(tmp.path()).string();
  const Names parts = drive_path_parts(tmp.path().string());
  const std::string root = mac_volume_of(posix, real);
  Names expected = {root == "/" ? "Macintosh HD" : fs::path(root).filename().string()};
  for (const std::string& p : path_parts_below(real, root)) expected.push_back(p);
  EXPECT_EQ(parts, expected);
  clear_path_hooks();
}

}  // namespace
}  // namespace korrin
