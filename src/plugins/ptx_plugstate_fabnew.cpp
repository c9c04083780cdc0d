/*
 * Fits REAPER's data into a teacher's state in two ways. newer_form swaps the document and
 * metadata inside the teacher's frame, so the size may change and rebase_offsets adjusts the
 * length words of the head. preset_list overwrites tagged numbers in a copy of the teacher, so the
 * size stays and no length word needs moving. Its tolerant mode relies on cc_list_count to learn
 * how many entries there are before it writes.
 */
#include "plugins/ptx_plugstate_fabnew.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace korrin {
namespace {

constexpr std::string_view kListTitle = "elckComplete Controls State";
constexpr std::string_view kMarker{"\x01\x01\x01\x01", 4};
constexpr std::string_view kIntTag{"l_\0\0", 4};
constexpr std::string_view kRealTag{"d_\0\0", 4};

Bytes be64(double v) { return compat::pack_u64_be(std::bit_cast<std::uint64_t>(v)); }

// The 32-bit big-endian value of an "l_" entry; the runtime's texts as fabf::Refuse, so that a
// value of the project costs only this insert.
Bytes int_value(double v) {
  // NaN has to be caught before the range test, because each comparison with it is false and it
  // would pass. Rounding also comes first, so 2147483647.4 is accepted as 2147483647 while
  // 2147483647.6 is refused.
  if (std::isnan(v)) throw fabf::Refuse{"ValueError: cannot convert float NaN to integer"};
  if (std::isinf(v)) throw fabf::Refuse{"OverflowError: cannot convert float infinity to integer"};
  const double r = compat::round_half_even(v);
  if (r < -2147483648.0 || r > 2147483647.0) {
    throw fabf::Refuse{"struct.error: 'i' format requires -2147483648 <= number <= 2147483647"};
  }
  return compat::struct_pack_u32_be(static_cast<std::uint32_t>(static_cast<std::int32_t>(r)));
}

// Gives an empty view when fewer than four bytes are left. That equals neither tag, which is what
// ends the list loops at the end of the state.
std::string_view at4(std::string_view s, std::uint64_t j) { return j + 4 <= s.size() ? s.substr(j, 4) : ""; }

}  // namespace

namespace fabf {

Bytes newer_form(std::string_view r, std::string_view t, std::string_view identity) {
  if (identity != "FabFFQ4p" && identity != "FabFFC3p") {
    throw vp::Bad{"not one of FabFilter's newer plug-ins: " + std::string(identity)};
  }
  const std::string product(identity.substr(4));
  const Bytes marker = product + compat::pack_u32_le(3);
  const std::size_t npos = std::string_view::npos;
  const std::size_t t1 = t.find("FFBS");
  const std::size_t t2 = t1 == npos ? npos : t.find(marker, t1);
  const std::size_t t3 = t.rfind("FFEx");
  if (t1 == npos || t2 == npos || t3 == npos) {
    throw vp::Bad{"the teacher's state is not FFBS, " + product + " metadata and FFEx"};
  }
  // A missing part was refused above, so these offsets are real positions. The order must hold
  // because the lengths below are unsigned differences that would wrap otherwise.
  if (!(t1 < t2 && t2 < t3)) throw vp::Bad{"the teacher's state is out of order"};
  const std::size_t r1 = r.find("FFBS");
  const std::size_t r2 = r1 == npos ? npos : r.find("FFpr", r1);
  const std::size_t r3 = r2 == npos ? npos : r.find(marker, r2);
  const std::size_t r4 = r.rfind("FFed");
  if (r1 == npos || r2 == npos || r3 == npos || r4 == npos) {
    throw vp::Bad{"REAPER's state is not FFBS, FFpr, " + product + " metadata and FFed"};
  }
  if (!(r1 < r2 && r2 < r3 && r3 < r4)) throw vp::Bad{"REAPER's state is out of order"};
  const std::string_view head = t.substr(0, t1);
  const std::string_view tail = t.substr(t3);
  const std::string_view doc = r.substr(r1, r2 - r1);
  const std::string_view meta = r.substr(r3, r4 - r3);
  // Two lengths can appear in the head: document plus metadata, and the whole state. With a head
  // of 100, a document of 400, metadata of 50 and a tail of 30 they are 450 and 580. A new
  // document of 440 makes them 490 and 620, so a head word of 446 becomes 486. The tail is copied
  // without such a change.
  const std::vector<std::uint64_t> old_lengths = {(t2 - t1) + (t3 - t2), t.size()};
  const std::vector<std::uint64_t> new_lengths = {doc.size() + meta.size(),
                                                  head.size() + doc.size() + meta.size() + tail.size()};
  Bytes out = plugstate::rebase_offsets(head, old_lengths, new_lengths);
  out.append(doc);
  out.append(meta);
  out.append(tail);
  return out;
}

bool newer_form_proves(std::string_view teacher, std::string_view teacher_reaper, std::string_view second,
                       std::string_view second_reaper, std::string_view identity) {
  try {
    return newer_form(teacher_reaper, teacher, identity) == teacher &&
           newer_form(second_reaper, teacher, identity) == second;
  } catch (const vp::Bad&) {
    return false;
  }
}

Bytes preset_list(std::string_view t, const std::vector<double>& values, bool with_name, std::string_view name,
                  bool tolerate) {
  refuse_unless(t.find(kListTitle) == 28, "the teacher's state is not a Complete Controls State list");
  const std::size_t m = t.find(kMarker, 28);
  refuse_unless(m != std::string_view::npos, "no 01 01 01 01 ahead of the list's entries");
  std::uint64_t j = m + 4;
  // Tags are read from the untouched teacher while values go into this copy. Each write replaces
  // as many bytes as it puts in, so j is valid in both.
  Bytes out(t);
  std::uint64_t used = values.size();
  if (tolerate) used = std::min<std::uint64_t>(used, plugstate::cc_list_count(t));
  for (std::uint64_t i = 0; i < used; ++i) {
    const std::string_view tag = at4(t, j);
    if (tag == kIntTag && j + 8 <= t.size()) {
      out.replace(j + 4, 4, int_value(values[i]));
      j += 8;
    } else if (tag == kRealTag && j + 12 <= t.size()) {
      out.replace(j + 4, 8, be64(values[i]));
      j += 12;
    } else {
      throw Refuse{"the list holds " + compat::str_u64(i) + " entries where REAPER's state holds " +
                   compat::str_u64(values.size()) + " values"};
    }
  }
  // Entries beyond the last value keep the teacher's numbers. They still have to be stepped over,
  // because the name section is looked for at j, right after the list.
  if (tolerate) {
    while (true) {
      const std::string_view tag = at4(t, j);
      if (tag == kIntTag) {
        j += 8;
      } else if (tag == kRealTag) {
        j += 12;
      } else {
        break;
      }
    }
  }
  const std::string_view two = j + 2 <= t.size() ? t.substr(j, 2) : "";
  refuse_unless(two != "l_" && two != "d_", "the list holds more entries than REAPER's state holds values (" +
                                                compat::str_u64(values.size()) + ")");
  if (with_name) {
    const bool section = j + 4 <= t.size() && t.find("FFPrFabFilter Preset Name", j) == j + 20 &&
                         compat::read_u32(t.data() + j, true) == t.size() - j - 4;
    refuse_unless(section, "what follows the list is not the preset name section");
    // Signed, since a short section can make it negative, and then each name is refused. With 200
    // bytes from j to the end the room is 140, so a name may have up to 139 bytes. The field from
    // j + 56 is 144 bytes and is rewritten whole, which leaves nothing of the teacher's name.
    const std::int64_t room = static_cast<std::int64_t>(t.size()) - static_cast<std::int64_t>(j + 20) - 40;
    refuse_unless(static_cast<std::int64_t>(name.size()) < room, "the preset's name is longer than its field");
    out.replace(j + 56, Bytes::npos, Bytes(name) + Bytes(t.size() - (j + 56) - name.size(), '\0'));
  }
  return out;
}

}  // namespace fabf

