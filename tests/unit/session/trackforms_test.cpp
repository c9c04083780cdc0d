// The track and strip form readers: channel entries, strip flags, the ten counters, the session
// folder and MIDI playlists, each at the edges of its taught form.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_trackforms.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using testing::block;
using testing::failure_of;
using testing::le16;
using testing::le32;
using testing::pt;

// Nodes made by hand in one tree.
struct Hand {
  // The node pointers handed to the tests come out of this tree and the tests free none of them,
  // so a Hand has to stay in scope for as long as its nodes are used.
  Tree tree;
  Node* raw(std::string_view bytes) { return tree.new_raw(-1, bytes); }
  // Without parts this gives an empty block, which is enough where a reader looks only at the
  // ctype of a part.
  Node* block(std::int32_t ctype, const Parts& parts = {}) { return tree.new_block(1, ctype, parts); }
};

// A channel entry's run with the given channel numbers (u16 list, then u32 list).
Bytes entry_run(const Bytes& name, std::uint32_t channels, const std::vector<std::uint32_t>& by16,
                const std::vector<std::uint32_t>& by32, const Bytes& id = testing::channel_id(0)) {
  // Byte layout for a 3-letter name: 4 + 3 bytes of name, 1 zero, a u32 channel count, 2 bytes a
  // channel, 4 zeros, a 12-byte id, 7 zeros, 4 bytes a channel, 6 zeros. That is 41 + 6 *
  // channels, so one channel makes 47 bytes and two make 53. The count is written as given and is
  // not derived from the lists, so a case can make them disagree.
  Bytes run = pt(name) + Bytes(1, '\0') + le32(channels);
  for (std::uint32_t c : by16) run += le16(c);
  run += Bytes(4, '\0') + id + Bytes(7, '\0');
  for (std::uint32_t c : by32) run += le32(c);
  return run + Bytes(6, '\0');
}

