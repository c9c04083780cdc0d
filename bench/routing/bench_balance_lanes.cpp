// Benchmark of the balance lanes: a stereo track's pan envelope spanning 1, 10 and 60 minutes at
// 48 kHz (10, 100 and 1,000 linear points swinging the pan between -60% and +60%), sampled on
// the 48-sample grid and at the points for both sides (mmsends::balance_lanes). The time should
// grow with the grid positions, which the counter gives. Figures and the
// command: bench/README.md.
#include <benchmark/benchmark.h>

#include <vector>

#include "routing/ptx_mmsends.h"

namespace {

using namespace korrin;

void BM_balance_lanes(benchmark::State& state) {
  const double minutes = static_cast<double>(state.range(0));
  const int points = static_cast<int>(state.range(1));
  SendsContext c;
  c.rate = 48000;
  c.law.gain = 1.0;
  c.law.flags = 3;
  std::vector<EnvPoint> env;
  for (int k = 0; k < points; ++k)
    env.push_back({minutes * 60.0 * k / (points - 1), k % 2 == 0 ? -0.6 : 0.6, 0});
  const double positions = minutes * 60.0 * 48000 / 48;
  for (auto _ : state) {
    BreakpointList left, right;
    mmsends::balance_lanes(c, 0.0, env, left, right);
    benchmark::DoNotOptimize(left.breakpoints.size());
  }
  state.counters["grid_positions"] = positions;
}
BENCHMARK(BM_balance_lanes)->Args({1, 10})->Args({10, 100})->Args({60, 1000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
