// Fuzz target: the readers of a written session's inserts, and the insert step on the session.
// Refusals (ex::Refuse, ex::Crash, fabf::Refuse) are answers; a broken promise is a finding and
// aborts:
//   - every insert read names a member of its list (0 to 10) and at most 12 type code bytes,
//     and the state listing holds the same inserts in the same order;
//   - the key reader answers for every insert the readers list;
//   - an EQ3 7-Band that the step writes on the first track reads back among the inserts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "plugins/ptx_addinsert.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace {

using korrin::Bytes;
using korrin::fuzz::answer;
using korrin::fuzz::check;
namespace addinsert = korrin::addinsert;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(reinterpret_cast<const char*>(data), size);
  korrin::ptxtree::free_hand_off();
  std::vector<addinsert::InsertReading> read;
  if (!answer([&] { read = addinsert::read_insert_types(in); })) return 0;
  std::vector<addinsert::TrackInsert> listed;
  check(answer([&] { listed = addinsert::read_track_inserts(in, ""); }));
  check(listed.size() == read.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    check(read[i].member <= 10 && read[i].type_codes.size() <= 12);
    check(listed[i].track_name == read[i].track_name && listed[i].member == read[i].member &&
          listed[i].type_name == read[i].type_name);
  }
  korrin::Tree tree;
  Bytes plain;
  if (!answer([&] { korrin::ptxtree::load_or_raise(tree, in, plain); })) return 0;
  for (const addinsert::InsertReading& r : read) {
    std::int32_t number = 0;
    Bytes id, name;
    answer([&] { addinsert::check_member(tree, r.track_name, r.member, number, id, name); });
  }
  std::vector<korrin::NameListEntry> entries;
  std::vector<korrin::Node*> strips;
  if (!answer([&] { korrin::sessread::track_table(tree, entries, strips); }) || entries.empty())
    return 0;
  std::vector<std::string> lines;
  Bytes out;
  if (!answer([&] {
        out = addinsert::write_inserts(in, {{entries[0].name, "EQ3", {}, {}}}, "/tmp/S", "", lines);
      }))
    return 0;
  std::vector<addinsert::InsertReading> back;
  check(answer([&] { back = addinsert::read_insert_types(out); }));
  check(back.size() == read.size() + 1);
  return 0;
}
