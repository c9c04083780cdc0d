// Module mmtext: line lists, raw tokens, words, root tags, element emission, base64 encoding
// and hex lists. Every planner splits the same large REAPER text that mm2rpp renders, so the
// split of a large text is memoised; everything else is a pure function of its arguments.
#include "project/ptx_mmtext.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "project/ptx_mmtext_internal.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
constexpr const char* kNotIndented = "a line not indented under its middle-model block (";
constexpr std::size_t kMemoFrom = 65536;  // texts at least this long go through the memo
constexpr std::size_t kMaxHexValues = 1023;
constexpr const char* kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

using mmtext::detail::is_word_end;

// The start and end of the n-th word, or false when the line has fewer words.
bool word_at(std::string_view line, std::size_t n, std::size_t& start, std::size_t& end) {
  std::size_t i = 0;
  for (std::size_t k = 0;; ++k) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] == '\r' || line[i] == '\n') return false;
    start = i;
    while (i < line.size() && !is_word_end(line[i])) ++i;
    end = i;
    if (k == n) return true;
  }
}

// The memo of split_lines: the last two large texts and their lines, shared with the readers
// that hold them (a text split anew leaves their lines as they were). Two, because the readers
// ask in turn about the model and the REAPER text it renders to: with one entry, each turn
// split the other text again (13 splits of a conversion instead of 2).
struct SplitEntry {
  compat::SharedText key;
  std::shared_ptr<const std::vector<std::string>> lines;
};
struct SplitMemo {
  SplitEntry entries[2];  // the most recently asked first
};
SplitMemo& split_memo() {
  static SplitMemo memo;
  return memo;
}
}  // namespace

void split_lines(std::string_view text, std::vector<std::string>& lines) {
  sysutil::TimedStage stage("split_lines");
  if (text.size() < kMemoFrom) {
    mmtext::lines_of(text, lines);
    return;
  }
  const std::shared_ptr<const std::vector<std::string>> held = shared_lines(text);
  if (lines.empty()) lines.reserve(held->size());
  lines.insert(lines.end(), held->begin(), held->end());
}

std::shared_ptr<const std::vector<std::string>> shared_lines(std::string_view text) {
  sysutil::TimedStage stage("shared_lines");
  if (text.size() < kMemoFrom) {
    auto lines = std::make_shared<std::vector<std::string>>();
    mmtext::lines_of(text, *lines);
    return lines;
  }
  SplitEntry* entries = split_memo().entries;
  if (entries[0].lines != nullptr && entries[0].key == text) return entries[0].lines;
  if (entries[1].lines == nullptr || entries[1].key != text) {
    auto fresh = std::make_shared<std::vector<std::string>>();
    mmtext::lines_of(text, *fresh);
    entries[1].lines.reset();
    entries[1].key.assign(text);
    entries[1].lines = std::move(fresh);
  }
  std::swap(entries[0], entries[1]);
  return entries[0].lines;
}

namespace mmtext {

void lines_of(std::string_view text, std::vector<std::string>& lines) {
  if (text.empty()) return;
  if (lines.empty())
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.emplace_back(text.substr(start, end - start));
    start = end;
  }
}

void raw_tokens(std::string_view line, std::vector<std::string>& tokens) {
  tokens.clear();
  detail::for_each_raw_token(line, [&](std::size_t start, std::size_t end) {
    tokens.emplace_back(line.substr(start, end - start));
    return true;
  });
}

bool raw_token_span(std::string_view line, std::size_t n, std::size_t& start, std::size_t& end) {
  std::size_t k = 0;
  bool found = false;
  detail::for_each_raw_token(line, [&](std::size_t s, std::size_t e) {
    if (k++ < n) return true;
    start = s;
    end = e;
    found = true;
    return false;
  });
  return found;
}

std::string first_word(std::string_view line) { return nth_word(line, 0); }

std::string nth_word(std::string_view line, std::size_t n) {
  std::size_t start = 0;
  std::size_t end = 0;
  if (!word_at(line, n, start, end)) return std::string();
  return std::string(line.substr(start, end - start));
}

void root_tag_span(std::string_view line, std::size_t& start, std::size_t& end,
                   std::string& line_end) {
  start = 0;
  end = 0;
  if (word_at(line, 0, start, end) && line.substr(start, 3) == "\xEF\xBB\xBF")
    start = std::min(start + 3, end);
  const bool crlf = line.size() >= 2 && line.substr(line.size() - 2) == "\r\n";
  line_end = crlf ? "\r\n" : "\n";
}

bool dedent_line(std::string_view line, std::size_t n, std::vector<std::string>& out,
                 std::string& error) {
  const std::size_t width = 2 * n;
  if (line.size() < width || line.find_first_not_of(' ') < width) {
    error = kNotIndented + first_word(line) + ")";
    return false;
  }
  out.emplace_back(line.substr(width));
  return true;
}

bool emit_element(const std::vector<std::string>& lines, const ElementTree& node, std::size_t n,
                  std::vector<std::string>& out, std::string& error) {
  // Walked with an explicit stack: a model text may nest blocks deeply, and the program's
  // stack must not be what limits it.
  auto line_at = [&](std::size_t index) -> std::string_view {
    return index < lines.size() ? std::string_view(lines[index]) : std::string_view();
  };
  if (!dedent_line(line_at(node.first), n, out, error)) return false;
  if (!node.is_block) return true;
  struct Frame {
    const ElementTree* node;
    std::size_t next;
  };
  std::vector<Frame> stack = {{&node, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.node->children.size()) {
      const ElementTree& child = top.node->children[top.next++];
      if (!dedent_line(line_at(child.first), n, out, error)) return false;
      if (child.is_block) stack.push_back({&child, 0});
    } else {
      if (!dedent_line(line_at(top.node->closing), n, out, error)) return false;
      stack.pop_back();
    }
  }
  return true;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    if (rest == 2) v |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += rest == 2 ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool parse_hex_list(std::string_view text, std::vector<std::uint64_t>& values) {
  values.clear();
  if (text.empty()) return true;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                           : comma - start);
    if (piece.empty() || piece.size() > 16) return false;
    if (piece[0] == '0' && piece.size() > 1) return false;
    std::uint64_t v = 0;
    for (char c : piece) {
      unsigned d;
      if (!detail::lower_hex_digit(c, d)) return false;
      v = (v << 4) | d;
    }
    if (values.size() >= kMaxHexValues) return false;
    values.push_back(v);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

std::string format_hex_list(const std::vector<std::uint64_t>& values) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    // The digits of "%lx%08lx" of the two 32-bit halves (or "%lx" of the low half alone):
    // the value in hex without leading zeros.
    const std::uint64_t v = values[i];
    char buf[17];
    int k = 16;
    buf[k] = '\0';
    std::uint64_t rest = v;
    do {
      buf[--k] = kDigits[rest & 0xF];
      rest >>= 4;
    } while (rest != 0);
    out += &buf[k];
  }
  return out;
}

}  // namespace mmtext
}  // namespace korrin
