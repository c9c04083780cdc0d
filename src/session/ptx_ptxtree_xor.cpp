// Module ptxtree: the XOR layer of the stored session bytes.
//
// Every byte after the 20-byte header is stored XOR-combined with a key byte chosen by the
// header's XOR type (byte 18) and value (byte 19). The operation is its own inverse; the two
// names exist so that the timing summary tells the directions apart. The layer runs twice per
// editing step over the whole file, so the loop combines eight bytes at a time.
#include <cstring>
#include <functional>

#include "session/ptx_ptxtree.h"
#include "session/ptx_ptxtree_internal.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
constexpr const char* kShort = "shorter than the 20-byte header (%lu bytes)";
constexpr const char* kUnknownType = "unknown xor type 0x%02lx";

constexpr std::size_t kTypeAt = 18;
constexpr std::size_t kValueAt = 19;
constexpr unsigned kTypeEveryByte = 1;  // key entry by position mod 256
constexpr unsigned kTypePerPage = 5;    // key entry by 4096-byte page mod 256
constexpr std::size_t kPageShift = 12;

// FALTRIX_SCRAMBLE1 exactly "1", read once: the plain one-byte loop (same output).
bool one_byte_loop() {
  static const bool on = sysutil::env_equals("FALTRIX_SCRAMBLE1", "1");
  return on;
}

// The number n in 0..255 with (n * factor) mod 256 == value; the factor is odd, so it exists
// and is value times the inverse of the factor mod 256. Each Newton step x * (2 - factor * x)
// doubles the low bits in which x is that inverse, and an odd factor is its own inverse in its
// low three bits: two steps give 12 bits, more than the 8 needed. (A search over n would say
// the same, but clang 14 at -O2 folds such a loop wrongly, as if the mask were not there.)
unsigned solve(unsigned factor, unsigned value) {
  unsigned inverse = factor;
  inverse *= 2 - factor * inverse;
  inverse *= 2 - factor * inverse;
  return (value * inverse) & 0xff;
}

unsigned char key_of(const unsigned char* table, unsigned type, std::size_t position) {
  return type == kTypeEveryByte ? table[position & 0xff] : table[(position >> kPageShift) & 0xff];
}

// The header's checks; false with the reason when the layer cannot be applied.
bool check_header(std::string_view in, std::string& reason) {
  if (in.size() < kHeaderSize) {
    reason = compat::format(kShort, in.size());
    return false;
  }
  const unsigned type = static_cast<unsigned char>(in[kTypeAt]);
  if (type != kTypeEveryByte && type != kTypePerPage) {
    reason = compat::format(kUnknownType, type);
    return false;
  }
  return true;
}

// The key of a checked header: its type and its 256 entries. Eight spare entries let a group
// of eight read past entry 255 without wrapping: a group starts at a multiple of 8, so it never
// does, but the table stays readable either way.
struct KeyTable {
  unsigned type = 0;
  unsigned char table[256 + 8] = {};
};

KeyTable key_table(const unsigned char* header) {
  KeyTable key;
  key.type = header[kTypeAt];
  const unsigned value = header[kValueAt];
  const unsigned delta =
      key.type == kTypeEveryByte ? solve(53, value) : (256 - solve(11, value)) & 0xff;
  for (unsigned k = 0; k < 256; ++k) key.table[k] = static_cast<unsigned char>((k * delta) & 0xff);
  return key;
}

// Walks the key of a checked header over the positions from the header's end to n: up to a
// whole round of the key (256 bytes for the key by position, a page for the key by page) a
// byte at a time, then whole rounds as 64-bit words in a loop of fixed length over a local copy
// of the round's key, which the compiler turns into vector operations, then the rest a byte at
// a time. byte(p, key) is given each lone position and its key byte, word(at, key) each word's
// first position and its key; either returns false to stop the walk, which then returns false.
template <typename Byte, typename Word>
bool walk_key(const unsigned char* header, std::size_t n, Byte&& byte, Word&& word) {
  const KeyTable key = key_table(header);
  const unsigned type = key.type;
  const unsigned char* table = key.table;
  std::size_t p = kHeaderSize;
  const std::size_t round = type == kTypeEveryByte ? 256 : std::size_t{1} << kPageShift;
  for (; p < n && (p & (round - 1)) != 0; ++p)
    if (!byte(p, key_of(table, type, p))) return false;
  std::uint64_t keys[32];
  if (type == kTypeEveryByte) std::memcpy(keys, table, sizeof keys);
  for (; p + round <= n; p += round) {
    if (type != kTypeEveryByte) {
      const std::uint64_t key = 0x0101010101010101ull * table[(p >> kPageShift) & 0xff];
      for (std::uint64_t& k : keys) k = key;
    }
    std::uint64_t differ = 0;
    for (std::size_t at = p; at < p + round; at += sizeof keys)
      for (std::size_t k = 0; k < 32; ++k) differ |= word(at + 8 * k, keys[k]);
    if (differ != 0) return false;
  }
  for (; p < n; ++p)
    if (!byte(p, key_of(table, type, p))) return false;
  return true;
}

