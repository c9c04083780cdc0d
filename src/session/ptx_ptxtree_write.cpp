// Module ptxtree: writing a tree back to plain bytes, the coverage check, the comparison of
// two trees and the standalone byte forms of blocks.
//
// The writer remakes every block header from the block's parts, the pointer block from the
// position of the last top-level block, and every index offset from the new position of the
// block bound to it, so that an edit anywhere keeps the file consistent. An unedited tree
// writes back exactly the bytes it was parsed from.
#include <algorithm>
#include <cstdint>

#include "session/ptx_ptxtree.h"
#include "session/ptx_ptxtree_internal.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
// Texts for the reason a caller gets back when a function returns false, filled in by
// compat::format where they hold a conversion. kFormatH is the exception: append_tree_form hands
// it to compat::crash.
constexpr const char* kNoFit =
    "a block at original offset 0x%lx does not fit its header (size, block or content type)";
constexpr const char* kNoTopBlock = "no top-level block left to hold the pointer or the index";
constexpr const char* kIndexNoParts = "the index block has no parts";
constexpr const char* kIndexFirstBlock = "the index block's first part is a block, not its run";
constexpr const char* kGone =
    "the index names a block no longer in the tree (original offset 0x%lx)";
constexpr const char* kBindingPast = "an index binding lies past the index body (at +%lu)";
constexpr const char* kTooLarge =
    "the file written would be %lu bytes, more than a session can hold";
constexpr const char* kCoverageNode = "coverage: node at 0x%lx, expected 0x%lx";
constexpr const char* kCoverageEnd = "coverage: ended at 0x%lx, file is 0x%lx";
constexpr const char* kOwnFields = "the tree's own fields";
constexpr const char* kRejected = "rejected";
constexpr const char* kRejectedAt = "rejected[%lu]";
constexpr const char* kIndex = "index";
constexpr const char* kIndexAt = "index[%lu]";
constexpr const char* kPartCount = "a part count";
constexpr const char* kNodeAt = "the node at %lu";
constexpr const char* kFormatH = "struct.error: 'H' format requires 0 <= number <= 65535";

// Start byte, two bytes of block type, four of size and a four-byte file position: 1 + 2 + 4 + 4 =
// 11.
constexpr std::uint64_t kPointerLength = 11;
// The largest signed 32-bit number. Positions are narrowed to 32 bits when they are written into
// the index and the pointer block, so a file within this limit loses none of their bits.
constexpr std::uint64_t kLargestFile = 0x7fffffff;

using ptxtree_detail::put16;
using ptxtree_detail::put32;

// 256 words of 64 bits make 2^14 bits, the exact range of filter_bit. Change this and the shift by
// 50 there together, or the filter is indexed past its end.
constexpr std::size_t kFilterWords = 256;  // 16384 bits

// Hashes a node's address to a bit number from 0 to 16383: the multiplication spreads the address,
// and the shift by 50 keeps the top 14 bits. Callers split the number into word and bit, so 200 is
// bit 8 of word 3.
std::size_t filter_bit(const Node* n) {
  const auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(n));
  return static_cast<std::size_t>((v >> 4) * 0x9e3779b97f4a7c15ull >> 50);
}

// The cast turns a negative number into a large one, so one comparison refuses both ends: -1
// becomes 0xffffffff and fails.
bool fits_u16(std::int32_t v) { return static_cast<std::uint32_t>(v) <= 0xffff; }

// The little-endian standalone form, each field packed with its range check.
void append_le_form(const Node& node, Bytes& out) {
  if (!node.is_block()) {
    out += node.data;
    return;
  }
  const std::size_t start = out.size();
  // Nine bytes are held open for the header because the size is known only once the parts are
  // written. The place is kept as an index, since appending can move the buffer.
  out.append(9, '\0');
  for (const Node* part : node.parts) append_le_form(*part, out);
  // The stored size also counts the two content type bytes, hence body + 2 below. A block holding
  // one run of 5 bytes takes 14 bytes in all and stores 7.
  const std::uint64_t body = out.size() - start - 9;
  // Widening through a signed 64-bit number keeps a negative type out of range for the packer: -1
  // arrives as a huge value, not as 0xffff.
  Bytes btype = compat::struct_pack_u16_le(static_cast<std::uint64_t>(std::int64_t{node.btype}));
  Bytes size = compat::struct_pack_u32_le(static_cast<std::int64_t>(body + 2));
  Bytes ctype = compat::struct_pack_u16_le(static_cast<std::uint64_t>(std::int64_t{node.ctype}));
  out[start] = 0x5a;
  out.replace(start + 1, 2, btype);
  out.replace(start + 3, 4, size);
  out.replace(start + 7, 2, ctype);
}

