// Benchmarks of the middle model in both directions: rpp2mm on the largest real project (a 2.4
// MB project of large plug-in states) and on generated projects of 12.5, 25 and 50 MB, and
// mm2rpp_core on the models they give. The generated project repeats a folder of four tracks
// using most of the model's layout: the folder nesting, group flags, receives named by track
// id, a chain of two plug-ins (one state in REAPER's wrapped base64 layout), items in fixed
// lanes with their names, takes with stretch lines, regions and markers. The time per byte
// should stay the same at every size: both directions are linear in their input.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_rpp2mm.h"

namespace {

using namespace korrin;

constexpr std::size_t kMiB = 1024 * 1024;

std::string guid(std::size_t n) {
  char id[48];
  std::snprintf(id, sizeof id, "{%08zX-0000-4000-8000-%012zX}", n, n);
  return id;
}

// A plug-in state in REAPER's wrapped layout: the header line, 24 lines of 128 characters of
// state, the program line.
std::string wrapped_state() {
  std::string state(24 * 96, '\0');
  for (std::size_t i = 0; i < state.size(); ++i) state[i] = static_cast<char>(i * 31 + 7);
  std::string header = compat::pack_u32_le(1919247213) + compat::pack_u32_le(0xFEED5EEFu);
  header += compat::pack_u32_le(1) + compat::pack_u32_le(3) + compat::pack_u32_le(0);
  header += compat::pack_u32_le(1) + compat::pack_u32_le(3) + compat::pack_u32_le(0);
  header += compat::pack_u32_le(static_cast<std::uint32_t>(state.size())) +
            compat::pack_u32_le(1) + compat::pack_u32_le(1048576);
  std::string body = "        " + mmtext::base64_encode(header) + "\n";
  const std::string text = mmtext::base64_encode(state);
  for (std::size_t at = 0; at < text.size(); at += 128)
    body += "        " + text.substr(at, 128) + "\n";
  return body + "        AAAQAAAA\n";
}

std::string track_text(std::size_t n, const std::string& state) {
  // Tracks 4k+1 open a folder of the next three; the last of them closes it.
  const char* isbus = n % 4 == 1 ? "1 1" : n % 4 == 0 ? "2 -1" : "0 0";
  std::string t = "  <TRACK " + guid(n) + "\n" +
                  compat::format("    NAME \"Track %lu\"\n    PEAKCOL 16576\n", n) +
                  "    VOLPAN 1 0 -1 -1 1\n    MUTESOLO 0 0 0\n    ISBUS " + isbus +
                  "\n    SHOWINMIX 1 0.6667 0.5 1 0.5 0 0 0\n    FREEMODE 2\n    ITEMLANES 2\n"
                  "    LANENAME Main Alt\n    TRACKID " + guid(n) +
                  "\n    GROUP_FLAGS 1 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  if (n > 1)
    t += compat::format("    AUXRECV %lu 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n", n - 2) +
         "    <AUXVOLENV\n      EGUID " + guid(n + 1000000) +
         "\n      ACT 1 -1\n      PT 0 1 0\n    >\n";
  t += "    <FXCHAIN\n      SHOW 0\n      LASTSEL 0\n      BYPASS 0 0 0\n"
       "      <VST \"VST: ReaComp (Cockos)\" reacomp.dll 0 \"\" "
       "1919247213<5653547263636F726561636F6D700000> \"\"\n" +
       state +
       "      >\n      FXID " + guid(n + 2000000) +
       "\n      WAK 0 0\n      BYPASS 0 0 0\n      <JS loser/3BandEQ \"\"\n"
       "        0 200 0 2000 0 0 - - - - - - - - - - - - - - - - - - - - - - - - - - - -\n"
       "      >\n      FXID " + guid(n + 3000000) + "\n      WAK 0 0\n    >\n";
  for (int i = 0; i < 12; ++i) {
    t += compat::format(
        "    <ITEM\n      POSITION %ld.5\n      LENGTH 2\n      FADEIN 1 0.01 0 1 0 0 0\n"
        "      FADEOUT 1 0.01 0 1 0 0 0\n      YPOS %s 0.5\n      IGUID %s\n",
        i * 2, i % 2 ? "0.5" : "0", guid(n * 100 + static_cast<std::size_t>(i)));
    t += compat::format(
        "      NAME \"take %ld\"\n      VOLPAN 1 0 1 -1\n      SOFFS 0\n"
        "      PLAYRATE 1 1 0 -1 0 0.0025\n      CHANMODE 0\n      <SOURCE WAVE\n"
        "        FILE \"Audio/t%lu_%ld.wav\"\n      >\n",
        i, n, i);
    t += compat::format(
        "      TAKE\n      NAME \"alt %ld\"\n      TAKEVOLPAN 0 1 -1\n      SOFFS 0\n"
        "      PLAYRATE 1 1 0 -1 0 0.0025\n      SM 0 0 + 1 1\n      <SOURCE WAVE\n"
        "        FILE \"Audio/a%lu_%ld.wav\"\n      >\n    >\n",
        i, n, i);
  }
  return t + "  >\n";
}

// A project of about the given size, the same content at every size.
const std::string& project_of(std::size_t bytes) {
  static std::vector<std::pair<std::size_t, std::string>> made;
  for (const auto& m : made)
    if (m.first == bytes) return m.second;
  std::string text =
      "<REAPER_PROJECT 0.1 \"7.27/win64\" 1700000000\n  RIPPLE 0\n  SAMPLERATE 48000 0 0\n"
      "  TEMPO 120 4 4\n  MASTER_NCH 2 2\n  MASTER_VOLUME 1 0 -1 -1 1\n  MASTERPEAKCOL 16576\n"
      "  MARKER 1 0 \"Verse\" 1 0 1 R\n  MARKER 2 4 \"Hook\" 1 0 1 R\n  MARKER 1 8 \"\" 1\n"
      "  MARKER 2 12 \"\" 1\n  MARKER 3 16 \"Cue\" 0 0 1 R\n";
  text.reserve(bytes + 8192);
  const std::string state = wrapped_state();
  for (std::size_t n = 1; text.size() < bytes; ++n) text += track_text(n, state);
  text += "  <EXTENSIONS\n  >\n>\n";
  made.emplace_back(bytes, std::move(text));
  return made.back().second;
}

const std::string& fixture() {
  static std::string text;
  static bool read = false;
  if (!read) {
    read = true;
    const char* dir = std::getenv("KORRIN_FIXTURES");
    const std::filesystem::path path =
        std::filesystem::path(dir && *dir ? dir : KORRIN_BENCH_FIXTURES) / "rpp" /
        "exvertus__lighterfluid.rpp";
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return text;
}

std::size_t size_of(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0)) * kMiB / 2;  // the argument is in half MiB
}

