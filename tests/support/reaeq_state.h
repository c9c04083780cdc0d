// Test support (header only, shared with the EQ benchmark and fuzz target): ReaEQ's saved data
// built from its bands, and the <VST section of a ReaEQ that holds it as REAPER writes it.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/ptx_stockplug_eq.h"
#include "project/ptx_mmtext.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_rppsection.h"

namespace korrin::testing {

// Version, band count, the bands (their gains linear), the trailer with the global gain (32
// bytes, or REAPER 5's 28).
inline std::string reaeq_data(const std::vector<stockplug::ReaEqBand>& bands, double global = 1.0,
                              bool reaper5 = false, std::uint32_t version = 33) {
  const auto u32 = [](std::uint32_t v) { return compat::pack_u32_le(v); };
  const auto f64 = [](double v) { return compat::pack_u64_le(std::bit_cast<std::uint64_t>(v)); };
  std::string d = u32(version) + u32(static_cast<std::uint32_t>(bands.size()));
  for (const stockplug::ReaEqBand& b : bands) {
    d += u32(b.type) + u32(b.enabled ? 1 : 0) + f64(b.frequency) + f64(b.gain) + f64(b.width) + std::string(1, '\0');
  }
  return d + std::string(8, '\0') + f64(global) + std::string(reaper5 ? 12 : 16, '\0');
}

// The <VST section of "VST: ReaEQ (Cockos)": REAPER's header (identity, magic, two pins in and
// out, the data size, 8 bytes) on its own line, then the data in lines of 96 bytes, as base64.
inline RppSection reaeq_section(std::string_view data) {
  const auto u32 = [](std::uint32_t v) { return compat::pack_u32_le(v); };
  RppSection vst;
  vst.name = "VST";
  vst.args = {"VST: ReaEQ (Cockos)", "reaeq.dll", "0", "", "1919247729<5653545265657172656165712e646c6c>"};
  const std::string header = u32(0x72656571) + u32(0xfeed5eee) + u32(2) + std::string(16, '\1') + u32(2) +
                             std::string(16, '\2') + u32(static_cast<std::uint32_t>(data.size())) + std::string(8, '\0');
  vst.lines.push_back({mmtext::base64_encode(header)});
  for (std::size_t i = 0; i < data.size(); i += 96) vst.lines.push_back({mmtext::base64_encode(data.substr(i, 96))});
  return vst;
}

// An EQ planned by eq3_insert with both of its plans made, as a writer that could take either
// would see it: the 7-Band plan and, where the EQ has it, the 1-Band alternative. Arithmetic the
// models refuse in either marks the insert not written.
inline PlannedInsert with_both_plans(PlannedInsert insert) {
  PlannedInsert alternative = insert;
  stockplug::eq3_fit(insert, false);
  if (insert.refused || !alternative.eq3) return insert;
  stockplug::eq3_fit(alternative, true);
  if (alternative.refused) return alternative;
  insert.eq3 = alternative.eq3;
  insert.eq3_values = std::move(alternative.eq3_values);
  insert.eq3_notes = std::move(alternative.eq3_notes);
  insert.eq3_fits = std::move(alternative.eq3_fits);
  insert.eq3_alt_far = alternative.eq3_alt_far;
  return insert;
}

}  // namespace korrin::testing
