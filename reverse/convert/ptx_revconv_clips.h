// Module revconv: the clips stage: every track matched to its playlist, its timebase decided,
// and its clips put on the timeline in seconds.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "base/ptx_revoptions.h"
#include "decode/ptx_ptxread_clipgain.h"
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
  std::map<uint16_t, TimebaseFrom> timebase_from;  // where each index's timebase came from
  std::map<uint16_t, std::vector<RevClip>> kept;
  std::map<uint16_t, std::vector<RevClip>> set_aside;
  std::set<uint16_t> row_tracks;
  // The clip groups with their contents (tied to their clips by the regions' lengths) and the
  // Clip Effects by clip name, as the stage read them, for the session blocks and the notes of
  // what the project does not carry.
  std::vector<ptxread::ClipGroup> clip_groups;
  std::vector<ptxread::GroupContents> group_contents;
  std::map<std::string, std::vector<ptxread::ClipEffectParam>> effects;
};

namespace revutil {

// The order of every clip sort: the earlier position first. Sorts that use it are stable, so
// clips at one position keep the order they came in.
bool clip_before(const RevClip& a, const RevClip& b);
// Sorts clips with clip_before, stably. The records are large, so the order is found over their
// places and each record is then moved once.
void sort_clips(std::vector<RevClip>& clips);

}  // namespace revutil

namespace revconv {

// The tick position of a stored position on a tick-based track (ticks from the session's
// origin, stored with the offset 10^12). A value up to 128 ticks below the origin is taken as
// the origin. `full` says the stored value is the whole 40-bit value; otherwise it holds only
// the low 32 bits, and a value below the origin is taken to have wrapped once.
int64_t stored_ticks(int64_t stored, bool full);

// The clips stage, from the seeds of the reading stage to the entry names of the tracks stage:
// progress step "clips", the playlists read from the loaded session's bytes and matched to the
// entries, the timebase of every track, the clips' timeline positions, the placements with the
// clip groups laid out and one clip kept per start, the row lengths, the looped clips, the
// covered clips, Loop Length, and the entry names (`track_names` is the session's track-names
// table).
void clips_stage(const RevOptions& options, const std::vector<std::string>& track_names);

// The steps of the stage, each on the conversion state (for the stage above and for tests).
// Playlists and matching: the playlists read from the given session bytes, then matched.
void match_playlists(const uint8_t* bytes, uint64_t length);
// The matching alone, over the playlist names, block counts and playlists already read.
void match_entries();
// The timebase of every entry's track, from its matched playlist or from the records.
void decide_timebases();
// Every track's clips on the timeline in seconds, sorted by position.
void place_on_timeline();
// The source offset and length each kept clip has before loops are repeated and overlaps cut.
void keep_row_lengths();

}  // namespace revconv
}  // namespace korrin
