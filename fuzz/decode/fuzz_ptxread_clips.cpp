// Fuzz target: the clip decoders of the reverse converter on plain session bytes: gain tables
// and each clip's entry index, the pitch pairs, warp maps and Clip Effects, on a buffer of
// exactly the input's size so that a read past it is a finding. What must hold of any input:
//   - every gain entry holds at least one point, only a stand-in point is not real, and a level
//     kept is strictly between -145 and 37 dB (or 0);
//   - a clip named by a gain map is named by the envelopes too, with an entry number inside
//     the table; gain lines hold two points or more;
//   - pitch values lie in -48..48 and are not 0;
//   - warp maps hold 2 to 4000 nodes, and every sample-unit name has a map;
//   - every name read is no longer than its bound.
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_clipgain.h"
#include "fuzz_support.h"

namespace {

namespace ptxread = korrin::ptxread;
using korrin::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> exact(data, data + size);
  const uint8_t* b = exact.data();
  std::vector<ptxread::GainEntry> entries;
  int mismatch = 0;
  ptxread::read_gain_points(b, size, entries, &mismatch);
  check(mismatch >= 0 && static_cast<size_t>(mismatch) <= entries.size());
  for (const ptxread::GainEntry& e : entries) {
    check(!e.points.empty());
    for (const ptxread::GainPoint& p : e.points) {
      check(p.real || e.points.size() == 1);
      check(p.db == 0 || (p.db > -145 && p.db < 37));
    }
  }
  std::map<std::string, std::pair<uint32_t, ptxread::GainEntry>> envelopes;
  ptxread::read_clip_gain_envelopes(b, size, envelopes);
  for (const auto& [name, e] : envelopes) check(e.first < entries.size() && !name.empty() && name.size() <= 128);
  std::map<std::string, double> first;
  ptxread::read_clip_gain_names(b, size, first);
  check(first.size() == envelopes.size());
  std::map<std::string, ptxread::GainEntry> lines;
  ptxread::read_clip_gain_list(b, size, lines);
  for (const auto& [name, e] : lines) check(e.points.size() >= 2 && envelopes.count(name) == 1);

  std::map<std::string, double> pitch;
  ptxread::read_clip_pitch(b, size, pitch);
  for (const auto& [name, v] : pitch) check(v != 0 && v >= -48 && v <= 48 && name.size() <= 128);

  std::map<std::string, std::vector<ptxread::WarpNode>> nodes;
  std::map<std::string, double> origins;
  std::set<std::string> in_samples;
  ptxread::read_clip_warp_maps(b, size, nodes, origins, in_samples);
  for (const auto& [name, list] : nodes) check(list.size() >= 2 && list.size() <= 4000 && name.size() <= 128);
  for (const std::string& name : in_samples) check(nodes.count(name) == 1);

  std::map<std::string, std::vector<ptxread::ClipEffectParam>> effects;
  ptxread::read_clip_effects(b, size, effects);
  for (const auto& [name, params] : effects) {
    check(!name.empty() && name.size() <= 400);
    for (const ptxread::ClipEffectParam& p : params) check(!p.name.empty() && p.name.size() <= 63);
  }
  return 0;
}
