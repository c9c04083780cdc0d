// Module itemlines: marking the project's item lines with their numbers, and taking the marks
// out of the model again.
#include "project/ptx_itemlines.h"

#include <limits>

namespace korrin {

namespace {

// A blank, a byte no project writes and a letter, then the line number in decimal.
constexpr std::string_view kMark = " \x01L";
constexpr std::string_view kItem = "<ITEM";

// The length of the line's end: "\r\n", "\n" or none (the text's last line).
std::size_t end_length(std::string_view line) {
  if (line.empty() || line.back() != '\n') return 0;
  return line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1;
}

// Whether the line's first word, after blanks and tabs, is "<ITEM".
bool opens_item(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (line.substr(i, kItem.size()) != kItem) return false;
  const std::size_t after = i + kItem.size();
  return after == line.size() || line[after] == ' ' || line[after] == '\t' ||
         line[after] == '\r' || line[after] == '\n';
}

// Calls each(line) for every line of the text, its line end included.
template <typename Each>
void for_each_line(std::string_view text, Each each) {
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    each(text.substr(start, end - start));
    start = end;
  }
}

}  // namespace

std::string mark_item_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 64);
  std::uint64_t number = 0;
  for_each_line(text, [&](std::string_view line) {
    ++number;
    if (!opens_item(line)) {
      out += line;
      return;
    }
    const std::size_t body = line.size() - end_length(line);
    out += line.substr(0, body);
    out += kMark;
    out += std::to_string(number);
    out += line.substr(body);
  });
  return out;
}

ItemLines take_item_marks(std::string& model) {
  ItemLines lines;
  std::string out;
  out.reserve(model.size());
  std::uint64_t number = 0;
  for_each_line(model, [&](std::string_view line) {
    ++number;
    const std::size_t body = line.size() - end_length(line);
    const std::size_t at = opens_item(line) ? line.rfind(kMark, body) : std::string_view::npos;
    std::uint64_t value = 0;
    bool digits = at != std::string_view::npos && at + kMark.size() < body;
    for (std::size_t i = digits ? at + kMark.size() : body; i < body && digits; ++i) {
      const char c = line[i];
      digits = c >= '0' && c <= '9' && value <= std::numeric_limits<std::uint32_t>::max() / 10;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!digits || value > std::numeric_limits<std::uint32_t>::max() ||
        number > std::numeric_limits<std::uint32_t>::max()) {
      out += line;
      return;
    }
    out += line.substr(0, at);
    out += line.substr(body);
    lines[static_cast<std::uint32_t>(number)] = static_cast<std::uint32_t>(value);
  });
  model = std::move(out);
  return lines;
}

}  // namespace korrin
