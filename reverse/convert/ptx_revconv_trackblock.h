// Module revconv (track blocks): one REAPER `<TRACK` block per output track, in the order the
// project reader expects its lines: the header (GUID, name, colour, timebase, automation mode),
// the mixer lines (volume, pan, width, mute, solo, phase, folder state, pan mode, height,
// channel count, track id, master send), the track's middle (channels, FX chain, receives,
// lanes, envelopes), its audio and MIDI items, and the comment item.
//
// Before the mixer lines the pan-law fit moves pans and faders of tracks panned part of the way
// when REAPER's pan law cannot follow the session's (pan depths of -2.5 and -4.5 dB), so that
// they play at the levels Pro Tools plays them; every moved track is listed with what moved.
//
// The values the first lines need (colour, timebase, mute, volume, pan, automation flags) come
// from the per-track preamble (`track_preamble`, unless a preamble step set in `track_blocks()`
// replaces it).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "decode/ptx_ptxread_mixer.h"

namespace korrin {

// The values one track block takes from the per-track preamble.
struct RevTrackPreamble {
  double volume = 1;      // linear gain for VOLPAN, before the pan-law fit
  double fader_gain = 1;  // the Pro Tools fader as a linear factor
  double pan = 0;         // -1 left .. +1 right
  std::uint8_t mute = 0;        // the MUTESOLO mute value
  std::uint8_t user_mute = 0;   // muted in the session
  std::uint8_t strip_mute = 0;  // muted in the session, written unmuted with the fader down
  std::uint8_t volume_automated = 0;
  std::uint8_t pan_automated = 0;
  std::uint8_t stereo_no_surround = 0;  // a stereo mixer record without a surround panner
  std::uint8_t mono_no_surround = 0;    // a mono mixer record without a surround panner
  std::uint8_t automode_default = 0;    // 0, or 1 (Read) for an automated track
  std::uint32_t colour = 16576;         // PEAKCOL
  std::int32_t timebase = -1;           // BEAT
};

// What the track blocks read besides the track itself and the conversion state, and the steps
// of a block that other writers own. A step left empty writes nothing (the preamble step: the
// track preamble; the channel count: 2). The driver empties it with `reset_track_blocks`
// before each conversion and fills it before the first block.
struct RevTrackBlocks {
  // The session's mixer records in record order (none: every track is written unmixed).
  const std::vector<ptxread::TrackMix>* mixes = nullptr;
  // Tracks whose main output is one channel of a two-channel path: -1 the first, +1 the
  // second; by track name (the other name is tried first).
  std::map<std::string, int> output_sides;
  // Names under which a surround panner is recorded.
  std::set<std::string> surround_routes;
  // The folder plan: the ISBUS text by track index ("0 0" when absent), and the indexes of the
  // tracks written with dual pans.
  std::map<int, std::string> folder_isbus;
  std::set<int> dual_pan_indexes;
  // Track keys whose master send is off.
  std::set<std::string> no_master_send;

  // Track keys already written in this conversion.
  std::set<std::string> written_keys;

  // The per-track preamble.
  std::function<RevTrackPreamble(const RevTrack& track, int index)> preamble;
  // The track's `<PROTOOLS` block (middle-model output only), with the track's preamble.
  std::function<void(std::string& out, const RevTrack& track, int index, const RevTrackPreamble& preamble)>
      protools_block;
  // The channel count of NCHAN.
  std::function<int(const RevTrack& track, int index)> channel_count;
  // After MAINSEND: MAINSEND_NCH and the key-input, plug-in output and bus-feed receives.
  std::function<void(std::string& out, const RevTrack& track, int index, int channels)>
      channel_lines;
  // The freeze decision, the FX chain, the receives of sends, the alternate-take mute, the lane
  // lines and the track envelopes.
  std::function<void(std::string& out, const RevTrack& track, int index, int channels)>
      chain_and_envelopes;
  // The track's FX chain block ("FXCHAIN") of the inserts filed under `key`, written by the
  // plug-in mapping with the track's channel count; `keyed` when the track receives a key
  // input. Returns the inserts carried. No step: no chain is written.
  std::function<int(std::string& out, const std::string& key, bool keyed, int channels)> fx_chain;
  // Where a track delivered frozen has its items written instead of the block (the freeze
  // text that the freeze block then holds); null, or no step, for a track written unfrozen.
  // Asked after the FX chain, which takes the freeze decision.
  std::function<std::string*(const RevTrack& track, int index)> frozen_items;
  // The MIDI items, after the audio items.
  std::function<void(std::string& out, const RevTrack& track, int index)> midi_items;
  // The `<FREEZE` block and the freeze render items of a track delivered frozen.
  std::function<void(std::string& out, const RevTrack& track, int index)> freeze_block;
};

namespace revconv {

RevTrackBlocks& track_blocks();
void reset_track_blocks();

// The pan-law fit of the VOLPAN values (volume, pan, width knobs) of a track written outside
// the output list (a return track): moved and listed as a listed track's are.
void fit_pan_law_values(const RevTrack& track, const RevTrackPreamble& preamble, double& volume, double& pan,
                        double& left, double& right);

// Appends the whole `<TRACK` block of the track at `index` of the output list, items included.
void write_track_block(std::string& out, const RevTrack& track, int index);
void write_track_block(std::string& out, const RevTrack& track, int index,
                       const RevTrackPreamble& preamble);

}  // namespace revconv
}  // namespace korrin
