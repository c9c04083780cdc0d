// Module gainline (namespace cg): clip gain lines, the breakpoints a Pro Tools clip's gain is
// drawn with. Pro Tools joins two breakpoints by a straight piece on its own clip-gain scale
// (not in dB); take_gain_line turns what a REAPER item plays over time (its take volume
// envelope times its gain times the fades Pro Tools holds no fade of) into the fewest such
// breakpoints that stay within 0.03 dB of it wherever it can be heard above -72 dB.
//
// Units: every level here is a double in dB (not the tenths of a dB that faders and clip gains
// travel in elsewhere), held to -144..+36; times are seconds from the clip's start, places are
// samples from the clip's start at the session's rate.
//
// The envelope is evaluated through the mix code's breakpoint curve (Curve, mix/ptx_mmenv),
// with and without fader scaling; it is made of the curve's own point (cg::EnvPoint), so that a
// take's envelope goes to the curve as it was read.
#pragma once

#include <cstdint>
#include <vector>

#include "mix/ptx_mmenv.h"

namespace korrin::cg {

// A gain multiplier over time: the fades a clip's gain line draws (mm2ptx::FadeMul).
class Mul {
 public:
  virtual double gain_at(double x) const = 0;  // x: seconds from the clip's start
  virtual ~Mul() = default;
};

// One breakpoint of a clip gain line: samples from the clip's start, level in dB.
struct GainPoint {
  std::int64_t sample = 0;
  double db = 0;
};

// What cg::gain_line reads and fills.
struct GainLineContext {
  const Curve* envelope = nullptr;  // none: the envelope is 1.0 throughout
  bool fader_scaling = false;
  double gain = 1.0;
  double rate = 48000.0;     // Hz
  double tolerance = 0.03;   // dB
  const Mul* mul = nullptr;  // may be absent
  std::int64_t step = 48;    // probe step in samples
  std::vector<GainPoint> points;
};

// The clip's level in dB at sample s: 20 log10 of gain x envelope x multiplier at s / rate,
// held to -144..+36 (-144 at or below a gain of 1e-9).
double level_at(const GainLineContext& ctx, std::int64_t s);

// Pro Tools' clip-gain scale: the position of a level in dB (0 at +36 and above, 6.5 at -144 and
// below, piecewise linear between its knots) and its inverse.
double gain_position(double db);
double position_gain(double position);

// Draws the span a < b: appends the breakpoints after a up to and including b, splitting where
// the straight piece strays more than the tolerance from the clip's level.
void gain_line(GainLineContext& ctx, std::int64_t a, std::int64_t b);

// The gain line of a clip of clip_length seconds at rate Hz: the first point at sample 0, the
// last at the clip's end, in rising order, with the straight stretches thinned out. The
// envelope's times are seconds from the clip's start; extra_times (seconds) are places the line
// must break at (the ends of drawn fades); `peak_db`, when given, receives the highest level the
// clip reaches before it is held to the scale. Throws ex::Crash "ValueError: cannot convert float
// NaN to integer" or "OverflowError: cannot convert float infinity to integer" for a length or
// time that gives no whole number of samples.
std::vector<GainPoint> take_gain_line(const std::vector<EnvPoint>& envelope, bool fader_scaling,
                                      double gain, double clip_length, double rate,
                                      const Mul* multiplier,
                                      const std::vector<double>& extra_times,
                                      double* peak_db = nullptr);

}  // namespace korrin::cg
