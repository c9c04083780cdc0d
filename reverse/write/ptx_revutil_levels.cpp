// Module revutil (levels, pans, positions and fades).
#include "write/ptx_revutil_levels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace korrin::revutil {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTicksPerQuarter = 960000.0;

// One piecewise-linear curve: knots of (dB, position), dB falling.
struct Knot {
  double db;
  double pos;
};
// Positions must rise strictly as dB falls: the searches below take the first segment that fits,
// and two equal neighbours would make a slope divide by zero.
constexpr Knot kCurveA[] = {{12, -0.5721}, {0, 0.5721},     {-20, 2.3063},
                            {-40, 3.4102}, {-72, 3.8517}, {-144.5, 4.0}};
constexpr Knot kCurveB[] = {{36, 0.0},     {12, 1.9506},  {0, 3.088},  {-20, 4.8099},
                            {-40, 5.9152}, {-72, 6.355}, {-144, 6.5}};

// Finds the segment by its lower dB end and interpolates. On curve A, -10 dB lies halfway between
// 0 and -20, giving 0.5721 + 1.7342 / 2 = 1.4392. Levels below the last knot hold its position.
template <std::size_t N>
double db_to_pos(const Knot (&k)[N], double db) {
  if (db >= k[0].db) {  // the first segment goes on upwards
    return k[0].pos + (db - k[0].db) * (k[1].pos - k[0].pos) / (k[1].db - k[0].db);
  }
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (db >= k[i + 1].db) {
      return k[i].pos + (db - k[i].db) * (k[i + 1].pos - k[i].pos) / (k[i + 1].db - k[i].db);
    }
  }
  return k[N - 1].pos;
}

// The mirror search, on positions: 1.4392 on curve A comes back as -10 dB. Past the last knot it
// holds that knot's dB.
template <std::size_t N>
double pos_to_db(const Knot (&k)[N], double pos) {
  if (pos <= k[1].pos) {  // the first segment, also below its start
    return k[0].db + (pos - k[0].pos) * (k[1].db - k[0].db) / (k[1].pos - k[0].pos);
  }
  for (std::size_t i = 1; i + 1 < N; ++i) {
    if (pos <= k[i + 1].pos) {
      return k[i].db + (pos - k[i].pos) * (k[i + 1].db - k[i].db) / (k[i + 1].pos - k[i].pos);
    }
  }
  return k[N - 1].db;
}

double usable_tempo(double bpm) { return bpm > 0 ? bpm : 120.0; }

}  // namespace

TimeBase& time_base() {
  static TimeBase base;
  return base;
}

double session_rate(const TimeBase& base) { return base.rate > 0 ? base.rate : 48000.0; }

double position_seconds(const TimeBase& base, double position, bool ticks) {
  if (!ticks) return position / session_rate(base);
  const auto& map = base.tempo_map;
  if (map.empty()) return position * 60.0 / (usable_tempo(base.tempo) * kTicksPerQuarter);
  // Before the first segment (and from 0 up to it) the first tempo holds.
  if (position <= map[0].first) {
    return position * 60.0 / (usable_tempo(map[0].second) * kTicksPerQuarter);
  }
  // Ticks ahead of the first segment are charged at its tempo, then each segment adds its share.
  // With 120 bpm from tick 0 and 60 bpm from 1920000, position 2880000 is two quarters in 1 s plus
  // one quarter in 1 s, so 2 s.
  double seconds = map[0].first * 60.0 / (usable_tempo(map[0].second) * kTicksPerQuarter);
  for (std::size_t i = 0; i < map.size(); ++i) {
    const double start = map[i].first;
    if (position <= start) break;
    // The max gives a segment whose successor starts earlier a length of zero, so a map out of
    // order never subtracts time. The last segment runs to the position itself.
    const double end = i + 1 < map.size() ? std::max(map[i + 1].first, start) : position;
    seconds += (std::min(position, end) - start) * 60.0 /
               (usable_tempo(map[i].second) * kTicksPerQuarter);
  }
  return seconds;
}

double position_seconds(double position, bool ticks) {
  return position_seconds(time_base(), position, ticks);
}

