// Fuzz target: the reading stage's checks of any plain session bytes: the block chain check
// (the furthest end of a block and where the chain from the first block breaks) and the search
// for the stored tempo. Both stay inside the bytes, and what they answer holds there.
#include <cstdint>
#include <cstring>

#include "convert/ptx_revconv_load.h"
#include "fuzz_support.h"

namespace {

using korrin::fuzz::check;

uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const korrin::revconv::ChainCheck chain = korrin::revconv::check_chain(data, size);
  check(chain.furthest_end <= size && chain.chain_position <= size);
  if (chain.furthest_end != 0) {
    // Some block ends there: a 'Z' with a zero third byte whose size reaches exactly that far.
    bool found = false;
    for (uint64_t p = 0; p + 7 <= chain.furthest_end && !found; ++p)
      found = data[p] == 'Z' && data[p + 2] == 0 && u32(data + p + 3) != 0 &&
              p + 7 + u32(data + p + 3) == chain.furthest_end;
    check(found);
  }
  // Where the chain stops is no block that lies whole inside the bytes.
  const uint64_t c = chain.chain_position;
  if (c != 0 && c + 7 <= size && data[c] == 'Z' && data[c + 2] == 0) {
    const uint32_t s = u32(data + c + 3);
    check(s == 0 || c + 7 + s > size);
  }

  const korrin::revconv::TempoFound tempo = korrin::revconv::search_tempo(data, size);
  if (tempo.found) {
    check(tempo.offset + 32 <= size);
    check(tempo.bpm > 20 && tempo.bpm < 400);
    double stored = 0;
    std::memcpy(&stored, data + tempo.offset + 24, sizeof stored);
    check(stored == tempo.bpm);
    check(data[tempo.offset] == 0x14 && data[tempo.offset + 15] == 0x10 && data[tempo.offset + 18] == 0xe8);
  }
  return 0;
}
