// Benchmarks of the reverse converter's MIDI side on generated sessions of 1,000, 10,000 and
// 100,000 MIDI events: 10 MIDI tracks of 10 overlapping clips each (every clip's playlist row
// present, so the overlap test looks up each one), half of the events notes (stored out of
// time order) and half controllers and pitch bends of the clips' chunks. "tracks" builds the
// MIDI tracks with their clips and events; "items" writes their items. Each case reports the
// events handled per second, so a cost of n log n shows as a rate that falls only slowly with
// n, and the heap's peak during one run per event ("peak/event"). Figures and the command:
// bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/ptx_revconsole.h"
#include "common/bench_heap.h"  // the heap in use and its peak
#include "convert/ptx_revconv_midiitems.h"
#include "convert/ptx_revconv_miditracks.h"

namespace {

using namespace korrin;

constexpr int kTracks = 10;
constexpr int kClipsPerTrack = 10;
constexpr int64_t kQuarter = 960000;

struct Session {
  std::vector<ptxread::SessionTrack> placements;
  RevMidiFacts facts;
};

// `events` MIDI events over the clips: a quarter of them notes (two events each), half
// controllers.
Session make(int events) {
  Session s;
  const int clips = kTracks * kClipsPerTrack;
  const int notes_per_clip = events / 4 / clips;
  const int controls_per_clip = events / 2 / clips;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int t = 0; t < kTracks; ++t) {
    const std::string track = "Synth " + std::to_string(t);
    ptxread::MidiPlaylist pl;
    pl.name = track;
    s.facts.track_names.push_back(track);
    for (int c = 0; c < kClipsPerTrack; ++c) {
      const int chunk = t * kClipsPerTrack + c;
      const int64_t length = 64 * kQuarter;
      const int64_t start = c * 60 * kQuarter;  // each clip overlaps the next by 4 quarters
      ptxread::SessionTrack p;
      p.name = track;
      p.index = static_cast<uint16_t>(t);
      p.region.index = static_cast<uint16_t>(chunk);
      p.region.name = track + "-" + std::to_string(c);
      p.region.start = start;
      p.region.length = length;
      p.region.midi_chunk = chunk;
      for (int n = 0; n < notes_per_clip; ++n) {
        ptxread::SessionNote note;
        note.position = next() % static_cast<uint64_t>(length);
        note.length = 1 + next() % 480000;
        note.note = static_cast<uint8_t>(next() % 128);
        note.velocity = static_cast<uint8_t>(1 + next() % 127);
        p.region.notes.push_back(note);
      }
      ptxread::MidiChunk ch;
      ch.origin = 1000;
      ch.notes = static_cast<uint32_t>(notes_per_clip);
      for (int k = 0; k < controls_per_clip; ++k)
        ch.controllers.push_back({static_cast<uint16_t>(k % 2 ? 0x0102 : 1),
                                  1000 + static_cast<uint64_t>(k) * static_cast<uint64_t>(length / (controls_per_clip + 1)),
                                  static_cast<int32_t>(next() % 16384) - 8192});
      s.facts.chunks.push_back(std::move(ch));
      s.placements.push_back(std::move(p));
      pl.clip.push_back(chunk);
      pl.colour.push_back(-2);
      pl.flagged.push_back(0);
      pl.marker.push_back(c % 2 ? 1 : 2);
      pl.position.push_back(start);
      s.facts.entries.push_back({track, chunk, start});
    }
    s.facts.playlists.push_back(std::move(pl));
  }
  return s;
}

void set_counters(benchmark::State& state, int events, size_t before) {
  state.counters["peak/event"] = static_cast<double>(g_peak.load() - before) / events;
  state.SetItemsProcessed(static_cast<int64_t>(events) * state.iterations());
}

void BM_MidiTracks(benchmark::State& state) {
  const int events = static_cast<int>(state.range(0));
  const Session s = make(events);
  for (auto _ : state) {
    std::vector<RevTrack> tracks;
    RevMidiStage stage;
    RevCounts counts;
    revconv::build_midi_tracks(s.placements, s.facts, tracks, stage, counts);
    benchmark::DoNotOptimize(tracks.data());
  }
  const size_t before = g_in_use.load();
  g_peak = before;
  {
    std::vector<RevTrack> tracks;
    RevMidiStage stage;
    RevCounts counts;
    revconv::build_midi_tracks(s.placements, s.facts, tracks, stage, counts);
  }
  set_counters(state, events, before);
}

void BM_MidiItems(benchmark::State& state) {
  const int events = static_cast<int>(state.range(0));
  const Session s = make(events);
  std::vector<RevTrack> tracks;
  RevMidiStage stage;
  RevCounts counts;
  revconv::build_midi_tracks(s.placements, s.facts, tracks, stage, counts);
  for (const RevTrack& t : tracks) stage.strip_values[t.name] = {100, 64, 3};
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    for (const RevTrack& t : tracks) revconv::write_midi_items(out, t, false, stage, counts);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  const size_t before = g_in_use.load();
  g_peak = before;
  {
    std::string out;
    for (const RevTrack& t : tracks) revconv::write_midi_items(out, t, false, stage, counts);
  }
  state.counters["bytes/event"] = static_cast<double>(bytes) / events;
  set_counters(state, events, before);
}

}  // namespace

BENCHMARK(BM_MidiTracks)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiItems)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
