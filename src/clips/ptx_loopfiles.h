// Module loopfiles: the clips an item plays when it asks for more of its file than the file
// holds, and the loop files that let Pro Tools stretch a looped item as one clip.
//
// A REAPER item may start inside its file and run past the end, start past the end, or loop
// its source; a Pro Tools clip plays one range of one file. item_bounds turns an unstretched
// item into the clips it plays: itself, a shorter clip, one clip a pass of a loop, or none. A
// stretched item that loops cannot be cut into passes, since Pro Tools stretches a clip as a
// whole; make_loop_file writes a file holding the loop (the file's samples from the item's
// offset, then the whole file again and again) into the session's "Audio Files". Places,
// lengths and offsets are frames at the session's rate.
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

namespace ac {
class Machine;
}

// The most clips one looped item is cut into; an item of more passes is refused (the caller
// tells with loop_pass_count), as that many clips of one item only swamp the session.
inline constexpr std::uint64_t kMaxLoopPasses = 10000;

// The clips the item plays of a file of file_frames frames, each a full copy of the item with
// its own place, length and source start; possibly none. The item's length is at least 1.
// Notes (the label begins them) are appended to the list. Never fails.
std::vector<PlanItem> item_bounds(const PlanItem& item, std::int64_t file_frames,
                                  std::string_view label, std::vector<std::string>& notes);

// As item_bounds, but a looped item's passes end before the first pass that would start at or
// past start_limit (the first place no clip on a track can start at): those passes are not
// made, and the note counts only the passes made. The caller tells of the passes left out
// (item_clip_count counts them all). The item's own place must be below start_limit.
std::vector<PlanItem> item_bounds(const PlanItem& item, std::int64_t file_frames,
                                  std::string_view label, std::vector<std::string>& notes,
                                  std::int64_t start_limit);

// How many clips item_bounds makes of the item, without making them.
std::uint64_t item_clip_count(const PlanItem& item, std::int64_t file_frames);

// The loop file of frames frames from start of the file at path, at the session's rate, in
// "Audio Files": true with its path in out_path (written now, or found in the loop-file table
// from an earlier request), or false with the error text (the file unreadable, neither WAV nor
// AIFF, too long for a WAV, or not written). ex::Crash for a file of no channels or no frames,
// or a request of no frames; the readers' and the resampler's internal errors pass through.
bool make_loop_file(const ac::Machine& machine, MediaCopies& copies, std::string_view path,
                    std::uint32_t rate, std::int64_t start, std::int64_t frames,
                    std::map<std::string, std::string>& table, std::string& out_path,
                    std::string& error);

// Removes from the disk every loop file of the run that no path of the played set names, and
// forgets it (its table entry, its name and its place among the copies written), so that no
// loop file a pass made and no item plays any more is left in "Audio Files". Returns how many
// were removed.
std::uint32_t forget_unplayed_loop_files(MediaCopies& copies,
                                         const std::set<std::string>& played);

}  // namespace korrin
