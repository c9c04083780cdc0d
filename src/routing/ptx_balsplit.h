// Module balsplit: the session editor of one balance build. split_balance gives the track a
// send into a stereo internal bus with its knobs hard left and right, takes its main output
// away, appends two mono aux tracks "<name> (L)" and "<name> (R)" fed by the bus halves, sets
// their faders and pans, writes their volume and pan automation and reads the result back. It
// takes IN and returns OUT; ex::Refuse for a form it was not taught, ex::Crash for an internal
// inconsistency, and IN is never changed. The sends writer records the step and prefixes the
// messages.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mix/ptx_mmenv.h"
#include "routing/ptx_mmsends.h"
#include "runtime/ptx_compat.h"

namespace korrin::balsplit {

// The two aux tracks' pan lanes, left then right.
using PanLanes = std::pair<BreakpointList, BreakpointList>;

// Of the build only the name is read. A volume lane's start level of 0 leaves the aux fader as
// made; pan_lanes null writes no pan automation. The log gets the step's lines.
Bytes split_balance(const Bytes& in, const BalanceBuild& build, const std::string& bus,
                    const BreakpointList& left_volume, const BreakpointList& right_volume,
                    std::vector<std::string>& log, std::string& left_name,
                    std::string& right_name, bool first_flag, std::int32_t left_aux_pan,
                    std::int32_t right_aux_pan, const PanLanes* pan_lanes, bool fed_by_aux,
                    bool aux_unheard);

}  // namespace korrin::balsplit
