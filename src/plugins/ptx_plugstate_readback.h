// Module plugstate_readback: the two readers the insert step uses to look into plug-in blocks
// of a session, its own and those it has just written: a plug-in type block (0x1017) gives the
// plug-in's name and codes, a settings-file block (0x2064) the file name of the settings it
// names. A block of another shape stops the read with ex::Crash, or with the string reader's
// ex::Refuse; nothing in the block is changed.
#pragma once

#include <cstdint>
#include <string>

#include "session/ptx_ptxtree.h"

namespace korrin::plugstate {

struct TypeBlockInfo {
  std::string name;       // as stored
  std::string codes;      // the 12 code bytes as stored (fewer when the run ends first)
  std::int32_t first = 0; // the run's first byte
};

// The first part's raw run: its first byte, the string at 1, and up to 12 bytes after it.
TypeBlockInfo read_type_block(const Node& block);
// The second string of the first 0x1000 child's first raw run.
std::string read_block_text(const Node& block);

}  // namespace korrin::plugstate
