// Benchmark of REAPER's stock EQ written as EQ3: `stockplug::eq3_insert` on a ReaEQ of 4, 64 and
// 1,024 enabled bands (four kinds repeated: a Band, a shelf, a pass filter, a notch), from its
// base64 lines to the planned inserts. Every band is fitted and placed, so
// the time per band (items per second) should not change with the count. Figures and the
// command: bench/README.md.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_stockplug_eq.h"
#include "project/ptx_mmtext.h"
#include "runtime/ptx_compat.h"

namespace {

using namespace korrin;

std::string u32(std::uint32_t v) { return compat::pack_u32_le(v); }
std::string f64(double v) { return compat::pack_u64_le(std::bit_cast<std::uint64_t>(v)); }

// ReaEQ's data for n bands: the same four repeated (a Band at 1 kHz, +6 dB, one octave; a Low
// Shelf at 120 Hz, -4 dB; a High Pass at 60 Hz; a Notch at 3 kHz, half an octave), so that every
// count holds the same mix and only the count changes.
std::string reaeq_data(std::size_t n) {
  struct Band {
    std::uint32_t type;
    double frequency;
    double db;
    double width;
  };
  static constexpr Band kFour[] = {{8, 1000, 6, 1}, {0, 120, -4, 1}, {4, 60, 0, 1}, {6, 3000, 0, 0.5}};
  std::string d = u32(33) + u32(static_cast<std::uint32_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const Band& b = kFour[i % 4];
    d += u32(b.type) + u32(1) + f64(b.frequency) + f64(std::pow(10, b.db / 20)) + f64(b.width) + std::string(1, '\0');
  }
  return d + std::string(8, '\0') + f64(1.0) + std::string(16, '\0');
}

PlugLibrary library_of(std::size_t bands) {
  const std::string data = reaeq_data(bands);
  PlugLibrary lib;
  lib.rate = 48000;
  lib.project.root = 0;
  lib.project.sections.resize(3);
  lib.project.sections[0].name = "REAPER_PROJECT";
  lib.project.sections[0].children = {1};
  lib.project.sections[0].order = {{'K', 1}};
  lib.project.sections[1].name = "FXCHAIN";
  lib.project.sections[1].children = {2};
  lib.project.sections[1].order = {{'K', 2}};
  RppSection& vst = lib.project.sections[2];
  vst.name = "VST";
  vst.args = {"VST: ReaEQ (Cockos)", "reaeq.dll", "0", "", "1919247729<5653545265657172656165712e646c6c>"};
  const std::string header = u32(0x72656571) + u32(0xfeed5eee) + u32(2) + std::string(16, '\1') + u32(2) +
                             std::string(16, '\2') + u32(static_cast<std::uint32_t>(data.size())) + std::string(8, '\0');
  vst.lines.push_back({mmtext::base64_encode(header)});
  for (std::size_t i = 0; i < data.size(); i += 96) vst.lines.push_back({mmtext::base64_encode(data.substr(i, 96))});
  return lib;
}

void BM_Eq3Insert(benchmark::State& state) {
  const auto bands = static_cast<std::size_t>(state.range(0));
  PlugLibrary lib = library_of(bands);
  std::size_t inserts = 0;
  for (auto _ : state) {
    const PlannedInsert insert = stockplug::eq3_insert(lib, 2, "VST: ReaEQ (Cockos)");
    if (insert.refused || insert.control_values.size() != bands) state.SkipWithError("not planned whole");
    inserts = insert.values.size();
    benchmark::DoNotOptimize(insert);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bands));
  state.counters["inserts"] = static_cast<double>(inserts);
}
BENCHMARK(BM_Eq3Insert)->Arg(4)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
