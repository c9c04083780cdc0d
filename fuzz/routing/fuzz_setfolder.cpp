// Fuzz target: the track rows and folder tree reader and the routing folder editor on a session
// as the tail steps give it. Refusals (ex::Refuse, ex::Crash) are answers; a broken promise is a
// finding and aborts:
//   - rows that read come as one list stored twice, and every folder of the tree read lists
//     ids of 8 bytes (16 hex digits);
//   - when the editor makes the first track a folder holding the second, OUT reads back with
//     that flag set and exactly that folder in its tree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "routing/ptx_setfolder.h"
#include "session/ptx_ptxtree.h"

namespace {

using korrin::Bytes;
using korrin::fuzz::answer;
using korrin::fuzz::check;
namespace setfolder = korrin::setfolder;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(reinterpret_cast<const char*>(data), size);
  korrin::ptxtree::free_hand_off();
  setfolder::FolderReading read;
  if (!answer([&] { read = setfolder::map_track_rows(in); })) return 0;
  check(!read.rows.empty());
  for (const auto& [id, members] : read.folders) {
    check(id.size() == 16);
    for (const std::string& m : members) check(m.size() == 16);
  }
  if (read.rows.size() < 2) return 0;
  const std::string folder = read.rows[0].name;
  const std::string member = read.rows[1].name;
  Bytes out;
  std::vector<std::string> notes;
  if (!answer([&] { out = setfolder::set_folders(in, {{folder, {member}}}, notes); })) return 0;
  check(notes.size() == 1);
  setfolder::FolderReading back;
  check(answer([&] { back = setfolder::map_track_rows(out); }));
  check(back.rows.size() == read.rows.size() && back.rows[0].folder_flag == 1 &&
        back.folders.size() == 1);
  const auto entry = back.folders.find(back.rows[0].id);
  check(entry != back.folders.end() && entry->second == std::vector<std::string>{back.rows[1].id});
  return 0;
}
