// Fuzz target for the MP3 start measurement: the input as a file through a byte source, as
// the decoded-copy maker reads it (the first MiB, then a MiB from the ID3 tag's end). The
// refusal (dc::Bad) is an answer; anything else is a finding, and so is a start the measure
// cannot give (at most 2 x 1152 + 529 + 4095 frames).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "media/ptx_mp3start.h"

namespace {

using namespace korrin;
using fuzz::BytesSrc;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BytesSrc src(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const std::uint64_t start = mp3_start_frames(src);
    if (start != 576 && start != 1152 && (start < 2 * 576 + 529 || start > 2 * 1152 + 529 + 4095))
      std::abort();
  } catch (const dc::Bad&) {
  }
  return 0;
}