namespace plugstate {

Bytes rebase_offsets(std::string_view bytes, const std::vector<std::uint64_t>& old_lengths,
                     const std::vector<std::uint64_t>& new_lengths) {
  Bytes out(bytes);
  const std::size_t pairs = std::min(old_lengths.size(), new_lengths.size());
  std::uint64_t k = 0;
  while (k + 4 <= bytes.size()) {
    const std::int64_t le = compat::read_u32(bytes.data() + k, false);
    const std::int64_t be = compat::read_u32(bytes.data() + k, true);
    bool moved = false;
    for (std::size_t i = 0; i < pairs && !moved; ++i) {
      const std::int64_t g = static_cast<std::int64_t>(old_lengths[i]);
      // Near a small length even zero words would match, so such pairs are passed over.
      if (g < 256) continue;
      // Unsigned on purpose of the arithmetic: for a shrink from 500 to 460 the difference wraps,
      // and adding it and cutting to 32 bits still takes 40 off the word.
      const std::uint64_t change = new_lengths[i] - old_lengths[i];
      if (std::llabs(le - g) <= 64) {
        out.replace(k, 4, compat::pack_u32_le(static_cast<std::uint32_t>(static_cast<std::uint64_t>(le) + change)));
        moved = true;
      } else if (std::llabs(be - g) <= 64) {
        out.replace(k, 4,
                    compat::struct_pack_u32_be(static_cast<std::uint32_t>(static_cast<std::uint64_t>(be) + change)));
        moved = true;
      }
    }
    k += moved ? 4 : 1;
  }
  return out;
}

std::uint64_t cc_list_count(std::string_view state) {
  if (state.empty()) return 0;
  std::size_t from = state.find(kListTitle);
  // Without the title the search starts at the last byte, where the four-byte marker cannot fit,
  // so j becomes 3. The empty state was returned above because size() - 1 would wrap.
  if (from == std::string_view::npos) from = state.size() - 1;
  const std::size_t m = state.find(kMarker, from);
  std::uint64_t j = m == std::string_view::npos ? 3 : m + 4;
  std::uint64_t count = 0;
  while (true) {
    const std::string_view tag = at4(state, j);
    if (tag != kIntTag && tag != kRealTag) return count;
    j += tag[0] == 'l' ? 8 : 12;
    ++count;
  }
}

// When b is not past a, nothing is removed and the replacement is inserted at a: "abcdef" with 4,
// 2 and "X" gives "abcdXef", with 2 and 4 it gives "abXef".
Bytes splice(std::string_view bytes, std::uint64_t a, std::uint64_t b, std::string_view replacement) {
  a = std::min<std::uint64_t>(a, bytes.size());
  b = std::min<std::uint64_t>(b, bytes.size());
  Bytes out(bytes.substr(0, a));
  out.append(replacement);
  out.append(bytes.substr(std::max(a, b)));
  return out;
}

}  // namespace plugstate
}  // namespace korrin
