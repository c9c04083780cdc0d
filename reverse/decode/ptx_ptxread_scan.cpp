/*
 * Supplies the byte-level reading the decoders share: little-endian numbers, block headers,
 * length-prefixed names, packed integers and tempo conversion. A block's size counts from its
 * content id, so a block at p ends at p + 7 + size, and the header tests here rest on that sum.
 * Blocks can be walked as a tree, where a parent steps over a found child whole, or as a flat
 * list, where every offset is tested and nested blocks appear beside their parents. Nothing is
 * kept between calls.
 */
#include "decode/ptx_ptxread_scan.h"

#include <algorithm>
#include <cstdio>

namespace korrin::ptxread {

// Gives 0 when the bytes do not reach that far, which looks the same as a stored 0. A caller that
// must tell them apart has to test fits itself. The width must not exceed 8.
uint64_t read_le(const uint8_t* bytes, uint64_t length, uint64_t at, unsigned width) {
  if (!fits(length, at, width)) return 0;
  uint64_t v = 0;
  // The cast comes before the shift because a plain int could not be shifted by 32 or more. The
  // bytes 10 27 (hex) give 0x2710, which is 10000.
  for (unsigned k = 0; k < width; ++k) v |= static_cast<uint64_t>(bytes[at + k]) << (8 * k);
  return v;
}

bool full_header(const uint8_t* bytes, uint64_t length, uint64_t p, uint64_t end) {
  if (!fits(length, p, kHeaderSize) || bytes[p] != kMagic || bytes[p + 2] != 0) return false;
  const uint32_t size = size_of(bytes, length, p);
  // A block at 100 of size 20 ends at 127, so it passes for an end of 127 and fails for 126.
  return size != 0 && p + 7 + size <= end;
}

bool full_header(const uint8_t* bytes, uint64_t length, uint64_t p, uint64_t end, uint16_t id) {
  return full_header(bytes, length, p, end) && id_at(bytes, length, p + 7, id);
}

namespace {

// A length-prefixed name whose every byte passes `allowed`.
bool read_name_of(const uint8_t* bytes, uint64_t length, uint64_t at, uint64_t end,
                  uint32_t max_length, std::string& out, bool (*allowed)(uint8_t)) {
  // Emptied before any test, so a failed read never leaves an earlier name in the caller's string.
  out.clear();
  if (!fits(length, at, 4)) return false;
  const uint32_t n = u32_at(bytes, length, at);
  const uint64_t from = at + 4;
  // An empty name counts as a failure, so callers that accept one must look at the length prefix
  // themselves.
  if (n < 1 || n > max_length || from + n > std::min(end, length)) return false;
  for (uint64_t k = from; k < from + n; ++k)
    if (!allowed(bytes[k])) return false;
  out.assign(reinterpret_cast<const char*>(bytes + from), n);
  return true;
}

}  // namespace

bool read_name(const uint8_t* bytes, uint64_t length, uint64_t at, uint64_t end,
               uint32_t max_length, std::string& out, bool ascii) {
  return read_name_of(bytes, length, at, end, max_length, out,
                      ascii ? &is_plain_ascii : &is_name_byte);
}

bool read_stored_name(const uint8_t* bytes, uint64_t length, uint64_t at, uint64_t end,
                      uint32_t max_length, std::string& out) {
  // Takes any byte value, zero bytes included, so the name comes back exactly as stored and may
  // not be printable text.
  return read_name_of(bytes, length, at, end, max_length, out, [](uint8_t) { return true; });
}

bool read_track_name(const uint8_t* bytes, uint64_t length, uint64_t at, uint64_t end,
                     uint32_t max_length, std::string& out) {
  return read_stored_name(bytes, length, at, end, max_length, out);
}

std::string read_raw_name(const uint8_t* bytes, uint64_t length, uint64_t at) {
  if (!fits(length, at, 4)) return {};
  const uint64_t n = u32_at(bytes, length, at);
  const uint64_t from = at + 4;
  // A prefix that is too long is cut to the bytes left instead of refused: with 110 bytes, a name
  // at 100 that claims 50 gives the 6 bytes from 104. The fits test above keeps the subtraction
  // from wrapping.
  const uint64_t take = std::min<uint64_t>(n, length - from);
  return std::string(reinterpret_cast<const char*>(bytes + from), take);
}

namespace {

// One block's header as the tree form reads it: 'Z' with its header inside the bytes, type
// below 256, end within the bound (a size of 0 passes).
bool node_header(const uint8_t* bytes, uint64_t length, uint64_t pos, uint64_t bound,
                 BlockNode& node) {
  if (!(pos + 8 < length) || bytes[pos] != kMagic) return false;
  const uint16_t type = u16_at(bytes, length, pos + 1);
  const uint32_t size = size_of(bytes, length, pos);
  // A type above 255 means its high byte is not 0, the same test full_header makes. The bound is
  // the parent's end, so a child can never reach outside its parent.
  if (type > 255 || pos + 7 + size > bound) return false;
  node.offset = pos + 7;
  node.size = size;
  node.type = type;
  node.content_id = id_of(bytes, length, pos);
  return true;
}

// The node pointer aims into the parent's children list. It stays valid because the parent adds no
// further child until this frame has been popped.
struct Frame {
  BlockNode* node;
  uint64_t pos;  // the block's 'Z'
  uint64_t l;    // the next candidate is pos + l
};

}  // namespace

bool parse_block_node(const uint8_t* bytes, uint64_t length, uint64_t pos, uint64_t bound,
                      BlockNode& out) {
  out = BlockNode{};
  if (!node_header(bytes, length, pos, bound, out)) return false;
  // Every candidate offset is tested once by the innermost open block, and a found child is
  // passed over whole by its parent, so the work is linear in the block's size; the budget
  // only guards that promise.
  uint64_t budget = 4 * (static_cast<uint64_t>(out.size) + 16);
  std::vector<Frame> stack;
  const auto open = [&](BlockNode* node, uint64_t at) {
    // A block at the depth limit is still recorded in its parent, but its contents are not
    // searched.
    if (node->size > 1 && at + 1 < bound && stack.size() < static_cast<size_t>(kMaxDepth))
      stack.push_back(Frame{node, at, 1});
  };
  open(&out, pos);
  while (!stack.empty()) {
    Frame& top = stack.back();
    // A child of size 1 or more that began at pos + size would end past this block, so the search
    // stops there. A spent budget closes all frames in the same way, and the call still returns
    // true with the nodes found so far.
    if (top.l >= top.node->size || budget == 0) {
      stack.pop_back();
      continue;
    }
    --budget;
    const uint64_t at = top.pos + top.l;
    const uint64_t end = top.pos + 7 + top.node->size;
    BlockNode child;
    if (!node_header(bytes, length, at, end, child)) {
      top.l += 1;
      continue;
    }
    // Moves past the whole child before it is opened, since top cannot be used afterwards. A child
    // found at 20 with size 30 makes 57 the next candidate.
    top.l += static_cast<uint64_t>(child.size) + 7;
    top.node->children.push_back(std::move(child));
    BlockNode* added = &top.node->children.back();
    open(added, at);  // `top` may move; it is not used after this
  }
  return true;
}

FlatBlocks flat_block_list(const uint8_t* bytes, uint64_t length,
                           const std::vector<uint16_t>& ids) {
  FlatBlocks out;
  // Keeps length - 10 in the loop below from wrapping to a huge number.
  if (length < 10) return out;
  std::vector<char> want(65536, 0);
  for (uint16_t id : ids) want[id] = 1;
  // Moves on by one byte even after a hit, which is how nested blocks are found. The offsets come
  // out ascending, and strip routing relies on that order.
  for (uint64_t p = 0; p <= length - 10; ++p) {
    if (!full_header(bytes, length, p, length)) continue;
    const uint16_t id = id_of(bytes, length, p);
    if (!ids.empty() && !want[id]) continue;
    out.offset.push_back(p);
    out.size.push_back(size_of(bytes, length, p));
    out.content_id.push_back(id);
  }
  return out;
}

namespace {

struct Widths {
  unsigned a, b, c, d;
};

// Each width is half a byte. With 0x30, 0x21 and 0x40 at j + 1 to j + 3 the widths are 3, 1, 2 and
// 4, so the values start at j + 5, j + 9 and j + 11; the second width is only skipped over.
Widths widths_at(const uint8_t* bytes, uint64_t j) {
  return Widths{static_cast<unsigned>(bytes[j + 1] >> 4), static_cast<unsigned>(bytes[j + 2] & 15),
                static_cast<unsigned>(bytes[j + 2] >> 4), static_cast<unsigned>(bytes[j + 3] >> 4)};
}

}  // namespace

PackedInts read_packed_ints(const uint8_t* bytes, uint64_t j, uint64_t length) {
  PackedInts v;
  if (!fits(length, j, 5)) return v;
  const Widths w = widths_at(bytes, j);
  // One width out of range makes the whole record zero, while read_packed_inline zeroes just the
  // value concerned. The two also take j and length in opposite order, and the compiler cannot
  // notice a swap.
  if (w.a > 5 || w.c > 5 || w.d > 5 || w.b > 8) return v;
  const uint64_t at_a = j + 5, at_c = at_a + w.a + w.b, at_d = at_c + w.c;
  if (w.a > 0 && fits(length, at_a, w.a)) v.a = static_cast<double>(read_le(bytes, length, at_a, w.a));
  if (w.c > 0 && fits(length, at_c, w.c)) v.c = static_cast<double>(read_le(bytes, length, at_c, w.c));
  if (w.d > 0 && fits(length, at_d, w.d)) v.d = static_cast<double>(read_le(bytes, length, at_d, w.d));
  return v;
}

PackedInts read_packed_inline(const uint8_t* bytes, uint64_t length, uint64_t j) {
  PackedInts v;
  if (!fits(length, j, 5)) return v;
  const Widths w = widths_at(bytes, j);
  const uint64_t at_a = j + 5, at_c = at_a + w.a + w.b, at_d = at_c + w.c;
  const auto one = [&](unsigned width, uint64_t at) {
    return width >= 1 && width <= 5 && fits(length, at, width)
               ? static_cast<double>(read_le(bytes, length, at, width))
               : 0.0;
  };
  v.a = one(w.a, at_a);
  v.c = one(w.c, at_c);
  v.d = one(w.d, at_d);
  return v;
}

double ticks_to_seconds(const TempoMap& map, double ticks, double default_tempo) {
  if (map.empty()) return ticks * 60.0 / (default_tempo * kTicksPerQuarter);
  if (map.front().position > ticks) return ticks * 60.0 / (map.front().tempo * kTicksPerQuarter);
  double seconds = 0;
  // Adds up the stretch under each tempo, so the map must ascend by position. With 120 from tick 0
  // and 60 from quarter 8, quarter 10 lies at 4 + 2 = 6 seconds.
  for (size_t k = 0; k < map.size() && map[k].position < ticks; ++k) {
    const double next = k + 1 < map.size() ? map[k + 1].position : 1e18;
    seconds += (std::min(ticks, next) - map[k].position) * 60.0 / (map[k].tempo * kTicksPerQuarter);
  }
  return seconds;
}

// Both lists must ascend, with reach as the running maximum of the ends. For starts 100, 200, 600
// and reaches 500, 500, 700, offset 400 gives 0 and offset 550 gives -1. A block that starts or
// ends exactly at the offset does not hold it.
long first_holding(const std::vector<uint64_t>& starts, const std::vector<uint64_t>& reach, uint64_t at) {
  const size_t before = static_cast<size_t>(
      std::lower_bound(starts.begin(), starts.end(), at) - starts.begin());
  const size_t i = static_cast<size_t>(
      std::upper_bound(reach.begin(), reach.begin() + static_cast<long>(before), at) - reach.begin());
  return i < before ? static_cast<long>(i) : -1;
}

std::string unread_form_text(const UnreadForm& form, const std::string& saved_by) {
  char where[64];
  std::snprintf(where, sizeof where, " (0x%04x at 0x%llx)", form.content_id,
                static_cast<unsigned long long>(form.offset));
  return "the session's " + form.block + where +
         " is in a form this converter does not read (saved by " + saved_by + ")";
}

}  // namespace korrin::ptxread
