/*
 * Computes the response of equaliser bands in dB and searches for the EQ3 settings whose curve
 * lies closest to a target curve. The reaeq half turns settings into responses: band_biquad and
 * biquad_magnitude go through digital filter coefficients, while PlayedBand prepares its constants
 * once and then answers for one frequency at a time. The stockplug half samples PlayedBand on the
 * shared grid of fit_grid, turns the distance from the target into one number and lowers it with a
 * Nelder-Mead search over log frequency, gain and log Q. A fit replaces its starting settings only
 * when its largest deviation is smaller.
 */
#include "plugins/ptx_reaeq_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "runtime/ptx_compat.h"

namespace korrin::reaeq {
namespace {

using compat::Complex;
using compat::float_div;
using compat::float_pow;

constexpr double kPi = std::numbers::pi;

// min and max as the runtime takes them: the first argument unless the second compares
// beyond it, so a NaN in first place stays and one in second place is passed over.
double first_min(double a, double b) { return b < a ? b : a; }
double first_max(double a, double b) { return b > a ? b : a; }
// The value held within lo..hi; a NaN passes unchanged.
double held(double x, double lo, double hi) {
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

// The last argument is false for sin, cos and sqrt, and true for sinh here and exp further down,
// the two that can overflow on a finite input.
double checked_sin(double x) { return compat::math_call([](double v) { return std::sin(v); }, x, false); }
double checked_cos(double x) { return compat::math_call([](double v) { return std::cos(v); }, x, false); }
double checked_sqrt(double x) { return compat::math_call([](double v) { return std::sqrt(v); }, x, false); }
double checked_sinh(double x) { return compat::math_call([](double v) { return std::sinh(v); }, x, true); }
double checked_log(double x) { return compat::math_call_positive([](double v) { return std::log(v); }, x); }
double checked_log10(double x) {
  return compat::math_call_positive([](double v) { return std::log10(v); }, x);
}

Complex mul(Complex a, Complex b) {
  return {a.real * b.real - a.imag * b.imag, a.real * b.imag + a.imag * b.real};
}
Complex add(Complex a, Complex b) { return {a.real + b.real, a.imag + b.imag}; }
Complex real(double x) { return {x, 0.0}; }

// The magnitude of a response value in dB: an infinite or NaN magnitude times 20, otherwise
// 20 log10 of it floored at 1e-12.
double magnitude_db(Complex h) {
  double magnitude = 0;
  // Infinity is tested before NaN, so a value with one infinite part and one NaN part counts as
  // infinitely large.
  if (std::isinf(h.real) || std::isinf(h.imag)) {
    magnitude = HUGE_VAL;
  } else if (std::isnan(h.real) || std::isnan(h.imag)) {
    magnitude = NAN;
  } else {
    magnitude = compat::hypot(h.real, h.imag);
    if (std::isinf(magnitude)) compat::crash("OverflowError: absolute value too large");
  }
  if (!std::isfinite(magnitude)) return magnitude * 20;
  // The floor turns a response of exactly zero, as in the centre of a notch, into -240 dB instead
  // of the logarithm of zero.
  return 20 * checked_log10(first_max(magnitude, 1e-12));
}

// 1 / ((1 - x^2) + i x / 0.70710678), the 12 dB low pass at f / f0 = x.
Complex low_pass(double x) { return compat::complex_div({1.0, 0.0}, {1 - x * x, float_div(x, 0.70710678)}); }
// 1 / (1 + i x), the 6 dB low pass.
Complex low_pass6(double x) { return compat::complex_div({1.0, 0.0}, {1.0, x}); }
// The 18 dB low pass: the 6 dB one and 1 / ((1 - x^2) + i x), a second order of Q 1.
double low_pass18_db(double x) {
  return magnitude_db(low_pass6(x)) + magnitude_db(compat::complex_div({1.0, 0.0}, {1 - x * x, x}));
}

}  // namespace

// The range test relies on the constants from kHp to kLp6 all being pass shapes; one placed
// between them would count as a pass too. Both fits free only the frequency of a shape accepted
// here.
bool is_pass(int shape) { return (shape >= kHp && shape <= kLp6) || shape == kHp18 || shape == kLp18; }

// The default serves kLp and also any number not listed, so an unknown shape is named like the 12
// dB low pass that PlayedBand::db plays for it.
const char* shape_name(int shape) {
  switch (shape) {
    case kBell: return "bell";
    case kLShelf: return "lshelf";
    case kHShelf: return "hshelf";
    case kHp: return "hp";
    case kHp6: return "hp6";
    case kLp6: return "lp6";
    case kEq3Notch: return "notch";
    case kHp18: return "hp18";
    case kLp18: return "lp18";
    default: return "lp";
  }
}

// Measured factors by which EQ3's bell Q is multiplied, rows by band_q_rows, columns by |gain|
// 1 .. 18 dB.
const std::array<std::array<double, 18>, 21> band_q_table = {{
    {0.98847, 0.99869, 0.98800, 0.99875, 0.99217, 0.99883, 0.99404, 0.99877, 0.99506, 0.99879, 0.99554,
     0.99877, 0.99582, 0.99872, 0.99601, 0.99873, 0.99617, 0.99870},
    {0.98224, 0.98619, 0.97793, 0.98579, 0.98051, 0.98533, 0.81478, 0.66613, 0.66337, 0.66586, 0.66369,
     0.66585, 0.66388, 0.66581, 0.66400, 0.66582, 0.66411, 0.66580},
    {0.99235, 0.99216, 0.98567, 0.99194, 0.98764, 0.99174, 0.81252, 0.66011, 0.61686, 0.58139, 0.53756,
     0.50172, 0.49791, 0.49936, 0.49800, 0.49936, 0.49808, 0.49935},
    {0.98680, 0.98451, 0.97876, 0.98397, 0.98008, 0.98350, 0.81804, 0.65233, 0.61565, 0.58565, 0.54437,
     0.49316, 0.45833, 0.42955, 0.40695, 0.39949, 0.39847, 0.39948},
    {0.98515, 0.98050, 0.97574, 0.98025, 0.97680, 0.97993, 0.81720, 0.66128, 0.62468, 0.58329, 0.53448,
     0.49458, 0.46663, 0.43055, 0.40098, 0.37639, 0.35756, 0.34193},
    {0.99937, 0.98993, 0.98650, 0.98981, 0.98711, 0.98960, 0.81431, 0.65219, 0.61406, 0.58234, 0.54406,
     0.49459, 0.45774, 0.42729, 0.40418, 0.38423, 0.35846, 0.33695},
    {1.01424, 1.00057, 0.99759, 0.99993, 0.99788, 0.99991, 0.81130, 0.65435, 0.61386, 0.58001, 0.54022,
     0.49834, 0.45870, 0.42613, 0.40202, 0.38180, 0.36162, 0.33809},
    {1.00860, 0.99104, 0.98903, 0.99101, 0.98914, 0.99159, 0.81026, 0.65842, 0.61487, 0.57902, 0.53703,
     0.50214, 0.46119, 0.42600, 0.40051, 0.37911, 0.36300, 0.34051},
    {1.00239, 0.98364, 0.98305, 0.98363, 0.98189, 0.98361, 0.81134, 0.66602, 0.61813, 0.57928, 0.53434,
     0.49775, 0.46488, 0.42690, 0.39949, 0.37678, 0.35991, 0.34418},
    {0.99318, 0.97513, 0.97199, 0.97363, 0.97189, 0.97454, 0.83056, 0.65195, 0.62128, 0.59349, 0.53569,
     0.48987, 0.45991, 0.43510, 0.40494, 0.37585, 0.35507, 0.33753},
    {1.00741, 0.98995, 0.98660, 0.98827, 0.98655, 0.98825, 0.81330, 0.65089, 0.61289, 0.58183, 0.54472,
     0.49369, 0.45693, 0.42660, 0.40419, 0.38453, 0.35824, 0.33638},
    {1.00484, 0.98558, 0.98389, 0.98562, 0.98474, 0.98559, 0.82900, 0.69435, 0.66255, 0.62314, 0.57760,
     0.53990, 0.51361, 0.49204, 0.46368, 0.43647, 0.41696, 0.39977},
    {0.99426, 0.97449, 0.97272, 0.97553, 0.97264, 0.97430, 0.86507, 0.71490, 0.68629, 0.66311, 0.63302,
     0.59608, 0.56361, 0.53592, 0.51435, 0.49610, 0.48108, 0.46888},
    {0.99570, 0.97734, 0.97522, 0.97676, 0.97417, 0.97587, 0.86375, 0.75725, 0.72598, 0.69816, 0.66463,
     0.63681, 0.61534, 0.59774, 0.58285, 0.56830, 0.54901, 0.53262},
    {1.01046, 0.99042, 0.98964, 0.99129, 0.98875, 0.99133, 0.87492, 0.78597, 0.76798, 0.75191, 0.72390,
     0.69109, 0.66683, 0.64624, 0.62846, 0.61483, 0.60191, 0.59259},
    {1.00929, 0.98956, 0.98790, 0.98958, 0.98779, 0.98950, 0.90198, 0.81226, 0.79232, 0.77666, 0.75568,
     0.73734, 0.72337, 0.71170, 0.70084, 0.69239, 0.67870, 0.66625},
    {0.99810, 0.97813, 0.97641, 0.97814, 0.97646, 0.97816, 0.92388, 0.85681, 0.83674, 0.82094, 0.79976,
     0.78082, 0.76595, 0.75411, 0.74321, 0.73514, 0.72577, 0.71981},
    {0.99370, 0.97361, 0.97297, 0.97363, 0.97342, 0.97350, 0.92667, 0.88692, 0.87687, 0.86994, 0.85823,
     0.85036, 0.83806, 0.82624, 0.81393, 0.80563, 0.79654, 0.79052},
    {0.99582, 0.97566, 0.97398, 0.97684, 0.97502, 0.97554, 0.94074, 0.90994, 0.90076, 0.89650, 0.88651,
     0.87949, 0.87229, 0.86893, 0.86226, 0.86023, 0.85537, 0.85277},
    {1.00396, 0.98422, 0.98256, 0.98423, 0.98258, 0.98528, 0.96275, 0.94678, 0.93972, 0.93725, 0.93149,
     0.92728, 0.92310, 0.92106, 0.91643, 0.91469, 0.91195, 0.91048},
    {1.01993, 0.99998, 0.99820, 1.00175, 0.99827, 0.99996, 0.99914, 0.99997, 0.99906, 0.99997, 0.99830,
     1.00080, 0.99919, 1.00058, 0.99825, 1.00080, 0.99829, 0.99992},
}};

// Uses 1/Q = 2 sinh(ln2/2 * octaves * w0/sin w0). At low frequencies w0/sin w0 is near 1, so one
// octave gives 1 / (2 sinh 0.3466), a Q of about 1.414.
double q_from_octaves(double f0, double octaves, double rate) {
  double w0 = float_div(2 * kPi * f0, rate);
  // Without this cap w0/sin w0 would grow without bound as f0 nears half the sample rate, and Q
  // would fall to zero. From a quarter of the rate upwards the ratio stays at pi/2, so one octave
  // gives a Q of about 0.875 there.
  if (w0 > kPi / 2) w0 = kPi / 2;
  const double s = checked_sin(w0);
  const double x = std::numbers::ln2 * 0.5 * octaves * w0;
  const double y = 2 * checked_sinh(float_div(x, s));
  return float_div(1, y);
}

// The type takes the constants of the kLowShelf family, not the shapes of the kLShelf family that
// PlayedBand takes. The six coefficients are b0, b1, b2, a0, a1, a2 and are not divided by a0,
// which does no harm as biquad_magnitude forms the ratio of the two polynomials. The width means
// octaves for all types but the shelves, where it sets the slope.
Biquad band_biquad(std::uint32_t type, double f0, double gain_db, double width, double rate) {
  const double w0 = float_div(2 * kPi * f0, rate);
  const double c = checked_cos(w0);
  if (type == kLowShelf || type == kHighShelf) {
    // Dividing by 40 makes a the square root of the linear gain, since the filter reaches a * a at
    // full gain: +12 dB gives a = 1.995 and a * a = 3.98.
    const double a = float_pow(10, gain_db / 40);
    // A width of 1 gives a slope of 1, where t below is 2 whatever the gain. Widths under about
    // 0.913 all end at the cap of 1.2.
    const double s = first_min(float_div(1, width * width), 1.2);
    const double t = (float_div(1, s) - 1) * (a + float_div(1, a)) + 2;
    // With a slope above 1 the first term of t is negative and grows with the gain: at 1.2 and +12
    // dB t is 1.58, but beyond roughly 43 dB it would drop below zero. The floor keeps the square
    // root real.
    const double alpha = checked_sin(w0) * checked_sqrt(first_max(t, 1e-9)) / 2;
    const double k = 2 * checked_sqrt(a) * alpha;
    if (type == kLowShelf) {
      return {a * ((a + 1) - (a - 1) * c + k), 2 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - k),
              (a + 1) + (a - 1) * c + k,       -2 * ((a - 1) + (a + 1) * c),    (a + 1) + (a - 1) * c - k};
    }
    return {a * ((a + 1) + (a - 1) * c + k), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - k),
            (a + 1) - (a - 1) * c + k,       2 * ((a - 1) - (a + 1) * c),      (a + 1) - (a - 1) * c - k};
  }
  const double q = q_from_octaves(f0, width, rate);
  const double alpha = float_div(checked_sin(w0), 2 * q);
  // The shared start already holds the b1 and the denominator of a notch, so that case sets only
  // b0 and b2. The passes replace b1 as well, and the bell replaces both outer denominator terms.
  Biquad s{0, -2 * c, 0, 1 + alpha, -2 * c, 1 - alpha};
  switch (type) {
    case kLowPass:
      s.b0 = s.b2 = (1 - c) / 2;
      s.b1 = 1 - c;
      return s;
    case kHighPass:
      s.b0 = s.b2 = (1 + c) / 2;
      s.b1 = -(1 + c);
      return s;
    case kNotch:
      s.b0 = s.b2 = 1;
      return s;
    // At f0 the response comes down to (alpha * a) / (alpha / a) = a * a, the full gain, whatever
    // the width.
    case kBand: {
      const double a = float_pow(10, gain_db / 40);
      s.b0 = 1 + alpha * a;
      s.b2 = 1 - alpha * a;
      s.a0 = 1 + float_div(alpha, a);
      s.a2 = 1 - float_div(alpha, a);
      return s;
    }
    default:
      throw Refuse{"shape " + compat::str_i64(type) + " has no model here"};
  }
}

