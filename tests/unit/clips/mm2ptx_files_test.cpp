// Item files: the resolution of an item's file text (POSIX and Windows folders, the media
// folder), the file map, the opening test that passes over what is not a regular file without
// waiting on it, the lookup by an item's file and the offline facts text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "media/ptx_audioprobe.h"
#include "clips/ptx_mm2ptx_files.h"
#include "clips/ptx_mmclips.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

mm2ptx::ClipOpts opts_for(const std::string& project_folder, const std::string& media_folder = "") {
  mm2ptx::ClipOpts opts;
  opts.project_folder = project_folder;
  opts.media_folder = media_folder;
  return opts;
}

TEST(mm2ptx_files, resolve_item_path) {
  struct Case {
    const char* media_folder;
    const char* project_folder;
    const char* file;
    const char* path;
  };
  const Case cases[] = {
      // A project folder of this computer.
      {"", "/home/u/proj", "a.wav", "/home/u/proj/a.wav"},
      {"", "/home/u/proj", "./a.wav", "/home/u/proj/a.wav"},
      {"", "/home/u/proj", "././sub/a.wav", "/home/u/proj/sub/a.wav"},
      {"", "/home/u/proj", ".\\a.wav", "/home/u/proj/a.wav"},
      {"", "/home/u/proj", "../a.wav", "/home/u/proj/../a.wav"},
      {"", "/home/u/proj/", "a.wav", "/home/u/proj/a.wav"},
      {"", "/home/u/proj", "/media/a.wav", "/media/a.wav"},
      {"", "/home/u/proj", "C:\\m\\a.wav", "C:\\m\\a.wav"},
      {"", "/home/u/proj", "C:/m/a.wav", "C:/m/a.wav"},
      {"", "/home/u/proj", "\\\\nas\\m\\a.wav", "\\\\nas\\m\\a.wav"},
      {"", "/home/u/proj", "C:a.wav", "/home/u/proj/C:a.wav"},  // drive-relative: joined
      {"", "/home/u/proj", "\\a.wav", "/home/u/proj//a.wav"},  // one backslash: joined
      {"", "", "./a.wav", "a.wav"},
      {"", "", "/media/a.wav", "/media/a.wav"},
      {"", "proj", "/media/a.wav", "proj//media/a.wav"},  // a relative folder keeps no '/' path
      // A project folder written the Windows way.
      {"", "C:\\Users\\u\\proj", "a.wav", "C:\\Users\\u\\proj\\a.wav"},
      {"", "C:\\Users\\u\\proj", "./a.wav", "C:\\Users\\u\\proj\\a.wav"},
      {"", "C:\\Users\\u\\proj", "sub/a.wav", "C:\\Users\\u\\proj\\sub\\a.wav"},
      {"", "C:\\Users\\u\\proj", "/x/a.wav", "C:\\Users\\u\\proj\\\\x\\a.wav"},
      {"", "C:\\Users\\u\\proj", "D:\\m\\a.wav", "D:\\m\\a.wav"},
      {"", "C:\\Users\\u\\proj", "\\\\nas\\m\\a.wav", "\\\\nas\\m\\a.wav"},
      {"", "C:\\Users\\u\\proj", "C:a.wav", "C:\\Users\\u\\proj\\C:a.wav"},
      {"", "C:\\Users\\u\\proj\\", "a.wav", "C:\\Users\\u\\proj\\a.wav"},
      {"", "C:", "a.wav", "C:\\a.wav"},
      {"", "\\\\nas\\proj", "a.wav", "\\\\nas\\proj\\a.wav"},
      // A media folder holds every file by its base name, whatever the text's folders.
      {"/m", "/home/u/proj", "C:\\x\\y.wav", "/m/y.wav"},
      {"/m", "/home/u/proj", "/elsewhere/y.wav", "/m/y.wav"},
      {"D:\\media", "/home/u/proj", "sub/a.wav", "D:\\media\\a.wav"},
      {"D:\\media", "", "a.wav", "D:\\media\\a.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.project_folder) + " + " + c.file);
    const mm2ptx::ClipOpts opts = opts_for(c.project_folder, c.media_folder);
    EXPECT_EQ(mm2ptx::resolve_item_path(c.file, opts), c.path);
    // The clips element's resolver, as the video planner reaches it.
    const mm2ptx::CR resolver(opts);
    const mm2ptx::mmvideo::Resolver& as_base = resolver;
    EXPECT_EQ(as_base.resolve(c.file), c.path);
  }
}

TEST(mm2ptx_files, the_file_map) {
  MediaCopies media;
  media.paths_used["/p/a.wav"] = "/copies/a.wav";
  media.paths_used["C:\\p\\b.wav"] = "/copies/b.wav";
  mm2ptx::ClipOpts opts = opts_for("/p");
  // Without the copies' context nothing is mapped.
  EXPECT_EQ(mm2ptx::resolve_item_path_mapped("a.wav", opts), "/p/a.wav");
  opts.media = &media;
  EXPECT_EQ(mm2ptx::resolve_item_path_mapped("a.wav", opts), "/copies/a.wav");
  EXPECT_EQ(mm2ptx::resolve_item_path_mapped("./a.wav", opts), "/copies/a.wav");
  EXPECT_EQ(mm2ptx::resolve_item_path_mapped("A.wav", opts), "/p/A.wav");  // bytes, not case
  EXPECT_EQ(mm2ptx::resolve_item_path_mapped("C:\\p\\b.wav", opts), "/copies/b.wav");
  EXPECT_EQ(mm2ptx::resolve_item_path_mapped("c:\\p\\b.wav", opts), "c:\\p\\b.wav");

  // The lookup by an item's file goes through the map too.
  const std::map<std::string, std::int32_t> channels = {{"/copies/a.wav", 2}, {"/p/c.wav", 1}};
  PlanItem item;
  item.file = "a.wav";
  EXPECT_EQ(mm2ptx::audio_file_index(item, channels, opts), 2);
  item.file = "./c.wav";
  EXPECT_EQ(mm2ptx::audio_file_index(item, channels, opts), 1);
  item.file = "d.wav";
  EXPECT_EQ(mm2ptx::audio_file_index(item, channels, opts), 0);
}

TEST(mm2ptx_files, what_opens) {
  testing::TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  testing::write_file(root + "/a.wav", "RIFF");
  fs::create_directory(root + "/folder.wav");
  // A pipe nobody writes to: opening it for reading would wait for ever.
  ASSERT_EQ(::mkfifo((root + "/pipe.wav").c_str(), 0600), 0);
  MediaCopies media;
  media.paths_used[root + "/mapped.wav"] = root + "/a.wav";
  media.paths_used[root + "/gone.wav"] = root + "/missing.wav";
  mm2ptx::ClipOpts opts = opts_for(root);
  opts.media = &media;

  struct Case {
    std::string file;
    std::string refusal;
  };
  const Case cases[] = {
      {"a.wav", ""},
      {"./a.wav", ""},
      {"mapped.wav", ""},
      {"missing.wav", "its file '" + root + "/missing.wav' cannot be opened"},
      {"gone.wav", "its file '" + root + "/missing.wav' cannot be opened"},
      {"folder.wav", "its file '" + root + "/folder.wav' is a folder, not a file"},
      {"pipe.wav", "its file '" + root +
                       "/pipe.wav' is a pipe (FIFO), not a file: it is not read (a pipe may wait "
                       "for ever)"},
      {"/dev/zero",
       "its file '/dev/zero' is a device, not a file: it is not read (a device may never end)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(mm2ptx::item_file_refusal(c.file, opts), c.refusal);
    EXPECT_EQ(mm2ptx::item_file_opens(c.file, opts), c.refusal.empty());
  }
}

TEST(mm2ptx_files, offline_facts) {
  AudioProbe probe;
  probe.channels = 2;
  probe.rate = 48000;
  probe.bits = 24;
  probe.frames = 96000;
  EXPECT_EQ(mm2ptx::media_key_text(probe), "2,48000,24,96000");
  probe.channels = 1;
  probe.rate = 192000;
  probe.bits = 16;
  probe.frames = 18446744073709551615ull;
  EXPECT_EQ(mm2ptx::media_key_text(probe), "1,192000,16,18446744073709551615");
}

}  // namespace
}  // namespace korrin
