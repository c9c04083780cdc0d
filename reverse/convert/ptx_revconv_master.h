// Module revconv: the project's master-track lines, written after the markers: mute, channel
// count, the session's pan law (settled here once for the whole conversion), the grid, the
// master volume and automation mode and the master's envelopes; and, for middle-model output,
// the blocks that record which Pro Tools master fader became what.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/ptx_revconv_timeline.h"
#include "decode/ptx_ptxread_mixer.h"

namespace korrin {

struct RevCounts;
struct RevNotes;

// What the master lines are built from.
struct MasterInputs {
  std::string master_name;                      // the master fader strip's name; empty: none
  const std::vector<ptxread::TrackMix>* mixes = nullptr;
  int pan_depth_menu = -1;
  bool grid_usable = false;
  double grid = 0;  // quarter notes
  bool model_output = false;
};

// A strip of the strip list as the master-fader blocks read it.
struct MasterStrip {
  std::string name;
  std::string output_name;  // empty: none
  uint64_t output_id = 0;
  bool has_output_id = false;
};

namespace revconv {

// The PANLAW lines of a menu index ("  PANLAW %.10f\n", the PANLAWFLAGS line of -2.5 and -6 dB).
void write_pan_law(std::string& out, const PanLawSettings& law, int menu_index);

// Writes the master lines (no FX chain yet), settles the pan law (the timeline's, the pan
// helpers' and the conversion's) and records the master fader; raises the counts.
void write_master_track(std::string& out, const MasterInputs& in, RevTimeline& timeline, RevCounts& counts,
                        RevNotes& notes);
// The same from the conversion state (the head's pan depth and grid, model output), with the
// session's mix records and master name.
void write_master_track(std::string& out, const std::vector<ptxread::TrackMix>& mixes, const std::string& master_name);

// Middle-model output: one block per master fader, the master first, then the further master
// faders made tracks; the first strip of the name gives its output path.
void write_master_fader_blocks(std::string& out, const std::string& master_name,
                               const std::vector<std::string>& extra_master_faders,
                               const std::vector<MasterStrip>& strips);

}  // namespace revconv
}  // namespace korrin
