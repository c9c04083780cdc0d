// Benchmarks of the writing stage's folder plan and surround routes on generated sessions of 10,
// 100 and 500 tracks. Folders: one folder row in five, alternately Routing and Basic, each
// holding the next four rows; every third Routing folder holds a Basic folder (moved out), and
// one member in two of each Routing folder plays to the main output (moved out) while the
// others are routed into it. `BM_FolderPlan/N/1` plans from the folder table, `/0` from the
// track order (no table). Routes: every track a strip, one in two playing into one of N/10 5.1
// buses with six legs each, its mixer record a whole 0x1029 block of the session's bytes; every
// tenth strip an aux taking a surround bus as its input. Each case reports tracks per second, so
// a cost of n log n shows as a rate that falls only slowly with n, and the heap's peak during
// one run per track. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/ptx_revcounts.h"
#include "common/bench_heap.h"  // the heap in use and its peak
#include "convert/ptx_revconv_folders.h"
#include "convert/ptx_revconv_routes.h"
#include "decode/ptx_ptxread_paths.h"

namespace {

using namespace korrin;

struct Folders {
  std::vector<ptxread::TrackRow> rows;
  ptxread::LinkTable links;
  std::vector<RevTrack> tracks;
  std::set<std::string> no_master_send;
};

Folders make_folders(int n) {
  Folders f;
  uint64_t current = 0;
  int folder_index = 0;
  for (int r = 0; r < n; ++r) {
    ptxread::TrackRow row;
    row.name = "Track " + std::to_string(r);
    row.id = 1000 + static_cast<uint64_t>(r);
    const bool folder = r % 5 == 0;
    const bool routing = folder && folder_index % 2 == 0;
    if (folder) {
      row.type = routing ? 3 : 11;
      row.flag = 1;
      current = row.id;
      ++folder_index;
    } else {
      row.type = 1;
      f.links[current].push_back(row.id);
      if (r % 2 == 0) f.no_master_send.insert(row.name);
    }
    f.rows.push_back(row);
    RevTrack t;
    t.name = t.pt_name = row.name;
    f.tracks.push_back(t);
  }
  // Every third Routing folder also holds the Basic folder that follows its members.
  for (int r = 0; r + 5 < n; r += 30) f.links[f.rows[static_cast<size_t>(r)].id].push_back(f.rows[static_cast<size_t>(r) + 5].id);
  return f;
}

void set_counters(benchmark::State& state, int n, size_t before) {
  state.counters["peak/track"] = static_cast<double>(g_peak.load() - before) / n;
  state.SetItemsProcessed(static_cast<int64_t>(n) * state.iterations());
}

uint32_t run_plan(const Folders& f, bool table) {
  revconv::RevFolderInputs in;
  in.rows = &f.rows;
  in.links = &f.links;
  in.links_found = table;
  in.tracks = &f.tracks;
  in.no_master_send = &f.no_master_send;
  RevCounts counts;
  RevNotes notes;
  const RevFolderPlan plan = revconv::plan_folders(in, counts, notes);
  benchmark::DoNotOptimize(plan.folder_plan.size());
  return counts.routing_folders + counts.basic_folders;
}

void BM_FolderPlan(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool table = state.range(1) != 0;
  const Folders f = make_folders(n);
  for (auto _ : state) run_plan(f, table);
  const size_t before = g_in_use.load();
  g_peak = before;
  const uint32_t written = run_plan(f, table);
  set_counters(state, n, before);
  state.counters["folders"] = written;
}

struct Routes {
  std::vector<uint8_t> bytes;
  std::vector<ptxread::StripRouting> strips;
  std::vector<std::string> names;
  std::vector<ptxread::IoPath> paths;
  std::vector<ptxread::TrackMix> mixes;
};

Routes make_routes(int n) {
  Routes r;
  const int buses = n / 10 + 1;
  const char* legs[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
  uint32_t channel = 1;
  for (int b = 0; b < buses; ++b) {
    const std::string name = "Surround " + std::to_string(b);
    ptxread::IoPath bus;
    bus.kind = ptxread::kPathBus;
    bus.name = name;
    for (int k = 0; k < 6; ++k) {
      bus.channels.push_back(channel);
      ptxread::IoPath leg;
      leg.kind = ptxread::kPathBus;
      leg.name = name + "." + legs[k];
      leg.channels = {channel++};
      r.paths.push_back(leg);
    }
    r.paths.push_back(bus);
  }
  r.bytes.assign(static_cast<size_t>(n) * 100 + 16, 0);
  for (int t = 0; t < n; ++t) {
    const uint64_t at = static_cast<uint64_t>(t) * 100;
    r.bytes[at] = 0x5A;
    r.bytes[at + 1] = 1;
    r.bytes[at + 3] = 90;
    r.bytes[at + 7] = 0x29;
    r.bytes[at + 8] = 0x10;
    ptxread::StripRouting s;
    s.name = "Track " + std::to_string(t);
    const std::string bus = "Surround " + std::to_string(t % buses);
    if (t % 2 == 0) s.output_name = bus;
    if (t % 10 == 5) {
      s.input_kind = ptxread::kPathBus;
      s.input_name = bus;
    }
    r.strips.push_back(s);
    r.names.push_back(s.name);
    ptxread::TrackMix m;
    m.name = s.name;
    m.found = 1;
    m.stereo = t % 4 == 0 ? 1 : 0;
    m.fader_offset = at + 10;
    r.mixes.push_back(m);
  }
  return r;
}

void run_routes(const Routes& r) {
  RevRoutes out;
  RevCounts counts;
  revconv::read_surround_routes(r.bytes.data(), r.bytes.size(), r.strips, r.names, r.paths, r.mixes, {}, out, counts);
  benchmark::DoNotOptimize(out.surround_routes.size());
}

void BM_SurroundRoutes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Routes r = make_routes(n);
  for (auto _ : state) run_routes(r);
  const size_t before = g_in_use.load();
  g_peak = before;
  run_routes(r);
  set_counters(state, n, before);
}

}  // namespace

BENCHMARK(BM_FolderPlan)->Args({10, 1})->Args({100, 1})->Args({500, 1})->Args({10, 0})->Args({100, 0})->Args({500, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SurroundRoutes)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
