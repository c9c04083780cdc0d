// Test helper for the stock conversions' tests: entry texts read back the way faltrix reads a
// REAPER project (read_rpp), each entry with its chain lines, its plug-in section, and for ReaEQ
// its bands and output gain, for ReaComp and ReaGate their 21 floats; and the ReaEQ planned by
// faltrix's EQ3 writer, which refuses a state it cannot read.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_stockplug_eq.h"
#include "project/ptx_rpp.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"

namespace korrin::testing {

// One ReaEQ band as REAPER saves it, its gain in dB.
struct SavedBand {
  std::uint32_t type = 0;
  std::uint32_t enabled = 0;
  double frequency = 0, gain_db = 0, width = 0;
};

struct ReadEntry {
  std::string kind;               // "VST" or "JS"
  std::vector<std::string> args;  // the plug-in line's tokens after the kind
  std::vector<TokenLine> body;    // the plug-in section's lines
  std::vector<TokenLine> lines;   // the chain's lines of the entry, BYPASS to WAK

  // The tokens after the first chain line of the keyword, joined by blanks; "-" when none.
  std::string line(const std::string& keyword) const {
    for (const TokenLine& l : lines) {
      if (l.empty() || l[0] != keyword) continue;
      std::string out;
      for (std::size_t i = 1; i < l.size(); ++i) out += (i > 1 ? " " : "") + l[i];
      return out;
    }
    return "-";
  }
  // The saved state after REAPER's header line.
  std::string state() const {
    std::string text;
    for (std::size_t i = 1; i + 1 < body.size(); ++i) text += body[i].at(0);
    return compat::base64_decode(text);
  }
  std::vector<SavedBand> bands() const {
    const std::string s = state();
    std::vector<SavedBand> out;
    if (s.size() < 8 || compat::struct_unpack_u32_le(s, 0) != 33) return out;
    const std::uint32_t n = compat::struct_unpack_u32_le(s, 4);
    for (std::uint32_t i = 0; i < n && 8 + 33 * (i + 1) <= s.size(); ++i) {
      const std::uint64_t at = 8 + 33 * i;
      SavedBand b;
      b.type = compat::struct_unpack_u32_le(s, at);
      b.enabled = compat::struct_unpack_u32_le(s, at + 4);
      b.frequency = std::bit_cast<double>(compat::struct_unpack_u64_le(s, at + 8));
      b.gain_db = 20 * std::log10(std::bit_cast<double>(compat::struct_unpack_u64_le(s, at + 16)));
      b.width = std::bit_cast<double>(compat::struct_unpack_u64_le(s, at + 24));
      out.push_back(b);
    }
    return out;
  }
  double output_db() const {
    const std::string s = state();
    const std::uint64_t at = 8 + 33 * static_cast<std::uint64_t>(compat::struct_unpack_u32_le(s, 4)) + 8;
    return 20 * std::log10(std::bit_cast<double>(compat::struct_unpack_u64_le(s, at)));
  }
  std::array<float, 21> floats() const {
    const std::string s = state();
    std::array<float, 21> f{};
    for (std::size_t i = 0; i < 21 && 12 + 4 * i <= s.size(); ++i) {
      f[i] = std::bit_cast<float>(compat::struct_unpack_u32_le(s, 8 + 4 * i));
    }
    return f;
  }
};

// The project text around entry texts: in a track's FX chain, or the take-FX block in an item.
inline std::string project_around(const std::string& entries, bool take_fx = false) {
  if (take_fx) return "<REAPER_PROJECT 0.1 \"7.0\" 0\n  <TRACK\n    <ITEM\n" + entries + "    >\n  >\n>\n";
  return "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    <FXCHAIN\n" + entries +
         "    >\n  >\n>\n";
}

inline const RppNode* find_node(const RppNode& node, const std::string& name) {
  if (node.name == name) return &node;
  for (const auto& child : node.children) {
    if (const RppNode* found = find_node(*child, name)) return found;
  }
  return nullptr;
}

// The entries of the chain (FXCHAIN, or TAKEFX with `take_fx`) that read_rpp finds.
inline std::vector<ReadEntry> read_entries(const std::string& entries, bool take_fx = false) {
  std::string text = take_fx ? project_around(entries, true) : project_around(entries);
  std::string error;
  const std::unique_ptr<RppNode> root = read_rpp(text, error);
  EXPECT_TRUE(root) << error << "\n" << text;
  std::vector<ReadEntry> out;
  if (!root) return out;
  const RppNode* chain = find_node(*root, take_fx ? "TAKEFX" : "FXCHAIN");
  EXPECT_NE(chain, nullptr) << text;
  if (chain == nullptr) return out;
  for (const TokenLine& l : chain->lines) {
    if (!l.empty() && l[0] == "BYPASS") out.emplace_back();
    if (!out.empty()) out.back().lines.push_back(l);
  }
  EXPECT_EQ(out.size(), chain->children.size()) << text;
  for (std::size_t i = 0; i < out.size() && i < chain->children.size(); ++i) {
    out[i].kind = chain->children[i]->name;
    out[i].args = chain->children[i]->args;
    out[i].body = chain->children[i]->lines;
  }
  return out;
}

// True when a token of the entries' chain lines, plug-in lines or JS parameter lines (not the
// base64 of a VST state) reads "nan" or "inf".
inline bool writes_non_number(const std::vector<ReadEntry>& entries) {
  const auto odd = [](const std::vector<std::string>& tokens) {
    for (const std::string& t : tokens) {
      if (t.find("nan") != std::string::npos || t.find("inf") != std::string::npos) return true;
    }
    return false;
  };
  for (const ReadEntry& e : entries) {
    if (odd(e.args)) return true;
    for (const TokenLine& l : e.lines) {
      if (odd(l)) return true;
    }
    if (e.kind != "JS") continue;
    for (const TokenLine& l : e.body) {
      if (odd(l)) return true;
    }
  }
  return false;
}

// faltrix's EQ3 writer on the first ReaEQ of the entries, as its plug-ins element plans it.
inline PlannedInsert faltrix_eq3(const std::string& entries, double rate = 48000) {
  RppFlat flat;
  std::string error;
  EXPECT_TRUE(mmmidi::parse(project_around(entries), flat, error)) << error;
  std::int64_t chain = -1, vst = -1;
  for (std::size_t i = 0; i < flat.sections.size(); ++i) {
    const RppSection& s = flat.sections[i];
    if (s.name == "FXCHAIN" && chain < 0) chain = static_cast<std::int64_t>(i);
    if (s.name == "VST" && vst < 0 && !s.args.empty() && s.args[0] == "VST: ReaEQ (Cockos)") {
      vst = static_cast<std::int64_t>(i);
    }
  }
  PlugLibrary lib;
  lib.project = std::make_shared<const RppFlat>(flat);
  lib.rate = rate;
  lib.read_chain(chain);
  return stockplug::eq3_insert(lib, vst, "VST: ReaEQ (Cockos)");
}

}  // namespace korrin::testing
