// Module revconv (routes).
#include "convert/ptx_revconv_routes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"
#include "decode/ptx_ptxread_paths.h"
#include "decode/ptx_ptxread_tracks.h"
#include "platform/process.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::revconv {

namespace {

// Finds the strips that play into buses wider than two channels and collects what is needed to
// rebuild their panning. A strip's output name leads to a bus path, that bus name to its mono
// legs, and the strip's own name to a mixer record whose offset points at the panner bytes in the
// session; a route is kept when both the legs and the values hold up. The stage functions take
// their inputs from the shared conversion state and write back to it, so strips, I/O paths and
// mixer records have to be read before surround_routes_stage runs.
constexpr uint8_t kBlockMagic = 0x5A;

// Builds the value low byte first, so the result does not depend on the host's byte order or on
// alignment. It tests no bounds: the caller must know that at + 3 lies inside the buffer.
uint32_t le32_at(const uint8_t* b, uint64_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The panner values of the mixer record whose fader field is at `o`: read only when the bytes
// there are the body of a whole 0x1029 block that ends inside the session.
bool read_panner_values(const uint8_t* b, uint64_t n, uint64_t o, bool stereo, SurroundRoute& route) {
  // The header starts ten bytes before the fader field, so o has to be at least 10, or o - 10
  // would wrap round in unsigned arithmetic.
  if (b == nullptr || o <= 9 || o > n) return false;
  if (b[o - 10] != kBlockMagic || b[o - 8] != 0 || b[o - 3] != 0x29 || b[o - 2] != 0x10) return false;
  // The length counts from the type field at o - 3. With o = 100 and a length of 43 the block ends
  // at 97 + 43 = 140, exactly o + 40, which is the shortest block that holds the first seven
  // values.
  const uint64_t end = o - 3 + le32_at(b, o - 7);
  if (end < o + 40 || end > n) return false;
  for (int k = 0; k < 7; ++k) route.controls[k] = static_cast<int32_t>(le32_at(b, o + 12 + 4 * k));
  if (stereo && end >= o + 68)
    for (int k = 0; k < 7; ++k) route.controls[7 + k] = static_cast<int32_t>(le32_at(b, o + 40 + 4 * k));
  // A raw 3276800 gives 0.5. The value is unsigned, so a set top bit clamps to 1, and a block that
  // ends before o + 80 leaves side_width as it was.
  if (end >= o + 80) route.side_width = std::clamp(le32_at(b, o + 76) / 6553600.0, 0.0, 1.0);
  return true;
}

struct Leg {
  std::string name;
  uint32_t channel = 0;
};

}  // namespace

bool is_speaker_name(const std::string& name) {
  static const char* const kSpeakers[] = {"L", "R", "C", "Lc", "Rc", "Ls", "Rs", "S", "Cs", "Lss", "Rss", "Lsr", "Rsr", "LFE"};
  for (const char* s : kSpeakers)
    if (name == s) return true;
  return false;
}

int stem_format_channels(int index) {
  static const int kChannels[38] = {0, 1, 2,  3,  4,  4,  5,  6,  6,  7,  7, 8,  0,  0,  7,  8,  0,  9,  10,
                                    4, 9, 16, 25, 36, 49, 64, 7,  8,  9,  10, 11, 12, 13, 14, 13, 14, 15, 16};
  if (index < 0 || index > 37 || index == 13) return 0;
  return kChannels[index];
}

void read_surround_routes(const uint8_t* b, uint64_t n, const std::vector<ptxread::StripRouting>& strips,
                          const std::vector<std::string>& strip_names, const std::vector<ptxread::IoPath>& paths,
                          const std::vector<ptxread::TrackMix>& mixes,
                          const std::map<std::string, int>& surround_widths, RevRoutes& out, RevCounts& counts) {
  out.surround_routes.clear();
  out.input_bus_widths.clear();
  // The bus paths by name (the last of a shared name), and the one-channel ones sorted by name
  // for the legs of a bus.
  std::map<std::string, const ptxread::IoPath*> buses;
  std::vector<Leg> singles;
  for (const ptxread::IoPath& p : paths) {
    if (p.kind != ptxread::kPathBus) continue;
    buses[p.name] = &p;
    if (p.channels.size() == 1) singles.push_back({p.name, p.channels.front()});
  }
  // Sorting by name puts the legs of one bus next to each other, which the lower_bound search
  // below depends on.
  std::stable_sort(singles.begin(), singles.end(), [](const Leg& x, const Leg& y) { return x.name < y.name; });
  // The first present mixer record of each name.
  std::map<std::string, const ptxread::TrackMix*> mix_of;
  for (const ptxread::TrackMix& m : mixes)
    if (m.found != 0) mix_of.emplace(m.name, &m);
  // The legs of each bus, found once.
  std::map<std::string, std::pair<std::vector<std::string>, bool>> legs_of;
  std::string surr;
  const bool debug = sysutil::env_value("PTX_DEBUG_SURR", surr);

  for (size_t i = 0; i < strips.size(); ++i) {
    const ptxread::StripRouting& strip = strips[i];
    const std::string& name = i < strip_names.size() ? strip_names[i] : strip.name;
    // The input is handled before the output tests, so a strip with no output still gets its input
    // width recorded.
    if (strip.input_kind == ptxread::kPathBus) {
      const auto in = buses.find(strip.input_name);
      if (in != buses.end() && in->second->channels.size() > 2)
        out.input_bus_widths[name] = static_cast<int>(in->second->channels.size());
    }
    if (strip.output_name.empty()) continue;
    const auto bus = buses.find(strip.output_name);
    if (bus == buses.end() || bus->second->channels.size() <= 2 || surround_widths.count(name) != 0) continue;
    SurroundRoute route;
    route.width = static_cast<int32_t>(bus->second->channels.size());

    auto found = legs_of.find(strip.output_name);
    if (found == legs_of.end()) {
      // For a bus named Main the search starts at "Main." and takes Main.L, Main.R and Main.C; on
      // channels 5, 7 and 6 they come out as L, C, R.
      const std::string prefix = strip.output_name + ".";
      std::vector<Leg> legs;
      for (auto it = std::lower_bound(singles.begin(), singles.end(), prefix,
                                      [](const Leg& leg, const std::string& p) { return leg.name < p; });
           it != singles.end() && it->name.compare(0, prefix.size(), prefix) == 0; ++it)
        legs.push_back({it->name.substr(prefix.size()), it->channel});
      std::stable_sort(legs.begin(), legs.end(), [](const Leg& x, const Leg& y) { return x.channel < y.channel; });
      std::vector<std::string> taken;
      bool valid = legs.size() == static_cast<size_t>(route.width);
      for (const Leg& leg : legs) {
        if (!is_speaker_name(leg.name)) {
          valid = false;
          break;
        }
        taken.push_back(leg.name);
      }
      // An invalid layout is cached too, so later strips on the same bus get the same verdict
      // without another search.
      found = legs_of.emplace(strip.output_name, std::make_pair(std::move(taken), valid)).first;
    }
    route.legs = found->second.first;
    const bool valid = found->second.second;

    const auto rec = mix_of.find(name);
    if (rec != mix_of.end()) {
      const ptxread::TrackMix& m = *rec->second;
      route.stereo = m.stereo != 0 ? 1 : 0;
      if (read_panner_values(b, n, m.fader_offset, m.stereo != 0, route)) {
        route.has_values = 1;
        if (m.has_extra_lane != 0) {
          route.lfe_present = 1;
          route.lfe_level = m.extra_lane.initial / 10;
          route.lfe_lane = m.extra_lane;
        }
        route.control_lanes = m.surround_lanes;
      }
    }
    if (debug) {
      std::fprintf(stderr, "SURR route %s -> %s W %d legs %d ok %d have %d stereo %d v %d %d %d\n", name.c_str(),
                   strip.output_name.c_str(), route.width, static_cast<int>(route.legs.size()), valid ? 1 : 0,
                   route.has_values, route.stereo, route.controls[0], route.controls[1], route.controls[2]);
    }
    if (valid && route.has_values != 0) {
      out.surround_routes[name] = std::move(route);
    } else {
      ++counts.surround_layout_unplaced;
    }
  }
}

// A name missing from the result is mono, stereo or of unknown width, so readers have to treat
// absence as not wide. Index 7 is stored as 6, index 2 is left out.
std::map<std::string, int> stem_widths(const std::map<std::string, int>& formats) {
  std::map<std::string, int> widths;
  for (const auto& [name, index] : formats) {
    const int channels = stem_format_channels(index);
    if (channels > 2) widths.emplace(name, channels);
  }
  return widths;
}

const uint8_t* loaded_session(uint64_t& length) {
  const RevState& s = state();
  length = s.session ? s.session->length() : 0;
  return s.session ? s.session->bytes().data() : nullptr;
}

// Adds the route names to the track blocks' set without emptying it. send_inputs later hands that
// set to convert_sends, which leaves sends from those tracks alone.
void surround_routes_stage() {
  RevState& s = state();
  uint64_t n = 0;
  const uint8_t* b = loaded_session(n);
  read_surround_routes(b, n, s.reading.strip_routing, s.strip_list.strip_names, s.reading.io_paths,
                       s.reading.track_mix, s.tracks.surround_widths, s.routes, s.counts);
  std::set<std::string>& names = track_blocks().surround_routes;
  for (const auto& [name, route] : s.routes.surround_routes) names.insert(name);
}

void stem_widths_stage() {
  RevState& s = state();
  std::map<std::string, int> formats;
  uint64_t n = 0;
  if (const uint8_t* b = loaded_session(n)) ptxread::read_track_formats(b, n, formats);
  s.routes.stem_widths = stem_widths(formats);
}

}  // namespace korrin::revconv
