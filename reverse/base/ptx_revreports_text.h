// Module revreports (text helpers): building the conversion report as one text in memory
// (formatted appends, wrapped messages, the reflow of the finished text) and the small texts
// the console summary, the report and the usage summary print: the display version, the label
// of the Pro Tools version that saved the session and whether its release is a tested one,
// timecode, names cut and padded to a column width on UTF-8 character boundaries, and JSON
// name lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korrin {

namespace revutil {

// printf-style append to the current report text (console().report_text); nothing while it is
// clear. Formatted whole up to 16 MiB; beyond that the first 4095 bytes are appended.
void report_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style into a new text; empty when the text would pass 16 MiB.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text without its trailing blanks (" " only).
std::string trim_trailing_blanks(std::string_view text);
// A short lower-case label of a saved-by version text, or "unstated" when it is empty, longer
// than 40, does not begin with a letter or digit, or holds anything but letters, digits, ".",
// "+" and "-".
std::string saved_by_label(std::string_view saved_by);
// The Pro Tools releases whose sessions this converter is tested with (the real sessions its
// tests read, and the sessions faltrix writes), as the console and the report name them:
// "12.8, 2019.6, 2020.9 and 2021.6".
extern const char kTestedVersions[];
// Whether a saved-by version text ("2021.6.0") is of one of those releases: its first two
// numbers are one of theirs.
bool tested_version(std::string_view version);
// A JSON array of the names whose flag is set, in table order (`count` names and flags).
std::string json_name_list(const char* const* names, const bool* flags, std::size_t count);
template <std::size_t N>
std::string json_name_list(const char* const (&names)[N], const bool (&flags)[N]) {
  return json_name_list(names, flags, N);
}
// The timecode text of a frame count at a whole frame rate, drop-frame when `drop` is set.
std::string timecode_text(std::int64_t frames, std::int32_t rate, bool drop);
// The name without its trailing groups in parentheses (each cut at the last " (").
std::string strip_paren_suffixes(std::string_view name);

// The names these helpers take are shown as the project holds them (revutil::line_safe_text: a
// byte 0, a tab, a line feed or a carriage return as a blank).
// The first `width` characters of a UTF-8 text (a byte that begins no valid sequence counts as
// one character), padded with blanks to `width` characters: what "%-Ns" of the first N
// characters shows, without splitting a character or miscounting multi-byte ones.
std::string cut_pad(std::string_view text, std::size_t width);
// The text padded with blanks to `width` characters, never cut ("%-Ns" counted in characters).
std::string pad(std::string_view text, std::size_t width);
// The text cut to at most `bytes` bytes, at the end of the last whole UTF-8 character that fits.
std::string cut_bytes(std::string_view text, std::size_t bytes);

}  // namespace revutil

namespace revreports {

// Appends the text (as revutil::line_safe_text gives it) to the report as lines of at most 72
// columns, each ending in "\n": the first
// line begins with `first`, the later ones with `next` (with `first` when `next` is null). A
// single word longer than the room left makes a longer line.
void wrap_text(const std::string& first, std::string_view text, const char* next = nullptr);
// The reflowed report: lines longer than 80 columns wrapped (plug-in rows split at column 45),
// "source   ", "output   " and "details  " lines kept whole.
std::string wrap_report_lines(std::string_view report);
// The word-wrapping of one long line at 80 columns, later lines beginning with `next`; no line
// break after the last line.
std::string wrap_words(std::string_view line, const std::string& next);

}  // namespace revreports
}  // namespace korrin
