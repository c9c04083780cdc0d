// The video track operation's own blocks: the session's video format, the file types, the
// video file's volume and its path tree.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/ptx_addvideo.h"
#include "tracks/ptx_addtracks.h"
#include "media/ptx_addvideo_internal.h"
#include "runtime/ptx_compat.h"
#include "media/ptx_mxf.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_tracklist.h"
#include "media/ptx_umid.h"
#include "media/ptx_videoclips.h"
#include "media/ptx_videokind.h"
#include "support/media_tools.h"
#include "support/memory_machine.h"
#include "support/session_builder.h"
#include "support/support.h"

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
  Bytes run(61, '\x07');
  // The length 3 is given because the marker begins with a zero byte: read as a plain C string,
  // the literal would be empty.
  run.replace(28, 3, Bytes("\0\1\2", 3));
  run[49] = run[50] = 0;
  return run;
}

// A tree whose 0x2032 holds the 0x270a, as sessions keep it.
void format_tree(Tree& tree, const Bytes& run, int copies = 1) {
  // Each copy gets a 0x2032 of its own, so two copies make two separate 0x270a blocks and zero
  // copies make a session that has none. The refusal test uses both to reach the count check.
  std::vector<Bytes> blocks;
  for (int k = 0; k < copies; ++k) blocks.push_back(block(0x2032, {block(0x270a, {run}, 14)}, 2));
  testing::parse_session(testing::SessionFile(blocks).plain(), tree);
}

// Sets just the size and the rate; the remaining facts keep their defaults, so a format test built
// on this cannot depend on a codec or a frame count.
MovieFacts movie(std::uint64_t width, std::uint64_t height, double rate) {
  MovieFacts f;
  f.width = width;
  f.height = height;
  f.frame_rate = rate;
  return f;
}

// Covers the successful path. The measured rate need not be exact: 25.0000001 is taken as
// 25000/1000 and 23.976023976 as 24000/1001. The log line and the bytes then show the exact
// fraction that was matched, not the rate that was measured.
TEST(addvideo, video_format_written) {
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
    // parts[1] is the 0x2032 made by format_tree, its first part is the 0x270a, and that block's
    // first part is the run. The reference looks straight into the tree, so it shows what
    // write_video_format changed in place.
    const Bytes& run = tree.parts[1]->parts[0]->parts[0]->data;
    ASSERT_EQ(run.size(), 61u);
    // Layout of the 28 bytes, traced on the first case: the format bytes 0f and 0f at 31 and 32,
    // width 80070000 (1920) at 33, height 38040000 (1080) at 37, rate 30750000 over e9030000
    // (30000 over 1001) at 41 and 45, two zero bytes at 49 and 50, and the same fraction again at
    // 51 and 55. The last byte written is therefore byte 58.
    EXPECT_EQ(hex(run.substr(31, 28)), c.fields);
    // The first format byte is kept twice in the run, and the two places must agree.
    EXPECT_EQ(static_cast<std::uint8_t>(run[15]), static_cast<std::uint8_t>(run[31]));
    // Every byte not listed stays as it was.
    Bytes expected = format_run();
    expected[15] = run[15];
    expected.replace(31, 28, run.substr(31, 28));
    EXPECT_EQ(run, expected);
  }
}

// An unknown size or rate is an ordinary answer and not a refusal: the function returns false and
// leaves both the log text and the tree as they were. NaN and 1e300 take the same way out, so a
// strange rate must not reach an integer conversion or match by accident.
TEST(addvideo, video_format_not_known) {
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
    // Starting from a text other than the empty one shows that a false return does not even clear
    // the log.
    std::string log = "kept";
    EXPECT_FALSE(write_video_format(tree, movie(c.width, c.height, c.rate), log));
    EXPECT_EQ(log, "kept");
    EXPECT_EQ(tree.parts[1]->parts[0]->parts[0]->data, format_run());
  }
  // The size is taken by its low 32 bits.
  Tree tree;
  format_tree(tree, format_run());
  std::string log;
  // The width passed is 4294968576, whose low 32 bits are 1280, so the table finds 1280x720. In
  // the case above with the same width it is the rate, 10^-5 off, that prevents the match.
  EXPECT_TRUE(write_video_format(tree, movie(1280 + (std::uint64_t{1} << 32), 720, 25.0), log));
  EXPECT_EQ(log, "1280x720 at 25000/1000 (format 08, 08)");
}

// The marker is searched for first and its position judged afterwards, which gives two different
// outcomes: no marker found ends as the ValueError text, while a marker in the wrong place, a run
// that is too short or a nonzero byte 49 ends as the refusal. A number of blocks other than one is
// refused with that number in the text.
TEST(addvideo, video_format_refusals) {
  Bytes marker_at_29 = format_run();
  // The byte 7 put before the marker moves it from 28 to 29, so the search succeeds and the
  // position check is what refuses.
  marker_at_29.replace(28, 4, Bytes("\7\0\1\2", 4));
  Bytes no_marker = format_run();
  // Turns 00 01 02 into 00 01 03, which leaves no marker in the whole run.
  no_marker[30] = 3;
  Bytes marker_early = Bytes(61, '\x07');
  // A complete marker at 10 to 12 is still reported as not found, so the search has to begin
  // behind it.
  marker_early.replace(10, 3, Bytes("\0\1\2", 3));
  // The bytes of this run end at 57, while the last field written ends at 58. Marker and zeros are
  // in order, so the length alone causes the refusal.
  Bytes short_run = format_run().substr(0, 58);
  Bytes not_zero = format_run();
  not_zero[49] = 1;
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
    // Only with a single copy is there one run to look at. It must be unchanged, so the checks
    // have to come before the first write.
    if (c.copies == 1) {
      EXPECT_EQ(tree.parts[1]->parts[0]->parts[0]->data, c.run);
    }
  }
  // A 0x270a that begins with a block.
  Tree nested;
  // One 0x270a is present here, but its first part is a block and not a run of bytes. The count in
  // the refusal is therefore 1: the text covers both a wrong number of blocks and one block
  // without a leading run.
  testing::parse_session(testing::SessionFile({block(0x270a, {block(0x0001, {Bytes(4, '\0')})}, 14)}).plain(), nested);
  std::string log;
  EXPECT_EQ(failure_of([&] { write_video_format(nested, movie(1920, 1080, 25.0), log); }), "Refuse: 1 0x270a");
}

// The codes are four characters stored in reverse order, such as VooM for MooV, with a space
// filling up the three letters of .m4v. The match needs the dot and lower case, so the caller must
// lower the extension first; file_checks shows that clip.MOV is accepted there. For an unknown
// extension the code stays empty.
TEST(addvideo, video_type_code) {
  const struct {
    const char* extension;
    bool known;
    const char* code;
  } cases[] = {{".mp4", true, "4gpm"}, {".mov", true, "VooM"}, {".m4v", true, " V4M"},
               {".mxf", true, "fFXM"}, {".MP4", false, ""},    {".avi", false, ""}, {"", false, ""}};
  for (const auto& c : cases) {
    Bytes code;
    EXPECT_EQ(video_type_code(c.extension, code), c.known) << c.extension;
    EXPECT_EQ(code, c.code);
  }
}

// ---------------------------------------------------------------------------------------------
// The volume and the path tree.

VideoLocation location(std::string volume, std::vector<std::string> folders, std::string file,
                       std::string label = "DATA", Bytes serial = Bytes("\x11\x22\x33\x44", 4)) {
  // The mount starts out equal to the volume name, as for a Windows root. A test of a Mac volume
  // sets the mount afterwards, because there the two differ.
  VideoLocation l;
  l.volume = volume;
  l.mount = volume;
  l.label = std::move(label);
  l.serial = std::move(serial);
  l.folders = std::move(folders);
  l.file_name = file;
  // Cuts the last four characters, so the file name must end in a dot and three letters: take.mov
  // gives take.
  l.stem = file.substr(0, file.size() - 4);
  return l;
}

// One entry of the path tree as the tests read it back. The kind is 0 for the volume, 1 for a
// folder and 2 for the file. The parent is an index into the same list, and the volume, having
// none, holds 0xffffffff. The trailer is the type code for the file, the serial for the volume and
// four zeros for a folder.
struct PathEntry {
  int kind;
  std::uint32_t parent;
  std::string name;
  Bytes trailer;
};

// Reads a whole path tree run: a 32-bit count, then for each entry one kind byte, a 32-bit parent,
// a length-led name and four trailer bytes. The names vary in length, so an entry can be found
// only by walking from the start, with the end of the name giving the next position.
std::vector<PathEntry> entries_of(const Bytes& tree) {
  std::vector<PathEntry> out;
  std::size_t at = 4;
  for (std::uint32_t k = 0; k < compat::read_u32_le(tree.data()); ++k) {
    PathEntry e;
    e.kind = static_cast<std::uint8_t>(tree[at]);
    e.parent = compat::read_u32_le(tree.data() + at + 1);
    const ptxtree::PtString name = ptxtree::read_pt_string(tree, at + 5);
    e.name = name.text;
    e.trailer = tree.substr(name.end, 4);
    at = name.end + 4;
    out.push_back(e);
  }
  // The walk must end exactly at the end of the run; leftover bytes would mean a wrong count or a
  // wrong entry length.
  EXPECT_EQ(at, tree.size());
  return out;
}

