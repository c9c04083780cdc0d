// Module revconv (track PROTOOLS block): for the middle-model output, the Pro Tools facts of a
// track that REAPER cannot hold, as one `<PROTOOLS` sub-block right after the track's header:
// its Elastic Audio plug-in, its folder and the folder it sits in, its surround panner with the
// panner's automation, its playlist lanes, the master fader an extra track stands for, its
// input, main output and user offset, its freeze renders, its colour index, its hardware
// inserts, an alternate playlist without a parent, and a strip state the mixer lines do not
// carry (inactive, voiced off, or muted while its pre-fader sends play). faltrix reads them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "convert/ptx_revconv_trackblock.h"
#include "decode/ptx_ptxread_mixer.h"

namespace korrin {

// A track's surround panner as the block writes it. The surround routes of the writing stage
// fill `RevTrackProtools::panners` with these once they are read.
struct RevPannerRecord {
  std::uint8_t present = 0;
  std::uint8_t stereo = 0;
  std::int32_t bus_channels = 0;
  std::int32_t controls[2][7] = {};  // per side (the mono or left side first), in control order
  double side_width = 0;             // a fraction
  std::uint8_t lfe_present = 0;
  double lfe_tenths_db = 0;
  std::vector<ptxread::AutoLane> lanes;  // by control index
  ptxread::AutoLane lfe_lane;
};

// The tables the block reads that other steps of the writing stage fill, and the block's own
// index of the strips.
struct RevTrackProtools {
  // The folder plan: the folder kind by track index, and the name of the folder a track sits in.
  std::map<int, std::string> folder_kinds;
  std::map<int, std::string> folder_parents;
  // The surround panners by track key.
  std::map<std::string, RevPannerRecord> panners;

  // The first strip under each strip name, for the strip names it was built from.
  const std::vector<std::string>* indexed = nullptr;
  std::size_t indexed_size = 0;
  std::map<std::string, std::size_t> first_strip;
};

namespace revconv {

// The name of surround control `index` (0..6), "lfe_tenths_db" for 7; the index in decimal
// outside.
std::string surround_control_name(int index);
// The text of an input path kind index: "hw_in", "hw_out", "bus", "insert", "plugin_out", or the
// index in decimal.
std::string input_kind_text(std::int32_t kind);

// The lines of the track's block, without indent, in their order.
std::vector<std::string> track_protools_lines(const RevTrack& track, int index, const RevTrackPreamble& preamble);
// Appends the block ("    <PROTOOLS", one line each at six blanks, "    >"); nothing when the
// track has no line.
void write_track_protools(std::string& out, const RevTrack& track, int index, const RevTrackPreamble& preamble);

}  // namespace revconv
}  // namespace korrin
