// Module plugstate_elck: Complete Controls State chunks (see the header).
#include "plugins/ptx_plugstate_elck.h"

#include "plugins/ptx_plugstate_chunk.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace korrin {
namespace plugstate {
namespace {

constexpr std::string_view kTitle = "Complete Controls State";

// The title is 23 characters, and nine zero bytes fill the 32-byte name field of an entry header.
Bytes title_field() {
  Bytes t(kTitle);
  t.append(9, '\0');
  return t;
}

// Makes no bounds check of its own, so the caller must know that p + width lies within the bytes.
// The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended into the
// result.
std::uint64_t be_at(std::string_view s, std::size_t p, unsigned width) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(s[p + i]);
  return v;
}

Bytes be_bytes(std::uint64_t v, unsigned width) {
  Bytes out(width, '\0');
  for (unsigned i = 0; i < width; ++i) out[width - 1 - i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

// Copies the bit pattern without converting the number. Byte order is left to be_bytes and be_at,
// which work by shifts and so give big-endian on any host.
std::uint64_t double_bits(double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

double bits_double(std::uint64_t bits) {
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

bool starts(std::string_view s, std::size_t p, std::string_view with) {
  return p <= s.size() && s.size() - p >= with.size() && s.substr(p, with.size()) == with;
}

// A character outside ASCII as the encoding error names it: '\xe9', '\u20ac', '\U0001f600'.
std::string escaped_char(std::uint32_t cp) {
  // The longest form, with eight hex digits and both quotes, takes 12 characters and the closing
  // zero.
  char buf[16];
  if (cp < 0x100) std::snprintf(buf, sizeof buf, "'\\x%02x'", cp);
  else if (cp < 0x10000) std::snprintf(buf, sizeof buf, "'\\u%04x'", cp);
  else std::snprintf(buf, sizeof buf, "'\\U%08x'", cp);
  return buf;
}

// The name of a one-entry state must be ASCII before it is written.
void check_ascii_name(const std::string& name) {
  // Positions count code points, not bytes, so the name is decoded first. Only the first run
  // outside ASCII is reported: a name with two such characters after "d_" gives "position 2-3",
  // while a single one is named itself.
  const std::vector<std::uint32_t> cps = compat::utf8_decode(name);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (cps[i] <= 127) continue;
    std::size_t j = i;
    while (j + 1 < cps.size() && cps[j + 1] > 127) ++j;
    if (j == i)
      throw ex::Crash{"UnicodeEncodeError: 'ascii' codec can't encode character " +
                      escaped_char(cps[i]) + " in position " +
                      std::to_string(i) + ": ordinal not in range(128)"};
    throw ex::Crash{"UnicodeEncodeError: 'ascii' codec can't encode characters in position " +
                    std::to_string(i) + "-" + std::to_string(j) + ": ordinal not in range(128)"};
  }
}

// Cuts a real number towards zero, so 3.9 gives 3 and -3.9 gives -3. NaN and infinity must be
// refused before the cast, which has no defined result for them.
std::int64_t whole_value(const ElckEntry& e) {
  if (e.is_integer) return e.integer;
  if (std::isnan(e.real)) throw ex::Crash{"ValueError: cannot convert float NaN to integer"};
  if (std::isinf(e.real)) throw ex::Crash{"OverflowError: cannot convert float infinity to integer"};
  const double t = std::trunc(e.real);
  // Beyond this the value fails the range check below whatever its exact size.
  if (t >= 9.2e18 || t <= -9.2e18) return t > 0 ? INT64_MAX : INT64_MIN;
  return static_cast<std::int64_t>(t);
}

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
std::size_t round4(std::size_t n) { return (n + 3) / 4 * 4; }

}  // namespace

// Reads a state made of one titled entry and checks the fixed header before the entries. The
// identity stands at 16, the form code at 28, the title at 32, the first word at 64 and the
// numbered entries from 68 up to the closing zero word.
ElckState read_elck_state(std::string_view s) {
  compat::refuse_unless(s.size() >= 64 && compat::struct_unpack_u32_le(s, 0) == 1,
                        "the state does not begin with 1");
  const std::uint32_t n = compat::struct_unpack_u32_le(s, 4);
  // The little-endian list length and the big-endian entry size must be the same number, since the
  // entry is alone in the list. Both leave out the 8 list header bytes and the 4 closing zeros,
  // hence size minus 12: a state of 88 bytes says 76.
  if (be_at(s, 8, 4) != n || n != s.size() - 12 || s.substr(12, 4) != std::string_view("\xff\xff\xff\xff", 4))
    compat::refuse("the state's lengths are not the ones taught (" + compat::hex(s.substr(0, 16)) + ")");
  ElckState out;
  out.identity = Bytes(s.substr(16, 12));
  if (s.substr(28, 4) != "elck" || s.substr(32, 32) != title_field())
    compat::refuse("not an elck chunk titled " + compat::repr_str(kTitle));
  out.first_word = Bytes(s.substr(64, 4));
  compat::refuse_unless(s.substr(s.size() - 4) == std::string_view("\0\0\0\0", 4),
                        "the state does not end with four zero bytes");
  const std::size_t end = s.size() - 4;
  std::size_t p = 68;
  while (end > 68 && p < end) {
    compat::refuse_unless(p + 8 <= end, "an entry's name runs out");
    // Names are padded to 8 bytes with zeros, and one that fills the field has no terminator. Only
    // zeros at the end are taken off.
    std::string name(s.substr(p, 8));
    while (!name.empty() && name.back() == '\0') name.pop_back();
    ElckEntry e;
    std::size_t step = 0;
    if (name.size() >= 2 && name.compare(0, 2, "l_") == 0) {
      compat::refuse_unless(p + 12 <= end, "a whole number runs out");
      e.is_integer = true;
      // The cast through 32 bits restores the sign, so ff ff ff ff reads as -1 and not as
      // 4294967295.
      e.integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(be_at(s, p + 8, 4)));
      step = 12;
    } else if (name.size() >= 2 && name.compare(0, 2, "d_") == 0) {
      compat::refuse_unless(p + 16 <= end, "a double runs out");
      e.real = bits_double(be_at(s, p + 8, 8));
      step = 16;
    } else {
      compat::refuse("entry name " + compat::repr_bytes(s.substr(p, 8)) + " at " + std::to_string(p));
    }
    // The ASCII test comes after the prefix and length tests, so a bad entry that fails one of
    // those is reported as such first.
    for (std::size_t i = 0; i < name.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      if (c >= 128) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "UnicodeDecodeError: 'ascii' codec can't decode byte 0x%02x in position %lu: "
                      "ordinal not in range(128)",
                      c, static_cast<unsigned long>(i));
        throw ex::Crash{buf};
      }
    }
    e.name = std::move(name);
    out.entries.push_back(std::move(e));
    p += step;
  }
  return out;
}

