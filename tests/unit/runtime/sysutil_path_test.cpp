// Path texts, case folding, UTF-16 conversion and the file-system calls on real files in a
// temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/ptx_utf16.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "support/support.h"
#include "platform/files.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Both texts end at their first NUL, so a case with a zero byte inside cannot be written as a
// TextCase; plain_file_names uses string_view for that reason.
struct TextCase {
  const char* input;
  const char* expected;
};

TEST(sysutil_path, component_texts) {
  // The cut is at the last separator of either kind, and that separator is dropped: "a/b\\c" is
  // cut at the backslash and keeps its slash. A name straight under the root gives "", not "/", so
  // the answer alone does not tell "/x" from "name".
  const TextCase dirnames[] = {
      {"name", ""},         {"a/b\\c", "a/b"},  {"a\\b/c", "a\\b"},
      {"/x", ""},           {"C:\\x\\y.wav", "C:\\x"}, {"dir/", "dir"},
  };
  for (const TextCase& c : dirnames) EXPECT_EQ(sysutil::dirname(c.input), c.expected) << c.input;
  // What follows the last separator, the other half of dirname: "dir/" splits into "dir" and "".
  const TextCase basenames[] = {
      {"a/b\\c", "c"}, {"a\\b/c", "c"}, {"name", "name"}, {"dir/", ""}, {"", ""},
  };
  for (const TextCase& c : basenames) EXPECT_EQ(sysutil::basename(c.input), c.expected) << c.input;
  // Trailing separators go first, then the last name is taken. The first case ends in two
  // backslashes and still gives "Take", where basename's rule would give "". A text of separators
  // alone has no name left.
  const TextCase last[] = {
      {"C:\\Music\\Take\\\\", "Take"}, {"\\", ""}, {"/", ""}, {"//", ""},
      {"a", "a"},                      {"a/b/", "b"}, {"x/y", "y"},
  };
  for (const TextCase& c : last) EXPECT_EQ(sysutil::last_component(c.input), c.expected) << c.input;
  // The last dot of the whole text is the cut, not the last dot of the file name: "dir.x/name"
  // loses everything from the folder's dot on, and "/a/.hidden" becomes "/a/". A dot at the very
  // start is kept, so ".hidden" stays whole.
  const TextCase stripped[] = {
      {".hidden", ".hidden"}, {"dir.x/name", "dir"}, {"a.b.c", "a.b"},
      {"noext", "noext"},     {"/a/.hidden", "/a/"}, {"C:\\A\\take.WAV", "C:\\A\\take"},
  };
  for (const TextCase& c : stripped) EXPECT_EQ(sysutil::strip_ext(c.input), c.expected) << c.input;
  // Unlike strip_ext, this looks at the last component alone, so dots in folders do not count.
  // Dots that lead the name start no extension: "..x" gives "", while ".a.AIF" has a later dot and
  // gives ".aif". A closing dot is an extension of its own, ".".
  const TextCase exts[] = {
      {"Take.WAV", ".wav"}, {".hidden", ""}, {"dir.x/name", ""}, {"a.tar.GZ", ".gz"},
      {"..x", ""},          {"a.", "."},     {"C:\\A.B\\c", ""}, {"x\\..Mp3", ""},
      {"x/.a.AIF", ".aif"}, {"", ""},
  };
  for (const TextCase& c : exts) EXPECT_EQ(sysutil::ext_lower(c.input), c.expected) << c.input;
}

TEST(sysutil_path, plain_file_names) {
  // Dots are refused just as the whole names "." and "..", so "..x" and "x.." pass, as do bytes
  // above 0x7f.
  for (const char* name : {"take.mdd", "a b.mp4", "..x", "x..", "\xc3\xa9t\xc3\xa9.mov", "~"})
    EXPECT_TRUE(sysutil::plain_file_name(name)) << name;
  // The colon rules out both a drive ("C:x") and a named stream ("x.mp4:ads"). Control bytes are
  // refused up to and including 0x7f. The last case gives its length, 5, because a plain literal
  // would end at the NUL and the check would never see what follows.
  const std::string_view refused[] = {"",       ".",         "..",        "a/b",      "a\\b",
                                      "C:x",    "x.mp4:ads", "tab\tname", "del\x7f",  "cr\r",
                                      std::string_view("nul\0x", 5)};
  for (std::string_view name : refused)
    EXPECT_FALSE(sysutil::plain_file_name(name)) << compat::repr_bytes(name);
}

