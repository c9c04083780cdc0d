// Test support: the byte pieces the tests of the session decoders build tables from (zeros,
// 40- and 64-bit little-endian values, doubles) and a plain session around top-level blocks
// (the 20-byte little-endian header first, zeros after them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korrin::testing {

std::string zeros(size_t n);
std::string le40(uint64_t v);
std::string le64(uint64_t v);
std::string f64le(double v);
// The header, the blocks and `padding` zero bytes.
std::string plain_session(const std::vector<std::string>& blocks, size_t padding = 64);

}  // namespace korrin::testing
