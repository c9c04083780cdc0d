// Module locations: the session's memory locations as the markers and notes steps read and
// write them.
//
// A session keeps its markers, selections and comment-only ("None") locations in one list
// block 0x2030; each location is a 0x2077 of a first run (number, kind, name, start, end, the
// per-track bytes and the comment's first copy), one 0x2506 per track, a second run (the
// comment again, the GUID), the colour run and two further blocks. The readers here check
// every location a session already holds against those forms before a step adds to the list;
// the writers give the pieces the two steps build new locations from; the marker byte of
// 0x2519 > 0x251b > 0x251c lives here too (the marker colours are ptx_markercolors). Every reader
// takes a label ("IN", "the template") that starts its messages, and refuses with ex::Refuse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "tempo/ptx_markercolors.h"

namespace korrin {

inline constexpr std::int32_t kLocationListId = 0x2030;
inline constexpr std::int32_t kLocationId = 0x2077;
inline constexpr std::int32_t kLocationTrackId = 0x2506;
// The longest first copy of a comment a location's first run holds.
inline constexpr std::size_t kFirstCopyLimit = 255;

// One location as read_marker reads it.
struct LocationRead {
  std::int32_t number = 0;
  Bytes name;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  Bytes guid;  // 16 bytes (empty when the second run is too short to hold one)
  Bytes r0;
  Bytes r2;
  std::uint64_t name_end = 0;  // d, the offset just past the name in the first run
  std::uint64_t tracks = 0;    // k, the number of 0x2506 parts
};

// A None location as read_location_comment reads it.
struct LocationComment {
  std::int32_t number = 0;
  Bytes name;
  Bytes comment;  // the whole comment, from the second run
};

using GuidSet = std::unordered_set<Bytes>;

// The session's one 0x2030; `list` gets its 0x2077 blocks in order. An empty list's run of 12
// zero bytes is split into runs of 4 and 8 bytes, so that new locations go between them.
Node* marker_count(Tree& tree, std::vector<Node*>& list);
// True when the block's child blocks are k 0x2506 then 0x4826, 0x4826, 0x4827; ids gets the
// child ids in order and k the number of 0x2506 among them.
bool location_child_ids(const Node& block, std::vector<std::uint32_t>& ids, std::uint64_t& k);
LocationRead read_marker(const Node& block, std::string_view label);
LocationComment read_location_comment(const Node& block, std::string_view label);
// The comment (a u32 length and its bytes) at the position of the run; end gets the position
// just past it.
Bytes read_comment_run(std::string_view run, std::uint64_t position, std::string_view label,
                       std::uint64_t& end);
// A new GUID from SHA-256 of the seed and a counter: never in the set, never holding 0x5a and
// never the template's own. The caller adds it to the set.
Bytes invent_marker_guid(std::string_view seed, const GuidSet& in_use,
                         std::string_view template_guid);

// The first 0x251c's run of the session's marker byte, checked against a list of n locations.
Node* marker_flag_run(const Tree& tree, std::uint64_t n);

// Writers.
// The first copy of a comment: at most 255 bytes, never ending inside a UTF-8 character.
Bytes first_comment_copy(std::string_view comment);
// Replaces the location's one 0x2506 part by `tracks` copies of it, in the same place.
void spread_track_parts(Tree& tree, Node& location, std::uint64_t tracks);
// Sets the list's first run to the u32 count.
void set_location_count(Node& list, std::uint64_t count);

}  // namespace korrin
