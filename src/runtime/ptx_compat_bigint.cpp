// Module compat: exact signed integers in base 10^9 and the integer-and-text record.
#include "runtime/ptx_compat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace korrin {

namespace {
// Represents integers as a sign flag plus base 10^9 limbs, least significant first, and converts
// them to and from 64-bit values, decimal text, little-endian bytes and doubles. Zero has no limbs
// and sign 0; arithmetic and digit parsing restore that form through normalise, and the
// comparisons depend on it. Wide byte strings and the integer-and-text record both go through
// decimal digits, which nine-digit limbs make cheap to produce. Values that do not fit a requested
// native type end in compat::crash, a false result or a too_big mark, depending on the caller's
// route.
constexpr std::uint32_t kBase = 1000000000;

void normalise(BigInt& v) {
  while (!v.limbs.empty() && v.limbs.back() == 0) v.limbs.pop_back();
  if (v.limbs.empty()) v.sign = 0;
}

// Comparing limb counts first is valid only because neither side has a zero top limb.
int compare_magnitude(const BigInt& a, const BigInt& b) {
  if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
  for (std::size_t i = a.limbs.size(); i-- > 0;)
    if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
  return 0;
}

// Accumulates the magnitude from the most significant limb; false as soon as it would pass
// 2^64 - 1.
bool magnitude_u64(const BigInt& v, std::uint64_t& out) {
  std::uint64_t value = 0;
  for (std::size_t i = v.limbs.size(); i-- > 0;) {
    std::uint32_t limb = v.limbs[i];
    // Tests value * kBase + limb > UINT64_MAX without computing the product, which could wrap.
    if (value > (UINT64_MAX - limb) / kBase) return false;
    value = value * kBase + limb;
  }
  out = value;
  return true;
}

// Up to eight bytes read as an unsigned little-endian number.
std::uint64_t u64_of_le(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}
}  // namespace

BigInt BigInt::from_u64(std::uint64_t v) {
  BigInt r;
  while (v != 0) {
    r.limbs.push_back(static_cast<std::uint32_t>(v % kBase));
    v /= kBase;
  }
  return r;
}

BigInt BigInt::from_i64(std::int64_t v) {
  // Negating in unsigned arithmetic keeps INT64_MIN defined: its magnitude becomes 2^63, which
  // int64_t cannot hold.
  std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  BigInt r = from_u64(magnitude);
  if (v < 0) r.sign = 1;
  return r;
}

BigInt BigInt::from_digits(std::string_view digits, bool negative) {
  BigInt r;
  std::size_t end = digits.size();
  while (end > 0) {
    // Cuts nine digits at a time from the right, so "1234567890123" gives limbs 567890123 and
    // 1234. Characters are not checked; the caller must pass digits only.
    std::size_t start = end >= 9 ? end - 9 : 0;
    std::uint32_t limb = 0;
    for (std::size_t i = start; i < end; ++i)
      limb = limb * 10 + static_cast<std::uint32_t>(digits[i] - '0');
    r.limbs.push_back(limb);
    end = start;
  }
  r.sign = negative ? 1 : 0;
  normalise(r);
  return r;
}

BigInt BigInt::from_bytes_le(std::string_view bytes) {
  if (bytes.size() <= 8) return from_u64(u64_of_le(bytes));
  return from_digits(compat::le_bytes_to_decimal(bytes), false);
}

int BigInt::compare(const BigInt& a, const BigInt& b) {
  if (a.sign != b.sign) return a.sign ? -1 : 1;
  int m = compare_magnitude(a, b);
  // For two negatives the larger magnitude is the smaller number: -5 against -3 has m = 1 and
  // yields -1.
  return a.sign ? -m : m;
}

BigInt BigInt::add(const BigInt& a, const BigInt& b) {
  BigInt r;
  if (a.sign == b.sign) {
    std::size_t n = std::max(a.limbs.size(), b.limbs.size());
    r.limbs.reserve(n + 1);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // The sum is at most 2 * 999999999 + 1, so the carry is never more than 1.
      std::uint64_t sum = carry;
      if (i < a.limbs.size()) sum += a.limbs[i];
      if (i < b.limbs.size()) sum += b.limbs[i];
      r.limbs.push_back(static_cast<std::uint32_t>(sum % kBase));
      carry = sum / kBase;
    }
    if (carry) r.limbs.push_back(static_cast<std::uint32_t>(carry));
    r.sign = a.sign;
    normalise(r);
    return r;
  }
  int m = compare_magnitude(a, b);
  if (m == 0) return r;
  // Subtracting the smaller magnitude from the larger guarantees that no borrow is left after the
  // top limb.
  const BigInt& big = m > 0 ? a : b;
  const BigInt& small = m > 0 ? b : a;
  r.limbs.reserve(big.limbs.size());
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < big.limbs.size(); ++i) {
    std::int64_t d = static_cast<std::int64_t>(big.limbs[i]) - borrow -
                     (i < small.limbs.size() ? static_cast<std::int64_t>(small.limbs[i]) : 0);
    borrow = 0;
    if (d < 0) {
      // For 1000000000 - 1 the low limb is 0 - 1 = -1, which becomes 999999999 with a borrow; the
      // top limb drops to 0 and normalise removes it.
      d += kBase;
      borrow = 1;
    }
    r.limbs.push_back(static_cast<std::uint32_t>(d));
  }
  r.sign = big.sign;
  normalise(r);
  return r;
}

