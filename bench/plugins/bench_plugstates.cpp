// Benchmarks of the plug-in state forms on states of 1, 10 and 100 MB: chunk_payload on a VST3
// chunk of FabFilter's form (component and controller joined), the FFBS reader on a document of
// half values and half CuSV entries, its writer and the FabF/FFPs state around it, and
// build_chunk_list of a payload in a frame with a zero tail. Figures and the command:
// bench/README.md.
#include <benchmark/benchmark.h>

#include <string>

#include "plugins/ptx_fabf.h"
#include "plugins/ptx_plugstate_chunk.h"
#include "runtime/ptx_compat.h"

namespace {

using namespace korrin;

// Decimal megabytes, so an argument of 10 gives 10,000,000 bytes and not 10 MiB.
constexpr std::size_t kMB = 1000 * 1000;

std::string le(std::uint32_t v) { return compat::pack_u32_le(v); }

// The bytes run 7, 38, 69 and so on modulo 256. As 31 is odd, all 256 values occur before the
// pattern repeats, and every run gets the same data.
std::string filler(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + 7);
  return s;
}

// Each half ends in a 12-byte trailer that its length word also counts. For 1,000,000 bytes both
// lengths are 500,012, and with the four header words the chunk is 1,000,040 bytes.
std::string fabfilter_vst3(std::size_t bytes) {
  const std::string comp = filler(bytes / 2) + "FFpr" + le(1) + le(0);
  const std::string ctrl = filler(bytes / 2) + "FFed" + std::string(8, '\0');
  return le(static_cast<std::uint32_t>(comp.size())) + le(1) + comp + le(static_cast<std::uint32_t>(ctrl.size())) +
         le(0) + ctrl;
}

fabf::FfbsDoc ffbs_doc(std::size_t bytes) {
  fabf::FfbsDoc d;
  d.count = bytes / 2 / 4;
  d.values = filler(d.count * 4);
  d.preset_name = "Preset";
  d.instance_name = "Instance";
  const std::string value(1000, 'v');
  // Each entry counts as 1,016 bytes, 1,000 of them its value, and the last may pass the half:
  // 1,000,000 bytes give 125,000 values and 493 entries. All entries share one key, so the list
  // must keep duplicates to hold its size.
  for (std::size_t used = 0; used < bytes / 2; used += 1016) d.entries.emplace_back("key", value);
  d.has_ffex = true;
  return d;
}

void BM_ChunkPayload(benchmark::State& state) {
  const std::string chunk = fabfilter_vst3(static_cast<std::size_t>(state.range(0)) * kMB);
  for (auto _ : state) {
    const plugstate::ChunkPayload r = plugstate::chunk_payload(chunk, true);
    // The current pass still finishes after this call, but the run is reported as an error, so a
    // quick refusal can't pass for a good time.
    if (!r.ok) state.SkipWithError("not FabFilter's form");
    benchmark::DoNotOptimize(r.payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
}
BENCHMARK(BM_ChunkPayload)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ReadFfbs(benchmark::State& state) {
  // The document is written once, outside the timed loop, with the same tag the reader is given
  // below.
  const std::string doc = fabf::write_ffbs(ffbs_doc(static_cast<std::size_t>(state.range(0)) * kMB), "FQ3p");
  for (auto _ : state) {
    const fabf::FfbsDoc d = fabf::read_ffbs(doc, "FQ3p");
    benchmark::DoNotOptimize(d.entries.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ReadFfbs)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_WriteFfbsAndState(benchmark::State& state) {
  const fabf::FfbsDoc d = ffbs_doc(static_cast<std::size_t>(state.range(0)) * kMB);
  std::size_t size = 0;
  for (auto _ : state) {
    // Both writers are timed together, and the rate counts the finished state's bytes, known only
    // once it is built.
    const std::string out = fabf::write_state(fabf::write_ffbs(d, "FQ3p"), "FQ3t", "FQ3p");
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteFfbsAndState)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_BuildChunkList(benchmark::State& state) {
  const std::string payload = filler(static_cast<std::size_t>(state.range(0)) * kMB);
  plugstate::ChunkFrame frame;
  frame.flags = std::string(4, '\0');
  frame.form = "form";
  frame.name = std::string(32, '\0');
  frame.tail_kind = 2;
  frame.tail_count = 8;
  for (auto _ : state) {
    // The twelve characters are three codes of four: maker, product and type.
    const std::string out = plugstate::build_chunk_list(payload, "AcmeProdTyp1", frame);
    benchmark::DoNotOptimize(out.data());
  }
  // Only payload bytes count here, not those the frame adds.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_BuildChunkList)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