TEST(sysutil_path, split_drive) {
  struct Case {
    const char* path;
    const char* drive;
    const char* rest;
  };
  // In each case drive and rest put together spell the input again, so nothing is lost or
  // rewritten. A share counts as a drive up to its second name: "//srv/sh/x" gives "//srv/sh" and
  // "/x". With no second name the whole text is the drive. A single leading slash is no drive.
  const Case cases[] = {
      {"C:name", "C:", "name"},
      {"C:", "C:", ""},
      {"d:\\Audio\\x.wav", "d:", "\\Audio\\x.wav"},
      {"\\\\server\\share\\dir\\f.wav", "\\\\server\\share", "\\dir\\f.wav"},
      {"//srv/sh/x", "//srv/sh", "/x"},
      {"\\\\server", "\\\\server", ""},
      {"\\\\server\\share", "\\\\server\\share", ""},
      {"plain", "", "plain"},
      {"/abs/x", "", "/abs/x"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    sysutil::DriveSplit s = sysutil::split_drive(c.path);
    EXPECT_EQ(s.drive, c.drive);
    EXPECT_EQ(s.rest, c.rest);
  }
}

TEST(sysutil_path, join_and_resolve) {
  // The two tables fill this in opposite orders: for path_join a is the folder and b the name, for
  // resolve_path a is the path and b the base.
  struct Case {
    const char* a;
    const char* b;
    const char* expected;
  };
  // The first text decides the separator: a drive or a backslash in it asks for a backslash, even
  // in "C:/Audio", which becomes "C:/Audio\\x"; otherwise it is a slash. Nothing is added after a
  // separator already there, nor to an empty folder.
  const Case joins[] = {
      {"C:", "x", "C:\\x"},         {"a/", "x", "a/x"},          {"C:/Audio", "x", "C:/Audio\\x"},
      {"", "x", "x"},               {"a\\b", "x", "a\\b\\x"},    {"a\\b\\", "x", "a\\b\\x"},
      {"/", "x", "/x"},             {"a", "x", "a/x"},           {"/p/q", "x.wav", "/p/q/x.wav"},
  };
  for (const Case& c : joins) EXPECT_EQ(sysutil::path_join(c.a, c.b), c.expected) << c.a;
  // resolve_path (path, base)
  const Case resolves[] = {
      {"./././a.wav", "/p", "/p/a.wav"},
      {".\\./a.wav", "C:\\p", "C:\\p\\a.wav"},
      {"C:\\a.wav", "/p", "C:\\a.wav"},
      {"c:/a.wav", "/p", "c:/a.wav"},
      {"\\\\srv\\a.wav", "/p", "\\\\srv\\a.wav"},
      {"/abs/a.wav", "/p", "/abs/a.wav"},
      {"/abs/a.wav", "C:\\p", "C:\\p\\\\abs\\a.wav"},
      {"/abs/a.wav", "", "/abs/a.wav"},
      {"\\a.wav", "C:\\p", "C:\\p\\\\a.wav"},
      {"C:a.wav", "/p", "/p/C:a.wav"},
      {"a.wav", "", "a.wav"},
      {"./a.wav", "", "a.wav"},
      {"../Media/a.wav", "/p/q", "/p/q/../Media/a.wav"},
      // A path is written with the separator of its base's system.
      {"Audio\\a.wav", "/p", "/p/Audio/a.wav"},
      {"Audio\\Take 1\\a.wav", "/p", "/p/Audio/Take 1/a.wav"},
      {"/abs/Media\\a.wav", "/p", "/abs/Media/a.wav"},
      {"Media/a.wav", "C:\\p", "C:\\p\\Media\\a.wav"},
  };
  // Leading "./" and ".\\" are dropped, however many. A drive followed by a separator, or two
  // leading backslashes, makes a path absolute and it is returned as written; "C:a.wav" has no
  // separator there and is joined. A single leading slash is absolute under a slash base or none,
  // but under "C:\\p" it is joined: "C:\\p", a backslash, then "\\abs\\a.wav", hence the doubled
  // one. ".." is kept, not resolved.
  for (const Case& c : resolves) EXPECT_EQ(sysutil::resolve_path(c.a, c.b), c.expected) << c.a;
}

TEST(sysutil_path, fold_case) {
  // Folding goes letter by letter, not by a fixed step: × is U+00D7, and the 0x20 that turns Ä
  // into ä would make it ÷, U+00F7. ß does not become "ss". "İ" shrinks from two bytes to one, so
  // offsets into the folded text may not fit the original. The split literal keeps A and B from
  // being read as more hex digits of \xfe.
  const TextCase cases[] = {
      {"Take.WAV", "take.wav"},
      {"C:\\Audio\\ÄÖÜ-Ÿ.Wav", "c:\\audio\\äöü-ÿ.wav"},
      {"ΣΟΦΊΑ", "σοφία"},
      {"МОСКВА Ёж", "москва ёж"},
      {"İ", "i"},
      {"ŁĄĆ", "łąć"},
      {"ß×÷", "ß×÷"},
      {"ＡＢ", "ａｂ"},
      {"Ա", "ա"},
      {"\xff\xfe" "AB\xc3", "\xff\xfe" "ab\xc3"},  // bytes that are not text stay as they are
      {"", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(sysutil::fold_case_path(c.input), c.expected) << c.input;
}

TEST(sysutil_path, utf16) {
  // One character each of one, two, three and four bytes: 10 bytes become 5 units. The last,
  // U+1F600, needs a pair: less 0x10000 it is 0xF600, whose top ten bits, 0x3D, give 0xd83d and
  // whose low ten, 0x200, give 0xde00.
  std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // a, é, €, 😀
  std::u16string wide = sysutil::utf8_to_utf16(text);
  EXPECT_EQ(wide, (std::u16string{u'a', 0xe9, 0x20ac, 0xd83d, 0xde00}));
  EXPECT_EQ(sysutil::utf16_to_utf8(wide), text);
  EXPECT_EQ(sysutil::utf8_to_utf16(""), u"");
  EXPECT_EQ(sysutil::utf16_to_utf8(u""), "");
  // What is not UTF-8 becomes U+FFFD, one for each longest broken start.
  EXPECT_EQ(sysutil::utf8_to_utf16("\xff" "a"), (std::u16string{0xfffd, u'a'}));
  // The two bytes are a good start of a three-byte character, so they count as one broken piece,
  // and the "a" that ends it is kept.
  EXPECT_EQ(sysutil::utf8_to_utf16("\xe2\x82" "a"), (std::u16string{0xfffd, u'a'}));
  // After 0xED a byte above 0x9F is not allowed, as it would spell a surrogate. The start breaks
  // after one byte, and the two left over are each broken on their own.
  EXPECT_EQ(sysutil::utf8_to_utf16("\xed\xa0\x80"), (std::u16string{0xfffd, 0xfffd, 0xfffd}));
  // 0xC0 can start no valid character, so it does not join with the byte after it: two marks, not
  // one.
  EXPECT_EQ(sysutil::utf8_to_utf16("\xc0\xaf"), (std::u16string{0xfffd, 0xfffd}));
  // A surrogate without its partner becomes U+FFFD as well, so such text does not survive a round
  // trip.
  EXPECT_EQ(sysutil::utf16_to_utf8(std::u16string{0xd800, u'a'}), "\xef\xbf\xbd" "a");
  EXPECT_EQ(sysutil::utf16_to_utf8(std::u16string{0xdc00}), "\xef\xbf\xbd");
}

TEST(sysutil_path, abs_path) {
  // The expected texts put "/a" straight after this, so the test has to run in a folder other than
  // "/", or they would begin with two slashes.
  std::string cwd = fs::current_path().string();
  EXPECT_EQ(sysutil::abs_path(""), cwd);
  EXPECT_EQ(sysutil::abs_path("."), cwd);
  // Worked on the text alone, as none of these folders need exist: "." is dropped, "b" and ".."
  // cancel out, and the closing slash goes.
  EXPECT_EQ(sysutil::abs_path("a/./b/../c/"), cwd + "/a/c");
  EXPECT_EQ(sysutil::abs_path("a\\b"), cwd + "/a/b");  // both separators
  EXPECT_EQ(sysutil::abs_path("/"), "/");
  EXPECT_EQ(sysutil::abs_path("//x//y/"), "/x/y");
  // The first ".." removes "a", and the second has nothing left to remove and stays at the root.
  EXPECT_EQ(sysutil::abs_path("/a/../.."), "/");
  EXPECT_EQ(sysutil::abs_path("\\tmp\\x"), "/tmp/x");
}

TEST(sysutil_path, attributes_and_folders) {
  TempDir tmp;
  std::string root = tmp.path().string();
  std::string file = root + "/f.wav";
  testing::write_file(file, "RIFF");
  EXPECT_TRUE(sysutil::is_file(file));
  EXPECT_FALSE(sysutil::is_dir(file));
  EXPECT_TRUE(sysutil::exists(file));
  EXPECT_TRUE(sysutil::is_dir(root));
  EXPECT_FALSE(sysutil::is_file(root));
  EXPECT_TRUE(sysutil::exists(root + "\\f.wav"));  // the other separator names it too
  EXPECT_FALSE(sysutil::exists(root + "/missing"));
  EXPECT_FALSE(sysutil::is_file(root + "/missing"));
  // An empty path names nothing here, though abs_path turns it into the current folder.
  EXPECT_FALSE(sysutil::exists(""));

  // make_dirs makes every level, outermost first, and answers whether the path is a folder.
  EXPECT_TRUE(sysutil::make_dirs(root + "/one/two\\three"));
  EXPECT_TRUE(fs::is_directory(tmp.path() / "one" / "two" / "three"));
  EXPECT_TRUE(sysutil::make_dirs(root + "/one/two/three/"));  // already there
  EXPECT_FALSE(sysutil::make_dirs(file + "/below"));            // a file in the way

  // The old entry shows that a failed listing empties the output, where read_file leaves it alone
  // on failure.
  std::vector<std::string> names = {"stale"};
  EXPECT_FALSE(sysutil::list_dir(root + "/missing", names));
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(sysutil::list_dir(root + "/one/two/three", names));
  EXPECT_TRUE(names.empty());
  testing::write_file(tmp.path() / "b.txt", "");
  testing::write_file(tmp.path() / "A.txt", "");
  EXPECT_TRUE(sysutil::list_dir(root, names));
  // The system gives entries in no set order, so list_dir has to sort them. Files and folders come
  // in one list, without "." and "..".
  EXPECT_EQ(names, (std::vector<std::string>{"A.txt", "b.txt", "f.wav", "one"}));
  EXPECT_FALSE(sysutil::list_dir(file, names));

  std::string name;
  std::uint32_t serial = 7;
  EXPECT_TRUE(sysutil::volume_info("", name, serial));  // the root file system
  EXPECT_EQ(name, "");
  EXPECT_FALSE(sysutil::volume_info(root + "/missing", name, serial));
}

TEST(sysutil_path, remove_tree) {
  TempDir tmp;
  fs::path tree = tmp.path() / "Session";
  testing::write_file(tree / "Audio Files" / "a.wav", "data");
  testing::write_file(tree / "locked" / "r.txt", "read-only");
  fs::permissions(tree / "locked" / "r.txt", fs::perms::owner_read);
  // Removing an entry needs write permission on its folder, not on the file. For a user other than
  // root, remove_tree must therefore give "locked" that permission back before it can empty it.
  // The file is written above, while the folder still allows it.
  fs::permissions(tree / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  // A link inside the tree goes as a link: what it points to stays.
  testing::write_file(tmp.path() / "outside" / "keep.wav", "keep");
  fs::create_directory_symlink(tmp.path() / "outside", tree / "link");
  EXPECT_TRUE(sysutil::remove_tree(tree.string() + "/"));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_EQ(testing::read_file(tmp.path() / "outside" / "keep.wav"), "keep");

  // A file is not removed; a missing path is already gone.
  std::string file = (tmp.path() / "outside" / "keep.wav").string();
  EXPECT_FALSE(sysutil::remove_tree(file));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(sysutil::remove_tree((tmp.path() / "missing").string()));
  // Nor is a link to a folder, nor anything behind it.
  fs::create_directory_symlink(tmp.path() / "outside", tmp.path() / "top-link");
  EXPECT_FALSE(sysutil::remove_tree((tmp.path() / "top-link").string()));
  // With a closing slash the system looks through the link and reports a folder, so the slash has
  // to be dropped before the link check.
  EXPECT_FALSE(sysutil::remove_tree((tmp.path() / "top-link/").string()));
  EXPECT_TRUE(fs::exists(file));
}

TEST(sysutil_path, whole_files) {
  TempDir tmp;
  std::string root = tmp.path().string();
  std::string path = root + "/out.ptx";
  // The count, 4 + 1 + 4, keeps the zero byte and what follows; without it the string would end at
  // "head".
  std::string bytes("head\0tail", 9);
  EXPECT_TRUE(sysutil::write_file(path, bytes));
  std::string back = "stale";
  EXPECT_TRUE(sysutil::read_file(path, back));
  EXPECT_EQ(back, bytes);
  EXPECT_TRUE(sysutil::write_file(path, "new"));  // replaces
  EXPECT_TRUE(sysutil::read_file(root + "\\out.ptx", back));
  EXPECT_EQ(back, "new");
  EXPECT_TRUE(sysutil::write_file(path, ""));
  EXPECT_TRUE(sysutil::read_file(path, back));
  EXPECT_EQ(back, "");

  // A write that cannot be completed leaves nothing behind, and no temporary file.
  EXPECT_FALSE(sysutil::write_file(root + "/missing/out.ptx", "x"));
  fs::create_directory(tmp.path() / "folder");
  EXPECT_FALSE(sysutil::write_file(root + "/folder", "x"));
  EXPECT_TRUE(fs::is_directory(tmp.path() / "folder"));
  std::vector<std::string> names;
  ASSERT_TRUE(sysutil::list_dir(root, names));
  // The exact list also shows that the failed write did not make the folder "missing".
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "out.ptx"}));

  // Writing at a link's name never writes through it: the link is replaced by the file, and
  // the file it pointed to keeps its bytes.
  testing::write_file(tmp.path() / "real.txt", "through");
  testing::write_file(tmp.path() / "target.txt", "old");
  fs::create_symlink(tmp.path() / "target.txt", tmp.path() / "alias.txt");
  EXPECT_TRUE(sysutil::write_file(root + "/alias.txt", "new"));
  EXPECT_FALSE(fs::is_symlink(tmp.path() / "alias.txt"));
  EXPECT_EQ(testing::read_file(tmp.path() / "alias.txt"), "new");
  EXPECT_EQ(testing::read_file(tmp.path() / "target.txt"), "old");
  // Nor is a folder that is a link written into: nothing lands where it points.
  fs::create_directory(tmp.path() / "elsewhere");
  fs::create_directory_symlink(tmp.path() / "elsewhere", tmp.path() / "linked");
  // Starts as true so that the false below must have been set by the call, even though the write
  // failed.
  bool created = true;
  EXPECT_FALSE(sysutil::write_file(root + "/linked/x.txt", "x", created));
  EXPECT_FALSE(created);
  EXPECT_TRUE(fs::is_empty(tmp.path() / "elsewhere"));
  fs::remove(tmp.path() / "linked");
  fs::remove(tmp.path() / "elsewhere");
  fs::remove(tmp.path() / "target.txt");
  fs::remove(tmp.path() / "alias.txt");

  std::string note;
  back = "stale";
  EXPECT_FALSE(sysutil::read_file(root + "/missing.txt", back));
  EXPECT_EQ(back, "stale");
  // These notes are the ones PieceReader is held to in its own test, so a change of wording has to
  // be made for both readers.
  EXPECT_FALSE(sysutil::load_file(root + "/missing.txt", back, note));
  EXPECT_EQ(note, "unreadable: cannot open " + root + "/missing.txt");
  // A folder can be opened for reading on POSIX and fails at the read, which is why its note
  // differs from that of a missing file.
  EXPECT_FALSE(sysutil::load_file(root + "/folder", back, note));
  EXPECT_EQ(note, "unreadable: read error on " + root + "/folder");
  // The file is empty since the last write to it, and an empty file loads as a success.
  EXPECT_TRUE(sysutil::load_file(path, back, note));
  EXPECT_FALSE(sysutil::load_file_quiet(root + "/missing.txt", back));
  EXPECT_TRUE(sysutil::load_file_quiet(root + "/real.txt", back));
  EXPECT_EQ(back, "through");
}

TEST(sysutil_path, read_head) {
  TempDir tmp;
  const std::string root = tmp.path().string();
  testing::write_file(tmp.path() / "a.wav", std::string(70000, 'x') + "end");
  std::string head;
  // The count is an upper limit: 65536 of the 70003 bytes come back here, and a count of 100000
  // gives all 70003 and still succeeds.
  EXPECT_TRUE(sysutil::read_head(root + "/a.wav", 65536, head));
  EXPECT_EQ(head, std::string(65536, 'x'));
  EXPECT_TRUE(sysutil::read_head(root + "\\a.wav", 100000, head));
  EXPECT_EQ(head.size(), 70003u);
  EXPECT_FALSE(sysutil::read_head(root + "/missing.wav", 10, head));
  EXPECT_FALSE(sysutil::read_head(root, 10, head));
  // A pipe a project names is passed over, never waited on.
  const std::string fifo = root + "/pipe.wav";
  // Has to stop the test: without the pipe, the call below would answer false for a missing file
  // and prove nothing about waiting.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(sysutil::read_head(fifo, 10, head));
}

// Whole-file reads take regular files only, opened without waiting, and only up to the cap:
// a device is never read without end, a pipe without a writer never waited on, and a file
// too large to hold is refused before its first byte is read.
TEST(sysutil_path, whole_reads_refuse_devices_pipes_and_huge_files) {
  TempDir tmp;
  const std::string root = tmp.path().string();
  const std::string fifo = root + "/pipe.rpp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = root + "/huge.wav";
  testing::write_file(huge, "RIFF");
  // 2147483649 bytes, one more than the cap of 2 GiB; growing the file keeps the "RIFF" at its
  // start for read_head below.
  fs::resize_file(huge, (std::uintmax_t{1} << 31) + 1);  // sparse: no disk space is used
  struct Case {
    std::string path;
    std::string note;
  };
  const Case cases[] = {
      {"/dev/zero", "unreadable: not a regular file (a device or a pipe): /dev/zero"},
      {"/dev/urandom", "unreadable: not a regular file (a device or a pipe): /dev/urandom"},
      {fifo, "unreadable: not a regular file (a device or a pipe): " + fifo},
      {huge, "unreadable: larger than the 2 GiB a file is read whole up to: " + huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string out = "stale";
    std::string note;
    EXPECT_FALSE(sysutil::load_file(c.path, out, note));
    EXPECT_EQ(note, c.note);
    // "stale" has five bytes, so the output may be left alone or emptied, but nothing sizeable was
    // read into it.
    EXPECT_LE(out.size(), 5u);
    EXPECT_FALSE(sysutil::read_file(c.path, out));
    EXPECT_FALSE(sysutil::load_file_quiet(c.path, out));
  }
  std::string head;
  EXPECT_FALSE(sysutil::read_head("/dev/zero", 10, head));
  // The cap is for whole reads: the first bytes of a file above it can still be taken, while a
  // device is refused here too.
  EXPECT_TRUE(sysutil::read_head(huge, 4, head));
  EXPECT_EQ(head, "RIFF");
}

TEST(sysutil_path, readable_file) {
  testing::TempDir tmp;
  const std::string root = tmp.path().string();
  testing::write_file(tmp.path() / "a.wav", "x");
  std::filesystem::create_symlink(root + "/a.wav", root + "/link.wav");
  const std::string fifo = root + "/pipe.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    sysutil::FileKind kind;
  };
  // A link is judged by what it points to, unlike in write_file and remove_tree, which act on the
  // link itself. The kind of file decides, not whether reading it would end: /dev/null is a Device
  // just as /dev/zero is.
  const Case cases[] = {
      {root + "/a.wav", sysutil::FileKind::Readable},
      {root + "\\a.wav", sysutil::FileKind::Readable},
      {root + "/link.wav", sysutil::FileKind::Readable},
      {root + "/missing.wav", sysutil::FileKind::CannotOpen},
      {root, sysutil::FileKind::Folder},
      {fifo, sysutil::FileKind::Pipe},  // never opened, so never waited on
      {"/dev/zero", sysutil::FileKind::Device},
      {"/dev/null", sysutil::FileKind::Device},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(sysutil::readable_file(c.path), c.kind);
  }
}

}  // namespace
}  // namespace korrin
