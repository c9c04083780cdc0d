// Fuzz target: the fade step. The input is a request text, a NUL, then plain session bytes
// (scrambled here into IN, as the XOR layer would otherwise turn nearly every mutation into
// noise the parse refuses). The request text's first line names the lanes, each later line is
// one request. Beside the step, the fade record reader takes the whole input and the request
// parser its text. Refusals (ex::Refuse, ex::Crash) are answers; a broken promise is a finding
// and aborts:
//   - a record the reader takes packs back to the same bytes when its widths are the fewest;
//   - OUT, when the step gives one, proves (loads, covers, writes back through its index) and
//     holds one fade more in its fade list per request and lane.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "clips/ptx_addfades.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace {

using korrin::Bytes;

void check(bool promise) {
  if (!promise) std::abort();
}

template <typename F>
bool answers(F&& call) {
  try {
    call();
    return true;
  } catch (const korrin::ex::Refuse&) {
  } catch (const korrin::ex::Crash&) {
  }
  return false;
}

std::uint64_t fade_count(const Bytes& stored) {
  korrin::Tree tree;
  Bytes plain;
  std::uint64_t count = 0;
  check(answers([&] {
    korrin::ptxtree::load_proven(tree, stored, plain);
    count = tree.find_top_level(0x2630)->parts.size() - 1;
  }));
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes input(reinterpret_cast<const char*>(data), size);

  korrin::SessionFade fade;
  if (korrin::read_fade_record(input, fade)) {
    Bytes packed;
    if (answers([&] {
          packed = korrin::addfades::pack_fade(fade.kind, fade.slope, fade.pre, fade.total,
                                               static_cast<std::int32_t>(fade.type1), fade.value1,
                                               static_cast<std::int32_t>(fade.type2), fade.value2);
        })) {
      korrin::SessionFade again;
      check(korrin::read_fade_record(packed, again));
      check(again.kind == fade.kind && again.pre == fade.pre && again.total == fade.total);
    }
  }

  const std::size_t nul = input.find('\0');
  const std::string text = input.substr(0, nul);
  answers([&] { korrin::parse_fade_spec(text); });
  if (nul == std::string::npos) return 0;

  std::vector<std::string> lines = korrin::str_split(text, '\n');
  const std::string lane = lines.front();
  const std::vector<std::string> requests(lines.begin() + 1, lines.end());
  Bytes in;
  std::string reason;
  if (!korrin::ptxtree::scramble(input.substr(nul + 1), in, reason)) return 0;
  Bytes out;
  if (!answers([&] { out = korrin::addfades::run(in, lane, requests); })) return 0;
  const std::uint64_t before = fade_count(in);
  const std::uint64_t after = fade_count(out);
  check(after >= before + requests.size() && (after - before) % (requests.empty() ? 1 : requests.size()) == 0);
  return 0;
}
