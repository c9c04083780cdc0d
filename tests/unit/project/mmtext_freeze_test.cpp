// Freeze blocks between REAPER's form and the model's, both ways, and the marking of tracks
// frozen on the Pro Tools side without freeze blocks.
#include <gtest/gtest.h>

#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_freeze.h"
#include "support/model_lines.h"

namespace korrin {
namespace {

using testing::joined;
using testing::Lines;

// Puts a CR before each LF. The text must not hold CR LF already, or the CR would be doubled.
// Applied to both the input and the expected text, it repeats a case with the other line ends
// without a second constant.
std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The pass's result: the text it left, or "ERROR: " and its message.
template <typename Pass>
std::string run(std::string_view text, Pass pass) {
  Lines lines;
  split_lines(text, lines);
  std::string error;
  // A refusal becomes text too, so one comparison serves both outcomes. What the pass left in the
  // lines is not looked at then.
  if (!pass(lines, error)) return "ERROR: " + error;
  return joined(lines);
}
std::string to_model(std::string_view text) {
  return run(text, [](Lines& l, std::string& e) { return mmtext::freeze_to_model(l, 0, e); });
}
// The default 82 is past the threshold of 70 for the model's freeze forms, so a test that gives no
// version checks the form alone.
std::string to_rpp(std::string_view text, std::int32_t version = 82) {
  return run(text, [version](Lines& l, std::string& e) {
    return mmtext::freeze_to_rpp(l, 0, version, e);
  });
}
std::string mark(std::string_view text) {
  return run(text, [](Lines& l, std::string& e) { return mmtext::mark_no_freeze_blocks(l, 0, e); });
}
std::string drop(std::string_view text, std::int32_t version) {
  return run(text, [version](Lines& l, std::string& e) {
    return mmtext::drop_no_freeze_blocks(l, 0, version, e);
  });
}

// A track frozen twice: the first level froze two plug-ins and holds the item before the
// freeze; the second froze none and holds an item of its own; one render item follows.
constexpr std::string_view kFrozenReaper =
    "<REAPER_PROJECT 0.1\n"
    "  <TRACK {T}\n"
    "    NAME drums\n"
    "    <FXCHAIN\n"
    "      SHOW 0\n"
    "      BYPASS 0 0 0\n"
    "      <JS own\n"
    "      >\n"
    "      FLOATPOS 0 0 0 0\n"
    "    >\n"
    "    <FREEZE 0 1\n"
    "      <FXCHAIN\n"
    "        SHOW 0\n"
    "        BYPASS 0 0 0\n"
    "        <JS first_a\n"
    "        >\n"
    "        BYPASS 1 0 0\n"
    "        <JS first_b\n"
    "        >\n"
    "      >\n"
    "      <ITEM\n"
    "        POSITION 0\n"
    "      >\n"
    "    >\n"
    "    <FREEZE 0 2\n"
    "      <FXCHAIN\n"
    "        WNDRECT 0\n"
    "      >\n"
    "      <ITEM\n"
    "        POSITION 1\n"
    "      >\n"
    "    >\n"
    "    <ITEM\n"
    "      POSITION 0\n"
    "      FREEZE 1\n"
    "    >\n"
    "    MAINSEND 1 0\n"
    "  >\n"
    ">\n";

// The two plug-ins of the first freeze move into the track's chain ahead of the live one, each
// with its BYPASS line, and FROZEN_PLUGINS 2 records how many to take back. The second level
// records 0, so 2 + 0 of the three plug-ins are frozen and the last, own, is live. The first
// level's item moves out and stands right after it as a plain item of the track, while the second
// level keeps its own. The render item is wrapped in <FROZEN_RENDER.
constexpr std::string_view kFrozenModel =
    "<REAPER_PROJECT 0.1\n"
    "  <TRACK {T}\n"
    "    NAME drums\n"
    "    <FXCHAIN\n"
    "      SHOW 0\n"
    "      BYPASS 0 0 0\n"
    "      <JS first_a\n"
    "      >\n"
    "      BYPASS 1 0 0\n"
    "      <JS first_b\n"
    "      >\n"
    "      BYPASS 0 0 0\n"
    "      <JS own\n"
    "      >\n"
    "      FLOATPOS 0 0 0 0\n"
    "    >\n"
    "    FROZEN freezes=2\n"
    "    <FREEZE_LEVEL 0 1\n"
    "      <FXCHAIN\n"
    "        SHOW 0\n"
    "        FROZEN_PLUGINS 2\n"
    "      >\n"
    "    >\n"
    "    <ITEM\n"
    "      POSITION 0\n"
    "    >\n"
    "    <FREEZE_LEVEL 0 2\n"
    "      <FXCHAIN\n"
    "        WNDRECT 0\n"
    "        FROZEN_PLUGINS 0\n"
    "      >\n"
    "      <ITEM\n"
    "        POSITION 1\n"
    "      >\n"
    "    >\n"
    "    <FROZEN_RENDER\n"
    "      <ITEM\n"
    "        POSITION 0\n"
    "        FREEZE 1\n"
    "      >\n"
    "    >\n"
    "    MAINSEND 1 0\n"
    "  >\n"
    ">\n";

TEST(mmtext_freeze, two_levels_both_ways) {
  EXPECT_EQ(to_model(kFrozenReaper), kFrozenModel);
  EXPECT_EQ(to_rpp(kFrozenModel), kFrozenReaper);
  // With CR LF line ends every written line takes the line end of the line it stands for.
  EXPECT_EQ(to_model(crlf(kFrozenReaper)), crlf(kFrozenModel));
  EXPECT_EQ(to_rpp(crlf(kFrozenModel)), crlf(kFrozenReaper));
  // Two frozen tracks are both rewritten.
  const std::string reaper(kFrozenReaper);
  const std::string model(kFrozenModel);
  // Joins two copies of the track under one root. The first copy loses its last two bytes, the >
  // and line end that close the root. The second loses its first 20, the length of <REAPER_PROJECT
  // 0.1 with its line end, so a change to the root line of the constants must change this number
  // too.
  const std::string two_reaper = reaper.substr(0, reaper.size() - 2) + reaper.substr(20);
  const std::string two_model = model.substr(0, model.size() - 2) + model.substr(20);
  EXPECT_EQ(to_model(two_reaper), two_model);
  EXPECT_EQ(to_rpp(two_model), two_reaper);
}

// The frozen form needs freeze blocks directly after the chain and next to each other, a chain and
// then only items in each, and a FREEZE line in the item that follows. A track that differs is
// neither refused nor partly rewritten: it stays in REAPER's form as a whole.
TEST(mmtext_freeze, tracks_not_in_the_frozen_form_reach_the_model_unchanged) {
  const std::string chain = "    <FXCHAIN\n      BYPASS 0 0 0\n      <JS a\n      >\n    >\n";
  const std::string level =
      "    <FREEZE 0 1\n      <FXCHAIN\n        BYPASS 0 0 0\n        <JS b\n        >\n      >\n  "
      "  >\n";
  const std::string render = "    <ITEM\n      FREEZE 1\n    >\n";
  struct Case {
    const char* name;
    std::string track;
  };
  // The rows with one blank of indent matter because plug-ins and items move out one level, from
  // eight blanks to six or from six to four, and such a line has no two blanks to give up. A level
  // chain that already holds FROZEN_PLUGINS would end up with two count lines.
  const Case cases[] = {
      {"no freeze", chain + render},
      {"freeze first", level + chain + render},
      {"freeze blocks apart", chain + level + render + level},
      {"freeze not after the chain", chain + "    NAME x\n" + level + render},
      {"render item without FREEZE", chain + level + "    <ITEM\n      POSITION 0\n    >\n"},
      {"level holding a line",
       chain + "    <FREEZE 0 1\n      <FXCHAIN\n      >\n      LOCK 1\n    >\n" + render},
      {"level without a chain", chain + "    <FREEZE 0 1\n      <ITEM\n      >\n    >\n" + render},
      {"level plug-in indented by one space",
       chain + "    <FREEZE 0 1\n      <FXCHAIN\n BYPASS 0 0 0\n      >\n    >\n" + render},
      {"level item indented by one space",
       chain + "    <FREEZE 0 1\n      <FXCHAIN\n      >\n <ITEM\n      >\n    >\n" + render},
      {"level chain already holding a count",
       chain + "    <FREEZE 0 1\n      <FXCHAIN\n        FROZEN_PLUGINS 1\n      >\n    >\n" +
           render},
      {"track never closed", chain + level},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case is found by its name, so renaming it in the table alone would close the track and
    // test something else.
    const std::string close = std::string(c.name) == "track never closed" ? "" : "  >\n>\n";
    const std::string text = "<REAPER_PROJECT\n  <TRACK\n" + c.track + close;
    EXPECT_EQ(to_model(text), text);
  }
}

// Unlike a track of an odd shape, a project with one of the model's own words is refused as a
// whole, because the way back would take that line for the model's.
TEST(mmtext_freeze, project_holding_model_freeze_words_is_refused) {
  for (const char* word : {"FROZEN freezes=1", "<FREEZE_LEVEL\n    >", "<FROZEN_RENDER\n    >"}) {
    SCOPED_TRACE(word);
    const std::string text = "<REAPER_PROJECT\n  <TRACK\n    " + std::string(word) + "\n  >\n>\n";
    // The message names only the first word: FROZEN for FROZEN freezes=1, and <FREEZE_LEVEL
    // without the closing line that follows it here.
    const std::string first = mmtext::first_word(word);
    EXPECT_EQ(to_model(text), "ERROR: the project already holds a middle-model line (" + first +
                                  "), so it cannot be told apart");
  }
}

// The way back is strict where the way to the model leaves odd tracks alone. Plug-ins and items
// are put back by what FROZEN and FROZEN_PLUGINS say, so a line that does not fit is refused and
// not guessed at.
TEST(mmtext_freeze, model_refusals) {
  const std::string head = "<REAPER_PROJECT\n  <TRACK\n";
  const std::string chain2 =  // a chain of two plug-ins
      "    <FXCHAIN\n      BYPASS 0 0 0\n      <JS a\n      >\n      BYPASS 0 0 0\n      <JS b\n"
      "      >\n    >\n";
  // A level that claims this number of plug-ins from the track's chain. chain2 holds two, so
  // level(2) followed by level(1) asks for three and is refused.
  auto level = [](int plugins) {
    return "    <FREEZE_LEVEL\n      <FXCHAIN\n        FROZEN_PLUGINS " + std::to_string(plugins) +
           "\n      >\n    >\n";
  };
  // A plain item of the track. It may follow the first level, where the items from before the
  // freeze stand, but between later levels it ends the run of blocks, so fewer levels are found
  // than FROZEN says.
  const std::string item = "    <ITEM\n    >\n";
  const std::string tail = "  >\n>\n";
  const std::string m = "ERROR: a frozen track in the middle model's form that cannot be read";
  struct Case {
    const char* name;
    std::string track;
    std::string result;  // the expected message, or empty when the track converts
  };
  // The FROZEN line must match exactly: directly after the chain and with its indent, one blank
  // between the words, nothing after the count, and a count of at least 1 without a leading zero.
  // FROZEN_PLUGINS must be the last line of a level's chain and two blanks deeper than it, and no
  // plug-in may be left in that chain. A <FROZEN_RENDER holds exactly one item, again two blanks
  // deeper.
  const Case cases[] = {
      {"count 0", chain2 + "    FROZEN freezes=0\n" + level(1), m + " (its FROZEN line)"},
      {"leading zero", chain2 + "    FROZEN freezes=01\n" + level(1), m + " (its FROZEN line)"},
      {"trailing blank", chain2 + "    FROZEN freezes=1 \n" + level(1), m + " (its FROZEN line)"},
      {"two blanks", chain2 + "    FROZEN  freezes=1\n" + level(1), m + " (its FROZEN line)"},
      {"another indent", chain2 + "   FROZEN freezes=1\n" + level(1), m + " (its FROZEN line)"},
      {"a third word", chain2 + "    FROZEN freezes=1 x\n" + level(1), m + " (its FROZEN line)"},
      {"first child", "    FROZEN freezes=1\n" + chain2 + level(1), m + " (its FROZEN line)"},
      {"not after the chain", chain2 + "    NAME x\n    FROZEN freezes=1\n" + level(1),
       m + " (its FROZEN line)"},
      {"count 2, one level", chain2 + "    FROZEN freezes=2\n" + level(1),
       m + " (fewer <FREEZE_LEVEL blocks than its FROZEN line says)"},
      {"item between the second and third level",
       chain2 + "    FROZEN freezes=3\n" + level(1) + level(0) + item + level(1),
       m + " (fewer <FREEZE_LEVEL blocks than its FROZEN line says)"},
      {"items between the first and second level",
       chain2 + "    FROZEN freezes=2\n" + level(1) + item + level(1), ""},
      {"first level holding an item",
       chain2 +
           "    FROZEN freezes=1\n    <FREEZE_LEVEL\n      <FXCHAIN\n        FROZEN_PLUGINS 1\n"
           "      >\n      <ITEM\n      >\n    >\n",
       m + " (a <FREEZE_LEVEL holding something not its chain and items)"},
      {"later level holding a line",
       chain2 + "    FROZEN freezes=2\n" + level(1) +
           "    <FREEZE_LEVEL\n      <FXCHAIN\n        FROZEN_PLUGINS 1\n      >\n      LOCK 1\n   "
           " >\n",
       m + " (a <FREEZE_LEVEL holding something not its chain and items)"},
      {"level without its chain",
       chain2 + "    FROZEN freezes=1\n    <FREEZE_LEVEL\n      <ITEM\n      >\n    >\n",
       m + " (a <FREEZE_LEVEL whose first child is not its chain)"},
      {"empty level", chain2 + "    FROZEN freezes=1\n    <FREEZE_LEVEL\n    >\n",
       m + " (a <FREEZE_LEVEL whose first child is not its chain)"},
      {"level chain holding BYPASS",
       chain2 + "    FROZEN freezes=1\n    <FREEZE_LEVEL\n      <FXCHAIN\n        BYPASS 0 0 0\n"
                "        FROZEN_PLUGINS 1\n      >\n    >\n",
       m + " (a frozen chain's FROZEN_PLUGINS line)"},
      {"counts past the chain", chain2 + "    FROZEN freezes=2\n" + level(2) + level(1),
       m + " (a frozen chain's FROZEN_PLUGINS line)"},
      {"count not a number",
       chain2 +
           "    FROZEN freezes=1\n    <FREEZE_LEVEL\n      <FXCHAIN\n        FROZEN_PLUGINS x\n"
           "      >\n    >\n",
       m + " (a frozen chain's FROZEN_PLUGINS line)"},
      {"count not last",
       chain2 +
           "    FROZEN freezes=1\n    <FREEZE_LEVEL\n      <FXCHAIN\n        FROZEN_PLUGINS 1\n"
           "        SHOW 0\n      >\n    >\n",
       m + " (a frozen chain's FROZEN_PLUGINS line)"},
      {"count with the chain's own indent",
       chain2 + "    FROZEN freezes=1\n    <FREEZE_LEVEL\n      <FXCHAIN\n      FROZEN_PLUGINS 1\n"
                "      >\n    >\n",
       m + " (a frozen chain's FROZEN_PLUGINS line)"},
      {"render holding two items",
       chain2 + "    FROZEN freezes=1\n" + level(1) +
           "    <FROZEN_RENDER\n      <ITEM\n      >\n      <ITEM\n      >\n    >\n",
       m + " (a <FROZEN_RENDER that is not one render item)"},
      {"render item indented by one space",
       chain2 + "    FROZEN freezes=1\n" + level(1) +
           "    <FROZEN_RENDER\n     <ITEM\n     >\n    >\n",
       m + " (a <FROZEN_RENDER that is not one render item)"},
      {"render indented apart from its item",
       chain2 + "    FROZEN freezes=1\n" + level(1) +
           "     <FROZEN_RENDER\n      <ITEM\n      >\n    >\n",
       m + " (a <FROZEN_RENDER that is not one render item)"},
      {"level after the render",
       chain2 + "    FROZEN freezes=1\n" + level(1) +
           "    <FROZEN_RENDER\n      <ITEM\n      >\n"
           "    >\n" +
           level(1),
       m + " (a <FREEZE_LEVEL not after its FROZEN line)"},
      {"two FROZEN lines", chain2 + "    FROZEN freezes=1\n" + level(1) + "    FROZEN freezes=1\n",
       "ERROR: a track with two FROZEN lines"},
      {"level without FROZEN", chain2 + level(1), m + " (<FREEZE_LEVEL without its FROZEN line)"},
      {"render without FROZEN", chain2 + "    <FROZEN_RENDER\n      <ITEM\n      >\n    >\n",
       m + " (<FROZEN_RENDER without its FROZEN line)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string result = to_rpp(head + c.track + tail);
    // The row without a message checks only that the track converts; two_levels_both_ways compares
    // the exact text of such a conversion.
    if (c.result.empty())
      EXPECT_EQ(result.find("ERROR"), std::string::npos) << result;
    else
      EXPECT_EQ(result, c.result);
  }
}

TEST(mmtext_freeze, model_forms_need_version_70) {
  // An empty chain and one level that takes 0 plug-ins: nothing has to move, so only the model's
  // words change on the way back.
  const std::string text =
      "<REAPER_PROJECT\n  <TRACK\n    <FXCHAIN\n    >\n    FROZEN freezes=1\n"
      "    <FREEZE_LEVEL\n      <FXCHAIN\n        FROZEN_PLUGINS 0\n      >\n    >\n  >\n>\n";
  EXPECT_EQ(to_rpp(text, 69), "ERROR: a middle-model value (FROZEN) newer than the file's version");
  EXPECT_EQ(to_rpp(text, 70),
            "<REAPER_PROJECT\n  <TRACK\n    <FXCHAIN\n    >\n"
            "    <FREEZE\n      <FXCHAIN\n      >\n    >\n  >\n>\n");
  // This block is empty and has no FROZEN line, so its form is wrong as well, but the version
  // decides the message.
  EXPECT_EQ(to_rpp("<REAPER_PROJECT\n  <TRACK\n    <FROZEN_RENDER\n    >\n  >\n>\n", 69),
            "ERROR: a middle-model value (<FROZEN_RENDER) newer than the file's version");
  // A track without the model's words is not touched at any version.
  const std::string plain = "<REAPER_PROJECT\n  <TRACK\n    <FXCHAIN\n    >\n  >\n>\n";
  EXPECT_EQ(to_rpp(plain, 0), plain);
}

// A track whose <PROTOOLS block directly holds a FROZEN line with renders= is given a pair of
// lines, FROZEN freezes=1 and NO_FREEZE_BLOCKS. The pair says that the track is frozen but has no
// <FREEZE_LEVEL blocks to look for.
TEST(mmtext_freeze, tracks_frozen_on_the_pro_tools_side) {
  const std::string protools = "    <PROTOOLS\n      FROZEN renders=2\n    >\n";
  const std::string chain = "    <FXCHAIN\n    >\n";
  // The count is 1 although the <PROTOOLS block says renders=2, so it is not taken from there.
  const std::string pair = "    FROZEN freezes=1\n    NO_FREEZE_BLOCKS\n";
  auto track = [](const std::string& body) {
    return "<REAPER_PROJECT\n  <TRACK\n    NAME a\n" + body + "  >\n>\n";
  };
  // With a chain, the pair goes right after it, where FROZEN also stands in a track that has
  // levels.
  EXPECT_EQ(mark(track(chain + protools)), track(chain + pair + protools));
  // Without a chain, the pair goes to the end of the track, just before its closing line.
  EXPECT_EQ(mark(track(protools)), track(protools + pair));
  EXPECT_EQ(mark(crlf(track(protools))), crlf(track(protools + pair)));
  // Already frozen in the model's form, a <PROTOOLS block without renders=, or none: nothing.
  const std::string frozen = track(chain + "    FROZEN freezes=1\n" + protools);
  EXPECT_EQ(mark(frozen), frozen);
  const std::string no_renders = track(chain + "    <PROTOOLS\n      FROZEN 1\n    >\n");
  EXPECT_EQ(mark(no_renders), no_renders);
  const std::string deeper =
      track(chain + "    <PROTOOLS\n      <X\n        FROZEN renders=1\n      >\n    >\n");
  // The FROZEN line must be a direct child of the <PROTOOLS block; inside the nested <X it does
  // not count.
  EXPECT_EQ(mark(deeper), deeper);
  EXPECT_EQ(mark(track(pair)),
            "ERROR: the project already holds a middle-model line (NO_FREEZE_BLOCKS), so it "
            "cannot be told apart");

  // Back: the pair is removed from version 75 on.
  const std::string marked = track(chain + pair + protools);
  // Both lines go, not just the marker, so the result is the text that mark() started from. A
  // FROZEN line left behind would have no level to go with it.
  EXPECT_EQ(drop(marked, 75), track(chain + protools));
  EXPECT_EQ(drop(crlf(marked), 82), crlf(track(chain + protools)));
  EXPECT_EQ(drop(marked, 74),
            "ERROR: a middle-model line (NO_FREEZE_BLOCKS) newer than the file's version");
  // The two lines are removed together only if the line just before the marker is FROZEN freezes=1
  // and the marker has the same indent and no trailing blank. The four texts below each break one
  // of these conditions.
  const std::string not_after =
      "ERROR: a NO_FREEZE_BLOCKS line that is not right after its track's FROZEN freezes=1";
  EXPECT_EQ(drop(track(chain + "    FROZEN freezes=2\n    NO_FREEZE_BLOCKS\n"), 82), not_after);
  EXPECT_EQ(drop(track(chain + "    FROZEN freezes=1\n    NO_FREEZE_BLOCKS \n"), 82), not_after);
  EXPECT_EQ(drop(track(chain + "    FROZEN freezes=1\n      NO_FREEZE_BLOCKS\n"), 82), not_after);
  // The line before the marker is the chain's closing > here, so there is no FROZEN line to remove
  // with it.
  EXPECT_EQ(drop(track(chain + "    NO_FREEZE_BLOCKS\n"), 82), not_after);
}

}  // namespace
}  // namespace korrin
