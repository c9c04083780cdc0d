// Fuzz target: note lines (which quote names taken from projects) through the classifier and
// the label readers of the note registry. Each input line is one note line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record/ptx_notes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= input.size()) {
    std::size_t end = input.find('\n', from);
    if (end == std::string::npos) end = input.size();
    lines.push_back(input.substr(from, end - from));
    from = end + 1;
  }
  korrin::NoteBins bins;
  korrin::classify_note(lines, bins);
  for (const std::string& line : lines) {
    korrin::note_kind(line);
    std::string label;
    std::string rest;
    korrin::split_track_label(line, label, rest);
    korrin::note_track_label(static_cast<std::int64_t>(line.size()), line);
    for (std::size_t i = 0; i < line.size() && i < 64; ++i) korrin::quoted_end(line, i);
  }
  return 0;
}
