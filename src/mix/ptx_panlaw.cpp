// Module panlaw: the Pan Depth table. Pro Tools offers four depths; the sessions this program
// writes were measured at "3.0" and "6.0" only, so the other two never match.
#include "mix/ptx_panlaw.h"

#include <algorithm>
#include <cmath>

namespace korrin {

namespace {

struct Depth {
  double gain;       // the centre gain of the depth
  const char* text;
  bool taken_mode2;  // taken for mode 2 (else for the other modes), or never
  bool taken;
};

constexpr Depth kDepths[] = {
    {0.7499806, "2.5", false, false},
    {0.7071312, "3.0", false, true},
    {0.5956621, "4.5", false, false},
    {0.499977, "6.0", true, true},
};

constexpr double kMatchDb = 0.03;
constexpr std::uint32_t kHighestFlags = 8;

constexpr double kPi = 3.141592653589793;
constexpr double kSixDb = 1.9952623;      // a law that boosts the sides by +6 dB
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSineSpan = 0.29289321881345254;  // 1 - 1/sqrt(2)
constexpr double kSin1 = 0.8414709848078965;       // sin of one radian

// The sine law: constant power at x = 1/sqrt(2); the centre gets x, a hard side 1.
void sine_law(double x, double p, double& left, double& right) {
  const double t = (p + 1) * kPi / 4;
  const double g = 1 + (1 - 1 / (std::cos(t) + std::sin(t))) / kSineSpan * (x * kSqrt2 - 1);
  left = std::cos(t) * g;
  right = std::sin(t) * g;
}

void arcsine_law(double x, double p, double& left, double& right) {
  const double k = std::asin(x) / 0.7853981633974483;
  left = std::sin(std::min((1 - p) / 2 * kPi * 0.5 * k, kPi / 2));
  right = std::sin(std::min((1 + p) / 2 * kPi * 0.5 * k, kPi / 2));
}

void knee_law(double x, double p, double& left, double& right) {
  const double f = (x - kSin1) / (1 - kSin1);
  auto side = [f](double u) {
    return f >= u ? u : f + (1 - f) * std::sin(std::min((u - f) / (1 - f), kPi / 2));
  };
  left = side(1 - p);
  right = side(1 + p);
}

// Near: the side the pan points to (left for p <= 0).
void near_far(double p, double near_gain, double far_gain, double& left, double& right) {
  if (p <= 0) {
    left = near_gain;
    right = far_gain;
  } else {
    left = far_gain;
    right = near_gain;
  }
}

void linear_boost(double x, double p, double& left, double& right) {
  const double b = std::fabs(p);
  near_far(p, (x - 1) * b + 1, 1 - b, left, right);
}

}  // namespace

bool pan_law_gains(double x, double p, std::uint32_t flags, double& left, double& right) {
  const std::uint32_t mode = flags & 3;
  const double b = std::fabs(p);
  if (x > 1.000001) {
    if (std::fabs(x - kSixDb) < 1e-4 || (mode == 2 && x <= 1.9953)) {
      linear_boost(x, p, left, right);
      return true;
    }
    if (mode == 2 || mode == 1 || x > 1.9000009999999998) return false;
    // Modes 0 and 3: the law of 1/x scaled by x, so that the centre plays at 1 and a hard
    // side at x.
    if (!pan_law_gains_checked(1 / x, p, flags, left, right)) return false;
    left *= x;
    right *= x;
    return true;
  }
  if (mode == 2) {
    if (x < 0.4999) return false;
    near_far(p, (1 - x) * b + x, (1 - b) * x, left, right);
    return true;
  }
  if (mode == 0 || x <= 0.7072067811865476) {
    if (x < 0.4999) return false;
    sine_law(x, p, left, right);
    return true;
  }
  if (std::fabs(x - 1) < 1e-6) {
    near_far(p, 1, 1 - b, left, right);  // the 0 dB balance
    return true;
  }
  if ((mode == 3 && x > 0.980001) || (mode == 1 && x > 0.950001)) return false;
  if (mode == 1 || x <= kSin1)
    arcsine_law(x, p, left, right);
  else
    knee_law(x, p, left, right);
  return true;
}

bool pan_law_gains_checked(double x, double p, std::uint32_t flags, double& left, double& right) {
  if (flags > kHighestFlags || !(x > 0)) return false;
  return pan_law_gains(x, p, flags, left, right);
}

std::string pan_depth_text(double x, std::uint32_t flags) {
  if (!(x > 0)) return {};
  const std::uint32_t mode = flags & 3;
  std::string result;
  for (const Depth& depth : kDepths) {
    if (std::fabs(20 * std::log10(x) - 20 * std::log10(depth.gain)) > kMatchDb) continue;
    if (!depth.taken || flags > kHighestFlags) continue;
    if ((mode == 2) == depth.taken_mode2) result = depth.text;
  }
  return result;
}

}  // namespace korrin
