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

// The crossing checks of one parse read at most this many times the file's bytes (plus a
// floor); past that a candidate is taken as the plain scan takes it, so that a hostile file
// cannot make the parse quadratic.
constexpr std::uint64_t kCrossBudgetTimes = 4;
constexpr std::uint64_t kCrossBudgetFloor = 1 << 16;

enum class Crossing { none, found, out_of_budget };

// A plain scan of the one level [from, stop) (no look into the blocks it steps over): every
// candidate whose header is a block's (type below 256, size 2 or more) and whose block ends
// within stop is stepped over, as the scan steps over a block; a candidate whose block would
// run past stop (or whose header does) but end within limit crosses stop, and is given to
// visit(q, f, stepped) with its start, its end and whether a block was stepped over before it.
// visit returns true to stop the walk (found). The bytes read are taken from the budget; none
// left: out_of_budget.
template <typename Visit>
Crossing crossings(std::string_view plain, bool big_endian, const std::vector<std::uint32_t>& skip,
                   std::uint64_t from, std::uint64_t stop, std::uint64_t limit,
                   std::uint64_t& budget, Visit&& visit) {
  const char* base = plain.data();
  std::uint64_t pos = from;
  bool stepped = false;
  while (pos < stop) {
    const void* hit = std::memchr(base + pos, 0x5a, stop - pos);
    if (hit == nullptr) {
      budget -= std::min(budget, stop - pos);
      break;
    }
    const std::uint64_t q = static_cast<std::uint64_t>(static_cast<const char*>(hit) - base);
    const std::uint64_t read = q - pos + 9;
    if (budget < read) return Crossing::out_of_budget;
    budget -= read;
    if (q + 9 > limit) break;
    pos = q + 1;
    if (get16(base + q + 1, big_endian) & 0xff00) continue;
    if (!skip.empty() && std::binary_search(skip.begin(), skip.end(), q)) continue;
    const std::uint32_t size = get32(base + q + 3, big_endian);
    if (size < 2) continue;
    const std::uint64_t f = q + 7 + size;
    if (q + 9 <= stop && f <= stop) {
      pos = f;
      stepped = true;
      continue;
    }
    if (f <= limit && visit(q, f, stepped)) return Crossing::found;
  }
  return Crossing::none;
}

// Spare chunk storage of a thread's freed stores, by size class, for its next store of the
// same kind, within a bound of bytes; once the thread's spare lists are gone (at its exit) a
// store frees its chunks as they come. Kind 0 keeps node chunks, kind 1 part pool chunks.
template <int Kind, std::size_t Classes, std::size_t Bound>
class SpareChunks {
 public:
  SpareChunks(const SpareChunks&) = delete;
  SpareChunks& operator=(const SpareChunks&) = delete;
  // A chunk and, for node chunks, how many of its first slots still hold a node of the store
  // that gave it back: those are destroyed as the next store makes a node in their slot (the
  // slot is written then anyway), or when the chunk is freed, so that freeing a tree does not
  // walk every node of it a last time. Part pool chunks hold pointers only: live is 0.
  struct Kept {
    void* memory = nullptr;
    std::size_t live = 0;
  };
  // A kept chunk of the class (of that many bytes), or none (memory null).
  static Kept take(std::size_t k, std::size_t bytes) {
    SpareChunks* spare = lists();
    if (spare == nullptr || k >= Classes || spare->free_[k].empty()) return {};
    const Kept kept = spare->free_[k].back();
    spare->free_[k].pop_back();
    spare->bytes_ -= bytes;
    return kept;
  }
  // Keeps the chunk for the next store, or frees it when past the bound.
  static void give(std::size_t k, void* memory, std::size_t bytes, std::size_t live = 0) {
    SpareChunks* spare = lists();
    if (spare != nullptr && k < Classes && spare->bytes_ + bytes <= Bound) {
      try {
        spare->free_[k].push_back({memory, live});
        spare->bytes_ += bytes;
        return;
      } catch (...) {
        // No room to note it: the chunk goes back to the allocator.
      }
    }
    drop({memory, live});
  }

