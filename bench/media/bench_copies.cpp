// Benchmarks of the audio copies on one hour of audio made here with sox: the copy stage's
// byte copy of a stereo 48 kHz 24-bit file against cp of the same file, and the converted copy
// of a stereo 44.1 kHz and of a stereo 96 kHz 24-bit file at 48 kHz (decode_copy: probed, read,
// converted and written a piece at a time) against sox's very-high-quality rate effect (its
// CPU time is its own, counted as the children's). Both copies stream: the process's peak
// resident memory is reported beside them and does not grow with the file. Figures and the
// command: bench/README.md.
//
// The files go to $KORRIN_BENCH_DIR, else the system's temporary folder (about 2 GB, removed
// at the end). KORRIN_BENCH_SECONDS shortens the audio for a quick look.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix_machine.h"
#include "driver/ptx_copyaudio.h"
#include "media/ptx_decodecopy.h"
#include "record/ptx_runrecord.h"
#include "runtime/ptx_sysutil.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace korrin;

bool run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The process's peak resident memory in MiB (VmHWM).
double peak_rss_mib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

struct Media {
  fs::path folder;
  std::string at48, at44, at96;
  Media() {
    const char* dir = std::getenv("KORRIN_BENCH_DIR");
    folder = fs::path(dir && *dir ? dir : fs::temp_directory_path().string()) /
             ("korrin-bench-copies-" + std::to_string(::getpid()));
    fs::create_directories(folder / "proj");
    const char* s = std::getenv("KORRIN_BENCH_SECONDS");
    const std::string seconds = s && *s ? s : "3600";
    at48 = (folder / "proj/hour48.wav").string();
    at44 = (folder / "proj/hour44.wav").string();
    at96 = (folder / "proj/hour96.wav").string();
    if (!run({"sox", "-n", "-r", "48000", "-b", "24", "-c", "2", at48, "synth", seconds,
              "pinknoise", "vol", "0.3"}) ||
        !run({"sox", "-n", "-r", "44100", "-b", "24", "-c", "2", at44, "synth", seconds,
              "pinknoise", "vol", "0.3"}) ||
        !run({"sox", "-n", "-r", "96000", "-b", "24", "-c", "2", at96, "synth", seconds,
              "pinknoise", "vol", "0.3"}))
      std::fprintf(stderr, "sox could not make the hour of audio\n");
  }
  ~Media() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Media& media() {
  static Media m;
  return m;
}

void copy_stage(benchmark::State& state) {
  Media& m = media();
  PosixMediaHost host;
  const double before = peak_rss_mib();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(m.folder / "S");
    RunRecord run;
    run.project_path = (m.folder / "proj/p.rpp").string();
    run.session_folder = (m.folder / "S").string();
    MediaCopies copies;
    copies.host = &host;
    std::string error;
    state.ResumeTiming();
    if (!copy_audio(run, {{0, "hour48.wav", true}}, copies, error))
      state.SkipWithError(error.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(m.at48)));
  state.counters["peak_rss_MiB_before"] = before;
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void cp(benchmark::State& state) {
  Media& m = media();
  const std::string to = (m.folder / "cp.wav").string();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(to);
    state.ResumeTiming();
    if (!run({"cp", m.at48, to})) state.SkipWithError("cp failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(m.at48)));
}

// The converted copy as a conversion makes it: the file probed, read, converted and written
// into the session's Audio Files a piece at a time (decode_copy).
void convert(benchmark::State& state, std::string Media::*file) {
  Media& m = media();
  const std::string& from = m.*file;
  PosixMachine machine;
  PosixMediaHost host;
  const double before = peak_rss_mib();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(m.folder / "C");
    MediaCopies copies;
    copies.host = &host;
    copies.session_folder = (m.folder / "C").string();
    copies.audio_folder = (m.folder / "C/Audio Files").string();
    state.ResumeTiming();
    const std::string answer = decode_copy(machine, copies, from, "WAVE", 48000, true);
    if (!answer.empty()) state.SkipWithError(answer.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(from)));
  state.counters["peak_rss_MiB_before"] = before;
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void sox_rate(benchmark::State& state, std::string Media::*file) {
  Media& m = media();
  const std::string& from = m.*file;
  const std::string to = (m.folder / "sox.wav").string();
  rusage before{}, after{};
  ::getrusage(RUSAGE_CHILDREN, &before);
  for (auto _ : state)
    if (!run({"sox", "-D", from, "-b", "24", to, "rate", "-v", "48000"}))
      state.SkipWithError("sox failed");
  ::getrusage(RUSAGE_CHILDREN, &after);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(from)));
  // The benchmark's own CPU time is this process's, which only waits: sox's is its children's.
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  state.counters["sox_cpu_s"] = seconds(after.ru_utime) + seconds(after.ru_stime) -
                                seconds(before.ru_utime) - seconds(before.ru_stime);
}

// In this order: the copies first, so that the peak memory they report is theirs.
BENCHMARK(copy_stage)
    ->Name("copy_audio/1h stereo 48k 24-bit")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(cp)->Name("cp/1h stereo 48k 24-bit")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(convert, at44, &Media::at44)
    ->Name("convert_rate/1h stereo 44.1k to 48k")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(sox_rate, at44, &Media::at44)
    ->Name("sox rate -v/1h stereo 44.1k to 48k")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(convert, at96, &Media::at96)
    ->Name("convert_rate/1h stereo 96k to 48k")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(sox_rate, at96, &Media::at96)
    ->Name("sox rate -v/1h stereo 96k to 48k")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