// The accepted entries come first, then one broken run per refusal. The same channel numbers stand
// in an entry twice, once as u16 and once as u32, and the reader wants both lists equal and
// counting up by one.
TEST(trackforms, read_audio_track_entry) {
  // The entry for "Gtr" holds channels 4 and 5 in both lists. Its end is 7, the offset just after
  // the name: a 4-byte length and 3 letters.
  const AudioTrackEntry stereo = read_audio_track_entry(entry_run("Gtr", 2, {4, 5}, {4, 5}), "IN");
  EXPECT_EQ(stereo.name, "Gtr");
  EXPECT_EQ(stereo.end, 7u);
  EXPECT_EQ(stereo.channels, 2u);
  EXPECT_EQ(stereo.first_channel, 4u);
  EXPECT_EQ(stereo.id, testing::channel_id(0));
  // Channel 0 is an ordinary first channel and must not be taken for a missing one.
  EXPECT_EQ(read_audio_track_entry(entry_run("Solo", 1, {0}, {0}), "IN").first_channel, 0u);

  struct Case {
    const char* name;
    Bytes run;
    const char* message;
  };
  // The first run has 11 bytes, one less than the name, the zero byte and the u32 count need (7 +
  // 1 + 4 = 12). The layout refusals print count and length: three channels give 41 + 18 = 59
  // bytes, which is consistent in itself, so it is the count that is refused; one channel plus a
  // stray byte gives 47 + 1 = 48, so there it is the length. The last three rows have the right
  // size and fail only on the numbers, which the message prints in the order u16 list, u32 list.
  const Case cases[] = {
      {"too short", pt("Gtr") + Bytes(4, '\0'), "Refuse: IN: 0x1014 too short"},
      {"a name past the run", le32(10) + "Gtr", "Refuse: a string runs past its run"},
      {"three channels", entry_run("Gtr", 3, {0, 1, 2}, {0, 1, 2}),
       "Refuse: IN: 0x1014 b'Gtr' does not fit the layout (3 channels, 59 bytes)"},
      {"no channel", pt("Gtr") + Bytes(1, '\0') + le32(0) + Bytes(30, '\0'),
       "Refuse: IN: 0x1014 b'Gtr' does not fit the layout (0 channels, 42 bytes)"},
      {"one byte more", entry_run("Gtr", 1, {0}, {0}) + "x",
       "Refuse: IN: 0x1014 b'Gtr' does not fit the layout (1 channels, 48 bytes)"},
      {"u16 numbers not consecutive", entry_run("Gtr", 2, {4, 6}, {4, 5}),
       "Refuse: IN: 0x1014 b'Gtr' holds channels [4, 6] and [4, 5]"},
      {"u32 numbers not the u16 ones", entry_run("Gtr", 2, {4, 5}, {5, 6}),
       "Refuse: IN: 0x1014 b'Gtr' holds channels [4, 5] and [5, 6]"},
      {"u32 numbers descending", entry_run("Gtr", 2, {0, 1}, {1, 0}),
       "Refuse: IN: 0x1014 b'Gtr' holds channels [0, 1] and [1, 0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // failure_of gives back the text of the refusal, or "no failure" when the call returns, so a
    // reader that wrongly accepts a run shows up as a text mismatch.
    EXPECT_EQ(failure_of([&] { read_audio_track_entry(c.run, "IN"); }), c.message);
  }
}

// A first flag run of the length with its flag byte and length field.
Bytes flag_run(std::size_t length, std::uint8_t flag, std::uint32_t length_field) {
  // The flag is byte 0 and the length field is a u32 at offset 8, so the fixed part is 12 bytes.
  Bytes run = Bytes(1, static_cast<char>(flag)) + Bytes(7, '\0') + le32(length_field);
  // The test on length keeps the unsigned subtraction from wrapping. For 22 bytes it pads with 10
  // zeros; for a length of 12 or less the run stays at 12 bytes.
  return run + Bytes(length > 12 ? length - 12 : 0, '\0');
}

// A good 0x2015 has four parts: a 0x2038, the first flag run, a 0x2580 and the last run of 8
// bytes. The first run is 22 bytes plus the value of its length field, and both flags may be 0 or
// 1.
TEST(trackforms, check_strip_flags) {
  Hand h;
  // Captures the Hand by reference, so each 0x2015 is made in the same tree as its parts.
  auto flags = [&](const Parts& parts) { return h.block(0x2015, parts); };
  Node* first = h.raw(flag_run(22, 1, 0));
  // The last run is two u32 values, and the flag is the second one.
  Node* last = h.raw(le32(0) + le32(1));
  Node* good = flags({h.block(0x2038), first, h.block(0x2580), last});
  const FlagRuns runs = check_strip_flags(*good, "strip 1");
  // These compare pointers: the check hands back the very nodes of the block, not copies of their
  // bytes.
  EXPECT_EQ(runs.flag_run, first);
  EXPECT_EQ(runs.end_run, last);

  struct Case {
    const char* name;
    Node* block;
    const char* message;
  };
  // Each row breaks one part and leaves the others good, so the expected message shows which check
  // answered. A block with only two parts gets the same message as one with a wrong first part,
  // even though its 0x2038 is in place. The 23-byte run fails because its field says 0 and so
  // calls for 22 bytes; the 21-byte run is one short of that minimum. The refusal for a block in
  // place of the first run names the part and not the strip.
  const Case cases[] = {
      {"two parts", flags({h.block(0x2038), h.raw(flag_run(22, 0, 0))}),
       "Refuse: strip 1: 0x2015 does not start with 0x2038"},
      {"another block first", flags({h.block(0x2039), h.raw(flag_run(22, 0, 0)), h.block(0x2580), h.raw(Bytes(8, '\0'))}),
       "Refuse: strip 1: 0x2015 does not start with 0x2038"},
      {"a block as part 1", flags({h.block(0x2038), h.block(0x2037), h.block(0x2580), h.raw(Bytes(8, '\0'))}),
       "Refuse: 0x2015 flag: part 1 is not a raw run"},
      {"a first flag byte of 2", flags({h.block(0x2038), h.raw(flag_run(22, 2, 0)), h.block(0x2580), h.raw(Bytes(8, '\0'))}),
       "Refuse: strip 1: the first flag run is 02000000000000000000000000000000000000000000"},
      {"a length field that is not the length",
       flags({h.block(0x2038), h.raw(flag_run(23, 0, 0)), h.block(0x2580), h.raw(Bytes(8, '\0'))}),
       "Refuse: strip 1: the first flag run is 0000000000000000000000000000000000000000000000"},
      {"21 bytes", flags({h.block(0x2038), h.raw(Bytes(21, '\0')), h.block(0x2580), h.raw(Bytes(8, '\0'))}),
       "Refuse: strip 1: the first flag run is 000000000000000000000000000000000000000000"},
      {"a 4-byte last run", flags({h.block(0x2038), h.raw(flag_run(22, 0, 0)), h.block(0x2580), h.raw(Bytes(4, '\0'))}),
       "Refuse: strip 1: 0x2015 does not end with 0x2580 and an 8-byte run"},
      {"a second flag of 2", flags({h.block(0x2038), h.raw(flag_run(22, 0, 0)), h.block(0x2580), h.raw(le32(0) + le32(2))}),
       "Refuse: strip 1: 0x2015 does not end with 0x2580 and an 8-byte run"},
      {"another block before the last run",
       flags({h.block(0x2038), h.raw(flag_run(22, 0, 0)), h.block(0x2038), h.raw(Bytes(8, '\0'))}),
       "Refuse: strip 1: 0x2015 does not end with 0x2580 and an 8-byte run"},
      {"a block last", flags({h.block(0x2038), h.raw(flag_run(22, 0, 0)), h.block(0x2580), h.block(0x2038)}),
       "Refuse: strip 1: 0x2015 does not end with 0x2580 and an 8-byte run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { check_strip_flags(*c.block, "strip 1"); }), c.message);
  }
  // A 40-byte first run whose length field says 18 passes.
  EXPECT_EQ(failure_of([&] {
              // 22 + 18 = 40, the case where the length field is not zero. The expected "no
              // failure" is what failure_of returns when nothing is refused.
              check_strip_flags(*flags({h.block(0x2038), h.raw(flag_run(40, 1, 18)), h.block(0x2580),
                                        h.raw(Bytes(8, '\0'))}),
                                "x");
            }),
            "no failure");
}

// Ten counters at the offset: the lead bytes, then the first value free and the rest counting.
Bytes counter_run(std::uint32_t first, std::uint32_t second, bool at6 = false, std::uint8_t byte1 = 0) {
  // With at6 two zero bytes go in front, which moves the first counter from offset 4 to offset 6
  // and makes the run 46 bytes long instead of 44.
  Bytes run = at6 ? Bytes(2, '\0') : Bytes();
  // The lead is a byte 1, a byte the caller picks, and the u16 10, the number of counters. The
  // first counter follows and need not be related to the others.
  run += Bytes(1, '\1') + Bytes(1, static_cast<char>(byte1)) + le16(10) + le32(first);
  // Nine values, each one above the last: a second of 200 gives 200 to 208.
  for (std::uint32_t k = 0; k < 9; ++k) run += le32(second + k);
  return run;
}

// The reader looks for a run of ten counters among the raw parts of a strip and in the 0x261b
// blocks directly inside it, and it must find exactly one. Counters two to ten have to count up by
// one, while the first is free.
TEST(trackforms, read_strip_counters) {
  Hand h;
  Node* at4 = h.raw(counter_run(77, 200));
  // The counters sit one level down in a 0x261b, and the "x" run beside it is too short to be
  // taken for them.
  Node* strip = h.block(0x261c, {h.block(0x261b, {at4}), h.raw("x")});
  StripCounters found = read_strip_counters(*strip, 0);
  EXPECT_EQ(found.run, at4);
  EXPECT_EQ(found.offset, 4u);
  EXPECT_EQ(found.values[0], 77u);
  EXPECT_EQ(found.values[1], 200u);
  // 208 is 200 + 8, the ninth value of the counting part.
  EXPECT_EQ(found.values[9], 208u);

  // The other accepted shape: the run is a direct part of the strip, the counters start at offset
  // 6, the second lead byte is 1, and bytes after the tenth counter do no harm.
  Node* at6 = h.raw(counter_run(1, 2, true, 1) + "tail");
  found = read_strip_counters(*h.block(0x261e, {at6, h.block(0x2015)}), 4);
  EXPECT_EQ(found.run, at6);
  EXPECT_EQ(found.offset, 6u);
  EXPECT_EQ(found.values[9], 10u);

  struct Case {
    const char* name;
    Node* strip;
    const char* message;
  };
  // The gap row overwrites bytes 40 to 43, the tenth counter (4 + 9 * 4 = 40), with 99 where 10
  // would continue the count. The 43-byte and 45-byte rows are each one byte short of the tenth
  // counter's end, for offset 4 and offset 6. The row with two finds places one run directly in
  // the strip and one in a 0x261b, which shows that both places are searched and added up. A
  // 0x261b inside another block is not looked into.
  const Case cases[] = {
      {"none", h.block(0x261c, {h.raw("abc")}), "Refuse: strip 3: 0 runs look like the ten counters, expected 1"},
      {"two", h.block(0x261c, {h.raw(counter_run(1, 2)), h.block(0x261b, {h.raw(counter_run(5, 6))})}),
       "Refuse: strip 3: 2 runs look like the ten counters, expected 1"},
      {"a gap in the counting", h.block(0x261c, {h.raw(counter_run(1, 2).replace(40, 4, le32(99)))}),
       "Refuse: strip 3: 0 runs look like the ten counters, expected 1"},
      {"43 bytes", h.block(0x261c, {h.raw(counter_run(1, 2).substr(0, 43))}),
       "Refuse: strip 3: 0 runs look like the ten counters, expected 1"},
      {"45 bytes at offset 6", h.block(0x261c, {h.raw(counter_run(1, 2, true).substr(0, 45))}),
       "Refuse: strip 3: 0 runs look like the ten counters, expected 1"},
      {"a second lead byte of 2", h.block(0x261c, {h.raw(counter_run(1, 2, false, 2))}),
       "Refuse: strip 3: 0 runs look like the ten counters, expected 1"},
      {"deeper than a 0x261b", h.block(0x261c, {h.block(0x2000, {h.raw(counter_run(1, 2))})}),
       "Refuse: strip 3: 0 runs look like the ten counters, expected 1"},
      {"in a 0x261b below another block",
       h.block(0x261c, {h.block(0x1, {h.block(0x261b, {h.raw(counter_run(1, 2))})})}),
       "Refuse: strip 3: 0 runs look like the ten counters, expected 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index passed is 2 and the messages say strip 3: indexes start at 0, the numbers shown at
    // 1.
    EXPECT_EQ(failure_of([&] { read_strip_counters(*c.strip, 2); }), c.message);
  }
  // A counter counting past 2^32 - 1 does not wrap around to count on.
  Bytes wrap = Bytes("\x01\0\x0a\0", 4) + le32(0);
  // The sum is 32-bit, so k = 4 gives 0xffffffff and k = 5 gives 0. A reader comparing in 32 bits
  // would see nine consecutive numbers here.
  for (std::uint32_t k = 0; k < 9; ++k) wrap += le32(0xfffffffbu + k);
  EXPECT_EQ(failure_of([&] { read_strip_counters(*h.block(0x261c, {h.raw(wrap)}), 0); }),
            "Refuse: strip 1: 0 runs look like the ten counters, expected 1");
}

// A 0x2067 whose body holds the given bytes.
std::vector<Bytes> folder_of(const Bytes& body) {
  // The body goes through a whole built session and the parser, since read_session_folder takes
  // both the tree and the plain bytes and not a single run.
  Bytes plain = testing::SessionFile({block(0x2067, {body}, 10)}).plain();
  Tree tree;
  testing::parse_session(plain, tree);
  return read_session_folder(tree, plain);
}
Bytes list(const std::vector<Bytes>& parts) {
  // The shape read_string_list expects: a u32 count, then each string with its own u32 length in
  // front. No limit is applied here, so the refused lists can be built with it too.
  Bytes out = le32(static_cast<std::uint32_t>(parts.size()));
  for (const Bytes& p : parts) out += pt(p);
  return out;
}

// The string list reader's limits: 1 to 32 parts of 1 to 255 bytes, none below 0x20.
TEST(trackforms, read_string_list) {
  struct Case {
    const char* name;
    Bytes run;
    std::uint64_t offset;
    const char* failure;  // null: the list reads
  };
  // Two bytes, both above 0x7f. The reader's lower limit must compare them as unsigned, or they
  // would count as below 0x20.
  const Bytes e_acute("\xc3\xa9", 2);
  std::vector<Bytes> thirty_two(32, "p");
  std::vector<Bytes> thirty_three(33, "p");
  // The offset rows matter as much as the limits: with offset 2 in a 4-byte run only 2 of the 4
  // count bytes are left, and offset 3 lies beyond a 2-byte run, where an unsigned difference
  // would wrap to a huge length. In the last row the first string is whole, but the second claims
  // 9 bytes and has 3.
  const Case cases[] = {
      {"two parts", list({"C:\\", "Music"}) + "tail", 0, nullptr},
      {"at an offset", "ab" + list({"x"}), 2, nullptr},
      {"32 parts", list(thirty_two), 0, nullptr},
      {"255 bytes", list({Bytes(255, 'a')}), 0, nullptr},
      {"bytes 0x80 and above", list({e_acute}), 0, nullptr},
      {"count 0", le32(0), 0, "Refuse: a string list of 0"},
      {"count 33", list(thirty_three), 0, "Refuse: a string list of 33"},
      {"two bytes after the offset", "ab\x01\x02", 2, "Refuse: a string list runs past its run"},
      {"offset past the run", "ab", 3, "Refuse: a string list runs past its run"},
      {"256 bytes", list({Bytes(256, 'a')}), 0, "Refuse: not a path part"},
      {"empty part", list({"a", ""}), 0, "Refuse: not a path part"},
      {"a tab", list({"a\tb"}), 0, "Refuse: not a path part"},
      {"length cut", le32(1) + "\x05\0", 0, "Refuse: a string length runs past its run"},
      {"text cut", le32(2) + pt("a") + le32(9) + "abc", 0, "Refuse: a string runs past its run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.failure != nullptr) {
      EXPECT_EQ(failure_of([&] { read_string_list(c.run, c.offset); }), c.failure);
      continue;
    }
    const StringList got = read_string_list(c.run, c.offset);
    // What the reader gives back, the writer writes to the same bytes.
    EXPECT_EQ(c.run.substr(c.offset, got.end - c.offset), write_string_list(got.parts));
  }
  const StringList two = read_string_list(list({"C:\\", "Music"}) + "tail", 0);
  EXPECT_EQ(two.parts, (std::vector<Bytes>{"C:\\", "Music"}));
  // 4 bytes of count, 4 + 3 for the first part and 4 + 5 for the second make 20, so the end stops
  // before "tail".
  EXPECT_EQ(two.end, 4u + 7u + 9u);
  // The writer applies none of the reader's limits.
  EXPECT_EQ(write_string_list({}), Bytes(4, '\0'));
  // These two parts are ones the reader refuses, so writing and reading back is not a round trip
  // for every list; reading and writing back is.
  EXPECT_EQ(write_string_list({"", "a\tb"}), le32(2) + le32(0) + le32(3) + "a\tb");
}

// The folder is found by its shape within the body: a string list whose last entry is 16 letters,
// followed directly by a string ending in .ptx. The result is the list without that last entry.
TEST(trackforms, read_session_folder) {
  const Bytes tag = "ABCDEFGHIJKLMNOP";
  // The 8 zero bytes in front show that the list need not start the body, and the 3 zeros behind
  // that the name need not end it.
  EXPECT_EQ(folder_of(Bytes(8, '\0') + list({"C:\\", "Music", tag}) + pt("Song.ptx") + Bytes(3, '\0')),
            (std::vector<Bytes>{"C:\\", "Music"}));
  // The extension matches in capitals too, and a single path part is enough.
  EXPECT_EQ(folder_of(list({"D:\\", tag}) + pt("SONG.PTX")), (std::vector<Bytes>{"D:\\"}));
  // A list of other strings before, a tag holding a digit, a name that is not .ptx: passed over.
  EXPECT_EQ(folder_of(list({"a", "b"}) + pt("x") + list({"C:\\", "ABCDEFGHIJKLMNO1"}) + pt("a.ptx") +
                      list({"C:\\", tag}) + pt("a.ptxt") + list({"E:\\", "Two", tag}) + pt("b.Ptx")),
            (std::vector<Bytes>{"E:\\", "Two"}));
  // A folder whose parts the string list reader refuses is passed over.
  EXPECT_EQ(folder_of(list({"C:\\", "a\tb", tag}) + pt("a.ptx") + list({"C:\\", "", tag}) + pt("b.ptx") +
                      list({"H:\\", tag}) + pt("c.ptx")),
            (std::vector<Bytes>{"H:\\"}));
  // The first of two places that fit.
  EXPECT_EQ(folder_of(list({"F:\\", tag}) + pt("a.ptx") + list({"G:\\", tag}) + pt("b.ptx")),
            (std::vector<Bytes>{"F:\\"}));
  // 32 parts fit; 33 do not.
  std::vector<Bytes> many(31, "p");
  // The 16-letter string counts towards the limit of 32, so it leaves room for 31 path parts.
  many.push_back(tag);
  EXPECT_EQ(folder_of(list(many) + pt("a.ptx")).size(), 31u);
  // One more entry makes the count 33, which no longer reads as a string list.
  many.insert(many.begin(), "q");
  const char* kNotFound =
      "Refuse: 0x2067: the session's folder was not found (path parts, a 16-letter string, a .ptx name)";
  const Bytes thirty_three = list(many) + pt("a.ptx");
  EXPECT_EQ(failure_of([&] { folder_of(thirty_three); }), kNotFound);
  // The list holds only the 16-letter string, so no path part would be left for the result.
  const Bytes lone = list({tag}) + pt("a.ptx");  // a count of 1
  EXPECT_EQ(failure_of([&] { folder_of(lone); }), kNotFound);
  // The name string is 9 bytes long, 4 of them its length. Cut to 7 it still claims 5 letters but
  // has 3.
  const Bytes cut = list({"C:\\", tag}) + pt("a.ptx").substr(0, 7);
  EXPECT_EQ(failure_of([&] { folder_of(cut); }), kNotFound);
  // Any four of these bytes read as a u32 give 0x03030303, far above 32, so no count fits.
  const Bytes nothing = Bytes(40, '\x03');
  EXPECT_EQ(failure_of([&] { folder_of(nothing); }), kNotFound);

  Tree none;
  testing::parse_session(testing::SessionFile({block(0x2068, {Bytes(4, '\0')})}).plain(), none);
  // The missing block is what gets reported, although the plain bytes passed in are empty.
  EXPECT_EQ(failure_of([&] { read_session_folder(none, ""); }),
            "Refuse: expected one top-level 0x2067, found 0");
}

// A playlist block starts with a raw run of name and u32 count and ends with a run of 17 bytes. In
// that last run byte 0 is 2 or 1, bytes 1 to 4 are zero, byte 5 is a star, and the id is the 12
// bytes from the star on.
TEST(trackforms, read_midi_playlist) {
  Hand h;
  const Bytes last = Bytes("\x02\0\0\0\0*\0\0\0", 9) + "abcdefgh";
  const MidiPlaylist p = read_midi_playlist(*h.block(0x1057, {h.raw(pt("Keys") + le32(3)), h.block(0x1056), h.raw(last)}), "track 2");
  EXPECT_EQ(p.name, "Keys");
  // A first byte of 2 in the last run reads as true. The count of 3 in the first run has no part
  // in it.
  EXPECT_TRUE(p.flag);
  EXPECT_EQ(p.id, Bytes("*\0\0\0", 4) + "abcdefgh");
  Bytes sample = last;
  // The same run with a first byte of 1 is also accepted and reads as false. The middle block has
  // another ctype here, so the reader does not insist on 0x1056.
  sample[0] = 1;
  EXPECT_FALSE(read_midi_playlist(*h.block(0x1057, {h.raw(pt("Keys") + le32(0)), h.block(1), h.raw(sample)}), "x").flag);

  auto with_last = [&](const Bytes& run) {
    return h.block(0x1057, {h.raw(pt("Keys") + le32(0)), h.block(1), h.raw(run)});
  };
  struct Case {
    const char* name;
    Node* block;
    const char* message;
  };
  // The printed hex is the run that was found, so a row can be checked against its message byte by
  // byte. When the block has only its first run, that run is also the last one and its 12 bytes
  // are printed. A block in last place has no bytes to show, hence "(a block)".
  const Case cases[] = {
      {"a count of 2 bytes", h.block(0x1057, {h.raw(pt("Keys") + le16(0)), h.block(1), h.raw(last)}),
       "Refuse: track 2: the first run of 0x1057 is not name and a count"},
      {"no first run", h.block(0x1057, {h.block(1), h.raw(last)}), "Refuse: 0x1057: part 0 is not a raw run"},
      {"a block last", h.block(0x1057, {h.raw(pt("Keys") + le32(0)), h.block(1)}),
       "Refuse: track 2: 0x1057 does not end in the 17-byte run taught (a block)"},
      {"the first run last", h.block(0x1057, {h.raw(pt("Keys") + le32(0))}),
       "Refuse: track 2: 0x1057 does not end in the 17-byte run taught (040000004b65797300000000)"},
      {"a first byte of 3", with_last(Bytes("\x03", 1) + last.substr(1)),
       "Refuse: track 2: 0x1057 does not end in the 17-byte run taught (03000000002a000000616263646566676"
       "8)"},
      {"not zero after the flag", with_last(Bytes("\x02\x01", 2) + last.substr(2)),
       "Refuse: track 2: 0x1057 does not end in the 17-byte run taught (02010000002a000000616263646566676"
       "8)"},
      {"no star", with_last(last.substr(0, 5) + "+" + last.substr(6)),
       "Refuse: track 2: 0x1057 does not end in the 17-byte run taught (02000000002b000000616263646566676"
       "8)"},
      {"16 bytes", with_last(last.substr(0, 16)),
       "Refuse: track 2: 0x1057 does not end in the 17-byte run taught (02000000002a0000006162636465666"
       "7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { read_midi_playlist(*c.block, "track 2"); }), c.message);
  }
}

}  // namespace
}  // namespace korrin
