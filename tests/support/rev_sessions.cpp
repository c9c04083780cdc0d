/*
 * Turns stored sessions into plain bytes and back, so a test can edit the bytes in between and
 * still hand over a loadable file. Failures to unscramble or scramble are thrown with the
 * library's reason.
 */
#include "support/rev_sessions.h"

#include <stdexcept>

#include "session/ptx_ptxtree.h"
#include "support/support.h"

namespace korrin::testing {

const std::vector<RatedSession>& rated_sessions() {
  static const std::vector<RatedSession> list = {
      {"RegionTest", "ptx/RegionTest.ptx", 44100},
      {"TestPTX", "ptx/TestPTX.ptx", 48000},
      {"FoolMe", "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx", 48000},
      {"GAM250", "ptx/modern/GAM250/GAM 250 Final Project.ptx", 44100},
      {"ReipTest", "ptx/modern/ReipTest/Reip Test.ptx", 48000},
  };
  return list;
}

std::string plain_session(const std::filesystem::path& stored) {
  Bytes plain;
  std::string reason;
  if (!ptxtree::unscramble(read_file(stored), plain, reason)) throw std::runtime_error(reason);
  return plain;
}

std::string stored_session(std::string_view plain) {
  Bytes stored;
  std::string reason;
  if (!ptxtree::scramble(plain, stored, reason)) throw std::runtime_error(reason);
  return stored;
}

uint64_t top_level_block(std::string_view plain, uint16_t content_id) {
  uint64_t p = 20;
  // The size field at +3 counts from the content id at +7, so the next block starts 7 + size bytes
  // on. Nine bytes must remain for the id to be readable.
  while (p + 9 <= plain.size() && plain[p] == 'Z') {
    const uint32_t size = compat::read_u32_le(plain.data() + p + 3);
    const uint16_t id = static_cast<uint16_t>(static_cast<uint8_t>(plain[p + 7]) |
                                              static_cast<uint8_t>(plain[p + 8]) << 8);
    if (id == content_id) return p;
    p += 7 + uint64_t{size};
  }
  return std::string::npos;
}

void put_u32(std::string& bytes, uint64_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<uint64_t>(i)] = static_cast<char>(value >> (8 * i) & 0xff);
}

std::string with_byte(std::string bytes, uint64_t at, char value) {
  bytes[at] = value;
  return bytes;
}

std::string with_rate(std::string plain, uint32_t rate) {
  // Offset 11 is the 9 bytes up to the end of the content id plus the block's 2 leading bytes. The
  // plain session must hold a 0x1028 block.
  put_u32(plain, top_level_block(plain, 0x1028) + 11, rate);
  return stored_session(plain);
}

}  // namespace korrin::testing
