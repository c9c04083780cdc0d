// Module revutil (text helpers): quoting, GUID texts, byte packing and base64.
#include "convert/ptx_revutil_text.h"

#include <cstdio>
#include <cstring>

#include "project/ptx_mmtext.h"

namespace korrin::revutil {

std::string folder_of(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string(".") : std::string(path.substr(0, cut));
}

// Only one extension and one digit group go: "kick-01-02.wav" gives "kick-01", and "Kick03" gives
// "kick03" since no separator precedes the digits.
std::string name_stem_key(std::string_view name) {
  constexpr std::size_t kLongestExtension = 4;
  std::string_view stem = name;
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string_view::npos && stem.size() - dot - 1 <= kLongestExtension) stem = stem.substr(0, dot);
  std::size_t digits = stem.size();
  while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
  // The separator before the digits must have something in front of it: "-12" keeps its key.
  if (digits < stem.size() && digits > 1 && (stem[digits - 1] == '-' || stem[digits - 1] == '_'))
    stem = stem.substr(0, digits - 1);
  std::string out(stem);
  // Lowered by hand so that the locale plays no part and the bytes of UTF-8 letters stay as they
  // are.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string quote_rpp(std::string_view text) {
  // This value stands when the text holds all three quote characters; only then does the loop
  // below meet the quote inside the text and put "_" there.
  char quote = '"';
  if (text.find('"') == std::string_view::npos) {
    quote = '"';
  } else if (text.find('\'') == std::string_view::npos) {
    quote = '\'';
  } else if (text.find('`') == std::string_view::npos) {
    quote = '`';
  }
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  for (char c : text) {
    if (c == quote) {
      out += '_';
    } else if (c == '\t' || c == '\n' || c == '\r') {
      out += ' ';
    } else {
      out += c;
    }
  }
  out += quote;
  return out;
}

std::string guid_text(std::uint32_t n) {
  // The multiplier is odd, so modulo 2^32 each n gives its own b, and two numbers never share a
  // text: the first eight digits already differ. For n = 0 they are 9E3779B9.
  const std::uint32_t b = n * 0x9E3779B1u - 0x61C88647u;
  const std::uint32_t m1 = b * 0x85EBCA77u;
  const std::uint32_t m2 = b * 0x218A205Bu;
  const std::uint32_t m3 = b * 0x9C6B79B5u;
  char text[64];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%04X%08X}", static_cast<unsigned>(b),
                static_cast<unsigned>(m1 >> 16), static_cast<unsigned>(m1 & 0xFFFFu),
                static_cast<unsigned>(m2 >> 16), static_cast<unsigned>(m2 & 0xFFFFu),
                static_cast<unsigned>(m3));
  return text;
}

// Shifting the integer image keeps the order free of the host's own: 1.0 is 3FF0000000000000 and
// appends six 00 bytes, then F0 and 3F.
void append_f64_le(std::string& bytes, double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) {
    bytes += static_cast<char>((bits >> (8 * i)) & 0xFFu);
  }
}

std::string base64_encode(const void* bytes, std::size_t length) {
  // Stops a null pointer before a view is made of it.
  if (length == 0 || bytes == nullptr) return std::string();
  return mmtext::base64_encode(std::string_view(static_cast<const char*>(bytes), length));
}

std::string base64_encode(std::string_view bytes) { return mmtext::base64_encode(bytes); }

}  // namespace korrin::revutil
