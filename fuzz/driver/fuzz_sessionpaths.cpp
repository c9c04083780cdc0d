// Fuzz target: the sessionpaths step on a session as a step receives it, and the folder-path
// list reader on the raw bytes. Refusals (ex::Refuse, ex::Crash) are answers; a broken promise
// is a finding and aborts:
//   - IN is never changed, a session the step accepts reads back, and a failure adds no note;
//   - every list the reader finds lies inside the bytes, in order, none overlapping the next.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/posix_machine.h"
#include "driver/ptx_sessionpaths.h"
#include "media/ptx_volpath.h"

namespace {

using korrin::Bytes;
namespace sessionpaths = korrin::sessionpaths;

using korrin::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(reinterpret_cast<const char*>(data), size);
  std::uint64_t last_end = 0;
  for (const sessionpaths::FolderList& list : sessionpaths::parse_folder_list(in, {"Vol"})) {
    check(list.start >= last_end && list.start < list.end && list.end <= in.size());
    last_end = list.end;
  }

  // Without hooks the folder is on no lettered drive (the c:\ fallback); with this machine's
  // hooks it is named from its volume down, whose name is no drive.
  static const korrin::PosixMachine machine;
  for (int hooks = 0; hooks < 2; ++hooks) {
    if (hooks == 0)
      korrin::clear_path_hooks();
    else
      korrin::install_path_hooks(machine);
    const char* folder = "/tmp/New";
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
