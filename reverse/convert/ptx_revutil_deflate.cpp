/*
 * Walks the input once from front to back and writes it as literals or as references to earlier
 * bytes, packed into the output text. deflate asks the matcher for a match at the current
 * position, looks whether the next position does better, and hands the choice to put_symbol or
 * deflate_pair. The current position is entered into the matcher only after its own search, or it
 * would match itself at distance 0. The bit writer shares the output text, so the checksum bytes
 * may follow only after flush.
 */
#include "convert/ptx_revutil_deflate.h"

#include <algorithm>
#include <vector>

namespace korrin::revutil {

namespace {

constexpr int kHashSize = 1 << 15;
constexpr int kWindow = 32768;
constexpr int kMaxMatch = 258;
constexpr int kChainBudget = 48;

// Index i stands for symbol 257 + i, and the extra bits hold what exceeds the base. Length 20
// takes index 12 (base 19): symbol 269, then the value 1 in 2 bits.
constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                               33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                               1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The fixed literal/length code of a symbol 0..287.
void put_symbol(DeflateBits& bits, int symbol) {
  if (symbol < 144) {
    bits.put_code(0x30 + symbol, 8);
  } else if (symbol < 256) {
    bits.put_code(0x190 + (symbol - 144), 9);
  } else if (symbol < 280) {
    bits.put_code(symbol - 256, 7);
  } else {
    bits.put_code(0xC0 + (symbol - 280), 8);
  }
}

// Positions sharing a hash form a chain: head holds the newest, prev leads from each to the next
// older, and -1 ends it. Unequal byte triples can share a hash, so search compares the bytes
// themselves.
struct Matcher {
  const std::uint8_t* b;
  int n;
  std::vector<std::int32_t> head;
  std::vector<std::int32_t> prev;

  int hash(int p) const { return ((b[p] << 10) ^ (b[p + 1] << 5) ^ b[p + 2]) & 0x7FFF; }
  void insert(int p) {
    const int h = hash(p);
    prev[p] = head[h];
    head[h] = p;
  }
  // The longest match at p among at most 48 chain candidates within the window; the nearest
  // stays among equal lengths. Length 0 when none of 3 bytes or more.
  void search(int p, int& best_len, int& best_dist) const {
    best_len = 0;
    best_dist = 0;
    const int max = std::min(n - p, kMaxMatch);
    int cand = head[hash(p)];
    int budget = kChainBudget;
    while (cand != -1 && p - cand <= kWindow && budget > 0) {
      // A longer match must also agree at offset best_len, so one comparison can spare the full
      // count. The index stays below n because the loop ends once best_len reaches max.
      if (b[cand + best_len] == b[p + best_len]) {
        int len = 0;
        while (len < max && b[cand + len] == b[p + len]) ++len;
        if (len > best_len) {
          best_len = len;
          best_dist = p - cand;
          if (len == max) break;
        }
      }
      cand = prev[cand];
      --budget;
    }
    if (best_len < 3) best_len = 0;
  }
};

}  // namespace

void DeflateBits::put(std::uint32_t value, int count) {
  // At most 7 bits are pending here, so 24 more give 31 and fit the 32-bit accumulator.
  bits_ |= (value & ((1u << count) - 1u)) << count_;
  count_ += count;
  most_held_ = std::max(most_held_, count_);
  while (count_ >= 8) {
    out_.push_back(static_cast<char>(bits_ & 0xFF));
    bits_ >>= 8;
    count_ -= 8;
  }
}

void DeflateBits::put_code(std::uint32_t code, int count) {
  std::uint32_t reversed = 0;
  for (int i = 0; i < count; ++i) reversed |= ((code >> i) & 1u) << (count - 1 - i);
  put(reversed, count);
}

void DeflateBits::flush() {
  if (count_ > 0) out_.push_back(static_cast<char>(bits_ & 0xFF));
  bits_ = 0;
  count_ = 0;
}

void deflate_pair(DeflateBits& bits, int length, int distance) {
  int li = 28;
  // 258 has a symbol of its own without extra bits; the loop stops at index 27, which serves 227
  // to 257.
  if (length < 258) {
    li = 0;
    while (li + 1 < 28 && kLengthBase[li + 1] <= length) ++li;
  }
  put_symbol(bits, 257 + li);
  if (kLengthExtra[li] > 0) bits.put(static_cast<std::uint32_t>(length - kLengthBase[li]), kLengthExtra[li]);
  int di = 0;
  while (di + 1 < 30 && kDistBase[di + 1] <= distance) ++di;
  bits.put_code(static_cast<std::uint32_t>(di), 5);
  if (kDistExtra[di] > 0) bits.put(static_cast<std::uint32_t>(distance - kDistBase[di]), kDistExtra[di]);
}

std::string deflate(const void* bytes, std::size_t length, DeflateStats* stats) {
  const auto* b = static_cast<const std::uint8_t*>(bytes);
  const int n = static_cast<int>(length);
  std::string out;
  out.reserve(length / 2 + 16);
  out.push_back(static_cast<char>(0x78));
  out.push_back(static_cast<char>(0x9C));
  DeflateBits bits(out);
  bits.put(3, 3);  // the last block, fixed codes

  Matcher m{b, n, std::vector<std::int32_t>(kHashSize, -1),
            std::vector<std::int32_t>(std::max<std::size_t>(length, 1), -1)};
  int p = 0;
  while (p < n) {
    int l1 = 0;
    int d1 = 0;
    if (p + 2 < n) {
      m.search(p, l1, d1);
      m.insert(p);
    }
    if (l1 == 0) {
      put_symbol(bits, b[p]);
      ++p;
      continue;
    }
    int l2 = 0;
    int d2 = 0;
    if (p + 3 < n) m.search(p + 1, l2, d2);
    // The later match must win by two bytes to pay for the literal before it: with l1 = 3, an l2
    // of 4 keeps the first match, while 5 covers 6 bytes in all.
    if (l2 > l1 + 1) {
      put_symbol(bits, b[p]);
      deflate_pair(bits, l2, d2);
      for (int q = p + 1; q <= p + l2; ++q)
        if (q + 2 < n) m.insert(q);
      p += l2 + 1;
    } else {
      deflate_pair(bits, l1, d1);
      for (int q = p + 1; q <= p + l1 - 1; ++q)
        if (q + 2 < n) m.insert(q);
      p += l1;
    }
  }
  put_symbol(bits, 256);
  bits.flush();

  // The checksum covers the uncompressed bytes; a starts at 1, so empty input ends in 00 00 00 01.
  std::uint32_t a = 1;
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < length; ++i) {
    a = (a + b[i]) % 65521;
    s = (s + a) % 65521;
  }
  for (int shift : {8, 0}) out.push_back(static_cast<char>((s >> shift) & 0xFF));
  for (int shift : {8, 0}) out.push_back(static_cast<char>((a >> shift) & 0xFF));
  if (stats) stats->most_bits_held = bits.most_held();
  return out;
}

}  // namespace korrin::revutil
