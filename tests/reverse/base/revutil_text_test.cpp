// The text helpers of the project writers: REAPER's quoting, GUID texts, colours, group flags,
// name keys, pan texts, byte packing, base64.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "base/ptx_revutil_text.h"

namespace korrin::revutil {
namespace {

TEST(RevutilText, QuoteRppPicksTheFirstFreeQuote) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Vox", "\"Vox\""},
      {"", "\"\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"it's \"x\"", "`it's \"x\"`"},
      {"a\"b'c`d", "\"a_b'c`d\""},     // all three: double quotes, each inner one an underscore
      {"tab\there\nnl\rcr", "\"tab here nl cr\""},
      {std::string("Earth\0works", 11), "\"Earth works\""},  // a byte 0 would end the line's text
  };
  line_safe_names().clear();
  for (const Case& c : cases) EXPECT_EQ(quote_rpp(c.in), c.out) << c.in;
  // The names written with a blank for such a byte, for the conversion's notes.
  EXPECT_EQ(line_safe_names(), (std::set<std::string>{"tab here nl cr", "Earth works"}));
  line_safe_names().clear();
}

TEST(RevutilText, GuidTextIsFixedPerNumber) {
  EXPECT_EQ(guid_text(0), "{9E3779B9-2BA8-8EFF-A3A9-64C3B21480CD}");
  EXPECT_EQ(guid_text(0x7C000005u), "{714CDA2E-7D1B-B762-6C63-4E5AA7B00086}");
  EXPECT_EQ(guid_text(12345), guid_text(12345));
  std::set<std::string> seen;
  for (std::uint32_t n = 0; n < 1000; ++n) seen.insert(guid_text(n));
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_EQ(guid_text(0xFFFFFFFFu).size(), 38u);
}

TEST(RevutilText, AppendF64IsLittleEndian) {
  std::string bytes = "x";
  append_f64_le(bytes, 1.0);  // 0x3FF0000000000000
  ASSERT_EQ(bytes.size(), 9u);
  EXPECT_EQ(bytes.substr(1), std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8));
  append_f64_le(bytes, -2.5);
  double back = 0;
  std::memcpy(&back, bytes.data() + 9, 8);
  EXPECT_EQ(back, -2.5);
}

TEST(RevutilText, Base64PadsTheLastGroup) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode(nullptr, 0), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_encode(std::string("\xF0\xF7", 2)), "8Pc=");
  EXPECT_EQ(base64_encode(std::string("\xFB\xFF\xBF", 3)), "+/+/");
}

// The key pairing a file with its clips and tracks: a short extension and a take number go,
// letters are lowered, anything else stays.
TEST(RevutilText, NameStemKeyCutsExtensionAndTakeNumber) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Kick-03.wav", "kick"},
      {"kick.WAV", "kick"},
      {"Kick_03.wav", "kick"},
      {"Take_12", "take"},
      {"Take-2.aiff", "take"},
      {"mix.final", "mix.final"},  // an extension of 5 bytes stays
      {"Mix.final", "mix.final"},
      {"0123", "0123"},            // digits only
      {"-12", "-12"},              // nothing before the separator: kept whole
      {"Bass 2", "bass 2"},        // a blank is no separator
      {"Vox-A.L.wav", "vox-a.l"},  // only the last extension goes
      {"", ""},
      {".wav", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(name_stem_key(c.in), c.out) << c.in;
}

TEST(RevutilText, TrackColoursByIndex) {
  struct Case {
    int index;
    std::uint32_t colour;
    int kind;
  } cases[] = {
      {25, 0x1FC002C, 1},   // row 1, column 1
      {47, 0x1FC0019, 1},   // row 1, column 23
      {49, 0x1A3001E, 1},   // row 2, column 1
      {95, 0x15F2211, 1},   // row 3, column 23
      {1, 0x1ECB4BE, 1},    // the light row's own colour
      {3, 0x1ECB4D2, 1},
      // Index 2: the light row has no colour, so the palette's second, FC0056, lightened: each
      // byte moved two fifths of the way to FF.
      {2, 0x1FD6699, 2},
      // Off the palette (0 and below, 24, 48, 72, above 95): a colour made from |index| alone.
      {24, 0x168D8C0, 3},
      {48, 0x1A8C090, 3},
      {72, 0x1E8A860, 3},
      {0, 0x1282828, 3},
      {-5, 0x15FB9CD, 3},
      {96, 0x1609030, 3},
  };
  for (const Case& c : cases) {
    int kind = 0;
    EXPECT_EQ(pt_color_to_reaper(c.index, &kind), c.colour) << c.index;
    EXPECT_EQ(kind, c.kind) << c.index;
  }
  EXPECT_EQ(pt_color_to_reaper(-24), pt_color_to_reaper(24));
}

