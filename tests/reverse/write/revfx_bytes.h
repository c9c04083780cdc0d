// Test helper for the plug-in states' tests: little- and big-endian words, the word at an
// offset, and REAPER's VST3 pair of a component and a controller.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "write/ptx_revfx_entry.h"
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

}  // namespace korrin::revfxtest
