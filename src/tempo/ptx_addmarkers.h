// Module addmarkers: the editing step that writes the planned markers and regions into the
// session's memory location list.
//
// Every location the session already holds and its marker byte must have the forms the step
// was taught; each planned location becomes a copy of the stored marker template with the
// location's number, kind, name, samples, colour, one per-track part per track and a new GUID,
// added after the locations already there. The step reads its output back and checks every
// location it wrote against the plan.
#pragma once

#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "tempo/ptx_mmmarkers.h"

namespace korrin {

namespace mm2ptx {
struct ClipResult;
}

// OUT: IN with the plan's locations added. ex::Refuse when IN or the plan is not of a taught
// form, or OUT does not read back as written; ex::Crash from the session tree.
Bytes addmarkers(const Bytes& in, const MarkersPlan& plan);

// The markers element: plans the model's markers at the session's rate and, when there is
// anything to write and the session has a track, runs addmarkers, records the step and notes
// what was written. A session with no track yet (every track of the project a MIDI one, made
// later in the pass) writes and notes nothing and sets the pass record's markers_held. False
// (error set, session unchanged) when the step refuses.
bool write_markers(const std::string& model, Bytes& session, std::vector<std::string>& notes,
                   std::string& error, mm2ptx::ClipResult& result);
// The markers element again, once the MIDI element has run, when the first run held the
// markers for want of a track: as write_markers, and a session still without a track gets
// the note that the markers are not written. Nothing when no markers are held.
bool write_held_markers(const std::string& model, Bytes& session, std::vector<std::string>& notes,
                        std::string& error, mm2ptx::ClipResult& result);

}  // namespace korrin
