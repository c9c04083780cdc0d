// Fuzz target: the group list reader and the groups step on a session as the tail steps give
// it. Refusals (ex::Refuse, ex::Crash) are answers; a broken promise is a finding and aborts:
//   - a group list that reads starts with <ALL> and holds as many groups as its count;
//   - when the step writes a group linking the session's first track, OUT reads back with
//     exactly <ALL> and that group, in both lists.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "mix/ptx_setgroups.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace {

using korrin::Bytes;
using korrin::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(reinterpret_cast<const char*>(data), size);
  korrin::ptxtree::free_hand_off();
  std::string first;
  try {
    korrin::Tree tree;
    Bytes plain;
    korrin::ptxtree::load_or_raise(tree, in, plain);
    const korrin::SessionGroupList list = korrin::read_groups(tree);
    check(!list.groups.empty() && list.groups[0].name == "<ALL>" &&
          list.groups.size() == list.count);
    std::vector<korrin::NameListEntry> entries;
    std::vector<korrin::Node*> strips;
    korrin::sessread::track_table(tree, entries, strips);
    if (!entries.empty()) first = entries[0].name;
  } catch (const korrin::ex::Refuse&) {
    return 0;
  } catch (const korrin::ex::Crash&) {
    return 0;
  }
  if (first.empty()) return 0;
  try {
    const Bytes out = korrin::setgroups::setgroups(in, {{"Fuzz", {first}, "vm", false, ""}});
    korrin::Tree back;
    Bytes plain;
    korrin::ptxtree::load_or_raise(back, out, plain);
    const korrin::SessionGroupList list = korrin::read_groups(back);
    check(list.groups.size() == 2 && list.groups[1].name == "Fuzz" &&
          list.groups[1].attribute_bits == 0x18000);
  } catch (const korrin::ex::Refuse&) {
  } catch (const korrin::ex::Crash&) {
  }
  return 0;
}
