// Module revfx: the text reading shared by the plug-in mapping's file readers (learned list,
// parameter-name tables, REAPER's plug-in caches): a file read whole, in binary, and cut into
// the pieces a C fgets with a buffer of a given size hands over, and the C runtime's number
// readings the file formats are defined by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korrin::revfx {


// Calls `line` for every piece fgets would read with a buffer of `buffer_size` bytes: up to and
// including a line feed, or buffer_size - 1 bytes, whichever comes first; a piece ends at its
// first zero byte, as the C string functions that read it see it. The trailing line feeds and
// carriage returns of each piece are cut before the call.
void for_each_piece(std::string_view bytes, std::size_t buffer_size,
                    const std::function<void(std::string_view)>& line);

// C atoi on a 32-bit int: leading white space, a sign, the digits up to the first other
// character; 0 when there are none. A value past the 32-bit range is held at its limit.
std::int32_t atoi32(std::string_view text);
// C strtoul, base 10, with a 32-bit unsigned long (the Windows runtime): leading white space, a
// sign, the digits; past the range 0xFFFFFFFF; a minus sign negates modulo 2^32; 0 when no digit.
std::uint32_t strtoul32(std::string_view text);

}  // namespace korrin::revfx
