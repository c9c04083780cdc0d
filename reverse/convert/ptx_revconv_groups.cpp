// Module revconv (groups).
#include "convert/ptx_revconv_groups.h"

#include <cstdio>
#include <set>
#include <utility>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_state.h"
#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_ptxread_strips.h"
#include "decode/ptx_ptxread_tracks.h"

namespace korrin::revconv {

namespace {

constexpr const char* kAllTracks = "<ALL>";
// Also the number of bits in a group mask: `1u << g` is valid only for g from 0 to 31, which
// `number_left` ensures before each shift.
constexpr std::uint32_t kGroupNumbers = 32;
constexpr std::int32_t kColourTable[16] = {93, 87, 75, 57, 90, 84, 73, 78, 94, 81, 51, 65, 54, 69, 60, 66};

// Track-type colours.
constexpr std::int32_t kAudioColour = 86;
constexpr std::int32_t kAudioInFolderColour = 94;  // an audio row inside a 0x261C block
constexpr std::int32_t kMasterColour = 80;
constexpr std::int32_t kVcaColour = 95;
constexpr std::int32_t kMidiColour = 75;
constexpr std::int32_t kInstrumentColour = 59;
constexpr std::int32_t kVideoTypeColour = 91;
constexpr std::int32_t kVideoRowColour = 27;  // video rows under the track-number schemes

constexpr std::uint16_t kOutputBlock = 0x2036;  // a MIDI row's output, naming a 0x2004 entry

// Colour coding modes.
constexpr std::int32_t kByChannels = 1;
constexpr std::int32_t kByDevices = 2;
constexpr std::int32_t kByGroups = 3;
constexpr std::int32_t kByType = 4;

using GroupKey = std::pair<std::string, std::vector<std::uint32_t>>;

// False for missing rows or an index past their end, so callers can pass any member number.
bool is_row(const std::vector<ptxread::StripRow>* rows, size_t m, std::uint32_t kind) {
  return rows != nullptr && m < rows->size() && (*rows)[m].kind == kind;
}

// The colour that stands in a mode-1/2 MIDI row's output, or 0 with its counter raised. The
// search of the row's bytes spends the budget shared by all rows: rows nested inside each other
// cost no more than a fixed multiple of the session's size.
std::int32_t midi_output_colour(const RevGroupInputs& in, const ptxread::StripRow& row, std::int32_t mode,
                                ptxread::WorkBudget& budget, RevCounts& counts) {
  const std::uint8_t* b = in.bytes;
  const std::uint64_t n = in.length;
  const std::uint64_t end = b == nullptr ? 0 : std::min<std::uint64_t>(row.end, n);
  // The session length stands for "not found", as no block can start there. The search also stops
  // when the budget is spent, and the row then counts as one without an output.
  std::uint64_t found = n;
  for (std::uint64_t p = row.start; b != nullptr && p < end && budget.spend(); ++p) {
    if (ptxread::full_header(b, n, p, end, kOutputBlock)) {
      found = p;
      break;
    }
  }
  if (found < n && ptxread::size_of(b, n, found) >= 16 && in.entries != nullptr) {
    // The entry number counts from 1. Zero or a number past the list falls through to the
    // no-output count below.
    const std::uint32_t k = ptxread::u32_at(b, n, found + 21);
    if (k >= 1 && k <= in.entries->size()) {
      const ptxread::Entry2004& e = (*in.entries)[k - 1];
      if (e.number >= 1) {
        // Numbers count from 1 and start again after 26, then the low four bits pick the colour.
        // Number 18 gives 17, then 1, so 87; number 28 gives 27, then 1, so 87 as well.
        if (mode == kByChannels) return kColourTable[((e.number - 1) % 26) & 15];
        if (e.has_id) {
          counts.instrument_feed_tracks += 1;
          return 0;
        }
        return kColourTable[static_cast<std::uint32_t>(e.value) & 0xFF & 15];
      }
    }
  }
  counts.midi_no_output_tracks += 1;
  return 0;
}

// Whether a REAPER group number is left for the next group; the groups past the 32nd are counted.
bool number_left(std::uint32_t used, RevCounts& counts) {
  // Callers go on to the next group on false instead of stopping, so each further group that asks
  // for a number is counted.
  if (used < kGroupNumbers) return true;
  counts.groups_past_32 += 1;
  return false;
}

// The second name is tried only when the first has no entry at all; the masks of the two names are
// not combined. 0 means no group.
std::uint32_t mask_of(const RevGroupMasks& masks, const std::string& name, const std::string& other) {
  auto it = masks.find(name);
  if (it == masks.end() && !other.empty()) it = masks.find(other);
  return it == masks.end() ? 0 : it->second;
}

}  // namespace

std::int32_t coding_colour(std::uint32_t index) { return kColourTable[index & 15]; }

// Keeps a group only if the same name and member list occur at least twice in the records, and
// then only its first record, in session order. A group met once is just noted by name. The
// all-tracks record is never kept; its largest member count serves as the session's strip count.
void keep_groups(const std::vector<ptxread::GroupRecord>& records, size_t track_count, RevGroups& groups,
                 RevCounts& counts, RevNotes& notes) {
  // How often each (name, members) is met, then one pass in order.
  std::map<GroupKey, size_t> met;
  for (const ptxread::GroupRecord& g : records)
    if (g.name != kAllTracks) ++met[GroupKey(g.name, g.members)];
  std::set<GroupKey> kept;
  for (const ptxread::GroupRecord& g : records) {
    if (g.name == kAllTracks) {
      const auto members = static_cast<std::int32_t>(std::min<size_t>(g.members.size(), INT32_MAX));
      if (members > groups.all_tracks_strips) groups.all_tracks_strips = members;
      continue;
    }
    GroupKey key(g.name, g.members);
    if (kept.count(key) != 0) continue;
    if (met[key] >= 2) {
      groups.kept.push_back(g);
      kept.insert(std::move(key));
    } else {
      notes.group_records_ignored.insert(g.name);
    }
  }
  // Members are indexes into the track names, so they can be used only if both counts agree. With
  // 12 strips against 10 names the flag becomes 1, or 2 if no group was kept, and `assign_groups`
  // then gives out no numbers.
  if (groups.all_tracks_strips >= 0 && static_cast<size_t>(groups.all_tracks_strips) != track_count) {
    counts.session_strip_count = static_cast<std::uint32_t>(groups.all_tracks_strips);
    notes.group_members_unread = groups.kept.empty() ? 2 : 1;
  }
  groups.reaper_numbers.assign(groups.kept.size(), 0);
}

// Turns the kept groups into REAPER group bits, stored by track name. `g` is the next free bit and
// the group's REAPER number is g + 1, so the first group gets mask 1 and number 1. Groups without
// a VCA strip link their members directly; the others tie a lead to its followers.
void assign_groups(const RevGroupInputs& in, RevGroups& groups, RevCounts& counts, RevNotes& notes) {
  static const std::vector<std::string> kNoNames;
  const std::vector<std::string>& names = in.names != nullptr ? *in.names : kNoNames;
  std::uint32_t g = 0;
  groups.reaper_numbers.resize(groups.kept.size(), 0);
  for (size_t i = 0; notes.group_members_unread == 0 && i < groups.kept.size(); ++i) {
    const ptxread::GroupRecord& group = groups.kept[i];
    if (group.vca_strip < 0) {
      if (group.type == 0) {
        notes.edit_groups.insert(group.name);
        continue;
      }
      if (group.type != 1 && group.type != 2) {
        notes.odd_group_types.insert(group.name);
        continue;
      }
      // The number is taken before the members are looked at, so a plain group uses one up even if
      // none of its members gets a bit.
      if (!number_left(g, counts)) continue;
      const std::uint32_t mask = 1u << g;
      ++g;
      groups.reaper_numbers[i] = static_cast<std::int32_t>(g);
      // A group without stored attributes links through the first mask only.
      bool a = true, b = false, c = false, d = false;
      if (group.has_attributes) {
        const auto& at = group.attributes;
        a = at[0] != 0;
        b = at[1] != 0;
        c = at[7] != 0;
        d = at[8] != 0;
        std::string text;
        // Lists the set attributes that get no mask, leaving out number 4 too. With 0, 2 and 9
        // set, the text is "#2 #9".
        for (int k = 0; k < 32; ++k) {
          if (at[k] == 0 || k == 0 || k == 1 || k == 4 || k == 7 || k == 8) continue;
          char item[16];
          std::snprintf(item, sizeof item, "%s#%d", text.empty() ? "" : " ", k);
          text += item;
        }
        if (!text.empty()) notes.group_attributes[group.name] = text;
      }
      for (std::uint32_t m : group.members) {
        if (m >= names.size()) continue;
        if (is_row(in.rows, m, ptxread::kMasterStrip)) {
          notes.groups_with_master.insert(group.name);
          continue;
        }
        const std::string& name = names[m];
        // The bits are added with OR because a track can belong to several groups. Tracks with the
        // same name share one mask.
        if (a) groups.masks_attr0[name] |= mask;
        if (b) groups.masks_attr1[name] |= mask;
        if (c) groups.masks_attr7[name] |= mask;
        if (d) groups.masks_attr8[name] |= mask;
      }
      counts.fader_link_groups += 1;
      continue;
    }
    const auto v = static_cast<size_t>(group.vca_strip);
    if (v >= names.size() || !is_row(in.rows, v, ptxread::kVcaStrip)) {
      notes.vca_unresolved.insert(group.name);
      continue;
    }
    if (!number_left(g, counts)) continue;
    // `g` does not move yet: a VCA group uses up its number only once it has gained a member. If
    // the lead is the only member, the same number goes to the next group.
    const std::uint32_t mask = 1u << g;
    bool gained = false;
    for (std::uint32_t m : group.members) {
      if (m >= names.size() || m == v) continue;
      if (is_row(in.rows, m, ptxread::kMasterStrip)) {
        notes.groups_with_master.insert(group.name);
        continue;
      }
      groups.vca_member_masks[names[m]] |= mask;
      gained = true;
    }
    if (!gained) continue;
    groups.vca_lead_masks[names[v]] |= mask;
    groups.reaper_numbers[i] = static_cast<std::int32_t>(g + 1);
    ++g;
    counts.vca_groups += 1;
    if (in.vca_links != nullptr) {
      // The level is stored in tenths as an unsigned word, so it is made signed before the
      // division: 4294967231 becomes -65 and then -6.5.
      const auto link = in.vca_links->find(v);
      if (link != in.vca_links->end())
        notes.vca_master_levels[names[v]] = static_cast<std::int32_t>(link->second) / 10.0;
    }
  }
  std::uint32_t masters = 0;
  if (in.rows != nullptr)
    for (const ptxread::StripRow& row : *in.rows)
      if (row.kind == ptxread::kMasterStrip) ++masters;
  if (masters > 0) counts.master_faders = masters;
}

// Fills the colours by track name for the session's colour mode. Modes other than the four known
// ones leave the map as it is.
void display_colours(const RevGroupInputs& in, RevGroups& groups, RevCounts& counts) {
  static const std::vector<ptxread::StripRow> kNoRows;
  static const std::vector<std::string> kNoNames;
  const std::vector<ptxread::StripRow>& rows = in.rows != nullptr ? *in.rows : kNoRows;
  const std::vector<std::string>& names = in.names != nullptr ? *in.names : kNoNames;
  auto& colours = groups.display_colors;
  const std::int32_t mode = groups.track_color_mode;
  if (mode == kByType) {
    // `reach` holds the furthest end of all blocks so far, so an outer block still counts after a
    // shorter one nested in it. With blocks 100 to 500 and 200 to 300, both reaches are 500, and a
    // row at 400 is found inside.
    std::vector<std::uint64_t> starts, reach;
    if (in.bytes != nullptr) {
      const ptxread::FlatBlocks folders = ptxread::flat_block_list(in.bytes, in.length, {0x261C});
      std::uint64_t far = 0;
      for (size_t k = 0; k < folders.offset.size(); ++k) {
        starts.push_back(folders.offset[k]);
        far = std::max<std::uint64_t>(far, folders.offset[k] + 7 + folders.size[k]);
        reach.push_back(far);
      }
    }
    for (const ptxread::StripRow& row : rows) {
      std::int32_t c = 0;
      switch (row.kind) {
        case ptxread::kAudioStrip:
          c = ptxread::first_holding(starts, reach, row.start) >= 0 ? kAudioInFolderColour : kAudioColour;
          break;
        case ptxread::kMasterStrip: c = kMasterColour; break;
        case ptxread::kVcaStrip: c = kVcaColour; break;
        case ptxread::kMidiStrip: c = kMidiColour; break;
        case ptxread::kInstrumentStrip: c = kInstrumentColour; break;
        case ptxread::kVideoStrip: c = kVideoTypeColour; break;
        default: continue;
      }
      if (!row.track_name.empty()) colours[row.track_name] = c;
      if (!row.name.empty()) colours[row.name] = c;
    }
    return;
  }
  if (mode == kByGroups) {
    std::map<std::string, std::int32_t> slot_of;  // the slot each coloured name took its colour from
    for (const ptxread::GroupRecord& group : groups.kept) {
      if (!group.active || group.name == kAllTracks) continue;
      if (group.slot < 1) {
        counts.groups_no_slot += 1;
        continue;
      }
      // The slot counts from 1 and wraps after 26: slot 17 gives 16, then 0, so 93, and slot 27
      // gives 0 and 93 too.
      const std::int32_t c = kColourTable[((group.slot - 1) % 26) & 15];
      for (std::uint32_t m : group.members) {
        if (m >= names.size()) continue;
        const auto taken = slot_of.find(names[m]);
        // A track in several groups takes the colour of the highest slot, whatever the record
        // order. At equal slots the earlier group keeps it.
        if (taken != slot_of.end() && taken->second >= group.slot) continue;
        slot_of[names[m]] = group.slot;
        colours[names[m]] = c;
      }
    }
    return;
  }
  if (mode != kByChannels && mode != kByDevices) return;
  ptxread::WorkBudget budget(in.length);
  for (size_t r = 0; r < rows.size(); ++r) {
    const ptxread::StripRow& row = rows[r];
    std::uint64_t d = 0;
    if (in.display_rows != nullptr && r < in.display_rows->size()) d = (*in.display_rows)[r];
    // Without a display row the track's place in the session is used, counted from 1 like the
    // display rows.
    if (d < 1) {
      d = r + 1;
      counts.tracks_no_display_row += 1;
    }
    std::int32_t c = 0;
    if (row.kind == ptxread::kVideoStrip) {
      c = kVideoRowColour;
    } else if (row.kind == ptxread::kMidiStrip || row.kind == ptxread::kInstrumentStrip) {
      c = midi_output_colour(in, row, mode, budget, counts);
    } else {
      // Rows past 26 are counted but still coloured, here without the wrap at 26: row 27 gives 26,
      // then 10, so 51.
      if (d > 26) counts.tracks_past_26 += 1;
      c = kColourTable[(d - 1) & 15];
    }
    if (c < 1) continue;
    if (!row.track_name.empty()) colours[row.track_name] = c;
    // `emplace` lets this second name fill a gap but not replace a colour already set under the
    // same text.
    if (!row.name.empty()) colours.emplace(row.name, c);
  }
}

// Needs the track names table filled beforehand, as its size is compared with the session's strip
// count. Earlier groups are dropped even when there is no session.
void read_session_groups(RevState& s) {
  RevGroups& g = s.groups;
  g = RevGroups{};
  if (!s.session) return;
  const std::uint8_t* b = s.session->bytes().data();
  const std::uint64_t n = s.session->length();
  g.track_color_mode = ptxread::read_track_color_mode(b, n);
  g.clip_color_mode = ptxread::read_clip_color_mode(b, n);
  g.click_state = ptxread::read_click_state(b, n);
  std::vector<ptxread::GroupRecord> records;
  ptxread::read_groups(b, n, records);
  keep_groups(records, s.notes.track_names_table.size(), g, s.counts, s.notes);
}

// Runs after `read_session_groups`, whose kept groups and colour mode it uses, and once the strip
// rows are read.
void assign_session_groups(RevState& s) {
  if (!s.session) return;
  const std::uint8_t* b = s.session->bytes().data();
  const std::uint64_t n = s.session->length();
  std::map<size_t, std::uint32_t> links;
  ptxread::read_vca_links(b, n, s.reading.strip_rows, links);
  std::vector<ptxread::Entry2004> entries;
  std::vector<std::uint32_t> display_rows;
  const std::int32_t mode = s.groups.track_color_mode;
  // Only these two modes use the entries and display rows; in the others both lists stay empty and
  // the reading is spared.
  if (mode == kByChannels || mode == kByDevices) {
    ptxread::read_2004_entries(b, n, entries);
    // The views as the strip facts filed them (one per row once they ran), else read here.
    const bool filed = s.strips.views.size() == s.reading.strip_rows.size();
    display_rows = ptxread::strip_values(b, n, s.reading.strip_rows, filed ? &s.strips.views : nullptr);
  }
  RevGroupInputs in;
  in.names = &s.notes.track_names_table;
  in.rows = &s.reading.strip_rows;
  in.vca_links = &links;
  in.bytes = b;
  in.length = n;
  in.display_rows = &display_rows;
  in.entries = &entries;
  assign_groups(in, s.groups, s.counts, s.notes);
  display_colours(in, s.groups, s.counts);
}

void write_track_group_flags(std::string& out, const RevGroups& groups, const std::string& name,
                             const std::string& other) {
  // All six arguments are plain masks, so a swapped pair would still compile: keep this order.
  // Each mask is looked up on its own, so one may come from `name` and another from `other`.
  revutil::write_group_flags(out, mask_of(groups.masks_attr0, name, other),
                             mask_of(groups.vca_lead_masks, name, other),
                             mask_of(groups.vca_member_masks, name, other),
                             mask_of(groups.masks_attr1, name, other), mask_of(groups.masks_attr7, name, other),
                             mask_of(groups.masks_attr8, name, other));
}

}  // namespace korrin::revconv
