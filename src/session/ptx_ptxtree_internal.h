// Module ptxtree, private: field access in the file's byte order and the tree walks shared by
// the module's sources. Not for other modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/ptx_ptxtree.h"

namespace korrin::ptxtree_detail {

// ptxtree::scramble applied to the buffer itself (timed as the same stage), so that writing a
// session does not hold a second copy of it.
bool scramble_in_place(Bytes& bytes, std::string& reason);

inline std::uint16_t get16(const char* p, bool big_endian) {
  auto b0 = static_cast<std::uint8_t>(p[0]);
  auto b1 = static_cast<std::uint8_t>(p[1]);
  return static_cast<std::uint16_t>(big_endian ? (b0 << 8 | b1) : (b1 << 8 | b0));
}

inline std::uint32_t get32(const char* p, bool big_endian) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    auto b = static_cast<std::uint8_t>(p[big_endian ? i : 3 - i]);
    v = v << 8 | b;
  }
  return v;
}

inline void put16(char* p, std::uint32_t v, bool big_endian) {
  for (int i = 0; i < 2; ++i) p[big_endian ? 1 - i : i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

inline void put32(char* p, std::uint32_t v, bool big_endian) {
  for (int i = 0; i < 4; ++i) p[big_endian ? 3 - i : i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

inline bool is_leaf(std::int32_t ctype) {
  for (std::int32_t id : kLeafIds)
    if (ctype == id) return true;
  return false;
}

// Visits every node below the list in write order (a Block before its parts, siblings in part
// order), with an explicit stack so that no nesting depth can exhaust the call stack. The
// visitor returns false to stop the walk; the walk then answers false.
template <typename F>
bool for_each_node(const Parts& list, F&& visit) {
  struct Frame {
    const Parts* parts;
    std::size_t next;
  };
  std::vector<Frame> stack{{&list, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.parts->size()) {
      stack.pop_back();
      continue;
    }
    const Node* node = (*top.parts)[top.next++];
    if (!visit(*node)) return false;
    if (node->is_block() && !node->parts.empty()) stack.push_back({&node->parts, 0});
  }
  return true;
}

// Visits every Block below the list, parents before children, siblings in part order.
template <typename F>
void for_each_block(const Parts& list, F&& visit) {
  for_each_node(list, [&](const Node& node) {
    if (node.is_block()) visit(node);
    return true;
  });
}

// Visits every node below the list in write order with the position at which it is written
// (a Raw advances the position by its length, a Block by its 9 header bytes before its parts).
// The visitor returns false to stop the walk; the walk then answers false.
template <typename F>
bool for_each_placed(const Parts& list, std::uint64_t& position, F&& visit) {
  return for_each_node(list, [&](const Node& node) {
    if (!visit(node, position)) return false;
    position += node.is_block() ? 9 : node.data.size();
    return true;
  });
}

}  // namespace korrin::ptxtree_detail
