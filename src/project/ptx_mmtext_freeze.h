// Module mmtext, freeze blocks: the rewrites between REAPER's form of a frozen track (an
// <FXCHAIN, one <FREEZE block per level, render items holding a FREEZE line) and the model's
// form, in which the track reads as if it were not frozen: the frozen plug-ins stand live in
// its chain ahead of its own, the first level's items stand as its items, the render items
// are wrapped in <FROZEN_RENDER blocks, and a FROZEN line, <FREEZE_LEVEL blocks and
// FROZEN_PLUGINS counts keep what is needed to write the freeze back. Also the marking of
// tracks that the Pro Tools side records as frozen without any freeze blocks.
//
// Each works in place on a line list with the index of its root line; tracks are handled from
// the last to the first, so rewriting one never moves the lines of one not yet handled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korrin::mmtext {

// REAPER to model. False only when the project already holds one of the model's freeze words.
bool freeze_to_model(std::vector<std::string>& lines, std::size_t root, std::string& error);
// REAPER to model: a track whose <PROTOOLS block records renders but that has no FROZEN line
// gets "FROZEN freezes=1" and "NO_FREEZE_BLOCKS". False only when the project already holds
// a NO_FREEZE_BLOCKS line.
bool mark_no_freeze_blocks(std::vector<std::string>& lines, std::size_t root, std::string& error);
// Model to REAPER: removes every FROZEN freezes=1 / NO_FREEZE_BLOCKS pair. False on a misplaced
// or too new NO_FREEZE_BLOCKS line.
bool drop_no_freeze_blocks(std::vector<std::string>& lines, std::size_t root, std::int32_t version,
                           std::string& error);
// Model to REAPER: writes every frozen track back in REAPER's form. False on a too new or
// unreadable frozen track.
bool freeze_to_rpp(std::vector<std::string>& lines, std::size_t root, std::int32_t version,
                   std::string& error);

}  // namespace korrin::mmtext
