// Benchmark of plug-in automation lanes: one parameter envelope of 1,000, 10,000 and 30,000
// points (a rising ramp with a step every tenth point) made into a lane on a tick-based track
// whose tempo plan has 1,000 segments, and the same points as a Bypass envelope switching every
// point into the Master Bypass lane. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_pluglanes.h"

namespace {

using namespace korrin;

// A library holding one plug-in whose envelope section has n points, and the tempo plan of
// 1,000 segments of alternating 90 and 140 BPM, one every 0.75 s.
PlugLibrary library_of(std::size_t n, bool bypass, PlannedInsert& insert) {
  PlugLibrary lib;
  RppSection env;
  env.name = "PARMENV";
  env.args = {bypass ? "3:bypass" : "0", "0", "1", "0.5", "Cutoff / Synth"};
  for (std::size_t k = 0; k < n; ++k) {
    const double t = 0.01 * static_cast<double>(k);
    const double v = bypass ? static_cast<double>(k % 2) : static_cast<double>(k % 1000) / 1000.0;
    env.lines.push_back({"PT", std::to_string(k % 10 == 9 ? 0.01 * static_cast<double>(k - 1) : t), std::to_string(v)});
    env.order.push_back({'L', static_cast<std::int64_t>(k)});
  }
  lib.own_project().sections = {env};
  lib.controls.push_back({"ZzTsPlug", {{7, "cut", "Cutoff"}}});
  TempoPlan plan;
  plan.has_segments = true;
  double quarters = 0;
  for (std::size_t s = 0; s < 1000; ++s) {
    const double bpm = s % 2 == 0 ? 90 : 140;
    plan.segment_seconds.push_back(0.75 * static_cast<double>(s));
    plan.segment_quarters.push_back(quarters);
    plan.segment_bpm.push_back(bpm);
    quarters += 0.75 * bpm / 60;
  }
  lib.tempo = plan;
  insert.name = "VST: Synth (Maker)";
  insert.envelope_sections = {0};
  insert.envelope_count = 1;
  return lib;
}

// The parameter lane (bypass false) or the Master Bypass lane of n points, made again and
// again from the one library, whose notes are emptied each time.
void lane_of(benchmark::State& state, bool bypass) {
  const auto n = static_cast<std::size_t>(state.range(0));
  PlannedInsert planned;
  PlugLibrary lib = library_of(n, bypass, planned);
  for (auto _ : state) {
    lib.report_pairs.clear();
    lib.report_grades.clear();
    lib.notes.clear();
    PlannedInsert insert = planned;
    std::size_t made = 0;
    if (bypass) {
      made = static_cast<std::size_t>(bypass_wet_lanes(lib, insert, "t", true).present);
    } else {
      made = param_lanes(lib, insert, "ZzTsPlug", "t", false, "", true).size();
    }
    if (made != 1) state.SkipWithError("no lane");
    benchmark::DoNotOptimize(made);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_ParamLane(benchmark::State& state) { lane_of(state, false); }
BENCHMARK(BM_ParamLane)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_BypassLane(benchmark::State& state) { lane_of(state, true); }
BENCHMARK(BM_BypassLane)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
