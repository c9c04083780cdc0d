// Benchmark of the MIDI clip step (addmidiclip::add_midi_clips): the proof of IN, the track list,
// the chunk list and the clip list read, and per clip its sorts and checks, its chunk id and
// GUID, its chunk, clip-list entry and placement, then OUT written and read back whole. The
// session is the shipped empty template with one MIDI track added; n clips of 100 notes each are
// placed on it one after another. The cost should grow no faster than n log n; Google
// Benchmark's complexity fit shows it. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "midi/ptx_addmidiclip.h"
#include "runtime/ptx_compat.h"
#include "tracks/ptx_addtracks.h"

namespace {

using korrin::BigInt;
using korrin::Bytes;

constexpr std::int64_t kQuarter = 960000;

Bytes session_with_track() {
  std::ifstream file(std::string(KORRIN_SOURCE_DATA) + "/faltrix_empty_48k24.ptx",
                     std::ios::binary);
  const Bytes empty((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  korrin::addtracks::MidiTrackResult result;
  return korrin::addtracks::add_midi_tracks(empty, "Pad", 0, std::nullopt, result);
}

std::vector<korrin::MidiClip> clips(std::int64_t n) {
  std::vector<korrin::MidiClip> out;
  for (std::int64_t i = 0; i < n; ++i) {
    korrin::MidiClip c;
    c.track_name = "Pad";
    c.clip_name = "clip " + std::to_string(i);
    c.start = BigInt::from_i64(i * 8 * kQuarter);
    c.length = BigInt::from_i64(4 * kQuarter);
    c.offset = BigInt::from_i64(0);
    // 100 notes, given in reverse so that the sort has work to do.
    for (std::int64_t k = 99; k >= 0; --k)
      c.notes.push_back({BigInt::from_i64(k * kQuarter / 25), BigInt::from_i64(36 + k % 50),
                         BigInt::from_i64(kQuarter / 50), BigInt::from_i64(100),
                         BigInt::from_i64(64)});
    out.push_back(std::move(c));
  }
  return out;
}

void add_midi_clips(benchmark::State& state) {
  const Bytes in = session_with_track();
  const std::vector<korrin::MidiClip> request = clips(state.range(0));
  std::size_t written = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::string> lines;
    const Bytes out = korrin::addmidiclip::add_midi_clips(in, request, lines);
    written = lines.size();
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  if (written != request.size()) state.SkipWithError("not every clip was written");
  state.SetComplexityN(state.range(0));
  state.counters["out_bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(add_midi_clips)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

BENCHMARK_MAIN();
