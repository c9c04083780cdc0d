// Module revrpp (pan laws and level matching).
#include "write/ptx_revrpp_pan.h"

#include <algorithm>
#include <cmath>

#include "write/ptx_revutil_levels.h"

namespace korrin::revrpp {

namespace {

constexpr double kZero = 1e-12;          // levels and gains at or below count as zero
// Tested only when a segment needs another halving; segments that already fit are still appended.
constexpr std::size_t kPointBudget = 200000;
// 16 halvings cut one segment into at most 65536 pieces.
constexpr int kMaxDepth = 16;

// a / b, or 0 when b counts as zero (no level can be matched through a silent side).
double ratio(double a, double b) { return std::fabs(b) > kZero ? a / b : 0.0; }

// The PanPoint of a track pan position for a send at x.
bool pan_point(double time, double position, double x, PanPoint& point) {
  // The side gains that the track pan yields under the declared law serve as the levels.
  // pan_from_levels then finds the pan and gain that bring them to the session law at x.
  const revutil::PanSettings& ps = revutil::pan_settings();
  double l = 0, r = 0;
  if (!revutil::pan_gains(ps.center_gain, ps.law_type, position, l, r)) return false;
  point.time = time;
  point.position = position;
  return pan_from_levels(l, r, x, point.pan, point.gain);
}

}  // namespace

void pt_pan_law(double position, double& left, double& right) {
  const revutil::PanSettings& ps = revutil::pan_settings();
  const double d = ps.depth_db, a = ps.center_gain;
  // The depths are compared exactly, so a value only close to -6, -4.5 or -2.5 falls through to
  // the constant power case.
  if (d == -6) {
    if (position < -1) {
      left = 1, right = 0;
    } else if (position > 1) {
      left = 0, right = 1;
    } else {
      // The louder side rises from the centre gain to 1 while the quieter one falls to 0. With a =
      // 0.5 and position -0.5, left is 0.5 * 0.5 + 0.5 = 0.75 and right is 0.5 * 0.5 = 0.25.
      const double m = std::fabs(position);
      const double quiet = a * (1 - m), loud = (1 - a) * m + a;
      left = position <= 0 ? loud : quiet;
      right = position <= 0 ? quiet : loud;
    }
    return;
  }
  if (d == -4.5 || d == -2.5) {
    // This k makes the curve pass through 0, the centre gain and 1. With a = 0.6, k is 1.4 and the
    // centre gives (1.4 - 0.4 * 0.5) * 0.5 = 0.6.
    const double k = 4 * a - 1;
    const double l = (1 - position) / 2, r = (1 + position) / 2;
    left = (k - (k - 1) * l) * l;
    right = (k - (k - 1) * r) * r;
    return;
  }
  left = right = 0;
  revutil::pan_gains(a, 0, position, left, right);
}

bool pan_from_levels(double a, double b, double c, double& pan, double& gain) {
  const int law = revutil::pan_settings().law_type;
  double l = 0, r = 0;
  pt_pan_law(c, l, r);
  const bool l_on = l > kZero, r_on = r > kZero;
  const bool a_on = a > kZero, b_on = b > kZero;
  double f = 0, g = 0;
  if (l_on) {
    if (!a_on) return false;
    // f and g are the gains each side still needs. Levels 1 and 0.5 with a target of 0.5 on both
    // sides give f = 0.5 and g = 1.
    f = l / a;
    if (r_on) {
      if (!b_on) return false;
      g = r / b;
    }
  } else if (r_on) {
    // Only the right side is fed, so the left level may be anything, and the gain has to be
    // measured on the right.
    if (!b_on) return false;
    pan = revutil::pan_from_gains(0, r / b, law);
    double lr = 0, rr = 0;
    revutil::pan_gains(1, law, pan, lr, rr);
    gain = ratio(r, b * rr);
    return true;
  }
  pan = revutil::pan_from_gains(f, g, law);
  double lr = 0, rr = 0;
  revutil::pan_gains(1, law, pan, lr, rr);
  // The pan only settles the ratio of the sides; the gain makes up the rest. It is taken from the
  // louder side to keep away from a divisor near zero.
  gain = l >= r ? ratio(l, a * lr) : ratio(r, b * rr);
  return true;
}

// Corresponds to pan_from_levels with both incoming levels at 1.
void pan_gain_scale(double x, double& pan, double& gain) {
  const int law = revutil::pan_settings().law_type;
  double l = 0, r = 0;
  pt_pan_law(x, l, r);
  pan = revutil::pan_from_gains(l, r, law);
  double lr = 0, rr = 0;
  revutil::pan_gains(1, law, pan, lr, rr);
  gain = l >= r ? ratio(l, lr) : ratio(r, rr);
}

double pan_law_error_db(double a, double b, double p, double g, double x) {
  const int law = revutil::pan_settings().law_type;
  double l = 0, r = 0;
  pt_pan_law(x, l, r);
  double lr = 0, rr = 0;
  revutil::pan_gains(1, law, p, lr, rr);
  const double floor = std::max(l, r) / 1000;
  double worst = 0;
  // The 1e-15 limit keeps log10 away from zero, so a side that is missing altogether reports a
  // huge but finite error.
  if (l > floor) worst = std::max(worst, std::fabs(20 * std::log10(std::max(lr * a * g, 1e-15) / l)));
  if (r > floor) worst = std::max(worst, std::fabs(20 * std::log10(std::max(g * b * rr, 1e-15) / r)));
  return worst;
}

bool refine_pan_segment(const PanPoint& p, const PanPoint& q, double x, int depth,
                        std::vector<PanPoint>& out, double& worst_error) {
  const revutil::PanSettings& ps = revutil::pan_settings();
  double e = 0;
  // Compares the straight line between P and Q, in pan and in gain, with the exact law at three
  // inner positions.
  for (double f : {0.25, 0.5, 0.75}) {
    const double position = p.position + (q.position - p.position) * f;
    const double pan = p.pan + (q.pan - p.pan) * f;
    const double gain = p.gain + (q.gain - p.gain) * f;
    double l = 0, r = 0;
    if (!revutil::pan_gains(ps.center_gain, ps.law_type, position, l, r)) return false;
    e = std::max(e, pan_law_error_db(l, r, pan, gain, x));
  }
  if (e <= 0.005) {
    worst_error = std::max(worst_error, e);
    // Only Q is appended, because P must already be the last point in `out`.
    out.push_back(q);
    return true;
  }
  // Ramps shorter than two samples are accepted whatever their error, which ends the halving on
  // steep moves.
  if (q.time - p.time < 2.0 / revutil::session_rate(revutil::time_base())) {
    out.push_back(q);
    return true;
  }
  if (depth >= kMaxDepth || out.size() > kPointBudget) return false;
  PanPoint m;
  // The midpoint is computed from the law rather than averaged from P and Q; this is what makes
  // the error shrink.
  if (!pan_point((p.time + q.time) / 2, (p.position + q.position) / 2, x, m)) return false;
  // The earlier half goes first to keep the points in time order. After a failure `out` holds a
  // partial list that the caller must drop.
  return refine_pan_segment(p, m, x, depth + 1, out, worst_error) &&
         refine_pan_segment(m, q, x, depth + 1, out, worst_error);
}

bool pan_lane_to_gains(const ptxread::AutoLane& lane, double x, ReceiveRec& receive,
                       double& worst_error) {
  worst_error = 0;
  const revutil::PositionClock clock(revutil::time_base());
  std::vector<PanPoint> in;
  in.reserve(lane.points.size() + 1);
  auto add = [&](double time, double value) {
    PanPoint point;
    if (!pan_point(time, std::clamp(value / 100, -1.0, 1.0), x, point)) return false;
    in.push_back(point);
    return true;
  };
  // The initial value becomes a point at time 0, so `in` is not empty when in[0] is read below.
  if (!add(0, lane.initial)) return false;
  for (const ptxread::AutoPoint& p : lane.points) {
    if (!add(clock.seconds(p.position, lane.ticks != 0), p.value)) return false;
  }
  std::vector<PanPoint> out{in[0]};
  for (std::size_t k = 1; k < in.size(); ++k) {
    const PanPoint& prev = in[k - 1];
    const PanPoint& point = in[k];
    // A held position or a jump at one time has no ramp to divide.
    if (point.position == prev.position || !(point.time > prev.time)) {
      out.push_back(point);
    } else if (!refine_pan_segment(prev, point, x, 0, out, worst_error)) {
      return false;
    }
  }
  // The receive is touched only after all segments have succeeded, so its earlier points survive a
  // failure.
  receive.pan_points.clear();
  receive.gain_points.clear();
  for (std::size_t k = 0; k < out.size(); ++k) {
    const PanPoint& point = out[k];
    const bool taken = k == 0 || k + 1 == out.size() || point.time != out[k - 1].time ||
                       point.pan != out[k - 1].pan || point.gain != out[k - 1].gain;
    if (!taken) continue;
    // The receive's pan runs with the opposite sign. Zero is handled apart to avoid storing a
    // negative zero.
    receive.pan_points.emplace_back(point.time, point.pan == 0 ? 0.0 : -point.pan);
    receive.gain_points.emplace_back(point.time, point.gain);
  }
  return true;
}

}  // namespace korrin::revrpp
