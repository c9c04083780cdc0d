// Module mmenv: the breakpoint curve, the envelope functions and their memos, the samplings
// into breakpoints, and the track envelope list.
#include "mix/ptx_mmenv.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "project/ptx_mmtext_core.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {

constexpr double kFaderTop = 1001.05435;  // the fader position of a gain of 4.0

// The gain at a fader position, through the fader table.
double fader_pos_to_gain(double c) {
  if (!(c < kFaderTop)) return 4.0;  // also NaN
  if (c <= 0) return 0.0;
  const auto& g = fader_gain_table();
  const double u = c / kFaderTop * 2000;
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(u), 1999);
  return g[k] + (g[k + 1] - g[k]) * (u - static_cast<double>(k));
}

// The index of the first point from 1 on whose time is above x, or n.
std::size_t segment_of(const Curve& c, double x) {
  const std::size_t n = c.points.size();
  if (c.indexed && c.index_usable) {
    if (std::isnan(x)) return n;
    const auto it = std::upper_bound(c.time_index.begin(), c.time_index.end(), x);
    return it == c.time_index.end() ? n : static_cast<std::size_t>(it - c.time_index.begin()) + 1;
  }
  for (std::size_t k = 1; k < n; ++k)
    if (c.points[k].time > x) return k;
  return n;
}

}  // namespace

Curve make_curve(std::vector<EnvPoint> points, bool indexed) {
  Curve c;
  c.points = std::move(points);
  c.indexed = indexed;
  if (!indexed) return c;
  const std::size_t n = c.points.size();
  if (n == 0) {
    c.index_usable = c.all_finite = true;
    return c;
  }
  if (n >= 2) {
    double m = c.points[1].time;
    c.time_index.reserve(n - 1);
    for (std::size_t i = 1; i < n; ++i) {
      if (c.points[i].time > m) m = c.points[i].time;  // a NaN time never raises it
      c.time_index.push_back(m);
    }
  }
  c.index_usable = std::none_of(c.points.begin(), c.points.end(),
                                [](const EnvPoint& p) { return std::isnan(p.time); });
  if (!c.index_usable) c.time_index.clear();
  c.all_finite = c.index_usable &&
                 std::all_of(c.points.begin(), c.points.end(), [](const EnvPoint& p) {
                   return std::isfinite(p.time) && std::isfinite(p.value);
                 });
  return c;
}

double Curve::value_at(double x, bool fader_scaling) const {
  if (points.empty()) return 1.0;
  if (x <= points[0].time) return points[0].value;
  const std::size_t i = segment_of(*this, x);
  if (i >= points.size()) return points.back().value;
  const EnvPoint& p = points[i - 1];
  const EnvPoint& q = points[i];
  if (p.shape == 1 || p.time >= q.time) return p.value;
  const double t = (x - p.time) / (q.time - p.time);
  if (!fader_scaling) return p.value + (q.value - p.value) * t;
  const double a = gain_to_fader_pos(p.value);
  const double b = gain_to_fader_pos(q.value);
  return fader_pos_to_gain(a + (b - a) * t);
}

std::vector<EnvPoint> sorted_points(const std::vector<EnvPoint>& points) {
  std::vector<EnvPoint> out = points;
  std::stable_sort(out.begin(), out.end(),
                   [](const EnvPoint& a, const EnvPoint& b) { return a.time < b.time; });
  return out;
}

int count_curved_points(const std::vector<EnvPoint>& points) {
  return static_cast<int>(std::count_if(points.begin(), points.end(), [](const EnvPoint& p) {
    return p.shape != 0 && p.shape != 1;
  }));
}

std::vector<double> point_times(const std::vector<EnvPoint>& points) {
  std::vector<double> out;
  out.reserve(points.size());
  for (const EnvPoint& p : points) out.push_back(p.time);
  return out;
}

std::int32_t level_of_gain(double gain) {
  if (!(gain > 1e-7)) return kLevelMinusInf;
  // An infinite product (an envelope that overflows with its fader) is above the top.
  if (!(gain <= std::numeric_limits<double>::max())) return kLevelTop;
  const std::int64_t y = compat::round_half_even_int(200 * std::log10(gain));
  if (y < kLevelLowest) return kLevelMinusInf;
  if (y > kLevelTop) return kLevelTop;
  return static_cast<std::int32_t>(y);
}

// ---------------------------------------------------------------------------------------------

