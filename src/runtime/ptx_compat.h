// Module compat: the runtime layer every other module of the forward converter stands on.
//
// Failures travel as two exception kinds holding one fixed text each; the texts imitate the
// error lines of a scripting runtime because they reach the console and the report unchanged.
// Beside them: exact integers, byte packing with range checks, number texts and rounding, and
// (in later sections) text helpers, repr, number parsing, base64, zlib and float arithmetic.
//
// Byte strings are std::string (any byte, NUL included); texts are UTF-8 byte strings.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korrin {

using Bytes = std::string;

// ---------------------------------------------------------------------------------------------
// Exception kinds. Each holds exactly one owned text, has no base type and no virtual
// operations, so a handler for one kind never catches another.
namespace ex {
struct Crash {  // an internal failure: a check on the program's own data failed
  std::string message;
};
struct Refuse {  // input the reader or step was not taught; the message is the user's reason
  std::string message;
};
}  // namespace ex

namespace vp {
struct Bad {  // a value list of a plug-in state (a preset list, a Complete Controls list, a
              // JUCE document) is not the form its reader or its maker's conversion was taught
  std::string message;
};
}  // namespace vp

namespace fabf {
struct Refuse {  // the FabFilter state forms' own kind
  std::string message;
};
// Returns when the condition holds; otherwise throws fabf::Refuse with a copy of the message.
void refuse_unless(bool condition, std::string_view message);
}  // namespace fabf

namespace mmmidi {
struct Stop {  // stops the MIDI element
  std::string message;
};
struct Omit {  // leaves one MIDI item out; the planner goes on with the next
  std::string message;
};
}  // namespace mmmidi

namespace compat {

// ---------------------------------------------------------------------------------------------
// Raise helpers.

// Returns when the condition holds; otherwise throws ex::Refuse with a copy of the message.
void refuse_unless(bool condition, std::string_view message);
// Throws ex::Refuse with a copy of the message.
[[noreturn]] void refuse(std::string_view message);
// Throws ex::Crash "TypeError: 'NoneType' object is not subscriptable" unless present.
void check_not_none(bool present);
// Throws ex::Crash with the message (used by the raise helpers and the catalogue's callers).
[[noreturn]] void crash(std::string message);

// First element; "IndexError: list index out of range" when empty.
template <typename T>
T& list_front(std::vector<T>& list) {
  if (list.empty()) crash("IndexError: list index out of range");
  return list.front();
}
template <typename T>
const T& list_front(const std::vector<T>& list) {
  if (list.empty()) crash("IndexError: list index out of range");
  return list.front();
}
// Last pointer of a list of pointers; the same text when empty.
template <typename T>
T* list_back(const std::vector<T*>& list) {
  if (list.empty()) crash("IndexError: list index out of range");
  return list.back();
}
// The byte at the index; "IndexError: index out of range" at or past the length.
std::uint8_t byte_at(const char* bytes, std::uint64_t length, std::uint64_t index);
inline std::uint8_t byte_at(std::string_view bytes, std::uint64_t index) {
  return byte_at(bytes.data(), bytes.size(), index);
}
// Removes and returns the last text; "IndexError: pop from empty list" when empty.
std::string list_pop(std::vector<std::string>& list);
// The key's value; "KeyError: <key>" when missing.
[[noreturn]] void key_error_u32(std::uint32_t key);
template <typename V>
V& dict_at_u32(std::map<std::uint32_t, V>& map, std::uint32_t key) {
  auto it = map.find(key);
  if (it == map.end()) key_error_u32(key);
  return it->second;
}
template <typename V>
const V& dict_at_u32(const std::map<std::uint32_t, V>& map, std::uint32_t key) {
  auto it = map.find(key);
  if (it == map.end()) key_error_u32(key);
  return it->second;
}
[[noreturn]] void math_domain_error();  // "ValueError: math domain error"
[[noreturn]] void math_range_error();   // "OverflowError: math range error"

// ---------------------------------------------------------------------------------------------
// Integer texts and the printf-style formatter.

std::string str_u64(std::uint64_t v);
std::string str_i64(std::int64_t v);
std::string str_i32(std::int32_t v);
std::string str_u32(std::uint32_t v);
std::string str_i32_signed(std::int32_t v);  // "%+ld": "+0" for zero

// One argument of compat::format: an integer, a double or a text.
struct FormatArg {
  enum Kind { Signed, Unsigned, Double, Text } kind;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  std::string_view s;
  template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  FormatArg(T v) : kind(Signed), i(v) {}
  template <typename T,
            std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T>, int> = 0>
  FormatArg(T v) : kind(Unsigned), u(v) {}
  FormatArg(double v) : kind(Double), d(v) {}
  FormatArg(float v) : kind(Double), d(v) {}
  FormatArg(const char* v) : kind(Text), s(v) {}
  FormatArg(std::string_view v) : kind(Text), s(v) {}
  FormatArg(const std::string& v) : kind(Text), s(v) {}
};

// The printf-style text of the arguments, of whatever length it needs. Length letters are the
// platform's (l is 32-bit: "%ld", "%lu", "%lx", "%02lx", "%09lu"; "%zu" a size): every integer
// conversion takes its argument whatever its width, so callers pass the value they hold. A
// text argument ends at its first NUL, as printf's %s does.
std::string format_args(std::string_view fmt, const FormatArg* args, std::size_t count);
template <typename... A>
std::string format(std::string_view fmt, const A&... args) {
  static_assert(sizeof...(A) <= 4, "compat::format takes up to four arguments");
  if constexpr (sizeof...(A) == 0) {
    return format_args(fmt, nullptr, 0);
  } else {
    const FormatArg list[] = {FormatArg(args)...};
    return format_args(fmt, list, sizeof...(A));
  }
}

// ---------------------------------------------------------------------------------------------
// Rounding (ties to even) and float texts.

double round_half_even(double x);                // NaN and infinities unchanged
std::int64_t round_half_even_int(double x);      // x finite and in range (callers ensure it)
std::int64_t round_to_int(double x);             // limited to +-2^62; NaN/inf raise ex::Crash
struct RoundedInt {
  double whole = 0;
  std::string whole_text;
  std::int32_t hundredths = 0;
};
RoundedInt round_to_int_text(double x);

std::string format_g(double x);                  // "%g"
std::string format_g_prec(double x, int p);      // "%.<p>g"
std::string format_fixed(double x, int n);       // "%.<n>f", from the exact binary value
std::string format_fixed6(double x);             // format_fixed(x, 6), faster below 2^20

// Exact decimal digits of a double: value = 0.d1d2d3... x 10^point.
struct ExactDigits {
  std::string digits;
  std::int32_t point = 0;
};
ExactDigits float_exact_digits(double x);  // x >= 0 and finite
void round_digits(ExactDigits& d, std::int64_t keep);

}  // namespace compat

