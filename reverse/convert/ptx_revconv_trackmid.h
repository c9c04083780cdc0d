// Module revconv (track middle): the middle of every `<TRACK` block, after the mixer lines: the
// channel count (widened for side-chain keys, wide tracks, surround buses and plug-in outputs),
// MAINSEND_NCH for a track wide only for its keys, the receives of key inputs, plug-in outputs
// and bus feeds, the FX chain (a placeholder chain when the track is delivered frozen), the
// receives of sends, the fixed-lane lines of tracks with alternate playlists, and the track's
// automation envelopes.
//
// A plug-in output feed is written pre-fader when its instrument track's fader, pan or lanes are
// set, because Pro Tools takes a plug-in output ahead of the track's fader; `PTX_POPRE=0`
// (read once per process) writes every feed post-fader.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "base/ptx_revconv_records.h"

namespace korrin {

struct RevState;

// What the track middle knows of a surround panner recorded for a track.
struct RevPannerFacts {
  int bus_channels = 0;
  bool stereo = false;
  std::size_t control_lanes = 0;
};

// The surround facts the track middle reads, from the surround routes of the writing stage, and
// what it keeps for the FX-chain writer. A table left null holds nothing.
struct RevTrackMiddle {
  // Strip name -> the channel count of the surround bus it takes as its input.
  const std::map<std::string, int>* input_bus_widths = nullptr;
  // Track name -> the channel count of its stem format, when above 2.
  const std::map<std::string, int>* stem_widths = nullptr;
  // The surround panner recorded for a track key; null when none.
  std::function<const RevPannerFacts*(const std::string& key)> panner;
  // The ReaSurroundPan entry of a track key with its GUID seed; made while the channel count is
  // chosen and kept in `panner_texts` for the FX-chain writer.
  std::function<std::string(const std::string& key, std::uint32_t seed)> panner_text;
  std::map<std::string, std::string> panner_texts;

  // The track being written: its index and whether only its key inputs widen it.
  int index = -1;
  bool keyed = false;
  bool keys_only = false;
  std::set<std::string> receiving_tracks;  // tracks that received a send
};

namespace revconv {

RevTrackMiddle& track_middle();

// The channel count of the track at `index` (counted once per track).
int middle_channel_count(const RevTrack& track, int index);
// MAINSEND_NCH and the key-input, plug-in output and bus-feed receives.
void write_channel_lines(std::string& out, const RevTrack& track, int index, int channels);
// The FX chain, the receives of sends, the lane lines and the envelopes.
void write_chain_and_envelopes(std::string& out, const RevTrack& track, int index, int channels);

// The receives of the sends that play into the track of `key` (else `name`); a send from the
// track at `index` itself is left out (-1 for a track outside the output list).
void write_send_receives(std::string& out, const std::string& key, const std::string& name, int index);
// The return tracks' inputs from the send plan: the destinations no written track takes, the
// key-source buses, and their receives.
void take_return_inputs(RevState& s);

// Binds the three steps into the track blocks.
void bind_track_middle();

// Whether plug-in output feeds may be written pre-fader (PTX_POPRE, read once per process).
bool plugin_outputs_prefader();

}  // namespace revconv
}  // namespace korrin
