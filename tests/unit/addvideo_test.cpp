// The video track operation's own blocks: the session's video format, the file types, the
// video file's volume and its path tree.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ptx_addvideo.h"
#include "ptx_addvideo_internal.h"
#include "ptx_compat.h"
#include "ptx_mxf.h"
#include "ptx_ptxtree.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using compat::hex;
using testing::block;
using testing::failure_of;
using testing::le32;
using testing::pt;

// ---------------------------------------------------------------------------------------------
// The video format.

// A 0x270a run of the form read: 61 bytes, the marker 00 01 02 at 28, zeros at 49 and 50, and
// other bytes that must stay as they are.
Bytes format_run() {
  // The filler is not zero, so a stray zero written over a byte that must stay shows up in the
  // comparison.
  Bytes run(61, '\x07');
  // The length 3 is given because the literal begins with a zero byte, and a plain C string would
  // end there and insert nothing.
  run.replace(28, 3, Bytes("\0\1\2", 3));
  run[49] = run[50] = 0;
  return run;
}

// A tree whose 0x2032 holds the 0x270a, as sessions keep it.
void format_tree(Tree& tree, const Bytes& run, int copies = 1) {
  std::vector<Bytes> blocks;
  // Each copy gets a 0x2032 of its own, so two copies give two 0x270a in separate parents and zero
  // copies give a tree without one.
  for (int k = 0; k < copies; ++k) blocks.push_back(block(0x2032, {block(0x270a, {run}, 14)}, 2));
  testing::parse_session(testing::SessionFile(blocks).plain(), tree);
}

MovieFacts movie(std::uint64_t width, std::uint64_t height, double rate) {
  MovieFacts f;
  f.width = width;
  f.height = height;
  f.frame_rate = rate;
  return f;
}

