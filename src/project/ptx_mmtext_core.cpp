// Module mmtext, conversion core: mm2rpp and its memo, mmtext::mm2rpp_core, and the
// structural helpers of the line-list passes. Every planner reads the model through mm2rpp,
// some twenty times a pass with the same text, so the conversion runs once per new text.
#include "project/ptx_mmtext_core.h"

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_blocks.h"
#include "project/ptx_mmtext_colors.h"
#include "project/ptx_mmtext_freeze.h"
#include "project/ptx_mmtext_groups.h"
#include "project/ptx_mmtext_internal.h"
#include "project/ptx_mmtext_values.h"
#include "project/ptx_mmtext_wrapper.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
constexpr const char* kNoRoot =
    "not a middle-model file (no <QUORVEL_MM or <REAPER_PROJECT line first)";
// The %d is 0 when a model root has no MM_VERSION line after it.
constexpr const char* kRootOfVersion = "a %s root in a middle-model file of version %d";
constexpr const char* kBadVersionLine = "the MM_VERSION line cannot be read";
constexpr const char* kTooNew = "middle model version %d is newer than this program (%d)";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kModelRoot = "<QUORVEL_MM";
constexpr std::string_view kReaperRoot = "<REAPER_PROJECT";
// From this version on a file must have the model root, and below it REAPER's root; mm2rpp_core
// refuses any other pairing.
constexpr std::int32_t kFirstLayoutVersion = 8;   // model root, core, sections and flavors
constexpr std::int32_t kFirstGroupsVersion = 25;  // <GROUPS and the width lines

// The one-entry memo of mm2rpp: the last model text and what its conversion gave.
struct Mm2rppMemo {
  // False while a conversion runs, so an exception part-way leaves an entry that the next call
  // rebuilds, not a half-filled one that matches its key.
  bool valid = false;
  bool result = false;
  compat::SharedText key;
  compat::SharedText rpp_text;  // shared with the memos of the REAPER text
  std::string error;
  // Kept with the result because each successful call hands them out again, also when nothing is
  // converted.
  std::vector<std::string> notes;
};
Mm2rppMemo& mm2rpp_memo() {
  static Mm2rppMemo memo;
  return memo;
}

// An empty text passes, so the caller tests for emptiness itself.
bool all_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}
}  // namespace

// Converts only when the text differs from the memo's key, then answers from the memo in both
// cases. A repeated call with a text that was refused gives the same error again without another
// conversion.
bool mm2rpp(std::string_view model_text, std::string& rpp_text, std::string& error,
            std::vector<std::string>* notes) {
  sysutil::TimedStage stage("mm2rpp");
  Mm2rppMemo& memo = mm2rpp_memo();
  if (!memo.valid || memo.key != model_text) {
    memo.valid = false;
    memo.rpp_text.clear();
    memo.error.clear();
    memo.notes.clear();
    // Rendered into a string of its own and then handed over, since the memo holds its text in a
    // shared form.
    std::string rendered;
    memo.result = mmtext::mm2rpp_core(model_text, rendered, memo.error, memo.notes);
    memo.rpp_text.adopt(std::move(rendered));
    memo.key.assign(model_text);
    memo.valid = true;
  }
  if (!memo.result) {
    error = memo.error;
    return false;
  }
  rpp_text = memo.rpp_text.view();
  // Copied only when there is something to say, so a success does not wipe what the caller's error
  // text already held.
  if (!memo.error.empty()) error = memo.error;
  if (notes != nullptr) notes->insert(notes->end(), memo.notes.begin(), memo.notes.end());
  return true;
}

namespace mmtext {

namespace detail {

// Counts words from 0: word 1 of "  FROZEN freezes=2" is "freezes=2". The result points into the
// line, which word_end and the replace helpers use to work out offsets; past the last word it is
// an empty view that points nowhere.
std::string_view word(std::string_view line, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0;; ++k) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] == '\r' || line[i] == '\n') return std::string_view();
    const std::size_t start = i;
    while (i < line.size() && !is_word_end(line[i])) ++i;
    if (k == n) return line.substr(start, i - start);
  }
}

// Stops counting at the limit, so a long line is not read to its end. To test for exactly two
// words a caller passes 3 and compares with 2: "FROZEN freezes=1 x y" then gives 3.
std::size_t word_count(std::string_view line, std::size_t limit) {
  std::size_t i = 0;
  std::size_t count = 0;
  while (count < limit) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] == '\r' || line[i] == '\n') break;
    while (i < line.size() && !is_word_end(line[i])) ++i;
    ++count;
  }
  return count;
}

std::size_t word_end(std::string_view line, std::size_t n) {
  const std::string_view w = word(line, n);
  // A missing word has no position in the line, so it must be caught before the pointer
  // subtraction.
  if (w.empty()) return std::string_view::npos;
  return static_cast<std::size_t>(w.data() - line.data()) + w.size();
}

