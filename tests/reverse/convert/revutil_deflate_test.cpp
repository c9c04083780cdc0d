// The compressor of the pooled ARA chunk: exact bytes for small inputs, the tokens its match
// search chooses (read back by a small fixed-code decoder of the test's own), and round trips
// through zlib.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "convert/ptx_revutil_deflate.h"
#include "runtime/ptx_compat.h"

namespace korrin::revutil {
namespace {

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// One decoded symbol: a literal (length 0) or a pair; `at` is its input position.
struct Token {
  int at = 0;
  int literal = -1;
  int length = 0;
  int distance = 0;
};

// Reads the one fixed-code block the compressor writes back into tokens.
class FixedReader {
 public:
  explicit FixedReader(const std::string& z) : z_(z) {}
  std::vector<Token> tokens() {
    EXPECT_EQ(bits(3), 3u);  // last block, fixed codes
    static const int lbase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int lextra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int dbase[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const int dextra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    std::vector<Token> out;
    int at = 0;
    for (;;) {
      int sym;
      unsigned code = code_bits(7);
      if (code <= 23) {
        sym = 256 + static_cast<int>(code);
      } else {
        code = (code << 1) | bits(1);
        if (code >= 0x30 && code <= 0xBF) {
          sym = static_cast<int>(code) - 0x30;
        } else if (code >= 0xC0 && code <= 0xC7) {
          sym = 280 + static_cast<int>(code) - 0xC0;
        } else {
          code = (code << 1) | bits(1);
          sym = 144 + static_cast<int>(code) - 0x190;
        }
      }
      if (sym == 256) break;
      Token t;
      t.at = at;
      if (sym < 256) {
        t.literal = sym;
        at += 1;
      } else {
        const int li = sym - 257;
        t.length = lbase[li] + static_cast<int>(bits(lextra[li]));
        const int di = static_cast<int>(code_bits(5));
        t.distance = dbase[di] + static_cast<int>(bits(dextra[di]));
        at += t.length;
      }
      out.push_back(t);
      if (out.size() > 10000000) break;
    }
    return out;
  }

 private:
  unsigned bits(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) {
      const std::size_t byte = 2 + pos_ / 8;
      const unsigned bit = byte < z_.size() ? (static_cast<unsigned char>(z_[byte]) >> (pos_ % 8)) & 1u : 0u;
      v |= bit << i;
      ++pos_;
    }
    return v;
  }
  unsigned code_bits(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | bits(1);
    return v;
  }
  const std::string& z_;
  std::size_t pos_ = 0;
};

std::string z(const std::string& in) { return deflate(in.data(), in.size()); }
std::vector<Token> tokens_of(const std::string& in) {
  const std::string out = z(in);
  return FixedReader(out).tokens();
}
const Token* token_at(const std::vector<Token>& ts, int at) {
  for (const Token& t : ts)
    if (t.at == at) return &t;
  return nullptr;
}

TEST(RevutilDeflate, ExactBytesOfSmallInputs) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "78 9c 03 00 00 00 00 01"},
      {"a", "78 9c 4b 04 00 00 62 00 62"},
      {"ab", "78 9c 4b 4c 02 00 01 26 00 c4"},
      {std::string(300, 'a'), "78 9c 4b 1c 05 44 03 00 d8 a8 71 ad"},
      {"abcabcabcabc", "78 9c 4b 4c 4a 86 23 00 1d e0 04 99"},
      // 144 takes the 9-bit code 110010000: 3 header bits, 9 code bits, 7 end bits.
      {std::string(1, '\x90'), "78 9c 9b 00 00 00 91 00 91"},
      {std::string(1, '\xff'), "78 9c fb 0f 00 01 00 01 00"},
  };
  for (const Case& c : cases) {
    const std::string out = z(c.in);
    EXPECT_EQ(hex(out), c.out) << c.in.size() << " bytes";
    EXPECT_EQ(compat::zlib_decompress(out), c.in);
  }
}

