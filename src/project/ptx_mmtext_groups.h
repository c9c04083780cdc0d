// Module mmtext, groups and named fields. REAPER keeps a track's group memberships on the
// track, as the 32-bit masks of its GROUP_FLAGS (groups 1 to 32) and GROUP_FLAGS_HIGH (33 to
// 64) lines, one mask per group attribute. The model turns this inside out: one <GROUPS block
// lists per group which tracks (named by TRACKID) take part in which attribute, and each
// track keeps only the number of fields of its two lines (GROUP_FLAGS_WIDTH and
// GROUP_FLAGS_HIGH_WIDTH). Inside the conversion the two lines are in named form: each mask
// prefixed by its attribute's key ("volume_lead=", ..., "_26=", ...).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korrin::mmtext {

// The names of group attributes 1 to 25, in order.
extern const std::array<std::string_view, 25> kGroupAttributeNames;
// The most fields a GROUP_FLAGS or GROUP_FLAGS_HIGH line holds.
constexpr std::uint32_t kMaxGroupFields = 1024;

// The key of field k (from 1): the attribute's name and "=" for k up to 25, else "_k=".
std::string group_field_key(std::uint32_t k);

// True with one value per field when the line is exactly a line in named form with the tag:
// its indent, the tag, then per field one space, the field's key and an unsigned 32-bit
// decimal without a leading zero, then its line end. The values are cleared first.
bool read_named_fields(std::string_view line, std::string_view tag,
                       std::vector<std::uint32_t>& values);

// The {first line, closing line} of each track block directly inside the root block, in
// order, and the index of the root's closing line (the number of lines when it has none).
void track_spans(const std::vector<std::string>& lines, std::size_t root,
                 std::vector<std::pair<std::size_t, std::size_t>>& spans, std::size_t& root_end);

// For each track block directly inside the root block, in order, the second word of its first
// TRACKID line directly inside it that has at least two words, when that word is a GUID that
// no other track carries; else the empty text.
void track_ids(const std::vector<std::string>& lines, std::size_t root,
               std::vector<std::string>& ids);

// Model to REAPER: reads the <GROUPS block, turns every track's width lines into named-form
// GROUP_FLAGS and GROUP_FLAGS_HIGH lines with the masks it names, and removes the block.
// False with the error text; records are read, and refused, before any track.
bool groups_to_rpp(std::vector<std::string>& lines, std::size_t root, std::string& error);

// In a laid-out model of a project that carried the Pro Tools side's blocks: moves each
// Pro Tools group record of the core's Pro Tools flavor under the <GROUP it names, inside a
// new <FLAVOR PROTOOLS block, and drops the core's flavor when nothing else stayed in it.
// Added lines end with `eol`. Never fails: what it does not recognise stays.
void nest_group_records(std::vector<std::string>& lines, std::size_t root, std::string_view eol);

}  // namespace korrin::mmtext