TEST(addvideo, path_tree) {
  std::uint32_t count = 0;
  const Bytes two = addvideo_detail::path_tree(location("x:\\", {"Film", "Cut"}, "take.mov"), "VooM", count);
  EXPECT_EQ(count, 4u);
  const std::vector<PathEntry> e = entries_of(two);
  ASSERT_EQ(e.size(), 4u);
  const Bytes none(4, '\0');
  EXPECT_EQ((std::vector<std::string>{e[0].name, e[1].name, e[2].name, e[3].name}),
            (std::vector<std::string>{"Cut", "take.mov", "x:\\", "Film"}));
  EXPECT_EQ((std::vector<int>{e[0].kind, e[1].kind, e[2].kind, e[3].kind}), (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ((std::vector<std::uint32_t>{e[0].parent, e[1].parent, e[2].parent, e[3].parent}),
            (std::vector<std::uint32_t>{3, 0, 0xffffffffu, 2}));
  EXPECT_EQ((std::vector<Bytes>{e[0].trailer, e[1].trailer, e[2].trailer, e[3].trailer}),
            (std::vector<Bytes>{none, "VooM", "\x11\x22\x33\x44", none}));

  // With a single folder there are no outer folders behind the volume, so the file's folder points
  // straight at entry 2, the volume. The count is the number of folders plus two, here 3.
  const std::vector<PathEntry> one = entries_of(addvideo_detail::path_tree(location("x:\\", {"Media"}, "a.mp4"), "4gpm", count));
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(one[0].name, "Media");
  EXPECT_EQ(one[0].parent, 2u);
  EXPECT_EQ(one[1].parent, 0u);
  EXPECT_EQ(one[2].parent, 0xffffffffu);

  // Three folders, as a Mac session names a file in /Users/user/Downloads.
  const std::vector<PathEntry> three = entries_of(addvideo_detail::path_tree(
      location("Macintosh HD", {"Users", "user", "Downloads"}, "clip.mp4", "Macintosh HD", Bytes(4, '\0')), "4gpm",
      count));
  ASSERT_EQ(three.size(), 5u);
  EXPECT_EQ(three[0].name, "Downloads");
  EXPECT_EQ(three[0].parent, 4u);
  EXPECT_EQ(three[3].name, "Users");
  EXPECT_EQ(three[3].parent, 2u);
  EXPECT_EQ(three[4].name, "user");
  EXPECT_EQ(three[4].parent, 3u);

  // A file directly in the root has no folder to put first, and the build stops with the index
  // error text instead of writing a tree of two entries.
  EXPECT_EQ(failure_of([] {
              std::uint32_t n = 0;
              addvideo_detail::path_tree(location("x:\\", {}, "a.mp4"), "4gpm", n);
            }),
            "Crash: IndexError: list index out of range");
}

// A volume list of the records given, each a label, serial and root.
Bytes volume_list(const std::vector<Bytes>& records) {
  // The count is taken from the records, so lists made here are consistent. The refusal test
  // builds its wrong counts by hand from the same blocks.
  std::vector<Bytes> parts{le32(static_cast<std::uint32_t>(records.size()))};
  for (const Bytes& r : records) parts.push_back(block(0x0f3c, {r}));
  return block(0x0f3d, parts);
}
// The serial stands between the two texts without a length of its own, so it must be exactly four
// bytes for a reader to find the root behind it.
Bytes volume_record(const std::string& label, const Bytes& serial, const std::string& root) {
  return pt(label) + serial + pt(root);
}

// The roots of the list's records, in order, after the check and the placing.
std::vector<std::string> roots_after(Tree& tree, const VideoLocation& l, std::string& log, bool& added) {
  // Works in two steps: check_volume decides and may refuse, and a null record means that the
  // session lists the volume already. Only a record that is not null may be handed to
  // place_volume, which puts it into the list and returns the log line.
  addvideo_detail::NewVolume v = addvideo_detail::check_volume(tree, l);
  added = v.record != nullptr;
  if (added) log = addvideo_detail::place_volume(v, l);
  std::vector<std::string> roots;
  const Node* list = tree.find_top_level(0x0f3d);
  // Holds for each case, whether a volume was added or not: the stored count equals the number of
  // blocks after the count run, which is part 0.
  EXPECT_EQ(compat::read_u32_le(list->parts[0]->data.data()), list->parts.size() - 1);
  for (std::size_t k = 1; k < list->parts.size(); ++k) {
    const Bytes& run = list->parts[k]->parts[0]->data;
    const ptxtree::PtString label = ptxtree::read_pt_string(run, 0);
    // Skips the four serial bytes between the label and the root.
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
    // An empty log text in the table stands for the case in which the volume was listed already.
    EXPECT_EQ(added, *c.log != 0);
    EXPECT_EQ(log, c.log);
  }

  // A Mac volume: the record holds its mount point, the log line names the volume.
  Tree mac;
  testing::parse_session(testing::SessionFile({volume_list({})}).plain(), mac);
  VideoLocation film = location("Film", {"Cuts"}, "a.mov", "Film", Bytes(4, '\0'));
  // On a Mac the name and the mount point differ. The root written to the record is the mount,
  // /Volumes/Film/, while the log line shows the name, Film.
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
    EXPECT_EQ(failure_of([&] { addvideo_detail::check_volume(tree, location("e:\\", {"F"}, "a.mp4")); }), c.outcome);
  }
}

// ---------------------------------------------------------------------------------------------
// The video's own stages.

// A movie of one video track: the codec, 1280 x 720, 25 fps, the frames given.
std::string tiny_movie(const std::string& codec, std::uint32_t frames) {
  using testing::be16;
  using testing::be32;
  using testing::box;
  using testing::full;
  // The sample entry is six zero bytes, a data reference index of 1 and sixteen zero bytes, then
  // width and height as 16-bit numbers. The codec is the type of the box itself, which lets a test
  // change the codec without touching anything else.
  const std::string entry = box(codec, std::string(6, '\0') + be16(1) + std::string(16, '\0') + be16(1280) + be16(720));
  // A single time-to-sample entry gives the frames a duration of 1 tick. With the time scale of 25
  // in the media header this makes 25 fps.
  const std::string stbl = box("stbl", box("stsd", full(0, be32(1) + entry)) + box("stts", full(0, be32(1) + be32(frames) + be32(1))));
  const std::string mdia = box("mdia", box("mdhd", full(0, std::string(8, '\0') + be32(25) + be32(frames))) +
                                           box("hdlr", full(0, be32(0) + "vide" + std::string(12, '\0'))) +
                                           box("minf", stbl));
  // The movie is a moov box alone, without sample data, so the probe has to find its facts in the
  // headers. Track and movie use the same time scale, and 250 frames last 250 ticks in both.
  return box("moov", box("mvhd", full(0, std::string(8, '\0') + be32(25) + be32(frames))) + box("trak", mdia));
}

// Each case breaks one condition and is sound otherwise: the .avi holds an ordinary avc1 movie,
// and the ProRes movie refused as .mp4 is accepted as .mov. The upper-case .MOV passes and still
// yields the type VooM, so the extension is lowered before the type is looked up.
TEST(addvideo, file_checks) {
  const struct {
    const char* path;
    std::string bytes;
    std::size_t placements;
    const char* outcome;
  } cases[] = {
      {"D:\\f\\clip.avi", tiny_movie("avc1", 250), 1,
       "Refuse: the video file D:\\f\\clip.avi is a .avi video file (.mp4, .mov, .m4v and .mxf were taught)"},
      {"D:\\f\\clip.mp4", tiny_movie("hvc1", 250), 1,
       "Refuse: the video file D:\\f\\clip.mp4 is an H.265 video (Pro Tools Studio does not import H.265; Ultimate "
       "does)"},
      {"D:\\f\\clip.mp4", tiny_movie("apcn", 250), 1,
       "Refuse: the video file D:\\f\\clip.mp4 is a ProRes 422 video in a .mp4 file (taught in a .mov)"},
      {"D:\\f\\clip.mov", tiny_movie("apcn", 250), 0, "Refuse: no placement"},
      {"D:\\f\\clip.MOV", tiny_movie("apcn", 250), 2, "no failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    testing::MemorySrc src(c.bytes);
    // Declared outside the lambda so that the facts and the type can be read after failure_of
    // returns.
    addvideo_detail::FileChecks checks;
    EXPECT_EQ(failure_of([&] { checks = addvideo_detail::check_video_file(c.path, src, c.placements); }), c.outcome);
    if (std::string(c.outcome) == "no failure") {
      EXPECT_EQ(checks.file_type, "VooM");
      EXPECT_EQ(checks.facts.frame_count, 250);
    }
  }
  // The probe's own failures pass through.
  testing::MemorySrc empty("");
  // Caught by hand because the failure has a type of its own, and its message is to be compared.
  // ADD_FAILURE is reached only if an empty file is accepted.
  try {
    addvideo_detail::check_video_file("clip.mp4", empty, 1);
    ADD_FAILURE();
  } catch (const av::MovieUnread& u) {
    EXPECT_EQ(u.message, "no moov box (not an MP4 or QuickTime video file)");
  }
}

// A session of the tracks given, with its video lists.
struct VideoSession {
  testing::SessionForm form = testing::empty_session();
  // The starting lists are the form a session without video has: a file count of 0 with an empty
  // path tree, no clips and no placements. Tests replace single members before read is called.
  Bytes files = block(0x1006, {le32(0), block(0x103a, {le32(0)})}, 2);
  Bytes clips = block(0x262e, {le32(0)});
  Bytes placements = block(0x1055, {le32(0)});
  Tree tree;
  // Declared after the tree it was built over, so it is destroyed before the tree.
  std::unique_ptr<TrackList> tracks;

  // Builds the session from the members as they are now, so changes to form, files, clips or
  // placements must be made first; later ones have no effect on the parsed tree.
  void read() {
    std::vector<Bytes> blocks = testing::session_blocks(form);
    blocks.insert(blocks.end(), {files, clips, placements});
    const Bytes plain = testing::SessionFile(blocks).plain();
    testing::parse_session(plain, tree);
    tracks = std::make_unique<TrackList>(tree, plain, TrackListOptions{false, true, false});
  }
};

Bytes facts_run(std::uint32_t frames) {
  // 0x4039000000000000 is the bit pattern of the double 25.0. The rate takes eight bytes and the
  // frame count four, and 40 zero bytes fill up the run.
  Bytes run = compat::pack_u64_le(0x4039000000000000u) + le32(frames) + Bytes(40, '\0');
  return run;
}
Bytes whole_clip(const std::string& name, std::uint32_t frames) {
  // The record of a clip that plays the file from its start carries a length but no start. The
  // length is written in two bytes, enough for the 250 frames used here.
  return block(0x262d, {block(0x2628, {pt(name) + Bytes("\0\x02\x20\0\0", 5) + compat::pack_uint_le(frames, 2)}, 5),
                        Bytes(5, '\0')});
}
Bytes cut_clip(const std::string& name, std::uint32_t start, std::uint32_t length) {
  // A cut carries its start in two bytes and its length in one, followed by the start twice more.
  // The length must stay below 256 to fit; the tests use 30 frames at most.
  return block(0x262d, {block(0x2628, {pt(name) + compat::unhex("0122102208") + compat::pack_uint_le(start, 2) +
                                       compat::pack_uint_le(length, 1) + compat::pack_uint_le(start, 2) +
                                       compat::pack_uint_le(start, 2) + Bytes(8, '\xff')}, 5),
                        Bytes(5, '\0')});
}

// A session with an audio track and a video track of clip.mov (250 frames, clips clip and
// clip-01 of frames 10 to 40).
void one_video(VideoSession& s, const std::string& file = "clip.mov", const Bytes& type = "VooM",
               std::uint32_t frames = 250) {
  // Track A is audio and track V is video, so a count of the video tracks must come to 1 and not
  // 2.
  s.form.tracks = {{0, "A", 1, 0}, {8, "V", 1, 0}};
  s.form.flag_holder = 0;
  const Bytes tree = le32(3) + Bytes(1, '\1') + le32(2) + pt("Films") + Bytes(4, '\0') + Bytes(1, '\2') + le32(0) +
                     pt(file) + type + Bytes(1, '\0') + le32(0xffffffffu) + pt("d:\\") + Bytes(4, '\1');
  // The file record holds its media block first and the run with rate and frame count second. The
  // check reads the frame count from that second run.
  s.files = block(0x1006, {le32(1), block(0x103a, {tree}), block(0x1005, {le32(1), block(0x1002, {Bytes(40, '\0')}, 9), facts_run(frames)}, 9)}, 2);
  // The first clip is the whole file, as a session with video needs it; a case below puts the cut
  // first to get the refusal.
  s.clips = block(0x262e, {le32(2), whole_clip("clip", 250), cut_clip("clip-01", 10, 30)});
  // The one video track has one placement list, named after the track and holding zero placements.
  // The number of lists matters here, not what is in them.
  s.placements = block(0x1055, {le32(1), block(0x1053, {pt("V") + le32(0)})});
}

// Facts without a probe or a file. The frame count is signed and 64 bits wide, so a test can pass
// lengths beyond 32 bits.
MovieFacts facts_of(std::int64_t frames, double rate = 25.0) {
  MovieFacts f;
  f.frame_count = frames;
  f.frame_rate = rate;
  f.width = 1280;
  f.height = 720;
  return f;
}

// Two states are accepted. Without a video track the lists must be in their empty form; with video
// tracks there must be one file record, at least one clip and one placement list per video track,
// and the record must match the file by name, type and length. The cases break one of these
// conditions at a time.
TEST(addvideo, video_lists) {
  {
    VideoSession s;
    s.read();
    // The file name is what follows the last separator. A backslash is used here and a slash in
    // the next block, and both have to work.
    const addvideo_detail::VideoLists l =
        addvideo_detail::check_video_lists(s.tree, *s.tracks, "D:\\Films\\clip.mov", "VooM", facts_of(250));
    EXPECT_EQ(l.video_tracks, 0u);
    EXPECT_EQ(l.file_name, "clip.mov");
  }
  {
    VideoSession s;
    one_video(s);
    s.read();
    // The session stores the file under d:\Films, yet the path /films/clip.mov is accepted: the
    // file is recognised by name and type, not by its folder.
    const addvideo_detail::VideoLists l =
        addvideo_detail::check_video_lists(s.tree, *s.tracks, "/films/clip.mov", "VooM", facts_of(250));
    EXPECT_EQ(l.video_tracks, 1u);
  }
  struct Case {
    const char* name;
    std::function<void(VideoSession&)> change;
    const char* path;
    std::int64_t frames;
    const char* outcome;
  };
  // Each change runs before the session is read. The cases for sessions that have video call
  // one_video first and then replace a single list. The length is compared as 32 bits, which is
  // why 250 plus 2^32 frames passes while 100 does not.
  const Case cases[] = {
      {"a file count of 1", [](VideoSession& s) { s.files = block(0x1006, {le32(1), block(0x103a, {le32(0)})}, 2); },
       "a.mov", 250, "Refuse: 0x1006 is not the empty form (a count of 0 and an empty path tree)"},
      {"a path tree", [](VideoSession& s) { s.files = block(0x1006, {le32(0), block(0x103a, {le32(1)})}, 2); },
       "a.mov", 250, "Refuse: 0x1006 is not the empty form (a count of 0 and an empty path tree)"},
      {"a clip", [](VideoSession& s) { s.clips = block(0x262e, {le32(1), whole_clip("a", 250)}); }, "a.mov", 250,
       "Refuse: 0x262e is not empty"},
      {"a placement list", [](VideoSession& s) { s.placements = block(0x1055, {le32(1), block(0x1053, {pt("V") + le32(0)})}); },
       "a.mov", 250, "Refuse: 0x1055 is not empty"},
      {"no file list", [](VideoSession& s) { s.files = block(0x1007, {le32(0)}); }, "a.mov", 250,
       "Refuse: expected one top-level 0x1006, found 0"},
      {"another file", [](VideoSession& s) { one_video(s); }, "D:\\Films\\other.mov", 250,
       "Refuse: IN's video tracks play another video file than other.mov (two video files were not taught)"},
      {"another type", [](VideoSession& s) { one_video(s, "clip.mov", "4gpm"); }, "D:\\Films\\clip.mov", 250,
       "Refuse: IN's video tracks play another video file than clip.mov (two video files were not taught)"},
      {"another length", [](VideoSession& s) { one_video(s); }, "D:\\Films\\clip.mov", 100,
       "Refuse: IN's video file of that name holds 250 frames, this one 100"},
      {"the same length as 32 bits", [](VideoSession& s) { one_video(s); }, "D:\\Films\\clip.mov",
       250 + (std::int64_t{1} << 32), "no failure"},
      {"a first clip from frame 10",
       [](VideoSession& s) {
         one_video(s);
         // Leaves only the cut in the list. A whole-file clip must stand first, because the
         // placements refer to clips by their number in this list.
         s.clips = block(0x262e, {le32(1), cut_clip("clip-01", 10, 30)});
       },
       "clip.mov", 250, "Refuse: IN's first video clip is not the whole video file from its start"},
      {"two file records",
       [](VideoSession& s) {
         one_video(s);
         // The path tree here does not hold clip.mov, yet the refusal is about the shape of the
         // lists, so the shape is judged before the file is compared.
         s.files = block(0x1006, {le32(2), block(0x103a, {le32(0)}), block(0x1005, {le32(1)}, 9), block(0x1005, {le32(1)}, 9)}, 2);
       },
       "clip.mov", 250, "Refuse: IN's video lists are not one video file, its clips and a list of placements a video track"},
      {"two placement lists for one video track",
       [](VideoSession& s) {
         one_video(s);
         // Two lists against one video track: the number of placement lists must equal the number
         // of video tracks.
         s.placements = block(0x1055, {le32(2), block(0x1053, {pt("V") + le32(0)}), block(0x1053, {pt("W") + le32(0)})});
       },
       "clip.mov", 250, "Refuse: IN's video lists are not one video file, its clips and a list of placements a video track"},
      {"no clip",
       [](VideoSession& s) {
         one_video(s);
         s.clips = block(0x262e, {le32(0)});
       },
       "clip.mov", 250, "Refuse: IN's video lists are not one video file, its clips and a list of placements a video track"},
      {"a file record of one run",
       [](VideoSession& s) {
         one_video(s);
         // The record has a single run, while the frame count is read from the second. This ends
         // as the index error text and not as a refusal.
         s.files = block(0x1006, {le32(1), block(0x103a, {pt("clip.mov") + "VooM"}), block(0x1005, {le32(1)}, 9)}, 2);
       },
       "clip.mov", 250, "Crash: IndexError: list index out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoSession s;
    c.change(s);
    s.read();
    EXPECT_EQ(failure_of([&] { addvideo_detail::check_video_lists(s.tree, *s.tracks, c.path, "VooM", facts_of(c.frames)); }),
              c.outcome);
  }
}

// A stored rate of 0.0 means that none is set, so the video may have any rate. Otherwise the two
// must agree up to a tiny difference: 1e-10 is accepted, while 29.97 against 30 / 1.001, about
// 0.00003 apart, is refused.
TEST(addvideo, picture_rate) {
  const struct {
    double stored, video;
    const char* outcome;
  } cases[] = {
      {0.0, 29.97, "no failure"},
      {25.0, 25.0, "no failure"},
      {30 / 1.001, 30000.0 / 1001.0 + 1e-10, "no failure"},
      {25.0, 30000.0 / 1001.0, "Refuse: the session's picture rate is 25.0 already"},
      {30 / 1.001, 29.97, "Refuse: the session's picture rate is 29.970029970029973 already"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    VideoSession s;
    s.read();
    // The rate is a double at byte 2 of the name list's run. That position need not be aligned for
    // a double, so the bytes are copied and not written through a pointer.
    std::memcpy(s.tracks->name_run->data.data() + 2, &c.stored, 8);
    EXPECT_EQ(failure_of([&] { addvideo_detail::check_picture_rate(*s.tracks, c.video); }), c.outcome);
  }
  VideoSession s;
  s.read();
  // Nine bytes are one too few: the rate takes bytes 2 to 9, so the run has to hold at least ten.
  s.tracks->name_run->data.resize(9);
  EXPECT_EQ(failure_of([&] { addvideo_detail::check_picture_rate(*s.tracks, 25.0); }),
            "Crash: struct.error: unpack_from requires a buffer of at least 10 bytes");
}

// The clips as "name start+length" texts and the numbered placements as "position:clip".
std::string plan_text(const addvideo_detail::ClipPlan& p) {
  // Puts the whole plan into one text, so that a single comparison covers the clip order, the new
  // clips and the clip number of each placement.
  std::string out;
  for (const VideoClip& c : p.clips) out += c.name + " " + std::to_string(c.start) + "+" + std::to_string(c.length) + ", ";
  out += "new:";
  for (const VideoClip& c : p.new_clips) out += " " + c.name;
  out += ", at:";
  for (const auto& [position, clip] : p.numbered) out += " " + std::to_string(position) + ":" + std::to_string(clip);
  return out;
}

// A placement refers to a clip by number, and placements of the same frames share one clip. The
// plan looks for a clip with the same start and length and makes a new one if there is none. The
// new clip is named after the file's stem and the smallest free number.
TEST(addvideo, clips_of_the_placements) {
  VideoLocation loc;
  loc.stem = "clip";
  loc.file_name = "clip.mov";
  addvideo_detail::VideoLists none;
  // The first placement asks for the whole file and leaves its length at 0; the plan fills in 250.
  // The other two use the same frames at 500 and 700, so both get clip 1 and the list ends with
  // two clips, not three.
  const std::vector<VideoPlacement> first = {{0, 0, 0, true}, {500, 10, 30, false}, {700, 10, 30, false}};
  const addvideo_detail::ClipPlan p = addvideo_detail::plan_clips(none, first, loc, facts_of(250));
  EXPECT_EQ(plan_text(p), "clip 0+250, clip-01 10+30, new: clip clip-01, at: 0:0 500:1 700:1");
  EXPECT_EQ(p.placements[0].start, 0);
  EXPECT_EQ(p.placements[0].length, 250);

  // A later track: the session's clips, and the smallest free number for a new cut.
  VideoSession s;
  one_video(s);
  // The session holds clip-02 but not clip-01, and a clip named x that does not follow the naming.
  // The numbering has to fill the gap and step over the name in use.
  s.clips = block(0x262e, {le32(3), whole_clip("clip", 250), cut_clip("clip-02", 10, 30), cut_clip("x", 5, 5)});
  s.read();
  addvideo_detail::VideoLists later = addvideo_detail::check_video_lists(s.tree, *s.tracks, "clip.mov", "VooM", facts_of(250));
  // Frames 10 to 40 are found as clip 1. Frames 0 to 250 are found as clip 0 although the
  // placement is not marked whole. The cut from 1 takes the free name clip-01 as clip 3, and the
  // cut from 3 has to skip clip-02 and becomes clip-03, clip 4. The placements stay in the order
  // given, with 9 after 40.
  const addvideo_detail::ClipPlan q = addvideo_detail::plan_clips(
      later, {{0, 10, 30, false}, {40, 0, 250, false}, {9, 1, 2, false}, {11, 3, 4, false}}, loc, facts_of(250));
  EXPECT_EQ(plan_text(q),
            "clip 0+250, clip-02 10+30, x 5+5, clip-01 1+2, clip-03 3+4, new: clip-01 clip-03, at: 0:1 40:0 9:3 11:4");

  // A placement must hold at least one frame and lie inside the video. 240 + 20 = 260 is past 250,
  // while 240 + 10 = 250 ends exactly at the end and passes. With the largest 64-bit length, start
  // + length would overflow, so the check must not rely on that sum. A whole placement of an empty
  // video ends up with length 0 and is refused too.
  const struct {
    VideoPlacement placement;
    std::int64_t frames;
    const char* outcome;
  } refusals[] = {
      {{0, 240, 20, false}, 250, "Refuse: a placement of 20 frames from frame 240 of a video of 250"},
      {{0, 0, 0, false}, 250, "Refuse: a placement of 0 frames from frame 0 of a video of 250"},
      {{0, -1, 5, false}, 250, "Refuse: a placement of 5 frames from frame -1 of a video of 250"},
      {{0, 0, 0, true}, 0, "Refuse: a placement of 0 frames from frame 0 of a video of 0"},
      {{0, 1, std::numeric_limits<std::int64_t>::max(), false}, 250,
       "Refuse: a placement of 9223372036854775807 frames from frame 1 of a video of 250"},
      {{0, 240, 10, false}, 250, "no failure"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.outcome);
    EXPECT_EQ(failure_of([&] { addvideo_detail::plan_clips(none, {r.placement}, loc, facts_of(r.frames)); }),
              r.outcome);
  }
}

TEST(addvideo, video_strip) {
  // The strip is a node inside the tree's own template. The blocks below each make a new Tree,
  // because an edit would otherwise still be there in the next case.
  const auto strip_of = [](Tree& tree) { return tree.video_pair_template().blocks[3]; };
  const auto runs_text = [](const Node& strip) {
    std::vector<Node*> flags;
    // The walk takes a node that is not const; the cast is harmless here, since the nodes are only
    // read.
    for (Node* b : ptxtree::walk(const_cast<Node&>(strip)))
      if (b->ctype == 0x2015) flags.push_back(b);
    // Four columns: the strip's first run, which is its place among the video tracks; its last
    // run, with the place again at byte 4 and the playing mark at byte 8; the first five flag
    // bytes of the first 0x2015; and the last four bytes of that block's 13-byte run.
    return hex(ptxtree::runs_of(strip).front()->data) + " " + hex(strip.parts.back()->data) + " " +
           hex(ptxtree::runs_of(*flags[0]).front()->data.substr(0, 5)) + " " + hex(flags[0]->parts.back()->data.substr(9));
  };
  {
    Tree tree;
    Node* strip = strip_of(tree);
    std::vector<Node*> flags;
    for (Node* b : ptxtree::walk(*strip))
      if (b->ctype == 0x2015) flags.push_back(b);
    // The first track of a session: its flags are the only ones, once the builder cleared them.
    EXPECT_EQ(failure_of([&] { addvideo_detail::rewrite_video_strip(*strip, 0, 0); }),
              "Refuse: the template's video strip does not end its 0x2015 in the 13-byte run");
    // As loaded, the template has these flags set, and for the first track the rewrite insists on
    // finding the number at byte 9 to be 0 before it sets it. With both flags cleared the rewrite
    // succeeds and both come back as 1.
    flags[0]->parts.back()->data.replace(9, 4, le32(0));
    ptxtree::runs_of(*flags[0]).front()->data[0] = 0;
    addvideo_detail::rewrite_video_strip(*strip, 0, 0);
    EXPECT_EQ(runs_text(*strip), "00000000 01000000000000000100 0101000001 01000000");
  }
  {
    Tree tree;
    Node* strip = strip_of(tree);
    // With tracks already in the session the flag columns are not set by this step: the template's
    // 01 at byte 0 and 01000000 at the end remain. The place becomes 1 in both runs, and the two
    // marks for the playing picture become 0.
    addvideo_detail::rewrite_video_strip(*strip, 1, 3);
    EXPECT_EQ(runs_text(*strip), "01000000 01000000010000000000 0101000000 01000000");
  }
  {
    Tree tree;
    Node* strip = strip_of(tree);
    // Clears the playing mark. The rewrite checks the old bytes before it replaces them, so a
    // template of another shape is refused and not patched blindly.
    strip->parts.back()->data[8] = 0;
    EXPECT_EQ(failure_of([&] { addvideo_detail::rewrite_video_strip(*strip, 1, 3); }),
              "Refuse: the template's video strip does not end in 01000000, 0, and its picture playing");
  }
  {
    Tree tree;
    Node* strip = strip_of(tree);
    // A first run holding place 1 and not 0 is caught in the same way.
    ptxtree::runs_of(*strip).front()->data = le32(1);
    EXPECT_EQ(failure_of([&] { addvideo_detail::rewrite_video_strip(*strip, 1, 3); }),
              "Refuse: the template's video strip does not begin with its place 0");
  }
}

// The texts are compared to the letter. Rates print with at least one decimal, as 25.0, and the
// texts differ by whether the session already has video tracks: the first argument is their number
// before the new one is added.
TEST(addvideo, log_lines) {
  const MovieFacts f = facts_of(250);
  EXPECT_EQ(addvideo_detail::format_line(0, true, "1280x720 at 25000/1000 (format 08, 08)", f),
            "0x270a, the session's video format: 1280x720 at 25000/1000 (format 08, 08)");
  // An unknown format does not stop the work. The line says that the format was not written and
  // names the size and rate that were not found.
  EXPECT_EQ(addvideo_detail::format_line(0, false, "", facts_of(250, 50.0)),
            "0x270a, the session's video format: NOT written (the video's size and rate, 1280x720 at 50.0 fps, were "
            "not measured): Pro Tools shows the video track at the session's own format");
  // From the second video track on the format is left alone, so the text passed in is ignored.
  EXPECT_EQ(addvideo_detail::format_line(2, true, "ignored", f),
            "0x270a, the session's video format: as the first video track set it");
  VideoLocation loc;
  // The byte ff is not valid UTF-8. In the log it appears as the replacement character, ef bf bd,
  // so the line stays readable as UTF-8.
  loc.file_name = "cl\xffip.mov";
  const std::vector<VideoPlacement> places = {{0, 0, 250, true}, {500, 10, 30, false}};
  EXPECT_EQ(addvideo_detail::summary_line(0, loc, f, 4, places),
            "the video file cl\xef\xbf\xbdip.mov: 250 frames at 25.0 fps, 1280 x 720; its path tree (4 entries), file "
            "record, clip and 2 placement(s) at [(0, 0, 250), (500, 10, 30)]");
  // The number in the text counts from one, so one video track already present makes this one
  // track 2.
  EXPECT_EQ(addvideo_detail::summary_line(1, loc, f, 4, places),
            "video track 2 of the video file cl\xef\xbf\xbdip.mov (its file record and clips shared), its picture NOT "
            "playing; 2 placement(s) at [(0, 0, 250), (500, 10, 30)]");
  // For the first video track the first new clip is the whole file, which the summary line names
  // already, so it is left out here. For a later track the clips passed in are all new cuts, and
  // none is skipped.
  EXPECT_EQ(addvideo_detail::new_clips_line(0, {{"clip", 0, 250}}, f), "");
  EXPECT_EQ(addvideo_detail::new_clips_line(0, {{"clip", 0, 250}, {"clip-01", 10, 30}, {"clip-02", 0, 5}}, f),
            "clips added to the clip list: clip-01 (frames 10 to 40), clip-02 (frames 0 to 5)");
  EXPECT_EQ(addvideo_detail::new_clips_line(1, {}, f), "");
  // The end shown is start plus length: 3 + 4 gives frames 3 to 7, with frame 7 itself not part of
  // the clip.
  EXPECT_EQ(addvideo_detail::new_clips_line(1, {{"clip-03", 3, 4}}, f), "clips added to the clip list: clip-03 (frames 3 to 7)");
}

}  // namespace
}  // namespace korrin

// ---------------------------------------------------------------------------------------------
// The video track on the shipped empty session, around movies made by ffmpeg.

namespace korrin {
namespace {

Bytes empty_template() {
  return testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx");
}

// The log line of the offset index for IN and the number of entries the track adds: IN's
// entry count is taken from IN, so that the lines hold whatever the template's index lists.
std::string index_line(const Bytes& in, std::size_t added) {
  // Loads IN separately, so the number before the arrow comes from the input and not from the
  // result under test.
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, in, plain);
  IndexModel model;
  std::string reason;
  EXPECT_TRUE(index_model(tree, model, reason)) << reason;
  return "offset index: " + std::to_string(model.size()) + " -> " +
         std::to_string(model.size() + added) + " entries";
}

// Movies made once for the whole test program: 1280 x 720 at 25 fps (a format of the table),
// 50 frames, and others that differ from it in one fact each.
class Movies {
 public:
  // The movies are made on the first call and shared from then on, since running the encoder for
  // each test would be slow. A caller must check made before using the bytes.
  static const Movies& get() {
    static const Movies movies;
    return movies;
  }
  Bytes hd;          // 1280 x 720, 25 fps, 50 frames
  Bytes hd_longer;   // 60 frames (64 x 48: only the count matters)
  Bytes hd_30;       // 30 fps, 50 frames (64 x 48: only the rate matters)
  Bytes small;       // 64 x 48, 25 fps, 50 frames: no format of the table
  Bytes ntsc;        // 64 x 48, 30000/1001 fps
  Bytes mxf;         // DNxHR in an OP1a MXF, 256 x 144, 25 fps, 10 frames
  // Stays false if a movie could not be made or no 30 fps movie came out with a count of 50. The
  // byte strings may then be empty.
  bool made = false;

 private:
  Movies() {
    testing::TempDir dir;
    auto make_rate = [&](const std::string& size, const std::string& rate, int frames,
                         Bytes& out) {
      // The file name depends on the size alone, so the 64x48 movies use the same path one after
      // the other. That works because the bytes are read into memory before the next movie is
      // made.
      const std::filesystem::path p = dir.path() / ("m" + size + ".mp4");
      const bool ok = testing::ffmpeg({"-f", "lavfi", "-i",
                                       "testsrc=size=" + size + ":rate=" + rate,
                                       "-frames:v", std::to_string(frames), "-c:v", "libx264",
                                       "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
                                      p);
      if (ok) out = testing::read_file(p);
      return ok;
    };
    auto make = [&](const std::string& size, int rate, int frames, Bytes& out) {
      return make_rate(size, std::to_string(rate), frames, out);
    };
    // Each step runs only if the one before it succeeded, so one failure of the encoder ends the
    // work.
    made = make("1280x720", 25, 50, hd) && make("64x48", 25, 60, hd_longer) &&
           make("64x48", 25, 50, small) && make_rate("64x48", "30000/1001", 30, ntsc);
    // The probe counts the frames of the movie's length at its rate: the 30 fps movie is made
    // with as many frames as give a count of 50.
    bool counted = false;
    // Tries 48 to 52 frames until the probe counts 50. The count has to equal that of the other
    // movies: the test of a differing rate would otherwise be answered by the length check, which
    // refuses first.
    for (int frames = 48; made && !counted && frames <= 52; ++frames) {
      made = make("64x48", 30, frames, hd_30);
      testing::MemorySrc src(hd_30);
      // Inside this class mxf is also the name of a member, but a name before :: is looked up
      // among namespaces and types only, so this still calls the probe.
      counted = made && mxf::probe("m.mp4", src).frame_count == 50;
    }
    made = made && counted;
    const std::filesystem::path m = dir.path() / "m.mxf";
    // The only step for the MXF movie, made last. Its 10 frames keep it apart from the 50-frame
    // movies in the log lines.
    made = made && testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=256x144:rate=25",
                                    "-frames:v", "10", "-c:v", "dnxhd", "-profile:v", "dnxhr_lb",
                                    "-pix_fmt", "yuv422p"},
                                   m);
    if (made) mxf = testing::read_file(m);
  }
};

VideoLocation film_location(const std::string& file = "movie.mp4") {
  return location("d:\\", {"Film", "Cut"}, file, "MEDIA", Bytes("\x01\x02\x03\x04", 4));
}

struct Added {
  Bytes out;
  AddVideoResult result;
};

// Runs the whole operation on stored session bytes. The path is always put together under
// d:\Film\Cut, while the volume, folders and file name written to the session come from the
// location. A test that changes the file name must therefore pass a matching location as well.
Added add(const Bytes& in, const std::string& name, const Bytes& movie,
          const std::vector<VideoPlacement>& placements, const std::string& file = "movie.mp4",
          const VideoLocation& where = film_location()) {
  testing::MemorySrc src(movie);
  Added a;
  // The 0 is the file's write time. Keeping it fixed makes the output repeatable, and it shows up
  // in the file record as the first moment of 1970.
  a.out = addvideo::add_video(in, name, "d:\\Film\\Cut\\" + file, src, where, 0, placements,
                              a.result);
  return a;
}

// The parts of OUT the tests read: the session's tree and its plain bytes.
struct Out {
  Tree tree;
  Bytes plain;
  explicit Out(const Bytes& stored) { ptxtree::load_or_raise(tree, stored, plain); }
  Node* top(std::int32_t ctype) const { return tree.find_top_level(ctype); }
  // Returns a reference into this object's tree, so the Out must stay alive while the bytes are in
  // use.
  const Bytes& run(const Node* block, std::size_t part = 0) const {
    return ptxtree::run_at(*block, part, "test")->data;
  }
  std::vector<Node*> children(std::int32_t list, std::int32_t ctype) const {
    return ptxtree::children_with_id(*top(list), ctype);
  }
  // The video strip of the track, and the first run of the first 0x2015 below it.
  Node* strip(std::size_t track) const { return ptxtree::child_blocks(*top(0x2624)).at(track); }
  // The track number counts the session's tracks of all kinds: after an audio track the video
  // strip is number 1.
  const Bytes& first_flag_run(std::size_t track) const {
    for (Node* b : ptxtree::walk(*strip(track)))
      if (b->ctype == 0x2015) return ptxtree::runs_of(*b).front()->data;
    // Ends the test with a clear reason instead of handing back a reference to nothing.
    throw std::runtime_error("no 0x2015");
  }
};

std::string placements_text(const std::vector<VideoPlacement>& placements) {
  std::string out;
  // Each placement becomes position/start/length, with a w behind it if the reader takes it for
  // the whole file: 0/0/50w.
  for (const VideoPlacement& p : placements)
    out += (out.empty() ? "" : " ") + std::to_string(p.position) + "/" + std::to_string(p.start) +
           "/" + std::to_string(p.length) + (p.whole ? "w" : "");
  return out;
}

// Follows one request through everything a first video track has to change: name list, volume
// list, video format, path tree, file record, clips, placements, strip and offset index. The
// result is read both by the session readers and directly from the blocks.
TEST(addvideo, the_first_video_track_brings_the_video_file_into_an_empty_session) {
  const Movies& m = Movies::get();
  ASSERT_TRUE(m.made);
  const Bytes in = empty_template();
  const Added a = add(in, "Picture", m.hd, {{0, 0, 0, true}, {100, 10, 30, false}});
  // The log follows the order of the work. The name list entry is 27 bytes plus the name, so
  // Picture with its 7 letters gives 34. The index grows by two entries because this is the first
  // track of the session; later tracks add one.
  EXPECT_EQ(a.result.log,
            (std::vector<std::string>{
                "0x2519 name list: the picture rate 25.0, count 0 -> 1, one 34-byte entry appended",
                "first track: 0x201f +48 u32 5 -> ffffffff",
                "0x0f3d count 0 -> 1: the video file's volume d:\\",
                "0x270a, the session's video format: 1280x720 at 25000/1000 (format 08, 08)",
                "the video file movie.mp4: 50 frames at 25.0 fps, 1280 x 720; its path tree (4 "
                "entries), file record, clip and 2 placement(s) at [(0, 0, 50), (100, 10, 30)]",
                "clips added to the clip list: movie-01 (frames 10 to 40)",
                index_line(in, 2)}));
  // This is the number of tracks in IN, before the new one was added.
  EXPECT_EQ(a.result.track_count, 0u);
  EXPECT_EQ(a.result.name, "Picture");
  EXPECT_EQ(a.result.template_name, "KORRIN_VIDPAIR_b.ptx");
  EXPECT_EQ(a.result.facts.frame_count, 50);

  // Read back by the session's own readers.
  const std::vector<VideoTrackClips> back = read_video_clips(a.out);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, "Picture");
  EXPECT_TRUE(back[0].has_file);
  EXPECT_EQ(back[0].frame_rate, 25.0);
  EXPECT_EQ(back[0].frame_count, 50u);
  EXPECT_EQ(placements_text(back[0].placements), "0/0/50w 100/10/30");
  const std::vector<SessionTrack> tracks = sessread::session_tracks(a.out, {true, true, true});
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].name, "Picture");

  const Out out(a.out);
  // The picture rate in the name list.
  EXPECT_EQ(hex(out.run(out.top(0x2519)).substr(2, 8)), "0000000000003940");
  // The path tree: the file's folder, the file, the volume, the folder above.
  const Node* files = out.top(0x1006);
  EXPECT_EQ(out.run(files), le32(1));
  const std::vector<PathEntry> e =
      entries_of(out.run(ptxtree::first_child_with_id(*files, 0x103a)));
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ((std::vector<std::string>{e[0].name, e[1].name, e[2].name, e[3].name}),
            (std::vector<std::string>{"Cut", "movie.mp4", "d:\\", "Film"}));
  EXPECT_EQ((std::vector<std::uint32_t>{e[0].parent, e[1].parent, e[2].parent, e[3].parent}),
            (std::vector<std::uint32_t>{3, 0, 0xffffffffu, 2}));
  EXPECT_EQ(e[1].trailer, "4gpm");
  EXPECT_EQ(e[2].trailer, Bytes("\x01\x02\x03\x04", 4));
  // The volume record: label, serial, root.
  const std::vector<Node*> volumes = out.children(0x0f3d, 0x0f3c);
  ASSERT_EQ(volumes.size(), 1u);
  EXPECT_EQ(out.run(out.top(0x0f3d)), le32(1));
  EXPECT_EQ(out.run(volumes[0]), pt("MEDIA") + Bytes("\x01\x02\x03\x04", 4) + pt("d:\\"));
  // The file record: rate, frames, zeros, height, width, the write time of 1970 and the id.
  const std::vector<Node*> records = out.children(0x1006, 0x1005);
  ASSERT_EQ(records.size(), 1u);
  const Bytes& facts = ptxtree::runs_of(*records[0]).at(1)->data;
  // The bytes in order: the rate 25.0, the count 32000000 (50), twelve zero bytes, the height d002
  // (720) before the width 0005 (1280), then eight bytes of time. Read low byte first, the time is
  // 019db1ded53e8000, the Windows file time of the start of 1970 in steps of 100 ns since 1601.
  // The id fills the rest from byte 36.
  EXPECT_EQ(hex(facts.substr(0, 36)),
            "000000000000394032000000000000000000000000000000d002000500803ed5deb19d01");
  // The clips: the whole file and the cut of frames 10 to 40.
  EXPECT_EQ(out.run(out.top(0x262e)), le32(2));
  const std::vector<Node*> clips = out.children(0x262e, 0x262d);
  ASSERT_EQ(clips.size(), 2u);
  std::vector<Bytes> ids;
  std::vector<std::string> heads;
  for (const Node* clip : clips) {
    const Bytes& record = out.run(ptxtree::first_child_with_id(*clip, 0x2628));
    const ptxtree::PtString name = ptxtree::read_pt_string(record, 0);
    heads.push_back(name.text + " " + hex(record.substr(name.end, 5)));
    // The clip's id is the last 16 bytes of its record. Counting from the end avoids depending on
    // the length of the name and of the numbers before it.
    ids.push_back(record.substr(record.size() - 16));
  }
  EXPECT_EQ(heads, (std::vector<std::string>{"movie 0002100000", "movie-01 0112101108"}));
  ids.push_back(facts.substr(36));
  // The two clips and the file have an id each. It must be new to the session, so it may not occur
  // anywhere in the plain bytes of IN.
  for (const Bytes& id : ids) {
    EXPECT_EQ(id.find('Z'), Bytes::npos);
    Tree in_tree;
    Bytes in_plain;
    ptxtree::load_or_raise(in_tree, in, in_plain);
    EXPECT_EQ(in_plain.find(id), Bytes::npos);
  }
  // The placement list: the track's name, two placements of clips 0 and 1 at 0 and 100.
  EXPECT_EQ(out.run(out.top(0x1055)), le32(1));
  const std::vector<Node*> lists = out.children(0x1055, 0x1053);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(out.run(lists[0]), pt("Picture") + le32(2));
  // The strip: place 0 among the video tracks, its picture playing, the first-track flags.
  EXPECT_EQ(ptxtree::runs_of(*out.strip(0)).front()->data, le32(0));
  // A 32-bit 1, the place 0 and the playing mark 1, nine bytes together.
  EXPECT_EQ(hex(ptxtree::runs_of(*out.strip(0)).back()->data.substr(0, 9)), "010000000000000001");
  EXPECT_EQ(static_cast<int>(out.first_flag_run(0)[0]), 1);
  EXPECT_EQ(static_cast<int>(out.first_flag_run(0)[4]), 1);

  // The same IN and request give the same OUT.
  EXPECT_EQ(add(in, "Picture", m.hd, {{0, 0, 0, true}, {100, 10, 30, false}}).out, a.out);
}

