// Benchmarks of one track's lane planning (volume_lanes) on a ten-minute track at 48 kHz: a
// volume envelope of 10, 1,000 and 30,000 points; a mono pan envelope whose level goes into the
// volume lane; and a stereo track in pan mode 5 with pan and width envelopes, whose path
// evaluates every grid position of 48 samples (four samplings and the spread), over 1 and 10
// minutes to show the growth with the grid. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "mix/ptx_mmauto.h"
#include "mix/ptx_mmenv.h"

namespace {

using namespace korrin;

// n points over the span, values moving between lo and hi (a fixed pseudo-random walk).
std::vector<EnvPoint> envelope(int n, double seconds, double lo, double hi) {
  std::vector<EnvPoint> points;
  std::uint32_t x = 12345;
  for (int k = 0; k < n; ++k) {
    x = x * 1103515245u + 12345u;
    const double u = static_cast<double>((x >> 8) & 0xffff) / 65535.0;
    points.push_back({seconds * k / std::max(1, n - 1), lo + (hi - lo) * u, 0});
  }
  return points;
}

LevelSetup setup_of(std::int32_t channels, int pan_mode) {
  LevelSetup s;
  s.fader.label = "track 1 'Bench'";
  s.fader.channels = channels;
  s.channels = channels;
  if (pan_mode >= 0) {
    s.fader.has_pan_mode = true;
    s.fader.pan_mode = pan_mode;
  }
  return s;
}

void run(benchmark::State& state, const LevelSetup& setup, const Envelope& env,
         const PanLawContext& law) {
  std::size_t breakpoints = 0;
  for (auto _ : state) {
    MixValues mix;
    TrackLanes lanes;
    volume_lanes(setup, env, law, mix, lanes);
    breakpoints = lanes.volume.breakpoints.size() + lanes.pan.breakpoints.size() +
                  lanes.build_left_pan.breakpoints.size() + lanes.left_knob.breakpoints.size();
    benchmark::DoNotOptimize(lanes);
  }
  state.counters["breakpoints"] = static_cast<double>(breakpoints);
}

void BM_Volume(benchmark::State& state) {
  Envelope env;
  env.has_volume = true;
  env.volume = envelope(static_cast<int>(state.range(0)), 600, 0.1, 1.5);
  run(state, setup_of(1, -1), env, {PanLaw{1.0, 0}, "", 48000});
}

void BM_MonoPan(benchmark::State& state) {
  Envelope env;
  env.has_pan = true;
  env.pan = envelope(static_cast<int>(state.range(0)), 600, -1, 1);
  run(state, setup_of(1, -1), env, {PanLaw{0.5, 0}, "", 48000});
}

void BM_StereoPanWidth(benchmark::State& state) {
  const double seconds = 60.0 * static_cast<double>(state.range(0));
  Envelope env;
  env.has_pan = env.has_width = true;
  env.pan = envelope(100, seconds, -1, 1);
  env.width = envelope(100, seconds, -1, 1);
  run(state, setup_of(2, 5), env, {PanLaw{0.7071067811865476, 0}, "", 48000});
}

}  // namespace

BENCHMARK(BM_Volume)->Arg(10)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonoPan)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StereoPanWidth)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
