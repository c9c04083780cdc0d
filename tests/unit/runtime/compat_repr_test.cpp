// Repr and hex texts: the quotations of floats, byte runs, texts and lists in messages.
#include "runtime/ptx_compat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

namespace korrin {
namespace {

TEST(compat_repr, repr_float) {
  struct Case {
    double x;
    const char* want;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {100.0, "100.0"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {-2.5e-7, "-2.5e-07"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {1.0 / 3, "0.3333333333333333"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {1.5, "1.5"},
      {1e100, "1e+100"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {HUGE_VAL, "inf"},
      {-HUGE_VAL, "-inf"},
      {std::nan(""), "nan"},
      {12345.678, "12345.678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(compat::repr_float(c.x), c.want);
  }
}

TEST(compat_repr, repr_float_reads_back) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    std::uint64_t bits = rng();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    const std::string text = compat::repr_float(x);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), x) << text;
  }
}

TEST(compat_repr, byte_forms) {
  EXPECT_EQ(compat::repr_bytes(""), "b''");
  EXPECT_EQ(compat::repr_bytes("'"), "b\"'\"");
  EXPECT_EQ(compat::repr_bytes("'\""), "b'\\'\"'");
  EXPECT_EQ(compat::repr_bytes(std::string("\x00\xff", 2)), "b'\\x00\\xff'");
  EXPECT_EQ(compat::repr_bytes("\t\n\r\\~\x7f"), "b'\\t\\n\\r\\\\~\\x7f'");
  EXPECT_EQ(compat::repr_bytes_list({}), "[]");
  EXPECT_EQ(compat::repr_bytes_list({"a", "\x01"}), "[b'a', b'\\x01']");

  EXPECT_EQ(compat::quoted_repr("\xC3\xA9"), "'\xC3\xA9'");
  EXPECT_EQ(compat::quoted_repr("\x7f"), "'\\x7f'");
  EXPECT_EQ(compat::quoted_repr("it's"), "\"it's\"");
  EXPECT_EQ(compat::quoted_repr("a\\b\t'\""), "'a\\\\b\\t\\'\"'");
}

TEST(compat_repr, repr_str) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"accented letter", "a\xC3\xA9" "b", "'a\xC3\xA9" "b'"},
      {"zero-width space", "\xE2\x80\x8B", "'\\u200b'"},
      {"emoji printable", "\xF0\x9F\x98\x80", "'\xF0\x9F\x98\x80'"},
      {"tag character", "\xF3\xA0\x80\x81", "'\\U000e0001'"},
      {"bad byte", "\xFF", "'\xEF\xBF\xBD'"},
      {"U+FFFF", "\xEF\xBF\xBF", "'\\uffff'"},
      {"U+1FFFE", "\xF0\x9F\xBF\xBE", "'\\U0001fffe'"},
      {"controls", "\x01\x7f\xC2\xA0 ", "'\\x01\\x7f\\xa0 '"},
      {"soft hyphen", "\xC2\xAD", "'\\xad'"},
      {"embedding mark", "\xE2\x80\xAA", "'\\u202a'"},
      {"single quote", "it's", "\"it's\""},
      {"both quotes", "'\"", "'\\'\"'"},
      {"backslash", "a\\b", "'a\\\\b'"},
      {"tab newline", "\t\n\r", "'\\t\\n\\r'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compat::repr_str(c.in), c.want);
  }
}

TEST(compat_repr, repr_os_str) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"stray byte", "\xFF", "'\\udcff'"},
      {"embedding mark printable", "\xE2\x80\xAA", "'\xE2\x80\xAA'"},
      {"cut lead", "\xC3", "'\\udcc3'"},
      {"lead then ASCII", "\xC3" "a", "'\\udcc3a'"},
      {"two-byte", "\xC3\xA9", "'\xC3\xA9'"},
      {"C1 control", "\xC2\x85", "'\\x85'"},
      {"zero-width space", "\xE2\x80\x8B", "'\\u200b'"},
      {"line separator", "\xE2\x80\xA8", "'\\u2028'"},
      {"encoded surrogate", "\xED\xA0\x80", "'\\ud800'"},
      {"byte-order mark", "\xEF\xBB\xBF", "'\\ufeff'"},
      {"overlong kept", "\xC0\x80", "'\\x00'"},
      {"single quote", "it's", "\"it's\""},
      {"controls", "a\x01\t", "'a\\x01\\t'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compat::repr_os_str(c.in), c.want);
  }
}

TEST(compat_repr, lists_and_hex) {
  EXPECT_EQ(repr_i32_list({-1, 2}), "[-1, 2]");
  EXPECT_EQ(repr_i32_list({}), "[]");
  EXPECT_EQ(compat::repr_u32_list({0, 4294967295u}), "[0, 4294967295]");
  EXPECT_EQ(repr_int_list({BigInt::from_i64(-5), BigInt::from_digits("123456789012345678901",
                                                                      false)}),
            "[-5, 123456789012345678901]");

  EXPECT_EQ(compat::tagged_hex(""), "@hex:");
  EXPECT_EQ(compat::hex("\x0a\xff"), "0aff");
  EXPECT_EQ(compat::quoted_hex("\x01"), "\"01\"");
  EXPECT_EQ(compat::bytes_fromhex(""), "");
  EXPECT_EQ(compat::bytes_fromhex("0A"), "\x0a");
  EXPECT_EQ(compat::bytes_fromhex("0a"), "\x0a");
  EXPECT_EQ(compat::bytes_fromhex("fF00"), std::string("\xff\x00", 2));
  EXPECT_EQ(compat::unhex("abc"), "\xab");
  for (const char* bad : {"abc", "0g"}) {
    SCOPED_TRACE(bad);
    try {
      compat::bytes_fromhex(bad);
      FAIL();
    } catch (const ex::Crash& e) {
      EXPECT_EQ(e.message, "ValueError: non-hexadecimal number found in fromhex() arg");
    }
  }
}

}  // namespace
}  // namespace korrin
