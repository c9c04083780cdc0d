// Module revconv: the reading stage's first part: the session loaded, refused or accepted with
// its exact console texts, its block chain checked for truncation and damage, and the
// conversion's time base fixed (session rate, tempo, tempo map, saved-by facts and palette), the
// tempo and meter maps kept as decoded, and the strip rows, track rows and MIDI chunks decoded
// once for the stages after it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/ptx_revoptions.h"
#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_ptxread_tempo.h"

namespace korrin {

// The session's tempo and meter maps as the conversion's time base was fixed from them, for the
// tempo envelope and the project head.
struct RevTempoMaps {
  ptxread::TempoMap events;                  // every tempo event decoded (a single one too)
  std::vector<ptxread::MeterEvent> meters;  // the first is the initial meter; empty: 4/4
};

}  // namespace korrin

namespace korrin::revconv {

// Where the block chain of the plain bytes ends: the furthest end of any block inside them, and
// the position where the chain of blocks followed end to end from the first block stops.
struct ChainCheck {
  uint64_t furthest_end = 0;
  uint64_t chain_position = 0;
};
ChainCheck check_chain(const uint8_t* bytes, uint64_t length);

// The tempo stored beside the session's tempo record: the first match of the record's 24 bytes
// (then of its first 20) followed by a tempo above 20 and below 400 BPM.
struct TempoFound {
  bool found = false;
  double bpm = 0;
  uint64_t offset = 0;  // of the match
};
TempoFound search_tempo(const uint8_t* bytes, uint64_t length);

// Loads and validates the session of the options into the conversion state. True when the
// conversion goes on (its strip rows, track rows and MIDI chunks decoded into the state); false
// when it ends, with its result (a refusal gives 1).
bool load_session(const RevOptions& options, int& result);

}  // namespace korrin::revconv