// ---------------------------------------------------------------------------------------------
// Exact integers.

// The limbs of an exact integer: up to four in place (every magnitude below 10^36, so every
// sample count and position a session holds), more on the heap. A conversion makes millions
// of such integers, and a vector of its own for each was an allocation each.
class Limbs {
 public:
  static constexpr std::size_t kInPlace = 4;

  Limbs() = default;
  Limbs(const Limbs& other) { copy_from(other); }
  Limbs(Limbs&& other) noexcept
      : in_place_(other.in_place_), heap_(std::move(other.heap_)), size_(other.size_) {
    other.heap_.clear();
    other.size_ = 0;
  }
  Limbs& operator=(const Limbs& other) {
    if (this != &other) copy_from(other);
    return *this;
  }
  Limbs& operator=(Limbs&& other) noexcept {
    if (this != &other) {
      in_place_ = other.in_place_;
      heap_ = std::move(other.heap_);
      size_ = other.size_;
      other.heap_.clear();
      other.size_ = 0;
    }
    return *this;
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::uint32_t& operator[](std::size_t i) noexcept { return data()[i]; }
  const std::uint32_t& operator[](std::size_t i) const noexcept { return data()[i]; }
  std::uint32_t& back() noexcept { return data()[size_ - 1]; }
  const std::uint32_t& back() const noexcept { return data()[size_ - 1]; }
  const std::uint32_t* begin() const noexcept { return data(); }
  const std::uint32_t* end() const noexcept { return data() + size_; }
  void push_back(std::uint32_t limb) {
    if (size_ == capacity()) grow(size_ + 1);
    data()[size_++] = limb;
  }
  void pop_back() noexcept { --size_; }
  void reserve(std::size_t count) {
    if (count > capacity()) grow(count);
  }

 private:
  // The heap's storage is in use once it holds any limb; its size is the capacity.
  std::uint32_t* data() noexcept { return heap_.empty() ? in_place_.data() : heap_.data(); }
  const std::uint32_t* data() const noexcept {
    return heap_.empty() ? in_place_.data() : heap_.data();
  }
  std::size_t capacity() const noexcept { return heap_.empty() ? kInPlace : heap_.size(); }
  void grow(std::size_t count) {
    std::vector<std::uint32_t> bigger(std::max(count, 2 * capacity()));
    std::copy(data(), data() + size_, bigger.begin());
    heap_ = std::move(bigger);
  }
  void copy_from(const Limbs& other) {
    if (other.size_ <= capacity()) {
      std::copy(other.data(), other.data() + other.size_, data());
    } else {
      heap_.assign(other.data(), other.data() + other.size_);
    }
    size_ = other.size_;
  }

  std::array<std::uint32_t, kInPlace> in_place_{};
  std::vector<std::uint32_t> heap_;
  std::size_t size_ = 0;
};

class BigInt {
 public:
  std::uint8_t sign = 0;  // 1 when negative; zero is never negative
  Limbs limbs;            // base 10^9, least significant first, no top zero