// The first track's file record, path tree, volume and first two clips are used again. The log has
// no line for a volume or for a first track, and only the cut that is not in the list yet becomes
// a clip.
TEST(addvideo, a_second_video_track_of_the_file_shares_its_file_record_and_clips) {
  const Movies& m = Movies::get();
  ASSERT_TRUE(m.made);
  const Added a = add(empty_template(), "Picture", m.hd, {{0, 0, 0, true}, {100, 10, 30, false}});
  // The placements are given out of order on purpose. The log repeats them as given, while the
  // placement list is written sorted by position. Frames 10 to 40 are found as movie-01, and
  // frames 5 to 25 become movie-02.
  const Added b = add(a.out, "Picture 2", m.hd, {{100, 10, 30, false}, {0, 5, 20, false}});
  EXPECT_EQ(b.result.log,
            (std::vector<std::string>{
                "0x2519 name list: the picture rate 25.0, count 1 -> 2, one 36-byte entry appended",
                "0x270a, the session's video format: as the first video track set it",
                "video track 2 of the video file movie.mp4 (its file record and clips shared), its "
                "picture NOT playing; 2 placement(s) at [(100, 10, 30), (0, 5, 20)]",
                "clips added to the clip list: movie-02 (frames 5 to 25)",
                index_line(a.out, 1)}));
  EXPECT_EQ(b.result.track_count, 1u);

  const std::vector<VideoTrackClips> back = read_video_clips(b.out);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, "Picture");
  EXPECT_EQ(placements_text(back[0].placements), "0/0/50w 100/10/30");
  EXPECT_EQ(back[1].name, "Picture 2");
  // Written in the order of their positions.
  EXPECT_EQ(placements_text(back[1].placements), "0/5/20 100/10/30");

  const Out out(b.out);
  EXPECT_EQ(out.children(0x1006, 0x1005).size(), 1u);
  EXPECT_EQ(out.run(out.top(0x0f3d)), le32(1));
  // The whole file, movie-01 and movie-02: the cut used by both tracks is stored once.
  EXPECT_EQ(out.run(out.top(0x262e)), le32(3));
  EXPECT_EQ(out.run(out.top(0x1055)), le32(2));
  // The second strip: place 1, its picture not playing; the first keeps its own.
  EXPECT_EQ(ptxtree::runs_of(*out.strip(1)).front()->data, le32(1));
  // The place at byte 4 is now 1, and the playing mark at byte 8 is 0, because the first video
  // track keeps the picture.
  EXPECT_EQ(hex(ptxtree::runs_of(*out.strip(1)).back()->data.substr(0, 9)), "010000000100000000");
  EXPECT_EQ(static_cast<int>(out.first_flag_run(1)[4]), 0);
  EXPECT_EQ(static_cast<int>(out.first_flag_run(1)[0]), 0);
  EXPECT_EQ(static_cast<int>(out.first_flag_run(0)[4]), 1);
}

