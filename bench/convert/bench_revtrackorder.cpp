// Benchmarks of the tracks stage's last steps on generated sessions of 10, 100 and 500 strip
// rows: the strip facts filed under track names (views, comments, MIDI strip values, real-time
// properties, report texts) and the track order rebuilt from the rows. Each audio row's track
// comes as two legs and a lane, stored in reverse row order (so every row looks its track up by
// name); a fifth of the rows are MIDI rows with their MIDI tracks, every tenth row is renamed,
// every seventh row's track has no clips and an alternate playlist left for the second folding,
// and, with --skip-hidden-tracks, every third track is hidden and needed by the next. Each case
// reports rows per second, so a cost of n log n shows as a rate that falls only slowly with n,
// and the heap's peak during one run per row. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/ptx_revconsole.h"
#include "common/bench_heap.h"  // the heap in use and its peak
#include "convert/ptx_revconv_stripfacts.h"
#include "convert/ptx_revconv_trackorder.h"

namespace {

using namespace korrin;

struct Session {
  RevOrderInputs in;
  std::vector<RevTrack> tracks;
  RevStripLists lists;
};

Session make(int rows, bool skip_hidden) {
  Session s;
  std::vector<RevTrack> audio, midi;
  for (int r = 0; r < rows; ++r) {
    const std::string name = "Track " + std::to_string(r);
    ptxread::StripRow row;
    row.track_name = name;
    row.name = r % 10 == 3 ? "Old " + std::to_string(r) : name;
    const bool is_midi = r % 5 == 4;
    row.kind = is_midi ? ptxread::kMidiStrip : ptxread::kAudioStrip;
    s.in.rows.push_back(row);
    ptxread::TrackView view;
    view.automation_mode = r % 6;
    view.comment = r % 4 == 0 ? "take " + std::to_string(r) : std::string();
    s.lists.views.push_back(view);
    s.lists.patches.push_back({is_midi ? 100 : -1, 64, is_midi ? r % 128 : -1});
    ptxread::MidiRealtime rt;
    rt.transpose_on = is_midi ? 1 : 0;
    s.lists.realtime.push_back(rt);
    if (is_midi) {
      RevTrack t;
      t.name = t.pt_name = name;
      t.is_midi = 1;
      midi.push_back(t);
      continue;
    }
    RevTrack left, right, lane;
    left.name = name + " [L]";
    right.name = name + " [R]";
    left.pt_name = right.pt_name = r % 10 == 3 ? row.name : name;
    left.clips.resize(4);
    right.clips.resize(4);
    lane.name = left.pt_name + " [lane: " + name + ".02]";
    lane.clips.resize(2);
    if (r % 7 == 6) {
      RevTrack alt;
      alt.name = name + ".03";
      alt.parent = name;
      alt.playlist_name = alt.name;
      alt.clips.resize(3);
      audio.insert(audio.begin(), alt);
      continue;
    }
    audio.insert(audio.begin(), {left, right, lane});
    if (skip_hidden && r % 3 == 0 && r + 1 < rows) s.in.needs["Track " + std::to_string(r + 1)].insert(name);
  }
  s.lists.rows = s.in.rows;
  s.tracks = audio;
  s.in.midi_first = audio.size();
  s.in.midi_count = midi.size();
  s.tracks.insert(s.tracks.end(), midi.begin(), midi.end());
  s.in.skip_hidden = skip_hidden;
  s.in.hidden = [](const RevTrack& t) { return t.pt_name.size() % 3 == 0; };
  return s;
}

struct NoConsole : PtxSink {
  void write(const char*) override {}
};

void set_counters(benchmark::State& state, int rows, size_t before) {
  state.counters["peak/row"] = static_cast<double>(g_peak.load() - before) / rows;
  state.SetItemsProcessed(static_cast<int64_t>(rows) * state.iterations());
}

void run_order(const Session& s) {
  RevTracksStage stage;
  stage.tracks = s.tracks;
  RevTrackOrder order;
  RevCounts counts;
  RevNotes notes;
  revconv::order_tracks(s.in, stage, order, counts, notes);
  benchmark::DoNotOptimize(stage.tracks.data());
}

void BM_TrackOrder(benchmark::State& state) {
  NoConsole sink;
  revutil::console().sink = &sink;
  const int rows = static_cast<int>(state.range(0));
  const Session s = make(rows, state.range(1) != 0);
  for (auto _ : state) run_order(s);
  const size_t before = g_in_use.load();
  g_peak = before;
  run_order(s);
  set_counters(state, rows, before);
  revutil::console().sink = nullptr;
}

void run_facts(const Session& s) {
  RevMidiStage midi;
  revrpp::WriterState writer;
  RevCounts counts;
  RevNotes notes;
  revconv::file_strip_facts(s.lists, midi, writer, counts, notes);
  benchmark::DoNotOptimize(writer.track_views.size());
}

void BM_StripFacts(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const Session s = make(rows, false);
  for (auto _ : state) run_facts(s);
  const size_t before = g_in_use.load();
  g_peak = before;
  run_facts(s);
  set_counters(state, rows, before);
}

}  // namespace

BENCHMARK(BM_TrackOrder)->Args({10, 0})->Args({100, 0})->Args({500, 0})->Args({10, 1})->Args({100, 1})->Args({500, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StripFacts)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
