// Module ptxtree: the Pro Tools session file as a block tree.
//
// Every editing step turns the session's stored bytes (IN) into plain bytes by taking off the
// XOR layer, parses them into a Tree of Block and Raw nodes that writes back to the same
// bytes, binds the offset index held in the last top-level block to the blocks it names,
// proves the round trip through the index model, edits, writes and scrambles OUT, reads OUT
// back, and hands the read-back tree to the next step. The low-level operations (parse,
// index, serialize, scramble, coverage, model, install) answer false with a reason and never
// throw; the edit frame's doors raise those reasons with the prefix of their variant.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

// Content ids whose bodies the scan never looks into.
inline constexpr std::int32_t kLeafIds[] = {0x1038, 0x103a, 0x2000};
// The content id of the block holding the offset index.
inline constexpr std::int32_t kIndexContentId = 0x0002;
// The 20 header bytes before the first block.
inline constexpr std::size_t kHeaderSize = 20;
// Blocks nested deeper than this are refused by the parse: every walk of a tree may recurse
// once per level, and a hostile file can nest one level every 9 bytes.
inline constexpr std::uint64_t kMaxNesting = 256;

// A Raw's bytes. A run the parse makes is a view into the plain bytes its tree keeps, so that a
// parse copies no run and makes no allocation for one; the first change to it, or any use of it
// that needs a string (a reference to Bytes, a non-const access), gives it its own copy, which
// it keeps from then on. It reads, compares and converts as the Bytes it stands for: const
// access never copies. Copies and moves are always its own bytes, so a run never points into
// another tree's bytes. A view is a pointer and a length; its own bytes are a string held
// apart, so that the node stays small.
class RunBytes {
 public:
  using size_type = std::size_t;
  static constexpr size_type npos = Bytes::npos;

  RunBytes() noexcept = default;
  RunBytes(const RunBytes& other) { copy_from(other.view()); }
  RunBytes(RunBytes&& other) {
    if (other.own_ != nullptr)
      own_ = std::move(other.own_);
    else
      copy_from(other.view());
  }
  RunBytes(const Bytes& bytes) { copy_from(bytes); }  // NOLINT: stands for Bytes
  RunBytes(Bytes&& bytes) : own_(std::make_unique<Bytes>(std::move(bytes))) {}  // NOLINT
  RunBytes(std::string_view bytes) { copy_from(bytes); }  // NOLINT
  RunBytes(const char* text) { copy_from(text); }  // NOLINT
  RunBytes& operator=(const RunBytes& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  RunBytes& operator=(RunBytes&& other) {
    if (this == &other) return *this;
    if (other.own_ != nullptr) {
      own_ = std::move(other.own_);
      ptr_ = nullptr;
      len_ = 0;
      return *this;
    }
    return assign(other.view());
  }
  RunBytes& operator=(const Bytes& bytes) { return assign(std::string_view(bytes)); }
  RunBytes& operator=(Bytes&& bytes) {
    if (own_ != nullptr)
      *own_ = std::move(bytes);
    else
      own_ = std::make_unique<Bytes>(std::move(bytes));
    return *this;
  }
  RunBytes& operator=(std::string_view bytes) { return assign(bytes); }
  RunBytes& operator=(const char* text) { return assign(std::string_view(text)); }

  // The parse's run: a view into bytes the tree keeps for as long as the node lives.
  void set_view(std::string_view bytes) noexcept {
    own_.reset();
    ptr_ = bytes.data();
    len_ = bytes.size();
  }
  // True while the run has no bytes of its own (a parsed run not yet changed, or none at all).
  bool is_view() const noexcept { return own_ == nullptr; }

  // Reads.
  std::string_view view() const noexcept {
    return own_ != nullptr ? std::string_view(*own_) : std::string_view(ptr_, len_);
  }
  operator std::string_view() const noexcept { return view(); }  // NOLINT
  // The run as a string (its own copy made first if it had none).
  operator const Bytes&() const { return str(); }  // NOLINT
  operator Bytes&() { return mut(); }                // NOLINT
  const Bytes& str() const {
    own();
    return *own_;
  }
  Bytes& mut() {
    own();
    return *own_;
  }
  size_type size() const noexcept { return own_ != nullptr ? own_->size() : len_; }
  size_type length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  const char* data() const noexcept { return own_ != nullptr ? own_->data() : ptr_; }
  char* data() { return mut().data(); }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  const char* cbegin() const noexcept { return begin(); }
  const char* cend() const noexcept { return end(); }
  Bytes::iterator begin() { return mut().begin(); }
  Bytes::iterator end() { return mut().end(); }
  char operator[](size_type i) const noexcept { return data()[i]; }
  char& operator[](size_type i) { return mut()[i]; }
  char at(size_type i) const { return view().at(i); }
  char front() const noexcept { return data()[0]; }
  char back() const noexcept { return data()[size() - 1]; }
  char& front() { return mut().front(); }
  char& back() { return mut().back(); }
  Bytes substr(size_type pos = 0, size_type n = npos) const { return Bytes(view().substr(pos, n)); }
  // The overloads std::string has, with its readings (a bare const char* read to its NUL, a
  // counted one to its count).
  int compare(std::string_view other) const noexcept { return view().compare(other); }
  int compare(size_type pos, size_type n, std::string_view other) const {
    return view().compare(pos, n, other);
  }
  int compare(size_type pos, size_type n, std::string_view other, size_type pos2,
              size_type n2 = npos) const {
    return view().compare(pos, n, other, pos2, n2);
  }
  int compare(size_type pos, size_type n, const char* other) const {
    return view().compare(pos, n, other);
  }
  int compare(size_type pos, size_type n, const char* other, size_type n2) const {
    return view().compare(pos, n, other, n2);
  }
  size_type find(std::string_view s, size_type pos = 0) const noexcept { return view().find(s, pos); }
  size_type find(char c, size_type pos = 0) const noexcept { return view().find(c, pos); }
  size_type find(const char* s, size_type pos, size_type n) const { return view().find(s, pos, n); }
  size_type rfind(std::string_view s, size_type pos = npos) const noexcept {
    return view().rfind(s, pos);
  }
  size_type rfind(char c, size_type pos = npos) const noexcept { return view().rfind(c, pos); }
  size_type find_first_not_of(char c, size_type pos = 0) const noexcept {
    return view().find_first_not_of(c, pos);
  }
  size_type find_first_not_of(std::string_view s, size_type pos = 0) const noexcept {
    return view().find_first_not_of(s, pos);
  }
  size_type find_first_of(std::string_view s, size_type pos = 0) const noexcept {
    return view().find_first_of(s, pos);
  }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }

