// Module revconv (session blocks): the session-level <PROTOOLS blocks of a middle-model head,
// which carry what REAPER's own lines cannot hold so that faltrix can read it back: the
// timecode as stored, the clip theme, the colour coding modes, the video settings, the mix and
// VCA group records, and the clip groups with their contents.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "decode/ptx_ptxread_clipgain.h"
#include "decode/ptx_ptxread_groups.h"
#include "decode/ptx_ptxread_playlists.h"

namespace korrin {

struct RevTimecode;

struct RevSessionBlockInputs {
  const RevTimecode* timecode = nullptr;
  bool dark = false;    // clips drawn in the dark theme
  int pt_theme = 0;     // the option: 0 by version, 1 classic, 2 dark
  std::int32_t track_color_mode = -1;
  std::int32_t clip_color_mode = -1;
  size_t video_tracks = 0;
  std::int32_t video_quality = -1;
  double video_rate = 0;
  const std::vector<ptxread::GroupRecord>* groups = nullptr;
  const std::vector<std::int32_t>* group_numbers = nullptr;  // parallel to `groups`
  const std::vector<ptxread::ClipGroup>* clip_groups = nullptr;
  const std::vector<ptxread::GroupContents>* contents = nullptr;
  const std::map<std::string, std::pair<std::uint32_t, ptxread::GainEntry>>* gain_envelopes = nullptr;
};

namespace revconv {

// The colour coding mode's name; empty above 7 (and below 0).
const char* coding_mode_name(std::int32_t mode);

// The blocks, in their order, appended to the head.
void write_session_blocks(std::string& out, const RevSessionBlockInputs& in);

}  // namespace revconv
}  // namespace korrin
