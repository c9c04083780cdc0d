// Module tick: sample positions as tick positions under the project's tempo map.
//
// A tick-based track holds its places in ticks, 960,000 to the quarter note from the session
// start, while every planner works in samples. The tempo map is read as the segments of the
// tempo plan: each starts at a time in seconds and a count of quarter notes and runs at one
// tempo up to the next. `tick::Tempo` converts one position at a time for the tick-based-tracks
// step; `rising_ticks` converts a lane's breakpoints in place and keeps them strictly rising.
#pragma once

#include <cstdint>
#include <vector>

#include "mix/ptx_mmenv.h"
#include "tempo/ptx_mmtempo.h"

namespace korrin {
namespace tick {

inline constexpr double kTicksPerQuarter = 960000.0;

// The conversion of a sample position (from the session start, at the session rate) to a tick
// position (from the session start).
class Ticks {
 public:
  virtual ~Ticks() = default;
  virtual std::int64_t ticks_at(std::int64_t sample) const = 0;
};

struct TempoSegment {
  double seconds = 0;   // start, from the session start
  double quarters = 0;  // quarter notes before the start
  double bpm = 0;       // tempo up to the next start
};

// The conversion under a tempo map of at least one segment. The segment of a time is the last
// whose start is at most the time + 1e-12 (the first for a time before every start), found by
// binary search when the starts rise, as they do in every plan; a map built with starts out of
// order is searched from the first segment instead, with the same answer as that scan.
class Tempo final : public Ticks {
 public:
  // The plan's three segment lists (of equal length, not empty) and the session rate.
  Tempo(const TempoPlan& plan, std::uint32_t rate);
  Tempo(std::vector<TempoSegment> segments, double rate);
  Tempo(const Tempo&) = delete;
  Tempo& operator=(const Tempo&) = delete;

  // q x 960000 rounded half to even: ex::Crash "ValueError: cannot convert float NaN to
  // integer" or "OverflowError: cannot convert float infinity to integer" when it is not a
  // number; a result beyond +-4e18 is +-2^62. A map without segments is refused (ex::Refuse),
  // never read.
  std::int64_t ticks_at(std::int64_t sample) const override;

  const std::vector<TempoSegment>& segments() const { return segments_; }
  double rate() const { return rate_; }

 private:
  std::vector<TempoSegment> segments_;
  double rate_ = 0;
  bool rising_ = true;
};

// The index of the segment of a time among starts (not empty): binary search when `rising`,
// else the scan from the first.
std::size_t segment_of(const std::vector<double>& starts, double seconds, bool rising);

}  // namespace tick

// Every breakpoint's position (samples at `rate`) replaced by its tick position under the
// plan's segments, in list order, each at least 0 and strictly above the one before (a position
// that would land on or before its predecessor's tick is moved to the next tick). Values are not
// touched. A plan without segments leaves the positions as they are.
void rising_ticks(const TempoPlan& plan, double rate, std::vector<Breakpoint>& breakpoints);

}  // namespace korrin
