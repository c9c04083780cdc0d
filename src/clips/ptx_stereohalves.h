// Module stereohalves: two rules that shape which clips a track gets and what they are called.
//
// Stereo halves: a stereo clip that reached REAPER as two items, one per channel (named with
// the endings ".L" and ".R", panned hard left and hard right, at one place, length and offset),
// either playing the two mono files of a split stereo file or both playing one two-channel
// file, comes back as one stereo item. A half of a two-channel file whose other half is
// missing is refused: one channel of a stereo file alone was not taught.
//
// Clip names: every clip of the session needs a name no other clip has and that the clip
// steps can hand on; an item's own name is used when it can be, else a numbered name with a
// note.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "clips/ptx_mmclips.h"
#include "record/ptx_runrecord.h"

namespace korrin {

// Replaces the track's items with the list in which every pair of halves is one stereo item
// (at the place of its first half). The file facts are by resolved and mapped path: channel
// counts and lengths in frames; a path without facts counts 0 and 0.
void join_stereo_halves(PlanTrack& track, const std::map<std::string, std::int32_t>& channels,
                        const std::map<std::string, std::int64_t>& frames,
                        const mm2ptx::ClipOpts& opts);

// The clip's name: the item's name without control characters and four-byte characters when
// that is free in both taken sets and can be handed on; else base + "-01", "-02", ... (the
// first free one, its number in counter) with a note to the list. The sets are not changed.
std::string clip_names(std::string_view item_name, std::string_view base,
                       const std::set<std::string>& taken, const std::set<std::string>& whole_file,
                       std::uint32_t& counter, std::string_view label,
                       std::vector<std::string>& notes);

}  // namespace korrin