  static BigInt from_u64(std::uint64_t v);
  static BigInt from_i64(std::int64_t v);
  static BigInt from_digits(std::string_view digits, bool negative);
  static BigInt from_bytes_le(std::string_view bytes);

  static int compare(const BigInt& a, const BigInt& b);
  static BigInt add(const BigInt& a, const BigInt& b);
  static BigInt sub(const BigInt& a, const BigInt& b);

  bool is_zero() const { return limbs.empty(); }
  std::int64_t to_i64() const;
  bool to_u64(std::uint64_t& out) const;
  double to_float() const;
  std::string to_decimal() const;
  Bytes to_bytes_le(unsigned count) const;

  friend bool operator==(const BigInt& a, const BigInt& b) { return compare(a, b) == 0; }
  friend bool operator<(const BigInt& a, const BigInt& b) { return compare(a, b) < 0; }
  friend BigInt operator+(const BigInt& a, const BigInt& b) { return add(a, b); }
  friend BigInt operator-(const BigInt& a, const BigInt& b) { return sub(a, b); }
};

// The double rounded half to even and converted exactly, whatever its size.
BigInt int_from_float(double x);

struct IntText {
  std::int64_t value = 0;
  bool too_big = false;
  std::string digits = "0";
  static IntText from_digits(std::string_view digits);
  static IntText from_bigint(const BigInt& v);
};

namespace compat {
// Decimal text of the bytes read as an unsigned little-endian number of any length.
std::string le_bytes_to_decimal(std::string_view bytes);

// ---------------------------------------------------------------------------------------------
// Byte packing and unpacking. Little-endian unless the name says be; every checked form
// refuses before it produces anything.

Bytes struct_pack_u32_le(std::int64_t v);   // 0..4294967295 else 'I' format text
Bytes struct_pack_u32_be(std::uint64_t v);
Bytes struct_pack_u16_le(std::uint64_t v);  // ..65535 else 'H' format text
Bytes byte_of(std::uint32_t v);             // ..255 else "ValueError: bytes must be in range(0, 256)"
Bytes int_to_bytes_le(std::uint64_t v, unsigned count);  // count 0..8
Bytes pack_u32_le(std::uint32_t v);
Bytes pack_u64_le(std::uint64_t v);
Bytes pack_u64_be(std::uint64_t v);
Bytes pack_uint_le(std::uint64_t v, unsigned count);     // count 1..8, high bytes dropped
Bytes pack_byte_u32_le(std::uint8_t b, std::uint32_t v);

std::uint16_t struct_unpack_u16_le(const char* bytes, std::uint64_t length, std::uint64_t offset);
std::uint32_t struct_unpack_u32_le(const char* bytes, std::uint64_t length, std::uint64_t offset);
std::uint32_t struct_unpack_u32_be(const char* bytes, std::uint64_t length, std::uint64_t offset);
std::uint64_t struct_unpack_u64_le(const char* bytes, std::uint64_t length, std::uint64_t offset);
std::int32_t struct_unpack_i32_le(std::string_view bytes, std::uint64_t offset);
std::uint64_t struct_unpack_le(const char* bytes, std::uint64_t length, std::uint64_t offset,
                               unsigned width);
std::uint64_t struct_unpack_be(const char* bytes, std::uint64_t length, std::uint64_t offset,
                               unsigned width);
void struct_require(std::uint64_t length, std::uint64_t offset, unsigned width);
std::uint64_t struct_unpack_exact_be(std::string_view bytes, unsigned width);
std::uint32_t read_u32(const char* p, bool big_endian);  // unchecked
std::uint32_t read_u32_le(const char* p);                // unchecked

inline std::uint16_t struct_unpack_u16_le(std::string_view b, std::uint64_t offset) {
  return struct_unpack_u16_le(b.data(), b.size(), offset);
}
inline std::uint32_t struct_unpack_u32_le(std::string_view b, std::uint64_t offset) {
  return struct_unpack_u32_le(b.data(), b.size(), offset);
}
inline std::uint32_t struct_unpack_u32_be(std::string_view b, std::uint64_t offset) {
  return struct_unpack_u32_be(b.data(), b.size(), offset);
}
inline std::uint64_t struct_unpack_u64_le(std::string_view b, std::uint64_t offset) {
  return struct_unpack_u64_le(b.data(), b.size(), offset);
}
inline std::uint64_t struct_unpack_le(std::string_view b, std::uint64_t offset, unsigned width) {
  return struct_unpack_le(b.data(), b.size(), offset, width);
}
inline std::uint64_t struct_unpack_be(std::string_view b, std::uint64_t offset, unsigned width) {
  return struct_unpack_be(b.data(), b.size(), offset, width);
}

}  // namespace compat

// Second copies of packers and readers under the names other modules call them by.
Bytes pack_uint32(std::int64_t v);
Bytes pack_u32(const BigInt& v);
Bytes pack_u16(const BigInt& v);
std::uint16_t unpack_u16(const char* bytes, std::uint64_t length, std::uint64_t offset);

// ---------------------------------------------------------------------------------------------
// Text helpers.

// Texts are byte strings holding UTF-8; positions and counts are in bytes. No operation here
// fails on ill-formed UTF-8.

namespace compat {

// Without leading and trailing blanks (space, tab, VT, FF); CR and LF stay.
std::string strip_blanks(std::string_view text);
// Without leading and trailing runtime whitespace (blanks, LF, CR and 0x1C to 0x1F).
std::string strip_space(std::string_view text);
// Without every trailing CR and LF, then without leading spaces and tabs.
std::string trim_line(std::string_view text);
// Without its enclosing pair of double, single or back quotes; otherwise unchanged.
std::string unquote(std::string_view text);
// The text before its first ':' (all of it when there is none).
std::string before_colon(std::string_view text);
// The last n bytes (all of them when the text is not longer).
std::string tail(std::string_view text, std::size_t n);
// Bytes [start, stop) with stop clamped to the length; empty when start >= the clamped stop.
std::string slice(std::string_view text, std::size_t start, std::size_t stop);

bool contains(std::string_view text, std::string_view part);
// True when the text equals an entry of the list, which ends with a null entry.
bool in_list(const char* const* list, std::string_view text);
bool equals_cstr(std::string_view text, const char* cstr);
bool ends_with(std::string_view text, std::string_view suffix);

std::string join(const std::vector<std::string>& texts, std::string_view separator);
// The keys of an ordered set of texts or of a map keyed by texts, in order, joined by ", ".
inline std::string_view key_text(const std::string& key) { return key; }
template <typename K, typename V>
std::string_view key_text(const std::pair<const K, V>& entry) {
  return entry.first;
}
template <typename Keyed>
std::string join_keys(const Keyed& keys) {
  std::string out;
  bool first = true;
  for (const auto& entry : keys) {
    if (!first) out += ", ";
    out += key_text(entry);
    first = false;
  }
  return out;
}
std::string join_u64(const std::vector<std::uint64_t>& values);  // decimal, ", " between

std::string lower_ascii(std::string_view text);  // 'A' to 'Z' lowered, nothing else
// The runtime's lower-casing as far as the program needs it: ASCII, U+0130 and U+212A.
std::string lower_text(std::string_view text);
std::string latin1_to_utf8(std::string_view bytes);
// Code points of the text; each ill-formed part (maximal subpart) becomes U+FFFD.
std::vector<std::uint32_t> utf8_decode(std::string_view text);
std::string utf8_encode(const std::vector<std::uint32_t>& code_points);
std::string utf8_clean(std::string_view text);
// The first 150 characters when the text has more; otherwise the text itself, unrepaired.
std::string first_150_chars(std::string_view text);
// The text when it is ASCII; else ex::Crash "UnicodeDecodeError: 'ascii' codec can't decode
// byte 0x.. in position ..: ordinal not in range(128)".
std::string decode_ascii(std::string_view text);
// A copy without control characters (tab excepted) and 4-byte UTF-8 forms; dropped counts
// the characters left out.
std::string drop_unwritable(std::string_view text, std::uint64_t& dropped);
// The longest start of the text of at most max_bytes bytes that does not end inside a UTF-8
// character (the whole text when it is short enough).
std::string utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace compat

// The pieces between the occurrences of the separator, empty pieces included.
std::vector<std::string> str_split(std::string_view text, char separator);
// Every occurrence of old replaced by new, left to right, not overlapping; an empty old
// gives the text unchanged.
std::string str_replace(std::string_view text, std::string_view old_text,
                        std::string_view new_text);

// ---------------------------------------------------------------------------------------------
// Repr and hex texts.

// Names, byte runs and numbers quoted as the imitated runtime prints them; hex digits are
// always lower case.

namespace compat {

// The shortest text that reads back to the same double ("0.1", "100.0", "1e+16", "nan").
std::string repr_float(double x);
// b'...' with every byte escaped.
std::string repr_bytes(std::string_view bytes);
// "[b'..', b'..']"; "[]" when empty.
std::string repr_bytes_list(const std::vector<Bytes>& list);
// '...' of a UTF-8 text (ill-formed parts shown as U+FFFD), non-printable characters escaped.
std::string repr_str(std::string_view text);
// '...' of bytes read from the system or the project; undecodable bytes shown as \udcXX.
std::string repr_os_str(std::string_view bytes);
// The bytes as a console shows names: escaped as repr_os_str escapes them (control bytes,
// escape sequences, invisible characters, undecodable bytes as \udcXX), without quotes, and
// with line feeds, tabs, quotes and backslashes kept as they are.
std::string console_os_str(std::string_view bytes);
// '...' escaping only the quote, backslash and control bytes; bytes from 0x80 copied.
std::string quoted_repr(std::string_view bytes);
std::string repr_u32_list(const std::vector<std::uint32_t>& values);  // "[1, 2]"
std::string hex(std::string_view bytes);
std::string tagged_hex(std::string_view bytes);  // "@hex:" + hex
std::string quoted_hex(std::string_view bytes);  // '"' + hex + '"'
// The bytes of hex digit pairs; an odd length raises ex::Crash "ValueError:
// non-hexadecimal number found in fromhex() arg".
Bytes bytes_fromhex(std::string_view text);
// The bytes of one of the program's own lower-case hex literals; a last lone digit is ignored.
Bytes unhex(std::string_view literal);

}  // namespace compat

std::string repr_i32_list(const std::vector<std::int32_t>& values);  // "[-1, 2]"
std::string repr_int_list(const std::vector<BigInt>& values);

// ---------------------------------------------------------------------------------------------
// Number parsing.

// Which texts are numbers, by the imitated runtime's float() and int() grammars and a few
// narrower readers. Each reader answers false for a text that is not a number (the output is
// then not to be used); only number_or_stop throws.

namespace compat {

// Runtime whitespace around, a sign, digits with single underscores between them, '.', an
// exponent, or "inf", "infinity", "nan" in any case. Infinities and NaN are results.
bool parse_float(std::string_view text, double& out);
// parse_float, and the result is finite (an overflowing text such as 1e999 fails).
bool parse_finite_float(std::string_view text, double& out);
// The finite number of the text; otherwise throws mmmidi::Stop with
// what + " is not a number: " + repr_os_str(text).
double number_or_stop(std::string_view text, std::string_view what);
// False when the index is past the list or the element is not a finite number.
bool list_float_at(const std::vector<std::string>& list, std::size_t index, double& out);
// [+|-][0x|0X[_]]hexdigits with single underscores, magnitude at most 2^63 - 1.
bool parse_hex_int(const char* bytes, std::size_t length, std::int64_t& out);
// 1 to 19 decimal digits, nothing else.
bool parse_digits_u64(const char* bytes, std::size_t length, std::uint64_t& out);
// 1 to 10 digits without a leading zero (or exactly "0"), at most 4294967295.
bool parse_u32_canonical(const char* bytes, std::size_t length, std::uint32_t& out);
inline bool parse_u32_canonical(std::string_view text, std::uint32_t& out) {
  return parse_u32_canonical(text.data(), text.size(), out);
}
// [-]digits[.digits], the whole text, at most 40 characters.
bool is_decimal_number(const char* bytes, std::size_t length);
// The text without blanks read whole by the C runtime's strtod.
bool parse_float_whole(std::string_view text, double& out);
// The text without blanks read whole by the C runtime's 64-bit strtoll in the radix; a value
// out of range saturates as strtoll gives it.
bool parse_int_radix(std::string_view text, int radix, std::int64_t& out);

}  // namespace compat

// Runtime whitespace around, an optional sign, decimal digits with single underscores
// between them. A value outside the signed 64-bit range is refused (false), never wrapped.
bool int_from_text(std::string_view text, std::int64_t& out);
// The same grammar at any magnitude; the output is unchanged on failure.
bool bigint_from_text(std::string_view text, BigInt& out);

// ---------------------------------------------------------------------------------------------
// Base64 and zlib.

namespace compat {

// The bytes of a base64 text, decoded leniently: characters outside the alphabet are skipped,
// and a completed padding ends the decoding (the rest of the text is never read). Throws
// ex::Crash "binascii.Error: Invalid base64-encoded string: number of data characters cannot
// be 1 more than a multiple of 4" or "binascii.Error: Incorrect padding" for a text that ends
// inside a group.
Bytes base64_decode(std::string_view text);
// The same decoding, with a strict mode as well, answering instead of throwing: true with the
// bytes, or false with a message (without a kind) and the bytes decoded up to the failure.
bool base64_decode_checked(std::string_view text, bool strict, Bytes& out, std::string& message);

// The zlib stream of the bytes (level 9, window 2^15, memory level 8, default strategy).
// Throws ex::Crash "zlib.error: Error while compressing data".
Bytes zlib_compress(std::string_view bytes);

// No stream this program reads (Melodyne data) inflates to anything near this size; a stream
// that would is refused before it can exhaust memory.
inline constexpr std::uint64_t kZlibMaxOutput = std::uint64_t{1} << 30;  // 1 GiB
// The bytes of the zlib stream at the start of the input (bytes after its end are ignored).
// Throws ex::Crash with "zlib.error: " texts: the stream cannot start, ends early, is damaged,
// or inflates past max_output bytes.
Bytes zlib_decompress(std::string_view bytes, std::uint64_t max_output = kZlibMaxOutput);
// The bytes of a zlib stream inflated without its checksum: the two header bytes must name
// deflate (low four bits of the first 8) and pass the header check (divisible by 31); nothing
// else of the header is examined, the blocks start at byte 2, the Adler-32 trailer is neither
// read nor verified and whatever follows the final block is ignored. True with the whole output;
// false (out unchanged) for a short or foreign header, a damaged or unfinished stream, or one
// that would inflate past max_output bytes. Never throws for the stream's content.
bool zlib_inflate_unchecked(std::string_view bytes, Bytes& out, std::uint64_t max_output = kZlibMaxOutput);

}  // namespace compat

// ---------------------------------------------------------------------------------------------
// Float arithmetic.

namespace compat {

// a / b; a zero b (either sign) throws ex::Crash "ZeroDivisionError: float division by zero".
double float_div(double a, double b);
// v to the power w with the imitated runtime's special cases for zeros, infinities and NaN;
// throws ex::Crash for a zero base with a negative power, a negative base with a non-integer
// power, and a result out of range.
double float_pow(double v, double w);
// f(x) checked through errno and the result: "ValueError: math domain error", "OverflowError:
// math range error" (only with can_overflow; without it an infinite result from a finite x
// is a domain error) or "ValueError: errno N". f is a plain function or a captureless lambda
// around sqrt, cos, sin (can_overflow clear), exp or sinh (set).
double math_call(double (*f)(double), double x, bool can_overflow);
// f(x) for a function defined for x > 0 (log): NaN and +infinity pass through, x <= 0 is a
// domain error.
double math_call_positive(double (*f)(double), double x);

struct Complex {
  double real = 0;
  double imag = 0;
};
// a / b; b = 0 + 0i throws ex::Crash "ZeroDivisionError: complex division by zero"; a NaN in
// b gives (NaN, NaN).
Complex complex_div(Complex a, Complex b);

// The square root of a^2 + b^2 for finite a and b, accurate to the last bit in nearly all
// cases (scaled, with a compensated sum and one correction step).
double hypot(double a, double b);

// x (positive and finite) as a fraction: exactly when its denominator is a power of two up to
// 2^20, else the closest fraction with a denominator of at most 2^20. False when x cannot be
// given so (too large, too small with a long mantissa, or negative). NaN and infinities
// throw ex::Crash "ValueError: cannot convert float NaN to integer" and "OverflowError: cannot
// convert float infinity to integer".
bool float_ratio(double x, std::int64_t& numerator, std::int64_t& denominator);

}  // namespace compat

// ---------------------------------------------------------------------------------------------
// A text kept by several memos at once.

// Every planner's memo keeps the last model text it was asked about, and a pass asks some
// twenty of them about the same text: each keeping a copy of its own held the text twenty
// times over. A SharedText holds its text through a process-wide table of the large texts
// held now, so equal large texts share one copy, and two SharedTexts of one copy compare by
// their address. Texts under 4 KiB are copied as a string would be.
namespace compat {

class SharedText {
 public:
  SharedText() = default;
  // Holds a text equal to `text`: the table's copy when one is held, else a new one.
  void assign(std::string_view text);
  // The same without a copy: the text itself becomes the held one when the table has none
  // equal to it (the text the run reads from then shares one copy with every memo of it).
  void adopt(std::string&& text);
  SharedText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  void clear() noexcept { held_.reset(); }
  std::string_view view() const noexcept {
    return held_ == nullptr ? std::string_view() : std::string_view(*held_);
  }
  // The held text as a string; an empty one when nothing is held. It stays valid while this
  // holds it.
  const std::string& str() const noexcept;
  operator std::string_view() const noexcept { return view(); }
  bool empty() const noexcept { return view().empty(); }
  std::size_t size() const noexcept { return view().size(); }

