// Fuzz support shared by the targets: the promise check, the call whose refusals are answers,
// the input as a byte source, and every block of a session tree with one content id.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin::fuzz {

// A broken promise is a finding: the run stops at once.
inline void check(bool promise) {
  if (!promise) std::abort();
}

// Two bytes as a number, the first least significant.
inline std::uint32_t u16_le(const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }

// Runs the call; false when it refused (ex::Refuse or ex::Crash). Any other exception escapes
// and is a finding.
template <typename F>
bool answer(F&& call) {
  try {
    call();
    return true;
  } catch (const ex::Refuse&) {
  } catch (const ex::Crash&) {
  }
  return false;
}

// The input as a byte source, as a file opened by the media host would be.
class BytesSrc final : public Src {
 public:
  explicit BytesSrc(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string read(std::uint64_t offset, std::uint64_t n) override {
    if (offset >= bytes_.size()) return std::string();
    return bytes_.substr(offset, n);
  }
  std::uint64_t size() override { return bytes_.size(); }

 private:
  std::string bytes_;
};

// Every block of the tree with the content id, at any depth.
inline std::vector<Node*> all_with_id(const Tree& tree, std::int32_t ctype) {
  std::vector<BlockPath> blocks;
  tree.block_list(blocks);
  std::vector<Node*> out;
  for (const BlockPath& b : blocks)
    if (b.block->ctype == ctype) out.push_back(b.block);
  return out;
}

}  // namespace korrin::fuzz
