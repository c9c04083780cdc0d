// Module compat: repr and hex texts. Messages quote names, byte runs and numbers exactly as the
// imitated runtime prints them, so a support person can compare a quotation with the session
// or the project byte for byte.
#include "runtime/ptx_compat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace korrin {

namespace {
constexpr const char* kOddHex = "ValueError: non-hexadecimal number found in fromhex() arg";
constexpr const char* kHexDigits = "0123456789abcdef";

// Code points the runtime does not print as they are (inclusive ranges, searched in order).
struct Range {
  std::uint32_t first, last;
};
constexpr Range kNonPrintable[] = {
    {0x0000, 0x001F},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},
    {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0xFFFE, 0xFFFF},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    {0xF0000, 0x10FFFF},
};

bool non_printable(std::uint32_t c) {
  if ((c & 0xFFFF) == 0xFFFE || (c & 0xFFFF) == 0xFFFF) return true;
  for (const Range& r : kNonPrintable)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

void put_utf8(std::string& out, std::uint32_t c) {
  out += compat::utf8_encode({c});
}

void put_hex2(std::string& out, std::uint32_t v) {
  out += "\\x";
  out += kHexDigits[(v >> 4) & 0xF];
  out += kHexDigits[v & 0xF];
}

void put_escape(std::string& out, const char* form, std::uint32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, form, static_cast<unsigned>(c));
  out += buf;
}

// The quote of a byte form: '"' when the bytes hold a single quote and no double quote.
char quote_of_bytes(std::string_view bytes) {
  return bytes.find('\'') != std::string_view::npos && bytes.find('"') == std::string_view::npos
             ? '"'
             : '\'';
}

// Escapes shared by every form: the quote and the backslash, tab, line feed, carriage return.
bool put_common(std::string& out, std::uint32_t c, char quote) {
  if (c == static_cast<unsigned char>(quote) || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c == '\t') {
    out += "\\t";
  } else if (c == '\n') {
    out += "\\n";
  } else if (c == '\r') {
    out += "\\r";
  } else {
    return false;
  }
  return true;
}

// The exponent form of x with p digits after the point, correctly rounded.
std::string exp_text(double x, int p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", p, x);
  return buf;
}

// The characters of a byte form as repr_os_str shows them, without its quotes; in the console
// form the line feed, tab, quotes and backslash are kept as they are.
void put_os_chars(std::string& out, std::string_view bytes, char quote, bool console) {
  out.reserve(out.size() + bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::uint32_t c = 0xDC00 + b;
    std::size_t take = 1;
    if (b < 0x80) {
      c = b;
    } else {
      std::size_t follow = 0;
      std::uint32_t lead = 0;
      if ((b & 0xE0) == 0xC0) {
        follow = 1;
        lead = b & 0x1F;
      } else if ((b & 0xF0) == 0xE0) {
        follow = 2;
        lead = b & 0x0F;
      } else if ((b & 0xF8) == 0xF0) {
        follow = 3;
        lead = b & 0x07;
      }
      bool whole = follow > 0 && bytes.size() - i - 1 >= follow;
      for (std::size_t k = 1; whole && k <= follow; ++k)
        whole = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
      if (whole) {
        c = lead;
        for (std::size_t k = 1; k <= follow; ++k)
          c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        take = follow + 1;
      }
    }
    i += take;
    // The console's own line feeds and tabs, its quotes and backslashes, stand as they are.
    if (console && (c == '\n' || c == '\t' || c == '\\' || c == '\'' || c == '"')) {
      out += static_cast<char>(c);
      continue;
    }
    if (put_common(out, c, quote)) continue;
    if (c <= 0x1F || (c >= 0x7F && c <= 0xA0) || c == 0xAD) {
      put_hex2(out, c);
    } else if (c < 0x7F) {
      out += static_cast<char>(c);
    } else if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0x2000 && c <= 0x200F) || c == 0x2028 ||
               c == 0x2029 || c == 0x202F || c == 0x3000 || c == 0xFEFF) {
      put_escape(out, "\\u%04x", c);
    } else {
      put_utf8(out, c);
    }
  }
}
}  // namespace

