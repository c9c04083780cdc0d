// Benchmark of the reverse converter's session decoders on generated plain sessions of 10, 100
// and 500 tracks with 100, 1000 and 10000 clips: a region list of the clips, one track entry,
// playlist, track row, strip (with its name, view block and mix record) per track, the clips
// placed round-robin on the playlists. Each decoder runs alone; "all" runs the model walk, the
// track rows, names and links and the strip rows, views and colours as the driver does. The
// counter peak_rss_mb is the process's peak resident memory after the case.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/bench_blocks.h"
#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_strips.h"
#include "decode/ptx_ptxread_tracks.h"

namespace {

using namespace korrin::ptxread;
using namespace korrin::bench;

std::string track_name(int t) { return "Track " + std::to_string(t + 1); }

struct Generated {
  std::string bytes;
  std::vector<TrackMix> mixes;
};

Generated generate(int tracks, int clips) {
  std::string regions;
  for (int r = 0; r < clips; ++r)
    regions += block(0x2629, zeros(9) + pt("clip " + std::to_string(r)) + std::string("\x00\x40\x40\x40\x00", 5) +
                                 le32(static_cast<uint32_t>(r)) + le32(100) + le32(7) + block(0x1003, "xy") +
                                 le16(0) + le16(0));
  std::string entries, lists, rows, strips, views;
  std::vector<std::string> cells(static_cast<size_t>(tracks));
  for (int r = 0; r < clips; ++r)
    cells[static_cast<size_t>(r % tracks)] +=
        block(0x1050, zeros(12) + block(0x104F, zeros(2) + le32(static_cast<uint32_t>(r)) + zeros(1) +
                                                     le32(static_cast<uint32_t>(1000 * r)) + zeros(8)) +
                          std::string("\x00\x01", 2));
  Generated g;
  for (int t = 0; t < tracks; ++t) {
    const std::string name = track_name(t);
    const std::string key = le32(0x11000000u + static_cast<uint32_t>(t)) + le32(0x22334411);
    entries += block(0x1014, pt(name) + zeros(1) + le32(1) + le16(static_cast<uint32_t>(t)) + zeros(3) +
                                 std::string("\x2A\x00\x00\x00", 4) + key);
    lists += block(0x1052, pt(name) + cells[static_cast<size_t>(t)]);
    std::string after = zeros(64);
    rows += block(0x251A, le16(0) + pt(name) + after);
    views += block(0x2015, block(0x1001, zeros(4)) + zeros(23) + le16(30 + t % 40) + zeros(4) +
                               le32(static_cast<uint32_t>(t + 1)));
    strips += block(0x261C, block(0x261B, zeros(2) + block(0x2619, pt(name)) + zeros(8)) + key + zeros(24));
  }
  g.bytes = zeros(20) + block(0x262A, regions) + block(0x1015, entries) + block(0x1054, lists) +
            block(0x2519, zeros(4) + rows) + strips + views + zeros(64);
  // Mix records: one per strip, its fader inside the strip's 0x261C.
  size_t at = 0;
  for (int t = 0; t < tracks; ++t) {
    at = g.bytes.find(std::string("\x1C\x26", 2), at + 1);
    TrackMix mix;
    mix.name = track_name(t);
    mix.found = 1;
    mix.fader_offset = at + 20;
    g.mixes.push_back(mix);
  }
  return g;
}

void all(benchmark::State& state) {
  const Generated g = generate(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const uint8_t* b = data(g.bytes);
  const uint64_t n = g.bytes.size();
  for (auto _ : state) {
    SessionLists lists;
    walk_session(b, n, {}, lists);
    std::vector<TrackRow> rows;
    read_track_rows(b, n, rows);
    std::vector<std::string> known, names;
    for (const SessionTrack& t : lists.tracks) known.push_back(t.name);
    read_track_names(b, n, known, names);
    std::map<std::string, size_t> aliases;
    read_audio_tracks(b, n, g.mixes, aliases);
    read_strip_track_links(b, n, g.mixes, aliases);
    std::vector<StripRow> strips;
    read_strip_rows(b, n, strips);
    std::vector<TrackView> views;
    read_strip_flags(b, n, strips, views);
    std::vector<ColorEntry> colors;
    read_track_colors(b, n, colors);
    std::vector<std::string> voice_off;
    read_voice_off_names(b, n, strips, voice_off);
    if (lists.tracks.size() != static_cast<size_t>(state.range(1)) ||
        strips.size() != static_cast<size_t>(state.range(0)))
      state.SkipWithError("generated session read wrongly");
    benchmark::DoNotOptimize(colors.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  peak(state);
}

void walk(benchmark::State& state) {
  const Generated g = generate(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    SessionLists lists;
    walk_session(data(g.bytes), g.bytes.size(), {}, lists);
    benchmark::DoNotOptimize(lists.tracks.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.bytes.size()));
  peak(state);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int tracks : {10, 100, 500})
    for (int clips : {100, 1000, 10000}) b->Args({tracks, clips});
}

BENCHMARK(all)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(walk)->Apply(sizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
