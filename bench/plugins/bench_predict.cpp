// Benchmarks of the learning that predicted states stand on and of the prediction itself: the
// maker frames and the save forms learned from 10, 100 and 1,000 synthetic teachers (five makers,
// each teacher one chunk-list save of its REAPER chunk), then predict for 1,000 inserts of other
// products of those makers, the library learned once. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <string>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugid_types.h"
#include "plugins/ptx_plugstate_chunk.h"
#include "plugins/ptx_plugstate_forms.h"
#include "plugins/ptx_plugstate_predict.h"
#include "runtime/ptx_compat.h"

namespace {

using namespace korrin;

std::string code4(std::size_t n, char lead) {
  std::string c(1, lead);
  for (int i = 0; i < 3; ++i) c += static_cast<char>('a' + (n / (i == 0 ? 1 : i == 1 ? 26 : 676)) % 26);
  return c;
}

PlugType stereo(const std::string& id) {
  return PlugType{.plugin_id = id, .inputs = 2, .outputs = 2, .input_stem = 1, .output_stem = 1, .has_name = true,
                  .has_effect_id = true, .has_sidechain = true, .has_gestalt41 = true, .has_maker_name = false,
                  .name = "Plug " + id, .effect_id = "com.bench." + id, .maker_name = "", .source = "live", .type3 = true,
                  .sidechain_stem = -100, .gestalt41 = 0};
}

TeacherSave save_of(const std::string& codes, const std::string& chunk) {
  Bytes type;
  std::string note;
  plugstate::check_sidechain_form(TypeForm::of(stereo(codes.substr(8))), codes, type, note);
  const Bytes entry = plugstate::chunk_entry(56 + chunk.size(), Bytes(4, '\0'), codes, "DATA", Bytes(32, '\0')) + chunk;
  const Bytes state = compat::pack_u32_le(1) + compat::pack_u32_le(static_cast<std::uint32_t>(entry.size())) + entry +
                      Bytes(4, '\0');
  TeacherSave s;
  s.name = codes;
  s.fields = {{"in", 1, 2, ""}, {"out", 1, 2, ""}, {"type", 3, 0, type}, {"state", 3, 0, state}, {"chunk", 3, 0, chunk}};
  return s;
}

// n teachers over ten makers, and the types of those products and of 1,000 others.
PlugLibrary library(std::size_t n) {
  PlugLibrary lib;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string maker = code4(i % 5, 'M'), product = code4(i, 'P');
    lib.teachers.push_back({maker + product, "VST: Plug", "Plug", {save_of(maker + product + "Ty02", std::string(200, 's'))}});
    lib.types.push_back({maker, product, {stereo("Ty02")}});
  }
  for (std::size_t i = 0; i < 1000; ++i) lib.types.push_back({code4(i % 5, 'M'), code4(i, 'Q'), {stereo("Ty02")}});
  return lib;
}

void BM_Learn(benchmark::State& state) {
  const PlugLibrary base = library(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    PlugLibrary lib = base;
    state.ResumeTiming();
    lib.learn_maker_frames();
    plugstate::learn_save_forms(lib);
    benchmark::DoNotOptimize(lib.common_forms.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_Learn)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Predict1000(benchmark::State& state) {
  PlugLibrary lib = library(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < 1000; ++i) {
      PlannedInsert p;
      p.name = "VST: Plug";
      p.predict = true;
      p.pred_maker = code4(i % 5, 'M');
      p.pred_product = code4(i, 'Q');
      p.reaper_state = std::string(200, 'r');
      written += plugstate::predict(lib, p, 2, 0).written ? 1 : 0;
    }
    if (written != 1000) state.SkipWithError("a prediction was refused");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 1000));
}
BENCHMARK(BM_Predict1000)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
