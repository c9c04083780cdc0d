// Module groupplan: REAPER's track groups planned as Pro Tools mix/edit groups and VCA masters.
//
// REAPER links tracks per kind (volume, mute, solo, pan, VCA, ...), each side leading or
// following, in up to 64 groups; a Pro Tools group links its members both ways for a set of
// attributes (volume, mute, solo, automation mode), and a VCA master is a track of its own
// assigned to one group. plan_groups turns the group facts and the session tracks made so far
// into the VCA masters to make, the groups to write (at most 104), the VCA groups whose lead's
// volume envelope is folded into its followers' own automation instead, and the notes that say
// what is written, what is not, and why. Pure; nothing survives a call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mix/ptx_groupfacts.h"

namespace korrin::mmgroups {

// The most groups a Pro Tools session keeps.
inline constexpr std::size_t kMostGroups = 104;

// A VCA master track to make for a lead that holds nothing else.
struct VcaMasterPlan {
  std::uint64_t track = 0;  // the lead's 1-based project track number
  std::string name;         // the lead's name, which the VCA master takes
  std::string label;        // the lead's label
  std::int32_t level = 0;   // the master's fader, tenths of a dB (-1440 minus infinity)
};

// One Pro Tools group to write.
struct PlannedGroup {
  std::string name;
  std::vector<std::string> members;   // session track names
  std::string attributes;             // letters of "vmsa" in that order
  std::string vca_master;             // the VCA master's name, empty when none
  std::vector<std::uint64_t> tracks;  // project track numbers of the linked set, ascending
};

// A VCA group whose lead's fader and volume envelope go into its followers' automation.
struct VcaAutofold {
  std::uint32_t group = 0;               // 0-based: REAPER group g has index g-1
  std::uint64_t lead = 0;                // 1-based project track number
  std::vector<std::uint64_t> followers;  // ascending
};

// The words of a deferred note on a VCA lead whose fader and envelope the automation element
// writes into its followers' volume automation: the note is dropped where it does.
inline constexpr std::string_view kVcaFoldWords =
    "the converter writes its fader and envelope into its followers' own volume automation";

struct GroupPlan {
  std::vector<VcaMasterPlan> vca_masters;    // ascending lead track number
  std::vector<PlannedGroup> groups;          // planning order, at most kMostGroups
  std::vector<std::string> notes;            // what is written
  std::vector<std::string> unwritten_notes;  // what is not written or not made
  std::vector<std::string> deferred_notes;   // what another rule decides
  // The tracks (and the master) left out of their groups for a value that is not read.
  std::vector<std::string> not_read;
  std::vector<std::string> autofold_followers;
  bool master_follows_vca = false;
  std::string error;  // GroupFacts::error when that is not empty
  std::vector<VcaAutofold> autofolds;
};

// Project track number to the names of the session tracks made for it.
using MadeTracks = std::map<std::uint64_t, std::vector<std::string>>;

// The plan of the facts over the tracks made. Each VCA master planned is added to made_tracks
// under its lead's number, and taken out again when its group is not written.
void plan_groups(const GroupFacts& facts, MadeTracks& made_tracks, GroupPlan& plan);

}  // namespace korrin::mmgroups
