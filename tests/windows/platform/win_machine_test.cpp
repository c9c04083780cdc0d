// The Windows platform classes against Windows itself (or Wine): wide-character names, drives,
// network paths, long paths, volume labels and serials, case-insensitive names, big files.
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/win_path.h"
#include "runtime/ptx_utf16.h"
#include "platform/system_machine.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "support/failure.h"
#include "support/win_support.h"
#include "platform/files.h"

namespace korrin {
namespace {

using wintest::TempDir;
using Names = std::vector<std::string>;

// U+1F3B8 (a guitar) and U+1D11E (the G clef): each a surrogate pair in UTF-16.
const std::string kGuitar = "\xF0\x9F\x8E\xB8";
const std::string kClef = "\xF0\x9D\x84\x9E";

using testing::failure_of;

TEST(win_machine, names_outside_the_bmp_reach_the_disk_whole) {
  TempDir tmp;
  WinMachine m;
  WinMediaHost host;
  const std::vector<std::string> names = {"take " + kGuitar + ".wav", kClef + kClef,
                                          "Stüdio ñ Ωμέγα 日本.wav"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = tmp / name;
    ASSERT_TRUE(sysutil::write_file(path, "bytes of " + name));
    EXPECT_TRUE(m.is_file(path));
    EXPECT_FALSE(m.is_dir(path));
    std::uint64_t size = 0;
    ASSERT_TRUE(m.file_size(path, size));
    EXPECT_EQ(size, 9 + name.size());
    std::string whole, range;
    EXPECT_TRUE(sysutil::read_file(path, whole));
    EXPECT_EQ(whole, "bytes of " + name);
    EXPECT_TRUE(m.read_file(path, 6, 2, range));
    EXPECT_EQ(range, "of");
    auto src = host.open(path);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->read(0, 5), "bytes");
    // The copy keeps the name and the last-write time.
    const std::string copy = tmp / ("copy " + name);
    std::string note;
    ASSERT_TRUE(host.copy_file(path, copy, note)) << note;
    std::uint64_t w1 = 0, c1 = 0, w2 = 0, c2 = 0;
    ASSERT_TRUE(m.file_times(path, w1, c1));
    ASSERT_TRUE(m.file_times(copy, w2, c2));
    EXPECT_EQ(w1, w2);
    EXPECT_GT(w1, 116444736000000000ull);  // after 1970, in FILETIME units
  }
  Names listed;
  ASSERT_TRUE(m.list_dir(tmp.path(), listed));
  EXPECT_EQ(listed.size(), 2 * names.size());
  for (const std::string& name : names) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
  }
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
}

