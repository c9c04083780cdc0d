#include "support/plain_sessions.h"

#include "session/ptx_ptxtree.h"
#include "support/support.h"

namespace korrin::testing {

const std::vector<RealSession>& real_sessions() {
  static const std::vector<RealSession> sessions = {
      {"RT", "ptx/RegionTest.ptx"},
      {"TP", "ptx/TestPTX.ptx"},
      {"FM", "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx"},
      {"GAM", "ptx/modern/GAM250/GAM 250 Final Project.ptx"},
      {"RP", "ptx/modern/ReipTest/Reip Test.ptx"},
  };
  return sessions;
}

std::string plain_bytes(const std::string& stored) {
  std::string plain, reason;
  if (!ptxtree::unscramble(stored, plain, reason)) return {};
  return plain;
}

std::string plain_fixture(const std::string& key) {
  for (const RealSession& s : real_sessions())
    if (key == s.key) return plain_bytes(read_file(fixture(s.path)));
  return {};
}

}  // namespace korrin::testing
