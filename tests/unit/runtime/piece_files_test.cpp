// Files read and written a piece at a time on real files in a temporary folder: the reader's
// checks and notes (those of load_file) and its ranges, and the writer's new file beside the
// target, which takes the target's name only at commit and never writes through a link.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/piece_files.h"
#include "runtime/ptx_sysutil.h"
#include "support/support.h"
#include "platform/files.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(piece_files, the_reader_opens_as_load_file_and_reads_ranges) {
  testing::TempDir tmp;
  const fs::path file = tmp.path() / "a.wav";
  testing::write_file(file, "0123456789");
  const fs::path fifo = tmp.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path big = tmp.path() / "big";
  testing::write_file(big, "");
  fs::resize_file(big, (std::uint64_t{1} << 31) + 1);  // sparse: no disk spent
  // Missing, a folder, a pipe (never waited on), past 2 GiB: refused with load_file's notes.
  for (const fs::path& path : {tmp.path() / "none", tmp.path(), fifo, big}) {
    SCOPED_TRACE(path);
    platform::PieceReader reader;
    std::string note, whole, whole_note;
    EXPECT_FALSE(reader.open(path.string(), note));
    EXPECT_FALSE(sysutil::load_file(path.string(), whole, whole_note));
    EXPECT_EQ(note, whole_note);
    EXPECT_FALSE(note.empty());
  }

  platform::PieceReader reader;
  std::string note;
  ASSERT_TRUE(reader.open(file.string(), note)) << note;
  EXPECT_EQ(reader.size(), 10u);
  char out[4] = {};
  ASSERT_TRUE(reader.read(6, 4, out, note));
  EXPECT_EQ(std::string(out, 4), "6789");
  ASSERT_TRUE(reader.read(0, 2, out, note));
  EXPECT_EQ(std::string(out, 2), "01");
  // A range past the end, as when the file was cut short while it is read.
  EXPECT_FALSE(reader.read(8, 4, out, note));
  EXPECT_EQ(note, "unreadable: read error on " + file.string());
}

TEST(piece_files, the_writer_names_its_file_only_when_whole) {
  testing::TempDir tmp;
  const fs::path target = tmp.path() / "copy.wav";
  {
    platform::PieceWriter writer;
    ASSERT_TRUE(writer.open(target.string()));
    ASSERT_TRUE(writer.append("....body"));
    ASSERT_TRUE(writer.append("-tail"));
    ASSERT_TRUE(writer.write_at(0, "HEAD"));
    EXPECT_FALSE(fs::exists(target));  // only the new file beside it so far
    EXPECT_EQ(names_in(tmp.path()).size(), 1u);
    ASSERT_TRUE(writer.commit());
  }
  EXPECT_EQ(testing::read_file(target), "HEADbody-tail");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"copy.wav"});

  // Dropped without a commit: nothing is left, the file already there is as it was.
  {
    platform::PieceWriter writer;
    ASSERT_TRUE(writer.open(target.string()));
    ASSERT_TRUE(writer.append("other"));
  }
  EXPECT_EQ(testing::read_file(target), "HEADbody-tail");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"copy.wav"});

  // A link at the target's name is replaced by the file; what it pointed to is untouched.
  const fs::path elsewhere = tmp.path() / "elsewhere.txt";
  testing::write_file(elsewhere, "keep");
  const fs::path linked = tmp.path() / "linked.wav";
  fs::create_symlink(elsewhere, linked);
  {
    platform::PieceWriter writer;
    ASSERT_TRUE(writer.open(linked.string()));
    ASSERT_TRUE(writer.append("new"));
    ASSERT_TRUE(writer.commit());
  }
  EXPECT_FALSE(fs::is_symlink(linked));
  EXPECT_EQ(testing::read_file(linked), "new");
  EXPECT_EQ(testing::read_file(elsewhere), "keep");

  // No new file in a missing folder, nor through a folder that is a link; a folder in the
  // target's place takes no file: the commit fails and leaves nothing.
  platform::PieceWriter missing;
  EXPECT_FALSE(missing.open((tmp.path() / "gone" / "x.wav").string()));
  EXPECT_FALSE(missing.append("x"));
  EXPECT_FALSE(missing.commit());
  fs::create_directories(tmp.path() / "real");
  fs::create_directory_symlink(tmp.path() / "real", tmp.path() / "via");
  platform::PieceWriter via;
  EXPECT_FALSE(via.open((tmp.path() / "via" / "x.wav").string()));
  EXPECT_TRUE(fs::is_empty(tmp.path() / "real"));
  fs::create_directories(tmp.path() / "real" / "x.wav");
  {
    platform::PieceWriter onto_folder;
    ASSERT_TRUE(onto_folder.open((tmp.path() / "real" / "x.wav").string()));
    ASSERT_TRUE(onto_folder.append("x"));
    EXPECT_FALSE(onto_folder.commit());
  }
  EXPECT_EQ(names_in(tmp.path() / "real"), std::vector<std::string>{"x.wav"});
  EXPECT_TRUE(fs::is_directory(tmp.path() / "real" / "x.wav"));
}

}  // namespace
}  // namespace korrin
