// Module ptxtree: the block tree and its parse.
//
// The file has no table of contents: a block is recognised by its 0x5a marker and a header
// that fits the enclosing range, and everything else stays raw bytes, so that writing the
// nodes out in order gives the file back. The scan looks for the marker with memchr and reads
// each header once; every body is scanned once, by the call for its block.
#include "session/ptx_ptxtree.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "session/ptx_ptxtree_internal.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
constexpr const char* kShort = "shorter than the 20-byte header (%lu bytes)";
constexpr const char* kTooLong = "longer than the 2147483647 bytes a session can hold (%lu bytes)";
constexpr const char* kTooDeep = "blocks nest deeper than %lu levels (a block at 0x%lx)";
constexpr const char* kSizeBelow2 = "size<2";
constexpr const char* kOverflow = "overflow";

constexpr std::uint64_t kPointerAt = 27;            // the pointer's 4 bytes, after the size field
constexpr std::uint64_t kLargestFile = 0x7fffffff;  // offsets and the file size are 32-bit signed

using ptxtree_detail::get16;
using ptxtree_detail::get32;
}  // namespace

void Tree::swap(Tree& other) noexcept {
  using std::swap;
  swap(file_size, other.file_size);
  header.swap(other.header);
  swap(big_endian, other.big_endian);
  swap(block_count, other.block_count);
  swap(max_depth, other.max_depth);
  rejected.swap(other.rejected);
  parts.swap(other.parts);
  swap(has_pointer, other.has_pointer);
  swap(pointer, other.pointer);
  swap(has_index, other.has_index);
  index.swap(other.index);
  swap(index_entries, other.index_entries);
  index_problem.swap(other.index_problem);
  skip.swap(other.skip);
  skipped.swap(other.skipped);
  not_block_offsets.swap(other.not_block_offsets);
  nodes.swap(other.nodes);
  index_body.swap(other.index_body);
  swap(too_deep_at_, other.too_deep_at_);
}

void Tree::clear() {
  Tree empty;
  swap(empty);
}

Node* Tree::new_node() { return &nodes.emplace_back(); }

Node* Tree::new_raw(std::int32_t offset, std::string_view bytes) {
  Node* raw = new_node();
  raw->kind = 0;
  raw->offset = offset;
  raw->data.assign(bytes.data(), bytes.size());
  return raw;
}

bool Tree::scan_blocks(std::string_view plain, std::uint64_t start, std::uint64_t end,
                       std::uint64_t depth, Parts& out) {
  if (depth > max_depth) max_depth = depth;
  if (start >= end) return true;
  const char* base = plain.data();
  std::uint64_t search = start;
  std::uint64_t run = start;
  while (search < end) {
    const void* hit = std::memchr(base + search, 0x5a, end - search);
    if (hit == nullptr) break;
    const std::uint64_t p = static_cast<std::uint64_t>(static_cast<const char*>(hit) - base);
    if (p + 9 > end) break;
    const std::uint16_t btype = get16(base + p + 1, big_endian);
    const std::uint32_t size = get32(base + p + 3, big_endian);
    const std::uint16_t ctype = get16(base + p + 7, big_endian);
    search = p + 1;
    if (btype & 0xff00) continue;
    if (!skip.empty() && std::binary_search(skip.begin(), skip.end(), p)) continue;
    // The room left for a size: p + 9 <= end, so this never wraps.
    const std::uint64_t room = end - 7 - p;
    if (size < 2) {
      rejected.push_back({static_cast<std::uint32_t>(p), btype, size, ctype,
                          static_cast<std::uint32_t>(room), kSizeBelow2});
      continue;
    }
    if (room < size) {
      rejected.push_back({static_cast<std::uint32_t>(p), btype, size, ctype,
                          static_cast<std::uint32_t>(room), kOverflow});
      continue;
    }
    if (run < p) out.push_back(new_raw(static_cast<std::int32_t>(run), plain.substr(run, p - run)));
    Node* block = new_node();
    block->kind = 1;
    block->offset = static_cast<std::int32_t>(p);
    block->btype = btype;
    block->size = size;
    block->ctype = ctype;
    ++block_count;
    const std::uint64_t body = p + 9;
    const std::uint64_t stop = p + 7 + size;
    if (ptxtree_detail::is_leaf(ctype)) {
      if (size > 2)
        block->parts.push_back(
            new_raw(static_cast<std::int32_t>(body), plain.substr(body, stop - body)));
    } else {
      // Every walk of a tree may recurse once per level: refuse nesting past the limit
      // rather than let a hostile file exhaust the stack.
      if (depth + 1 > kMaxNesting) {
        too_deep_at_ = static_cast<std::int64_t>(p);
        return false;
      }
      if (!scan_blocks(plain, body, stop, depth + 1, block->parts)) return false;
    }
    out.push_back(block);
    search = stop;
    run = stop;
  }
  if (run < end)
    out.push_back(new_raw(static_cast<std::int32_t>(run), plain.substr(run, end - run)));
  return true;
}

