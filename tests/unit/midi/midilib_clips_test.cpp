// MIDI clip records, the clip list and the playlists: the record's bytes and widths with their
// refusals and overflows, reading records back from cut-short bytes, and the readers on
// sessions written by hand, with parts they pass over and shapes they fail on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/ptx_midilib_clips.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/failure.h"
#include "support/midi_forms.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

using midilib::MidiClipRecord;
using midilib::MidiPlaylist;
using testing::failure_of;

// The tests pack MIDI clip records, read them back, and run the clip list and playlist readers on
// parsed sessions. The record tests work on bare bytes: one table pins what the packer writes or
// how it fails, another feeds the reader records cut short. The later tests build sessions from
// blocks, parse them through Parsed into a tree and hand that tree to read_clip_list or
// read_playlists. Failures are compared as the text failure_of returns, so the kind and wording of
// an error are part of what is pinned. The shared constants at the top describe the record's
// layout and feed both the hand-written bytes and the expected values.
BigInt big(std::int64_t v) { return BigInt::from_i64(v); }
// Doubles 1 n times in BigInt, because the tests need 2^64 and 2^120, which a shift of a 64-bit
// integer cannot give.
BigInt pow2(unsigned n) {
  BigInt v = BigInt::from_u64(1);
  for (unsigned i = 0; i < n; ++i) v = v + v;
  return v;
}
// A record stores its offset with 10^12 added, so a clip at offset 0 carries 10^12 and offsets
// down to -10^12 still fit an unsigned field.
const BigInt kOrigin = big(1000000000000);
const Bytes kId = testing::midi_clip_id(1);
// The 47 bytes between a record's values and its 16-byte id, 94 hex digits in all: 40, then 42
// zeros, then 12. The width test cuts strings by these lengths, so a change here must be carried
// over to its 94 and 126.
const std::string kFixedHex =
    "fffffffffffffffffeff00000000ffff04000400" + std::string(42, '0') + "ffffffff0000";

// The layout in order: name length, name, five head bytes, value 1, length, the start twice, the
// fixed bytes, the id. Here that is 4 + 4 + 5 + 5 + 3 + 1 + 1 + 47 + 16 = 86 bytes. The length
// 960000 is 0x0ea600, so it takes three bytes, a6 in the middle, and the third head byte is 30.
TEST(midilib_clips, record_of_a_one_quarter_clip) {
  const Bytes r = addmidiclip::pack_clip_record("Clip", big(0), big(960000), kId, big(0));
  ASSERT_EQ(r.size(), 86u);
  EXPECT_EQ(compat::hex(r), "04000000" + compat::hex("Clip") + "0051301108" + "0010a5d4e8" +
                                "00a60e" + "00" + "00" + kFixedHex + compat::hex(kId));
  const MidiClipRecord back = addmidiclip::read_clip_fields(r);
  EXPECT_EQ(back.name, "Clip");
  EXPECT_EQ(back.value1, kOrigin);
  EXPECT_EQ(back.value2, big(960000));
}