// Evaluates both polynomials at u = e^(-i 2 pi f / rate), the delay of one sample on the unit
// circle, and takes the dB value of their quotient.
double biquad_magnitude(const Biquad& s, double f, double rate) {
  const double theta = float_div(-2 * kPi * f, rate);
  if (!std::isfinite(theta)) compat::crash("ValueError: cmath.exp of a value this port does not take");
  const Complex u{checked_cos(theta), checked_sin(theta)};
  const Complex u2 = mul(u, u);
  const Complex n = add(add(real(s.b0), mul(real(s.b1), u)), mul(real(s.b2), u2));
  const Complex d = add(add(real(s.a0), mul(real(s.a1), u)), mul(real(s.a2), u2));
  return magnitude_db(compat::complex_div(n, d));
}

// Interpolates the measured factor between two Q rows, evenly in log Q, and two gain columns,
// evenly in dB, then multiplies the held Q by it. Only the size of the gain counts, so a cut and a
// boost of equal size get the same Q. The product is kept at 0.1 or above.
double band_q(double gain_db, double q_in) {
  const double q = held(q_in, 0.1, 10);
  double a = std::fabs(gain_db);
  if (a >= 18) a = 18;
  // The gain column d and the next one: gain(d) <= a < gain(d + 1), gain(d) = d + 1 dB.
  std::size_t d = 0;
  // A NaN would fail both comparisons below and be read at the first column, so it is caught
  // before a column is chosen.
  if (std::isnan(a)) compat::crash("ValueError: cannot convert float NaN to integer");
  if (a >= 18) {
    // The last pair of columns, 17 and 18 dB. As a is held at 18, the weight o below becomes 1 and
    // the 18 dB column is read alone. A gain of 7.5 dB instead gives d = 6 and o = 0.5, halfway
    // between the 7 and 8 dB columns.
    d = 16;
  } else if (a >= 1) {
    d = static_cast<std::size_t>(std::floor(a)) - 1;
  }
  // The Q rows around q.
  std::size_t hi = 20;
  // Finds the first row above q. The search stops at 19 and hi starts at 20, so both rows exist
  // even for a q at or beyond the last one.
  for (std::size_t j = 1; j <= 19; ++j) {
    if (band_q_rows[j] > q) {
      hi = j;
      break;
    }
  }
  const std::size_t lo = hi - 1;
  const double m = float_div(checked_log(q) - checked_log(band_q_rows[lo]),
                             checked_log(band_q_rows[hi]) - checked_log(band_q_rows[lo]));
  const auto& t = band_q_table;
  double factor = 0;
  if (a <= 1) {
    // Below 1 dB there is no measured column, so the factor runs in a straight line from 1 at 0 dB
    // to the interpolated 1 dB value. A factor of 0.98 at 1 dB becomes 0.99 at 0.5 dB.
    factor = ((1 - m) * t[lo][0] + m * t[hi][0] - 1) * a + 1;
  } else {
    const double g0 = static_cast<double>(d + 1);
    const double o = float_div(a - g0, (g0 + 1) - g0);
    factor = (1 - o) * (1 - m) * t[lo][d] + (1 - m) * o * t[lo][d + 1] + (1 - o) * m * t[hi][d] +
             m * o * t[hi][d + 1];
  }
  return first_max(0.1, factor * q);
}