TEST(addvideo, video_format_written) {
  // The fields hold two format codes, then width, height, rate numerator and denominator as
  // little-endian 32-bit numbers, two zero bytes, and the rate pair again. In the first row
  // 80070000 is 0x780 = 1920, 30750000 is 30000 and e9030000 is 1001. The rate of 25.0000001 is
  // still taken as 25000/1000, being within 10^-6 of it.
  const struct {
    std::uint64_t width, height;
    double rate;
    const char* log;
    const char* fields;  // bytes 31 to 58 of the run
  } cases[] = {
      {1920, 1080, 30000.0 / 1001.0, "1920x1080 at 30000/1001 (format 0f, 0f)",
       "0f0f800700003804000030750000e9030000000030750000e9030000"},
      {1280, 720, 30.0, "1280x720 at 30000/1000 (format 09, 1d)",
       "091d00050000d002000030750000e8030000000030750000e8030000"},
      {720, 576, 25.0000001, "720x576 at 25000/1000 (format 05, 05)",
       "0505d002000040020000a8610000e80300000000a8610000e8030000"},
      {4096, 1728, 23.976023976, "4096x1728 at 24000/1001 (format 0c, 1d)",
       "0c1d00100000c0060000c05d0000e90300000000c05d0000e9030000"},
      {1920, 1080, 60.0, "1920x1080 at 60000/1000 (format 0f, 1c)",
       "0f1c800700003804000060ea0000e8030000000060ea0000e8030000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    Tree tree;
    format_tree(tree, format_run());
    std::string log;
    ASSERT_TRUE(write_video_format(tree, movie(c.width, c.height, c.rate), log));
    EXPECT_EQ(log, c.log);
    // The tree's second part is the 0x2032, its first part the 0x270a, and that block's first part
    // the run.
    const Bytes& run = tree.parts[1]->parts[0]->parts[0]->data;
    ASSERT_EQ(run.size(), 61u);
    EXPECT_EQ(hex(run.substr(31, 28)), c.fields);
    // The first format code is written twice, at 15 and at 31, and the two must agree.
    EXPECT_EQ(static_cast<std::uint8_t>(run[15]), static_cast<std::uint8_t>(run[31]));
    // Every byte not listed stays as it was.
    Bytes expected = format_run();
    // The written bytes are copied from the result because the checks above cover them; the
    // comparison is then about the other 32 bytes of the 61.
    expected[15] = run[15];
    expected.replace(31, 28, run.substr(31, 28));
    EXPECT_EQ(run, expected);
  }
}

TEST(addvideo, video_format_not_known) {
  // An unknown size or rate is an ordinary false, not a failure. The fourth row's width is 1280
  // once cut to 32 bits, and 1280x720 is known at 30, so its rate, off by 10^-5, is what turns it
  // down.
  const struct {
    std::uint64_t width, height;
    double rate;
  } cases[] = {
      {1920, 1080, 29.97},  // 2997/100: near 30000/1001, but not within 10^-6 of it
      {1920, 1080, 50.0},
      {1280, 721, 25.0},
      {1280 + (std::uint64_t{1} << 32), 720, 30.0 + 1e-5},
      {1920, 1080, std::nan("")},
      {1920, 1080, 1e300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    Tree tree;
    format_tree(tree, format_run());
    // A text set beforehand shows that a false result leaves the log alone, which an empty string
    // could not.
    std::string log = "kept";
    EXPECT_FALSE(write_video_format(tree, movie(c.width, c.height, c.rate), log));
    EXPECT_EQ(log, "kept");
    EXPECT_EQ(tree.parts[1]->parts[0]->parts[0]->data, format_run());
  }
  // The size is taken by its low 32 bits.
  Tree tree;
  format_tree(tree, format_run());
  std::string log;
  // The log too shows the width after the cut, 1280 and not 4294968576.
  EXPECT_TRUE(write_video_format(tree, movie(1280 + (std::uint64_t{1} << 32), 720, 25.0), log));
  EXPECT_EQ(log, "1280x720 at 25000/1000 (format 08, 08)");
}

TEST(addvideo, video_format_refusals) {
  // Four bytes are replaced from 28 on, so the marker moves up by one while the run keeps its 61
  // bytes.
  Bytes marker_at_29 = format_run();
  marker_at_29.replace(28, 4, Bytes("\7\0\1\2", 4));
  Bytes no_marker = format_run();
  // Byte 30 is the marker's last, so this one change leaves the run with no marker to find.
  no_marker[30] = 3;
  Bytes marker_early = Bytes(61, '\x07');
  // The marker stands at 10 and nowhere else; it must count as not found, not as found in the
  // wrong place.
  marker_early.replace(10, 3, Bytes("\0\1\2", 3));
  // Marker and zeros survive the cut, but the last byte to be written, 58, would lie just past the
  // end.
  Bytes short_run = format_run().substr(0, 58);
  Bytes not_zero = format_run();
  not_zero[49] = 1;
  // A marker found in the wrong place, a short run and a nonzero byte 49 are refusals with a
  // message of their own, while a marker that is not found ends as a ValueError. Callers see
  // different texts, so the order of the checks matters.
  const struct {
    const char* name;
    Bytes run;
    int copies;
    const char* outcome;
  } cases[] = {
      {"marker at 29", marker_at_29, 1, "Refuse: 0x270a is not the form read (its enums at 15 and 31)"},
      {"58 bytes", short_run, 1, "Refuse: 0x270a is not the form read (its enums at 15 and 31)"},
      {"49 not zero", not_zero, 1, "Refuse: 0x270a is not the form read (its enums at 15 and 31)"},
      {"no marker", no_marker, 1, "Crash: ValueError: subsection not found"},
      {"a marker before 16 only", marker_early, 1, "Crash: ValueError: subsection not found"},
      {"two blocks", format_run(), 2, "Refuse: 2 0x270a"},
      {"none", format_run(), 0, "Refuse: 0 0x270a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    format_tree(tree, c.run, c.copies);
    std::string log;
    EXPECT_EQ(failure_of([&] { write_video_format(tree, movie(1920, 1080, 25.0), log); }), c.outcome);
    // Without a copy there is no 0x2032 to look into, so the run is compared only where exactly
    // one was built.
    if (c.copies == 1) {
      EXPECT_EQ(tree.parts[1]->parts[0]->parts[0]->data, c.run);
    }
  }
  // A 0x270a that begins with a block.
  Tree nested;
  testing::parse_session(testing::SessionFile({block(0x270a, {block(0x0001, {Bytes(4, '\0')})}, 14)}).plain(), nested);
  std::string log;
  // The message gives the count even when it is 1, so a lone 0x270a can be refused as well.
  EXPECT_EQ(failure_of([&] { write_video_format(nested, movie(1920, 1080, 25.0), log); }), "Refuse: 1 0x270a");
}

TEST(addvideo, video_type_code) {
  // A code is four characters in reverse order: VooM is MooV read backwards, and the space that
  // fills up M4V comes first. The match is case-sensitive, so .MP4 is not known.
  const struct {
    const char* extension;
    bool known;
    const char* code;
  } cases[] = {{".mp4", true, "4gpm"}, {".mov", true, "VooM"}, {".m4v", true, " V4M"},
               {".mxf", true, "fFXM"}, {".MP4", false, ""},    {".avi", false, ""}, {"", false, ""}};
  for (const auto& c : cases) {
    // The code starts empty for each row, so the unknown extensions also show that nothing is
    // written to it.
    Bytes code;
    EXPECT_EQ(video_type_code(c.extension, code), c.known) << c.extension;
    EXPECT_EQ(code, c.code);
  }
}

// ---------------------------------------------------------------------------------------------
// The volume and the path tree.

VideoLocation location(std::string volume, std::vector<std::string> folders, std::string file,
                       std::string label = "DATA", Bytes serial = Bytes("\x11\x22\x33\x44", 4)) {
  VideoLocation l;
  l.volume = volume;
  l.mount = volume;
  l.label = std::move(label);
  l.serial = std::move(serial);
  l.folders = std::move(folders);
  l.file_name = file;
  // This drops four characters, so file names passed here must end in a dot and three letters:
  // take.mov gives take.
  l.stem = file.substr(0, file.size() - 4);
  return l;
}

// One entry as stored: a kind byte (0 volume, 1 folder, 2 file), the parent's index in the same
// list or ffffffff for none, the name, and four bytes that hold the volume's serial, the file's
// type code, or zeros for a folder.
struct PathEntry {
  int kind;
  std::uint32_t parent;
  std::string name;
  Bytes trailer;
};

std::vector<PathEntry> entries_of(const Bytes& tree) {
  std::vector<PathEntry> out;
  // The entries start right after the 32-bit count.
  std::size_t at = 4;
  for (std::uint32_t k = 0; k < compat::read_u32_le(tree.data()); ++k) {
    PathEntry e;
    e.kind = static_cast<std::uint8_t>(tree[at]);
    e.parent = compat::read_u32_le(tree.data() + at + 1);
    // The name follows one kind byte and four parent bytes, hence the 5. Its length varies, so the
    // next entry can only be found from where this name ends.
    const ptxtree::PtString name = ptxtree::read_pt_string(tree, at + 5);
    e.name = name.text;
    e.trailer = tree.substr(name.end, 4);
    at = name.end + 4;
    out.push_back(e);
  }
  // Reading must stop exactly at the end; leftover bytes would mean that the count or an entry's
  // size is wrong.
  EXPECT_EQ(at, tree.size());
  return out;
}

TEST(addvideo, path_tree) {
  std::uint32_t count = 0;
  // The order is not that of the path: the file's own folder comes first, then the file, then the
  // volume, then the remaining folders from the top down. The count is the folders plus two, here
  // 4.
  const Bytes two = addvideo_detail::path_tree(location("x:\\", {"Film", "Cut"}, "take.mov"), "VooM", count);
  EXPECT_EQ(count, 4u);
  const std::vector<PathEntry> e = entries_of(two);
  ASSERT_EQ(e.size(), 4u);
  const Bytes none(4, '\0');
  EXPECT_EQ((std::vector<std::string>{e[0].name, e[1].name, e[2].name, e[3].name}),
            (std::vector<std::string>{"Cut", "take.mov", "x:\\", "Film"}));
  EXPECT_EQ((std::vector<int>{e[0].kind, e[1].kind, e[2].kind, e[3].kind}), (std::vector<int>{1, 2, 0, 1}));
  // Following the parents from the file gives 1, 0, 3, 2, which is take.mov, Cut, Film, x:\.
  // Moving an entry therefore means renumbering the parents that point to it.
  EXPECT_EQ((std::vector<std::uint32_t>{e[0].parent, e[1].parent, e[2].parent, e[3].parent}),
            (std::vector<std::uint32_t>{3, 0, 0xffffffffu, 2}));
  EXPECT_EQ((std::vector<Bytes>{e[0].trailer, e[1].trailer, e[2].trailer, e[3].trailer}),
            (std::vector<Bytes>{none, "VooM", "\x11\x22\x33\x44", none}));

  const std::vector<PathEntry> one = entries_of(addvideo_detail::path_tree(location("x:\\", {"Media"}, "a.mp4"), "4gpm", count));
  // The count was 4 from the call before, so 3 shows that it is set anew and not added to.
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(one[0].name, "Media");
  // With a single folder nothing stands between it and the volume, so its parent is the volume's
  // index, 2.
  EXPECT_EQ(one[0].parent, 2u);
  EXPECT_EQ(one[1].parent, 0u);
  EXPECT_EQ(one[2].parent, 0xffffffffu);

  // Three folders, as a Mac session names a file in /Users/user/Downloads.
  const std::vector<PathEntry> three = entries_of(addvideo_detail::path_tree(
      location("Macintosh HD", {"Users", "user", "Downloads"}, "clip.mp4", "Macintosh HD", Bytes(4, '\0')), "4gpm",
      count));
  ASSERT_EQ(three.size(), 5u);
  EXPECT_EQ(three[0].name, "Downloads");
  // The file's folder points to the last entry, 4, because the folders above it are listed after
  // the volume, at 3 and 4.
  EXPECT_EQ(three[0].parent, 4u);
  EXPECT_EQ(three[3].name, "Users");
  EXPECT_EQ(three[3].parent, 2u);
  EXPECT_EQ(three[4].name, "user");
  EXPECT_EQ(three[4].parent, 3u);

  // The first entry is taken from the last folder, so an empty folder list ends in an IndexError.
  EXPECT_EQ(failure_of([] {
              std::uint32_t n = 0;
              addvideo_detail::path_tree(location("x:\\", {}, "a.mp4"), "4gpm", n);
            }),
            "Crash: IndexError: list index out of range");
}

// A volume list of the records given, each a label, serial and root.
Bytes volume_list(const std::vector<Bytes>& records) {
  // The count run comes first, which puts the records at parts 1 and up; the loops that read the
  // list back rely on this.
  std::vector<Bytes> parts{le32(static_cast<std::uint32_t>(records.size()))};
  for (const Bytes& r : records) parts.push_back(block(0x0f3c, {r}));
  return block(0x0f3d, parts);
}
Bytes volume_record(const std::string& label, const Bytes& serial, const std::string& root) {
  return pt(label) + serial + pt(root);
}

// The roots of the list's records, in order, after the check and the placing.
std::vector<std::string> roots_after(Tree& tree, const VideoLocation& l, std::string& log, bool& added) {
  // The check comes first and makes the new record without placing it. A null record means that
  // the volume is listed already, and then there is nothing to place.
  addvideo_detail::NewVolume v = addvideo_detail::check_volume(tree, l);
  added = v.record != nullptr;
  if (added) log = addvideo_detail::place_volume(v, l);
  std::vector<std::string> roots;
  const Node* list = tree.find_top_level(0x0f3d);
  // The stored count must keep up with the blocks after an insertion; the 1 taken off is the count
  // run itself.
  EXPECT_EQ(compat::read_u32_le(list->parts[0]->data.data()), list->parts.size() - 1);
  for (std::size_t k = 1; k < list->parts.size(); ++k) {
    const Bytes& run = list->parts[k]->parts[0]->data;
    const ptxtree::PtString label = ptxtree::read_pt_string(run, 0);
    // The 4 skips the serial, which sits between the label and the root.
    roots.push_back(ptxtree::read_pt_string(run, label.end + 4).text);
  }
  return roots;
}

TEST(addvideo, volumes) {
  const Bytes serial("\x11\x22\x33\x44", 4);
  const struct {
    const char* name;
    std::vector<Bytes> records;
    VideoLocation location;
    std::vector<std::string> roots;
    const char* log;  // empty: no volume added
  } cases[] = {
      {"the first volume", {}, location("e:\\", {"F"}, "a.mp4"), {"e:\\"}, "0x0f3d count 0 -> 1: the video file's volume e:\\"},
      {"between two", {volume_record("D", serial, "d:\\"), volume_record("F", serial, "f:\\")},
       location("e:\\", {"F"}, "a.mp4"), {"d:\\", "e:\\", "f:\\"}, "0x0f3d count 2 -> 3: the video file's volume e:\\"},
      {"last", {volume_record("D", serial, "d:\\")}, location("e:\\", {"F"}, "a.mp4"), {"d:\\", "e:\\"},
       "0x0f3d count 1 -> 2: the video file's volume e:\\"},
      {"first, by lower-cased roots", {volume_record("D", serial, "D:\\")}, location("c:\\", {"F"}, "a.mp4"),
       {"c:\\", "D:\\"}, "0x0f3d count 1 -> 2: the video file's volume c:\\"},
      {"listed already", {volume_record("D", serial, "d:\\"), volume_record("DATA", serial, "e:\\")},
       location("e:\\", {"F"}, "a.mp4"), {"d:\\", "e:\\"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    testing::parse_session(testing::SessionFile({volume_list(c.records)}).plain(), tree);
    std::string log;
    bool added = false;
    EXPECT_EQ(roots_after(tree, c.location, log, added), c.roots);
    EXPECT_EQ(added, *c.log != 0);
    EXPECT_EQ(log, c.log);
  }

  // A Mac volume: the record holds its mount point, the log line names the volume.
  Tree mac;
  testing::parse_session(testing::SessionFile({volume_list({})}).plain(), mac);
  VideoLocation film = location("Film", {"Cuts"}, "a.mov", "Film", Bytes(4, '\0'));
  film.mount = "/Volumes/Film/";
  addvideo_detail::NewVolume v = addvideo_detail::check_volume(mac, film);
  EXPECT_EQ(addvideo_detail::place_volume(v, film), "0x0f3d count 0 -> 1: the video file's volume Film");
  EXPECT_EQ(v.record->parts[0]->data, volume_record("Film", Bytes(4, '\0'), "/Volumes/Film/"));
}

TEST(addvideo, volume_refusals) {
  const Bytes serial("\x11\x22\x33\x44", 4);
  const char* order =
      "Refuse: the video file's volume (e:\\) is not among the session's volumes, and they are not in the order of "
      "their roots";
  const struct {
    const char* name;
    Bytes list;
    const char* outcome;
  } cases[] = {
      {"roots out of order", volume_list({volume_record("F", serial, "f:\\"), volume_record("D", serial, "d:\\")}),
       order},
      {"another record of the root", volume_list({volume_record("OTHER", serial, "E:\\")}), order},
      {"a count of 2 for one volume",
       block(0x0f3d, {le32(2), block(0x0f3c, {volume_record("D", serial, "d:\\")})}),
       "Refuse: 0x0f3d: the count is not the number of volumes"},
      {"another block in the list",
       block(0x0f3d, {le32(1), block(0x0f3c, {volume_record("D", serial, "d:\\")}), block(0x0001, {le32(0)})}),
       "Refuse: 0x0f3d: the count is not the number of volumes"},
      {"a count run of 5 bytes", block(0x0f3d, {le32(0) + "x"}),
       "Refuse: 0x0f3d: the count is not the number of volumes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    testing::parse_session(testing::SessionFile({c.list}).plain(), tree);
    // Only the check is called, so these refusals come before anything would be placed.
    EXPECT_EQ(failure_of([&] { addvideo_detail::check_volume(tree, location("e:\\", {"F"}, "a.mp4")); }), c.outcome);
  }
}

}  // namespace
}  // namespace korrin
