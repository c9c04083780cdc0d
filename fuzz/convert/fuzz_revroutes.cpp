// Fuzz target: the surround routes of the writing stage on plain session bytes: the panner
// values are read from the mixer blocks at offsets taken from the input's first bytes (so that
// blocks cut short, sizes past the end and offsets at the very end are all tried), for strips
// playing into a 5.1 bus and into the buses the session's own I/O paths name, on a buffer of
// exactly the input's size so that a read past it is a finding. What must hold of any input:
//   - every stored route has its bus's width, one valid speaker name per channel, and values;
//   - its side width lies in 0..1;
//   - each strip is either stored or counted as not carried, never both.
#include <cstdint>
#include <string>
#include <vector>

#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_routes.h"
#include "decode/ptx_ptxread_paths.h"
#include "fuzz_support.h"

namespace {

namespace ptxread = korrin::ptxread;
namespace revconv = korrin::revconv;
using korrin::fuzz::check;

ptxread::IoPath bus(const std::string& name, std::vector<uint32_t> channels) {
  ptxread::IoPath p;
  p.kind = ptxread::kPathBus;
  p.name = name;
  p.channels = std::move(channels);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> exact(data, data + size);
  const uint8_t* b = exact.data();
  std::vector<ptxread::IoPath> paths = {bus("S", {1, 2, 3, 4, 5, 6})};
  const char* legs[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
  for (uint32_t k = 0; k < 6; ++k) paths.push_back(bus(std::string("S.") + legs[k], {k + 1}));
  ptxread::read_io_paths(b, size, paths);
  std::vector<ptxread::StripRouting> strips;
  std::vector<std::string> names;
  std::vector<ptxread::TrackMix> mixes;
  for (size_t k = 0; k + 4 <= size && k < 64; k += 4) {
    const uint32_t word = static_cast<uint32_t>(b[k]) | static_cast<uint32_t>(b[k + 1]) << 8 |
                          static_cast<uint32_t>(b[k + 2]) << 16 | static_cast<uint32_t>(b[k + 3]) << 24;
    ptxread::StripRouting s;
    s.name = "T" + std::to_string(k);
    const size_t pick = word % paths.size();
    s.output_name = pick == 0 ? std::string("S") : paths[pick].name;
    s.input_kind = ptxread::kPathBus;
    s.input_name = paths[(word >> 8) % paths.size()].name;
    strips.push_back(s);
    names.push_back(s.name);
    ptxread::TrackMix m;
    m.name = s.name;
    m.found = 1;
    m.stereo = word & 1;
    m.fader_offset = (word >> 1) % (size + 16);
    mixes.push_back(m);
  }
  korrin::RevRoutes out;
  korrin::RevCounts counts;
  revconv::read_surround_routes(b, size, strips, names, paths, mixes, {}, out, counts);
  for (const auto& [name, route] : out.surround_routes) {
    check(route.width > 2);
    check(route.legs.size() == static_cast<size_t>(route.width));
    for (const std::string& leg : route.legs) check(revconv::is_speaker_name(leg));
    check(route.has_values == 1);
    check(route.side_width >= 0 && route.side_width <= 1);
  }
  check(out.surround_routes.size() + counts.surround_layout_unplaced <= strips.size());
  for (const auto& [name, width] : out.input_bus_widths) check(width > 2);
  return 0;
}
