// Benchmarks of the markers element's two halves on a session of 10 mono tracks made from the
// shipped 48 kHz template: the plan of the MARKER lines of N locations (a quarter of them
// regions of two lines, every third one coloured) and the markers step writing the N planned locations in its one pass
// (load and proof of IN, the N new blocks, the write, and the read-back of every location).
// N is 100, 1,000 and 10,000. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tempo/ptx_addmarkers.h"
#include "tempo/ptx_mmmarkers.h"
#include "tracks/ptx_addtracks.h"

namespace {

using namespace korrin;

Bytes ten_tracks() {
  std::ifstream file(std::string(KORRIN_SOURCE_DATA) + "/faltrix_empty_48k24.ptx",
                     std::ios::binary);
  const Bytes shipped((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<addtracks::PlannedTrack> tracks;
  for (int i = 1; i <= 10; ++i) tracks.push_back({"Track " + std::to_string(i), 1});
  std::vector<addtracks::NewTrackReport> reports;
  return addtracks::add_tracks(shipped, tracks, reports);
}

// The tokens of the MARKER lines of n locations: markers every 2 s, every fourth id a region of
// two lines.
std::vector<std::vector<std::string>> marker_lines(int n) {
  std::vector<std::vector<std::string>> lines;
  for (int id = 1; id <= n; ++id) {
    const std::string number = std::to_string(id);
    const std::uint32_t rgb = static_cast<std::uint32_t>(id) * 2654435761u & 0xffffff;
    const std::string colour = id % 3 == 0 ? std::to_string(0x1000000 | rgb) : "0";
    if (id % 4 == 0) {
      lines.push_back({number, std::to_string(2 * id), "Part " + number, "1", colour});
      lines.push_back({number, std::to_string(2 * id + 1), "", "1", "0"});
    } else {
      lines.push_back({number, std::to_string(2 * id) + ".25", "Cue " + number, "0", colour});
    }
  }
  return lines;
}

void BM_Plan(benchmark::State& state) {
  const auto lines = marker_lines(static_cast<int>(state.range(0)));
  std::size_t planned = 0;
  for (auto _ : state) {
    MarkersPlan plan;
    read_markers(lines, 48000, plan);
    planned = plan.locations.size();
    benchmark::DoNotOptimize(plan);
  }
  state.counters["locations"] = static_cast<double>(planned);
}

void BM_AddMarkers(benchmark::State& state) {
  const Bytes in = ten_tracks();
  MarkersPlan plan;
  read_markers(marker_lines(static_cast<int>(state.range(0))), 48000, plan);
  std::size_t size = 0;
  for (auto _ : state) {
    const Bytes out = addmarkers(in, plan);
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["locations"] = static_cast<double>(plan.locations.size());
  state.counters["OUT bytes"] = static_cast<double>(size);
}

}  // namespace

BENCHMARK(BM_Plan)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddMarkers)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
