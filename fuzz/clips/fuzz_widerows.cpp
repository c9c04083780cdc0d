// Fuzz target: the read-back of tracks wider than two channels (IN as a step receives it).
// Refusals (ex::Refuse, ex::Crash) are answers; a broken promise is a finding and aborts:
//   - every track read has more than two playlists, and its name once in the result;
//   - reading changes nothing: the same bytes read again give the same rows.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "clips/ptx_mmwide.h"

namespace {

using korrin::Bytes;
namespace mmwide = korrin::mmwide;

void check(bool promise) {
  if (!promise) std::abort();
}

std::vector<mmwide::WideTrackRows> read(const Bytes& in, bool& answered) {
  answered = false;
  try {
    std::vector<mmwide::WideTrackRows> rows = mmwide::track_playlists(in);
    answered = true;
    return rows;
  } catch (const korrin::ex::Refuse&) {
  } catch (const korrin::ex::Crash&) {
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(reinterpret_cast<const char*>(data), size);
  bool answered = false;
  const std::vector<mmwide::WideTrackRows> first = read(in, answered);
  if (!answered) return 0;
  std::set<Bytes> names;
  for (const mmwide::WideTrackRows& t : first) {
    check(t.playlists.size() > 2);
    check(names.insert(t.name).second);
  }
  bool again = false;
  const std::vector<mmwide::WideTrackRows> second = read(in, again);
  check(again && second.size() == first.size());
  for (std::size_t k = 0; k < first.size(); ++k) {
    check(second[k].name == first[k].name &&
          second[k].playlists.size() == first[k].playlists.size());
    for (std::size_t c = 0; c < first[k].playlists.size(); ++c)
      check(second[k].playlists[c].size() == first[k].playlists[c].size());
  }
  return 0;
}
