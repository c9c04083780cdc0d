// Benchmarks of the reverse converter's timeline writers: the tempo envelope of one long drawn
// ramp (a staircase of 100, 1,000 and 10,000 tempo events, solved under --tempo-ramps, with a
// meter change every ten events), the markers (as many memory locations, with key signatures
// and chord symbols, for the middle model), and the colour lines of 1,000, 10,000 and 100,000
// clips on tracks with alternate lanes (lane clips inheriting their recording's colour) and
// coloured by marker zones. The rate is events (or clips) per second; "peak_KB" is the heap's
// peak above what was in use before one run. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/ptx_revcounts.h"
#include "common/bench_heap.h"  // the heap in use and its peak
#include "convert/ptx_revconv_colors.h"
#include "convert/ptx_revconv_markers.h"
#include "convert/ptx_revconv_tempo.h"

namespace {

using namespace korrin;

constexpr double kQuarter = 960000.0;

// A staircase rising 0.05 BPM a step, each step 0.05 s, after 4 s at 80 BPM; a meter change
// every ten events.
TempoInputs staircase(int64_t events) {
  TempoInputs in;
  double ticks = 0, bpm = 80;
  in.map.push_back({ticks, bpm});
  ticks += 4 * bpm / 60 * kQuarter;
  for (int64_t k = 1; k < events; ++k) {
    bpm += 0.05;
    in.map.push_back({ticks, bpm});
    ticks += 0.05 * bpm / 60 * kQuarter;
  }
  in.meters.push_back(ptxread::MeterEvent{0, 1, 4, 4});
  for (int64_t k = 10; k < events; k += 10)
    in.meters.push_back(ptxread::MeterEvent{in.map[static_cast<size_t>(k)].position + 100, 0, k % 20 == 0 ? 4 : 3, 4});
  in.project_tempo = 80;
  in.rate = 48000;
  in.ramps = true;
  return in;
}

void BM_TempoEnvelope(benchmark::State& state) {
  const TempoInputs in = staircase(state.range(0));
  size_t bytes = 0;
  RevCounts last;
  const size_t before = g_in_use.load();
  g_peak = before;
  for (auto _ : state) {
    RevCounts counts;
    std::string out;
    revconv::write_tempo_envelope(out, in, counts);
    bytes = out.size();
    last = counts;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ramps"] = last.tempo_ramps_written;
  state.counters["meters"] = last.meter_changes_written;
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["text_KB"] = static_cast<double>(bytes) / 1024;
  state.counters["peak_KB"] = static_cast<double>(g_peak.load() - before) / 1024;
}
BENCHMARK(BM_TempoEnvelope)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// n memory locations (a region in four, every marker coloured by a selector), n / 10 key
// signatures and n / 10 chord symbols, through a tempo map of n / 10 events.
void BM_Markers(benchmark::State& state) {
  const int64_t n = state.range(0);
  ptxread::TempoMap map;
  for (int64_t k = 0; k < n / 10 + 2; ++k) map.push_back({static_cast<double>(k) * 8 * kQuarter, 90.0 + static_cast<double>(k % 40)});
  MarkerInputs in;
  in.tempo_map = &map;
  in.model_output = true;
  for (int64_t k = 0; k < n; ++k) {
    ptxread::MemoryLocation m;
    m.name = "Marker " + std::to_string(k);
    m.kind = k % 4 == 3 ? 2 : 1;
    m.start = static_cast<double>(k) * kQuarter;
    m.end = m.start + kQuarter / 2;
    m.selector = static_cast<int32_t>(1 + k % 23);
    m.form = 128;
    m.flags = 0x0C;
    m.entry_forms = {1, 0xFFFFFFFFu, 2};
    m.heights_px = {40, 0, 80};
    in.locations.push_back(m);
  }
  for (int64_t k = 0; k < n / 10; ++k) {
    in.keys.push_back(ptxread::KeySignature{k * 4 * 960000, static_cast<int32_t>(k % 2), 1, static_cast<int32_t>(k % 8)});
    ptxread::ChordSymbol c;
    c.position = k * 4 * 960000;
    c.name = "C" + std::to_string(k % 7);
    c.strings = {1, 2, 3};
    in.chords.push_back(c);
  }
  size_t bytes = 0;
  const size_t before = g_in_use.load();
  g_peak = before;
  for (auto _ : state) {
    RevTimeline timeline;
    RevCounts counts;
    RevNotes notes;
    std::string out;
    revconv::write_markers(out, in, timeline, counts, notes);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["text_KB"] = static_cast<double>(bytes) / 1024;
  state.counters["peak_KB"] = static_cast<double>(g_peak.load() - before) / 1024;
}
BENCHMARK(BM_Markers)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// n clips on tracks of 100 clips: 40 on the main playlist and 20 on each of three lanes, each
// clip of one of ten files; half the lane clips uncoloured (they inherit); the uncoloured main
// clips coloured by n / 100 marker zones.
void BM_ItemColors(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<RevTrack> tracks(static_cast<size_t>(n / 100));
  int64_t k = 0;
  for (RevTrack& t : tracks) {
    t.lanes.resize(3);
    for (int c = 0; c < 100; ++c, ++k) {
      RevClip clip;
      clip.file_name = "take " + std::to_string(k % 10) + ".wav";
      clip.position = static_cast<double>(c) * 2.0;
      clip.color_index = k % 3 == 0 ? -2 : static_cast<int32_t>(25 + k % 70);
      if (c < 40) {
        t.clips.push_back(clip);
      } else {
        t.lanes[static_cast<size_t>((c - 40) / 20)].clips.push_back(clip);
      }
    }
  }
  RevTimeline zones;
  for (int64_t z = 0; z < n / 100; ++z) zones.zones_by_start.push_back(RevMarkerZone{static_cast<double>(z) * 3.0, static_cast<int32_t>(25 + z % 23)});
  ItemColorContext context;
  context.coding = kCodingMarkerLocations;
  context.dark = true;
  context.dark_era = true;
  size_t bytes = 0;
  const size_t before = g_in_use.load();
  g_peak = before;
  for (auto _ : state) {
    RevTimeline timeline = zones;
    RevCounts counts;
    RevNotes notes;
    std::string out;
    for (const RevTrack& t : tracks) {
      RevItemColourStats stats;
      for (const RevClip& clip : t.clips)
        if (clip.color_index != -2) ++stats.by_file[{clip.file_name, clip.color_index}];
      for (size_t lane = 0; lane < t.lanes.size(); ++lane) {
        for (const RevClip& clip : t.lanes[lane].clips) {
          if (clip.color_index == -2) continue;
          ++stats.by_file[{clip.file_name, clip.color_index}];
          ++stats.by_lane[{static_cast<int>(lane) + 1, clip.color_index}];
        }
      }
      for (const RevClip& clip : t.clips)
        revconv::write_audio_item_color(out, clip, 0, clip.position, stats, context, timeline, counts, notes);
      for (size_t lane = 0; lane < t.lanes.size(); ++lane)
        for (const RevClip& clip : t.lanes[lane].clips)
          revconv::write_audio_item_color(out, clip, static_cast<int>(lane) + 1, clip.position, stats, context,
                                          timeline, counts, notes);
    }
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["text_KB"] = static_cast<double>(bytes) / 1024;
  state.counters["peak_KB"] = static_cast<double>(g_peak.load() - before) / 1024;
}
BENCHMARK(BM_ItemColors)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
