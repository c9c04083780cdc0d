// Module mm2plugs_state: the state REAPER saved for one planned insert, put into the form Pro
// Tools holds for that plug-in, by way of a teacher save of the same plug-in chosen by the
// track's channel widths.
#pragma once

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugdict.h"

namespace korrin {
namespace mm2plugs {

// Fills `out` with the insert's Pro Tools state for a track of `in_width` channels (1 or 2);
// `widened` is 2 when the plug-in takes `in_width` inputs and gives two outputs (a mono track
// made stereo by it), else 0. A plug-in that cannot be translated gives a result not written,
// with one note in the user's words. The insert's prediction fields and values note may be
// written.
void translate_state(StateResult& out, const PlugLibrary& lib, PlannedInsert& insert, int in_width,
                     int widened);

}  // namespace mm2plugs
}  // namespace korrin
