/*
 * Cuts bytes into the pieces fgets would return and reads decimal numbers with C's rules, both
 * number readers sharing one digit scan and differing only in how they apply range and sign.
 */
#include "write/ptx_revfx_text.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace korrin::revfx {

namespace {

bool c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The sign and the digits' value (held at 2^32 when past it) from the text's start.
bool leading_number(std::string_view text, bool& negative, std::uint64_t& value) {
  std::size_t i = 0;
  while (i < text.size() && c_space(text[i])) ++i;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  value = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // Holding the value just past 32 bits keeps any number of further digits from overflowing 64
    // bits, and callers still see it as out of range.
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;
  }
  return any;
}

}  // namespace

void for_each_piece(std::string_view bytes, std::size_t buffer_size,
                    const std::function<void(std::string_view)>& line) {
  // At least one byte per piece, so the loop ends even for a buffer size of 0 or 1.
  const std::size_t most = buffer_size > 1 ? buffer_size - 1 : 1;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = at;
    while (end < bytes.size() && end - at < most) {
      if (bytes[end++] == '\n') break;
    }
    std::string_view piece = bytes.substr(at, end - at);
    // Moved on before the cut at a zero byte, so what follows the zero is dropped, not read as the
    // next piece.
    at = end;
    const std::size_t zero = piece.find('\0');
    if (zero != std::string_view::npos) piece = piece.substr(0, zero);
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
    line(piece);
  }
}

std::int32_t atoi32(std::string_view text) {
  bool negative = false;
  std::uint64_t value = 0;
  if (!leading_number(text, negative, value)) return 0;
  // INT32_MIN has no positive counterpart to negate, so it is returned directly.
  if (negative) return value >= 0x80000000ull ? INT32_MIN : -static_cast<std::int32_t>(value);
  return value >= 0x7FFFFFFFull ? INT32_MAX : static_cast<std::int32_t>(value);
}

std::uint32_t strtoul32(std::string_view text) {
  bool negative = false;
  std::uint64_t value = 0;
  if (!leading_number(text, negative, value)) return 0;
  if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  const auto v = static_cast<std::uint32_t>(value);
  return negative ? static_cast<std::uint32_t>(0u - v) : v;
}

}  // namespace korrin::revfx
