// Benchmarks of the clips stage's fade, stretch and clip-gain steps on generated records: fades
// bound on a track of 100, 1000 and 10000 clips (every other edit a crossfade, the rest fade-outs,
// a fade-in at the start), warp maps of 10, 100 and 1000 nodes stretched on 100 clips, tempo maps
// of 10, 100 and 1000 points crossed by 100 tick-based stretched clips, and the take envelopes of
// 100 items with clip-gain lines of 10, 100 and 1000 points. Each case reports items per second,
// so a cost of n log n or better shows as a rate that falls no faster than log n, and the
// process's peak resident size ("peak_rss_MB"). Figures: bench/README.md.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/ptx_revconv_fades.h"
#include "convert/ptx_revconv_takeenv.h"
#include "convert/ptx_revconv_warp.h"

namespace {

using namespace korrin;

constexpr double kRate = 48000;

double peak_rss_mb() {
  struct rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// One track of n clips of 1 s back to back, each from 1 s into its file; its playlist's fade
// rows: a fade-in at 0, a crossfade at every even clip's end and a 10 ms fade-out at every odd
// one's (placed 3 ms after it).
struct FadeTrack {
  std::map<uint16_t, std::vector<RevClip>> kept;
  ptxread::AudioPlaylist list;
  std::vector<ptxread::SessionFade> fades;
};

FadeTrack fade_track(int n) {
  FadeTrack t;
  ptxread::SessionFade in, cross, out;
  in.kind = 3, in.total_samples = 480, in.slope = 2, in.has_curve = true;
  cross.kind = 1, cross.pre_samples = 1200, cross.total_samples = 2400, cross.slope = 1, cross.has_curve = true;
  out.kind = 2, out.total_samples = 480, out.slope = 2, out.out_value = -9000, out.has_curve = true;
  t.fades = {in, cross, out};
  const auto row = [&](int32_t fade, int32_t ref, uint64_t at) {
    t.list.fade.push_back(fade);
    t.list.clip.push_back(ref);
    t.list.position.push_back(at);
  };
  row(1, 0, 0);
  for (int i = 0; i < n; ++i) {
    RevClip c;
    c.position = i;
    c.length = 1;
    c.source_offset = 1;
    c.row_entry = static_cast<int32_t>(t.list.fade.size());
    t.kept[1].push_back(c);
    row(0, 0, static_cast<uint64_t>(i) * 48000);
    if (i % 2 == 0) {
      row(1, 1, static_cast<uint64_t>(i + 1) * 48000);
    } else {
      row(1, 2, static_cast<uint64_t>(i + 1) * 48000 + 144);
    }
  }
  return t;
}

void BM_BindFades(benchmark::State& state) {
  const FadeTrack t = fade_track(static_cast<int>(state.range(0)));
  revutil::TimeBase base;
  base.rate = kRate;
  const std::vector<uint16_t> entries = {1};
  const std::vector<RevMatchedPlaylist> matched = {{"Track", false, 0}};
  const std::vector<ptxread::AudioPlaylist> lists = {t.list};
  RevCounts counts;
  for (auto _ : state) {
    std::map<uint16_t, std::vector<RevClip>> kept = t.kept;
    counts = RevCounts{};
    revconv::bind_fades(kept, entries, matched, lists, {{1, false}}, t.fades, RevWarpMaps{}, base, false,
                        counts);
    benchmark::DoNotOptimize(kept[1].data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.counters["crossfades"] = counts.crossfades_written;
  state.counters["fade_outs"] = counts.fade_outs;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_BindFades)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 100 clips of 10 s, each with its own samples map of n nodes that speeds up and slows down.
void BM_StretchWarpMaps(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  std::map<std::string, std::vector<ptxread::WarpNode>> maps;
  std::set<std::string> in_samples;
  std::map<uint16_t, std::vector<RevClip>> clips;
  for (int k = 0; k < 100; ++k) {
    const std::string name = "clip" + std::to_string(k);
    std::vector<ptxread::WarpNode> list;
    double warped = 0;
    for (int i = 0; i < nodes; ++i) {
      list.push_back({warped, i * 480000.0 / (nodes - 1)});
      warped += (i % 2 ? 1.1 : 0.9) * 480000.0 / (nodes - 1);
    }
    maps.emplace(name, std::move(list));
    in_samples.insert(name);
    RevClip c;
    c.name = name;
    c.position = k * 20.0;
    c.length = 10;
    clips[1].push_back(c);
  }
  RevWarpMaps warp;
  set_warp_maps(warp, maps, {}, in_samples);
  revutil::TimeBase base;
  base.rate = kRate;
  RevCounts counts;
  for (auto _ : state) {
    std::map<uint16_t, std::vector<RevClip>> kept = clips;
    counts = RevCounts{};
    revconv::set_warped_lengths(kept, warp, base);
    revconv::stretch_from_warp_maps(kept, warp, base, counts);
    benchmark::DoNotOptimize(kept[1].data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 100 * nodes);
  state.counters["warp_clips"] = counts.warp_clips;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_StretchWarpMaps)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A tempo map of n points (alternating 120 and 100 BPM, a point every beat) and 100 tick-based
// clips, each with a two-node map that stretches it over the whole map: every change inside a
// clip adds a marker.
void BM_StretchAcrossTempoMaps(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  revutil::TimeBase base;
  base.rate = kRate;
  for (int i = 0; i < points; ++i) base.tempo_map.emplace_back(i * 960000.0, i % 2 ? 100.0 : 120.0);
  const double span = points * 960000.0;
  std::map<std::string, std::vector<ptxread::WarpNode>> maps;
  std::map<std::string, double> origins;
  std::map<uint16_t, std::vector<RevClip>> clips;
  const revutil::TickClock clock(base);
  const double seconds = clock.ticks_span_seconds(0, span);
  for (int k = 0; k < 100; ++k) {
    const std::string name = "tick" + std::to_string(k);
    maps[name] = {{0, 0}, {span, seconds * kRate * 0.95}};
    origins[name] = 0;
    RevClip c;
    c.name = name;
    c.length = seconds * 0.95;
    clips[1].push_back(c);
  }
  RevWarpMaps warp;
  set_warp_maps(warp, maps, origins, {});
  RevCounts counts;
  for (auto _ : state) {
    std::map<uint16_t, std::vector<RevClip>> kept = clips;
    counts = RevCounts{};
    revconv::stretch_from_warp_maps(kept, warp, base, counts);
    benchmark::DoNotOptimize(kept[1].data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 100 * points);
  state.counters["across_tempo"] = counts.stretch_across_tempo;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_StretchAcrossTempoMaps)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// 100 items of 10 s with a clip-gain line of n points swinging 6 dB, and a fade-in and fade-out
// drawn as the envelope.
void BM_TakeEnvelopes(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  RevClip c;
  c.length = 10;
  c.fade_in_length = 1;
  c.fade_out_length = 1;
  c.fade_in_params[0] = c.fade_out_params[0] = 2;
  c.fade_in_params[2] = c.fade_out_params[2] = 9000;
  for (int i = 0; i < points; ++i) {
    ClipGainPoint p;
    p.position = static_cast<uint32_t>(i * 480000.0 / points);
    p.db = i % 2 ? -6 : 0;
    c.gain_line.push_back(p);
  }
  RevCounts counts;
  size_t written = 0;
  for (auto _ : state) {
    std::string out;
    for (int k = 0; k < 100; ++k) revconv::write_take_envelope(out, c, true, true, kRate, counts);
    written = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 100 * points);
  state.counters["bytes_per_item"] = static_cast<double>(written) / 100;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_TakeEnvelopes)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
