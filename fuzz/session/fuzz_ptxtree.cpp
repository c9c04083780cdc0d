// Fuzz target: the session file's whole tree load, stage by stage (unscramble, parse,
// coverage, index model, install, serialize), then the proving load and the checked write as
// an editing step runs them. Refusals (false with a reason, ex::Refuse, ex::Crash) are
// answers; a broken promise of the tree is a finding and aborts:
//   - the XOR layer is its own inverse;
//   - a fresh parse tiles its file, writes back its input, equals a second parse and counts
//     exactly the blocks it holds;
//   - an unchanged index model installs and writes back the input;
//   - a proven input goes through the checked write unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "session/ptx_ptxtree.h"

namespace {

using korrin::Bytes;
using korrin::Tree;
namespace ptxtree = korrin::ptxtree;

using korrin::fuzz::check;

void stages(const Bytes& in) {
  Bytes plain;
  std::string reason;
  if (!ptxtree::unscramble(in, plain, reason)) return;
  Bytes again;
  check(ptxtree::scramble(plain, again, reason) && again == in);

  Tree tree;
  if (!tree.parse(plain, reason)) return;
  std::uint64_t end = 0;
  check(tree.coverage(end, reason) && end == plain.size());
  Bytes out;
  check(tree.serialize(out, reason) && out == plain);
  Tree second;
  check(second.parse(plain, reason) && tree.same_as(second, reason));
  std::vector<korrin::BlockPath> list;
  tree.block_list(list);
  check(list.size() == tree.block_count);

  korrin::IndexModel model;
  if (korrin::index_model(tree, model, reason)) {
    check(korrin::index_install(tree, model, reason));
    check(tree.serialize(out, reason) && out == plain);
  }

  // An edit: a new block before the last top-level block, written and read again.
  korrin::Node* made = tree.new_raw(-1, "");
  made->kind = 1;
  made->btype = 1;
  made->ctype = 0x4242;
  made->parts.push_back(tree.new_raw(-1, "edit"));
  tree.parts.insert(tree.parts.empty() ? tree.parts.end() : tree.parts.end() - 1, made);
  if (tree.serialize(out, reason)) {
    Tree back;
    if (back.parse(out, reason)) check(back.coverage(end, reason));
  }
}

void frame(const Bytes& in) {
  bool proven = false;
  try {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven_why(tree, in, plain);
    proven = true;
    check(ptxtree::write_checked(tree, tree.block_count, 0, "fuzz") == in);
  } catch (const korrin::ex::Refuse&) {
    check(!proven);
  } catch (const korrin::ex::Crash&) {
    check(!proven);
  }
  ptxtree::free_hand_off();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(reinterpret_cast<const char*>(data), size);
  std::vector<korrin::IndexSlots> slots;
  std::string reason;
  ptxtree::parse_index(in, slots, reason);
  stages(in);
  frame(in);
  return 0;
}
