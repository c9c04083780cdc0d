// Module revfx (plug-in parameter envelopes): one REAPER parameter envelope (PARMENV) after a
// plug-in's entry for every automation lane of the Pro Tools insert that can be placed on a
// parameter index, in order of trust: the parameter number the plug-in gave Pro Tools (the
// lane's second name read as decimal or hexadecimal, matching the lane's number less 1 or 2),
// the lane's name in the plug-in's parameter-name table (first at those two indexes, then
// anywhere, then with both names cut after their last ": "), a fixed offset per maker, and, for
// a plug-in whose settings were carried, its likely index as a switched-off "ASSIGN: " lane.
// Every lane placed, guessed or dropped is counted for the summary. A point whose position or
// value is not a finite number is dropped, never written.
#pragma once

#include <cstddef>
#include <string>

#include "write/ptx_revfx_insert.h"
#include "write/ptx_revfx_state.h"

namespace korrin::revfx {

// The lanes of the insert after its entry; `no_state` when the plug-in arrives at its defaults.
// Returns the number of the insert's lanes.
std::size_t write_param_envelopes(std::string& out, const PluginInsert& insert, const PluginRow* row, bool no_state);

// The REAPER index of the lane by the plug-in's own parameter number in `second_name`, or -1.
std::int64_t index_by_own_number(const std::string& second_name, std::uint32_t number);
// The offset between Pro Tools' control numbers and REAPER's indexes for the signature's
// maker or product; -1 when none is known.
int index_offset(const std::string& signature);

}  // namespace korrin::revfx