void append_tree_form(const Node& node, Bytes& out, bool big_endian) {
  if (!node.is_block()) {
    out += node.data;
    return;
  }
  // Checked before the parts are written, so an outer block is refused ahead of the blocks inside
  // it. A content type of -1 is refused here, while write_recording accepts it.
  if (!fits_u16(node.ctype) || !fits_u16(node.btype)) compat::crash(kFormatH);
  const std::size_t start = out.size();
  out.append(9, '\0');
  for (const Node* part : node.parts) append_tree_form(*part, out, big_endian);
  const std::uint64_t body = out.size() - start - 9;
  out[start] = 0x5a;
  put16(&out[start + 1], static_cast<std::uint32_t>(node.btype), big_endian);
  put32(&out[start + 3], static_cast<std::uint32_t>(body + 2), big_endian);
  put16(&out[start + 7], static_cast<std::uint32_t>(node.ctype), big_endian);
}
// Tree::write_node, telling the recorder where each block begins in the output.
template <typename Record>
bool write_recording(const Node& node, Bytes& out, std::string& reason, bool big_endian,
                     const Record& record) {
  if (!node.is_block()) {
    out += node.data;
    return true;
  }
  const std::size_t start = out.size();
  record(node, start);
  out.append(9, '\0');
  for (const Node* part : node.parts)
    if (!write_recording(*part, out, reason, big_endian, record)) return false;
  // Everything after the start byte, type and size field counts, which is the same number as body
  // + 2 in the other forms.
  const std::uint64_t size = out.size() - start - 7;
  // Tested after the parts, so the innermost block that does not fit is the one named. A content
  // type of -1 passes and is written as 0.
  if (size > 0xffffffffu || !fits_u16(node.btype) || (node.ctype != -1 && !fits_u16(node.ctype))) {
    reason = compat::format(kNoFit, node.offset);
    return false;
  }
  out[start] = 0x5a;
  put16(&out[start + 1], static_cast<std::uint32_t>(node.btype), big_endian);
  put32(&out[start + 3], static_cast<std::uint32_t>(size), big_endian);
  put16(&out[start + 7], node.ctype == -1 ? 0u : static_cast<std::uint32_t>(node.ctype),
        big_endian);
  return true;
}
}  // namespace

bool Tree::write_node(const Node& node, Bytes& out, std::string& reason) const {
  return write_recording(node, out, reason, big_endian, [](const Node&, std::size_t) {});
}

// Fills in the offsets of the blocks that are already keys of wanted and adds no keys. The caller
// sets position to where the list begins, and the walk moves it to where the list ends.
void Tree::place_only(const Parts& list, std::uint64_t& position,
                      std::unordered_map<const Node*, std::uint32_t>& wanted) const {
  ptxtree_detail::for_each_placed(list, position, [&](const Node& n, std::uint64_t at) {
    if (n.is_block()) {
      const auto it = wanted.find(&n);
      if (it != wanted.end()) it->second = static_cast<std::uint32_t>(at);
    }
    return true;
  });
}

// Not const, because write_tree puts the remade index into the index block's own run. The second
// attempt can start over freely: write_tree clears out and fills the index again from index_body.
bool Tree::serialize(Bytes& out, std::string& reason) {
  sysutil::TimedStage timed("Tree::serialize");
  // With the shortcuts the bound blocks are placed while they are written; a write that fails
  // that way is made again the plain way, so that its reason is the one the plain order meets
  // first.
  if (ptxtree::shortcuts_on() && write_tree(out, reason, Placing::kWhileWriting)) return true;
  return write_tree(out, reason, Placing::kWalk);
}

// For a tree whose nodes still stand at the offsets they were read from, as coverage checks; after
// an edit the old offsets would go into the index. With the shortcuts off the plain bytes are
// withheld and every node is written out.
bool Tree::serialize_covered(std::string_view plain, Bytes& out, std::string& reason) {
  sysutil::TimedStage timed("Tree::serialize");
  return write_tree(out, reason, Placing::kAsRead, ptxtree::shortcuts_on() ? plain : "");
}

