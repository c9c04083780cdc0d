// Benchmark of the stock EQ fitting: sessions of 10, 100 and 1000 7-band EQ3 inserts whose bands
// all differ (each band fitted), and the same counts of identical inserts (each distinct band
// fitted once, the rest read from the run's cache). The time per fitted band should stay flat
// as the count grows; the fits are cleared before each run, as a new conversion does.
#include <benchmark/benchmark.h>

#include <cmath>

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

}  // namespace

BENCHMARK(BM_Eq3Inserts)->ArgsProduct({{10, 100, 1000}, {1, 0}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
