// Module ptxread, block conventions: what every decoder of the plain session bytes shares. The
// 9-byte block header ('Z', u16 type, u32 size, u16 content id) and its tests, the block tree of
// the session model walk (built without recursion), the flat block list, length-prefixed names
// and their byte sets, the nibble-packed integers, little-endian field reads that never pass the
// buffer, tick positions (stored with the offset 10^12, 960000 ticks a quarter note) and their
// conversion to seconds, and the record a decoder leaves when it meets a form it does not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korrin::ptxread {

constexpr double kTicksPerQuarter = 960000.0;
constexpr int64_t kTickOffset = 1000000000000;  // 0xE8D4A51000: tick 0 as stored
constexpr uint8_t kMagic = 0x5A;                // 'Z', the first byte of every block
constexpr uint64_t kHeaderSize = 9;             // magic, type, size, content id

// One block of the tree form. `offset` is the offset of the content id (block start + 7): the
// body starts at offset + 2 and the block ends at offset + size.
struct BlockNode {
  uint64_t offset = 0;
  uint32_t size = 0;
  uint16_t type = 0;
  uint16_t content_id = 0;
  std::vector<BlockNode> children;

  uint64_t start() const { return offset - 7; }
  uint64_t end() const { return offset + size; }
};

// Every block one pass found, by increasing offset (three parallel lists).
struct FlatBlocks {
  std::vector<uint64_t> offset;  // the block's 'Z'
  std::vector<uint32_t> size;
  std::vector<uint16_t> content_id;
};

// One point of the session's tempo map: a tick position and quarter notes a minute.
struct TempoPoint {
  double position = 0;
  double tempo = 120;
};
using TempoMap = std::vector<TempoPoint>;

// The three values a packed-integer head gives (A, C, D; B is passed over); 0 when absent.
struct PackedInts {
  double a = 0;
  double c = 0;
  double d = 0;
};

// A block met in a form no decoder reads, where the form carries tracks, clips, placements or
// notes: the run ends rather than write a project that lacks them. `block` names it in words.
struct UnreadForm {
  std::string block;
  uint16_t content_id = 0;
  uint64_t offset = 0;  // the block's 'Z'
  bool found() const { return !block.empty(); }
};

// The work a decoder may spend on searches inside the blocks it found: a fixed multiple of the
// session's size. Real sessions use a small part of it; hostile nesting (blocks inside blocks,
// each searched to its end) runs out of it and the decoder stops, so that no input costs more
// than linear time.
class WorkBudget {
 public:
  explicit WorkBudget(uint64_t length, uint64_t factor = 64) : left_(factor * (length + 1024)) {}
  // False once the budget is spent.
  bool spend(uint64_t steps = 1) {
    if (left_ < steps) {
      left_ = 0;
      return false;
    }
    left_ -= steps;
    return true;
  }
  bool spent() const { return left_ == 0; }

 private:
  uint64_t left_;
};

// --- field reads: each is 0 (or false) when its bytes do not lie inside [0, length) ---

inline bool fits(uint64_t length, uint64_t at, uint64_t width) {
  return at <= length && width <= length - at;
}
uint64_t read_le(const uint8_t* bytes, uint64_t length, uint64_t at, unsigned width);
inline uint8_t u8_at(const uint8_t* b, uint64_t length, uint64_t at) {
  return at < length ? b[at] : 0;
}
inline uint16_t u16_at(const uint8_t* b, uint64_t length, uint64_t at) {
  return static_cast<uint16_t>(read_le(b, length, at, 2));
}
inline uint32_t u32_at(const uint8_t* b, uint64_t length, uint64_t at) {
  return static_cast<uint32_t>(read_le(b, length, at, 4));
}
inline uint64_t u40_at(const uint8_t* b, uint64_t length, uint64_t at) {
  return read_le(b, length, at, 5);
}
inline uint64_t u64_at(const uint8_t* b, uint64_t length, uint64_t at) {
  return read_le(b, length, at, 8);
}
// The content id (low byte first) equals `id` at q and q+1.
inline bool id_at(const uint8_t* b, uint64_t length, uint64_t q, uint16_t id) {
  return fits(length, q, 2) && b[q] == (id & 0xff) && b[q + 1] == (id >> 8);
}

// --- header tests (p is the block's 'Z') ---