TEST(RevutilText, ClipColoursByIndex) {
  struct Case {
    int index;
    std::uint32_t colour;
    int kind;
  } cases[] = {
      {1, 0x1ECB4BE, 1},  {3, 0x1ECB4D2, 1},  {23, 0x1F9A8B1, 1},
      {25, 0x1ECB4BE, 1},  // 25..47 repeat the clip palette
      {2, 0, 9},           {22, 0, 9},        // an empty place up to 23: no colour
      {24, pt_color_to_reaper(24), 3},         // an empty place past 23: the track colour
      {26, pt_color_to_reaper(26), 1},
      {48, pt_color_to_reaper(48), 3},        {0, pt_color_to_reaper(0), 3},
  };
  for (const Case& c : cases) {
    int kind = 0;
    EXPECT_EQ(pt_clip_color_to_reaper(c.index, kind), c.colour) << c.index;
    EXPECT_EQ(kind, c.kind) << c.index;
  }
}

TEST(RevutilText, GroupFlagsUpToTheLastMaskSet) {
  struct Case {
    std::uint32_t m[6];
    std::string line;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, ""},
      {{1, 0, 0, 0, 0, 0}, "    GROUP_FLAGS 1 1\n"},
      {{0, 0, 0, 2, 0, 0}, "    GROUP_FLAGS 0 0 0 0 2 2\n"},
      {{0, 0, 0, 0, 0, 8}, "    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 8 8\n"},
      {{0, 5, 0, 0, 0, 0}, "    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 5\n"},
      // Only m3 set: all 22 fields.
      {{0, 0, 4, 0, 0, 0}, "    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 4\n"},
      {{0x80000000u, 0, 0, 0, 3, 0}, "    GROUP_FLAGS 2147483648 2147483648 0 0 0 0 3 3\n"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    write_group_flags(out, c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]);
    EXPECT_EQ(out, "x" + c.line) << c.line;
  }
}

TEST(RevutilText, NameKeysAndPanTexts) {
  EXPECT_EQ(name_key("Lead Vox 2"), "leadvox2");
  EXPECT_EQ(name_key("LEAD-vox_2!"), "leadvox2");
  EXPECT_EQ(name_key(""), "");
  EXPECT_EQ(name_key("\xC3\xA9t\xC3\xA9"), "t");  // bytes past ASCII are not letters here
  struct Case {
    double pan;
    const char* text;
  } cases[] = {
      {0, "center"},      {4e-7, "center"},    {-4e-7, "center"}, {-0.25, "25.00%L"},
      {0.25, "25.00%R"},  {1, "100.00%R"},     {-1, "100.00%L"},  {0.000001, "0.00%R"},
  };
  for (const Case& c : cases) EXPECT_EQ(pan_text(c.pan), c.text) << c.pan;
}

}  // namespace
// Why a file could not be written, in the console's words, with the folder named where the
// folder is the cause.
TEST(RevutilText, WriteFailureTexts) {
  struct Case {
    int error;
    const char* text;
  } cases[] = {
      {ENOSPC, "the disk is full"},
      {EFBIG, "the file is larger than this system allows"},
      {EIO, "the disk reported an input/output error"},
#ifdef EDQUOT
      {EDQUOT, "the disk is full (the space this user may take on it is used up)"},
#endif
      {ENOENT, "the folder mixes/new does not exist"},
      {ENOTDIR, "a part of the folder mixes/new is not a folder"},
      {EACCES, "no permission to write in the folder mixes/new"},
      {EPERM, "no permission to write in the folder mixes/new"},
      {EROFS, "the disk is read-only"},
      {EISDIR, "it is a folder"},
      {EINVAL, "it is not a regular file (a device or a pipe)"},
      {0, "the file could not be written whole"},
  };
  for (const Case& c : cases) EXPECT_EQ(revutil::write_failure_text(c.error, "mixes/new/Song.rpp"), c.text) << c.error;
  EXPECT_EQ(revutil::write_failure_text(EBUSY, "Song.rpp"), std::strerror(EBUSY));
}

}  // namespace korrin::revutil
