// Benchmark of the plug-in insert decoder's general search, the search for settings no tag
// names, on one insert of 64 KiB, 1 MiB and 4 MiB in a generated plain session. "noise": bytes
// of a fixed pseudo-random sequence (no tag, few text runs; every position tried against the
// tags and the stored lengths before it). "repeats": a 64-byte unit of a stored length, a zlib
// start and text, so that every unit compares a repeat of itself (the counter `cut` is 1 when
// the compared bytes reached the search's budget and the best candidate stood).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_inserts.h"

namespace {

using namespace korrin::ptxread;

std::string le16(uint32_t v) { return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }
std::string le32(uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); }

// A session of the 20-byte header and one insert whose data (from its offset 17) is `data`.
std::string session(const std::string& data) {
  const std::string body = std::string(1, '\x01') + std::string(3, '\0') +
                           le32(static_cast<uint32_t>(data.size())) + data + std::string(4, '\0');
  return std::string(20, '\0') + "Z" + le16(1) + le32(static_cast<uint32_t>(body.size() + 2)) + le16(0x1038) +
         body + std::string(64, '\0');
}

std::string data_of(int64_t size, bool repeats) {
  std::string d = std::string(8, '\0') + "BnchTest";
  if (repeats) {
    const std::string unit = le32(64) + "x\x9c" + std::string(58, 'a');
    while (static_cast<int64_t>(d.size()) < size) d += unit;
  } else {
    uint32_t x = 2463534242u;
    while (static_cast<int64_t>(d.size()) < size) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      const char c = static_cast<char>(0x80 | (x & 0x3f));  // never a tag, a zlib start or text
      d += c;
    }
  }
  d.resize(static_cast<size_t>(size));
  return d;
}

void search(benchmark::State& state, bool repeats) {
  const std::string bytes = session(data_of(state.range(0), repeats));
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t cut = 0;
  for (auto _ : state) {
    std::vector<PluginInsert> ins;
    std::vector<std::string> notes;
    read_plugin_states(b, bytes.size(), ins, &notes);
    benchmark::DoNotOptimize(ins.data());
    cut = notes.size();
  }
  state.counters["cut"] = static_cast<double>(cut);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_GeneralSearchNoise(benchmark::State& state) { search(state, false); }
void BM_GeneralSearchRepeats(benchmark::State& state) { search(state, true); }

BENCHMARK(BM_GeneralSearchNoise)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneralSearchRepeats)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
