// The model's layout read back: the refusals of the root and of the block reader, regions and
// their REGION_ORDER line, ORDER runs, groups and nested tracks, and the notes of what is left
// out.
#include "project/ptx_mmtext_blocks.h"

#include <gtest/gtest.h>

#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"

namespace korrin {
namespace {

// The REAPER text of the model, or "ERROR: " and the message.
std::string back(std::string_view model, std::vector<std::string>* notes = nullptr) {
  // A known text goes in before the call, so the failure branch can tell that a refused model
  // leaves the output string as it was. Every refusal checked through this helper checks that as
  // well.
  std::string rpp = "untouched";
  std::string error;
  std::vector<std::string> scratch;
  // The notes go to the caller's list when one is given; otherwise the scratch list takes them,
  // because the core function is handed a list either way.
  if (!mmtext::mm2rpp_core(model, rpp, error, notes ? *notes : scratch)) {
    // EXPECT rather than ASSERT: the function returns a string, which a fatal assertion does not
    // allow, and the message is still returned for the caller to compare.
    EXPECT_EQ(rpp, "untouched");
    // The prefix folds both outcomes into one string. A model that is refused where REAPER text
    // was expected therefore shows its reason in the failed comparison.
    return "ERROR: " + error;
  }
  return rpp;
}

// A model of the version: the root's ORDER runs, the rest of the core's REAPER flavor, the
// core's elements and what follows the core in the root.
std::string model(int version, std::string_view runs, std::string_view flavor,
                  std::string_view elements, std::string_view after_core = "") {
  // The runs are glued straight onto ORDER, so they must bring their own leading blank: " core=1"
  // gives "ORDER core=1", and an empty string gives a bare ORDER line. The other arguments are
  // whole lines that end in a line feed and carry their own indent: six blanks for the flavor,
  // four for the elements, two for what follows the core.
  return "<QUORVEL_MM\n  MM_VERSION " + std::to_string(version) +
         "\n  <CORE\n    <FLAVOR REAPER\n      ROOT\n      ORDER" + std::string(runs) + "\n" +
         std::string(flavor) + "    >\n" + std::string(elements) + "  >\n" +
         std::string(after_core) + ">\n";
}

// A track element holding the lines given (a flavor among them when wanted).
std::string track(std::string_view lines) {
  // The track stands at four blanks, directly in the core, so its lines need at least six and a
  // closing line feed. It counts as one child of the core, hence the " core=1" in the models that
  // hold it.
  return "    <TRACK\n" + std::string(lines) + "    >\n";
}

// Each text breaks one rule of the root or of the core's direct children, and the whole message is
// compared, so rewording a message in the reader breaks its row here.
TEST(mmtext_blocks, root_refusals) {
  // The smallest REAPER flavor the root accepts: ROOT, then an ORDER line without runs. Rows that
  // use it are refused for their own fault and not for a missing flavor.
  const std::string flavor = "    <FLAVOR REAPER\n      ROOT\n      ORDER\n    >\n";
  struct Case {
    const char* name;
    std::string text;
    // The message without the "ERROR: " prefix, which the loop adds.
    const char* error;
  };
  // Some rows also fix which check speaks first. In "two cores" the second core is empty and has
  // no flavor, yet the doubled core is what is reported. A flavor holding ROOT alone counts as
  // missing, while ROOT followed by NAME x gets as far as the complaint about ORDER. The blank
  // line leaves the parentheses of its message empty.
  const Case cases[] = {
      {"root never closed", "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n  >\n",
       "the middle model's root block is never closed"},
      {"a plain line in the root", "<QUORVEL_MM\n  MM_VERSION 82\n  SAMPLERATE 1\n>\n",
       "a line outside the core and the sections (SAMPLERATE)"},
      {"a blank line in the root", "<QUORVEL_MM\n  MM_VERSION 82\n\n>\n",
       "a line outside the core and the sections ()"},
      {"a track in the root", "<QUORVEL_MM\n  MM_VERSION 82\n  <TRACK\n  >\n>\n",
       "a line outside the core and the sections (<TRACK)"},
      {"two cores",
       "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n" + flavor + "  >\n  <CORE\n  >\n>\n",
       "two cores"},
      {"two REAPER sections",
       model(82, "", "", "", "  <SECTION REAPER\n  >\n  <SECTION REAPER\n  >\n"),
       "two REAPER sections"},
      {"no core", "<QUORVEL_MM\n  MM_VERSION 82\n  <SECTION REAPER\n  >\n>\n", "no core"},
      {"no REAPER flavor", "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n  >\n>\n",
       "the project's REAPER flavor, with its ROOT line first, is missing"},
      {"a flavor of one line",
       "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n    <FLAVOR REAPER\n      ROOT\n    >\n  >\n>\n",
       "the project's REAPER flavor, with its ROOT line first, is missing"},
      {"ORDER before ROOT",
       "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n    <FLAVOR REAPER\n      ORDER\n      ROOT\n"
       "    >\n  >\n>\n",
       "the project's REAPER flavor, with its ROOT line first, is missing"},
      {"ROOT then no ORDER",
       "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n    <FLAVOR REAPER\n      ROOT\n      NAME x\n"
       "    >\n  >\n>\n",
       "the project's REAPER flavor holds no ORDER line first"},
      {"ROOT as a block",
       "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n    <FLAVOR REAPER\n      <ROOT\n      >\n"
       "      ORDER\n    >\n  >\n>\n",
       "the project's REAPER flavor, with its ROOT line first, is missing"},
      {"two REAPER flavors in the core",
       "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n" + flavor + flavor + "  >\n>\n",
       "a block with two REAPER flavors"},
      {"a REGION line in version 20",
       model(20, " region=2", "", "    <REGION\n      REGION 1 0 8 a 1\n    >\n"),
       "a REGION line in a middle-model file of version 20"},
      {"a REGION line and more",
       model(82, " region=3", "", "    <REGION\n      REGION 1 0 8 a 1\n      MARKER 1 0 a 1\n    >\n"),
       "a <REGION holding a REGION line and more"},
      {"a <MASTER in version 9", model(9, "", "", "    <MASTER\n    >\n"),
       "a <MASTER block, which version 9 does not have"},
      {"two masters", model(82, "", "", "    <MASTER\n    >\n    <MASTER\n    >\n"),
       "two masters"},
      {"a blank after the root's tag", "<QUORVEL_MM \n  MM_VERSION 82\n  <CORE\n" + flavor + "  >\n>\n",
       "the middle model's root line holds more than its tag"},
      {"a word after the root's tag", "<QUORVEL_MM x\n  MM_VERSION 82\n  <CORE\n" + flavor + "  >\n>\n",
       "the middle model's root line holds more than its tag"},
  };
  // The trace names the row in a failure, and the non-fatal check lets the remaining rows run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(back(c.text), std::string("ERROR: ") + c.error);
  }
}

TEST(mmtext_blocks, regions_and_their_order) {
  // The regions overlap, 0 to 4 and 1 to 5, so an interleaved order differs from region by region.
  // Each gives two parts, a start and an end, and the first mention of a number in REGION_ORDER
  // stands for its start, the second for its end. With 1 2 1 2 the parts are start 1, start 2, end
  // 1, end 2; the run region=1 takes the first, RIPPLE follows, and region=3 takes the rest.
  const std::string two_regions =
      "    <REGION\n      REGION 1 0 4 a 1\n    >\n    <REGION\n      REGION 2 1 5 b 1\n    >\n";
  const std::string start1 = "  MARKER 1 0 a 1\n";
  // The end part repeats the region's number but has an empty quoted name; the name stands on the
  // start part only.
  const std::string end1 = "  MARKER 1 4 \"\" 1\n";
  const std::string start2 = "  MARKER 2 1 b 1\n";
  const std::string end2 = "  MARKER 2 5 \"\" 1\n";
  // The region parts go where the root's ORDER line puts its region runs, in REGION_ORDER's
  // order, else region by region.
  EXPECT_EQ(back(model(82, " region=1 reaper=1 region=3", "      REGION_ORDER 1 2 1 2\n      RIPPLE 0\n",
                       two_regions)),
            "<REAPER_PROJECT\n" + start1 + "  RIPPLE 0\n" + start2 + end1 + end2 + ">\n");
  // The order written out here is the one used when the line is absent, so this model and the next
  // give the same text.
  EXPECT_EQ(back(model(82, " region=4", "      REGION_ORDER 1 1 2 2\n", two_regions)),
            "<REAPER_PROJECT\n" + start1 + end1 + start2 + end2 + ">\n");
  EXPECT_EQ(back(model(82, " region=4", "", two_regions)),
            "<REAPER_PROJECT\n" + start1 + end1 + start2 + end2 + ">\n");
  // Two regions need exactly four numbers, each region named twice. The rows break this in turn:
  // one number short, a 3 that no region has, region 1 three times, one number too many, a word, a
  // leading zero, and no numbers at all. Leading zeros are refused here although ORDER counts
  // allow them.
  for (const char* numbers : {" 1 2 1", " 1 3 2 2", " 1 1 1 2", " 1 2 1 2 1", " 1 x 2 2", " 01 1 2 2", ""}) {
    SCOPED_TRACE(numbers);
    EXPECT_EQ(back(model(82, " region=4", "      REGION_ORDER" + std::string(numbers) + "\n",
                         two_regions)),
              "ERROR: the project's REAPER flavor has a REGION_ORDER line that does not fit its "
              "regions");
  }
  // Without regions a REGION_ORDER line is a REAPER line, which the value pass refuses.
  EXPECT_EQ(back(model(82, " reaper=1", "      REGION_ORDER\n", "")),
            "ERROR: a REGION_ORDER line left in the project of a middle-model file of version 82");
  // Before version 17 a <REGION is an ordinary block, refused as a model line left over; a
  // REGION line reads from version 21 on.
  EXPECT_EQ(back(model(16, " core=1", "", "    <REGION\n      MARKER 1 0 a 1\n    >\n")),
            "ERROR: a line of another form (<REGION) in a middle-model file of version 16");
  // One REGION line becomes two MARKER lines, so the run must say region=2. Version 21 is the
  // lowest that takes the line; the root refusals hold the matching row for version 20.
  EXPECT_EQ(back(model(21, " region=2", "", "    <REGION\n      REGION 1 0 4 a 1\n    >\n")),
            "<REAPER_PROJECT\n" + start1 + end1 + ">\n");
  // A region of MARKER lines renders them as its parts.
  EXPECT_EQ(back(model(82, " region=2", "",
                       "    <REGION\n      MARKER 1 0 a 1\n      MARKER 1 4 x 1\n    >\n")),
            "<REAPER_PROJECT\n" + start1 + "  MARKER 1 4 x 1\n>\n");
  // The start, 4, lies after the end, 0. The run count is right for one region, so the refusal
  // comes from the line itself and not from the ORDER check.
  EXPECT_EQ(back(model(82, " region=2", "", "    <REGION\n      REGION 1 4 0 a 1\n    >\n")),
            "ERROR: a REGION line that cannot be read as a region's start and end");
}

TEST(mmtext_blocks, block_refusals) {
  // Head and tail open and close the same three blocks, so whatever stands between them is the
  // content of a single item in lane 0, twelve blanks in.
  const std::string item_head = "      <LANES\n        <LANE 0\n          <ITEM\n";
  const std::string item_tail = "          >\n        >\n      >\n";
  // A track with lanes needs an ORDER line of its own, as the row "lanes without a flavor" shows.
  // This one places the single item, so the rows about takes reach the checks inside the item.
  const std::string lanes_flavor = "      <FLAVOR REAPER\n        ORDER lane=1\n      >\n";
  // NO_TAKE_LINE stands before ORDER in the take's flavor. Such a take is accepted only as the
  // first of its item, so the rows put it second, after either a marked take or another like
  // itself.
  const std::string inline_take =
      "            <TAKE\n              <FLAVOR REAPER\n                NO_TAKE_LINE\n"
      "                ORDER\n              >\n            >\n";
  const std::string marked_take = "            <TAKE\n            >\n";
  struct Case {
    const char* name;
    // Only the lines inside the track; the loop wraps them in the track and a model of version 82.
    std::string track;
    const char* error;
  };
  // The ORDER rows together state its contract: every child is taken exactly once. With core=2 and
  // only NAME x there is one child too few; with core=1 the flavor's SEL 0 is left over, since no
  // reaper run takes it. A count must be at least 1 and is limited in length, so 0000000001 is
  // refused although its value is 1. Kinds belong to their block: take is unknown to a track.
  const Case cases[] = {
      {"two REAPER flavors",
       "      <FLAVOR REAPER\n        ORDER\n      >\n      <FLAVOR REAPER\n        ORDER\n      >\n",
       "a block with two REAPER flavors"},
      {"an unmarked take after a marked one",
       lanes_flavor + item_head + "            <FLAVOR REAPER\n              ORDER\n            >\n" +
           marked_take + inline_take + item_tail,
       "a <TAKE marked NO_TAKE_LINE that is not its block's first"},
      {"two unmarked takes",
       lanes_flavor + item_head + "            <FLAVOR REAPER\n              ORDER\n            >\n" +
           inline_take + inline_take + item_tail,
       "a <TAKE marked NO_TAKE_LINE that is not its block's first"},
      {"an unmarked take in an item without a flavor", lanes_flavor + item_head + inline_take + item_tail,
       "the REAPER flavor of <ITEM holds no ORDER line first"},
      {"two lane blocks", lanes_flavor + "      <LANES\n      >\n      <LANES\n      >\n",
       "a track with two lane structures"},
      {"lanes without a flavor", "      <LANES\n      >\n",
       "the REAPER flavor of <TRACK holds no ORDER line first"},
      {"a send without a flavor", "      <SEND\n      >\n",
       "the REAPER flavor of <TRACK holds no ORDER line first"},
      {"a flavor without ORDER", "      <FLAVOR REAPER\n        NAME x\n      >\n",
       "the REAPER flavor of <TRACK holds no ORDER line first"},
      {"an empty flavor", "      <FLAVOR REAPER\n      >\n",
       "the REAPER flavor of <TRACK holds no ORDER line first"},
      {"a flavor of a block without rules",
       "      <NOTES\n        <FLAVOR REAPER\n          ORDER\n        >\n      >\n",
       "the REAPER flavor of <NOTES, which version 82 does not have"},
      {"named lanes without items",
       "      <FLAVOR REAPER\n        ORDER lanename=1\n      >\n      <LANES\n        <LANE 0\n"
       "          NAME a\n        >\n      >\n",
       "a <LANES whose lanes are named but hold no item"},
      {"a run of 0", "      <FLAVOR REAPER\n        ORDER core=0\n      >\n",
       "the REAPER flavor of <TRACK has an ORDER run that cannot be read (core=0)"},
      {"a run of x", "      <FLAVOR REAPER\n        ORDER core=x\n      >\n",
       "the REAPER flavor of <TRACK has an ORDER run that cannot be read (core=x)"},
      {"a run without a count", "      <FLAVOR REAPER\n        ORDER core\n      >\n",
       "the REAPER flavor of <TRACK has an ORDER run that cannot be read (core)"},
      {"a run of ten digits", "      <FLAVOR REAPER\n        ORDER core=0000000001\n      >\n",
       "the REAPER flavor of <TRACK has an ORDER run that cannot be read (core=0000000001)"},
      {"a kind the block has not", "      <FLAVOR REAPER\n        ORDER take=1\n      >\n",
       "the REAPER flavor of <TRACK has an ORDER run that cannot be read (take=1)"},
      {"a run past its kind", "      <FLAVOR REAPER\n        ORDER core=2\n      >\n      NAME x\n",
       "the REAPER flavor of <TRACK: its ORDER line names more core children than it holds"},
      {"a child left out",
       "      <FLAVOR REAPER\n        ORDER core=1\n        SEL 0\n      >\n      NAME x\n",
       "the REAPER flavor of <TRACK: its ORDER line leaves children out"},
      {"a line not indented", "      <FLAVOR REAPER\n        ORDER core=1\n      >\n NAME x\n",
       "a line not indented under its middle-model block (NAME)"},
      {"a REAPER line not indented", "      <FLAVOR REAPER\n        ORDER reaper=1\n   SEL 0\n      >\n",
       "a line not indented under its middle-model block (SEL)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The root's run core=1 fits the single track, so the refusal comes from what the track holds.
    EXPECT_EQ(back(model(82, " core=1", "", track(c.track))), std::string("ERROR: ") + c.error);
  }
  // A REAPER flavor in a track of a model older than the track's layout rows.
  EXPECT_EQ(back(model(8, " core=1", "", track("      <FLAVOR REAPER\n        ORDER\n      >\n"))),
            "ERROR: the REAPER flavor of <TRACK, which version 8 does not have");
}

// The root's count covers nested tracks once folders exist: the three tracks nested in each other
// need core=3 although only one stands directly in the core. In version 14 the inner track is an
// ordinary child of the outer one, and core=1 is enough.
TEST(mmtext_blocks, orders_groups_and_nesting) {
  // Leading zeros in a count: core=007 is seven parts.
  std::string seven;
  for (int i = 0; i < 7; ++i) seven += "      L" + std::to_string(i) + "\n";
  std::string seven_back;
  // The same lines two blanks further left: the core's level has no counterpart in the REAPER
  // text, so everything in it moves up one step.
  for (int i = 0; i < 7; ++i) seven_back += "    L" + std::to_string(i) + "\n";
  // A wrong reading of 007 cannot pass unseen: a smaller count would leave children out and a
  // larger one would name more than the track holds.
  EXPECT_EQ(back(model(82, " core=1", "",
                       track("      <FLAVOR REAPER\n        ORDER core=007\n      >\n" + seven))),
            "<REAPER_PROJECT\n  <TRACK\n" + seven_back + "  >\n>\n");
  // Without a flavor a block's entries come first, then its split-off groups: the plug-ins
  // of a chain give no line of their own, the later takes of an item their TAKE lines.
  EXPECT_EQ(back(model(82, " core=1", "",
                       track("      <FXCHAIN\n        <PLUGIN\n          BYPASS bypass=0\n"
                             "        >\n        SHOW 0\n        <PLUGIN\n"
                             "          BYPASS bypass=1\n        >\n      >\n"))),
            "<REAPER_PROJECT\n  <TRACK\n    <FXCHAIN\n      SHOW 0\n      BYPASS 0\n"
            "      BYPASS 1\n    >\n  >\n>\n");
  // The item has no flavor, so its own entry, POSITION, comes before both takes although the model
  // puts it between them. The levels of LANES and LANE vanish from the output; only the track's
  // lane=1 run says where the item goes.
  EXPECT_EQ(back(model(82, " core=1", "",
                       track("      <FLAVOR REAPER\n        ORDER lane=1\n      >\n"
                             "      <LANES\n        <LANE 0\n          <ITEM\n"
                             "            <TAKE SEL\n              NAME b\n            >\n"
                             "            POSITION seconds=1\n            <TAKE\n              NAME c\n"
                             "            >\n          >\n        >\n      >\n"))),
            "<REAPER_PROJECT\n  <TRACK\n    <ITEM\n      POSITION 1\n      TAKE SEL\n"
            "      NAME b\n      TAKE\n      NAME c\n    >\n  >\n>\n");
  // Tracks nested two deep come out flat after the folder, each at REAPER's own depth.
  EXPECT_EQ(back(model(82, " core=3", "",
                       "    <TRACK\n      NAME a\n      <TRACK\n        NAME b\n        <TRACK\n"
                       "          NAME c\n        >\n      >\n    >\n")),
            "<REAPER_PROJECT\n  <TRACK\n    NAME a\n  >\n  <TRACK\n    NAME b\n  >\n"
            "  <TRACK\n    NAME c\n  >\n>\n");
  // Before folders (version 15) a nested track stays in its track.
  EXPECT_EQ(back(model(14, " core=1", "", "    <TRACK\n      <TRACK\n      >\n    >\n")),
            "<REAPER_PROJECT\n  <TRACK\n    <TRACK\n    >\n  >\n>\n");
  // A byte-order mark before the model's tag stays before REAPER's.
  EXPECT_EQ(back("\xEF\xBB\xBF" + model(82, "", "", "")), "\xEF\xBB\xBF<REAPER_PROJECT\n>\n");
}

TEST(mmtext_blocks, notes_of_what_is_left_out) {
  std::vector<std::string> notes;
  // Blocks for other programs are neither an error nor part of the output; they only leave a note.
  // The track has no REAPER flavor here, and its NAME line still comes through.
  EXPECT_EQ(back(model(82, " core=1", "",
                       track("      <FLAVOR PROTOOLS\n        X 1\n      >\n      NAME a\n"),
                       "  <SECTION PROTOOLS\n    Y 1\n  >\n  <SECTION OTHER\n  >\n"),
                 &notes),
            "<REAPER_PROJECT\n  <TRACK\n    NAME a\n  >\n>\n");
  // A note is the opening line of the block without its indent. The sections come first although
  // they follow the core in the text, so the order of the notes is not the order of the lines.
  EXPECT_EQ(notes, (std::vector<std::string>{"<SECTION PROTOOLS", "<SECTION OTHER",
                                             "<FLAVOR PROTOOLS"}));
  // mm2rpp hands the notes on from its memo on every call.
  const std::string text = model(82, " core=1", "", track("      <FLAVOR X\n      >\n"));
  std::string rpp;
  std::string error;
  for (int call = 0; call < 2; ++call) {
    // Without this the note of the first call would still be in the list, and the second pass
    // could not show that its own call delivered one.
    notes.clear();
    ASSERT_TRUE(mm2rpp(text, rpp, error, &notes)) << error;
    EXPECT_EQ(notes, (std::vector<std::string>{"<FLAVOR X"}));
  }
}

// The two steps behind an ORDER line, called directly: the line is read into runs, then the runs
// draw parts from lists kept by kind.
TEST(mmtext_blocks, read_order_and_expand_order) {
  std::vector<std::string> lines;
  mmtext::lines_of("ORDER core=2 reaper=1 core=001\n", lines);
  // Both line fields are 0, the index of the one line in the list above.
  const mmtext::Child order{0, 0, "ORDER"};
  std::vector<mmtext::OrderRun> runs;
  std::string error;
  // The list names the kinds that may appear in a run, and "L" is the label that opens an error
  // message, as the last check shows.
  ASSERT_TRUE(mmtext::read_order(lines, order, {"core", "reaper"}, "L", runs, error)) << error;
  // Two runs of the same kind stay separate, since merging them would lose the place of the reaper
  // run between them. ASSERT guards the index 2 used next.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[2].kind, "core");
  EXPECT_EQ(runs[2].count, 1u);
  // A part is known here by its line number alone, so the expanded order can be read back from the
  // first line of each node.
  const auto part = [](std::size_t line) {
    mmtext::TaggedPart p;
    p.node = mmtext::Child{line, line, "X"};
    return p;
  };
  // The position in this list is the number reported in kind_of: core is 0, reaper is 1.
  std::vector<mmtext::KindParts> kinds = {{"core", {part(1), part(2), part(3)}},
                                          {"reaper", {part(4)}}};
  std::vector<mmtext::TaggedPart> parts;
  std::vector<std::size_t> kind_of;
  ASSERT_TRUE(mmtext::expand_order(runs, kinds, "L", parts, error, &kind_of)) << error;
  std::vector<std::size_t> order_of_lines;
  for (const auto& p : parts) order_of_lines.push_back(p.node.first);
  EXPECT_EQ(order_of_lines, (std::vector<std::size_t>{1, 2, 4, 3}));
  EXPECT_EQ(kind_of, (std::vector<std::size_t>{0, 0, 1, 0}));
  // Two core parts remain while the runs ask for 2 + 1 = 3, so the last run finds none.
  kinds[0].parts.pop_back();
  parts.clear();
  // The list of kinds is optional and is left out here.
  EXPECT_FALSE(mmtext::expand_order(runs, kinds, "L", parts, error));
  EXPECT_EQ(error, "L: its ORDER line names more core children than it holds");
}

}  // namespace
}  // namespace korrin
