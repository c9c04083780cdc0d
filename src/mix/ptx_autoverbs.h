// Module autoverbs: the session edits that put planned automation into a session.
//
// "mute" writes each asked track's start mute and mute lane, "volume" its fader value and
// volume lane (and the pan lanes of the tracks the pans map names), "pan" its pan values and
// knob lanes; send_lanes_ticks turns the four lanes of one send into tick lanes, as Pro Tools
// holds the send of a tick-based track. Each verb is one whole editing step: it proves IN once,
// writes every request into one tree, saves, loads OUT back once and checks every lane it
// wrote, then hands OUT on; a failure of any request stops the verb before anything is saved.
// The verbs record no step; their callers do (module autoreq).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mix/ptx_autolane.h"
#include "mix/ptx_mmenv.h"
#include "runtime/ptx_compat.h"

namespace korrin::autolib {

// One mute or volume lane asked for a track: the name as the session holds it, the value before
// the first breakpoint (mute: 1 muted; volume: tenths of a dB, -1440 minus infinity), the
// breakpoints.
struct LaneRequest {
  std::string name;
  std::int32_t initial = 0;
  std::vector<Breakpoint> breakpoints;
};

// Track name to the pan lanes the volume verb writes with its volume lane.
using PanMap = std::map<std::string, PanRequest>;
using PanRequests = std::vector<std::pair<std::string, PanRequest>>;

// Each verb appends one note text a lane written (a mode verb's log line, module automodes,
// joins the same list in its callers) and returns OUT; ex::Refuse or ex::Crash with one message
// and no OUT otherwise.
Bytes mute(const Bytes& in, const std::vector<LaneRequest>& requests,
           std::vector<std::string>& notes);
Bytes volume(const Bytes& in, const std::vector<LaneRequest>& requests,
             std::vector<std::string>& notes, const PanMap* pans);
Bytes pan(const Bytes& in, const PanRequests& requests, std::vector<std::string>& notes);
// The four lanes of send slot `slot` (1 the first send) of the track, in ticks.
Bytes send_lanes_ticks(const Bytes& in, std::string_view name, std::int32_t slot,
                       std::vector<std::string>& notes);

// "track " and the repr of the name, cleaned of bytes that are not UTF-8.
std::string track_label(std::string_view name);

}  // namespace korrin::autolib