TEST(win_machine, names_compare_without_letter_case) {
  TempDir tmp;
  WinMachine m;
  ASSERT_TRUE(sysutil::write_file(tmp / "Take Ä.WAV", "x"));
  EXPECT_TRUE(m.is_file(tmp / "take ä.wav"));
  EXPECT_TRUE(m.is_file(tmp / "TAKE Ä.wav"));
  const struct {
    const char* path;
    const char* folded;
  } cases[] = {
      {"C:\\Audio\\TAKE.WAV", "c:\\audio\\take.wav"},
      {"ÄÖÜ ÉÈ Ñ", "äöü éè ñ"},
      {"ΩΜΈΓΑ ДОМ ԱԲ", "ωμέγα дом աբ"},
      {"ＡＢＣ", "ａｂｃ"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(m.fold_case(c.path), c.folded) << c.path;
  // Outside the BMP the text passes unchanged (and whole).
  EXPECT_EQ(m.fold_case("A" + kGuitar + "B"), "a" + kGuitar + "b");
  EXPECT_TRUE(sysutil::path_ends_with(m, "D:\\X\\TAKE.WAV", ".wav"));
  EXPECT_FALSE(sysutil::path_ends_with(m, "D:\\X\\TAKE.WAVE", ".wav"));
  // A copy onto the source under another spelling is refused, not emptied.
  WinMediaHost host;
  std::string note;
  EXPECT_FALSE(host.copy_file(tmp / "Take Ä.WAV", tmp / "TAKE ä.wav", note));
  EXPECT_NE(note.find("Windows did not copy "), std::string::npos) << note;
  std::string bytes;
  EXPECT_TRUE(sysutil::read_file(tmp / "Take Ä.WAV", bytes));
  EXPECT_EQ(bytes, "x");
}

TEST(win_machine, drive_and_network_paths) {
  WinMachine m;
  const struct {
    const char* path;
    const char* absolute;
  } cases[] = {
      {"C:\\", "C:\\"},
      {"C:/", "C:\\"},
      {"C:\\Audio\\Sub\\..\\Take\\", "C:\\Audio\\Take"},
      {"c:/Audio//Take/./x.wav", "c:\\Audio\\Take\\x.wav"},
      {"\\\\server\\share\\Audio\\..\\Take", "\\\\server\\share\\Take"},
      {"//server/share/Take/", "\\\\server\\share\\Take"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m.abs_path(c.path), c.absolute) << c.path;
    EXPECT_EQ(m.real_path(c.path), c.absolute) << c.path;
  }
  // A relative path and the empty path are made absolute against the current folder, with no
  // trailing separator.
  TempDir tmp;
  ASSERT_TRUE(SetCurrentDirectoryW(reinterpret_cast<const wchar_t*>(sysutil::utf8_to_utf16(tmp.path()).c_str())));
  EXPECT_EQ(m.abs_path(""), tmp.path());
  EXPECT_EQ(m.abs_path("."), tmp.path());
  EXPECT_EQ(m.abs_path("a\\b"), tmp / "a\\b");
  SetCurrentDirectoryW(L"C:\\");
  // Windows names no mount points; the Mac names are the interface's own.
  EXPECT_FALSE(m.is_mount("C:\\"));
  EXPECT_EQ(m.mac_volume("/Volumes/"), "");
  EXPECT_EQ(m.mac_volume("/Volumes/Media/x"), "Media/x");
  EXPECT_EQ(m.mac_volume("C:\\"), "Macintosh HD");
  // A drive that is not there, and a share that cannot be reached, hold nothing.
  EXPECT_FALSE(m.exists("Q:\\nothing\\here.wav"));
  std::string label;
  std::uint32_t serial = 7;
  EXPECT_FALSE(m.volume_info("Q:", label, serial));
  EXPECT_EQ(serial, 7u);
}

TEST(win_machine, volume_labels_and_serials) {
  if (!wintest::script_volumes()) GTEST_SKIP() << "the drives are not the test script's";
  WinMachine m;
  const struct {
    const char* drive;
    const char* label;
    std::uint32_t serial;
  } cases[] = {{"C", "Studio", 0x12345678}, {"D", "Stüdio", 1}, {"E", "", 0xa1b2c3d4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drive);
    const std::string d = c.drive;
    for (const std::string& root : {d + ":", d + ":\\", d + ":/"}) {
      std::string label = "old";
      std::uint32_t serial = 0;
      ASSERT_TRUE(m.volume_info(root, label, serial)) << root;
      EXPECT_EQ(label, c.label);
      EXPECT_EQ(serial, c.serial);
    }
  }
}

TEST(win_machine, long_paths) {
  TempDir tmp;
  WinMachine m;
  WinMediaHost host;
  std::string deep = tmp.path();
  for (int i = 0; deep.size() < 400; ++i) deep += "\\folder " + std::to_string(i) + " " + kClef + std::string(20, 'x');
  ASSERT_GT(deep.size(), std::size_t{MAX_PATH});
  EXPECT_FALSE(m.is_dir(deep));
  ASSERT_TRUE(m.make_dirs(deep));
  EXPECT_TRUE(m.is_dir(deep));
  const std::string file = deep + "\\take " + kGuitar + ".wav";
  ASSERT_TRUE(sysutil::write_file(file, "long"));
  std::string bytes;
  EXPECT_TRUE(sysutil::read_file(file, bytes));
  EXPECT_EQ(bytes, "long");
  std::string note;
  EXPECT_TRUE(host.make_dir(deep + "\\Audio Files", note)) << note;
  EXPECT_TRUE(host.copy_file(file, deep + "\\Audio Files\\copy.wav", note)) << note;
  EXPECT_TRUE(m.is_file(deep + "\\Audio Files\\copy.wav"));
  auto src = host.open(file);
  ASSERT_TRUE(src);
  EXPECT_EQ(src->size(), 4u);
  Names names;
  EXPECT_TRUE(m.list_dir(deep, names));
  EXPECT_EQ(names, (Names{"Audio Files", "take " + kGuitar + ".wav"}));
  EXPECT_EQ(m.abs_path(deep + "\\.\\x\\.."), deep);
  // An open file is not removed on Windows: the source is closed first.
  src.reset();
  EXPECT_TRUE(sysutil::remove_tree(tmp / "folder 0 " + kClef + std::string(20, 'x')));
  EXPECT_FALSE(m.exists(file));
}

TEST(win_machine, folders_listing_and_removal) {
  TempDir tmp;
  WinMachine m;
  WinMediaHost host;
  Names names = {"stale"};
  EXPECT_FALSE(m.list_dir(tmp / "missing", names));
  ASSERT_TRUE(m.make_dirs(tmp / "a\\b\\c"));
  EXPECT_TRUE(m.list_dir(tmp / "a\\b\\c", names));
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(m.make_dirs(tmp / "a/b/c/"));  // already there, either separator
  // One folder: an existing one answers true without a note; under a missing parent false.
  std::string note;
  EXPECT_TRUE(host.make_dir(tmp / "a", note));
  EXPECT_EQ(note, "");
  EXPECT_FALSE(host.make_dir(tmp / "gone\\x", note));
  EXPECT_EQ(note, "the folder " + (tmp / "gone\\x") + " could not be made (the folder " +
                      (tmp / "gone") + " does not exist)");
  // Read-only files go with their folder; a file is not removed as a tree.
  const std::string locked = tmp / "a\\b\\locked.txt";
  ASSERT_TRUE(sysutil::write_file(locked, "x"));
  SetFileAttributesW(reinterpret_cast<const wchar_t*>(sysutil::utf8_to_utf16(locked).c_str()),
                     FILE_ATTRIBUTE_READONLY);
  const std::string file = tmp / "keep.txt";
  ASSERT_TRUE(sysutil::write_file(file, "x"));
  EXPECT_FALSE(sysutil::remove_tree(file));
  EXPECT_TRUE(m.is_file(file));
  EXPECT_TRUE(sysutil::remove_tree(tmp / "a"));
  EXPECT_FALSE(m.exists(tmp / "a"));
  // A write replaces the file standing there, and leaves no piece beside it.
  ASSERT_TRUE(sysutil::write_file(file, "new"));
  std::string bytes;
  EXPECT_TRUE(sysutil::read_file(file, bytes));
  EXPECT_EQ(bytes, "new");
  ASSERT_TRUE(m.list_dir(tmp.path(), names));
  EXPECT_EQ(names, Names{"keep.txt"});
  // A copy replaces an existing target.
  ASSERT_TRUE(sysutil::write_file(tmp / "other.txt", "other, longer"));
  EXPECT_TRUE(host.copy_file(file, tmp / "other.txt", note)) << note;
  EXPECT_TRUE(sysutil::read_file(tmp / "other.txt", bytes));
  EXPECT_EQ(bytes, "new");
  // What is no file on a disk is never opened as one.
  EXPECT_EQ(sysutil::readable_file(tmp.path()), sysutil::FileKind::Folder);
  EXPECT_EQ(sysutil::readable_file(tmp / "none"), sysutil::FileKind::CannotOpen);
  EXPECT_EQ(sysutil::readable_file("NUL"), sysutil::FileKind::Device);
  EXPECT_FALSE(host.open(tmp.path()));
  EXPECT_FALSE(host.open("NUL"));
  EXPECT_FALSE(m.read_file(tmp / "none", 0, 1, bytes));
  std::string load_note;
  EXPECT_FALSE(sysutil::load_file(tmp / "none", bytes, load_note));
  EXPECT_EQ(load_note, "unreadable: cannot open " + (tmp / "none"));
}

TEST(win_machine, big_files_and_ranges) {
  TempDir tmp;
  WinMachine m;
  WinMediaHost host;
  const std::string path = tmp / ("big " + kGuitar + ".bin");
  const std::uint64_t five_gib = std::uint64_t{5} << 30;
  const std::uint64_t three_gib = std::uint64_t{3} << 30;
  {
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(sysutil::utf8_to_utf16(path).c_str()),
                           GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    // Sparse where the file system can, so that the test costs no 5 GiB of disk.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(three_gib);
    ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
    DWORD wrote = 0;
    ASSERT_TRUE(WriteFile(h, "MARK", 4, &wrote, nullptr));
    at.QuadPart = static_cast<LONGLONG>(five_gib);
    ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
  }
  std::uint64_t size = 0;
  ASSERT_TRUE(m.file_size(path, size));
  EXPECT_EQ(size, five_gib);
  std::uint64_t untouched = 99;
  EXPECT_FALSE(m.file_size(tmp / "missing", untouched));
  EXPECT_EQ(untouched, 99u);
  std::string out;
  ASSERT_TRUE(m.read_file(path, three_gib, 4, out));
  EXPECT_EQ(out, "MARK");
  ASSERT_TRUE(m.read_file(path, five_gib + 10, 4, out));
  EXPECT_EQ(out, "");
  auto src = host.open(path);
  ASSERT_TRUE(src);
  EXPECT_EQ(src->size(), five_gib);
  EXPECT_EQ(src->read(three_gib, 4), "MARK");
  EXPECT_EQ(src->read(five_gib - 4, 16).size(), 4u);
  EXPECT_EQ(failure_of([&] { sysutil::read_exact(*src, five_gib - 4, 16); }),
            "Crash: struct.error: unpack requires a buffer of 16 bytes");
  // A file read whole is held to 2 GiB.
  std::string note;
  EXPECT_FALSE(sysutil::load_file(path, out, note));
  EXPECT_EQ(note, "unreadable: larger than the 2 GiB a file is read whole up to: " + path);
}

TEST(win_machine, volume_path_style) {
  WinMachine m;
  const struct {
    const char* value;
    int style;
  } cases[] = {{nullptr, 0}, {"mac", 1}, {"other", 2}, {"Mac", 0}, {"", 0}, {"windows", 0}};
  for (const auto& c : cases) {
    if (c.value) sysutil::set_env("FALTRIX_VOLPATH_AS", c.value);
    else sysutil::unset_env("FALTRIX_VOLPATH_AS");
    EXPECT_EQ(m.volpath_style(), c.style) << (c.value ? c.value : "unset");
    EXPECT_EQ(sysutil::volpath_style(), c.style) << (c.value ? c.value : "unset");
  }
  sysutil::unset_env("FALTRIX_VOLPATH_AS");
}

// A whole file that cannot be read says why: nothing at the path (or a folder on the way
// missing), or a folder; a file that is there is read.
TEST(win_machine, a_whole_file_read_names_the_cause_of_its_failure) {
  TempDir tmp;
  ASSERT_TRUE(sysutil::make_dirs(tmp / ("folder " + kClef)));
  ASSERT_TRUE(sysutil::write_file(tmp / ("song " + kGuitar + ".rpp"), "text"));
  const struct {
    std::string path;
    sysutil::ReadFailure failure;
  } cases[] = {
      {tmp / "gone.rpp", sysutil::ReadFailure::NotFound},
      {tmp / "gone\\song.rpp", sysutil::ReadFailure::NotFound},
      {tmp / ("folder " + kClef), sysutil::ReadFailure::Folder},
      {tmp / ("song " + kGuitar + ".rpp"), sysutil::ReadFailure::None},
  };
  for (const auto& c : cases) {
    std::string out;
    sysutil::ReadFailure failure = sysutil::ReadFailure::CannotOpen;
    EXPECT_EQ(sysutil::read_file(c.path, out, failure), c.failure == sysutil::ReadFailure::None)
        << c.path;
    EXPECT_EQ(failure, c.failure) << c.path;
  }
}

TEST(win_process, program_file_helpers_and_claims) {
  // The program file is this test's own .exe, named as Windows names it.
  const std::string self = platform::program_path(nullptr);
  EXPECT_EQ(sysutil::ext_lower(self), ".exe");
  EXPECT_TRUE(sysutil::is_file(self));
  EXPECT_EQ(std::string(platform::path_separator()), "\\");
  EXPECT_TRUE(sysutil::is_dir(platform::system_temp_folder()));
  const auto folders = platform::plugin_cache_folders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_NE(folders[0].find("\\Documents\\Pro Tools\\AAXPlugInCache"), std::string::npos);
  // A helper program started directly, its exit code read; a missing one is no success.
  EXPECT_TRUE(platform::run_quiet(self, {"--gtest_filter=none.none"}));
  EXPECT_FALSE(platform::run_quiet(self + ".missing.exe", {}));
  // Environment values in any script.
  ASSERT_TRUE(sysutil::set_env("KORRIN_TEST_VALUE", "Stüdio " + kGuitar));
  std::string value;
  EXPECT_TRUE(sysutil::env_get("KORRIN_TEST_VALUE", value));
  EXPECT_EQ(value, "Stüdio " + kGuitar);
  EXPECT_TRUE(sysutil::env_equals("KORRIN_TEST_VALUE", "Stüdio " + kGuitar));
  sysutil::unset_env("KORRIN_TEST_VALUE");
  EXPECT_FALSE(sysutil::env_get("KORRIN_TEST_VALUE", value));

  TempDir tmp;
  std::string made;
  ASSERT_TRUE(platform::make_private_dir(tmp.path(), "run-", made));
  EXPECT_TRUE(sysutil::is_dir(made));
  EXPECT_EQ(made.rfind(tmp / "run-", 0), 0u);
  // A session folder is claimed by one run at a time; a folder left by a killed run goes.
  const std::string folder = tmp / ("Session " + kClef);
  platform::FolderClaim first, second;
  ASSERT_EQ(platform::claim_folder(folder, first), platform::ClaimResult::Made);
  EXPECT_TRUE(sysutil::is_dir(folder));
  EXPECT_EQ(platform::claim_folder(folder, second), platform::ClaimResult::Taken);
  EXPECT_FALSE(platform::stale_claim(folder));
  platform::release_claim(first);
  EXPECT_EQ(platform::claim_folder(folder, second), platform::ClaimResult::Taken);  // it stands
  EXPECT_FALSE(platform::stale_claim(folder));
  Names names;
  ASSERT_TRUE(sysutil::list_dir(tmp.path(), names));
  EXPECT_EQ(names.size(), 2u);  // the session and the private folder; no lock file left

  // A killed run leaves its lock file with the claim recorded and no one holding it: what stands
  // at the folder is its unfinished folder, which the next claim removes and makes afresh.
  const std::string killed = tmp / "Killed";
  const auto leave_as_a_killed_run = [&killed] {
    platform::FolderClaim dying;
    ASSERT_EQ(platform::claim_folder(killed, dying), platform::ClaimResult::Made);
    ASSERT_TRUE(sysutil::make_dirs(killed + "\\Audio Files"));
    ASSERT_TRUE(sysutil::write_file(killed + "\\Audio Files\\half.wav", "half"));
    _close(dying.lock_fd);  // the process ends: its handle goes, its lock file stays
  };
  leave_as_a_killed_run();
  EXPECT_TRUE(platform::stale_claim(killed));
  platform::FolderClaim third;
  ASSERT_EQ(platform::claim_folder(killed, third), platform::ClaimResult::Made);
  EXPECT_FALSE(sysutil::exists(killed + "\\Audio Files"));
  EXPECT_EQ(third.removed, (Names{"Audio Files/", "Audio Files/half.wav"}));
  platform::release_claim(third);
  EXPECT_FALSE(sysutil::exists(tmp / ".Killed.faltrix-lock"));
  ASSERT_TRUE(sysutil::remove_tree(killed));

  // A file the user put into the killed run's folder, which its claim does not record: nothing
  // is removed, the claim names the file, and its lock file stays; without it the folder goes.
  leave_as_a_killed_run();
  ASSERT_TRUE(sysutil::write_file(killed + "\\notes.txt", "the user's"));
  platform::FolderClaim unfinished;
  EXPECT_EQ(platform::claim_folder(killed, unfinished), platform::ClaimResult::Unfinished);
  EXPECT_EQ(unfinished.not_written, Names{"notes.txt"});
  EXPECT_TRUE(sysutil::is_file(killed + "\\Audio Files\\half.wav"));
  EXPECT_TRUE(sysutil::exists(tmp / ".Killed.faltrix-lock"));
  ASSERT_TRUE(sysutil::remove_file(killed + "\\notes.txt"));
  ASSERT_EQ(platform::claim_folder(killed, unfinished), platform::ClaimResult::Made);
  EXPECT_FALSE(sysutil::exists(killed + "\\Audio Files"));
  platform::release_claim(unfinished);
  ASSERT_TRUE(sysutil::remove_tree(killed));

  // A folder the user made in the killed run's place (its folder moved away), or one beside a
  // lock file this program did not write, is the user's: never stale, and taken with
  // everything in it kept. (A folder made where the killed run's was removed has another file
  // index on NTFS; Wine gives the Linux inode, which the next folder may be given again, so
  // that case is the Linux tests'.)
  const std::string moved = tmp / "Killed moved";
  const std::function<void()> replace[] = {
      [&] {
        ASSERT_TRUE(
            MoveFileW(platform::wide_path(killed).c_str(), platform::wide_path(moved).c_str()));
      },
      [&] {
        ASSERT_TRUE(sysutil::remove_tree(killed));
        ASSERT_TRUE(sysutil::write_file(tmp / ".Killed.faltrix-lock", "claimed\n"));
      },
  };
  for (const auto& in_its_place : replace) {
    leave_as_a_killed_run();
    in_its_place();
    ASSERT_TRUE(sysutil::make_dirs(killed));
    ASSERT_TRUE(sysutil::write_file(killed + "\\mine.txt", "the user's"));
    EXPECT_FALSE(platform::stale_claim(killed));
    platform::FolderClaim fourth;
    EXPECT_EQ(platform::claim_folder(killed, fourth), platform::ClaimResult::Taken);
    std::string text;
    EXPECT_TRUE(sysutil::read_file(killed + "\\mine.txt", text));
    EXPECT_EQ(text, "the user's");
    EXPECT_TRUE(sysutil::remove_tree(killed));
    sysutil::remove_tree(moved);
    sysutil::remove_file(tmp / ".Killed.faltrix-lock");
  }

  // What stands at the lock file's name and is no claim of this program's (a hard link to a
  // file of the user's, a folder) stays as it is, and the claim answers that it is in the way;
  // the folder is not made.
  const std::string victim = tmp / "victim.txt";
  ASSERT_TRUE(sysutil::write_file(victim, "the user's"));
  const std::string planted = tmp / "Planted";
  const std::string lock = tmp / ".Planted.faltrix-lock";
  ASSERT_TRUE(CreateHardLinkW(platform::wide_path(lock).c_str(),
                              platform::wide_path(victim).c_str(), nullptr));
  platform::FolderClaim fifth;
  EXPECT_EQ(platform::claim_folder(planted, fifth), platform::ClaimResult::InTheWay);
  EXPECT_FALSE(sysutil::exists(planted));
  for (const std::string& name : {victim, lock}) {
    std::string text;
    EXPECT_TRUE(sysutil::read_file(name, text));
    EXPECT_EQ(text, "the user's") << name;
  }
  ASSERT_TRUE(sysutil::remove_file(lock));
  ASSERT_TRUE(sysutil::make_dirs(lock));
  EXPECT_EQ(platform::claim_folder(planted, fifth), platform::ClaimResult::InTheWay);
  EXPECT_FALSE(sysutil::exists(planted));
  EXPECT_TRUE(sysutil::is_dir(lock));
  EXPECT_TRUE(sysutil::remove_tree(lock));
}

}  // namespace
}  // namespace korrin