 private:
  SpareChunks() = default;
  ~SpareChunks() {
    gone_ = true;
    for (auto& list : free_)
      for (const Kept& kept : list) drop(kept);
  }
  static void drop(const Kept& kept) {
    if constexpr (Kind == 0) {
      Node* nodes = static_cast<Node*>(kept.memory);
      for (std::size_t j = kept.live; j-- > 0;) nodes[j].~Node();
    }
    ::operator delete(kept.memory);
  }
  static SpareChunks* lists() {
    if (gone_) return nullptr;
    thread_local SpareChunks spare;
    return &spare;
  }
  static thread_local bool gone_;
  std::vector<Kept> free_[Classes];
  std::size_t bytes_ = 0;
};
template <int Kind, std::size_t Classes, std::size_t Bound>
thread_local bool SpareChunks<Kind, Classes, Bound>::gone_ = false;

// Node chunks of 64 << k nodes, k below 7 (64 to 4096 nodes).
using SpareNodeChunks = SpareChunks<0, 7, std::size_t{32} << 20>;
// The scan's working lists (the blocks made, the parts collected at each depth), kept with
// their capacity from one parse of the thread to the next: a parse of a large session grew
// them afresh each time, and each large allocation on the way made the allocator merge its
// small free blocks.
thread_local bool scan_lists_gone = false;
struct ScanLists {
  std::vector<std::pair<std::uint32_t, Node*>> scanned;
  std::deque<std::vector<Node*>> scratch;
  ScanLists() = default;
  ScanLists(const ScanLists&) = delete;
  ScanLists& operator=(const ScanLists&) = delete;
  ~ScanLists() { scan_lists_gone = true; }
};
ScanLists* spare_scan_lists() {
  if (scan_lists_gone) return nullptr;
  thread_local ScanLists lists;
  return &lists;
}

std::size_t chunk_size_class(std::size_t nodes) {
  std::size_t k = 0;
  while ((std::size_t{64} << k) < nodes) ++k;
  return k;
}
}  // namespace

void NodeStore::grow() {
  const std::size_t capacity =
      capacity_ == 0 ? kFirstChunk : std::min(capacity_ * 2, kLargestChunk);
  chunks_.push_back(nullptr);
  const SpareNodeChunks::Kept kept =
      SpareNodeChunks::take(chunk_size_class(capacity), capacity * sizeof(Node));
  void* memory = kept.memory;
  live_ = kept.live;
  if (memory == nullptr) {
    try {
      memory = ::operator new(capacity * sizeof(Node));
    } catch (...) {
      chunks_.pop_back();
      throw;
    }
  }
  chunks_.back() = static_cast<Node*>(memory);
  capacity_ = capacity;
  used_ = 0;
}

void NodeStore::clear() {
  std::size_t capacity = kFirstChunk;
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    Node* nodes = chunks_[i];
    // Every slot of a full chunk holds a node; the last one's past used_ may still hold nodes
    // of the store it came from.
    const std::size_t live = i + 1 == chunks_.size() ? std::max(used_, live_) : capacity;
    SpareNodeChunks::give(chunk_size_class(capacity), nodes, capacity * sizeof(Node), live);
    capacity = std::min(capacity * 2, kLargestChunk);
  }
  chunks_.clear();
  count_ = used_ = capacity_ = live_ = 0;
}

namespace {
// Part pool chunks of 256 << k pointers, k below 8 (256 to 32768 pointers); a list longer than
// the largest has a chunk of its own, which is not kept.
constexpr std::size_t kPoolFirst = 256;
constexpr std::size_t kPoolLargest = 32768;
constexpr std::size_t kPoolSizes = 8;
using SparePoolChunks = SpareChunks<1, kPoolSizes, std::size_t{8} << 20>;
// The size class of a growing chunk; kPoolSizes for a list's own chunk.
std::size_t pool_class(std::size_t capacity) {
  for (std::size_t k = 0; k < kPoolSizes; ++k)
    if ((kPoolFirst << k) == capacity) return k;
  return kPoolSizes;
}
}  // namespace

