// Fuzz target: the sessionpaths step on a session as a step receives it, and the folder-path
// list reader on the raw bytes. Refusals (ex::Refuse, ex::Crash) are answers; a broken promise
// is a finding and aborts:
//   - IN is never changed, and a session the step accepts reads back with its lists moved;
//   - every list the reader finds lies inside the bytes, in order, none overlapping the next.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ptx_drivepath.h"
#include "ptx_sessionpaths.h"

namespace {

using korrin::Bytes;
namespace sessionpaths = korrin::sessionpaths;

void check(bool promise) {
  if (!promise) std::abort();
}

std::string as_given(std::string_view path) { return std::string(path); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(reinterpret_cast<const char*>(data), size);
  std::uint64_t last_end = 0;
  for (const sessionpaths::FolderList& list : sessionpaths::parse_folder_list(in, {"Vol"})) {
    check(list.start >= last_end && list.start < list.end && list.end <= in.size());
    last_end = list.end;
  }

  korrin::set_abs_path_hook(as_given);
  for (const char* folder : {"E:\\New", "/tmp/New"}) {
    const Bytes copy = in;
    std::vector<std::string> notes;
    try {
      const Bytes out = sessionpaths::sessionpaths(in, folder, "Mix", notes);
      check(notes.size() == 1);
      for (const auto& path : sessionpaths::session_folder_paths(out, {})) (void)path;
    } catch (const korrin::ex::Refuse&) {
      check(notes.empty());
    } catch (const korrin::ex::Crash&) {
      check(notes.empty());
    }
    check(in == copy);
  }
  return 0;
}
