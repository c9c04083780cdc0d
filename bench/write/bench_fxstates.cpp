// Benchmark of the FX chains' plug-in states (`revfx::convert_state`) on settings chunks of 1, 16
// and 64 MB, one case per kind of work the conversion does with a chunk:
//   - a fallback chunk of one copy framed as a VST3 state (one copy of the chunk);
//   - an archive chunk written as both halves of a VST3 state (two copies);
//   - an XML program turned into a bank (the searches for its markers run over the whole text);
//   - a Helix block whose "6SMC" marker lies at its end (the marker search runs over the block);
//   - a wrapped "RHCP" container (the sub-chunk walk, then one copy).
// Each should cost a fixed time per byte, so the time grows linearly with the chunk.
// Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "write/ptx_revfx_convert.h"
#include "write/ptx_revfx_entry.h"

namespace {

using namespace korrin;

std::string le(std::uint32_t v) {
  std::string s;
  revfx::append_u32(s, v);
  return s;
}

std::string le64(std::uint64_t v) { return le(static_cast<std::uint32_t>(v)) + le(static_cast<std::uint32_t>(v >> 32)); }

std::string filler(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('a' + (x >> 27) % 26);  // letters only: no marker appears by chance
  }
  return s;
}

revfx::PluginRow vst3_row() {
  revfx::PluginRow r;
  r.display = "VST3: Bench (Maker)";
  r.ident = "{0123456789ABCDEF0123456789ABCDEF}";
  return r;
}

struct Case {
  std::string session;
  PluginInsert insert;
  revfx::PluginRow row = vst3_row();
};

Case make_case(int kind, std::size_t n) {
  Case c;
  c.insert.signature = "MakrProd";
  c.insert.payload_quality = 1;
  std::string& s = c.session;
  switch (kind) {
    case 0:  // fallback chunk
    case 1:  // archive
      s = "........" + filler(n);
      c.insert.chunk_form = kind == 0 ? 13 : 11;
      c.insert.payload_offset = 8;
      c.insert.payload_length = static_cast<std::uint32_t>(n);
      break;
    case 2: {  // XML program
      s = "<?xml version=\"1.0\"?><Program name=\"p\">" + filler(n) + "</Program>";
      c.insert.chunk_form = 3;
      c.insert.payload_length = static_cast<std::uint32_t>(s.size());
      c.row.ident = "bench.dll";
      break;
    }
    case 3: {  // Helix block, its marker at the end
      s = filler(n) + "6SMC" + std::string(32, 'h');
      for (const char* tag : {"DHSH", "LGSH", "APSH"}) s += std::string(tag) + "...." + le64(4) + "........" + "data";
      c.insert.signature = "Lin66SAX";
      break;
    }
    default: {  // wrapped container
      static const unsigned char kHead[16] = {};
      c.row.head_bytes = kHead;
      c.row.head_length = 16;
      c.row.wrap_flag = 1;
      s = std::string(32, 'o') + "RHCP...." + le(0) + "...." + "VGCP...." + le(8) + "....abcdWXYZ" + "DPCP...." +
          le(static_cast<std::uint32_t>(n)) + "...." + filler(n);
      c.insert.chunk_form = 4;
      c.insert.payload_length = static_cast<std::uint32_t>(s.size());
      break;
    }
  }
  c.insert.data_end = s.size();
  return c;
}

void peak_memory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ConvertState(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::size_t n = static_cast<std::size_t>(state.range(1)) << 20;
  const Case c = make_case(kind, n);
  std::size_t written = 0;
  for (auto _ : state) {
    const std::string out = revfx::convert_state(c.insert, c.row, c.session, false, false, {});
    written = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  if (written == 0) state.SkipWithError("no state");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
  state.SetLabel(kind == 0 ? "fallback" : kind == 1 ? "archive" : kind == 2 ? "xml bank" : kind == 3 ? "helix" : "wrapped");
  peak_memory(state);
}

BENCHMARK(BM_ConvertState)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 16, 64}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
