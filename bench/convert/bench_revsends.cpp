// Benchmark of the send plan and the track middles on generated records: N tracks (10, 100,
// 500), the last tenth of them auxes (at least two) that take a bus as their input, every other
// track a mono strip panned left with S post-fader sends (1 or 10) to the auxes by their input
// names, every fourth track's main output into an aux's bus, and every track with a plug-in
// keyed off an aux's bus. One run plans the sends and the keys, converts the sends, and writes
// every track's channel count, channel lines and receives. The rate is sends per second, so a
// cost of n log n shows as a rate that falls only slowly with n; "peak/send" is the heap's peak
// during one run per send. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/bench_heap.h"  // the heap in use and its peak
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_sends.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"
#include "convert/ptx_revconv_trackmid.h"
#include "write/ptx_revrpp_state.h"

namespace {

using namespace korrin;

// Fills the conversion state with the session's records.
void make(int tracks, int sends) {
  revconv::reset_state();
  RevState& s = revconv::state();
  const int auxes = std::max(2, tracks / 10);
  const int sources = tracks - auxes > 0 ? tracks - auxes : 1;
  const int total = sources + auxes;
  s.reading.strip_routing.reserve(static_cast<size_t>(total));
  for (int t = 0; t < total; ++t) {
    const bool aux = t >= sources;
    const std::string name = (aux ? "Aux " : "Track ") + std::to_string(t);
    RevTrack track;
    track.name = track.pt_name = name;
    s.tracks.tracks.push_back(track);
    s.tracks.channel_counts[name] = aux ? 2 : 1;
    ptxread::TrackMix mix;
    mix.name = name;
    mix.found = 1;
    mix.stereo = aux ? 1 : 0;
    mix.pan = aux ? -100 : -30;
    mix.pan_right = aux ? 100 : 0;
    s.reading.track_mix.push_back(mix);
    ptxread::StripRouting strip;
    strip.name = name;
    strip.strip_start = 1000 * static_cast<uint64_t>(t + 1);
    strip.strip_end = strip.strip_start + 900;
    const int a = t % auxes;
    const std::string bus = "Bus " + std::to_string(2 * a + 1) + "-" + std::to_string(2 * a + 2);
    if (aux) {
      strip.input_kind = 2;
      strip.input_name = "Bus " + std::to_string(2 * (t - sources) + 1) + "-" + std::to_string(2 * (t - sources) + 2);
      s.strip_list.bus_paths.output_names[strip.input_name] = name;
      s.strip_list.bus_paths.bus_channels[strip.input_name] = {static_cast<uint32_t>(2 * (t - sources) + 1),
                                                               static_cast<uint32_t>(2 * (t - sources) + 2)};
    } else {
      for (int k = 0; k < sends; ++k) {
        ptxread::SendRec send;
        const int to = (a + k) % auxes;
        send.name = "Bus " + std::to_string(2 * to + 1) + "-" + std::to_string(2 * to + 2);
        send.level_db = -6;
        send.pan_count = 2;
        strip.sends.push_back(send);
      }
      strip.output_name = t % 4 == 0 ? bus : "Out 1-2";
    }
    s.reading.strip_routing.push_back(strip);
    s.strip_list.strip_names.push_back(name);
    ptxread::PluginInsert insert;
    insert.signature = "AvidDyn3";
    insert.block_offset = strip.strip_start + 10;
    insert.strip_start = strip.strip_start;
    insert.strip_end = strip.strip_end;
    insert.key_input = a;
    s.reading.plugin_inserts.push_back(insert);
  }
  for (int a = 0; a < auxes; ++a)
    s.send_plan.path_names[static_cast<uint32_t>(a)] = "Bus " + std::to_string(2 * a + 1) + "-" + std::to_string(2 * a + 2);
}

size_t run() {
  RevState& s = revconv::state();
  s.send_plan.send_destinations.clear();
  s.send_plan.key_input_sources.clear();
  s.send_plan.bus_feeds.clear();
  s.send_plan.no_master_send.clear();
  s.send_plan.mixer_only_index.clear();
  s.send_plan.prefader_sources.clear();
  s.counts = {};
  s.notes = {};
  revconv::reset_track_blocks();
  revconv::bind_track_middle();
  revrpp::writer().track_widths = s.tracks.channel_counts;
  const RevSendInputs in = revconv::send_inputs(s, false);
  revconv::plan_sends(s.send_plan, in, s);
  revconv::convert_sends(s.send_plan, in, s);
  std::string out;
  for (size_t i = 0; i < s.tracks.tracks.size(); ++i) {
    const int index = static_cast<int>(i);
    const int channels = revconv::middle_channel_count(s.tracks.tracks[i], index);
    revconv::write_channel_lines(out, s.tracks.tracks[i], index, channels);
    revconv::write_chain_and_envelopes(out, s.tracks.tracks[i], index, channels);
  }
  benchmark::DoNotOptimize(out.data());
  return out.size();
}

void BM_Sends(benchmark::State& state) {
  const int tracks = static_cast<int>(state.range(0));
  const int sends = static_cast<int>(state.range(1));
  make(tracks, sends);
  size_t written = 0;
  for (auto _ : state) written = run();
  int64_t total = 0;
  for (const ptxread::StripRouting& r : revconv::state().reading.strip_routing) total += static_cast<int64_t>(r.sends.size());
  const size_t before = g_in_use.load();
  g_peak = before;
  run();
  state.counters["peak/send"] = static_cast<double>(g_peak.load() - before) / static_cast<double>(total);
  state.counters["text"] = static_cast<double>(written);
  state.SetItemsProcessed(total * state.iterations());
}

}  // namespace

BENCHMARK(BM_Sends)
    ->Args({10, 1})
    ->Args({100, 1})
    ->Args({500, 1})
    ->Args({10, 10})
    ->Args({100, 10})
    ->Args({500, 10})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
