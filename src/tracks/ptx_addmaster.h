// Module addmaster: the editing step that appends the master fader track.
//
// add_master appends one stereo master track, built from the embedded template
// "KORRIN_MASTER1_M1.ptx", with its fader at a level in tenths of a dB. It is the aux track's
// near twin (module addaux): the same frame on a session of audio tracks that may end in aux
// tracks, with the master's template, strip and fader. Its caller, the conversion pass's master
// element, chooses the name, prefixes a failure with "addmaster: " and records the step; this
// step reads nothing back, records no step and writes no note. IN is never changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin::addmaster {

// What add_master made, filled only when OUT exists.
struct MasterTrackReport {
  std::uint32_t index = 0;  // IN's track count: the new track's 0-based position
  Bytes name;
  std::uint32_t channels = 2;
  Bytes track_id;  // 12 bytes
  std::vector<Bytes> guids;
  std::vector<std::string> log;
  std::string template_name;  // "KORRIN_MASTER1_M1.ptx"
  std::int32_t fader = 0;
  std::uint64_t blocks_in = 0;
  std::uint64_t blocks_added = 0;  // the five new blocks, each with every block below it
};

// Appends the master track at the level: -1440 (minus infinity) or -1200 to +120 tenths of a
// dB, any other level refused with "a fader of " + level + " tenths of a dB" before IN is read.
// ex::Refuse for input not taught, ex::Crash for an internal error; the report is then left as
// it was.
Bytes add_master(const Bytes& in, const Bytes& name, std::int32_t fader, MasterTrackReport& report);

}  // namespace korrin::addmaster
