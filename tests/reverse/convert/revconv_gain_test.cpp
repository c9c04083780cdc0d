// Clip gain, Clip Effects and pitch on the kept clips by name: a clip group's gain added to its
// pieces, the Clip Effects parameters against their defaults (polarity apart, Process Order), and
// pitch shifts.
#include "convert/ptx_revconv_gain.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace korrin {
namespace {

RevClip named(const std::string& name, const std::string& group = "") {
  RevClip c;
  c.name = name;
  c.group_name = group;
  return c;
}

ptxread::GainEntry entry(std::vector<std::pair<uint32_t, double>> points) {
  ptxread::GainEntry e;
  for (const auto& [pos, db] : points) {
    ptxread::GainPoint p;
    p.position = pos;
    p.db = db;
    p.raw_db = static_cast<float>(db);
    e.points.push_back(p);
  }
  return e;
}

TEST(RevGain, ClipGainAndTheGroupsGain) {
  std::map<uint16_t, std::vector<RevClip>> kept;
  kept[1] = {named("a", "G"), named("b", "G"), named("c"), named("d", "Zero"), named("e", "Drawn")};
  RevClipGains gains;
  gains.values = {{"a", -2}, {"G", 3}, {"c", 1.5}, {"Zero", 0}, {"Drawn", -1}};
  gains.lines = {{"c", entry({{0, 1.5}, {100, -3}})}, {"Drawn", entry({{0, -1}, {10, -4}})}};
  gains.envelopes = {{"c", {7, entry({{0, 1.5}, {100, -3}})}}};
  RevCounts counts;
  RevNotes notes;
  revconv::apply_clip_gain(kept, gains, counts, notes);
  const std::vector<RevClip>& k = kept[1];
  EXPECT_EQ(k[0].gain_db, 1);  // +3 dB group, -2 dB clip
  EXPECT_EQ(k[0].has_gain, 1);
  EXPECT_EQ(k[1].gain_db, 3);  // no gain of its own: the group's
  EXPECT_EQ(k[1].has_gain, 1);
  EXPECT_EQ(k[2].gain_db, 1.5);
  EXPECT_EQ(k[2].gain_line.size(), 2u);
  EXPECT_EQ(k[2].gain_entry, 7);
  EXPECT_EQ(k[2].gain_points.size(), 2u);
  EXPECT_EQ(k[3].has_gain, 0);  // a group gain of 0 dB adds nothing
  EXPECT_EQ(k[4].gain_db, -1);
  EXPECT_TRUE(k[4].gain_line.empty());  // the group's line itself is not carried
  // a, c, and b, e through their groups; a, b, e given their group's gain.
  EXPECT_EQ(counts.clip_gain_clips, 4u);
  EXPECT_EQ(counts.group_gain_clips, 3u);
  EXPECT_EQ(counts.drawn_group_gain, 1u);
  EXPECT_EQ(notes.drawn_group_gain_names, (RevTextSet{"Drawn"}));
}

TEST(RevGain, ClipEffectsAgainstTheirDefaults) {
  using Params = std::vector<ClipEffectParam>;
  struct Case {
    const char* name;
    Params params;
    bool effects, active, polarity;
  };
  const std::vector<Case> cases = {
      {"Input Trim 0.50005", {{"Input Trim", 0.50005}}, false, false, false},
      {"Input Trim 0.5002", {{"Input Trim", 0.5002}}, true, true, false},
      {"Phase Switch In/Out 1", {{"Phase Switch In/Out", 1}, {"EQ On/Off", 1}}, true, false, true},
      {"Phase Switch In/Out 0.3", {{"Phase Switch In/Out", 0.3}}, true, false, false},
      {"Process Order 2", {{"Process Order", 2}}, false, true, false},
      {"Process Order 0", {{"Process Order", 0}}, false, false, false},
      {"another name", {{"Something Else", 5}}, false, false, false},
      {"all defaults", {{"Fader Volume", 0.888889}, {"Filter 2 Type", 0.333333}}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<uint16_t, std::vector<RevClip>> kept;
    kept[2] = {named("x"), named("y")};
    RevCounts counts;
    revconv::apply_clip_effects(kept, {{"x", c.params}}, counts);
    const RevClip& x = kept[2][0];
    EXPECT_EQ(x.effects.size(), c.effects ? c.params.size() : 0u);
    EXPECT_EQ(x.active_effects.size(), c.active ? c.params.size() : 0u);
    EXPECT_EQ(x.polarity, c.polarity ? 1 : 0);
    EXPECT_EQ(counts.clip_polarity, c.polarity ? 1u : 0u);
    EXPECT_TRUE(kept[2][1].effects.empty());
  }
}

TEST(RevGain, PitchShiftsByName) {
  std::map<uint16_t, std::vector<RevClip>> kept;
  kept[1] = {named("a"), named("b")};
  kept[4] = {named("a")};
  RevCounts counts;
  revconv::apply_pitch(kept, {{"a", -3.5}}, counts);
  EXPECT_EQ(kept[1][0].pitch, -3.5);
  EXPECT_EQ(kept[1][1].pitch, 0);
  EXPECT_EQ(kept[4][0].pitch, -3.5);
  EXPECT_EQ(counts.clips_pitched, 2u);
}

}  // namespace
}  // namespace korrin
