// Module compat: raise helpers, integer texts, the printf-style formatter and byte packing.
#include "runtime/ptx_compat.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace korrin {

namespace {
// The fixed texts of this file, kept together so each failure has one wording.
constexpr const char* kIndex = "IndexError: index out of range";
constexpr const char* kPopEmpty = "IndexError: pop from empty list";
constexpr const char* kNotSubscriptable = "TypeError: 'NoneType' object is not subscriptable";
constexpr const char* kMathDomain = "ValueError: math domain error";
constexpr const char* kMathRange = "OverflowError: math range error";
constexpr const char* kFormatI = "struct.error: 'I' format requires 0 <= number <= 4294967295";
constexpr const char* kFormatH = "struct.error: 'H' format requires 0 <= number <= 65535";
constexpr const char* kByteRange = "ValueError: bytes must be in range(0, 256)";
constexpr const char* kTooBig = "OverflowError: int too big to convert";
constexpr const char* kAtLeast2 = "struct.error: unpack_from requires a buffer of at least 2 bytes";
constexpr const char* kAtLeast4 = "struct.error: unpack_from requires a buffer of at least 4 bytes";
constexpr const char* kAtLeast8 = "struct.error: unpack_from requires a buffer of at least 8 bytes";

// A field of width w at offset o fits when o is not past the length and w bytes remain; the
// test is written so that it never wraps around.
// A double handed to an integer conversion of the formatter: truncated when it fits, else 0,
// so a caller's mistake never becomes an out-of-range conversion.
std::int64_t double_as_int(double d) {
  // The negated test also catches NaN, for which both comparisons are false. The limits lie just
  // inside the 64-bit range of about 9.22e18, so the cast below is defined for whatever gets past.
  if (!(d > -9.2e18 && d < 9.2e18)) return 0;
  return static_cast<std::int64_t>(d);
}

// The subtraction runs only after offset is known not to exceed length, so it can't go below zero.
// With length 10 and offset 8, width 2 fits and width 4 doesn't; adding offset and width instead
// could wrap for a huge offset and pass.
bool fits(std::uint64_t length, std::uint64_t offset, std::uint64_t width) {
  return length >= offset && length - offset >= width;
}

// The size named is counted from the start of the buffer: offset 10 and width 4 give "at least 14
// bytes". The kAtLeast texts name the width alone, so the two wordings are not interchangeable.
[[noreturn]] void need_at_least(std::uint64_t offset, unsigned width) {
  compat::crash("struct.error: unpack_from requires a buffer of at least " +
                compat::str_u64(offset + width) + " bytes");
}

// Lowest byte first: 0x1234 with count 2 gives 34 12. Bits above count bytes are dropped silently,
// so range checks belong to the callers. count must not exceed 8, since a shift by 64 or more is
// undefined.
Bytes le_bytes(std::uint64_t v, unsigned count) {
  Bytes out(count, '\0');
  for (unsigned i = 0; i < count; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}
}  // namespace

void fabf::refuse_unless(bool condition, std::string_view message) {
  if (!condition) throw fabf::Refuse{std::string(message)};
}

namespace compat {

void refuse_unless(bool condition, std::string_view message) {
  if (!condition) refuse(message);
}

void refuse(std::string_view message) { throw ex::Refuse{std::string(message)}; }

void check_not_none(bool present) {
  if (!present) crash(kNotSubscriptable);
}

void crash(std::string message) { throw ex::Crash{std::move(message)}; }

std::uint8_t byte_at(const char* bytes, std::uint64_t length, std::uint64_t index) {
  if (index >= length) crash(kIndex);
  return static_cast<std::uint8_t>(bytes[index]);
}

std::string list_pop(std::vector<std::string>& list) {
  if (list.empty()) crash(kPopEmpty);
  // The text is moved out before pop_back destroys the element that held it.
  std::string last = std::move(list.back());
  list.pop_back();
  return last;
}

void key_error_u32(std::uint32_t key) { crash("KeyError: " + str_u64(key)); }
void math_domain_error() { crash(kMathDomain); }
void math_range_error() { crash(kMathRange); }

// ---------------------------------------------------------------------------------------------
// Integer texts.

std::string str_u64(std::uint64_t v) {
  // The largest 64-bit value has 20 digits, so 24 characters suffice. Digits are written from the
  // end of the buffer backwards, because the remainder gives the lowest digit first.
  char buf[24];
  char* p = buf + sizeof buf;
  // The body runs once even for zero, which is what makes "0" come out instead of an empty text.
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return std::string(p, buf + sizeof buf);
}

std::string str_i64(std::int64_t v) {
  if (v >= 0) return str_u64(static_cast<std::uint64_t>(v));
  // The negation is done in unsigned arithmetic because the lowest 64-bit value has no positive
  // signed counterpart; this way it still yields the magnitude 9223372036854775808.
  return "-" + str_u64(0 - static_cast<std::uint64_t>(v));
}

std::string str_i32(std::int32_t v) { return str_i64(v); }
std::string str_u32(std::uint32_t v) { return str_u64(v); }
std::string str_i32_signed(std::int32_t v) { return (v >= 0 ? "+" : "") + str_i64(v); }

// Each conversion is rebuilt as a spec of its own and handed to snprintf with a value of exactly
// the type that spec names. For "%-5ld" the l is dropped and the spec becomes "%-5lld". Arguments
// are taken strictly in order, and one that is missing counts as zero or as an empty text instead
// of being read past the end of the list.
std::string format_args(std::string_view fmt, const FormatArg* args, std::size_t count) {
  std::string out;
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < fmt.size()) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    // "%%" takes no argument. Only two adjacent percent signs count; "%5%" goes on to the general
    // path.
    if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // Collect flags, width and precision; drop the length letters and supply our own.
    std::string spec = "%";
    std::size_t j = i + 1;
    while (j < fmt.size() && std::strchr("-+ #0", fmt[j])) spec += fmt[j++];
    bool star_width = false;
    while (j < fmt.size() && (std::isdigit(static_cast<unsigned char>(fmt[j])) || fmt[j] == '*')) {
      if (fmt[j] == '*') star_width = true;
      spec += fmt[j++];
    }
    bool star_prec = false;
    if (j < fmt.size() && fmt[j] == '.') {
      spec += fmt[j++];
      while (j < fmt.size() &&
             (std::isdigit(static_cast<unsigned char>(fmt[j])) || fmt[j] == '*')) {
        if (fmt[j] == '*') star_prec = true;
        spec += fmt[j++];
      }
    }
    while (j < fmt.size() && std::strchr("hlLqjzt", fmt[j])) ++j;
    if (j >= fmt.size()) {  // a lone '%' at the end is written as it stands
      out.append(fmt.substr(i));
      break;
    }
    char conv = fmt[j];
    i = j + 1;
    int stars[2];
    int nstars = 0;
    // Width comes before precision, the order in which printf takes its star arguments, and both
    // come before the value itself. For "%*.*f" with 8, 2 and 1.5, stars becomes {8, 2} and 1.5 is
    // left for the conversion.
    for (bool star : {star_width, star_prec}) {
      if (!star) continue;
      std::int64_t v = 0;
      if (next < count) {
        const FormatArg& a = args[next++];
        v = a.kind == FormatArg::Signed     ? a.i
            : a.kind == FormatArg::Unsigned ? static_cast<std::int64_t>(a.u)
            : a.kind == FormatArg::Double   ? double_as_int(a.d)
                                            : 0;
      }
      stars[nstars++] = static_cast<int>(v);
    }
    // The argument is taken before the conversion letter is looked at, so an unknown conversion
    // uses one up too.
    const FormatArg* a = next < count ? &args[next++] : nullptr;
    std::string piece;
    // The first snprintf call only measures and the second writes, so no fixed buffer limits the
    // length. spec and stars are read when emit is called, so each case must finish spec before
    // calling it, and the type of value must match the letters added.
    auto emit = [&](auto... value) {
      int n = 0;
      if (nstars == 0) n = std::snprintf(nullptr, 0, spec.c_str(), value...);
      else if (nstars == 1) n = std::snprintf(nullptr, 0, spec.c_str(), stars[0], value...);
      else n = std::snprintf(nullptr, 0, spec.c_str(), stars[0], stars[1], value...);
      // Zero means there is nothing to write and a negative result is an encoding or format error;
      // in both cases piece stays empty and the conversion adds nothing.
      if (n <= 0) return;
      // snprintf needs room for its closing NUL; the resize at the end takes that byte off again.
      piece.assign(static_cast<std::size_t>(n) + 1, '\0');
      if (nstars == 0) std::snprintf(piece.data(), piece.size(), spec.c_str(), value...);
      else if (nstars == 1)
        std::snprintf(piece.data(), piece.size(), spec.c_str(), stars[0], value...);
      else
        std::snprintf(piece.data(), piece.size(), spec.c_str(), stars[0], stars[1], value...);
      piece.resize(static_cast<std::size_t>(n));
    };
    switch (conv) {
      case 'd':
      case 'i': {
        // "ll" goes with the long long below on platforms with either size of long, whatever
        // length letters the caller wrote.
        spec += "lld";
        long long v = !a ? 0
                      : a->kind == FormatArg::Unsigned ? static_cast<long long>(a->u)
                      : a->kind == FormatArg::Double   ? double_as_int(a->d)
                                                       : a->i;
        emit(v);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        spec += "ll";
        spec += conv;
        unsigned long long v = !a ? 0
                               : a->kind == FormatArg::Signed ? static_cast<unsigned long long>(a->i)
                               : a->kind == FormatArg::Double
                                   ? static_cast<unsigned long long>(double_as_int(a->d))
                                   : a->u;
        // The platform's l is 32 bits: a negative 32-bit value prints as its unsigned
        // 32-bit pattern, as it would there.
        if (a && a->kind == FormatArg::Signed && a->i < 0 && a->i >= INT32_MIN)
          v = static_cast<std::uint32_t>(a->i);
        // Signed values below the 32-bit range keep their full 64-bit pattern: -4294967296 with
        // %lx gives ffffffff00000000, while -1 gives ffffffff.
        emit(v);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        spec += conv;
        double v = !a ? 0.0
                   : a->kind == FormatArg::Double ? a->d
                   : a->kind == FormatArg::Signed ? static_cast<double>(a->i)
                                                  : static_cast<double>(a->u);
        emit(v);
        break;
      }
      case 'c': {
        spec += 'c';
        int v = !a ? 0 : a->kind == FormatArg::Signed ? static_cast<int>(a->i)
                                                      : static_cast<int>(a->u);
        // A value of 0 adds a real NUL byte to the result, because piece takes its length from the
        // count snprintf returns and not from a terminator.
        emit(v);
        break;
      }
      case 's': {
        spec += 's';
        std::string text;
        if (a && a->kind == FormatArg::Text) {
          // A string_view need not end in a NUL, so the text is copied into a string, which does,
          // before %s reads it. An argument that is not a text prints as an empty one.
          text.assign(a->s);
          text.resize(std::strlen(text.c_str()));
        }
        emit(text.c_str());
        break;
      }
      default:  // an unknown conversion is written as it stands
        piece = spec + conv;
        break;
    }
    out += piece;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Rounding.

double round_half_even(double x) {
  // NaN and the infinities leave here because the integer conversion below is undefined for them.
  if (x != x || x == HUGE_VAL || x == -HUGE_VAL) return x;
  double f;
  // From 2^52 upwards a double has no fraction bits left. Below it the value fits a 64-bit
  // integer, so truncating through one is exact.
  if (x < 4503599627370496.0 && x > -4503599627370496.0) {  // |x| < 2^52
    double t = static_cast<double>(static_cast<std::int64_t>(x));
    // The trip through an integer loses the sign of zero; restoring it lets an input of -0.0 come
    // back as -0.0.
    if (t == 0) t = std::copysign(0.0, x);
    // Truncation goes towards zero, so for a negative fraction it lands above x and one is taken
    // off to get the floor: -2.5 truncates to -2 and becomes -3.
    f = t > x ? t - 1 : t;
  } else {
    return x;  // already an integer
  }
  double d = x - f;
  if (d > 0.5) return f + 1;
  if (d < 0.5 || d != d) return f;
  // Exactly halfway, the even neighbour wins: 2.5 has floor 2 and stays 2, 3.5 has floor 3 and
  // becomes 4, and -2.5 has floor -3 and becomes -2.
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

std::int64_t round_half_even_int(double x) {
  // The callers pass finite values in range; one that is not must not reach the conversion
  // (undefined for NaN and out-of-range values), so it raises the conversion texts instead.
  if (x != x) crash("ValueError: cannot convert float NaN to integer");
  if (x == HUGE_VAL || x == -HUGE_VAL)
    crash("OverflowError: cannot convert float infinity to integer");
  double r = round_half_even(x);
  // The upper bound is exclusive because 2^63 is exactly representable as a double but is one more
  // than the largest signed 64-bit value; -2^63 itself is allowed.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    crash("OverflowError: Python int too large to convert to C long long");
  return static_cast<std::int64_t>(r);
}

std::int64_t round_to_int(double x) {
  // NaN has to be caught first: it would fail both limit comparisons below and reach the cast.
  if (x != x) crash("ValueError: cannot convert float NaN to integer");
  if (x == HUGE_VAL || x == -HUGE_VAL)
    crash("OverflowError: cannot convert float infinity to integer");
  double r = round_half_even(x);
  if (r >= 4e18) return INT64_C(4611686018427387904);
  if (r <= -4e18) return -INT64_C(4611686018427387904);
  return static_cast<std::int64_t>(r);
}

// ---------------------------------------------------------------------------------------------
// Packing.

Bytes struct_pack_u32_le(std::int64_t v) {
  // The parameter is signed and wider than the field so that a negative or too large number
  // arrives intact and is refused, not wrapped into range.
  if (v < 0 || v > 4294967295LL) crash(kFormatI);
  return le_bytes(static_cast<std::uint64_t>(v), 4);
}

Bytes struct_pack_u32_be(std::uint64_t v) {
  if (v > 4294967295ULL) crash(kFormatI);
  Bytes b = le_bytes(v, 4);
  return Bytes(b.rbegin(), b.rend());
}

Bytes struct_pack_u16_le(std::uint64_t v) {
  if (v > 65535) crash(kFormatH);
  return le_bytes(v, 2);
}

Bytes byte_of(std::uint32_t v) {
  if (v >= 256) crash(kByteRange);
  return Bytes(1, static_cast<char>(v));
}

Bytes int_to_bytes_le(std::uint64_t v, unsigned count) {
  // The bits above the field must all be zero: 65536 in 2 bytes leaves 1 after the shift and is
  // refused. With count 8 every value fits, and the shift by 64 that the test would need is
  // undefined, hence the guard on count.
  if (count <= 7 && (v >> (8 * count)) != 0) crash(kTooBig);
  return le_bytes(v, count);
}

Bytes pack_u32_le(std::uint32_t v) { return le_bytes(v, 4); }
Bytes pack_u64_le(std::uint64_t v) { return le_bytes(v, 8); }
Bytes pack_u64_be(std::uint64_t v) {
  Bytes b = le_bytes(v, 8);
  return Bytes(b.rbegin(), b.rend());
}
Bytes pack_uint_le(std::uint64_t v, unsigned count) { return le_bytes(v, count); }
Bytes pack_byte_u32_le(std::uint8_t b, std::uint32_t v) {
  return Bytes(1, static_cast<char>(b)) + le_bytes(v, 4);
}

std::uint16_t struct_unpack_u16_le(const char* bytes, std::uint64_t length,
                                   std::uint64_t offset) {
  // Testing here gives the fixed text with the bare width; the check repeated inside
  // struct_unpack_le would name offset plus width, but can no longer fail.
  if (!fits(length, offset, 2)) crash(kAtLeast2);
  return static_cast<std::uint16_t>(struct_unpack_le(bytes, length, offset, 2));
}

std::uint32_t struct_unpack_u32_le(const char* bytes, std::uint64_t length,
                                   std::uint64_t offset) {
  if (!fits(length, offset, 4)) crash(kAtLeast4);
  return read_u32_le(bytes + offset);
}

std::uint32_t struct_unpack_u32_be(const char* bytes, std::uint64_t length,
                                   std::uint64_t offset) {
  if (!fits(length, offset, 4)) crash(kAtLeast4);
  return read_u32(bytes + offset, true);
}

std::uint64_t struct_unpack_u64_le(const char* bytes, std::uint64_t length,
                                   std::uint64_t offset) {
  if (!fits(length, offset, 8)) crash(kAtLeast8);
  return struct_unpack_le(bytes, length, offset, 8);
}

std::int32_t struct_unpack_i32_le(std::string_view bytes, std::uint64_t offset) {
  if (!fits(bytes.size(), offset, 4)) need_at_least(offset, 4);
  // The four bytes are assembled unsigned and then reinterpreted as two's complement, so ff ff ff
  // ff reads as -1.
  return static_cast<std::int32_t>(read_u32_le(bytes.data() + offset));
}

std::uint64_t struct_unpack_le(const char* bytes, std::uint64_t length, std::uint64_t offset,
                               unsigned width) {
  if (!fits(length, offset, width)) need_at_least(offset, width);
  std::uint64_t v = 0;
  // The walk starts at the highest byte, and the decrement inside the test lets the unsigned index
  // stop after 0. Bytes 34 12 give 0x12 and then 0x1234.
  for (unsigned i = width; i-- > 0;)
    v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  return v;
}

std::uint64_t struct_unpack_be(const char* bytes, std::uint64_t length, std::uint64_t offset,
                               unsigned width) {
  if (!fits(length, offset, width)) need_at_least(offset, width);
  std::uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i)
    v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  return v;
}

// The bounds check alone, with the same text as the readers, for use ahead of reads such as
// read_u32 that check nothing themselves.
void struct_require(std::uint64_t length, std::uint64_t offset, unsigned width) {
  if (!fits(length, offset, width)) need_at_least(offset, width);
}

std::uint64_t struct_unpack_exact_be(std::string_view bytes, unsigned width) {
  // The size must match exactly: a longer buffer is refused as well, unlike in the offset readers,
  // which ignore what follows the field.
  if (bytes.size() != width)
    crash("struct.error: unpack requires a buffer of " + str_u64(width) + " bytes");
  return struct_unpack_be(bytes.data(), bytes.size(), 0, width);
}

std::uint32_t read_u32(const char* p, bool big_endian) {
  // Reading through unsigned char keeps bytes from 0x80 up from being sign-extended, and widening
  // each to 32 bits before its shift keeps a high top byte out of signed overflow. p must point to
  // four readable bytes and needs no alignment.
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  if (big_endian)
    return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) |
           (std::uint32_t{u[2]} << 8) | u[3];
  return (std::uint32_t{u[3]} << 24) | (std::uint32_t{u[2]} << 16) | (std::uint32_t{u[1]} << 8) |
         u[0];
}

std::uint32_t read_u32_le(const char* p) { return read_u32(p, false); }

}  // namespace compat

