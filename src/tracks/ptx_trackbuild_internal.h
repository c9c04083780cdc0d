// Module trackbuild, private: the steps every template builder takes on the blocks that name a
// track (the name-list entry, the 0x251a, the 0x210b, the name block 0x2619 and the 0x2589) and
// the final check for the template's identity. Not for other modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin::trackbuild_detail {

// Non-overlapping occurrences of the id in the bytes, left to right; an empty id counts once
// more than the length, as the runtime's count does.
std::uint64_t occurrences(std::string_view bytes, std::string_view id);

// The template entry with a new name (after the u16 kind), the bytes e..e+5 kept, the new id,
// the shown number as one byte (ex::Crash "ValueError: bytes must be in range(0, 256)" above
// 255) and the bytes from e+19 on; a slice starting past the end is empty.
Bytes renamed_entry(std::string_view entry, std::uint64_t e, std::string_view name,
                    std::string_view track_id, std::uint32_t shown);

// What a 0x251a is checked against and what it gets.
struct SetEntry {
  bool check_kind = true;
  std::uint32_t kind = 0;
  std::string_view template_name;
  std::string_view template_id;
  std::string_view name;
  std::string_view track_id;
  std::uint32_t shown = 0;
  bool keep_shown = false;  // a video track's 0x251a keeps the template's shown number
};

// Checks run 0 of the 0x251a (kind, the template's name, its length, the template id at g+6 and
// g+28) and writes the new name, id (twice) and shown number; ex::Refuse with the failure text.
void rewrite_251a(Node& block, const SetEntry& set, const std::string& failure);

// Checks the 0x210b (the template's name, one part, its length, the template id after the
// name) and writes the new name and id; ex::Refuse context + ": 0x210b is not the track's".
void rewrite_210b(Node& block, std::string_view template_name, std::string_view template_id,
                  std::string_view name, std::string_view track_id, std::string_view context);

// Checks that the name block's run 0 begins with the template's name (ex::Refuse context +
// ": 0x2619 holds the name " + the name found as a byte string) and that its runs hold the
// template id three times, then writes the new name into run 0 and the new id over every
// occurrence of the template id in its runs. A Block where run 0 stands is ex::Crash.
void rename_name_run(Node& block, std::string_view template_name, std::string_view template_id,
                     std::string_view name, std::string_view track_id, std::string_view context);
// Writes the new name and id as rename_name_run does, with no check (the caller checked).
void write_name_run(Node& block, std::string_view template_name, std::string_view template_id,
                    std::string_view name, std::string_view track_id);

// Checks that run 0 of the 0x2589 is longer than 3 bytes with the u16 1 at 2 (ex::Refuse with
// the failure text) and writes the position as u16 at 0.
void rewrite_2589(Node& block, std::uint32_t position, const std::string& failure);

// The new entry joined with the blocks' bytes must hold none of the template's values; each
// pair is a label ("track id", "GUID", "playlist id") and a value, checked in order.
// ex::Refuse "the template's own " + label + " is still in the new track".
void leak_check(std::string_view entry, const std::vector<Node*>& blocks,
                const std::vector<std::pair<std::string_view, Bytes>>& values);

// The flags of a strip: the 0x2015 held by the one 0x200a of the holder, its 62-byte flag run
// (part 1, byte 0 below 2), its last part (8 bytes, the u32 at 4 below 2) and the 4-byte number
// run right after its one 0x2434.
struct StripFlags {
  Node* flags = nullptr;
  Node* flag_run = nullptr;
  Node* end_flag_run = nullptr;
  Node* number_run = nullptr;
};

// ex::Refuse context + ": no single 0x200a > 0x2015", ": the flag runs of 0x2015 are not the
// 62-byte and the 8-byte one", ": N 0x2434" or ": no 4-byte run after 0x2434"; a 0x2434 that
// is the last part is ex::Crash "IndexError: list index out of range".
StripFlags read_strip_flags(const Node& holder, std::string_view context);
// The number run after the 0x2015's one 0x2434, as read_strip_flags checks it.
Node* number_run_of(const Node& flags, std::string_view context);

// The block at the index of the list (ex::Crash "IndexError: list index out of range" past the
// end).
Node* at(const std::vector<Node*>& blocks, std::size_t index);

}  // namespace korrin::trackbuild_detail
