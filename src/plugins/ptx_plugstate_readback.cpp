/*
 * Takes strings out of a block's first raw run for the insert step. Both readers go through
 * first_run, which accepts a block only when its first part is raw data, and each later field
 * starts at the end offset the string before it returned.
 */
#include "plugins/ptx_plugstate_readback.h"

#include "runtime/ptx_compat.h"

namespace korrin::plugstate {

namespace {

constexpr char kIndexError[] = "IndexError: list index out of range";
constexpr char kNoData[] = "AttributeError: 'Block' object has no attribute 'data'";

const std::string& first_run(const Node& block) {
  if (block.parts.empty()) throw ex::Crash{kIndexError};
  const Node* first = block.parts.front();
  if (first->is_block()) throw ex::Crash{kNoData};
  return first->data;
}

}  // namespace

TypeBlockInfo read_type_block(const Node& block) {
  const std::string& run = first_run(block);
  TypeBlockInfo info;
  const ptxtree::PtString name = ptxtree::read_pt_string(run, 1);
  info.name = name.text;
  info.codes = run.substr(name.end, 12);
  info.first = static_cast<unsigned char>(run[0]);
  return info;
}

std::string read_block_text(const Node& block) {
  for (const Node* part : block.parts) {
    // Only the first 0x1000 child counts: its result or its failure ends the search, and later
    // ones are not tried.
    if (!part->is_block() || part->ctype != 0x1000) continue;
    const std::string& run = first_run(*part);
    const ptxtree::PtString volume = ptxtree::read_pt_string(run, 0);
    return ptxtree::read_pt_string(run, volume.end).text;
  }
  throw ex::Crash{kIndexError};
}

}  // namespace korrin::plugstate
