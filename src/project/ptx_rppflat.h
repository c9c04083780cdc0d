// Module rppflat: the REAPER project as one flat, indexed list of sections that keeps the exact
// interleaving of each section's lines and child sections, and its reader mmmidi::parse.
//
// The planners and elements that read the REAPER text rendered from the middle model (MIDI
// items, plug-in chains and inserts, automation and layers) go through the one-entry cache
// mmmidi::parse_cached. The section grammar and the four error texts are those of read_rpp;
// line ends and blanks follow wider rules (form feed, U+2028 and the like also end a line).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korrin {

// One entry of a section's text order: a line ('L', its position in the section's lines) or
// a child section ('K', its position in the form's sections).
struct RppOrder {
  char kind = 'L';
  std::int64_t index = 0;
};

struct RppSection {
  std::string name;                           // first token of the opening line, no "<"
  std::vector<std::string> args;              // the other tokens of the opening line
  std::vector<std::vector<std::string>> lines;  // the section's plain lines, in order
  std::vector<std::int64_t> children;         // positions of the child sections
  std::vector<RppOrder> order;                // every line and child, in text order

  // True with the tokens after the keyword of the first line that begins with it; false
  // with the list emptied when no line does.
  bool line_args(std::string_view keyword, std::vector<std::string>& out) const;
};

// A whole project: the sections in the order of their opening lines (a section before its
// children) and the index of the top-level one. A plain value.
struct RppFlat {
  std::vector<RppSection> sections;
  std::int64_t root = -1;
};

namespace mmmidi {

// True with the form, or false with the error text set (the form is then of no use). The
// text is never changed; a leading byte-order mark is skipped.
bool parse(std::string_view text, RppFlat& flat, std::string& error);
// As parse, through a process-wide one-entry cache of the last successful parse.
bool parse_cached(std::string_view text, RppFlat& flat, std::string& error);

}  // namespace mmmidi
}  // namespace korrin