  // Changes: the run's own bytes first.
  RunBytes& assign(std::string_view bytes) {
    if (own_ != nullptr)
      own_->assign(bytes.data(), bytes.size());
    else
      copy_from(bytes);
    return *this;
  }
  RunBytes& assign(const char* bytes, size_type n) { return assign(std::string_view(bytes, n)); }
  RunBytes& assign(size_type n, char c) {
    mut().assign(n, c);
    return *this;
  }
  template <typename... A>
  RunBytes& replace(A&&... a) {
    mut().replace(std::forward<A>(a)...);
    return *this;
  }
  template <typename... A>
  RunBytes& append(A&&... a) {
    mut().append(std::forward<A>(a)...);
    return *this;
  }
  template <typename... A>
  RunBytes& insert(A&&... a) {
    mut().insert(std::forward<A>(a)...);
    return *this;
  }
  template <typename... A>
  RunBytes& erase(A&&... a) {
    mut().erase(std::forward<A>(a)...);
    return *this;
  }
  RunBytes& operator+=(std::string_view more) {
    mut().append(more);
    return *this;
  }
  RunBytes& operator+=(char c) {
    mut().push_back(c);
    return *this;
  }
  void push_back(char c) { mut().push_back(c); }
  void pop_back() { mut().pop_back(); }
  void resize(size_type n, char c = '\0') { mut().resize(n, c); }
  void clear() noexcept {
    if (own_ != nullptr) own_->clear();
    ptr_ = nullptr;
    len_ = 0;
  }
  void swap(RunBytes& other) {
    own();
    other.own();
    own_.swap(other.own_);
  }

  friend bool operator==(const RunBytes& a, const RunBytes& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const RunBytes& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const RunBytes& a, const Bytes& b) noexcept { return a.view() == b; }
  friend bool operator==(const RunBytes& a, const char* b) noexcept { return a.view() == b; }
  friend auto operator<=>(const RunBytes& a, const RunBytes& b) noexcept { return a.view() <=> b.view(); }
  friend auto operator<=>(const RunBytes& a, std::string_view b) noexcept { return a.view() <=> b; }
  friend Bytes operator+(const RunBytes& a, std::string_view b) { return Bytes(a.view()).append(b); }
  friend Bytes operator+(std::string_view a, const RunBytes& b) { return Bytes(a).append(b.view()); }
  friend Bytes operator+(const RunBytes& a, const RunBytes& b) { return Bytes(a.view()).append(b.view()); }
  friend Bytes operator+(const RunBytes& a, const Bytes& b) { return Bytes(a.view()).append(b); }
  friend Bytes operator+(const Bytes& a, const RunBytes& b) { return Bytes(a).append(b.view()); }
  friend Bytes operator+(Bytes&& a, const RunBytes& b) { return std::move(a.append(b.view())); }
  friend Bytes operator+(const RunBytes& a, char b) { return Bytes(a.view()) + b; }

 private:
  // Its own bytes, copied; nothing for none.
  void copy_from(std::string_view bytes) {
    if (bytes.empty() && own_ == nullptr) {
      ptr_ = nullptr;
      len_ = 0;
      return;
    }
    auto made = std::make_unique<Bytes>(bytes);
    own_ = std::move(made);
    ptr_ = nullptr;
    len_ = 0;
  }
  // Makes the run's own copy of a view (a const use may ask for it: the copy stands for the
  // same bytes).
  void own() const {
    if (own_ != nullptr) return;
    own_ = std::make_unique<Bytes>(ptr_, len_);
    ptr_ = nullptr;
    len_ = 0;
  }
  mutable const char* ptr_ = nullptr;  // the view, while own_ is null
  mutable std::size_t len_ = 0;
  mutable std::unique_ptr<Bytes> own_;
};

struct Node;

// A Block's parts. The parse lays every block's list out in one pool its tree keeps, and a
// list is a view into it (a pointer and a count), so that a parse makes no allocation per
// block and a tree's lists lie in the order the tree is read and written. The first change to
// a list, or any use of it as a vector (a reference to std::vector<Node*>), gives it its own
// vector, kept from then on. Reads never copy: iterators and indexing give the pointers as
// const elements, so that a walk of a non-const tree stays on the view (writes go through
// mut() or the changing members). Copies and moves are always its own vector, so a list never
// points into another tree's pool; swap exchanges two lists as they are (Tree::swap swaps the
// pools with them).
class PartList {
 public:
  using value_type = Node*;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using const_iterator = Node* const*;
  using iterator = const_iterator;
  using const_reference = Node* const&;
  using reference = const_reference;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using reverse_iterator = const_reverse_iterator;

  PartList() noexcept = default;
  PartList(const PartList& other) { copy_from(other.data(), other.size()); }
  PartList(PartList&& other) {
    if (other.own_ != nullptr)
      own_ = std::move(other.own_);
    else
      copy_from(other.ptr_, other.len_);
    other.ptr_ = nullptr;
    other.len_ = 0;
  }
  PartList(const std::vector<Node*>& list) { copy_from(list.data(), list.size()); }  // NOLINT
  PartList(std::vector<Node*>&& list)  // NOLINT: stands for the vector
      : own_(std::make_unique<std::vector<Node*>>(std::move(list))) {}
  PartList(std::initializer_list<Node*> list) { copy_from(list.begin(), list.size()); }
  template <typename It>
  PartList(It first, It last) : own_(std::make_unique<std::vector<Node*>>(first, last)) {}
  PartList& operator=(const PartList& other) {
    if (this != &other) assign_from(other.data(), other.size());
    return *this;
  }
  PartList& operator=(PartList&& other) {
    if (this == &other) return *this;
    if (other.own_ != nullptr) {
      own_ = std::move(other.own_);
      ptr_ = nullptr;
      len_ = 0;
    } else {
      assign_from(other.ptr_, other.len_);
    }
    other.ptr_ = nullptr;
    other.len_ = 0;
    return *this;
  }
  PartList& operator=(const std::vector<Node*>& list) {
    assign_from(list.data(), list.size());
    return *this;
  }
  PartList& operator=(std::vector<Node*>&& list) {
    if (own_ != nullptr)
      *own_ = std::move(list);
    else
      own_ = std::make_unique<std::vector<Node*>>(std::move(list));
    ptr_ = nullptr;
    len_ = 0;
    return *this;
  }
  PartList& operator=(std::initializer_list<Node*> list) {
    assign_from(list.begin(), list.size());
    return *this;
  }

