// Module panlaw: the pan laws, the Pan Depth table, the fader scale and the level texts. Pro
// Tools offers four depths; the sessions this program writes were measured at "3.0" and "6.0"
// only, so the other two never match.
#include "mix/ptx_panlaw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runtime/ptx_compat.h"

namespace korrin {

namespace {

// Computes the gains that a pan law, given by its centre gain and flags, puts on the left and
// right side, and converts between gains, fader positions and printed levels. The low two bits of
// the flags choose the family of curves, and the centre gain then chooses the curve within it;
// combinations outside the handled ranges return false. The stereo matrix builds on those side
// gains, while the knob calculation goes the other way, from two gains to a pan position and a
// level. Pan runs from -1 (left) to 1 (right).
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
  // At a hard side cos + sin is 1, so the correction vanishes and g is 1. At the centre the
  // fraction is 1 and g becomes x * sqrt(2): for x = 0.5 that is 0.7071, and times cos(45 degrees)
  // gives 0.5.
  const double g = 1 + (1 - 1 / (std::cos(t) + std::sin(t))) / kSineSpan * (x * kSqrt2 - 1);
  left = std::cos(t) * g;
  right = std::sin(t) * g;
}

void arcsine_law(double x, double p, double& left, double& right) {
  // k scales the angle so that the centre lands on asin(x), whose sine is x. A hard side would
  // reach twice that angle; the cap at a quarter turn keeps it at gain 1 instead of letting the
  // sine fall again.
  const double k = std::asin(x) / 0.7853981633974483;
  left = std::sin(std::min((1 - p) / 2 * kPi * 0.5 * k, kPi / 2));
  right = std::sin(std::min((1 + p) / 2 * kPi * 0.5 * k, kPi / 2));
}

void knee_law(double x, double p, double& left, double& right) {
  // Linear up to f, then a sine arc above it. With p = 0 the arc gives f + (1 - f) * sin(1), which
  // is x. At x = sin(1), f is 0 and the curve equals the arcsine law, so the two join without a
  // step. x must stay below 1, or 1 - f would be zero.
  const double f = (x - kSin1) / (1 - kSin1);
  auto side = [f](double u) {
    return f >= u ? u : f + (1 - f) * std::sin(std::min((u - f) / (1 - f), kPi / 2));
  };
  left = side(1 - p);
  right = side(1 + p);
}

// Near: the side the pan points to (left for p <= 0).
void near_far(double p, double near_gain, double far_gain, double& left, double& right) {
  // The centre counts as left, which makes no difference: the callers pass equal near and far
  // gains when p is 0.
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
    // The near side climbs from x to 1 while the far side falls from x to 0: x = 0.5 and p = -0.5
    // give 0.75 left and 0.25 right.
    near_far(p, (1 - x) * b + x, (1 - b) * x, left, right);
    return true;
  }
  if (mode == 0 || x <= 0.7072067811865476) {
    if (x < 0.4999) return false;
    sine_law(x, p, left, right);
    return true;
  }
  // Only modes 1 and 3 get here. This must come before the upper limits below, which would refuse
  // a centre gain of 1.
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
  // Written as !(x > 0) so that NaN is refused along with zero and negative gains.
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
    // A row counts only for its own family: a gain of 0.5 gives "6.0" in mode 2 and an empty text
    // in the other modes.
    if ((mode == 2) == depth.taken_mode2) result = depth.text;
  }
  return result;
}

bool stereo_pan_matrix(double x, double p, double w, std::uint32_t flags,
                       std::array<double, 4>& gains) {
  const std::uint32_t mode = flags & 3;
  if (x > 1.000001) return false;
  const bool unity = std::fabs(x - 1) < 1e-6;
  if (unity ? (mode == 1 || flags > kHighestFlags) : (flags > kHighestFlags || x <= 0))
    return false;
  double l = 0;
  double r = 0;
  if (!pan_law_gains(x, p, flags, l, r)) return false;
  const double b = std::fabs(p);
  // s is the share of the side panned away from that is folded into the near side, so the signal
  // moves across instead of only fading.
  double s = 0;
  if (mode == 2 || (mode == 3 && unity)) {
    s = b * 0.5;
  } else {
    const double n = p >= 0 ? r : l;
    s = n * b / (b + 1);
  }
  // Width as a mix of the two inputs: 1 keeps them apart, 0 makes both sides the same half sum,
  // and -1 swaps them.
  const double h = (1 + w) / 2;
  const double c = (1 - w) / 2;
  // The order is left to left, left to right, right to left, right to right. Mode 2 with x = 1, p
  // = 1 and w = 1 has l = 0, r = 1 and s = 0.5, giving 0, 0.5, 0, 0.5: both inputs at half on the
  // right.
  if (p >= 0)
    gains = {h * l, c * (r - s) + s * h, c * l, h * (r - s) + s * c};
  else
    gains = {h * (l - s) + s * c, c * r, (l - s) * c + s * h, h * r};
  return true;
}

