/*
 * Plans the insert of a plug-in that is written through a teacher, starting from REAPER's saved
 * state. taught_insert takes the state from the caller or the section, converts it where a known
 * form applies, then checks the wet/dry mix, and last looks for a side-chain key in the converted
 * state. Helpers that cannot use a state throw, except that cut_bank fills in some refusals
 * itself; either way the insert comes back refused and without values. Several conversions and
 * both key rules are switched off by an environment variable set to "0".
 */
#include "plugins/ptx_plugstate_taught.h"

#include "plugins/ptx_plugchain.h"

#include <array>
#include <bit>
#include <cmath>
#include <algorithm>

#include "plugins/ptx_plugid.h"
#include "plugins/ptx_plugstate_key.h"
#include "plugins/ptx_reaperstate.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace tt {

Bytes vst3_form(std::string_view state) {
  if (state.size() != 120 || !state.starts_with(plugstate::kPlainListMagic)) {
    throw Bad{"REAPER's VST2 state is not its 28 parameters"};
  }
  Bytes out = compat::pack_u32_le(113);
  out += compat::pack_u32_le(1);
  out += '\0';
  // Skipping the 8 marker bytes leaves 112, four for each of the 28 values, which are copied
  // unchanged.
  out += state.substr(8);
  out += std::string(8, '\0');
  return out;
}

}  // namespace tt

