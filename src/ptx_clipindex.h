// Module clipindex: the clip side of a session as the steps that add audio files read it.
//
// Here only the fields that making a new file's identities reads: the plain session bytes
// (no new id may occur in them) and the save ids of the session's 0x2067, each found after
// the eight bytes 00 00 00 00 2a 00 00 00 as a u32 tag and a u32 number (little-endian). The
// reader of the whole index fills them with the rest of the clip side.
#pragma once

#include <cstdint>
#include <vector>

#include "ptx_compat.h"

namespace korrin {

struct SaveId {
  std::uint32_t high = 0;  // the number
  std::uint32_t low = 0;   // the tag
};

struct ClipIndex {
  Bytes session_bytes;           // the plain bytes the tree was parsed from
  std::vector<SaveId> save_ids;  // in the order found
};

}  // namespace korrin
