// Benchmarks of the reverse converter's clips and tracks stages on generated seeds: C clips on
// T tracks (C 100, 1000, 10000; T 10, 100, 500), the tracks in stereo pairs of one name with
// every fifth pair an alternate playlist of the pair before it, one playlist per track (half of
// them tick-based) and the clips in shuffled order. Each run goes from the seeds to the grouped
// output list: playlists matched, timebases decided, clips placed and sorted, row lengths, entry
// names, grouping and the first folding. The rate is clips per second, so a linear cost shows
// as the same rate at every size. Figures: bench/README.md.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "convert/ptx_revconv_clips.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"
#include "convert/ptx_revconv_tracks.h"
#include "write/ptx_revutil_levels.h"

namespace {

using namespace korrin;

double peak_rss_mb() {
  struct rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct Seeds {
  RevReading reading;
  std::vector<ptxread::PlaylistHead> names;
  std::vector<uint32_t> blocks;
  std::vector<ptxread::AudioPlaylist> playlists;
  std::vector<std::string> table;
  std::map<std::string, size_t> audio_tracks;
  std::vector<ptxread::TrackMix> mixes;
};

Seeds make_seeds(size_t clips, size_t tracks) {
  Seeds s;
  std::mt19937 rng(7);
  for (size_t k = 0; k < tracks; ++k) {
    const uint16_t index = static_cast<uint16_t>(k);
    const size_t pair = k / 2;
    const bool alternate = pair % 5 == 4;
    const std::string parent = "Track " + std::to_string(alternate ? pair - 1 : pair);
    const std::string name = alternate ? parent + ".01" : parent;
    if (!alternate && k % 2 == 0) {
      s.table.push_back(name);
      ptxread::TrackMix mix;
      mix.name = name;
      s.mixes.push_back(mix);
    }
    if (alternate && k % 2 == 0) s.audio_tracks[name] = s.mixes.size() - 1;
    s.reading.entry_names[index] = name;
    s.reading.entry_list.push_back(index);
    const bool ticks = pair % 2 == 1;
    const size_t n = clips / tracks + (k < clips % tracks ? 1 : 0);
    ptxread::AudioPlaylist playlist;
    playlist.name = name;
    playlist.ticks = ticks;
    std::vector<RevClip>& seeds = s.reading.track_clips[index];
    for (size_t m = 0; m < n; ++m) {
      RevClip c;
      c.source_index = static_cast<uint32_t>(m);
      c.name = name + " clip " + std::to_string(m);
      const int64_t at = static_cast<int64_t>(rng() % 100000000);
      c.placement_pos = ticks ? ((1000000000000LL + at * 10) & 0xFFFFFFFF) : at;
      c.position = static_cast<double>(c.placement_pos);
      c.length = 1.0;
      seeds.push_back(c);
      playlist.clip.push_back(static_cast<int32_t>(m));
      playlist.fade.push_back(0);
      playlist.group.push_back(0);
      playlist.position.push_back(static_cast<uint64_t>(ticks ? 1000000000000LL + at * 10 : at));
    }
    s.names.push_back({name, ticks});
    s.blocks.push_back(static_cast<uint32_t>(n));
    s.playlists.push_back(std::move(playlist));
  }
  return s;
}

// From the seeds to the grouped output list, in a freshly reset conversion state.
RevState& run_stages(const Seeds& seeds) {
  revconv::reset_state();
  RevState& s = revconv::state();
  s.reading = seeds.reading;
  s.clips.playlist_names = seeds.names;
  s.clips.playlist_blocks = seeds.blocks;
  s.clips.playlists = seeds.playlists;
  revconv::match_entries();
  revconv::decide_timebases();
  revconv::place_on_timeline();
  s.clips.kept = s.reading.track_clips;
  revconv::keep_row_lengths();
  revconv::prepare_entry_names(seeds.table);
  revconv::tracks_stage(RevOptions{}, {&seeds.audio_tracks, &seeds.mixes});
  return s;
}

void BM_ClipsAndTracks(benchmark::State& state) {
  const size_t clips = static_cast<size_t>(state.range(0));
  const size_t tracks = static_cast<size_t>(state.range(1));
  const Seeds seeds = make_seeds(clips, tracks);
  revutil::time_base() = revutil::TimeBase{};
  size_t out = 0;
  for (auto _ : state) {
    out = run_stages(seeds).tracks.tracks.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * clips));
  state.counters["tracks_out"] = static_cast<double>(out);
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

// The writing of the same output list: every track block with its items, into one text.
void BM_TrackBlocks(benchmark::State& state) {
  const size_t clips = static_cast<size_t>(state.range(0));
  const size_t tracks = static_cast<size_t>(state.range(1));
  const Seeds seeds = make_seeds(clips, tracks);
  revutil::time_base() = revutil::TimeBase{};
  RevState& s = run_stages(seeds);
  revconv::track_blocks().mixes = &seeds.mixes;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    for (size_t i = 0; i < s.tracks.tracks.size(); ++i)
      revconv::write_track_block(out, s.tracks.tracks[i], static_cast<int>(i));
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * clips));
  state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

}  // namespace

BENCHMARK(BM_TrackBlocks)
    ->ArgsProduct({{100, 1000, 10000}, {10, 100, 500}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ClipsAndTracks)
    ->ArgsProduct({{100, 1000, 10000}, {10, 100, 500}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
