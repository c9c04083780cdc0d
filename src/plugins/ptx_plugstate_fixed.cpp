/*
 * Builds Pro Tools states from REAPER states of fixed, strictly checked layouts, with a teacher's
 * state as the template. In the list based converters the teacher is copied and numbers are
 * overwritten in place, so names, order and size stay as they were. The other two keep only the
 * teacher's head, append REAPER's bytes and write new length words. Each converter throws when the
 * input does not fit, before any result is returned.
 */
#include "plugins/ptx_plugstate_fixed.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "plugins/ptx_fabf.h"

namespace korrin {
namespace {

constexpr std::string_view kTitle = "elckComplete Controls State";
constexpr std::string_view kMarker{"\x01\x01\x01\x01", 4};
constexpr std::string_view kPair{"\0\0", 2};
constexpr std::string_view kKinds = "ddlddldldldldldddddlddllllll";

// Position just behind the marker, or 3 when there is none. The fallback is not an error here;
// callers refuse through their entry count and trailing zero tests.
std::uint64_t list_start(std::string_view s) {
  const std::size_t m = s.size() > 28 ? s.find(kMarker, 28) : std::string_view::npos;
  return m == std::string_view::npos ? 3 : m + 4;
}

bool is_zero(std::string_view s) { return s.find_first_not_of('\0') == std::string_view::npos; }

bool titled(std::string_view t) { return t.size() >= 55 && t.substr(28, 27) == kTitle; }

float float_le(std::string_view s, std::uint64_t at) {
  return std::bit_cast<float>(compat::read_u32_le(s.data() + at));
}

Bytes be64(double v) { return compat::pack_u64_be(std::bit_cast<std::uint64_t>(v)); }

// Number of positions of a stepped control. The table starts at control 2, and numbers outside 2
// to 22 have two positions. Slots of "d" controls are filled with 2 but not used by rebuild_state.
std::uint32_t steps_of(std::int32_t number) {
  static constexpr std::array<std::uint32_t, 21> kSteps = {4, 2, 2, 10, 2, 3, 2, 5, 2, 11, 2,
                                                           5, 2, 2, 2,  2, 2, 3, 2, 2, 3};
  return number >= 2 && number <= 22 ? kSteps[static_cast<std::size_t>(number - 2)] : 2;
}

}  // namespace

namespace tt {

std::vector<TtEntry> read_list(std::string_view t) {
  if (!titled(t)) throw Bad{"the state is not a Complete Controls State list"};
  std::uint64_t b = list_start(t);
  std::vector<TtEntry> list;
  while (b + 2 <= t.size() && (t.substr(b, 2) == "d_" || t.substr(b, 2) == "l_")) {
    // The name ends at the first two zero bytes and the value follows them. An entry at 100 named
    // "d_gain" has z at 106, its value at 108 and the next entry at 116.
    const std::size_t z = t.find(kPair, b + 2);
    if (z == std::string_view::npos) throw Bad{"subsection not found"};
    const char kind = t[b];
    list.push_back(TtEntry{static_cast<std::int32_t>(list.size()), kind, z + 2});
    b = z + (kind == 'd' ? 10 : 6);
  }
  // A last value may be cut off, leaving b past the end. This must be refused first, because
  // substr in the next test throws out_of_range for such an offset.
  if (list.size() == kKinds.size() && b > t.size()) throw Bad{"negative count"};
  if (list.size() != kKinds.size() || !is_zero(t.substr(b))) {
    throw Bad{"the list holds " + compat::str_u64(list.size()) + " entries (28 read), or something follows it"};
  }
  for (const TtEntry& e : list) {
    if (e.kind != kKinds[static_cast<std::size_t>(e.number)]) {
      throw Bad{"the list's entries are not the kinds read (d d l d d l d l d l d l d l d d d d d l d d l l l l l l)"};
    }
  }
  return list;
}

Bytes rebuild_state(std::string_view reaper, std::string_view t) {
  Bytes r(reaper);
  if (r.starts_with(plugstate::kPlainListMagic)) r = vst3_form(r);
  if (r.size() != 129 || compat::read_u32_le(r.data()) != 113 || compat::read_u32_le(r.data() + 4) != 1 ||
      r[8] != '\0') {
    throw Bad{"REAPER's state is not 129 bytes beginning 113, 1, 0"};
  }
  const std::vector<TtEntry> list = read_list(t);
  Bytes n(t);
  for (const TtEntry& e : list) {
    // Control 0 is read at 9 and control 27 at 117, so the floats end at 121 and the last 8 of the
    // 129 bytes are not read.
    const double g = float_le(r, 9 + 4 * static_cast<std::uint64_t>(e.number));
    const std::string outside = "control " + compat::str_i32(e.number) + " holds " + compat::repr_float(g) +
                                ", outside 0 to 1";
    if (std::isnan(g) || g < -0.000001) throw Bad{outside};
    double h = std::clamp(g, 0.0, 1.0);
    // Values within a millionth outside the range are clamped. Further above 1, a "d" control is
    // refused but a stepped one takes its last position; further below 0, both are refused.
    if (g > 1.000001) {
      if (e.kind == 'd') throw Bad{outside};
      h = 1.0;
    }
    if (e.kind == 'd') {
      n.replace(e.value_offset, 8, be64(h));
    } else {
      const std::uint32_t s = steps_of(e.number);
      // Cuts 0 to 1 into s equal parts. With 11 steps 0.35 gives 3.85 and so step 3, while 1.0
      // would give 11 and is held at 10, the last step.
      const double step = std::min<double>(s - 1, std::trunc(s * h));
      n.replace(e.value_offset, 4, compat::struct_pack_u32_be(static_cast<std::uint32_t>(step)));
    }
  }
  return n;
}

bool state_matches(std::string_view c, std::string_view t) {
  const Bytes b = rebuild_state(c, t);
  // Control 11 is left out of the comparison: its four value bytes may differ, everything before
  // and after them must be equal. An input of the wrong form throws from rebuild_state instead of
  // giving false.
  const std::uint64_t v = read_list(t)[11].value_offset;
  const std::string_view bv(b);
  return bv.substr(0, v) == t.substr(0, v) &&
         bv.substr(std::min<std::uint64_t>(v + 4, b.size())) == t.substr(std::min<std::uint64_t>(v + 4, t.size()));
}

}  // namespace tt

namespace pb {

Bytes cc_list_state(std::string_view r, std::string_view t) {
  if (r.size() != 96 || compat::read_u32_le(r.data()) != 80 || compat::read_u32_le(r.data() + 4) != 1) {
    throw ValueError{"REAPER's state is not 96 bytes beginning 80, 1"};
  }
  std::array<double, 22> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = float_le(r, 8 + 4 * i);
  if (!titled(t)) throw ValueError{"the teacher's state is not a Complete Controls State list"};
  Bytes n(t);
  std::uint64_t q = list_start(t);
  std::size_t i = 0;
  while (q < t.size() && t.substr(q, 5) == "d_ctl") {
    const std::size_t z = t.find(kPair, q + 2);
    if (z == std::string_view::npos) throw ValueError{"subsection not found"};
    if (i == values.size()) throw ValueError{"the list holds more entries than REAPER's state holds values"};
    // A value that would run past the teacher's end is not written: the list then ends past
    // it, which is refused below.
    if (z + 10 <= t.size()) n.replace(z + 2, 8, be64(values[i]));
    q = z + 10;
    ++i;
  }
  // Only 19 of the 22 floats have an entry to go to. The last three must be zero, or their values
  // would be lost unnoticed.
  const bool counted = i == 19 && values[19] == 0.0 && values[20] == 0.0 && values[21] == 0.0;
  if (counted && q > t.size()) throw ValueError{"negative count"};
  if (!counted || !is_zero(t.substr(q))) {
    throw ValueError{compat::format(
        "the list holds %d entries (19 read), or REAPER's last values are not zero, or something follows the list",
        i)};
  }
  return n;
}

Bytes breaktweaker_state(std::string_view r, std::string_view t, std::vector<std::string>* notes) {
  if (r.size() < 8 || t.size() < 68) throw ValueError{"a state shorter than its head"};
  const std::uint64_t b = compat::read_u32_le(r.data());
  // With a body of 1000 bytes and a name of 5 the state has 1013 bytes, and the word at 1004 must
  // be 5. The size is tested first so that this word can be read.
  const bool framed = r.size() >= b + 8 && r.size() - (b + 4) == std::uint64_t{compat::read_u32_le(r.data() + b + 4)} + 4;
  if (!framed) throw ValueError{"REAPER's state is not a length, a body and a preset name"};
  if (t.substr(16, 12) != "iZtpZBT0ZBT0" || t[32] != '\x17' || t.substr(33, 23) != "Complete Controls State") {
    throw ValueError{"the teacher's state does not begin as BreakTweaker's does"};
  }
  Bytes out(t.substr(0, 64));
  // The result has b + 68 bytes, and both words hold the count after offset 12, once in each byte
  // order: for a body of 1000 that is 1056 of 1068.
  out.replace(4, 4, compat::struct_pack_u32_le(static_cast<std::int64_t>(b + 56)));
  out.replace(8, 4, compat::struct_pack_u32_be(b + 56));
  out.append(r.substr(4, b));
  out.append(4, '\0');
  const std::string_view name = r.substr(b + 8);
  if (notes != nullptr && !name.empty()) {
    notes->push_back("its preset name " + compat::repr_str(plugstate::utf8_repair(name)) +
                     " is not written: BreakTweaker's Pro Tools state holds none");
  }
  return out;
}

Bytes lounge_lizard_state(std::string_view r, std::string_view t) {
  if (r.size() < 16 || t.size() < 64) throw ValueError{"a state shorter than its head"};
  const std::uint64_t c = compat::read_u32_le(r.data());
  if (compat::read_u32_le(r.data() + 4) != 1 || r.size() != c + 16 || !is_zero(r.substr(r.size() - 8))) {
    throw ValueError{"REAPER's state is not a length, 1, the patch's text and eight zero bytes"};
  }
  if (t.substr(16, 24) != "AAS LLZ4AASNVST VST data") {
    throw ValueError{"the teacher's state does not begin as Lounge Lizard's does"};
  }
  Bytes out(t.substr(0, 56));
  // The two words differ here. For c = 1000 the first is 133128, the final size of 133140 less 12,
  // and the second is 1056. Head, zeros and patch take 1072 bytes, and the final append pads with
  // zeros up to the full size, which grows by two bytes for each byte of c.
  out.replace(4, 4, compat::struct_pack_u32_le(static_cast<std::int64_t>(2 * c + 131128)));
  out.replace(8, 4, compat::struct_pack_u32_be(c + 56));
  out.append(8, '\0');
  out.append(r.substr(8));
  out.append(static_cast<std::size_t>(2 * c + 131140 - out.size()), '\0');
  return out;
}

}  // namespace pb
}  // namespace korrin
