// Module midilib: the window of a MIDI clip on its chunk, and the canonical orders of the MIDI
// element's records.
//
// A clip plays its chunk's events from its offset up to offset + length. cut_events keeps the
// notes, controller points and sysex messages that begin inside such a window (a note that
// starts inside is kept whole, even when it ends after the window), moves them so that the
// window begins at 0 and puts each list in its order. The MIDI element and the read-back of the
// clip step compare what a session holds with this result; the chunk writing sorts by the same
// orders. Times are exact integers in ticks, compared by value; nothing here rounds.
#pragma once

#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

// One note: start (chunk time), pitch, length, velocity, release velocity. Ordered field by
// field in that order.
struct MidiNote {
  BigInt start;
  BigInt pitch;
  BigInt length;
  BigInt velocity;
  BigInt release;

  friend bool operator==(const MidiNote&, const MidiNote&) = default;
};

// One point of a controller stream: time (chunk time) and value.
using MidiPoint = std::pair<BigInt, BigInt>;

// One controller stream of a chunk: its kind and number (those of the chunk form) and its
// points. Streams order by kind, then number, then their point lists.
struct MidiStream {
  BigInt kind;
  BigInt number;
  std::vector<MidiPoint> points;

  friend bool operator==(const MidiStream&, const MidiStream&) = default;
};

// One sysex message: time (chunk time) and its bytes. Ordered by time, then by the bytes as
// unsigned bytes, a prefix first.
struct MidiSysex {
  BigInt time;
  Bytes bytes;

  friend bool operator==(const MidiSysex&, const MidiSysex&) = default;
};

// What a window holds, each list in its order.
struct MidiWindow {
  std::vector<MidiNote> notes;
  std::vector<MidiStream> streams;
  std::vector<MidiSysex> sysex;
};

// -1, 0 or 1 as a orders before, with or after b: start, then pitch, length, velocity, release.
int midi_key_compare(const MidiNote& a, const MidiNote& b);
// Whether the point list a orders before b: pair by pair (time, then value), a list that is a
// prefix of the other first. A strict weak ordering; equal lists do not order.
bool midi_points_compare(const std::vector<MidiPoint>& a, const std::vector<MidiPoint>& b);
// Whether stream a orders before b: kind, then number, then the point lists.
bool midi_stream_compare(const MidiStream& a, const MidiStream& b);
// Whether sysex a orders before b: time, then the bytes.
bool midi_sysex_compare(const MidiSysex& a, const MidiSysex& b);

namespace midilib {

// The events that begin at a time t with start <= t < start + length, moved by -start and
// sorted: notes by their order, each stream's points by time then value, the streams by their
// order with every stream left without a point dropped, the sysex by their order. A length of
// 0 or below keeps nothing. The lists given are not changed.
MidiWindow cut_events(const std::vector<MidiNote>& notes, const std::vector<MidiStream>& streams,
                      const std::vector<MidiSysex>& sysex, const BigInt& start,
                      const BigInt& length);

}  // namespace midilib

}  // namespace korrin
