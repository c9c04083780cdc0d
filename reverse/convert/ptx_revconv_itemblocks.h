// Module revconv (item PROTOOLS blocks): for the middle-model output, the Pro Tools facts of an
// audio item that REAPER cannot hold, as <PROTOOLS sub-blocks after its fade lines: its Clip
// Effects parameters, its piece of a clip group, its placement with its clip-list row and warp
// map, its clip-gain line, its colour index and its session fade records. faltrix reads them
// back.
#pragma once

#include <string>

#include "base/ptx_revconv_records.h"
#include "convert/ptx_revconv_warp.h"

namespace korrin::revconv {

// The name texts of a fade record's fields; an index outside the table is written in decimal.
std::string fade_kind_text(int32_t kind);
std::string fade_slope_text(int32_t slope);
std::string fade_type_text(int32_t type);
std::string fade_anchor_text(int32_t anchor_kind);

// One FADE_IN or FADE_OUT line of a bound fade record (eight blanks, a line break at the end).
std::string fade_record_line(const char* keyword, const RevFadeRecord& record);

// Appends the item's blocks (the caller writes them only for middle-model output, never in a
// check run). `maps` are the clips stage's warp maps by take name; `rate` the session's rate.
void write_item_protools(std::string& out, const RevClip& clip, const RevWarpMaps& maps, double rate);

}  // namespace korrin::revconv
