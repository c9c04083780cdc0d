// Benchmarks of the automation verbs on sessions of 10, 50 and 200 tracks made from the shipped
// empty session (mono tracks, every other one stereo): "mute", "volume" (with each stereo
// track's two knob lanes in its pans map) and "pan" (the mono tracks' one pan lane), every lane
// of 30,000 breakpoints, and "modes" for every track. Each verb call proves IN once, writes
// every track, saves, loads OUT back once and checks every lane. Figures and the command:
// bench/README.md.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "mix/ptx_automodes.h"
#include "mix/ptx_autoverbs.h"
#include "session/ptx_ptxtree.h"
#include "tracks/ptx_addtracks.h"

namespace {

using namespace korrin;

constexpr std::size_t kBreakpoints = 30000;

std::string name_of(std::int64_t i) { return "Track " + std::to_string(i + 1); }

// A session of n tracks, made once per size.
const Bytes& session_of(std::int64_t n) {
  static std::map<std::int64_t, Bytes> made;
  auto found = made.find(n);
  if (found != made.end()) return found->second;
  std::ifstream file(std::string(KORRIN_SOURCE_DATA) + "/faltrix_empty_48k24.ptx", std::ios::binary);
  Bytes in{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<addtracks::PlannedTrack> tracks;
  for (std::int64_t i = 0; i < n; ++i) tracks.push_back({name_of(i), i % 2 == 0 ? 1 : 2});
  std::vector<addtracks::NewTrackReport> reports;
  return made.emplace(n, addtracks::add_tracks(in, tracks, reports)).first->second;
}

// A lane of 30,000 breakpoints a 48-sample grid apart, values between low and high.
std::vector<Breakpoint> lane(std::int32_t low, std::int32_t high) {
  std::vector<Breakpoint> out;
  out.reserve(kBreakpoints);
  for (std::size_t k = 0; k < kBreakpoints; ++k)
    out.push_back({static_cast<std::int64_t>(48 * k),
                   low + static_cast<std::int32_t>((k * 7919) % static_cast<std::size_t>(high - low + 1))});
  return out;
}

void report(benchmark::State& state, const Bytes& in, const Bytes& out) {
  state.counters["in_MB"] = static_cast<double>(in.size()) / 1e6;
  state.counters["out_MB"] = static_cast<double>(out.size()) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

void BM_Mute(benchmark::State& state) {
  const Bytes& in = session_of(state.range(0));
  std::vector<autolib::LaneRequest> requests;
  for (std::int64_t i = 0; i < state.range(0); ++i) requests.push_back({name_of(i), 0, lane(0, 1)});
  Bytes out;
  for (auto _ : state) {
    std::vector<std::string> notes;
    out = autolib::mute(in, requests, notes);
  }
  report(state, in, out);
}

void BM_Volume(benchmark::State& state) {
  const Bytes& in = session_of(state.range(0));
  std::vector<autolib::LaneRequest> requests;
  autolib::PanMap pans;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    requests.push_back({name_of(i), 0, lane(-1440, 120)});
    if (i % 2 == 1) pans[name_of(i)] = PanRequest{true, true, true, -100, 100, lane(-100, 100), lane(-100, 100)};
  }
  Bytes out;
  for (auto _ : state) {
    std::vector<std::string> notes;
    out = autolib::volume(in, requests, notes, &pans);
  }
  report(state, in, out);
}

void BM_Pan(benchmark::State& state) {
  const Bytes& in = session_of(state.range(0));
  autolib::PanRequests requests;
  for (std::int64_t i = 0; i < state.range(0); i += 2)
    requests.push_back({name_of(i), PanRequest{false, false, false, 0, 0, lane(-100, 100), {}}});
  Bytes out;
  for (auto _ : state) {
    std::vector<std::string> notes;
    out = autolib::pan(in, requests, notes);
  }
  report(state, in, out);
}

void BM_Modes(benchmark::State& state) {
  const Bytes& in = session_of(state.range(0));
  std::vector<ModeRequest> requests;
  for (std::int64_t i = 0; i < state.range(0); ++i) requests.push_back({name_of(i), 2, 0});
  Bytes out;
  for (auto _ : state) {
    std::vector<std::string> log;
    out = autolib::modes(in, requests, log);
  }
  report(state, in, out);
}

// The frame alone: IN proven, saved, OUT loaded back (what every verb pays once).
void BM_Frame(benchmark::State& state) {
  const Bytes& in = session_of(state.range(0));
  Bytes out;
  for (auto _ : state) {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, in, plain);
    out = ptxtree::save_or_raise_logged(tree);
    Tree back;
    Bytes back_plain;
    ptxtree::load_or_raise_alt(out, back, back_plain);
  }
  report(state, in, out);
}

}  // namespace

BENCHMARK(BM_Frame)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mute)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Volume)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pan)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Modes)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
