// The POSIX machine, media host and file source on real files in a temporary folder, the reads
// made through the interfaces, and the in-memory instances the other tests use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/posix_machine.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "support/failure.h"
#include "support/memory_machine.h"
#include "support/support.h"
#include "platform/files.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

using testing::crash_text;

// A file of the given size whose bytes are zero but for the text at the offset; the system
// keeps the zeros as holes, so gigabytes cost nothing.
void sparse_file(const fs::path& path, std::uint64_t size, std::uint64_t at, std::string_view text) {
  { std::ofstream(path, std::ios::binary); }
  fs::resize_file(path, size);
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The names in the folder: a copy or write must leave no temporary file behind.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  sysutil::list_dir(folder.string(), names);
  return names;
}

TEST(platform, file_size_and_kinds) {
  TempDir tmp;
  PosixMachine machine;
  fs::path big = tmp.path() / "big.wav";
  sparse_file(big, 5 * kGiB + 3, 0, "RIFF");
  std::uint64_t size = 1;
  EXPECT_TRUE(machine.file_size(big.string(), size));
  EXPECT_EQ(size, 5 * kGiB + 3);
  EXPECT_TRUE(machine.file_size(tmp.path().string(), size));
  EXPECT_EQ(size, 0u);
  size = 9;
  EXPECT_FALSE(machine.file_size((tmp.path() / "missing").string(), size));
  EXPECT_EQ(size, 9u);
  EXPECT_TRUE(machine.is_file(big.string()));
  EXPECT_FALSE(machine.is_dir(big.string()));
  EXPECT_TRUE(machine.is_dir(tmp.path().string()));
  EXPECT_TRUE(machine.exists(tmp.path().string()));
  EXPECT_FALSE(machine.exists((tmp.path() / "missing").string()));
  EXPECT_EQ(machine.fold_case("C:\\Take.WAV"), "c:\\take.wav");
  EXPECT_EQ(machine.abs_path("/a/./b/.."), "/a");
}

