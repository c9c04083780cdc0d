// Benchmark of the MIDI planner (mmmidi::plan) on made projects of n events (notes as note-on and
// note-off pairs): one item holding them all, items of 100 notes one after another, and items of
// 100 notes each overlapping the one before by half, so that every item cuts the one ahead. The
// model is rendered and parsed once (both are cached); what is measured is the walk of the
// events, the notes paired and placed, the track planning with its cuts and names. The cost
// should grow no faster than n log n; Google Benchmark's complexity fit shows it. Figures and the
// command: bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "midi/ptx_mmmidi.h"
#include "midi/ptx_mmmidi_plan.h"
#include "project/ptx_mmtext_rpp2mm.h"

namespace {

// An item at the position (in quarter notes at 120 BPM) of the notes, each a quarter note.
std::string item(std::int64_t position_q, std::int64_t notes, std::int64_t length_q) {
  std::string out = "<ITEM\nPOSITION " + std::to_string(position_q / 2.0) + "\nLENGTH " +
                    std::to_string(length_q / 2.0) + "\nLOOP 0\n<SOURCE MIDI\nHASDATA 1 960 QN\n";
  for (std::int64_t k = 0; k < notes; ++k)
    out += "E 0 90 " + std::to_string(36 + k % 50) + " 60\nE 960 80 " + std::to_string(36 + k % 50) +
           " 00\n";
  return out + ">\n>\n";
}

// shape 0: one item; 1: items of 100 notes apart; 2: items of 100 notes overlapping by half.
std::string model(std::int64_t events, int shape) {
  const std::int64_t notes = events / 2;
  std::string tracks = "<TRACK\nNAME Keys\n";
  if (shape == 0) {
    tracks += item(0, notes, notes);
  } else {
    const std::int64_t step = shape == 1 ? 100 : 50;
    for (std::int64_t i = 0; i * 100 < notes; ++i) tracks += item(i * step, 100, 100);
  }
  tracks += ">\n";
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\nSAMPLERATE 48000 0 0\n" + tracks + ">\n";
  std::string out;
  std::string error;
  korrin::rpp2mm(project, out, error, false);
  return out;
}

void plan(benchmark::State& state, int shape) {
  const std::string text = model(state.range(0), shape);
  korrin::mmmidi::PlanRequest request;
  std::size_t clips = 0;
  {
    // The rendering and the parse are cached: the first call pays them, outside the timing.
    korrin::mmmidi::MidiPlan warm;
    std::string error;
    korrin::mmmidi::plan(text, request, warm, error);
  }
  for (auto _ : state) {
    korrin::mmmidi::MidiPlan out;
    std::string error;
    korrin::mmmidi::plan(text, request, out, error);
    clips = 0;
    for (const auto& t : out.tracks) clips += t.clips.size();
    benchmark::DoNotOptimize(out.tracks.data());
  }
  if (clips == 0) state.SkipWithError("nothing planned");
  state.SetComplexityN(state.range(0));
  state.counters["clips"] = static_cast<double>(clips);
}

void one_item(benchmark::State& state) { plan(state, 0); }
void items_apart(benchmark::State& state) { plan(state, 1); }
void items_overlapping(benchmark::State& state) { plan(state, 2); }

}  // namespace

BENCHMARK(one_item)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(items_apart)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(items_overlapping)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

BENCHMARK_MAIN();
