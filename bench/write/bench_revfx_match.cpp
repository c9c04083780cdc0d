// Benchmark of the build choice (`revfx::match_cache`): 10, 100 and 500 plug-in keys over
// REAPER caches of 1,000, 10,000 and 50,000 entries (a third VST2, a third VST3 with class ids
// in the compat layout, a third VST3 with other class ids, every tenth a CLAP entry). Half the
// keys are found by their codes; the other half have a table row with a name but no identity
// and are found by no rule, so they run every rule down to the partial name, the one rule that
// walks the cache. Rules 1 to 9 go through the cache's lookup index, so the time should grow as
// keys times entries at worst (the partial-name walk), plus the index built once per cache.
// Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/ptx_revconsole.h"
#include "write/ptx_revfx_build.h"
#include "write/ptx_revfx_cache.h"
#include "write/ptx_revfx_match.h"
#include "write/ptx_revfx_state.h"

namespace {

using namespace korrin;

class DropSink final : public PtxSink {
 public:
  void write(const char*) override {}
};

std::string code(std::size_t i) {
  std::string c(4, 'A');
  for (int k = 3; k >= 0; --k) {
    c[static_cast<std::size_t>(k)] = static_cast<char>('A' + i % 26);
    i /= 26;
  }
  return c;
}

std::vector<revfx::PluginCacheEntry> make_cache(std::size_t n) {
  std::string vst, clap = "[bench.clap]\n";
  for (std::size_t i = 0; i < n; ++i) {
    const std::string p = code(i);
    const std::string name = "Plugin " + std::to_string(i) + " (Maker " + std::to_string(i % 50) + ")";
    if (i % 10 == 9) {
      clap += "com.bench.p" + std::to_string(i) + "=0|" + name + "\n";
    } else if (i % 3 == 0) {
      vst += "P" + std::to_string(i) + ".dll=x," + std::to_string(revfx::code_number(p)) + "," + name + "\n";
    } else if (i % 3 == 1) {
      // "VST", the code and a name: the compat layout
      vst += "P" + std::to_string(i) + ".vst3=x,7{" + revfx::vst2_id_text(revfx::code_number(p), "bench") +
             "}," + name + "\n";
    } else {
      char other[40];
      std::snprintf(other, sizeof other, "%032zX", i * 2654435761u + 1);  // no code layout
      vst += "P" + std::to_string(i) + ".vst3=x,7{" + other + "}," + name + "\n";
    }
  }
  std::vector<revfx::PluginCacheEntry> cache = revfx::parse_vst_cache(vst);
  for (revfx::PluginCacheEntry& e : revfx::parse_clap_cache(clap)) cache.push_back(std::move(e));
  return cache;
}

void BM_match_cache(benchmark::State& state) {
  const auto keys = static_cast<std::size_t>(state.range(0));
  const auto entries = static_cast<std::size_t>(state.range(1));
  const std::vector<revfx::PluginCacheEntry> cache = make_cache(entries);
  std::vector<PluginInsert> inserts;
  std::vector<std::string> names;
  std::vector<revfx::PluginRow> rows;
  names.reserve(keys);
  for (std::size_t k = 0; k < keys; ++k) {
    PluginInsert in;
    in.chunk_form = 1;
    if (k % 2 == 0) {
      in.signature = "Mkr" + std::string(1, 'A' + static_cast<char>(k % 26)) + code(k * 7 % entries);
    } else {
      in.signature = "Nown" + code(k + 300000);  // codes no entry holds
      names.push_back("Unknown Thing Number " + std::to_string(k));
    }
    inserts.push_back(in);
  }
  std::size_t named = 0;
  for (const PluginInsert& in : inserts) {
    if (in.signature.compare(0, 4, "Nown") != 0) continue;
    revfx::PluginRow row;
    row.signature = in.signature.c_str();
    row.name = names[named++].c_str();
    row.ident = "";
    rows.push_back(row);
  }
  rows.push_back(revfx::PluginRow{});
  const std::map<std::string, std::string> types;
  DropSink sink;
  revutil::console().sink = &sink;
  for (auto _ : state) {
    state.PauseTiming();
    revfx::reset_state();
    revfx::set_builtin_rows(rows.data());
    revfx::state().plugin_cache = cache;
    revfx::cache_changed();
    RevCounts counts;
    RevNotes notes;
    state.ResumeTiming();
    revfx::match_cache(inserts, types, counts, notes);
    benchmark::DoNotOptimize(revfx::state().learned_rows.size());
  }
  revutil::console().sink = nullptr;
  revfx::set_builtin_rows(nullptr);
  revfx::reset_state();
  state.counters["keys x entries"] = static_cast<double>(keys * entries);
  state.counters["ns per key x entry"] = benchmark::Counter(
      static_cast<double>(keys * entries), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

BENCHMARK(BM_match_cache)
    ->ArgsProduct({{10, 100, 500}, {1000, 10000, 50000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