// Matches every block in one pass with a stack of open lines. For "<A", "<B", ">", ">" the table
// is 3, 2, -1, -1: -1 marks lines that open nothing and blocks that never close. Since inner
// blocks are popped first, all blocks inside a closed block are closed too. The table is stale as
// soon as lines are added or removed.
std::vector<std::int64_t> block_ends(const std::vector<std::string>& lines, std::size_t opener) {
  std::vector<std::int64_t> ends(lines.size(), -1);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view w = first(lines[i]);
    // The line at `opener` counts as opening a block whatever its first word is.
    if (opens(w) || i == opener) {
      open.push_back(i);
    } else if (closes(w) && !open.empty()) {
      ends[open.back()] = static_cast<std::int64_t>(i);
      open.pop_back();
    }
  }
  return ends;
}

// Works like children(), but looks each child's end up in a block_ends table instead of scanning
// for it. The table must belong to the list as it stands now. On false, `out` holds the children
// found up to the unclosed one.
bool children_of(const std::vector<std::string>& lines, const std::vector<std::int64_t>& ends,
                 std::size_t first_line, std::size_t closing, std::vector<Child>& out) {
  out.clear();
  for (std::size_t i = first_line + 1; i < closing && i < lines.size();) {
    const std::string_view w = first(lines[i]);
    Child child{i, i, std::string(w)};
    if (opens(w)) {
      if (ends[i] < 0 || static_cast<std::size_t>(ends[i]) >= closing) return false;
      child.last = static_cast<std::size_t>(ends[i]);
    }
    // Jumps past the whole child, so lines nested deeper are not listed.
    i = child.last + 1;
    out.push_back(std::move(child));
  }
  return true;
}

// Moves lines one indent step, two spaces, in or out; `last` is included. Before a shift to the
// left the caller must have checked that every line begins with two spaces, because the cut
// removes two bytes whatever they are, and substr throws on a line shorter than that.
void append_shifted(const std::vector<std::string>& lines, std::size_t first, std::size_t last,
                    bool right, std::vector<std::string>& out) {
  for (std::size_t i = first; i <= last; ++i) {
    if (right)
      out.push_back("  " + lines[i]);
    else
      out.push_back(lines[i].substr(2));
  }
}

// Keeps the indent, the other words and the line end: "  <FREEZE 1" becomes "  <FREEZE_LEVEL 1".
// The line must hold a word, as the offset is taken from where that word points.
std::string replace_first_word(std::string_view line, std::string_view word_text) {
  const std::string_view w = first(line);
  const std::size_t start = static_cast<std::size_t>(w.data() - line.data());
  std::string out(line.substr(0, start));
  out += word_text;
  out += line.substr(start + w.size());
  return out;
}

// The line must have a second word, for otherwise there is no position to measure from.
std::string replace_second_word(std::string_view line, std::string_view word_text) {
  const std::string_view w = word(line, 1);
  const std::size_t start = static_cast<std::size_t>(w.data() - line.data());
  std::string out(line.substr(0, start));
  out += word_text;
  out += line.substr(start + w.size());
  return out;
}

}  // namespace detail

// The first line with a word decides: when it is not a root tag the search ends with -1 and later
// lines are not tried.
std::int64_t find_root_line(const std::vector<std::string>& lines, bool allow_model_root) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view w = detail::first(lines[i]);
    if (i == 0 && w.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      // A first line whose only word is the mark is blank; otherwise the mark is not part of
      // the tag.
      if (w.size() == kByteOrderMark.size() && detail::word_count(lines[i], 2) == 1) continue;
      // A mark followed by a space and then the tag leaves an empty word here, so such a line is
      // refused as a root.
      w.remove_prefix(kByteOrderMark.size());
    } else if (w.empty()) {
      continue;
    }
    if (w == kReaperRoot || (allow_model_root && w == kModelRoot))
      return static_cast<std::int64_t>(i);
    return -1;
  }
  return -1;
}

// Gives offsets, not views, so they can be applied to a copy of the line as well.
void word_spans(std::string_view line, std::size_t n,
                std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  spans.clear();
  std::size_t i = 0;
  while (spans.size() <= n) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] == '\r' || line[i] == '\n') return;
    const std::size_t start = i;
    while (i < line.size() && !detail::is_word_end(line[i])) ++i;
    spans.emplace_back(start, i);
  }
}

// `first` must be an opening line. The depth rises to 1 there and the line that brings it back to
// 0 is the answer, so nested blocks are stepped over.
std::int64_t block_end(const std::vector<std::string>& lines, std::size_t first, std::size_t end) {
  std::int64_t depth = 0;
  for (std::size_t i = first; i < end && i < lines.size(); ++i) {
    const std::string_view w = detail::first(lines[i]);
    if (detail::opens(w)) {
      ++depth;
    } else if (detail::closes(w)) {
      if (--depth == 0) return static_cast<std::int64_t>(i);
    }
  }
  return -1;
}