PositionClock::PositionClock(const TimeBase& base) : base_(&base) {
  const auto& map = base.tempo_map;
  if (map.empty()) return;
  for (std::size_t i = 1; i < map.size(); ++i) {
    if (map[i].first < map[i - 1].first) sorted_ = false;
  }
  // The table stays empty here; seconds() tests sorted_ before it indexes the table.
  if (!sorted_) return;
  // The same sums, in the same order, as position_seconds makes for a position past them.
  start_seconds_.resize(map.size());
  double seconds = map[0].first * 60.0 / (usable_tempo(map[0].second) * kTicksPerQuarter);
  start_seconds_[0] = seconds;
  for (std::size_t i = 0; i + 1 < map.size(); ++i) {
    // Kept as the same expression as the walk's, because regrouping the arithmetic could change
    // the last bits of the result.
    seconds += (map[i + 1].first - map[i].first) * 60.0 /
               (usable_tempo(map[i].second) * kTicksPerQuarter);
    start_seconds_[i + 1] = seconds;
  }
}

double PositionClock::seconds(double position, bool ticks) const {
  const auto& map = base_->tempo_map;
  if (!ticks || map.empty() || !sorted_ || position <= map[0].first) {
    return position_seconds(*base_, position, ticks);
  }
  // The segment the position ends in: the last whose start lies before it.
  const auto after = std::lower_bound(
      map.begin(), map.end(), position,
      [](const std::pair<double, double>& point, double p) { return point.first < p; });
  // Subtracting 1 cannot underflow, since the early return leaves only positions after the first
  // start. A position exactly on a boundary belongs to the segment before it, matching the walk's
  // break at position <= start.
  const std::size_t i = static_cast<std::size_t>(after - map.begin()) - 1;
  return start_seconds_[i] +
         (position - map[i].first) * 60.0 / (usable_tempo(map[i].second) * kTicksPerQuarter);
}

double db_to_curve_a(double db) {
  // This slope is the first segment's, rounded (12 dB over 1.1442), so the inverse, which extends
  // that segment, returns nearly the same level: 22.488 dB gives -1.5721 and comes back as about
  // 22.4877.
  if (db > 12) return -0.5721 - (db - 12) / 10.488;
  if (db < -144.5) return 4.0;
  return db_to_pos(kCurveA, db);
}

double curve_a_to_db(double position) {
  if (position > 4.0) return -144.5;
  return pos_to_db(kCurveA, position);
}

double db_to_curve_b(double db) {
  if (db < -144) return 6.5;
  return db_to_pos(kCurveB, db);
}

double curve_b_to_db(double position) {
  if (position > 6.5) return -144;
  return pos_to_db(kCurveB, position);
}

PanSettings& pan_settings() {
  static PanSettings settings;
  return settings;
}

// Each row holds depth in dB, centre gain and law type. The default differs from index 2 only in
// its gain, 0.70795, which is 10^(-3/20).
PanSettings pan_settings_for_index(int index) {
  switch (index) {
    case 1: return {-2.5, 0.7499805490638615, 3};
    case 2: return {-3, 0.7071312006813011, 0};
    case 3: return {-4.5, 0.5956621435290105, 0};
    case 4: return {-6, 0.49997696968745553, 2};
    default: return {-3, 0.7079457843841379, 0};
  }
}