bool Tree::parse_blocks(std::string_view plain, std::string& reason) {
  nodes.clear();
  parts.clear();
  rejected.clear();
  index.clear();
  index_body.clear();
  index_problem.clear();
  not_block_offsets.clear();
  file_size = 0;
  block_count = 0;
  max_depth = 0;
  pointer = 0;
  index_entries = 0;
  has_pointer = false;
  has_index = false;
  too_deep_at_ = -1;
  if (plain.size() < kHeaderSize) {
    reason = compat::format(kShort, plain.size());
    return false;
  }
  if (plain.size() > kLargestFile) {
    reason = compat::format(kTooLong, plain.size());
    return false;
  }
  file_size = static_cast<std::int32_t>(plain.size());
  header.assign(plain.data(), kHeaderSize);
  big_endian = plain[17] != 0;
  if (!scan_blocks(plain, kHeaderSize, plain.size(), 0, parts)) {
    reason = compat::format(kTooDeep, kMaxNesting, too_deep_at_);
    nodes.clear();
    parts.clear();
    rejected.clear();
    file_size = 0;
    block_count = 0;
    max_depth = 0;
    return false;
  }
  Node* first = nullptr;
  Node* last = nullptr;
  std::size_t blocks = 0;
  for (Node* node : parts) {
    if (!node->is_block()) continue;
    if (first == nullptr) first = node;
    last = node;
    ++blocks;
  }
  if (blocks >= 2 && first->offset == static_cast<std::int32_t>(kHeaderSize) && first->size == 4 &&
      get32(plain.data() + kPointerAt, big_endian) == static_cast<std::uint32_t>(last->offset)) {
    has_pointer = true;
    pointer = static_cast<std::uint32_t>(last->offset);
    first->ctype = -1;
  }
  read_index(plain);
  return true;
}

bool Tree::parse(std::string_view plain, std::string& reason) {
  sysutil::TimedStage timed("Tree::parse");
  skip.clear();
  skipped.clear();
  if (!parse_blocks(plain, reason)) return false;
  rescan(plain);
  return true;
}

void Tree::block_list(std::vector<BlockPath>& out) const {
  out.clear();
  struct Frame {
    const Parts* list;
    std::size_t next;
  };
  std::vector<Frame> stack{{&parts, 0}};
  std::vector<Node*> path;  // the blocks whose parts the frames above the first walk
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.list->size()) {
      stack.pop_back();
      if (!path.empty()) path.pop_back();
      continue;
    }
    Node* node = (*top.list)[top.next++];
    if (!node->is_block()) continue;
    out.push_back({node, path.size(), path});
    stack.push_back({&node->parts, 0});
    path.push_back(node);
  }
}

namespace ptxtree {

std::vector<Node*> child_blocks(const Node& node) {
  std::vector<Node*> out;
  for (Node* part : node.parts)
    if (part->is_block()) out.push_back(part);
  return out;
}

}  // namespace ptxtree
}  // namespace korrin
