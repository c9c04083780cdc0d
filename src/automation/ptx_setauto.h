// Module setauto: the automation element of a conversion pass.
//
// setauto asks the automation plan of the pass (mm2auto::auto_plan), reports its texts, and
// writes every planned track's automation mode, mute lane, pan lanes and volume lane through
// the four verbs in a fixed order ("modes", "mute", "pan", "volume"), each one editing step on
// the previous one's output, each recorded as an "autolib.py" step with its JSON request. A
// mode is written on audio tracks only, where the session keeps it in a form the verb was
// taught; another track's mode is reported NOT WRITTEN. It ends with one summary line of what
// was written.
#pragma once

#include <string>
#include <vector>

#include "record/ptx_runrecord.h"
#include "runtime/ptx_compat.h"

namespace korrin::setauto {

// The element (the step's name is also the namespace of its mode reader, module automodes).
// True when the element completed (also when the plan failed and nothing was written, with a
// note saying so); false when a verb refused or failed, the error then "setauto: " + its
// message and the session the output of the last verb that completed.
bool run(const std::string& model, Bytes& session, std::vector<std::string>& notes,
         std::string& error, mm2ptx::ClipResult& result);

}  // namespace korrin::setauto