KnobLevel pan_from_gains(double left, double right) {
  KnobLevel out;
  double angle = 0;
  if (right <= 1e-9) {
    out.knob = -100;
  } else if (left <= 1e-9) {
    out.knob = 100;
    angle = kPi / 2;
  } else {
    const double v = (4 * std::atan2(right, left) / kPi - 1) * 100;
    // Gains that are not numbers give no direction: the knob stays centred.
    std::int64_t knob = std::isfinite(v) ? compat::round_half_even_int(v) : 0;
    // The ends are kept for a silent side, handled above; at 99 neither the sine nor the cosine
    // used as a divisor is zero.
    knob = std::clamp<std::int64_t>(knob, -99, 99);
    out.knob = static_cast<std::int32_t>(knob);
    angle = (out.knob / 100.0 + 1) * kPi / 4;
  }
  if (out.knob == -100) {
    out.level = left / kFaderReferenceGain;
  } else if (out.knob == 100) {
    out.level = right / kFaderReferenceGain;
  } else {
    const double a = left / (std::cos(angle) * kFaderReferenceGain);
    const double c = right / (std::sin(angle) * kFaderReferenceGain);
    // The geometric mean places the level midway in decibels between what the two sides ask for,
    // so the mismatch is the same from either side.
    out.level = std::sqrt(a * c);
    out.mismatch_db = std::fabs(20 * std::log10(a / out.level));
  }
  return out;
}

const std::array<double, 2001>& fader_gain_table() {
  static const std::array<double, 2001> table = [] {
    std::array<double, 2001> t{};
    const double top = 3.981071705534972;  // 10^(12/20): +12 dB at position 1000
    for (std::size_t i = 0; i < t.size(); ++i) {
      // The span is stretched slightly past 1000 so that the last entry comes out at a gain of
      // about 4.
      const double x = static_cast<double>(i) * 1001.0543456633227 / 2000;
      const double u = x / 1000;
      const double u3 = u * u * u;
      const double gain = top / 2 * (u3 + u3 * u3);
      // Nine significant digits, as the table was measured.
      t[i] = std::strtod(compat::format("%.8e", gain).c_str(), nullptr);
    }
    return t;
  }();
  return table;
}

std::int32_t fader_level(double gain) {
  // NaN fails this comparison too and so reads as minus infinity.
  if (!(gain > 1e-7)) return kLevelMinusInf;
  const double v = 200 * std::log10(gain / kFaderReferenceGain);
  if (v > kLevelTop) return kLevelTop;
  if (v < kLevelLowest - 1) return kLevelMinusInf;
  // Rounding comes before the floor test, so a value less than half a step under the lowest level
  // still counts as that level.
  const std::int64_t level = compat::round_half_even_int(v);
  return level < kLevelLowest ? kLevelMinusInf : static_cast<std::int32_t>(level);
}

double gain_to_fader_pos(double gain) {
  constexpr double kTop = 1001.05435;
  const double x = std::isnan(gain) ? 4.0 : std::clamp(gain, 0.0, 4.0);
  const auto& t = fader_gain_table();
  // Finds the last entry not above x. The check that follows keeps the t[i + 1] below inside the
  // table.
  const std::ptrdiff_t i = std::upper_bound(t.begin(), t.end(), x) - t.begin() - 1;
  if (i > 1999) return kTop;
  if (i < 0) return 0;
  const double q = t[i + 1] > t[i] ? (x - t[i]) / (t[i + 1] - t[i]) : 0;
  return (static_cast<double>(i) + q) / 2000 * kTop;
}

std::string level_text(std::int32_t level) {
  if (level == kLevelMinusInf) return "-inf";
  // Levels are in tenths: -65 gives "-6.5 dB" and 0 gives "+0.0 dB".
  return compat::format("%+.1f dB", level / 10.0);
}

std::string signed_text(double value, int decimals) {
  std::string text = compat::format_fixed(value, decimals);
  return text.starts_with('-') ? text : "+" + text;
}

std::string db_text(double gain) {
  if (gain <= 0) return "-inf dB";
  return signed_text(20 * std::log10(gain), 2) + " dB";
}

std::string pan_law_note(const PanLaw& law) {
  const std::string gain = law.gain > 0 ? db_text(law.gain) : "none";
  // The flags are shown as a signed number, so a value with the top bit set prints as negative.
  return gain + " at the center, PANLAWFLAGS " +
         std::to_string(static_cast<std::int32_t>(law.flags));
}

}  // namespace korrin
