// Module midiroute: one MIDI route the MIDI planner plans (a track that plays another track's
// instrument), the record the run record keeps once the routes are written.
#pragma once

#include <cstdint>
#include <string>

namespace korrin::mmmidi {

// A MIDI routing between project tracks (numbers from 1): a receive, or a folder child into
// its parent.
struct MidiRoute {
  std::int32_t source = 0;
  std::int32_t destination = 0;
  std::string label;       // the destination track
  std::string midi_field;  // the receive's MIDI field up to its first ':'; "0" for a folder
  bool via_folder = false;
};

}  // namespace korrin::mmmidi
