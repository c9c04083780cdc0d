/*
 * Cuts a text into lines by two routes for comparison; joined adds no separators, so the lines
 * must still carry their ends.
 */
#include "support/model_lines.h"

#include "project/ptx_mmtext.h"

namespace korrin::testing {

Lines text_lines(std::string_view text) {
  Lines lines;
  mmtext::lines_of(text, lines);
  return lines;
}

Lines split_text(std::string_view text) {
  Lines lines;
  split_lines(text, lines);
  return lines;
}

std::string joined(const Lines& lines) {
  std::string s;
  for (const std::string& l : lines) s += l;
  return s;
}

}  // namespace korrin::testing
