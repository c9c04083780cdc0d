// Module compat: number parsing. Project tokens, model lines, data tables and MIDI lines are
// read as numbers by the imitated runtime's float() and int() grammars, so that a text the
// runtime would refuse is refused here too, and the narrower readers fix the forms of fields
// the program writes itself.
#include "runtime/ptx_compat.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace korrin {

namespace {
constexpr const char* kNotANumber = " is not a number: ";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A digit run with underscores starting at i: one or more digits, a single underscore
// allowed only between two digits. Appends the digits to out and gives the index after the
// run; gives i itself when no digit starts there.
std::size_t digit_run(std::string_view s, std::size_t i, std::string& out) {
  std::size_t j = i;
  while (j < s.size()) {
    if (is_digit(s[j])) {
      out += s[j++];
    } else if (s[j] == '_' && j > i && j + 1 < s.size() && is_digit(s[j + 1])) {
      ++j;
    } else {
      break;
    }
  }
  return j;
}

// The integer grammar shared by int_from_text and bigint_from_text: runtime whitespace
// around, an optional sign, a digit run with underscores to the end.
bool integer_digits(std::string_view text, bool& negative, std::string& digits) {
  const std::string s = compat::strip_space(text);
  std::size_t i = 0;
  negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  digits.clear();
  const std::size_t end = digit_run(s, i, digits);
  return end > i && end == s.size();
}
}  // namespace

namespace compat {

bool parse_float(std::string_view text, double& out) {
  const std::string s = strip_space(text);
  if (s.empty()) return false;
  std::size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
    if (i == s.size()) return false;
  }
  const std::string word = lower_ascii(std::string_view(s).substr(i));
  if (word == "inf" || word == "infinity") {
    out = negative ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  if (word == "nan") {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  std::string clean = negative ? "-" : "";
  std::size_t start = i;
  i = digit_run(s, i, clean);
  bool any_digit = i > start;
  if (i < s.size() && s[i] == '.') {
    clean += '.';
    start = i + 1;
    i = digit_run(s, start, clean);
    any_digit = any_digit || i > start;
  }
  if (!any_digit) return false;  // "." alone, or a text that starts with 'e'
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    clean += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean += s[i++];
    start = i;
    i = digit_run(s, i, clean);
    if (i == start) return false;
  }
  if (i != s.size()) return false;
  out = std::strtod(clean.c_str(), nullptr);
  return true;
}

bool parse_finite_float(std::string_view text, double& out) {
  return parse_float(text, out) && std::isfinite(out);
}

double number_or_stop(std::string_view text, std::string_view what) {
  double v = 0;
  if (!parse_finite_float(text, v))
    throw mmmidi::Stop{std::string(what) + kNotANumber + repr_os_str(text)};
  return v;
}

bool list_float_at(const std::vector<std::string>& list, std::size_t index, double& out) {
  return index < list.size() && parse_finite_float(list[index], out);
}

bool parse_hex_int(const char* bytes, std::size_t length, std::int64_t& out) {
  const std::string_view s(bytes, length);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    i += 2;
    if (i < s.size() && s[i] == '_') ++i;
  }
  if (i >= s.size()) return false;
  std::uint64_t value = 0;
  bool digit_before = false;
  for (; i < s.size(); ++i) {
    if (s[i] == '_') {
      // One underscore, between two hex digits.
      if (!digit_before || i + 1 >= s.size() || hex_value(s[i + 1]) < 0) return false;
      digit_before = false;
      continue;
    }
    const int d = hex_value(s[i]);
    if (d < 0) return false;
    if (value > 576460752303423487ULL) return false;  // 2^59 - 1: the next digit overflows
    value = value * 16 + static_cast<unsigned>(d);
    digit_before = true;
  }
  const auto magnitude = static_cast<std::int64_t>(value);
  out = negative ? -magnitude : magnitude;
  return true;
}

bool parse_digits_u64(const char* bytes, std::size_t length, std::uint64_t& out) {
  if (length == 0 || length > 19) return false;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (!is_digit(bytes[i])) return false;
    value = value * 10 + static_cast<unsigned>(bytes[i] - '0');
  }
  out = value;
  return true;
}

bool parse_u32_canonical(const char* bytes, std::size_t length, std::uint32_t& out) {
  if (length == 0 || length > 10) return false;
  if (bytes[0] == '0' && length > 1) return false;
  double sum = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (!is_digit(bytes[i])) return false;
    sum = sum * 10 + (bytes[i] - '0');
  }
  if (sum > 4294967295.0) return false;
  out = static_cast<std::uint32_t>(sum);
  return true;
}

bool is_decimal_number(const char* bytes, std::size_t length) {
  if (length == 0 || length > 40) return false;
  std::size_t i = 0;
  if (bytes[0] == '-') ++i;
  const std::size_t start = i;
  while (i < length && is_digit(bytes[i])) ++i;
  if (i == start) return false;
  if (i < length && bytes[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < length && is_digit(bytes[i])) ++i;
    if (i == fraction) return false;
  }
  return i == length;
}

bool parse_float_whole(std::string_view text, double& out) {
  const std::string s = strip_blanks(text);
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return false;
  out = v;
  return true;
}

bool parse_int_radix(std::string_view text, int radix, std::int64_t& out) {
  const std::string s = strip_blanks(text);
  if (s.empty()) return false;
  if (radix != 0 && (radix < 2 || radix > 36)) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, radix);
  if (end != s.c_str() + s.size()) return false;
  out = v;
  return true;
}

}  // namespace compat

bool int_from_text(std::string_view text, std::int64_t& out) {
  bool negative = false;
  std::string digits;
  if (!integer_digits(text, negative, digits)) return false;
  // The runtime's int() has no size limit, so a text beyond 64 bits is a number we cannot
  // hold: refuse it rather than let it wrap into some other, plausible value.
  const std::uint64_t limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
  std::uint64_t value = 0;
  for (char c : digits) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - d) / 10) return false;
    value = value * 10 + d;
  }
  out = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
  return true;
}

bool bigint_from_text(std::string_view text, BigInt& out) {
  bool negative = false;
  std::string digits;
  if (!integer_digits(text, negative, digits)) return false;
  out = BigInt::from_digits(digits, negative);
  return true;
}

}  // namespace korrin
