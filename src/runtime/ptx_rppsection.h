// The records of the REAPER project's flat form: one section (its opening line's tokens, its
// own lines, its child sections and their interleaving) and the whole project as a list of
// sections. Plain values; the reader that makes them is mmmidi::parse (project/ptx_rppflat).
//
// They stand in the runtime layer, below the project reader, because the plug-in library
// (which links the runtime only) reads plug-in sections: names, tokens and state lines.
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
  bool line_args(std::string_view keyword, std::vector<std::string>& out) const {
    for (const std::vector<std::string>& line : lines) {
      if (!line.empty() && line.front() == keyword) {
        out.assign(line.begin() + 1, line.end());
        return true;
      }
    }
    out.clear();
    return false;
  }
};

// A whole project: the sections in the order of their opening lines (a section before its
// children) and the index of the top-level one. A plain value.
struct RppFlat {
  std::vector<RppSection> sections;
  std::int64_t root = -1;
};

}  // namespace korrin
