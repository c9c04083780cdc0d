// Module automaster: the master fader's volume automation.
//
// mm2auto::auto_master turns the project's master volume envelope, times the master volume,
// into the breakpoints of the master fader's volume lane (and the fader level they start
// from), noting every other master envelope as not written; master_volume_lane writes that
// lane into the session's master fader as one editing step ("autolib.py" "master"), proving
// IN first and checking the lane read back from OUT.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mix/ptx_mmenv.h"
#include "mix/ptx_mmfader.h"
#include "runtime/ptx_compat.h"
#include "record/ptx_steplist.h"

namespace korrin {

namespace mm2auto {

// True when there are breakpoints to write; the master's envelope items leave the fader's
// elsewhere list, and the fader takes the level the lane starts from. Never throws: a failure
// is a note ("Automation NOT WRITTEN (master): ...") and false.
bool auto_master(const std::string& model, const Bytes& session, mmfader::MasterFader& master,
                 BreakpointList& out, std::vector<std::string>& notes);

}  // namespace mm2auto

// Writes the lane into the session's master fader (the session's last strip). True with the
// session replaced, the log lines appended as "setauto: ..." notes and the step recorded;
// false with the error "setauto: " + the message and the session unchanged.
bool master_volume_lane(Bytes& session, const BreakpointList& lane,
                        std::vector<std::string>& notes, std::string& error,
                        mm2ptx::ClipResult& result);

}  // namespace korrin