// The head bytes carry the widths: 51 for a value 1 of five bytes, the high nibble of the third
// for the length, and both nibbles of the fourth for the two copies of the start. A start of 256
// gives 22 there and 0001 twice. Value 1 keeps five bytes even when it is 0, and the start does
// not enter into it.
TEST(midilib_clips, record_widths_refusals_and_overflows) {
  const BigInt k40 = pow2(40);
  const struct {
    const char* name;
    // The width check goes by magnitude and comes before the sign matters: -2^40 is refused as too
    // wide, while -5 passes it and then crashes in the conversion to unsigned bytes. The offset is
    // outside that check, so one that is too large crashes instead of being refused. An id of the
    // wrong size is refused with the same message as a wide value.
    BigInt start, length, offset;
    Bytes id;
    const char* head;  // the five head bytes, or the failure
    const char* values;
  } cases[] = {
      {"length 2^40 - 1", big(0), k40 - big(1), big(0), kId, "0051501108",
       "0010a5d4e8ffffffffff0000"},
      {"start 2^40 - 1 in five bytes", k40 - big(1), big(1), big(5), kId, "0051105508",
       "0510a5d4e801ffffffffffffffffffff"},
      {"start 256 in two bytes", big(256), big(255), big(0), kId, "0051102208",
       "0010a5d4e8ff00010001"},
      {"offset -10^12", big(0), big(1), big(-1000000000000), kId, "0051101108", "0000000000010000"},
      {"offset 2^40 - 1 - 10^12", big(0), big(1), k40 - big(1) - kOrigin, kId, "0051101108",
       "ffffffffff010000"},
      {"length 2^40", big(0), k40, big(0), kId,
       "Refuse: a clip's length or start takes more than 5 bytes", ""},
      {"start -2^40", big(0) - k40, big(1), big(0), kId,
       "Refuse: a clip's length or start takes more than 5 bytes", ""},
      {"length 2^64", big(0), pow2(64), big(0), kId,
       "Refuse: a clip's length or start takes more than 5 bytes", ""},
      {"id of 15 bytes", big(0), big(1), big(0), kId.substr(1),
       "Refuse: a clip's length or start takes more than 5 bytes", ""},
      {"offset one below -10^12", big(0), big(1), big(-1000000000001), kId,
       "Crash: OverflowError: can't convert negative int to unsigned", ""},
      {"offset 2^40 - 10^12", big(0), big(1), k40 - kOrigin, kId,
       "Crash: OverflowError: int too big to convert", ""},
      {"negative length", big(0), big(-1), big(0), kId,
       "Crash: OverflowError: can't convert negative int to unsigned", ""},
      {"negative start", big(-5), big(1), big(0), kId,
       "Crash: OverflowError: can't convert negative int to unsigned", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes r;
    // The name is one letter, which fixes where the head begins in the hex text cut below.
    const std::string failure = failure_of(
        [&] { r = addmidiclip::pack_clip_record("C", c.start, c.length, c.id, c.offset); });
    // An expected failure stands in the head column, so a case that fails when it should pack, or
    // packs when it should fail, misses its expected text either way.
    if (failure != "no failure") {
      EXPECT_EQ(failure, c.head);
      continue;
    }
    const std::string h = compat::hex(r);
    // Ten digits are skipped, eight for the name length and two for the letter C; the next ten are
    // the five head bytes.
    EXPECT_EQ(h.substr(10, 10), c.head);
    // What is left after the first 20 digits and before the last 126, which are 94 fixed digits
    // and 32 of the id, is the values, whatever their widths.
    EXPECT_EQ(h.substr(20, h.size() - 20 - 94 - 32), c.values);
    EXPECT_EQ(h.substr(h.size() - 126), kFixedHex + compat::hex(c.id));
    const MidiClipRecord back = addmidiclip::read_clip_fields(r);
    // Reading back gives the stored sum, not the offset: the reader leaves 10^12 in value 1 and
    // the caller has to take it away.
    EXPECT_EQ(back.value1, c.offset + kOrigin);
    EXPECT_EQ(back.value2, c.length);
  }
}

// The reader slices like Python: a slice past the end comes back shorter and does not fail. So a
// missing name length or incomplete head is an error, while missing value bytes count as nothing:
// no bytes read as 0, and 01 02 03 in a five-byte field reads as 0x030201.
TEST(midilib_clips, reading_records_cut_short) {
  const Bytes whole = addmidiclip::pack_clip_record("Clip", big(0), big(960000), kId, big(0));
  const Bytes n4 = testing::le32(4);
  // Byte strings with zeros in them are given their length, since a plain literal would end at the
  // first zero. In the case cut inside value 2 the one byte left is the low byte of 0x0ea600,
  // which is 00, so the value reads as 0.
  const struct {
    const char* name;
    Bytes record;
    const char* failure;
    const char* name_read;
    std::uint64_t value1, value2;
  } cases[] = {
      {"ends after its name", n4 + "Clip",
       "Crash: ValueError: not enough values to unpack (expected 5, got 0)", "", 0, 0},
      {"three head bytes", n4 + "Clip" + Bytes("\0\x51\x30", 3),
       "Crash: ValueError: not enough values to unpack (expected 5, got 3)", "", 0, 0},
      {"a name longer than the record", testing::le32(4000000000u) + "Clip" + whole,
       "Crash: ValueError: not enough values to unpack (expected 5, got 0)", "", 0, 0},
      {"no name length", Bytes("\x04\0", 2),
       "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes", "", 0, 0},
      {"no values", n4 + "Clip" + Bytes("\0\x51\x30\x11\x08", 5), "no failure", "Clip", 0, 0},
      {"value 1 of three bytes", n4 + "Clip" + Bytes("\0\x51\x30\x11\x08\x01\x02\x03", 8),
       "no failure", "Clip", 0x030201, 0},
      {"value 2 cut after a byte", whole.substr(0, 4 + 4 + 5 + 5 + 1), "no failure", "Clip",
       1000000000000, 0},
      {"widths from the high nibbles only",
       n4 + "Clip" + Bytes("\0\x1f\x2f\x11\x08\x07\x08\x01", 8), "no failure", "Clip", 7, 0x0108},
      {"width 0", n4 + "Clip" + Bytes("\0\x01\x00\x11\x08\x07\x08\x01", 8), "no failure", "Clip", 0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MidiClipRecord r;
    EXPECT_EQ(failure_of([&] { r = addmidiclip::read_clip_fields(c.record); }), c.failure);
    // After a failure r holds nothing that was read, so the value columns count only for cases
    // that succeed.
    if (std::string(c.failure) != "no failure") continue;
    EXPECT_EQ(r.name, c.name_read);
    EXPECT_EQ(r.value1, BigInt::from_u64(c.value1));
    EXPECT_EQ(r.value2, BigInt::from_u64(c.value2));
  }
  // Widths up to 15 bytes read exactly.
  const MidiClipRecord wide = addmidiclip::read_clip_fields(
      n4 + "Clip" + Bytes("\0\xf1\xf0\x11\x08", 5) + Bytes(30, '\xff'));
  // The head nibbles f and f ask for 15 bytes each, so the 30 bytes of ff split evenly into two
  // values of 2^120 - 1, well past 64 bits.
  EXPECT_EQ(wide.value1, pow2(120) - big(1));
  EXPECT_EQ(wide.value2, pow2(120) - big(1));
}

// Start and id are the same for all records made here; the reader tests tell clips apart by name,
// length and offset.
Bytes record(const char* name, std::int64_t length, std::int64_t offset = 0) {
  return addmidiclip::pack_clip_record(name, big(0), big(length), kId, big(offset));
}

// A run of 35 bytes, the size of a real placement, with the clip number at byte 2. The playlist
// reader hands runs back as they are, so the filler of 01 shows whether any byte was lost.
Bytes placement(std::uint32_t clip) {
  return Bytes(2, '\0') + testing::le32(clip) + Bytes(29, '\x01');
}

// Builds a session file from the given blocks and parses its plain form, so the readers work on a
// parsed tree and not on one put together by hand.
struct Parsed {
  Tree tree;
  explicit Parsed(const std::vector<Bytes>& blocks) {
    testing::SessionFile file(blocks);
    testing::parse_session(file.plain(), tree);
  }
};

TEST(midilib_clips, clip_list_and_playlists_of_a_session) {
  // Both lists mix in parts to be passed over: blocks of other types, bare runs, and a 0x1050
  // block directly inside a playlist, whose placement(9) must not turn up among the results.
  const Parsed s({
      testing::midi_clip_list(
          {testing::midi_clip_block(record("A-01", 960000), 1),
           testing::block(0x2635, {testing::le32(0)}),
           // Parts after the chunk index are not read.
           testing::block(0x2633,
                          {testing::block(0x2628, {record("B-01", 1920000, 480000)}, 5),
                           testing::le32(0) + "more", testing::block(0x2635, {testing::le32(9)})}),
           testing::le32(7)}),
      testing::midi_playlists(
          {testing::midi_playlist("A", {testing::midi_placement_block(placement(0)),
                                        testing::le32(3), testing::block(0x1050, {placement(9)}),
                                        testing::midi_placement_block(placement(1))}),
           testing::block(0x1014, {testing::le32(0)}), testing::midi_playlist("B", {})}),
  });
  const std::vector<MidiClipRecord> clips = midilib::read_clip_list(s.tree);
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0].name, "A-01");
  EXPECT_EQ(clips[0].value1, kOrigin);
  EXPECT_EQ(clips[0].value2, big(960000));
  // The chunk index comes from the run after the record block, and the indexes 1 and 0 run against
  // the clips' order, so a reader that counted clips instead would fail.
  EXPECT_EQ(clips[0].chunk_index, 1u);
  EXPECT_EQ(clips[1].name, "B-01");
  EXPECT_EQ(clips[1].value1, kOrigin + big(480000));
  EXPECT_EQ(clips[1].chunk_index, 0u);
  const std::vector<MidiPlaylist> lists = midilib::read_playlists(s.tree);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].name, "A");
  EXPECT_EQ(lists[0].placements, (std::vector<Bytes>{placement(0), placement(1)}));
  EXPECT_EQ(lists[1].name, "B");
  EXPECT_TRUE(lists[1].placements.empty());
}

