// Group lines in named form, the model's <GROUPS block back to per-track group lines, and the
// nesting of the Pro Tools side's group records under their groups.
#include <gtest/gtest.h>

#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_groups.h"
#include "support/model_lines.h"

namespace korrin {
namespace {

using testing::joined;
using testing::Lines;
using testing::split_text;
using Values = std::vector<std::uint32_t>;

// A GROUP_FLAGS line of n fields, each holding its field number.
std::string fields_line(std::string_view tag, std::uint32_t n) {
  // The tag goes in without indentation, and each field then adds one blank, its key and its
  // number. For n = 2 the result is "GROUP_FLAGS volume_lead=1 volume_follow=2" and a line end.
  // With n = 0 it would be the bare tag, which the reader takes as an empty list.
  std::string line(tag);
  // Fields count from 1, as group_field_key does. The key brings its own "=", so the value follows
  // it directly.
  for (std::uint32_t k = 1; k <= n; ++k)
    line += " " + mmtext::group_field_key(k) + std::to_string(k);
  return line + "\n";
}

// Pins both sides of the change from names to numbers: field 25 is the last with a name, field 26
// the first written as "_26=". The tests below build their lines from these keys, so a change here
// shows up in them too.
TEST(mmtext_groups, field_keys) {
  EXPECT_EQ(mmtext::group_field_key(1), "volume_lead=");
  EXPECT_EQ(mmtext::group_field_key(17), "no_lead_when_follow=");
  EXPECT_EQ(mmtext::group_field_key(25), "media_edit_follow=");
  EXPECT_EQ(mmtext::group_field_key(26), "_26=");
  // 1024 is also the highest field count that read_named_fields accepts; the next test checks 1024
  // and 1025.
  EXPECT_EQ(mmtext::group_field_key(1024), "_1024=");
}

// The reader is strict about form. Blanks or tabs may stand before the tag and a line end may be
// missing, but between words it wants exactly one blank, keys in field order starting at
// volume_lead, and plain decimal values that fit 32 bits. One bad field refuses the whole line.
TEST(mmtext_groups, read_named_fields) {
  struct Case {
    const char* name;
    std::string line;
    const char* tag;
    bool ok;
    // What the output must hold after the call. For a refused line this is empty, so no partly
    // read fields are left behind.
    Values values;
  };
  // The values sit at the edges of the 32-bit range: 4294967295 is read, 4294967296 is refused and
  // must not wrap to 0. The two rows that mix the tags matter because GROUP_FLAGS is a prefix of
  // GROUP_FLAGS_HIGH, so a comparison of the leading characters alone would confuse them.
  const Case cases[] = {
      {"the tag alone", "GROUP_FLAGS\n", "GROUP_FLAGS", true, {}},
      {"two fields",
       "    GROUP_FLAGS volume_lead=1 volume_follow=0\n",
       "GROUP_FLAGS",
       true,
       {1, 0}},
      {"CR LF", "GROUP_FLAGS volume_lead=4294967295\r\n", "GROUP_FLAGS", true, {4294967295u}},
      {"no line end", "\tGROUP_FLAGS volume_lead=7", "GROUP_FLAGS", true, {7}},
      {"the high tag", "GROUP_FLAGS_HIGH volume_lead=2\n", "GROUP_FLAGS_HIGH", true, {2}},
      {"the high tag read as the low",
       "GROUP_FLAGS_HIGH volume_lead=2\n",
       "GROUP_FLAGS",
       false,
       {}},
      {"the low tag read as the high",
       "GROUP_FLAGS volume_lead=2\n",
       "GROUP_FLAGS_HIGH",
       false,
       {}},
      {"first field misnamed", "GROUP_FLAGS pan_lead=1\n", "GROUP_FLAGS", false, {}},
      {"2^32", "GROUP_FLAGS volume_lead=4294967296\n", "GROUP_FLAGS", false, {}},
      {"leading zero", "GROUP_FLAGS volume_lead=01\n", "GROUP_FLAGS", false, {}},
      {"sign", "GROUP_FLAGS volume_lead=+1\n", "GROUP_FLAGS", false, {}},
      {"no value", "GROUP_FLAGS volume_lead=\n", "GROUP_FLAGS", false, {}},
      {"trailing blank", "GROUP_FLAGS volume_lead=1 \n", "GROUP_FLAGS", false, {}},
      {"two blanks after the tag", "GROUP_FLAGS  volume_lead=1\n", "GROUP_FLAGS", false, {}},
      {"a tab between fields",
       "GROUP_FLAGS volume_lead=1\tvolume_follow=1\n",
       "GROUP_FLAGS",
       false,
       {}},
      {"blank line", "\n", "GROUP_FLAGS", false, {}},
      {"REAPER's plain form", "GROUP_FLAGS 1 0\n", "GROUP_FLAGS", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The leftover 99 shows that the reader clears its output. "the tag alone" succeeds with an
    // empty list, which would fail here if the old value survived.
    Values values = {99};
    EXPECT_EQ(mmtext::read_named_fields(c.line, c.tag, values), c.ok);
    EXPECT_EQ(values, c.values);
  }

  // From field 26 on the keys are numbered.
  Values values;
  // Long enough to reach the first numbered key; its last field reads "_26=26".
  const std::string line26 = fields_line("GROUP_FLAGS", 26);
  ASSERT_TRUE(mmtext::read_named_fields(line26, "GROUP_FLAGS", values));
  EXPECT_EQ(values.size(), 26u);
  EXPECT_EQ(values.back(), 26u);
  std::string misnumbered = line26;
  // Four characters are swapped for four, so the last field becomes "_27=26". It is still the 26th
  // field on the line, and a key must agree with its position.
  misnumbered.replace(misnumbered.find("_26="), 4, "_27=");
  EXPECT_FALSE(mmtext::read_named_fields(misnumbered, "GROUP_FLAGS", values));
  std::string zero_padded = line26;
  // The search text includes the value so that the zero lands in the value and not in the key:
  // "_26=26" becomes "_26=026". The no-padding rule therefore holds for numbered fields as well as
  // named ones.
  zero_padded.replace(zero_padded.find("_26=26"), 6, "_26=026");
  EXPECT_FALSE(mmtext::read_named_fields(zero_padded, "GROUP_FLAGS", values));
  ASSERT_TRUE(mmtext::read_named_fields(fields_line("GROUP_FLAGS", 1024), "GROUP_FLAGS", values));
  EXPECT_EQ(values.size(), 1024u);
  // One field past the limit refuses the line instead of cutting it to 1024 values.
  EXPECT_FALSE(mmtext::read_named_fields(fields_line("GROUP_FLAGS", 1025), "GROUP_FLAGS", values));
  // values still held 1024 entries from the call before, so this shows that a refusal empties the
  // list.
  EXPECT_TRUE(values.empty());
}

// Checks which lines count as a project's tracks and which id each track gets. The number after
// each line below is its index, and the expected spans use those indices.
TEST(mmtext_groups, track_spans_and_ids) {
  const Lines lines = split_text(
      "<REAPER_PROJECT\n"    // 0
      "  <TRACK\n"           // 1
      "    TRACKID\n"        // 2: one word, passed over
      "    <ITEM\n"          // 3
      "      TRACKID {X}\n"  // 4: not directly in the track
      "    >\n"              // 5
      "    TRACKID {0000000A-0000-4000-8000-000000000000} x\n"  // 6
      "    TRACKID {B}\n"    // 7
      "  >\n"                // 8
      "  <EXTENSIONS\n"      // 9
      "    <TRACK\n"         // 10: not directly in the root
      "    >\n"              // 11
      "  >\n"                // 12
      "  <TRACK\n"           // 13
      "  >\n"                // 14
      ">\n"                  // 15
      "<TRACK\n");           // 16: after the root
  // Each pair is a track's opening line and its closing line, both inclusive.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t root_end = 0;
  // The 0 is the index of the root line. root_end receives the index of the line that closes the
  // root.
  mmtext::track_spans(lines, 0, spans, root_end);
  // The <TRACK at 10 is left out because it sits in <EXTENSIONS, and the one at 16 because the
  // root has already closed at 15.
  EXPECT_EQ(spans, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 8}, {13, 14}}));
  EXPECT_EQ(root_end, 15u);
  std::vector<std::string> ids;
  mmtext::track_ids(lines, 0, ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"{0000000A-0000-4000-8000-000000000000}", ""}));
  // Only a GUID that one track alone carries names a track.
  const std::string guid = "{4280D332-50E9-42B8-9AB1-ff1a9f6394b6}";
  // Each row gives a project and the id expected for each track. The short id keeps 36 of the
  // GUID's 38 characters and adds a brace, making 37. The misplaced dash keeps the length at 38,
  // so length alone cannot decide. When two tracks share an id, both lose it, since it could not
  // tell them apart.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> ids;
  } id_cases[] = {
      {"not a GUID", "<REAPER_PROJECT\n  <TRACK\n    TRACKID {A}\n  >\n>\n", {""}},
      {"a GUID in lower and upper case",
       "<REAPER_PROJECT\n  <TRACK\n    TRACKID " + guid + "\n  >\n>\n", {guid}},
      {"one character short",
       "<REAPER_PROJECT\n  <TRACK\n    TRACKID " + guid.substr(0, 36) + "}\n  >\n>\n", {""}},
      {"a dash out of place",
       "<REAPER_PROJECT\n  <TRACK\n    TRACKID {4280D332-50E9-42B8-9AB1F-F1A9F6394B6}\n  >\n>\n",
       {""}},
      {"two tracks, one id",
       "<REAPER_PROJECT\n  <TRACK\n    TRACKID " + guid + "\n  >\n  <TRACK\n    TRACKID " +
           guid + "\n  >\n  <TRACK\n  >\n>\n",
       {"", "", ""}},
  };
  for (const auto& c : id_cases) {
    SCOPED_TRACE(c.name);
    // ids is reused from row to row and still holds two entries from the check above, so the
    // comparison also shows that track_ids replaces the list and does not append to it.
    mmtext::track_ids(split_text(c.text), 0, ids);
    EXPECT_EQ(ids, c.ids);
  }
  // The track closes but the root does not. The text has three lines, indices 0 to 2, so 3 is one
  // past the end and cannot be mistaken for a real closing line.
  mmtext::track_spans(split_text("<REAPER_PROJECT\n  <TRACK\n  >\n"), 0, spans, root_end);
  EXPECT_EQ(root_end, 3u);  // never closed: the number of lines
}

