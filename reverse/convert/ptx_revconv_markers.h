// Module revconv: the session's memory locations, key signatures and chord symbols as REAPER
// markers and regions, written right after the tempo envelope, with the marker colour zones that
// clip colouring by marker reads later. For middle-model output what REAPER cannot hold (the
// colours as Pro Tools stores them, what a location recalls, the key and chord data, the score
// setup) goes into one `<PROTOOLS` block after the markers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/ptx_revconv_timeline.h"
#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_ptxread_tempo.h"

namespace korrin {

struct RevCounts;
struct RevNotes;

// What the markers are built from.
struct MarkerInputs {
  std::vector<ptxread::MemoryLocation> locations;
  std::vector<ptxread::KeySignature> keys;
  std::vector<ptxread::ChordSymbol> chords;
  const uint8_t* bytes = nullptr;  // the session bytes, for the score setup
  uint64_t length = 0;
  double rate = 48000;
  double project_tempo = 120;
  const ptxread::TempoMap* tempo_map = nullptr;  // null: none
  bool model_output = false;
};

namespace revconv {

// The REAPER colour of a memory location (0: none); `unmapped` when its colour selector has no
// colour of its own.
uint32_t marker_color(const ptxread::MemoryLocation& location, bool& unmapped);

// "Key: G major" and the like; the tonic alone in `tonic`. A count past 7 gives "?".
std::string key_name(const ptxread::KeySignature& key, std::string& tonic);
// The note name of a chord index: C, C#, Db, ... B for 0 to 16; "?" above.
const char* chord_note_name(uint32_t index);

// The score setup's two flags (chord symbols shown, chord diagrams shown) from the first
// block that holds them; false when the bytes hold none.
bool read_score_setup(const uint8_t* bytes, uint64_t length, bool& symbols, bool& diagrams);

// Writes the markers and their `<PROTOOLS` block, raises the counts and lists, and fills the
// zones (`marker_zones`, `zones_by_start`, `marker_zones_incomplete`) of the timeline.
void write_markers(std::string& out, const MarkerInputs& in, RevTimeline& timeline, RevCounts& counts,
                   RevNotes& notes);
// The same for the loaded session of the conversion state.
void write_markers(std::string& out);

}  // namespace revconv
}  // namespace korrin
