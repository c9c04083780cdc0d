// Folding and grouping report lines: plurals, note shapes and groups, the folded lines of a
// group, word and list wrapping, the rewrapping of long lines and cuts at a column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/ptx_reportfold.h"
#include "driver/ptx_wording.h"

namespace korrin {
namespace {

// Pins the exact text that the report helpers produce. Notes go through group_notes into groups by
// shape, fold_report_lines turns one group into indented lines, and the wrapping and cutting
// helpers are checked on their own. joined ends each line with a newline, so one expected string
// fixes the words, the breaks and the line count. Vectors are cleared between calls so that each
// check sees one call's output, and the fold tests clear the shared wording rules first, as a
// leftover rule could reword their expected text.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST(reportfold, resolve_plurals) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // A marker is resolved only when a whole number stands before the noun with at most two words
  // between: "3 new audio track(s)" changes, "3 a new audio track(s)" does not. Only the exact
  // text "1" is singular, so "01" takes the plural. A number after the whole word "track" or
  // "output" is a label, not a count, while "soundtrack 1" still counts. The verb after a singular
  // noun changes too, but only as a whole word, so "areas" stays.
  const Case cases[] = {
      {"2 audio track(s)", "2 audio tracks"},
      {"1 audio track(s)", "1 audio track"},
      {"1 audio track(s) that have plug-ins", "1 audio track that has plug-ins"},
      {"1 file(s) are missing", "1 file is missing"},
      {"1 file(s) which were moved", "1 file which was moved"},
      {"1 item(s) areas", "1 item areas"},
      {"3 new audio track(s)", "3 new audio tracks"},
      {"3 a new audio track(s)", "3 a new audio track(s)"},
      {"track 1 plug-in(s)", "track 1 plug-in(s)"},
      {"on output 1 channel(s)", "on output 1 channel(s)"},
      {"soundtrack 1 file(s)", "soundtrack 1 file"},
      {"1.5 second(s)", "1.5 second(s)"},
      {"0 clip(s)", "0 clips"},
      {"01 clip(s)", "01 clips"},
      {"clip(s) without a count", "clip(s) without a count"},
      {"audio track(s)", "audio track(s)"},
      {"(s) at the start", "(s) at the start"},
      {"2 x (s)", "2 x (s)"},
      {"a 2-track(s) file", "a 2-track(s) file"},
      {"2 clip(s) and 1 fade(s) are written", "2 clips and 1 fade is written"},
      {"2 a(s)(s)", "2 ass"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_plurals(c.text), c.expected) << c.text;
}

TEST(reportfold, count_noun_and_word_chars) {
  EXPECT_EQ(count_noun(1, "track"), "1 track");
  EXPECT_EQ(count_noun(2, "track"), "2 tracks");
  EXPECT_EQ(count_noun(0, "track"), "0 tracks");
  EXPECT_EQ(count_noun(2, "child", "children"), "2 children");
  // Only exactly 1 takes the singular; zero and negative counts take the plural.
  EXPECT_EQ(count_noun(-1, "clip"), "-1 clips");
  EXPECT_TRUE(is_word_char('a') && is_word_char('Z') && is_word_char('0') && is_word_char('_') &&
              is_word_char('-') && is_word_char('/'));
  // 0xC3 is the first byte of a two-byte UTF-8 letter, and negative where char is signed, so the
  // test must cope with values outside ASCII.
  EXPECT_FALSE(is_word_char(' ') || is_word_char('.') || is_word_char('\'') ||
               is_word_char('\xc3'));
}

TEST(reportfold, note_shape) {
  EXPECT_EQ(note_shape("track 3 'Bass' at -1.5 s"), "track N Q at N s");
  EXPECT_EQ(note_shape("a 'unclosed"), "a 'unclosed");
  // A sign belongs to the number when a digit follows it, even straight after a letter. The minus
  // in "y-z" and the final point after 1 have no digit behind them and stay.
  EXPECT_EQ(note_shape("x+2 y-z 1."), "xN y-z N.");
  // The apostrophe does not end a double-quoted run. A number takes one decimal part, so "12.5.6"
  // reads as 12.5, a point and 6.
  EXPECT_EQ(note_shape("\"it's\" 12.5.6"), "Q N.N");
}

TEST(reportfold, groups_by_shape) {
  const std::vector<NotePlace> notes = {
      {"track 2 'Bass'", "its pan 'x' moves 3 dB", "l1"},
      {"track 5 'Keys'", "its pan 'y' moves 4 dB", "l2"},
      {"track 2 'Bass'", "its fade moves", "l3"},
      {"the master", "its pan 'z' moves 1 dB", "l4"},
  };
  std::vector<NoteGroup> groups;
  group_notes(notes, groups);
  // The three pan notes share the shape "its pan Q moves N dB" although the fade note stands
  // between them; groups keep the order of first appearance.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].text, "its pan 'x' moves 3 dB");
  ASSERT_EQ(groups[0].members.size(), 3u);
  EXPECT_EQ(groups[0].members[1].label, "track 5 'Keys'");
  // A place that names no track has an empty label and goes whole into rest.
  EXPECT_EQ(groups[0].members[2].label, "");
  EXPECT_EQ(groups[0].members[2].rest, "the master");
  EXPECT_EQ(groups[1].members.size(), 1u);
}

TEST(reportfold, fold_one_member) {
  wording_rules().clear();
  // The rest carries its own leading comma, because label and rest are joined with nothing between
  // them.
  NoteGroup group{"its pan moves", {{"track 2 'Bass'", ", item 'a' at 1 s", "its pan moves"}}};
  std::vector<std::string> lines;
  fold_report_lines(group, "    ", lines);
  EXPECT_EQ(joined(lines), "    track 2 'Bass', item 'a' at 1 s: its pan moves\n");
  lines.clear();
  fold_report_lines({"x", {{"", "the master", "x"}}}, "  ", lines);
  EXPECT_EQ(joined(lines), "  the master: x\n");
}

TEST(reportfold, fold_places_by_track_with_items_and_lanes) {
  wording_rules().clear();
  std::vector<NotePlace> notes = {
      {"track 2 'Bass', item 'a' at 1 s", "its fade is 2 ms", ""},
      {"track 2 'Bass', item 'b' at 2 s", "its fade is 3 ms", ""},
      {"track 2 'Bass', item 'c' at 3 s", "its fade is 3 ms", ""},
      {"track 5 'Keys'", "its fade is 2 ms", ""},
      {"track 2 'Bass', item 'c' at 3 s", "its fade is 3 ms", ""},
  };
  std::vector<NoteGroup> groups;
  group_notes(notes, groups);
  ASSERT_EQ(groups.size(), 1u);
  std::vector<std::string> lines;
  fold_report_lines(groups[0], "    ", lines);
  // The texts differ in their values (2 and 3 ms), so the heading says it is only the first of
  // them. All 5 notes are counted there, but item 'c' is named twice on track 2 and counts once,
  // giving 3 items from 4 notes.
  EXPECT_EQ(joined(lines),
            "    its fade is 2 ms (the first of 5 such lines; each, with its own values, is\n"
            "      listed in the details file)\n"
            "      on 2 tracks: 2 'Bass' (3 items), 5 'Keys'\n");

  notes = {
      {"track 1 'A', lane 2", "same", ""},
      {"track 1 'A', take lane 3", "same", ""},
      {"track 1 'A', item 'x' at 0 s", "same", ""},
      {"the master", "same", ""},
      {"the project", "same", ""},
      {"the master", "same", ""},
  };
  groups.clear();
  group_notes(notes, groups);
  lines.clear();
  fold_report_lines(groups[0], "  ", lines);
  // Identical texts need no remark about differing values. A lane and a take lane add up to 2
  // lanes, and the repeated master is listed once, after the tracks.
  EXPECT_EQ(joined(lines),
            "  same\n"
            "    on 1 track: 1 'A' (1 item; 2 lanes), the master, the project\n");

  notes = {{"the master", "same", ""}, {"Markers", "same", ""}};
  groups.clear();
  group_notes(notes, groups);
  lines.clear();
  fold_report_lines(groups[0], "  ", lines);
  // With no track among the places, the list opens with "concerning:" instead of a track count.
  EXPECT_EQ(joined(lines), "  same\n    concerning: the master, Markers\n");
}

TEST(reportfold, fold_rewords_the_texts) {
  wording_rules().clear();
  load_wording("~pan\tpanning\n");
  std::vector<std::string> lines;
  fold_report_lines({"its pan", {{"", "the master", "its pan"}}}, "", lines);
  EXPECT_EQ(joined(lines), "the master: its panning\n");
  // The rules outlive the test, so the one loaded here must not reach later tests. A failed EXPECT
  // does not leave the function, so this still runs.
  wording_rules().clear();
}

TEST(reportfold, wrap_words) {
  std::vector<std::string> lines;
  // The prefix counts towards the width: "> aaa bbb" is 9 characters, and " ccc" would make 13.
  wrap_words("aaa bbb ccc ddd", "> ", "  ", 10, lines);
  EXPECT_EQ(joined(lines), "> aaa bbb\n  ccc ddd\n");
  lines.clear();
  // A word wider than the limit is kept whole on a line of its own.
  wrap_words("abcdefghijklmnop q", "", "", 10, lines);
  EXPECT_EQ(joined(lines), "abcdefghijklmnop\nq\n");
  lines.clear();
  // Empty text still gives one line, the prefix without its trailing blank.
  wrap_words("", "  x: ", "", 80, lines);
  EXPECT_EQ(joined(lines), "  x:\n");
  lines.clear();
  wrap_words("a  b", "", "", 80, lines);
  EXPECT_EQ(joined(lines), "a  b\n");
  lines.clear();
  wrap_words("1 file(s) are gone", "", "", 80, lines);
  EXPECT_EQ(joined(lines), "1 file is gone\n");
}

TEST(reportfold, wrap_list) {
  std::vector<std::string> lines;
  std::vector<std::string> items;
  for (int i = 0; i < 12; ++i) items.push_back("item number " + std::to_string(i));
  wrap_list(items, "  on: ", "    ", lines);
  // The comma at a break counts too: 6 for the prefix, five items of 14 with their commas and 4
  // blanks make exactly 80, which still fits.
  EXPECT_EQ(joined(lines),
            "  on: item number 0, item number 1, item number 2, item number 3, item number 4,\n"
            "    item number 5, item number 6, item number 7, item number 8, item number 9,\n"
            "    item number 10, item number 11\n");
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u);
  lines.clear();
  wrap_list({}, "  on ", "", lines);
  EXPECT_EQ(joined(lines), "  on\n");
}

TEST(reportfold, rewrap_long_lines) {
  std::vector<std::string> lines = {
      "    " + std::string(38, 'a') + " " + std::string(38, 'b'),  // 81 characters
      "    short",
      "source   " + std::string(100, 'x'),
      "report     " + std::string(100, 'x'),
      std::string(81, ' '),
      std::string(50, ' ') + std::string(20, 'c') + " " + std::string(20, 'd'),
  };
  rewrap_long_lines(lines);
  // The continuation is indented two more than its line, 4 to 6, but at most 40, so the line
  // indented by 50 continues at 40. The "source" and "report" lines stay whole despite their
  // length, and a line of blanks becomes empty.
  EXPECT_EQ(joined(lines), "    " + std::string(38, 'a') + "\n      " + std::string(38, 'b') +
                               "\n    short\nsource   " + std::string(100, 'x') + "\nreport     " +
                               std::string(100, 'x') + "\n\n" + std::string(50, ' ') +
                               std::string(20, 'c') + "\n" + std::string(40, ' ') +
                               std::string(20, 'd') + "\n");
}

// Widths are counted in characters: a line of 80 characters in Cyrillic (160 bytes) is not
// rewrapped, and words wrap at the same place whatever script they are in.
TEST(reportfold, widths_are_characters_not_bytes) {
  std::string cyrillic;
  for (int i = 0; i < 80; ++i) cyrillic += "\xd0\x96";  // the letter Zhe, two bytes
  std::vector<std::string> lines = {cyrillic, "  " + std::string(78, 'a') + " b"};
  rewrap_long_lines(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{cyrillic, "  " + std::string(78, 'a'), "    b"}));

