// Module compat: float texts from the exact binary value, rounded half to even, as the
// imitated runtime prints them ("%g", fixed point), and the rounding record of a double.
#include "runtime/ptx_compat.h"

#include <cmath>

namespace korrin::compat {

namespace {
// Expands a double into its full decimal digits with big-integer arithmetic, then cuts and lays
// out those digits as text, so no rounding happens before the chosen place. The digits and a point
// position travel together and stand for 0.digits x 10^point. The formatters strip the sign,
// expand, round and read the point only afterwards, because a carry can move it. Numbers below
// 2^20 in size take a 128-bit integer route to six decimals instead. Big integers are base 10^9
// limbs, lowest first, so each limb prints as nine digits.
constexpr std::uint32_t kBase = 1000000000;

void multiply_small(std::vector<std::uint32_t>& limbs, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (auto& limb : limbs) {
    std::uint64_t p = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(p % kBase);
    carry = p / kBase;
  }
  // The final carry is below factor, but 5^13 exceeds 10^9, so it can need two limbs.
  while (carry) {
    limbs.push_back(static_cast<std::uint32_t>(carry % kBase));
    carry /= kBase;
  }
}

void strip_trailing_zeros(std::string& digits) {
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
}

std::string sign_of(double x) { return std::signbit(x) ? "-" : ""; }
}  // namespace

// Needs a finite x that is not negative. With x = m x 2^e and e < 0, multiplying m by 5^-e leaves
// a plain division by 10^-e: 0.375 = 3 x 2^-3 gives 3 x 125 = 375 and point 3 - 3 = 0.
ExactDigits float_exact_digits(double x) {
  ExactDigits out;
  if (x == 0) return out;
  int fexp = 0;
  double frac = std::frexp(x, &fexp);
  std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(frac, 53));
  std::int64_t e = fexp - 53;
  while ((m & 1) == 0) {
    m >>= 1;
    ++e;
  }
  std::vector<std::uint32_t> limbs;
  while (m) {
    limbs.push_back(static_cast<std::uint32_t>(m % kBase));
    m /= kBase;
  }
  // Multiply in batches where the factor stays below 2^32 / 10^9 headroom.
  if (e < 0) {
    for (std::int64_t k = -e; k > 0;) {
      std::uint32_t f = 1;
      int n = 0;
      while (k > 0 && n < 13) {  // 5^13 < 2^31
        f *= 5;
        --k;
        ++n;
      }
      multiply_small(limbs, f);
    }
  } else {
    for (std::int64_t k = e; k > 0;) {
      std::uint32_t f = 1;
      int n = 0;
      while (k > 0 && n < 30) {
        f *= 2;
        --k;
        ++n;
      }
      multiply_small(limbs, f);
    }
  }
  std::string digits = format("%lu", limbs.back());
  // Lower limbs keep their leading zeros; without the padding, inner zeros would vanish.
  for (std::size_t i = limbs.size() - 1; i-- > 0;) digits += format("%09lu", limbs[i]);
  // Counted before the zeros are stripped, so 1500 becomes "15" with point 4.
  std::int64_t point = static_cast<std::int64_t>(digits.size());
  if (e < 0) point += e;
  strip_trailing_zeros(digits);
  out.digits = std::move(digits);
  out.point = static_cast<std::int32_t>(point);
  return out;
}

void round_digits(ExactDigits& d, std::int64_t keep) {
  // Also guarantees that tail[0] exists below.
  if (keep >= static_cast<std::int64_t>(d.digits.size())) return;
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  std::string head = d.digits.substr(0, static_cast<std::size_t>(keep));
  std::string_view tail = std::string_view(d.digits).substr(static_cast<std::size_t>(keep));
  bool up = false;
  if (tail[0] > '5') {
    up = true;
  } else if (tail[0] == '5') {
    bool later = tail.find_first_not_of('0', 1) != std::string_view::npos;
    // An empty head counts as an even 0, so 0.5 kept to no digits goes down to 0.
    bool odd = !head.empty() && ((head.back() - '0') & 1);
    up = later || odd;
  }
  if (up) {
    std::size_t i = head.size();
    bool carry = true;
    while (carry && i > 0) {
      --i;
      if (head[i] == '9') {
        head[i] = '0';
      } else {
        ++head[i];
        carry = false;
      }
    }
    // The carry ran past the first digit: 9.75 kept to one digit turns "9" into "10", and point
    // goes from 1 to 2.
    if (carry) {
      head.insert(head.begin(), '1');
      ++d.point;
    }
  }
  strip_trailing_zeros(head);
  d.digits = std::move(head);
  if (d.digits.empty()) d.point = 0;
}

