// Module mmtext, word and block helpers of the middle-model passes: word spans (so a pass can
// rebuild a line around the one word it changes), line ends, indents, counts, and the block
// structure of a line list (where a block closes, which children it holds).
//
// A word is a run of bytes other than space, tab, CR and LF; spaces and tabs separate words,
// and a CR or LF met where a word could begin ends the words of the line. No quote handling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::mmtext {

// The offsets [start, end) of one word in its line.
struct WordSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};

inline constexpr std::size_t kAllWords = std::numeric_limits<std::size_t>::max();

// Clears the list, then gives the spans of the line's words 0 to n (fewer when the line has
// fewer; kAllWords for every word).
void word_spans(std::string_view line, std::size_t n, std::vector<WordSpan>& spans);

// "\r\n" when the line ends with CR LF, "\n" when it ends with LF, else the empty text.
std::string_view line_end(std::string_view line);
// The leading run of spaces and tabs.
std::string_view indent_of(std::string_view line);

// True with the value when the text is 1 to 9 ASCII digits without a leading zero (or exactly
// "0"); false otherwise (the value is then of no use).
bool parse_count(std::string_view text, std::uint32_t& value);

// One direct child of a block: a line (first == last) or a child block from its opening line
// to its closing line, with the first word of its first line.
struct Child {
  std::size_t first = 0;
  std::size_t last = 0;
  std::string word;
};

// The index of the line that closes the block opened at the first index, counting from it
// (a first word beginning with "<" opens, a first word that is exactly ">" closes); -1 when
// the block does not close before the end index.
std::int64_t block_end(const std::vector<std::string>& lines, std::size_t first, std::size_t end);
// Lists the direct children of the block between its opening and closing lines; false when a
// child block does not close before the block's closing line.
bool children(const std::vector<std::string>& lines, std::size_t first, std::size_t closing,
              std::vector<Child>& out);

}  // namespace korrin::mmtext
