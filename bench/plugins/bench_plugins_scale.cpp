// How the plug-ins element grows with the plug-ins of a project. Generated projects of 100 mono
// audio tracks, each with one item playing a short WAV file of the project folder and a chain of
// 1, 5 or 10 plug-ins (100, 500 and 1000 plug-ins), every other track panned 30% left so that
// the widen probe runs. Two kinds of chain:
//
// - stock/N: REAPER's ReaComp, ReaEQ (one band) and JS utility/volume in turn;
// - taught/N: "VST: Echo (Acme)", whose teacher (one mono save) is in a teacher library written
//   here and given through FALTRIX_TEACHERS, with FALTRIX_TAUGHT_TRY naming it: each is written
//   as the same plug-in, its 612-byte state translated into the teacher's form.
//
// Each run starts the faltrix program built beside this benchmark (no shell, FALTRIX_TIMING=1,
// every other FALTRIX_ switch removed from its environment) on the project into a new session
// folder, and reads its "[sum]" lines: the counters are the seconds of the element
// ("mm2plugs:write_plugins", the probe's run of it included), of the widen probe
// ("mm2plugs:widen_probe") and of the library builds ("mm2plugs:build_library", with their
// number of calls), and the program's wall clock.
//
// KORRIN_BENCH_KEEP=1 keeps the projects (in $KORRIN_BENCH_DIR, else the temporary folder).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/bench_run.h"
#include "media/ptx_audiofile.h"
#include "runtime/ptx_sysutil.h"
#include "support/plug_sections.h"
#include "support/reaeq_state.h"
#include "support/state_samples.h"
#include "support/teacher_writer.h"
#include "platform/files.h"

extern char** environ;

namespace {

using namespace korrin;
namespace fs = std::filesystem;

constexpr int kTracks = 100;
constexpr std::uint32_t kRate = 48000;
constexpr const char* kEchoId = "1<ABCDEF01>";

// A new folder of this run's own, made by mkdtemp.
fs::path bench_root() {
  static const fs::path root = [] {
    std::string base;
    if (!sysutil::env_get("KORRIN_BENCH_DIR", base)) base = fs::temp_directory_path().string();
    std::string name = (fs::path(base) / "korrin-bench-plugins-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    return fs::path(name);
  }();
  return root;
}

// One plug-in of the chain, the i-th of its track.
std::string plugin(bool taught, int i) {
  if (taught)
    return testing::vst_section("VST: Echo (Acme)", kEchoId,
                                testing::reaper_document(testing::sample_document(600, 2 + i)));
  switch (i % 3) {
    case 0: {
      const float threshold = static_cast<float>(std::pow(10.0, (-20 + 0.337) / 20.0));
      return testing::vst_section("VST: ReaComp (Cockos)",
                                  "1919247213<5653547265636D726561636F6D700000>",
                                  testing::dyn_state({{8, threshold}, {12, 0.0303f}, {16, 0.01f},
                                                      {20, 0.05f}, {32, 1.0f}, {52, 1.0f}}));
    }
    case 1: {
      const stockplug::ReaEqBand band{8, true, 1000.0 + 100 * i, std::pow(10.0, 3 / 20.0), 1};
      return testing::vst_section("VST: ReaEQ (Cockos)",
                                  "1919247729<5653545265657172656165712e646c6c>",
                                  testing::reaeq_data({band}));
    }
    default:
      return testing::js_section("utility/volume", "-3 -");
  }
}

std::string project_text(bool taught, int per_track) {
  std::string text =
      "<REAPER_PROJECT 0.1 \"7.27/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  TEMPO 120 4 4\n";
  for (int t = 1; t <= kTracks; ++t) {
    text += "  <TRACK\n    NAME \"Track " + std::to_string(t) + "\"\n    VOLPAN 1 " +
            (t % 2 == 0 ? "-0.3" : "0") + " -1 -1 1\n    NCHAN 2\n    <FXCHAIN\n      SHOW 0\n";
    for (int i = 0; i < per_track; ++i) text += plugin(taught, i);
    text += "    >\n    <ITEM\n      POSITION 0\n      LENGTH 0.5\n      NAME \"take " +
            std::to_string(t) + "\"\n      <SOURCE WAVE\n        FILE \"Media/m.wav\"\n      >\n"
            "    >\n  >\n";
  }
  return text + ">\n";
}

struct Project {
  fs::path folder, rpp, teachers;
};

const Project& project(bool taught, int per_track) {
  static std::map<std::pair<bool, int>, Project> made;
  const auto key = std::make_pair(taught, per_track);
  if (auto it = made.find(key); it != made.end()) return it->second;
  Project p;
  p.folder = bench_root() / ((taught ? "taught" : "stock") + std::to_string(per_track));
  fs::create_directories(p.folder / "Media");
  AudioBuffer buffer;
  buffer.channels = 1;
  for (std::uint32_t i = 0; i < kRate / 2; ++i) buffer.samples.push_back(0.1 * std::sin(0.03 * i));
  sysutil::write_file((p.folder / "Media" / "m.wav").string(),
                      write_audio_file(buffer, kRate, AudioFormat{}));
  p.rpp = p.folder / "project.rpp";
  sysutil::write_file(p.rpp.string(), project_text(taught, per_track));
  p.teachers = p.folder / "teachers.mtl";
  // One save of the plug-in on a mono track, its two states sharing a document, and the
  // session's type entry of it: every Echo is written as the same plug-in, its state REAPER's.
  const TeacherSave save = testing::shared_document_save("AcmeEchoEc11", 1, "Echo");
  sysutil::write_file(p.teachers.string(),
                      testing::teacher_file({Teacher{"AcmeEcho", kEchoId, "Echo", {save}}}));
  return made.emplace(key, std::move(p)).first->second;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs faltrix on the project; the exit status, or -1 when it could not be started.
int run_faltrix(const Project& p, const fs::path& out, const fs::path& log, const fs::path& err) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "FALTRIX_", 8) != 0) env.emplace_back(*e);
  env.emplace_back("FALTRIX_TIMING=1");
  env.emplace_back("FALTRIX_TEACHERS=" + p.teachers.string());
  env.emplace_back("FALTRIX_TAUGHT_TRY=AcmeEcho");
  return bench::run_program({KORRIN_FALTRIX, p.rpp.string(), "-o", (out / "S").string()},
                            std::move(env), log, err);
}

