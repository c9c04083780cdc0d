// Module playrate: a REAPER take played at another rate, shifted in pitch or warped by stretch
// markers, planned as a Pro Tools clip on an Elastic Audio track.
//
// REAPER keeps a take's rate, its preserve-pitch flag and its pitch on the PLAYRATE line and
// its warps as SM markers. Pro Tools does both with one Elastic Audio plug-in per track: a clip
// stretched to a length, a warped clip whose places are pinned to file samples, and a clip
// pitch in semitones and cents. read_stretch_markers reads the lines into the item; plan_rate
// decides whether and how the stretch is written (the file frames the clip plays, its warp
// places, its pitch, the track's plug-in, or a loop file for a looped stretched item) or
// refuses the item with its reason; stretched_source_pos re-plans a stretched clip that a later
// stage cut; rate_notes words why a take is stretched. Places are frames at the session's rate.
// Pure: plan records and switches in, plan records and notes out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clips/ptx_mmclips.h"

namespace korrin {

// Fills the item's playrate_tokens, stretch_markers and stretched from a stretch_lines text
// (lines joined by "|": the first PLAYRATE line's values, every SM line's markers).
void read_stretch_markers(PlanItem& item, std::string_view stretch_lines);

// Plans the item's play rate, pitch and stretch markers. file_frames is the length of the
// item's file in frames (0 when the caller has none), channels its channel count; rate is the
// session's in Hz; the label begins the notes, which are appended to the list; may_loop tells
// whether a loop file may be made for a looped item. False when the item is not written (its
// reason is then set); true otherwise, with the plan in the item's fields and the track's
// elastic_plugin set when a stretch was planned.
bool plan_rate(PlanItem& item, PlanTrack& track, std::int64_t file_frames, std::int64_t channels,
               std::uint32_t rate, std::string_view label, std::vector<std::string>& notes,
               bool may_loop);

// Re-plans the stretched clip of an item whose place and length a later stage cut, from its
// warp map. False when no file frame is left to play.
bool stretched_source_pos(PlanItem& item);

// A short text naming why the stretch_lines stretch a take ("played at rate 2", "pitch shifted
// 3 semitone(s)", "its stretch markers"); empty when they do not.
std::string rate_notes(std::string_view stretch_lines);

}  // namespace korrin