TEST(platform, machine_read_file) {
  TempDir tmp;
  PosixMachine machine;
  std::string path = (tmp.path() / "ten.bin").string();
  testing::write_file(path, "0123456789");
  struct Case {
    std::uint64_t offset, count;
    const char* bytes;
  };
  const Case cases[] = {
      {2, 3, "234"},
      {8, 16, "89"},
      {0, 0, ""},
      {10, 4, ""},                      // at the end
      {100, 4, ""},                     // past the end: still read, nothing there
      {std::uint64_t{1} << 63, 4, ""},  // far past it, without seeking all the way
      {4, std::uint64_t{1} << 40, "456789"},  // a count far above the file asks no memory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    std::string out = "stale";
    EXPECT_TRUE(machine.read_file(path, c.offset, c.count, out));
    EXPECT_EQ(out, c.bytes);
  }

  // Beyond the 32-bit range, in steps.
  fs::path big = tmp.path() / "big.bin";
  sparse_file(big, 3 * kGiB + 16, 3 * kGiB, "at three gibibyte");
  std::string out;
  EXPECT_TRUE(machine.read_file(big.string(), 3 * kGiB, 64, out));
  EXPECT_EQ(out, "at three gibibyte");

  // A file that cannot be opened, a folder (the read fails) and a pipe (the seek fails) all
  // answer false and leave the output alone.
  std::string fifo = (tmp.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int writer = ::open(fifo.c_str(), O_RDWR);  // so that opening it for reading does not wait
  ASSERT_GE(writer, 0);
  for (const std::string& bad : {(tmp.path() / "missing").string(), tmp.path().string(), fifo}) {
    SCOPED_TRACE(bad);
    out = "untouched";
    EXPECT_FALSE(machine.read_file(bad, 0, 4, out));
    EXPECT_EQ(out, "untouched");
  }
  ::close(writer);

  EXPECT_EQ(crash_text([&] { sysutil::read_range_or_raise(machine, tmp.path().string() + "/gone.wav", 0, 4, out); }),
            "PermissionError: the file cannot be opened: " + tmp.path().string() + "/gone.wav");
  sysutil::read_range_or_raise(machine, path, 1, 2, out);
  EXPECT_EQ(out, "12");
}

TEST(platform, file_source) {
  TempDir tmp;
  PosixMediaHost host;
  std::string path = (tmp.path() / "clip.mov").string();
  testing::write_file(path, "0123456789abcdefghij");
  std::unique_ptr<Src> src = host.open(path);
  ASSERT_TRUE(src);
  EXPECT_EQ(src->size(), 20u);
  EXPECT_EQ(src->read(16, 16), "ghij");
  EXPECT_EQ(src->read(0, 4), "0123");
  EXPECT_EQ(src->read(20, 4), "");
  EXPECT_EQ(src->read(std::uint64_t{1} << 63, 4), "");
  EXPECT_EQ(src->read(10, std::uint64_t{1} << 40), "abcdefghij");
  EXPECT_EQ(sysutil::read_exact(*src, 4, 4), "4567");
  EXPECT_EQ(crash_text([&] { sysutil::read_exact(*src, 16, 16); }),
            "struct.error: unpack requires a buffer of 16 bytes");
  EXPECT_FALSE(host.open((tmp.path() / "missing").string()));
  EXPECT_FALSE(host.open(tmp.path().string()));  // a folder is no source
}

TEST(platform, make_dir) {
  TempDir tmp;
  PosixMediaHost host;
  std::string note;
  EXPECT_TRUE(host.make_dir(tmp.path().string(), note));
  EXPECT_EQ(note, "");
  std::string made = (tmp.path() / "Audio Files").string();
  EXPECT_TRUE(host.make_dir(made, note));
  EXPECT_TRUE(fs::is_directory(made));
  EXPECT_EQ(note, "");
  std::string deep = (tmp.path() / "no" / "such").string();
  EXPECT_FALSE(host.make_dir(deep, note));
  EXPECT_EQ(note, "the folder " + deep + " could not be made (the folder " +
                      (tmp.path() / "no").string() + " does not exist)");
}

TEST(platform, copy_file) {
  TempDir tmp;
  PosixMediaHost host;
  PosixMachine machine;
  fs::path media = tmp.path() / "Media";
  fs::path audio = tmp.path() / "Audio Files";
  fs::create_directories(media);
  fs::create_directories(audio);
  std::string from = (media / "take.wav").string();
  std::string to = (audio / "take.wav").string();
  testing::write_file(from, "RIFF take one");
  fs::last_write_time(from, fs::last_write_time(from) - std::chrono::hours(48));

  std::string note;
  EXPECT_TRUE(host.copy_file(from, to, note));
  EXPECT_EQ(testing::read_file(to), "RIFF take one");
  std::uint64_t from_write = 0, from_made = 0, to_write = 1, to_made = 1;
  ASSERT_TRUE(machine.file_times(from, from_write, from_made));
  ASSERT_TRUE(machine.file_times(to, to_write, to_made));
  EXPECT_EQ(to_write, from_write);  // a copy keeps the source's last-write time
  // Windows file times: 100-ns units since 1601, so about 1.3e17 for the present.
  EXPECT_GT(from_write, 116444736000000000u);
  auto since_1970 = std::chrono::file_clock::to_sys(fs::last_write_time(from)).time_since_epoch();
  EXPECT_EQ(from_write / 10000000 - 11644473600,
            static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(since_1970).count()));

  // An existing target is replaced.
  testing::write_file(from, "RIFF take two");
  EXPECT_TRUE(host.copy_file(from, to, note));
  EXPECT_EQ(testing::read_file(to), "RIFF take two");
  EXPECT_EQ(note, "");

  // The same file, however it is named, is refused and left whole.
  fs::create_hard_link(from, media / "hard.wav");
  fs::create_symlink(from, media / "soft.wav");
  const std::string same[] = {from, (media / "." / "take.wav").string(),
                              media.string() + "\\take.wav", (media / "hard.wav").string(),
                              (media / "soft.wav").string()};
  for (const std::string& target : same) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(host.copy_file(from, target, note));
    EXPECT_EQ(note, "the system did not copy " + from + " to " + target + ": it is the same file");
    EXPECT_EQ(testing::read_file(from), "RIFF take two");
  }

  // Failures leave no file and no temporary file behind.
  // A source that cannot be read is no refused write; a copy the system does not make is,
  // with its cause.
  std::string missing = (media / "missing.wav").string();
  int write_error = -1;
  EXPECT_FALSE(host.copy_file_checked(missing, to, note, write_error));
  EXPECT_EQ(note, "the system did not copy " + missing + " to " + to + ": No such file or directory");
  EXPECT_EQ(write_error, 0);
  EXPECT_EQ(testing::read_file(to), "RIFF take two");
  std::string nowhere = (tmp.path() / "nowhere" / "take.wav").string();
  EXPECT_FALSE(host.copy_file_checked(from, nowhere, note, write_error));
  EXPECT_EQ(note, "the system did not copy " + from + " to " + nowhere + ": the folder " +
                      (tmp.path() / "nowhere").string() + " does not exist");
  EXPECT_EQ(write_error, ENOENT);
  EXPECT_FALSE(host.copy_file(media.string(), (audio / "folder.wav").string(), note));
  EXPECT_EQ(note, "the system did not copy " + media.string() + " to " + (audio / "folder.wav").string() +
                      ": Is a directory");
  fs::create_directory(audio / "taken");
  EXPECT_FALSE(host.copy_file(from, (audio / "taken").string(), note));
  EXPECT_TRUE(fs::is_directory(audio / "taken"));
  EXPECT_EQ(listing(audio), (std::vector<std::string>{"take.wav", "taken"}));
  EXPECT_EQ(listing(media), (std::vector<std::string>{"hard.wav", "soft.wav", "take.wav"}));
}

