// Benchmark of the Melodyne (ARA) pooling: merging 10, 100 and 1000 clips over 1, 10 and 100
// sources whose archives hold some 1000 objects each, and inflating archive files of 1, 10 and
// 100 MB. The counter peak_rss_mb is the process's peak resident memory after the case.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "decode/ptx_arapool.h"
#include "runtime/ptx_compat.h"
#include "support/melodyne_archive.h"

namespace {

using namespace korrin;

// Ids stop below this bound, so a source gains ids 11 to 999 and a modification ids 6 to 999.
constexpr uint32_t kObjects = 1000;

// Linux gives ru_maxrss in KiB, hence the single division. It is a high-water mark for the whole
// process and never falls, so a case run after a larger one reports at least the larger one's
// peak; run a case alone to get its own figure.
double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A source whose element holds ~1000 components, and a modification with ~1000 strings.
arapool::MelodyneArchive big_source(int n) {
  testing::TestArchive a = testing::melodyne_source("src-" + std::to_string(n));
  std::vector<uint32_t> components{9, 10};
  for (uint32_t id = 11; id < kObjects; ++id) {
    a.add(id, a.cls("MUSourceComponent"), testing::i32(static_cast<int32_t>(id)));
    components.push_back(id);
  }
  // Replaced only after the loop, so that the list names 9, 10 and each id added above, 991 in
  // all.
  a.objects[8].payload = testing::list_payload(components);
  arapool::MelodyneArchive out;
  arapool::read_archive(a.bytes(), out);
  return out;
}

arapool::MelodyneArchive big_modification(int n) {
  // The last argument wraps at 900, so clip 950 gets 50 as clip 50 does, while the names stay
  // distinct.
  testing::TestArchive a = testing::melodyne_modification("mod-" + std::to_string(n), 0, n % 900);
  std::vector<uint32_t> parts{5};
  for (uint32_t id = 6; id < kObjects; ++id) {
    a.add(id, a.cls("GNString"), "", testing::string_payload("part " + std::to_string(id)));
    parts.push_back(id);
  }
  a.objects[4].payload = testing::list_payload(parts);
  arapool::MelodyneArchive out;
  arapool::read_archive(a.bytes(), out);
  return out;
}

void BM_Merge(benchmark::State& state) {
  const int clips = static_cast<int>(state.range(0));
  const int sources = static_cast<int>(state.range(1));
  arapool::MelodyneArchive document;
  arapool::read_archive(testing::melodyne_document().bytes(), document);
  std::vector<arapool::MelodyneArchive> source_archives;
  std::vector<arapool::MelodyneArchive> modification_archives;
  for (int s = 0; s < sources; ++s) source_archives.push_back(big_source(s));
  for (int c = 0; c < clips; ++c) modification_archives.push_back(big_modification(c));
  // The pool holds plain pointers into the two archive vectors, so both must be filled before this
  // point and not grow afterwards: a push_back that reallocates would leave the pointers dangling.
  std::vector<arapool::PooledSource> pooled(static_cast<size_t>(sources));
  for (int s = 0; s < sources; ++s) {
    pooled[static_cast<size_t>(s)].source = &source_archives[static_cast<size_t>(s)];
    pooled[static_cast<size_t>(s)].source_pid = "S" + std::to_string(s);
  }
  // Clips are dealt round-robin: with 10 sources, clip 23 goes to source 3. The registered pairs
  // never have fewer clips than sources, so each source gets at least one modification.
  for (int c = 0; c < clips; ++c) {
    arapool::PooledSource& p = pooled[static_cast<size_t>(c % sources)];
    p.modifications.push_back(&modification_archives[static_cast<size_t>(c)]);
    p.modification_pids.push_back("M" + std::to_string(c));
  }
  size_t bytes = 0;
  for (auto _ : state) {
    std::string error;
    const std::string merged = arapool::merge_archives(document, pooled, error);
    if (merged.empty()) state.SkipWithError(error.c_str());
    bytes = merged.size();
    benchmark::DoNotOptimize(merged.data());
  }
  state.counters["merged_mb"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_Merge)
    ->Args({10, 1})->Args({100, 1})->Args({1000, 1})
    ->Args({10, 10})->Args({100, 10})->Args({1000, 10})
    ->Args({100, 100})->Args({1000, 100})
    ->Unit(benchmark::kMillisecond);

void BM_OpenBlob(benchmark::State& state) {
  // The argument counts MiB: 100 becomes 104,857,600 bytes.
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  std::string archive(size, '\0');
  // Multiplicative pattern, the same in every run: with a 64-bit size_t, i = 1 gives 19 and i = 2
  // gives 39.
  for (size_t i = 0; i < size; ++i) archive[i] = static_cast<char>((i * 2654435761u) >> 27);
  const std::string file = testing::melodyne_blob_of(archive);
  for (auto _ : state) {
    std::string out;
    if (!arapool::open_blob(file, out) || out.size() != size) state.SkipWithError("did not open");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_OpenBlob)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