namespace mmenv {

namespace {

// -1..+1, NaN and beyond +1 at +1.
double clamp_place(double v) {
  if (v < 1 && v > -1) return v;
  if (v <= -1) return -1;
  return 1;
}

// A dual pan side stands at minus its envelope; NaN at +1.
double mirror_place(double v) {
  if (v <= -1 || std::isnan(v)) return 1;
  if (v >= 1) return -1;
  return -v;
}

// The value the six-decimal text of a place reads back as.
double key_value(std::int64_t key) { return static_cast<double>(key) / 1e6; }

// The side gains of a place under a law with a measured rule; 0 and 0 where there is none.
void place_gains(const PanLaw& law, double p, double& l, double& r) {
  if (!pan_law_gains_checked(law.gain, p, law.flags, l, r)) l = r = 0;
}

PlaceValue place_value(const PanLaw& law, bool pan_only, double p) {
  PlaceValue v;
  if (pan_only) {
    v.pan = static_cast<std::int32_t>(compat::round_half_even_int(100 * p));
    v.gain = 1.0;
    return v;
  }
  double l = 0, r = 0;
  place_gains(law, p, l, r);
  v.pan = pan_from_gains(l, r).knob;
  v.gain = compat::hypot(l, r) / kFaderReferenceGain;
  return v;
}

double side_place(const DualPlaceData& d, int side, double x) {
  const std::vector<EnvPoint>* pts = d.points[side];
  if (pts == nullptr || pts->empty()) return side == 0 ? -1.0 : 1.0;
  return mirror_place(d.curves[side]->value_at(x, false));
}

double side_place(const DualBuild& d, int side, double x) {
  const std::vector<EnvPoint>* pts = d.points[side];
  if (pts == nullptr || pts->empty()) return side == 0 ? -1.0 : 1.0;
  return mirror_place(d.curves[side]->value_at(x, false));
}

std::int32_t as_int(double v) { return static_cast<std::int32_t>(v); }

}  // namespace

// The place rounded to six decimals, as its "%.6f" text reads, as an integer of millionths
// ("-0.000000" and "0.000000" are one key). Places are within -1..+1.
std::int64_t place_key(double v) {
  const double q = v * 1e6;
  const double r = std::nearbyint(q);
  // The product is within 1.2e-10 of the exact one (|q| < 2^20), so short of 1e-7 from a tie
  // the nearest integer is the text's. (A walk that halves towards a change of key comes that
  // close to the tie, so the band is kept narrow.)
  if (std::fabs(q - r) < 0.4999999) return static_cast<std::int64_t>(r);
  // Close to a tie: the exact decimal expansion decides, as the text would.
  double back = 0;
  compat::parse_float(compat::format_fixed6(v), back);
  return static_cast<std::int64_t>(std::nearbyint(back * 1e6));
}

namespace {

// The keys of the places the functions read at x, as their value computations find them.
std::int64_t pan_place_key(const PanPlaceData& data, double x) {
  return place_key(clamp_place(data.base_pan - data.curve->value_at(x, false)));
}

PairKey dual_pair_key(const DualPlaceData& data, double x) {
  return {place_key(side_place(data, 0, x)), place_key(side_place(data, 1, x))};
}

PairKey st_pan_key(const StPan& s, double x) {
  double p = s.base_pan;
  if (s.pan_points != nullptr && !s.pan_points->empty()) p -= s.pan_curve->value_at(x, false);
  double w = s.base_width;
  if (s.width_points != nullptr && !s.width_points->empty())
    w *= s.width_curve->value_at(x, false);
  return {place_key(clamp_place(p)), place_key(clamp_place(w))};
}

}  // namespace

PlaceValue pan_place_at(PanPlaceData& data, double x) {
  const double p = clamp_place(data.base_pan - data.curve->value_at(x, false));
  const std::int64_t key = place_key(p);
  if (const PlaceValue* hit = data.memo.find(key)) return *hit;
  const PlaceValue v = place_value(*data.law, data.pan_only, p);
  data.memo.emplace(key, v);
  return v;
}

PlaceValue dual_place_at(DualPlaceData& data, int side, double x) {
  const double p = side_place(data, side, x);
  const std::int64_t key = place_key(p);
  if (const PlaceValue* hit = data.memo.find(key)) return *hit;
  const PlaceValue v = place_value(*data.law, data.pan_only, p);
  data.memo.emplace(key, v);
  return v;
}

PlaceValue dual_place_pair_at(DualPlaceData& data, double x) {
  const PairKey key{place_key(side_place(data, 0, x)), place_key(side_place(data, 1, x))};
  if (const PlaceValue* hit = data.pair_memo.find(key)) return *hit;
  const auto& k = data.knob_gains;
  double left = 0, right = 0;
  for (const std::int64_t side_key : {key.first, key.second}) {
    double l = 0, r = 0;
    place_gains(*data.law, key_value(side_key), l, r);
    left += l * k[0] + r * k[2];
    right += l * k[1] + r * k[3];
  }
  PlaceValue v;
  v.pan = pan_from_gains(left, right).knob;
  v.gain = compat::hypot(left, right) / kFaderReferenceGain;
  data.pair_memo.emplace(key, v);
  return v;
}

std::array<double, 4> st_pan_at(StPan& s, double x) {
  double p = s.base_pan;
  if (s.pan_points != nullptr && !s.pan_points->empty()) p -= s.pan_curve->value_at(x, false);
  p = clamp_place(p);
  double w = s.base_width;
  if (s.width_points != nullptr && !s.width_points->empty())
    w *= s.width_curve->value_at(x, false);
  w = clamp_place(w);
  const PairKey key{place_key(p), place_key(w)};
  if (const std::array<double, 4>* hit = s.memo.find(key)) return *hit;
  std::array<double, 4> g{};
  if (!stereo_pan_matrix(s.law->gain, p, w, s.law->flags, g)) g = {0, 0, 0, 0};
  const KnobLevel a = pan_from_gains(g[0] / s.gain_divisor, g[1] / s.gain_divisor);
  const KnobLevel b = pan_from_gains(g[2] / s.gain_divisor, g[3] / s.gain_divisor);
  const std::array<double, 4> v{static_cast<double>(a.knob), static_cast<double>(b.knob), a.level,
                                b.level};
  s.memo.emplace(key, v);
  return v;
}

std::array<double, 4> dual_build_at(DualBuild& d, double x) {
  const PairKey key{place_key(side_place(d, 0, x)), place_key(side_place(d, 1, x))};
  if (const std::array<double, 4>* hit = d.memo.find(key)) return *hit;
  const auto& k = d.knob_gains;
  std::array<double, 4> v{};
  int side = 0;
  for (const std::int64_t side_key : {key.first, key.second}) {
    double l = 0, r = 0;
    place_gains(*d.law, key_value(side_key), l, r);
    const KnobLevel kl = pan_from_gains(l * k[0] + r * k[2], l * k[1] + r * k[3]);
    v[side] = kl.knob;
    v[side + 2] = kl.level;
    ++side;
  }
  d.memo.emplace(key, v);
  return v;
}

double geo_mean(StPan& pan, double x) {
  const std::array<double, 4> v = st_pan_at(pan, x);
  return std::sqrt(v[2] * v[3]);
}

double factor_at(const LevelFactor& f, double x) {
  switch (f.kind) {
    case 1:
      return pan_place_at(*f.place, x).gain / f.divisor;
    case 2:
      return std::sqrt(dual_place_at(*f.dual, 0, x).gain * dual_place_at(*f.dual, 1, x).gain) /
             f.divisor;
    case 3:
      return dual_place_pair_at(*f.dual, x).gain / f.divisor;
    case 4:
      return f.callback(*f.user, x) / f.divisor;
    default:
      return 1.0;
  }
}

bool factor_key(const LevelFactor& f, double x, PairKey& key) {
  switch (f.kind) {
    case 1:
      key = {pan_place_key(*f.place, x), 0};
      return true;
    case 2:
    case 3:
      key = dual_pair_key(*f.dual, x);
      return true;
    case 4:
      if (f.callback != &geo_mean) return false;
      key = st_pan_key(*f.user, x);
      return true;
    default:
      return false;
  }
}

bool factor_keyed_along(const LevelFactor& f, const Curve* c) {
  switch (f.kind) {
    case 1:
      return c == f.place->curve;
    case 2:
    case 3:
      return c == f.dual->curves[0] || c == f.dual->curves[1];
    case 4:
      return f.callback == &geo_mean && (c == f.user->pan_curve || c == f.user->width_curve);
    default:
      return false;
  }
}

std::int32_t VolFn::value_at(double x) {
  return level_of_gain(scale_ * curve_->value_at(x, fader_scaling_));
}

std::int32_t VolFn2::value_at(double x) {
  return level_of_gain(scale_ * a_->value_at(x, fader_a_) * b_->value_at(x, fader_b_));
}

std::int32_t VolKFn::value_at(double x) {
  double g = scale_ * curve_->value_at(x, fader_scaling_);
  if (factor_ != nullptr && factor_->kind >= 1 && factor_->kind <= 4) g *= factor_at(*factor_, x);
  return level_of_gain(g);
}

bool VolKFn::key_at(double x, PairKey& key) {
  return factor_ != nullptr && factor_key(*factor_, x, key);
}

bool VolKFn::keyed_along(const Curve* c) const {
  return factor_ != nullptr && factor_keyed_along(*factor_, c);
}

std::int32_t PanPlace::value_at(double x) { return pan_place_at(*data_, x).pan; }

bool PanPlace::key_at(double x, PairKey& key) {
  key = {pan_place_key(*data_, x), 0};
  return true;
}

bool DualPlace::key_at(double x, PairKey& key) {
  if (knob_ < 0) {
    key = dual_pair_key(*data_, x);
  } else {
    key = {place_key(side_place(*data_, knob_, x)), 0};
  }
  return true;
}

bool DualPlace::keyed_along(const Curve* c) const {
  if (knob_ < 0) return c == data_->curves[0] || c == data_->curves[1];
  return c == data_->curves[static_cast<std::size_t>(knob_ & 1)];
}

std::int32_t DualPlace::value_at(double x) {
  if (knob_ < 0) return dual_place_pair_at(*data_, x).pan;
  return dual_place_at(*data_, knob_, x).pan;
}

std::int32_t StPan::value_at(double x) {
  const std::array<double, 4> v = st_pan_at(*this, x);
  if (output < 2) return as_int(v[output & 1]);
  return fader_level(v[output & 3] / level_divisor);
}

bool StPan::key_at(double x, PairKey& key) {
  key = st_pan_key(*this, x);
  return true;
}

bool DualBuild::key_at(double x, PairKey& key) {
  key = {place_key(side_place(*this, 0, x)), place_key(side_place(*this, 1, x))};
  return true;
}

std::int32_t DualBuild::value_at(double x) {
  const std::array<double, 4> v = dual_build_at(*this, x);
  if (output < 2) return as_int(v[output & 1]);
  return fader_level(v[output & 3] / level_divisor);
}

}  // namespace mmenv