// Full header test without the content-id condition: 'Z', type high byte 0, size not 0, end
// at most `end`.
bool full_header(const uint8_t* bytes, uint64_t length, uint64_t p, uint64_t end);
// The same with the content id.
bool full_header(const uint8_t* bytes, uint64_t length, uint64_t p, uint64_t end, uint16_t id);
inline uint32_t size_of(const uint8_t* b, uint64_t length, uint64_t p) {
  return u32_at(b, length, p + 3);
}
inline uint16_t id_of(const uint8_t* b, uint64_t length, uint64_t p) {
  return u16_at(b, length, p + 7);
}
inline uint64_t end_of(const uint8_t* b, uint64_t length, uint64_t p) {
  return p + 7 + size_of(b, length, p);
}

// --- names ---

// Name bytes: printable ASCII, UTF-8 continuation bytes and well-formed lead bytes.
inline bool is_name_byte(uint8_t c) {
  return (c >= 0x20 && c <= 0x7E) || (c >= 0x80 && c <= 0xBF) || (c >= 0xC2 && c <= 0xF4);
}
inline bool is_plain_ascii(uint8_t c) { return c >= 0x20 && c <= 0x7E; }
// The u32 length at `at` and the name after it, accepted when the length is 1..max_length, the
// name ends at or before `end` (and the bytes) and every byte is a name byte (plain ASCII when
// `ascii`). False leaves `out` empty.
bool read_name(const uint8_t* bytes, uint64_t length, uint64_t at, uint64_t end,
               uint32_t max_length, std::string& out, bool ascii = false);
// read_name with every byte allowed: for a block that its structure already marks (its
// bounds, its rows), the name is the bytes it holds. A byte 0 or a control byte in it costs at
// most how that name reads (the writers blank what a project line cannot hold, with a note),
// never the block it names.
bool read_stored_name(const uint8_t* bytes, uint64_t length, uint64_t at, uint64_t end,
                      uint32_t max_length, std::string& out);
// A track's or strip's name, read_stored_name: REAPER keeps a tab or any other byte in a
// track's name and faltrix writes it as it is, and a reader that refused the name would lose
// the row, and with it the pairing of every later row with its strip.
bool read_track_name(const uint8_t* bytes, uint64_t length, uint64_t at, uint64_t end,
                     uint32_t max_length, std::string& out);
// The u32 length at `at` and the bytes after it as they are, cut at the end of the bytes; empty
// when the length itself does not fit.
std::string read_raw_name(const uint8_t* bytes, uint64_t length, uint64_t at);

// --- scans ---

// The block tree at `pos`, children searched within the block, none past `bound`. Iterative:
// an explicit stack nested at most kMaxDepth deep (real sessions reach 8) and a work budget
// linear in the block's size, so hostile nesting costs linear time.
constexpr int kMaxDepth = 64;
bool parse_block_node(const uint8_t* bytes, uint64_t length, uint64_t pos, uint64_t bound,
                      BlockNode& out);

// The flat block list of the whole bytes: offsets 0 to length - 10, full header test against
// the whole length; with `ids` non-empty only blocks of those content ids are kept.
FlatBlocks flat_block_list(const uint8_t* bytes, uint64_t length,
                           const std::vector<uint16_t>& ids = {});

// The packed integers at j (head of 5 bytes; widths of A and D at most 5, of B at most 8).
PackedInts read_packed_ints(const uint8_t* bytes, uint64_t j, uint64_t length);
// The same form as the model walk and the region readers take it: each of A, C, D counts only
// with a width of 1 to 5 and its bytes inside the bytes, B any width; all 0 unless j + 5 fits.
PackedInts read_packed_inline(const uint8_t* bytes, uint64_t length, uint64_t j);

// Seconds of a tick position through the tempo map (the first tempo reaches back to tick 0).
double ticks_to_seconds(const TempoMap& map, double ticks, double default_tempo);

// The first index i of `starts` (block starts, ascending) with start < at < end, where `reach[i]`
// is the largest end among blocks 0..i; -1 when none holds `at`.
long first_holding(const std::vector<uint64_t>& starts, const std::vector<uint64_t>& reach, uint64_t at);

// The text of the refusal for a form not read: "the session's <block> (0x<id> at 0x<offset>)
// is in a form this converter does not read (saved by <saved_by>)".
std::string unread_form_text(const UnreadForm& form, const std::string& saved_by);

}  // namespace korrin::ptxread