// Writes the layout read_elck_state reads. The name's prefix, not the entry's is_integer flag,
// picks the width: an "l_" entry holding a real is truncated to 4 bytes, and a "d_" entry holding
// an integer is widened to a double.
Bytes elck_entries(std::string_view identity, const std::vector<ElckEntry>& entries,
                   std::string_view first_word, const std::map<std::string, Bytes>& raw_values) {
  Bytes body(identity);
  body += "elck";
  body += title_field();
  body += first_word;
  for (const ElckEntry& e : entries) {
    check_ascii_name(e.name);
    const bool l = e.name.compare(0, 2, "l_") == 0, d = e.name.compare(0, 2, "d_") == 0;
    if (e.name.size() < 2 || e.name.size() > 8 || (!l && !d))
      compat::refuse("an entry named " + compat::repr_str(e.name));
    body += e.name;
    body.append(8 - e.name.size(), '\0');
    if (l) {
      const std::int64_t v = whole_value(e);
      if (v < -2147483648LL || v > 2147483647LL)
        throw ex::Crash{"struct.error: 'i' format requires -2147483648 <= number <= 2147483647"};
      body += be_bytes(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)), 4);
      continue;
    }
    // Raw bytes stand in for a "d_" value without conversion, so they can carry an exact bit
    // pattern. They are appended at whatever length they have, and the layout needs 8. For "l_"
    // names the map is not consulted.
    const auto raw = raw_values.find(e.name);
    if (raw != raw_values.end()) {
      body += raw->second;
      continue;
    }
    const double x = e.is_integer ? static_cast<double>(e.integer) : e.real;
    body += be_bytes(double_bits(x), 8);
  }
  body.append(4, '\0');
  // The body holds the closing zero word, which is not counted, but lacks the entry's size and
  // flags words, which are: minus 4 plus 8 gives plus 4. One "d_" entry makes a body of 72 bytes,
  // n = 76 and a state of 88.
  const std::uint64_t n = body.size() + 4;
  Bytes out = compat::pack_u32_le(1);
  out += compat::pack_u32_le(static_cast<std::uint32_t>(n));
  out += be_bytes(n & 0xffffffffu, 4);
  out += std::string_view("\xff\xff\xff\xff", 4);
  out += body;
  return out;
}

