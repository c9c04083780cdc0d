/*
 * Puts the document held in a REAPER state into an existing state that consists of a control list
 * followed by two copies of such a document. `rebuild_list` keeps that state's list, codes and
 * trailer, swaps in the new document, then overwrites the list values of 45 controls with numbers
 * parsed from the document's text. `state_matches` runs the same rebuild to tell whether a state
 * already carries the given settings. Both locate values through `value_offsets`, whose stepping
 * has to agree with the counting loop in `rebuild_list`.
 */
#include "plugins/ptx_plugstate_arturia.h"

#include <bit>
#include <cmath>

namespace korrin::ala {
namespace {

constexpr std::string_view kTitle = "elckComplete Controls State";
constexpr std::string_view kMarker{"\x01\x01\x01\x01", 4};
constexpr std::size_t kControls = 766;

[[noreturn]] void short_buffer() { compat::crash("struct.error: unpack_from requires a buffer of at least 4 bytes"); }

// The first entry follows the first marker at or after byte 28. With no marker the result is 3 (-1
// + 4), where the callers' "d_" test normally ends the walk at once.
std::uint64_t list_start(std::string_view s) {
  const std::size_t m = s.size() > 28 ? s.find(kMarker, 28) : std::string_view::npos;
  return m == std::string_view::npos ? 3 : m + 4;
}

// True for an empty view as well, which `rebuild_list` relies on when there is no padding.
bool is_zero(std::string_view s) { return s.find_first_not_of('\0') == std::string_view::npos; }

// An optional sign and digits, an underscore only between two digits.
bool int_literal(std::string_view t) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  if (t.empty()) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const bool digit = t[i] >= '0' && t[i] <= '9';
    if (digit) continue;
    if (t[i] != '_' || i == 0 || i + 1 == t.size() || t[i + 1] < '0' || t[i + 1] > '9') return false;
  }
  return true;
}

}  // namespace

Bytes reaper_document(std::string_view r) {
  if (r.size() < 16) throw Bad{"REAPER's state is shorter than its head"};
  const std::uint64_t n = compat::read_u32_le(r.data());
  // The size test has to precede the reads at n + 8 and n + 12, since it keeps them inside the
  // buffer. For n = 100 the size is 216 and the second copy starts at 116.
  const bool ok = compat::read_u32_le(r.data() + 4) == 1 && r.size() == 2 * n + 16 &&
                  compat::read_u32_le(r.data() + n + 8) == n && compat::read_u32_le(r.data() + n + 12) == 0 &&
                  r.substr(8, n) == r.substr(n + 16);
  if (!ok) throw Bad{"REAPER's state is not n, 1, a document, n, 0 and the same document"};
  return Bytes(r.substr(8, n));
}

// Maps each entry's number to the position of its 8-byte value. Positions are not checked against
// the end of s, so callers must do that; a repeated number keeps its last position.
std::map<std::int64_t, std::uint64_t> value_offsets(std::string_view s) {
  std::map<std::int64_t, std::uint64_t> map;
  std::uint64_t q = list_start(s);
  while (q + 2 <= s.size() && s.substr(q, 2) == "d_") {
    const std::size_t z = s.find('\0', q);
    if (z == std::string_view::npos) throw Bad{"subsection not found"};
    const std::string_view raw = s.substr(q + 2, z - q - 2);
    const std::string text = compat::strip_space(raw);
    if (!int_literal(text)) throw Bad{"invalid literal for int() with base 10: " + compat::repr_bytes(raw)};
    // The value starts at the next multiple of 4 after the NUL: a NUL at 12 or at 15 both give 16,
    // and the next entry is then at 24.
    const std::uint64_t offset = (z / 4 + 1) * 4;
    std::int64_t number = 0;
    // A number past 64 bits names no control that is written; it is kept out of the map.
    if (int_from_text(text, number)) map[number] = offset;
    q = offset + 8;
  }
  return map;
}

const std::vector<std::pair<std::int32_t, std::string>>& control_names() {
  static const std::vector<std::pair<std::int32_t, std::string>> names = [] {
    std::vector<std::pair<std::int32_t, std::string>> list = {{0, "MASTER"}};
    for (std::int32_t i = 1; i <= 20; ++i) list.emplace_back(i, "Part1_Param" + compat::str_i32(i - 1));
    for (std::int32_t i = 21; i <= 40; ++i) list.emplace_back(i, "Part2_Param" + compat::str_i32(i - 21));
    for (std::int32_t i = 41; i <= 44; ++i) list.emplace_back(i, "Macro" + compat::str_i32(i - 40));
    return list;
  }();
  return names;
}

