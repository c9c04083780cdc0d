// Module cliplist: the session's clip list 0x262a as the clip steps read and extend it, the
// value form that follows a clip's name in the first run of its 0x2628, and the small byte
// helpers the clip writers and the UMID maker share.
//
// The 0x262a holds a count run, then one 0x2629 per clip in the byte order of the clips' names;
// each 0x2629 begins with the clip's 0x2628 (its name and value form) and its 48-byte run (its
// file number first). The value form is five head bytes (the kind, the byte widths of four
// values in nibbles, the width of the sync point), the four values least significant byte
// first, then the sync point. The clip writers write it for every new clip; the session file's
// clip template reads its own with the reader and writes a new clip's values with pack_points.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "session/ptx_clipindex.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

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

// One clip as the clip steps hold it.
struct ClipRecord {
  Node* clip = nullptr;  // the clip's 0x2629
  Bytes name;
  Bytes head;  // the five head bytes of the value form
  // The sync point read; in a record a clip writer makes, the clip's 12-byte id.
  Bytes sync_point;
  // The last 16 bytes of the 0x2628's first run (of its last run in a stretched clip whose last
  // part is a run); in a record a clip writer makes, the clip's GUID.
  Bytes tail16;
  IntText start;    // value 0: the first sample in the file
  IntText length;   // value 1: the length in samples
  IntText stamp_1;  // values 2 and 3: the time stamp
  IntText stamp_2;
  bool has_file = false;          // part 1 of the 0x2629 is a run of at least 4 bytes
  std::uint32_t file_number = 0;  // its u32 at 0: the file's place in the 0x1003 list
  bool stretched = false;         // the 0x2628 holds a 0x2636
  std::int64_t stretch_span = 0;  // last node's place minus the first's; -1 for a map not read
  // The map's inner nodes: place minus the first node's place, file position as stored.
  std::vector<std::pair<std::int64_t, std::int64_t>> stretch_nodes;
};

// The records of a step, in which a record never moves once made.
using ClipStore = std::deque<ClipRecord>;
// The clips of a 0x262a in stored order.
using ClipList = std::vector<ClipRecord*>;

// Appends one record per clip of the 0x262a to the store and answers the list, as stored
// (whether it is in name order and matches the count is for the callers to check). ex::Refuse
// "0x262a holds something other than 0x2629 after its count", "a 0x2629 does not start with
// 0x2628", the value form's refusals and those of ptxtree::run_at and read_pt_string; the
// records made before a refusal stay in the store.
ClipList read_clip_list(const Node& clip_list, ClipStore& store);

// Whether every name of the list is byte-wise not smaller than the one before it (unsigned
// bytes; a proper prefix is smaller; equal names pass).
bool in_name_order(const ClipList& list);

// The clips of a list in name order whose name is exactly the name, found by binary search.
std::pair<ClipList::const_iterator, ClipList::const_iterator> clips_named(const ClipList& list,
                                                                          std::string_view name);

// Insert the record into the list (in name order; the place is found by binary search) and its
// 0x2629 into the index's clip_list block at the same place after the count run, which is left
// as it is. ex::Refuse "the clip list already holds a clip named " + the name, as '...' of its
// bytes read as Latin-1 (unique_clip_name) or b'...' (unique_clip_name_bytes); nothing is
// changed then.
void unique_clip_name(ClipList& list, ClipIndex& index, ClipRecord* record);
void unique_clip_name_bytes(ClipList& list, ClipIndex& index, ClipRecord* record);

// Writes the clip number into part 0 of the block's first 0x104f, keeping its first two bytes
// and its bytes from offset 6; ex::Crash "IndexError: list index out of range" when the block
// holds no 0x104f, ptxtree::run_at's refusal when its part 0 is not a run.
void set_clip_number(Node& block, std::uint32_t number);

// The byte, then the u16 little-endian.
Bytes pack_byte_u16le(std::uint8_t byte, std::uint16_t value);

// The first three fields of a GUID (u32, u16, u16) turned between their textual order and the
// little-endian order the session stores, or back: bytes 3 2 1 0 5 4 7 6 of the input (later
// bytes are not read); ex::Crash "IndexError: index out of range" for fewer than 8 bytes.
Bytes guid_byte_order(std::string_view guid);

// Every u32 (little-endian) that follows the eight bytes 2a 00 00 00 and the tag (little-endian)
// in the bytes, where four bytes follow; the search goes on from the byte after each hit.
std::set<std::uint32_t> ids_after_tag(std::string_view bytes, std::uint32_t tag);

}  // namespace korrin
