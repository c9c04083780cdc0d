// Fuzz target for the MXF reader: the movie probe on the input as an MXF file, and the BER
// length at every offset of the first bytes. Refusals (av::MovieUnread, mxf::Refuse) and the
// internal errors the probe passes on are answers; a crash, a sanitizer report, a hang or any
// other exception is a finding. A measured picture track has a positive rate and length.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "runtime/ptx_compat.h"
#include "media/ptx_mxf.h"

namespace {

using namespace korrin;
using fuzz::BytesSrc;
using fuzz::check;

void lengths(const std::string& bytes) {
  for (std::uint64_t at = 0; at < bytes.size() && at < 64; ++at) {
    try {
      const mxf::KlvLength k = mxf::klv_length(bytes, at);
      check(k.value_at > at && k.value_at <= at + 9);
    } catch (const mxf::Refuse&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  lengths(bytes);
  BytesSrc src(bytes);
  try {
    const MovieFacts f = mxf::probe("clip.mxf", src);
    check(f.is_mxf && f.frame_rate > 0 && f.frame_count >= 1);
    check(f.pattern == "OP1a" || f.pattern == "OP-Atom" || f.pattern.rfind("OP ", 0) == 0);
  } catch (const av::MovieUnread&) {
  } catch (const ex::Crash&) {
  }
  return 0;
}
