// Module aralib, the record helpers the ARA records step uses while it writes a session's
// Melodyne and SpectraLayers records: the key of a pair of ids, the bytes of a GUID text, the
// blob in which the session stores Melodyne's archive, the clips of a file name, and the header
// every SpectraLayers archive begins with. Each is a pure function of its arguments.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {
struct Node;
class Tree;
}  // namespace korrin

namespace korrin::aralib {

// a, one zero byte, b: the key of the records step's maps of new ids.
Bytes ara_pair_key(std::string_view a, std::string_view b);

// The 16 bytes of a GUID text in the order of its digits: the dashes dropped, then each pair
// of characters one byte, the first the high four bits. The text is one the program made
// (8-4-4-4-12 hex digits), so nothing is checked; an odd last character is ignored.
Bytes ara_guid_bytes(std::string_view guid_text);

// The blob form of Melodyne's archive data: "GNBKVAi" and a zero byte, u32 6, u32 1, the length
// of the zlib stream and the stream (little-endian). Throws ex::Crash from the compression.
Bytes melodyne_blob(std::string_view archive_data);

// The session's clip blocks (0x2629) whose first 0x2628 child names the clip, in file order.
// Throws ex::Crash "IndexError: list index out of range" for a clip whose first 0x2628 is
// empty.
std::vector<Node*> clips_named(Tree& tree, std::string_view name);

// The 56 bytes every SpectraLayers archive begins with: the seven 64-bit big-endian values
// 1, 64, 8, 1, 1, 8, 2.
Bytes spectralayers_header();

}  // namespace korrin::aralib
