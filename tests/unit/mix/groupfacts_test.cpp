// What the group planning reads of each track and of the master: the link words of GROUP_FLAGS
// and GROUP_FLAGS_HIGH, the fader, solo and mute, and whether a VCA lead holds nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mix/ptx_groupfacts.h"
#include "support/project_models.h"

namespace korrin {
namespace {

using mmgroups::GroupFacts;

std::string track(const std::string& name, const std::string& lines) {
  return testing::track_text(name, lines);
}

// Two kinds of failure are kept apart: a project that cannot be read at all fails here through the
// return value, while facts.error is left for the caller to check.
GroupFacts facts_of(const std::string& tracks) {
  GroupFacts facts;
  std::string error;
  // EXPECT, since an ASSERT returns without a value and does not compile in a function that
  // returns one. After a failed read the facts still reach the caller, so check the track count
  // before indexing.
  EXPECT_TRUE(mmgroups::track_group_facts(testing::model_of_tracks(tracks), facts, error)) << error;
  return facts;
}

TEST(groupfacts, link_words_from_the_low_and_high_lines) {
  // 23 low values and 2 high ones: 23 entries, the first two with the high values above bit 32.
  std::string low = "    GROUP_FLAGS";
  // Entry k gets the value k + 1, so a shifted or dropped position shows: entry 22 must be 23.
  for (int k = 0; k < 23; ++k) low += " " + std::to_string(k + 1);
  // One track for each case: both lines, the high line alone, neither line, and a low value with
  // the sign bit set.
  const GroupFacts facts = facts_of(track("a", low + "\n    GROUP_FLAGS_HIGH 3 4\n") +
                                    track("b", "    GROUP_FLAGS_HIGH 1\n") + track("c", "") +
                                    track("d", "    GROUP_FLAGS -2147483648\n"));
  ASSERT_TRUE(facts.error.empty()) << facts.error;
  ASSERT_EQ(facts.tracks.size(), 4u);
  const std::vector<std::uint64_t>& a = facts.tracks[0].group_bits;
  ASSERT_EQ(a.size(), 23u);
  EXPECT_EQ(a[0], (3ull << 32) | 1);
  EXPECT_EQ(a[1], (4ull << 32) | 2);
  // The high line has only two values; from the third entry on the upper word is 0.
  EXPECT_EQ(a[22], 23u);
  EXPECT_TRUE(facts.tracks[0].has_group_flags);
  // A missing low line counts as zeros: the high line alone makes one entry and sets
  // has_group_flags.
  EXPECT_EQ(facts.tracks[1].group_bits, (std::vector<std::uint64_t>{1ull << 32}));
  EXPECT_TRUE(facts.tracks[1].has_group_flags);
  EXPECT_FALSE(facts.tracks[2].has_group_flags);
  EXPECT_TRUE(facts.tracks[2].group_bits.empty());
  EXPECT_EQ(facts.tracks[2].label, "track 3 'c'");
  // Group 32 alone.
  EXPECT_EQ(facts.tracks[3].group_bits, (std::vector<std::uint64_t>{0x80000000u}));
  EXPECT_TRUE(facts.master_group_bits.empty());
}

TEST(groupfacts, a_negative_low_value_stays_in_the_low_groups) {
  // REAPER writes group 32 alone as -2147483648: the sign must not put the track in 33 to 64.
  std::vector<std::uint64_t> bits;
  std::string bad;
  // -1 must become 32 set bits and no more, and 1.9 is cut to 1.
  const std::vector<std::string> low{"-2147483648", "-1", "1.9"};
  const std::vector<std::string> high{"-1"};
  ASSERT_TRUE(mmgroups::parse_number_tokens(&low, nullptr, bits, bad));
  EXPECT_EQ(bits, (std::vector<std::uint64_t>{0x80000000u, 0xffffffffu, 1u}));
  ASSERT_TRUE(mmgroups::parse_number_tokens(&low, &high, bits, bad));
  // Sign bits stay in their own word: high -1 fills bits 32 to 63, low -2147483648 sets bit 31.
  // The second low value has no high partner and keeps an empty upper word.
  EXPECT_EQ(bits[0], 0xffffffff80000000u);
  EXPECT_EQ(bits[1], 0xffffffffu);
  const std::vector<std::string> nan{"1", "nan"};
  // The good 1 comes before the bad token, so a parser that stored values as it went would leave
  // 0x180000000 in bits[0]. The output may change only once every token has been read.
  EXPECT_FALSE(mmgroups::parse_number_tokens(&low, &nan, bits, bad));
  EXPECT_EQ(bad, "nan");
  EXPECT_EQ(bits[0], 0xffffffff80000000u);  // left as it was
}

TEST(groupfacts, fader_solo_and_mute) {
  // Track b has no VOLPAN line and must get a volume of 1. A solo value of 2 counts as soloed, as
  // 1 does.
  const GroupFacts facts =
      facts_of(track("a", "    VOLPAN 0.5 0 -1 -1 1\n    MUTESOLO 1 2 0\n") +
               track("b", "    MUTESOLO 0 0 0\n") + track("c", "    MUTESOLO 0.7 1\n"));
  ASSERT_EQ(facts.tracks.size(), 3u);
  EXPECT_DOUBLE_EQ(facts.tracks[0].volume, 0.5);
  EXPECT_TRUE(facts.tracks[0].muted);
  EXPECT_TRUE(facts.tracks[0].soloed);
  EXPECT_DOUBLE_EQ(facts.tracks[1].volume, 1.0);
  EXPECT_FALSE(facts.tracks[1].muted);
  EXPECT_FALSE(facts.tracks[1].soloed);
  EXPECT_FALSE(facts.tracks[2].muted);  // 0.7 truncates to 0
  EXPECT_TRUE(facts.tracks[2].soloed);
}

TEST(groupfacts, what_a_vca_lead_may_hold) {
  // Twenty zeros and a 1: the value at index 20 is the VCA lead word, here for group 1.
  const std::string vca = "    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n";
  const std::string env = [](const char* name, const char* act, const char* extra) {
    return std::string("    <") + name + "\n      ACT " + act + " -1\n" + extra +
           "      PT 0 1 0\n    >\n";
  }("VOLENV2", "1", "");
  const auto block = [](const char* name, const char* act) {
    return std::string("    <") + name + "\n      ACT " + act + " -1\n      PT 0 0.5 0\n    >\n";
  };
  struct Case {
    const char* what;
    std::string lines;
    // These two are separate answers: an active volume envelope leaves the lead empty but is
    // reported, because the planner folds such a lead into its followers instead of making a
    // master.
    bool holds_nothing;
    bool volume_active;
  };
  // Points decide for a pan envelope, not its ACT switch: inactive with a point counts as
  // contents, active without points does not. A width envelope counts in pan mode 6 but not in 5.
  // The last case is an empty track that leads no VCA group, and its answer is false as well.
  const std::vector<Case> cases = {
      {"bare", vca, true, false},
      {"active volume envelope", vca + env, true, true},
      {"inactive pan envelope with points", vca + block("PANENV2", "0"), false, false},
      {"active pan envelope", vca + block("PANENV2", "1"), false, false},
      {"active mute envelope", vca + block("MUTEENV", "1"), false, false},
      {"width in pan mode 5", vca + "    PANMODE 5\n" + block("WIDTHENV2", "1"), true, false},
      {"width in pan mode 6", vca + "    PANMODE 6\n" + block("WIDTHENV2", "1"), false, false},
      {"envelope without points", vca + "    <PANENV2\n      ACT 1 -1\n    >\n", true, false},
      {"a receive", vca + "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n", false, false},
      {"a plug-in", vca + "    <FXCHAIN\n      <VST \"VST: ReaEQ\" reaeq.so 0\n      >\n    >\n",
       false, false},
      {"no VCA lead link", "    GROUP_FLAGS 1\n", false, false},
  };
  for (const Case& c : cases) {
    const GroupFacts facts = facts_of(track("lead", c.lines));
    ASSERT_TRUE(facts.error.empty()) << c.what << ": " << facts.error;
    ASSERT_EQ(facts.tracks.size(), 1u) << c.what;
    EXPECT_EQ(facts.tracks[0].vca_lead_holds_nothing, c.holds_nothing) << c.what;
    EXPECT_EQ(facts.tracks[0].volume_envelope_active, c.volume_active) << c.what;
  }
}

TEST(groupfacts, folders_and_items) {
  const std::string vca = "    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n";
  // A folder with a track inside holds it; a folder that ends the project holds nothing.
  GroupFacts facts =
      facts_of(track("f", vca + "    ISBUS 1 1\n") + track("in", "    ISBUS 2 -1\n") +
               track("last", vca + "    ISBUS 1 1\n"));
  ASSERT_EQ(facts.tracks.size(), 3u);
  EXPECT_FALSE(facts.tracks[0].vca_lead_holds_nothing);
  EXPECT_TRUE(facts.tracks[2].vca_lead_holds_nothing);
  facts = facts_of(track("i", vca + "    <ITEM\n      POSITION 0\n      LENGTH 1\n    >\n"));
  EXPECT_FALSE(facts.tracks[0].vca_lead_holds_nothing);
}

// A value that is not a number costs that value: it keeps its default and is named in its
// track's unread text (the first of the track's); the other tracks, and the other values of the
// track, are read as ever.
TEST(groupfacts, values_that_are_not_numbers) {
  const std::string linked = "    GROUP_FLAGS 1\n";
  const struct {
    std::string lines;  // of track 'a', between linked tracks 'x' and 'y'
    // The last case has two bad values with MUTESOLO written first, yet VOLPAN is named: which one
    // is first follows the order of reading, not that of the lines.
    std::string unread;
  } cases[] = {
      {"    GROUP_FLAGS 1 nan\n", "GROUP_FLAGS is not a number: 'nan'"},
      {"    GROUP_FLAGS_HIGH inf\n", "GROUP_FLAGS is not a number: 'inf'"},
      {linked + "    VOLPAN x 0\n", "VOLPAN volume is not a number: 'x'"},
      {linked + "    MUTESOLO nan 0\n", "MUTESOLO is not a number: 'nan'"},
      {linked + "    ISBUS x 1\n", "ISBUS is not a number"},
      {linked + "    <VOLENV2\n      ACT on\n      PT 0 1\n    >\n", "ACT is not a number: 'on'"},
      {linked + "    MUTESOLO nan 0\n    VOLPAN x 0\n", "VOLPAN volume is not a number: 'x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unread);
    // Both neighbours are readable, and x differs from the defaults (0.5, muted), so a bad value
    // in a that reset x would show.
    const GroupFacts facts = facts_of(track("x", linked + "    VOLPAN 0.5 0\n    MUTESOLO 1 0\n") +
                                      track("a", c.lines) + track("y", linked + "    ISBUS 1 1\n"));
    EXPECT_TRUE(facts.error.empty());
    ASSERT_EQ(facts.tracks.size(), 3u);
    EXPECT_EQ(facts.tracks[1].unread, c.unread);
    // The link line was there, even in the cases where its values could not be read.
    EXPECT_TRUE(facts.tracks[1].has_group_flags);
    EXPECT_DOUBLE_EQ(facts.tracks[1].volume, 1.0);
    EXPECT_FALSE(facts.tracks[1].muted);
    EXPECT_TRUE(facts.tracks[0].unread.empty());
    EXPECT_TRUE(facts.tracks[2].unread.empty());
    EXPECT_DOUBLE_EQ(facts.tracks[0].volume, 0.5);
    EXPECT_TRUE(facts.tracks[0].muted);
    EXPECT_EQ(facts.tracks[0].group_bits, std::vector<std::uint64_t>{1});
  }
  // The master's links.
  const GroupFacts master = facts_of("  MASTER_GROUP_FLAGS 1 nan\n" + track("a", linked));
  EXPECT_EQ(master.master_unread, "MASTER_GROUP_FLAGS is not a number: 'nan'");
  // The 1 before nan is dropped with it: a link line is taken whole or not at all.
  EXPECT_TRUE(master.master_group_bits.empty());
  ASSERT_EQ(master.tracks.size(), 1u);
  EXPECT_TRUE(master.tracks[0].unread.empty());
}

TEST(groupfacts, master_links_and_the_cache) {
  const std::string model = testing::model_of_tracks(
      "  MASTER_GROUP_FLAGS 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 4\n"
      "  MASTER_GROUP_FLAGS_HIGH 2\n");
  GroupFacts facts;
  std::string error;
  ASSERT_TRUE(mmgroups::track_group_facts_cached(model, facts, error)) << error;
  EXPECT_TRUE(facts.tracks.empty());
  ASSERT_EQ(facts.master_group_bits.size(), 22u);
  // High 2 is bit 33, so the master leads volume in groups 1 and 34; the 4 at index 21 makes it a
  // VCA follower in group 3.
  EXPECT_EQ(facts.master_group_bits[0], (2ull << 32) | 1);
  EXPECT_EQ(facts.master_group_bits[21], 4u);
  GroupFacts again;
  ASSERT_TRUE(mmgroups::track_group_facts_cached(model, again, error));
  EXPECT_EQ(again.master_group_bits, facts.master_group_bits);
  // A model that does not render fails and leaves the cached entry in place.
  EXPECT_FALSE(mmgroups::track_group_facts_cached("not a model", again, error));
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(mmgroups::track_group_facts_cached(model, again, error));
  EXPECT_EQ(again.master_group_bits, facts.master_group_bits);
}

}  // namespace
}  // namespace korrin
