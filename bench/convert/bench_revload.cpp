// Benchmarks of the reverse converter's reading stage on large sessions made here from a real
// one (its top-level blocks repeated to about 1, 10 and 100 MiB): the loader (file read, XOR
// layer, top-level walk), the block chain check, the tempo search (the FoolMe session's stored
// tempo is not found, so both searches scan the whole bytes) and the driver's whole run of
// loading and validation under --check. Each case reports bytes per second of stored session,
// so a cost linear in the size shows as the same rate at every size, and the heap's peak during
// one run as a multiple of the file's size ("peak/file"). Figures and the command:
// bench/README.md.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/ptx_revconsole.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_load.h"
#include "decode/ptx_sessionsource.h"
#include "common/bench_fixtures.h"
#include "common/bench_heap.h"  // the heap in use and its peak
#include "session/ptx_ptxtree.h"

namespace {

namespace fs = std::filesystem;
using korrin::Bytes;
namespace ptxtree = korrin::ptxtree;

using korrin::bench::fixtures;
using korrin::bench::read;

// A stored session of about `bytes` bytes: the source's blocks up to its index block, the
// blocks after the pointer block repeated, then the index block.
Bytes repeated(const Bytes& source, uint64_t bytes) {
  Bytes plain;
  std::string reason;
  if (!ptxtree::unscramble(source, plain, reason)) std::abort();
  std::vector<uint64_t> tops;
  for (uint64_t p = 20; p + 9 <= plain.size(); p += 7 + korrin::compat::read_u32_le(plain.data() + p + 3))
    tops.push_back(p);
  const uint64_t from = tops[1];
  const uint64_t to = tops.back();
  const Bytes middle = plain.substr(from, to - from);
  Bytes out = plain.substr(0, to);
  out.reserve(bytes + plain.size());
  while (out.size() + middle.size() < bytes) out += middle;
  out += plain.substr(to);
  Bytes stored;
  if (!ptxtree::scramble(out, stored, reason)) std::abort();
  return stored;
}

struct Made {
  std::string path;
  uint64_t size = 0;
};

const fs::path& made_dir() {
  static const fs::path dir = fs::temp_directory_path() / ("bench_revload_" + std::to_string(::getpid()));
  return dir;
}

// The made sessions, written once into a temporary folder.
const Made& made(int mib) {
  static std::vector<Made> list;
  const fs::path& dir = made_dir();
  for (const Made& m : list)
    if (m.size / (1 << 20) == static_cast<uint64_t>(mib)) return m;
  const Bytes source = read(fixtures() / "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx");
  if (source.empty()) std::abort();
  const Bytes stored = repeated(source, static_cast<uint64_t>(mib) << 20);
  fs::create_directories(dir);
  const fs::path path = dir / ("made_" + std::to_string(mib) + ".ptx");
  std::ofstream(path, std::ios::binary).write(stored.data(), static_cast<std::streamsize>(stored.size()));
  list.push_back({path.string(), stored.size()});
  return list.back();
}

// The heap's peak above what was in use before, over one call, as a multiple of the file.
template <typename F>
double peak_ratio(const Made& m, F&& call) {
  const size_t before = g_in_use.load();
  g_peak = before;
  call();
  return static_cast<double>(g_peak.load() - before) / static_cast<double>(m.size);
}

class NullSink : public korrin::PtxSink {
 public:
  void write(const char*) override {}
};

void BM_Load(benchmark::State& state) {
  const Made& m = made(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    korrin::SessionSource s;
    benchmark::DoNotOptimize(s.load(m.path, 48000));
  }
  state.counters["peak/file"] = peak_ratio(m, [&] {
    korrin::SessionSource s;
    s.load(m.path, 48000);
  });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.size));
}

void BM_ChainCheck(benchmark::State& state) {
  const Made& m = made(static_cast<int>(state.range(0)));
  korrin::SessionSource s;
  s.load(m.path, 48000);
  for (auto _ : state) benchmark::DoNotOptimize(korrin::revconv::check_chain(s.bytes().data(), s.length()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.size));
}

void BM_TempoSearch(benchmark::State& state) {
  const Made& m = made(static_cast<int>(state.range(0)));
  korrin::SessionSource s;
  s.load(m.path, 48000);
  for (auto _ : state) benchmark::DoNotOptimize(korrin::revconv::search_tempo(s.bytes().data(), s.length()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.size));
}

void BM_DriverCheck(benchmark::State& state) {
  const Made& m = made(static_cast<int>(state.range(0)));
  NullSink sink;
  korrin::revutil::console().sink = &sink;
  korrin::RevOptions options;
  options.input = m.path;
  options.check = true;
  for (auto _ : state) benchmark::DoNotOptimize(korrin::revconv::convert(options, nullptr, nullptr));
  state.counters["peak/file"] = peak_ratio(m, [&] { korrin::revconv::convert(options, nullptr, nullptr); });
  korrin::revutil::console().sink = nullptr;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.size));
}

BENCHMARK(BM_Load)->Arg(1)->Arg(10)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainCheck)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TempoSearch)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverCheck)->Arg(1)->Arg(10)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(made_dir(), ec);
  return 0;
}
