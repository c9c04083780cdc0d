// Benchmark of the clips stage's layout steps on generated records: N seed clips (100, 1000,
// 10000) over 8 tracks, as the placement filter, the placement step, the clip-group layout, one
// clip per start, the looped clips, the covered clips and Loop Length take them in turn. Every
// fifth start holds a stack of three clips, every seventh clip is followed by a fade-out row,
// every third track's seeds sit a few samples off their rows (matched by the near search, so
// those tracks take the position-order cover rules), every tenth clip is looped three times and
// every twentieth has a Loop Length; each track places a 4-piece clip group per 25 clips.
// Each case reports clips per second, so a cost of n log n shows as a nearly flat rate, and the
// process's peak resident memory after it (peak_rss_mb). Figures: bench/README.md.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/ptx_revconv_clipgroups.h"
#include "convert/ptx_revconv_loops.h"
#include "convert/ptx_revconv_placements.h"

namespace {

using namespace korrin;

constexpr double kRate = 48000;
constexpr int kTracks = 8;
constexpr uint64_t kZero = 1000000000000;

struct Session {
  RevTrackClips seeds;
  std::vector<uint16_t> entry_list;
  std::map<uint16_t, std::string> names;
  std::vector<RevMatchedPlaylist> matched;
  std::vector<ptxread::AudioPlaylist> playlists;
  std::map<uint16_t, bool> ticks;
  std::vector<ptxread::SessionFade> fades;
  std::vector<ptxread::ClipGroup> groups;
  std::vector<ptxread::GroupContents> contents;
  std::vector<ptxread::SessionRegion> regions;
  std::vector<ptxread::ClipLoop> loops;
};

void row(ptxread::AudioPlaylist& p, uint32_t reference, uint64_t position, int fade, int group) {
  p.clip.push_back(static_cast<int32_t>(reference));
  p.colour.push_back(reference % 3 == 0 ? static_cast<int32_t>(reference % 20) : -2);
  p.live.push_back(fade ? 0 : 1);
  p.fade.push_back(fade);
  p.marker.push_back(reference % 11 == 0 ? 1 : 3);
  p.group.push_back(group);
  p.mute.push_back(0);
  p.flagged.push_back(0);
  p.position.push_back(position);
}

Session generate(int n) {
  Session s;
  s.fades = {ptxread::SessionFade{}};
  s.fades[0].kind = 2;
  s.fades[0].total_samples = 480;
  const uint32_t regions = static_cast<uint32_t>(n) + 4;
  for (uint32_t r = 0; r < regions; ++r) {
    ptxread::SessionRegion region;
    region.index = static_cast<uint16_t>(r);
    region.name = "r" + std::to_string(r);
    region.length = 96000;
    region.file_name = "Audio Files/r" + std::to_string(r) + ".wav";
    s.regions.push_back(region);
  }
  // One 4-piece group (its pieces the first four regions, 1 s apart).
  ptxread::GroupContents c;
  c.timebase = 1;
  for (uint32_t k = 0; k < 4; ++k) {
    ptxread::GroupEntry e;
    e.index = k;
    e.live = 1;
    e.position = kZero + k * 48000;
    c.entries.push_back(e);
  }
  s.contents.push_back(c);
  ptxread::ClipGroup g;
  g.name = "group";
  g.decoded = true;
  g.length = 4 * 48000;
  g.contents = 0;
  s.groups.push_back(g);

  const int per_track = n / kTracks;
  uint32_t next_region = 4;
  for (int t = 0; t < kTracks; ++t) {
    const uint16_t track = static_cast<uint16_t>(t);
    s.entry_list.push_back(track);
    s.names[track] = "Track " + std::to_string(t);
    s.ticks[track] = false;
    ptxread::AudioPlaylist p;
    p.name = s.names[track];
    std::vector<RevClip>& v = s.seeds[track];
    uint64_t at = 0;
    for (int i = 0; i < per_track; ++i) {
      const uint32_t region = next_region++ % regions;
      const bool stacked = i % 5 != 0 && (i / 5) % 5 == 0;  // a stack of three at every fifth start
      if (!stacked || i % 5 == 1) at += 96000 + (i % 3 == 0 ? 24000 : -12000);  // some overlap
      RevClip clip;
      clip.source_index = region;
      clip.placement_pos = static_cast<int64_t>(at) + (t % 3 == 0 ? 20 : 0);
      clip.position = static_cast<double>(clip.placement_pos) / kRate;
      clip.length = (stacked ? 1.0 + 0.3 * (i % 3) : 2.0);
      clip.source_offset = 0;
      clip.name = "clip " + std::to_string(i);
      clip.file_name = "r.wav";
      v.push_back(clip);
      row(p, region, at, 0, 0);
      if (i % 7 == 0) row(p, 0, at + 96000, 1, 0);
      if (i % 10 == 0) {
        ptxread::ClipLoop l;
        l.key = region | (static_cast<uint64_t>(static_cast<uint32_t>(clip.placement_pos)) << 32);
        l.kind = i % 20 == 0 ? 1 : 2;
        l.count = 3;
        l.length = 36000;
        l.row_id = revconv::kAudioClipRow;
        l.known_shape = true;
        s.loops.push_back(l);
      }
      if (i % 25 == 0) row(p, 0, at + 48000, 0, 1);
    }
    RevMatchedPlaylist m;
    m.name = p.name;
    m.index = s.playlists.size();
    s.matched.push_back(m);
    s.playlists.push_back(std::move(p));
  }
  return s;
}

void layout(benchmark::State& state) {
  const Session s = generate(static_cast<int>(state.range(0)));
  revutil::TimeBase time;
  time.rate = kRate;
  RevGroupSources sources;
  sources.clip_list = &s.groups;
  sources.contents = &s.contents;
  sources.regions = &s.regions;
  sources.fades = &s.fades;
  const RevGroupFadeShapes shapes = group_fade_stand_ins();
  size_t kept_clips = 0;
  for (auto _ : state) {
    RevTrackClips clips = s.seeds;
    RevCounts counts;
    RevNotes notes;
    RevLayout state_of_layout;
    revconv::filter_group_placements(clips, s.entry_list, s.matched, s.playlists);
    revconv::apply_placements(clips, s.entry_list, s.matched, s.playlists, s.fades, false, counts);
    revconv::lay_out_clip_groups(clips, s.entry_list, s.names, s.matched, s.playlists, s.ticks, sources,
                                 time, shapes, state_of_layout, counts, notes);
    RevTrackClips kept, aside;
    std::set<uint16_t> rows;
    revconv::keep_one_per_start(clips, kept, aside, rows);
    revconv::loop_clips(kept, s.names, s.loops, s.ticks, time, nullptr, state_of_layout, counts, notes);
    revconv::cover_clips(kept, rows, kRate, counts);
    revconv::apply_loop_lengths(kept, s.names, state_of_layout, counts, notes);
    kept_clips = 0;
    for (const auto& [track, v] : kept) kept_clips += v.size();
    benchmark::DoNotOptimize(kept_clips);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["kept"] = static_cast<double>(kept_clips);
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK(layout)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
