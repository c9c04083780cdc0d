// Module revconv: the clips stage: every track matched to its playlist, its timebase decided,
// and its clips put on the timeline in seconds.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/ptx_revconv_records.h"
#include "convert/ptx_revoptions.h"
#include "decode/ptx_ptxread_playlists.h"

namespace korrin {

// The playlist matched to one entry of the entry list: its name (empty when none matched) and
// its index (the number of playlist names when none matched).
struct RevMatchedPlaylist {
  std::string name;
  bool ticks = false;
  size_t index = 0;
};

struct RevClipsStage {
  std::vector<ptxread::PlaylistHead> playlist_names;
  std::vector<uint32_t> playlist_blocks;  // blocks per playlist name
  std::vector<ptxread::AudioPlaylist> playlists;
  std::vector<RevMatchedPlaylist> matched;  // one per entry position
  std::map<uint16_t, bool> tick_based;      // timebase per track index
  std::map<uint16_t, std::vector<RevClip>> kept;
  std::map<uint16_t, std::vector<RevClip>> set_aside;
  std::set<uint16_t> row_tracks;
};

namespace revconv {

// The clips stage, from the seeds of the reading stage to the entry names of the tracks stage.
void clips_stage(const RevOptions& options);

}  // namespace revconv
}  // namespace korrin
