// Module revfx: REAPER's surround panner for a mono or stereo track that feeds a surround bus.
// Pro Tools pans such a track with its own surround panner; REAPER has none on a track, so the
// track gets REAPER's stock "ReaSurroundPan" as the last entry of its FX chain, set from the
// panner's position, divergence, center percentage and LFE level, and, for a mono source, with
// the panner's automation as parameter envelopes of that entry ("center %", "in 1 X", "in 1 Y",
// "in 1 LFE", "in 1 divergence").
//
// The entry is built whole as text: its state (the input channels with their positions, then the
// bus's speakers by channel name), REAPER's VST state header, the FXID, the `<PROTOOLS` line of
// middle-model output and the envelopes. Envelope times are the union of the lanes' point
// positions, sorted once; the lanes are then walked with one cursor each, so that a panner of n
// points costs n log n.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_mixer.h"

namespace korrin::revfx {

// The Pro Tools panner of one track as the driver reads it from the session. Positions are
// percent, -100..100; divergences percent. A lane's values are those units too; the LFE lane
// holds tenths of a dB, -1439 and below meaning no signal.
struct SurroundPanRec {
  std::int32_t bus_channels = 0;            // channels of the surround bus
  std::vector<std::string> channel_names;   // the bus's channel names in bus order ("L", "Ls", "LFE")
  std::uint8_t stereo = 0;                  // the source has two input channels
  // first (or only) channel
  std::int32_t front_x = 0;
  std::int32_t rear_x = 0;
  std::int32_t y = 0;  // front-rear position
  std::int32_t front_divergence = 0;
  std::int32_t rear_divergence = 0;
  std::int32_t divergence_limit = 0;  // the value the divergence is held to
  std::int32_t center = 0;            // center percentage
  // second channel of a stereo source
  std::int32_t second_front_x = 0;
  std::int32_t second_rear_x = 0;
  std::int32_t second_y = 0;
  std::int32_t second_front_divergence = 0;
  std::int32_t second_rear_divergence = 0;
  std::int32_t second_divergence_limit = 0;
  double side = 1.0;  // the side value of a stereo source, written unchanged
  std::uint8_t has_lfe = 0;
  double lfe_level = 0;  // dB
  // front X, rear X, Y, front divergence, rear divergence, divergence limit, center
  std::vector<ptxread::AutoLane> lanes;
  ptxread::AutoLane lfe_lane;  // used when `has_lfe` is set
};

// REAPER tracks hold at most this many channels; a larger bus is written this wide.
inline constexpr std::int32_t kMaxPannerBusChannels = 128;

// The ReaSurroundPan entry of the panner, its `<PROTOOLS` sub-block when the run writes the
// middle model, and (mono source, at least seven lanes) its envelopes. `fxid` is the FXID number
// (the driver's 0x53555200 plus its number of the track). Counts the panned track (mono or
// stereo), the envelopes and their points in the conversion's counters.
std::string write_surround_panner(const SurroundPanRec& record, std::uint32_t fxid);

// The panner's state bytes (what REAPER keeps after the state header).
std::string surround_panner_state(const SurroundPanRec& record);

// A speaker's place in ReaSurroundPan's room by its channel name (exact, case-sensitive): x and
// y from -1 to 1 and the flag word (4 for "LFE"); x 0, y 0 and flag 0 for a name it does not
// know.
struct SpeakerPlace {
  double x = 0;
  double y = 0;
  std::uint32_t flag = 0;
};
SpeakerPlace speaker_place(const std::string& name);

}  // namespace korrin::revfx
