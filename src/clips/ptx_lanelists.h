// Module lanelists: the lanes of a track that do not sound, written as alternate playlists.
//
// A Pro Tools track plays one playlist and keeps any number of alternate playlists that do not
// sound. A REAPER track keeps what does not play on lanes: the lanes of a track in fixed item
// lanes that do not play, the takes of an item that do not play, and muted items that lie over
// other items (which on a Pro Tools playlist would cut the clip under them). alt_takes gathers
// the takes and muted items into take lanes; lane_playlists holds every lane to what one
// playlist of the track can hold (one Elastic Audio plug-in, one width, no clip inside or over
// two others), plans its fades, names it, and appends it to the track's alternate playlists.
// Every lane or clip that is dropped or changed is reported in a note. Places are frames at
// the session's rate. Pure apart from the switches: plan records in, plan records and notes
// out.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clips/ptx_mmclips.h"
#include "record/ptx_runrecord.h"

namespace korrin::mm2ptx {

// The ending of the note on an item or take that is muted in the project and lands on an
// alternate playlist, where the clip steps write no mute.
inline constexpr const char* kMutedOnAlternateNote =
    ": the item is MUTED: on an ALTERNATE PLAYLIST, which does not play, as a clip that plays "
    "(its mute is not written there)";

// The longest name, in bytes, that the track and playlist steps take.
inline constexpr std::size_t kLongestPlaylistName = 255;

// One lane while it is planned.
struct Lane {
  std::vector<PlanItem> items;
  std::int32_t number = -1;  // the REAPER lane (0 = top lane); -1 for a take lane
  std::string name;          // the lane's name; empty for a take lane
  std::string label;         // how notes name the lane: "track 'N', lane 2 ('Solo')"
  std::string plugin;        // the Elastic Audio plug-in its stretched items ask for
  std::vector<std::string> fade_requests;
  std::vector<std::string> fade_notes;
};

// Makes the lanes of the track alternate playlists of it: one lane per entry of lane_map (the
// items of each lane that does not play, by lane number) and one per take playlist holding
// items, or, with given_lanes, copies of those (lane_map and take_playlists are then not read).
// width is the track's width in channels, 0 to work it out here (then set on the track when a
// lane is written). channels and frames are by resolved and mapped file path. The playlists'
// names join taken; lanes of the other width go to layer_lanes when it is given and
// FALTRIX_ALTLAYER is not "0". Notes are appended. Throws nothing of its own.
void lane_playlists(PlanTrack& track, std::uint32_t rate, std::uint32_t width,
                    const std::map<std::string, std::int32_t>& channels,
                    const std::map<std::string, std::int64_t>& frames, const ClipOpts& opts,
                    std::set<std::string>& taken, std::vector<std::string>& notes,
                    const std::map<std::int32_t, std::vector<PlanItem>>& lane_map,
                    const std::vector<std::vector<PlanItem>>& take_playlists,
                    std::vector<Lane>* layer_lanes, const std::vector<Lane>* given_lanes);

// Puts the takes of the track's items that do not play on take lanes (take lane 1 the first
// other take of every item, and so on), and muted items that lie over other items on
// playlists of their own, then hands those and the lanes of lane_map to lane_playlists (no
// lanes given). Items moved off the track's own playlist get their reasons. A take whose file
// is in names_held (path to the reason) stays off with its note. Throws nothing of its own.
void alt_takes(PlanTrack& track, std::uint32_t rate, std::uint32_t width,
               const std::map<std::string, std::int32_t>& channels,
               const std::map<std::string, std::int64_t>& frames, const ClipOpts& opts,
               std::set<std::string>& taken, std::vector<std::string>& notes,
               const std::map<std::int32_t, std::vector<PlanItem>>& lane_map,
               std::vector<Lane>& layer_lanes,
               const std::map<std::string, std::string>* names_held = nullptr);

}  // namespace korrin::mm2ptx