// A track id names a track only when it is a GUID that no other track carries. The cases
// below write their ids as {A}, {B}, ... for reading; these stand GUIDs in for them and back.
constexpr std::pair<std::string_view, std::string_view> kIds[] = {
    {"{A}", "{0000000A-0000-4000-8000-000000000000}"},
    {"{B}", "{0000000B-0000-4000-8000-000000000000}"},
    {"{C}", "{0000000C-0000-4000-8000-000000000000}"},
    {"{Z}", "{0000000F-0000-4000-8000-000000000000}"}};
// Swaps in the direction given by to_guids. Z is not a hexadecimal digit, so {Z} stands for a GUID
// with an F in that place; the projects built below give it to no track, which makes it the
// unknown id.
std::string replaced(std::string text, bool to_guids) {
  for (const auto& [name, guid] : kIds) {
    const std::string_view from = to_guids ? name : guid;
    const std::string_view to = to_guids ? guid : name;
    // The search resumes at the start of the text just put in. That ends because no replacement
    // contains what is searched for: "{A}" does not occur inside its GUID, nor the GUID inside
    // "{A}". A new pair in kIds must keep this true.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
      text.replace(at, from.size(), to);
  }
  return text;
}

// Runs the conversion on a project written with short ids and gives back either the new text or
// "ERROR: " and the message, so one string comparison covers both outcomes. The text must begin
// with its root line, because 0 is passed as the root's index.
std::string groups(std::string_view text) {
  Lines lines = split_text(replaced(std::string(text), true));
  std::string error;
  // The message can quote a track id, which is a GUID by now; it is turned back so that the
  // expected messages can say {Z} or {A}.
  if (!mmtext::groups_to_rpp(lines, 0, error)) return replaced("ERROR: " + error, false);
  return replaced(joined(lines), false);
}

