// Benchmark of the FX chain writer: chains of 10, 100 and 1,000 inserts (a third identified
// plug-ins written offline at their defaults, a third Avid Trims written as REAPER's volume JS,
// a third not recognized, written as named slots; middle-model output, so every entry also
// carries its AAX record), and the parameter envelopes of one plug-in with lanes of 10^3, 10^4
// and 10^5 points in all (ten points a lane) against 10, 1,000 and 10,000 parameter names, every
// lane found by its name away from its number. The chain should cost time linear in its inserts;
// the lanes, the points plus a name lookup a lane, with the names indexed once per display.
// Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "write/ptx_revfx_chain.h"
#include "write/ptx_revfx_chainctx.h"
#include "write/ptx_revfx_paramenv.h"
#include "write/ptx_revfx_state.h"
#include "write/ptx_revrpp_state.h"

namespace {

using namespace korrin;

constexpr std::uint64_t kRecord = 400;  // bytes a record takes in the made session

const revfx::PluginRow kRows[] = {
    {"MakrProd", "Prod", "VST3: Prod (Makr)", "prod.vst3", "1234{ABCD}", 2, 2, 0xFFFF},
    revfx::PluginRow{},
};

void put_be32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
}

// A session of n records, each one chunk of 300 body bytes after its 17-byte head.
std::string made_session(std::size_t n, const std::vector<std::string>& signatures) {
  std::string s(n * kRecord, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = i * kRecord;
    s[at] = 'Z';
    const std::uint32_t size = static_cast<std::uint32_t>(17 + 356 - 7);
    for (int k = 0; k < 4; ++k) s[at + 3 + static_cast<std::size_t>(k)] = static_cast<char>((size >> (8 * k)) & 0xFF);
    put_be32(s, at + 17, 356);
    s.replace(at + 25, 8, signatures[i]);
    put_be32(s, at + 33, 0x31323334);
    s.replace(at + 41, 4, "elck");
    s.replace(at + 73, 300, std::string(300, 'b'));
  }
  return s;
}

void BM_Chain(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::vector<PluginInsert> inserts(n);
  std::vector<std::string> signatures(n);
  for (std::size_t i = 0; i < n; ++i) {
    signatures[i] = i % 3 == 0 ? "MakrProd" : i % 3 == 1 ? "DigiTrim" : "ZzzzQqqq";
    inserts[i].signature = signatures[i];
    inserts[i].block_offset = i * kRecord;
    inserts[i].chunk_form = 1;
    inserts[i].slot = static_cast<std::int32_t>(i % 10);
  }
  const std::string session = made_session(n, signatures);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    revfx::reset_state();
    revfx::set_builtin_rows(kRows);
    revrpp::reset_writer();
    revrpp::writer().model_output = true;
    revfx::ChainTables& t = revfx::chain().tables;
    t.session = session;
    t.lists_available = true;
    for (const PluginInsert& i : inserts) {
      t.insert_lists["Trk"].push_back(&i);
      if (i.signature == "DigiTrim") t.trim_gains[i.block_offset] = 1.5;
    }
    std::string out;
    state.ResumeTiming();
    benchmark::DoNotOptimize(revfx::write_fx_chain(out, "Trk", "FXCHAIN", true));
    bytes = out.size();
  }
  state.counters["inserts"] = static_cast<double>(n);
  state.counters["text_bytes"] = static_cast<double>(bytes);
  revfx::set_builtin_rows(nullptr);
}
BENCHMARK(BM_Chain)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_Lanes(benchmark::State& state) {
  const std::size_t points = static_cast<std::size_t>(state.range(0));
  const std::size_t names = static_cast<std::size_t>(state.range(1));
  PluginInsert insert;
  insert.signature = "MakrProd";
  const std::size_t lanes = points / 10;
  for (std::size_t l = 0; l < lanes; ++l) {
    ptxread::ParamLane lane;
    lane.name = "Param " + std::to_string(l % names);
    lane.number = static_cast<std::uint32_t>(names + 100 + l);  // never at its number
    for (std::size_t p = 0; p < 10; ++p) lane.points.emplace_back(static_cast<double>(p * 4800), 0.5);
    insert.param_lanes.push_back(std::move(lane));
  }
  revfx::ParamIndexNames table;
  for (std::size_t i = 0; i < names; ++i) table[static_cast<std::int32_t>(i)] = "Param " + std::to_string(i);
  for (auto _ : state) {
    state.PauseTiming();
    revfx::reset_state();
    revrpp::reset_writer();
    revfx::state().params.param_names["VST3: Prod (Makr)"] = table;
    std::string out;
    state.ResumeTiming();
    benchmark::DoNotOptimize(revfx::write_param_envelopes(out, insert, &kRows[0], false));
  }
  state.counters["points"] = static_cast<double>(points);
  state.counters["names"] = static_cast<double>(names);
}
BENCHMARK(BM_Lanes)
    ->ArgsProduct({{1000, 10000, 100000}, {10, 1000, 10000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
