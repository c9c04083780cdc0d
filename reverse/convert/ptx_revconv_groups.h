// Module revconv (groups): the session's mix and VCA groups turned into REAPER group numbers with
// per-track bit masks (the track block's GROUP_FLAGS line), the VCA leads and members with the
// VCA masters' levels, and the colours Pro Tools displays for tracks when the session colours
// them by a coding scheme rather than by their own colour.
//
// Pro Tools lists a live group in both its Mix and its Edit list, so a group met only once is
// no live group: it is named, and no track joins it. Groups take the 32 REAPER group numbers
// in kept order, VCA groups and mix groups alike.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/ptx_revcounts.h"
#include "decode/ptx_ptxread_groups.h"
#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_settings.h"

namespace korrin {

struct RevState;

using RevGroupMasks = std::map<std::string, std::uint32_t>;

struct RevGroups {
  // The colour coding modes of tracks and of clips, and the click state, as read (-1 unknown).
  std::int32_t track_color_mode = -1;
  std::int32_t clip_color_mode = -1;
  std::int32_t click_state = -1;
  // The groups met more than once, once each, in order of first meeting.
  std::vector<ptxread::GroupRecord> kept;
  // The largest member count of a group named "<ALL>"; -1 when there is none.
  std::int32_t all_tracks_strips = -1;
  // One per kept group: 0 none, else its 1-based REAPER group.
  std::vector<std::int32_t> reaper_numbers;
  // Track name -> bit g for REAPER group g+1 with attribute byte 0, 1, 7 or 8 set.
  RevGroupMasks masks_attr0, masks_attr1, masks_attr7, masks_attr8;
  RevGroupMasks vca_member_masks;  // bit g: a member of VCA group g+1
  RevGroupMasks vca_lead_masks;    // bit g: the VCA master of group g+1
  // Track name -> the colour index Pro Tools displays under the session's coding scheme.
  std::map<std::string, std::int32_t> display_colors;
};

// What the group assignment and the display colours read besides the kept groups.
struct RevGroupInputs {
  const std::vector<std::string>* names = nullptr;        // track names, by strip index
  const std::vector<ptxread::StripRow>* rows = nullptr;   // strip rows, by strip index
  const std::map<size_t, std::uint32_t>* vca_links = nullptr;  // VCA strip index -> value
  // For the display colours: the session bytes, the rows' stored display rows and the 0x2004
  // entries.
  const std::uint8_t* bytes = nullptr;
  std::uint64_t length = 0;
  const std::vector<std::uint32_t>* display_rows = nullptr;
  const std::vector<ptxread::Entry2004>* entries = nullptr;
};

namespace revconv {

// The colour table the coding schemes index (16 entries).
std::int32_t coding_colour(std::uint32_t index);

// Keeps the groups met more than once (same name and members), names those met once, takes
// the "<ALL>" group's strip count and, when that count disagrees with `track_count`, marks the
// members as unread; one REAPER group number (0) per kept group.
void keep_groups(const std::vector<ptxread::GroupRecord>& records, size_t track_count, RevGroups& groups,
                 RevCounts& counts, RevNotes& notes);
// Gives the kept groups their REAPER numbers and the tracks their masks (nothing when the
// members are unread), and counts the master fader rows.
void assign_groups(const RevGroupInputs& in, RevGroups& groups, RevCounts& counts, RevNotes& notes);
// The display colours by the track colour mode.
void display_colours(const RevGroupInputs& in, RevGroups& groups, RevCounts& counts);

// In the tracks stage, after the MIDI tracks: the colour coding modes, the click state and the
// groups read and kept.
void read_session_groups(RevState& s);
// After the strip facts: the groups assigned and the display colours.
void assign_session_groups(RevState& s);

// The track's GROUP_FLAGS line from its six masks (each looked up by `name`, then `other`):
// volume, VCA lead, VCA member, mute, solo and automation.
void write_track_group_flags(std::string& out, const RevGroups& groups, const std::string& name,
                             const std::string& other);

}  // namespace revconv
}  // namespace korrin
