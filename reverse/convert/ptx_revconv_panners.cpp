// Module revconv (surround panners).
#include "convert/ptx_revconv_panners.h"

#include <map>
#include <string>

#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackmid.h"

namespace korrin::revconv {

revfx::SurroundPanRec panner_record(const SurroundRoute& route) {
  revfx::SurroundPanRec r;
  r.bus_channels = route.width;
  r.channel_names = route.legs;
  r.stereo = route.stereo;
  const auto& c = route.controls;
  r.front_x = c[0];
  r.rear_x = c[1];
  r.y = c[2];
  r.front_divergence = c[3];
  r.rear_divergence = c[4];
  r.divergence_limit = c[5];
  r.center = c[6];
  // Index 7 begins the right side, matching the 7 * side + k layout in protools_panner; index 13,
  // that side's seventh control, has no field in this record.
  r.second_front_x = c[7];
  r.second_rear_x = c[8];
  r.second_y = c[9];
  r.second_front_divergence = c[10];
  r.second_rear_divergence = c[11];
  r.second_divergence_limit = c[12];
  r.side = route.side_width;
  r.has_lfe = route.lfe_present;
  r.lfe_level = route.lfe_level;
  r.lfe_lane = route.lfe_lane;
  r.lanes = route.control_lanes;
  return r;
}

RevPannerRecord protools_panner(const SurroundRoute& route) {
  RevPannerRecord p;
  p.present = 1;
  p.stereo = route.stereo;
  p.bus_channels = route.width;
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < 7; ++k) p.controls[side][k] = route.controls[static_cast<std::size_t>(7 * side + k)];
  p.side_width = route.side_width;
  p.lfe_present = route.lfe_present;
  // The block holds the level in tenths, so a level of -6 is stored as -60.
  p.lfe_tenths_db = route.lfe_level * 10;
  p.lanes = route.control_lanes;
  p.lfe_lane = route.lfe_lane;
  return p;
}

// The two width tables are handed over by address, so what the routes stage fills in later is
// seen, and s.routes must outlive their use.
void bind_surround_panners(RevState& s) {
  RevTrackMiddle& m = track_middle();
  m.input_bus_widths = &s.routes.input_bus_widths;
  m.stem_widths = &s.routes.stem_widths;
  // The facts of each route, made once per key when first asked.
  m.panner = [facts = std::map<std::string, RevPannerFacts>()](const std::string& key) mutable -> const RevPannerFacts* {
    const std::map<std::string, SurroundRoute>& routes = state().routes.surround_routes;
    const auto route = routes.find(key);
    // Returning before try_emplace keeps a missing key out of the cache, so a route added later is
    // still found.
    if (route == routes.end()) return nullptr;
    // Map nodes stay put as keys are added, so a returned pointer holds while this function object
    // lives; the facts stay as first read, even if the route changes.
    auto [it, fresh] = facts.try_emplace(key);
    if (fresh) {
      it->second.bus_channels = route->second.width;
      it->second.stereo = route->second.stereo != 0;
      it->second.control_lanes = route->second.control_lanes.size();
    }
    return &it->second;
  };
  m.panner_text = [](const std::string& key, std::uint32_t seed) {
    const std::map<std::string, SurroundRoute>& routes = state().routes.surround_routes;
    const auto route = routes.find(key);
    return route == routes.end() ? std::string() : revfx::write_surround_panner(panner_record(route->second), seed);
  };
}

void take_surround_routes(RevState& s) {
  // Routes must be filled before this runs; an existing panner of the same name is replaced.
  for (const auto& [name, route] : s.routes.surround_routes) s.track_protools.panners[name] = protools_panner(route);
}

}  // namespace korrin::revconv