// The readers go by position once a block has the right type: the first part of a clip must be a
// block whose first part is a run, and the second a run of at least four bytes. Playlists need a
// run first, with a count after the name, and placements need a block that begins with a run.
TEST(midilib_clips, readers_fail_on_shapes_they_need) {
  using testing::block;
  using testing::le32;
  const Bytes rec = record("A", 1);
  // The empty lists stand in for the half of the session that a case is not about.
  const Bytes lists = testing::midi_playlists({});
  const Bytes clips = testing::midi_clip_list({});
  const struct {
    const char* name;
    std::vector<Bytes> blocks;
    bool clip_list;  // which reader
    const char* failure;
  } cases[] = {
      {"no clip list", {lists}, true, "Crash: IndexError: list index out of range"},
      {"no playlists", {clips}, false, "Crash: IndexError: list index out of range"},
      {"a clip of no parts",
       {testing::midi_clip_list({block(0x2633, {})}), lists},
       true,
       "Crash: IndexError: list index out of range"},
      {"a clip whose record is a run",
       {testing::midi_clip_list({block(0x2633, {rec, block(0x2628, {rec}, 5)})}), lists},
       true,
       "Crash: AttributeError: 'Raw' object has no attribute 'parts'"},
      {"a record block holding a block",
       {testing::midi_clip_list(
            {block(0x2633, {block(0x2628, {block(0x2629, {rec})}, 5), le32(0)})}),
        lists},
       true,
       "Crash: AttributeError: 'Block' object has no attribute 'data'"},
      {"a clip without its chunk index",
       {testing::midi_clip_list({block(0x2633, {block(0x2628, {rec}, 5)})}), lists},
       true,
       "Crash: IndexError: list index out of range"},
      {"a chunk index of two bytes",
       {testing::midi_clip_list({block(0x2633, {block(0x2628, {rec}, 5), Bytes("\x01\x02", 2)})}),
        lists},
       true,
       "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes"},
      {"a chunk index that is a block",
       {testing::midi_clip_list(
            {block(0x2633, {block(0x2628, {rec}, 5), block(0x2629, {le32(0)})})}),
        lists},
       true,
       "Crash: AttributeError: 'Block' object has no attribute 'data'"},
      {"a playlist without its name run",
       {clips, testing::midi_playlists({block(0x1057, {block(0x1056, {le32(0)})})})},
       false,
       "Crash: AttributeError: 'Block' object has no attribute 'data'"},
      {"a name run too short for the count",
       {clips, testing::midi_playlists({block(0x1057, {testing::pt("Keys") + "\x01"})})},
       false,
       "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes"},
      {"a name length near 2^32",
       {clips, testing::midi_playlists({block(0x1057, {le32(0xfffffff0u) + "Keys"})})},
       false,
       "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes"},
      {"a placement whose first part is a run",
       {clips, testing::midi_playlists(
                   {block(0x1057, {testing::pt("K") + le32(1), block(0x1056, {placement(0)})})})},
       false,
       "Crash: AttributeError: 'Raw' object has no attribute 'parts'"},
      {"a placement of no parts",
       {clips,
        testing::midi_playlists({block(0x1057, {testing::pt("K") + le32(1), block(0x1056, {})})})},
       false,
       "Crash: IndexError: list index out of range"},
      {"a placement whose run is a block",
       {clips,
        testing::midi_playlists({block(
            0x1057, {testing::pt("K") + le32(1),
                     block(0x1056, {block(0x104f, {block(0x1050, {placement(0)})}, 10)})})})},
       false,
       "Crash: AttributeError: 'Block' object has no attribute 'data'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsing stays outside failure_of, so a session that fails to parse is not mistaken for a
    // failure of the reader.
    const Parsed s(c.blocks);
    EXPECT_EQ(failure_of([&] {
                if (c.clip_list)
                  midilib::read_clip_list(s.tree);
                else
                  midilib::read_playlists(s.tree);
              }),
              c.failure);
  }
}

// Pro Tools' own sessions, read only.
TEST(midilib_clips, real_sessions) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  {
    Tree tree;
    ptxtree::load_tree_or_raise(testing::read_file(testing::fixture("ptx/TestPTX.ptx")), tree);
    const std::vector<MidiClipRecord> clips = midilib::read_clip_list(tree);
    ASSERT_EQ(clips.size(), 3u);
    const char* names[] = {"MIDI 1-01", "MIDI 2-01", "MIDI 3-01"};
    const std::int64_t lengths[] = {3840000, 3840000, 11520000};
    // Again the chunk indexes differ from the clips' own order, this time in a file that was not
    // built by the tests.
    const std::uint32_t chunks[] = {1, 0, 2};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(clips[i].name, names[i]);
      EXPECT_EQ(clips[i].value1, kOrigin);
      EXPECT_EQ(clips[i].value2, big(lengths[i]));
      EXPECT_EQ(clips[i].chunk_index, chunks[i]);
    }
    const std::vector<MidiPlaylist> lists = midilib::read_playlists(tree);
    ASSERT_EQ(lists.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(lists[i].name, "MIDI " + std::to_string(i + 1));
      ASSERT_EQ(lists[i].placements.size(), 1u);
      EXPECT_EQ(lists[i].placements[0].size(), 35u);
    }
  }
  {
    Tree tree;
    ptxtree::load_tree_or_raise(testing::read_file(testing::fixture(
                                    "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx")),
                                tree);
    // With 30 clips and 14 placements, at least 16 clips are in the list without being placed, so
    // the two counts cannot be derived from each other.
    EXPECT_EQ(midilib::read_clip_list(tree).size(), 30u);
    std::size_t placements = 0;
    for (const MidiPlaylist& p : midilib::read_playlists(tree)) placements += p.placements.size();
    EXPECT_EQ(placements, 14u);
  }
}

}  // namespace
}  // namespace korrin