// Separates being the first track from being the first video track. The audio track already holds
// the first-track flag, so the 0x201f line is missing from the log and the index grows by one
// entry, while the volume, the file and the playing picture are still handled as for a first
// video.
TEST(addvideo, a_video_track_after_an_audio_track) {
  const Movies& m = Movies::get();
  ASSERT_TRUE(m.made);
  addtracks::NewTrackReport report;
  const Bytes audio = addtracks::add_track(empty_template(), {"Audio 1", 1}, 1, 1, report);
  // The small movie has a size that is not in the format table, so this also shows that the track
  // is added when the format cannot be written.
  const Added a = add(audio, "Picture", m.small, {{25, 0, 0, true}});
  EXPECT_EQ(a.result.log,
            (std::vector<std::string>{
                "0x2519 name list: the picture rate 25.0, count 1 -> 2, one 34-byte entry appended",
                "0x0f3d count 0 -> 1: the video file's volume d:\\",
                "0x270a, the session's video format: NOT written (the video's size and rate, 64x48 "
                "at 25.0 fps, were not measured): Pro Tools shows the video track at the "
                "session's own format",
                "the video file movie.mp4: 50 frames at 25.0 fps, 64 x 48; its path tree (4 "
                "entries), file record, clip and 1 placement(s) at [(25, 0, 50)]",
                index_line(audio, 1)}));
  const std::vector<SessionTrack> tracks = sessread::session_tracks(a.out, {true, true, true});
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].name, "Audio 1");
  EXPECT_EQ(tracks[1].name, "Picture");
  const Out out(a.out);
  // The audio track keeps the two flags; the video strip plays its picture.
  EXPECT_EQ(static_cast<int>(out.first_flag_run(1)[0]), 0);
  EXPECT_EQ(static_cast<int>(out.first_flag_run(1)[4]), 1);
  EXPECT_EQ(placements_text(read_video_clips(a.out).at(0).placements), "25/0/50w");
}

