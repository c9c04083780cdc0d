// Number parsing: the runtime's float and int grammars and the narrower field readers.
#include "runtime/ptx_compat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korrin {
namespace {

TEST(compat_parse, parse_float_accepts) {
  struct Case {
    const char* text;
    double want;
  };
  const Case cases[] = {
      {" 1_000.5 ", 1000.5}, {"5.", 5},        {".5", 0.5},          {"-INFINITY", -HUGE_VAL},
      {"inf", HUGE_VAL},     {"+Inf", HUGE_VAL}, {"1e999", HUGE_VAL}, {"1e-999", 0},
      {"\t42\n", 42},        {"-0", -0.0},     {"1_2e1_0", 12e10},   {"2E+3", 2000},
      {"0.1", 0.1},          {"\x1c" "7\x1f", 7}, {"00012", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -1;
    ASSERT_TRUE(compat::parse_float(c.text, v));
    EXPECT_EQ(v, c.want);
  }
  double v = 0;
  for (const char* nan : {"nan", "+nan", "-nan", "NaN"}) {
    SCOPED_TRACE(nan);
    ASSERT_TRUE(compat::parse_float(nan, v));
    EXPECT_TRUE(std::isnan(v));
    EXPECT_FALSE(std::signbit(v));
  }
  // Correct rounding of a long text, as strtod gives it.
  ASSERT_TRUE(compat::parse_float("0.1000000000000000055511151231257827021181583404541015625", v));
  EXPECT_EQ(v, 0.1);
}

TEST(compat_parse, parse_float_refuses) {
  for (const char* text : {"1__0", "_1", "1_", "1._5", "1_.5", "1e_5", "1e5_", "1e+_5", ".",
                           "- 5", "0x10", "", "   ", "e5", "1e", "1e+", "+", "-", "infinit",
                           "nanx", "1.2.3", "1 2", "１", "1e5.0", "in f"}) {
    SCOPED_TRACE(text);
    double v = 0;
    EXPECT_FALSE(compat::parse_float(text, v));
  }
  double v = 0;
  EXPECT_FALSE(compat::parse_float(std::string_view("1\0", 2), v));
}

TEST(compat_parse, finite_and_stop) {
  double v = 0;
  EXPECT_FALSE(compat::parse_finite_float("1e999", v));
  EXPECT_FALSE(compat::parse_finite_float("nan", v));
  EXPECT_TRUE(compat::parse_finite_float("-2.5", v));
  EXPECT_EQ(v, -2.5);
  EXPECT_EQ(compat::number_or_stop(" 3 ", "gain"), 3);
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"abc", "gain is not a number: 'abc'"},
      {"inf", "gain is not a number: 'inf'"},
      {"\xFF", "gain is not a number: '\\udcff'"},
  };
  for (const Case& c : cases) {
    try {
      compat::number_or_stop(c.text, "gain");
      ADD_FAILURE() << c.text;
    } catch (const mmmidi::Stop& e) {
      EXPECT_EQ(e.message, c.message);
    }
  }
  const std::vector<std::string> list = {"1.5", "x", "inf"};
  EXPECT_TRUE(compat::list_float_at(list, 0, v));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(compat::list_float_at(list, 1, v));
  EXPECT_FALSE(compat::list_float_at(list, 2, v));
  EXPECT_FALSE(compat::list_float_at(list, 3, v));
}

TEST(compat_parse, int_from_text) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t want;
  };
  const Case cases[] = {
      {"-0", true, 0},
      {"+7", true, 7},
      {"1_000", true, 1000},
      {"\t42\n", true, 42},
      {"1.0", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"_1", false, 0},
      {"1__0", false, 0},
      {"0x10", false, 0},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      // Beyond 64 bits the value is refused, never wrapped into another number.
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"18446744073709551617", false, 0},
      {"18446744073709551616", false, 0},
      {"100000000000000000000000000000", false, 0},
      {"000000000000000000000000000001", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::int64_t v = -99;
    EXPECT_EQ(int_from_text(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.want);
    }
  }
}

TEST(compat_parse, bigint_from_text) {
  BigInt v = BigInt::from_i64(5);
  ASSERT_TRUE(bigint_from_text(" -18_446_744_073_709_551_617 ", v));
  EXPECT_EQ(v.to_decimal(), "-18446744073709551617");
  ASSERT_TRUE(bigint_from_text("-0", v));
  EXPECT_EQ(v.to_decimal(), "0");
  EXPECT_FALSE(v.sign);
  BigInt kept = BigInt::from_i64(5);
  EXPECT_FALSE(bigint_from_text("1_", kept));
  EXPECT_EQ(kept.to_decimal(), "5");
}

