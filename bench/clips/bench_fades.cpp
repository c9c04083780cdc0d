// Benchmarks of the fade code the clips element runs once per fade: the fit of the nearest
// Pro Tools fade to a REAPER curve that Pro Tools does not hold (1,536 candidate curves at 199
// points; no cache, by design), for a blend and for a curve read from the table, and the gain
// line of a one-second clip with a 100 ms fade drawn into it. Figures and the command:
// bench/README.md.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "clips/ptx_fadecurves.h"
#include "clips/ptx_gainline.h"

namespace {

namespace mm2ptx = korrin::mm2ptx;
namespace cg = korrin::cg;

void fit(benchmark::State& state, double shape, double curvature) {
  std::string slope, value;
  std::vector<std::string> notes;
  for (auto _ : state) {
    notes.clear();
    mm2ptx::nearest_pt_fade(shape, curvature, "L", true, slope, value, notes);
    benchmark::DoNotOptimize(value);
  }
}

void BM_NearestBlend(benchmark::State& state) { fit(state, 0, 0.5); }
void BM_NearestTable(benchmark::State& state) { fit(state, 6, -0.3); }

void BM_GainLineWithFade(benchmark::State& state) {
  mm2ptx::FadeMul fades;
  fades.clip_length = 1.0;
  fades.rate = 48000;
  fades.segments = {{true, 4800, 6, -0.3}};
  for (auto _ : state) {
    auto points = cg::take_gain_line({}, false, 1.0, 1.0, 48000, &fades, {0.1});
    benchmark::DoNotOptimize(points);
  }
}

}  // namespace

BENCHMARK(BM_NearestBlend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GainLineWithFade)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