// The "[sum] <label> <seconds> s in <calls> call(s)" line of the stage: seconds and calls.
std::pair<double, double> stage_sum(const std::string& err, const std::string& label) {
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[sum] " + label + " ", 0) != 0) continue;
    const std::size_t in = line.rfind(" s in ");
    if (in == std::string::npos) continue;
    const std::size_t cut = line.find_last_of(' ', in - 1);
    return {std::stod(line.substr(cut + 1, in - cut - 1)), std::stod(line.substr(in + 6))};
  }
  return {0, 0};
}

void BM_plugins(benchmark::State& state) {
  const bool taught = state.range(0) != 0;
  const int per_track = static_cast<int>(state.range(1));
  const Project& p = project(taught, per_track);
  const fs::path out = p.folder / "out", log = p.folder / "faltrix.out", err = p.folder / "faltrix.err";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const int code = run_faltrix(p, out, log, err);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    const std::string report = read_text(log);
    if (code != 0 || report.find("insert(s) written") == std::string::npos) {
      state.SkipWithError(("faltrix exited with " + std::to_string(code) + ", or wrote no insert: " +
                           report.substr(0, 400)).c_str());
      break;
    }
    const std::string timing = read_text(err);
    const auto element = stage_sum(timing, "mm2plugs:write_plugins");
    const auto probe = stage_sum(timing, "mm2plugs:widen_probe");
    const auto library = stage_sum(timing, "mm2plugs:build_library");
    state.counters["element_ms"] = element.first * 1e3;
    state.counters["element_calls"] = element.second;
    state.counters["probe_ms"] = probe.first * 1e3;
    state.counters["library_ms"] = library.first * 1e3;
    state.counters["library_calls"] = library.second;
    state.counters["wall_ms"] = wall * 1e3;
    state.SetLabel(std::to_string(per_track * kTracks) + " plug-ins");
    state.ResumeTiming();
  }
}

BENCHMARK(BM_plugins)
    ->Name("faltrix plug-ins")
    ->ArgNames({"taught", "per_track"})
    ->ArgsProduct({{0, 1}, {1, 5, 10}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!sysutil::env_equals("KORRIN_BENCH_KEEP", "1")) fs::remove_all(bench_root());
  return 0;
}
