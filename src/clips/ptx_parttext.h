// Module parttext: the PART text, the request by which the clips element tells a clip step which
// clips to make from one audio file, and the comparisons with which the clip writers check a
// clip already in the session against a PART of the same name.
//
// A PART is NAME=START+LENGTH[~PLAYED[~PLACE/FILESAMPLE...]][^SEMITONES][@POSITION[,POSITION...]]:
// the clip's name, its first sample and length in the file, for a stretched clip the length it
// plays on the track, its warp nodes and its pitch, and the places on the track where it is put.
// Every number is kept exactly, as its digits and (when it fits) its signed 64-bit value.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

struct ClipRecord;
struct Node;

// One PART of a clip step.
struct PartSpec {
  Bytes name;
  IntText start;                   // the clip's first sample in the file
  IntText length;                  // its length in samples of the file
  std::vector<IntText> positions;  // places on the track, in samples
};

// A warp node of a stretched PART: a place on the track and a sample of the file.
using PartNode = std::pair<IntText, IntText>;

// The stretch and pitch of the PARTs, by PART name.
struct PartFacts {
  std::map<Bytes, IntText> played;               // PLAYED of a stretched PART
  std::map<Bytes, std::vector<PartNode>> nodes;  // its warp nodes, in text order
  std::map<Bytes, compat::RoundedInt> pitch;     // semitones (half to even), text, cents
};

// Reads a PART and writes its stretch and pitch into the facts as each piece is read (a PART
// refused later leaves the entries made before). ex::Refuse "a PART is ...", "a PART's pitch is
// ^SEMITONES: ...", "a PART with a pitch is a stretched one ...", "a stretched PART is ...",
// "a node of a warped PART is PLACE/FILESAMPLE: ..."; ex::Crash "OverflowError: cannot convert
// float infinity to integer" for an infinite pitch.
PartSpec parse_part(std::string_view text, PartFacts& facts);

// The PART of a clip without its positions; a clip whose length in the file is 0 is not
// stretched and gets no nodes and no pitch.
std::string write_part_text(std::string_view name, std::int64_t start, std::int64_t track_length,
                            std::int64_t file_length,
                            const std::vector<std::pair<std::int64_t, std::int64_t>>& nodes,
                            double pitch);

// Whether a warp node of the PART has a place or file sample too big for 64 bits.
bool part_node_too_big(const PartFacts& facts, std::string_view name);
// Whether the clip's stretch agrees with the PART's PLAYED (none for a clip not stretched).
bool stretch_played_matches(const ClipRecord& record, const PartFacts& facts,
                            std::string_view name);
// Whether the clip's warp nodes are the PART's, one for one.
bool stretch_nodes_match(const ClipRecord& record, const PartFacts& facts, std::string_view name);
// Whether the pitch stored in the clip's 0x2629 is the PART's (0 and 0 cents for none).
bool pitch_matches(const Node& block, const PartFacts& facts, std::string_view name);

}  // namespace korrin