TEST(platform, only_regular_files_are_read) {
  // Paths a project names may be a pipe nobody writes to (opening it would wait for ever) or a
  // device (reading it might never end): the machine, the media host and the copy pass them
  // over at once.
  TempDir tmp;
  PosixMachine machine;
  PosixMediaHost host;
  const std::string fifo = (tmp.path() / "pipe.wav").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string to = (tmp.path() / "copy.wav").string();
  for (const std::string& bad : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(bad);
    std::string out = "untouched";
    EXPECT_FALSE(machine.read_file(bad, 0, 4, out));
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(host.open(bad));
    std::string note;
    EXPECT_FALSE(host.copy_file(bad, to, note));
    EXPECT_EQ(note, "the system did not copy " + bad + " to " + to +
                        ": it is not a regular file (a device or a pipe)");
    EXPECT_FALSE(fs::exists(to));
  }
  EXPECT_EQ(listing(tmp.path()), (std::vector<std::string>{"pipe.wav"}));
}

TEST(platform, volumes_and_real_paths) {
  TempDir tmp;
  PosixMachine machine;
  fs::create_directories(tmp.path() / "real" / "inner");
  fs::create_directory_symlink(tmp.path() / "real", tmp.path() / "link");
  std::string real = fs::canonical(tmp.path() / "real").string();
  EXPECT_EQ(machine.real_path((tmp.path() / "link" / "inner").string()), real + "/inner");
  // An offline file: the parts not on the disk follow the resolved ones as written.
  EXPECT_EQ(machine.real_path((tmp.path() / "link" / "gone" / "x.wav").string()),
            real + "/gone/x.wav");
  EXPECT_EQ(machine.real_path("/"), "/");

  EXPECT_TRUE(machine.is_mount("/"));
  EXPECT_FALSE(machine.is_mount((tmp.path() / "real").string()));
  EXPECT_FALSE(machine.is_mount((tmp.path() / "missing").string()));
  if (fs::exists("/proc/self")) {
    EXPECT_TRUE(machine.is_mount("/proc"));
  }

  const std::pair<const char*, const char*> volumes[] = {
      {"/Volumes/", ""},
      {"/Volumes/Media", "Media"},
      {"/Volumes/Media/x", "Media/x"},
      {"/Volumes", "Macintosh HD"},
      {"/Users/x", "Macintosh HD"},
  };
  for (const auto& [path, name] : volumes) EXPECT_EQ(machine.mac_volume(path), name) << path;
  // This system's other mount points are volumes of their own, named by their folder.
  EXPECT_EQ(machine.mac_volume("/"), "Macintosh HD");
  if (fs::exists("/proc/self")) {
    EXPECT_EQ(machine.mac_volume("/proc"), "proc");
  }

  // Any value but "mac" and "other" chooses drive letters; unset or empty, a POSIX system
  // names its files by Mac volume, as its paths begin at "/".
  const std::pair<const char*, int> styles[] = {
      {"mac", 1}, {"other", 2}, {"Mac", 0}, {"mac ", 0}, {"", 1}, {"windows", 0}};
  for (const auto& [value, style] : styles) {
    ::setenv("FALTRIX_VOLPATH_AS", value, 1);
    EXPECT_EQ(machine.volpath_style(), style) << value;
    EXPECT_EQ(sysutil::volpath_style(), style) << value;
  }
  ::unsetenv("FALTRIX_VOLPATH_AS");
  EXPECT_EQ(machine.volpath_style(), 1);
  EXPECT_EQ(sysutil::volpath_style(), 1);
}

