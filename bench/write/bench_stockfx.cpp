// Benchmark of the stock EQ fitting: sessions of 10, 100 and 1000 7-band EQ3 inserts whose bands
// all differ (each band fitted), and the same counts of identical inserts (each distinct band
// fitted once, the rest read from the run's cache). The time per fitted band should stay flat
// as the count grows; the fits are cleared before each run, as a new conversion does.
// `BM_Eq3Inserts` seeds and fits the bands directly; `BM_Eq3Dispatch` hands the same sections,
// as EQ3 7-Band inserts' control values, to the whole stock dispatch (entries written, counted).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "convert/ptx_revconv_state.h"
#include "write/ptx_revfx_stock.h"
#include "write/ptx_revfx_stock_fit.h"

namespace {

namespace revfx = korrin::revfx;

// The seven sections of insert i: a high-pass, five bands and a low-pass, near the top of the
// range so that most bands need fitting; `distinct` moves every band by a fraction of a hertz.
void insert_bands(int i, bool distinct, double rate, int& fitted) {
  const double d = distinct ? 0.01 * i : 0;
  const struct {
    int kind;
    double f, gain, q;
    bool high;
    int order;
  } sections[7] = {{2, 60 + d, 0, 1, true, 3},      {1, 200 + d, 4, 1, false, 2},  {0, 800 + d, -3, 2, false, 2},
                   {0, 3000 + d, 5, 1.5, false, 2}, {0, 9000 + d, 6, 1, false, 2}, {1, 12000 + d, 6, 1, true, 2},
                   {2, 16000 + d, 0, 1, false, 1}};
  for (const auto& s : sections) {
    revfx::EqFit fit;
    fit.kind = s.kind;
    fit.frequency = s.f;
    fit.gain_db = s.gain;
    fit.q = s.kind == 0 ? revfx::eq_gain_q(s.gain, s.q) : s.q;
    fit.high = s.high;
    fit.order = s.order;
    revfx::eq_model_seed(fit, rate, true);
    revfx::eq_model_fit(fit, rate);
    fitted += fit.fitted ? 1 : 0;
  }
}

void BM_Eq3Inserts(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool distinct = state.range(1) != 0;
  int fitted = 0;
  for (auto _ : state) {
    revfx::eq_fit_cache().clear();
    fitted = 0;
    for (int i = 0; i < n; ++i) insert_bands(i, distinct, 48000, fitted);
    benchmark::DoNotOptimize(fitted);
  }
  state.counters["fitted bands"] = fitted;
  state.counters["cached fits"] = static_cast<double>(revfx::eq_fit_cache().size());
  state.counters["per band"] = benchmark::Counter(static_cast<double>(7 * n),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// The control values of EQ3 7-Band insert i with the sections of `insert_bands`: the high-pass
// at 18 dB/oct, the LF and HF bands as shelves, the low-pass at 6 dB/oct.
std::vector<float> seven_band_values(int i, bool distinct) {
  const float d = distinct ? 0.01f * static_cast<float>(i) : 0.0f;
  std::vector<float> v(38, 0.0f);
  for (int in : {6, 10, 15, 19, 23, 27, 33}) v[static_cast<std::size_t>(in)] = 1;
  v[5] = 1, v[8] = 2, v[9] = 60 + d;                         // high-pass
  v[11] = 4, v[12] = 200 + d, v[13] = 1, v[14] = 1;          // LF shelf
  v[16] = -3, v[17] = 800 + d, v[18] = 2;                    // LMF
  v[20] = 5, v[21] = 3000 + d, v[22] = 1.5f;                 // MF
  v[24] = 6, v[25] = 9000 + d, v[26] = 1;                    // HMF
  v[28] = 6, v[29] = 12000 + d, v[30] = 1, v[31] = 1;        // HF shelf
  v[32] = 1, v[35] = 0, v[36] = 16000 + d;                   // low-pass
  return v;
}

void BM_Eq3Dispatch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool distinct = state.range(1) != 0;
  std::vector<korrin::ptxread::PluginInsert> inserts(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto& in = inserts[static_cast<std::size_t>(i)];
    in.signature = "Digi47e3";
    in.values = seven_band_values(i, distinct);
    in.block_offset = 0x1000 + 0x100 * static_cast<std::uint64_t>(i);
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    korrin::revconv::reset_state();
    korrin::revconv::state().session_rate_hz = 48000;
    bytes = 0;
    for (const auto& in : inserts) bytes += revfx::stock_to_reaper(in, nullptr, 0, false).size();
    benchmark::DoNotOptimize(bytes);
  }
  const korrin::RevCounts& counts = korrin::revconv::state().counts;
  state.counters["fitted bands"] = counts.eq3_bands;
  state.counters["cached fits"] = static_cast<double>(revfx::eq_fit_cache().size());
  state.counters["text bytes"] = static_cast<double>(bytes);
  state.counters["per fitted band"] = benchmark::Counter(
      static_cast<double>(counts.eq3_bands),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Eq3Dispatch)->ArgsProduct({{10, 100, 1000}, {1, 0}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Eq3Inserts)->ArgsProduct({{10, 100, 1000}, {1, 0}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
