// Item and take facts: the playing take, clip gains in dB and polarity, take envelopes, clip
// colours, stretch lines and the other takes, read from a REAPER project made into a model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "clips/ptx_mmclips.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "clips/ptx_takefacts.h"

namespace korrin {
namespace {

// A project of one track holding the items (each a whole <ITEM block's inner lines).
std::string project_of(const std::vector<std::string>& items, const std::string& track_lines = "") {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                     "  <TRACK\n    NAME t\n" + track_lines;
  for (const std::string& item : items) text += "    <ITEM\n" + item + "    >\n";
  return text + "  >\n>\n";
}

std::string item_lines(const std::string& position, const std::string& extra,
                       const std::string& file = "a.wav") {
  return "      POSITION " + position + "\n      LENGTH 1\n" + extra +
         "      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n";
}

struct Read {
  std::string model;
  ClipPlan plan;
};

Read read(const std::string& project) {
  Read r;
  std::string error;
  EXPECT_TRUE(rpp2mm(project, r.model, error, false)) << error;
  EXPECT_TRUE(mmclips::read_plan(r.model, r.plan, error)) << error;
  return r;
}

// The plan of the project with its take facts merged, colours matched to index 7.
ClipPlan merged(const std::string& project) {
  Read r = read(project);
  apply_take_facts(r.plan, r.model, [](std::int32_t red, std::int32_t green, std::int32_t blue) {
    return ClipColorMatch{7, "exact " + std::to_string(red) + "," + std::to_string(green) + "," +
                                 std::to_string(blue),
                          0.5};
  });
  return r.plan;
}

// A gain the session cannot hold is written at its limit with the item's note: a silent item
// at the lowest clip gain (never at 0 dB, which would play it at full level).
TEST(takefacts, clip_gain_and_polarity) {
  constexpr const char* kSilent =
      "it is silent in the project (a volume of 0): written at a clip gain of -144.0 dB, the "
      "lowest Pro Tools holds";
  struct Case {
    const char* volpan;  // the item's VOLPAN values
    double db;
    bool flipped;
    const char* note;
  };
  const Case cases[] = {
      {"0.5 0 1", -6.0, false, ""},
      {"1 0 0.5", -6.0, false, ""},
      {"2 0 0.5", 0.0, false, ""},
      {"0 0 1", -144.0, false, kSilent},
      {"1 0 0", -144.0, false, kSilent},
      {"100 0 1", 36.0, false,
       "its gain of +40.0 dB goes beyond the highest clip gain Pro Tools holds, +36.0 dB: +4.0 dB "
       "of it NOT written"},
      {"63.1 0 1", 36.0, false, ""},  // +36.00 dB: within the tenth
      {"1e-9 0 1", -144.0, false,
       "its gain of -180.0 dB is below the lowest clip gain Pro Tools holds: written at -144.0 dB"},
      {"1.6e-7 0 1", -135.9, false, ""},
      {"1 0 -1", 0.0, true, ""},
      {"0.5 0 -0.5", -12.0, true, ""},
      {"1 0.25 1.5", 3.5, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volpan);
    const ClipPlan plan =
        merged(project_of({item_lines("0", std::string("      VOLPAN ") + c.volpan + "\n")}));
    ASSERT_EQ(plan.tracks.at(0).items.size(), 1u);
    const PlanItem& item = plan.tracks[0].items[0];
    EXPECT_TRUE(item.has_clip_gain);
    EXPECT_DOUBLE_EQ(item.clip_gain_db, c.db);
    EXPECT_EQ(item.polarity_flipped, c.flipped);
    EXPECT_EQ(item.note, c.note);
  }
  // A take envelope draws the gain into the clip's gain line: no note of a constant gain.
  const PlanItem drawn =
      merged(project_of({item_lines("0", "      VOLPAN 0 0 1\n      <VOLENV\n        PT 0 1 0\n"
                                         "      >\n")}))
          .tracks[0]
          .items[0];
  EXPECT_TRUE(drawn.take_env);
  EXPECT_EQ(drawn.note, "");
  const PlanItem pan = merged(project_of({item_lines("0", "      VOLPAN 1 -0.75 1\n")}))
                           .tracks[0]
                           .items[0];
  EXPECT_DOUBLE_EQ(pan.take_pan, -0.75);
}

TEST(takefacts, a_volume_that_is_no_finite_number_refuses_the_item) {
  const PlanItem item = merged(project_of({item_lines("0", "      VOLPAN 1 0 inf\n")}))
                            .tracks[0]
                            .items[0];
  EXPECT_EQ(item.reason,
            "a volume that is not a finite number (item volume 1, take volume inf)");
  EXPECT_EQ(item.clip_gain_db, 0);
}

TEST(takefacts, the_playing_take_and_the_other_takes) {
  const std::string takes =
      "      NAME first\n      <SOURCE WAVE\n        FILE \"1.wav\"\n      >\n"
      "      TAKE\n      NAME second\n      <SOURCE WAVE\n        FILE \"2.wav\"\n      >\n"
      "      TAKE SEL\n      NAME third\n      SOFFS 0.5\n      PLAYRATE 2 1 0 -1 0 0.0025\n"
      "      <SOURCE WAVE\n        FILE \"3.wav\"\n      >\n";
  const ClipPlan plan = merged(project_of({"      POSITION 0\n      LENGTH 1\n" + takes}));
  const PlanItem& item = plan.tracks[0].items[0];
  EXPECT_EQ(item.name, "third");
  EXPECT_EQ(item.file, "3.wav");
  EXPECT_EQ(item.take_count, 1);
  EXPECT_TRUE(item.soffs_ok);
  EXPECT_EQ(item.soffs_s, 0.5);
  ASSERT_EQ(item.other_takes.size(), 2u);
  EXPECT_EQ(item.other_takes[0].name, "first");
  EXPECT_EQ(item.other_takes[1].file, "2.wav");
  EXPECT_EQ(item.takes.size(), 3u);
  EXPECT_TRUE(item.stretched);
  EXPECT_EQ(item.stretch_lines, "PLAYRATE 2 1 0 -1 0 0.0025|");

  // Without a SEL the first take plays.
  const std::string unselected =
      "      NAME first\n      <SOURCE WAVE\n        FILE \"1.wav\"\n      >\n"
      "      TAKE\n      NAME second\n      <SOURCE WAVE\n        FILE \"2.wav\"\n      >\n";
  const PlanItem first =
      merged(project_of({"      POSITION 0\n      LENGTH 1\n" + unselected})).tracks[0].items[0];
  EXPECT_EQ(first.file, "1.wav");
  ASSERT_EQ(first.other_takes.size(), 1u);
  EXPECT_EQ(first.other_takes[0].name, "second");
}

TEST(takefacts, items_of_one_place_pair_in_order) {
  const ClipPlan plan = merged(project_of({item_lines("2", "      VOLPAN 0.5 0 1\n", "x.wav"),
                                          item_lines("2", "      VOLPAN 2 0 1\n", "y.wav")}));
  ASSERT_EQ(plan.tracks[0].items.size(), 2u);
  EXPECT_DOUBLE_EQ(plan.tracks[0].items[0].clip_gain_db, -6.0);
  EXPECT_DOUBLE_EQ(plan.tracks[0].items[1].clip_gain_db, 6.0);
}

TEST(takefacts, take_envelopes) {
  const std::string env =
      "      <VOLENV\n        VOLTYPE 1\n        PT 1 0.5 0\n        PT 0 1 2\n      >\n";
  const PlanItem one = merged(project_of({item_lines("0", env)})).tracks[0].items[0];
  EXPECT_TRUE(one.take_env);
  EXPECT_TRUE(one.take_env_voltype);
  ASSERT_EQ(one.take_env_points.size(), 2u);
  EXPECT_EQ(one.take_env_points[0].time, 0);  // sorted by time
  EXPECT_EQ(one.take_env_points[0].shape, 2);

  const std::string off =
      "      <VOLENV\n        ACT 0 -1\n        PT 0 1 0\n      >\n";
  EXPECT_FALSE(merged(project_of({item_lines("0", off)})).tracks[0].items[0].take_env);

  // Of an item of two takes the envelope is not written.
  const std::string takes =
      "      <SOURCE WAVE\n        FILE \"1.wav\"\n      >\n      TAKE SEL\n" + env +
      "      <SOURCE WAVE\n        FILE \"2.wav\"\n      >\n";
  EXPECT_FALSE(
      merged(project_of({"      POSITION 0\n      LENGTH 1\n" + takes})).tracks[0].items[0].take_env);

  ::setenv("FALTRIX_TAKEENV", "0", 1);
  EXPECT_FALSE(merged(project_of({item_lines("0", env)})).tracks[0].items[0].take_env);
  ::unsetenv("FALTRIX_TAKEENV");
}

TEST(takefacts, clip_colours) {
  // 0x1000000 | blue 0x30, green 0x20, red 0x10.
  const std::string colour = "      COLOR 19931152 B\n";
  const PlanItem own = merged(project_of({item_lines("0", colour)})).tracks[0].items[0];
  EXPECT_TRUE(own.has_color);
  EXPECT_EQ(own.color_index, 7);
  EXPECT_EQ(own.color_how, "exact 16,32,48");

  // The track's own colour, or no flag bit, gives none.
  EXPECT_FALSE(merged(project_of({item_lines("0", colour)}, "    PEAKCOL 19931152\n"))
                   .tracks[0]
                   .items[0]
                   .has_color);
  EXPECT_FALSE(
      merged(project_of({item_lines("0", "      COLOR 3158032 B\n")})).tracks[0].items[0].has_color);
  ::setenv("FALTRIX_CLIPCOLORS", "track-color", 1);
  EXPECT_FALSE(merged(project_of({item_lines("0", colour)})).tracks[0].items[0].has_color);
  ::unsetenv("FALTRIX_CLIPCOLORS");
  ::setenv("FALTRIX_CLIPCOLOR", "0", 1);
  EXPECT_FALSE(merged(project_of({item_lines("0", colour)})).tracks[0].items[0].has_color);
  ::unsetenv("FALTRIX_CLIPCOLOR");
}

TEST(takefacts, lock_guid_and_take_plugins) {
  const std::string lines =
      "      LOCK 1\n      GUID {AB}\n      ARAMOD 2\n"
      "      <TAKEFX\n        BYPASS 0 0 0\n        <VST \"VST: ReaEQ (Cockos)\" reaeq.dll\n"
      "        >\n      >\n";
  const std::vector<TrackFacts> facts = take_facts(read(project_of({item_lines("0", lines)})).model);
  ASSERT_EQ(facts.size(), 1u);
  ASSERT_EQ(facts[0].size(), 1u);
  EXPECT_TRUE(facts[0][0].locked);
  const PlanTake& take = facts[0][0].takes[0];
  EXPECT_EQ(take.guid, "{AB}");
  EXPECT_EQ(take.aramod, "2");
  ASSERT_EQ(take.take_fx.size(), 1u);
  EXPECT_EQ(take.take_fx[0].plugins, std::vector<std::string>{"VST: ReaEQ (Cockos)"});
  EXPECT_EQ(take.take_fx[0].bypass, (std::vector<std::string>{"0", "0", "0"}));

  const PlanItem item = merged(project_of({item_lines("0", lines)})).tracks[0].items[0];
  EXPECT_TRUE(item.lock);
  EXPECT_EQ(item.guid, "{AB}");
  ASSERT_EQ(item.take_fx.size(), 1u);

  // A lock value of 2 has bit 0 clear; one past 2^64 too, and it never reaches an integer.
  EXPECT_FALSE(take_facts(read(project_of({item_lines("0", "      LOCK 2\n")})).model)[0][0].locked);
  EXPECT_FALSE(take_facts(read(project_of({item_lines("0", "      LOCK 1e300\n")})).model)[0][0]
                   .locked);
}

TEST(takefacts, volume_lines_that_change_nothing) {
  // A VOLPAN after the first TAKE line, and a TAKEVOLPAN of one value, leave the defaults.
  const std::string takes =
      "      <SOURCE WAVE\n        FILE \"1.wav\"\n      >\n      TAKE SEL\n"
      "      VOLPAN 0.5 0 0.5\n      TAKEVOLPAN 0.5\n"
      "      <SOURCE WAVE\n        FILE \"2.wav\"\n      >\n";
  const PlanItem item =
      merged(project_of({"      POSITION 0\n      LENGTH 1\n" + takes})).tracks[0].items[0];
  EXPECT_EQ(item.file, "2.wav");
  EXPECT_EQ(item.clip_gain_db, 0);
  EXPECT_EQ(item.take_pan, 0);
  EXPECT_EQ(item.item_volume, 1);
  // A TAKEVOLPAN of two values sets the later take's pan and volume.
  const std::string set =
      "      <SOURCE WAVE\n        FILE \"1.wav\"\n      >\n      TAKE SEL\n"
      "      TAKEVOLPAN -0.5 0.5\n      <SOURCE WAVE\n        FILE \"2.wav\"\n      >\n";
  const PlanItem later =
      merged(project_of({"      POSITION 0\n      LENGTH 1\n" + set})).tracks[0].items[0];
  EXPECT_EQ(later.take_pan, -0.5);
  EXPECT_DOUBLE_EQ(later.clip_gain_db, -6.0);
}

}  // namespace
}  // namespace korrin
