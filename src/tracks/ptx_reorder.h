// Module reorder: the editing step that puts a session's tracks in a given order.
//
// The track adders always append, so after the elements have run a session's tracks stand in
// the order the steps made them; reorder::reorder moves them into the project's order. A
// permutation touches every place that lists tracks in order (the name list and its two 0x251a
// sets, the 0x2107 list, the strips, the shown numbers, the strips' place numbers, the track
// map and the offset index entries that name these blocks) and nothing else: nothing is added
// or removed and the file keeps its length. Audio tracks keep their order among themselves, and
// so do MIDI and instrument tracks taken together; aux, master, VCA and video tracks move
// freely. The caller records the step ("reorder", or "reorder_vca" when VCA tracks were
// allowed) and writes the note. IN is never changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_tracklist.h"

namespace korrin::reorder {

// OUT with IN's tracks in the order of the names (every track of IN once). Sets any_order in
// the options and reads IN with them (VCA and video tracks only when they allow them). Appends
// one line to the log: "the tracks are in that order already; nothing written" (OUT is then
// IN), or C + " tracks reordered: " and the order. ex::Refuse for input or an order not taught,
// ex::Crash for an internal error; nothing is appended to the log then.
Bytes reorder(const Bytes& in, const std::vector<Bytes>& names, std::vector<std::string>& log,
              TrackListOptions& options);

// The 4-byte run after the 0x2434 in the strip's one 0x2015: the strip's place number, counted
// from 1. ex::Refuse context + ": " + count + " 0x2015", ": " + count + " 0x2434" or ": no
// 4-byte run after 0x2434"; ex::Crash "IndexError: list index out of range" when the 0x2434 is
// the 0x2015's last part.
Node* strip_place(Node& strip, std::string_view context);

}  // namespace korrin::reorder
