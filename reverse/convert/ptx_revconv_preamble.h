// Module revconv (track preamble): what one track block needs before its first line, worked out
// track by track in list order: the progress text of the track, the fader gain and the pan from
// the track's mixer record, the mute values (a muted track that feeds a pre-fader send is written
// unmuted with its fader down, since Pro Tools keeps such a send playing where REAPER's mute
// silences it), the automation flags and the AUTOMODE default, a VCA master's level, the colour
// and the item timebase; with the counts and lists the summary prints.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "convert/ptx_revconv_trackblock.h"
#include "decode/ptx_ptxread_mixer.h"

namespace korrin {

struct RevState;

// The preamble's own inputs and its index of the mixer records.
struct RevPreambleState {
  // Track keys (the other name, else the name) of the tracks that feed a pre-fader send; the
  // driver fills it from the sends plan before the first track block.
  std::set<std::string> prefader_send_keys;

  // The first record under each name, for the records it was built from.
  const std::vector<ptxread::TrackMix>* indexed = nullptr;
  std::size_t indexed_size = 0;
  std::map<std::string, std::size_t> first_record;          // any record
  std::map<std::string, std::size_t> first_present_record;  // records read from a strip
};

namespace revconv {

// The preamble of the track at `index` of the output list, from the conversion state and the
// track blocks' mixer records; raises the progress step and the counts.
RevTrackPreamble track_preamble(const RevTrack& track, int index);

// The first present record, in record order, of the track blocks' mixer records named `a` or
// `b` (an empty name matches nothing), through the preamble's name index.
const ptxread::TrackMix* present_mix_record(const std::string& a, const std::string& b);

// Binds the preamble as the track blocks' preamble step and hands the project writers the
// session's track colour tables (the stored colour indexes, the names the second table knows).
void bind_track_preamble(RevState& s);

// Files the track keys of the send plan's pre-fader sources (track indexes of the output list)
// for the preamble's mute values.
void take_prefader_sources(RevState& s);

}  // namespace revconv
}  // namespace korrin