TEST(platform, reads_through_the_interfaces) {
  testing::MemoryFs files;
  files.add_file("/Media/Take.WAV", "RIFF....WAVE");
  files.add_file("/Media/b.aif", "FORM");
  files.add_dir("/Empty");
  testing::MemoryMachine machine(files);

  EXPECT_TRUE(sysutil::path_ends_with(machine, "/Media/Take.WAV", ".wav"));
  EXPECT_FALSE(sysutil::path_ends_with(machine, "/Media/b.aif", ".aiff"));
  EXPECT_FALSE(sysutil::path_ends_with(machine, "wav", ".wav"));
  EXPECT_TRUE(sysutil::path_ends_with(machine, ".wav", ".wav"));

  const std::pair<const char*, const char*> reals[] = {
      {"/System/Volumes/Data", "/"},
      {"/System/Volumes/Data/Users/x", "/Users/x"},
      {"/System/Volumes/DataX", "/System/Volumes/DataX"},
      {"/Users/x", "/Users/x"},
  };
  for (const auto& [path, real] : reals) EXPECT_EQ(sysutil::real_path(machine, path), real) << path;

  std::vector<std::string> names;
  EXPECT_TRUE(machine.list_dir("/Media", names));
  EXPECT_EQ(names, (std::vector<std::string>{"Take.WAV", "b.aif"}));
  EXPECT_TRUE(machine.list_dir("/", names));
  EXPECT_EQ(names, (std::vector<std::string>{"Empty", "Media"}));
  EXPECT_FALSE(machine.list_dir("/Missing", names));

  std::string out;
  sysutil::read_range_or_raise(machine, "\\Media\\Take.WAV", 8, 4, out);
  EXPECT_EQ(out, "WAVE");
  EXPECT_EQ(crash_text([&] { sysutil::read_range_or_raise(machine, "/x.wav", 0, 4, out); }),
            "PermissionError: the file cannot be opened: /x.wav");

  testing::MemoryHost host(files);
  std::string note;
  EXPECT_TRUE(host.copy_file("/Media/b.aif", "/Empty/b.aif", note));
  std::unique_ptr<Src> src = host.open("/Empty/b.aif");
  ASSERT_TRUE(src);
  EXPECT_EQ(sysutil::read_exact(*src, 0, 4), "FORM");
  EXPECT_EQ(crash_text([&] { sysutil::read_exact(*src, 2, 4); }),
            "struct.error: unpack requires a buffer of 4 bytes");
}

}  // namespace
}  // namespace korrin
