// Test helper for the plug-in states' tests: little- and big-endian words, the word at an
// offset, REAPER's VST3 pair of a component and a controller, and a row of each build.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "write/ptx_revfx_entry.h"
#include "write/ptx_revfx_state.h"
#include "write/ptx_revfx_states.h"

namespace korrin::revfxtest {

inline std::string le(std::uint32_t v) {
  std::string s;
  revfx::append_u32(s, v);
  return s;
}

inline std::string be(std::uint32_t v) {
  std::string s;
  revfx::append_u32_be(s, v);
  return s;
}

inline std::string f32(float v) { return le(std::bit_cast<std::uint32_t>(v)); }

inline std::uint32_t word_at(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]);
  return v;
}

inline float float_at(const std::string& s, std::size_t at) { return std::bit_cast<float>(word_at(s, at)); }

// u32 LE length of C, u32 LE 1, C, u32 LE length of K, u32 LE 0, K.
inline std::string body(const std::string& c, const std::string& k) {
  return le(static_cast<std::uint32_t>(c.size())) + le(1) + c + le(static_cast<std::uint32_t>(k.size())) + le(0) + k;
}

inline revfx::PluginRow vst3_row() {
  revfx::PluginRow r;
  r.display = "VST3: Plug (Maker)";
  r.ident = "{ABCDEF0191823FAE0000000000000000}";
  return r;
}

inline revfx::PluginRow vst2_row() {
  revfx::PluginRow r;
  r.display = "VST: Plug (Maker)";
  r.ident = "plug.dll<1234>";
  return r;
}

inline revfx::PluginRow clap_row() {
  revfx::PluginRow r;
  r.display = "CLAP: Plug (Maker)";
  r.ident = "com.maker.plug";
  return r;
}

}  // namespace korrin::revfxtest