Bytes pack_uint32(std::int64_t v) {
  if (v < 0 || v > 4294967295LL) compat::crash(kFormatI);
  return le_bytes(static_cast<std::uint64_t>(v), 4);
}

Bytes pack_u32(const BigInt& v) {
  if (v.sign) compat::crash(kFormatI);
  std::uint64_t value = 0;
  // Limbs are base 10^9 with the least significant first, so the walk runs from the top:
  // 4294967295 is held as {294967295, 4} and rebuilt as 4 * 10^9 + 294967295. Zero has no limbs
  // and packs as four zero bytes.
  for (std::size_t i = v.limbs.size(); i-- > 0;) {
    std::uint32_t limb = v.limbs[i];
    // Tests whether the next multiply and add would pass 64 bits before doing them; otherwise a
    // huge number could wrap to a small one and pass the final range check.
    if (value > (UINT64_MAX - limb) / 1000000000ULL) compat::crash(kFormatI);
    value = value * 1000000000ULL + limb;
  }
  if (value > 4294967295ULL) compat::crash(kFormatI);
  return le_bytes(value, 4);
}

Bytes pack_u16(const BigInt& v) {
  if (v.sign) compat::crash(kFormatH);
  // This bound is what lets the bool result of to_u64 go unused below: the value is already known
  // to lie within 0 to 65535.
  if (BigInt::compare(v, BigInt::from_u64(65535)) > 0) compat::crash(kFormatH);
  std::uint64_t value = 0;
  v.to_u64(value);
  return le_bytes(value, 2);
}

