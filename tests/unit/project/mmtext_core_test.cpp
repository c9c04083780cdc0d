// The conversion core back to REAPER: root and version refusals, the order of the passes, the
// mm2rpp memo, and the structural helpers the passes share.
#include <gtest/gtest.h>

#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "support/model_lines.h"

namespace korrin {
namespace {

using testing::Lines;
using testing::split_text;

// The smallest model that the model's layout reads back: a core holding the REAPER flavor
// with its ROOT and ORDER lines and one core line.
std::string minimal_model(std::string_view version_line) {
  // The version line goes directly under the root, where MM_VERSION is looked for, and must bring
  // its own line end. An empty argument gives a model without a version, which counts as version
  // 0.
  return "<QUORVEL_MM\n" + std::string(version_line) +
         "  <CORE\n"
         "    <FLAVOR REAPER\n"
         "      ROOT 0.1\n"
         "      ORDER core=1\n"
         "    >\n"
         "    SAMPLERATE rate_hz=48000 use_rate=0 _3=0\n"
         "  >\n"
         ">\n";
}

struct CoreCase {
  const char* name;
  std::string text;
  const char* error;  // empty: the text converts
};

// A version above 82 is refused before the root is matched against the version, as the row with a
// REAPER root and version 83 shows. A <QUORVEL_MM root needs version 8 or later, while a
// <REAPER_PROJECT root is refused at 8 and accepted at 5 or without a version line.
TEST(mmtext_core, root_and_version_refusals) {
  const std::string reaper = "<REAPER_PROJECT 0.1\n  SAMPLERATE 48000 0 0\n>\n";
  // The number may have up to eight digits, leading zeros included, and must not be zero. So 0082
  // reads as 82, 99999999 is read and found too new, and 000000082 cannot be read because it has
  // nine digits, although its value would be 82. A blank line between the root and MM_VERSION
  // hides the version, so that model counts as version 0.
  const CoreCase cases[] = {
      {"empty text", "", "not a middle-model file (no <QUORVEL_MM or <REAPER_PROJECT line first)"},
      {"track first", "<TRACK\n>\n",
       "not a middle-model file (no <QUORVEL_MM or <REAPER_PROJECT line first)"},
      {"blank lines only", "\n  \r\n",
       "not a middle-model file (no <QUORVEL_MM or <REAPER_PROJECT line first)"},
      {"version 82", minimal_model("  MM_VERSION 82\n"), ""},
      {"version 83", minimal_model("  MM_VERSION 83\n"),
       "middle model version 83 is newer than this program (82)"},
      {"version 99999999", minimal_model("  MM_VERSION 99999999\n"),
       "middle model version 99999999 is newer than this program (82)"},
      {"version 0", minimal_model("  MM_VERSION 0\n"), "the MM_VERSION line cannot be read"},
      {"version 00000000", minimal_model("  MM_VERSION 00000000\n"),
       "the MM_VERSION line cannot be read"},
      {"no number", minimal_model("  MM_VERSION\n"), "the MM_VERSION line cannot be read"},
      {"nine digits", minimal_model("  MM_VERSION 000000082\n"),
       "the MM_VERSION line cannot be read"},
      {"digit and letter", minimal_model("  MM_VERSION 8a\n"),
       "the MM_VERSION line cannot be read"},
      {"sign", minimal_model("  MM_VERSION +82\n"), "the MM_VERSION line cannot be read"},
      {"leading zeros", minimal_model("  MM_VERSION 0082\n"), ""},
      {"a further word", minimal_model("  MM_VERSION 82 and more\n"), ""},
      {"model root, version 7", minimal_model("  MM_VERSION 7\n"),
       "a <QUORVEL_MM root in a middle-model file of version 7"},
      {"model root, version 8", minimal_model("  MM_VERSION 8\n"), ""},
      {"model root, no version line", minimal_model(""),
       "a <QUORVEL_MM root in a middle-model file of version 0"},
      {"model root alone", "<QUORVEL_MM", "a <QUORVEL_MM root in a middle-model file of version 0"},
      {"version line not right after the root", minimal_model("\n  MM_VERSION 82\n"),
       "a <QUORVEL_MM root in a middle-model file of version 0"},
      {"REAPER root, version 8", "<REAPER_PROJECT 0.1\n  MM_VERSION 8\n>\n",
       "a <REAPER_PROJECT root in a middle-model file of version 8"},
      {"REAPER root, version 83", "<REAPER_PROJECT 0.1\n  MM_VERSION 83\n>\n",
       "middle model version 83 is newer than this program (82)"},
      {"REAPER root, version 5", "<REAPER_PROJECT 0.1\n  MM_VERSION 5\n>\n", ""},
      {"REAPER root, no version line", reaper, ""},
      {"byte-order mark and model root", "\xEF\xBB\xBF" + minimal_model("  MM_VERSION 82\n"), ""},
      {"byte-order mark, model root, version 7", "\xEF\xBB\xBF" + minimal_model("  MM_VERSION 7\n"),
       "a <QUORVEL_MM root in a middle-model file of version 7"},
  };
  for (const CoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rpp = "untouched";
    std::string error;
    Lines notes;
    const bool ok = mmtext::mm2rpp_core(c.text, rpp, error, notes);
    if (*c.error == '\0') {
      EXPECT_TRUE(ok) << error;
      // The version line belongs to the model's form alone, so it must be gone from REAPER's text
      // under either root.
      EXPECT_EQ(rpp.find("MM_VERSION"), std::string::npos) << rpp;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(rpp, "untouched");
    }
  }
}

TEST(mmtext_core, reaper_roots_keep_their_lines) {
  // A REAPER root of version 5 runs the passes with version 5, without its MM_VERSION line;
  // blank lines before the root reach the output unchanged.
  std::string rpp;
  std::string error;
  Lines notes;
  // PEAKCOL 16576 shows that the file's own version reaches the colour pass: at 82 this number in
  // a model is refused as REAPER's form, while at 5 it passes.
  ASSERT_TRUE(mmtext::mm2rpp_core(
      "\r\n  \n<REAPER_PROJECT 0.1 \"7.0\"\r\n  MM_VERSION 5\r\n  <TRACK\r\n    PEAKCOL 16576\r\n"
      "  >\r\n>\r\n",
      rpp, error, notes));
  EXPECT_EQ(rpp,
            "\r\n  \n<REAPER_PROJECT 0.1 \"7.0\"\r\n  <TRACK\r\n    PEAKCOL 16576\r\n  >\r\n>\r\n");
  EXPECT_TRUE(notes.empty());
  // A plain project (version 0) comes back byte for byte.
  const std::string project = "<REAPER_PROJECT 0.1\n  <TRACK {A}\n    NAME x\n  >\n>";
  // rpp still holds the earlier result, so the output must replace it and not be added to it. The
  // project's last line has no line end, and none may be supplied.
  ASSERT_TRUE(mmtext::mm2rpp_core(project, rpp, error, notes));
  EXPECT_EQ(rpp, project);
}

// In the last two rows the order of the passes differs from the order of the text. With none in
// the first track and <FREEZE_LEVEL in the second, the message names <FREEZE_LEVEL. With
// <FREEZE_LEVEL before NO_FREEZE_BLOCKS, it names NO_FREEZE_BLOCKS. Moving a pass would change
// these messages.
TEST(mmtext_core, passes_refuse_model_forms_in_older_files) {
  // The passes run in their fixed order with the file's version: a project without an
  // MM_VERSION line is version 0, so every model-only form in it is refused by its pass, the
  // earliest pass first.
  const CoreCase cases[] = {
      {"NO_FREEZE_BLOCKS",
       "<REAPER_PROJECT\n  <TRACK\n    FROZEN freezes=1\n    NO_FREEZE_BLOCKS\n  >\n>\n",
       "a middle-model line (NO_FREEZE_BLOCKS) newer than the file's version"},
      {"FROZEN", "<REAPER_PROJECT\n  <TRACK\n    <FXCHAIN\n    >\n    FROZEN freezes=1\n  >\n>\n",
       "a middle-model value (FROZEN) newer than the file's version"},
      {"none", "<REAPER_PROJECT\n  <TRACK\n    PEAKCOL none\n  >\n>\n",
       "a middle-model value (none) newer than the file's version"},
      {"PEAKCOL_SHOWN at version 5",
       "<REAPER_PROJECT\n  MM_VERSION 5\n  <TRACK\n    PEAKCOL_SHOWN #102030\n  >\n>\n",
       "a middle-model line (PEAKCOL_SHOWN) newer than the file's version"},
      {"freeze before colours",
       "<REAPER_PROJECT\n  <TRACK\n    PEAKCOL none\n  >\n  <TRACK\n    <FREEZE_LEVEL\n    >\n  "
       ">\n>\n",
       "a middle-model value (<FREEZE_LEVEL) newer than the file's version"},
      {"NO_FREEZE_BLOCKS before freeze",
       "<REAPER_PROJECT\n  <TRACK\n    <FREEZE_LEVEL\n    >\n    NO_FREEZE_BLOCKS\n  >\n>\n",
       "a middle-model line (NO_FREEZE_BLOCKS) newer than the file's version"},
  };
  for (const CoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rpp;
    std::string error;
    Lines notes;
    EXPECT_FALSE(mmtext::mm2rpp_core(c.text, rpp, error, notes));
    EXPECT_EQ(error, c.error);
  }
}

constexpr std::string_view kGuid = "{0000000A-0000-4000-8000-000000000000}";

TEST(mmtext_core, groups_pass_runs_from_version_25) {
  // The group pass writes the named GROUP_FLAGS line, which the value pass turns into
  // REAPER's masks. Before version 25 the model has no groups: its <GROUPS block is read as a
  // plain block and then refused as a line the passes back should have consumed.
  const std::string body =
      "  <CORE\n"
      "    <FLAVOR REAPER\n"
      "      ROOT\n"
      "      ORDER core=2\n"
      "    >\n"
      "    <TRACK\n"
      "      <FLAVOR REAPER\n"
      "        ORDER core=1 reaper=1\n"
      "        GROUP_FLAGS_WIDTH 2\n"
      "      >\n"
      "      TRACKID " + std::string(kGuid) + "\n"
      "    >\n"
      "    <GROUPS\n"
      "      <GROUP 2\n"
      "        volume_follow " + std::string(kGuid) + "\n"
      "      >\n"
      "    >\n"
      "  >\n"
      ">\n";
  std::string rpp;
  std::string error;
  Lines notes;
  // Both calls share the body and differ only in the version, so the refusal comes from the
  // version and not from the text.
  EXPECT_FALSE(mmtext::mm2rpp_core("<QUORVEL_MM\n  MM_VERSION 24\n" + body, rpp, error, notes));
  EXPECT_EQ(error, "a line of another form (<GROUPS) in a middle-model file of version 24");
  ASSERT_TRUE(mmtext::mm2rpp_core("<QUORVEL_MM\n  MM_VERSION 25\n" + body, rpp, error, notes))
      << error;
  // The follow mask is the second number of GROUP_FLAGS and group 2 is the second bit of a mask,
  // so volume_follow in group 2 gives 0 2. GROUP_FLAGS_WIDTH 2 accounts for the two numbers, and
  // ORDER core=1 reaper=1 places the line after TRACKID.
  EXPECT_EQ(rpp, "<REAPER_PROJECT\n  <TRACK\n    TRACKID " + std::string(kGuid) +
                     "\n    GROUP_FLAGS 0 2\n  >\n>\n");
}

TEST(mmtext_core, passes_in_order_on_one_model) {
  // The layout is undone first; the freeze pair goes before the freeze pass (which would
  // otherwise find a FROZEN line without its level), then the colours and the groups come
  // back, and the value pass turns the named fields into REAPER's.
  const std::string model =
      "<QUORVEL_MM\n"
      "  MM_VERSION 82\n"
      "  <CORE\n"
      "    <FLAVOR REAPER\n"
      "      ROOT\n"
      "      ORDER core=2\n"
      "    >\n"
      "    <TRACK\n"
      "      <FLAVOR REAPER\n"
      "        ORDER core=1 reaper=1 core=1 reaper=1 core=2 reaper=1\n"
      "        PEAKCOL_UNSET 0\n"
      "        GROUP_FLAGS_WIDTH 1\n"
      "        NO_FREEZE_BLOCKS\n"
      "      >\n"
      "      PEAKCOL none\n"
      "      TRACKID " + std::string(kGuid) + "\n"
      "      <FXCHAIN\n"
      "        <PLUGIN\n"
      "          BYPASS bypass=0 offline=0 _3=0\n"
      "          <JS a\n"
      "          >\n"
      "        >\n"
      "      >\n"
      "      FROZEN freezes=1\n"
      "    >\n"
      "    <GROUPS\n"
      "      <GROUP 1\n"
      "        volume_lead " + std::string(kGuid) + "\n"
      "      >\n"
      "    >\n"
      "  >\n"
      ">\n";
  std::string rpp;
  std::string error;
  Lines notes;
  // ORDER tells how the track's lines are merged again: PEAKCOL none, its PEAKCOL_UNSET 0,
  // TRACKID, the width line, then two core children (the <FXCHAIN and FROZEN) and last
  // NO_FREEZE_BLOCKS. Only after this merge does an extra line stand right after the line it
  // belongs to, as the colour pass and the removal of the freeze pair both require.
  ASSERT_TRUE(mmtext::mm2rpp_core(model, rpp, error, notes)) << error;
  // Leading group 1 sets the lowest bit of the first mask, and width 1 writes that mask alone. The
  // <PLUGIN wrapper goes, so its lines move out one level, and the BYPASS fields lose their names
  // but keep their order.
  EXPECT_EQ(rpp,
            "<REAPER_PROJECT\n"
            "  <TRACK\n"
            "    PEAKCOL 0\n"
            "    TRACKID " + std::string(kGuid) + "\n"
            "    GROUP_FLAGS 1\n"
            "    <FXCHAIN\n"
            "      BYPASS 0 0 0\n"
            "      <JS a\n"
            "      >\n"
            "    >\n"
            "  >\n"
            ">\n");
}

// Calling again with the same text must give what the first call gave, whether or not the answer
// comes from the memo. The test looks at results only and cannot tell which of the two happened.
TEST(mmtext_core, mm2rpp_memo) {
  std::string rpp = "before";
  std::string error = "kept";
  Lines notes;
  const std::string project = "<REAPER_PROJECT 0.1\n  SAMPLERATE 44100 0 0\n>\n";
  ASSERT_TRUE(mm2rpp(project, rpp, error, &notes));
  EXPECT_EQ(rpp, project);
  EXPECT_EQ(error, "kept");  // a success leaves the caller's error text alone
  ASSERT_TRUE(mm2rpp(project, rpp, error, nullptr));
  EXPECT_EQ(rpp, project);
  // A failing text gives its message on every call and leaves the REAPER text alone.
  for (int call = 0; call < 2; ++call) {
    // Set again in each round, so that the second call is also shown not to touch the output.
    rpp = "untouched";
    EXPECT_FALSE(mm2rpp("<TRACK\n", rpp, error, &notes));
    EXPECT_EQ(error, "not a middle-model file (no <QUORVEL_MM or <REAPER_PROJECT line first)");
    EXPECT_EQ(rpp, "untouched");
  }
  // A text differing in one byte converts again.
  std::string other = project;
  // The byte is replaced in place, so both texts have the same length and a memo that compared
  // sizes alone would give back the earlier result.
  other[other.size() - 3] = '1';
  ASSERT_TRUE(mm2rpp(other, rpp, error, &notes));
  EXPECT_EQ(rpp, other);
  EXPECT_TRUE(notes.empty());
}

// The first line that is not blank decides: its index is returned if its first word is a root tag,
// and otherwise -1, with no search further down. Skipped lines count, so two blank lines before
// the root give 2.
TEST(mmtext_core, find_root_line) {
  struct Case {
    const char* name;
    std::string text;
    bool allow_model;
    std::int64_t root;
  };
  const Case cases[] = {
      {"empty", "", true, -1},
      {"REAPER root", "<REAPER_PROJECT 0.1\n", false, 0},
      {"model root allowed", "<QUORVEL_MM\n", true, 0},
      {"model root not allowed", "<QUORVEL_MM\n", false, -1},
      {"blank lines first", "\n \t\r\n<REAPER_PROJECT\n", false, 2},
      {"first word is not a root", "# comment\n<REAPER_PROJECT\n", true, -1},
      {"a word after the tag", "<QUORVEL_MM x\n", true, 0},
      {"tag with a suffix", "<QUORVEL_MMX\n", true, -1},
      {"mark before the tag", "\xEF\xBB\xBF<QUORVEL_MM\n", true, 0},
      {"mark alone on the first line", "\xEF\xBB\xBF\n<REAPER_PROJECT\n", false, 1},
      {"mark and blanks on the first line", "\xEF\xBB\xBF \t\n<REAPER_PROJECT\n", false, 1},
      {"mark, blank, tag", "\xEF\xBB\xBF <REAPER_PROJECT\n", false, -1},
      {"mark on a later line", "\n\xEF\xBB\xBF<REAPER_PROJECT\n", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mmtext::find_root_line(split_text(c.text), c.allow_model), c.root);
  }
}

TEST(mmtext_core, words_blocks_and_children) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  // The second argument is the index of the last word wanted, so 1 gives two spans and d is left
  // out. A span holds a start and the position just past the end: bc at 4 and 5 is {4, 6}.
  mmtext::word_spans("  a\tbc  d\r\n", 1, spans);
  EXPECT_EQ(spans, (std::vector<std::pair<std::size_t, std::size_t>>{{2, 3}, {4, 6}}));
  // The CR ends the line's content even with no LF after it, so b is not found. The earlier spans
  // are replaced, not added to.
  mmtext::word_spans("a \r b", 5, spans);
  EXPECT_EQ(spans, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}}));
  mmtext::word_spans(" \n", 0, spans);
  EXPECT_TRUE(spans.empty());

  const Lines lines = split_text(
      "<TRACK\n"      // 0
      "  NAME x\n"    // 1
      "\n"            // 2
      "  <FXCHAIN\n"  // 3
      "    <JS a\n"   // 4
      "    >\n"       // 5
      "  >\n"         // 6
      "  <ITEM\n"     // 7
      ">\n");         // 8
  EXPECT_EQ(mmtext::block_end(lines, 3, lines.size()), 6);
  EXPECT_EQ(mmtext::block_end(lines, 3, 6), -1);
  EXPECT_EQ(mmtext::block_end(lines, 0, lines.size()), -1);  // the <ITEM takes its ">"
  std::vector<mmtext::Child> kids;
  EXPECT_FALSE(mmtext::children(lines, 0, 8, kids));  // the <ITEM never closes before line 8
  ASSERT_TRUE(mmtext::children(lines, 0, 7, kids));
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(kids[0].word, "NAME");
  EXPECT_EQ(kids[1].word, "");
  EXPECT_EQ(kids[2].first, 3u);
  EXPECT_EQ(kids[2].last, 6u);
  EXPECT_EQ(kids[2].word, "<FXCHAIN");

  EXPECT_EQ(mmtext::line_end("a\r\n"), "\r\n");
  EXPECT_EQ(mmtext::line_end("a\n"), "\n");
  EXPECT_EQ(mmtext::line_end("a\r"), "");
  EXPECT_EQ(mmtext::line_end(""), "");
  EXPECT_EQ(mmtext::indent_of(" \t x y"), " \t ");
  EXPECT_EQ(mmtext::indent_of("x"), "");

  struct Count {
    const char* text;
    bool ok;
    std::uint32_t value;
  };
  // A count has one to nine digits, no sign, and no leading zero unless it is 0 itself. 1000000000
  // would still fit into 32 bits, so the limit is one of length and not of overflow. MM_VERSION
  // follows looser rules, as 0082 is accepted there.
  const Count counts[] = {
      {"0", true, 0},           {"7", true, 7},   {"999999999", true, 999999999},
      {"1000000000", false, 0}, {"01", false, 0}, {"", false, 0},
      {"-1", false, 0},         {"1a", false, 0}};
  for (const Count& c : counts) {
    SCOPED_TRACE(c.text);
    std::uint32_t value = 12345;
    EXPECT_EQ(mmtext::parse_count(c.text, value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

}  // namespace
}  // namespace korrin
