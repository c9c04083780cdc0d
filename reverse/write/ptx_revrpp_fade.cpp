// Module revrpp (fade gain).
#include "write/ptx_revrpp_fade.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "write/ptx_revutil_levels.h"

namespace korrin::revrpp {

// Computes a fade's gain at one moment: fade_shape_params turns the record into a curve family k
// and a signed amount g, and the branches evaluate that family. Fade-outs are mirrored in time or
// in gain, depending on the branch.
double fade_gain(int slope, int type, int value, int side, double t) {
  double d = std::clamp(t, 0.0, 1.0);
  const bool fade_in = side == 1;
  const double linear = fade_in ? d : 1 - d;
  bool equal_power = false;
  int k = 0, g = 0;
  if (!revutil::fade_shape_params(slope, type, value, side, equal_power, k, g)) return linear;
  if (k == 3) {  // a step
    // For a fade-out with negative g, gain stays 1 until t reaches 1.
    if (!fade_in) d = 1 - d;
    if (g < 0 && d > 0) return 1;
    if (g >= 0 && d >= 1) return 1;
    return 0;
  }
  const double a = std::abs(static_cast<double>(g));
  if (equal_power) {
    const double m = 1 + a * 5 / 32768;
    if (k == 0) {
      return fade_in ? revutil::fade_power(d, g >= 0, m) : revutil::fade_power(1 - d, g < 0, m);
    }
    if (fade_in) {
      return d <= 0.5 ? revutil::fade_power(2 * d, g >= 0, m) / 2
                      : 1 - revutil::fade_power(2 * (1 - d), g >= 0, m) / 2;
    }
    return d <= 0.5 ? (1 + revutil::fade_power(1 - 2 * d, g < 0, m)) / 2
                    : (1 - revutil::fade_power(2 * d - 1, g < 0, m)) / 2;
  }
  if (k == 2) {
    if (g == 0) return linear;
    const double e = a == 1 ? 1.7676 : 3.2069;
    // Mirrored in time: with g = 1, both sides give about 0.294 at the middle.
    if (!fade_in) d = 1 - d;
    return g > 0 ? std::pow(d, e) : 1 - std::pow(1 - d, e);
  }
  // An amount of 4096 gives exponent 4. At d = 0.5 with k = 0 and positive g, a fade-in gives
  // 0.0625 and a fade-out 0.9375.
  const double e = 1 + a * 3 / 4096;
  double s = d;
  if (k == 0) {
    if (g > 0) s = std::pow(d, e);
    if (g < 0) s = 1 - std::pow(1 - d, e);
  } else if (g > 0) {
    s = d <= 0.5 ? std::pow(2 * d, e) / 2 : 1 - std::pow(2 * (1 - d), e) / 2;
  } else if (g < 0) {
    s = d <= 0.5 ? (1 - std::pow(1 - 2 * d, e)) / 2 : (std::pow(2 * d - 1, e) + 1) / 2;
  }
  return fade_in ? s : 1 - s;
}

}  // namespace korrin::revrpp
