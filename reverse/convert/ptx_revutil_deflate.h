// Module revutil (deflate): the compressor of the merged Melodyne archive written into the
// project's pooled ARA chunk. It gives a complete zlib stream with a fixed strategy (one block of
// fixed Huffman codes, matches through a three-byte hash with chains of at most 48 candidates,
// one step of lazy matching), so that the same input always gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korrin::revutil {

// The bit writer: bits are added above the pending ones (least significant first, as deflate
// packs them) and every whole byte goes to the output at once.
class DeflateBits {
 public:
  explicit DeflateBits(std::string& out) : out_(out) {}
  // Adds the low `count` bits of `value` (count at most 24).
  void put(std::uint32_t value, int count);
  // Adds a Huffman code of `count` bits, most significant code bit first in the stream.
  void put_code(std::uint32_t code, int count);
  // Pads the pending bits with 0 bits to a whole byte and writes it.
  void flush();
  // The most bits the accumulator held at any time.
  int most_held() const { return most_held_; }

 private:
  std::string& out_;
  std::uint32_t bits_ = 0;
  int count_ = 0;
  int most_held_ = 0;
};

// Writes one length (3 to 258) and distance (1 to 32768) pair with the fixed codes.
void deflate_pair(DeflateBits& bits, int length, int distance);

// What one compression saw, for tests and benchmarks.
struct DeflateStats {
  int most_bits_held = 0;
};

// The zlib stream of the bytes: header 78 9C, one fixed-code block, the Adler-32 big-endian.
// Inputs are at most 2^31 - 1 bytes (positions are 32-bit); the caller keeps to 1 GiB.
std::string deflate(const void* bytes, std::size_t length, DeflateStats* stats = nullptr);

}  // namespace korrin::revutil
