// Module revrpp (records): the decoded mixer records the project writers take (an automation
// lane with its points, a track's view settings, one send), with their fields in the order the
// session decoders fill them, and the writers' own records of one receive and one point of a
// receive's pan conversion. The decoders of the track mix, the strips and the sends fill the
// first three; the driver keeps them for one conversion and hands them to the writers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korrin {
namespace ptxread {

// One breakpoint: a position in samples or ticks (as the lane's `ticks` says) and a value
// (volume and trim in tenths of a dB, mute 0 audible or 1 muted, pan -100 left .. +100 right).
struct AutoPoint {
  double position = 0;
  double value = 0;
};

// One automation lane as decoded from a control run of the session.
struct AutoLane {
  std::vector<AutoPoint> points;  // in stored order
  double initial = 0;             // the value before the first point (at time 0)
  std::uint8_t ticks = 0;         // 1: positions are ticks (960000 a quarter note), 0: samples
  std::uint64_t base = 0;         // the run's 40-bit base position as stored
};

// One track's view settings as the strip flags give them.
struct TrackView {
  std::uint8_t shown = 1;           // 0 when hidden in Pro Tools' mixer
  std::int32_t height = 0;          // pixels as stored; 0 or negative when unknown
  std::uint32_t number = 0;         // 1-based number for a default colour; 0 unassigned
  std::int32_t soloed = -1;         // 1 soloed, 0 not, -1 not read
  std::int32_t solo_safe = -1;      // 1 solo safe, 0 not, -1 not read
  std::int32_t automation_mode = -1;  // 0 Off, 1 Read, 2 Touch, 3 Latch, 4 Write, 5 Touch/Latch
  std::int32_t trim = -1;           // 1 Trim on, 0 off, -1 not read
  std::string comment;
};

// A 64-bit path id as stored: two u32, the low half first.
struct PathId {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
};

// One send of a strip.
struct SendRec {
  std::string name;               // the send's bus name
  double level_db = 0;            // stored tenths / 10
  std::uint8_t mode_bit = 1;      // bit 0 of the level record's body byte 0
  AutoLane volume_lane;
  AutoLane mute_lane;
  AutoLane pan_lane;
  AutoLane pan_right_lane;
  std::int32_t pan = 0;           // the pan lane's initial value, truncated
  std::int32_t pan_right = 0;     // the right pan lane's initial value, truncated
  std::int32_t pan_count = 0;     // 0 no pan, 1 one pan, 2 two pans
  std::uint64_t holder_start = 0;
  std::uint64_t holder_end = 0;
  std::int32_t follow_main_pan = -1;  // 0 or 1 when read
  PathId bus_path_id;             // kept only when it matched an I/O path
  std::uint8_t has_bus_path = 0;
  PathId parent_path_id;          // kept only when it matched too
  std::uint8_t has_parent_path = 0;
};

}  // namespace ptxread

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