TEST(RevutilDeflate, TokensOfRepeats) {
  // 300 equal bytes: a literal, 258 back 1, 41 back 1.
  std::vector<Token> t = tokens_of(std::string(300, 'a'));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].literal, 'a');
  EXPECT_EQ(t[1].length, 258);
  EXPECT_EQ(t[1].distance, 1);
  EXPECT_EQ(t[2].length, 41);
  EXPECT_EQ(t[2].distance, 1);
  // One or two bytes are literals only, even when equal.
  for (const char* in : {"x", "xx"}) {
    for (const Token& k : tokens_of(in)) EXPECT_EQ(k.length, 0);
  }
}

TEST(RevutilDeflate, WindowReachesExactly32768Back) {
  // "XYZ", then filler that never holds 'X', then "XYZ" again at the given distance.
  for (int distance : {32768, 32769}) {
    std::mt19937 rng(7);
    std::string in = "XYZ";
    while (static_cast<int>(in.size()) < distance) in += static_cast<char>('a' + rng() % 20);
    in += "XYZ";
    const std::vector<Token> t = tokens_of(in);
    const Token* at = token_at(t, distance);
    ASSERT_NE(at, nullptr) << distance;
    if (distance == 32768) {
      EXPECT_EQ(at->length, 3);
      EXPECT_EQ(at->distance, 32768);
    } else {
      EXPECT_EQ(at->literal, 'X');
    }
    EXPECT_EQ(compat::zlib_decompress(z(in)), in);
  }
}

TEST(RevutilDeflate, LazyStepTakesTheNextMatchOnlyWhenTwoLonger) {
  // At "abcdef" the first search finds "abc" (3); the next position finds "bcde" (4) or "bcdef" (5).
  const std::vector<Token> one = tokens_of("bcdeQabcZabcdefR");
  const Token* t = token_at(one, 9);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->length, 3);  // L1 + 1 is not enough: the first match stays
  EXPECT_EQ(t->distance, 4);
  const std::vector<Token> two = tokens_of("bcdefQabcZabcdefR");
  t = token_at(two, 10);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->literal, 'a');  // L1 + 2: a literal, then the longer match
  t = token_at(two, 11);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->length, 5);
  EXPECT_EQ(t->distance, 11);
}

TEST(RevutilDeflate, ChainLooksAtMost48Candidates) {
  // A long match behind `nearer` shorter ones: the 48th candidate is seen, the 49th not.
  for (int nearer : {47, 48}) {
    std::string in = "abcdefghijk";
    for (int k = 0; k < nearer; ++k) {
      in += "abc";
      in += static_cast<char>(0x80 + k);
    }
    const int p = static_cast<int>(in.size());
    in += "abcdefghijk!";
    const std::vector<Token> t = tokens_of(in);
    const Token* at = token_at(t, p);
    ASSERT_NE(at, nullptr) << nearer;
    if (nearer == 47) {
      EXPECT_EQ(at->length, 11);
      EXPECT_EQ(at->distance, p);
    } else {
      EXPECT_EQ(at->literal, 'a');  // the lazy step finds "bcdefghijk" at p + 1
    }
    EXPECT_EQ(compat::zlib_decompress(z(in)), in);
  }
}

TEST(RevutilDeflate, RandomInputsInflateToThemselves) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 60; ++round) {
    const std::size_t n = rng() % (round < 50 ? 5000 : 200000);
    const int alphabet = 1 + static_cast<int>(rng() % 256);
    std::string in;
    in.reserve(n);
    while (in.size() < n) {
      if (rng() % 8 == 0 && in.size() > 10) {  // copy a run from earlier
        const std::size_t from = rng() % in.size();
        const std::size_t len = std::min<std::size_t>(rng() % 300, n - in.size());
        for (std::size_t i = 0; i < len; ++i) in += in[from + i];
      } else {
        in += static_cast<char>(rng() % alphabet);
      }
    }
    DeflateStats stats;
    const std::string out = deflate(in.data(), in.size(), &stats);
    ASSERT_EQ(compat::zlib_decompress(out), in) << round;
    EXPECT_LE(stats.most_bits_held, 32);
  }
}

}  // namespace
}  // namespace korrin::revutil