BigInt BigInt::sub(const BigInt& a, const BigInt& b) {
  BigInt neg = b;
  // Zero must keep sign 0, or compare would order it below an ordinary zero.
  if (!neg.is_zero()) neg.sign ^= 1;
  return add(a, neg);
}

std::int64_t BigInt::to_i64() const {
  std::uint64_t m = 0;
  bool ok = magnitude_u64(*this, m);
  if (ok && !sign && m <= 9223372036854775807ULL) return static_cast<std::int64_t>(m);
  // The negative side allows one more, 2^63, which maps to INT64_MIN.
  if (ok && sign && m <= 9223372036854775808ULL) return static_cast<std::int64_t>(0 - m);
  compat::crash("OverflowError: Python int too large to convert to C long long");
}

bool BigInt::to_u64(std::uint64_t& out) const {
  if (sign) return false;
  return magnitude_u64(*this, out);
}

double BigInt::to_float() const {
  // Parsing the full decimal text rounds once, where accumulating limbs in a double could round at
  // several steps.
  double d = std::strtod(to_decimal().c_str(), nullptr);
  if (std::isinf(d)) compat::crash("OverflowError: int too large to convert to float");
  return d;
}

std::string BigInt::to_decimal() const {
  if (limbs.empty()) return "0";
  std::string out = sign ? "-" : "";
  out += compat::format("%lu", limbs.back());
  // Lower limbs need their leading zeros: limbs 5 and 1 print as "1000000005". Only the top limb
  // goes unpadded.
  for (std::size_t i = limbs.size() - 1; i-- > 0;) out += compat::format("%09lu", limbs[i]);
  return out;
}

Bytes BigInt::to_bytes_le(unsigned count) const {
  if (sign) compat::crash("OverflowError: can't convert negative int to unsigned");
  std::uint64_t v = 0;
  if (!magnitude_u64(*this, v)) compat::crash("OverflowError: int too big to convert");
  return compat::int_to_bytes_le(v, count);
}

BigInt int_from_float(double x) {
  if (std::isnan(x)) compat::crash("ValueError: cannot convert float NaN to integer");
  if (std::isinf(x)) compat::crash("OverflowError: cannot convert float infinity to integer");
  double r = compat::round_half_even(x);
  double m = std::fabs(r);
  BigInt result;
  BigInt power = BigInt::from_u64(1);
  // Peels binary digits off the whole number m, lowest first, while power doubles in step. For 6
  // the bits are 0, 1, 1, adding 2 and 4. Halving and floor are exact here, so large doubles
  // convert without loss.
  while (m >= 1) {
    double half = std::floor(m / 2);
    double bit = m - 2 * half;
    if (bit != 0) result = BigInt::add(result, power);
    power = BigInt::add(power, power);
    m = half;
  }
  if (r < 0 && !result.is_zero()) result.sign = 1;
  return result;
}

std::string compat::le_bytes_to_decimal(std::string_view bytes) {
  if (bytes.size() <= 8) return std::to_string(u64_of_le(bytes));
  std::vector<std::uint32_t> be(bytes.rbegin(), bytes.rend());
  // Where char is signed, bytes from 0x80 up were sign-extended on widening; the mask brings them
  // back to 128..255.
  for (auto& b : be) b &= 0xff;
  std::string out;
  auto any = [&] { return std::any_of(be.begin(), be.end(), [](std::uint32_t b) { return b; }); };
  while (any()) {
    std::uint32_t r = 0;
    // One pass is a long division by 10 from the most significant byte, leaving the quotient in
    // place and the next decimal digit in r. Bytes 1, 0 (256) become 0, 25 with remainder 6.
    for (auto& b : be) {
      r = r * 256 + b;
      b = r / 10;
      r %= 10;
    }
    out.insert(out.begin(), static_cast<char>('0' + r));
  }
  return out.empty() ? "0" : out;
}

IntText IntText::from_digits(std::string_view digits) {
  IntText t;
  std::size_t start = 0;
  while (digits.size() - start > 1 && digits[start] == '0') ++start;
  t.digits.assign(digits.substr(start));
  // With leading zeros gone, equal-length digit strings sort as text just as they do as numbers,
  // so the 19-digit limit needs no arithmetic.
  if (t.digits.size() >= 20 || (t.digits.size() == 19 && t.digits > "9223372036854775807")) {
    t.too_big = true;
    t.value = INT64_MIN;
  } else {
    std::int64_t v = 0;
    for (char c : t.digits) v = v * 10 + (c - '0');
    t.value = v;
  }
  return t;
}

IntText IntText::from_bigint(const BigInt& v) {
  IntText t;
  t.digits = v.to_decimal();
  // A negative number counts as too_big whatever its size; only digits, minus sign included,
  // carries it.
  if (v.sign) {
    t.too_big = true;
    t.value = 0;
    return t;
  }
  std::uint64_t value = 0;
  bool fits = true;
  for (std::size_t i = v.limbs.size(); i-- > 0;) {
    std::uint32_t limb = v.limbs[i];
    if (value > (UINT64_MAX - limb) / kBase) {
      fits = false;
      break;
    }
    value = value * kBase + limb;
  }
  // Between 2^63 and 2^64 - 1 the cast below turns value negative, and after an early break it
  // holds just the leading limbs. Read value only when too_big is false; digits is complete either
  // way.
  t.too_big = !fits || value >= 9223372036854775808ULL;
  t.value = static_cast<std::int64_t>(value);
  return t;
}

}  // namespace korrin