void to_model(benchmark::State& state, const std::string& project) {
  if (project.empty()) {
    state.SkipWithError("no project");
    return;
  }
  for (auto _ : state) {
    std::string model;
    std::string error;
    if (!rpp2mm(project, model, error, false)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(model);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.size()));
}

void back_to_reaper(benchmark::State& state, const std::string& project) {
  std::string model;
  std::string error;
  if (!rpp2mm(project, model, error, false)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    std::string rpp;
    std::vector<std::string> notes;
    if (!mmtext::mm2rpp_core(model, rpp, error, notes) || rpp != project)
      state.SkipWithError("the model does not read back to the project");
    benchmark::DoNotOptimize(rpp);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * model.size()));
  state.counters["model MB"] = static_cast<double>(model.size()) / 1e6;
}

void rpp2mm_fixture(benchmark::State& state) { to_model(state, fixture()); }
void mm2rpp_fixture(benchmark::State& state) { back_to_reaper(state, fixture()); }
void rpp2mm_generated(benchmark::State& state) { to_model(state, project_of(size_of(state))); }
void mm2rpp_generated(benchmark::State& state) {
  back_to_reaper(state, project_of(size_of(state)));
}

}  // namespace

BENCHMARK(rpp2mm_fixture)->Name("rpp2mm/lighterfluid")->Unit(benchmark::kMillisecond);
BENCHMARK(mm2rpp_fixture)->Name("mm2rpp_core/lighterfluid")->Unit(benchmark::kMillisecond);
// Arguments in half MiB: 25 (12.5 MB), 50 (25 MB), 100 (50 MB).
BENCHMARK(rpp2mm_generated)
    ->Name("rpp2mm")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(mm2rpp_generated)
    ->Name("mm2rpp_core")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
