// Module revconv (strips).
#include "convert/ptx_revconv_strips.h"

#include <algorithm>
#include <set>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_master.h"
#include "convert/ptx_revconv_state.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revconv {

// Names the mixer strips, finds the track that takes a path, and writes the master fader and I/O
// path text. write_strip_list runs the steps in order: name_strips comes first because the bus
// path map is built from its result, and the text follows for model output only. Names stay
// parallel to the routing records, one each. A mix record belongs to a strip when its fader offset
// lies strictly inside the strip's block; the lowest record index wins, and without a record the
// strip keeps its own name.
std::vector<std::string> name_strips(const std::vector<ptxread::StripRouting>& strips,
                                     const std::vector<ptxread::TrackMix>& mixes) {
  // The present mix records by fader offset; for each strip the one of the smallest record
  // position among those strictly inside its block.
  std::vector<std::pair<uint64_t, size_t>> by_offset;
  for (size_t k = 0; k < mixes.size(); ++k)
    if (mixes[k].found != 0) by_offset.emplace_back(mixes[k].fader_offset, k);
  std::sort(by_offset.begin(), by_offset.end());
  std::vector<std::string> names;
  names.reserve(strips.size());
  for (const ptxread::StripRouting& strip : strips) {
    size_t best = mixes.size();
    if (strip.strip_start < strip.strip_end) {
      // Pairing the start with SIZE_MAX skips every fader that sits exactly on it. For a block
      // from 100 to 200 and faders at 100, 150 and 200, only 150 is considered.
      auto it = std::upper_bound(by_offset.begin(), by_offset.end(), std::make_pair(strip.strip_start, SIZE_MAX));
      for (; it != by_offset.end() && it->first < strip.strip_end; ++it) best = std::min(best, it->second);
    }
    names.push_back(best < mixes.size() ? mixes[best].name : strip.name);
  }
  return names;
}

std::string resolve_bus_name(const ptxread::BusPathNames& map, const std::string& name, int* count) {
  if (count != nullptr) *count = 0;
  const auto direct = map.output_names.find(name);
  if (direct != map.output_names.end()) {
    // An output name match settles the question, and the channels are not looked at.
    if (count != nullptr) *count = 1;
    return direct->second;
  }
  const auto path = map.bus_channels.find(name);
  if (path == map.bus_channels.end()) return {};
  std::vector<std::string> found;
  std::set<std::string> seen;
  for (uint32_t channel : path->second) {
    const auto taker = map.channel_names.find(channel);
    // Names are kept once, in the path's channel order. Channels taken by "Drums", "Drums" and
    // "Bus" give count 2 and the result "Drums".
    if (taker != map.channel_names.end() && seen.insert(taker->second).second) found.push_back(taker->second);
  }
  if (count != nullptr) *count = static_cast<int>(found.size());
  return found.empty() ? std::string() : found.front();
}

void write_io_paths_section(std::string& out, const std::vector<ptxread::IoPath>& paths) {
  if (paths.empty()) return;
  out += "  <PROTOOLS_SECTION\n    <IO_PATHS\n";
  for (const ptxread::IoPath& p : paths) {
    std::string channels;
    for (uint32_t c : p.channels) revrpp::appendf(channels, "%s%d", channels.empty() ? "" : ",", static_cast<int>(c));
    if (channels.empty()) channels = "none";
    // The id is printed as two eight-digit halves, high half first, so leading zeros survive:
    // 0x100000002 becomes 0000000100000002.
    revrpp::appendf(out, "      PATH kind=%s name=%s channels=%s id=%08x%08x\n", ptxread::path_kind_name(p.kind).c_str(),
                    revutil::quote_rpp(p.name).c_str(), channels.c_str(), static_cast<unsigned>(p.id >> 32),
                    static_cast<unsigned>(p.id & 0xFFFFFFFFu));
  }
  out += "    >\n  >\n";
}

void write_strip_list(std::string& out, RevState& s) {
  RevStrips& st = s.strip_list;
  st.strip_names = name_strips(s.reading.strip_routing, s.reading.track_mix);
  // Cleared first, so that without a session the map is empty and not left from an earlier call.
  st.bus_paths = {};
  if (s.session)
    ptxread::map_bus_paths(s.session->bytes().data(), s.session->length(), s.reading.strip_routing, st.strip_names,
                           st.bus_paths, &s.reading.io_paths);
  // The names and the map above are set for every kind of output; only the text below depends on
  // this.
  if (!s.writing.model_output) return;
  // Which Pro Tools master fader became what, before the I/O paths section.
  std::vector<MasterStrip> strips;
  strips.reserve(s.reading.strip_routing.size());
  for (const ptxread::StripRouting& r : s.reading.strip_routing)
    strips.push_back({r.name, r.output_name, ptxread::path_id(r.output_id), r.output_matched != 0});
  write_master_fader_blocks(out, s.notes.master_fader_name, s.notes.extra_master_tracks, strips);
  write_io_paths_section(out, s.reading.io_paths);
}

}  // namespace korrin::revconv
