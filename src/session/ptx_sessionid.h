// A written session's own id. Every session made from one template would otherwise carry the
// template's session number (the middle u32 of its save id in 0x2067 and of every id counted on
// from it: 42, the session number, a counter) and its XOR value; a session gets its own from a
// seed as new ids are derived: the session number the first four bytes of the SHA-256 of the
// seed and a counter that hold no block marker and occur nowhere in the session, the XOR value a
// byte of the seed's SHA-256 that is not 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/ptx_compat.h"

namespace korrin::sessionid {

struct OwnId {
  Bytes stored;       // the session with its own number and XOR value
  Bytes old_number;   // the 4 bytes of the session number it held
  Bytes new_number;   // the 4 bytes it holds now
  std::size_t ids = 0;  // the ids whose number was rewritten, the save id among them
  std::uint8_t xor_value = 0;
};

// The stored session with every id of its session number (42, the number, a counter) given the
// number derived from the seed, and its header's XOR value the one derived from it. The result
// is loaded and proved, and read back: its save id holds the new number, no id holds the old one
// and its header the new value. Refuses (ex::Refuse) a session that does not load, has no save
// id, or does not read back so.
OwnId with_own_id(const Bytes& stored, std::string_view seed);

}  // namespace korrin::sessionid
