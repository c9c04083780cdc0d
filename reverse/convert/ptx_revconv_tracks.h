// Module revconv: the tracks stage: the session's channel entries grouped into output tracks
// (stereo pairs merged, multichannel legs folded, alternate playlists named and folded as lanes).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "convert/ptx_revconv_records.h"
#include "convert/ptx_revoptions.h"

namespace korrin {

// The prepared facts of one entry of the entry list.
struct RevEntry {
  std::string name;
  bool alternate = false;
  bool unnamed = false;
  std::string attributed;
  std::string parent;
};

struct RevTracksStage {
  std::vector<RevEntry> entries;  // one per entry position
  std::vector<RevTrack> seeds;    // one per entry position: the seed track with its clips
  std::vector<RevTrack> tracks;   // the output list
  std::map<std::string, int> channel_counts;
  std::map<std::string, int> timebase_codes;
  std::map<std::string, int> surround_widths;
  std::map<std::string, std::vector<std::string>> freeze_render_lists;
  // Video tracks in the session's order, and whether every video strip comes before the others.
  std::vector<std::string> video_tracks;
  bool video_strips_first = false;
};

namespace revconv {

// Entry names and flags, at the end of the clips stage.
void prepare_entry_names();
// The tracks stage.
void tracks_stage(const RevOptions& options);

}  // namespace revconv
}  // namespace korrin
