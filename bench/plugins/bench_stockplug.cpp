// Benchmark of REAPER's stock EQ written as EQ3: `stockplug::eq3_insert` on a ReaEQ of 4, 64 and
// 1,024 enabled bands (four kinds repeated: a Band, a shelf, a pass filter, a notch), from its
// base64 lines to the planned inserts. Every band is fitted and placed, so
// the time per band (items per second) should not change with the count. Figures and the
// command: bench/README.md.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_stockplug_eq.h"
#include "support/reaeq_state.h"

namespace {

using namespace korrin;

// ReaEQ's data for n bands: the same four repeated (a Band at 1 kHz, +6 dB, one octave; a Low
// Shelf at 120 Hz, -4 dB; a High Pass at 60 Hz; a Notch at 3 kHz, half an octave), so that every
// count holds the same mix and only the count changes.
std::string reaeq_data(std::size_t n) {
  const stockplug::ReaEqBand four[] = {{8, true, 1000, std::pow(10, 6 / 20.0), 1},
                                       {0, true, 120, std::pow(10, -4 / 20.0), 1},
                                       {4, true, 60, 1, 1},
                                       {6, true, 3000, 1, 0.5}};
  std::vector<stockplug::ReaEqBand> bands;
  for (std::size_t i = 0; i < n; ++i) bands.push_back(four[i % 4]);
  return testing::reaeq_data(bands);
}

PlugLibrary library_of(std::size_t bands) {
  const std::string data = reaeq_data(bands);
  PlugLibrary lib;
  lib.rate = 48000;
  lib.own_project().root = 0;
  lib.own_project().sections.resize(3);
  lib.own_project().sections[0].name = "REAPER_PROJECT";
  lib.own_project().sections[0].children = {1};
  lib.own_project().sections[0].order = {{'K', 1}};
  lib.own_project().sections[1].name = "FXCHAIN";
  lib.own_project().sections[1].children = {2};
  lib.own_project().sections[1].order = {{'K', 2}};
  lib.own_project().sections[2] = testing::reaeq_section(data);
  return lib;
}

void BM_Eq3Insert(benchmark::State& state) {
  const auto bands = static_cast<std::size_t>(state.range(0));
  PlugLibrary lib = library_of(bands);
  std::size_t inserts = 0;
  for (auto _ : state) {
    const PlannedInsert insert = testing::with_both_plans(stockplug::eq3_insert(lib, 2, "VST: ReaEQ (Cockos)"));
    if (insert.refused || insert.control_values.size() != bands) state.SkipWithError("not planned whole");
    inserts = insert.value_lists.size();
    benchmark::DoNotOptimize(insert);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bands));
  state.counters["inserts"] = static_cast<double>(inserts);
}
BENCHMARK(BM_Eq3Insert)->Arg(4)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
