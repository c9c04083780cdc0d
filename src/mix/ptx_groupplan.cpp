// Module groupplan: the master's links, the VCA groups, the VCA masters of empty leads, then
// each REAPER group's linked sets as Pro Tools groups.
#include "mix/ptx_groupplan.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "mix/ptx_panlaw.h"
#include "runtime/ptx_compat.h"

namespace korrin::mmgroups {

namespace {

// Turns the track group links read from a REAPER project into a plan of Pro Tools groups and VCA
// masters, with a note for what is written, deferred or left out. plan_groups first sorts tracks
// into linked ones and empty VCA leads, then decides which lead serves which VCA group, and last
// splits every REAPER group into sets of tracks linked both ways. Tracks are keyed by their
// 1-based number, while groups run from 0 to 63 and are shown one higher. The steps share the plan
// and the made-tracks map: a VCA lead's name must be in that map before the groups are planned,
// and leaves it again if its group falls through.
constexpr std::uint32_t kGroups = 64;

// The attributes a Pro Tools group links, with the kinds of their REAPER links.
struct Attribute {
  // The letter goes into PlannedGroup::attributes; lead and follow are positions in group_bits,
  // and name is the word used in notes.
  char letter;
  std::size_t lead;
  std::size_t follow;
  const char* name;
};
// The order here fixes the order of letters in a group and of names in its note, so volume and
// mute always give "vm", never "mv".
constexpr Attribute kAttributes[] = {{'v', 0, 1, "volume"},
                                     {'m', 4, 5, "mute"},
                                     {'s', 6, 7, "solo"},
                                     {'a', 12, 13, "automation mode"}};

// Links named in notes by their kinds (first .. last).
struct Link {
  std::size_t first;
  std::size_t last;
  const char* name;
};
// Together with kAttributes and the VCA kinds 20 and 21 this covers kinds 0 to 21 without overlap;
// kinds from 22 on get one note in plan_groups. A kind moved into kAttributes must leave this
// table, or it would be both written and reported as not written.
constexpr Link kNeverWritten[] = {{2, 3, "pan"},
                                  {8, 9, "record arm"},
                                  {10, 11, "polarity"},
                                  {14, 14, "volume, reversed"},
                                  {15, 15, "pan, reversed"},
                                  {16, 17, "width"},
                                  {18, 18, "width, reversed"},
                                  {19, 19, "\"do not lead when following\""}};
// VCA follow, kind 21, is absent because plan_master reports it by itself, group by group, as a
// deferred note.
constexpr Link kMasterLinks[] = {
    {0, 1, "volume"},    {2, 3, "pan"}, {4, 5, "mute"}, {6, 7, "solo"}, {12, 13, "automation mode"},
    {20, 20, "VCA lead"}};

// A list shorter than the kind reads as not linked, so short GROUP_FLAGS lines need no padding.
// The group must stay below 64, as a wider shift of a 64-bit value is undefined.
bool bit(const std::vector<std::uint64_t>& bits, std::size_t kind, std::uint32_t group) {
  return bits.size() > kind && ((bits[kind] >> group) & 1u) != 0;
}

std::string join(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) {
    if (!out.empty()) out += ", ";
    out += t;
  }
  return out;
}

using Linked = std::map<std::uint64_t, const TrackGroupFacts*>;

// The numbers come out ascending, because the map is ordered by track number; plan_group's sets
// rely on the same order to compare equal.
std::vector<std::uint64_t> with_bit(const Linked& linked, std::size_t kind, std::uint32_t group) {
  std::vector<std::uint64_t> out;
  for (const auto& [number, facts] : linked)
    if (bit(facts->group_bits, kind, group)) out.push_back(number);
  return out;
}

// The format must hold exactly one %lu, filled with the 1-based group: index 0 is shown as group
// 1.
std::string group_text(const char* fmt, std::uint32_t group) {
  return compat::format(fmt, static_cast<std::uint64_t>(group) + 1);
}

void plan_master(const GroupFacts& facts, const Linked& linked, GroupPlan& plan) {
  const std::vector<std::uint64_t>& bits = facts.master_group_bits;
  for (std::uint32_t i = 0; i < kGroups; ++i) {
    // Each group the master follows gets its own note, while the flag is set once for the whole
    // plan.
    if (!bit(bits, kVcaFollow, i)) continue;
    plan.master_follows_vca = true;
    plan.deferred_notes.push_back(
        group_text("master: it follows REAPER's VCA group %lu", i) + " (" +
        compat::str_u64(with_bit(linked, kVcaLead, i).size()) +
        " lead(s)): the lead's fader would be written into the master fader where it can be: "
        "NOT WRITTEN");
  }
  std::vector<std::string> names;
  for (const Link& link : kMasterLinks) {
    bool any = false;
    for (std::size_t k = link.first; k <= link.last; ++k)
      any = any || (bits.size() > k && bits[k] != 0);
    if (any) names.push_back(link.name);
  }
  if (!names.empty())
    plan.unwritten_notes.push_back("master: the master is in REAPER track group links of " +
                                   join(names) +
                                   ": a Pro Tools master fader joins no group: not written");
}

// The VCA groups: which lead gets a VCA master for which group, and which are folded.
void plan_vca_groups(const GroupFacts& facts, const Linked& linked, const Linked& empty_leads,
                     std::map<std::uint32_t, std::uint64_t>& assigned,
                     std::set<std::uint64_t>& folded, GroupPlan& plan) {
  for (std::uint32_t i = 0; i < kGroups; ++i) {
    const std::vector<std::uint64_t> leads = with_bit(linked, kVcaLead, i);
    const std::vector<std::uint64_t> followers = with_bit(linked, kVcaFollow, i);
    const bool master_follows = bit(facts.master_group_bits, kVcaFollow, i);
    // A group with neither leads nor followers is no VCA group. One with leads but only the master
    // following is skipped too, since plan_master has already noted it.
    if (followers.empty() && (leads.empty() || master_follows)) continue;
    std::string reason;
    // The cases run from the emptiest group on, so leads[0] is read only once exactly one lead is
    // known to exist. The first reason found is the one reported.
    if (leads.empty()) {
      reason = "it has no lead";
    } else if (followers.empty()) {
      reason = "it has no follower";
    } else if (leads.size() >= 2) {
      reason = compat::format("it has %lu leads (tracks ", leads.size()) + compat::join_u64(leads) +
               "): a Pro Tools group is assigned to one VCA master";
    } else {
      const TrackGroupFacts& lead = *linked.at(leads[0]);
      bool earlier = false;
      // Groups are visited in ascending order, so the lowest one keeps the lead: if track 3 leads
      // groups 1 and 2 and has no volume envelope, group 1 is assigned and group 2 gets this
      // reason. Leads with an envelope are never entered in assigned, so they can fold into
      // several groups.
      for (const auto& [group, number] : assigned) earlier = earlier || number == leads[0];
      if (empty_leads.count(leads[0]) == 0) {
        reason = "its lead, " + lead.label +
                 ", holds items, plug-ins, receives or envelopes of its own, or is a folder: a Pro "
                 "Tools VCA master holds none";
      } else if (earlier) {
        reason = "its lead, " + lead.label +
                 ", leads another group too: a Pro Tools VCA master is assigned to one group";
      }
    }
    if (!reason.empty()) {
      std::string note =
          group_text("project: REAPER track group %lu, a VCA group: NOT written (", i) + reason +
          "). Its follower(s), track(s) " +
          (followers.empty() ? std::string("none") : compat::join_u64(followers)) +
          ", play WITHOUT the lead's fader in the session";
      // The faders are quoted because the followers will sound without them; with several leads,
      // each one's is listed.
      if (!leads.empty()) {
        std::vector<std::string> faders;
        for (const std::uint64_t lead : leads) faders.push_back(db_text(linked.at(lead)->volume));
        note += " (" + join(faders) + " in the project)";
      }
      plan.unwritten_notes.push_back(std::move(note));
      continue;
    }
    const TrackGroupFacts& lead = *linked.at(leads[0]);
    // A VCA master is planned only for a lead without an active volume envelope; a lead with one
    // goes to the fold list instead.
    if (!lead.volume_envelope_active) {
      assigned[i] = leads[0];
      continue;
    }
    folded.insert(leads[0]);
    // The group is stored here 0-based, unlike the number in the note below.
    plan.autofolds.push_back({i, leads[0], followers});
    std::vector<std::string> labels;
    for (const std::uint64_t f : followers) {
      plan.autofold_followers.push_back(linked.at(f)->name);
      labels.push_back(linked.at(f)->label);
    }
    plan.deferred_notes.push_back(
        lead.label + ": the VCA lead of REAPER track group " + compat::str_u64(i + 1u) +
        " has a volume envelope: " + std::string(kVcaFoldWords) +
        " where it can, else leaves the group: no VCA master either way; the followers' faders "
        "and automation are NOT WRITTEN for it (" +
        join(labels) + ")");
  }
}

// The VCA master of an assigned empty lead, its level from the lead's fader, mute and solo.
VcaMasterPlan vca_master(std::uint64_t number, const TrackGroupFacts& lead, GroupPlan& plan) {
  // The level starts at the bottom, so a fader of zero or less keeps it without a note.
  VcaMasterPlan master{number, lead.name, lead.label, kLevelMinusInf};
  if (lead.volume > 0) {
    const double exact = 20 * std::log10(lead.volume);
    // Levels are whole tenths of a dB, hence 200 rather than 20 times the logarithm. A gain of 0.5
    // is -6.0206 dB and gives level -60.
    const std::int64_t level = compat::round_half_even_int(200 * std::log10(lead.volume));
    if (level >= kLevelMinusInf && level <= kLevelTop) {
      master.level = static_cast<std::int32_t>(level);
      // The note appears only when rounding moves the fader by more than 0.005 dB: -6.0 against
      // -6.0206 is noted, a gain of 1.0 at exactly 0 dB is not.
      if (std::fabs(static_cast<double>(level) / 10 - exact) > 0.005)
        plan.notes.push_back(lead.label + ": the VCA lead's fader " + db_text(lead.volume) +
                             " is written as " + signed_text(static_cast<double>(level) / 10, 1) +
                             " dB (a Pro Tools fader moves in tenths of a dB)");
    } else {
      plan.unwritten_notes.push_back(lead.label + ": the VCA lead's fader " + db_text(lead.volume) +
                                     ": a Pro Tools fader goes from -144 to +12 dB, written at "
                                     "the nearest");
      // Outside the range the level is held to the nearer end: a gain of 8 is about +18.06 dB,
      // level 181, and lands on the top.
      master.level = level > kLevelTop ? kLevelTop : kLevelMinusInf;
    }
  }
  // This must follow the level's computation, because the note turns that level back into a gain
  // (level -60 gives 10 to the power -0.3, about 0.501) before it is replaced by 0.
  if (lead.muted) {
    plan.unwritten_notes.push_back(
        lead.label +
        ": the VCA lead is MUTED: REAPER then plays its followers at their own faders, without the "
        "lead's fader (" +
        db_text(std::pow(10.0, static_cast<double>(master.level) / 200)) +
        "), so the VCA master is written at 0 dB and the lead's fader is NOT written");
    master.level = 0;
  }
  if (lead.soloed)
    plan.unwritten_notes.push_back(
        lead.label +
        ": the VCA lead is SOLOED: in the project that silences every track that is not soloed "
        "itself, its followers too; the VCA master's solo is NOT written, and the session SOUNDS");
  return master;
}

// A VCA master whose group is not written is not made: out of the plan and of the made tracks.
void drop_vca_master(const std::string& name, std::uint64_t lead, const std::string& label,
                     MadeTracks& made, GroupPlan& plan) {
  // plan_group calls this after plan_groups has entered the master in both places, so both entries
  // are undone together.
  std::erase_if(plan.vca_masters, [&](const VcaMasterPlan& m) { return m.name == name; });
  const auto entry = made.find(lead);
  if (entry != made.end()) {
    std::vector<std::string>& names = entry->second;
    // The search runs from the back because plan_groups appends the VCA master's name last; an
    // equal name that was there earlier stays.
    const auto it = std::find(names.rbegin(), names.rend(), name);
    // The base of a reverse iterator points one past its element, so the iterator is advanced once
    // before conversion to erase the element found. The list may end up empty, which plan_group
    // treats the same as a track that is not made.
    if (it != names.rend()) names.erase(std::next(it).base());
  }
  plan.unwritten_notes.push_back(
      label + ": the VCA lead of a group that is not written: the track is NOT made");
}

std::string letter_names(const std::string& letters) {
  std::vector<std::string> names;
  for (const Attribute& a : kAttributes)
    if (letters.find(a.letter) != std::string::npos) names.push_back(a.name);
  return join(names);
}

// One REAPER group's linked sets as Pro Tools groups.
void plan_group(std::uint32_t i, const Linked& linked,
                const std::map<std::uint32_t, std::uint64_t>& assigned, MadeTracks& made,
                GroupPlan& plan) {
  // A track is a member through a link of any kind, even one that is never written, so that the
  // notes below can name those links.
  std::vector<std::uint64_t> members;
  for (const auto& [number, facts] : linked) {
    bool any = false;
    for (const std::uint64_t entry : facts->group_bits) any = any || ((entry >> i) & 1u) != 0;
    if (any) members.push_back(number);
  }
  if (members.empty()) return;

  // Keyed by the member list, so attributes linking the same tracks share one Pro Tools group. If
  // tracks 2 and 5 lead and follow volume and mute, and tracks 2, 5 and 7 solo, the map holds
  // {2,5} with "vm" and {2,5,7} with "s": two groups.
  std::map<std::vector<std::uint64_t>, std::string> sets;
  for (const Attribute& a : kAttributes) {
    std::vector<std::uint64_t> both;
    std::vector<std::uint64_t> one_way;
    for (const std::uint64_t m : members) {
      const std::vector<std::uint64_t>& bits = linked.at(m)->group_bits;
      const bool lead = bit(bits, a.lead, i);
      const bool follow = bit(bits, a.follow, i);
      if (lead && follow) both.push_back(m);
      // A track with exactly one of the two links goes into the note and not into the set, since a
      // Pro Tools group has no direction.
      if (lead != follow) one_way.push_back(m);
    }
    if (!one_way.empty())
      plan.unwritten_notes.push_back(group_text("project: REAPER track group %lu: track(s) ", i) +
                                     compat::join_u64(one_way) + " only lead or only follow its " +
                                     a.name +
                                     " link (a Pro Tools group links both ways): not "
                                     "linked for " +
                                     a.name + " in the session");
    // A single track linked both ways has no partner, so it makes no set.
    if (both.size() >= 2) sets[both] += a.letter;
  }

  std::vector<std::string> never;
  for (const Link& link : kNeverWritten) {
    bool any = false;
    for (const std::uint64_t m : members)
      for (std::size_t k = link.first; k <= link.last; ++k)
        any = any || bit(linked.at(m)->group_bits, k, i);
    if (any) never.push_back(link.name);
  }
  if (!never.empty())
    plan.unwritten_notes.push_back(
        group_text("project: REAPER track group %lu links ", i) + join(never) +
        ": not written (only volume, mute, solo and automation mode are)");

  std::vector<std::vector<std::uint64_t>> order;
  const auto assignment = assigned.find(i);
  std::vector<std::uint64_t> vca_set;
  if (assignment != assigned.end()) {
    // The lead itself is left out even if it also follows, as it becomes the VCA master and not a
    // member. If no other follower remains, the set is empty and the size check below drops the
    // group with its master.
    for (const std::uint64_t m : members) {
      const std::vector<std::uint64_t>& bits = linked.at(m)->group_bits;
      if (bit(bits, kVcaFollow, i) && !bit(bits, kVcaLead, i)) vca_set.push_back(m);
    }
    // emplace leaves an existing entry alone: if the followers are also linked for solo, their "s"
    // is kept and one group serves both purposes.
    sets.emplace(vca_set, std::string());
    // The VCA set has to come first, because the loop below recognises it by index 0.
    order.push_back(vca_set);
  }
  for (const auto& [set, letters] : sets)
    if (assignment == assigned.end() || set != vca_set) order.push_back(set);

  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::vector<std::uint64_t>& set = order[k];
    // Only the first set can carry the VCA master; the others are plain groups of the same REAPER
    // group.
    const bool with_vca = assignment != assigned.end() && k == 0;
    std::vector<std::string> names;
    std::vector<std::uint64_t> not_made;
    for (const std::uint64_t t : set) {
      const auto entry = made.find(t);
      if (entry == made.end() || entry->second.empty()) {
        not_made.push_back(t);
        continue;
      }
      // One REAPER track may be made as several session tracks, and all of them join. The size
      // check below therefore counts session tracks, not REAPER tracks.
      names.insert(names.end(), entry->second.begin(), entry->second.end());
    }
    // The suffix is the set's position, not a count of groups written: for REAPER group 3 the
    // second set is "Group 3.2" even when the first was dropped.
    const std::string name =
        k == 0 ? group_text("Group %lu", i)
               : compat::format("Group %lu.%lu", static_cast<std::uint64_t>(i) + 1,
                                static_cast<std::uint64_t>(k) + 1);
    if (!not_made.empty())
      plan.unwritten_notes.push_back(
          group_text("project: REAPER track group %lu: its track(s) ", i) +
          compat::join_u64(not_made) +
          " are not made in the session, so they are not in the group " +
          compat::repr_os_str(name));
    const TrackGroupFacts* lead = with_vca ? linked.at(assignment->second) : nullptr;
    // With a VCA master one member is enough, since the master has something to control; a plain
    // group needs two.
    const std::size_t least = with_vca ? 1 : 2;
    if (names.size() < least) {
      plan.unwritten_notes.push_back(
          compat::format("project: REAPER track group %lu: %lu of its tracks are made in the "
                         "session: the group ",
                         static_cast<std::uint64_t>(i) + 1, names.size()) +
          compat::repr_os_str(name) + " is not written");
      if (lead != nullptr) drop_vca_master(lead->name, assignment->second, lead->label, made, plan);
      continue;
    }
    // The limit counts groups over the whole plan, so the lower REAPER groups, planned first, take
    // the places.
    if (plan.groups.size() >= kMostGroups) {
      plan.unwritten_notes.push_back(
          group_text("project: REAPER track group %lu: Pro Tools keeps 104 groups; ", i) +
          compat::repr_os_str(name) + " is not written");
      // A VCA master stands for its group alone: without the group it is not made either.
      if (lead != nullptr) drop_vca_master(lead->name, assignment->second, lead->label, made, plan);
      continue;
    }
    // Every set in the order is a key of the map, so this lookup adds nothing. The letters are
    // empty for a VCA set with no other two-way link.
    const std::string& letters = sets[set];
    PlannedGroup group;
    group.name = name;
    group.members = names;
    // A group with a VCA master always gets volume and mute, even without such links between its
    // members; the note below names only the links the project itself had.
    for (const Attribute& a : kAttributes)
      if (letters.find(a.letter) != std::string::npos ||
          (with_vca && (a.letter == 'v' || a.letter == 'm')))
        group.attributes += a.letter;
    group.vca_master = lead != nullptr ? lead->name : std::string();
    // These are the REAPER track numbers of the whole set, including tracks not made in the
    // session.
    group.tracks = set;
    std::vector<std::string> quoted;
    for (const std::string& n : names) quoted.push_back(compat::repr_os_str(n));
    std::string note = group_text("REAPER track group %lu: written as the Pro Tools group ", i) +
                       compat::repr_os_str(name) + " over " + join(quoted);
    if (!letters.empty()) note += ", linking " + letter_names(letters);
    if (lead != nullptr) {
      std::int32_t level = 0;
      for (const VcaMasterPlan& m : plan.vca_masters)
        if (m.name == lead->name) {
          level = m.level;
          break;
        }
      note += ", assigned to the VCA master " + compat::repr_os_str(lead->name) +
              " (the project's VCA lead, fader " + signed_text(static_cast<double>(level) / 10, 1) +
              " dB)";
    }
    plan.notes.push_back(std::move(note));
    plan.groups.push_back(std::move(group));
  }
}

}  // namespace

