// Benchmarks of the MIDI chunk codec and the clip window at 10^3, 10^4 and 10^5 notes, with a
// control change stream of as many points and a sysex message every ten notes: the writer
// (midilib::write_events), the reader (midilib::parse_chunk) and the window (midilib::cut_events,
// half of every list inside, given in reverse order so that every sort has work). The writer and
// reader are linear; the window's sorts n log n. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "midi/ptx_midilib_chunk.h"
#include "midi/ptx_midilib_window.h"
#include "runtime/ptx_compat.h"

namespace {

using namespace korrin;

const Bytes kId("\x2a\x00\x00\x00\x11\x22\x33\x44\x05\x00\x00\x00", 12);

struct Events {
  std::vector<ChunkNote> notes;
  std::vector<ChunkStream> streams;
  std::vector<ChunkSysex> sysex;
  std::vector<std::uint8_t> muted;
};

Events events(std::int64_t n) {
  Events e;
  e.streams.push_back({2, 7, {}});
  for (std::int64_t i = 0; i < n; ++i) {
    e.notes.push_back({i * 240000, 36 + i % 60, 120000, 1 + i % 127, i % 128});
    e.muted.push_back(i % 7 == 0 ? 1 : 0);
    e.streams[0].events.push_back({i * 240000 + 17, i % 128});
    if (i % 10 == 0) e.sysex.push_back({static_cast<std::uint64_t>(i) * 240000, Bytes("\x7e\x7f\x09\x01", 4)});
  }
  return e;
}

void BM_WriteEvents(benchmark::State& state) {
  const Events e = events(state.range(0));
  std::size_t size = 0;
  for (auto _ : state) {
    Bytes chunk = midilib::write_events(e.notes, kId, e.streams, e.sysex, e.muted);
    size = chunk.size();
    benchmark::DoNotOptimize(chunk);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_ParseChunk(benchmark::State& state) {
  const Events e = events(state.range(0));
  const Bytes chunk = midilib::write_events(e.notes, kId, e.streams, e.sysex, e.muted);
  for (auto _ : state) {
    MidiChunk read = midilib::parse_chunk(chunk);
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
}

void BM_CutEvents(benchmark::State& state) {
  const Events e = events(state.range(0));
  std::vector<MidiNote> notes;
  std::vector<MidiStream> streams{{BigInt::from_u64(2), BigInt::from_u64(7), {}}};
  std::vector<MidiSysex> sysex;
  for (auto n = e.notes.rbegin(); n != e.notes.rend(); ++n)
    notes.push_back({BigInt::from_i64(n->start), BigInt::from_i64(n->pitch),
                     BigInt::from_i64(n->length), BigInt::from_i64(n->velocity),
                     BigInt::from_i64(n->release)});
  for (auto p = e.streams[0].events.rbegin(); p != e.streams[0].events.rend(); ++p)
    streams[0].points.emplace_back(BigInt::from_i64(p->time), BigInt::from_i64(p->value));
  for (auto x = e.sysex.rbegin(); x != e.sysex.rend(); ++x)
    sysex.push_back({BigInt::from_u64(x->time), x->data});
  const std::int64_t span = state.range(0) * 240000;
  const BigInt start = BigInt::from_i64(span / 4);
  const BigInt length = BigInt::from_i64(span / 2);
  for (auto _ : state) {
    MidiWindow w = midilib::cut_events(notes, streams, sysex, start, length);
    benchmark::DoNotOptimize(w);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_WriteEvents)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseChunk)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CutEvents)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