bool Tree::write_tree(Bytes& out, std::string& reason, Placing placing, std::string_view plain) {
  // The first top-level block is the pointer block and the last is the index block. Both numbers
  // stay at parts.size() when there is no block at all.
  std::size_t first = parts.size();
  std::size_t last = parts.size();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i]->is_block()) continue;
    if (first == parts.size()) first = i;
    last = i;
  }
  const bool any_block = first != parts.size();
  // Only the bound blocks need their new offsets: look each block up among them (sorted by
  // identity) in write order.
  std::vector<const Node*> bound;
  // Runs parallel to bound: placed[i] is the new offset of bound[i], or UINT64_MAX while that
  // block has not been met.
  std::vector<std::uint64_t> placed;
  // Most blocks are bound to nothing: a bit per hashed identity turns them away cheaply.
  std::vector<std::uint64_t> maybe;
  // The filter can let an unbound block through but turns no bound one away, so the binary search
  // decides. It needs maybe to be filled, which kAsRead skips because it never calls this.
  const auto place = [&](const Node& n, std::uint64_t at) {
    if (n.is_block() && (maybe[filter_bit(&n) >> 6] >> (filter_bit(&n) & 63) & 1)) {
      auto it = std::lower_bound(bound.begin(), bound.end(), &n);
      if (it != bound.end() && *it == &n) placed[static_cast<std::size_t>(it - bound.begin())] = at;
    }
    return true;
  };
  // The index body with every bound block's new offset, into the index block's run.
  const auto fill_index = [&](Node* holder) {
    // Works on a copy, so index_body stays as it was for another write, and the bytes between the
    // bindings are carried over unchanged.
    Bytes copy = index_body;
    for (const IndexBinding& b : index) {
      std::uint64_t at = UINT64_MAX;
      if (b.block != nullptr) {
        // No test for the end is needed: every non-null binding was put into bound before this
        // runs.
        auto it = std::lower_bound(bound.begin(), bound.end(), b.block);
        at = placed[static_cast<std::size_t>(it - bound.begin())];
      }
      if (at == UINT64_MAX) {
        reason = compat::format(kGone, b.block != nullptr ? b.block->offset : -1);
        return false;
      }
      // The first test keeps the subtraction from wrapping below zero. In a body of 10 bytes,
      // position 6 is the last that leaves room for four bytes; 7 is refused.
      if (b.position > copy.size() || copy.size() - b.position < 4) {
        reason = compat::format(kBindingPast, b.position);
        return false;
      }
      // Index offsets are little-endian even when the tree's block headers are big-endian.
      put32(&copy[b.position], static_cast<std::uint32_t>(at), false);
    }
    holder->parts.front()->data = std::move(copy);
    return true;
  };
  // Placed while written: the index block's one run is written after every block but the
  // index block itself, whose own place is known when its header is written.
  bool fill_at_holder = false;
  if (has_index) {
    if (!any_block) {
      reason = kNoTopBlock;
      return false;
    }
    bound.reserve(index.size());
    for (const IndexBinding& b : index)
      if (b.block != nullptr) bound.push_back(b.block);
    // Sorted for the binary searches, and without repeats because several entries can name one
    // block: bindings to A, B and A give two slots.
    std::sort(bound.begin(), bound.end());
    bound.erase(std::unique(bound.begin(), bound.end()), bound.end());
    placed.assign(bound.size(), UINT64_MAX);
    Node* holder = parts[last];
    // With more parts, blocks after the run would still have no place when the index is filled. No
    // reason is set, since serialize then makes the write again with kWalk.
    if (placing == Placing::kWhileWriting && holder->parts.size() != 1) return false;
    if (placing == Placing::kAsRead) {
      // Every bound block is a block of the covered parts (the index names only blocks the
      // parse found), and stands where it was read.
      for (std::size_t i = 0; i < bound.size(); ++i)
        placed[i] = static_cast<std::uint64_t>(static_cast<std::uint32_t>(bound[i]->offset));
    } else {
      maybe.assign(kFilterWords, 0);
      for (const Node* b : bound)
        maybe[filter_bit(b) >> 6] |= std::uint64_t{1} << (filter_bit(b) & 63);
    }
    if (placing == Placing::kWalk) {
      sysutil::TimedStage place_timed("Tree::place");
      // The parts follow the file header, so the first one is placed right behind it.
      std::uint64_t position = kHeaderSize;
      ptxtree_detail::for_each_placed(parts, position, place);
    }
    if (holder->parts.empty()) {
      reason = kIndexNoParts;
      return false;
    }
    if (holder->parts.front()->is_block()) {
      reason = kIndexFirstBlock;
      return false;
    }
    fill_at_holder = placing == Placing::kWhileWriting;
    // The other two ways know every place by now, so the index is filled before anything is
    // written.
    if (!fill_at_holder && !fill_index(holder)) return false;
  } else if (has_pointer && !any_block) {
    reason = kNoTopBlock;
    return false;
  }

  const std::uint64_t reserve = static_cast<std::uint64_t>(std::max(file_size, 0));
  out.clear();
  out.reserve(reserve + reserve / 8 + 4096);
  out = header;
  std::uint64_t first_at = 0;
  std::uint64_t last_at = 0;
  std::size_t from = 0;
  // A covered tree's nodes before the index block tile the plain bytes from the header to the
  // index block's offset unchanged: those bytes are what writing the nodes gives.
  if (placing == Placing::kAsRead && has_index && !plain.empty() &&
      plain.size() == static_cast<std::uint64_t>(std::max(file_size, 0)) &&
      plain.substr(0, kHeaderSize) == header &&
      parts.front()->offset == static_cast<std::int32_t>(kHeaderSize)) {
    const auto holder_at =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(parts[last]->offset));
    if (holder_at >= kHeaderSize && holder_at <= plain.size()) {
      out.append(plain.substr(kHeaderSize, holder_at - kHeaderSize));
      // The loop now starts at the index block and would not pass the first block, so its place is
      // taken from its offset.
      first_at = static_cast<std::uint64_t>(static_cast<std::uint32_t>(parts[first]->offset));
      from = last;
    }
  }
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (i == first) first_at = out.size();
    if (i == last) last_at = out.size();
    if (fill_at_holder) {
      if (i == last) {
        // An index entry may name the index block itself, so its place is recorded before the
        // index is filled. The parts after it are runs and need no recording.
        place(*parts[i], out.size());
        if (!fill_index(parts[i])) return false;
      }
      if (i < last ? !write_recording(*parts[i], out, reason, big_endian, place)
                   : !write_node(*parts[i], out, reason))
        return false;
    } else if (!write_node(*parts[i], out, reason)) {
      return false;
    }
  }
  if (out.size() > kLargestFile) {
    reason = compat::format(kTooLarge, out.size());
    return false;
  }
  if (has_pointer) {
    // The loop wrote this block like any other; it is remade here because the position of the last
    // block was not known then. Offsets already taken hold as long as the block spans the same 11
    // bytes.
    const Node& pointer_block = *parts[first];
    char remade[kPointerLength];
    remade[0] = 0x5a;
    put16(remade + 1, static_cast<std::uint32_t>(pointer_block.btype), big_endian);
    // The size is 11 - 7 = 4: the position takes bytes 7 to 10, where another block has its
    // content type and the start of its body.
    put32(remade + 3, 4, big_endian);
    put32(remade + 7, static_cast<std::uint32_t>(last_at), big_endian);
    out.replace(first_at, ptxtree::block_length(pointer_block), remade, kPointerLength);
  }
  return true;
}

