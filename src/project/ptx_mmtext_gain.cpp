// Module mmtext: gains in dB. REAPER writes a gain as a linear factor; the model writes it in
// decibels, as the fixed-point text with the fewest decimals that converts back to exactly
// REAPER's text, tagged with how REAPER had formatted the number. Both directions compute the
// logarithm and the exponential with fixed series of their own rather than the C runtime's
// math functions, so the texts do not depend on the platform's libm.
#include "project/ptx_mmtext_values.h"

#include "runtime/ptx_compat.h"

namespace korrin::mmtext {

namespace {

constexpr double kLn2 = 0.6931471805599453;
constexpr double kLn10 = 2.302585092994046;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kDbLimit = 6000;  // a dB number beyond +-6000 has no linear value
constexpr int kExpTerms = 29;
constexpr int kLogLastOdd = 79;
constexpr int kMostDecimals = 20;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal precision of a format tag: 14 for "g14", 6 to 10 for "f6" to "f10", else 0.
int tag_digits(std::string_view tag, bool& fixed) {
  fixed = false;
  if (tag == "g14") return 14;
  if (tag.size() < 2 || tag[0] != 'f') return 0;
  const std::string_view d = tag.substr(1);
  int n = 0;
  if (d == "6" || d == "7" || d == "8" || d == "9")
    n = d[0] - '0';
  else if (d == "10")
    n = 10;
  else
    return 0;
  fixed = true;
  return n;
}

std::string write_linear(double a, std::string_view tag) {
  bool fixed = false;
  const int digits = tag_digits(tag, fixed);
  return fixed ? compat::format_fixed(a, digits) : compat::format_g_prec(a, digits);
}

// The decibels of a positive finite amplitude.
double decibels(double v) {
  double m = v;
  int c = 0;
  if (m >= 2) {
    while (m >= 2) {
      m = m * 0.5;
      ++c;
    }
  } else {
    while (m < 1) {
      m = m + m;
      --c;
    }
  }
  if (m > kSqrt2) {
    m = m * 0.5;
    ++c;
  }
  // ln m = 2 artanh((m - 1) / (m + 1)), m within [1/sqrt 2, sqrt 2].
  const double e = (m - 1) / (m + 1);
  const double q = e * e;
  double s = e;
  double p = e;
  for (int i = 3; i <= kLogLastOdd; i += 2) {
    p = p * q;
    s = s + p / i;
  }
  const double l = static_cast<double>(c) * kLn2 + (s + s);
  return l * 20 / kLn10;
}

}  // namespace

bool is_number_text(std::string_view text) {
  if (text.empty() || text.size() > 32) return false;
  if (text == "-inf") return true;
  std::size_t i = 0;
  if (text[i] == '-') ++i;
  const std::size_t digits = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i == digits) return false;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == fraction) return false;
  }
  if (i < text.size() && text[i] == 'e') {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == exponent) return false;
  }
  return i == text.size();
}

std::string linear_format(std::string_view text, double& value) {
  if (text.empty() || text[0] == '-' || !is_number_text(text)) return std::string();
  double v = 0;
  if (!compat::parse_float_whole(text, v)) return std::string();
  value = v;
  if (compat::format_g_prec(v, 14) == text) return "g14";
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || text.find('e') != std::string_view::npos)
    return std::string();
  const std::size_t d = text.size() - dot - 1;
  if (d < 6 || d > 10) return std::string();
  if (compat::format_fixed(v, static_cast<int>(d)) != text) return std::string();
  return "f" + std::to_string(d);
}

bool db_text_to_linear(std::string_view db, std::string& linear) {
  const std::size_t tilde = db.find('~');
  const std::string_view number = db.substr(0, tilde);
  const std::string_view tag =
      tilde == std::string_view::npos ? std::string_view("g14") : db.substr(tilde + 1);
  if (!is_number_text(number)) return false;
  bool fixed = false;
  if (tag_digits(tag, fixed) == 0) return false;
  double a = 0;
  if (number != "-inf") {
    double g = 0;
    if (!compat::parse_float_whole(number, g)) return false;
    if (!(g <= kDbLimit && g >= -kDbLimit)) return false;
    const double x = g / 20 * kLn10;
    const double k = x / kLn2;
    // |k| is below 1000 here, so the conversion is in range.
    const int n = static_cast<int>(k >= 0 ? k + 0.5 : k - 0.5);
    const double r = x - static_cast<double>(n) * kLn2;
    a = 1;
    double t = 1;
    for (int i = 1; i <= kExpTerms; ++i) {
      t = t * (r / i);
      a = a + t;
    }
    for (int i = 0; i < n; ++i) a = a * 2;
    for (int i = 0; i > n; --i) a = a * 0.5;
  }
  linear = write_linear(a, tag);
  return true;
}

bool linear_to_db_text(std::string_view linear, std::string& db) {
  double v = 0;
  const std::string tag = linear_format(linear, v);
  if (tag.empty()) return false;
  const std::string suffix = tag == "g14" ? std::string() : "~" + tag;
  std::string back;
  const auto gives_back = [&](const std::string& candidate) {
    return db_text_to_linear(candidate, back) && back == linear;
  };
  if (v == 0) {
    const std::string candidate = "-inf" + suffix;
    if (!gives_back(candidate)) return false;
    db = candidate;
    return true;
  }
  const double h = decibels(v);
  for (int d = 0; d <= kMostDecimals; ++d) {
    const std::string candidate = compat::format_fixed(h, d) + suffix;
    if (gives_back(candidate)) {
      db = candidate;
      return true;
    }
  }
  const std::string candidate = compat::format_g_prec(h, 17) + suffix;
  if (!gives_back(candidate)) return false;
  db = candidate;
  return true;
}

}  // namespace korrin::mmtext
