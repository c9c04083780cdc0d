// Module midiplace: MIDI placements, the runs that lay a MIDI clip on a track's playlist.
//
// A placement is a 35-byte run inside a 0x1056 of a MIDI playlist (module midiclips): the muted
// byte, 00, the u32 clip number (the clip's place in the MIDI clip list), 00, the u64 position
// (ticks plus 10^12, with bit 62 set), 03, the signed 16-bit colour, 00 00, 01 00, eight FF and
// five zero bytes, integers least significant byte first.
#pragma once

#include <cstdint>

#include "runtime/ptx_compat.h"

namespace korrin {
namespace addmidiclip {

// The 35 bytes of a placement; the position is written as given. ex::Crash "struct.error: 'h'
// format requires -32768 <= number <= 32767" for a colour outside 16 signed bits.
Bytes pack_placement(std::uint32_t clip_number, std::uint64_t position, std::uint8_t muted,
                     std::int32_t colour);

}  // namespace addmidiclip
}  // namespace korrin