namespace plugstate {
namespace {

// FabFilter Pro-C 2 as a VST2, by the identity token REAPER writes for it.
constexpr std::string_view kProC2Vst2 = "1178808944<5653544643327066616266696C746572>";
constexpr std::size_t kProC2Values = 46;

// One value of Pro-C 2's plain list: continuous from lo to hi, or stepped with `steps` steps.
struct ProC2Row {
  // When set, lo and hi are not used.
  bool stepped = false;
  double lo = 0;
  double hi = 1;
  // Counts positions, so the highest value is steps - 1: 8 steps give 0 to 7.
  int steps = 0;
};

// Row k describes value k of the list, so the order must not change. A row left out would shift
// those after it, and the array would fill its end with default 0 to 1 rows without an error.
const std::array<ProC2Row, kProC2Values>& proc2_rows() {
  static const std::array<ProC2Row, kProC2Values> rows = [] {
    // These limits are base-2 logarithms, so a normalised 0.5 between them gives about 9.30, the
    // logarithm of 632, their geometric mean.
    const double f20 = static_cast<float>(std::log2(20.0));
    const double f20k = static_cast<float>(std::log2(20000.0));
    const auto c = [](double lo, double hi) { return ProC2Row{false, lo, hi, 0}; };
    const auto s = [](int steps) { return ProC2Row{true, 0, 0, steps}; };
    return std::array<ProC2Row, kProC2Values>{
        s(8),          c(-60, 0),    c(0, 1),       c(0, 72),   c(0, 60),      c(0, 1),   c(0, 1),  s(2),
        c(0, 20),      c(0, 1),      c(-1, 1),      c(-1, 1),   c(-1, 1),      c(-1, 1),  s(2),     s(2),
        s(2),          c(-36, 36),   c(0, 1),       s(4),       s(2),          c(f20, f20k), s(9),  s(2),
        s(2),          c(f20, f20k), c(-30, 30),    c(0, 1),    s(6),          s(2),      c(f20, f20k), s(9),
        s(2),          s(2),         c(0, 2),       c(-1, 1),   c(-1, 1),      c(-1, 1),  c(-1, 1), s(2),
        s(3),          s(2),         s(2),          s(5),       s(2),          s(2)};
  }();
  return rows;
}

float float_at(std::string_view b, std::uint64_t offset) {
  return std::bit_cast<float>(compat::struct_unpack_u32_le(b, offset));
}

Bytes pack_float(float v) { return compat::pack_u32_le(std::bit_cast<std::uint32_t>(v)); }

// REAPER's plain list of Pro-C 2's normalised values as the FabF container of its own values.
Bytes proc2_container(std::string_view state) {
  fabf::refuse_unless(state.starts_with(kPlainListMagic),
                      "its state is not the plain list of values REAPER keeps for this VST2");
  // The least size is 8 + 4 * 46 = 192 bytes; anything after the last value is ignored.
  fabf::refuse_unless(state.size() >= 8 + 4 * kProC2Values,
                      "its state holds fewer than " + compat::str_u64(kProC2Values) + " values");
  // The head takes 20 bytes and is what proc2_keyed later reads: the zero at 8 is its empty name,
  // the count 46 stands at 16 and the values begin at 20.
  Bytes out = "FabF";
  out += compat::pack_u32_le(2);
  out += compat::pack_u32_le(0);
  out += compat::pack_u32_le(0);
  out += compat::pack_u32_le(kProC2Values);
  const auto& rows = proc2_rows();
  for (std::size_t k = 0; k < kProC2Values; ++k) {
    const float raw = float_at(state, 8 + 4 * k);
    double v = raw;
    // NaN needs its own test, since both comparisons are false for it. A value up to a millionth
    // outside the range is accepted and clamped below.
    if (std::isnan(v) || v < -0.000001 || v > 1.000001) {
      throw fabf::Refuse{"a value of its state is not between 0 and 1 (" + compat::repr_float(v) + ")"};
    }
    v = std::min(1.0, std::max(0.0, v));
    const ProC2Row& row = rows[k];
    // A stepped value goes to the nearest position: 0.43 with 8 steps is 3.01 and gives 3. A
    // continuous one is interpolated: 0.25 between -60 and 0 gives -45.
    const float value = row.stepped ? static_cast<float>(std::floor(static_cast<double>(static_cast<float>(v)) *
                                                                         (row.steps - 1) + 0.5))
                                    : static_cast<float>(row.lo + v * (row.hi - row.lo));
    out += pack_float(value);
  }
  return out;
}

// A plug-in whose state can be a whole bank, and the text that cut_bank takes as the start of each
// program.
struct BankRow {
  std::string_view identity;
  std::string_view marker;
};
constexpr BankRow kBanks[] = {{"FuBu1416", "MonoFury_2.3.1"}, {"FuBufy68", "Fury68_1.0.0"}};

// The pointer refers into the section and is null when it has no lines.
const std::vector<std::string>* first_line(const RppSection& section) {
  return section.lines.empty() ? nullptr : &section.lines.front();
}

// The first token of the section's first line, or empty.
std::string first_token(const RppSection& section) {
  const auto* line = first_line(section);
  return line != nullptr && !line->empty() ? line->front() : std::string();
}

bool has_first_token(const RppSection& section) {
  const auto* line = first_line(section);
  return line != nullptr && !line->empty();
}

// REAPER's pin header gives the plug-in two or more inputs and no channel to the second.
bool second_input_unfed(const RppSection& section) {
  if (!has_first_token(section)) return false;
  const std::string token = first_token(section);
  // A byte of 0x80 or above cannot be base64 text, so such a token counts as no pin header.
  for (char c : token) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  Bytes b;
  // The words at 20 and 24 are the second input's channels, both zero when nothing feeds it; 28
  // bytes are needed to reach them. A header that cannot be read gives false.
  std::string message;
  if (!compat::base64_decode_checked(token, false, b, message)) return false;
  return b.size() >= 28 && compat::struct_unpack_u32_le(b, 4) == 0xFEED5EEE &&
         compat::struct_unpack_u32_le(b, 8) >= 2 && compat::struct_unpack_u32_le(b, 20) == 0 &&
         compat::struct_unpack_u32_le(b, 24) == 0;
}

// The current program of a saved bank: the last word of the section's first line. A line that
// does not decode, or decodes to fewer than four bytes, names none and refuses the state.
std::uint32_t current_program(const RppSection& section) {
  Bytes b;
  std::string message;
  const bool decoded = has_first_token(section) && compat::base64_decode_checked(first_token(section), false, b, message);
  fabf::refuse_unless(decoded && b.size() >= 4, "its first state line holds no current program");
  return compat::struct_unpack_u32_le(b, b.size() - 4);
}

// Cuts a bank of 64 programs to the current one; false with the reason when it is not such a bank.
bool cut_bank(const RppSection& section, std::string_view marker, Bytes& state, PlannedInsert& p) {
  // This may throw fabf::Refuse, which taught_insert turns into the refusal.
  const std::uint32_t program = current_program(section);
  std::vector<std::size_t> at;
  for (std::size_t pos = state.find(marker); pos != std::string::npos; pos = state.find(marker, pos + marker.size())) {
    at.push_back(pos);
  }
  if (at.size() != 64 || program >= 64) {
    p.refused = true;
    p.refusal = "its saved bank is not the 64 programs measured (" + compat::str_u64(at.size()) + " found, program " +
                compat::str_u32(program) + " current)";
    return false;
  }
  // A program runs to the next marker and the last one to the state's end: program 5 is at[5] up
  // to at[6]. Bytes before the first marker are dropped.
  const std::size_t end = program == 63 ? state.size() : at[program + 1];
  state = state.substr(at[program], end - at[program]);
  p.notes.push_back("its current program (" + compat::str_u32(program) +
                    " of the bank of 64 REAPER saves) is written, as Pro Tools holds one");
  return true;
}

// Pro-C 2's side-chain switch (its value 16) in the FabF container of its state.
bool proc2_keyed(std::string_view state) {
  const std::size_t u = state.find("FabF");
  if (u == std::string_view::npos || state.size() - u < 12) return false;
  const std::uint64_t name = compat::struct_unpack_u32_le(state, u + 8);
  // The sum is kept in 64 bits, so a huge name length cannot wrap around and pass the bounds
  // check.
  const std::uint64_t after = u + 12 + name;
  if (after > state.size() || state.size() - after < 8) return false;
  const std::uint64_t count = compat::struct_unpack_u32_le(state, after + 4);
  // At least 17 values are needed for value 16 to exist.
  if (compat::struct_unpack_u32_le(state, after) != 0 || count < 17 || count > 199) return false;
  if (state.size() - (after + 8) < 4 * count) return false;
  // In a container from proc2_container this is offset 20 + 64 = 84, and the switch is stored
  // there as 0 or 1.
  return float_at(state, after + 8 + 4 * 16) >= 0.5f;
}

void key_input(const RppSection& section, const std::string& identity, std::string_view state, PlannedInsert& p) {
  // For this identity the plug-in's own switch decides, and the general rule below is not tried
  // even when the switch is off. With FALTRIX_C2KEY at "0" the general rule applies to it as well.
  if (identity == "FabFFC2p" && !sysutil::env_equals("FALTRIX_C2KEY", "0")) {
    if (proc2_keyed(state) && has_first_token(section)) {
      p.key_wanted = true;
      p.key_kind = 2;
      p.key_channel = static_cast<std::int32_t>(key_channel(first_token(section)));
    }
    return;
  }
  if (section.name != "VST" || !has_first_token(section) || sysutil::env_equals("FALTRIX_ANYKEY", "0")) return;
  const std::int64_t c = key_channel(first_token(section));
  // A negative channel plans no key.
  if (c < 0) return;
  p.key_wanted = true;
  p.key_kind = 2;
  p.key_channel = static_cast<std::int32_t>(c);
  p.key_any = true;
}

}  // namespace

PlannedInsert taught_insert(const PlugLibrary& lib, std::int64_t chain_index, const std::string& descriptor,
                            const std::string& identity, const std::optional<Bytes>& given) {
  static const FxEntry kNone;
  const auto found = lib.fx_entries.find(chain_index);
  const FxEntry& facts = found == lib.fx_entries.end() ? kNone : found->second;
  PlannedInsert p;
  p.kind = "TAUGHT";
  p.name = descriptor;
  p.teacher_key = identity;
  p.taught = true;
  // Its envelopes are known from the start: an insert refused below names them as not written.
  p.envelope_count = static_cast<std::int32_t>(facts.envelope_count);
  p.envelope_sections = facts.envelopes;
  // This stands before the try block, so a bad index does not become a refusal of the insert.
  if (chain_index < 0 || static_cast<std::uint64_t>(chain_index) >= lib.project->sections.size()) {
    compat::crash("IndexError: list index out of range");
  }
  const RppSection& section = lib.project->sections[static_cast<std::size_t>(chain_index)];
  try {
    Bytes state;
    if (given) {
      state = *given;
    } else {
      state = reaeq::section_state(section);
      p.second_input_unfed = second_input_unfed(section);
    }
    if (state.empty()) {
      p.empty_state = true;
      // The flag words must be set first, because the refusal text looks for "inactive" among
      // them.
      insert_flag_words(facts, p);
      p.refused = true;
      p.refusal = "the project holds NO settings for it (REAPER saved an empty state";
      if (p.flag_words.count("inactive") != 0) p.refusal += "; it is OFFLINE in REAPER, so it plays nothing there either";
      p.refusal += ")";
      return p;
    }
    // The section's token decides here, not the identity argument; a state with that token that is
    // no plain list is refused.
    if (plugid::identity_token(section) == kProC2Vst2) state = proc2_container(state);
    if (identity == "sftbTTCC" && state.starts_with(kPlainListMagic) && !sysutil::env_equals("FALTRIX_XFMT", "0")) {
      state = tt::vst3_form(state);
      p.notes.push_back(
          "its VST2's settings are written as its VST3's (REAPER saves the two with the same 28 values, measured)");
    }
    for (const BankRow& bank : kBanks) {
      if (identity != bank.identity || !state.starts_with("tffp") || sysutil::env_equals("FALTRIX_FBBANK", "0")) {
        continue;
      }
      // cut_bank has already filled in the refusal, and reaper_state is still empty.
      if (!cut_bank(section, bank.marker, state, p)) return p;
    }
    // Storing the state is the last step of the block, so a throw above leaves the insert without
    // values.
    p.reaper_state = std::move(state);
  } catch (const reaeq::Refuse& r) {
    refuse_unread(p, r.message);
    return p;
  } catch (const fabf::Refuse& r) {
    refuse_unread(p, r.message);
    return p;
  } catch (const tt::Bad& r) {
    refuse_unread(p, r.message);
    return p;
  }
  insert_flag_words(facts, p);
  double wet = 1.0;
  std::string why;
  if (!wet_of(facts, wet, why) || !full_mix(wet)) {
    // The state is already stored by now and has to be cleared, or the refused insert would carry
    // values. A reason from wet_of goes before the general text.
    p.reaper_state.clear();
    p.refused = true;
    p.refusal = !why.empty() ? why
                             : "its wet/dry mix in REAPER is " + facts.wet +
                                   ", which Pro Tools has no control for";
    return p;
  }
  p.envelope_count = static_cast<std::int32_t>(facts.envelope_count);
  p.envelope_sections = facts.envelopes;
  p.value_lists.emplace_back();
  // The key is looked up after the conversion, because proc2_keyed needs the FabF container and
  // finds nothing in a plain list. key_input writes only the key fields, so its view of
  // reaper_state stays valid.
  key_input(section, identity, p.reaper_state, p);
  return p;
}

}  // namespace plugstate
}  // namespace korrin
