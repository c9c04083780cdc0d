// Module addaux: the editing step that appends one aux track, mono or stereo.
//
// add_aux runs the new-track frame (module newtrack) on a session of audio tracks that may end
// in aux tracks: the lenient session view with aux tracks accepted, the mono or stereo aux
// template, the aux strip's index entry, and the report. The new track has no input (a caller
// that feeds it writes the input afterwards) and the template's outputs, each checked to be a
// path of IN's I/O setup. OUT is read back and refused when it does not parse with its offset
// index and the blocks added. It records no step and writes no note: each caller
// (sends, instrument outputs, master pan, mono bus, balance build) wraps the call with its own
// prefix and records its own step. IN is never changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin::addaux {

// What add_aux made, filled only when OUT exists.
struct AuxTrackReport {
  std::uint32_t index = 0;  // IN's track count: the new track's 0-based position
  Bytes name;
  std::uint32_t channels = 0;  // the argument, unchanged
  Bytes track_id;              // 12 bytes
  std::vector<Bytes> guids;
  std::vector<std::string> log;
  std::string template_name;  // "KORRIN_AUX_A1.ptx" (stereo) or "KORRIN_AUX_A2.ptx" (mono)
  std::uint64_t blocks_in = 0;
  std::uint64_t blocks_added = 0;  // the five new blocks, each with every block below it
};

// Appends an aux track of that name: stereo for 2 channels, mono from the mono template for any
// other value (which the builder refuses unless it is 1). ex::Refuse for input not taught,
// ex::Crash for an internal error; the report is then left as it was.
Bytes add_aux(const Bytes& in, const Bytes& name, std::int32_t channels, AuxTrackReport& report);

}  // namespace korrin::addaux