std::uint16_t unpack_u16(const char* bytes, std::uint64_t length, std::uint64_t offset) {
  if (!fits(length, offset, 2)) compat::crash(kAtLeast2);
  return static_cast<std::uint16_t>(compat::struct_unpack_le(bytes, length, offset, 2));
}

namespace compat {

namespace {

constexpr std::size_t kShareFrom = 4096;  // smaller texts are copied, not looked up
constexpr std::size_t kSharedKept = 8;    // the table's entries, newest first

struct SharedTable {
  // Guards texts; find_shared and keep_shared take no lock themselves and rely on the caller
  // holding it.
  std::mutex lock;
  // Weak pointers, so the table never keeps a text alive: it is freed when its last holder lets
  // go, and its entry here just expires.
  std::vector<std::weak_ptr<const std::string>> texts;
};

SharedTable& shared_table() {
  // Never deleted, so the table remains usable for SharedText objects of static lifetime while the
  // process shuts down.
  static auto* table = new SharedTable();
  return *table;
}

// The table's text equal to `text`, or null; expired entries are dropped on the way.
std::shared_ptr<const std::string> find_shared(std::vector<std::weak_ptr<const std::string>>& texts,
                                               std::string_view text) {
  for (std::size_t i = 0; i < texts.size();) {
    // Locking the weak pointer yields an owning one, so the text can't be freed by another thread
    // during the comparison or before the caller has stored it.
    std::shared_ptr<const std::string> kept = texts[i].lock();
    if (kept == nullptr) {
      texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // The cheap tests come first: lengths, then addresses, and the bytes are compared only when
    // the lengths agree and the addresses differ. A hit does not move the entry to the front.
    if (kept->size() == text.size() && (kept->data() == text.data() || *kept == text))
      return kept;
    ++i;
  }
  return nullptr;
}

void keep_shared(std::vector<std::weak_ptr<const std::string>>& texts,
                 const std::shared_ptr<const std::string>& text) {
  texts.insert(texts.begin(), text);
  // The oldest entry is forgotten, not its text, which lives on with its holders. A later equal
  // text may then get a second copy; comparisons still hold, since SharedText falls back to
  // comparing contents.
  if (texts.size() > kSharedKept) texts.pop_back();
}

}  // namespace

void SharedText::hold(std::string_view text, std::string* owned) {
  // When the held text is already equal, nothing changes, and a string passed to adopt is not
  // moved from.
  if (held_ != nullptr && *this == text) return;
  // The copy to hold: the owned string itself when there is one (text is its view, read only
  // before it is moved from).
  const auto make = [&] {
    return owned != nullptr ? std::make_shared<const std::string>(std::move(*owned))
                            : std::make_shared<const std::string>(text);
  };
  if (text.size() < kShareFrom) {
    held_ = make();
    return;
  }
  SharedTable& table = shared_table();
  // The lock covers both the lookup and the insertion, so two threads bringing the same new text
  // can't each miss it and add a copy.
  const std::lock_guard<std::mutex> guard(table.lock);
  if (std::shared_ptr<const std::string> kept = find_shared(table.texts, text)) {
    held_ = std::move(kept);
    return;
  }
  // The new copy is made only after the lookup has failed, because moving from owned may
  // invalidate text, which views it. From here on text must not be read.
  std::shared_ptr<const std::string> fresh = make();
  keep_shared(table.texts, fresh);
  held_ = std::move(fresh);
}

void SharedText::assign(std::string_view text) { hold(text, nullptr); }

void SharedText::adopt(std::string&& text) { hold(text, &text); }

const std::string& SharedText::str() const noexcept {
  // One empty string, created on first use and never deleted, so the returned reference stays
  // valid even when nothing is held.
  static const std::string* const empty = new std::string();
  return held_ == nullptr ? *empty : *held_;
}

}  // namespace compat

}  // namespace korrin
