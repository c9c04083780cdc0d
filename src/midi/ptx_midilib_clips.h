// Module midilib: the session's MIDI clip records, its MIDI clip list and its MIDI playlists.
//
// A MIDI clip is a 0x2633 in the top-level clip list 0x2634 (a count run, then one 0x2633 per
// clip, the clip's number its place there). A 0x2633 holds a 0x2628 whose one run is the clip
// record, then a run beginning with the u32 place of the clip's chunk in the session's chunk
// list (the 0x2000 run). The record is the name (u32 length and bytes), five head bytes
// (00, 0x51, the length's width << 4, the start's width twice in nibbles, 08), value 1 (the
// clip's window offset in its chunk plus 10^12, five bytes), value 2 (the length), the start
// twice, 47 fixed bytes and the 16-byte clip id; every value is least significant byte first,
// in ticks (960,000 to a quarter note).
//
// MIDI tracks show clips through the playlists 0x1057 of the top-level 0x1058: each begins with
// a run of its name and a count, then one 0x1056 per placement whose first block's first run
// is the placement (ptx_midilib_place). The readers pass over parts of other kinds and ids, and
// fail with the runtime's texts (ex::Crash) on a shape they need and do not find.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin {
namespace midilib {

// The records stand in the readers' namespace: track building has a MidiPlaylist of its own
// (a playlist's name, flag and id).

// One MIDI clip as the clip list holds it.
struct MidiClipRecord {
  Bytes name;
  BigInt value1;                  // the window's offset in the chunk plus 10^12
  BigInt value2;                  // the length
  std::uint32_t chunk_index = 0;  // the chunk's place in the chunk list
};

// One MIDI playlist: its name and its placement runs, in order.
struct MidiPlaylist {
  Bytes name;
  std::vector<Bytes> placements;
};

}  // namespace midilib

namespace addmidiclip {

// The clip record of the name, start, length, 16-byte clip id and window offset (ticks).
// ex::Refuse "a clip's length or start takes more than 5 bytes" when the length's or start's
// magnitude needs more than 5 bytes or the id is not 16 bytes; ex::Crash "OverflowError: can't
// convert negative int to unsigned" when the offset is below -10^12 or the length or start is
// negative, "OverflowError: int too big to convert" when the offset plus 10^12 needs more than
// 5 bytes.
Bytes pack_clip_record(std::string_view name, const BigInt& start, const BigInt& length,
                       std::string_view clip_id, const BigInt& offset);

// The name and values 1 and 2 of a clip record (the chunk index is not in it). ex::Crash
// "ValueError: not enough values to unpack (expected 5, got k)" when fewer than the five head
// bytes follow the name; values cut short by the record's end lack those bytes.
midilib::MidiClipRecord read_clip_fields(std::string_view record);

}  // namespace addmidiclip

namespace midilib {

// The clips of the first top-level 0x2634, in order. ex::Crash "IndexError: list index out of
// range" when the session has none, and the runtime's texts for a clip of another shape.
std::vector<MidiClipRecord> read_clip_list(const Tree& tree);

// The playlists of the first top-level 0x1058, in order, each with its placement runs. ex::Crash
// "IndexError: list index out of range" when the session has none, and the runtime's texts for a
// playlist or placement of another shape.
std::vector<MidiPlaylist> read_playlists(const Tree& tree);

}  // namespace midilib
}  // namespace korrin
