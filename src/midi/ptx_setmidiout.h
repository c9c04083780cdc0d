// Module setmidiout: the two steps that write the MIDI outputs of tracks into the session's MIDI
// destinations, the top-level 0x2004 list (a u32 count, then one 0x2005 entry per destination,
// entry k being destination number k).
//
// set_midi_out gives instrument tracks a MIDI output of their own: a new entry named after the
// track's instrument ("<instrument> MIDI In <k>") carrying the instrument's 16-byte id (bytes 135
// to 150 of the instrument strip's 334 bytes of own runs), and the track's output run pointing
// at it. set_midi_routes lets another MIDI or instrument track play an instrument track's
// instrument: the entry the instrument track's output names is copied into a new entry of the
// receiving track's own, and the receiving track's output points at that one.
//
// A track's MIDI output run is the first run of the first 0x2036 in the first 0x2611 of its
// strip; a run of more than 30 bytes whose byte 12 is 0 is free, and writing an output sets byte
// 12 to the destination number and byte 30 to 0x40. Both steps prove that IN writes back to
// itself through the index model before they edit, and read OUT back (the list's count and
// entries, each new entry's name, number and id, and every edited strip, whose other bytes must
// not have changed) before they return it. Every failure throws (ex::Refuse, ex::Crash) and the
// caller keeps its bytes; neither step records itself in the step list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "midi/ptx_midiouts.h"
#include "runtime/ptx_compat.h"

namespace korrin {

namespace setmidiout_detail {

// What one call wrote, as its read-back checks it.
struct WrittenEntry {
  Bytes name;
  Bytes id;  // 16 bytes
  std::uint64_t number = 0;
};
struct WrittenOutput {
  std::size_t track = 0;  // the index in the name list
  Bytes track_name;
  Bytes strip_before;  // the strip's bytes in IN
  std::uint64_t number = 0;
};
struct Written {
  std::uint64_t count = 0;             // the destinations in OUT
  std::vector<Bytes> entries_before;   // IN's entries, each as its bytes
  std::vector<WrittenEntry> entries;   // the new ones
  std::vector<WrittenOutput> outputs;  // the runs pointed at them
  std::size_t tracks = 0;
};

// The read-back of OUT: the count and every entry, each new entry's name, number and id, and
// each edited strip (bytes 12 and 30 of its output run, no other byte changed). ex::Refuse
// "read back, ..." at the first difference.
void check_written(const Bytes& out, const Written& written);

}  // namespace setmidiout_detail

namespace setmidiout {

// For each (instrument track name, instrument text) in order, a destination of its own. The
// lines are emptied, then receive one line per output written. Returns OUT.
Bytes set_midi_out(const Bytes& in, const std::vector<std::pair<std::string, std::string>>& pairs,
                   std::vector<std::string>& lines);

}  // namespace setmidiout

namespace setmidiroutes {

// For each route (receiving track, instrument track) of the plan, in order, a copy of the
// instrument track's destination as the receiving track's output. The lines are emptied, then
// receive one line per route written. Returns OUT.
Bytes set_midi_routes(const Bytes& in, const MidiRoutePlan& plan, std::vector<std::string>& lines);

}  // namespace setmidiroutes

}  // namespace korrin
