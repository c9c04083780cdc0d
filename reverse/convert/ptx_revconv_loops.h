// Module revconv (loops): clips looped with Clip > Loop. REAPER items have no such loop, so a
// clip looped by count is written as its passes, one clip each, end to end; a clip looped to a
// loop length shorter than itself is cut to that length. A loop that cannot be written that way
// is named, with the reason, in the list of loops not written.
//
// The passes of one conversion are held to `kLoopCopyBudget` clips: a loop that would pass it
// is listed as "too many loop passes in the session" and left as stored.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_placements.h"
#include "decode/ptx_ptxread_playlists.h"
#include "write/ptx_revutil_levels.h"

namespace korrin::revconv {

inline constexpr uint64_t kLoopCopyBudget = 1000000;
inline constexpr uint16_t kAudioClipRow = 0x1050;
inline constexpr uint16_t kMidiClipRow = 0x1056;

// The name of the MIDI track whose block holds a session offset; empty when none does.
using MidiTrackAt = std::function<std::string(uint64_t offset)>;

// Step 19: every kept clip with a loop record (keyed by its source index and the low 32 bits of
// its stored position; a later record of a key replaces an earlier one) written as its passes,
// kept for its Loop Length, or listed as not written; then the records no clip used (MIDI loops
// and loops of other clips) are listed. Copies on a tick-based track move their stored position
// by the ticks of their pass, on a sample-based one by its samples.
void loop_clips(RevTrackClips& kept, const std::map<uint16_t, std::string>& names,
                const std::vector<ptxread::ClipLoop>& loops, const std::map<uint16_t, bool>& tick_based,
                const revutil::TimeBase& time, const MidiTrackAt& midi_track_at, RevLayout& layout,
                RevCounts& counts, RevNotes& notes);

// Step 21: each loop kept for its Loop Length cuts its clip to that length, or is listed when
// the clip is shorter than its loop.
void apply_loop_lengths(RevTrackClips& kept, const std::map<uint16_t, std::string>& names,
                        const RevLayout& layout, RevCounts& counts, RevNotes& notes);

// The tick position whose time the tempo map gives as `seconds` (to within a tick).
double ticks_for_seconds(const revutil::PositionClock& clock, double seconds);

}  // namespace korrin::revconv
