// Fuzz target: the timeline writers over any plain session bytes: the tempo and meter maps, the
// memory locations, key signatures and chord symbols as the decoders read them, written as the
// tempo envelope (ramps off and on) and the markers for the middle model, and the score setup
// scan. The envelope holds finite times and tempos in order of its points' kinds, every meter
// change is counted, one marker line stands for each written entry, the zones are ordered, and
// a score setup found is a block that lies inside the bytes.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_markers.h"
#include "convert/ptx_revconv_tempo.h"
#include "fuzz_support.h"

namespace {

using korrin::fuzz::check;
using namespace korrin;

uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TempoInputs in;
  ptxread::read_tempo_map(data, size, in.map);
  ptxread::read_meter_map(data, size, in.meters);
  in.project_tempo = in.map.empty() ? 120 : in.map.front().tempo;
  const size_t changes = revconv::meter_changes(in.meters).size();
  for (const bool ramps : {false, true}) {
    in.ramps = ramps;
    RevCounts counts;
    const std::vector<TempoEnvPoint> points = revconv::tempo_points(in, counts);
    check(points.empty() == (in.map.size() <= 1 && changes == 0));
    check(counts.meter_changes_written == (points.empty() ? 0 : changes));
    for (const TempoEnvPoint& p : points) {
      check(std::isfinite(p.time) && std::isfinite(p.bpm) && p.bpm > 0);
      check(p.shape == 0 || p.shape == 1);
      check(p.flag == 0 || p.flag == 1 || p.flag == 3);
    }
    if (!ramps) {
      for (const TempoEnvPoint& p : points) check(p.shape == 1);
    }
    std::string text;
    revconv::write_tempo_points(text, points);
    check(count_of(text, "    PT ") == points.size());
    check(text.find("nan") == std::string::npos && text.find("inf") == std::string::npos);
  }

  MarkerInputs markers;
  ptxread::read_markers(data, size, markers.locations);
  ptxread::read_key_signatures(data, size, markers.keys);
  ptxread::read_chord_symbols(data, size, markers.chords);
  markers.bytes = data;
  markers.length = size;
  markers.tempo_map = &in.map;
  markers.project_tempo = in.project_tempo;
  markers.model_output = true;
  RevTimeline timeline;
  RevCounts counts;
  RevNotes notes;
  std::string text;
  revconv::write_markers(text, markers, timeline, counts, notes);
  check(count_of(text, "\n  MARKER ") + (text.rfind("  MARKER ", 0) == 0 ? 1 : 0) ==
        counts.markers_written + 2 * counts.regions_written + counts.key_signatures + counts.chord_symbols);
  check(counts.locations_none + counts.markers_written + counts.regions_written == markers.locations.size());
  for (size_t k = 1; k < timeline.zones_by_start.size(); ++k)
    check(!(timeline.zones_by_start[k].start < timeline.zones_by_start[k - 1].start));

  bool symbols = false, diagrams = false;
  if (revconv::read_score_setup(data, size, symbols, diagrams)) {
    // Some block of that id lies whole inside the bytes and ends with the flags read.
    bool found = false;
    for (uint64_t p = 0; p + 9 <= size && !found; ++p) {
      if (data[p] != 0x5A || data[p + 7] != 0x35 || data[p + 8] != 0x24) continue;
      const uint64_t s = u32(data + p + 3);
      if (s <= 39 || p + 7 + s > size) continue;
      found = data[p + 7 + s - 2] == (symbols ? 1 : 0) && data[p + 7 + s - 1] == (diagrams ? 1 : 0);
    }
    check(found);
  }
  return 0;
}
