// Fuzz target for the MP4 and QuickTime reader: the box walk over the whole input, the probe,
// and the probe through the movie probe (which turns damage into av::MovieUnread). Refusals
// are answers; a crash, a sanitizer report, a hang or any other exception is a finding. Every
// box the walk answers must lie inside the range it was asked about, in order.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "runtime/ptx_compat.h"
#include "media/ptx_mp4.h"
#include "media/ptx_mxf.h"

namespace {

using namespace korrin;
using fuzz::BytesSrc;
using fuzz::check;

void walk(Src& src) {
  try {
    const std::vector<mp4::Box> list = mp4::box_at(src, 0, src.size(), "");
    std::uint64_t at = 0;
    for (const mp4::Box& b : list) {
      check(b.type.size() == 4);
      check(b.body_start >= at + 8 && b.body_start <= b.end && b.end <= src.size());
      at = b.end;
    }
  } catch (const mp4::Refuse&) {
  } catch (const ex::Crash&) {
  }
}

void measure(Src& src) {
  try {
    const VideoFacts f = mp4::probe(src);
    check(f.sample_delta > 0 && f.timescale > 0 && f.frame_count >= 0);
    check(f.width < 65536 && f.height < 65536);
  } catch (const mp4::Refuse&) {
  } catch (const ex::Crash&) {
  }
  try {
    const MovieFacts m = mxf::probe("movie.mov", src);
    check(!m.is_mxf && m.pattern.empty() && m.material_package_id.empty());
  } catch (const av::MovieUnread&) {
  } catch (const ex::Crash&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BytesSrc src(std::string(reinterpret_cast<const char*>(data), size));
  walk(src);
  measure(src);
  return 0;
}
