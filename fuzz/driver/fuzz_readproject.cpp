// Fuzz target for what read_project reads itself: the first bytes of an item's audio file (the
// sample rate of a WAVE, RF64 or AIFF head) and the frozen-track rewrite of a project text. A
// crash, a sanitizer report, a hang or any exception is a finding. The rewrite only ever takes
// whole lines out, in order, and leaves a text without frozen tracks as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "driver/ptx_readproject.h"
#include "record/ptx_runrecord.h"

namespace {

using namespace korrin;

using korrin::fuzz::check;

// True when every line of b is, in order, a line of a.
bool lines_taken_from(std::string_view a, std::string_view b) {
  std::size_t at = 0;
  std::size_t start = 0;
  while (start < b.size()) {
    std::size_t end = b.find('\n', start);
    end = end == std::string_view::npos ? b.size() : end + 1;
    const std::string_view line = b.substr(start, end - start);
    for (;;) {
      if (at >= a.size()) return false;
      std::size_t e = a.find('\n', at);
      e = e == std::string_view::npos ? a.size() : e + 1;
      const std::string_view other = a.substr(at, e - at);
      at = e;
      if (other == line) break;
    }
    start = end;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  rate_from_head(bytes);
  RunRecord run;
  const std::string text = keep_frozen_as_rendered(bytes, run);
  check(static_cast<std::size_t>(run.frozen_count) == run.read_project_notes.size());
  if (run.frozen_count == 0) check(text == bytes);
  check(lines_taken_from(bytes, text));
  return 0;
}
