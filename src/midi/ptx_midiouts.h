// Module midiouts: which MIDI tracks of the session play another track's instrument, and what
// the notes say about every MIDI receive between tracks.
//
// A Pro Tools MIDI track has exactly one MIDI output, while a REAPER track can send its MIDI to
// the instrument of another track, and MIDI layer tracks made for overlapping items play the
// instrument of the track they were split from. plan_midi_outs decides, from the MIDI tracks and
// receives the MIDI element made, which tracks get another track's instrument as their MIDI
// output (all channels, as they are), writes the user's lines about every such receive and plans
// how the notes that earlier elements left behind are taken back or reworded. midi_receive_notes
// applies that plan to the note list once it is known whether the routes were written. Neither
// fails on its input: a receive that cannot be routed gets its line and the others go on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace korrin {

// One MIDI or instrument track the MIDI element made.
struct MidiTrackRow {
  std::int32_t number = 0;  // the project track's number
  std::string name;         // its name in the session
  std::string label;        // its label in notes
  std::string parent;       // a MIDI layer track's: the track whose instrument it plays
  bool has_instrument = false;
};

// One receive of MIDI between tracks.
struct MidiReceive {
  std::int32_t from_track = 0;
  std::int32_t to_track = 0;
  std::string to_label;
  std::string channels;    // "0" when all channels pass as they are
  std::uint8_t kind = 0;   // 1: through a folder (the planner left no note for it)
};

// What plan_midi_outs decided.
struct MidiRoutePlan {
  // (the track whose MIDI output is set, the instrument track whose instrument it plays)
  std::vector<std::pair<std::string, std::string>> routes;
  std::vector<std::string> drop_notes;  // notes taken back when written, and "@aux:" marks
  std::vector<std::string> add_lines;
  std::vector<std::pair<std::string, std::string>> swaps;  // (old note, new note)
  // One per route, in route order: (the note the route takes back or empty, the track's
  // label, the instrument track's name).
  std::vector<std::tuple<std::string, std::string, std::string>> route_notes;
};

// Instrument track name to the instrument text its MIDI output was named after.
using InstrumentMap = std::map<std::string, std::string>;

// Fills the empty plan from the tracks and receives; off is true when the MIDI routing switches
// are off. The "NOTE (MIDI): " lines are filed as faithful.
void plan_midi_outs(const std::vector<MidiTrackRow>& tracks,
                    const std::vector<MidiReceive>& receives, const InstrumentMap& instruments,
                    bool off, MidiRoutePlan& plan);

// Applies the plan to the note list: written is true when the routes were written or none were
// planned; error is the route step's message when it failed (empty when written).
void midi_receive_notes(std::vector<std::string>& notes, const MidiRoutePlan& plan, bool written,
                        const std::string& error);

}  // namespace korrin
