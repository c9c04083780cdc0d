// Report wording tables: the table reader, the pattern language, whole-line and within-line
// rules, the replacement forms. The rules are process-wide, so every case starts from none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/ptx_wording.h"

namespace korrin {
namespace {

// The rules live in one process-wide vector, so clearing in SetUp alone would still let the last
// table of this fixture reach later tests of the same binary that reword lines.
class Wording : public ::testing::Test {
 protected:
  void SetUp() override { wording_rules().clear(); }
  void TearDown() override { wording_rules().clear(); }
};

// One row: the whole table text, the line put through it, and the line that must come out. In the
// table a tab parts pattern from replacement and a line feed ends a rule. Backslashes are doubled
// for C++, so "a\\(b\\)" is the pattern a\(b\).
struct RewordCase {
  const char* name;
  const char* table;
  const char* line;
  const char* expected;
};

// Rows whose expected text equals the line check that no rule fires. For "~ab\taab" on "abab",
// each "ab" becomes "aab" and the search goes on behind the inserted text, giving "aabaab";
// searching the insertion again would find the "ab" inside it and never finish.
const RewordCase kReword[] = {
    {"no table leaves the line", "", "1 file(s) are missing", "1 file(s) are missing"},
    {"comment and tab-less lines add no rule", "# x\ty\nno tab here\n   \n\t \n", "no tab here",
     "no tab here"},
    {"a tab and a text rewrite the empty line", "\tnothing at all", "", "nothing at all"},
    {"a tab and a text leave other lines", "\tnothing at all", "x", "x"},
    {"a whole-line rule with a plural form, count 1", "{N} file\t{1:one file|$1 files}", "1 file",
     "one file"},
    {"a whole-line rule with a plural form, count 3", "{N} file\t{1:one file|$1 files}", "3 file",
     "3 files"},
    {"a whole-line rule must reach the end", "{N} file\t{1:one file|$1 files}", "3 file more",
     "3 file more"},
    {"a within-line rule rewrites every occurrence", "~this tool\tthe converter",
     "this tool and this tool", "the converter and the converter"},
    {"the inserted text is not scanned again", "~ab\taab", "abab", "aabaab"},
    {"the first whole-line rule wins and within-line rules then rest",
     "x {T}\tfirst $1\nx {T}\tsecond $1\n~first\tFIRST", "x y", "first y"},
    {"within-line rules apply in turn", "~a\tb\n~b\tc", "a", "c"},
    {"regular-expression syntax never applies", "a(b)\tZ", "a(b)", "a(b)"},
    {"escaped parentheses are literal", "a\\(b\\)\tZ", "a(b)", "Z"},
    {"a plus is regular-expression syntax", "C++\tZ", "C++", "C++"},
    {"a brace before a digit is regular-expression syntax", "a{2}\tZ", "a{2}", "a{2}"},
    {"a backslash before a letter is regular-expression syntax", "\\d\tZ", "\\d", "\\d"},
    {"a backslash at the end is regular-expression syntax", "a\\\tZ", "a\\", "a\\"},
    {"a brace that begins no placeholder is literal", "{x} and }\tZ", "{x} and }", "Z"},
    {"a dot is literal", "a.b\tZ", "axb", "axb"},
    {"an escaped space and quote", "a\\ \\'b\tZ", "a 'b", "Z"},
    {"text and number, the number longest first", "{T}: {N}\t[$1|$2]", "x: 1.5", "[x|1.5]"},
    {"text and number, an integer", "{T}: {N}\t[$1|$2]", "x: 10", "[x|10]"},
    {"a signed number", "at {N} s\t[$1]", "at -2.25 s", "[-2.25]"},
    {"text is shortest first", "{T}-{T}\t[$1|$2]", "a-b-c", "[a|b-c]"},
    {"a quoted string with its quotes and escapes", "track {Q}\t[$1]", "track 'a\\'b'",
     "['a\\'b']"},
    {"a quoted string ends at its own quote", "{Q} x\t[$1]", "\"it's\" x", "[\"it's\"]"},
    {"an unclosed quote is no quoted string", "{Q}\t[$1]", "'abc", "'abc"},
    {"a missing capture gives nothing", "{N}\t[$2|$0|$1]", "7", "[||7]"},
    {"a dollar without digits and a brace without a form are copied", "{N}\t$ {x} {1:a} $1", "4",
     "$ {x} {1:a} 4"},
    {"one text for a capture reading as 1 after spaces", "{T}!\t{1:one|many}", "  1.0e0 x!", "one"},
    {"many for 2", "{T}!\t{1:one|many}", "2!", "many"},
    {"many for a quoted capture", "{Q}!\t{1:one|many}", "'1'!", "many"},
    {"many for a capture that is not there", "x\t{1:one|many}", "x", "many"},
    {"an empty pattern matches only the empty line", "\tE", "", "E"},
    {"an empty within-line pattern never applies", "~\tE", "abc", "abc"},
    {"columns after the second are ignored", "a\tb\tc", "a", "b"},
    {"a carriage return before the line feed is dropped", "a\tb\r\nc\td\r\n", "c", "d"},
    {"a within-line number rule", "~{N} dB\t$1 decibels", "at -3 dB and +1.5 dB",
     "at -3 decibels and +1.5 decibels"},
};

TEST_F(Wording, reword_table) {
  for (const RewordCase& c : kReword) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, not per row, and loading appends. Without this, rules of
    // earlier rows would stay in front and could win over the row's own.
    wording_rules().clear();
    load_wording(c.table);
    EXPECT_EQ(reword_line(c.line), c.expected);
  }
}

// A pattern that can't be used, here the one with a bare parenthesis, still takes its slot, marked
// never and without pieces; the heading takes none. Four table lines therefore give three rules.
TEST_F(Wording, rules_in_load_order_and_their_kinds) {
  load_wording("# heading\n~a\tb\nc(d\te\n{Q} {N} {T}\tf\n");
  // A reference, not a copy: the size check after the second load relies on seeing the vector
  // grow.
  const std::vector<WordingRule>& rules = wording_rules();
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_TRUE(rules[0].within);
  EXPECT_FALSE(rules[0].never);
  EXPECT_TRUE(rules[1].never);
  EXPECT_TRUE(rules[1].pieces.empty());
  // Three placeholders and the two single spaces between them, each space a literal piece of its
  // own.
  ASSERT_EQ(rules[2].pieces.size(), 5u);
  EXPECT_EQ(rules[2].pieces[0].kind, WordingPiece::Quoted);
  EXPECT_EQ(rules[2].pieces[1].kind, WordingPiece::Literal);
  EXPECT_EQ(rules[2].pieces[1].literal, " ");
  EXPECT_EQ(rules[2].pieces[2].kind, WordingPiece::Number);
  EXPECT_EQ(rules[2].pieces[4].kind, WordingPiece::Text);
  load_wording("x\ty");  // a second table appends
  EXPECT_EQ(rules.size(), 4u);
}

TEST_F(Wording, match_from_a_position) {
  load_wording("{N}x\t-");
  const WordingRule& rule = wording_rules().front();
  std::vector<std::string> captures;
  std::size_t end = 0;
  // Within a line the match may end anywhere; the number takes its longest end first.
  EXPECT_TRUE(rule.match("ab12.5x", 2, false, captures, end));
  EXPECT_EQ(captures, std::vector<std::string>{"12.5"});
  // The end is one past the last matched character: the number fills 2 to 5 and the x is at 6, so
  // 7.
  EXPECT_EQ(end, 7u);
  // With the whole-line flag set, a match that stops at 3 of 5 characters is refused.
  EXPECT_FALSE(rule.match("12x.5", 0, true, captures, end));
  EXPECT_TRUE(rule.match("12x", 0, true, captures, end));
  // Captures do not pile up over calls: the 12.5 found earlier is gone.
  EXPECT_EQ(captures, std::vector<std::string>{"12"});
  // A start beyond the end of the line is a plain mismatch.
  EXPECT_FALSE(rule.match("12x", 9, false, captures, end));
}

TEST_F(Wording, fill_replacement_forms) {
  EXPECT_EQ(fill_replacement("$1 and $2", {"a", "b"}), "a and b");
  // All digits after the dollar form one number, so this asks for capture 12, which is absent;
  // reading $1 and then a 2 would give "a2".
  EXPECT_EQ(fill_replacement("$12", {"a"}), "");
  // The number is too large for 64 bits and must count as a missing capture rather than wrap round
  // to an existing one.
  EXPECT_EQ(fill_replacement("$99999999999999999999", {"a"}), "");
  EXPECT_EQ(fill_replacement("{1:one|many}", {"+1"}), "one");
  EXPECT_EQ(fill_replacement("{1:one|many}", {"1 x"}), "one");
  EXPECT_EQ(fill_replacement("{1:one|many}", {"-1"}), "many");
  // Hexadecimal is not read as a count, so this is not 1.
  EXPECT_EQ(fill_replacement("{1:one|many}", {"0x1"}), "many");
  // Only the first bar divides the form; later ones belong to the second text.
  EXPECT_EQ(fill_replacement("{1:one|ma|ny}", {"2"}), "ma|ny");
  // The first closing brace comes before any bar, so this is no plural form and is copied
  // unchanged.
  EXPECT_EQ(fill_replacement("{1:one}|x}", {"2"}), "{1:one}|x}");
  EXPECT_EQ(fill_replacement("{:a|b}", {"1"}), "{:a|b}");
}

// Many placeholders against a long line: every state is tried at most once, so this answers
// at once instead of trying every way to cut the line.
TEST_F(Wording, long_lines_and_many_placeholders_stay_fast) {
  // Neither rule can match either line: the first needs a z and the second a final q, so the
  // search has to run out of possibilities before giving up.
  std::string pattern = "~";
  for (int i = 0; i < 40; ++i) pattern += "{T}a";
  pattern += "{N}z";
  load_wording(pattern + "\tX\n{T}{T}{T}{T}{T}{T}q\tY\n");
  const std::string line(20000, 'a');
  EXPECT_EQ(reword_line(line), line);
  std::string digits(20000, '7');
  EXPECT_EQ(reword_line(digits), digits);
}

// Within-line rules that double what they match, one after the other, would grow a line
// without bound; a rule whose result passes the cap is passed over, so this answers at once
// with a line of bounded length.
TEST_F(Wording, within_line_rules_cannot_grow_a_line_without_bound) {
  std::string table;
  // Unchecked, forty doublings of 300 characters would come to 300 * 2^40.
  for (int i = 0; i < 40; ++i) table += "~a\taa\n";
  load_wording(table);
  const std::string line(300, 'a');
  const std::string out = reword_line(line);
  // The bound here is 16 * 300 + 65536 = 70336, which leaves room for seven doublings (38400) but
  // not eight (76800).
  EXPECT_LE(out.size(), 16 * line.size() + 64 * 1024);
  EXPECT_GT(out.size(), line.size());  // the rules before the cap did apply
}

}  // namespace
}  // namespace korrin
