// Benchmark of the reverse converter's per-track preamble and track PROTOOLS block on generated
// tables: T tracks (10, 100, 500, 5000), each with a mixer record found in the session (every
// other one stereo, every fifth muted and feeding a pre-fader send, every third with volume
// points), a stored colour and one strip named after it. One run works out every track's
// preamble and writes its PROTOOLS block, as the writing stage does for the middle model. The
// rate is tracks per second, so a cost of n log n shows as a slowly falling rate. Figures:
// bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/bench_blocks.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_preamble.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"
#include "convert/ptx_revconv_trackprotools.h"

namespace {

using namespace korrin;

void BM_PreambleAndProtools(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  revconv::reset_state();
  revconv::reset_track_blocks();
  RevState& s = revconv::state();
  std::vector<ptxread::TrackMix> mixes;
  for (size_t k = 0; k < n; ++k) {
    const std::string name = "Track " + std::to_string(k);
    RevTrack t;
    t.name = name;
    t.pt_name = name;
    s.tracks.tracks.push_back(t);
    ptxread::TrackMix m;
    m.name = name;
    m.found = 1;
    m.stereo = k % 2 == 0 ? 1 : 0;
    m.fader_db = -3;
    m.muted = k % 5 == 0 ? 1 : 0;
    if (k % 3 == 0) m.volume_lane.points.push_back({0, -30});
    mixes.push_back(m);
    if (k % 5 == 0) s.preamble.prefader_send_keys.insert(name);
    s.reading.strip_colors[name] = static_cast<int32_t>(25 + k % 70);
    ptxread::StripRouting r;
    r.name = name;
    r.output_name = "Out 1-2";
    s.reading.strip_routing.push_back(r);
    s.strip_list.strip_names.push_back(name);
  }
  revconv::track_blocks().mixes = &mixes;
  revconv::bind_track_preamble(s);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
      const RevTrackPreamble p = revconv::track_preamble(s.tracks.tracks[i], static_cast<int>(i));
      revconv::write_track_protools(out, s.tracks.tracks[i], static_cast<int>(i), p);
    }
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  state.counters["text_kB"] = static_cast<double>(bytes) / 1e3;
  bench::peak(state);
}

}  // namespace

BENCHMARK(BM_PreambleAndProtools)->Arg(10)->Arg(100)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
