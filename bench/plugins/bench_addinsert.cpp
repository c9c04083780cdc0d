// Benchmark of the insert step: 10, 100 and 1,000 inserts written on a session of one track per
// ten inserts (mono and stereo in turn, made by the track step outside the timing), EQ3, Dyn3
// Compressor/Limiter and Expander/Gate in turn, every third insert with an automation lane of
// 100 breakpoints and every compressor keyed from the first mono input path. The step saves once
// and reads every insert back; the time should grow with the inserts, which the counter gives.
// Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/ptx_addinsert.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "tracks/ptx_addtracks.h"

namespace {

using namespace korrin;

Bytes empty_session() {
  std::ifstream f(std::string(KORRIN_SOURCE_DATA) + "/faltrix_empty_48k24.ptx", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void BM_write_inserts(benchmark::State& state) {
  const int inserts = static_cast<int>(state.range(0));
  std::vector<addtracks::PlannedTrack> tracks;
  for (int t = 0; t < (inserts + 9) / 10; ++t)
    tracks.push_back({"Track " + std::to_string(t + 1), t % 2 == 0 ? 1 : 2});
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes in = addtracks::add_tracks(empty_session(), tracks, reports);
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, in, plain);
  Bytes mono;
  for (const IoPathName& p : sessread::io_path_names(tree))
    if (p.channels == 1) {
      mono = p.name;
      break;
    }
  PlugLane lane;
  lane.name = "Threshold";
  lane.number = 2;
  lane.id = "d_sldC";
  lane.initial = 0.5;
  for (int k = 0; k < 100; ++k) lane.points.push_back({k * 480, (k % 10) / 10.0});
  std::vector<addinsert::InsertWant> wants;
  const char* kinds[] = {"EQ3", "COMP", "GATE"};
  for (int i = 0; i < inserts; ++i) {
    addinsert::InsertWant w{tracks[static_cast<std::size_t>(i / 10)].name, kinds[i % 3], {}, {}};
    if (i % 3 == 2) w.values.set("__lanes", PlugValue::of_lanes({lane}));
    if (i % 3 == 1) w.values.set("__key", PlugValue::of_bytes(mono));
    wants.push_back(std::move(w));
  }
  for (auto _ : state) {
    std::vector<std::string> lines;
    ptxtree::free_hand_off();
    const Bytes out = addinsert::write_inserts(in, wants, "/tmp/S", "", lines);
    benchmark::DoNotOptimize(out.size());
  }
  state.counters["inserts"] = inserts;
  state.counters["session_kb"] = static_cast<double>(in.size()) / 1024.0;
}
BENCHMARK(BM_write_inserts)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
