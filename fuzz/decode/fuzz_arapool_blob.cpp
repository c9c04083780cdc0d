// Fuzz target: the Melodyne archive file (header and inflation) on any bytes. What must hold:
//   - a file that opens has at least 22 bytes, the 8-byte magic and a stated stream length that
//     fits, and the output is what zlib inflates from that stream (at most 1 GiB);
//   - a file that does not open leaves the output unchanged.
#include <cstdint>
#include <string>

#include "decode/ptx_arapool.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using korrin::fuzz::check;
  const std::string file(reinterpret_cast<const char*>(data), size);
  std::string out = "unchanged";
  if (korrin::arapool::open_blob(file, out)) {
    check(size >= 22 && file.compare(0, 8, std::string("GNBKVAi\0", 8)) == 0);
    const uint32_t n = static_cast<uint8_t>(file[16]) | static_cast<uint32_t>(static_cast<uint8_t>(file[17])) << 8 |
                       static_cast<uint32_t>(static_cast<uint8_t>(file[18])) << 16 |
                       static_cast<uint32_t>(static_cast<uint8_t>(file[19])) << 24;
    check(uint64_t{n} + 20 <= size);
    std::string again;
    check(korrin::arapool::inflate(file.substr(20, n), again) && again == out);
  } else {
    check(out == "unchanged");
  }
  // The same bytes as a bare stream.
  std::string raw = "unchanged";
  if (!korrin::arapool::inflate(file, raw)) check(raw == "unchanged");
  return 0;
}
