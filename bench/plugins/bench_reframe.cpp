// Benchmark of reframing (`plugstate::reframe_state`): REAPER's state of a plug-in put into its
// teacher's Pro Tools frame by the run the teacher's two states share, on states of 1, 4 and
// 16 MB whose document is random, zero-filled or a short repeating pattern (the shapes in which
// a shared-run search could slow down). Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <string>

#include "plugins/ptx_plugstate_reframe.h"
#include "runtime/ptx_compat.h"

namespace {

using namespace korrin;

constexpr std::size_t kMB = 1000 * 1000;

std::string le(std::uint32_t v) { return compat::pack_u32_le(v); }
std::string be(std::uint32_t v) { return compat::struct_pack_u32_be(v); }

std::string document(std::size_t n, int kind, std::uint32_t seed) {
  std::string s(n, '\0');
  if (kind == 0) {
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
      x = x * 1103515245u + 12345u;
      s[i] = static_cast<char>(x >> 24);
    }
  } else if (kind == 2) {
    for (std::size_t i = 0; i < n; ++i) s[i] = "abcdefg"[i % 7];
  }
  return s;
}

// The teacher's Pro Tools state: a chunk-list head of length words, the document, a zero word.
std::string frame(const std::string& doc) {
  const std::uint32_t total = static_cast<std::uint32_t>(64 + doc.size() + 4);
  return le(1) + le(total - 12) + be(total - 12) + std::string(4, '\0') + "AcmePlugTyp1" + "juce" +
         std::string(32, 'n') + doc + std::string(4, '\0');
}

// REAPER's state: its length word, eight bytes, the document.
std::string reaper(const std::string& doc) {
  return le(static_cast<std::uint32_t>(doc.size() + 12)) + "REAPERst" + doc;
}

void BM_Reframe(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * kMB;
  const int kind = static_cast<int>(state.range(1));
  const std::string doc = document(bytes, kind, 1);
  const std::string c = reaper(doc);
  const std::string t = frame(doc);
  const std::string p = reaper(document(bytes + 1000, kind, 2));
  for (auto _ : state) {
    const plugstate::Reframed r = plugstate::reframe_state(p, t, c);
    if (!r.ok) state.SkipWithError("no shared run");
    benchmark::DoNotOptimize(r.state.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (c.size() + t.size() + p.size())));
  state.SetLabel(kind == 0 ? "random" : kind == 1 ? "zero-filled" : "repeating");
}
BENCHMARK(BM_Reframe)
    ->ArgsProduct({{1, 4, 16}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
