// REAPER's track groups planned as Pro Tools groups and VCA masters: the VCA masters of empty
// leads and their levels, the VCA groups folded into their followers, the linked sets of each
// group with their names and attributes, the 104-group limit, and the master's links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mix/ptx_groupplan.h"

namespace korrin {
namespace {

using mmgroups::GroupFacts;
using mmgroups::GroupPlan;
using mmgroups::MadeTracks;
using mmgroups::TrackGroupFacts;

// Indexes into group_bits, in the order of the values of the GROUP_FLAGS line: kVcaLead 20 is its
// 21st value. Where both are listed, the follow word comes right after its lead word.
constexpr std::size_t kVolLead = 0, kVolFollow = 1, kPanLead = 2, kMuteLead = 4, kMuteFollow = 5,
                      kSoloLead = 6, kSoloFollow = 7, kAutoLead = 12, kAutoFollow = 13,
                      kWidthLead = 16, kVcaLead = 20, kVcaFollow = 21;

// A track of the project at its 1-based number with links (kind, REAPER group from 1).
struct Track {
  std::string name;
  // The kind is an index into group_bits; the group must be 1 to 64, because facts_of shifts by
  // group - 1.
  std::vector<std::pair<std::size_t, int>> links;
  double volume = 1.0;
  bool holds_nothing = false;
  bool envelope = false;
  bool muted = false;
  bool soloed = false;
};

// Builds the facts by hand, so a fault in reading a model cannot show up here. The error, the
// unread texts and the master's links keep their defaults; tests that need them set them
// afterwards.
GroupFacts facts_of(const std::vector<Track>& tracks) {
  GroupFacts facts;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const Track& t = tracks[i];
    TrackGroupFacts f;
    f.name = t.name;
    f.label = "track " + std::to_string(i + 1) + " '" + t.name + "'";
    f.has_group_flags = !t.links.empty();
    for (const auto& [kind, group] : t.links) {
      // The words reach only as far as the highest kind in use: a track linked for volume alone
      // has one or two entries. The planner therefore meets lists shorter than the kind it asks
      // for.
      if (f.group_bits.size() <= kind) f.group_bits.resize(kind + 1, 0);
      f.group_bits[kind] |= 1ull << (group - 1);
    }
    f.volume = t.volume;
    f.vca_lead_holds_nothing = t.holds_nothing;
    f.volume_envelope_active = t.envelope;
    f.muted = t.muted;
    f.soloed = t.soloed;
    facts.tracks.push_back(std::move(f));
  }
  return facts;
}

// made goes in and out: the planner adds the VCA masters it plans and takes out leads it does not
// make. Build it anew with made_of before a plan, or the changes of the last one carry over.
GroupPlan plan_of(const std::vector<Track>& tracks, MadeTracks& made) {
  GroupPlan plan;
  mmgroups::plan_groups(facts_of(tracks), made, plan);
  return plan;
}

// Every track made under its own name, except those listed.
MadeTracks made_of(const std::vector<Track>& tracks, std::vector<std::uint64_t> not_made = {}) {
  // Keys are track numbers from 1, as in the facts' labels. A track that is not made has no entry
  // at all.
  MadeTracks made;
  for (std::size_t i = 0; i < tracks.size(); ++i)
    if (std::find(not_made.begin(), not_made.end(), i + 1) == not_made.end())
      made[i + 1] = {tracks[i].name};
  return made;
}

// The whole note must match, not a part of it, so a change to the planner's wording has to be made
// here too.
bool holds(const std::vector<std::string>& notes, const std::string& text) {
  return std::find(notes.begin(), notes.end(), text) != notes.end();
}

// The VCA master of the lead at that number is neither planned nor among the made tracks.
void expect_vca_not_made(const GroupPlan& plan, MadeTracks& made, std::uint64_t lead,
                         const std::string& label) {
  EXPECT_TRUE(plan.vca_masters.empty());
  // Indexing adds an empty list for a missing number, so this holds whether the planner erased the
  // entry or emptied it. It is also why made is not const.
  EXPECT_TRUE(made[lead].empty());
  EXPECT_TRUE(holds(plan.unwritten_notes,
                    label + ": the VCA lead of a group that is not written: the track is NOT made"));
}

// The fourth value sets holds_nothing, without which the planner refuses the track as a VCA
// master.
Track vca_lead(const char* name, int group, double volume = 1.0) {
  Track t{name, {{kVcaLead, group}}, volume, true};
  return t;
}

TEST(groupplan, a_vca_group_with_an_empty_lead) {
  const std::vector<Track> tracks = {
      {"a", {}},
      vca_lead("Lead", 5, 0.5),
      {"f1", {{kVcaFollow, 5}, {kMuteLead, 5}, {kMuteFollow, 5}}},
      {"f2", {{kVcaFollow, 5}, {kMuteLead, 5}, {kMuteFollow, 5}}},
  };
  // The lead starts out not made: an empty lead becomes a VCA master, and it is the planner that
  // enters it in made.
  MadeTracks made = made_of(tracks, {2});
  GroupPlan plan = plan_of(tracks, made);
  ASSERT_EQ(plan.vca_masters.size(), 1u);
  EXPECT_EQ(plan.vca_masters[0].track, 2u);
  EXPECT_EQ(plan.vca_masters[0].name, "Lead");
  // Levels are tenths of a dB: 20 * log10(0.5) is -6.02, rounded to -60.
  EXPECT_EQ(plan.vca_masters[0].level, -60);
  EXPECT_TRUE(holds(plan.notes,
                    "track 2 'Lead': the VCA lead's fader -6.02 dB is written as "
                    "-6.0 dB (a Pro Tools fader moves in tenths of a dB)"));
  EXPECT_EQ(made[2], (std::vector<std::string>{"Lead"}));
  // The VCA set and the followers' own mute link are the same set: one group.
  ASSERT_EQ(plan.groups.size(), 1u);
  EXPECT_EQ(plan.groups[0].name, "Group 5");
  EXPECT_EQ(plan.groups[0].members, (std::vector<std::string>{"f1", "f2"}));
  // v comes from the VCA set and m from the mute links, which count because each follower both
  // leads and follows them. The note names mute alone and gives the VCA master separately.
  EXPECT_EQ(plan.groups[0].attributes, "vm");
  EXPECT_EQ(plan.groups[0].vca_master, "Lead");
  EXPECT_EQ(plan.groups[0].tracks, (std::vector<std::uint64_t>{3, 4}));
  EXPECT_TRUE(holds(plan.notes,
                    "REAPER track group 5: written as the Pro Tools group 'Group 5' "
                    "over 'f1', 'f2', linking mute, assigned to the VCA master 'Lead' "
                    "(the project's VCA lead, fader -6.0 dB)"));
  EXPECT_TRUE(plan.unwritten_notes.empty());
}

TEST(groupplan, vca_master_levels) {
  struct Case {
    double volume;
    bool muted;
    bool soloed;
    std::int32_t level;
    std::string note;       // in notes
    std::string unwritten;  // in unwritten_notes
  };
  // In range the gain is rounded to a tenth: 4.0 is +12.04 dB, written as 120. 5.0 is +13.98 dB
  // and is held at 120, and a gain of 0 goes to the bottom, -1440, without a note. The muted lead
  // is written at 0 instead of -60, though its rounding note still appears; the soloed one keeps
  // its level and only the solo is reported as not written.
  const std::vector<Case> cases = {
      {4.0, false, false, 120,
       "track 1 'L': the VCA lead's fader +12.04 dB is written as +12.0 dB (a Pro Tools fader "
       "moves in tenths of a dB)",
       ""},
      {5.0, false, false, 120, "",
       "track 1 'L': the VCA lead's fader +13.98 dB: a Pro Tools fader goes from -144 to +12 dB, "
       "written at the nearest"},
      {0.0, false, false, -1440, "", ""},
      {1.0, false, false, 0, "", ""},
      {0.5, true, false, 0,
       "track 1 'L': the VCA lead's fader -6.02 dB is written as -6.0 dB (a Pro Tools fader "
       "moves in tenths of a dB)",
       "track 1 'L': the VCA lead is MUTED: REAPER then plays its followers at their own faders, "
       "without the lead's fader (-6.00 dB), so the VCA master is written at 0 dB and the lead's "
       "fader is NOT written"},
      {0.5, false, true, -60,
       "track 1 'L': the VCA lead's fader -6.02 dB is written as -6.0 dB (a Pro Tools fader "
       "moves in tenths of a dB)",
       "track 1 'L': the VCA lead is SOLOED: in the project that silences every track that is not "
       "soloed itself, its followers too; the VCA master's solo is NOT written, and the session "
       "SOUNDS"},
  };
  for (const Case& c : cases) {
    Track lead = vca_lead("L", 1, c.volume);
    lead.muted = c.muted;
    lead.soloed = c.soloed;
    const std::vector<Track> tracks = {lead, {"f", {{kVcaFollow, 1}}}};
    MadeTracks made = made_of(tracks, {1});
    const GroupPlan plan = plan_of(tracks, made);
    ASSERT_EQ(plan.vca_masters.size(), 1u) << c.volume;
    EXPECT_EQ(plan.vca_masters[0].level, c.level) << c.volume;
    // One note comes with every case here, the one for the written group; a second appears when
    // the fader is rounded. Counting them also catches a note that should not be there.
    EXPECT_EQ(plan.notes.size(), c.note.empty() ? 1u : 2u) << c.volume;
    if (!c.note.empty()) {
      EXPECT_TRUE(holds(plan.notes, c.note)) << c.volume;
    }
    EXPECT_EQ(plan.unwritten_notes.size(), c.unwritten.empty() ? 0u : 1u) << c.volume;
    if (!c.unwritten.empty()) {
      EXPECT_TRUE(holds(plan.unwritten_notes, c.unwritten)) << c.volume;
    }
    ASSERT_EQ(plan.groups.size(), 1u);  // a VCA set of one made follower is written
    EXPECT_EQ(plan.groups[0].members, (std::vector<std::string>{"f"}));
  }
}

TEST(groupplan, vca_groups_that_get_no_master) {
  // Two leads.
  std::vector<Track> tracks = {vca_lead("A", 3, 0.5), vca_lead("B", 3), {"f", {{kVcaFollow, 3}}}};
  MadeTracks made = made_of(tracks, {1, 2});
  GroupPlan plan = plan_of(tracks, made);
  EXPECT_TRUE(plan.vca_masters.empty());
  EXPECT_TRUE(holds(plan.unwritten_notes,
                    "project: REAPER track group 3, a VCA group: NOT written (it has 2 leads "
                    "(tracks 1, 2): a Pro Tools group is assigned to one VCA master). Its "
                    "follower(s), track(s) 3, play WITHOUT the lead's fader in the session "
                    "(-6.02 dB, +0.00 dB in the project)"));
  EXPECT_TRUE(holds(plan.unwritten_notes,
                    "track 1 'A': a VCA lead that holds nothing and leads no "
                    "group that is written: the track is NOT made"));
  EXPECT_TRUE(made[1].empty());

  // A lead whose volume envelope is folded into its followers.
  tracks = {vca_lead("L", 2), {"f1", {{kVcaFollow, 2}}}, {"f2", {{kVcaFollow, 2}}}};
  // An active volume envelope rules out a master: the lead goes to autofolds instead.
  tracks[0].envelope = true;
  made = made_of(tracks, {1});
  plan = plan_of(tracks, made);
  EXPECT_TRUE(plan.vca_masters.empty());
  ASSERT_EQ(plan.autofolds.size(), 1u);
  // The group counts from 0 here, so REAPER group 2 is 1, while lead and followers are track
  // numbers from 1.
  EXPECT_EQ(plan.autofolds[0].group, 1u);
  EXPECT_EQ(plan.autofolds[0].lead, 1u);
  EXPECT_EQ(plan.autofolds[0].followers, (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(plan.autofold_followers, (std::vector<std::string>{"f1", "f2"}));
  ASSERT_EQ(plan.deferred_notes.size(), 1u);
  EXPECT_NE(plan.deferred_notes[0].find(mmgroups::kVcaFoldWords), std::string::npos);
  EXPECT_TRUE(plan.groups.empty());  // no VCA set, and the followers link nothing else
  EXPECT_TRUE(plan.unwritten_notes.empty());

  // A lead with no follower, and a lead that holds items.
  tracks = {vca_lead("L", 4), {"busy", {{kVcaLead, 6}}}, {"f", {{kVcaFollow, 6}}}};
  made = made_of(tracks);
  plan = plan_of(tracks, made);
  EXPECT_TRUE(holds(plan.unwritten_notes,
                    "project: REAPER track group 4, a VCA group: NOT written (it has no "
                    "follower). Its follower(s), track(s) none, play WITHOUT the lead's fader in "
                    "the session (+0.00 dB in the project)"));
  EXPECT_TRUE(holds(plan.unwritten_notes,
                    "project: REAPER track group 6, a VCA group: NOT written (its lead, track 2 "
                    "'busy', holds items, plug-ins, receives or envelopes of its own, or is a "
                    "folder: a Pro Tools VCA master holds none). Its follower(s), track(s) 3, play "
                    "WITHOUT the lead's fader in the session (+0.00 dB in the project)"));
}

TEST(groupplan, linked_sets_of_one_group) {
  // The volume links join a and b, the mute links a, b and c. Different member sets need separate
  // groups, since a group links all its attributes over all its members. c only leads in solo,
  // which joins nobody, and its pan and width links are reported instead of planned.
  const std::vector<Track> tracks = {
      {"a", {{kVolLead, 7}, {kVolFollow, 7}, {kMuteLead, 7}, {kMuteFollow, 7}}},
      {"b", {{kVolLead, 7}, {kVolFollow, 7}, {kMuteLead, 7}, {kMuteFollow, 7}}},
      {"c", {{kMuteLead, 7}, {kMuteFollow, 7}, {kSoloLead, 7}, {kPanLead, 7}, {kWidthLead, 7}}},
  };
  MadeTracks made = made_of(tracks);
  GroupPlan plan = plan_of(tracks, made);
  ASSERT_EQ(plan.groups.size(), 2u);
  EXPECT_EQ(plan.groups[0].name, "Group 7");
  EXPECT_EQ(plan.groups[0].members, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(plan.groups[0].attributes, "v");
  EXPECT_EQ(plan.groups[1].name, "Group 7.2");
  EXPECT_EQ(plan.groups[1].members, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(plan.groups[1].attributes, "m");
  EXPECT_TRUE(holds(plan.notes,
                    "REAPER track group 7: written as the Pro Tools group 'Group 7.2' "
                    "over 'a', 'b', 'c', linking mute"));
  EXPECT_TRUE(holds(plan.unwritten_notes,
                    "project: REAPER track group 7: track(s) 3 only lead or only follow its solo "
                    "link (a Pro Tools group links both ways): not linked for solo in the "
                    "session"));
  EXPECT_TRUE(holds(plan.unwritten_notes,
                    "project: REAPER track group 7 links pan, width: not "
                    "written (only volume, mute, solo and automation mode "
                    "are)"));

  // A set of which one track is made is not written; its position still counts in the names.
  made = made_of(tracks, {2});
  // Without b the volume set is down to a alone and is dropped, while a and c still share mute.
  plan = plan_of(tracks, made);
  EXPECT_TRUE(holds(plan.unwritten_notes,
                    "project: REAPER track group 7: 1 of its tracks are made in the session: the "
                    "group 'Group 7' is not written"));
  ASSERT_EQ(plan.groups.size(), 1u);
  EXPECT_EQ(plan.groups[0].name, "Group 7.2");
  EXPECT_EQ(plan.groups[0].members, (std::vector<std::string>{"a", "c"}));
}

// A track whose links are not read is left out of its groups, named, and so is a VCA lead whose
// value is not read (its VCA master is made of its fader, mute and contents); the others keep
// their groups, and a member's unread value that no group needs costs nothing here. The
// master's unread links are named too.
TEST(groupplan, a_value_not_read_costs_its_track_its_groups) {
  const std::vector<Track> tracks = {
      {"a", {{kVolLead, 7}, {kVolFollow, 7}}},
      {"b", {{kVolLead, 7}, {kVolFollow, 7}}},
      {"c", {{kVolLead, 7}, {kVolFollow, 7}}},
      {"Lead", {{kVcaLead, 2}}, 0.5, true},
      {"f", {{kVcaFollow, 2}}},
  };
  GroupFacts facts = facts_of(tracks);
  // The link words of b are intact, and no group here depends on its mute state.
  facts.tracks[1].unread = "MUTESOLO is not a number: 'nan'";
  MadeTracks made = made_of(tracks);
  GroupPlan plan;
  mmgroups::plan_groups(facts, made, plan);
  EXPECT_TRUE(plan.not_read.empty());
  // Groups come in the order of their REAPER numbers: index 0 is the VCA group 2, index 1 is group
  // 7.
  ASSERT_EQ(plan.groups.size(), 2u);
  EXPECT_EQ(plan.groups[1].members, (std::vector<std::string>{"a", "b", "c"}));

  facts.tracks[1].unread = "GROUP_FLAGS is not a number: 'nan'";
  // An unreadable link line leaves no words behind, so they are cleared by hand to match the text.
  facts.tracks[1].group_bits.clear();
  // made is rebuilt because the last plan may have changed it. plan itself is reused, so
  // plan_groups has to clear what the last call left, or groups and not_read would grow.
  made = made_of(tracks);
  mmgroups::plan_groups(facts, made, plan);
  EXPECT_TRUE(plan.error.empty());
  ASSERT_EQ(plan.groups.size(), 2u);
  EXPECT_EQ(plan.groups[1].name, "Group 7");
  EXPECT_EQ(plan.groups[1].members, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(plan.not_read, std::vector<std::string>{
                               "track 2 'b': GROUP_FLAGS is not a number: 'nan': the track is in "
                               "none of its REAPER track groups here"});
  ASSERT_EQ(plan.vca_masters.size(), 1u);

  // The master's level is made from the lead's fader, so without it there is no master and group 2
  // falls away. Group 7 moves to index 0, and b is still unread from the step before.
  facts.tracks[3].unread = "VOLPAN volume is not a number: 'x'";
  facts.master_unread = "MASTER_GROUP_FLAGS is not a number: 'nan'";
  made = made_of(tracks);
  mmgroups::plan_groups(facts, made, plan);
  EXPECT_TRUE(plan.vca_masters.empty());
  ASSERT_EQ(plan.groups.size(), 1u);
  EXPECT_EQ(plan.groups[0].members, (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(holds(plan.not_read, "track 4 'Lead': VOLPAN volume is not a number: 'x': the track "
                                   "is in none of its REAPER track groups here"));
  EXPECT_TRUE(holds(plan.not_read, "master: MASTER_GROUP_FLAGS is not a number: 'nan': the master "
                                   "is in none of its REAPER track groups here"));
}

TEST(groupplan, pro_tools_keeps_104_groups) {
  // In each of groups 1 to 28, four sets: track 1 with track 2 (volume), 3 (mute), 4 (solo) and
  // 5 (automation mode): 112 sets, of which the first 104 are written. Group 29 is a VCA group
  // whose set comes past them.
  std::vector<Track> tracks = {{"t1", {}}, {"t2", {}}, {"t3", {}}, {"t4", {}}, {"t5", {}}};
  // The order in which the planner takes the sets of a group, which decides the suffixes: volume
  // has none, automation mode gets .4.
  const std::pair<std::size_t, std::size_t> pairs[] = {{kVolLead, kVolFollow},
                                                       {kMuteLead, kMuteFollow},
                                                       {kSoloLead, kSoloFollow},
                                                       {kAutoLead, kAutoFollow}};
  for (int g = 1; g <= 28; ++g)
    for (int k = 0; k < 4; ++k) {
      // Track 1 and track k + 2: each kind pairs it with another track, so the four sets differ
      // and none is merged. k = 2, solo, joins tracks 1 and 4.
      for (const std::size_t t : {std::size_t{0}, std::size_t(k + 1)}) {
        tracks[t].links.push_back({pairs[k].first, g});
        tracks[t].links.push_back({pairs[k].second, g});
      }
    }
  tracks.push_back(vca_lead("Lead", 29));
  tracks[1].links.push_back({kVcaFollow, 29});
  MadeTracks made = made_of(tracks, {6});
  GroupPlan plan = plan_of(tracks, made);
  // Four sets a group fill the 104 places with groups 1 to 26, so the last one in is the fourth of
  // group 26.
  ASSERT_EQ(plan.groups.size(), 104u);
  EXPECT_EQ(plan.groups.back().name, "Group 26.4");
  EXPECT_TRUE(holds(plan.unwritten_notes,
                    "project: REAPER track group 27: Pro Tools keeps 104 groups; 'Group 27' is not "
                    "written"));
  EXPECT_TRUE(holds(plan.unwritten_notes,
                    "project: REAPER track group 28: Pro Tools keeps 104 groups; 'Group 28.4' is "
                    "not written"));
  // The VCA master of a group that is not written is not made.
  EXPECT_TRUE(holds(plan.unwritten_notes,
                    "project: REAPER track group 29: Pro Tools keeps 104 groups; 'Group 29' is not "
                    "written"));
  expect_vca_not_made(plan, made, 6, "track 6 'Lead'");
}

TEST(groupplan, a_vca_master_whose_group_is_not_written) {
  // No follower is made: the group is not written, and the VCA master leaves the made tracks.
  const std::vector<Track> tracks = {vca_lead("Lead", 2), {"f", {{kVcaFollow, 2}}}};
  // Both tracks are left out of made. A VCA set needs one made follower, a linked set two, and
  // here there is none.
  MadeTracks made = made_of(tracks, {1, 2});
  GroupPlan plan = plan_of(tracks, made);
  EXPECT_TRUE(plan.groups.empty());
  EXPECT_TRUE(holds(plan.unwritten_notes,
                    "project: REAPER track group 2: 0 of its tracks are made in the session: the "
                    "group 'Group 2' is not written"));
  expect_vca_not_made(plan, made, 1, "track 1 'Lead'");
}

TEST(groupplan, the_master_and_errors) {
  std::vector<Track> tracks = {vca_lead("Lead", 3), {"f", {{kVcaFollow, 3}}}};
  GroupFacts facts = facts_of(tracks);
  facts.master_group_bits.assign(22, 0);
  facts.master_group_bits[kVolLead] = 1;
  // Bit 2 is group 3, the group of Lead; the volume link above is in group 1.
  facts.master_group_bits[kVcaFollow] = 1u << 2;
  MadeTracks made = made_of(tracks, {1});
  GroupPlan plan;
  mmgroups::plan_groups(facts, made, plan);
  EXPECT_TRUE(plan.master_follows_vca);
  EXPECT_TRUE(holds(plan.deferred_notes,
                    "master: it follows REAPER's VCA group 3 (1 lead(s)): the lead's fader would "
                    "be written into the master fader where it can be: NOT WRITTEN"));
  EXPECT_TRUE(holds(plan.unwritten_notes,
                    "master: the master is in REAPER track group links of volume: a Pro Tools "
                    "master fader joins no group: not written"));
  ASSERT_EQ(plan.groups.size(), 1u);  // the group itself has a follower and is planned
  EXPECT_EQ(plan.groups[0].vca_master, "Lead");

  // Index 22 lies just past kVcaFollow, so the words of this track run to 23 entries. The extra
  // link is reported for the project as a whole, without its track or group.
  tracks[0].links.push_back({22, 1});
  made = made_of(tracks, {1});
  plan = plan_of(tracks, made);
  EXPECT_TRUE(holds(plan.unwritten_notes,
                    "project: track groups: a link of a kind past REAPER's twenty-second (media or "
                    "razor edits, say): not written"));

  // plan still holds the groups and notes of the call before. An error must empty them, or a stale
  // plan would stand beside the error text.
  facts.error = "ISBUS is not a number";
  mmgroups::plan_groups(facts, made, plan);
  EXPECT_EQ(plan.error, "ISBUS is not a number");
  EXPECT_TRUE(plan.groups.empty());
  EXPECT_TRUE(plan.notes.empty());
  EXPECT_TRUE(plan.unwritten_notes.empty());
}

}  // namespace
}  // namespace korrin
