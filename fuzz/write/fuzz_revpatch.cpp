// Fuzz target: the post-write patchers on project texts. The first byte chooses the patcher and
// its numbers, the second the name to insert before (one of the texts' own track names or
// none); the rest is the project text. What must hold of any input:
//   - a video move keeps the text's length up to the digits of renumbered receives, and keeps
//     the count of lines and of track blocks;
//   - a master-fader track or plug-in split yields a text ending with ">" and a line feed that
//     holds one track more than the input;
//   - a refused patch answers 0 or false.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "write/ptx_revrpp_patch.h"

namespace {

namespace revrpp = korrin::revrpp;
using korrin::fuzz::check;

size_t count_of(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Lines that begin a track, as the patchers see them.
size_t track_lines(std::string_view text) {
  return count_of(text, "\n  <TRACK ") + (text.substr(0, 9) == "  <TRACK " ? 1 : 0);
}

// The k-th NAME text of the project (as written, quotes included, unquoted crudely), or empty.
std::string name_at(std::string_view text, unsigned k) {
  size_t at = text.find("\n    NAME ");
  for (unsigned i = 0; i < k && at != std::string_view::npos; ++i) at = text.find("\n    NAME ", at + 1);
  if (at == std::string_view::npos) return "";
  const size_t from = at + 10, to = text.find('\n', from);
  std::string name(text.substr(from, (to == std::string_view::npos ? text.size() : to) - from));
  if (name.size() >= 2) name = name.substr(1, name.size() - 2);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t choice = data[0], pick = data[1];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string before = pick < 128 ? name_at(text, pick % 8) : "";
  const size_t tracks = track_lines(text);
  std::string out;
  switch (choice % 3) {
    case 0: {
      const int n = 1 + (choice >> 2) % 3, a = (choice >> 4) % 4;
      if (revrpp::move_tracks_text(text, n, before, a, out)) {
        check(out.size() + 8 * static_cast<size_t>(count_of(text, "\n    AUXRECV ")) >= text.size());
        check(count_of(out, "\n") == count_of(text, "\n"));
        check(track_lines(out) == tracks);
      }
      break;
    }
    case 1: {
      const int rerouted = revrpp::master_fader_track_text(text, "Master (PT)", -6.5, 16576, before, out);
      check(rerouted >= 0);
      if (rerouted > 0) {
        check(out.size() >= 2 && out.compare(out.size() - 2, 2, ">\n") == 0);
        check(track_lines(out) == tracks + 1);
      }
      break;
    }
    default:
      if (revrpp::master_fader_plugins_text(text, before, "Plug-ins", 73000, out)) {
        check(out.size() >= 2 && out.compare(out.size() - 2, 2, ">\n") == 0);
        check(track_lines(out) == tracks + 1);
      }
  }
  return 0;
}