Node* const* PartPool::store(Node* const* first, std::size_t n) {
  if (n == 0) return nullptr;
  Node** at = nullptr;
  if (n > kPoolLargest) {
    // A list of its own, before the growing chunk so that the last chunk stays the one filled.
    Node** memory = static_cast<Node**>(::operator new(n * sizeof(Node*)));
    const Chunk own{memory, n};
    try {
      chunks_.insert(chunks_.empty() ? chunks_.end() : chunks_.end() - 1, own);
    } catch (...) {
      ::operator delete(memory);
      throw;
    }
    at = memory;
  } else {
    if (chunks_.empty() || capacity_ - used_ < n) {
      std::size_t capacity = capacity_ == 0 ? kPoolFirst : std::min(capacity_ * 2, kPoolLargest);
      while (capacity < n) capacity *= 2;
      auto* memory = static_cast<Node**>(
          SparePoolChunks::take(pool_class(capacity), capacity * sizeof(Node*)).memory);
      if (memory == nullptr) memory = static_cast<Node**>(::operator new(capacity * sizeof(Node*)));
      try {
        chunks_.push_back({memory, capacity});
      } catch (...) {
        ::operator delete(memory);
        throw;
      }
      capacity_ = capacity;
      used_ = 0;
    }
    at = chunks_.back().memory + used_;
    used_ += n;
  }
  std::copy(first, first + n, at);
  return at;
}

void PartPool::clear() {
  for (const Chunk& chunk : chunks_)
    SparePoolChunks::give(pool_class(chunk.capacity), chunk.memory, chunk.capacity * sizeof(Node*));
  chunks_.clear();
  used_ = capacity_ = 0;
}

bool Tree::cuts_a_block(std::string_view plain, std::uint64_t p, std::uint64_t stop,
                        std::uint64_t end) {
  // Blocks nest or follow each other, never cross. A candidate C that begins inside this one
  // and would end past it, within the enclosing range, crosses it: one of the two is no block.
  // This candidate is taken as raw bytes that read as a header (a count, number or place whose
  // low byte is 0x5a, before a block or before bytes that make a size that fits) when it
  // swallowed whole blocks before C and nothing crosses C in turn: C is then the block it cut.
  // A C met before any block (a number in the block's own data that reads as a header running
  // past its end) or one that is crossed in turn leaves this candidate a block.
  const Crossing cut = crossings(
      plain, big_endian, skip, p + 9, stop, end, cross_budget_,
      [&](std::uint64_t q, std::uint64_t f, bool stepped) {
        return stepped &&
               crossings(plain, big_endian, skip, q + 9, f, end, cross_budget_,
                         [](std::uint64_t, std::uint64_t, bool) { return true; }) ==
                   Crossing::none;
      });
  return cut == Crossing::found;
}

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
  source.swap(other.source);
  part_pool.swap(other.part_pool);
  swap(too_deep_at_, other.too_deep_at_);
  swap(cross_budget_, other.cross_budget_);
}

void Tree::clear() {
  Tree empty;
  swap(empty);
}

Node* Tree::new_node() { return &nodes.emplace_back(); }

Node* Tree::new_view(std::int32_t offset, std::string_view bytes) {
  Node* raw = new_node();
  raw->kind = 0;
  raw->offset = offset;
  raw->data.set_view(bytes);
  return raw;
}

Node* Tree::new_raw(std::int32_t offset, std::string_view bytes) {
  Node* raw = new_node();
  raw->kind = 0;
  raw->offset = offset;
  raw->data.assign(bytes.data(), bytes.size());
  return raw;
}