TEST(compat_parse, parse_hex_int) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t want;
  };
  const Case cases[] = {
      {"0x_ff", true, 255},
      {"-0X1_0", true, -16},
      {"ff", true, 255},
      {"0x", false, 0},
      {"0x_", false, 0},
      {"+", false, 0},
      {"", false, 0},
      {"7fffffffffffffff", true, INT64_MAX},
      {"-7fffffffffffffff", true, -INT64_MAX},
      {"8000000000000000", false, 0},
      {"0x0000", true, 0},
      {"0_1", true, 1},
      {"f__f", false, 0},
      {"f_", false, 0},
      {"_f", false, 0},
      {"0x__1", false, 0},
      {" 1", false, 0},
      {"1g", false, 0},
      {"00000000000000000000000001", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::int64_t v = -99;
    const std::string_view t(c.text);
    EXPECT_EQ(compat::parse_hex_int(t.data(), t.size(), v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.want);
    }
  }
}

TEST(compat_parse, field_readers) {
  auto u32 = [](std::string_view t, std::uint32_t& v) { return compat::parse_u32_canonical(t, v); };
  std::uint32_t v32 = 9;
  EXPECT_TRUE(u32("0", v32));
  EXPECT_EQ(v32, 0u);
  EXPECT_TRUE(u32("4294967295", v32));
  EXPECT_EQ(v32, 4294967295u);
  for (const char* bad : {"00", "01", "4294967296", "", "12345678901", "1a", "-1", "+1"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(u32(bad, v32));
  }

  auto u64 = [](std::string_view t, std::uint64_t& v) {
    return compat::parse_digits_u64(t.data(), t.size(), v);
  };
  std::uint64_t v64 = 0;
  EXPECT_TRUE(u64("9999999999999999999", v64));
  EXPECT_EQ(v64, 9999999999999999999ULL);
  EXPECT_TRUE(u64("007", v64));
  EXPECT_EQ(v64, 7u);
  EXPECT_FALSE(u64("00000000000000000000", v64));
  EXPECT_FALSE(u64("", v64));
  EXPECT_FALSE(u64("1 ", v64));

  auto dec = [](std::string_view t) { return compat::is_decimal_number(t.data(), t.size()); };
  EXPECT_TRUE(dec("-12.50"));
  EXPECT_TRUE(dec(std::string(40, '1')));
  for (const std::string& bad : std::vector<std::string>{"12.", ".5", "-", "1e5",
                                                         std::string(41, '1'), "", "+1", "1.2.3"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(dec(bad));
  }
}

TEST(compat_parse, c_runtime_readers) {
  double d = 0;
  EXPECT_TRUE(compat::parse_float_whole(" 2.5 ", d));
  EXPECT_EQ(d, 2.5);
  EXPECT_FALSE(compat::parse_float_whole("2.5\r", d));
  EXPECT_TRUE(compat::parse_float_whole("0x10", d));
  EXPECT_EQ(d, 16);
  EXPECT_TRUE(compat::parse_float_whole("-Infinity", d));
  EXPECT_EQ(d, -HUGE_VAL);
  EXPECT_FALSE(compat::parse_float_whole("", d));
  EXPECT_FALSE(compat::parse_float_whole("1_0", d));
  EXPECT_FALSE(compat::parse_float_whole(std::string_view("1\0", 2), d));

  std::int64_t i = 0;
  EXPECT_TRUE(compat::parse_int_radix("\t-12 ", 10, i));
  EXPECT_EQ(i, -12);
  EXPECT_TRUE(compat::parse_int_radix("99999999999999999999", 10, i));
  EXPECT_EQ(i, INT64_MAX);
  EXPECT_TRUE(compat::parse_int_radix("-99999999999999999999", 10, i));
  EXPECT_EQ(i, INT64_MIN);
  EXPECT_FALSE(compat::parse_int_radix("12x", 10, i));
  EXPECT_FALSE(compat::parse_int_radix("", 10, i));
  EXPECT_FALSE(compat::parse_int_radix("1.5", 10, i));
  EXPECT_FALSE(compat::parse_int_radix("5", 99, i));
}

}  // namespace
}  // namespace korrin
