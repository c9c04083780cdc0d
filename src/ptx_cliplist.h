// Module cliplist: the value form that follows a clip's name in the first run of its 0x2628,
// and the small byte helpers the clip writers and the UMID maker share.
//
// Five head bytes (the kind, the byte widths of four values in nibbles, the width of the sync
// point), the four values least significant byte first, then the sync point. The clip writers
// write it for every new clip; the session file's clip template reads its own with the reader
// and writes a new clip's values with pack_points.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>

#include "ptx_compat.h"

namespace korrin {

struct ClipValues {
  Bytes head;         // the five head bytes
  IntText values[4];  // start, length and the two values of the time stamp, exactly
  Bytes sync_point;
  std::uint64_t end = 0;  // the offset just after the sync point
};

// The value form at the offset (just after the name); ex::Refuse "a 0x2628 ends inside the five
// bytes after its name", "a 0x2628 ends inside its values" or "a 0x2628 ends inside its sync
// point" when the run is too short.
ClipValues read_clip_record(std::string_view run, std::uint64_t offset);
// The value form of the kind and the four values, each in its fewest bytes, with a sync point of
// eight 0xff bytes; ex::Refuse "a value after a clip's name does not fit" when b is 0.
Bytes pack_points(std::uint8_t kind, std::uint64_t a, std::uint64_t b, std::uint64_t c,
                  std::uint64_t d);

// The first three fields of a GUID (u32, u16, u16) turned between their textual order and the
// little-endian order the session stores, or back: bytes 3 2 1 0 5 4 7 6 of the input (later
// bytes are not read); ex::Crash "IndexError: index out of range" for fewer than 8 bytes.
Bytes guid_byte_order(std::string_view guid);

// Every u32 (little-endian) that follows the eight bytes 2a 00 00 00 and the tag (little-endian)
// in the bytes, where four bytes follow; the search goes on from the byte after each hit.
std::set<std::uint32_t> ids_after_tag(std::string_view bytes, std::uint32_t tag);

}  // namespace korrin