// Collects the blocks of one content id in file order, at whatever depth they lie.
std::vector<Node*> all_with_id(const Tree& tree, std::int32_t ctype) {
  std::vector<BlockPath> blocks;
  tree.block_list(blocks);
  std::vector<Node*> out;
  for (const BlockPath& b : blocks)
    if (b.block->ctype == ctype) out.push_back(b.block);
  return out;
}

// A block by its content id and place among the blocks of that id, in file order.
std::string block_name(const Tree& tree, const Node* block) {
  // An entry may hold no block; it is then written as a dash.
  if (block == nullptr) return "-";
  const std::vector<Node*> same = all_with_id(tree, block->ctype);
  // The number starts at 1. Naming a block by id and rank keeps addresses and offsets out of the
  // golden text, so it does not change when a block merely moves.
  for (std::size_t k = 0; k < same.size(); ++k)
    if (same[k] == block) return compat::format("%04lx.%lu", block->ctype, k + 1);
  // The question mark means that the index names a block that is not in the tree, which would show
  // up as a difference from the golden text.
  return compat::format("%04lx.?", block->ctype);
}

// The index as text: one line per entry, its steps and its records.
std::string index_text(const Bytes& stored) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  IndexModel model;
  std::string reason;
  EXPECT_TRUE(index_model(tree, model, reason)) << reason;
  // An entry is written as its steps joined by >, then =, then its records with their kind and the
  // blocks they name. The order is that of the model, so a changed order of entries is seen as
  // well.
  std::string out;
  for (const IndexEntry& e : model) {
    std::vector<std::string> steps;
    for (const IndexStep& st : e.steps)
      steps.push_back(
          compat::format("%04lx@%s:%s", st.ctype, block_name(tree, st.block), hex(st.text)));
    std::vector<std::string> records;
    for (const IndexRecord& r : e.records) {
      std::vector<std::string> blocks;
      for (const Node* b : r.blocks) blocks.push_back(block_name(tree, b));
      records.push_back(compat::format("%lu[%s]", r.kind, compat::join(blocks, " ")));
    }
    out += compat::join(steps, " > ") + "  =  " + compat::join(records, " ") + "\n";
  }
  return out;
}