// A project of three tracks with the given width lines, followed by a <GROUPS block.
std::string project(std::string_view a, std::string_view b, std::string_view groups_block,
                    std::string_view c = "    GROUP_FLAGS_WIDTH 0\n") {
  // Builds inputs and expected results alike. The third track has a width of 0 by default, and the
  // conversion turns that line into a bare GROUP_FLAGS, so an expected project has to pass that
  // line as c.
  return "<REAPER_PROJECT 0.1\n"
         "  <TRACK\n    TRACKID {A}\n" +
         std::string(a) +
         "  >\n"
         "  <TRACK\n    TRACKID {B}\n" +
         std::string(b) +
         "  >\n"
         "  <TRACK\n    TRACKID {C}\n" +
         std::string(c) + "  >\n" + std::string(groups_block) + ">\n";
}

// Each width line is replaced by a flags line with that many fields. In a field's mask, group g
// sets bit g - 1 of the low line for groups 1 to 32 and bit g - 33 of the high line from 33 on.
TEST(mmtext_groups, groups_back_to_track_lines) {
  // Group 1: A leads the volume, B follows it; group 2: A and B in pan_lead; group 32 sets
  // bit 31, group 33 bit 0 of the high masks; attribute 26 by its number.
  const std::string block =
      "  <GROUPS\n"
      "    <GROUP 1\n"
      "      volume_lead {A}\n"
      "      volume_follow {B}\n"
      "    >\n"
      "    <GROUP 2\n"
      "      pan_lead {A} {B}\n"
      "    >\n"
      "    <GROUP 32\n"
      "      volume_lead {B}\n"
      "      _26 {A}\n"
      "    >\n"
      "    <GROUP 33\n"
      "      volume_follow {A}\n"
      "    >\n"
      "  >\n";
  // Track A's high width line ends in CR LF and track B's width line is indented with a tab, to
  // show that the replacement keeps a line's own indentation and line end. The width line inside
  // B's <ITEM is not directly in the track and must stay as it is.
  const std::string model =
      project("    GROUP_FLAGS_WIDTH 26\n    GROUP_FLAGS_HIGH_WIDTH 2\r\n",
              "    <ITEM\n      GROUP_FLAGS_WIDTH 3\n    >\n\tGROUP_FLAGS_WIDTH 3\n", block);
  // Group 1 gives volume_lead bit 0, which is 1; group 2 gives pan_lead bit 1, which is 2. A does
  // not follow the volume in group 1, so volume_follow is 0.
  std::string a_low = "    GROUP_FLAGS volume_lead=1 volume_follow=0 pan_lead=2";
  // Fields without a link are still written, up to the width, because the reader finds a field by
  // its position.
  for (std::uint32_t k = 4; k <= 25; ++k) a_low += " " + mmtext::group_field_key(k) + "0";
  // Group 32 sets bit 31, and 2^31 is 2147483648, the highest bit a 32-bit mask has.
  a_low += " _26=2147483648\n";
  // In the high line, group 33 sets bit 0 of volume_follow. B's width of 3 ends its line at
  // pan_lead. B has no high width line and needs none, as its groups are 1, 2 and 32. The <GROUPS
  // block is gone from the result.
  EXPECT_EQ(groups(model),
            project(a_low + "    GROUP_FLAGS_HIGH volume_lead=0 volume_follow=1\r\n",
                    "    <ITEM\n      GROUP_FLAGS_WIDTH 3\n    >\n"
                    "\tGROUP_FLAGS volume_lead=2147483648 volume_follow=1 pan_lead=2\n",
                    "", "    GROUP_FLAGS\n"));
  // Without a <GROUPS block the masks are all 0.
  EXPECT_EQ(
      groups(project("    GROUP_FLAGS_WIDTH 2\n", "", "")),
      project("    GROUP_FLAGS volume_lead=0 volume_follow=0\n", "", "", "    GROUP_FLAGS\n"));
  // A member of groups 1 to 32 only needs no high width line.
  EXPECT_EQ(groups(project("    GROUP_FLAGS_WIDTH 1\n", "",
                           "  <GROUPS\n    <GROUP 5\n      volume_lead {A}\n    >\n  >\n")),
            project("    GROUP_FLAGS volume_lead=16\n", "", "", "    GROUP_FLAGS\n"));
  // An empty <GROUPS block is removed.
  EXPECT_EQ(groups(project("", "", "  <GROUPS\n  >\n")), project("", "", "", "    GROUP_FLAGS\n"));
}

