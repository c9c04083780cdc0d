// Module midilib: the session's MIDI chunks, the byte form in which Pro Tools keeps the notes,
// controller streams and system-exclusive messages of its MIDI clips.
//
// The chunks lie back to back in the one run of the top-level 0x2000 block, behind a 32-bit
// count; clip records name a chunk by its place in that list. A chunk is "MdChun" 01 00, the
// body's length and the body: the note list ("MdNLB" 03 00, its length, the note records,
// their mirror records and their mute records), the controller streams ("MdCDS" each), the
// sysex list ("MdES" holding one "MdTEL"), four zero bytes, the 12-byte chunk id and 01.
//
// Times are ticks of 960,000 to the quarter note. Stored 64-bit times and lengths carry bit 62
// (the time bit: their top byte reads 0x40); note starts and controller event times are stored
// plus 10^12 (the origin), lengths and sysex times without it.
//
// The codec is pure: bytes and records in, bytes and records out. Input it was not taught is
// refused (ex::Refuse, the user's reason); a field that does not fit in what is left of its run
// is an internal error (ex::Crash, the struct and index texts of the runtime layer). Nothing is
// read past the run a field belongs to, and no list is sized from a stored count before the
// bytes it needs are known to be there.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

// One note as a chunk holds it: start and length in ticks, the rest MIDI values.
struct ChunkNote {
  std::int64_t start = 0;
  std::int64_t pitch = 0;
  std::int64_t length = 0;
  std::int64_t velocity = 0;
  std::int64_t release = 0;

  friend bool operator==(const ChunkNote&, const ChunkNote&) = default;
};

// One event of a controller stream: a time in ticks and the controller's value.
struct ChunkEvent {
  std::int64_t time = 0;
  std::int64_t value = 0;

  friend bool operator==(const ChunkEvent&, const ChunkEvent&) = default;
};

// One controller stream: kind 1 pitch bend (values -8192 to 8191), 2 control change (number =
// the controller, values 0 to 127) or 4 aftertouch (values 0 to 127); number below 128.
struct ChunkStream {
  std::uint64_t kind = 0;
  std::uint64_t number = 0;
  std::vector<ChunkEvent> events;

  friend bool operator==(const ChunkStream&, const ChunkStream&) = default;
};

// One sysex message: its time in ticks and its data bytes, without F0 and F7.
struct ChunkSysex {
  std::uint64_t time = 0;
  Bytes data;

  friend bool operator==(const ChunkSysex&, const ChunkSysex&) = default;
};

// What a chunk holds, as the reader gives it.
struct MidiChunk {
  std::vector<ChunkNote> notes;
  std::vector<ChunkStream> streams;
  std::vector<ChunkSysex> sysex;
  std::vector<std::uint8_t> muted;  // one bit (0 or 1) per note, in note order
};

namespace midilib {

// The chunk's bytes, from "MdChun" to the closing 01, of the notes, controller streams and
// sysex messages in the order given. A non-empty mute list gives bit i (non-zero = muted) to
// note i; an empty one leaves every note playing. Refuses (ex::Refuse) a note, stream or sysex
// message out of the ranges the form holds and an id that is not 12 bytes; a non-empty mute
// list shorter than the notes is ex::Crash "IndexError: list index out of range".
Bytes write_events(const std::vector<ChunkNote>& notes, std::string_view chunk_id,
                   const std::vector<ChunkStream>& streams, const std::vector<ChunkSysex>& sysex,
                   const std::vector<std::uint8_t>& muted = {});

// What the chunk holds, read from its body (byte 12 on; the tag and length before it are the
// chunk list's concern). Refuses every shape it was not taught, older note lists among them.
MidiChunk parse_chunk(std::string_view chunk);

}  // namespace midilib

namespace addmidiclip {

// The chunks of the 0x2000 run, each as its whole bytes from "MdChun" on, in order. Refuses a
// chunk without its tag, one that runs past the run, and bytes after the last chunk.
std::vector<Bytes> read_chunks(std::string_view run);

}  // namespace addmidiclip

}  // namespace korrin