// ---------------------------------------------------------------------------------------------

namespace {

constexpr const char* kFewFields = "an envelope point of fewer than two fields";
constexpr const char* kNotNumber = "an envelope point is not a number";

bool finite_field(const std::string& text, double& out) {
  return compat::parse_float(text, out) && std::isfinite(out);
}

std::int32_t truncated(double v) {
  return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// One PT line as a point (a point without a shape field takes the default): null when it
// reads, else why not (kFewFields or kNotNumber).
const char* point_of(const std::vector<std::string>& line, std::int32_t default_shape,
                     EnvPoint& p) {
  if (line.size() < 3) return kFewFields;
  p.shape = default_shape;
  double shape = 0;
  if (!finite_field(line[1], p.time) || !finite_field(line[2], p.value) ||
      (line.size() >= 4 && !finite_field(line[3], shape)))
    return kNotNumber;
  if (line.size() >= 4) p.shape = truncated(shape);
  return nullptr;
}

// The sample of a time at the rate, rounded half to even.
std::int64_t sample_of(double t, double rate) { return compat::round_half_even_int(t * rate); }

// Each time's sample and the one before it (not below 0), rising and unique; without
// negatives when asked. The grid is never negative, so these are all a sampling drops.
std::vector<std::int64_t> point_samples(const std::vector<double>& times, double rate,
                                        bool drop_negatives) {
  std::vector<std::int64_t> out;
  out.reserve(2 * times.size());
  for (const double t : times) {
    const std::int64_t m = sample_of(t, rate);
    out.push_back(std::max<std::int64_t>(m - 1, 0));
    out.push_back(m);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (drop_negatives) out.erase(out.begin(), std::lower_bound(out.begin(), out.end(), 0));
  return out;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The stretch of a curve that x lies in, numbered rising with x: -1 at or before the first
// point, else the segment index (n after the last point). Sets constant when the curve's value
// cannot change within the stretch.
std::int64_t stretch_of(const Curve& c, double x, bool& constant) {
  const std::size_t n = c.points.size();
  constant = true;
  if (n == 0 || x <= c.points[0].time) return -1;
  const std::size_t i = segment_of(c, x);
  if (i < n) {
    const EnvPoint& p = c.points[i - 1];
    const EnvPoint& q = c.points[i];
    constant = p.shape == 1 || !(p.time < q.time) || p.value == q.value;
  }
  return static_cast<std::int64_t>(i);
}

// The last index e in [i, bound] whose position lies in the same constant stretch of the
// curve as position i; i when the stretch is not constant.
std::size_t stretch_end(const Curve& c, const std::vector<std::int64_t>& positions,
                        std::size_t i, std::size_t bound, double rate) {
  bool constant = false;
  const std::int64_t s = stretch_of(c, static_cast<double>(positions[i]) / rate, constant);
  if (!constant) return i;
  std::size_t lo = i, hi = bound;  // positions[lo] is in the stretch
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo + 1) / 2;
    bool unused = false;
    if (stretch_of(c, static_cast<double>(positions[mid]) / rate, unused) == s) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

}  // namespace

bool read_points(const RppSection& section, std::int32_t default_shape,
                 std::vector<EnvPoint>& out, std::string& error) {
  out.clear();
  for (const std::vector<std::string>& line : section.lines) {
    if (line.empty() || line[0] != "PT") continue;
    EnvPoint p;
    if (const char* why = point_of(line, default_shape, p)) {
      error = why;
      return false;
    }
    out.push_back(p);
  }
  return true;
}

std::vector<std::int64_t> sample_times(std::int64_t start, std::int64_t end, std::int64_t step,
                                       const std::vector<double>& times, double rate,
                                       bool drop_negatives) {
  std::vector<std::int64_t> out;
  std::int64_t g = floor_div(start, step) * step;
  if (g < 0) g = 0;
  if (g < end + step) {
    out.reserve(static_cast<std::size_t>((end - g) / step + 2) + 2 * times.size());
    for (;; g += step) {
      out.push_back(g);
      if (g >= end) break;
    }
  }
  const std::vector<std::int64_t> own = point_samples(times, rate, drop_negatives);
  out.insert(out.end(), own.begin(), own.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

namespace {

// The walk of a sampling: the previous value and position, and the breakpoints so far.
struct Walk {
  mmenv::Fn& fn;
  double rate;
  BreakpointList& out;
  std::int32_t a = 0;
  std::int64_t d = 0;
  bool have_previous = false;

  // Without initial, the value at the session start is not evaluated (a visit of the grid).
  Walk(mmenv::Fn& f, double r, BreakpointList& o, bool initial = true) : fn(f), rate(r), out(o) {
    out.breakpoints.clear();
    if (initial) out.initial = fn.value_at(0.0);
    a = out.initial;
  }
  std::int32_t value(std::int64_t f) { return fn.value_at(static_cast<double>(f) / rate); }
  // The value g at position f, after every earlier position.
  void step(std::int64_t f, std::int32_t g) {
    if (g != a) {
      // The old value holds up to the previous sample, so the lane ramps across one step only.
      if (have_previous && (out.breakpoints.empty() || out.breakpoints.back().position < d))
        out.breakpoints.push_back({d, a});
      if (f != 0) {
        out.breakpoints.push_back({f, g});
      } else {
        out.initial = g;
      }
    }
    a = g;
    d = f;
    have_previous = true;
  }
};

}  // namespace

void sample_fn(mmenv::Fn& fn, const std::vector<std::int64_t>& positions, double rate,
               const std::vector<const Curve*>* curves, BreakpointList& out) {
  Walk walk(fn, rate, out);
  const std::size_t n = positions.size();
  for (std::size_t i = 0; i < n; ++i) {
    walk.step(positions[i], walk.value(positions[i]));
    if (curves == nullptr) continue;
    if (curves->empty()) break;  // a function of no curve is constant
    std::size_t bound = n - 1;
    bool usable = true;
    for (const Curve* c : *curves) {
      if (!c->all_finite) {
        usable = false;
        break;
      }
      bound = stretch_end(*c, positions, i, bound, rate);
      if (bound == i) break;
    }
    if (usable && bound > i) {
      i = bound;
      walk.d = positions[bound];
    }
  }
}

namespace {

// How the curves move over a run from x_lo to x_hi: false when the run crosses a point of one
// of them (it is then walked in halves); else how many move, how many of those the function's
// key does not follow, and the last of these.
struct RunMotion {
  int moving = 0;
  int unkeyed = 0;
  const Curve* last_unkeyed = nullptr;
};

bool run_motion(const std::vector<const Curve*>& curves, const mmenv::Fn& fn, double x_lo,
                double x_hi, RunMotion& m) {
  for (const Curve* c : curves) {
    bool constant_lo = false, constant_hi = false;
    if (stretch_of(*c, x_lo, constant_lo) != stretch_of(*c, x_hi, constant_hi)) return false;
    if (!constant_lo) {
      ++m.moving;
      if (!fn.keyed_along(c)) {
        m.last_unkeyed = c;
        ++m.unkeyed;
      }
    }
  }
  return true;
}

// The last index up to hi of the run of key from index k, x_of giving each index's time (the
// keys move one way along the run, so a key once left does not come back). The run is first
// looked for where the last one ended (runs of a steady motion are of about one length), then
// by galloping and halving; last_run is the length of the last run found.
template <typename XOf>
std::int64_t run_of_key(mmenv::Fn& fn, const XOf& x_of, std::int64_t k, const mmenv::PairKey& key,
                        std::int64_t hi, std::int64_t& last_run) {
  std::int64_t good = k, bad = hi + 1;
  mmenv::PairKey probe{};
  auto same = [&](std::int64_t i) {
    fn.key_at(x_of(i), probe);
    return probe == key;
  };
  const std::int64_t guess = std::min(hi, k + std::max<std::int64_t>(last_run, 1) - 1);
  if (guess > k) {
    if (same(guess)) {
      good = guess;
    } else {
      bad = guess;
    }
  }
  if (bad == hi + 1) {
    for (std::int64_t d = 1; good < hi; d *= 2) {
      const std::int64_t i = d >= hi - good ? hi : good + d;
      if (!same(i)) {
        bad = i;
        break;
      }
      good = i;
    }
  }
  while (bad - good > 1) {
    const std::int64_t mid = good + (bad - good) / 2;
    (same(mid) ? good : bad) = mid;
  }
  last_run = good - k + 1;
  return good;
}

// Grid positions first, first + step, ... (count of them) walked for sample_grid.
class GridRun {
 public:
  GridRun(Walk& walk, const std::vector<const Curve*>& curves, std::int64_t first,
          std::int64_t step)
      : walk_(walk), curves_(curves), first_(first), step_(step) {}

  // Positions lo..hi of the run (indices), lo <= hi, in rising order.
  void walk(std::int64_t lo, std::int64_t hi) {
    RunMotion m;
    if (!run_motion(curves_, walk_.fn, x(lo), x(hi), m)) {
      // The run crosses a point of a curve: walk each half on its own.
      const std::int64_t mid = lo + (hi - lo) / 2;
      walk(lo, mid);
      walk(mid + 1, hi);
      return;
    }
    const int moving_count = m.moving, unkeyed_count = m.unkeyed;
    const Curve* moving = m.last_unkeyed;
    mmenv::PairKey key{};
    const bool keyed = moving_count > unkeyed_count && walk_.fn.key_at(x(lo), key);
    const std::int32_t v_lo = walk_.value(at(lo));
    walk_.step(at(lo), v_lo);
    if (lo == hi) return;
    if (moving_count == 0) {
      walk_.step(at(hi), v_lo);  // every curve holds still: so does the value
      return;
    }
    if (keyed) {
      // The runs of one key, each from its first position, which alone can fill the memo.
      std::int64_t k = lo;
      std::int32_t v = v_lo;
      for (;;) {
        const std::int64_t e = key_run_end(k, key, hi);
        rest(k, v, e, unkeyed_count, moving);
        if (e == hi) return;
        k = e + 1;
        walk_.fn.key_at(x(k), key);
        v = walk_.value(at(k));
        walk_.step(at(k), v);
      }
    }
    rest(lo, v_lo, hi, moving_count, moving);
  }

 private:
  std::int64_t at(std::int64_t k) const { return first_ + k * step_; }
  double x(std::int64_t k) const { return static_cast<double>(at(k)) / walk_.rate; }

  // Positions lo+1..hi after lo (value v_lo, walked), along which count curves move, the last
  // of them c.
  void rest(std::int64_t lo, std::int32_t v_lo, std::int64_t hi, int count, const Curve* c) {
    if (lo == hi) return;
    if (count == 0) {
      walk_.step(at(hi), v_lo);
      return;
    }
    if (count == 1 && walk_.fn.monotone_along(c)) {
      const std::int32_t v_hi = walk_.value(at(hi));
      changes(lo, v_lo, hi, v_hi);
      walk_.step(at(hi), v_hi);
      return;
    }
    for (std::int64_t k = lo + 1; k <= hi; ++k) walk_.step(at(k), walk_.value(at(k)));
  }

  std::int64_t key_run_end(std::int64_t k, const mmenv::PairKey& key, std::int64_t hi) {
    return run_of_key(walk_.fn, [this](std::int64_t i) { return x(i); }, k, key, hi, last_run_);
  }

  // The changes of a monotone value strictly after lo up to hi, whose values are known.
  void changes(std::int64_t lo, std::int32_t v_lo, std::int64_t hi, std::int32_t v_hi) {
    if (v_lo == v_hi) return;
    if (hi == lo + 1) {
      walk_.step(at(lo), v_lo);
      walk_.step(at(hi), v_hi);
      return;
    }
    const std::int64_t mid = lo + (hi - lo) / 2;
    const std::int32_t v_mid = walk_.value(at(mid));
    changes(lo, v_lo, mid, v_mid);
    changes(mid, v_mid, hi, v_hi);
  }

  Walk& walk_;
  const std::vector<const Curve*>& curves_;
  std::int64_t first_;
  std::int64_t step_;
  std::int64_t last_run_ = 1;  // the length of the last run of one key
};

}  // namespace

namespace {

void grid_walk(Walk& walk, std::int64_t start, std::int64_t end, std::int64_t step,
               const std::vector<double>& times, double rate, bool drop_negatives,
               const std::vector<const Curve*>& curves) {
  const std::vector<std::int64_t> own = point_samples(times, rate, drop_negatives);

  // The grid: g, g + step, ... up to the first at or past end, as indices 0..last. (Its last
  // position must stay a 64-bit number.)
  end = std::min(end, std::numeric_limits<std::int64_t>::max() - step);
  std::int64_t g = floor_div(start, step) * step;
  if (g < 0) g = 0;
  std::int64_t last = -1;
  if (g < end || g - end < step) last = g < end ? (end - g - 1) / step + 1 : 0;

  if (own.empty() && last < 0) return;
  if (curves.empty()) {
    // A function of no curve is constant: its first position is its only one.
    const std::int64_t p = last < 0 ? own.front() : own.empty() ? g : std::min(g, own.front());
    walk.step(p, walk.value(p));
    return;
  }
  const bool finite = std::all_of(curves.begin(), curves.end(),
                                  [](const Curve* c) { return c->all_finite; });
  GridRun run(walk, curves, g, step);
  // Grid indices k..k_end (none when k_end < k), walked as one run.
  auto grid = [&](std::int64_t k, std::int64_t k_end) {
    if (k > k_end) return;
    if (finite) {
      run.walk(k, k_end);
    } else {
      for (std::int64_t i = k; i <= k_end; ++i) walk.step(g + i * step, walk.value(g + i * step));
    }
  };
  std::int64_t k = 0;  // the next grid index to walk
  for (const std::int64_t p : own) {
    // The grid positions below p, then p itself (a grid position at p is the same position).
    if (p > g && k <= last) {
      const std::int64_t below = std::min(last, (p - g - 1) / step);
      grid(k, below);
      k = std::max(k, below + 1);
    }
    if (k <= last && g + k * step == p) ++k;
    walk.step(p, walk.value(p));
  }
  grid(k, last);
}

// A visit as a function: the visit at each evaluation, the key and its curves those of the
// function it visits for.
class VisitFn final : public mmenv::Fn {
 public:
  VisitFn(mmenv::Fn& keys, const std::function<void(double)>& visit) : keys_(keys), visit_(visit) {}
  std::int32_t value_at(double x) override {
    visit_(x);
    return 0;
  }
  bool key_at(double x, mmenv::PairKey& key) override { return keys_.key_at(x, key); }
  bool keyed_along(const Curve* c) const override { return keys_.keyed_along(c); }

 private:
  mmenv::Fn& keys_;
  const std::function<void(double)>& visit_;
};

}  // namespace

void sample_grid(mmenv::Fn& fn, std::int64_t start, std::int64_t end, std::int64_t step,
                 const std::vector<double>& times, double rate, bool drop_negatives,
                 const std::vector<const Curve*>& curves, BreakpointList& out) {
  Walk walk(fn, rate, out);
  grid_walk(walk, start, end, step, times, rate, drop_negatives, curves);
}

void visit_grid(mmenv::Fn& key_fn, std::int64_t start, std::int64_t end, std::int64_t step,
                const std::vector<double>& times, double rate, bool drop_negatives,
                const std::vector<const Curve*>& curves, const std::function<void(double)>& visit) {
  VisitFn fn(key_fn, visit);
  BreakpointList unused;
  Walk walk(fn, rate, unused, false);
  grid_walk(walk, start, end, step, times, rate, drop_negatives, curves);
}

namespace {

// The times first + k x step of visit_times, walked as runs between the curves' points.
class TimeRun {
 public:
  TimeRun(mmenv::Fn& keys, const std::vector<const Curve*>& curves, double first, double step,
          const std::function<void(double)>& visit)
      : keys_(keys), curves_(curves), first_(first), step_(step), visit_(visit) {}

  // Indices lo..hi, lo <= hi, rising.
  void walk(std::int64_t lo, std::int64_t hi) {
    RunMotion m;
    if (!run_motion(curves_, keys_, x(lo), x(hi), m)) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      walk(lo, mid);
      walk(mid + 1, hi);
      return;
    }
    const int moving = m.moving, unkeyed = m.unkeyed;
    visit_(x(lo));
    if (lo == hi || moving == 0) return;  // every curve holds still: one key, one entry
    mmenv::PairKey key{};
    if (unkeyed == 0 && keys_.key_at(x(lo), key)) {
      for (std::int64_t k = lo;;) {
        const std::int64_t e =
            run_of_key(keys_, [this](std::int64_t i) { return x(i); }, k, key, hi, last_run_);
        if (e == hi) return;
        k = e + 1;
        keys_.key_at(x(k), key);
        visit_(x(k));
      }
    }
    for (std::int64_t k = lo + 1; k <= hi; ++k) visit_(x(k));
  }

 private:
  double x(std::int64_t k) const { return first_ + static_cast<double>(k) * step_; }

  mmenv::Fn& keys_;
  const std::vector<const Curve*>& curves_;
  double first_;
  double step_;
  const std::function<void(double)>& visit_;
  std::int64_t last_run_ = 1;
};

}  // namespace

void visit_times(mmenv::Fn& key_fn, double first, double step, std::int64_t count,
                 const std::vector<const Curve*>& curves, const std::function<void(double)>& visit) {
  if (count <= 0) return;
  const bool finite = std::all_of(curves.begin(), curves.end(),
                                  [](const Curve* c) { return c->all_finite; });
  if (!finite || curves.empty()) {
    for (std::int64_t k = 0; k < count; ++k) visit(first + static_cast<double>(k) * step);
    return;
  }
  TimeRun run(key_fn, curves, first, step, visit);
  run.walk(0, count - 1);
}

void mute_breakpoints(const std::vector<EnvPoint>& points, double rate, BreakpointList& out) {
  out.breakpoints.clear();
  const Curve curve = make_curve(points, true);
  auto muted = [&](std::int64_t s) -> std::int32_t {
    return curve.value_at(static_cast<double>(s) / rate, false) >= 0.25 ? 0 : 1;
  };
  std::vector<std::int64_t> candidates;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const EnvPoint& p = points[k];
    const EnvPoint& q = points[k + 1];
    candidates.push_back(sample_of(p.time, rate));
    if (p.shape != 1 && (p.value - 0.25) * (q.value - 0.25) < 0) {
      const double c = ((0.25 - p.value) * (q.time - p.time) / (q.value - p.value) + p.time) * rate;
      const double at = std::ceil(c);
      if (std::isfinite(at)) {
        // The state changes at the first sample past the crossing whose state differs: on the
        // crossing's own sample the envelope stands at 0.25, which still sounds.
        const std::int64_t s = compat::round_half_even_int(at);
        candidates.push_back(s - 1);
        candidates.push_back(s);
        candidates.push_back(s + 1);
      }
    }
  }
  if (!points.empty()) candidates.push_back(sample_of(points.back().time, rate));
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  out.initial = curve.value_at(0.0, false) >= 0.25 ? 0 : 1;
  std::int32_t state = out.initial;
  for (const std::int64_t s : candidates) {
    if (s <= 0) continue;  // the state at the session start is the initial value
    const std::int32_t now = muted(s);
    if (now != state) out.breakpoints.push_back({s, now});
    state = now;
  }
}

namespace {

void sample_volume(mmenv::Fn& fn, std::int64_t start, std::int64_t end,
                   const std::vector<double>& times, double rate,
                   const std::vector<const Curve*>& curves, BreakpointList& out,
                   std::int64_t& step) {
  step = 48;
  for (;;) {
    sample_grid(fn, start, end, step, times, rate, true, curves, out);
    if (out.breakpoints.size() <= kMaxBreakpoints) return;
    // Once the grid spans the envelope in one step, a coarser one samples the same positions
    // (the points' own samples): the list stays above the limit and the caller refuses it.
    if (step > end - start) return;
    step *= 2;
  }
}

}  // namespace

void volume_breakpoints(double scale, const std::vector<EnvPoint>& points, bool fader_scaling,
                        double rate, BreakpointList& out, std::int64_t& step) {
  out.breakpoints.clear();
  const Curve curve = make_curve(points, true);
  mmenv::VolFn fn(scale, &curve, fader_scaling);
  if (points.empty()) {
    out.initial = fn.value_at(0.0);
    step = 48;
    return;
  }
  const std::int64_t start = sample_of(points.front().time, rate);
  const std::int64_t end = sample_of(points.back().time, rate);
  sample_volume(fn, start, end, point_times(points), rate, {&curve}, out, step);
}

void volume2_breakpoints(double scale, const std::vector<EnvPoint>& a, bool fader_a,
                         const std::vector<EnvPoint>& b, bool fader_b, double rate,
                         BreakpointList& out, std::int64_t& step) {
  out.breakpoints.clear();
  const Curve ca = make_curve(a, true);
  const Curve cb = make_curve(b, true);
  mmenv::VolFn2 fn(scale, &ca, &cb, fader_a, fader_b);
  std::vector<double> times = point_times(a);
  const std::vector<double> tb = point_times(b);
  times.insert(times.end(), tb.begin(), tb.end());
  if (times.empty()) {
    out.initial = fn.value_at(0.0);
    step = 48;
    return;
  }
  const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
  sample_volume(fn, sample_of(*lo, rate), sample_of(*hi, rate), times, rate, {&ca, &cb}, out,
                step);
}

// ---------------------------------------------------------------------------------------------
// The track envelope list.

namespace {

constexpr const char* kStage = "mmenv:track_envelopes";

bool has_points(const RppSection& s) {
  return std::any_of(s.lines.begin(), s.lines.end(), [](const std::vector<std::string>& l) {
    return !l.empty() && l[0] == "PT";
  });
}

std::size_t point_count(const RppSection& s) {
  return static_cast<std::size_t>(
      std::count_if(s.lines.begin(), s.lines.end(), [](const std::vector<std::string>& l) {
        return !l.empty() && l[0] == "PT";
      }));
}

// The truncated first value of a keyword's first line; false without a line or a token.
// A token that is not a number fails with the text.
bool line_int(const RppSection& s, std::string_view keyword, std::int64_t& out, bool& failed) {
  std::vector<std::string> args;
  failed = false;
  if (!s.line_args(keyword, args) || args.empty()) return false;
  double v = 0;
  if (!compat::parse_finite_float(args[0], v)) {
    failed = true;
    return false;
  }
  out = static_cast<std::int64_t>(std::clamp(std::trunc(v), -9.2e18, 9.2e18));
  return true;
}

// A track's value that is no number costs that value alone: it keeps its default and the
// text names it among the track's envelope texts.
struct Unread {
  std::vector<std::string>& texts;
  void add(std::string text) { texts.push_back(std::move(text)); }
};

// The section's activity; an ACT that is no number leaves it active, as without ACT, named.
bool active(const RppSection& s, Unread& unread) {
  std::int64_t v = 0;
  bool failed = false;
  if (line_int(s, "ACT", v, failed)) return v != 0;
  if (failed) unread.add(s.name + ": ACT is not a number: the envelope is taken as active");
  return true;
}

// Whether the volume envelope scales with the fader; a VOLTYPE that is no number counts as 0
// (as without VOLTYPE), named.
bool fader_scaling(const RppSection& s, Unread& unread) {
  std::int64_t v = 0;
  bool failed = false;
  if (line_int(s, "VOLTYPE", v, failed)) return v != 0;
  if (failed) unread.add(s.name + ": VOLTYPE is not a number: the envelope is taken as one that "
                                  "does not scale with the fader");
  return false;
}

// The PT lines as points in file order (a point without a shape field takes the default); a
// point of fewer than two fields or whose fields are no numbers is left out, named.
std::vector<EnvPoint> track_points(const RppSection& section, std::int32_t default_shape,
                                   Unread& unread) {
  std::vector<EnvPoint> out;
  std::uint64_t left_out = 0;
  for (const std::vector<std::string>& line : section.lines) {
    if (line.empty() || line[0] != "PT") continue;
    EnvPoint p;
    if (point_of(line, default_shape, p) != nullptr) {
      ++left_out;
      continue;
    }
    out.push_back(p);
  }
  if (left_out != 0)
    unread.add(section.name + ": " + compat::str_u64(left_out) +
               " point(s) of fewer than two fields or whose fields are not numbers, left out");
  return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void read_track(const RppFlat& flat, const RppSection& track, Envelope& env,
                std::set<std::int32_t>& sources) {
  Unread unread{env.unwritten};
  std::int64_t v = 0;
  bool failed = false;
  if (line_int(track, "AUTOMODE", v, failed)) {
    env.auto_mode = (v == 2 || v == 3) ? 2 : (v == 4 || v == 5) ? 3 : 1;
  } else if (failed) {
    unread.add("its automation mode: AUTOMODE is not a number: written in Read mode");
  }
  for (const std::vector<std::string>& line : track.lines) {
    if (line.size() < 3 || line[0] != "AUXRECV" || line[2] == "0") continue;
    // A receive whose source is no number is left out (the sends element names it).
    double src = 0;
    if (!compat::parse_finite_float(line[1], src)) continue;
    const double n = std::trunc(src) + 1;
    if (n >= -2147483648.0 && n <= 2147483647.0) sources.insert(static_cast<std::int32_t>(n));
  }
  // A pan mode that is no number is the project's (the faders element names it).
  std::int64_t pan_mode = -1;
  if (!line_int(track, "PANMODE", pan_mode, failed)) pan_mode = -1;

  // Receive envelopes: the sections after an AUXRECV line belong to that receive.
  std::vector<bool> taken(track.children.size(), false);
  std::size_t next_child = 0;  // children stand in the order of their entries
  for (const RppOrder& o : track.order) {
    if (o.kind == 'L') {
      const auto& line = track.lines[static_cast<std::size_t>(o.index)];
      if (!line.empty() && line[0] == "AUXRECV") env.receives.emplace_back();
      continue;
    }
    const std::size_t child = next_child++;
    if (child >= track.children.size()) break;
    const RppSection& s = flat.sections[static_cast<std::size_t>(track.children[child])];
    if (s.name == "AUXPANENV" && !env.receives.empty() && has_points(s)) {
      if (active(s, unread)) env.receives.back().pan_points = point_count(s);
      continue;
    }
    if ((s.name != "AUXVOLENV" && s.name != "AUXMUTEENV") || env.receives.empty()) continue;
    if (!has_points(s)) continue;
    if (!active(s, unread)) continue;
    taken[child] = true;
    ReceiveEnvelopes& r = env.receives.back();
    if (s.name == "AUXVOLENV") {
      r.has_volume = true;
      r.volume_fader_scaling = fader_scaling(s, unread);
      r.volume = sorted_points(track_points(s, 0, unread));
    } else {
      r.has_mute = true;
      r.mute = sorted_points(track_points(s, 0, unread));
    }
  }

  // The track's own envelopes.
  for (std::size_t child = 0; child < track.children.size(); ++child) {
    if (taken[child]) continue;
    const RppSection& s = flat.sections[static_cast<std::size_t>(track.children[child])];
    const bool points = has_points(s);
    const bool on = points && active(s, unread);
    const std::string& name = s.name;
    bool take = points && on;
    std::vector<EnvPoint>* list = nullptr;
    bool* flag = nullptr;
    std::int32_t shape = 0;
    if (take && name == "VOLENV2") {
      list = &env.volume, flag = &env.has_volume;
    } else if (take && name == "PANENV2") {
      list = &env.pan, flag = &env.has_pan;
    } else if (take && name == "WIDTHENV2" && pan_mode == 5) {
      list = &env.width, flag = &env.has_width;
    } else if (take && name == "DUALPANENVL") {
      list = &env.dual_left, flag = &env.has_dual_left;
    } else if (take && name == "DUALPANENV") {
      list = &env.dual_right, flag = &env.has_dual_right;
    } else if (take && name == "MUTEENV") {
      list = &env.mute, flag = &env.has_mute, shape = 1;
    }
    if (list != nullptr) {
      *flag = true;
      if (name == "VOLENV2") env.volume_fader_scaling = fader_scaling(s, unread);
      *list = track_points(s, shape, unread);
      continue;
    }
    if (!points) continue;
    if ((name.size() >= 3 && ends_with(name, "ENV")) ||
        (name.size() >= 4 && (ends_with(name, "ENV2") || ends_with(name, "ENV3")))) {
      std::string text = "envelope " + name + " with " +
                         compat::str_u64(point_count(s)) + " point(s)";
      if (name == "VOLENV2")
        text += " (switched off in the project: REAPER does not play it either)";
      env.unwritten.push_back(std::move(text));
    }
  }
}

struct CachedEnvelopes {
  std::vector<Envelope> list;
  std::set<std::int32_t> sources;
};

compat::OneEntryCache<CachedEnvelopes>& cache() {
  static auto* entry = new compat::OneEntryCache<CachedEnvelopes>();
  return *entry;
}

}  // namespace

bool track_envelopes(std::string_view model, std::vector<Envelope>& out, std::string& error,
                     std::set<std::int32_t>& sources) {
  sysutil::TimedStage stage(kStage);
  out.clear();
  std::string rpp;
  if (!mm2rpp(model, rpp, error, nullptr)) return false;
  std::shared_ptr<const RppFlat> held;
  if (!mmmidi::parse_shared(rpp, held, error)) return false;
  const RppFlat& flat = *held;
  if (flat.root < 0) return true;
  const RppSection& root = flat.sections[static_cast<std::size_t>(flat.root)];
  for (const std::int64_t c : root.children) {
    const RppSection& track = flat.sections[static_cast<std::size_t>(c)];
    if (track.name != "TRACK") continue;
    Envelope env;
    read_track(flat, track, env, sources);
    out.push_back(std::move(env));
  }
  return true;
}

bool track_envelopes_cached(std::string_view model, std::vector<Envelope>& out,
                            std::string& error, std::set<std::int32_t>& sources) {
  CachedEnvelopes got;
  const bool ok = cache().read(model, got, error, [&](CachedEnvelopes& fresh, std::string& why) {
    return track_envelopes(model, fresh.list, why, fresh.sources);
  });
  if (!ok) return track_envelopes(model, out, error, sources);
  out = std::move(got.list);
  sources.insert(got.sources.begin(), got.sources.end());
  return true;
}

std::string dual_pan_env_text(const Envelope& e) {
  std::string text;
  if (e.has_dual_left) text = "DUALPANENVL (" + compat::str_u64(e.dual_left.size()) + " point(s))";
  if (e.has_dual_right) {
    if (!text.empty()) text += " and ";
    text += "DUALPANENV (" + compat::str_u64(e.dual_right.size()) + " point(s))";
  }
  return text;
}

}  // namespace korrin
