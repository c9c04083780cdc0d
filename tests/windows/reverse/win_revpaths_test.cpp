// morvent's paths under Windows: every folder and file name it joins is joined with '\', as a
// Windows REAPER writes its paths, whatever form the folder came in (a drive letter, a UNC
// share, forward slashes typed by the user), and the files it looks for are found under those
// names: the audio folder beside the session and the FILE lines of its items, the sibling
// folders of the reports, the helper program and the learn file beside the program, the plug-in
// cache folders, the helper jobs' private folder, the video file lookup and the dump corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/ptx_revcounts.h"
#include "base/ptx_revoptions.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_extratracks.h"
#include "convert/ptx_revconv_items.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revreports_media.h"
#include "convert/ptx_revreports_runner.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "runtime/ptx_sysutil.h"
#include "support/win_support.h"
#include "write/ptx_revfx_cache.h"
#include "write/ptx_revfx_corpus.h"
#include "write/ptx_revlearn.h"
#include "platform/files.h"

namespace korrin {
namespace {

void put(const std::string& path, const std::string& text) {
  ASSERT_TRUE(sysutil::make_dirs(sysutil::dirname(path))) << path;
  ASSERT_TRUE(sysutil::write_file(path, text)) << path;
}

// The folder above a file, and the files beside it, in each form a Windows path takes.
TEST(win_revpaths, folders_beside_the_session_and_the_program_are_joined_with_backslashes) {
  struct Case {
    const char* path;
    const char* audio;    // the default audio folder of a session at the path
    const char* learned;  // the learn file of a program at the path
  } cases[] = {
      {"C:\\Sessions\\Song\\Song.ptx", "C:\\Sessions\\Song\\Audio Files",
       "C:\\Sessions\\Song\\morvent-plugins.txt"},
      {"\\\\studio\\share\\Song\\Song.ptx", "\\\\studio\\share\\Song\\Audio Files",
       "\\\\studio\\share\\Song\\morvent-plugins.txt"},
      {"\\\\?\\C:\\Deep\\Song.ptx", "\\\\?\\C:\\Deep\\Audio Files", "\\\\?\\C:\\Deep\\morvent-plugins.txt"},
      // Typed with forward slashes: the folder stays as given, the joins are the system's.
      {"D:/Sessions/Song.ptx", "D:/Sessions\\Audio Files", "D:/Sessions\\morvent-plugins.txt"},
      {"Song.ptx", ".\\Audio Files", ".\\morvent-plugins.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(revmain::default_audio_dir(c.path), c.audio) << c.path;
    EXPECT_EQ(revutil::plugin_list_path(c.path), c.learned) << c.path;
  }
  EXPECT_STREQ(platform::program_suffix(), ".exe");
  EXPECT_EQ(platform::native_join("C:\\a", "b c.wav"), "C:\\a\\b c.wav");
}

// The conversion's own paths: the audio folder and the helper program beside morvent.exe.
TEST(win_revpaths, the_conversion_finds_its_helper_beside_the_program_and_the_audio_beside_the_session) {
  RevOptions o;
  o.program_path = "C:\\Program Files\\morvent\\morvent.exe";
  const wintest::TempDir dir;
  o.input = dir / "Song.ptx";  // not there: the run stops once its paths are set
  o.check = true;
  ::testing::internal::CaptureStdout();
  EXPECT_NE(revconv::convert(o, nullptr, nullptr), 0);
  ::testing::internal::GetCapturedStdout();
  const RevState& s = revconv::state();
  EXPECT_EQ(s.helper_path, "C:\\Program Files\\morvent\\zelbrin.exe");
  EXPECT_EQ(s.audio_dir, dir / "Audio Files");
  EXPECT_EQ(s.session_dir, dir.path());
}

// The FILE lines: the audio folder's file joined with '\', and a relative one made whole on its
// drive.
TEST(win_revpaths, file_lines_name_windows_paths) {
  revconv::reset_state();
  revconv::reset_item_writing();
  revconv::state().audio_dir = "E:\\Song\\Audio Files";
  EXPECT_EQ(revconv::media_path("Kick 01.wav"), "E:\\Song\\Audio Files\\Kick 01.wav");
  EXPECT_EQ(revconv::written_media_path("E:\\Song\\Audio Files\\Kick 01.wav"), "E:\\Song\\Audio Files\\Kick 01.wav");
  EXPECT_EQ(revconv::written_media_path("\\\\studio\\share\\a.wav"), "\\\\studio\\share\\a.wav");
  const std::string here = sysutil::abs_path(".");
  const std::string made = revconv::written_media_path("Audio Files/Kick.wav");
  EXPECT_EQ(made, here + "\\Audio Files\\Kick.wav");
  revconv::reset_state();
}

// The reports' lookup: the audio folder first, then the sibling folders, under a folder whose
// name holds a letter outside the Basic Multilingual Plane.
TEST(win_revpaths, the_audio_lookup_finds_files_in_the_sibling_folders) {
  const wintest::TempDir dir;
  const std::string audio = dir / "Audio Files";
  put(audio + "\\here.wav", "x");
  put(dir / "Bounced Files\\bounce.wav", "x");
  RevCounts counts;
  RevNotes notes;
  std::map<std::string, std::string> cache;
  const revreports::MediaLookup lookup{audio, dir.path(), nullptr, &cache, &counts, &notes};
  EXPECT_EQ(revreports::audio_folders(lookup, "here.wav"), audio + "\\here.wav");
  EXPECT_EQ(revreports::audio_folders(lookup, "bounce.wav"), dir / "Bounced Files\\bounce.wav");
  EXPECT_EQ(revreports::audio_folders(lookup, "gone.wav"), audio + "\\gone.wav");
  EXPECT_TRUE(revreports::audio_file_found(lookup, "bounce.wav"));
  EXPECT_FALSE(revreports::audio_file_found(lookup, "..\\here.wav"));
  EXPECT_EQ(counts.sibling_folder_files, 1);
}

// The video file: the session's "Video Files" folder, then the session folder.
TEST(win_revpaths, the_video_file_is_found_in_the_video_folder) {
  const wintest::TempDir dir;
  put(dir / "Video Files\\Cut 1.mp4", "x");
  put(dir / "Cut 2.mp4", "x");
  RevCounts counts;
  EXPECT_EQ(revconv::locate_video_file("Cut 1.mp4", {}, dir.path(), "", counts), dir / "Video Files\\Cut 1.mp4");
  EXPECT_EQ(revconv::locate_video_file("Cut 2.mp4", {}, dir.path(), "", counts), dir / "Cut 2.mp4");
  // A whole path stored in the session, on a drive, is taken as it is.
  EXPECT_EQ(revconv::locate_video_file("Elsewhere.mp4", {}, dir / "none", dir / "Cut 2.mp4", counts), dir / "Cut 2.mp4");
  EXPECT_EQ(counts.video_files_outside, 1);
}

// The plug-in cache files under APPDATA and HOME, the program's folder and the session's.
TEST(win_revpaths, plugin_cache_candidates_are_windows_paths) {
  std::string saved_appdata, saved_home;
  const bool had_appdata = sysutil::env_value("APPDATA", saved_appdata);
  const bool had_home = sysutil::env_value("HOME", saved_home);
  ASSERT_TRUE(sysutil::set_env("APPDATA", "C:\\Users\\Jürgen\\AppData\\Roaming"));
  sysutil::unset_env("HOME");
  const std::vector<std::string> got =
      revfx::cache_candidates("", "\\\\studio\\share\\Song", "C:\\Program Files\\morvent");
  const std::string name = "reaper-vstplugins64.ini";
  for (const std::string& want :
       {"C:\\Program Files\\morvent\\" + name, ".\\" + name, "C:\\Users\\Jürgen\\AppData\\Roaming\\REAPER\\" + name,
        "C:\\Users\\Jürgen\\AppData\\Roaming\\Library\\Application Support\\REAPER\\" + name,
        "\\\\studio\\share\\Song\\" + name})
    EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << want;
  for (const std::string& path : got) EXPECT_EQ(path.find('/'), std::string::npos) << path;
  // The cache is read where the candidates name it.
  const wintest::TempDir dir;
  ASSERT_TRUE(sysutil::set_env("APPDATA", dir.path()));
  put(dir / "REAPER\\reaper-vstplugins64.ini", "w.dll=x,1,Windows Plug-in\n");
  std::string read_from;
  EXPECT_EQ(revfx::read_plugin_cache("", dir / "none", dir / "none", read_from), 1);
  EXPECT_EQ(read_from, dir / "REAPER\\reaper-vstplugins64.ini");
  if (had_appdata) sysutil::set_env("APPDATA", saved_appdata); else sysutil::unset_env("APPDATA");
  if (had_home) sysutil::set_env("HOME", saved_home);
}

// The helper jobs' private folder, made under TEMP, and the dump corpus's files.
TEST(win_revpaths, private_files_and_the_dump_corpus_are_joined_with_backslashes) {
  const wintest::TempDir dir;
  std::string saved;
  const bool had = sysutil::env_value("TEMP", saved);
  ASSERT_TRUE(sysutil::set_env("TEMP", dir.path()));
  revreports::remove_helper_folder();
  const std::string job = revutil::temp_dir("ara-1.job");
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(job.compare(0, dir.path().size() + 1, dir.path() + "\\"), 0) << job;
  EXPECT_EQ(sysutil::dirname(job), revreports::helper_folder());
  EXPECT_EQ(job.substr(job.size() - 18), "\\quorvel-ara-1.job");
  EXPECT_TRUE(revutil::write_new_file(job, "plugin\tx\n"));
  bool opened = false;
  EXPECT_EQ(revutil::read_file(job, opened), "plugin\tx\n");
  revreports::remove_helper_folder();
  EXPECT_FALSE(sysutil::exists(job));
  if (had) sysutil::set_env("TEMP", saved); else sysutil::unset_env("TEMP");
  const std::string file = revfx::corpus_file_name("D:\\dump", "Pro-Q 3", "a", "b", "chunk");
  EXPECT_EQ(file.compare(0, 8, "D:\\dump\\"), 0) << file;
}

}  // namespace
}  // namespace korrin
