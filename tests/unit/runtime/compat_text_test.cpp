// Text helpers: trimming, cutting, joining, splitting, lower-casing and UTF-8 repairs.
#include "runtime/ptx_compat.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace korrin {
namespace {

using compat::utf8_decode;

TEST(compat_text, trimming_and_cutting) {
  struct Case {
    const char* name;
    // The calls run while the table is built, so a throwing helper ends the test before the first
    // row is compared.
    std::string got;
    std::string want;
  };
  // strip_blanks removes tab, space, VT and FF at both ends; strip_space also removes CR, LF and
  // 0x1c to 0x1f. trim_line takes line ends off the right but leaves the blank before them. Cuts
  // past the end are clamped and reversed ones give nothing. Literals are split after a hex escape
  // because a following "a" would be read as one more hex digit.
  const Case cases[] = {
      {"strip_blanks keeps CR LF", compat::strip_blanks("\tx\r\n"), "x\r\n"},
      {"strip_space drops CR LF", compat::strip_space("\tx\r\n"), "x"},
      {"strip_blanks VT FF", compat::strip_blanks("\x0b\x0c a b \x0c"), "a b"},
      {"strip_blanks all blanks", compat::strip_blanks(" \t "), ""},
      {"strip_space 0x1c-0x1f", compat::strip_space("\x1c\x1f" "a\x1d\x1e"), "a"},
      {"strip_space keeps 0x1b", compat::strip_space("\x1b" "a"), "\x1b" "a"},
      {"trim_line", compat::trim_line("  ab \r\n\r"), "ab "},
      {"trim_line tab", compat::trim_line("\t\tx"), "x"},
      {"unquote lone quote", compat::unquote("\""), "\""},
      {"unquote empty pair", compat::unquote("\"\""), ""},
      {"unquote mixed", compat::unquote("\"a'"), "\"a'"},
      {"unquote backquote", compat::unquote("`a b`"), "a b"},
      {"unquote single", compat::unquote("'x'"), "x"},
      {"before_colon", compat::before_colon("VST3i: Kontakt"), "VST3i"},
      {"before_colon none", compat::before_colon("JS"), "JS"},
      {"slice clamps", compat::slice("abcdef", 2, 100), "cdef"},
      {"slice reversed", compat::slice("abcdef", 4, 2), ""},
      {"slice start past end", compat::slice("abc", 7, 9), ""},
      {"tail short", compat::tail("abc", 5), "abc"},
      {"tail", compat::tail("abcdef", 2), "ef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(compat_text, tests) {
  EXPECT_TRUE(compat::contains("abc", ""));
  EXPECT_TRUE(compat::contains("abc", "bc"));
  EXPECT_FALSE(compat::contains("abc", "cb"));
  // The null pointer ends the list; without it the search would run past the array.
  const char* const list[] = {"VST", "VST3", nullptr};
  EXPECT_TRUE(compat::in_list(list, "VST3"));
  EXPECT_FALSE(compat::in_list(list, "VST3i"));
  // The view holds four bytes and the entry three, so a comparison that stops at the NUL would
  // wrongly match.
  EXPECT_FALSE(compat::in_list(list, std::string_view("VST\0", 4)));
  const char* const none[] = {nullptr};
  EXPECT_FALSE(compat::in_list(none, ""));
  EXPECT_TRUE(compat::equals_cstr("ab", "ab"));
  EXPECT_FALSE(compat::equals_cstr(std::string_view("ab\0", 3), "ab"));
  EXPECT_TRUE(compat::ends_with("a.wav", ".wav"));
  EXPECT_TRUE(compat::ends_with("a", ""));
  // The suffix is longer than the text, so a start of size minus suffix size would wrap round.
  EXPECT_FALSE(compat::ends_with("av", ".wav"));
}

TEST(compat_text, joining_splitting_replacing) {
  EXPECT_EQ(compat::join({}, ", "), "");
  EXPECT_EQ(compat::join({"a", "", "b"}, "/"), "a//b");
  // The order comes from the container, which sorts its keys, not from the order of insertion.
  EXPECT_EQ(compat::join_keys(std::set<std::string>{"b", "a"}), "a, b");
  EXPECT_EQ(compat::join_keys(std::map<std::string, int>{{"y", 1}, {"x", 2}}), "x, y");
  EXPECT_EQ(compat::join_keys(std::set<std::string>{}), "");
  EXPECT_EQ(compat::join_u64({0, 18446744073709551615ULL}), "0, 18446744073709551615");

  using Pieces = std::vector<std::string>;
  // Each separator yields one more piece, so empty pieces stay, and an empty text gives one empty
  // piece rather than none.
  EXPECT_EQ(str_split("a,,b", ','), (Pieces{"a", "", "b"}));
  EXPECT_EQ(str_split("", ','), (Pieces{""}));
  EXPECT_EQ(str_split("a,", ','), (Pieces{"a", ""}));
  EXPECT_EQ(str_split("abc", ','), (Pieces{"abc"}));

  // Matches are taken from the left without overlap: the first two letters become "b" and the
  // third is left over.
  EXPECT_EQ(str_replace("aaa", "aa", "b"), "ba");
  // An empty pattern would match at every position, so the text is returned unchanged.
  EXPECT_EQ(str_replace("abc", "", "x"), "abc");
  EXPECT_EQ(str_replace("a=b=c", "=", "_"), "a_b_c");
  // Inserted text is not searched again; otherwise this replacement would never end.
  EXPECT_EQ(str_replace("xx", "x", "xx"), "xxxx");
}

TEST(compat_text, case_and_latin1) {
  EXPECT_EQ(compat::lower_ascii("ABC\xC3\x89z"), "abc\xC3\x89z");
  EXPECT_EQ(compat::lower_text("ABC"), "abc");
  // U+0130 becomes "i" and a combining dot, two bytes turning into three, so the result can be
  // longer than the input. The Kelvin sign below shrinks from three bytes to one.
  EXPECT_EQ(compat::lower_text("\xC4\xB0"), "i\xCC\x87");
  EXPECT_EQ(compat::lower_text("\xE2\x84\xAA"), "k");
  EXPECT_EQ(compat::lower_text("\xC3\x89"), "\xC3\x89");
  // A lead byte cut off at the end is copied as it is, not repaired.
  EXPECT_EQ(compat::lower_text("\xC4"), "\xC4");
  EXPECT_EQ(compat::latin1_to_utf8("a\xE9\xFF"), "a\xC3\xA9\xC3\xBF");
}

TEST(compat_text, utf8_decode_maximal_subparts) {
  using Points = std::vector<std::uint32_t>;
  struct Case {
    const char* name;
    std::string bytes;
    Points want;
  };
  // One U+FFFD stands for the longest start of a valid sequence. F0 9F 98 could still have been
  // completed and gives one; in E0 80 80 the second byte is already not allowed, so each byte
  // gives its own. The byte that breaks a sequence is read again, which keeps the "a" after C3.
  const Case cases[] = {
      {"E0 needs A0..BF", "\xE0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
      {"cut at end", "\xF0\x9F\x98", {0xFFFD}},
      {"surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
      {"two-byte", "\xC3\xA9", {0xE9}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
      {"four-byte", "\xF0\x9F\x98\x80", {0x1F600}},
      {"bad byte re-read", "\xC3" "a", {0xFFFD, 'a'}},
      {"C0 alone", "\xC0\x80", {0xFFFD, 0xFFFD}},
      {"three-byte", "\xE2\x82\xAC", {0x20AC}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_decode(c.bytes), c.want);
  }
  EXPECT_EQ(compat::utf8_encode({0x41, 0xE9, 0x20AC, 0x1F600}),
            "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(compat::utf8_clean("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(compat::utf8_clean("\xC3\xA9"), "\xC3\xA9");
}

TEST(compat_text, first_150_chars) {
  // 150 characters is the longest text returned whole. When a longer one is cut, a bad byte counts
  // as one character, so 149 letters remain beside it.
  const std::string ascii(150, 'a');
  EXPECT_EQ(compat::first_150_chars(ascii), ascii);
  // 151 characters of two bytes each: the cut falls at byte 300, which shows that characters are
  // counted and not bytes.
  std::string two_byte;
  for (int i = 0; i < 151; ++i) two_byte += "\xC3\xA9";
  EXPECT_EQ(compat::first_150_chars(two_byte), two_byte.substr(0, 300));
  // Not longer than 150 characters: returned unrepaired.
  EXPECT_EQ(compat::first_150_chars("a\xFF"), "a\xFF");
  // Longer: the kept part is repaired.
  EXPECT_EQ(compat::first_150_chars("\xFF" + ascii), "\xEF\xBF\xBD" + ascii.substr(0, 149));
}

TEST(compat_text, decode_ascii) {
  EXPECT_EQ(compat::decode_ascii("plain"), "plain");
  try {
    // The position in the message counts from zero, so the third byte is at 2.
    compat::decode_ascii("ab\xE9");
    FAIL();
  } catch (const ex::Crash& e) {
    EXPECT_EQ(e.message,
              "UnicodeDecodeError: 'ascii' codec can't decode byte 0xe9 in position 2: ordinal "
              "not in range(128)");
  }
}

TEST(compat_text, drop_unwritable) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
    std::uint64_t dropped;
  };
  // Control characters other than tab and whole four-byte sequences are dropped, each counting
  // once: 07 and the emoji make 2. F0 with fewer than three bytes after it is copied. A two-byte
  // lead takes its next byte along unread, so the 01 after C3 stays.
  const Case cases[] = {
      {"controls and emoji", "a\t\x07\xF0\x9F\x98\x80" "b", "a\tb", 2},
      {"lone F0 at end", "\xF0", "\xF0", 0},
      {"F0 with two after", "\xF0\x9F\x98", "\xF0\x9F\x98", 0},
      {"two-byte copied", "\xC3\xA9\n", "\xC3\xA9", 1},
      {"lead takes next unchecked", "\xC3\x01", "\xC3\x01", 0},
      {"three-byte short", "\xE2\x82", "\xE2\x82", 0},
      {"stray continuation", "\x80\xFF", "\x80\xFF", 0},
      {"only controls", "\r\n\x1f", "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from 99 shows that the function sets the count itself, even when nothing is
    // dropped, and does not add to the old value.
    std::uint64_t dropped = 99;
    EXPECT_EQ(compat::drop_unwritable(c.in, dropped), c.want);
    EXPECT_EQ(dropped, c.dropped);
  }
}

}  // namespace
}  // namespace korrin
