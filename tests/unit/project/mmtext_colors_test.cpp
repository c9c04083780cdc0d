// Peak colours of tracks and the master between REAPER's numbers and the model's forms.
#include <gtest/gtest.h>

#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_colors.h"

namespace korrin {
namespace {

using Lines = std::vector<std::string>;

// Runs the colour pass on the text and gives back one string, so a conversion and a refusal are
// both compared with a single expected value. peak_colors edits the split lines in place, with the
// root at index 0. Joining needs no separator, because each line keeps its own line end.
std::string colors(std::string_view text, std::int32_t version, bool to_model) {
  Lines lines;
  split_lines(text, lines);
  // The pass edits the list it is given, so this copy lets the check below show that a refused
  // text is not left half converted.
  const Lines before = lines;
  std::string error;
  if (!mmtext::peak_colors(lines, 0, version, to_model, error)) {
    EXPECT_EQ(lines, before) << "a refusal leaves the list as it was";
    return "ERROR: " + error;
  }
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

std::string track(std::string_view body, std::string_view tail = "") {
  return "<REAPER_PROJECT 0.1\n  <TRACK\n" + std::string(body) + std::string(tail) + "  >\n>\n";
}
// Right after a track's set colour, this block makes the pass write none and keep the colour in a
// PEAKCOL_SHOWN line. Without it the colour passes through, as lines_left_alone checks.
constexpr std::string_view kShown = "    <PROTOOLS\n      COLOR index=-2\n    >\n";

// A number with bit 24 clear is an unset colour. The default 16576 becomes a bare none; another
// unset number also becomes none, but is kept in an _UNSET line so that the way back can restore
// it. 33554432 is 2 to the power 25, so bit 24 is clear and it counts as unset, although it is
// larger than the set colour 16777216.
TEST(mmtext_colors, forms_both_ways) {
  // REAPER's form and the model's, each converting into the other.
  struct Case {
    const char* name;
    std::string reaper;
    std::string model;
  };
  const Case cases[] = {
      {"default unset", track("    PEAKCOL 16576\n"), track("    PEAKCOL none\n")},
      {"unset 0", track("    PEAKCOL 0\n"), track("    PEAKCOL none\n    PEAKCOL_UNSET 0\n")},
      {"unset, bit 25 set", track("    PEAKCOL 33554432\n"),
       track("    PEAKCOL none\n    PEAKCOL_UNSET 33554432\n")},
      {"blanks and CR LF kept", track("\tPEAKCOL  \t16576 \r\n"), track("\tPEAKCOL  \tnone \r\n")},
      {"unset line takes the colour line's indent and line end", track("\t PEAKCOL 5\r\n"),
       track("\t PEAKCOL none\r\n\t PEAKCOL_UNSET 5\r\n")},
      {"set colour shown as none", track("    PEAKCOL #102030\n", kShown),
       track("    PEAKCOL none\n    PEAKCOL_SHOWN #102030\n", kShown)},
      {"master unset", "<REAPER_PROJECT\n  MASTERPEAKCOL 7\n>\n",
       "<REAPER_PROJECT\n  MASTERPEAKCOL none\n  MASTERPEAKCOL_UNSET 7\n>\n"},
      {"master default", "<REAPER_PROJECT\n  MASTERPEAKCOL 16576\n>\n",
       "<REAPER_PROJECT\n  MASTERPEAKCOL none\n>\n"},
      {"two tracks", track("    PEAKCOL 0\n") + track("    PEAKCOL 16576\n"),
       track("    PEAKCOL none\n    PEAKCOL_UNSET 0\n") + track("    PEAKCOL none\n")},
  };
  // A row must be an exact inverse in both directions, blanks, tabs and line ends included. A text
  // that converts one way only does not belong in this table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(colors(c.reaper, 82, true), c.model);
    EXPECT_EQ(colors(c.model, 82, false), c.reaper);
  }
}

TEST(mmtext_colors, lines_left_alone) {
  // The same text in both directions: not colour lines, set colours, or files too old.
  struct Case {
    const char* name;
    std::string text;
    std::int32_t version;
  };
  // 16843009 is hexadecimal 1010101, so bit 24 is set and it counts as a set colour. 01 has a
  // leading zero and is not read as a number. PEAKCOL counts only directly in a track and
  // MASTERPEAKCOL only in the root. The master keeps its set colour even with the block after it
  // that would turn a track's colour into none.
  const Case cases[] = {
      {"set colour, bit 24", track("    PEAKCOL 16843009\n"), 82},
      {"set colour without the Pro Tools line", track("    PEAKCOL #102030\n"), 82},
      {"three words", track("    PEAKCOL 0 1\n"), 82},
      {"one word", track("    PEAKCOL\n"), 82},
      {"PEAKCOL in the root", "<REAPER_PROJECT\n  PEAKCOL 0\n>\n", 82},
      {"PEAKCOL in an item", track("    <ITEM\n      PEAKCOL 0\n    >\n"), 82},
      {"MASTERPEAKCOL in a track", track("    MASTERPEAKCOL 0\n"), 82},
      {"master never shown",
       "<REAPER_PROJECT\n  MASTERPEAKCOL #102030\n" + std::string(kShown) + ">\n", 82},
      {"not a number", track("    PEAKCOL 01\n"), 82},
      {"before version 69", track("    PEAKCOL 0\n"), 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(colors(c.text, c.version, true), c.text);
    if (c.version >= 69) {
      EXPECT_EQ(colors(c.text, c.version, false), c.text);
    }
  }
  // Towards the model, stray model lines in a file below their threshold are ignored.
  const std::string stray = track("    PEAKCOL_SHOWN #102030\n    PEAKCOL_UNSET 0\n");
  // Version 68 is below both thresholds, 69 for _UNSET and 74 for _SHOWN, so both lines pass
  // through. The refusals test has the same lines refused from those versions on, and the _UNSET
  // line refused at 68 on the way back.
  EXPECT_EQ(colors(stray, 68, true), stray);
}

TEST(mmtext_colors, shown_test) {
  // The <PROTOOLS block must follow the colour line directly in its track and hold the line
  // of exactly two words.
  const std::string before = "    <PROTOOLS\n      COLOR index=-2\n    >\n    PEAKCOL #102030\n";
  // The block stands before the colour line here, so the colour stays as it is.
  EXPECT_EQ(colors(track(before), 82, true), track(before));
  const std::string deeper =
      "    PEAKCOL #102030\n    <ITEM\n      <PROTOOLS\n        COLOR index=-2\n      >\n    >\n";
  EXPECT_EQ(colors(track(deeper), 82, true), track(deeper));
  const std::string extra = "    PEAKCOL #102030\n    <PROTOOLS\n      COLOR index=-2 x\n    >\n";
  EXPECT_EQ(colors(track(extra), 82, true), track(extra));
  const std::string other_block =
      "    PEAKCOL #102030\n    <PROTOOLS_X\n      COLOR index=-2\n    >\n";
  // The tag is compared as a whole word: <PROTOOLS_X only begins like the right one.
  EXPECT_EQ(colors(track(other_block), 82, true), track(other_block));
  // Shown from version 74 only; below it a set colour stays as it is.
  const std::string shown = track("    PEAKCOL #102030\n", kShown);
  // forms_both_ways converts this same text at version 82, so the version alone makes the
  // difference.
  EXPECT_EQ(colors(shown, 73, true), shown);
}

// Towards the model, a project that already holds none or a model line is refused, because the
// result could not be told from a converted one. On the way back an extra line is accepted only in
// the shape the pass itself writes: right after its none, with the same indent and line end, and
// with a value that fits its kind.
TEST(mmtext_colors, refusals) {
  struct Case {
    const char* name;
    std::string text;
    std::int32_t version;
    bool to_model;
    const char* error;
  };
  // 16777216 is 2 to the power 24, the lowest number with the set bit, so an _UNSET line must not
  // hold it. #10203 has six characters where #rrggbb needs seven. The row with PEAKCOL 0 fails on
  // the colour line itself, although a well-formed _UNSET line follows it.
  const Case cases[] = {
      {"none in a project", track("    PEAKCOL none\n"), 82, true,
       "a color already in the middle model's form (none), so it cannot be told apart"},
      {"unset line in a project", track("    PEAKCOL_UNSET 0\n"), 82, true,
       "the project already holds a middle-model line (PEAKCOL_UNSET), so it cannot be told apart"},
      {"shown line in a project", track("    PEAKCOL_SHOWN #102030\n"), 74, true,
       "the project already holds a middle-model line (PEAKCOL_SHOWN), so it cannot be told apart"},
      {"master unset line in a project", "<REAPER_PROJECT\n  MASTERPEAKCOL_UNSET 0\n>\n", 69, true,
       "the project already holds a middle-model line (MASTERPEAKCOL_UNSET), so it cannot be told "
       "apart"},
      {"none before version 69", track("    PEAKCOL none\n"), 68, false,
       "a middle-model value (none) newer than the file's version"},
      {"unset line before version 69", track("    PEAKCOL_UNSET 0\n"), 68, false,
       "a middle-model line (PEAKCOL_UNSET) newer than the file's version"},
      {"REAPER's unset number in a model", track("    PEAKCOL 0\n    PEAKCOL_UNSET 0\n"), 82, false,
       "a color in REAPER's form (0) in a middle-model file"},
      {"stray unset line", track("    NAME x\n    PEAKCOL_UNSET 0\n"), 82, false,
       "a PEAKCOL_UNSET line that is not right after its color's none, in a middle-model file of "
       "version 82"},
      {"REAPER's default in a model", track("    PEAKCOL 16576\n"), 82, false,
       "a color in REAPER's form (16576) in a middle-model file"},
      {"unset holding the default", track("    PEAKCOL none\n    PEAKCOL_UNSET 16576\n"), 82, false,
       "a PEAKCOL_UNSET line that cannot be read, or one holding REAPER's default 16576 or a set "
       "color"},
      {"unset holding a set colour", track("    PEAKCOL none\n    PEAKCOL_UNSET 16777216\n"), 82,
       false,
       "a PEAKCOL_UNSET line that cannot be read, or one holding REAPER's default 16576 or a set "
       "color"},
      {"unset with a trailing blank", track("    PEAKCOL none\n    PEAKCOL_UNSET 0 \n"), 82, false,
       "a PEAKCOL_UNSET line that cannot be read, or one holding REAPER's default 16576 or a set "
       "color"},
      {"unset with another indent", track("    PEAKCOL none\n  PEAKCOL_UNSET 0\n"), 82, false,
       "a PEAKCOL_UNSET line that cannot be read, or one holding REAPER's default 16576 or a set "
       "color"},
      {"master unset with a leading zero",
       "<REAPER_PROJECT\n  MASTERPEAKCOL none\n  MASTERPEAKCOL_UNSET 07\n>\n", 82, false,
       "a MASTERPEAKCOL_UNSET line that cannot be read, or one holding REAPER's default 16576 or a "
       "set color"},
      {"shown holding 6 bytes", track("    PEAKCOL none\n    PEAKCOL_SHOWN #10203\n"), 82, false,
       "a PEAKCOL_SHOWN line that cannot be read, or one not holding a set color (#rrggbb)"},
      {"shown with a line end of its own", track("    PEAKCOL none\r\n    PEAKCOL_SHOWN #102030\n"),
       82, false,
       "a PEAKCOL_SHOWN line that cannot be read, or one not holding a set color (#rrggbb)"},
      {"shown in a file of version 73", track("    PEAKCOL none\n    PEAKCOL_SHOWN #102030\n"), 73,
       false, "a middle-model line (PEAKCOL_SHOWN) newer than the file's version"},
      {"shown after the master's none",
       "<REAPER_PROJECT\n  MASTERPEAKCOL none\n  PEAKCOL_SHOWN #102030\n>\n", 82, false,
       "a PEAKCOL_SHOWN line that is not right after its color's none, in a middle-model file of "
       "version 82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(colors(c.text, c.version, c.to_model), std::string("ERROR: ") + c.error);
  }
  // A last line without a line end can have no line after it: an unset number other than the
  // default, or a shown colour, stays in REAPER's form there, and comes back as it is. The
  // default there, or an unset number on a line with a line end, is REAPER's form in a model;
  // "none" on the list's last line becomes REAPER's default.
  struct Last {
    const char* text;
    bool to_model;
    const char* want;
  };
  // 1657 is one digit short of the default 16576, so it is an ordinary unset number and stays.
  // Compare the rows with 5: without a line end it passes both ways, but with one the way back
  // refuses it, since an _UNSET line could have followed.
  const Last last_lines[] = {
      {"<REAPER_PROJECT\n  <TRACK\n    PEAKCOL 5", true,
       "<REAPER_PROJECT\n  <TRACK\n    PEAKCOL 5"},
      {"<REAPER_PROJECT\n  <TRACK\n    PEAKCOL 5", false,
       "<REAPER_PROJECT\n  <TRACK\n    PEAKCOL 5"},
      {"<REAPER_PROJECT\n>\n<TRACK\n    PEAKCOL 1657", false,
       "<REAPER_PROJECT\n>\n<TRACK\n    PEAKCOL 1657"},
      {"<REAPER_PROJECT\n  <TRACK\n    PEAKCOL 16576", false,
       "ERROR: a color in REAPER's form (16576) in a middle-model file"},
      {"<REAPER_PROJECT\n  <TRACK\n    PEAKCOL 5\n", false,
       "ERROR: a color in REAPER's form (5) in a middle-model file"},
      {"<REAPER_PROJECT\n  <TRACK\n    PEAKCOL 16576", true,
       "<REAPER_PROJECT\n  <TRACK\n    PEAKCOL none"},
      {"<REAPER_PROJECT\n  <TRACK\n    PEAKCOL none", false,
       "<REAPER_PROJECT\n  <TRACK\n    PEAKCOL 16576"},
  };
  for (const Last& c : last_lines) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(colors(c.text, 82, c.to_model), c.want);
  }
}

}  // namespace
}  // namespace korrin
