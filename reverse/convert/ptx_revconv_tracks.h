// Module revconv: the tracks stage: the session's channel entries grouped into output tracks
// (stereo pairs merged, multichannel legs folded, alternate playlists named and folded as lanes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "base/ptx_revoptions.h"
#include "decode/ptx_ptxread_mixer.h"

namespace korrin {

// The prepared facts of one entry of the entry list.
struct RevEntry {
  std::string name;
  bool alternate = false;
  bool unnamed = false;
  std::string attributed;
  std::string parent;
  bool left_out = false;  // an alternate playlist of a damaged session whose track is not known
};

struct RevTracksStage {
  std::vector<RevEntry> entries;  // one per entry position
  std::vector<RevTrack> seeds;    // one per entry position: the seed track with its clips
  std::vector<RevTrack> tracks;   // the output list
  std::map<std::string, int> channel_counts;
  std::map<std::string, int> timebase_codes;
  // Where the clips stage took each of those timebases from (the summary counts the tracks
  // judged without their own playlist).
  std::map<std::string, TimebaseFrom> timebase_from;
  std::map<std::string, int> surround_widths;
  std::map<std::string, std::vector<std::string>> freeze_render_lists;
  // The positions (seconds) of those renders' clips, parallel to the lists.
  std::map<std::string, std::vector<double>> freeze_render_positions;
  // Video tracks in the session's order, and whether every video strip comes before the others.
  std::vector<std::string> video_tracks;
  bool video_strips_first = false;
};

// What the tracks stage reads of the session's audio tracks: the audio-track entries (entry
// name -> index of the mix record of its strip) and the mix records, whose names are the
// parents of alternate playlists.
struct RevTrackSources {
  const std::map<std::string, size_t>* audio_track_entries = nullptr;
  const std::vector<ptxread::TrackMix>* mixes = nullptr;
  bool damaged = false;  // the session's file is damaged: strips that tie playlists may be lost
};

namespace revconv {

// Entry names and flags, at the end of the clips stage: one entry and one seed track per
// position of the entry list, named by the matched playlist where there is one; an entry is an
// alternate playlist when `track_names` (the session's track-names table) is not empty and
// does not hold its name; "?" entries belong to the nearest named entry before them.
void prepare_entry_names(const std::vector<std::string>& track_names);

// A clip's (or file's) name without the suffix Pro Tools gives a multichannel track's leg:
// ".A" and a number, or a surround channel's name (".L", ".C", ".R", ".Ls", ".Rs", ".LFE" and
// the like); the name unchanged when it ends in none.
std::string leg_stem(const std::string& name);
// The tracks stage: the parents of the alternate playlists, progress step "tracks", the
// entries grouped into output tracks, and the first folding of alternate playlists as lanes.
void tracks_stage(const RevOptions& options, const RevTrackSources& sources);

}  // namespace revconv
}  // namespace korrin
