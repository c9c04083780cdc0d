// Module ptxtree, private: field access in the file's byte order and the tree walks shared by
// the module's sources. Not for other modules.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "session/ptx_ptxtree.h"

namespace korrin::ptxtree_detail {

// ptxtree::scramble applied to the buffer itself (timed as the same stage), so that writing a
// session does not hold a second copy of it.
bool scramble_in_place(Bytes& bytes, std::string& reason);
// Whether stored is what ptxtree::scramble makes of plain (false as well when plain's header
// is not one the layer applies to), compared as it is combined, without a copy.
bool stores_as(std::string_view stored, std::string_view plain);

// One load and at most one byte swap: the parse reads three fields of every candidate header.
inline std::uint16_t get16(const char* p, bool big_endian) {
  std::uint16_t v = 0;
  std::memcpy(&v, p, 2);
  const bool swap = big_endian == (std::endian::native == std::endian::little);
  return swap ? static_cast<std::uint16_t>(v >> 8 | v << 8) : v;
}

inline std::uint32_t get32(const char* p, bool big_endian) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, 4);
  const bool swap = big_endian == (std::endian::native == std::endian::little);
  return swap ? __builtin_bswap32(v) : v;
}

// The low 16 or the 32 bits of v in the order asked, with one store.
inline void put16(char* p, std::uint32_t v, bool big_endian) {
  auto w = static_cast<std::uint16_t>(v & 0xffff);
  if (big_endian == (std::endian::native == std::endian::little))
    w = static_cast<std::uint16_t>(w >> 8 | w << 8);
  std::memcpy(p, &w, 2);
}

inline void put32(char* p, std::uint32_t v, bool big_endian) {
  if (big_endian == (std::endian::native == std::endian::little)) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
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
  // The list being walked is a range held in locals; the stack keeps the rest of each
  // enclosing list.
  struct Frame {
    Node* const* next;
    Node* const* end;
  };
  std::vector<Frame> stack;
  stack.reserve(16);
  Node* const* next = list.data();
  Node* const* end = next + list.size();
  for (;;) {
    if (next == end) {
      if (stack.empty()) return true;
      next = stack.back().next;
      end = stack.back().end;
      stack.pop_back();
      continue;
    }
    const Node* node = *next++;
    if (!visit(*node)) return false;
    if (node->is_block() && !node->parts.empty()) {
      stack.push_back({next, end});
      next = node->parts.data();
      end = next + node->parts.size();
    }
  }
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
