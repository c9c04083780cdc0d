// Module revconv (clip groups): REAPER has no clip groups, so a clip group placed on a track is
// laid out flat: every region the group plays (through groups nested in it too) becomes a clip
// of its own at the place and with the audio the group gives it, and the fades inside the group
// become fades on those clips. The group placement itself was dropped by the placement filter;
// the pieces then go through the later steps of the clips stage like any other clip.
//
// Groups nested in groups can multiply (a hundred entries nested eight deep would be 10^16
// pieces): a conversion visits at most `kGroupEntryBudget` group entries, and the entries past
// that are counted as pieces that could not be read, so the summary names their tracks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_placements.h"
#include "decode/ptx_ptxread_fades.h"
#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_playlists.h"
#include "write/ptx_revutil_levels.h"

namespace korrin {

// One clip laid out from a group.
struct RevGroupPiece {
  uint32_t region = 0;
  double position = 0;  // session time, seconds
  double length = 0;
  double source_offset = 0;
  uint8_t muted = 0;
  double sync_offset = 0;  // from the piece's start to its entry's position (0 when before it)
  double fade_in_length = 0, fade_out_length = 0;
  double fade_in_shape = 0, fade_out_shape = 0;
  uint8_t crossfaded = 0;
  double fade_in_curve = 0, fade_out_curve = 0;
  uint8_t fade_in_envelope = 0, fade_out_envelope = 0;
  int32_t fade_in_params[3] = {0, 0, 0};
  int32_t fade_out_params[3] = {0, 0, 0};
  double fade_in_envelope_length = 0, fade_out_envelope_length = 0;
  RevFadeRecord fade_in_record, fade_out_record;
};

// How a group fade's sides take their REAPER shapes: the fade helpers of the clips stage.
struct RevGroupFadeShapes {
  // The shape code of one side (fade_in: the fade-in side), with its curvature and the
  // deviation in dB from Pro Tools' curve (0 when the fit is good).
  std::function<double(const ptxread::SessionFade& fade, bool fade_in, double& curve, double& deviation)>
      shape_code;
  // The record bound to a clip edge of that side.
  std::function<RevFadeRecord(const ptxread::SessionFade& fade, int32_t index, bool fade_in,
                              int64_t anchor, int32_t anchor_kind)>
      make_record;
  // Counts a deviation written as the nearest shape.
  std::function<void(double deviation)> count_level;
  bool plain_fades = false;
};

// Stand-ins until the clips stage binds its fade helpers: every side the plain fade of its
// slope (shape 7 with equal power, else 0, no deviation), the record filled from the fade,
// nothing counted.
RevGroupFadeShapes group_fade_stand_ins();

// What the layout reads of the session: the clip list (clip groups with their windows and
// contents), the group contents, the region list, the regions' sync offsets (samples, by region
// index; null when the clip list does not line up with the regions), the fade records (null
// when fades are not read).
struct RevGroupSources {
  const std::vector<ptxread::ClipGroup>* clip_list = nullptr;
  const std::vector<ptxread::GroupContents>* contents = nullptr;
  const std::vector<ptxread::SessionRegion>* regions = nullptr;
  const std::vector<uint64_t>* sync_offsets = nullptr;
  const std::vector<ptxread::SessionFade>* fades = nullptr;
};

namespace revconv {

inline constexpr uint64_t kGroupEntryBudget = 1000000;
inline constexpr int kGroupDepthLimit = 8;

// Lays out one level of the group `group` (an index into the clip list) for the window
// [window_start, window_start + window_length) of its own timeline (samples), which starts at
// `window_time` seconds of the session; nested groups follow at depth + 1. Pieces are appended
// to `out`. Entries that cannot be laid out add to `unreadable`, fade entries to `group_fades`;
// the fades are bound to the pieces when `fades` is given (then `unbound` counts the fades that
// find no edge; null for nested levels). `visited` counts the entries of the conversion against
// kGroupEntryBudget.
void expand_clip_group(const RevGroupSources& sources, int64_t group, int64_t window_start,
                       int64_t window_length, double window_time, double rate, bool muted, int depth,
                       std::vector<RevGroupPiece>& out, uint32_t& unreadable, uint32_t& group_fades,
                       uint32_t* unbound, const std::vector<ptxread::SessionFade>* fades,
                       const RevGroupFadeShapes& shapes, uint64_t& visited);

// Step 8: every live group placement of every matched playlist laid out, its pieces appended to
// the track's clips. `names` gives each track index its name for the list of tracks with
// unreadable pieces; `tick_based` the track's timebase (sample-based when absent).
void lay_out_clip_groups(RevTrackClips& clips, const std::vector<uint16_t>& entry_list,
                         const std::map<uint16_t, std::string>& names,
                         const std::vector<RevMatchedPlaylist>& matched,
                         const std::vector<ptxread::AudioPlaylist>& playlists,
                         const std::map<uint16_t, bool>& tick_based, const RevGroupSources& sources,
                         const revutil::TimeBase& time, const RevGroupFadeShapes& shapes,
                         RevLayout& layout, RevCounts& counts, RevNotes& notes);

}  // namespace revconv
}  // namespace korrin