  friend bool operator==(const SharedText& a, std::string_view b) noexcept {
    const std::string_view v = a.view();
    return v.size() == b.size() && (v.data() == b.data() || v == b);
  }
  friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
    return a.held_ == b.held_ || a.view() == b.view();
  }

 private:
  // assign and adopt: with owned set, text is its view and the string is moved in.
  void hold(std::string_view text, std::string* owned);

  std::shared_ptr<const std::string> held_;
};

}  // namespace compat

// ---------------------------------------------------------------------------------------------
// One-entry cache of a planner.

// Planners are pure functions of the model text (and of a few plain values, the extra key),
// and many elements ask the same planner about the same text in one pass; each planner keeps
// its last input and result in one of these. The result is made afresh whenever the text or
// the extra key differs from the last call's; when making it throws, nothing is kept.
namespace compat {

template <typename Result, typename Extra = bool>
class OneEntryCache {
 public:
  // The result for the text and the extra key: the kept one when both equal the last call's,
  // else make() (called with no arguments), kept. The reference stays valid until the next
  // call that makes a new result.
  template <typename Make>
  const Result& get(std::string_view text, const Extra& extra, Make&& make) {
    if (!filled_ || extra_ != extra || text_ != text) {
      filled_ = false;
      result_ = make();
      text_.assign(text);
      extra_ = extra;
      filled_ = true;
    }
    return result_;
  }
  // The same for a reader that can fail: the kept result is copied to out when the text equals
  // the last call's, else read(out, error) reads it, and it is kept only when read answers true.
  template <typename Read>
  bool read(std::string_view text, Result& out, std::string& error, Read&& read) {
    if (filled_ && extra_ == Extra{} && text_ == text) {
      out = result_;
      return true;
    }
    if (!read(out, error)) return false;
    filled_ = false;
    result_ = out;
    text_.assign(text);
    extra_ = Extra{};
    filled_ = true;
    return true;
  }
  // Forgets the kept result.
  void clear() {
    filled_ = false;
    text_.clear();
    result_ = Result();
  }

 private:
  bool filled_ = false;
  SharedText text_;
  Extra extra_{};
  Result result_{};
};

}  // namespace compat

}  // namespace korrin
