// Module compat: float arithmetic with the imitated runtime's special cases and error texts:
// division, power, checked math calls, complex division, the accurate hypotenuse and a double
// as a small fraction. The EQ and dynamics conversions, colour matching, pan and fader laws,
// the wide-track and send planners and the MIDI play-rate check compute through these.
//
// The hypotenuse relies on every product and sum being rounded on its own; the build turns
// off the contraction of a * b + c into one fused operation.
#include "runtime/ptx_compat.h"

#include <cerrno>
#include <cmath>

namespace korrin::compat {

namespace {
// The fixed texts of this file.
constexpr const char* kFloatDivZero = "ZeroDivisionError: float division by zero";
constexpr const char* kZeroNegPower = "ZeroDivisionError: 0.0 cannot be raised to a negative power";
constexpr const char* kComplexResult = "TypeError: a complex result (not reached by this module)";
constexpr const char* kPowRange = "OverflowError: (34, 'Numerical result out of range')";
constexpr const char* kPowDomain = "ValueError: (33, 'Numerical argument out of domain')";
constexpr const char* kComplexDivZero = "ZeroDivisionError: complex division by zero";
constexpr const char* kNaNToInt = "ValueError: cannot convert float NaN to integer";
constexpr const char* kErrno = "ValueError: errno ";
constexpr const char* kInfToInt = "OverflowError: cannot convert float infinity to integer";

constexpr double kSplitter = 134217729.0;         // 2^27 + 1: splits a double into two halves
constexpr std::int64_t kMaxDenominator = 1048576;  // 2^20

bool is_odd_integer(double w) { return std::fmod(std::fabs(w), 2.0) == 1.0; }

// x x y as an unevaluated sum z + zz (Dekker's product), every step rounded on its own.
struct DoubleLength {
  double hi;
  double lo;
};
DoubleLength split(double x) {
  double t = x * kSplitter;
  double hi = t - (t - x);
  return {hi, x - hi};
}
DoubleLength product(double x, double y) {
  DoubleLength a = split(x);
  DoubleLength b = split(y);
  double p = a.hi * b.hi;
  double q = a.hi * b.lo + a.lo * b.hi;
  double z = p + q;
  double zz = (p - z) + q + a.lo * b.lo;
  return {z, zz};
}
}  // namespace

double float_div(double a, double b) {
  if (b == 0) crash(kFloatDivZero);
  return a / b;
}

double float_pow(double v, double w) {
  if (w == 0) return 1.0;
  if (std::isnan(v)) return v;
  if (std::isnan(w)) return v == 1.0 ? 1.0 : w;
  if (std::isinf(w)) {
    double av = std::fabs(v);
    if (av == 1.0) return 1.0;
    return (w > 0) == (av > 1.0) ? HUGE_VAL : 0.0;
  }
  if (std::isinf(v)) {
    if (w > 0) return is_odd_integer(w) ? v : std::fabs(v);
    return is_odd_integer(w) && v < 0 ? -0.0 : 0.0;
  }
  if (v == 0) {
    if (w < 0) crash(kZeroNegPower);
    return is_odd_integer(w) ? v : 0.0;
  }
  bool negate = false;
  if (v < 0) {
    if (w != std::floor(w)) crash(kComplexResult);
    v = -v;
    negate = is_odd_integer(w);
    if (v == 1.0) return negate ? -1.0 : 1.0;
  }
  if (v == 1.0) return 1.0;
  errno = 0;
  double r = std::pow(v, w);
  if (errno == ERANGE && r == 0) errno = 0;  // an underflow is no error
  if (errno == 0 && std::isinf(r)) errno = ERANGE;
  if (negate) r = -r;
  if (errno == ERANGE) crash(kPowRange);
  if (errno != 0) crash(kPowDomain);
  return r;
}

double math_call(double (*f)(double), double x, bool can_overflow) {
  errno = 0;
  double r = f(x);
  if (std::isnan(r)) {
    if (!std::isnan(x)) math_domain_error();
    return r;
  }
  if (std::isinf(r)) {
    if (std::isinf(x)) return r;
    if (can_overflow) math_range_error();
    math_domain_error();
  }
  int err = errno;
  if (err == 0) return r;
  if (err == EDOM) math_domain_error();
  if (err == ERANGE) {
    if (std::fabs(r) >= 1.5) math_range_error();
    return r;  // an underflow
  }
  crash(kErrno + str_i64(err));
}

double math_call_positive(double (*f)(double), double x) {
  if (std::isnan(x) || x == HUGE_VAL) return x;
  if (x <= 0) math_domain_error();  // -infinity included
  errno = 0;
  double r = f(x);
  int err = errno;
  if (!std::isfinite(r) || err == 0) return r;
  if (err == EDOM) math_domain_error();
  if (err == ERANGE && std::fabs(r) >= 1.5) math_range_error();
  return r;
}

Complex complex_div(Complex a, Complex b) {
  double c = b.real;
  double d = b.imag;
  double abs_c = std::fabs(c);
  double abs_d = std::fabs(d);
  if (abs_c >= abs_d) {
    if (abs_c == 0) crash(kComplexDivZero);
    double ratio = d / c;
    double denominator = c + d * ratio;
    return {(a.real + a.imag * ratio) / denominator, (a.imag - a.real * ratio) / denominator};
  }
  if (abs_d > abs_c) {
    double ratio = c / d;
    double denominator = c * ratio + d;
    return {(a.real * ratio + a.imag) / denominator, (a.imag * ratio - a.real) / denominator};
  }
  return {NAN, NAN};  // c or d is NaN
}

double hypot(double a, double b) {
  a = std::fabs(a);
  b = std::fabs(b);
  double m = a > b ? a : b;
  if (m == 0) return 0.0;
  int e = 0;
  std::frexp(m, &e);
  if (e < -1023) {
    // Subnormal: scale up first so that the splitting below keeps its precision.
    return hypot(std::ldexp(a, 1022), std::ldexp(b, 1022)) * std::ldexp(1.0, -1022);
  }
  double scale = std::ldexp(1.0, -e);
  double csum = 1.0;
  double frac1 = 0.0;
  double frac2 = 0.0;
  for (double x : {a, b}) {
    x = x * scale;
    DoubleLength sq = product(x, x);
    double s = csum + sq.hi;
    double ss = (csum - s) + sq.hi;
    csum = s;
    frac1 = frac1 + sq.lo;
    frac2 = frac2 + ss;
  }
  double h = std::sqrt((csum - 1.0) + (frac1 + frac2));
  // One correction step from the residual of h x h against the exact sum.
  DoubleLength pr = product(-h, h);
  double s = csum + pr.hi;
  double ss = (csum - s) + pr.hi;
  double x = (s - 1.0) + ((frac1 + pr.lo) + (frac2 + ss));
  h = h + x / (2.0 * h);
  return h / scale;
}

bool float_ratio(double x, std::int64_t& numerator, std::int64_t& denominator) {
  // The mantissa and its scale become integers below: NaN and infinities have neither.
  if (std::isnan(x)) crash(kNaNToInt);
  if (std::isinf(x)) crash(kInfToInt);
  if (x < 0) return false;
  int fexp = 0;
  double frac = std::frexp(x, &fexp);
  std::int64_t m = static_cast<std::int64_t>(std::ldexp(frac, 53));  // |frac| < 1: fits
  int f = fexp - 53;
  while (m % 2 == 0 && f < 0) {
    m /= 2;
    ++f;
  }
  if (f >= 0) {
    if (f > 9) return false;
    numerator = m * (std::int64_t{1} << f);  // m < 2^53, so below 2^62
    denominator = 1;
    return true;
  }
  if (f < -62) return false;
  const std::int64_t big_d = std::int64_t{1} << -f;
  if (big_d <= kMaxDenominator) {
    numerator = m;
    denominator = big_d;
    return true;
  }
  // The closest fraction with a bounded denominator, by continued fractions. x < 2^33 here,
  // so the numerators stay below 2^54; the last test needs 128 bits.
  std::int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  std::int64_t n = m, d = big_d;
  for (;;) {
    std::int64_t a = n / d;
    std::int64_t q2 = q0 + a * q1;
    if (q2 > kMaxDenominator) break;
    std::int64_t p2 = p0 + a * p1;
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    std::int64_t rest = n - a * d;
    n = d;
    d = rest;
    // d reaches 0 only after q1 has become big_d, which is past the bound: the loop has
    // stopped before, so the division above never sees a zero divisor.
  }
  std::int64_t k = (kMaxDenominator - q0) / q1;
  unsigned __int128 lhs = static_cast<unsigned __int128>(2 * d) *
                          static_cast<unsigned __int128>(q0 + k * q1);
  if (lhs <= static_cast<unsigned __int128>(big_d)) {
    numerator = p1;
    denominator = q1;
  } else {
    numerator = p0 + k * p1;
    denominator = q0 + k * q1;
  }
  return true;
}

}  // namespace korrin::compat
