// Module mm2plugs_state: the state REAPER saved for one planned insert, put into the form Pro
// Tools holds for that plug-in, by way of a teacher save of the same plug-in chosen by the
// track's channel widths.
//
// No plug-in's parameters are modelled in general: a Pro Tools save recorded once (the
// teacher) gives the frame, and REAPER's data is put into it. Avid's Trim is written from its
// teacher or, on a stereo track, from the multi-mono template; a width the teacher lacks is
// predicted from this computer's type list; a fixed list of plug-in families (by teacher key, or
// by the form of the teacher's state) goes to the state form that knows the family; every other
// plug-in is reframed by the document its two teacher states share. Each form is first proved
// on the teacher itself: its REAPER-side data must give back its Pro Tools state byte for byte.
#pragma once

#include "plugins/ptx_mm2plugs.h"
#include "record/ptx_plugdict.h"

namespace korrin {
namespace mm2plugs {

// Fills `out` with the insert's Pro Tools state for a track of `in_width` channels (1 or 2);
// `widened` is 2 when the plug-in takes `in_width` inputs and gives two outputs (a mono track
// made stereo by it), else 0. A plug-in that cannot be translated gives a result not written,
// with one note in the user's words (a teacher key the library lacks included). The insert's
// prediction fields and values note may be written.
//
// The library is read only, apart from the caches of learned save forms and maker frames that a
// predicted insert fills on first need.
// Errors of the state forms that are not their refusals (ex::Crash of a reader's internal check)
// pass to the caller.
void translate_state(StateResult& out, PlugLibrary& lib, PlannedInsert& insert, int in_width,
                     int widened);

}  // namespace mm2plugs
}  // namespace korrin
