// Module revutil (text helpers): quoting, GUID texts, colours, group flags, name keys, pan
// texts, byte packing and base64.
#include "base/ptx_revutil_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/write_failure.h"
#include "project/ptx_mmtext.h"

namespace korrin::revutil {

namespace {

// Added to colours below 0x1000000, so the addition sets this one bit and leaves the colour bytes
// alone.
constexpr std::uint32_t kColourFlag = 0x1000000u;

// Pro Tools' track palette as REAPER colours: three rows of 23 (columns 1..23 of rows 1..3).
constexpr std::uint32_t kPalette[69] = {
    0xFC002C, 0xFC0056, 0xFC0088, 0xFC00BF, 0xC000BE, 0x8800BD, 0x5400BD, 0x0D00BC, 0x0D1EBD, 0x0E52BD,
    0x1189BE, 0x14C5C0, 0x11C589, 0x10C657, 0x0FC62E, 0x0EC61C, 0x54C61E, 0x88C420, 0xC1C323, 0xFDC127,
    0xFC8421, 0xFC4A1C, 0xFC0019,  //
    0xA3001E, 0xA30037, 0xA30055, 0xA40074, 0x89007C, 0x66007B, 0x46007A, 0x0B007A, 0x0B127A, 0x0C317A,
    0x0D517B, 0x108089, 0x0E8066, 0x0D8048, 0x0C802D, 0x0C8018, 0x338015, 0x517F16, 0x7E8C1A, 0xA48D1D,
    0xA46919, 0xA34616, 0xA32314,  //
    0x5F0014, 0x5F0021, 0x5F0031, 0x5F0041, 0x57004B, 0x420047, 0x310047, 0x0B0047, 0x0B0C47, 0x0B1C47,
    0x0C2C47, 0x0F4D57, 0x0C4A42, 0x0C4A32, 0x0C4A23, 0x0B4B15, 0x1D4A0F, 0x2C4A0F, 0x4C5914, 0x5F5916,
    0x5F4714, 0x5F3513, 0x5F2211,
};

// The light row of indices 1..23; 0 where the row has no measured colour.
constexpr std::uint32_t kLightRow[23] = {0xECB4BE, 0, 0xECB4D2};

// The clip palette of indices 1..24 (repeating for 25..47); 0 where it has no colour.
constexpr std::uint32_t kClipPalette[24] = {
    0xECB4BE, 0, 0xECB4D2, 0, 0xDBB1DA, 0, 0xC3B0DA, 0, 0xABB1E4, 0, 0xADD3E4, 0,
    0xADE7D3, 0, 0xACE6B5, 0, 0xC3E7B1, 0, 0xE5E6B3, 0, 0xFAD3B3, 0, 0xF9A8B1, 0,
};

// Each byte x of the colour moved two fifths of the way to 255.
std::uint32_t lightened(std::uint32_t colour) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t x = (colour >> shift) & 0xFFu;
    // For a byte x this adds 2 * (255 - x) / 5, rounded down: 0 becomes 102 and 255 stays 255. The
    // sum never passes 255, so nothing carries into the next byte.
    out |= (x + (510 - 2 * x) / 5) << shift;
  }
  return out;
}

}  // namespace

std::uint32_t pt_color_to_reaper(int a, int* kind) {
  std::uint32_t colour = 0;
  int k = 3;
  if (a >= 25 && a <= 95 && a % 24 != 0) {
    // Each row spans 24 indices, the multiple of 24 being a gap, but takes only 23 table places.
    // Index 25 gives place 0, 49 gives 23 and 95 gives 2 * 23 + 22 = 68, the last one.
    colour = kPalette[(a / 24 - 1) * 23 + (a % 24 - 1)];
    k = 1;
  } else if (a >= 1 && a <= 23) {
    colour = kLightRow[a - 1];
    k = 1;
    if (colour == 0) {
      // Index 2 has no light colour, so 0xFC0056 is lightened to 0xFD6699 and reported as kind 2.
      colour = lightened(kPalette[a - 1]);
      k = 2;
    }
  } else {
    // Indices off the palette still group: each gets a colour of its own from its value.
    const std::uint32_t m = static_cast<std::uint32_t>(std::abs(static_cast<long long>(a)));
    // Each byte falls in 40..239, which avoids near-black and near-white. Index 24 gives 192, 216
    // and 104 from the low byte up, that is 0x68D8C0.
    colour = ((73u * m) % 200u + 40u) | ((149u * m) % 200u + 40u) << 8 | ((211u * m) % 200u + 40u) << 16;
    k = 3;
  }
  if (kind) *kind = k;
  return colour + kColourFlag;
}

