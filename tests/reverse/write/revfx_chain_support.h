// Test helper for the FX chain writers: a fresh mapping and writer state (middle-model output on
// when asked), and an insert's AAX record made of its head and chunks as the session stores it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "revfx_capture.h"
#include "write/ptx_revfx_chainctx.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::testing {

class ChainScope {
 public:
  explicit ChainScope(bool model_output = false) {
    revrpp::reset_writer();
    revrpp::writer().model_output = model_output;
    revfx::chain().tables.lists_available = true;
  }
  ~ChainScope() { revrpp::reset_writer(); }
  ChainScope(const ChainScope&) = delete;
  ChainScope& operator=(const ChainScope&) = delete;

  RevCounts& counts() { return revfx::chain_counts(); }
  RevNotes& notes() { return revfx::chain_notes(); }

 private:
  RevfxScope mapping_;  // resets the mapping and the chain context before and after
};

inline void put_be32(std::string& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((v >> s) & 0xFF);
}

struct AaxChunk {
  std::uint32_t version = 1;
  std::string name = "elck";  // 4 bytes
  std::string id;             // up to 32 bytes, zero-padded
  std::string body;
};

// A record: the 17-byte head (the size word at offset 3), the chunks with the record's codes and
// plug-in id, `zeros` zero bytes; `codes` 8 bytes. The first chunk's codes and id are the record's.
inline std::string aax_record(const std::string& codes, std::uint32_t plugin, const std::vector<AaxChunk>& chunks,
                              std::size_t zeros) {
  std::string r("Z\x02\x00", 3);
  r.append(4, '\0');
  r.append("\x00\x38\x10\x01\x00\x00\x00\x58\x02\x00", 10);
  for (const AaxChunk& c : chunks) {
    put_be32(r, static_cast<std::uint32_t>(56 + c.body.size()));
    put_be32(r, c.version);
    r += codes;
    put_be32(r, plugin);
    std::string name = c.name;
    name.resize(4, '\0');
    r += name;
    std::string id = c.id;
    id.resize(32, '\0');
    r += id;
    r += c.body;
  }
  r.append(zeros, '\0');
  const std::uint32_t size = static_cast<std::uint32_t>(r.size() - 7);
  for (int k = 0; k < 4; ++k) r[3 + static_cast<std::size_t>(k)] = static_cast<char>((size >> (8 * k)) & 0xFF);
  return r;
}

}  // namespace korrin::testing