// The caller passes made_tracks already holding the session names of each REAPER track by 1-based
// number; it is changed in place, gaining the VCA masters that are kept. The plan is reset first,
// and on an error in the facts it carries only that error.
void plan_groups(const GroupFacts& facts, MadeTracks& made_tracks, GroupPlan& plan) {
  plan = GroupPlan();
  if (!facts.error.empty()) {
    plan.error = facts.error;
    return;
  }
  // Both maps point into facts.tracks, so they are valid only as long as the facts stay unchanged.
  Linked linked;
  Linked empty_leads;
  for (std::size_t p = 0; p < facts.tracks.size(); ++p) {
    const TrackGroupFacts& t = facts.tracks[p];
    // A value of the track that is not read costs the track its groups when the groups need
    // it: its links, or, for a VCA lead, the fader, mute and contents its VCA master is made
    // of. The element that writes any other value names it.
    const bool leads_vca = t.group_bits.size() > kVcaLead && t.group_bits[kVcaLead] != 0;
    // An unread value does not cost a track its groups if its links were read and it leads no VCA
    // group. A track that is skipped enters neither map, so a VCA group it led is then seen as
    // having no lead.
    if (t.has_group_flags && !t.unread.empty() && (t.group_bits.empty() || leads_vca)) {
      plan.not_read.push_back(t.label + ": " + t.unread +
                              ": the track is in none of its REAPER track groups here");
      continue;
    }
    if (t.has_group_flags) linked.emplace(p + 1, &t);
    if (t.vca_lead_holds_nothing) empty_leads.emplace(p + 1, &t);
  }
  if (!facts.master_unread.empty())
    plan.not_read.push_back("master: " + facts.master_unread +
                            ": the master is in none of its REAPER track groups here");
  // This runs before the return below, so the master's links are noted even when no track is
  // linked.
  if (!facts.master_group_bits.empty()) plan_master(facts, linked, plan);
  if (linked.empty()) return;
  for (const auto& [number, t] : linked) {
    // The minimum keeps the start within the list when it has fewer than 22 entries; the range is
    // then empty.
    const bool later = std::any_of(
        t->group_bits.begin() +
            static_cast<std::ptrdiff_t>(std::min(t->group_bits.size(), kFirstLaterKind)),
        t->group_bits.end(), [](std::uint64_t v) { return v != 0; });
    if (later) {
      plan.unwritten_notes.push_back(
          "project: track groups: a link of a kind past REAPER's twenty-second (media or razor "
          "edits, say): not written");
      break;
    }
  }

  std::map<std::uint32_t, std::uint64_t> assigned;
  std::set<std::uint64_t> folded;
  // Assignment has to be complete before the loop below, which makes a master only for assigned
  // leads. Each assigned lead is in empty_leads, so every assigned group finds its master in the
  // plan.
  plan_vca_groups(facts, linked, empty_leads, assigned, folded, plan);

  for (const auto& [number, lead] : empty_leads) {
    // A folded lead already has its deferred note and gets no VCA master.
    if (folded.count(number) != 0) continue;
    // A structured binding cannot be captured by clang 14, so the lambda takes a copy.
    const std::uint64_t lead_number = number;
    const bool is_assigned = std::any_of(assigned.begin(), assigned.end(),
                                         [&](const auto& a) { return a.second == lead_number; });
    if (is_assigned) {
      plan.vca_masters.push_back(vca_master(number, *lead, plan));
      // The name is added before plan_group runs, so the lead can also be a member of its ordinary
      // linked groups.
      made_tracks[number].push_back(lead->name);
      continue;
    }
    plan.unwritten_notes.push_back(lead->label + ": a VCA lead that holds nothing" +
                                   (lead->volume_envelope_active ? " but a volume envelope" : "") +
                                   " and leads no group that is written: the track is NOT made");
  }

  // Groups are planned in ascending order, so a master dropped in one group counts as not made in
  // those after it.
  for (std::uint32_t i = 0; i < kGroups; ++i) plan_group(i, linked, assigned, made_tracks, plan);
}

}  // namespace korrin::mmgroups
