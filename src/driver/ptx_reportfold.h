// Folding and grouping report lines.
//
// A project with forty tracks can give forty notes that say the same thing with other numbers.
// The report prints each such group once, with the places it concerns, and lays every line out
// for an 80-column reader. Here are the grouping of place notes by the shape of their text, the
// folding of one group into report lines, word and list wrapping, the resolution of "(s)"
// against the number before the noun, and the count-and-noun texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record/ptx_notes.h"

namespace korrin {

// One note of a group: the track label of its place (empty when the place has none), the rest
// of the place, and the note's text.
struct NoteMember {
  std::string label;
  std::string rest;
  std::string text;
};

// Notes whose texts differ only in numbers and quoted strings: the first member's text and
// every member in note order.
struct NoteGroup {
  std::string text;
  std::vector<NoteMember> members;
};

// The text with each quoted string replaced by Q and each number by N.
std::string note_shape(std::string_view text);

// Appends the groups of the notes, in the order of each group's first note.
void group_notes(const std::vector<NotePlace>& notes, std::vector<NoteGroup>& groups);

// Appends the report lines of one group, indented by the indent (a text of spaces).
void fold_report_lines(const NoteGroup& group, std::string_view indent,
                       std::vector<std::string>& lines);

// Appends the text, its "(s)" resolved, as lines of words: the first line begins with the
// first prefix, the others with the continuation prefix; a line is broken before a word that
// would take it past width - 1 characters (a single longer word stays whole).
void wrap_words(std::string_view text, std::string_view first_prefix,
                std::string_view continuation_prefix, std::size_t width,
                std::vector<std::string>& lines);

// Appends the items joined by ", " as lines of at most 80 characters (unless one item is
// longer), the first line after the first prefix, the others after the continuation prefix.
void wrap_list(const std::vector<std::string>& items, std::string_view first_prefix,
               std::string_view continuation_prefix, std::vector<std::string>& lines);

// Rewraps, in place, every line longer than 80 characters at its own indent, except the header
// lines that name files.
void rewrap_long_lines(std::vector<std::string>& lines);

// "%ld " of the count and the singular for 1, else the plural (the singular and "s" when the
// plural given is empty).
std::string count_noun(std::int64_t count, std::string_view singular, std::string_view plural = {});

// The text with each "(s)" after a counted noun resolved: removed after the count 1 (a plural
// verb after the noun becoming singular), "s" after any other count, kept where no count
// stands before the noun.
std::string resolve_plurals(std::string_view text);

// The text with the converter's own name for itself: each "this tool" becomes "the converter".
// The report's texts take it before they are wrapped, so that a wrapped line does not grow
// past the width afterwards and is never wrapped a second time.
std::string converter_named(std::string_view text);

// A-Z, a-z, 0-9, "_", "-" and "/".
bool is_word_char(char c);

// The text cut to at most max bytes, never inside a UTF-8 character.
std::string utf8_cut(std::string_view text, std::size_t max);

// The text cut to at most width characters (UTF-8 code points) and padded with spaces to width
// characters, so that the columns after it line up whatever script the text is in.
std::string utf8_fit(std::string_view text, std::size_t width);

// A name as the console shows it (control characters, escape sequences and bytes that are not
// UTF-8 escaped as compat::repr_os_str escapes them, without its quotes), cut to at most max
// bytes, never inside a character or an escape. Reads no more of the name than the cut needs.
std::string shown_name(std::string_view name, std::size_t max);

}  // namespace korrin
