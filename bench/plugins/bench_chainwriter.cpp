// Benchmark of the track chain writer: one track's chain of 10, 100 and 1,000 planned inserts
// (keyed Dyn3 compressors and two-insert EQ3 splits in turn; past the ten inserts a track
// holds, each gets its NOT written line), and a chain of ten keyed compressors whose detector
// lines are not in the library, after 1,000, 10,000 and 100,000 lines of earlier tracks (each
// key scans the lines back to the first). Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_mm2plugs_write.h"

namespace {

using namespace korrin;

PlannedInsert keyed_comp(std::size_t k, bool with_line) {
  PlannedInsert p;
  p.kind = "COMP";
  p.name = "VST: ReaComp (Cockos) " + std::to_string(k);
  PlugDict v;
  for (const char* key : {"d_sldC", "d_sld2", "d_sld1", "d_sld3", "d_sldG", "d_sldD"}) v.set(key, PlugValue::of_float(0.5));
  p.value_lists.push_back(v);
  p.key_wanted = true;
  p.key_kind = 2;
  if (with_line) p.notes = {"its detector input (a key or both): NOT written, Dyn3 listens to the track itself"};
  return p;
}

PlannedInsert eq_split(std::size_t k) {
  PlannedInsert p;
  p.name = "VST: ReaEQ (Cockos) " + std::to_string(k);
  PlugDict v;
  v.set("l_in 1", PlugValue::of_int(1));
  p.value_lists = {v, v};
  p.control_values = {{1, "bell", 0.7, 1}, {2, "hshelf", 0.2, 0}};
  return p;
}

void run(benchmark::State& state, const ChainPlan& plan, const PlugLibrary& start) {
  const std::vector<ChainTarget> targets = {ChainTarget{"Gtr", 1, 0, false}};
  for (auto _ : state) {
    state.PauseTiming();
    PlugLibrary lib = start;
    state.ResumeTiming();
    ChainResult result;
    mm2plugs::track_chain(lib, plan, targets, result);
    benchmark::DoNotOptimize(result.requests.data());
  }
}

void BM_ChainInserts(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  ChainPlan plan;
  plan.label = "track 1 'Gtr'";
  for (std::size_t k = 0; k < n; ++k) plan.inserts.push_back(k % 2 == 0 ? keyed_comp(k, true) : eq_split(k));
  run(state, plan, PlugLibrary{});
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_ChainInserts)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ChainAfterLines(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  PlugLibrary lib;
  for (std::size_t k = 0; k < n; ++k) pair_list_add(lib, "track 0 'Other'", "plug-in VST: X: a line", "");
  ChainPlan plan;
  plan.label = "track 1 'Gtr'";
  for (std::size_t k = 0; k < 10; ++k) plan.inserts.push_back(keyed_comp(k, false));
  run(state, plan, lib);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_ChainAfterLines)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
