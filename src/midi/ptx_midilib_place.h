// Module midilib: MIDI placements, the runs that lay a MIDI clip on a track's playlist.
//
// A placement is a 35-byte run inside a 0x1056 of a MIDI playlist (ptx_midilib_clips): the
// muted byte, 00, the u32 clip number (the clip's place in the MIDI clip list), 00, the u64
// position (ticks plus 10^12, with bit 62 set), 03, the signed 16-bit colour, 00 00, 01 00, eight
// FF and five zero bytes, integers least significant byte first.
//
// read_placements reads a whole session back into what its placements play: for each placement
// the clip's record (ptx_midilib_clips), and the events of the clip's window of its chunk
// (ptx_midilib_chunk, ptx_midilib_window), moved so that the window begins at 0. A chunk the
// chunk reader refuses leaves its placements unreadable, with no events; every other failure
// ends the read.
#pragma once

#include <cstdint>
#include <vector>

#include "midi/ptx_midilib_window.h"
#include "runtime/ptx_compat.h"

namespace korrin {

// One placement read back, with what it plays.
struct PlacedMidiClip {
  Bytes clip_name;
  Bytes playlist_name;
  // The position in ticks: the run's without bit 62, less 10^12 when bit 62 was set (so below
  // 0 for a position before the origin); as it stands when bit 62 was clear.
  BigInt position;
  BigInt length;          // the clip's length (value 2 of its record)
  BigInt offset;          // the window's start in the chunk: value 1 of the record less 10^12
  bool in_ticks = false;  // bit 62 of the run's position
  bool readable = false;  // false when the chunk reader refused the clip's chunk
  // The chunk's events that begin in [offset, offset + length), times less the offset: the
  // notes and the muted ones among them in note order, the streams (points in chunk order)
  // in stream order without those left empty, the sysex messages in their order.
  std::vector<MidiNote> notes;
  std::vector<MidiNote> muted_notes;
  std::vector<MidiStream> streams;
  std::vector<MidiSysex> sysex;
  bool muted = false;       // byte 0 of the run is 1
  std::int32_t colour = 0;  // the run's signed 16-bit colour
};

namespace addmidiclip {

// The 35 bytes of a placement; the position is written as given. ex::Crash "struct.error: 'h'
// format requires -32768 <= number <= 32767" for a colour outside 16 signed bits.
Bytes pack_placement(std::uint32_t clip_number, std::uint64_t position, std::uint8_t muted,
                     std::int32_t colour);

}  // namespace addmidiclip

namespace midilib {

// Every placement of the session's MIDI playlists, playlist by playlist, each in order.
// ex::Refuse "a placement names clip c of m" for a clip number past the clip list (nothing is
// returned then), and the chunk list's refusals; ex::Crash for a session that does not parse,
// a chunk index past the chunk list ("IndexError: list index out of range"), a run too short
// for its fields, and the clip list's and playlists' failures.
std::vector<PlacedMidiClip> read_placements(const Bytes& session);

}  // namespace midilib
}  // namespace korrin
