// Module clearout: the step that takes the main output away from tracks.
//
// A track's main output is the first 0x260d of its strip's 0x261b (of the 0x2621 itself for an
// instrument track): its level record 0x1029, 01 00, the path 0x260e and 01. The 0x261b's one
// 0x4856 holds the output's path references, one (a 0x260e and a 0x485e) or two. clear_out
// drops the main output's path and the first path reference of every named track in one tree,
// writes OUT and reads it back once for all names; each track then feeds nothing but its
// sends. IN is never changed; the caller records the step.
#pragma once

#include <string>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin::clearout {

// OUT with no main output on each named track, in order; the notes are emptied and get one line
// a track. ex::Refuse for a form not taught, ex::Crash for an internal error.
Bytes clear_out(const Bytes& in, const std::vector<std::string>& names,
                std::vector<std::string>& notes);

}  // namespace korrin::clearout
