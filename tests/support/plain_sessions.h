// Test support: the real sessions' plain bytes (the XOR layer removed) for the reverse
// converter's decoders, and the short names the tests use for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korrin::testing {

struct RealSession {
  const char* key;   // RT, TP, FM, GAM, RP
  const char* path;  // relative to the fixtures folder
};
// RegionTest, TestPTX, and the modern FoolMe, GAM250 and ReipTest.
const std::vector<RealSession>& real_sessions();

// The plain bytes of a session file (stored bytes with the XOR layer removed); empty when the
// file cannot be read or unscrambled.
std::string plain_bytes(const std::string& stored);
// The same for a fixture by its key.
std::string plain_fixture(const std::string& key);

inline const uint8_t* data_of(const std::string& bytes) {
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

}  // namespace korrin::testing
