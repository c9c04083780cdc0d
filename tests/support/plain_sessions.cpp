/*
 * Supplies session bytes to decoder tests, either from fixture files with the XOR layer taken off
 * or assembled by hand.
 */
#include "support/plain_sessions.h"

#include "session/ptx_ptxtree.h"
#include "support/support.h"

namespace korrin::testing {

const std::vector<RealSession>& real_sessions() {
  static const std::vector<RealSession> sessions = {
      {"RT", "ptx/RegionTest.ptx", 44100, "RegionTest"},
      {"TP", "ptx/TestPTX.ptx", 48000, "TestPTX"},
      {"FM", "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx", 48000, "FoolMe"},
      {"GAM", "ptx/modern/GAM250/GAM 250 Final Project.ptx", 44100, "GAM250"},
      {"RP", "ptx/modern/ReipTest/Reip Test.ptx", 48000, "ReipTest"},
  };
  return sessions;
}

std::string plain_bytes(const std::string& stored) {
  std::string plain, reason;
  if (!ptxtree::unscramble(stored, plain, reason)) return {};
  return plain;
}

std::string plain_fixture(const std::string& key) {
  // An unknown key gives an empty string, the same result as a failed unscramble, so tests should
  // check for empty.
  for (const RealSession& s : real_sessions())
    if (key == s.key) return plain_bytes(read_file(fixture(s.path)));
  return {};
}

std::string le40(uint64_t v) {
  std::string out;
  // Lowest byte first: 0x0102030405 becomes 05 04 03 02 01. Bits above the fortieth are dropped.
  for (int k = 0; k < 5; ++k) out += static_cast<char>((v >> (8 * k)) & 0xff);
  return out;
}

std::string plain_session(const std::vector<std::string>& blocks, size_t pad) {
  // With the default pad, even a session without blocks has 20 + 64 = 84 bytes.
  std::string out = zeros(20);
  for (const std::string& b : blocks) out += b;
  return out + zeros(pad);
}

}  // namespace korrin::testing