  std::vector<std::string> wrapped;
  // Each word is 4 characters in 7 bytes. Together with the blank they take 9 characters, which
  // fit in 10, where 15 bytes would not.
  wrap_words("\xc5\xbc\xc3\xb3\xc5\x82w \xc5\xbc\xc3\xb3\xc5\x82w", "", "", 10, wrapped);
  EXPECT_EQ(wrapped, (std::vector<std::string>{"\xc5\xbc\xc3\xb3\xc5\x82w \xc5\xbc\xc3\xb3\xc5\x82w"}));
  wrapped.clear();
  // 76 bytes are 38 characters, so 40 + 2 + 38 is exactly 80 and the list stays on one line.
  wrap_list({std::string(40, 'x'), cyrillic.substr(0, 76)}, "", "", wrapped);
  EXPECT_EQ(wrapped, (std::vector<std::string>{std::string(40, 'x') + ", " + cyrillic.substr(0, 76)}));
}

TEST(reportfold, utf8_fit_pads_and_cuts_by_characters) {
  EXPECT_EQ(utf8_fit("B\xc3\xa4ss", 6), "B\xc3\xa4ss  ");
  EXPECT_EQ(utf8_fit("\xd0\x96\xd0\x96\xd0\x96", 2), "\xd0\x96\xd0\x96");
  // The four-byte character counts as one. The literal is split before "c" because c is a hex
  // digit and would be read as part of the escape.
  EXPECT_EQ(utf8_fit("ab\xf0\x9f\x8e\xb9" "c", 3), "ab\xf0\x9f\x8e\xb9");
  EXPECT_EQ(utf8_fit("", 3), "   ");
  EXPECT_EQ(utf8_fit("abc", 3), "abc");
}

