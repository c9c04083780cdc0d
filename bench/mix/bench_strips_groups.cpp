// Benchmarks of the strips and groups on sessions of N mono tracks made from the shipped 48 kHz
// template (N is 64, 128 and 255, the most a session holds): the strips planner over a project
// of N tracks, each coloured (matched by CIEDE2000 to the 69 track colours) and given a height;
// the strips step writing a colour and a height into every track; and the groups step writing
// one group per pair of tracks (at most 104, the most a session keeps), each linking volume and
// mute. Each step loads and proves the session once and writes it once. Figures and the
// command: bench/README.md.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "mix/ptx_mmmix.h"
#include "mix/ptx_setgroups.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "session/ptx_setstrip.h"
#include "tracks/ptx_addtracks.h"

namespace {

using namespace korrin;

std::string name_of(int i) { return "Track " + std::to_string(i); }

Bytes tracks(int n) {
  std::ifstream file(std::string(KORRIN_SOURCE_DATA) + "/faltrix_empty_48k24.ptx",
                     std::ios::binary);
  const Bytes shipped((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<addtracks::PlannedTrack> planned;
  for (int i = 1; i <= n; ++i) planned.push_back({name_of(i), 1});
  std::vector<addtracks::NewTrackReport> reports;
  return addtracks::add_tracks(shipped, planned, reports);
}

std::string model(int n) {
  std::string project = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  for (int i = 1; i <= n; ++i) {
    const std::uint32_t rgb = static_cast<std::uint32_t>(i) * 2654435761u & 0xffffff;
    project += "  <TRACK\n    NAME \"" + name_of(i) + "\"\n    PEAKCOL " +
               std::to_string(0x1000000 | rgb) + "\n    TRACKHEIGHT " + std::to_string(20 + i) +
               " 0\n    MUTESOLO 0 " + std::to_string(i % 3) + " 0\n  >\n";
  }
  std::string out, error;
  rpp2mm(project + ">\n", out, error, false);
  return out;
}

void BM_StripPlan(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = model(n);
  std::set<std::string> written;
  for (int i = 1; i <= n; ++i) written.insert(name_of(i));
  std::size_t settings = 0;
  for (auto _ : state) {
    mmmix::StripPlan plan;
    std::string error;
    mmmix::track_strips(text, written, {}, plan, error, {});
    settings = plan.settings.size();
    benchmark::DoNotOptimize(plan);
  }
  state.counters["settings"] = static_cast<double>(settings);
}

void BM_SetStrip(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Bytes in = tracks(n);
  std::vector<StripRequest> requests;
  for (int i = 1; i <= n; ++i) {
    StripRequest r;
    r.track = name_of(i);
    r.asked[4] = r.asked[5] = true;
    r.color = 1 + i % 69;
    r.height = i % 2 == 0 ? "large" : "small";
    requests.push_back(r);
  }
  for (auto _ : state) {
    std::vector<std::string> log;
    const Bytes out = setstrip::setstrip(in, requests, log);
    benchmark::DoNotOptimize(out);
  }
  state.counters["tracks"] = n;
}

void BM_SetGroups(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Bytes in = tracks(n);
  std::vector<GroupRequest> requests;
  for (int i = 1; i + 1 <= n && requests.size() < setgroups::kMostGroups; i += 2)
    requests.push_back({"Pair " + std::to_string(i), {name_of(i), name_of(i + 1)}, "vm", false, ""});
  std::size_t size = 0;
  for (auto _ : state) {
    const Bytes out = setgroups::setgroups(in, requests);
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["groups"] = static_cast<double>(requests.size());
  state.counters["OUT bytes"] = static_cast<double>(size);
}

}  // namespace

BENCHMARK(BM_StripPlan)->Arg(64)->Arg(128)->Arg(255)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetStrip)->Arg(64)->Arg(128)->Arg(255)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetGroups)->Arg(64)->Arg(128)->Arg(255)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
