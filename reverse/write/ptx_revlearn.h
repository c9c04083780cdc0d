// Module revlearn: morvent --learn CHAIN SIGNATURE: teaches the converter a plug-in from a REAPER
// FX chain file holding that one plug-in. Its REAPER identity and the head of its REAPER state
// are read from the chain, and one line is appended to the learned plug-in list
// "morvent-plugins.txt" beside the program, which later conversions read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korrin {

namespace revmain {

// 0 when the line was appended, 1 otherwise; every outcome is said on the console. A display
// name, file name, identity or signature that holds " | " or a control byte would break the
// list's line format: such a chain is refused and nothing is written.
int learn_plugin(const std::string& chain_path, const std::string& signature,
                 const std::string& program_path);

}  // namespace revmain

namespace revutil {

// Standard base64 (RFC 4648 alphabet), 6 bits per character; every other character, the
// padding '=' included, is skipped.
std::string base64_decode(std::string_view text);

// The little-endian 32-bit word at the position, or 0 when fewer than 4 bytes remain there.
uint32_t u32_at(std::string_view bytes, std::size_t position);

// The program path's folder ("." when it names none) and "morvent-plugins.txt", joined with the
// system's separator.
std::string plugin_list_path(const std::string& program_path);

}  // namespace revutil
}  // namespace korrin
