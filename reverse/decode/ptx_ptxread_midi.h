// Module ptxread, the MIDI side of a session besides its notes: the MIDI chunks (0x2000) with
// their controller streams ("MdCDS": pitch bend, controllers, aftertouch) and event streams
// ("MdES"), the MIDI playlists (0x1057 with a row count) with their placement rows, the
// placements of each MIDI track (0x1057 holding 0x1056 groups), the count of clip-group
// placements on each MIDI track, and the name of the MIDI track that holds a file offset.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_scan.h"

namespace korrin::ptxread {

struct MidiControl {
  uint16_t kind = 0;  // low byte 1 pitch bend, 2 controller (its number in the high byte), 4 aftertouch
  uint64_t position = 0;  // raw 40-bit
  int32_t value = 0;
};

struct MidiStreamEvent {
  uint64_t position = 0;  // raw 40-bit
  std::string data;
};

struct MidiChunk {
  uint64_t origin = 0;  // the header's 40-bit value; 0 when the chunk holds no note
  uint32_t notes = 0;
  std::vector<MidiControl> controllers;
  std::vector<MidiStreamEvent> events;
};

// One MIDI playlist and its placement rows as parallel lists. `position` is the stored value
// less 10^12 with its sign: Pro Tools stores clips that start before their zero (FoolMe's rows
// hold 10^12 - 1439990) and the clip is placed there, not mirrored.
struct MidiPlaylist {
  std::string name;
  std::vector<int32_t> clip;
  std::vector<int32_t> colour;  // -2: none
  std::vector<int32_t> flagged;
  std::vector<int32_t> marker;
  std::vector<int64_t> position;  // ticks
};

struct MidiTrackPlacement {
  std::string track;
  int32_t clip = 0;
  int64_t position = 0;  // ticks: the stored value less 10^12, with its sign
};

// The chunks; emptied first.
void read_midi_chunks(const uint8_t* bytes, uint64_t length, std::vector<MidiChunk>& chunks);
// The playlists with at least one placement, appended.
void read_midi_playlists(const uint8_t* bytes, uint64_t length, std::vector<MidiPlaylist>& lists);
// One entry per 0x1056 of each MIDI track, appended, under the track's name as the bytes it
// holds. With `unread`, a MIDI track block that holds placements but whose name does not fit in
// it is named there (its placements would be lost).
void read_midi_track_names(const uint8_t* bytes, uint64_t length,
                           std::vector<MidiTrackPlacement>& placements, UnreadForm* unread = nullptr);
// MIDI track name -> the number of its placements that place a clip group; cleared first.
void read_midi_placements(const uint8_t* bytes, uint64_t length, std::map<std::string, int>& groups);

// The MIDI tracks (0x1057 blocks) with their extents, found by one walk, for many lookups of
// the track that holds an offset (binary search over the extents).
class MidiTrackIndex {
 public:
  MidiTrackIndex(const uint8_t* bytes, uint64_t length);
  // The name of the MIDI track whose block holds the offset; empty when none does.
  std::string name_at(uint64_t offset) const;

 private:
  struct Track {
    uint64_t start;
    uint64_t end;
    std::string name;  // empty: the block's name does not read, so it names no offset
  };
  std::vector<Track> tracks_;  // by increasing start, not overlapping
};

// The same for one offset (one walk up to it).
std::string midi_track_name_at(const uint8_t* bytes, uint64_t length, uint64_t offset);

}  // namespace korrin::ptxread
