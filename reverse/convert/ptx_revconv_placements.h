// Module revconv (placements): the clips stage's comparison of each track's seed clips with the
// placements of its matched playlist. The clips that only stand for a clip group or a fade are
// dropped, so are the clips of deleted edits; every kept clip takes the facts of its placement
// (its row in the playlist, markers, colour, lock); of several clips stacked at one start the
// one that plays is kept and the others set aside; at the end, clips drawn under others are cut
// or muted as Pro Tools plays them.
//
// Each step takes what it works on explicitly (clips per track index, the entry list with the
// matched playlist of each entry, the playlists), so that it can be run over made-up tables.
// The clip key of a placement is its reference with the low 32 bits of its stored position; that
// of a clip its `source_index` with the low 32 bits of its `placement_pos`.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_clips.h"
#include "decode/ptx_ptxread_fades.h"
#include "decode/ptx_ptxread_playlists.h"

namespace korrin {

// One loop to be cut to its Loop Length: the track, the clip's source index and stored position,
// and the loop's length in seconds.
struct RevLoopLength {
  uint16_t track = 0;
  uint32_t source_index = 0;
  int64_t placement_pos = 0;
  double length = 0;
};

// What the clips stage's layout steps keep over the whole conversion: the clip groups laid out
// so far (their running number) and the group entries visited (held to a budget, so that groups
// nested in groups cannot multiply into more pieces than a conversion can hold), the loops that
// wait for their Loop Length, and the loop passes written so far (held to a budget too).
struct RevLayout {
  int32_t group_instances = 0;
  uint64_t group_entries_visited = 0;
  std::vector<RevLoopLength> loop_lengths;
  uint64_t loop_copies = 0;
};

// Clips by track index, as the clips stage holds them.
using RevTrackClips = std::map<uint16_t, std::vector<RevClip>>;

using RevClipKey = std::pair<uint32_t, uint32_t>;  // reference, low 32 bits of the position

namespace revconv {

RevClipKey clip_key(const RevClip& clip);

// The key itself when `keys` holds it; otherwise, among the keys with the same reference whose
// position lies within 64 of the key's (from 0 when the position is below 64), the nearest, the
// smaller position on equal distance; none when there is no such key.
std::optional<RevClipKey> find_placement_near(const std::set<RevClipKey>& keys, RevClipKey key);

// The matched playlist of entry position i, or null when none matched.
const ptxread::AudioPlaylist* matched_playlist(const std::vector<RevMatchedPlaylist>& matched,
                                               const std::vector<ptxread::AudioPlaylist>& playlists,
                                               size_t i);

// Step 5's filter: on every track whose playlist places a clip group, the seed clips that stand
// for the group placement (or for a fade placement with no clip placement of the same key) are
// dropped, one clip per placement key.
void filter_group_placements(RevTrackClips& clips, const std::vector<uint16_t>& entry_list,
                             const std::vector<RevMatchedPlaylist>& matched,
                             const std::vector<ptxread::AudioPlaylist>& playlists);

// Step 7: fade references and deleted placements dropped, and each kept clip marked with its
// placement's facts (row entry and marker, kept tail, marker-1/2 flags, colour, lock). `fades`
// are the session's fade records (empty when fades are not read).
void apply_placements(RevTrackClips& clips, const std::vector<uint16_t>& entry_list,
                      const std::vector<RevMatchedPlaylist>& matched,
                      const std::vector<ptxread::AudioPlaylist>& playlists,
                      const std::vector<ptxread::SessionFade>& fades, bool keep_fade_clips,
                      RevCounts& counts);

// Step 9: for every track, one clip per start (in whole milliseconds) goes to `kept`, the
// others of that start to `set_aside`; a track whose every clip has a playlist row keeps all of
// them and joins `row_tracks`.
void keep_one_per_start(const RevTrackClips& clips, RevTrackClips& kept, RevTrackClips& set_aside,
                        std::set<uint16_t>& row_tracks);

// Step 20: clips covered by others are cut or muted: on a row track in playlist row order (a
// later row is drawn over an earlier one), elsewhere pair by pair in position order.
void cover_clips(RevTrackClips& kept, const std::set<uint16_t>& row_tracks, double rate,
                 RevCounts& counts);

// The clip's head cut by d seconds: source, position, length, fade-in and sync offset moved
// with it (the source through its stretch markers when they give one). On a row track a
// fade-out longer than what is left is shortened to it.
void cut_clip_head(RevClip& clip, double d, double rate, bool row_track);

}  // namespace revconv
}  // namespace korrin
