// Module revrpp (records): the writers' own records of one receive and one point of a receive's
// pan conversion. The decoded mixer records they take (automation lanes, track views, sends) are
// the session decoders' (decode/ptx_ptxread_mixer.h).
#pragma once

#include "decode/ptx_ptxread_mixer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korrin {

namespace revrpp {

// (time in seconds, value) pairs of an envelope whose values are already REAPER's.
using TimedValues = std::vector<std::pair<double, double>>;

// How one receive's level and pan are carried.
struct ReceiveRec {
  // 0 or below a plain receive; 1 a static pan and gain correction; 2 following a moving main
  // pan through its own pan and gain lanes; 3 a pre-fader receive.
  std::int32_t mode = 0;
  double pan = 0;                 // the receive's REAPER pan (modes 1 and 3)
  double gain = 1;                // a factor on top of the send level (modes 1 and 3)
  std::int32_t phase_value = 0;   // the phase place of a mode-3 line
  const ptxread::AutoLane* level_lane = nullptr;  // mode 3: a lane written in the short form
  TimedValues pan_points;         // mode 2: REAPER pan points
  TimedValues gain_points;        // mode 2: gain factors
  // -1: the source's channels as they are; 0, 1, ...: that one channel of the source, into the
  // same channel of the receiving track (one side of a stereo track taken by a mono aux).
  std::int32_t channel = -1;
};

// One point of a receive's pan conversion.
struct PanPoint {
  double time = 0;      // seconds
  double position = 0;  // the track's pan position
  double pan = 0;       // the receive's REAPER pan
  double gain = 0;      // the receive's gain factor
};

}  // namespace revrpp
}  // namespace korrin