std::uint32_t pt_clip_color_to_reaper(int a, int& kind) {
  if (a >= 1 && a <= 47) {
    // Indices 25..47 wrap round to the start of the table: 25 reads place 0, as 1 does.
    const std::uint32_t colour = kClipPalette[(a - 1) % 24];
    if (colour != 0) {
      kind = 1;
      return colour + kColourFlag;
    }
    // An empty place splits here: index 2 returns no colour, while 26 goes on to the track
    // palette. Index 24 also goes on and gets a made-up colour, being a multiple of 24.
    if (a <= 23) {
      kind = 9;
      return 0;
    }
  }
  return pt_color_to_reaper(a, &kind);
}

void write_group_flags(std::string& out, std::uint32_t m1, std::uint32_t m2, std::uint32_t m3,
                       std::uint32_t m4, std::uint32_t m5, std::uint32_t m6) {
  // The position in this array is the field's position on the line, so the zeros must stay as
  // place holders. With only m1 = 5 the line ends after "5 5"; with only m2 set, 21 fields are
  // written.
  const std::uint32_t fields[22] = {m1, m1, 0, 0, m4, m4, m5, m5, 0, 0, 0, 0, m6, m6, 0, 0, 0, 0, 0, 0, m2, m3};
  int last = -1;
  for (int i = 0; i < 22; ++i)
    if (fields[i] != 0) last = i;
  if (last < 0) return;
  out += "    GROUP_FLAGS";
  for (int i = 0; i <= last; ++i) {
    out += ' ';
    out += std::to_string(fields[i]);
  }
  out += '\n';
}

std::string name_key(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Bytes outside ASCII are dropped as well, so a name without ASCII letters or digits gives an
    // empty key. "Lead Vox 2" gives "leadvox2".
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
  }
  return key;
}

std::string pan_text(double pan) {
  // Catches tiny rounding remainders, which would otherwise print as "0.00%" with a side.
  if (std::fabs(pan) < 5e-7) return "center";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f%%%c", std::fabs(pan) * 100, pan < 0 ? 'L' : 'R');
  return text;
}

std::string folder_of(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string(".") : std::string(path.substr(0, cut));
}

std::string write_failure_text(int error, std::string_view path) {
  return platform::write_failure_text(error, path);
}

std::string name_stem_key(std::string_view name) {
  constexpr std::size_t kLongestExtension = 4;
  std::string_view stem = name;
  const std::size_t dot = stem.rfind('.');
  // Cut before the digits are looked for, since they stand in front of the extension.
  // "Snare_12.aif" becomes "Snare_12" and then "snare"; "take12.wav" keeps its digits, having no
  // separator.
  if (dot != std::string_view::npos && stem.size() - dot - 1 <= kLongestExtension) stem = stem.substr(0, dot);
  std::size_t digits = stem.size();
  while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
  // The separator before the digits must have something in front of it: "-12" keeps its key.
  if (digits < stem.size() && digits > 1 && (stem[digits - 1] == '-' || stem[digits - 1] == '_'))
    stem = stem.substr(0, digits - 1);
  std::string out(stem);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string quote_rpp(std::string_view text) {
  std::string out = quote_rpp_text(text);
  // The set receives the text as it appears in the project, which is why the quotes are taken off
  // the finished form. The set is shared by the whole run and emptied by reset_state, and a
  // repeated name is held once.
  if (line_safe_text(text) != text) line_safe_names().insert(out.substr(1, out.size() - 2));
  return out;
}

std::string quote_rpp_text(std::string_view text) {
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
      // Reached only when the text holds all three quote characters; otherwise the chosen one does
      // not occur in it. Each byte is replaced by one byte, so the result is always two bytes
      // longer than the text.
      out += '_';
    } else if (c == '\0' || c == '\t' || c == '\n' || c == '\r') {
      out += ' ';
    } else {
      out += c;
    }
  }
  out += quote;
  return out;
}

std::string line_safe_text(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

std::set<std::string>& line_safe_names() {
  static std::set<std::string> names;
  return names;
}

std::string guid_text(std::uint32_t n) {
  // The multiplier is odd, so different n give different b modulo 2^32, and the first group alone
  // tells two numbers apart. For n = 0 it is 9E3779B9.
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

void append_f64_le(std::string& bytes, double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) {
    // Shifting the value instead of copying its memory gives the same order on any host. 1.0
    // appends six zero bytes, then 3F after F0.
    bytes += static_cast<char>((bits >> (8 * i)) & 0xFFu);
  }
}

std::string base64_encode(const void* bytes, std::size_t length) {
  // A null pointer counts as no bytes whatever the length, and no view is built over it.
  if (length == 0 || bytes == nullptr) return std::string();
  return mmtext::base64_encode(std::string_view(static_cast<const char*>(bytes), length));
}

std::string base64_encode(std::string_view bytes) { return mmtext::base64_encode(bytes); }

}  // namespace korrin::revutil