// The parts alone, without file header and without remaking index or pointer. A type out of range
// goes to compat::crash, not to a reason.
Bytes Tree::parts_bytes(const Parts& list) const {
  Bytes out;
  for (const Node* node : list) append_tree_form(*node, out, big_endian);
  return out;
}

// Succeeds if each node begins where the one before it ended and the last ends at file_size, so
// gaps and overlaps both fail. A node read at 0x44 when the walk stands at 0x40 is reported with
// both numbers. end is set only on success.
bool Tree::coverage(std::uint64_t& end, std::string& reason) const {
  sysutil::TimedStage timed("Tree::coverage");
  std::uint64_t position = kHeaderSize;
  const bool tiled =
      ptxtree_detail::for_each_placed(parts, position, [&](const Node& n, std::uint64_t at) {
        if (static_cast<std::int64_t>(n.offset) == static_cast<std::int64_t>(at)) return true;
        reason = compat::format(kCoverageNode, n.offset, at);
        return false;
      });
  if (!tiled) return false;
  if (position != static_cast<std::uint64_t>(static_cast<std::int64_t>(file_size))) {
    reason = compat::format(kCoverageEnd, position, file_size);
    return false;
  }
  end = position;
  return true;
}

// Stops at the first difference and names it in reason, leaving the recursive comparison of the
// parts for last.
bool Tree::same_as(const Tree& o, std::string& reason) const {
  if (file_size != o.file_size || header != o.header || big_endian != o.big_endian ||
      block_count != o.block_count || max_depth != o.max_depth || has_pointer != o.has_pointer ||
      pointer != o.pointer || has_index != o.has_index || index_entries != o.index_entries ||
      index_problem != o.index_problem || skip != o.skip || skipped != o.skipped ||
      not_block_offsets != o.not_block_offsets || index_body != o.index_body) {
    reason = kOwnFields;
    return false;
  }
  if (rejected.size() != o.rejected.size()) {
    reason = kRejected;
    return false;
  }
  for (std::size_t i = 0; i < rejected.size(); ++i) {
    const Rejection& a = rejected[i];
    const Rejection& b = o.rejected[i];
    if (a.offset != b.offset || a.btype != b.btype || a.size != b.size || a.ctype != b.ctype ||
        a.room != b.room || a.reason != b.reason) {
      reason = compat::format(kRejectedAt, i);
      return false;
    }
  }
  if (index.size() != o.index.size()) {
    reason = kIndex;
    return false;
  }
  for (std::size_t i = 0; i < index.size(); ++i) {
    const IndexBinding& a = index[i];
    const IndexBinding& b = o.index[i];
    // The two trees have separate nodes, so bound blocks are matched by their original offsets and
    // not by address.
    const bool same = a.position == b.position && (a.block == nullptr) == (b.block == nullptr) &&
                      (a.block == nullptr || a.block->offset == b.block->offset);
    if (!same) {
      reason = compat::format(kIndexAt, i);
      return false;
    }
  }
  return ptxtree::same_parts(parts, o.parts, reason);
}

