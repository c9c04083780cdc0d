// Module revconv (strip facts): within the tracks stage, the per-strip facts of the session filed
// under track names for the writers and the report: each track's view (shown, height, solo,
// automation mode and Trim, comment) and its comment for the project notes, the MIDI strip
// values and real-time properties, the instrument outputs between tracks, the VCA links, and,
// just before the track order is rebuilt, the voice-off and inactive names, the hardware inserts
// and the I/O paths; with the report texts of automation modes, patches, real-time properties
// and instrument outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_miditracks.h"
#include "decode/ptx_ptxread_inserts.h"
#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_mixer.h"
#include "write/ptx_revrpp_state.h"

namespace korrin {

// What the strip facts hand the group assignment and the track order.
struct RevStripFacts {
  std::vector<ptxread::TrackView> views;        // one per strip row, as filed (for the groups)
  std::map<size_t, uint32_t> vca_links;          // VCA strip row -> its link value
  std::set<std::string> voice_off;               // tracks whose voice is off
  std::vector<ptxread::HardwareInsertName> hardware_insert_names;
  std::vector<ptxread::HardwareInsert> hardware_inserts;
  std::vector<std::string> inactive_names;       // names of inactive track rows
};

// The decoded per-row lists the filing works from (each one entry per strip row, in row order).
struct RevStripLists {
  std::vector<ptxread::StripRow> rows;
  std::vector<ptxread::TrackView> views;
  std::vector<ptxread::MidiPatch> patches;
  std::vector<ptxread::MidiRealtime> realtime;
  std::vector<ptxread::MidiRoute> routes;  // instrument outputs: (source track, destination)
};

namespace revconv {

// A row's name: its current name, else its stored name.
const std::string& strip_row_name(const ptxread::StripRow& row);

// True when any of the five real-time flags (quantize, duration, delay, velocity, transpose) is
// set.
bool first_nonzero_flag(const ptxread::MidiRealtime& rt);

// The report text of one row's real-time properties: "\n      NAME:" and one part per flag set.
std::string realtime_text(const std::string& name, const ptxread::MidiRealtime& rt);

// Files the views (current name, then stored name when absent), the comments, the MIDI strip
// values and real-time properties, and builds the report texts and counters.
void file_strip_facts(const RevStripLists& lists, RevMidiStage& midi, revrpp::WriterState& writer,
                      RevCounts& counts, RevNotes& notes);

// The strip facts of the running conversion: from the session's strip rows (read with the
// session) reads their views, MIDI strip values, real-time properties, instrument outputs and
// VCA links, files them (keeping the views), then reads the voice-off names, hardware inserts
// (on the reading stage's I/O paths) and inactive names into the state's `strips`.
void strip_facts(const uint8_t* bytes, uint64_t length);

}  // namespace revconv
}  // namespace korrin
