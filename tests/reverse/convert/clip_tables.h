// For the clips stage's tests: clips, playlists and fade records written as short tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "convert/ptx_revconv_clips.h"
#include "decode/ptx_ptxread_fades.h"
#include "decode/ptx_ptxread_playlists.h"

namespace korrin::revtest {

// A seed clip: its region, stored position, and place on the timeline in seconds.
inline RevClip clip(uint32_t source, int64_t stored, double position, double length,
                    const std::string& name = "c") {
  RevClip c;
  c.source_index = source;
  c.placement_pos = stored;
  c.position = position;
  c.length = length;
  c.name = name;
  c.file_name = name + ".wav";
  return c;
}

// One placement of a playlist.
struct PlacementRow {
  uint32_t reference = 0;
  uint64_t position = 0;
  int fade = 0;
  int group = 0;
  int marker = 3;
  int mute = 0;
  int lock = 0;
  int colour = -2;
};

inline ptxread::AudioPlaylist playlist(const std::string& name, const std::vector<PlacementRow>& rows,
                                       bool ticks = false) {
  ptxread::AudioPlaylist p;
  p.name = name;
  p.ticks = ticks;
  for (const PlacementRow& r : rows) {
    p.clip.push_back(static_cast<int32_t>(r.reference));
    p.colour.push_back(r.colour);
    p.live.push_back(r.fade ? 0 : 1);
    p.fade.push_back(r.fade);
    p.marker.push_back(r.marker);
    p.group.push_back(r.group);
    p.mute.push_back(r.mute);
    p.flagged.push_back(r.lock);
    p.position.push_back(r.position);
  }
  return p;
}

// The one entry (track 0) matched to playlist 0.
inline std::vector<RevMatchedPlaylist> matched_first(const std::string& name = "A") {
  RevMatchedPlaylist m;
  m.name = name;
  m.index = 0;
  return {m};
}

inline ptxread::SessionFade fade(uint32_t kind, double total, double pre = 0, uint32_t slope = 2) {
  ptxread::SessionFade f;
  f.kind = kind;
  f.total_samples = total;
  f.pre_samples = pre;
  f.slope = slope;
  return f;
}

}  // namespace korrin::revtest
