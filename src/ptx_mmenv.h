// Module mmenv: REAPER envelope points as the planners read them.
//
// An envelope of a REAPER project is a list of PT lines: a time in seconds, a value and the
// shape that leads from this point to the next. The clips element reads a take's volume
// envelope into such points (and draws it as a clip's gain line); the mix and automation
// planners read track envelopes the same way.
#pragma once

#include <cstdint>

namespace korrin {

// One envelope point.
struct EnvPoint {
  double time = 0;         // seconds
  double value = 0;
  std::int32_t shape = 0;  // REAPER's shape number; 1 holds the value up to the next point
};

}  // namespace korrin
