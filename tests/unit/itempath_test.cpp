// Item files resolved against the media and project folders: relative, "./", absolute by
// drive, network or '/' path, the texts a Windows project folder joins, and a media folder.
#include <gtest/gtest.h>

#include "ptx_itempath.h"
#include "ptx_runrecord.h"

namespace korrin {
namespace {

TEST(itempath, item_files_resolved) {
  mm2ptx::ClipOpts opts;
  opts.project_folder = "/Users/me/P";
  mm2ptx::ClipOpts win;
  win.project_folder = "C:\\P";
  mm2ptx::ClipOpts media;
  media.media_folder = "/Media";
  mm2ptx::ClipOpts none;
  const struct {
    const mm2ptx::ClipOpts& opts;
    const char* file;
    const char* expected;
  } cases[] = {
      {opts, "a.wav", "/Users/me/P/a.wav"},
      {opts, "./././sub/a.wav", "/Users/me/P/sub/a.wav"},
      {opts, "/abs/a.wav", "/abs/a.wav"},
      {opts, "C:/x/a.wav", "C:/x/a.wav"},
      {opts, "\\\\srv\\share\\a.wav", "\\\\srv\\share\\a.wav"},
      {win, "/abs/a.wav", "C:\\P\\/abs/a.wav"},
      {win, ".\\a.wav", "C:\\P\\a.wav"},
      {win, "D:a.wav", "C:\\P\\D:a.wav"},
      {win, "\\a.wav", "C:\\P\\\\a.wav"},
      {none, "./a.wav", "a.wav"},
      {media, "C:\\x\\y\\a.wav", "/Media/a.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(mm2ptx::resolve_item_path(c.file, c.opts), c.expected);
  }
}

}  // namespace
}  // namespace korrin
