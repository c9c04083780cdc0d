// Reading a session's video clips back: clip records of both forms and cut short, placement
// lists, file records, and the failures of lists that name what the session lacks.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "media/ptx_videoclips.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using testing::block;
using testing::failure_of;
using testing::le32;
using testing::pt;

// Builds small sessions in memory and checks what read_four_point and read_video_clips make of
// them, failures included. Video holds a session's lists as plain values, and stored() turns them
// into session bytes, so a test changes the members first and calls stored() afterwards. text_of
// flattens a reading to one line per track, which lets a whole result be compared at once, and
// failure_of gives a thrown error as text.
TEST(videoclips, read_four_point) {
  // After the name comes a head of five bytes: the high half of the second counts the bytes of the
  // start, the high half of the third those of the length, and the two values follow, low byte
  // first. In "a cut" the head is 01 22 10 22 08, so the start takes 2c 01 = 300 and the length
  // takes 32 = 50; what follows changes neither. With three length bytes, 70 11 01 is 0x011170 =
  // 70000.
  const struct {
    const char* name;
    Bytes run;
    std::int64_t start, length;
  } cases[] = {
      {"whole file", pt("clip") + compat::unhex("0002100000fa") + Bytes(55, '\x07'), 0, 250},
      {"a cut", pt("clip-01") + compat::unhex("01221022082c01322c012c01") + Bytes(8, '\xff'), 300, 50},
      {"three length bytes", pt("c") + compat::unhex("0002300000701101"), 0, 70000},
      {"ends after four head bytes", pt("c") + compat::unhex("01221022"), 0, 0},
      {"values cut by the end", pt("c") + compat::unhex("0122102208" "2c"), 0x2c, 0},
      {"a value of 12 bytes: its low 64 bits", pt("c") + compat::unhex("00c0100000" "0102030405060708090a0b0c" "05"),
       0x0807060504030201, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A value cut by the end is made of the bytes that are there, and one with no bytes is 0: with
    // 2c left for a two-byte start, the start is 0x2c and the length 0.
    const VideoClip clip = read_four_point(c.run);
    EXPECT_EQ(clip.start, c.start);
    EXPECT_EQ(clip.length, c.length);
  }
  EXPECT_EQ(read_four_point(pt("clip-01") + compat::unhex("0002100000fa")).name, "clip-01");
  // Four head bytes are the least that can be read: none or three fail here, while the four-byte
  // row above gives 0 and 0. A name that announces nine bytes and has three is refused, not
  // reported as a crash.
  EXPECT_EQ(failure_of([] { read_four_point(pt("clip")); }), "Crash: IndexError: index out of range");
  EXPECT_EQ(failure_of([] { read_four_point(pt("clip") + "abc"); }), "Crash: IndexError: index out of range");
  EXPECT_EQ(failure_of([] { read_four_point(le32(9) + "abc"); }), "Refuse: a string runs past its run");
}

// A session's video lists: the file records' facts, the clip records and the placement lists,
// each placement a (clip number, position) pair.
struct Video {
  std::vector<Bytes> files = {facts_run(25.0, 250)};
  // Whole clip: no start bytes and a length of 0xfa = 250, the frame count of the default file.
  // The second clip starts at 0 too but is 0x64 = 100 long, so it is a part of the file.
  std::vector<Bytes> clips = {pt("clip") + compat::unhex("0002100000fa"),
                              pt("clip-01") + compat::unhex("0102100008" "64") + Bytes(8, '\xff')};
  // Clip numbers count from 0 in the clip list. The position on Video 2 is the largest that five
  // bytes hold, so a reader that took fewer bytes would show it.
  std::vector<std::pair<Bytes, std::vector<std::pair<std::uint32_t, std::uint64_t>>>> tracks = {
      {"Video 1", {{0, 0}, {1, 300}}}, {"Video 2", {{1, 0xffffffffffu}}}};

  // The rate is a double at offset 0, copied in the host's byte order, and the frame count four
  // bytes at offset 8. Cutting this run short is how the failure cases lose one or the other.
  static Bytes facts_run(double rate, std::uint32_t frames) {
    Bytes run(52, '\0');
    std::memcpy(run.data(), &rate, 8);
    run.replace(8, 4, le32(frames));
    return run;
  }
  // The clip number sits at offset 2 and the five-byte position at offset 7, followed by a fixed
  // tail. The cut-short cases below depend on these offsets.
  static Bytes placement_run(std::uint32_t clip, std::uint64_t position) {
    return Bytes(2, '\0') + le32(clip) + Bytes(1, '\0') + compat::pack_uint_le(position, 5) +
           compat::unhex("00001003feff00000000ffffffffffffffff0000000000");
  }
  // Each list opens with its own count, taken from the member's size, so clearing or replacing a
  // member keeps count and records in step.
  Bytes stored() const {
    std::vector<Bytes> file_list{le32(static_cast<std::uint32_t>(files.size())), block(0x103a, {le32(0)})};
    // An empty facts run adds nothing after the inner block, which leaves the record with its
    // leading run alone.
    for (const Bytes& f : files)
      file_list.push_back(block(0x1005, {le32(1), block(0x1002, {Bytes(40, '\0')}, 9), f}, 9));
    std::vector<Bytes> clip_list{le32(static_cast<std::uint32_t>(clips.size()))};
    for (const Bytes& c : clips) clip_list.push_back(block(0x262d, {block(0x2628, {c}, 5), Bytes(5, '\0')}));
    std::vector<Bytes> lists{le32(static_cast<std::uint32_t>(tracks.size()))};
    for (const auto& [name, places] : tracks) {
      // The name and the number of placements share one raw run, and the placement blocks follow
      // it.
      std::vector<Bytes> parts{pt(name) + le32(static_cast<std::uint32_t>(places.size()))};
      for (const auto& [clip, position] : places)
        parts.push_back(block(0x1051, {block(0x104f, {placement_run(clip, position)}, 10)}));
      lists.push_back(block(0x1053, parts));
    }
    return testing::SessionFile({block(0x1006, file_list, 2), block(0x262e, clip_list), block(0x1055, lists)})
        .stored();
  }
};

std::string text_of(const std::vector<VideoTrackClips>& tracks) {
  std::string out;
  for (const VideoTrackClips& t : tracks) {
    out += t.name + (t.has_file ? " file " : " no file ") + compat::repr_float(t.frame_rate) + " " +
           compat::str_u64(t.frame_count) + ":";
    // A placement reads position+start+length, with a "w" when the clip is the whole file:
    // 300+0+100 is a clip of 100 frames placed at 300.
    for (const VideoPlacement& p : t.placements)
      out += compat::format(" %ld+%ld+%ld", p.position, p.start, p.length) + (p.whole ? "w" : "");
    out += "\n";
  }
  return out;
}

TEST(videoclips, read_video_clips) {
  Video v;
  const Bytes stored = v.stored();
  EXPECT_EQ(text_of(read_video_clips(stored)),
            "Video 1 file 25.0 250: 0+0+250w 300+0+100\n"
            "Video 2 file 25.0 250: 1099511627775+0+100\n");

  // A session without video: an empty list, and nothing else is looked up.
  Video none;
  none.tracks.clear();
  none.clips.clear();
  none.files.clear();
  EXPECT_TRUE(read_video_clips(none.stored()).empty());

  // Only the first file counts; a file record with one run is passed over.
  Video two_files;
  // The facts come from the second record, 30.0 and 100 frames. Both clips are 100 long here, so
  // clip-01, a part of the file in the session above, now counts as whole: the mark follows the
  // frame count, not the clip's name.
  two_files.files = {Bytes(), Video::facts_run(30.0, 100), Video::facts_run(25.0, 250)};
  two_files.clips[0] = pt("clip") + compat::unhex("0002100000" "64");
  std::string text;
  const std::string outcome = failure_of([&] { text = text_of(read_video_clips(two_files.stored())); });
  EXPECT_EQ(outcome, "no failure");
  EXPECT_EQ(text, "Video 1 file 30.0 100: 0+0+100w 300+0+100w\nVideo 2 file 30.0 100: 1099511627775+0+100w\n");
}

TEST(videoclips, failures) {
  Video clip_five;
  // The default session has clips 0 and 1, so number 5 is past the end.
  clip_five.tracks = {{"V", {{5, 0}}}};
  Video no_file;
  no_file.files.clear();
  Video short_facts;
  // Seven bytes are one too few for the rate. The ten bytes of the next case hold the rate but two
  // of the four bytes of the frame count, so the failure moves on to that read.
  short_facts.files = {Bytes(7, '\0')};
  Video shorter_facts;
  shorter_facts.files = {Video::facts_run(25.0, 250).substr(0, 10)};
  const struct {
    const char* name;
    Bytes stored;
    const char* outcome;
  } cases[] = {
      {"clip 5 of two", clip_five.stored(), "Crash: IndexError: list index out of range"},
      {"no file record", no_file.stored(), "Crash: IndexError: list index out of range"},
      {"a rate cut short", short_facts.stored(), "Crash: IndexError: index out of range"},
      {"a frame count cut short", shorter_facts.stored(),
       "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes"},
      {"no session", "not a session", "Crash: ptxtree.PtxError: shorter than the 20-byte header (13 bytes)"},
      {"no placement lists", testing::SessionFile({block(0x1006, {le32(0)})}).stored(),
       "Refuse: expected one top-level 0x1055, found 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { read_video_clips(c.stored); }), c.outcome);
  }

  // Placements and clips of forms cut short.
  const auto session = [](const Bytes& placement, const Bytes& clip_entry) {
    // One file, one clip and one track, so a failure can come from nothing but the placement or
    // clip block passed in.
    const Bytes facts = Video::facts_run(25.0, 250);
    return testing::SessionFile({block(0x1006, {le32(1), block(0x103a, {le32(0)}), block(0x1005, {le32(1), block(0x1002, {Bytes(40, '\0')}, 9), facts}, 9)},
                                       2),
                                 block(0x262e, {le32(1), clip_entry}),
                                 block(0x1055, {le32(1), block(0x1053, {pt("V") + le32(1), placement})})})
        .stored();
  };
  const Bytes clip = block(0x262d, {block(0x2628, {pt("c") + compat::unhex("0002100000fa")}, 5)});
  const Bytes place = block(0x1051, {block(0x104f, {Video::placement_run(0, 7)}, 10)});
  // The intact pair reads well, which shows that the failures below are due to the block each of
  // them replaces.
  EXPECT_EQ(text_of(read_video_clips(session(place, clip))), "V file 25.0 250: 7+0+250w\n");
  // The outer placement block has no inner block to take the run from.
  EXPECT_EQ(failure_of([&] { read_video_clips(session(block(0x1051, {le32(0)}), clip)); }),
            "Crash: IndexError: list index out of range");
  // The clip number would need offsets 2 to 5, and a run of five bytes ends at offset 4.
  EXPECT_EQ(failure_of([&] { read_video_clips(session(block(0x1051, {block(0x104f, {Bytes(5, '\0')}, 10)}), clip)); }),
            "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes");
  // A run of 6 or 7 bytes names clip 0 at position 0.
  EXPECT_EQ(text_of(read_video_clips(session(block(0x1051, {block(0x104f, {Bytes(7, '\0')}, 10)}), clip))),
            "V file 25.0 250: 0+0+250w\n");
  EXPECT_EQ(failure_of([&] { read_video_clips(session(place, block(0x262d, {Bytes(5, '\0')}))); }),
            "Crash: IndexError: list index out of range");
  // The inner clip block is there, but it begins with another block where the raw run belongs;
  // that is a refusal, unlike the missing inner block above.
  EXPECT_EQ(failure_of([&] { read_video_clips(session(place, block(0x262d, {block(0x2628, {block(0x0001, {le32(0)})}, 5)}))); }),
            "Refuse: 0x2628: part 0 is not a raw run");
}

}  // namespace
}  // namespace korrin
