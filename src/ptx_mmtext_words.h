// Module mmtext, word and block helpers of the middle-model passes: word spans (so a pass can
// rebuild a line around the one word it changes), line ends, indents, counts, and the block
// structure of a line list (where a block closes, which children it holds).
//
// A word is a run of bytes other than space, tab, CR and LF; spaces and tabs separate words,
// and a CR or LF met where a word could begin ends the words of the line. No quote handling.
//
// These are the structural helpers that the conversion core declares too, with the same
// signatures; when both are in one tree, this header and its source give way to the core's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korrin::mmtext {

// The [start, end) offsets of the line's first n+1 words (fewer when it has fewer; every word
// when n is the largest size). Words end at space, tab, CR or LF; a CR or LF where a word could
// begin ends the scan. The list is cleared first.
void word_spans(std::string_view line, std::size_t n,
                std::vector<std::pair<std::size_t, std::size_t>>& spans);

// The index of the line closing the block opened at `first`, counting first words from it (a
// first word beginning with "<" opens, a first word that is exactly ">" closes); -1 when the
// block does not close before `end`.
std::int64_t block_end(const std::vector<std::string>& lines, std::size_t first, std::size_t end);

// One direct child of a block: a line (first == last) or a block from its opening line to its
// closing line. A line without a word is a child with an empty first word.
struct Child {
  std::size_t first = 0;
  std::size_t last = 0;
  std::string word;
};
// The direct children of the block opened at `first` and closed at `closing`. False when a
// child block does not close before the block's closing line.
bool children(const std::vector<std::string>& lines, std::size_t first, std::size_t closing,
              std::vector<Child>& out);

// "\r\n" when the line ends with CR LF, "\n" when it ends with LF, else the empty text.
std::string_view line_end(std::string_view line);
// The leading run of spaces and tabs.
std::string_view indent_of(std::string_view line);
// True with the value for 1 to 9 ASCII digits without a leading zero, or exactly "0".
bool parse_count(std::string_view text, std::uint32_t& value);

}  // namespace korrin::mmtext
