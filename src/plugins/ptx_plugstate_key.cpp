#include "plugins/ptx_plugstate_key.h"

#include <bit>
#include <limits>
#include <string>

#include "runtime/ptx_compat.h"

namespace korrin::plugstate {

std::int64_t key_channel(std::string_view base64_line) {
  Bytes b;
  std::string message;
  if (!compat::base64_decode_checked(base64_line, false, b, message)) return -1;
  // REAPER's header: a magic of 0xFEED5EEE or 0xFEED5EEF at byte 4, then the input pin count.
  if (b.size() <= 11) return -1;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if ((byte(4) != 0xEE && byte(4) != 0xEF) || byte(5) != 0x5E || byte(6) != 0xED ||
      byte(7) != 0xFE)
    return -1;
  if (compat::struct_unpack_u32_le(b, 8) != 4 || b.size() <= 43) return -1;
  // Input masks: one 64-bit mask per input pin, bit k set when the pin takes channel k.
  const std::uint64_t m3 = compat::struct_unpack_u64_le(b, 28);
  const std::uint64_t m4 = compat::struct_unpack_u64_le(b, 36);
  // m4 must be exactly the next channel; a top-bit m3 has no next channel (2 * m3 would wrap).
  if (m3 < 4 || !std::has_single_bit(m3) || m3 > std::numeric_limits<std::uint64_t>::max() / 2 ||
      m4 != 2 * m3)
    return -1;
  return std::countr_zero(m3);
}

}  // namespace korrin::plugstate
