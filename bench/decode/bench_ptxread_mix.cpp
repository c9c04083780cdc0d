// Benchmark of the reverse converter's mix and routing decoders on generated plain sessions of
// 10, 100, 500 and 2000 tracks: each track's name stored once before its strip, and a strip
// (0x261B with its name) holding the main fader holder (0x1029 with a routing block and five
// control runs, two of them in 0x260C groups) and one send holder to a bus named in its routing
// block, the bus names also listed. "mix" runs the fader records with their send levels and the
// lanes, "routing" the strip routing with its sends, as the driver does; the growth across the
// sizes shows whether the name index, the send-name search and the strip lookups stay within
// n log n. The counter peak_rss_mb is the process's peak resident memory after the case.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/bench_blocks.h"
#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_routing.h"

namespace {

using namespace korrin::ptxread;
using namespace korrin::bench;

std::string fader(int32_t level) {
  return block(0x1029, zeros(1) + le32(static_cast<uint32_t>(level)) + zeros(150));
}
std::string run(int16_t initial, int points) {
  std::string pts;
  for (int k = 0; k < points; ++k) pts += le32(static_cast<uint32_t>(1000 * k)) + le16(static_cast<uint16_t>(-k));
  return block(0x260A, zeros(16) + le16(static_cast<uint32_t>(points)) + zeros(8) +
                           le16(static_cast<uint16_t>(initial)) + pts + zeros(2));
}
std::string route(const std::string& name, uint32_t low) {
  return block(0x260E, zeros(8) + "\x2A" + zeros(3) + le32(low) + le32(7) + zeros(2) + pt(name) + zeros(4));
}

struct Generated {
  std::string bytes;
  std::vector<std::string> names, buses;
  std::vector<IoPath> paths;
};

Generated generate(int tracks) {
  Generated g;
  g.bytes = zeros(20);
  for (int t = 0; t < tracks; ++t) {
    const std::string name = "Track " + std::to_string(t + 1);
    const std::string bus = "Bus " + std::to_string(2 * t + 1) + "-" + std::to_string(2 * t + 2);
    g.names.push_back(name);
    g.buses.push_back(bus);
    IoPath path;
    path.id = static_cast<uint64_t>(7) << 32 | static_cast<uint32_t>(t + 1);
    path.kind = 2;
    path.name = bus;
    g.paths.push_back(path);
    const std::string main = block(0x260D, fader(-10 * (t % 100)) + route("Out 1-2", 0) + run(-25, 8) +
                                               run(0, 2) + block(0x260C, zeros(2) + run(-100, 4)) +
                                               block(0x260C, zeros(2) + run(100, 4)) + run(0, 0));
    const std::string send = block(0x260D, fader(-60) + route(bus, static_cast<uint32_t>(t + 1)) + run(-60, 4));
    g.bytes += pt(name) + zeros(8) +
               block(0x261B, zeros(2) + block(0x2619, pt(name)) + zeros(1) + main + bus + send + zeros(8));
  }
  g.bytes += zeros(64);
  return g;
}

void mix(benchmark::State& state) {
  const Generated g = generate(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<TrackMix> mixes;
    read_track_mix(data(g.bytes), g.bytes.size(), g.names, g.buses, mixes);
    read_mix_lanes(data(g.bytes), g.bytes.size(), mixes);
    if (mixes.empty() || !mixes.back().found || mixes.back().sends.size() != 1)
      state.SkipWithError("generated session read wrongly");
    benchmark::DoNotOptimize(mixes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.bytes.size()));
  peak(state);
}

void routing(benchmark::State& state) {
  const Generated g = generate(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<StripRouting> routes;
    read_strip_routing(data(g.bytes), g.bytes.size(), g.paths, routes);
    if (routes.size() != g.names.size() || routes.back().sends.size() != 1 ||
        !routes.back().sends[0].has_bus_path)
      state.SkipWithError("generated session read wrongly");
    benchmark::DoNotOptimize(routes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.bytes.size()));
  peak(state);
}

BENCHMARK(mix)->Arg(10)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(routing)->Arg(10)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
