// Module mmtext, conversion core: the road from a middle-model text back to REAPER project
// text (mm2rpp, with its one-entry memo, and the unmemoised mmtext::mm2rpp_core), and the
// structural line-list helpers that the model's passes share: the root line, word spans,
// block ends and direct children, line ends, indents and counts.
//
// The passes work in place on a line list (every line keeps its own line end) given with the
// index of its root line. Structure is read from first words alone: a first word beginning
// with "<" opens a block, a first word that is exactly ">" closes one. Nothing here throws
// for bad input; refusals are error texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korrin {

// The REAPER text the model stands for, through a process-wide one-entry memo keyed on the
// whole model text (a failed conversion is memoised too). On success the REAPER text is set,
// the memo's error text copied when it is not empty and its notes appended to the list when
// one is given; on failure only the error text is set.
bool mm2rpp(std::string_view model_text, std::string& rpp_text, std::string& error,
            std::vector<std::string>* notes);

namespace mmtext {

// The model version this program writes; a file of a higher version is refused.
constexpr std::int32_t kModelVersion = 82;

// The unmemoised conversion behind mm2rpp: reads the root and MM_VERSION lines, undoes the
// layout of a model root (mmtext::read_layout) and runs the passes back in their fixed order:
// the frozen tracks, the peak colours, the groups (from version 25), the value forms and the
// plug-in state lines. True with the REAPER
// text set; false with the error text set and the REAPER text untouched. The note list gets
// the layout pass's notes only.
bool mm2rpp_core(std::string_view model_text, std::string& rpp_text, std::string& error,
                 std::vector<std::string>& notes);

// The index of the root line, or -1: the first line that holds a word (a first line whose
// only word is the UTF-8 byte-order mark counts as blank), provided its first word (without
// the mark on the list's first line) is "<REAPER_PROJECT" or, when allowed, "<QUORVEL_MM".
std::int64_t find_root_line(const std::vector<std::string>& lines, bool allow_model_root);

// The [start, end) offsets of the line's first n+1 words (fewer when it has fewer). Words end
// at space, tab, CR or LF; a CR or LF where a word could begin ends the scan.
void word_spans(std::string_view line, std::size_t n,
                std::vector<std::pair<std::size_t, std::size_t>>& spans);

// The index of the line closing the block opened at `first`, counting first words from it;
// -1 when the block does not close before `end`.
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

// True when first > last, or when every line from first to last is at least two bytes long
// and begins with two spaces (a last index past the list is false).
bool all_indented(const std::vector<std::string>& lines, std::size_t first, std::size_t last);
// Appends source lines first to last, in order.
void append_line_range(std::vector<std::string>& destination,
                       const std::vector<std::string>& source, std::size_t first,
                       std::size_t last);

// "\r\n" when the line ends with CR LF, "\n" when it ends with LF, else the empty text.
std::string_view line_end(std::string_view line);
// The leading run of spaces and tabs.
std::string_view indent_of(std::string_view line);
// True with the value for 1 to 9 ASCII digits without a leading zero, or exactly "0".
bool parse_count(std::string_view text, std::uint32_t& value);

}  // namespace mmtext
}  // namespace korrin