namespace ptxtree {

// Lists each block the walk meets, in walk order, with the place it would get if the list began at
// position. position ends up behind the list.
std::vector<std::pair<const Node*, std::uint32_t>> new_offsets(const Parts& list,
                                                               std::uint64_t& position) {
  std::vector<std::pair<const Node*, std::uint32_t>> out;
  ptxtree_detail::for_each_placed(list, position, [&](const Node& n, std::uint64_t at) {
    if (n.is_block()) out.emplace_back(&n, static_cast<std::uint32_t>(at));
    return true;
  });
  return out;
}

std::uint64_t block_length(const Node& node) {
  if (!node.is_block()) return node.data.size();
  // Starts behind the nine header bytes and lets the walk add the parts: a block with one run of 5
  // bytes gives 14.
  std::uint64_t position = 9;
  ptxtree_detail::for_each_placed(node.parts, position,
                                  [](const Node&, std::uint64_t) { return true; });
  return position;
}

Bytes serialize_block(const Node& node) {
  Bytes out;
  append_le_form(node, out);
  return out;
}

// Offsets and stored sizes count too, so equal content read from different places is not the same.
// A node's own fields are compared before its parts, and the offset reported is the one in a.
bool same_parts(const Parts& a, const Parts& b, std::string& reason) {
  if (a.size() != b.size()) {
    reason = kPartCount;
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Node& x = *a[i];
    const Node& y = *b[i];
    if (x.kind != y.kind || x.offset != y.offset || x.data != y.data || x.btype != y.btype ||
        x.size != y.size || x.ctype != y.ctype) {
      reason = compat::format(kNodeAt, x.offset);
      return false;
    }
    if (!same_parts(x.parts, y.parts, reason)) return false;
  }
  return true;
}

// Describes the direct parts only, each followed by a comma: a run, a block of content type 0x12
// and a run give "-,0012,-,".
std::string shape_text(const Node& block) {
  std::string out;
  for (const Node* part : block.parts)
    out += part->is_block() ? compat::format("%04lx,", part->ctype) : "-,";
  return out;
}

// At least four hex digits each, with spaces only between them: 0x12 and 0x2034 give "0012 2034",
// and an empty list gives an empty text.
std::string ids_text(const std::vector<std::uint32_t>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ' ';
    out += compat::format("%04lx", ids[i]);
  }
  return out;
}

}  // namespace ptxtree
}  // namespace korrin
