// Test support: texts as the line lists the mmtext passes take, and back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korrin::testing {

using Lines = std::vector<std::string>;

// The text's lines with their line ends, as mmtext::lines_of cuts them.
Lines text_lines(std::string_view text);
// The same lines through split_lines (the memoised split every planner uses).
Lines split_text(std::string_view text);
// The lines put back together.
std::string joined(const Lines& lines);

}  // namespace korrin::testing
