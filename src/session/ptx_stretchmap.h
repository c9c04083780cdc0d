// Module stretchmap: the stretch map of a clip (a 0x2636 inside its 0x2628) and its pitch.
//
// A stretched clip plays its part of the file over a different length of the track. The map is
// one raw run tagged by a fixed GUID: an origin (the clip's start in the file) and the nodes,
// each pairing a place on the track (origin included, 40 bits) with a position in the file
// (the first node's position, 0, is not stored). The clip writers write a map and the pitch of
// every stretched clip; the clip list reader and the tick-based-tracks step read maps.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin {

struct StretchNode {
  std::int64_t place = 0;
  std::int64_t file_position = 0;
  friend bool operator==(const StretchNode&, const StretchNode&) = default;
};

struct StretchMap {
  std::uint64_t origin = 0;
  std::vector<StretchNode> nodes;  // places as stored (origin included)
};

// Whether the 0x2636 holds a map of the form taught, and when it does the map. Never fails.
bool read_stretch_map(const Node& block, StretchMap& map);

// Writes the map of origin a, file length b and played length c, with the inner nodes (places
// and file positions relative to the clip, between (0, 0) and (c, b)), into the clip's 0x2628,
// which becomes a run, the new 0x2636 and a run. ex::Refuse "the clip's 0x2628 is not one run
// (stretched already?)", "the clip's 0x2628 does not go on fe ff 00 00 00 00 after its values",
// "a stretch map's numbers do not fit its fields" or "a stretch map's nodes do not rise in place
// and in the file: [...]"; ex::Crash "IndexError: list index out of range" (a clip without
// parts), "AttributeError: 'Raw' object has no attribute 'ctype'" (a clip beginning with a run),
// "IndexError: index out of range" (head bytes past the run) and the struct.error of more than
// 65536 nodes. The clip is unchanged after a failure.
void write_stretch_map(Tree& tree, Node& clip, std::int64_t a, std::int64_t b, std::int64_t c,
                       const std::vector<StretchNode>& inner);

// Writes the pitch (whole semitones, their decimal text for messages, cents) into the clip's
// 48-byte run. ex::Refuse "the clip's run after its 0x2628 is not the 48-byte form", "the clip's
// 48-byte run does not hold 1.0, 1.0 before its pitch: not taught" or "a pitch shift of ... cents:
// beyond +-24 semitones was not taught"; the clip is unchanged after a failure.
void check_pitch(Node& clip, double semitones, std::string_view text, std::int32_t cents);

}  // namespace korrin