std::string format_g_prec(double x, int p) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  std::string sign = sign_of(x);
  x = std::fabs(x);
  if (x == 0) return sign + "0";
  if (p < 1) p = 1;
  ExactDigits d = float_exact_digits(x);
  round_digits(d, p);
  // Taken after rounding: 999999.5 at p = 6 rounds up to 1000000, so exp10 is 6 and the text is
  // "1e+06".
  std::int64_t exp10 = std::int64_t{d.point} - 1;
  const std::string& g = d.digits;
  std::string text;
  if (exp10 < -4 || exp10 >= p) {
    text = g.substr(0, 1);
    if (g.size() > 1) text += "." + g.substr(1);
    text += format("e%c%02ld", exp10 < 0 ? '-' : '+', exp10 < 0 ? -exp10 : exp10);
  } else if (d.point <= 0) {
    text = "0." + std::string(static_cast<std::size_t>(-d.point), '0') + g;
  } else if (static_cast<std::size_t>(d.point) < g.size()) {
    text = g.substr(0, static_cast<std::size_t>(d.point)) + "." +
           g.substr(static_cast<std::size_t>(d.point));
  } else {
    text = g + std::string(static_cast<std::size_t>(d.point) - g.size(), '0');
  }
  return sign + text;
}

std::string format_g(double x) { return format_g_prec(x, 6); }

std::string format_fixed(double x, int n) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  std::string sign = sign_of(x);
  x = std::fabs(x);
  if (n < 0) n = 0;
  ExactDigits d = float_exact_digits(x);
  // Keeps the digits before the point plus n. For 0.125 and n = 2, "12" stays because the tie
  // finds an even 2: "0.12".
  round_digits(d, std::int64_t{d.point} + n);
  auto digit_at = [&](std::int64_t i) {
    return i >= 0 && i < static_cast<std::int64_t>(d.digits.size()) ? d.digits[i] : '0';
  };
  std::string whole;
  if (d.point < 1) {
    whole = "0";
  } else {
    for (std::int64_t i = 0; i < d.point; ++i) whole += digit_at(i);
  }
  std::string text = sign + whole;
  if (n > 0) {
    text += '.';
    // A negative point yields the zeros after the decimal point, through digit_at.
    for (std::int64_t i = d.point; i < std::int64_t{d.point} + n; ++i) text += digit_at(i);
  }
  return text;
}

std::string format_fixed6(double x) {
  // Written as a negation so that NaN also goes to format_fixed.
  if (!(x > -1048576.0 && x < 1048576.0)) return format_fixed(x, 6);
  std::string sign = sign_of(x);
  std::uint64_t count = 0;
  if (x != 0) {
    int fexp = 0;
    double frac = std::frexp(std::fabs(x), &fexp);
    std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(frac, 53));
    // 10^6 is 15625 x 2^6, so |x| x 10^6 equals m x 15625 / 2^s.
    int s = 47 - fexp;
    // The product is below 2^67, so a larger s means less than half a millionth and count stays 0.
    if (s <= 67) {
      unsigned __int128 prod = static_cast<unsigned __int128>(m) * 15625u;
      if (s <= 0) {
        count = static_cast<std::uint64_t>(prod << -s);
      } else {
        unsigned __int128 q = prod >> s;
        unsigned __int128 rem = prod - (q << s);
        unsigned __int128 half = static_cast<unsigned __int128>(1) << (s - 1);
        count = static_cast<std::uint64_t>(q);
        // 0.0078125 is 7812.5 millionths; the tie keeps the even 7812.
        if (rem > half || (rem == half && (count & 1))) ++count;
      }
    }
  }
  return sign + format("%lu.%06lu", count / 1000000, count % 1000000);
}

RoundedInt round_to_int_text(double x) {
  if (std::isnan(x)) crash("ValueError: cannot convert float NaN to integer");
  if (std::isinf(x)) crash("OverflowError: cannot convert float infinity to integer");
  RoundedInt r;
  r.whole = round_half_even(x);
  // Catches negative zero too, which prints without a sign.
  if (r.whole == 0) {
    r.whole_text = "0";
  } else {
    ExactDigits d = float_exact_digits(std::fabs(r.whole));
    r.whole_text = (r.whole < 0 ? "-" : "") + d.digits +
                   std::string(static_cast<std::size_t>(d.point) - d.digits.size(), '0');
  }
  // Signed distance from the rounded whole: 2.75 gives whole 3 and hundredths -25.
  r.hundredths = static_cast<std::int32_t>(round_half_even((x - r.whole) * 100));
  return r;
}

}  // namespace korrin::compat
