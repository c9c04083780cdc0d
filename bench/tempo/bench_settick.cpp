// Benchmarks of the tick-based-tracks verb: a mono track of 10,000 rows and three automation
// lanes of 30,000 points each, made tick-based under a tempo map of 1, 100 and 10,000 segments
// (a long ramp written as steps), and the tick conversion alone at those sizes. The segment of
// a position is found by binary search, so the growth stays within positions times the log of
// the segments. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "clips/ptx_addclips.h"
#include "clips/ptx_parttext.h"
#include "media/ptx_audioprobe.h"
#include "platform/posix_machine.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "tempo/ptx_settick.h"
#include "tracks/ptx_addtracks.h"
#include "platform/files.h"

namespace {

using namespace korrin;

constexpr int kRows = 10000;
constexpr int kLanePoints = 30000;
constexpr int kLanes = 3;

Bytes read_all(const std::string& path) {
  Bytes out;
  if (!sysutil::read_file(path, out)) throw std::runtime_error("cannot read " + path);
  return out;
}


Bytes lane(int n) {
  Bytes run("\x01\x46\x01\x00", 4);
  run += compat::pack_u32_le(static_cast<std::uint32_t>(6 * n + 20));
  run += Bytes("\x00\x00", 2);
  run += compat::pack_u32_le(static_cast<std::uint32_t>(n + 1));
  run += Bytes("\x02\x00", 2);
  run += compat::struct_pack_u16_le(static_cast<std::uint64_t>(n));
  run += Bytes(8, '\0');
  run += Bytes("\x00\x00", 2);
  for (int i = 0; i < n; ++i) {
    run += compat::pack_u32_le(static_cast<std::uint32_t>(i) * 3200);  // 2000 s in all
    run += Bytes("\x01\x00", 2);
  }
  return run + Bytes("\x00\x00", 2);
}

// The template of 48 kHz with the track "Drums": a second of one file every second, and its
// first lanes filled.
const Bytes& session() {
  static const Bytes made = [] {
    const Bytes empty = read_all(std::string(KORRIN_SOURCE_DATA) + "/faltrix_empty_48k24.ptx");
    std::vector<addtracks::NewTrackReport> reports;
    const Bytes with_track = addtracks::add_tracks(empty, {{"Drums", 1}}, reports);
    std::string text = "take=0+48000@";
    for (int i = 0; i < kRows; ++i) text += (i == 0 ? "" : ",") + std::to_string(i * 48000);
    PartFacts facts;
    const std::vector<PartSpec> parts{parse_part(text, facts)};
    static const PosixMachine machine;
    // The clips play a file that is not on the disk (an offline file of the facts given).
    const AudioProbe take =
        parse_offline_spec(machine, "/nowhere/Audio Files/take.wav", "1,48000,24,48000", {1});
    const Bytes placed = addclips::run_mono(machine, with_track, take, "Drums", parts, facts);
    Tree tree;
    Bytes plain;
    ptxtree::load_or_raise(tree, placed, plain);
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(tree, entries, strips);
    int filled = 0;
    for (Node* b : ptxtree::walk(*strips[0]))
      if (b->ctype == 0x260a && filled < kLanes &&
          b->parts[0]->data.rfind("\x01\x46\x01\x00", 0) == 0) {
        b->parts[0]->data = lane(kLanePoints);
        ++filled;
      }
    IndexModel model;
    std::string reason;
    index_model(tree, model, reason);
    index_install(tree, model, reason);
    return ptxtree::save_or_raise(tree);
  }();
  return made;
}

// A ramp from 60 to 120 BPM over 10,000 s in n steps.
tick::Tempo ramp(int n) {
  std::vector<tick::TempoSegment> segments;
  double quarters = 0;
  const double span = 10000.0 / n;
  for (int i = 0; i < n; ++i) {
    const double bpm = 60 + 60.0 * i / n;
    segments.push_back({i * span, quarters, bpm});
    quarters += span * bpm / 60;
  }
  return tick::Tempo(std::move(segments), 48000);
}

void BM_TicksVerb(benchmark::State& state) {
  const Bytes& in = session();
  const tick::Tempo tempo = ramp(static_cast<int>(state.range(0)));
  const bool single = state.range(0) == 1;
  std::size_t lines = 0;
  for (auto _ : state) {
    std::vector<std::string> out_lines;
    std::vector<autolib::KeptTrack> kept;
    const Bytes out = autolib::ticks(in, {{"Drums", &tempo, single, 40.0}}, out_lines, kept);
    lines = out_lines.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["tracks"] = static_cast<double>(lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in.size()));
}
BENCHMARK(BM_TicksVerb)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// The conversion alone: the 100,000 positions of the rows and lanes.
void BM_TicksAt(benchmark::State& state) {
  const tick::Tempo tempo = ramp(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::int64_t s = 0; s < 100000; ++s) sum += tempo.ticks_at(s * 4800);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100000);
}
BENCHMARK(BM_TicksAt)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// For comparison, the same positions with the segment found by a scan from the first segment
// (the choice the search makes, at a cost that grows with the segments).
void BM_TicksAtByScan(benchmark::State& state) {
  const tick::Tempo tempo = ramp(static_cast<int>(state.range(0)));
  const std::vector<tick::TempoSegment>& segments = tempo.segments();
  std::vector<double> starts;
  for (const tick::TempoSegment& g : segments) starts.push_back(g.seconds);
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::int64_t s = 0; s < 100000; ++s) {
      const double t = static_cast<double>(s * 4800) / 48000;
      const tick::TempoSegment& g = segments[tick::segment_of(starts, t, false)];
      sum += compat::round_to_int((g.quarters + ((t - g.seconds) * g.bpm) / 60) * 960000);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100000);
}
BENCHMARK(BM_TicksAtByScan)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
