// Test support: the real sessions' plain bytes (the XOR layer removed) for the reverse
// converter's decoders, the short names the tests use for them, and plain sessions built by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korrin::testing {

struct RealSession {
  const char* key;   // RT, TP, FM, GAM, RP
  const char* path;  // relative to the fixtures folder
  int64_t rate;      // the session's rate
  const char* name;  // RegionTest, TestPTX, FoolMe, GAM250, ReipTest
};
// RegionTest, TestPTX, and the modern FoolMe, GAM250 and ReipTest.
const std::vector<RealSession>& real_sessions();

// The plain bytes of a session file (stored bytes with the XOR layer removed); empty when the
// file cannot be read or unscrambled.
std::string plain_bytes(const std::string& stored);
// The same for a fixture by its key.
std::string plain_fixture(const std::string& key);

// Sessions built by hand for the decoders: n zero bytes, a 40-bit little-endian value, and a
// plain little-endian session of the 20-byte header, the blocks and `pad` zero bytes (so that
// even a small one is longer than 64 bytes).
inline std::string zeros(size_t n) { return std::string(n, '\0'); }
std::string le40(uint64_t v);
std::string plain_session(const std::vector<std::string>& blocks, size_t pad = 64);

inline const uint8_t* data_of(const std::string& bytes) {
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

}  // namespace korrin::testing