// Does the work that does not depend on the frequency asked for, so that db can be called for each
// grid point without another table lookup. What a_ and q_ hold depends on the shape, and db must
// read them the same way. The passes need nothing beyond f0.
PlayedBand::PlayedBand(int shape, double f0, double gain_db, double q, double rate)
    : shape_(shape), f0_(f0), rate_(rate) {
  switch (shape) {
    case kBell:
      a_ = float_pow(10, gain_db / 40);
      q_ = band_q(gain_db, q);
      aq_ = a_ * q_;
      break;
    case kLShelf:
    case kHShelf:
      a_ = float_pow(10, held(gain_db, -12, 12) / 40);
      // For a shelf q_ is not a Q but the factor of the imaginary term in db, so a larger q makes
      // it smaller. Values of q above 2 act as 2.
      q_ = float_div(checked_sqrt(a_), first_min(q, 2));
      break;
    case kEq3Notch: {
      const double w0 = float_div(2 * kPi * f0, rate);
      const double c = checked_cos(w0);
      const double alpha = float_div(checked_sin(w0), 3.1076 * q);
      notch_ = {1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha};
      break;
    }
    default:
      break;
  }
}

// Works on the ratio x = f / f0, so apart from the notch the curves are analog prototypes that do
// not change with the sample rate. A high pass is its low pass read at 1/x.
double PlayedBand::db(double f) const {
  const double x = float_div(f, f0_);
  switch (shape_) {
    // At x = 1 the real part r is zero and the quotient is (a/q) / (1/(a q)) = a * a, the full
    // gain. Far from f0 the real parts dominate and it tends to 1, or 0 dB.
    case kBell: {
      const double r = 1 - x * x;
      return magnitude_db(compat::complex_div({r, float_div(x * a_, q_)}, {r, float_div(x, aq_)}));
    }
    case kLShelf:
    case kHShelf: {
      const double a = a_;
      const double h = q_;
      const Complex p{1 - a * x * x, h * x};
      const Complex r{a - x * x, h * x};
      // The low shelf is a * r / p: at x = 0 that is a * a, the full gain, and for large x it
      // tends to 1. At x = 1 its magnitude is a, half the gain in dB. The high shelf below swaps p
      // and r, which mirrors the curve.
      if (shape_ == kLShelf) return magnitude_db(compat::complex_div({a * r.real, a * r.imag}, p));
      return magnitude_db(compat::complex_div({a * p.real, a * p.imag}, r));
    }
    case kHp: return magnitude_db(low_pass(float_div(1, x)));
    case kLp6: return magnitude_db(low_pass6(x));
    case kHp6: return magnitude_db(low_pass6(float_div(1, x)));
    case kHp18: return low_pass18_db(float_div(1, x));
    case kLp18: return low_pass18_db(x);
    // Doubling the dB value squares the response, as if the signal went through the same notch
    // twice.
    case kEq3Notch: return 2 * biquad_magnitude(notch_, f, rate_);
    default: return magnitude_db(low_pass(x));
  }
}