bool Tree::scan_blocks(std::string_view plain, std::uint64_t start, std::uint64_t end,
                       std::uint64_t depth, std::vector<Node*>& out) {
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
    // A candidate that cuts through a block nothing cuts is no block: its 'Z' stays raw.
    if (!ptxtree_detail::is_leaf(ctype) && cuts_a_block(plain, p, p + 7 + size, end)) continue;
    if (run < p) out.push_back(new_view(static_cast<std::int32_t>(run), plain.substr(run, p - run)));
    Node* block = new_node();
    block->kind = 1;
    block->offset = static_cast<std::int32_t>(p);
    block->btype = btype;
    block->size = size;
    block->ctype = ctype;
    scanned_.emplace_back(static_cast<std::uint32_t>(p), block);
    ++block_count;
    const std::uint64_t body = p + 9;
    const std::uint64_t stop = p + 7 + size;
    if (ptxtree_detail::is_leaf(ctype)) {
      if (size > 2) {
        Node* const raw =
            new_view(static_cast<std::int32_t>(body), plain.substr(body, stop - body));
        block->parts.set_view(part_pool.store(&raw, 1), 1);
      }
    } else {
      // Every walk of a tree may recurse once per level: refuse nesting past the limit
      // rather than let a hostile file exhaust the stack.
      if (depth + 1 > kMaxNesting) {
        too_deep_at_ = static_cast<std::int64_t>(p);
        return false;
      }
      if (scan_scratch_.size() <= depth) scan_scratch_.resize(depth + 1);
      std::vector<Node*>& found = scan_scratch_[depth];
      found.clear();
      if (!scan_blocks(plain, body, stop, depth + 1, found)) return false;
      block->parts.set_view(part_pool.store(found.data(), found.size()), found.size());
    }
    out.push_back(block);
    search = stop;
    run = stop;
  }
  if (run < end)
    out.push_back(new_view(static_cast<std::int32_t>(run), plain.substr(run, end - run)));
  return true;
}

bool Tree::parse_blocks(std::string_view plain, std::string& reason) {
  // The scan's lists are the thread's kept ones for the length of this call.
  struct Borrowed {
    Tree& tree;
    ScanLists* lists;
    explicit Borrowed(Tree& t) : tree(t), lists(spare_scan_lists()) {
      if (lists == nullptr) return;
      tree.scanned_.swap(lists->scanned);
      tree.scan_scratch_.swap(lists->scratch);
    }
    ~Borrowed() {
      if (lists == nullptr) return;
      tree.scanned_.clear();
      tree.scanned_.swap(lists->scanned);
      tree.scan_scratch_.swap(lists->scratch);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
  } borrowed(*this);
  nodes.clear();
  part_pool.clear();
  // The runs the scan makes are views into the tree's own copy of the bytes (the copy made
  // once per parse: the repeated scans of the index pass the copy back in).
  if (source == nullptr || plain.data() != source->data() || plain.size() != source->size()) {
    auto copy = std::make_unique<const Bytes>(plain);
    source = std::move(copy);
    plain = *source;
  }
  scanned_.clear();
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
  cross_budget_ = kCrossBudgetTimes * plain.size() + kCrossBudgetFloor;
  std::vector<Node*> top;
  if (!scan_blocks(plain, kHeaderSize, plain.size(), 0, top)) {
    reason = compat::format(kTooDeep, kMaxNesting, too_deep_at_);
    nodes.clear();
    part_pool.clear();
    scanned_.clear();
    parts.clear();
    rejected.clear();
    file_size = 0;
    block_count = 0;
    max_depth = 0;
    return false;
  }
  parts.set_view(part_pool.store(top.data(), top.size()), top.size());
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
  rescan(*source);
  return true;
}

void Tree::block_list(std::vector<BlockPath>& out) const {
  out.clear();
  std::vector<Node*> path;  // the blocks enclosing the one visited, outermost first
  visit_parts(parts, [&](Node& node, std::size_t depth) {
    if (!node.is_block()) return false;
    path.resize(depth);
    out.push_back({&node, depth, path});
    path.push_back(&node);
    return true;
  });
}

std::vector<Node*> Tree::blocks_with_id_anywhere(std::int32_t ctype) const {
  std::vector<Node*> out;
  visit_parts(parts, [&](Node& node, std::size_t) {
    if (!node.is_block()) return false;
    if (node.ctype == ctype) out.push_back(&node);
    return true;
  });
  return out;
}

namespace {
void blocks_along_from(const Parts& list, std::span<const std::int32_t> chain,
                       std::vector<Node*>& out) {
  for (Node* node : list) {
    if (!node->is_block() || node->ctype != chain.front()) continue;
    if (chain.size() == 1)
      out.push_back(node);
    else
      blocks_along_from(node->parts, chain.subspan(1), out);
  }
}
}  // namespace

std::vector<Node*> Tree::blocks_along(std::span<const std::int32_t> chain) const {
  std::vector<Node*> out;
  if (!chain.empty()) blocks_along_from(parts, chain, out);
  return out;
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