// Combines the n bytes of from after the header with their key bytes into to (the header is
// copied as it stands); from and to are the same buffer or apart. The header is a checked
// one. One pass over the bytes: a copy and then a combine in place read and wrote them twice.
void combine(const unsigned char* from, unsigned char* to, std::size_t n) {
  if (to != from) std::memcpy(to, from, kHeaderSize);
  if (one_byte_loop()) {
    const KeyTable key = key_table(from);
    for (std::size_t p = kHeaderSize; p < n; ++p) to[p] = from[p] ^ key_of(key.table, key.type, p);
    return;
  }
  walk_key(
      from, n,
      [&](std::size_t p, unsigned char key) {
        to[p] = from[p] ^ key;
        return true;
      },
      [&](std::size_t at, std::uint64_t key) {
        std::uint64_t word = 0;
        std::memcpy(&word, from + at, 8);
        word ^= key;
        std::memcpy(to + at, &word, 8);
        return std::uint64_t{0};
      });
}

// Whether stored holds the n bytes of plain combined with their key (the header as it stands),
// without writing them: the same walk as combine, each round compared as it is combined.
bool combines_to(const unsigned char* plain, const unsigned char* stored, std::size_t n) {
  if (std::memcmp(plain, stored, kHeaderSize) != 0) return false;
  return walk_key(
      plain, n, [&](std::size_t p, unsigned char key) { return stored[p] == (plain[p] ^ key); },
      [&](std::size_t at, std::uint64_t key) {
        std::uint64_t word = 0;
        std::uint64_t kept = 0;
        std::memcpy(&word, plain + at, 8);
        std::memcpy(&kept, stored + at, 8);
        return word ^ key ^ kept;
      });
}

void combine(Bytes& bytes) {
  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  combine(data, data, bytes.size());
}

bool xor_layer(std::string_view in, Bytes& out, std::string& reason) {
  if (!check_header(in, reason)) return false;
  // std::less orders any two pointers, also those of two different buffers.
  const std::less<const char*> before;
  const char* at = out.data();
  if (before(at, in.data() + in.size()) && before(in.data(), at + out.size())) {
    // The input lies in the output's own buffer: copy first, then combine in place.
    out.assign(in.data(), in.size());
    combine(out);
    return true;
  }
  // Every byte of the output (the zeros resize fills it with among them) is written below.
  out.resize(in.size());
  combine(reinterpret_cast<const unsigned char*>(in.data()),
          reinterpret_cast<unsigned char*>(out.data()), in.size());
  return true;
}
}  // namespace

namespace ptxtree_detail {
bool stores_as(std::string_view stored, std::string_view plain) {
  std::string reason;
  if (stored.size() != plain.size() || !check_header(plain, reason)) return false;
  return combines_to(reinterpret_cast<const unsigned char*>(plain.data()),
                     reinterpret_cast<const unsigned char*>(stored.data()), plain.size());
}

bool scramble_in_place(Bytes& bytes, std::string& reason) {
  sysutil::TimedStage timed("ptxtree::scramble");
  if (!check_header(bytes, reason)) return false;
  combine(bytes);
  return true;
}
}  // namespace ptxtree_detail

namespace ptxtree {

bool scramble(std::string_view in, Bytes& out, std::string& reason) {
  sysutil::TimedStage timed("ptxtree::scramble");
  return xor_layer(in, out, reason);
}

bool unscramble(std::string_view in, Bytes& out, std::string& reason) {
  sysutil::TimedStage timed("ptxtree::unscramble");
  return xor_layer(in, out, reason);
}

bool key_stream(std::string_view header, KeyStream& out, std::string& reason) {
  if (!check_header(header, reason)) return false;
  const KeyTable key = key_table(reinterpret_cast<const unsigned char*>(header.data()));
  out.by_page = key.type == kTypePerPage;
  std::memcpy(out.table, key.table, sizeof out.table);
  return true;
}

}  // namespace ptxtree
}  // namespace korrin
