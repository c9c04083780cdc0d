// Module mmwide, the wide buses element: the internal buses and mono return aux tracks of the
// wide tracks the clips element planned with a bus.
//
// apply_pt runs it after the sends element and before the master pan. For every wide-track
// plan whose returns list is not empty it adds a 5.1, 7.0 or 7.1 bus (addbus::add_bus), records
// the bus, or the sub-path the plan names, as the plan's output, adds the two mono returns that
// play the bus's first two channels (addbus::add_mono_bus), passes the editors' log lines on as
// notes and records one "mmwide.py" step. The wide tracks themselves are made later by the tail
// step's wide-track writer, which routes each to the output recorded here.
#pragma once

#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "record/ptx_runrecord.h"

namespace korrin::mmwide {

// A plan whose track and returns the session has no room for is noted (wide_not_made) and
// dropped from the record, its bus not made. True when every other planned bus was made; false, with the error "addbus: " + the editor's
// message, at the first failure (later plans are not handled; the bytes already replaced stay).
bool write_buses(Bytes& session, std::vector<std::string>& notes, std::string& error,
                 mm2ptx::ClipResult& result);

}  // namespace korrin::mmwide