  // The parse's list: a view into the pool its tree keeps for as long as the node lives.
  void set_view(Node* const* first, size_type n) noexcept {
    own_.reset();
    ptr_ = first;
    len_ = n;
  }
  // True while the list has no vector of its own (a parsed list not yet changed, or none).
  bool is_view() const noexcept { return own_ == nullptr; }

  // Reads.
  size_type size() const noexcept { return own_ != nullptr ? own_->size() : len_; }
  bool empty() const noexcept { return size() == 0; }
  Node* const* data() const noexcept { return own_ != nullptr ? own_->data() : ptr_; }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  const_reference operator[](size_type i) const noexcept { return data()[i]; }
  const_reference at(size_type i) const {
    if (i >= size()) throw std::out_of_range("PartList::at");
    return data()[i];
  }
  const_reference front() const noexcept { return data()[0]; }
  const_reference back() const noexcept { return data()[size() - 1]; }
  std::span<Node* const> view() const noexcept { return {data(), size()}; }
  // The list as a vector (its own made first if it had none).
  operator const std::vector<Node*>&() const { return vec(); }  // NOLINT
  operator std::vector<Node*>&() { return mut(); }                // NOLINT
  const std::vector<Node*>& vec() const {
    own();
    return *own_;
  }
  std::vector<Node*>& mut() {
    own();
    return *own_;
  }

  // Changes: the list's own vector first. Positions are taken as counts from the start, so an
  // iterator into the view names the same place in the vector made from it.
  void push_back(Node* node) { mut().push_back(node); }
  Node*& emplace_back(Node* node) { return mut().emplace_back(node); }
  void pop_back() { mut().pop_back(); }
  const_iterator insert(const_iterator at, Node* node) {
    const difference_type k = at - begin();
    auto& list = mut();
    return &*list.insert(list.begin() + k, node);
  }
  const_iterator insert(const_iterator at, size_type n, Node* node) {
    const difference_type k = at - begin();
    auto& list = mut();
    list.insert(list.begin() + k, n, node);
    return list.data() + k;
  }
  template <typename It>
  const_iterator insert(const_iterator at, It first, It last) {
    const difference_type k = at - begin();
    if constexpr (std::is_pointer_v<It> || std::is_same_v<It, const_iterator>) {
      // A range out of this very list is copied first: the vector made below replaces it.
      std::vector<Node*> copy(first, last);
      auto& list = mut();
      list.insert(list.begin() + k, copy.begin(), copy.end());
      return list.data() + k;
    } else {
      auto& list = mut();
      list.insert(list.begin() + k, first, last);
      return list.data() + k;
    }
  }
  const_iterator insert(const_iterator at, std::initializer_list<Node*> nodes) {
    return insert(at, nodes.begin(), nodes.end());
  }
  const_iterator erase(const_iterator at) {
    const difference_type k = at - begin();
    auto& list = mut();
    list.erase(list.begin() + k);
    return list.data() + k;
  }
  const_iterator erase(const_iterator first, const_iterator last) {
    const difference_type k = first - begin();
    const difference_type n = last - first;
    auto& list = mut();
    list.erase(list.begin() + k, list.begin() + k + n);
    return list.data() + k;
  }
  template <typename It>
  void assign(It first, It last) {
    if constexpr (std::is_pointer_v<It> || std::is_same_v<It, const_iterator>) {
      std::vector<Node*> copy(first, last);
      mut().swap(copy);
    } else {
      mut().assign(first, last);
    }
  }
  void assign(std::initializer_list<Node*> nodes) { assign_from(nodes.begin(), nodes.size()); }
  void assign(size_type n, Node* node) { mut().assign(n, node); }
  void reserve(size_type n) { mut().reserve(n); }
  void resize(size_type n) { mut().resize(n); }
  void clear() noexcept {
    if (own_ != nullptr) own_->clear();
    ptr_ = nullptr;
    len_ = 0;
  }
  void swap(PartList& other) noexcept {
    std::swap(ptr_, other.ptr_);
    std::swap(len_, other.len_);
    own_.swap(other.own_);
  }