// Three video tracks, the third naming the file on another volume: the volume list gains the
// volume at its place and the index names it; the index of the three as a golden.
TEST(addvideo, a_video_track_on_another_volume_adds_the_volume) {
  const Movies& m = Movies::get();
  ASSERT_TRUE(m.made);
  const Added a = add(empty_template(), "Picture", m.hd, {{0, 0, 0, true}});
  const Added b = add(a.out, "Picture 2", m.hd, {{0, 0, 0, true}});
  const VideoLocation other = location("c:\\", {"Film", "Cut"}, "movie.mp4", "OTHER",
                                       Bytes("\x05\x06\x07\x08", 4));
  // The path passed still begins with d:\, but the location says c:\. The new volume comes from
  // the location, and the file is still recognised by its name, type and length.
  const Added c = add(b.out, "Picture 3", m.hd, {{10, 0, 0, true}}, "movie.mp4", other);
  EXPECT_EQ(c.result.log,
            (std::vector<std::string>{
                "0x2519 name list: the picture rate 25.0, count 2 -> 3, one 36-byte entry appended",
                "0x0f3d count 1 -> 2: the video file's volume c:\\",
                "0x270a, the session's video format: as the first video track set it",
                "video track 3 of the video file movie.mp4 (its file record and clips shared), its "
                "picture NOT playing; 1 placement(s) at [(10, 0, 50)]",
                index_line(b.out, 1)}));
  const Out out(c.out);
  const std::vector<Node*> volumes = out.children(0x0f3d, 0x0f3c);
  ASSERT_EQ(volumes.size(), 2u);
  // c:\ sorts before d:\.
  EXPECT_EQ(out.run(volumes[0]), pt("OTHER") + Bytes("\x05\x06\x07\x08", 4) + pt("c:\\"));
  EXPECT_EQ(out.run(volumes[1]), pt("MEDIA") + Bytes("\x01\x02\x03\x04", 4) + pt("d:\\"));
  // All three tracks place the whole file, so they share the single clip of the first.
  EXPECT_EQ(out.run(out.top(0x262e)), le32(1));
  EXPECT_EQ(read_video_clips(c.out).size(), 3u);
  EXPECT_TRUE(testing::matches_golden("addvideo/index_three_tracks.txt", index_text(c.out)));
}

