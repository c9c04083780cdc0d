// Fixed item lanes: lanes from YPOS on tracks in fixed lanes, the solo mask, lane names, the
// items in the project's order, and every item's channel mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clips/ptx_fixedlanes.h"
#include "clips/ptx_mmclips.h"
#include "project/ptx_mmtext_rpp2mm.h"

namespace korrin {
namespace {

// The fields are pasted as text into the project. The position also names the WAVE file, so items
// at different positions play different files.
struct Item {
  std::string position;
  std::string ypos = "";   // empty: no YPOS line
  std::string extra = "";  // further lines
  std::string kind = "WAVE";
};

std::string project_of(const std::string& track_lines, const std::vector<Item>& items) {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                     "  <TRACK\n    NAME t\n" + track_lines;
  for (const Item& item : items) {
    text += "    <ITEM\n      POSITION " + item.position + "\n      LENGTH 1\n";
    if (!item.ypos.empty()) text += "      YPOS " + item.ypos + " 0.33\n";
    // These lines come before the item's own SOURCE block, so when they open a new TAKE, that
    // block becomes the new take's source.
    text += item.extra;
    if (item.kind == "MIDI")
      text += "      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 960 b0 7b 00\n      >\n";
    else
      text += "      <SOURCE WAVE\n        FILE \"" + item.position + ".wav\"\n      >\n";
    text += "    >\n";
  }
  return text + "  >\n>\n";
}

// gtest's ASSERT macros need a void function, so a failed step is reported with EXPECT and the run
// goes on. fixed_lanes changes the plan in place.
ClipPlan lanes_of(const std::string& project) {
  std::string model, error;
  EXPECT_TRUE(rpp2mm(project, model, error, false)) << error;
  ClipPlan plan;
  EXPECT_TRUE(mmclips::read_plan(model, plan, error)) << error;
  fixed_lanes(plan, model);
  return plan;
}

std::vector<std::int32_t> lanes(const ClipPlan& plan) {
  std::vector<std::int32_t> out;
  for (const PlanItem& item : plan.tracks.at(0).items) out.push_back(item.lane);
  return out;
}

// Mask 1 has bit 0 alone set: lane 0 plays, lanes 1 and 2 do not.
const std::string kThreeLanes =
    "    FREEMODE 2\n    LANESOLO 1 0 0 0\n    ITEMLANES 3\n    LANENAME A B \"C c\"\n";

TEST(fixedlanes, lanes_from_ypos) {
  const ClipPlan plan = lanes_of(project_of(
      kThreeLanes, {{"0", "0"}, {"1", "0.333333"}, {"2", "0.666667"}, {"3", "0.5"}, {"4", "0.8333"}}));
  // The lane is YPOS times the lane count, rounded: 0.333333 * 3 = 0.999999 must give 1, where
  // cutting off would give 0. 0.5 gives 1.5 and so 2, 0.8333 gives 2.4999 and so 2. Lane 0 plays,
  // which reads as -1.
  EXPECT_EQ(lanes(plan), (std::vector<std::int32_t>{-1, 1, 2, 2, 2}));
  EXPECT_EQ(plan.tracks[0].lane_names, (std::vector<std::string>{"A", "B", "C c"}));
}

TEST(fixedlanes, the_solo_mask_and_lanes_past_62) {
  // Lanes 0 and 2 play (mask 5); a lane above 62 never does.
  const ClipPlan plan = lanes_of(project_of("    FREEMODE 2\n    LANESOLO 5\n    ITEMLANES 100\n",
                                            {{"0", "0.02"}, {"1", "0.01"}, {"2", "0.63"}}));
  // Of 100 lanes, 0.02 is lane 2, whose bit is set in mask 5; 0.01 is lane 1, whose bit is clear.
  EXPECT_EQ(lanes(plan), (std::vector<std::int32_t>{-1, 1, 63}));
  // A mask too large for 64 bits is none REAPER writes: the track is not read as in lanes, and
  // no integer is made of it.
  const ClipPlan all = lanes_of(project_of("    FREEMODE 2\n    LANESOLO 1e300\n    ITEMLANES 3\n",
                                           {{"0", "0.333333"}}));
  // With a mask of 1 this item would be on silent lane 1.
  EXPECT_EQ(lanes(all), (std::vector<std::int32_t>{-1}));
}

TEST(fixedlanes, no_fixed_lanes_leaves_lanes_and_order) {
  // Each text breaks one condition: FREEMODE is not 2, LANESOLO is absent, ITEMLANES is absent, or
  // ITEMLANES is 0.
  for (const std::string& track_lines :
       {std::string("    FREEMODE 1\n    LANESOLO 1\n    ITEMLANES 3\n"),
        std::string("    FREEMODE 2\n    ITEMLANES 3\n"), std::string("    FREEMODE 2\n    LANESOLO 1\n"),
        std::string("    FREEMODE 2\n    LANESOLO 1\n    ITEMLANES 0\n")}) {
    SCOPED_TRACE(track_lines);
    const ClipPlan plan = lanes_of(project_of(
        track_lines, {{"0", "0.333333", "      CHANMODE 2\n"}, {"1", "0.666667"}}));
    EXPECT_EQ(lanes(plan), (std::vector<std::int32_t>{-1, -1}));
    EXPECT_TRUE(plan.tracks[0].lane_names.empty());
    EXPECT_EQ(plan.tracks[0].items[0].chanmode, "2");  // channel modes are still carried
  }
}

TEST(fixedlanes, midi_items_keep_playing) {
  const ClipPlan plan = lanes_of(project_of(kThreeLanes, {{"0", "0.333333", "", "MIDI"}}));
  // The item sits on silent lane 1, where a WAVE item would read 1.
  EXPECT_EQ(lanes(plan), (std::vector<std::int32_t>{-1}));
}

TEST(fixedlanes, channel_modes_of_the_playing_take) {
  // The first take has mode 3; TAKE SEL marks the second as the playing one, so its mode 4 must
  // win.
  const std::string takes =
      "      CHANMODE 3\n      <SOURCE WAVE\n        FILE \"1.wav\"\n      >\n"
      "      TAKE SEL\n      CHANMODE 4\n";
  const ClipPlan selected = lanes_of(project_of("", {{"0", "", takes}}));
  EXPECT_EQ(selected.tracks[0].items[0].chanmode, "4");
  const ClipPlan first = lanes_of(project_of("", {{"0", "", "      CHANMODE 3\n"}}));
  EXPECT_EQ(first.tracks[0].items[0].chanmode, "3");
}

TEST(fixedlanes, by_lane_key_orders_by_key) {
  EXPECT_TRUE(by_lane_key({1, 9}, {2, 0}));
  // Equal keys do not fall back to the second number, so a stable sort can keep such items in
  // their order.
  EXPECT_FALSE(by_lane_key({2, 0}, {2, 1}));
  EXPECT_FALSE(by_lane_key({3, 0}, {2, 1}));
}

}  // namespace
}  // namespace korrin