  friend bool operator==(const PartList& a, const PartList& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const PartList& a, const std::vector<Node*>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  void copy_from(Node* const* first, size_type n) {
    if (n == 0 && own_ == nullptr) {
      ptr_ = nullptr;
      len_ = 0;
      return;
    }
    own_ = std::make_unique<std::vector<Node*>>(first, first + n);
    ptr_ = nullptr;
    len_ = 0;
  }
  void assign_from(Node* const* first, size_type n) {
    if (own_ != nullptr) {
      if (first >= own_->data() && first < own_->data() + own_->size()) {
        std::vector<Node*> copy(first, first + n);
        own_->swap(copy);
      } else {
        own_->assign(first, first + n);
      }
    } else {
      copy_from(first, n);
    }
  }
  // Makes the list's own vector from a view (a const use may ask for it: the vector stands for
  // the same pointers).
  void own() const {
    if (own_ != nullptr) return;
    own_ = std::make_unique<std::vector<Node*>>(ptr_, ptr_ + len_);
    ptr_ = nullptr;
    len_ = 0;
  }
  mutable Node* const* ptr_ = nullptr;  // the view, while own_ is null
  mutable std::size_t len_ = 0;
  mutable std::unique_ptr<std::vector<Node*>> own_;
};

namespace compat {
// Last part of a list; "IndexError: list index out of range" when empty.
inline Node* list_back(const PartList& list) {
  if (list.empty()) crash("IndexError: list index out of range");
  return list.back();
}
}  // namespace compat

// The storage of a tree's parsed part lists: chunks that grow from 256 pointers to 32768 and
// never move, so that a view into them stays valid as the pool grows; a list longer than the
// largest chunk has a chunk of its own. A freed pool's chunks are kept (up to a bound) for the
// next pool of the thread, as the node store's are.
class PartPool {
 public:
  PartPool() = default;
  PartPool(const PartPool&) = delete;
  PartPool& operator=(const PartPool&) = delete;
  ~PartPool() { clear(); }
  // A copy of the n pointers in the pool.
  Node* const* store(Node* const* first, std::size_t n);
  void clear();
  void swap(PartPool& other) noexcept {
    chunks_.swap(other.chunks_);
    std::swap(used_, other.used_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  struct Chunk {
    Node** memory;
    std::size_t capacity;
  };
  std::vector<Chunk> chunks_;
  std::size_t used_ = 0;      // pointers stored in the last chunk
  std::size_t capacity_ = 0;  // pointers the last growing chunk holds
};

// One element of a tree: a Block (kind 1) or a Raw run of bytes (kind 0).
struct Node {
  std::uint8_t kind = 0;
  std::int32_t offset = -1;  // file offset it was read from; -1 when a step made it
  RunBytes data;             // a Raw's bytes
  std::int32_t btype = 0;    // a Block's block type
  std::uint32_t size = 0;    // a Block's size field as read (never rewritten)
  std::int32_t ctype = 0;    // a Block's content id; -1 for the pointer block
  PartList parts;  // a Block's body, references to nodes of the same tree

  bool is_block() const { return kind == 1; }
};

using Parts = PartList;

// Calls visit(node, depth) for every node of the list and below it, parents before children,
// in part order, depth 0 for the list's own; visit answers whether to look into a Block. An
// explicit stack, so that no nesting depth exhausts the call stack.
template <typename Visit>
void visit_parts(const Parts& list, Visit&& visit) {
  struct Frame {
    const Parts* list;
    std::size_t next;
  };
  std::vector<Frame> stack{{&list, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.list->size()) {
      stack.pop_back();
      continue;
    }
    Node* node = (*top.list)[top.next++];
    if (visit(*node, stack.size() - 1) && node->is_block()) stack.push_back({&node->parts, 0});
  }
}

// The nodes a tree owns, in chunks that grow from 64 nodes to 4096: one allocation for many
// nodes, and addresses that stay valid as the store grows. A node is made when it is added.
// The storage of a freed store's chunks is kept (up to a bound) for the next store of the
// thread: a conversion frees and builds trees of the same size at every step, and handing those
// large blocks back to the allocator each time made it merge and split its free small blocks
// around them. A kept chunk keeps its nodes too: each is destroyed when the next store makes a
// node in its slot, or when the chunk goes back to the allocator, so that freeing a tree does
// not read every node of it once more.
class NodeStore {
 public:
  NodeStore() = default;
  NodeStore(const NodeStore&) = delete;
  NodeStore& operator=(const NodeStore&) = delete;
  ~NodeStore() { clear(); }

  // A new default node at the end of the store.
  Node& emplace_back() {
    if (used_ == capacity_) grow();
    ++count_;
    Node* slot = chunks_.back() + used_++;
    if (used_ <= live_) slot->~Node();  // a node of the store the chunk was kept from
    return *::new (static_cast<void*>(slot)) Node();
  }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear();
  void swap(NodeStore& other) noexcept {
    chunks_.swap(other.chunks_);
    std::swap(count_, other.count_);
    std::swap(used_, other.used_);
    std::swap(capacity_, other.capacity_);
    std::swap(live_, other.live_);
  }

 private:
  static constexpr std::size_t kFirstChunk = 64;
  static constexpr std::size_t kLargestChunk = 4096;
  void grow();
  std::vector<Node*> chunks_;  // chunk i holds min(64 << i, 4096) nodes, all made but the last's
  std::size_t count_ = 0;      // nodes made
  std::size_t used_ = 0;       // nodes made in the last chunk
  std::size_t capacity_ = 0;   // nodes the last chunk holds
  // Slots of the last chunk, from its start, that still hold nodes of the store it was kept
  // from (a freed store leaves its nodes to be destroyed when their slots are made again).
  std::size_t live_ = 0;
};

// A 'Z' whose header was read and refused.
struct Rejection {
  std::uint32_t offset = 0;
  std::uint32_t btype = 0;
  std::uint32_t size = 0;
  std::uint32_t ctype = 0;
  std::uint32_t room = 0;  // the largest size that would have fitted
  std::string reason;      // "size<2" or "overflow"
};

// One element of Tree::block_list: a block, its depth and its enclosing blocks, outermost first.
struct BlockPath {
  Node* block = nullptr;
  std::uint64_t depth = 0;
  std::vector<Node*> path;
};

// An offset of the index body tied to the block whose new offset belongs there.
struct IndexBinding {
  std::uint64_t position = 0;
  Node* block = nullptr;
};

struct TemplateRecord;
struct TrackTemplate;
struct VideoTrackRequest;
struct MovieFacts;
struct AudioTrackTemplate;

class Tree {
 public:
  std::int32_t file_size = 0;
  Bytes header;
  bool big_endian = false;
  std::uint64_t block_count = 0;
  std::uint64_t max_depth = 0;
  std::vector<Rejection> rejected;
  Parts parts;
  bool has_pointer = false;
  std::uint32_t pointer = 0;
  bool has_index = false;
  std::vector<IndexBinding> index;
  std::uint32_t index_entries = 0;
  std::string index_problem;
  std::vector<std::uint32_t> skip;  // ascending, no duplicates
  std::vector<std::uint32_t> skipped;
  std::vector<std::uint32_t> not_block_offsets;
  NodeStore nodes;  // every node the tree owns; addresses stay valid as it grows
  PartPool part_pool;  // the parsed blocks' part lists, which their views point into
  Bytes index_body;
  // The plain bytes of the last parse, which the runs it made are views into.
  std::unique_ptr<const Bytes> source;

  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() = default;

  // Exchanges every field, owned nodes included; node addresses stay valid.
  void swap(Tree& other) noexcept;
  // Frees every node and resets every field, as a fresh tree.
  void clear();

  // Parses plain bytes, replacing what the tree held, with the repeated scan of the index.
  // False with the reason for input shorter than the header, longer than 2147483647 bytes or
  // nested deeper than kMaxNesting levels (the tree then holds no nodes).
  bool parse(std::string_view plain, std::string& reason);
  // The parse without the repeated scans (the skip set is used as it stands).
  bool parse_blocks(std::string_view plain, std::string& reason);
  // Appends the nodes found in [start, end) at the depth to the list. False only when the
  // nesting limit was passed (the parse then fails).
  bool scan_blocks(std::string_view plain, std::uint64_t start, std::uint64_t end,
                   std::uint64_t depth, std::vector<Node*>& out);
  // A new owned Raw with that offset and those bytes.
  Node* new_raw(std::int32_t offset, std::string_view bytes);
  // A new owned Raw whose bytes are a view into the tree's source.
  Node* new_view(std::int32_t offset, std::string_view bytes);
  // Every Block, parents before children, siblings in part order.
  void block_list(std::vector<BlockPath>& out) const;
  // The Blocks of block_list with that content id, in its order, without their paths.
  std::vector<Node*> blocks_with_id_anywhere(std::int32_t ctype) const;
  // The Blocks of block_list whose own content id is the chain's last and whose enclosing
  // blocks, outermost first, have the ids before it (a top-level Block for a chain of one), in
  // its order: only the blocks along the chain are looked into.
  std::vector<Node*> blocks_along(std::span<const std::int32_t> chain) const;

  // Index reading during the parse (right after the scan, whose blocks it binds), block
  // counting and the repeated scan.
  void read_index(std::string_view plain);
  void uncount(const Node& block);
  void rescan(std::string_view plain);
  bool set_index(Bytes body, std::vector<IndexBinding> bindings, std::uint32_t entries,
                 std::string& reason);

  // Writing.
  bool serialize(Bytes& out, std::string& reason);
  // The same bytes for a tree whose coverage has been checked and whose parts have not changed
  // since, apart from the index block's body (index_install): every block then stands at its
  // read offset, so the bound blocks' new offsets are those and need no placing walk. Given the
  // plain bytes the tree was parsed from (with the shortcuts on), the nodes before the index
  // block write as those bytes, which they tile unchanged; the index block and what follows it
  // are written from their nodes.
  bool serialize_covered(std::string_view plain, Bytes& out, std::string& reason);
  bool write_node(const Node& node, Bytes& out, std::string& reason) const;
  // The new offsets of the blocks keyed in the map, placed from the position on as the list
  // writes (the rest are passed over): a step that needs the new offsets of a few blocks makes
  // no entry per block of the session.
  void place_only(const Parts& list, std::uint64_t& position,
                  std::unordered_map<const Node*, std::uint32_t>& wanted) const;
  // The bytes of the list in the tree's byte order; ex::Crash for a field past 16 bits.
  Bytes parts_bytes(const Parts& list) const;
  // True when the nodes tile [20, file_size) as parsed; the end position reached.
  bool coverage(std::uint64_t& end, std::string& reason) const;
  // True when the two trees are equal in every field and node.
  bool same_as(const Tree& other, std::string& reason) const;

  // Node queries and block edits (ptx_ptxtree_nodes.cpp; the free functions are declared at
  // the end of this header). None changes the tree except the three makers, which add nodes.
  // The Raw parts of every Block with that content id at any depth: the last top-level block
  // first, and inside a block its later children before its earlier ones.
  std::vector<Node*> runs_with_id(std::int32_t ctype) const;
  // The one top-level Block with that content id; ex::Refuse "expected one top-level 0x%04lx,
  // found %lu" otherwise.
  Node* find_top_level(std::int32_t ctype) const;
  // The one top-level 0x2000 Block, holding exactly one Raw; ex::Refuse otherwise.
  Node* find_2000_run() const;
  // The number of Block parts of the one top-level 0x2624 (refuses as find_top_level).
  std::uint64_t strip_count() const;
  // The top-level 0x1018 and 0x2027, once each counts its members; ex::Refuse otherwise.
  std::pair<Node*, Node*> plugin_lists() const;
  // A new Block (offset -1) whose parts are the given nodes and whose size is measured from
  // its serialized form; ex::Crash "struct.error: 'H' format ..." for a field past 16 bits.
  Node* new_block(std::int32_t btype, std::int32_t ctype, const Parts& parts);
  // A deep copy of the node in new nodes of this tree, sizes kept.
  Node* clone_block(const Node& source);
  // A copy of a whole-file clip carrying a new 16-byte GUID and 12-byte clip id; ex::Refuse
  // when the copy's runs are not where the GUID and id were taught.
  Node* clone_whole_file_clip(const Node& source, std::string_view guid, std::string_view clip_id);

  // New ids (ptx_ptxtree_sha256.cpp). Two new 12-byte ids (42, S, c) counted on from the save
  // id found in the one top-level 0x2067 of the plain bytes, neither occurring in them.
  // ex::Refuse "0x2067: no save id found to count on from", "the id counter would wrap", and
  // find_top_level's refusal.
  void alloc_ids(std::string_view plain, Bytes& id1, Bytes& id2) const;

  // Embedded template blocks (ptx_ptxtree_templates.cpp). Every record is checked against its
  // digest on every use; every result is made of new nodes of this tree (offset -1) that are
  // not linked into it: the caller places them. Refusals are ex::Refuse with the builder's
  // texts; a parse failure of stored bytes is ex::Crash "PtxError: " + the parser's reason.
  // A deep copy in this tree of the one block the bytes hold; ex::Refuse "the template's
  // 0x%04lx does not parse as one block" when they hold another content id, or more.
  Node* block_from_bytes(std::string_view bytes, std::int32_t ctype);
  // The checked record's block ("the template's " + name + " is damaged").
  Node* template_block(const TemplateRecord& record, std::string_view name);
  // Audio track: the mono table for 1 channel, the stereo table otherwise, as
  // check_audio_track_template (module trackforms) gives it back, labelled "template (...)".
  AudioTrackTemplate audio_track_template(std::uint32_t channels);
  // Aux track: the stereo table for 2 channels, the mono table otherwise.
  TrackTemplate aux_track_template(std::uint32_t channels);
  // MIDI or instrument track: six block records of the table from `first`, checked to be
  // 0x251a, 0x251a, 0x1057, 0x210b, the strip id given and 0x2589.
  TrackTemplate midi_track_template(std::span<const TemplateRecord> table, std::size_t first,
                                    const TemplateRecord& entry, std::string_view label,
                                    std::uint32_t channels, std::int32_t strip_id,
                                    std::string_view kind);
  // Wide track of 3 to 8 channels, with or without an output.
  TrackTemplate wide_track_template(std::uint32_t channels, bool with_output);
  // Video track and its video file.
  TrackTemplate video_pair_template();
  // A new 0x2629 clip part of the name, the values (c, d, c, c), the file number, the 16-byte
  // GUID, the 12-byte clip id and the kind byte.
  Node* clip_part_template(std::string_view name, std::uint64_t c, std::uint64_t d,
                           std::uint32_t file_number, std::string_view guid,
                           std::string_view clip_id, std::uint8_t kind);
  // A new 0x1050 placement of clip 0 at the sample position.
  Node* clip_place_template(std::uint64_t sample);
  // A new 0x260d send slot to the path; ex::Crash for a path number above 65535.
  Node* send_slot_template(std::uint64_t path_number, std::string_view path_id,
                           std::string_view path_name);
  // A new 0x1021 output path "Aux N" on channels 2N-1 and 2N of the plug-in's output.
  Node* output_aux_template(const BigInt& number, std::string_view id12, std::string_view track_id,
                            std::string_view plugin_name);
  // One 0x1021 per output number, in list order, with the id the map gives for the number.
  std::vector<Node*> output_aux_templates(const std::vector<BigInt>& numbers,
                                          const std::map<BigInt, Bytes>& ids,
                                          std::string_view track_id, std::string_view plugin_name);
  // A new 0x2005 MIDI input entry of the port.
  Node* midi_in_entry_template(std::string_view port_name, std::uint64_t port_number,
                               std::string_view id);
  // The checked block of a record of the SpectraLayers table (flag set) or the Melodyne table.
  Node* melodyne_template(std::size_t index, bool spectralayers);

  // The blocks that tie a new video track to its video file (ptx_ptxtree_video.cpp), made from
  // the 0x1053, 0x262d and 0x1005 of the video template's set (its blocks 5, 6 and 7): one new
  // 0x262d per clip of the request's new_clips (new nodes of this tree), the template's 0x1053
  // rewritten as the track's placement list and its 0x1005 as the file's record. Clip and file
  // ids are derived from the request's seed and never hold the byte 0x5a nor occur in the
  // session's plain bytes. ex::Refuse with the prefix when the template is not the form taught
  // or a placement starts past 40 bits; ex::Crash for values past their fields.
  void video_clip_blocks(const std::vector<Node*>& template_set, const VideoTrackRequest& request,
                         const MovieFacts& facts, std::int64_t modified_ns,
                         std::uint64_t placement_count, std::string_view prefix,
                         std::string_view session, Node*& placement_list,
                         std::vector<Node*>& new_clips, Node*& file_record);

 private:
  Node* new_node();
  // True when the candidate block [p, stop) in a range ending at end cuts through a block that
  // nothing cuts: a count or number in raw bytes that reads as a header (see scan_blocks).
  bool cuts_a_block(std::string_view plain, std::uint64_t p, std::uint64_t stop,
                    std::uint64_t end);
  // How the writer finds the bound blocks' new offsets: by a placing walk before the write, as
  // they are written (false, with nothing decided, when that cannot be done), or as read.
  enum class Placing { kWalk, kWhileWriting, kAsRead };
  bool write_tree(Bytes& out, std::string& reason, Placing placing, std::string_view plain = {});
  std::int64_t too_deep_at_ = -1;  // where the scan passed the nesting limit
  std::uint64_t cross_budget_ = 0;  // bytes the crossing checks of one parse may still read
  // The parts a scan collects at each depth before its block's list is stored in the pool
  // (a deque, so that a deeper level added keeps the shallower ones in place).
  std::deque<std::vector<Node*>> scan_scratch_;
  // Every block the last scan made with its offset, in the order made, which is ascending file
  // offsets: the index is bound through it right after the scan, by a search for each listed
  // offset, without a walk of the tree or a look into its nodes.
  std::vector<std::pair<std::uint32_t, Node*>> scanned_;
};

// ---------------------------------------------------------------------------------------------
// The offset index.

// One entry of the index as parsed: where each offset stands in the body.
struct IndexSlots {
  struct Step {
    std::uint64_t position = 0;  // of the step's offset field
    std::uint16_t ctype = 0;
    std::int32_t offset = -1;  // -1 for 0xffffffff
    Bytes text;                // 5 bytes
  };
  struct Record {
    std::uint64_t position = 0;  // of this offset
    std::uint32_t offset = 0;
    Bytes head;     // the record's kind, byte count and offset count (5 bytes)
    Bytes trailer;  // 6 bytes
  };
  std::vector<Step> steps;
  std::vector<Record> records;
};

struct IndexStep {
  std::uint32_t ctype = 0;
  Node* block = nullptr;  // none when the step names no block
  Bytes text;
};

struct IndexRecord {
  std::uint32_t kind = 0;
  std::vector<Node*> blocks;
  Bytes trailer;
};

struct IndexEntry {
  std::vector<IndexStep> steps;
  std::vector<IndexRecord> records;
};

// The index as entries whose steps and records refer to nodes of one tree (not owned).
using IndexModel = std::vector<IndexEntry>;

// The tree's index as a model; false with the reason when it is not usable.
bool index_model(const Tree& tree, IndexModel& model, std::string& reason);
// Writes the model into the tree as a new index body and bindings; false with the reason.
bool index_install(Tree& tree, const IndexModel& model, std::string& reason);
IndexStep make_index_step(std::uint32_t ctype, Node* block, std::string_view text);

// The process-wide hand-off between steps: the last OUT a step handed on, its plain bytes and
// its tree, taken by the next load of exactly those bytes.
struct HandOffCache {
  bool held = false;
  bool covered = false;  // the tree's coverage was checked after its parse, and it is unchanged
  // OUT is not kept: plain is OUT unscrambled, and an IN is OUT when it is plain scrambled.
  bool keyed_by_plain = false;
  Bytes out;
  Bytes plain;
  Tree tree;
};

namespace ptxtree {

// ---------------------------------------------------------------------------------------------
// Tree helpers.

std::vector<Node*> child_blocks(const Node& node);
// The new offset of every Block of the list at every depth, in walk order; the position is
// advanced past the list.
std::vector<std::pair<const Node*, std::uint32_t>> new_offsets(const Parts& list,
                                                               std::uint64_t& position);
std::uint64_t block_length(const Node& node);
// The node's bytes, always little-endian, with checked packing (ex::Crash).
Bytes serialize_block(const Node& node);
bool same_parts(const Parts& a, const Parts& b, std::string& reason);
std::string shape_text(const Node& block);
std::string ids_text(const std::vector<std::uint32_t>& ids);
// Map from original offset to Block for every Block of the list at every depth.
std::unordered_map<std::uint32_t, Node*> offset_map(const Parts& list);

bool parse_index(std::string_view body, std::vector<IndexSlots>& out, std::string& reason);
IndexRecord one_block_record(Node* block);

// ---------------------------------------------------------------------------------------------
// The XOR layer (its own inverse; two names so the timing tells them apart).

bool scramble(std::string_view in, Bytes& out, std::string& reason);
bool unscramble(std::string_view in, Bytes& out, std::string& reason);

// The key byte of every file position from the header's end on, as the header selects it: for
// a reader that must take a byte off with the key of another position than the one it stands
// at (a file that lost or gained bytes holds every later byte away from its own place).
struct KeyStream {
  bool by_page = false;  // the key changes every 4096 bytes, else with every byte
  unsigned char table[256] = {};
  unsigned char at(std::uint64_t position) const {
    return table[(by_page ? position >> 12 : position) & 0xff];
  }
};
// The key of a header (at least 20 bytes); false with the reason the layer gives.
bool key_stream(std::string_view header, KeyStream& out, std::string& reason);

// ---------------------------------------------------------------------------------------------
// The edit frame. IN and OUT are stored (scrambled) bytes.

// The tree of IN and its plain bytes, taken from the hand-off when IN is the held OUT.
bool load(const Bytes& in, Bytes& plain, Tree& tree, std::string& reason);
// As load; ex::Crash "ptxtree.PtxError: " + reason.
void load_or_raise(Tree& tree, const Bytes& in, Bytes& plain);
void load_or_raise_alt(const Bytes& in, Tree& tree, Bytes& plain);
void load_tree_or_raise(const Bytes& in, Tree& tree);

// Proving loads: load, coverage, (pointer and index check), index model, install, write and
// compare with IN. Each variant raises with its own texts; on success the tree holds the
// installed model.
void load_proven(Tree& tree, const Bytes& in, Bytes& plain);
void load_proven_why(Tree& tree, const Bytes& in, Bytes& plain);
void load_proven_why_tree(const Bytes& in, Tree& tree);
void load_proven_for(const Bytes& in, Tree& tree, Bytes& plain, std::string_view step);
void load_proven_session_for(const Bytes& in, Tree& tree, std::string_view step);
void load_proven_keyed(const Bytes& in, Tree& tree);
void load_proven_keyed_why(const Bytes& in, Tree& tree);
void load_reindexed(const Bytes& in, Tree& tree);

// Writing.
bool serialize_and_scramble(Tree& tree, Bytes& out, std::string& reason);
Bytes save_or_refuse(Tree& tree, std::string_view step);  // ex::Refuse step + ": " + reason
Bytes save_or_raise(Tree& tree);                          // ex::Crash "serialize: " + reason
Bytes save_or_raise_logged(Tree& tree);                   // the same
Bytes save_or_keyerror(Tree& tree);                       // ex::Crash "KeyError: " + reason
// Writes OUT, reads it back, checks its coverage, index and block count (before + added),
// hands the read-back tree off and returns OUT; every failure is ex::Refuse step + ": " ...
Bytes write_checked(Tree& tree, std::uint64_t before, std::uint64_t added, std::string_view step);

// One editing step's frame: proves IN (load_proven_for), runs the edit (which returns the
// number of blocks it added), writes OUT checked, runs the read-back check on the tree read
// from OUT (which throws ex::Refuse on a mismatch) and only then hands it off.
Bytes edit_step(const Bytes& in, std::string_view step,
                const std::function<std::uint64_t(Tree&)>& edit,
                const std::function<void(const Tree&)>& check);

// The frame of the clip steps whose every failure has its own wording: a row names how the
// step proves IN, writes OUT and tests OUT read back.
enum class StepFrame {
  kSetClips,    // model and write failures as KeyError; OUT needs its pointer and index
  kSetElastic,  // the model built again before writing; OUT needs its index
  kAddAlts,     // stage prefixes; OUT needs its index and the blocks loaded plus those added
};

// What a framed step supplies. The edit works on the proven tree and its plain bytes and
// returns the number of blocks it added; `written` looks at OUT before it is read back; `check`
// tests OUT's tree read back and its plain bytes (ex::Refuse on a mismatch) before the tree is
// handed off, and may read the tree with the readers that take it to edit. Either of the last
// two may be empty.
struct StepCalls {
  std::function<std::uint64_t(Tree& tree, const Bytes& plain)> edit;
  std::function<void(const Bytes& out)> written;
  std::function<void(Tree& back, const Bytes& plain)> check;
};

// Proves IN as the row does (the tree then holds the installed model).
void load_proven_as(const Bytes& in, StepFrame row, Tree& tree, Bytes& plain);
// Proves IN, edits, writes OUT, reads it back and tests it, runs the check and hands OUT's
// tree off; returns OUT. IN is never changed; every failure is an exception.
Bytes framed_step(const Bytes& in, StepFrame row, const StepCalls& calls);

// The hand-off.
void hand_off(const Bytes& out, Bytes& plain, Tree& tree);
// The same for a tree read back from OUT whose coverage was checked and which was not changed
// since: a proof that takes it need not walk it again. plain is OUT unscrambled, the bytes the
// tree was read from.
void hand_off_covered(const Bytes& out, Bytes& plain, Tree& tree);
void free_hand_off();

// Guard: hands off OUT, the plain bytes and the tree when its scope ends without an exception.
class hand_off_at_exit {
 public:
  hand_off_at_exit(const Bytes& out, Bytes& plain, Tree& tree);
  ~hand_off_at_exit();
  hand_off_at_exit(const hand_off_at_exit&) = delete;
  hand_off_at_exit& operator=(const hand_off_at_exit&) = delete;

 private:
  const Bytes& out_;
  Bytes& plain_;
  Tree& tree_;
  int exceptions_;
};

}  // namespace ptxtree

// ---------------------------------------------------------------------------------------------
// Node queries and block edits (ptx_ptxtree_nodes.cpp).
//
// The small queries every step uses to find the blocks it reads and changes. Each fails at its
// edge with a fixed text: ex::Refuse when the session has a shape the step was not taught,
// ex::Crash (the runtime's IndexError, AttributeError, ValueError and struct texts) when the
// program asked for something that is not there. A Raw has no parts: asking for them gives an
// empty list unless the operation says otherwise.

namespace ptxtree {

// A Raw's bytes; ex::Crash "AttributeError: 'Block' object has no attribute 'data'".
Bytes& raw_data(Node& node);
const RunBytes& raw_data(const Node& node);
// The part at the index; ex::Crash "IndexError: list index out of range".
Node* part_at(const Node& node, std::uint64_t index);
// The same for a node that must be a Block ("AttributeError: 'Raw' object has no attribute
// 'parts'").
Node* part_of(const Node& node, std::uint64_t index);
// The position of this very node among the parts; ex::Crash "ValueError: list.index(x): x not
// in list".
std::uint64_t index_of_part(const Node& node, const Node* part);
// Part 0, which must be a Raw (ex::Crash otherwise).
Node* first_run(const Node& node);
// The part at the index, which must be a Raw; ex::Refuse context + ": part %lu is not a raw run".
Node* run_at(const Node& node, std::uint64_t index, std::string_view context);

// Searches among a node's own parts, in part order.
std::vector<Node*> runs_of(const Node& node);
std::vector<Node*> children_with_id(const Node& node, std::int32_t ctype);
// How many parts children_with_id would give, without the list.
std::size_t count_children_with_id(const Node& node, std::int32_t ctype);
// The first part children_with_id would give (null when none), with their count in count.
Node* first_child_counted(const Node& node, std::int32_t ctype, std::size_t& count);
// As children_with_id for a node that must be a Block ("AttributeError: 'Raw' object has no
// attribute 'blocks'").
std::vector<Node*> blocks_with_id(const Node& node, std::int32_t ctype);
// The first Block part with the content id; ex::Crash "IndexError: list index out of range".
Node* first_child_with_id(const Node& node, std::int32_t ctype);
// Part 0 of the first 0x104f Block part (IndexError when none; ex::Refuse from run_at with
// the context "0x104f").
Node* first_104f_run(const Node& node);
// The 2-byte Raw right after the first 0x2626 Block part (IndexError when none; ex::Refuse
// "an insert's type index is not where it was taught").
Node* insert_type_index(const Node& node);
// Whether the parts after part 0 are exactly the list (whole) or begin with it (not whole); a
// node with fewer than two parts answers whether the list is empty.
bool parts_after_first_equal(const Node& node, const std::vector<Node*>& list, bool whole);
// For each record that lists exactly one node, in record order, that node.
std::vector<Node*> one_block_records(const std::vector<IndexRecord>& records);
std::vector<Node*> one_block_records(const IndexEntry& entry);

// The node and every Block below it, depth first, parents before children, in part order.
std::vector<Node*> walk(Node& block);
void walk_into(Node& block, std::vector<Node*>& out);

// A Pro Tools string: a 32-bit little-endian byte count and that many bytes.
struct PtString {
  Bytes text;
  std::uint64_t end = 0;  // the offset just after the string
};
// The string at the offset; ex::Refuse "a string length runs past its run" or "a string runs
// past its run".
PtString read_pt_string(std::string_view run, std::uint64_t offset);
// The count (the length modulo 2^32) and the bytes.
Bytes write_pt_string(std::string_view text);

}  // namespace ptxtree

// Appends every Block strictly below the node whose content id matches, in walk order.
void blocks_with_id(const Node& node, std::int32_t ctype, std::vector<Node*>& out);
// As ptxtree::write_pt_string; ex::Crash "struct.error: 'I' format requires 0 <= number <=
// 4294967295" for a text longer than a count can say.
Bytes pack_pt_string(std::string_view text);

// ---------------------------------------------------------------------------------------------
// SHA-256, template checks and derived ids (ptx_ptxtree_sha256.cpp).
//
// Every block a step adds starts as a copy of a block stored in the program, checked against
// the SHA-256 of its bytes on every use. New GUIDs and media ids are derived from SHA-256 of a
// seed and a counter, retried until they hold no block marker byte and occur nowhere in the
// session; Tree::alloc_ids counts a new track's two ids on from the session's save id.

// One stored block or piece of data, in read-only memory for the life of the program.
struct TemplateRecord {
  const char* name;           // within its table: "ENTRY", "BLOCKS[0]", ...
  std::uint32_t content_id;   // 0xffffffff for a data record, which holds no block
  std::uint32_t length;       // the expected byte count; 0 for a data record
  const char* digest;         // 64 lower-case hex digits; null for a data record
  const std::uint8_t* bytes;  // a block with its 9-byte header, or the data
  std::uint64_t count;        // the number of stored bytes

  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count)};
  }
};

