// Private to the mmtext conversion passes: word views that do not copy, since the passes look
// at the first word of every line of a whole model text, and the shared line-shifting helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::mmtext {
struct Child;
}

namespace korrin::mmtext::detail {

inline bool is_word_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }
// The value of a lower-case hexadecimal digit; false for any other character.
inline bool lower_hex_digit(char c, unsigned& d) {
  if (c >= '0' && c <= '9')
    d = static_cast<unsigned>(c - '0');
  else if (c >= 'a' && c <= 'f')
    d = static_cast<unsigned>(c - 'a' + 10);
  else
    return false;
  return true;
}

// Calls f(start, end) for each raw token of the line, up to its line end, until f answers false:
// a token that begins with a quote runs to and includes the next same quote (or to the end of
// the line), and the next token may begin right after it; any other token runs to a blank or
// the line end.
template <class F>
void for_each_raw_token(std::string_view line, F&& f) {
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') return;
    std::size_t end;
    if (is_quote(c)) {
      const std::size_t close = line.find(c, i + 1);
      end = close == std::string_view::npos ? n : close + 1;
    } else {
      end = i;
      while (end < n && !is_word_end(line[end])) ++end;
    }
    if (!f(i, end)) return;
    i = end;
  }
}

// The n-th word (from 0) of the line by the model's word rule, as a view into the line; empty
// when the line has fewer words.
std::string_view word(std::string_view line, std::size_t n);
inline std::string_view first(std::string_view line) { return word(line, 0); }
// The number of words of the line, counting no further than `limit`.
std::size_t word_count(std::string_view line, std::size_t limit);
// The offset just past the line's n-th word, or npos when it has fewer words.
std::size_t word_end(std::string_view line, std::size_t n);

inline bool opens(std::string_view first_word) {
  return !first_word.empty() && first_word.front() == '<';
}
inline bool closes(std::string_view first_word) { return first_word == ">"; }

// True when the line is at least two bytes long and begins with two spaces.
inline bool has_two_spaces(std::string_view line) {
  return line.size() >= 2 && line[0] == ' ' && line[1] == ' ';
}

// The closing line of every line that opens a block (as mmtext::block_end counts it from
// there to the end of the list), -1 for one never closed and for every other line; found in
// one pass, so that a pass over many blocks never rescans the list for each one. The line at
// `opener`, when given, opens a block whatever its first word: a root line may begin with a
// byte-order mark.
std::vector<std::int64_t> block_ends(const std::vector<std::string>& lines,
                                     std::size_t opener = static_cast<std::size_t>(-1));
// mmtext::children with the block ends of the list as it stands.
bool children_of(const std::vector<std::string>& lines, const std::vector<std::int64_t>& ends,
                 std::size_t first, std::size_t closing, std::vector<Child>& out);

// Appends lines [first, last] of `lines` to `out`, shifted right (two spaces put in front) or
// left (the first two bytes taken off; the caller has checked they are spaces).
void append_shifted(const std::vector<std::string>& lines, std::size_t first, std::size_t last,
                    bool right, std::vector<std::string>& out);

// The line with its first word replaced by the text (indent, the rest and line end kept).
std::string replace_first_word(std::string_view line, std::string_view word_text);
// The line with its second word replaced by the text.
std::string replace_second_word(std::string_view line, std::string_view word_text);

// True for a GUID text: 38 characters, "{" first and "}" last, "-" at 9, 14, 19 and 24, and a
// hexadecimal digit in every other place.
bool is_guid_text(std::string_view text);

// The sub-block rules of the layout: from the version on, the children of the block from the
// first marker line on are split into sub-blocks, one per marker line. A marker that opens
// (TAKE) becomes the sub-block's opening line, and the block's children of the rule's kind
// before the first marker form the unmarked sub-block, whose REAPER flavor begins with the
// unmarked line; a marker that stays (BYPASS) is the sub-block's first child.
struct SplitRule {
  std::int32_t version;
  std::string_view block;
  std::string_view marker;
  std::string_view sub_block;
  std::string_view kind;      // empty: none
  std::string_view unmarked;  // empty: none
  bool marker_opens;
};
// The first sub-block rule of the block that the version reaches, or null.
const SplitRule* split_rule(std::string_view block, std::int32_t version);

// The line-group rules of the layout: from the version on, a line of the opening word and the
// following lines of the listed first words are gathered into a sub-block of the rule's kind.
struct LineGroupRule {
  std::int32_t version;
  std::string_view block;
  std::string_view opening;
  std::string_view following[3];  // unused places empty
  std::string_view sub_block;
  std::string_view kind;
};
// The line-group rule of the block when the version reaches it, or null.
const LineGroupRule* line_group_rule(std::string_view block, std::int32_t version);

}  // namespace korrin::mmtext::detail
