// Module mm2ptx, the clips element's track planning and its first session edits: the width,
// layer tracks and other-width lanes of each plan track, the list of tracks to make with the
// layer-track registries, the checks between planning and writing (unplayed copies, notes on
// what the clips cannot carry, timebase, the rate decision), and the offline files, the new
// tracks and Elastic Audio.
//
// A Pro Tools track is one width and plays one clip at a place; a REAPER track plays all its
// items at once and of any width. plan_track_layout fixes the width, moves overlapping items
// onto layer tracks (copies of the track placed right after it), optionally sums them on an
// aux, marks the other channel of stereo clips and refuses the overlaps left. Every refusal is
// an item's reason and everything else a note; only new_tracks edits the session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "clips/ptx_lanelists.h"
#include "clips/ptx_mm2ptx_items.h"
#include "tracks/ptx_mm2ptx_trackplans.h"
#include "clips/ptx_mmclips.h"
#include "record/ptx_runrecord.h"
#include "tracks/ptx_newtrack.h"

namespace korrin::mm2ptx {

// The longest track or playlist name a session keeps, in bytes.
inline constexpr std::size_t kLongestTrackName = 255;

// base + suffix held to kLongestTrackName bytes: base is cut on a UTF-8 character boundary
// (never inside a sequence) so that the suffix fits whole.
std::string fit_track_name(std::string_view base, std::string_view suffix = {});

// The lane and take planners the layout calls; an empty slot plans nothing (no alternate
// playlist, no layer).
struct LaneServices {
  // Alternate takes and lanes as alternate playlists of the track (their names join taken);
  // the lanes of the other width go to other_lanes.
  std::function<void(PlanTrack& track, std::uint32_t rate, std::uint32_t width,
                     const ItemTables& tables, const ClipOpts& opts, std::set<std::string>& taken,
                     std::vector<std::string>& notes, std::vector<Lane>& other_lanes)>
      alt_takes;
  // Fades, crossfades and muted overlaps of the track's own playlist; fills the layers (item
  // indexes a layer) when given a list.
  std::function<void(PlanTrack& track, std::uint32_t rate, std::vector<std::string>& notes,
                     std::vector<std::vector<std::size_t>>* layers,
                     const std::string& layer_text)>
      track_fades;
  // The lanes made alternate playlists of the layer track.
  std::function<void(PlanTrack& layer, std::uint32_t rate, std::uint32_t width,
                     const ItemTables& tables, const ClipOpts& opts, std::set<std::string>& taken,
                     std::vector<std::string>& notes, const std::vector<Lane>& lanes)>
      lane_playlists;
};

// The lane and take planners this program is built with.
LaneServices lane_services();

// What the layout reads of the call.
struct LayoutFacts {
  std::uint32_t rate = 0;
  bool reaper = true;      // a REAPER model (a Pro Tools model goes to the stereo clips only)
  bool layer_aux = false;  // layer tracks may be summed on an aux track
  const LayerPlan* layer_plan = nullptr;
  const ItemTables* tables = nullptr;
  const ClipOpts* opts = nullptr;
};

// What the layout leaves for the registration.
struct TrackLayout {
  std::vector<PlanTrack> layers;  // to insert right after the track
  bool made = true;               // false: the track is not made (its lane items were dropped)
};

// The width, takes, layer tracks, other-width lanes, stereo clips' other channels and overlaps
// of the plan's track at the index. Notes go to the list.
TrackLayout plan_track_layout(ClipPlan& plan, std::size_t index, const LayoutFacts& facts,
                              const LaneServices& lanes, std::vector<std::string>& notes);

// One track of the addtracks request.
struct NewTrack {
  std::string name;
  std::int32_t width = 1;  // 1 mono, 2 stereo
};

// The tracks to make, in registration order, and the write order (plan indexes).
struct TrackList {
  std::vector<NewTrack> tracks;
  std::vector<std::size_t> order;
  std::set<std::string> registered;
  // How many tracks the session takes; a track registered past it is not made.
  std::uint32_t room = newtrack::kMostTracks;
};

// Decides whether the plan's track at the index is made and with which width, registers it
// (track list, write order, layer-track registries, written_tracks) and inserts its layer
// tracks after it. holds_content names the tracks that get a session track even without a
// written item. Notes go to result.deferred_notes.
void register_plan_track(ClipPlan& plan, std::size_t index, TrackLayout layout,
                         const FxPlan& fx_plan, const std::set<std::string>& holds_content,
                         TrackList& list, ClipResult& result);

// What the checks before writing read besides the plan.
struct CheckFacts {
  std::uint32_t session_rate = 0;
  bool resample = false;               // the plan's rate is not the session's (REAPER model)
  const LayerPlan* layer_plan = nullptr;
  const ItemTables* tables = nullptr;
  const ClipOpts* opts = nullptr;
  std::string_view model;
};

// The plain copies no item plays any more (their items all play loop files) are removed from
// "Audio Files" and forgotten. Only a copy this run wrote, inside the audio folder, is removed,
// and not one converted from another rate than the session's (its items are planned through it).
void remove_unplayed_copies(const ClipPlan& plan, const CheckFacts& facts);

// The notes on Melodyne on stereo halves and on clip stretch not written, the tick-based
// tracks, and the rate decision. True when the clips are left (the note is then on the note
// list and the caller returns the session it was given).
bool checks_before_writing(const ClipPlan& plan, const TrackList& list, const CheckFacts& facts,
                           std::vector<std::string>& notes, ClipResult& result);

// Offline probes for the missing files (with their notes), the new tracks in one addtracks
// request and Elastic Audio in one setelastic request, each recorded as a step. ex::Refuse
// "offline (" path "): ", "addtracks: " or "setelastic: " + the callee's message.
Bytes new_tracks(const Bytes& session, const ClipPlan& plan, const TrackList& list,
                 ItemTables& tables, const ClipOpts& opts, std::uint32_t session_rate,
                 ClipResult& result);

}  // namespace korrin::mm2ptx
