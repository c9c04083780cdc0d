// Benchmark of the surround panner entry: a mono panner whose seven lanes and LFE lane hold n
// points in all (10^2, 10^3, 10^4), spread over the lanes at distinct positions so that every
// envelope walks every time, two or more lanes of an envelope adding seven points between each
// two. The envelopes' times are sorted once and the lanes walked with a cursor each: the time
// per point written should grow no faster than log n, and the heap's peak linearly.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "common/bench_heap.h"  // the heap in use and its peak
#include "convert/ptx_revconv_state.h"
#include "write/ptx_revfx_panner.h"

namespace {

namespace revfx = korrin::revfx;

revfx::SurroundPanRec panner(int n) {
  revfx::SurroundPanRec r;
  r.bus_channels = 6;
  r.channel_names = {"L", "C", "R", "Ls", "Rs", "LFE"};
  r.has_lfe = 1;
  r.lanes.resize(7);
  for (int i = 0; i < n; ++i) {
    const int k = i % 8;
    korrin::ptxread::AutoLane& lane = k == 7 ? r.lfe_lane : r.lanes[static_cast<std::size_t>(k)];
    // positions out of step between the lanes, values swinging over the whole range
    lane.points.push_back({480.0 * i + 7 * k, static_cast<double>((i * 37) % 201 - 100)});
  }
  return r;
}

void BM_SurroundPanner(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const revfx::SurroundPanRec r = panner(n);
  std::size_t written = 0;
  std::size_t peak = 0;
  for (auto _ : state) {
    korrin::revconv::state().counts = korrin::RevCounts{};
    const std::size_t before = g_in_use.load();
    g_peak = before;
    const std::string text = revfx::write_surround_panner(r, 0x53555201);
    peak = g_peak.load() - before;
    written = korrin::revconv::state().counts.surround_pan_points;
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["points written"] = static_cast<double>(written);
  state.counters["per point"] = benchmark::Counter(static_cast<double>(written),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
  state.counters["peak bytes"] = static_cast<double>(peak);
}

}  // namespace

BENCHMARK(BM_SurroundPanner)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
