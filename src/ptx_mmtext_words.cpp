// Module mmtext: word spans, line ends, counts and the block structure of a line list.
#include "ptx_mmtext_words.h"

#include "ptx_mmtext.h"

namespace korrin::mmtext {

namespace {
bool is_word_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

void word_spans(std::string_view line, std::size_t n,
                std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  spans.clear();
  std::size_t i = 0;
  // The test is written as size <= n, not size < n + 1, because n may be the largest size and n +
  // 1 would then wrap to 0 and collect nothing.
  while (spans.size() <= n) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] == '\r' || line[i] == '\n') return;
    const std::size_t start = i;
    while (i < line.size() && !is_word_end(line[i])) ++i;
    spans.emplace_back(start, i);
  }
}

std::string_view line_end(std::string_view line) {
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") return "\r\n";
  if (!line.empty() && line.back() == '\n') return "\n";
  return {};
}

std::string_view indent_of(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(0, i);
}

bool parse_count(std::string_view text, std::uint32_t& value) {
  value = 0;
  // Nine digits reach at most 999999999, so the 32-bit sum below cannot overflow.
  if (text.empty() || text.size() > 9) return false;
  if (text[0] == '0' && text.size() > 1) return false;
  for (char c : text) {
    // A refusal here leaves the digits read so far in value ("12x" gives 12), so value counts only
    // when the answer is true.
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return true;
}

std::int64_t block_end(const std::vector<std::string>& lines, std::size_t first,
                       std::size_t end) {
  if (end > lines.size()) end = lines.size();
  std::int64_t depth = 0;
  for (std::size_t i = first; i < end; ++i) {
    const std::string word = first_word(lines[i]);
    if (!word.empty() && word[0] == '<') {
      ++depth;
    } else if (word == ">") {
      // The lines "<A", "<B", ">", ">" take the depth through 1, 2, 1, 0, so the fourth one closes
      // the block. The line at `first` must itself open a block for this to hold.
      if (--depth == 0) return static_cast<std::int64_t>(i);
    }
  }
  return -1;
}

bool children(const std::vector<std::string>& lines, std::size_t first, std::size_t closing,
              std::vector<Child>& out) {
  out.clear();
  for (std::size_t k = first + 1; k < closing && k < lines.size();) {
    std::string word = first_word(lines[k]);
    std::size_t last = k;
    if (!word.empty() && word[0] == '<') {
      const std::int64_t end = block_end(lines, k, closing);
      // On this return, out still holds the children found before the unclosed one.
      if (end < 0) return false;
      last = static_cast<std::size_t>(end);
    }
    out.push_back({k, last, std::move(word)});
    // Jumping past a child's closing line keeps its inner lines out of the list.
    k = last + 1;
  }
  return true;
}

}  // namespace korrin::mmtext
