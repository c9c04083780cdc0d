// Test support for the reverse converter's loading: the real sessions with their rates, and
// variants of them made at test time (plain bytes edited, then scrambled again).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::testing {

// One of the real sessions of the fixtures, its path below the fixtures folder and its rate.
struct RatedSession {
  const char* name;
  const char* relative;
  int64_t rate;
};
const std::vector<RatedSession>& rated_sessions();

// The stored session's plain bytes (its XOR layer taken off).
std::string plain_session(const std::filesystem::path& stored);
// Plain bytes scrambled again with the XOR type and value of their own header.
std::string stored_session(std::string_view plain);
// The offset of the first top-level block with the content id (walking from offset 20), or
// std::string::npos.
uint64_t top_level_block(std::string_view plain, uint16_t content_id);
// Writes a little-endian u32 into the bytes.
void put_u32(std::string& bytes, uint64_t at, uint32_t value);
// The bytes with one byte replaced.
std::string with_byte(std::string bytes, uint64_t at, char value);
// The stored session of the plain bytes with the rate word of its 0x1028 block replaced.
std::string with_rate(std::string plain, uint32_t rate);

}  // namespace korrin::testing
