// The layer-track and leg-track registries: which session tracks carry one project track's
// audio when the clips element splits that track into several.
//
// The clips element writes the overlapping items of a project track on layer tracks. When the
// layers are summed on an aux track that keeps the project track's name, the track has a
// LayerTrack in layer_tracks; every other written layer track is a leg in leg_tracks. The
// routing, mix, automation and plug-ins planners, the track-order step and apply_pt read them.
// Both lists live for the whole process and hold the clips element's last pass: every call of
// the element that goes on past its first rate check empties them, and a REAPER model's tracks
// fill them again.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record/ptx_runrecord.h"

namespace korrin {

// One project track whose layer tracks are summed on an aux track.
struct LayerTrack {
  std::string name;         // the aux track's name: the project track's
  std::string first_layer;  // the project track itself, renamed name + ".L1" (or with "_"s)
  // Every session track that plays into the aux, in the order registered, with its width.
  std::vector<std::pair<std::string, std::int32_t>> members;
  std::string label;  // "track " + the repr of the project track's name
  // A member that is a mono leg panned hard to one side: -1 left, +1 right.
  std::map<std::string, std::int32_t> sides;
};

// One written layer track whose project track is not summed on an aux.
struct LegTrack {
  std::string parent;  // the project track whose audio it carries
  std::string name;
  std::int32_t width = 1;  // 1 or 2
  std::int32_t side = 0;   // -1 or +1 for a mono leg panned hard to that side, else 0
};

// The process-wide registries, built empty on first use.
std::vector<LayerTrack>& layer_tracks();
std::vector<LegTrack>& leg_tracks();

// Empties both registries.
void clear_layer_registries();

// The first LayerTrack of that name (compared byte for byte), or none.
const LayerTrack* find_layer_track(std::string_view name);

// Both registries as one text, for the memo keys of the planners that read them: per
// LayerTrack its name, 0x01, its first layer, per member 0x02, the member's name and "2" or
// "1" for its width, then 0x03; per leg 0x04, its parent, 0x01, its name and "2" or "1".
// Sides do not enter the key.
std::string layer_tracks_key();

// A session track the clips element registers for creation, as the registries see it.
struct RegisteredTrack {
  std::string name;
  std::int32_t width = 1;
  std::string parent;  // for a layer track the project track it carries, else empty
  std::uint32_t layer_number = 0;
  // The take pan of each of its items that is still to be written.
  std::vector<double> take_pans;
};

// The side of a mono track that is a first layer or a layer track: -1 or +1 when every item to
// be written pans hard to the same side (exactly -1 or +1), else 0; always 0 with
// FALTRIX_LAYERLEG "0", for a stereo track and for any other track.
std::int32_t leg_side(const RegisteredTrack& track);

// What a track registered for creation adds: the member (and side) of every LayerTrack whose
// first layer it is or whose name is its parent; for a layer track whose parent has no
// LayerTrack, a leg; for every layer track, its record in the pass's written tracks (side 0
// when the parent is summed on an aux).
void register_track(const RegisteredTrack& track, mm2ptx::ClipResult& result);

}  // namespace korrin
