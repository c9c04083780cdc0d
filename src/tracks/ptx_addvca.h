// Module addvca: the editing step that appends one VCA master with its fader.
//
// add_vca runs the new-track frame (module newtrack) on a session whose tracks come in the
// order taught (VCA masters accepted, so that several are appended in a row), with the VCA
// template "KORRIN_VCA_V1.ptx": no counters, no GUIDs, no strip entry, and OUT read back. A VCA
// master is never a session's first track: a session without tracks is refused. The driver's
// tail step calls it once per VCA master it planned and records the step itself. IN is never
// changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin::addvca {

// What add_vca made, filled only when OUT exists.
struct VcaTrackResult {
  std::uint32_t index = 0;  // IN's track count
  Bytes name;
  Bytes track_id;  // 12 bytes
  std::int32_t fader = 0;
  std::vector<std::string> log;
  std::string template_name;  // "KORRIN_VCA_V1.ptx"
  std::uint64_t blocks_in = 0;
  std::uint64_t blocks_added = 0;
};

// Appends the VCA master at the fader level, -1440 (minus infinity) to 120 tenths of a dB, any
// other level refused with "a fader of " + level + " tenths of a dB" before IN is read.
// ex::Refuse for input not taught, ex::Crash for an internal error; the result is then left as
// it was.
Bytes add_vca(const Bytes& in, const Bytes& name, std::int32_t fader, VcaTrackResult& result);

}  // namespace korrin::addvca