namespace compat {

std::string repr_float(double x) {
  if (std::isnan(x)) return "nan";
  if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
  if (x > std::numeric_limits<double>::max()) return "inf";
  if (x < -std::numeric_limits<double>::max()) return "-inf";
  std::string text;
  for (int p = 0; p <= 16; ++p) {
    text = exp_text(x, p);
    if (std::strtod(text.c_str(), nullptr) == x) break;
  }
  std::string sign;
  if (text[0] == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  const std::size_t e = text.find('e');
  const long exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
  std::string digits;
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  if (exponent < -4 || exponent >= 16) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char buf[32];
    std::snprintf(buf, sizeof buf, "e%c%02ld", exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
    out += buf;
  } else if (exponent < 0) {
    out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    const std::size_t k = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() > k)
      out = digits.substr(0, k) + "." + digits.substr(k);
    else
      out = digits + std::string(k - digits.size(), '0') + ".0";
  }
  return sign + out;
}

std::string repr_bytes(std::string_view bytes) {
  const char quote = quote_of_bytes(bytes);
  std::string out = "b";
  out += quote;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (put_common(out, b, quote)) continue;
    if (b < 0x20 || b > 0x7E)
      put_hex2(out, b);
    else
      out += ch;
  }
  out += quote;
  return out;
}

std::string repr_bytes_list(const std::vector<Bytes>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    out += repr_bytes(list[i]);
  }
  return out + "]";
}

std::string repr_str(std::string_view text) {
  const std::vector<std::uint32_t> points = utf8_decode(text);
  bool single = false;
  bool dbl = false;
  for (std::uint32_t c : points) {
    single = single || c == '\'';
    dbl = dbl || c == '"';
  }
  const char quote = single && !dbl ? '"' : '\'';
  std::string out(1, quote);
  for (std::uint32_t c : points) {
    if (put_common(out, c, quote)) continue;
    if (c != ' ' && non_printable(c)) {
      if (c < 256)
        put_escape(out, "\\x%02x", c);
      else if (c <= 0xFFFF)
        put_escape(out, "\\u%04x", c);
      else
        put_escape(out, "\\U%08x", c);
    } else {
      put_utf8(out, c);
    }
  }
  out += quote;
  return out;
}

std::string repr_os_str(std::string_view bytes) {
  const char quote = quote_of_bytes(bytes);
  std::string out(1, quote);
  put_os_chars(out, bytes, quote, false);
  out += quote;
  return out;
}

std::string console_os_str(std::string_view bytes) {
  std::string out;
  put_os_chars(out, bytes, '\'', true);
  return out;
}

std::string quoted_repr(std::string_view bytes) {
  const char quote = quote_of_bytes(bytes);
  std::string out(1, quote);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (put_common(out, b, quote)) continue;
    if (b < 0x20 || b == 0x7F)
      put_hex2(out, b);
    else
      out += ch;
  }
  out += quote;
  return out;
}

std::string repr_u32_list(const std::vector<std::uint32_t>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += str_u64(values[i]);
  }
  return out + "]";
}

std::string hex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0xF];
  }
  return out;
}

std::string tagged_hex(std::string_view bytes) { return "@hex:" + hex(bytes); }
std::string quoted_hex(std::string_view bytes) { return "\"" + hex(bytes) + "\""; }

namespace {
// The value of a hex digit of either case, or 16 for any other byte.
unsigned digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 16;
}
}  // namespace

Bytes bytes_fromhex(std::string_view text) {
  if (text.size() % 2 != 0) crash(kOddHex);
  // A byte that is not a hex digit is refused with the same text rather than read as some
  // value: a wrong byte here would end up in a plug-in state unnoticed.
  for (char c : text)
    if (digit_value(c) == 16) crash(kOddHex);
  return unhex(text);
}

Bytes unhex(std::string_view literal) {
  Bytes out;
  out.reserve(literal.size() / 2);
  for (std::size_t i = 0; i + 1 < literal.size(); i += 2)
    out += static_cast<char>(((digit_value(literal[i]) & 0xF) << 4) |
                             (digit_value(literal[i + 1]) & 0xF));
  return out;
}

}  // namespace compat

std::string repr_i32_list(const std::vector<std::int32_t>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += compat::str_i64(values[i]);
  }
  return out + "]";
}

std::string repr_int_list(const std::vector<BigInt>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += values[i].to_decimal();
  }
  return out + "]";
}

}  // namespace korrin
