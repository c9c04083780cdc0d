// Module revconv (fades): the session's fade and crossfade records bound to the kept clips'
// edges, the two clips of a crossfade extended so that they overlap, and the REAPER fade shape
// nearest to each Pro Tools shape (revutil: `make_fade_piece`, `fade_shape_code`,
// `fade_envelope_decision`, `count_level` and the fit table). A fade whose nearest REAPER
// shape is too far from Pro Tools' curve is marked to be drawn as the take's volume envelope.
//
// `RevClipFacts` holds what the clips stage reads for these steps and keeps for the writers:
// the fade records and the warp maps (which the item blocks write back for the model output).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "convert/ptx_revconv_clips.h"
#include "convert/ptx_revconv_records.h"
#include "convert/ptx_revconv_warp.h"
#include "convert/ptx_revcounts.h"
#include "convert/ptx_revutil_levels.h"
#include "decode/ptx_ptxread_fades.h"
#include "decode/ptx_ptxread_playlists.h"

namespace korrin {

// The clips stage's fade records and warp maps, for one conversion.
struct RevClipFacts {
  std::vector<ptxread::SessionFade> fades;
  RevWarpMaps warps;
};

// The REAPER fade for one side of a fade record: shape code, curvature, and the largest
// difference in dB between it and Pro Tools' curve (0 when the fit is good; 99 for a step
// preset REAPER has no shape for).
struct RevFadeShape {
  double shape = 0;
  double curve = 0;
  double deviation = 0;
};

namespace revutil {

inline constexpr int kFadeOutSide = 0;
inline constexpr int kFadeInSide = 1;

// One row of the fit table: from this magnitude of a standard or S-curve value on, the REAPER
// shape and curvature that come nearest, and how far they stay (dB).
struct FadeFitRow {
  int32_t threshold = 0;
  double shape = 0;
  double curve = 0;
  double deviation = 0;
};
inline constexpr int kFadeFitGroups = 16;
inline constexpr int kFadeFitRows = 37;
// The fit table: group g (8 x equal power + 4 x S-curve + 2 x negative value + fade-out side)
// holds rows g x 37 .. g x 37 + 36, thresholds rising.
const std::vector<FadeFitRow>& fade_fit_table();
// The row thresholds every group shares.
const std::vector<int32_t>& fade_fit_thresholds();
// The fit for a magnitude in one group of a table of that layout (shape, curvature, deviation).
RevFadeShape fade_fit_lookup(const std::vector<FadeFitRow>& table, int group, int32_t magnitude);

// The fade record bound to one edge: `side` kFadeInSide or kFadeOutSide.
RevFadeRecord make_fade_piece(const ptxread::SessionFade& fade, int32_t index, int side,
                              int64_t anchor, int32_t anchor_kind);

// The REAPER shape of one side of a fade record. Counts shapes not measured and neutral S-curves.
RevFadeShape fade_shape_code(const ptxread::SessionFade& fade, int side, RevCounts& counts);

// After fade_shape_code for one side of a clip: sets that side's envelope mark (with the side's
// slope, type and value and the fade length) when the deviation is above 0, unless plain fades
// are asked for, when the deviation is counted instead.
void fade_envelope_decision(RevClip& clip, int side, const ptxread::SessionFade& fade,
                            double deviation, double length, bool plain_fades, RevCounts& counts);

// Counts one fade written as its nearest shape with its deviation.
void count_level(double deviation, RevCounts& counts);

}  // namespace revutil

namespace revconv {

// The fade records (skipped under --no-fades: no fade is bound then).
void read_fade_records(const uint8_t* bytes, uint64_t length, bool no_fades,
                       std::vector<ptxread::SessionFade>& fades);

// The time in seconds of a fade placement's stored 40-bit position: ticks past 10^12 on a
// tick-based track (through the tempo map), samples on a sample-based one.
double fade_time(uint64_t stored, bool ticks, const revutil::PositionClock& clock,
                 const revutil::TimeBase& base);

// Binds every fade placement of each matched playlist to its track's kept clips: `entries` the
// entry list (track indices) with `matched` one record per entry, `playlists` the decoded audio
// playlists, `tick_based` the timebase per track index.
void bind_fades(std::map<uint16_t, std::vector<RevClip>>& kept, const std::vector<uint16_t>& entries,
                const std::vector<RevMatchedPlaylist>& matched,
                const std::vector<ptxread::AudioPlaylist>& playlists,
                const std::map<uint16_t, bool>& tick_based,
                const std::vector<ptxread::SessionFade>& fades, const RevWarpMaps& warps,
                const revutil::TimeBase& base, bool plain_fades, RevCounts& counts);

}  // namespace revconv
}  // namespace korrin
