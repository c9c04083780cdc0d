// Module auxmix: the step that gives an aux track its static mix.
//
// An aux track's fader and pan knobs are values of its main output, the first 0x260d of its
// strip's 0x261b: each stands in the 279-byte level record and in its lane, which must agree.
// set_aux_mix writes the fader, the two knobs of a stereo aux and the mute of the one aux track
// of the name, reads OUT back (fader, knobs and mute) and hands its tree on. The caller records
// the step.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/ptx_compat.h"

namespace korrin::auxmix {

// What to set on the aux track.
struct AuxMix {
  std::string name;
  std::int32_t fader = 0;  // tenths of a dB, -1440 off; 0 leaves the fader as it is
  std::int32_t left_knob = -100;
  std::int32_t right_knob = 100;
  bool muted = false;
  bool knobs_set = false;  // the two knobs are written
};

// OUT with the aux track's mix set. ex::Refuse for a form not taught, ex::Crash for the byte
// errors; IN is never changed.
Bytes set_aux_mix(const Bytes& in, const AuxMix& mix);

}  // namespace korrin::auxmix
