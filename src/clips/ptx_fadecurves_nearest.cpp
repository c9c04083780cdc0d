// Module fadecurves: the Pro Tools fade written for a REAPER fade, and which fades are drawn
// as clip gain lines instead.
#include <cmath>
#include <limits>
#include <numbers>

#include "runtime/ptx_compat.h"
#include "clips/ptx_fadecurves.h"
#include "clips/ptx_fadecurves_internal.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mm2ptx {

namespace {

constexpr const char* kShape5Note =
    ": REAPER shape 5 (its S, 3u^2 - 2u^3) is not a curve Pro Tools holds: written as Pro Tools' "
    "S of the nearest bend (within 0.007 of full level; a different curve toward the silent end)";
constexpr const char* kUnmeasuredNote =
    " is a curve that was not measured (or that fitted none of Pro Tools'): written as equal "
    "gain, a straight line: A DIFFERENT CURVE";
constexpr const char* kFittedNote =
    " is a curve Pro Tools does not hold: written as the nearest Pro Tools fade, within ";
constexpr const char* kFittedTail = " dB of REAPER's where REAPER's is above -40 dB: A DIFFERENT CURVE";
// A curve read from table rows that were interpolated, not measured from REAPER's renders: the
// note says so, and that the fit is to the interpolation.
constexpr const char* kInterpolatedOrigin =
    " (not measured: a curve that was not measured, interpolated between the points of REAPER's "
    "curves that were)";
constexpr const char* kInterpolatedTail =
    " dB of that interpolation where it is above -40 dB: A DIFFERENT CURVE";
constexpr const char* kMeasuredOrigin = "REAPER's own curve, from its renders";
constexpr const char* kBlendOrigin = "the blend of its curves at curvature 0 and ";

constexpr int kValue2 = 1365;     // exponent 2
constexpr int kValue4 = 4096;     // exponent 4
constexpr int kValueS5 = 904;     // 904.2326708333335: Pro Tools' S nearest REAPER's shape 5

enum class Family { power, inverse, s_curve };

// The TYPE.VALUE text of a Pro Tools fade of the family and value v (v = 0 is a straight line).
std::string type_value(Family family, int v, bool fade_in) {
  if (family == Family::s_curve) return "1." + std::to_string(v);
  if (v == 0) return "0.0";
  const bool positive = (family == Family::power) == fade_in;
  return std::string("0.") + (positive ? "" : "-") + std::to_string(v);
}

// An exact curve as Pro Tools holds it.
void write_exact(const fadecurves::CurveKind& c, bool fade_in, std::string& slope,
                 std::string& value) {
  slope = "eg";
  const int s = c.s;
  if (c.k == 0) {
    switch (s) {
      case 1: value = type_value(Family::inverse, kValue2, fade_in); return;
      case 5: value = type_value(Family::s_curve, kValueS5, fade_in); return;
      case 6: value = type_value(Family::s_curve, kValue4, fade_in); return;
      case 7: slope = "ep"; value = "0.0"; return;
      default: value = "0.0"; return;
    }
  }
  if (c.k == 1) {
    value = type_value(Family::power, s == 2 ? kValue2 : kValue4, fade_in);
    return;
  }
  value = type_value(Family::inverse, s == 2 ? kValue2 : kValue4, fade_in);
}

double candidate(Family family, double p, double u) {
  switch (family) {
    case Family::power: return std::pow(u, p);
    case Family::inverse: return 1 - std::pow(1 - u, p);
    case Family::s_curve:
      if (u < 0.5) return 0.5 * std::pow(2 * u, p);
      return 1 - 0.5 * std::pow(2 * (1 - u), p);
  }
  return 0;
}

// The largest |20 log10(r/c)| where r > 0.01 and c > 1e-9 (0 when no point qualifies). The
// search stops once it reaches bound: such a candidate cannot replace the best one, which only
// a strictly smaller error does, so the choice is the same as with the whole error.
template <typename F>
double fit_error(const double (&r)[199], F&& curve, double bound) {
  double worst = 0;
  for (int j = 0; j < 199; ++j) {
    if (!(r[j] > 0.01)) continue;
    const double c = curve((j + 1) / 200.0);
    if (!(c > 1e-9)) continue;
    const double e = std::fabs(20 * std::log10(r[j] / c));
    if (e > worst) {
      worst = e;
      if (worst >= bound) return worst;
    }
  }
  return worst;
}

}  // namespace

bool fade_lines_on() { return !sysutil::env_is_zero("FALTRIX_FADELINE"); }

bool needs_fade_line(double shape, double curvature, bool fade_in) {
  const fadecurves::CurveKind c = fadecurves::classify(shape, curvature, fade_in);
  if (!c.whole_shape) return false;
  return c.shape5_s || c.measured || c.blend;
}

bool nearest_pt_fade(double shape, double curvature, const std::string& label, bool fade_in,
                     std::string& slope, std::string& value, std::vector<std::string>& notes) {
  const fadecurves::CurveKind c = fadecurves::classify(shape, curvature, fade_in);
  if (c.whole_shape && c.exact) {
    write_exact(c, fade_in, slope, value);
    if (c.s == 5) notes.push_back(label + kShape5Note);
    return true;
  }
  const std::string named = label + ": REAPER shape " + compat::format_g(shape) +
                            " with curvature " + compat::format_g(curvature);
  if (!c.whole_shape || !(c.measured || c.blend)) {
    slope = "eg";
    value = "0.0";
    notes.push_back(named + kUnmeasuredNote);
    return true;
  }
  double r[199];
  for (int j = 0; j < 199; ++j) r[j] = fade_gain(shape, curvature, fade_in, (j + 1) / 200.0);
  double best = fit_error(
      r, [](double u) { return std::sin(u * std::numbers::pi / 2); },
      std::numeric_limits<double>::infinity());
  bool best_ep = true;
  Family best_family = Family::power;
  int best_v = 0;
  for (int v = 0; v <= 32704; v += 64) {
    const double p = v * 24.0 / 32767 + 1;
    for (const Family f : {Family::power, Family::inverse, Family::s_curve}) {
      const double e = fit_error(r, [&](double u) { return candidate(f, p, u); }, best);
      if (e < best) {
        best = e;
        best_ep = false;
        best_family = f;
        best_v = v;
      }
    }
  }
  if (best_ep) {
    slope = "ep";
    value = "0.0";
  } else {
    slope = "eg";
    value = type_value(best_family, best_v, fade_in);
  }
  const std::string error = compat::format_fixed(best, 1);
  if (c.measured && !fade_curve_measured(shape, curvature, fade_in)) {
    notes.push_back(named + kInterpolatedOrigin + kFittedNote + error + kInterpolatedTail);
    return true;
  }
  const std::string origin = c.measured ? std::string(kMeasuredOrigin)
                                        : std::string(kBlendOrigin) + (c.h > 0 ? "1" : "-1");
  notes.push_back(named + " (measured: " + origin + ")" + kFittedNote + error + kFittedTail);
  return true;
}

}  // namespace korrin::mm2ptx