// The session's index, edited: a session whose index lacks or misnames what the video track
// step updates is refused with the index's own texts.
Bytes with_index(const Bytes& stored, const std::function<void(Tree&, IndexModel&)>& edit) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  IndexModel model;
  std::string reason;
  EXPECT_TRUE(index_model(tree, model, reason)) << reason;
  edit(tree, model);
  // The edited model has to be put back into the tree before the tree is written; otherwise the
  // output would still carry the old index.
  EXPECT_TRUE(index_install(tree, model, reason)) << reason;
  Bytes out;
  EXPECT_TRUE(ptxtree::serialize_and_scramble(tree, out, reason)) << reason;
  return out;
}

// The entry whose steps begin with the content id and number that many.
IndexEntry& entry_of(IndexModel& model, std::uint32_t ctype, std::size_t steps) {
  // Returns the first match as a reference into the model, which is valid only until entries are
  // added or removed.
  for (IndexEntry& e : model)
    if (e.steps.size() == steps && e.steps[0].ctype == ctype) return e;
  throw std::runtime_error("no such entry");
}

// The operation updates index entries that it expects in a certain form, and it must refuse rather
// than write an index that names the wrong blocks. Each case starts from a good session and
// damages one thing.
TEST(addvideo, index_refusals) {
  const Movies& m = Movies::get();
  ASSERT_TRUE(m.made);
  const Bytes first = add(empty_template(), "Picture", m.hd, {{0, 0, 0, true}}).out;
  const struct {
    const char* name;
    Bytes in;
    std::function<void(Tree&, IndexModel&)> edit;
    const char* outcome;
  } cases[] = {
      {"no placement lists' entry", empty_template(),
       [](Tree&, IndexModel& model) {
         IndexEntry& e = entry_of(model, 0x1055, 1);
         // The entries lie side by side in memory, so the distance from the start is the position
         // to remove. The reference must not be used afterwards.
         model.erase(model.begin() + (&e - model.data()));
       },
       "Refuse: index: 0 entr(ies) of kind 1055, expected 1"},
      {"the placement lists' entry naming another block", first,
       [](Tree& tree, IndexModel& model) {
         // Adds a record for the 0x1006 block, which has no place in the entry of the placement
         // lists; that entry may name only its own block and its 0x1053 children.
         entry_of(model, 0x1055, 1).records.push_back(
             ptxtree::one_block_record(tree.find_top_level(0x1006)));
       },
       "Refuse: index: the 0x1055 entry does not list the block and its 0x1053 in order"},
      {"the volume list's entry with a record too many", first,
       [](Tree& tree, IndexModel& model) {
         entry_of(model, 0x0f3d, 1).records.push_back(
             ptxtree::one_block_record(tree.find_top_level(0x1006)));
       },
       "Refuse: index: the 0x0f3d entry does not hold the block and then its volumes"},
      {"six entries hanging off the last track", first,
       [](Tree&, IndexModel& model) {
         // Takes away the track's entry whose second step is 0x2716, leaving six where the
         // operation counts on seven.
         for (std::size_t k = 0; k < model.size(); ++k)
           if (model[k].steps.size() == 2 && model[k].steps[1].ctype == 0x2716)
             model.erase(model.begin() + static_cast<std::ptrdiff_t>(k));
       },
       "Refuse: index: 6 entries hang off track 1's number, expected 7"},
  };
  // The other volume is needed for the third case: with d:\, already listed, the volume list would
  // not change, and its index entry would not be updated.
  const VideoLocation other = location("c:\\", {"Film", "Cut"}, "movie.mp4", "OTHER",
                                       Bytes("\x05\x06\x07\x08", 4));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes in = with_index(c.in, c.edit);
    EXPECT_EQ(failure_of([&] { add(in, "P2", m.hd, {{0, 0, 0, true}}, "movie.mp4", other); }),
              c.outcome);
  }
}