// What a track builder gives back: the track's name-list entry, its new blocks in table order,
// the label that names the template in messages, and (audio and MIDI builders) its channels.
struct TrackTemplate {
  Bytes entry;
  std::vector<Node*> blocks;
  std::string label;
  std::uint32_t channels = 0;
};

namespace ptxtree {

// The 32-byte digest; timed as the stage "ptxtree::sha256". A step that seeds several ids with
// its IN hashes it once and hands the digest on.
Bytes sha256(std::string_view bytes);
// The digest computed afresh, with the SHA instructions (where the processor has them) or
// without; for the tests that hold the two against each other.
Bytes sha256_with(std::string_view bytes, bool instructions);
// True when this processor's SHA instructions are in use.
bool sha256_instructions();
// The edit frame's shortcuts (the SHA instructions, a handed-on tree's coverage
// taken as checked, a covered tree's placement taken from its offsets): on unless FALTRIX_PLAIN
// is exactly "1" (read at each test). Each gives the same result as the plain path it replaces.
bool shortcuts_on();
// The digest as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);
// The same 32 bytes as sha256.
Bytes sha256_digest(std::string_view bytes);
// The 20-byte SHA-1 digest (FIPS 180-4). Not a security measure: it makes the made-up product
// codes of placeholder plug-ins, which must be the same in every run.
Bytes sha1(std::string_view bytes);
// The record's bytes when its declared length is their count and its digest theirs; else
// ex::Refuse "the template's " + name + " is damaged" (the caller's name, not the record's).
Bytes template_bytes(const TemplateRecord& record, std::string_view name);
// n new bytes (at most 32) from the digest of the seed and the counter (4 bytes little-endian),
// with the version-4 and variant bits of a GUID when asked; the counter advances once per try,
// and a try is taken again while the id holds the byte 0x5a or occurs in the session bytes.
// Callers ask for 16 bytes as GUIDs and for 8 bytes without the flag. ex::Refuse once the try
// at counter 0xffffffff is thrown away (no candidate is left), and at once for n = 0.
Bytes derived_id(std::string_view seed, std::uint32_t& counter, std::size_t n, bool guid,
                 std::string_view session);

}  // namespace ptxtree
// ---------------------------------------------------------------------------------------------
// The video file's blocks (ptx_ptxtree_video.cpp).
//
// A video track plays clips of its one video file: each clip is an entry 0x262d of the clip
// list 0x262e holding a clip record 0x2628 (its name, start and length in frames); each track
// has a placement list 0x1053 of (clip number, position) pairs; the file has a record 0x1005
// (picture rate, frame count, size, last write, file id) in the file list 0x1006.

// One clip of the video file: its name, its first frame in the file and its length in frames.
struct VideoClip {
  Bytes name;
  std::int64_t start = 0;
  std::int64_t length = 0;
};

// What a new video track asks of the template builders.
struct VideoTrackRequest {
  Bytes name;                       // the track's name
  Bytes track_id;                   // 12 bytes
  Bytes seed;                       // SHA-256 of IN, the track's name, the file's name
  std::uint32_t count_after = 0;    // IN's track count + 1
  std::uint32_t count_before = 0;   // IN's track count
  std::vector<VideoClip> new_clips;  // the clips the session lacks, in the order found
  // One (position, clip number) per placement; the number indexes the session's clip list
  // with the new clips appended.
  std::vector<std::pair<std::int64_t, std::uint32_t>> placements;
};

// The picture rate a session stores for a measured rate: a rate within 10^-6 of a whole
// number as it is, one within 10^-6 of a multiple of 1000/1001 as (k/1000)/1.001, any other
// as it is.
double snap_picture_rate(double rate);

}  // namespace korrin
