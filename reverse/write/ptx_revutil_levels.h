// Module revutil (levels, pans, positions and fades): the numeric helpers of the project
// writers: the time of a stored position (samples or ticks), Pro Tools' track-fader curve (A)
// and clip-gain curve (B) between dB and fader positions, the pan laws the written project
// declares and their inverse, and the fade shapes of Pro Tools' fade records.
//
// Two process-wide settings records hold the conversion facts these helpers read; the driver
// fills them before any writer runs and resets them before each conversion: `time_base()` (the
// session rate and tempo map) and `pan_settings()` (the session's pan depth and the law the
// project declares).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "write/ptx_revutil_pan.h"  // REAPER's pan law, the Pro Tools pan mapping, solos

namespace korrin::revutil {

// The conversion's time base: the session's sample rate, its tempo map and its tempo.
struct TimeBase {
  double rate = 48000;  // samples per second; a value not above 0 counts as 48000
  // (tick position, beats per minute) in position order; ticks are 960000 a quarter note.
  std::vector<std::pair<double, double>> tempo_map;
  // The session's tempo, used for tick positions when there is no map (120 until read).
  double tempo = 120;
};
TimeBase& time_base();
// The rate a writer divides by: `rate`, or 48000 when that is not above 0.
double session_rate(const TimeBase& base);

// Seconds of a stored position: samples divided by the rate; ticks through the tempo map (the
// sum over its segments up to the position of the ticks in each at that segment's tempo; a
// position before the first segment at the first tempo), or at the session's tempo without a
// map. A tempo not above 0 counts as 120.
double position_seconds(const TimeBase& base, double position, bool ticks);
double position_seconds(double position, bool ticks);  // with time_base()

// position_seconds for many positions of one time base: the seconds at each tempo segment's
// start are summed once, so that a position costs a search instead of a walk of the whole map.
// The results are those of position_seconds to the last bit. The time base must outlive it and
// stay unchanged.
class PositionClock {
 public:
  explicit PositionClock(const TimeBase& base);
  double seconds(double position, bool ticks) const;

 private:
  const TimeBase* base_;
  bool sorted_ = true;                // a map out of order is walked as position_seconds walks it
  std::vector<double> start_seconds_;  // the seconds at each segment's start
};

// Pro Tools' track-fader position of a level, piecewise linear through (+12 dB, -0.5721),
// (0, 0.5721), (-20, 2.3063), (-40, 3.4102), (-72, 3.8517), (-144.5, 4.0); above +12 dB the
// position falls by 1/10.488 a dB; 4.0 below -144.5 dB.
double db_to_curve_a(double db);
// Its inverse; the first segment serves every position up to 0.5721; -144.5 beyond 4.0.
double curve_a_to_db(double position);
// The clip-gain fader position of a level, piecewise linear through (36, 0.0), (12, 1.9506),
// (0, 3.088), (-20, 4.8099), (-40, 5.9152), (-72, 6.355), (-144, 6.5); the first segment goes
// on above 36 dB (positions below 0); 6.5 below -144 dB.
double db_to_curve_b(double db);
// Its inverse; the first segment serves positions below 0; -144 beyond 6.5.
double curve_b_to_db(double position);

// The session's pan depth and the pan law the written project declares.
struct PanSettings {
  double depth_db = -3;                // the session's pan depth
  double center_gain = 0.7071312007;   // the centre gain of the declared law
  int law_type = 0;                    // 0 constant power, 2 linear, 3 sine
};
PanSettings& pan_settings();
// The settings the driver takes from the session's Pan Depth menu index: 1 -2.5 dB (sine),
// 2 -3 dB, 3 -4.5 dB, 4 -6 dB (linear), any other -3 dB with REAPER's own centre gain.
PanSettings pan_settings_for_index(int index);

// Side gains of a pan position (-1 left .. +1 right, held to that range) under a law with the
// centre gain c: 0 constant power with c at the centre, 2 linear, 3 sine (the linear balance
// when c is within 1e-5 of 1). False for another law, or a sine law with c above sin(1); the
// outputs are then left as they were.
bool pan_gains(double center_gain, int law_type, double pan, double& left, double& right);
// The position whose side gains under the law (centre gain 1) have the angle of (left, right):
// 80 bisection steps over -1..1.
double pan_from_gains(double left, double right, int law_type);
double pan_from_gains(double left, double right);  // with pan_settings().law_type

// The gain of a power-curve fade at x (held to 0..1): sin(x pi/2)^(1/c), or with the flag
// sqrt(1 - cos(x pi/2)^(2/c)) (0 when that power is 1 or more).
double fade_power(double x, bool flag, double c);

// What one side of a Pro Tools fade draws: slope (1 equal power, 2 equal gain, 3 none), type
// (0 standard, 1 S-curve, 2 preset), signed value, side (1 fade-in, 0 fade-out). True with the
// equal-power flag, the class (0 standard, 1 S-curve, 2 preset, 3 preset at its extremes) and
// the value (standard and S-curve values -8..8 taken as 0); false when the shape cannot be
// drawn (a preset with slope none or outside -3..3, an equal-power preset of 1 or 2, another
// type).
bool fade_shape_params(int slope, int type, int value, int side, bool& equal_power, int& shape_class,
                       int& shape_value);

// True when REAPER's pan law cannot follow the session's (a pan depth of -2.5 or -4.5 dB).
bool pan_law_needs_fit(const PanSettings& settings);

}  // namespace korrin::revutil