// Needs no table, at the price of a block_end scan for each child block; children_of suits a pass
// that reads many blocks of one unchanged list.
bool children(const std::vector<std::string>& lines, std::size_t first, std::size_t closing,
              std::vector<Child>& out) {
  out.clear();
  std::size_t i = first + 1;
  while (i < closing && i < lines.size()) {
    const std::string_view w = detail::first(lines[i]);
    Child child{i, i, std::string(w)};
    if (detail::opens(w)) {
      const std::int64_t end = block_end(lines, i, closing);
      if (end < 0) return false;
      child.last = static_cast<std::size_t>(end);
    }
    i = child.last + 1;
    out.push_back(std::move(child));
  }
  return true;
}

// The result points at a literal, so it stays valid after the line changes. A lone CR at the end
// does not count as a line end.
std::string_view line_end(std::string_view line) {
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") return "\r\n";
  if (!line.empty() && line.back() == '\n') return "\n";
  return std::string_view();
}

std::string_view indent_of(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(0, i);
}

// Nine digits at most, so the value stays below 4294967296 and cannot overflow. Refusing "007"
// means an accepted number has just one spelling. On false the value may hold the digits read so
// far, as 12 for "12a".
bool parse_count(std::string_view text, std::uint32_t& value) {
  value = 0;
  if (text.empty() || text.size() > 9) return false;
  if (text[0] == '0' && text.size() > 1) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return true;
}

bool all_indented(const std::vector<std::string>& lines, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i <= last && i < lines.size(); ++i)
    if (!detail::has_two_spaces(lines[i])) return false;
  // The loop stops at the end of the list, so a range reaching past it is turned down here.
  return first > last || last < lines.size();
}

void append_line_range(std::vector<std::string>& destination,
                       const std::vector<std::string>& source, std::size_t first,
                       std::size_t last) {
  for (std::size_t i = first; i <= last && i < source.size(); ++i) destination.push_back(source[i]);
}

// Works on its own list of lines and sets rpp_text only after the last pass, which is why a
// refusal at any step leaves the caller's text alone.
bool mm2rpp_core(std::string_view model_text, std::string& rpp_text, std::string& error,
                 std::vector<std::string>& notes) {
  sysutil::TimedStage stage("mm2rpp (converted)");
  std::vector<std::string> lines;
  split_lines(model_text, lines);

  const std::int64_t found = find_root_line(lines, true);
  if (found < 0) {
    error = kNoRoot;
    return false;
  }
  const std::size_t root = static_cast<std::size_t>(found);
  const std::string_view root_word = detail::first(lines[root]);
  // Compared by its ending because the root word may still carry the byte-order mark in front.
  const bool model_root = compat::ends_with(root_word, kModelRoot);

  // Stays 0 for a REAPER root without a version line; the passes then run with version 0.
  std::int32_t version = 0;
  const bool has_version_line =
      root + 1 < lines.size() && detail::first(lines[root + 1]) == "MM_VERSION";
  if (!has_version_line) {
    if (model_root) {
      error = compat::format(kRootOfVersion, kModelRoot, 0);
      return false;
    }
  } else {
    const std::string_view digits = detail::word(lines[root + 1], 1);
    // Leading zeros are allowed and words after the second are not looked at.
    std::uint32_t value = 0;
    // Eight digits keep the value within 99999999, which fits the signed version. An empty,
    // overlong or non-numeric word leaves 0, so all of these are refused together with a literal
    // 0.
    if (!digits.empty() && digits.size() <= 8 && all_digits(digits))
      for (char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value == 0) {
      error = kBadVersionLine;
      return false;
    }
    version = static_cast<std::int32_t>(value);
    if (version > kModelVersion) {
      error = compat::format(kTooNew, version, kModelVersion);
      return false;
    }
    // The version line is not part of REAPER's text. It goes only now because `digits` points into
    // it.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(root) + 1);
    if (model_root != (version >= kFirstLayoutVersion)) {
      error = compat::format(kRootOfVersion, model_root ? kModelRoot : kReaperRoot, version);
      return false;
    }
    if (model_root && !read_layout(lines, root, version, notes, error)) return false;
  }

  // The order matters: the NO_FREEZE_BLOCKS pairs go before the freeze pass looks for FROZEN
  // lines, and the colours and groups are turned back while the colours and named fields are
  // still in the model's value forms, which the value pass then turns into REAPER's.
  if (!drop_no_freeze_blocks(lines, root, version, error)) return false;
  if (!freeze_to_rpp(lines, root, version, error)) return false;
  if (!peak_colors(lines, root, version, false, error)) return false;
  // Below this version the groups pass is skipped altogether.
  if (version >= kFirstGroupsVersion && !groups_to_rpp(lines, root, error)) return false;
  if (!convert_values(lines, root, version, false, error)) return false;
  if (!unwrap_plugin_states(lines, version, error)) return false;

  // The text is kept by the memo for the whole run: room for its own length only.
  std::size_t length = 0;
  for (const std::string& line : lines) length += line.size();
  rpp_text.clear();
  rpp_text.reserve(length);
  for (const std::string& line : lines) rpp_text += line;
  return true;
}

}  // namespace mmtext
}  // namespace korrin
