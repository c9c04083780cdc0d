// The report text helpers: formatted appends, wrapping and reflow, the display version, the
// saved-by label, timecode, parenthesised suffixes, UTF-8 cutting and padding, JSON name lists.
#include "base/ptx_revreports_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ptx_revconsole.h"
#include "base/ptx_revcounts.h"

namespace korrin {
namespace {

class ReportTextTest : public ::testing::Test {
 protected:
  void SetUp() override { revutil::console().report_text = &text; }
  void TearDown() override { revutil::console().report_text = nullptr; }
  std::string text;
};

TEST_F(ReportTextTest, WrapTextKeepsLongWordsWholeAndBreaksAt72) {
  const std::string word(100, 'w');
  revreports::wrap_text("  ", word);
  EXPECT_EQ(text, "  " + word + "\n");  // one line of 102 characters

  text.clear();
  revreports::wrap_text("  ", "");
  EXPECT_EQ(text, "  \n");

  // Words of 9 characters plus a blank: the line stops before it would pass 72 columns; with no
  // continuation prefix every line takes the first prefix; empty pieces are skipped.
  text.clear();
  std::string words;
  for (int i = 0; i < 10; ++i) words += "abcdefgh" + std::to_string(i) + "  ";
  revreports::wrap_text("  ", " " + words);
  EXPECT_EQ(text,
            "  abcdefgh0 abcdefgh1 abcdefgh2 abcdefgh3 abcdefgh4 abcdefgh5 abcdefgh6\n"
            "  abcdefgh7 abcdefgh8 abcdefgh9\n");

  text.clear();
  revreports::wrap_text("  ", words, "    ");
  EXPECT_EQ(text,
            "  abcdefgh0 abcdefgh1 abcdefgh2 abcdefgh3 abcdefgh4 abcdefgh5 abcdefgh6\n"
            "    abcdefgh7 abcdefgh8 abcdefgh9\n");
}

TEST_F(ReportTextTest, AppendsNothingWithoutAReportText) {
  revutil::console().report_text = nullptr;
  revutil::report_printf("%s", "lost");
  revreports::wrap_text("  ", "lost");
  EXPECT_EQ(text, "");
  revutil::console().report_text = &text;
  // A name holding a conversion is an argument, printed as it stands.
  revutil::report_printf("%s|%d\n", "100%s %n", 7);
  EXPECT_EQ(text, "100%s %n|7\n");
  // Past the first buffer the text is formatted whole.
  const std::string big(10000, 'b');
  text.clear();
  revutil::report_printf("<%s>", big.c_str());
  EXPECT_EQ(text, "<" + big + ">");
  EXPECT_EQ(revutil::format("<%s>", big.c_str()), "<" + big + ">");
}

TEST(ReportReflow, LongLinesWrapAt80AndPluginRowsSplitAtColumn45) {
  // An output line is never wrapped, whatever its length.
  const std::string output = "output   " + std::string(72, 'o');
  ASSERT_EQ(output.size(), 81u);
  EXPECT_EQ(revreports::wrap_report_lines(output + "\n"), output + "\n");
  // A short line and a text without a final line break come back as they are.
  EXPECT_EQ(revreports::wrap_report_lines("short\nlast"), "short\nlast");

  // A plug-in row with a long reason: its first part, trailing blanks removed, on its own line;
  // the reason after 18 blanks, continued 20 blanks in.
  std::string row = "     3 [defaults] ";
  row += "Pro-Q 3                   ";  // the 26-character name column
  ASSERT_EQ(row.size(), 44u);
  std::string reason = "  - ";
  for (int i = 0; i < 12; ++i) reason += "reasonword ";
  row += reason;
  const std::string out = revreports::wrap_report_lines(row + "\n");
  EXPECT_EQ(out,
            "     3 [defaults] Pro-Q 3\n"
            "                   - reasonword reasonword reasonword reasonword reasonword\n"
            "                    reasonword reasonword reasonword reasonword reasonword\n"
            "                    reasonword reasonword\n");

  // Any other long line continues two blanks deeper than its own indent; a word joins the line
  // while the line with its trailing blank and the word stay within 80.
  std::string prose = "    ";
  for (int i = 0; i < 20; ++i) prose += "word" + std::to_string(i % 10) + " ";
  const std::string wrapped = revreports::wrap_report_lines(prose);
  EXPECT_EQ(wrapped,
            "    word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 word0 word1\n"
            "      word2 word3 word4 word5 word6 word7 word8 word9");
}

TEST(ReportTexts, LabelTimecodeAndSuffixes) {
  struct {
    const char* in;
    const char* out;
  } labels[] = {{"12.8.3", "12.8.3"},
                {"2020.9.1", "2020.9.1"},
                {"12.8.3-HD", "12.8.3-hd"},
                {"Pro Tools 12.8.3", "unstated"},  // a blank
                {"", "unstated"},
                {".12", "unstated"},
                {"12\xc3\xa9", "unstated"},
                {"12/8", "unstated"},
                {"12345678901234567890123456789012345678901", "unstated"}};
  for (const auto& l : labels) EXPECT_EQ(revutil::saved_by_label(l.in), l.out) << l.in;

  struct {
    long long frames;
    int rate;
    bool drop;
    const char* out;
  } timecodes[] = {{17982, 30, true, "00:10:00;00"}, {1800, 30, true, "00:01:00;02"},
                   {90, 120, false, "00:00:00:090"}, {0, 25, false, "00:00:00:00"},
                   {86400 * 24, 24, false, "24:00:00:00"}, {35964, 60, true, "00:10:00;00"},
                   {29, 29, true, "00:00:01;00"}};
  for (const auto& t : timecodes) {
    EXPECT_EQ(revutil::timecode_text(t.frames, t.rate, t.drop), t.out) << t.frames << " at " << t.rate;
  }

  EXPECT_EQ(revutil::strip_paren_suffixes("Kontakt 7 (Native Instruments) (16 out)"), "Kontakt 7");
  EXPECT_EQ(revutil::strip_paren_suffixes("Kontakt(7)"), "Kontakt(7)");
  EXPECT_EQ(revutil::strip_paren_suffixes("Kontakt (7) x"), "Kontakt (7) x");
}

TEST(ReportTexts, NamesAreCutAndPaddedByUtf8Characters) {
  // Two-byte and three-byte characters count as one column each and are never split.
  EXPECT_EQ(revutil::cut_pad("\xc3\xa9t\xc3\xa9", 5), "\xc3\xa9t\xc3\xa9  ");
  EXPECT_EQ(revutil::cut_pad("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 2), "\xe6\x97\xa5\xe6\x9c\xac");
  EXPECT_EQ(revutil::cut_pad("abcdef", 3), "abc");
  // A byte that begins no valid character counts as one and is kept as it is.
  EXPECT_EQ(revutil::cut_pad("\xff\xc3", 3), "\xff\xc3 ");
  EXPECT_EQ(revutil::pad("\xc3\xa9", 3), "\xc3\xa9  ");
  EXPECT_EQ(revutil::pad("longer than it", 4), "longer than it");
  EXPECT_EQ(revutil::cut_bytes("ab\xc3\xa9", 3), "ab");
  EXPECT_EQ(revutil::cut_bytes("ab\xc3\xa9", 4), "ab\xc3\xa9");
}

// A name holding a byte no REAPER line can hold (a byte 0, a tab, a line feed, a carriage
// return) is shown as the project holds it, with a blank in the byte's place: cut and padded,
// padded, and wrapped into the report, where it never breaks a line; the item lists hold it so.
TEST_F(ReportTextTest, NamesShowEveryByteNoLineCanHoldAsABlank) {
  using namespace std::string_literals;
  struct Case {
    std::string name, shown, wrapped;
  } cases[] = {{"Sp\0nning"s, "Sp nning", "  Track Sp nning done\n"},
               {"Kick\tIn", "Kick In", "  Track Kick In done\n"},
               {"Vox\nLead\r", "Vox Lead ", "  Track Vox Lead done\n"},
               {"\0"s, " ", "  Track done\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(revutil::cut_pad(c.name, 12), c.shown + std::string(12 - c.shown.size(), ' '));
    EXPECT_EQ(revutil::cut_pad(c.name, 1), c.shown.substr(0, 1));
    EXPECT_EQ(revutil::pad(c.name, 12), c.shown + std::string(12 - c.shown.size(), ' '));
    text.clear();
    revreports::wrap_text("  ", "Track " + c.name + " done");
    EXPECT_EQ(text, c.wrapped);
    std::string items;
    revcounts::append_item(items, c.name);
    EXPECT_EQ(items, "\n      " + c.shown);
  }
}

TEST(ReportTexts, JsonNameListsKeepTableOrder) {
  const char* const names[5] = {"a", "b\"q", "c", "d", "e\x01"};
  const bool none[5] = {false, false, false, false, false};
  EXPECT_EQ(revutil::json_name_list(names, none), "[]");
  const bool some[5] = {false, true, false, true, true};
  EXPECT_EQ(revutil::json_name_list(names, some), "[\"b\\\"q\",\"d\",\"e\\u0001\"]");
}

}  // namespace
}  // namespace korrin
