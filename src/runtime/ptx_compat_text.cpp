// Module compat: text helpers. Trimming, slicing, joining, splitting, lower-casing and the
// UTF-8 repairs follow the scripting runtime the converter imitates, so names in notes and
// messages read the same as that runtime would print them.
#include "runtime/ptx_compat.h"


namespace korrin {

namespace {
// Takes the byte first and its zero-based position second; decode_ascii fills both.
constexpr const char* kAsciiDecode =
    "UnicodeDecodeError: 'ascii' codec can't decode byte 0x%02x in position %lu: ordinal not "
    "in range(128)";

// Stands in for each ill-formed piece that decode_one meets. put_utf8 writes it as three bytes, so
// repaired text can be longer than its input.
constexpr std::uint32_t kReplacement = 0xFFFD;

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == 0x0B || c == 0x0C; }
// Adds the line ends and the separators 0x1C to 0x1F to the blanks. Bytes from 0x80 up never
// match, so stripping cannot cut into a multi-byte character.
bool is_runtime_space(unsigned char c) {
  return is_blank(c) || c == '\n' || c == '\r' || (c >= 0x1C && c <= 0x1F);
}

// Narrows the range [b, e) from both ends while the predicate holds. The second loop stops at b,
// so text made only of strippable bytes gives an empty string.
template <typename Strip>
std::string strip_with(std::string_view text, Strip strip) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && strip(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && strip(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }

// Appends the shortest form that holds the value, six bits to each continuation byte: 0x20AC
// becomes E2 82 AC.
void put_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0xFFFF) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one character at i by the maximal-subpart rule and moves i past what it consumed.
std::uint32_t decode_one(std::string_view text, std::size_t& i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  // The lead byte sets how many continuation bytes follow, its own payload bits, and the range
  // allowed for the first continuation byte. Narrower ranges rule out overlong forms (E0, F0),
  // surrogates (ED) and values above 0x10FFFF (F4).
  int follow = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  std::uint32_t c = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    follow = 1;
    c = b & 0x1F;
  } else if (b == 0xE0) {
    follow = 2;
    lo = 0xA0;
    c = b & 0x0F;
  } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
    follow = 2;
    c = b & 0x0F;
  } else if (b == 0xED) {
    follow = 2;
    hi = 0x9F;
    c = b & 0x0F;
  } else if (b == 0xF0) {
    follow = 3;
    lo = 0x90;
    c = b & 0x07;
  } else if (b >= 0xF1 && b <= 0xF3) {
    follow = 3;
    c = b & 0x07;
  } else if (b == 0xF4) {
    follow = 3;
    hi = 0x8F;
    c = b & 0x07;
  } else {
    ++i;  // a stray continuation byte, C0, C1 or F5 to FF
    return kReplacement;
  }
  ++i;
  for (int k = 0; k < follow; ++k) {
    // Text that ends inside a character gives one replacement for the whole truncated piece, since
    // i already stands past the bytes that fitted.
    if (i >= text.size()) return kReplacement;
    const auto n = static_cast<unsigned char>(text[i]);
    // Leaving i on the byte that did not fit keeps it from being swallowed: E2 82 41 gives one
    // replacement, then 'A'.
    if (n < lo || n > hi) return kReplacement;  // n is examined afresh by the caller
    c = (c << 6) | (n & 0x3F);
    ++i;
    // Only the first continuation byte has a special range; later ones take the full 80 to BF.
    lo = 0x80;
    hi = 0xBF;
  }
  return c;
}
}  // namespace