bool pan_gains(double c, int law_type, double pan, double& left, double& right) {
  const double a = std::clamp(pan, -1.0, 1.0);
  const double m = std::fabs(a);
  // Both gains meet at c in the centre under law 2: with c = 0.5, pan 0.5 gives left 0.25 and
  // right 0.75. The sine law with c near 1 keeps the louder side at 1 and only lowers the other.
  if (law_type == 2 || (law_type == 3 && std::fabs(c - 1.0) < 1e-5)) {
    const double quiet = law_type == 2 ? c * (1 - m) : 1 - m;
    const double loud = law_type == 2 ? (1 - c) * m + c : 1.0;
    left = a <= 0 ? loud : quiet;
    right = a <= 0 ? quiet : loud;
    return true;
  }
  if (law_type == 3 && c > 0.7072067811865476) {
    if (c > std::sin(1.0)) return false;
    // k is scaled so that the centre angle, k pi/4, equals asin(c) and both sides get the gain c
    // there. As k is above 1 here, the angle would pass pi/2 near the loud end and the gain would
    // fall again, hence the cap. A sine law with a smaller c goes on to the constant-power
    // formula.
    const double k = std::asin(c) / (kPi / 4);
    left = std::sin(std::min((1 - a) / 2 * kPi / 2 * k, kPi / 2));
    right = std::sin(std::min((1 + a) / 2 * kPi / 2 * k, kPi / 2));
    return true;
  }
  if (law_type != 0 && law_type != 3) return false;
  const double t = (a + 1) * kPi / 4;
  // The correction is 1 at both ends, where cos + sin is 1, and sqrt(2) c at the centre, where 1 -
  // 1/sqrt(2) cancels the constant. The centre gain is then cos(pi/4) sqrt(2) c = c.
  const double s =
      (1 - 1 / (std::cos(t) + std::sin(t))) / 0.29289321881345254 * (std::sqrt(2.0) * c - 1) + 1;
  left = std::max(0.0, std::cos(t) * s);
  right = std::max(0.0, std::sin(t) * s);
  return true;
}

// Compares only the angle of the pair, so a common level cancels out. The bisection relies on that
// angle growing from left to right. Under law 2, gains (1, 0.5) give -0.5, because centre gain 1
// makes that law a balance with the louder side at 1.
double pan_from_gains(double left, double right, int law_type) {
  const double target = std::atan2(right, left);
  double lo = -1, hi = 1;
  for (int step = 0; step < 80; ++step) {
    const double mid = (lo + hi) / 2;
    double l = 0, r = 0;
    pan_gains(1.0, law_type, mid, l, r);
    if (std::atan2(r, l) < target) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return (lo + hi) / 2;
}

double pan_from_gains(double left, double right) {
  return pan_from_gains(left, right, pan_settings().law_type);
}

// With c = 1 both forms are the same sine, 0.7071 at x = 0.5. With c = 2 they part: 0.8409 without
// the flag, 0.5412 with it. c must not be zero, as it divides the exponent.
double fade_power(double x, bool flag, double c) {
  const double angle = std::clamp(x, 0.0, 1.0) * kPi / 2;
  if (!flag) return std::pow(std::sin(angle), 1 / c);
  const double d = std::pow(std::cos(angle), 2 / c);
  if (d >= 1) return 0;
  return std::sqrt(1 - d);
}

bool fade_shape_params(int slope, int type, int value, int side, bool& equal_power, int& shape_class,
                       int& shape_value) {
  // Set before any test, so the caller's flag changes even when the result is false; the class and
  // value are written only on success.
  equal_power = slope == 1;
  if ((type == 0 || type == 1) && value >= -8) {
    shape_class = type;
    shape_value = value <= 8 ? 0 : value;
    return true;
  }
  if (slope == 3 && type == 2) return false;
  if (type == 2) {
    if (value < -3 || value > 3) return false;
    // Tested ahead of the equal-power case, so the extremes become class 3 with either slope that
    // reaches this point.
    if (value == -3 || value == 3) {
      shape_class = 3;
      shape_value = value;
      return true;
    }
    if (equal_power) {
      if (value > 0) return false;
      // These presets are returned as class 0 with a signed amount: -2, -1 and 0 give -8000, 0 and
      // 8000 for a fade-in, and the opposite signs for the other side.
      const int magnitude = value == -2 ? -8000 : value == -1 ? 0 : 8000;
      shape_class = 0;
      shape_value = side == 1 ? magnitude : -magnitude;
      return true;
    }
    shape_class = 2;
    shape_value = value;
    return true;
  }
  if (type == 0 || type == 1) {  // values below -8
    shape_class = type;
    shape_value = value;
    return true;
  }
  return false;
}

bool pan_law_needs_fit(const PanSettings& settings) {
  // Exact comparison works because both depths are exact in binary and pan_settings_for_index sets
  // them as literals; a computed depth that is slightly off would not match.
  return settings.depth_db == -2.5 || settings.depth_db == -4.5;
}

}  // namespace korrin::revutil