// Each case must give its exact message. Where the message ends in parentheses, they hold the
// first word of the offending line, or the track id at fault.
TEST(mmtext_groups, groups_refusals) {
  // Both lines have room for all 25 named fields, so a case built with with_block fails on its
  // record and not on a missing or narrow width.
  const std::string width = "    GROUP_FLAGS_WIDTH 25\n    GROUP_FLAGS_HIGH_WIDTH 25\n";
  auto with_block = [&](std::string_view records) {
    return project(width, width, "  <GROUPS\n" + std::string(records) + "  >\n");
  };
  // The group number is passed as text, so that malformed numbers such as "01" can be written.
  auto record = [](std::string_view number, std::string_view body) {
    return "    <GROUP " + std::string(number) + "\n" + std::string(body) + "    >\n";
  };
  // The message stops at its open parenthesis; each case adds the word and the closing one. A
  // blank line has no first word and gives "()".
  const std::string own_number =
      "a <GROUPS holding something not a group record of its own number 1 to 64 (";
  const std::string not_attribute = "a group record's line that is not one linked attribute (";
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // "_25" is refused because field 25 has a name, so each attribute has a single spelling. In "a
  // field past the width", volume_follow is field 2 while the track's width is 1. Group 40 belongs
  // to the high masks, so a track with just GROUP_FLAGS_WIDTH cannot hold it. In the last row both
  // width lines are missing and the low one is reported.
  const Case cases[] = {
      {"group 0", with_block(record("0", "      volume_lead {A}\n")), own_number + "<GROUP)"},
      {"group 65", with_block(record("65", "      volume_lead {A}\n")), own_number + "<GROUP)"},
      {"leading zero", with_block(record("01", "      volume_lead {A}\n")), own_number + "<GROUP)"},
      {"a second group 1",
       with_block(record("1", "      volume_lead {A}\n") + record("1", "      pan_lead {A}\n")),
       own_number + "<GROUP)"},
      {"three words", with_block("    <GROUP 1 x\n    >\n"), own_number + "<GROUP)"},
      {"blank line outside a record", with_block("\n" + record("1", "      volume_lead {A}\n")),
       own_number + ")"},
      {"a line outside a record", with_block("    volume_lead {A}\n"), own_number + "volume_lead)"},
      {"never closed",
       "<REAPER_PROJECT\n  <TRACK\n    TRACKID {A}\n  >\n  <GROUPS\n    <GROUP 1\n"
       "      volume_lead {A}\n",
       "a <GROUP record never closed"},
      {"blank line inside a record", with_block(record("1", "\n")), not_attribute + ")"},
      {"unknown attribute", with_block(record("1", "      loudness {A}\n")),
       not_attribute + "loudness)"},
      {"_25", with_block(record("1", "      _25 {A}\n")), not_attribute + "_25)"},
      {"_026", with_block(record("1", "      _026 {A}\n")), not_attribute + "_026)"},
      {"_1025", with_block(record("1", "      _1025 {A}\n")), not_attribute + "_1025)"},
      {"an attribute twice",
       with_block(record("1", "      volume_lead {A}\n      volume_lead {B}\n")),
       not_attribute + "volume_lead)"},
      {"no track id", with_block(record("1", "      volume_lead\n")),
       not_attribute + "volume_lead)"},
      {"unknown id", with_block(record("1", "      volume_lead {Z}\n")),
       "a group record naming no track of the project by its id ({Z})"},
      {"no tracks",
       "<REAPER_PROJECT\n  <GROUPS\n" + record("1", "      volume_lead {A}\n") + "  >\n>\n",
       "a group record naming no track of the project by its id ({A})"},
      {"one track twice", with_block(record("1", "      volume_lead {A} {A}\n")),
       "a group record naming one track twice ({A})"},
      {"two blocks", project(width, width, "  <GROUPS\n  >\n  <GROUPS\n  >\n"),
       "a project with two <GROUPS"},
      {"width 1025", project("    GROUP_FLAGS_WIDTH 1025\n", "", ""),
       "a GROUP_FLAGS_WIDTH line that cannot be read, or a second in its track"},
      {"width with a trailing blank", project("    GROUP_FLAGS_HIGH_WIDTH 1 \n", "", ""),
       "a GROUP_FLAGS_HIGH_WIDTH line that cannot be read, or a second in its track"},
      {"width with a leading zero", project("    GROUP_FLAGS_WIDTH 01\n", "", ""),
       "a GROUP_FLAGS_WIDTH line that cannot be read, or a second in its track"},
      {"width with no number", project("    GROUP_FLAGS_WIDTH\n", "", ""),
       "a GROUP_FLAGS_WIDTH line that cannot be read, or a second in its track"},
      {"a second width", project("    GROUP_FLAGS_WIDTH 1\n    GROUP_FLAGS_WIDTH 1\n", "", ""),
       "a GROUP_FLAGS_WIDTH line that cannot be read, or a second in its track"},
      {"a field past the width",
       project("    GROUP_FLAGS_WIDTH 1\n", "",
               "  <GROUPS\n" + record("3", "      volume_follow {A}\n") + "  >\n"),
       "a group record linking a field past its track's GROUP_FLAGS_WIDTH"},
      {"a member with no high width",
       project("    GROUP_FLAGS_WIDTH 1\n", "",
               "  <GROUPS\n" + record("40", "      volume_lead {A}\n") + "  >\n"),
       "a group member with no GROUP_FLAGS_HIGH_WIDTH line"},
      {"a member with no width, low tested first",
       project("", "",
               "  <GROUPS\n" + record("1", "      volume_lead {A}\n") +
                   record("40", "      volume_lead {A}\n") + "  >\n"),
       "a group member with no GROUP_FLAGS_WIDTH line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(groups(c.text), "ERROR: " + c.error);
  }
  // Records are read before any track: a bad record wins over a bad width line.
  EXPECT_EQ(groups(project("    GROUP_FLAGS_WIDTH x\n", "",
                           "  <GROUPS\n" + record("1", "      volume_lead {Z}\n") + "  >\n")),
            "ERROR: a group record naming no track of the project by its id ({Z})");
}

// A laid-out model whose core holds a Pro Tools flavor and a <GROUPS element.
std::string layout(std::string_view flavor_body, std::string_view groups_body) {
  // Both bodies are inserted at six spaces. A record nested under its group's own flavor stands at
  // ten, so the tests expect moved lines to be indented by four more.
  return "<QUORVEL_MM\n"
         "  MM_VERSION 82\n"
         "  <CORE\n"
         "    <FLAVOR REAPER\n"
         "      ROOT 0.1\n"
         "      ORDER core=2\n"
         "    >\n"
         "    <FLAVOR PROTOOLS\n" +
         std::string(flavor_body) +
         "    >\n"
         "    <TRACK\n"
         "    >\n"
         "    <GROUPS\n" +
         std::string(groups_body) +
         "    >\n"
         "  >\n"
         ">\n";
}

// Nesting works in place and its outcome is seen in the text alone: input that comes back
// identical means nothing was moved. eol is the line end for the lines that the nesting adds.
std::string nest(std::string_view text, std::string_view eol = "\n") {
  Lines lines = split_text(text);
  mmtext::nest_group_records(lines, 0, eol);
  return joined(lines);
}

// A record moves when it has exactly one CORE_GROUP line directly inside it, written as group=N
// and nothing more, and the core has a <GROUP N.
TEST(mmtext_groups, nest_group_records) {
  const std::string rec_a =
      "      <GROUP_RECORD\n        CORE_GROUP group=1\n        NAME a\n      >\n";
  const std::string rec_b =
      "      <GROUP_RECORD\n        CORE_GROUP group=1\n        NAME b\n      >\n";
  const std::string group1 = "      <GROUP 1\n        volume_lead {A}\n      >\n";
  // Two records of one group go, in order, under one new flavor right after the group's line;
  // the core's flavor, left empty, is dropped.
  const std::string nested_ab =
      "      <GROUP 1\n"
      "        <FLAVOR PROTOOLS\r\n"
      "          <GROUP_RECORD\n"
      "            CORE_GROUP group=1\n"
      "            NAME a\n"
      "          >\n"
      "          <GROUP_RECORD\n"
      "            CORE_GROUP group=1\n"
      "            NAME b\n"
      "          >\n"
      "        >\r\n"
      "        volume_lead {A}\n"
      "      >\n";
  // The expected text starts from a layout whose Pro Tools flavor is empty, and that flavor is
  // then cut out.
  std::string expected = layout("", nested_ab);
  const std::string empty_flavor = "    <FLAVOR PROTOOLS\n    >\n";
  // empty_flavor has to match the spelling and indentation that layout() writes. Otherwise find
  // returns npos and erase throws std::out_of_range.
  expected.erase(expected.find(empty_flavor), empty_flavor.size());
  // Passing CR LF as the line end tells added lines from moved ones: the new flavor's opening and
  // closing lines end in CR LF, while the records keep their LF.
  EXPECT_EQ(nest(layout(rec_a + rec_b, group1), "\r\n"), expected);

  // What does not name a group of the core stays in the flavor, which then stays too.
  const std::string two_lines =
      "      <GROUP_RECORD\n        CORE_GROUP group=1\n        CORE_GROUP group=1\n      >\n";
  // The core built here has group 1 alone, so this record is well formed but has nowhere to go.
  const std::string other_group = "      <GROUP_RECORD\n        CORE_GROUP group=2\n      >\n";
  const std::string third_word = "      <GROUP_RECORD\n        CORE_GROUP group=1 x\n      >\n";
  const std::string zero = "      <GROUP_RECORD\n        CORE_GROUP group=0\n      >\n";
  const std::string padded = "      <GROUP_RECORD\n        CORE_GROUP group=01\n      >\n";
  // The CORE_GROUP line is inside <X, one level too deep to count as the record's own.
  const std::string deeper =
      "      <GROUP_RECORD\n        <X\n          CORE_GROUP group=1\n        >\n      >\n";
  for (const std::string& stays : {two_lines, other_group, third_word, zero, padded, deeper}) {
    SCOPED_TRACE(stays);
    const std::string text = layout(stays, group1);
    // Comparing the whole text also shows that a record left behind is not indented anew and that
    // its flavor is not dropped.
    EXPECT_EQ(nest(text), text);
  }
  // A plain line of the flavor, not a record; it must stay in the core's flavor in its place.
  const std::string line_child = "      PAN_DEPTH menu_index=2 law_db=-3.0\n";
  const std::string nested_a =
      "      <GROUP 1\n        <FLAVOR PROTOOLS\n          <GROUP_RECORD\n"
      "            CORE_GROUP group=1\n            NAME a\n          >\n        >\n"
      "        volume_lead {A}\n      >\n";
  // rec_a is taken from between two entries that stay. They keep their order, and the flavor
  // remains because it is not empty.
  EXPECT_EQ(nest(layout(line_child + rec_a + other_group, group1)),
            layout(line_child + other_group, nested_a));

  // Nothing to do: no record, no group, no Pro Tools flavor, no core.
  for (const std::string& text :
       {layout(line_child, group1), layout(rec_a, ""),
        std::string("<QUORVEL_MM\n  <CORE\n    <GROUPS\n") + group1 + "    >\n  >\n>\n",
        std::string("<QUORVEL_MM\n  <TRACK\n  >\n>\n")}) {
    SCOPED_TRACE(text);
    // In the second text the <GROUPS element is there but empty, so the record's group=1 matches
    // nothing and the record stays in the flavor.
    EXPECT_EQ(nest(text), text);
  }
}

}  // namespace
}  // namespace korrin