namespace compat {

std::string strip_blanks(std::string_view text) { return strip_with(text, is_blank); }
std::string strip_space(std::string_view text) { return strip_with(text, is_runtime_space); }

// Uneven on purpose of its two loops: the end loses only CR and LF, the start only spaces and
// tabs, so "  a \r\n" becomes "a " with its trailing space kept.
std::string trim_line(std::string_view text) {
  std::size_t e = text.size();
  while (e > 0 && (text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
  std::size_t b = 0;
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  return std::string(text.substr(b, e - b));
}

std::string unquote(std::string_view text) {
  // The size test keeps a lone quote character from counting as both its own opener and closer.
  // Only one pair is removed, and nothing inside is unescaped.
  if (text.size() > 1 && is_quote(text.front()) && text.back() == text.front())
    return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

std::string before_colon(std::string_view text) {
  // Without a colon, find gives npos and substr returns the whole text.
  return std::string(text.substr(0, text.find(':')));
}

std::string tail(std::string_view text, std::size_t n) {
  if (text.size() <= n) return std::string(text);
  return std::string(text.substr(text.size() - n));
}

std::string slice(std::string_view text, std::size_t start, std::size_t stop) {
  // Clamping stop first means a start past the end also meets the next test, so substr is never
  // called out of range. Slicing "hello" from 1 to 99 gives "ello".
  if (stop > text.size()) stop = text.size();
  if (start >= stop) return std::string();
  return std::string(text.substr(start, stop - start));
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The list must end with a null pointer, which is what stops the loop.
bool in_list(const char* const* list, std::string_view text) {
  if (list == nullptr) return false;
  for (; *list != nullptr; ++list)
    if (text == std::string_view(*list)) return true;
  return false;
}

bool equals_cstr(std::string_view text, const char* cstr) {
  // A null pointer equals nothing, not even an empty text.
  return cstr != nullptr && text == std::string_view(cstr);
}

bool ends_with(std::string_view text, std::string_view suffix) {
  // The size test must come first, or the unsigned subtraction would wrap.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Goes by index, not by whether out is empty, so empty elements keep their separators: "a",
    // "", "b" joined with "," give "a,,b".
    if (i) out += separator;
    out += texts[i];
  }
  return out;
}

std::string join_u64(const std::vector<std::uint64_t>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += str_u64(values[i]);
  }
  return out;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Lowers A to Z and two characters beyond ASCII whose lower case begins with an ASCII letter;
// other bytes pass unchanged.
std::string lower_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (text.substr(i, 2) == "\xC4\xB0") {  // capital I with dot above
      out += "i\xCC\x87";
      // The loop's own increment steps over the remaining byte of the character.
      i += 1;
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {  // Kelvin sign
      out += 'k';
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      // Splits the byte's eight bits over two: E9 becomes C3 A9.
      out += static_cast<char>(0xC0 + (b >> 6));
      out += static_cast<char>(0x80 + (b & 0x3F));
    }
  }
  return out;
}

std::vector<std::uint32_t> utf8_decode(std::string_view text) {
  std::vector<std::uint32_t> out;
  // Enough room for the worst case, as decode_one consumes at least one byte for each code point.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) out.push_back(decode_one(text, i));
  return out;
}

std::string utf8_encode(const std::vector<std::uint32_t>& code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (std::uint32_t c : code_points) put_utf8(out, c);
  return out;
}

std::string utf8_clean(std::string_view text) { return utf8_encode(utf8_decode(text)); }

std::string first_150_chars(std::string_view text) {
  std::vector<std::uint32_t> points = utf8_decode(text);
  // Short text is returned byte for byte, ill-formed parts included; only text over 150 code
  // points goes through the repairing decode and encode.
  if (points.size() <= 150) return std::string(text);
  points.resize(150);
  return utf8_encode(points);
}

std::string decode_ascii(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) crash(format(kAsciiDecode, b, static_cast<std::uint32_t>(i)));
  }
  return std::string(text);
}

std::string utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t cut = max_bytes;
  // A continuation byte at the cut belongs to the character before it; a character is at most
  // four bytes, so an ill-formed run of continuation bytes costs at most three more.
  for (int k = 0; k < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++k)
    --cut;
  return std::string(text.substr(0, cut));
}

std::string drop_unwritable(std::string_view text, std::uint64_t& dropped) {
  // The count covers this call alone; any earlier value is discarded.
  dropped = 0;
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t after = n - i - 1;  // bytes that follow this one
    // Line feeds and carriage returns go too; tab is the one control below 0x20 that stays.
    if (b < 0x20 && b != '\t') {
      ++dropped;
      ++i;
    } else if (b < 0x80) {
      out += text[i++];
    } else if ((b & 0xE0) == 0xC0) {
      // A lead byte too near the end for its full length is copied alone.
      const std::size_t take = after >= 1 ? 2 : 1;
      out.append(text.substr(i, take));
      i += take;
    } else if ((b & 0xF0) == 0xE0) {
      const std::size_t take = after >= 2 ? 3 : 1;
      out.append(text.substr(i, take));
      i += take;
    } else if ((b & 0xF8) == 0xF0) {
      if (after >= 3) {
        // A four-byte character counts as one dropped, not four.
        ++dropped;
        i += 4;
      } else {
        out += text[i++];
      }
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace compat

// Gives one piece more than there are separators, so empty text yields one empty piece and "a,,b"
// yields three.
std::vector<std::string> str_split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string str_replace(std::string_view text, std::string_view old_text,
                        std::string_view new_text) {
  // An empty search text would match at start every time without moving it, and the loop would
  // never end.
  if (old_text.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(old_text, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(new_text);
    // Resumes after the match in the source, so matches do not overlap and inserted text is not
    // searched again: "aaa" with "aa" replaced by "b" gives "ba".
    start = at + old_text.size();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace korrin
