// For the clips stage's tests: a loaded session's seed clips, matched playlists, timebases and
// timeline positions, made the way the reading stage and the clips stage's first steps make
// them, so that the later steps can be run on a real session's clips on their own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/ptx_revconv_clips.h"
#include "convert/ptx_revconv_placements.h"
#include "convert/ptx_revconv_records.h"
#include "convert/ptx_revutil_levels.h"
#include "decode/ptx_ptxread_fades.h"
#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_playlists.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::revtest {

// Rebuilds per-track clip lists from a session's bytes and decoded lists, then finds each track's
// playlist to learn whether its stored positions are ticks. Tracks are matched in ascending index
// order and playlists are consumed front to back, so an early match limits what later tracks can
// take. Positions become seconds only after matching, since the playlist decides the conversion,
// and sorting comes last because it needs those seconds.
struct ClipStageFixture {
  std::map<uint16_t, std::string> names;
  std::vector<uint16_t> entry_list;
  RevTrackClips clips;
  std::vector<ptxread::PlaylistHead> heads;
  std::vector<uint32_t> blocks;
  std::vector<ptxread::AudioPlaylist> playlists;
  // Parallel to `entry_list`; an entry whose index equals `heads.size()` found no playlist.
  std::vector<RevMatchedPlaylist> matched;
  std::map<uint16_t, bool> tick_based;
  std::vector<uint64_t> clip_list;
  std::vector<std::string> clip_names;
  bool aligned = false;
  std::vector<ptxread::SessionFade> fades;
};

// Seeds, playlists matched to tracks, timebases and positions in seconds.
inline ClipStageFixture clip_stage_fixture(const uint8_t* bytes, uint64_t length,
                                           const ptxread::SessionLists& lists,
                                           const revutil::TimeBase& time) {
  ClipStageFixture f;
  const double rate = revutil::session_rate(time);
  ptxread::read_clip_list(bytes, length, f.clip_list, &f.clip_names);
  f.aligned = f.clip_list.size() == lists.regions.size();
  // Stops at the first region whose index or name disagrees; sync offsets are then left out for
  // the whole session.
  for (size_t i = 0; f.aligned && i < lists.regions.size(); ++i)
    f.aligned = lists.regions[i].index == i && lists.regions[i].name == f.clip_names[i];
  std::map<uint16_t, int64_t> ordinals;
  for (const ptxread::SessionTrack& t : lists.tracks) {
    const uint16_t index = t.index;
    // Several rows may share a track index: the first gives the name, later ones only add clips.
    if (f.names.emplace(index, t.name).second) f.entry_list.push_back(index);
    const ptxread::SessionRegion& r = t.region;
    if (!(r.length > 0) || r.file_name.empty()) continue;
    RevClip c;
    c.source_index = r.index;
    c.placement_pos = r.start;
    c.source_offset_samples = static_cast<uint32_t>(r.offset);
    // Still the raw stored start here; the last loop turns it into seconds.
    c.position = static_cast<double>(r.start);
    c.length = static_cast<double>(r.length) / rate;
    c.source_offset = static_cast<double>(r.offset) / rate;
    c.name = r.name;
    c.file_name = sysutil::basename(r.file_name);
    c.muted = r.flag;
    // Counted in list order before sorting, and skipped rows use no number.
    c.ordinal = ordinals[index]++;
    if (f.aligned && r.index < f.clip_list.size() && f.clip_list[r.index] != 0)
      c.sync_offset = static_cast<double>(f.clip_list[r.index]) / rate;
    f.clips[index].push_back(c);
  }
  std::sort(f.entry_list.begin(), f.entry_list.end());

  ptxread::read_playlist_names(bytes, length, f.heads, &f.blocks);
  ptxread::read_audio_playlists(bytes, length, f.playlists);
  const bool align = f.heads.size() == f.playlists.size();
  std::set<uint32_t> regions;
  for (const ptxread::SessionRegion& r : lists.regions) regions.insert(r.index);
  size_t from = 0;
  for (uint16_t e : f.entry_list) {
    const std::string& name = f.names[e];
    const size_t seeds = f.clips[e].size();
    // The head count stands for "no match yet"; each weaker test below runs only while it holds.
    size_t m = f.heads.size();
    const auto first_named = [&]() {
      for (size_t k = from; k < f.heads.size(); ++k)
        if (f.heads[k].name == name) return k;
      return f.heads.size();
    };
    if (align) {
      const size_t k = first_named();
      if (k < f.heads.size()) {
        const ptxread::AudioPlaylist& p = f.playlists[k];
        uint32_t fades = 0;
        // Counts ungrouped fades whose reference is no listed region. With 3 seeds and 2 such
        // fades, the block count must be 5.
        for (size_t i = 0; i < p.clip.size(); ++i)
          if (p.fade[i] && !p.group[i] && !regions.count(static_cast<uint32_t>(p.clip[i]))) ++fades;
        if (fades >= 1 && f.blocks[k] == seeds + fades) m = k;
      }
    }
    // The name is not compared here: the first remaining playlist with as many blocks as seeds
    // wins.
    for (size_t k = from; m == f.heads.size() && k < f.heads.size(); ++k)
      if (f.blocks[k] == seeds) m = k;
    if (m == f.heads.size() && align) {
      for (size_t k = from; k < f.heads.size(); ++k) {
        const auto& p = f.playlists[k];
        if (f.heads[k].name == name && std::find(p.group.begin(), p.group.end(), 1) != p.group.end()) {
          m = k;
          break;
        }
      }
    }
    if (m == f.heads.size() && align) {
      for (size_t k = from; m == f.heads.size() && k < f.heads.size(); ++k) {
        const auto& p = f.playlists[k];
        for (size_t i = 0; i < p.clip.size(); ++i) {
          if (!p.fade[i] || p.group[i] || regions.count(static_cast<uint32_t>(p.clip[i]))) continue;
          if (f.heads[k].name == name) m = k;
          // Leaves only the inner loop: one such fade is enough to decide this playlist.
          break;
        }
      }
    }
    RevMatchedPlaylist mp;
    mp.index = f.heads.size();
    if (m < f.heads.size()) {
      mp.name = f.heads[m].name;
      mp.ticks = f.heads[m].ticks;
      mp.index = m;
      // Playlists passed over are out of reach for later tracks; an unmatched track leaves the
      // start where it was.
      from = m + 1;
    }
    f.matched.push_back(mp);
    f.tick_based[e] = m < f.heads.size() && f.heads[m].ticks;
  }
  const revutil::PositionClock clock(time);
  for (auto& [index, v] : f.clips) {
    const bool ticks = f.tick_based[index];
    for (RevClip& c : v) {
      c.tick_based = ticks ? 1 : 0;
      if (ticks) {
        int64_t t = c.placement_pos - 3567587328LL;
        // Up to 128 below the base clamps to 0; anything lower wraps by 2^32, so a stored 0 gives
        // 727379968.
        if (t < 0) t = t >= -128 ? 0 : t + (int64_t{1} << 32);
        c.position = clock.seconds(static_cast<double>(t), true);
      } else {
        c.position = c.position / rate;
      }
      // The stored position marks the sync point, so the clip starts earlier, but not before zero:
      // 1.0 s with an offset of 1.5 s gives 0.
      if (c.sync_offset > 0) c.position = std::max(0.0, c.position - c.sync_offset);
    }
    revconv::sort_by_position(v);
  }
  ptxread::read_fades(bytes, length, f.fades);
  return f;
}

}  // namespace korrin::revtest