double band_db(int shape, double f0, double gain_db, double q, double f, double rate) {
  return PlayedBand(shape, f0, gain_db, q, rate).db(f);
}

std::vector<double> band_curve(int shape, double f0, double gain_db, double q, double rate) {
  const PlayedBand band(shape, f0, gain_db, q, rate);
  const std::vector<double>& grid = fit_grid();
  std::vector<double> curve(grid.size());
  for (std::size_t k = 0; k < grid.size(); ++k) curve[k] = band.db(grid[k]);
  return curve;
}

// Holds 120 points a twelfth of an octave apart, from 20 Hz to about 19331 Hz. The vector is built
// on the first call and lives until the program ends, so callers may keep the reference. The fits
// match target values to it by index and divide by the same 120.
const std::vector<double>& fit_grid() {
  static const std::vector<double> grid = [] {
    std::vector<double> g;
    g.reserve(120);
    for (int k = 0; k < 120; ++k) g.push_back(20 * float_pow(2, k / 12.0));
    return g;
  }();
  return grid;
}

}  // namespace korrin::reaeq

namespace korrin::stockplug {
namespace {

using reaeq::fit_grid;
using reaeq::held;

constexpr double kStartKeptDb = 0.05;

// The settings held within the ranges EQ3 offers for the shape; a single value where the
// shape has one.
BandSettings bounded(int shape, BandSettings s, bool full_range) {
  // The defaults describe a shape with frequency alone: gain 0 and Q 1. full_range lifts only the
  // narrower frequency limits; a low shelf at 700 Hz moves to 500 without it and stays at 700 with
  // it.
  double f_lo = 20;
  double f_hi = 20000;
  double g_lo = 0;
  double g_hi = 0;
  double q_lo = 1;
  double q_hi = 1;
  switch (shape) {
    case reaeq::kBell:
      g_lo = -18, g_hi = 18, q_lo = 0.1, q_hi = 10;
      break;
    case reaeq::kLShelf:
      if (!full_range) f_hi = 500;
      g_lo = -12, g_hi = 12, q_lo = 0.1, q_hi = 2;
      break;
    case reaeq::kHShelf:
      if (!full_range) f_lo = 1800;
      g_lo = -12, g_hi = 12, q_lo = 0.1, q_hi = 2;
      break;
    case reaeq::kHp:
    case reaeq::kHp6:
    case reaeq::kHp18:
      if (!full_range) f_hi = 8000;
      break;
    case reaeq::kLp:
    case reaeq::kLp6:
    case reaeq::kLp18:
      if (!full_range) f_lo = 120;
      break;
    case reaeq::kEq3Notch:
      q_lo = 0.1, q_hi = 10;
      break;
    default:
      break;
  }
  s.frequency = held(s.frequency, f_lo, f_hi);
  // Equal limits mark a setting the shape lacks, which is overwritten whatever came in. The
  // logarithm of such a Q is then 0 at the start of a fit.
  s.gain = g_lo == g_hi ? g_lo : held(s.gain, g_lo, g_hi);
  s.q = q_lo == q_hi ? q_lo : held(s.q, q_lo, q_hi);
  return s;
}

// The sum as the runtime's sum() of floats forms it: a running sum with a Neumaier correction,
// added at the end when it is finite and not zero.
double compensated_sum(const std::vector<double>& values) {
  double sum = 0;
  double correction = 0;
  for (double x : values) {
    const double t = sum + x;
    // The part lost in rounding is recovered from the smaller operand. For 1e16 + 1 the sum t
    // stays 1e16, and (sum - t) + x gives back the 1. The brackets matter: regrouped
    // algebraically, the expression is zero.
    if (std::fabs(sum) >= std::fabs(x)) {
      correction += (sum - t) + x;
    } else {
      correction += (x - t) + sum;
    }
    sum = t;
  }
  // Once the sum has overflowed, the correction can be NaN from infinity minus infinity; leaving
  // it out keeps the infinite sum.
  if (correction != 0 && std::isfinite(correction)) sum += correction;
  return sum;
}

using Point = std::vector<double>;

// One Nelder-Mead pass from p; the lowest vertex at its end (the first of equals) and its
// objective.
template <typename Objective>
void simplex_pass(const Objective& objective, const Point& p, const std::vector<double>& steps, Point& best,
                  double& best_value) {
  // The simplex has n + 1 vertices: p itself and one more per coordinate, moved by that
  // coordinate's step. Entry v of values belongs to vertex v throughout, so both must be swapped
  // or replaced together.
  const std::size_t n = p.size();
  std::vector<Point> vertices{p};
  for (std::size_t i = 0; i < n; ++i) {
    Point v = p;
    v[i] += steps[i];
    vertices.push_back(std::move(v));
  }
  std::vector<double> values;
  for (const Point& v : vertices) values.push_back(objective(v));
  auto along = [n](const Point& from, double t, const Point& to) {
    // from + t * (to - from), coordinate by coordinate
    Point r(n);
    for (std::size_t i = 0; i < n; ++i) r[i] = from[i] + t * (to[i] - from[i]);
    return r;
  };
  for (int iteration = 0; iteration < 250; ++iteration) {
    // A stable insertion sort: equal objectives (and NaNs) keep their order.
    for (std::size_t i = 1; i < vertices.size(); ++i) {
      for (std::size_t j = i; j > 0 && values[j] < values[j - 1]; --j) {
        std::swap(values[j], values[j - 1]);
        std::swap(vertices[j], vertices[j - 1]);
      }
    }
    // After the sort the front is the lowest and the back the highest, so this is the whole spread
    // of the simplex. The branches below rely on the same order.
    if (values.back() - values.front() < 1e-7) break;
    Point c(n);
    std::vector<double> column(n);
    for (std::size_t i = 0; i < n; ++i) {
      // The centre c is taken over the n lowest vertices; the highest, which is about to be
      // replaced, is left out.
      for (std::size_t v = 0; v < n; ++v) column[v] = vertices[v][i];
      c[i] = compensated_sum(column) / static_cast<double>(n);
    }
    const Point& w = vertices.back();
    const Point r = along(c, -1, w);  // c + (c - w)
    const double fr = objective(r);
    // A reflected point better than all vertices is tried again at twice the distance, and the
    // better of the two replaces the highest vertex.
    if (fr < values.front()) {
      const Point x = along(c, -2, w);  // c + 2 (c - w)
      const double fx = objective(x);
      if (fx < fr) {
        vertices.back() = x;
        values.back() = fx;
      } else {
        vertices.back() = r;
        values.back() = fr;
      }
    } else if (fr < values[values.size() - 2]) {
      // Beating the second highest vertex is enough to accept the reflection, as the replaced
      // vertex is then no longer the worst and the next round reflects another one.
      vertices.back() = r;
      values.back() = fr;
    } else {
      const Point k = along(c, 0.5, w);  // c + 0.5 (w - c)
      const double fk = objective(k);
      if (fk < values.back()) {
        vertices.back() = k;
        values.back() = fk;
      } else {
        // Neither point helped, so every vertex but the lowest moves halfway towards it and is
        // measured again. The lowest value found so far is thereby kept.
        for (std::size_t v = 1; v < vertices.size(); ++v) {
          vertices[v] = along(vertices[0], 0.5, vertices[v]);
          values[v] = objective(vertices[v]);
        }
      }
    }
  }
  // The last round may have replaced a vertex after its sort, so the lowest has to be looked up
  // again.
  std::size_t lowest = 0;
  for (std::size_t v = 1; v < vertices.size(); ++v) {
    if (values[v] < values[lowest]) lowest = v;
  }
  best = vertices[lowest];
  best_value = values[lowest];
}

// Three Nelder-Mead passes, each from the best point the one before found; p ends at the lowest
// point met (the start when no pass went lower).
template <typename Objective>
void minimise(const Objective& objective, Point& p, const std::vector<double>& steps) {
  // Each pass builds a new simplex with the full steps around p, which lets the search leave a
  // spot where the earlier simplex had shrunk.
  double ep = objective(p);
  for (int pass = 0; pass < 3; ++pass) {
    Point best;
    double best_value = 0;
    simplex_pass(objective, p, steps, best, best_value);
    if (best_value < ep) {
      p = best;
      ep = best_value;
    }
  }
}

}  // namespace

// Values pairs with problem.free by position: free = {0, 2} makes values[0] the log frequency and
// values[1] the log Q, and the gain comes from the start. Every trial point passes through here,
// so the search itself may wander outside the permitted ranges.
BandSettings eq3_band_from_logs(const FitProblem& problem, const std::vector<double>& values) {
  const auto log = [](double v) { return compat::math_call_positive([](double u) { return std::log(u); }, v); };
  const auto exp = [](double v) { return compat::math_call([](double u) { return std::exp(u); }, v, true); };
  double x[3] = {log(problem.start.frequency), problem.start.gain, log(problem.start.q)};
  std::size_t next = 0;
  for (int position : problem.free) {
    if (next < values.size() && position >= 0 && position < 3) x[position] = values[next];
    ++next;
  }
  BandSettings s;
  // The holds come before exp so that a far trial point cannot overflow it. They are wider than
  // the ranges of bounded, which follows: e^5 is about 148 and e^12 about 162755.
  s.q = exp(held(x[2], -5, 5));
  s.frequency = exp(held(x[0], 0, 12));
  s.gain = x[1];
  s = bounded(problem.shape, s, problem.full_range);
  // A band's own window comes last and so has the final word over the range of the shape. A hi of
  // zero means there is none.
  if (problem.hi > 0) s.frequency = held(s.frequency, problem.lo, problem.hi);
  return s;
}

// Deep in a cut a difference in dB says little, so below -20 dB the linear amplitudes are
// compared, times 25. A target of -40 against a curve of -60 counts as 25 * (0.01 - 0.001) =
// 0.225, not 20.
double point_deviation(double target_db, double curve_db) {
  if (target_db >= -20) return std::fabs(curve_db - target_db);
  return 25 * std::fabs(compat::float_pow(10, target_db / 20) - compat::float_pow(10, curve_db / 20));
}

double fit_error(int shape, const BandSettings& band, const std::vector<double>& target, bool norm, double rate) {
  const std::vector<double>& grid = fit_grid();
  const reaeq::PlayedBand played(shape, band.frequency, band.gain, band.q, rate);
  double largest = 0;
  double eighths = 0;
  for (std::size_t k = 0; k < grid.size() && k < target.size(); ++k) {
    const double t = target[k];
    // Points where the target lies below -50 dB do not count in either measure.
    if (t < -50) continue;
    const double m = played.db(grid[k]);
    const double deviation = point_deviation(t, m);
    if (deviation > largest) largest = deviation;
    eighths += compat::float_pow(deviation, 8);
  }
  if (!norm) return largest;
  // The eighth power leans towards the largest deviation, yet every point still contributes, which
  // gives the search a smoother slope than a plain maximum. All 120 points off by 1 dB give 1; a
  // single one gives about 0.55. Skipped points still count in the 120.
  return compat::float_pow(eighths / 120, 0.125);
}

// The flag at the end of the result tells whether the search changed the band; when it is false,
// the settings are the start after bounded. The error returned is the largest deviation in both
// cases.
BandFit fit_band(int shape, const BandSettings& start, const std::vector<double>& target, double rate,
                 bool full_range) {
  const BandSettings b = bounded(shape, start, full_range);
  const double e0 = fit_error(shape, b, target, false, rate);
  // A start within 0.05 dB is kept: morvent writes an EQ3 band as the ReaEQ band it starts from
  // when that plays the EQ3's curve within 0.05 dB, and this start is that EQ3 band again, so a
  // band read back and written again does not move a little each time.
  if (e0 <= kStartKeptDb) return {b.frequency, b.gain, b.q, e0, false};
  FitProblem problem{shape, b, {}, full_range};
  if (reaeq::is_pass(shape)) {
    problem.free = {0};
  } else if (shape == reaeq::kEq3Notch) {
    problem.free = {0, 2};
  } else {
    problem.free = {0, 1, 2};
  }
  const auto log = [](double v) { return compat::math_call_positive([](double u) { return std::log(u); }, v); };
  const double all[3] = {log(b.frequency), b.gain, log(b.q)};
  // The steps are in the units of the search: 0.05 in log frequency moves 1000 Hz to about 1051
  // Hz, 0.3 is in dB, and 0.1 in log Q is about 10.5 percent.
  constexpr double kSteps[3] = {0.05, 0.3, 0.1};
  Point p;
  std::vector<double> steps;
  for (int position : problem.free) {
    p.push_back(all[position]);
    steps.push_back(kSteps[position]);
  }
  const auto objective = [&](const Point& v) {
    return fit_error(shape, eq3_band_from_logs(problem, v), target, true, rate);
  };
  minimise(objective, p, steps);
  const BandSettings f = eq3_band_from_logs(problem, p);
  const double e1 = fit_error(shape, f, target, false, rate);
  // The search lowers the eighth-power mean, which can fall while the largest deviation rises, so
  // the two bands are compared again by the latter. A tie keeps the start.
  if (e0 <= e1) return {b.frequency, b.gain, b.q, e0, false};
  return {f.frequency, f.gain, f.q, e1, true};
}

// Fits all bands together, since a change in one shifts what the others have to make up. Every
// free setting of every band sits in one point p, and fixed is a curve in dB that is added but not
// altered.
std::vector<ShapedBand> fit_bands_over(const std::vector<ShapedBand>& bands, const std::vector<double>& fixed,
                                       const std::vector<double>& target, double rate, double& error) {
  const std::vector<double>& grid = fit_grid();
  // Only indices that all three curves have are read, so a short target or fixed curve limits the
  // fit to its own length.
  const std::size_t n = std::min({grid.size(), target.size(), fixed.size()});
  // The deviation of the bands played over the fixed curve: the largest one, or with norm set
  // the eighth-power mean over the whole grid, as a single band's fit measures it.
  std::vector<reaeq::PlayedBand> ready;
  const auto deviation = [&](const std::vector<ShapedBand>& played, bool norm) {
    double largest = 0;
    double eighths = 0;
    // The vector is shared by all calls to spare an allocation per trial, so it must be emptied
    // before the bands of this trial go in.
    ready.clear();
    for (const ShapedBand& b : played) ready.emplace_back(b.shape, b.settings.frequency, b.settings.gain, b.settings.q, rate);
    for (std::size_t k = 0; k < n; ++k) {
      const double t = target[k];
      if (t < -50) continue;
      double m = fixed[k];
      // Bands in series multiply their responses, which in dB is a sum.
      for (const reaeq::PlayedBand& b : ready) m += b.db(grid[k]);
      const double d = point_deviation(t, m);
      if (d > largest) largest = d;
      eighths += compat::float_pow(d, 8);
    }
    return norm ? compat::float_pow(eighths / 120, 0.125) : largest;
  };
  std::vector<FitProblem> problems;
  std::vector<ShapedBand> start;
  Point p;
  std::vector<double> steps;
  const auto log = [](double v) { return compat::math_call_positive([](double u) { return std::log(u); }, v); };
  constexpr double kSteps[3] = {0.05, 0.3, 0.1};
  for (const ShapedBand& band : bands) {
    BandSettings b = bounded(band.shape, band.settings, false);
    if (band.hi > 0) b.frequency = held(b.frequency, band.lo, band.hi);
    FitProblem problem{band.shape, b, {}, false, band.lo, band.hi};
    if (reaeq::is_pass(band.shape)) {
      problem.free = {0};
    } else if (band.shape == reaeq::kEq3Notch) {
      problem.free = {0, 2};
    } else {
      problem.free = {0, 1, 2};
    }
    const double all[3] = {log(b.frequency), b.gain, log(b.q)};
    for (int position : problem.free) {
      p.push_back(all[position]);
      steps.push_back(kSteps[position]);
    }
    problems.push_back(problem);
    start.push_back({band.shape, b});
  }
  // Cuts the point back into bands, in the order in which the loop above filled p. A bell, a high
  // pass and a notch use 3 + 1 + 2 numbers: entries 0 to 2, entry 3, and entries 4 and 5.
  const auto played = [&](const Point& v) {
    std::vector<ShapedBand> out;
    std::size_t next = 0;
    for (const FitProblem& problem : problems) {
      const std::vector<double> own(v.begin() + static_cast<std::ptrdiff_t>(next),
                                    v.begin() + static_cast<std::ptrdiff_t>(next + problem.free.size()));
      next += problem.free.size();
      out.push_back({problem.shape, eq3_band_from_logs(problem, own)});
    }
    return out;
  };
  const double e0 = deviation(start, false);
  // Every shape frees at least its frequency, so p is empty only when there are no bands. The
  // error is then that of the fixed curve alone.
  if (p.empty()) {
    error = e0;
    return start;
  }
  const auto objective = [&](const Point& v) { return deviation(played(v), true); };
  minimise(objective, p, steps);
  std::vector<ShapedBand> found = played(p);
  const double e1 = deviation(found, false);
  // As in fit_band, the largest deviation decides, and the start is returned unless the fit is
  // strictly better. The start already has its ranges and windows applied, so it may differ from
  // the bands passed in.
  if (!(e1 < e0)) {
    error = e0;
    return start;
  }
  error = e1;
  return found;
}

}  // namespace korrin::stockplug
