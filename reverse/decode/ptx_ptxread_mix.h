// Module ptxread, track mix and automation lanes: each track's fader record (0x1029: level, mute,
// pan, right pan) with the send levels beside it, the lanes of its control runs (0x260A:
// volume, mute, pan, right pan, trim, surround-panner controls), and for MIDI and instrument
// strips the mute state and mute lane, the MIDI volume, pan and program, the real-time
// properties and where the MIDI output goes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_settings.h"

namespace korrin::ptxread {

struct MidiMute {
  uint8_t muted = 0;
  uint8_t lane_valid = 0;     // `lane` holds a mute lane
  uint8_t lane_rejected = 0;  // the strip's single run held values other than 0 and 1
  AutoLane lane;
};

// Per strip row; -1 when not read.
struct MidiPatch {
  int32_t midi_volume = -1;
  int32_t midi_pan = -1;
  int32_t program = -1;
};

struct MidiRealtime {
  uint8_t active = 0;
  uint8_t flag_89 = 0;
  uint8_t delay_on = 0;
  uint8_t velocity_on = 0;
  uint8_t transpose_on = 0;
  int32_t raw_54 = 0;
  int32_t delay = 0;  // milliseconds, negative when the delay is an advance
  int32_t velocity = 100;
  int32_t velocity_offset = 0;
  int32_t raw_157 = 0;
  int32_t octaves = 0;
  int32_t semitones = 0;
};

struct MidiRoute {
  std::string track;   // the MIDI strip's name
  std::string target;  // a MIDI output, an instrument track, or "an instrument on another track"
};

// Reads the control run whose block starts at `at` into `lane` (points appended); false, and
// the lane as it was, when the run fails its size tests.
bool read_automation_points(const uint8_t* bytes, uint64_t length, uint64_t at, AutoLane& lane);

// One record per track name, in order, with the fader record each track owns and the send
// levels beside it (named after the nearest of `bus_names`). `rows`: the session's strip rows
// when the caller has them (read here otherwise). With `by_strips` (a damaged session) a fader
// record belongs only to the track the strip holding it names: one in no strip, or in a strip of
// no name, belongs to none.
void read_track_mix(const uint8_t* bytes, uint64_t length, const std::vector<std::string>& track_names,
                    const std::vector<std::string>& bus_names, std::vector<TrackMix>& out,
                    const std::vector<StripRow>* rows = nullptr, bool by_strips = false);

// Adds the lanes of each found record's strip.
void read_mix_lanes(const uint8_t* bytes, uint64_t length, std::vector<TrackMix>& mixes);

// MIDI strip name -> its mute state and mute lane. `rows` as for read_track_mix.
void read_midi_mute_runs(const uint8_t* bytes, uint64_t length, std::map<std::string, MidiMute>& table,
                         const std::vector<StripRow>* rows = nullptr);

// One entry per strip row.
void read_program_changes(const uint8_t* bytes, uint64_t length, const std::vector<StripRow>& rows,
                          std::vector<MidiPatch>& out);
void read_midi_realtime(const uint8_t* bytes, uint64_t length, const std::vector<StripRow>& rows,
                        std::vector<MidiRealtime>& out);

// The MIDI outputs of the MIDI strips (emptied first): to a 0x2004 entry, or to an instrument.
void read_instrument_routing(const uint8_t* bytes, uint64_t length, const std::vector<StripRow>& rows,
                             const std::vector<Entry2004>& entries, std::vector<MidiRoute>& out);

}  // namespace korrin::ptxread
