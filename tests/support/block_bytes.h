// Test support for the reverse converter's decoders: plain session bytes laid out from blocks
// made by hand (the 20-byte header, the blocks, zero padding), and the little-endian forms the
// session's fields take besides those of session_builder.h: 40-bit positions and floats.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin::testing {

inline std::string plain_of(const std::vector<std::string>& blocks, size_t padding = 24) {
  std::string s(20, '\0');
  for (const std::string& b : blocks) s += b;
  return s + std::string(padding, '\0');
}

inline std::string le40(uint64_t v) { return compat::pack_u64_le(v).substr(0, 5); }

inline std::string f32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return compat::pack_u32_le(bits);
}

inline std::string f64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return compat::pack_u64_le(bits);
}

}  // namespace korrin::testing