TEST(reportfold, utf8_cut_never_splits_a_character) {
  // "Bässe" is B, two bytes of a-umlaut, s, s, e.
  EXPECT_EQ(utf8_cut("B\xc3\xa4sse", 2), "B");
  // The limit here is in bytes, unlike in utf8_fit: three bytes just hold B and the two of the
  // umlaut.
  EXPECT_EQ(utf8_cut("B\xc3\xa4sse", 3), "B\xc3\xa4");
  EXPECT_EQ(utf8_cut("ab\xe2\x82\xac", 4), "ab");  // the euro sign runs past the cut
  EXPECT_EQ(utf8_cut("ab\xf0\x9f\x8e\xb9", 5), "ab");
  EXPECT_EQ(utf8_cut("abc", 10), "abc");
  EXPECT_EQ(utf8_cut("a\x80\x80\x80\x80z", 3), "a\x80\x80");  // stray bytes: a plain cut
  // With no leading byte to step back to, the cut keeps the stray byte rather than returning
  // nothing.
  EXPECT_EQ(utf8_cut("\xa4\xa4\xa4", 1), "\xa4");
}

TEST(reportfold, shown_names_are_escaped_as_the_console_shows_them_and_cut) {
  struct Case {
    std::string name;
    std::size_t max;
    const char* shown;
  };
  const Case cases[] = {
      {"Gtr", 34, "Gtr"},
      {"Bob's", 34, "Bob's"},
      {"a\\b", 34, "a\\\\b"},
      // Control characters, an escape sequence and bytes that are not UTF-8.
      {"a\x1b[31mred\x07\xff\xfe b", 40, "a\\x1b[31mred\\x07\\udcff\\udcfe b"},
      {"\ttab\n", 34, "\\ttab\\n"},
      // Cut before an escape or a character that would run past the cut.
      {"abc\x1b", 5, "abc"},
      {"abc\x1b", 7, "abc\\x1b"},
      {"B\xc3\xa4sse", 2, "B"},
      {"B\xc3\xa4sse", 3, "B\xc3\xa4"},
      {"ab\xf0\x9f\x8e\xb9", 5, "ab"},
      {"ab\xf0\x9f\x8e\xb9", 6, "ab\xf0\x9f\x8e\xb9"},
      {"", 34, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown_name(c.name, c.max), c.shown);
  }
  // A name of 20 MB: only the part that fits is read.
  EXPECT_EQ(shown_name(std::string(20'000'000, 'x'), 34), std::string(34, 'x'));
}

}  // namespace
}  // namespace korrin
