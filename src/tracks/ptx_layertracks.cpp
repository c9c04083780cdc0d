// The layer-track and leg-track registries, their lookup, key text and filling.
#include "tracks/ptx_layertracks.h"

#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
// Without these separators, names "A" then "BC" would give the same text as "AB" then "C", and two
// different registries could share a key.
constexpr char kKeyFirstLayer = '\x01';
constexpr char kKeyMember = '\x02';
constexpr char kKeyEnd = '\x03';
constexpr char kKeyLeg = '\x04';

const char* width_mark(std::int32_t width) { return width == 2 ? "2" : "1"; }
}  // namespace

std::vector<LayerTrack>& layer_tracks() {
  static std::vector<LayerTrack> registry;
  return registry;
}

std::vector<LegTrack>& leg_tracks() {
  static std::vector<LegTrack> registry;
  return registry;
}

void clear_layer_registries() {
  layer_tracks().clear();
  leg_tracks().clear();
}

// The pointer aims into the vector, so adding a LayerTrack or clearing the registry can leave it
// dangling.
const LayerTrack* find_layer_track(std::string_view name) {
  for (const LayerTrack& layer : layer_tracks())
    if (layer.name == name) return &layer;
  return nullptr;
}

std::string layer_tracks_key() {
  std::string key;
  for (const LayerTrack& layer : layer_tracks()) {
    key += layer.name;
    key += kKeyFirstLayer;
    key += layer.first_layer;
    for (const auto& [name, width] : layer.members) {
      key += kKeyMember;
      key += name;
      key += width_mark(width);
    }
    key += kKeyEnd;
  }
  for (const LegTrack& leg : leg_tracks()) {
    key += kKeyLeg;
    key += leg.parent;
    key += kKeyFirstLayer;
    key += leg.name;
    key += width_mark(leg.width);
  }
  return key;
}

std::int32_t leg_side(const RegisteredTrack& track) {
  if (track.width != 1 || sysutil::env_is_zero("FALTRIX_LAYERLEG")) return 0;
  bool first_layer = false;
  // This lookup needs the LayerTrack to be in the registry before its first layer is registered;
  // otherwise a track without a parent gets side 0.
  for (const LayerTrack& layer : layer_tracks())
    if (layer.first_layer == track.name) first_layer = true;
  if (!first_layer && track.parent.empty()) return 0;
  if (track.take_pans.empty()) return 0;
  const double pan = track.take_pans.front();
  if (pan != -1.0 && pan != 1.0) return 0;
  // Pans {-1, -1} give -1, while {-1, 1} or {-1, -0.9} give 0.
  for (double other : track.take_pans)
    if (other != pan) return 0;
  return pan < 0 ? -1 : 1;
}

void register_track(const RegisteredTrack& track, mm2ptx::ClipResult& result) {
  const std::int32_t side = leg_side(track);
  for (LayerTrack& layer : layer_tracks()) {
    // The check for an empty parent keeps a track without one from joining a LayerTrack whose name
    // is empty.
    if (layer.first_layer != track.name && (track.parent.empty() || layer.name != track.parent))
      continue;
    layer.members.emplace_back(track.name, track.width);
    // Only nonzero sides are stored, so a member missing from the map has no hard side.
    if (side != 0) layer.sides[track.name] = side;
  }
  // A first layer without a parent stops here: it is a member by now, but adds no leg and no
  // written record.
  if (track.parent.empty()) return;
  const bool summed = find_layer_track(track.parent) != nullptr;
  if (!summed) leg_tracks().push_back({track.parent, track.name, track.width, side});
  mm2ptx::WrittenTrack written;
  written.parent = track.parent;
  written.name = track.name;
  // Width goes in the upper 32 bits and layer number in the lower: width 2 with layer 3 gives
  // 0x200000003.
  written.width_layer =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(track.width)) << 32) |
      track.layer_number;
  written.side = summed ? 0 : side;
  result.written_tracks.push_back(std::move(written));
}

}  // namespace korrin
