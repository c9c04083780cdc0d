// Fuzz target: wording tables (files anyone can put beside the program) through the table
// reader, and report lines through the rules read. The input is a table text, a NUL byte, and
// the lines to reword (one a line); without a NUL the whole input is the table and its own
// lines are reworded. The folding of note lines, which rewords what it prints, runs too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/ptx_reportfold.h"
#include "driver/ptx_wording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string table = input.substr(0, nul);
  const std::string text = nul == std::string::npos ? input : input.substr(nul + 1);
  korrin::wording_rules().clear();
  korrin::load_wording(table);
  std::vector<korrin::NotePlace> notes;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    from = end + 1;
    korrin::reword_line(line);
    notes.push_back({"track 1 'a'", line, line});
  }
  std::vector<korrin::NoteGroup> groups;
  korrin::group_notes(notes, groups);
  std::vector<std::string> lines;
  for (const korrin::NoteGroup& group : groups) korrin::fold_report_lines(group, "    ", lines);
  korrin::rewrap_long_lines(lines);
  korrin::wording_rules().clear();
  return 0;
}
