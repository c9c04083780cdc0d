// Benchmarks of the sends planner on generated projects of n receiving tracks (n = 100, 1,000,
// 10,000), each taking one post-fader receive from a written source track of its own (mono and
// stereo in turn) under the -3.01 dB pan law, with every fifth receiving track in a folder:
// a planning run (mmsends::plan_once, its readers' caches warm) and a memo hit (mmsends::plan
// on inputs it holds). Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "project/ptx_mmtext_rpp2mm.h"
#include "routing/ptx_mmsends.h"

namespace {

using namespace korrin;

struct Project {
  std::string model;
  TrackWidths widths;
};

const Project& project_of(int n) {
  static std::map<int, Project> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  Project p;
  std::string text =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  PANLAW 0.7071312\n  PANLAWFLAGS 3\n";
  for (int i = 1; i <= n; ++i) {
    const std::string name = "S" + std::to_string(i);
    text += "  <TRACK\n    NAME " + name +
            "\n    VOLPAN 0.8 0.25 -1 -1 1\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
            "      <SOURCE WAVE\n        FILE a.wav\n      >\n    >\n  >\n";
    p.widths[name] = i % 2 == 0 ? 2 : 1;
  }
  for (int i = 1; i <= n; ++i) {
    text += "  <TRACK\n    NAME R" + std::to_string(i) + "\n";
    if (i % 5 == 1) text += "    ISBUS 1 1\n";
    if (i % 5 == 2) text += "    ISBUS 2 -1\n";
    text += "    AUXRECV " + std::to_string(i - 1) + " 0 0.5 0.1 0 0 0 0 0 -1:U 0 -1 ''\n  >\n";
  }
  text += ">\n";
  std::string error;
  rpp2mm(text, p.model, error, false);
  return made.emplace(n, std::move(p)).first->second;
}

void BM_plan_once(benchmark::State& state) {
  const Project& p = project_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SendsPlan plan;
    std::string error;
    benchmark::DoNotOptimize(mmsends::plan_once(p.model, p.widths, {}, plan, error, 48000));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_plan_once)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_plan_memo_hit(benchmark::State& state) {
  const Project& p = project_of(static_cast<int>(state.range(0)));
  SendsPlan plan;
  std::string error;
  mmsends::plan(p.model, p.widths, {}, plan, error, 48000);
  for (auto _ : state) {
    SendsPlan copy;
    benchmark::DoNotOptimize(mmsends::plan(p.model, p.widths, {}, copy, error, 48000));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(p.model.size()));
}
BENCHMARK(BM_plan_memo_hit)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
