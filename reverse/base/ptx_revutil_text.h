// Module revutil (text helpers): the small text and byte helpers every writer of project text
// uses: REAPER's quoting of a name, the deterministic GUID text of a number, Pro Tools colour
// indices as REAPER colours, the GROUP_FLAGS line, a comparison key for names, a pan position
// as report text, the bytes of a double appended little-endian, the base64 text of bytes, and
// the words for why a file could not be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace korrin::revutil {

// REAPER's quoting: the text wrapped in the first of double quote, apostrophe and backtick that
// it does not hold (the double quote when it holds all three); inside, that quote character
// becomes "_" and every byte that no REAPER line can hold (a byte 0, a tab, a line feed, a
// carriage return) a blank. An empty text gives two quote characters. A text that held such a
// byte is added, as written (without its quotes), to line_safe_names.
std::string quote_rpp(std::string_view text);
// What quote_rpp writes, without adding the text to line_safe_names: the form a written line
// holds, to find it again.
std::string quote_rpp_text(std::string_view text);

// The text with every byte that no REAPER line can hold (a byte 0, a tab, a line feed, a
// carriage return) replaced by a blank.
std::string line_safe_text(std::string_view text);

// The texts quote_rpp wrote with a blank in place of a byte that no REAPER line can hold, as
// written, for the conversion's notes; emptied with the conversion's state.
std::set<std::string>& line_safe_names();

// "{%08X-%04X-%04X-%04X-%04X%08X}" of a mix of n (all arithmetic modulo 2^32): the same number
// always gives the same text. Callers add fixed offsets to keep families of GUIDs apart.
std::string guid_text(std::uint32_t n);

// The folder of a path: the text before its last '/' or '\\', "." when it has neither.
std::string folder_of(std::string_view path);

// Why a file could not be written, in the words of the console's "Reason:" lines: the words both
// programs give (platform::write_failure_text), "the disk is full" (ENOSPC), "the folder F does
// not exist" (ENOENT, F the file's folder) and so on, and "the file could not be written whole"
// for no cause (0).
std::string write_failure_text(int error, std::string_view path);

// The key that pairs file and clip names of one take: an extension of at most 4 bytes cut, then
// a trailing "-<digits>" or "_<digits>" cut when something stands before it, lowered (ASCII
// letters only). "Kick-03.wav" and "kick.WAV" give "kick"; "mix.final" stays "mix.final".
std::string name_stem_key(std::string_view name);

// Appends the 8 bytes of the double, least significant first.
void append_f64_le(std::string& bytes, double value);

// The REAPER colour (0x1000000 set) of a Pro Tools track colour index. Kind: 1 a palette
// colour, 2 a lightened palette colour (the light row's empty places), 3 a colour made up from
// the index (0 and below, 24, 48, 72, above 95), so that equal indices still share a colour.
std::uint32_t pt_color_to_reaper(int index, int* kind = nullptr);
// The REAPER colour of a Pro Tools clip colour index: the clip palette's light colours for
// 1..47 (kind 1), 0 with kind 9 (no colour) for an empty place up to 23, otherwise the track
// colour of the index.
std::uint32_t pt_clip_color_to_reaper(int index, int& kind);

// Appends "    GROUP_FLAGS" with the 22 fields m1 m1 0 0 m4 m4 m5 m5 0 0 0 0 m6 m6 0 0 0 0 0 0
// m2 m3, up to the last one that is not 0; nothing when every mask is 0.
void write_group_flags(std::string& out, std::uint32_t m1, std::uint32_t m2, std::uint32_t m3,
                       std::uint32_t m4, std::uint32_t m5, std::uint32_t m6);

// The ASCII letters (lower-cased) and digits of the text: names that differ only in case,
// blanks or punctuation give the same key.
std::string name_key(std::string_view text);

// A pan position (-1 left .. 1 right) as the report writes it: "center", else "25.00%L" or
// "25.00%R".
std::string pan_text(double pan);

// Standard base64 (A-Z, a-z, 0-9, "+", "/") with "=" filling the last group, no line breaks;
// empty for no bytes. Callers cut the text into lines themselves.
std::string base64_encode(const void* bytes, std::size_t length);
std::string base64_encode(std::string_view bytes);

}  // namespace korrin::revutil
