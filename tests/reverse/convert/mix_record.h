// For the writing stage's tests: a present mixer record of a track with its static pan knobs
// (percent), which its pan lanes start from.
#pragma once

#include <string>

#include "decode/ptx_ptxread_mixer.h"

namespace korrin::revtest {

inline ptxread::TrackMix present_mix(const std::string& name, bool stereo, int pan, int pan_right = 0) {
  ptxread::TrackMix m;
  m.name = name;
  m.found = 1;
  m.stereo = stereo ? 1 : 0;
  m.pan = pan;
  m.pan_right = pan_right;
  m.pan_lane.initial = pan;
  m.pan_right_lane.initial = pan_right;
  return m;
}

}  // namespace korrin::revtest