Bytes rebuild_list(std::string_view r, std::string_view t) {
  const Bytes d = reaper_document(r);
  if (t.size() < 55 || t.substr(28, 27) != kTitle) throw Bad{"the state is not a Complete Controls State list"};
  std::uint64_t q = list_start(t);
  std::uint64_t count = 0;
  while (q + 2 <= t.size() && t.substr(q, 2) == "d_") {
    const std::size_t z = t.find('\0', q);
    if (z == std::string_view::npos) throw Bad{"subsection not found"};
    // The same step as in `value_offsets`: a NUL at 13 leads to 24.
    q = (z / 4) * 4 + 12;
    ++count;
  }
  if (count != kControls) throw Bad{"the list holds " + compat::str_u64(count) + " entries (766 read)"};
  const std::uint64_t l = q;
  if (l + 4 > t.size()) short_buffer();
  // The big-endian length counts from its own first byte, so m is what remains after it. It is
  // signed so that a length running past the end turns negative and is refused below.
  const std::int64_t m = static_cast<std::int64_t>(t.size()) - static_cast<std::int64_t>(l) -
                         static_cast<std::int64_t>(compat::read_u32(t.data() + l, true));
  const bool framed = (m == 0 || m == 4) && l + 56 <= t.size() && is_zero(t.substr(t.size() - m)) &&
                      t.substr(l + 4, 20) == std::string_view("\0\0\0\0ArtuAla2Ala2Ala2", 20) &&
                      is_zero(t.substr(l + 24, 32));
  if (!framed) throw Bad{"what follows the list is not its length, the codes and 32 zero bytes"};
  if (l + 60 > t.size()) short_buffer();
  const std::uint64_t qn = compat::read_u32_le(t.data() + l + 56);
  const std::uint64_t end = t.size() - static_cast<std::uint64_t>(m);
  const bool twice = l + 2 * qn + 64 <= end && compat::read_u32_le(t.data() + l + qn + 60) == qn &&
                     t.substr(l + 60, qn) == t.substr(l + qn + 64, qn);
  if (!twice) throw Bad{"the document is not there twice"};
  // Whatever lies between the second document and the padding is carried over unchanged.
  const std::string_view trailer = t.substr(l + 2 * qn + 64, end - (l + 2 * qn + 64));
  Bytes n(t.substr(0, l));
  // 64 is the length field itself (4), the codes and zeros (52) and the two document sizes (4
  // each).
  n += compat::struct_pack_u32_be(trailer.size() + 2 * d.size() + 64);
  n += t.substr(l + 4, 52);
  n += compat::struct_pack_u32_le(static_cast<std::int64_t>(d.size()));
  n += d;
  n += compat::struct_pack_u32_le(static_cast<std::int64_t>(d.size()));
  n += d;
  n += trailer;
  n += Bytes(static_cast<std::size_t>(m), '\0');
  // Needs the finished size: 1000 bytes with 4 of padding store 988.
  n.replace(4, 4, compat::struct_pack_u32_le(static_cast<std::int64_t>(n.size()) - 8 - m));
  const std::map<std::int64_t, std::uint64_t> offsets = value_offsets(n);
  // List entries outside these 45 numbers keep the values they had in t.
  for (const auto& [number, name] : control_names()) {
    // The name's length and the closing space are part of the key, so " 12 Part1_Param1 " cannot
    // match inside " 13 Part1_Param10 ".
    const std::string key = " " + compat::str_u64(name.size()) + " " + name + " ";
    const std::size_t at = d.find(key);
    if (at == Bytes::npos) throw Bad{"the archive holds " + name + " no times, not once"};
    if (d.find(key, at + 1) != Bytes::npos) throw Bad{"the archive holds " + name + " more times, not once"};
    const std::size_t from = at + key.size();
    std::size_t to = d.find(' ', from);
    if (to == Bytes::npos) {
      // The value is the document's last text: only a closing NUL is not part of it.
      to = d.size();
      if (to > from && d[to - 1] == '\0') --to;
    }
    const std::string_view text = std::string_view(d).substr(from, to - from);
    double value = 0;
    if (!compat::parse_float(text, value) || !std::isfinite(value)) {
      throw Bad{"could not convert string to float: " + compat::repr_bytes(text)};
    }
    // Rounded to single precision, then stored as a big-endian double: 0.1 becomes
    // 0.10000000149011612.
    const float single = static_cast<float>(value);
    if (std::isinf(single)) throw Bad{"OverflowError: float too large to pack with f format"};
    const auto it = offsets.find(number);
    if (it == offsets.end() || it->second + 8 > n.size()) compat::crash("KeyError: " + compat::str_i32(number));
    n.replace(it->second, 8, compat::pack_u64_be(std::bit_cast<std::uint64_t>(static_cast<double>(single))));
  }
  return n;
}

// A malformed c or t throws from the rebuild instead of giving false.
bool state_matches(std::string_view c, std::string_view t) {
  const Bytes b = rebuild_list(c, t);
  // Equal sizes are also what makes indexing b by t's positions valid below.
  if (b.size() != t.size()) return false;
  const std::map<std::int64_t, std::uint64_t> offsets = value_offsets(t);
  // The 8 value bytes of each named control are left out of the comparison, so a differing list
  // value alone does not count as a mismatch.
  std::vector<bool> ignored(t.size(), false);
  for (const auto& [number, name] : control_names()) {
    const auto it = offsets.find(number);
    if (it == offsets.end()) compat::crash("KeyError: " + compat::str_i32(number));
    for (std::uint64_t i = it->second; i < it->second + 8 && i < t.size(); ++i) ignored[i] = true;
  }
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!ignored[i] && b[i] != t[i]) return false;
  }
  return true;
}

}  // namespace korrin::ala
