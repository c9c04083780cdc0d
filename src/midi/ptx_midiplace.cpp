// Module midiplace: the placement run.
#include "midi/ptx_midiplace.h"

namespace korrin {
namespace addmidiclip {

// Builds the byte run of one MIDI placement by appending its fields in their fixed order, once the
// colour is known to fit.
Bytes pack_placement(std::uint32_t clip_number, std::uint64_t position, std::uint8_t muted,
                     std::int32_t colour) {
  if (colour < -32768 || colour > 32767)
    compat::crash("struct.error: 'h' format requires -32768 <= number <= 32767");
  Bytes out;
  out += static_cast<char>(muted);
  out += '\0';
  out += compat::pack_u32_le(clip_number);
  out += '\0';
  out += compat::pack_u64_le(position);
  out += static_cast<char>(0x03);
  // Going through an unsigned 16-bit value keeps the two's complement bits: a colour of -2 becomes
  // 0xFFFE, written FE FF.
  out += compat::int_to_bytes_le(static_cast<std::uint16_t>(colour), 2);
  out += compat::unhex("00000100");
  out.append(8, static_cast<char>(0xff));
  out.append(5, '\0');
  return out;
}

}  // namespace addmidiclip
}  // namespace korrin
