// UTF-8 to UTF-16 and back, replacing what is not text with U+FFFD as the Windows calls do.
#include "runtime/ptx_utf16.h"

#include "runtime/ptx_sysutil_utf8.h"

namespace korrin::sysutil {

namespace {
// Converts both ways one code point at a time and puts this unit in place of whatever cannot be
// converted, so bad text never stops a conversion.
constexpr char16_t kReplacement = 0xfffd;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    utf8::Step s = utf8::read_one(text, i);
    // The size is at least 1 even for an invalid run, so the loop moves on and each such run gives
    // one replacement.
    i += s.size;
    if (!s.valid) {
      out += kReplacement;
    } else if (s.code < 0x10000) {
      out += static_cast<char16_t>(s.code);
    } else {
      // U+1F600 leaves v = 0xf600: its upper ten bits, 0x3d, give d83d and its lower ten, 0x200,
      // give de00.
      char32_t v = s.code - 0x10000;
      out += static_cast<char16_t>(0xd800 | (v >> 10));
      out += static_cast<char16_t>(0xdc00 | (v & 0x3ff));
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // The bound must be tested before the next unit is read; a high surrogate ending the text
    // falls to the branch below.
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.size() && text[i + 1] >= 0xdc00 &&
        text[i + 1] <= 0xdfff) {
      c = 0x10000 + ((c - 0xd800) << 10) + (text[i + 1] - 0xdc00);
      ++i;
    } else if (c >= 0xd800 && c <= 0xdfff) {
      c = kReplacement;  // a lone surrogate
    }
    utf8::append(out, c);
  }
  return out;
}

#ifdef _WIN32
std::wstring widen(std::string_view text) {
  const std::u16string w = utf8_to_utf16(text);
  return std::wstring(w.begin(), w.end());
}

std::string narrow(std::wstring_view text) {
  return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}
#endif

}  // namespace korrin::sysutil
