// Benchmarks of the ARA and media steps of the reverse converter: the pooled chunk's deflate on
// 1, 8 and 64 MB of archive-like bytes (runs of repeats among varied bytes), the media list of
// 100, 1000 and 10000 audio files (one missing, so that 16 are measured), and the helper jobs
// of 10, 100 and 1000 items in one job run by the stand-in helper built beside morvent. Each
// case reports items or bytes per second, so a linear cost shows as the same rate at every
// size, and the process's peak resident size after it ("peak_rss_MB"). Figures: bench/README.md.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_ara.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revreports_media.h"
#include "convert/ptx_revreports_runner.h"
#include "convert/ptx_revutil_deflate.h"

namespace {

namespace fs = std::filesystem;
using namespace korrin;

double peak_rss_mb() {
  struct rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

std::string archive_like(std::size_t n) {
  std::mt19937 rng(99);
  std::string out;
  out.reserve(n);
  while (out.size() < n) {
    if (out.size() > 64 && rng() % 4 == 0) {
      const std::size_t from = out.size() - 1 - rng() % std::min<std::size_t>(out.size() - 1, 30000);
      const std::size_t len = std::min<std::size_t>(3 + rng() % 60, n - out.size());
      for (std::size_t i = 0; i < len; ++i) out += out[from + i];
    } else {
      out += static_cast<char>(rng() % 64);
    }
  }
  return out;
}

void BM_Deflate(benchmark::State& state) {
  const std::string in = archive_like(static_cast<std::size_t>(state.range(0)) << 20);
  std::size_t out = 0;
  for (auto _ : state) {
    const std::string z = revutil::deflate(in.data(), in.size());
    out = z.size();
    benchmark::DoNotOptimize(z.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(in.size());
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_Deflate)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

fs::path fresh_dir(const std::string& name) {
  static const fs::path base = fs::temp_directory_path();  // before any case sets TEMP
  const fs::path p = base / ("bench_revara_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

void BM_MediaList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path dir = fresh_dir("media");
  const fs::path audio = dir / "Audio Files";
  fs::create_directories(audio);
  std::vector<SessionSource::AudioFile> files;
  std::string wav;
  wav.assign("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0data\x08\0\0\0", 44);
  wav += std::string(8, '\0');
  for (int i = 0; i < n; ++i) {
    const std::string name = "take_" + std::to_string(i) + ".wav";
    if (i != n / 2) {
      std::FILE* f = std::fopen((audio / name).c_str(), "wb");
      std::fwrite(wav.data(), 1, wav.size(), f);
      std::fclose(f);
    }
    files.push_back({static_cast<uint16_t>(i), name, 4});
  }
  std::FILE* null = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    std::map<std::string, std::string> cache;
    RevCounts counts;
    RevNotes notes;
    revreports::MediaLookup lookup{audio.string(), dir.string(), nullptr, &cache, &counts, &notes};
    revreports::media_list(files, lookup, null);
  }
  std::fclose(null);
  fs::remove_all(dir);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_MediaList)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_HelperJob(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path dir = fresh_dir("jobs");
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  // The stand-in helper built beside morvent, one folder above this program's.
  const fs::path helper = fs::canonical("/proc/self/exe").parent_path().parent_path() / "zelbrin";
  fs::copy_file(helper, bin / "zelbrin");
  {
    std::FILE* t = std::fopen((bin / "zelbrin-plugins.tsv").c_str(), "w");
    std::fprintf(t, "a.id\tA\tM\t0123456789ABCDEF0123456789ABCDEF\tA.vst3\ta.bin\n");
    std::fclose(t);
    std::FILE* a = std::fopen((bin / "a.bin").c_str(), "w");
    std::fprintf(a, "%s", std::string(4096, 'x').c_str());
    std::fclose(a);
  }
  ::setenv("TEMP", dir.c_str(), 1);
  std::string out;
  for (auto _ : state) {
    state.PauseTiming();
    out.clear();
    revconv::reset_state();
    RevState& s = revconv::state();
    s.session_path = (dir / "S.ptx").string();
    s.helper_path = (bin / "zelbrin").string();
    for (int i = 0; i < n; ++i) {
      s.ara.records.push_back({"P", "a.id", "src_" + std::to_string(i % 50), "mod_" + std::to_string(i), "doc"});
      s.ara.kind.push_back(2);
      s.ara.items.push_back({i, revutil::guid_text(0x41520000u + static_cast<uint32_t>(i)), "f.wav", "/m/f.wav"});
    }
    state.ResumeTiming();
    revconv::write_ara_jobs(out, s);
    revreports::remove_helper_folder();
  }
  fs::remove_all(dir);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_HelperJob)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
