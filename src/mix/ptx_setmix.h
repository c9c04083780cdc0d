// Module setmix: the editing step that sets tracks' faders, pans and stereo knobs in place,
// through the in-place frame of the mute step.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin::setmix {

// One track's values: which are set (fader, pan, left knob, right knob, in that order) and the
// values in the same order: the fader level in tenths of a dB (-1440 minus infinity), the mono
// pan and the two knobs (-100 to 100).
struct MixRequest {
  std::string track;
  std::array<bool, 4> set{};
  std::array<std::int32_t, 4> values{};
};

// The argument text of a request as the step list records it: the name, "=" and the set values
// among "vol:" (the level with one decimal and its sign, or "-inf"), "pan:", "panl:", "panr:",
// joined by commas ("Vox=vol:-3.5,panl:-50,panr:50").
std::string argument(const MixRequest& request);

// OUT with every set value written into its places; the log gets one line a request and the
// byte count. A stereo track asked for a pan, or a mono track for a knob, is refused before
// anything of it is read; the changed bytes may not exceed 14 a value set.
Bytes run(const Bytes& in, const std::vector<MixRequest>& requests, std::vector<std::string>& log);

}  // namespace korrin::setmix
