// Module midilib (clip building): the MIDI element's clips request, planned in fixed-width
// integers, turned into the MidiClip records the clip step writes.
//
// Every number becomes the exact integer of the same value and every clip takes the name of its
// track; nothing is checked, sorted, cut or dropped, and every order of the request is kept (the
// clips track by track, which is the order the clip step writes them in). What may be written
// is the clip step's to check.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "midi/ptx_addmidiclip.h"
#include "runtime/ptx_compat.h"

namespace korrin {

// One note as planned: start, pitch, length, velocity, release velocity.
using PlannedNote = std::array<std::int64_t, 5>;

// One controller stream as planned.
struct PlannedStream {
  std::int32_t kind = 0;
  std::int32_t number = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> points;  // (time, value)
};

// One clip as planned.
struct PlannedMidiClip {
  Bytes name;
  std::int64_t start = 0;
  std::int64_t length = 0;
  std::int64_t offset = 0;
  std::vector<PlannedNote> notes;
  std::vector<PlannedNote> muted_notes;
  std::vector<PlannedStream> streams;
  std::vector<std::pair<std::int64_t, Bytes>> sysex;  // (time, message bytes)
  std::uint8_t muted = 0;
  std::uint8_t colour_set = 0;
  std::int32_t colour = 0;
};

// One track of the request and its clips in time order.
struct PlannedMidiTrack {
  Bytes track_name;
  std::vector<PlannedMidiClip> clips;
};

struct MidiClipsRequest {
  std::vector<PlannedMidiTrack> tracks;
};

namespace midilib {

// One MidiClip per planned clip, track by track in request order; a clip without a colour set
// gets -2.
std::vector<MidiClip> build_clips(const MidiClipsRequest& request);

}  // namespace midilib
}  // namespace korrin
