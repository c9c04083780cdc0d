// Test support: a stored session loaded (without its proof) with its track table, for tests
// that read back what an editor wrote.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace korrin::testing {

struct Loaded {
  Tree tree;
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  explicit Loaded(const Bytes& session) {
    Bytes plain;
    ptxtree::load_or_raise(tree, session, plain);
    sessread::track_table(tree, entries, strips);
  }
  // The strip of the first track of that name.
  Node& strip(const std::string& name) {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == name) return *strips[i];
    throw std::runtime_error("no track " + name);
  }
};

}  // namespace korrin::testing
