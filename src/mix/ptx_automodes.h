// Module automodes: a track's automation mode and Trim switch, and the verb that sets them.
//
// Both live in the 7-byte run of the one 0x102d of a strip's one 0x261b: byte +1 the mode (0
// Off, 1 Read, 2 Touch, 3 Latch, 4 Write, 5 Touch/Latch), byte +2 the Trim switch; the other
// bytes stay as they are. The "modes" verb sets them for a list of tracks in one editing step
// and reads every strip of the kinds it writes back. An instrument strip holds no such run
// where an audio strip does; its mode is refused before anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin {

struct ModeRequest {
  std::string name;
  std::int32_t mode = 1;
  std::int32_t trim = 0;
};

// "Off" .. "Touch/Latch", with " with Trim" when trim is 1; "?" for a mode outside the table.
std::string mode_name(std::int32_t mode, std::int32_t trim);

namespace setauto {

// The mode run of a strip. With the instrument flag ex::Crash "AttributeError: '_Inst' object
// has no attribute 'blocks'"; otherwise ex::Refuse with the label and ": N 0x261b", ": N
// 0x102d" or ": no 7-byte run with a mode in it".
Node* read_automation_mode(const Node& strip, bool instrument, std::string_view label);

}  // namespace setauto

namespace autolib {

// OUT with each request's mode and trim written; one log line a request. ex::Refuse "a mode of
// M, trim T" for a value outside the table, the track finder's refusals, "read back, the modes
// are not the ones asked for".
Bytes modes(const Bytes& in, const std::vector<ModeRequest>& requests,
            std::vector<std::string>& log);

}  // namespace autolib
}  // namespace korrin
