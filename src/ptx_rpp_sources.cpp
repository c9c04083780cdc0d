// Module rpp: the file sources of the section tree: the audio kinds the report lists and the
// WAVE files of an item, from which read_project chooses the session rate.
//
// Sources nest (a SECTION source wraps the source it plays), so both walks go to any depth;
// they keep their own stack rather than recurse, as the tree may be as deep as the input.
#include "ptx_rpp.h"

#include <utility>

namespace korrin {

namespace {
// The FILE path of a source node: the second token of its first FILE line, when it has one.
const std::string* file_of(const RppNode& source) {
  const TokenLine* line = source.find_line("FILE");
  return line != nullptr && line->size() >= 2 ? &(*line)[1] : nullptr;
}
}  // namespace

void RppNode::item_files(std::uint64_t item, bool& first, std::vector<ItemFile>& files) const {
  // Depth first, a source before the sources inside it; only SOURCE children are entered.
  std::vector<const RppNode*> pending;
  for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(it->get());
  while (!pending.empty()) {
    const RppNode* node = pending.back();
    pending.pop_back();
    if (node->name != "SOURCE") continue;
    if (!node->args.empty() && node->args[0] == "WAVE") {
      if (const std::string* path = file_of(*node)) {
        files.push_back({item, *path, first});
        first = false;
      }
    }
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
      pending.push_back(it->get());
  }
}

}  // namespace korrin