// Collects the control names, without their prefixes, from a list whose names vary in length. The
// list starts after the first 01 01 01 01 behind the title. A false answer may leave some names
// already collected, so they are not to be used then.
bool find_cc_state(std::string_view s, std::vector<std::string>& names) {
  names.clear();
  if (s.empty()) return false;
  const std::size_t title = s.find(kTitle);
  if (title == std::string_view::npos) return false;
  const std::size_t m = s.find(std::string_view("\x01\x01\x01\x01", 4), title);
  if (m == std::string_view::npos) return false;
  if (s.size() >= m + 8) {
    std::size_t q = m + 4;
    while (starts(s, q, "d_") || starts(s, q, "l_")) {
      const std::size_t z = s.find('\0', q);
      if (z == std::string_view::npos) return false;
      names.push_back(compat::latin1_to_utf8(s.substr(q + 2, z - q - 2)));
      // The name with its zero byte is padded to a multiple of four, then the value follows.
      // "d_Gain" takes 7 bytes, padded to 8, plus 8 for the double, so the next entry is 16 bytes
      // on. A "l_" value takes 4.
      const std::size_t next = q + round4(z - q + 1) + (s[q] == 'd' ? 8 : 4);
      if (next >= s.size() || s.size() - next < 4) break;
      q = next;
    }
  }
  if (names.empty()) return false;
  for (const std::string& n : names)
    if (n.empty()) return false;
  return true;
}

// Copies REAPER's floats into a teacher's state by position: the first float goes to the first
// "d_" control listed, and so on, with no names compared. The teacher holds each value twice, as a
// big-endian double in its entry and as a float in a block near the end, and both are written.
Bytes taught_cc_state(std::string_view r, std::string_view t) {
  const std::size_t title = t.find(kTitle);
  if (title == std::string_view::npos) throw vp::Bad{"no named control list"};
  struct Slot {
    std::size_t v;
  };
  std::vector<Slot> slots;
  std::size_t q = t.find("d_", title);
  while (q != std::string_view::npos && starts(t, q, "d_")) {
    const std::size_t z = t.find('\0', q);
    if (z == std::string_view::npos) throw vp::Bad{"subsection not found"};
    // Only the offset of the value is kept. It may lie past the end here if the teacher is cut
    // short, which the check below catches before any write.
    const std::size_t v = q + round4(z - q + 1);
    slots.push_back({v});
    q = v + 8;
  }
  if (slots.empty()) throw vp::Bad{"an empty control list"};
  const std::size_t k = slots.size();
  if (t.size() < 4 * k + 4 || t.substr(t.size() - 4) != std::string_view("\0\0\0\0", 4))
    throw vp::Bad{"the teacher does not end as measured"};
  // The block holds one 4-byte float per control and is followed by four zero bytes. With 3
  // controls and a teacher of 200 bytes it starts at 184.
  const std::size_t block = t.size() - 4 - 4 * k;
  // Every value must lie before the value block: a teacher whose entries run into it (or past
  // its end) is not the form measured, and writing there would overwrite the block or run out.
  for (const Slot& s : slots)
    if (s.v > block || block - s.v < 8) throw vp::Bad{"the teacher does not end as measured"};
  const std::size_t at = r.find("JUCEPrivateData");
  if (at == std::string_view::npos || at < 4 * k + 16 || r.substr(at - 8, 8) != std::string_view("\0\0\0\0\0\0\0\0", 8))
    throw vp::Bad{"not REAPER's form of it (floats, eight zero bytes, JUCE data)"};
  // The floats end 8 bytes before the JUCE mark. With 3 controls and the mark at 500 they are
  // bytes 480 to 491.
  const std::string_view floats = r.substr(at - 8 - 4 * k, 4 * k);
  Bytes out(t);
  for (std::size_t i = 0; i < k; ++i) {
    const std::uint32_t bits = compat::struct_unpack_u32_le(floats, 4 * i);
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    // Every finite float is exact as a double, so widening loses nothing: 0.5, stored as 00 00 00
    // 3f, becomes 3f e0 and six zero bytes.
    out.replace(slots[i].v, 8, be_bytes(double_bits(static_cast<double>(f)), 8));
  }
  // The block takes the float bytes unchanged. Both replacements keep the length, so the offsets
  // in slots and the teacher's length words remain right.
  out.replace(block, 4 * k, floats);
  return out;
}

// Builds a list of two entries: a titled "elck" entry whose body is just the four 01 bytes, and an
// unnamed "juce" entry holding the data. No closing zero word is added.
Bytes juce_frame_state(std::string_view data, std::string_view identity) {
  Bytes out = compat::pack_u32_le(1);
  // The two entries take 60 and 56 + data bytes, 116 + data together. Data of 1000 bytes gives a
  // length word of 1116 and a state of 1124.
  out += compat::struct_pack_u32_le(static_cast<std::int64_t>(116 + data.size()));
  out += chunk_entry(60, "\xff\xff\xff\xff", identity, "elck", title_field());
  out += std::string_view("\x01\x01\x01\x01", 4);
  Bytes zero_name(32, '\0');
  out += chunk_entry(56 + data.size(), std::string_view("\0\0\0\0", 4), identity, "juce", zero_name);
  out += data;
  return out;
}

}  // namespace plugstate
}  // namespace korrin
