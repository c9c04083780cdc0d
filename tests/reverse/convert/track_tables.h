// For the track writers' tests: an output track and a mixer record as the mixer decoders read
// it (found in the session, its static knobs as the initial values of its two pan lanes).
#pragma once

#include <string>

#include "base/ptx_revconv_records.h"
#include "decode/ptx_ptxread_mixer.h"

namespace korrin::revtest {

inline RevTrack output_track(const std::string& name, const std::string& pt_name) {
  RevTrack t;
  t.name = name;
  t.pt_name = pt_name;
  return t;
}

inline ptxread::TrackMix mix_record(const std::string& name, bool stereo, int pan, int pan_right = 0) {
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
