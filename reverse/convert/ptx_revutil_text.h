// Module revutil (text helpers): the small text and byte helpers every writer of project text
// uses: REAPER's quoting of a name, the deterministic GUID text of a number, the bytes of a
// double appended little-endian, and the base64 text of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korrin::revutil {

// REAPER's quoting: the text wrapped in the first of double quote, apostrophe and backtick that
// it does not hold (the double quote when it holds all three); inside, that quote character
// becomes "_" and every tab, line feed and carriage return a blank. An empty text gives two
// quote characters.
std::string quote_rpp(std::string_view text);

// "{%08X-%04X-%04X-%04X-%04X%08X}" of a mix of n (all arithmetic modulo 2^32): the same number
// always gives the same text. Callers add fixed offsets to keep families of GUIDs apart.
std::string guid_text(std::uint32_t n);

// The folder of a path: the text before its last '/' or '\\', "." when it has neither.
std::string folder_of(std::string_view path);

// The key that pairs file and clip names of one take: an extension of at most 4 bytes cut, then
// a trailing "-<digits>" or "_<digits>" cut when something stands before it, lowered (ASCII
// letters only). "Kick-03.wav" and "kick.WAV" give "kick"; "mix.final" stays "mix.final".
std::string name_stem_key(std::string_view name);

// Appends the 8 bytes of the double, least significant first.
void append_f64_le(std::string& bytes, double value);

// Standard base64 (A-Z, a-z, 0-9, "+", "/") with "=" filling the last group, no line breaks;
// empty for no bytes. Callers cut the text into lines themselves.
std::string base64_encode(const void* bytes, std::size_t length);
std::string base64_encode(std::string_view bytes);

}  // namespace korrin::revutil