// An MXF file: its type in the path tree, and its file record's 0x1002 naming its packages.
TEST(addvideo, an_mxf_file_names_its_packages_in_the_file_record) {
  const Movies& m = Movies::get();
  ASSERT_TRUE(m.made);
  testing::MemorySrc src(m.mxf);
  const MovieFacts facts = mxf::probe("m.mxf", src);
  // Makes sure the movie has a material package id of 32 bytes before the record is judged, so
  // that a movie without one fails here and not as a confusing difference below.
  ASSERT_EQ(facts.material_package_id.size(), 32u);
  const Added a = add(empty_template(), "Picture", m.mxf, {{0, 0, 0, true}}, "movie.mxf",
                      film_location("movie.mxf"));
  // The fifth line, after those for the name list, the first track, the volume and the format.
  EXPECT_EQ(a.result.log.at(4),
            "the video file movie.mxf: 10 frames at 25.0 fps, 256 x 144; its path tree (4 "
            "entries), file record, clip and 1 placement(s) at [(0, 0, 10)]");
  EXPECT_TRUE(a.result.facts.is_mxf);
  const Out out(a.out);
  const Node* files = out.top(0x1006);
  EXPECT_EQ(entries_of(out.run(ptxtree::first_child_with_id(*files, 0x103a))).at(1).trailer,
            "fFXM");
  const Node* record = out.children(0x1006, 0x1005).at(0);
  const std::vector<Node*> media = ptxtree::runs_of(*ptxtree::first_child_with_id(*record, 0x1002));
  ASSERT_EQ(media.size(), 2u);
  EXPECT_EQ(static_cast<int>(media[0]->data[16]), 3);
  EXPECT_EQ(media[0]->data[25], '*');
  // The two packages' UMIDs in the order the session stores them.
  EXPECT_EQ(media[1]->data.substr(16),
            umid_length_ok(facts.material_package_id) + umid_length_ok(facts.file_package_id));
  EXPECT_EQ(placements_text(read_video_clips(a.out).at(0).placements), "0/0/10w");
}

// The name list keeps an NTSC rate as 30 / 1.001 computed in double precision; the log shows the
// rate the probe measured.
TEST(addvideo, an_ntsc_rate_is_snapped_in_the_name_list) {
  const Movies& m = Movies::get();
  ASSERT_TRUE(m.made);
  testing::MemorySrc src(m.ntsc);
  const MovieFacts facts = mxf::probe("m.mp4", src);
  // If the probe gave exactly 30 / 1.001, the test would pass without any snapping, so the
  // measured rate has to differ, though by less than 10^-6.
  ASSERT_NE(facts.frame_rate, 30 / 1.001);
  ASSERT_NEAR(facts.frame_rate, 30 / 1.001, 1e-6);
  const Added a = add(empty_template(), "Picture", m.ntsc, {{0, 0, 0, true}});
  EXPECT_EQ(a.result.log.front(), "0x2519 name list: the picture rate " +
                                      compat::repr_float(facts.frame_rate) +
                                      ", count 0 -> 1, one 34-byte entry appended");
  const Out out(a.out);
  double rate = 0;
  std::memcpy(&rate, out.run(out.top(0x2519)).data() + 2, 8);
  // Exact equality is intended: the stored double must be the computed value to the last bit and
  // not merely close to it.
  EXPECT_EQ(rate, 30 / 1.001);
  EXPECT_EQ(read_video_clips(a.out).at(0).frame_rate, 30 / 1.001);
}

// Runs the refusals through the whole operation, which also shows the order of the checks. The
// 60-frame movie fails on its length, while the 30 fps movie passes the length check with its 50
// frames and fails on the session's rate. The placement from frame 40 with 11 frames ends at 51,
// one past the end.
TEST(addvideo, video_track_refusals) {
  const Movies& m = Movies::get();
  ASSERT_TRUE(m.made);
  const Bytes first = add(empty_template(), "Picture", m.hd, {{0, 0, 0, true}}).out;
  const struct {
    const char* name;
    Bytes in;
    std::string track;
    Bytes movie;
    std::vector<VideoPlacement> placements;
    std::string file;
    const char* outcome;
  } cases[] = {
      {"a second file", first, "P2", m.hd, {{0, 0, 0, true}}, "other.mp4",
       "Refuse: IN's video tracks play another video file than other.mp4 (two video files were "
       "not taught)"},
      {"the file's name, another length", first, "P2", m.hd_longer, {{0, 0, 0, true}}, "movie.mp4",
       "Refuse: IN's video file of that name holds 50 frames, this one 60"},
      {"the file's name and length, another rate", first, "P2", m.hd_30, {{0, 0, 0, true}},
       "movie.mp4", "Refuse: the session's picture rate is 25.0 already"},
      {"a name taken", first, "Picture", m.hd, {{0, 0, 0, true}}, "movie.mp4",
       "Refuse: IN already has a track named b'Picture'"},
      {"no placement", first, "P2", m.hd, {}, "movie.mp4", "Refuse: no placement"},
      {"a placement past the end", empty_template(), "P", m.hd, {{0, 40, 11, false}}, "movie.mp4",
       "Refuse: a placement of 11 frames from frame 40 of a video of 50"},
      {"a placement of no frame", empty_template(), "P", m.hd, {{0, 4, 0, false}}, "movie.mp4",
       "Refuse: a placement of 0 frames from frame 4 of a video of 50"},
      {"a session without the video lists", testing::session_stored(testing::empty_session()),
       "P", m.hd, {{0, 0, 0, true}}, "movie.mp4", "Refuse: expected one top-level 0x1006, found 0"},
      {"a kind not taught", empty_template(), "P", m.hd, {{0, 0, 0, true}}, "movie.avi",
       "Refuse: the video file d:\\Film\\Cut\\movie.avi is a .avi video file (.mp4, .mov, .m4v "
       "and .mxf were taught)"},
  };
  // VCA masters are not among the kinds the video track step reads.
  testing::SessionForm vca = testing::empty_session();
  testing::TrackForm master;
  master.kind = 9;
  master.name = "VCA 1";
  vca.tracks.push_back(master);
  vca.flag_holder = 0;
  EXPECT_EQ(failure_of([&] {
              add(testing::session_stored(vca), "P", m.hd, {{0, 0, 0, true}});
            }),
            "Refuse: track 1 b'VCA 1' is of kind 0009: not one this tool was taught (audio, aux, "
            "master, MIDI)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] {
                // The location is built from the case's own file name, so the path and the
                // location agree and the refusal has a single cause.
                add(c.in, c.track, c.movie, c.placements, c.file, film_location(c.file));
              }),
              c.outcome);
  }
  // A file that is no movie is the probe's answer, passed through.
  testing::MemorySrc junk(Bytes(64, 'x'));
  AddVideoResult result;
  // Called directly rather than through add, so that the result stays in reach after the exception
  // and its log can be looked at.
  EXPECT_THROW(addvideo::add_video(empty_template(), "P", "d:\\Film\\Cut\\movie.mp4", junk,
                                   film_location(), 0, {{0, 0, 0, true}}, result),
               av::MovieUnread);
  // The probe fails before the first log line, so a caller cannot mistake a partial log for work
  // that was done.
  EXPECT_TRUE(result.log.empty());
}

}  // namespace
}  // namespace korrin
