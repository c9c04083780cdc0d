// Float arithmetic: division, power, checked math calls, complex division, the hypotenuse,
// fractions, and the guard of every float-to-integer conversion.
#include "runtime/ptx_compat.h"
#include "support/failure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace korrin {
namespace {

using testing::crash_text;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The same double, NaN equal to NaN and the sign of zero told apart.
::testing::AssertionResult same(double expected, double actual) {
  bool ok = std::isnan(expected) ? std::isnan(actual)
                                 : expected == actual && std::signbit(expected) == std::signbit(actual);
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

TEST(compat_float, float_div) {
  EXPECT_EQ(crash_text([] { compat::float_div(1, -0.0); }),
            "ZeroDivisionError: float division by zero");
  EXPECT_EQ(crash_text([] { compat::float_div(kNaN, 0.0); }),
            "ZeroDivisionError: float division by zero");
  EXPECT_TRUE(same(kNaN, compat::float_div(0, kNaN)));
  EXPECT_TRUE(same(-0.25, compat::float_div(1, -4)));
  EXPECT_TRUE(same(0.0, compat::float_div(1, kInf)));
}

TEST(compat_float, float_pow) {
  struct Case {
    double v, w, result;
    const char* error;
  };
  const Case cases[] = {
      {0, 0, 1, ""},
      {kNaN, 0, 1, ""},
      {kNaN, -0.0, 1, ""},
      {1, kNaN, 1, ""},
      {2, kNaN, kNaN, ""},
      {kNaN, 2, kNaN, ""},
      {-0.0, 3, -0.0, ""},
      {-0.0, 2, 0.0, ""},
      {0, 2.5, 0.0, ""},
      {0, -1, 0, "ZeroDivisionError: 0.0 cannot be raised to a negative power"},
      {-0.0, -0.5, 0, "ZeroDivisionError: 0.0 cannot be raised to a negative power"},
      {-8, 1.0 / 3, 0, "TypeError: a complex result (not reached by this module)"},
      {-2, 3, -8, ""},
      {-2, 2, 4, ""},
      {-1, 1e300, 1, ""},
      {-1, 3, -1, ""},
      {0.5, kInf, 0, ""},
      {0.5, -kInf, kInf, ""},
      {2, -kInf, 0, ""},
      {2, kInf, kInf, ""},
      {-1, kInf, 1, ""},
      {-kInf, 3, -kInf, ""},
      {-kInf, 2, kInf, ""},
      {-kInf, -3, -0.0, ""},
      {-kInf, -2, 0.0, ""},
      {kInf, -3, 0.0, ""},
      {10, 400, 0, "OverflowError: (34, 'Numerical result out of range')"},
      {-10, 401, 0, "OverflowError: (34, 'Numerical result out of range')"},
      {10, -400, 0, ""},
      {1, 1e308, 1, ""},
      {2, 0.5, std::sqrt(2.0), ""},
      {10, -2, 0.01, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pow(" << c.v << ", " << c.w << ")");
    if (*c.error) {
      EXPECT_EQ(crash_text([&] { compat::float_pow(c.v, c.w); }), c.error);
    } else {
      EXPECT_TRUE(same(c.result, compat::float_pow(c.v, c.w)));
    }
  }
}

double call_sqrt(double x) { return std::sqrt(x); }
double call_exp(double x) { return std::exp(x); }
double call_sin(double x) { return std::sin(x); }
double call_sinh(double x) { return std::sinh(x); }
double call_log(double x) { return std::log(x); }

TEST(compat_float, math_calls) {
  const char* domain = "ValueError: math domain error";
  const char* range = "OverflowError: math range error";
  EXPECT_EQ(crash_text([&] { compat::math_call(call_sqrt, -1, false); }), domain);
  EXPECT_EQ(crash_text([&] { compat::math_call(call_exp, 1000, true); }), range);
  EXPECT_EQ(crash_text([&] { compat::math_call(call_exp, 1000, false); }), domain);
  EXPECT_EQ(crash_text([&] { compat::math_call(call_sinh, -1000, true); }), range);
  EXPECT_EQ(crash_text([&] { compat::math_call(call_sin, kInf, false); }), domain);
  EXPECT_TRUE(same(0.0, compat::math_call(call_exp, -1000, true)));  // an underflow is no error
  EXPECT_TRUE(same(kNaN, compat::math_call(call_sqrt, kNaN, false)));
  EXPECT_TRUE(same(kInf, compat::math_call(call_exp, kInf, true)));
  EXPECT_TRUE(same(3.0, compat::math_call(call_sqrt, 9, false)));
  EXPECT_TRUE(same(1.0, compat::math_call([](double x) { return std::cos(x); }, 0, false)));
  // An error number of another kind is named.
  EXPECT_EQ(crash_text([] {
              compat::math_call([](double x) { errno = EINVAL; return x; }, 1, false);
            }),
            "ValueError: errno " + std::to_string(EINVAL));

  EXPECT_EQ(crash_text([&] { compat::math_call_positive(call_log, 0); }), domain);
  EXPECT_EQ(crash_text([&] { compat::math_call_positive(call_log, -1); }), domain);
  EXPECT_EQ(crash_text([&] { compat::math_call_positive(call_log, -kInf); }), domain);
  EXPECT_TRUE(same(kNaN, compat::math_call_positive(call_log, kNaN)));
  EXPECT_TRUE(same(kInf, compat::math_call_positive(call_log, kInf)));
  EXPECT_TRUE(same(0.0, compat::math_call_positive(call_log, 1)));
}

TEST(compat_float, complex_div) {
  EXPECT_EQ(crash_text([] { compat::complex_div({1, 0}, {0, 0}); }),
            "ZeroDivisionError: complex division by zero");
  EXPECT_EQ(crash_text([] { compat::complex_div({1, 0}, {-0.0, 0}); }),
            "ZeroDivisionError: complex division by zero");
  compat::Complex r = compat::complex_div({1, 1}, {0, 2});
  EXPECT_TRUE(same(0.5, r.real));
  EXPECT_TRUE(same(-0.5, r.imag));
  r = compat::complex_div({1, 0}, {kNaN, 1});
  EXPECT_TRUE(same(kNaN, r.real));
  EXPECT_TRUE(same(kNaN, r.imag));
  r = compat::complex_div({3, 4}, {1, 0});
  EXPECT_TRUE(same(3, r.real));
  EXPECT_TRUE(same(4, r.imag));
  r = compat::complex_div({1, 0}, {1, 1});
  EXPECT_TRUE(same(0.5, r.real));
  EXPECT_TRUE(same(-0.5, r.imag));
}

TEST(compat_float, hypot) {
  EXPECT_TRUE(same(5.0, compat::hypot(3, 4)));
  EXPECT_TRUE(same(5.0, compat::hypot(-3, -4)));
  EXPECT_TRUE(same(0.0, compat::hypot(0, 0)));
  EXPECT_TRUE(same(0.0, compat::hypot(-0.0, 0)));
  EXPECT_TRUE(same(1e-320, compat::hypot(1e-320, 0)));
  EXPECT_TRUE(same(1e308, compat::hypot(1e308, 0)));
  EXPECT_TRUE(same(std::hypot(1e308, 1e308), compat::hypot(1e308, 1e308)));  // no overflow
  // Against the C library's (correctly rounded for these) hypotenuse: equal nearly always,
  // never more than one unit in the last place apart.
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> mant(-1, 1);
  std::uniform_int_distribution<int> expo(-60, 60);
  int differ = 0;
  for (int i = 0; i < 20000; ++i) {
    double a = std::ldexp(mant(rng), expo(rng));
    double b = std::ldexp(mant(rng), expo(rng));
    double mine = compat::hypot(a, b);
    double lib = std::hypot(a, b);
    if (mine != lib) {
      ++differ;
      EXPECT_TRUE(mine == std::nextafter(lib, kInf) || mine == std::nextafter(lib, 0))
          << a << " " << b;
    }
  }
  EXPECT_LT(differ, 20);
}

TEST(compat_float, float_ratio) {
  struct Case {
    double x;
    bool ok;
    std::int64_t num, den;
  };
  const Case cases[] = {
      {1.5, true, 3, 2},
      {1.0 / 3, true, 1, 3},
      {0.1, true, 1, 10},
      {0.75, true, 3, 4},
      {0.002, true, 1, 500},
      {1.0, true, 1, 1},
      {0.0, true, 0, 1},
      {std::ldexp(1.0, 60), true, INT64_C(1) << 60, 1},
      {std::ldexp(1.0, 61), true, INT64_C(1) << 61, 1},
      {std::ldexp(1.0, 63), false, 0, 0},
      {std::ldexp(1.0, -20), true, 1, 1048576},
      {std::ldexp(1.0, -21), true, 0, 1},             // closer to 0 than to 1/2^20
      {std::ldexp(3.0, -22), true, 1, 1048576},       // 0.75/2^20: nearer 1/2^20
      {std::ldexp(1.0, -62), true, 0, 1},             // tiny but short mantissa
      {std::ldexp(1.0, -63), false, 0, 0},            // below 2^-62
      {3.141592653589793, true, 3126535, 995207},
      {1e6 + 0.1, true, 10000001, 10},
      {-1.5, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ratio of " << c.x);
    std::int64_t num = -7, den = -7;
    ASSERT_EQ(compat::float_ratio(c.x, num, den), c.ok);
    if (c.ok) {
      EXPECT_EQ(num, c.num);
      EXPECT_EQ(den, c.den);
    }
  }
  std::int64_t num = 0, den = 0;
  EXPECT_EQ(crash_text([&] { compat::float_ratio(kNaN, num, den); }),
            "ValueError: cannot convert float NaN to integer");
  EXPECT_EQ(crash_text([&] { compat::float_ratio(kInf, num, den); }),
            "OverflowError: cannot convert float infinity to integer");
}

// NaN, infinities and out-of-range values never reach a float-to-integer conversion.
TEST(compat_float, integer_conversions_are_guarded) {
  const char* nan_text = "ValueError: cannot convert float NaN to integer";
  const char* inf_text = "OverflowError: cannot convert float infinity to integer";
  for (double x : {kNaN, -kNaN}) {
    EXPECT_EQ(crash_text([&] { compat::round_to_int(x); }), nan_text);
    EXPECT_EQ(crash_text([&] { compat::round_half_even_int(x); }), nan_text);
    EXPECT_EQ(crash_text([&] { compat::round_to_int_text(x); }), nan_text);
    EXPECT_EQ(crash_text([&] { int_from_float(x); }), nan_text);
  }
  for (double x : {kInf, -kInf}) {
    EXPECT_EQ(crash_text([&] { compat::round_to_int(x); }), inf_text);
    EXPECT_EQ(crash_text([&] { compat::round_half_even_int(x); }), inf_text);
    EXPECT_EQ(crash_text([&] { compat::round_to_int_text(x); }), inf_text);
    EXPECT_EQ(crash_text([&] { int_from_float(x); }), inf_text);
  }
  EXPECT_EQ(crash_text([] { compat::round_half_even_int(9.3e18); }),
            "OverflowError: Python int too large to convert to C long long");
  EXPECT_EQ(crash_text([] { compat::round_half_even_int(-9223372036854777856.0); }),
            "OverflowError: Python int too large to convert to C long long");
  EXPECT_EQ(compat::round_half_even_int(-9223372036854775808.0), INT64_MIN);
  EXPECT_EQ(compat::round_half_even_int(2.5), 2);
  EXPECT_EQ(compat::round_half_even_int(-3.5), -4);
  EXPECT_EQ(compat::round_to_int(1e300), INT64_C(4611686018427387904));
}

}  // namespace
}  // namespace korrin
