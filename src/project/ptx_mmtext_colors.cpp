// Module mmtext, peak colours. One walk over the list with a stack of open blocks' first
// words; the list is rebuilt once, so a project of many tracks does not pay for an insertion
// or removal per colour line.
#include "project/ptx_mmtext_colors.h"

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_internal.h"

namespace korrin::mmtext {

namespace {
constexpr const char* kAlreadyNone =
    "a color already in the middle model's form (none), so it cannot be told apart";
constexpr const char* kAlreadyHolds = "the project already holds a middle-model line (";
constexpr const char* kToldApart = "), so it cannot be told apart";
constexpr const char* kNoneTooNew = "a middle-model value (none) newer than the file's version";
constexpr const char* kLineTooNew = "a middle-model line (";
constexpr const char* kNewerThanFile = ") newer than the file's version";
constexpr const char* kNotAfterNone =
    " line that is not right after its color's none, in a middle-model file of version ";
constexpr const char* kReaperForm = "a color in REAPER's form (";
constexpr const char* kReaperFormEnd = ") in a middle-model file";
constexpr const char* kBadShown =
    "a PEAKCOL_SHOWN line that cannot be read, or one not holding a set color (#rrggbb)";
constexpr const char* kBadUnset =
    "_UNSET line that cannot be read, or one holding REAPER's default 16576 or a set color";

constexpr std::int32_t kUnsetVersion = 69;  // "none" and the _UNSET lines
constexpr std::int32_t kShownVersion = 74;  // PEAKCOL_SHOWN
constexpr std::uint32_t kSetBit = 1u << 24;
constexpr std::string_view kDefault = "16576";
constexpr std::string_view kRootWord = "<REAPER_PROJECT";

// A REAPER number whose colour is not set: a count with bit 24 clear.
bool is_unset_number(std::string_view text) {
  std::uint32_t value = 0;
  return parse_count(text, value) && (value & kSetBit) == 0;
}

bool is_set_color(std::string_view text) { return text.size() == 7 && text[0] == '#'; }
}  // namespace

bool peak_color_shown(const std::vector<std::string>& lines, std::size_t index) {
  // depth 0: the lines of the block holding the colour line; 1: inside one of its children.
  std::int64_t depth = 0;
  bool in_protools = false;
  for (std::size_t i = index + 1; i < lines.size(); ++i) {
    const std::string_view w = detail::first(lines[i]);
    if (detail::opens(w)) {
      if (depth == 0) in_protools = w == "<PROTOOLS";
      ++depth;
    } else if (detail::closes(w)) {
      if (depth == 0) return false;
      --depth;
    } else if (depth == 1 && in_protools && w == "COLOR" && detail::word_count(lines[i], 3) == 2 &&
               detail::word(lines[i], 1) == "index=-2") {
      return true;
    }
  }
  return false;
}

bool peak_colors(std::vector<std::string>& lines, std::size_t root, std::int32_t version,
                 bool to_model, std::string& error) {
  std::vector<std::string> stack;
  std::vector<std::string> out;
  out.reserve(lines.size() + 16);
  const std::size_t n = lines.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view line = lines[i];
    const std::string_view w = detail::first(line);
    if (i == root) {
      stack.emplace_back(kRootWord);
    } else if (detail::opens(w)) {
      stack.emplace_back(w);
    } else if (detail::closes(w)) {
      if (!stack.empty()) stack.pop_back();
    }
    const bool track_color =
        i != root && w == "PEAKCOL" && !stack.empty() && stack.back() == "<TRACK";
    const bool master_color =
        i != root && w == "MASTERPEAKCOL" && stack.size() == 1 && stack.back() == kRootWord;
    if (!(track_color || master_color) || detail::word_count(line, 3) != 2) {
      const std::int32_t threshold = w == "PEAKCOL_UNSET" || w == "MASTERPEAKCOL_UNSET"
                                         ? kUnsetVersion
                                     : w == "PEAKCOL_SHOWN" ? kShownVersion
                                                            : 0;
      if (threshold != 0) {
        if (to_model && version >= threshold) {
          error = kAlreadyHolds + std::string(w) + kToldApart;
          return false;
        }
        if (!to_model) {
          if (version < threshold)
            error = kLineTooNew + std::string(w) + kNewerThanFile;
          else
            error = "a " + std::string(w) + kNotAfterNone + compat::str_i32(version);
          return false;
        }
      }
      out.push_back(lines[i]);
      continue;
    }

    const std::string tag(w);
    const std::string value(detail::word(line, 1));
    const std::string indent(indent_of(line));
    const std::string eol(line_end(line));
    if (to_model) {
      // A line put after the colour line needs the colour line to end its own line: on a last
      // line without a line end the two would run together when the list is joined.
      const bool can_add_line = !eol.empty();
      if (version < kUnsetVersion) {
        out.push_back(lines[i]);
      } else if (value == "none") {
        error = kAlreadyNone;
        return false;
      } else if (version >= kShownVersion && track_color && is_set_color(value) && can_add_line &&
                 peak_color_shown(lines, i)) {
        out.push_back(detail::replace_second_word(line, "none"));
        out.push_back(indent + "PEAKCOL_SHOWN " + value + eol);
      } else if (is_unset_number(value) && (value == kDefault || can_add_line)) {
        out.push_back(detail::replace_second_word(line, "none"));
        if (value != kDefault) out.push_back(indent + tag + "_UNSET " + value + eol);
      } else {
        out.push_back(lines[i]);
      }
      continue;
    }

    // Towards REAPER.
    if (version < kUnsetVersion) {
      if (value == "none") {
        error = kNoneTooNew;
        return false;
      }
      out.push_back(lines[i]);
      continue;
    }
    if (value != "none") {
      // On a last line without a line end the writer keeps an unset number other than the
      // default as it is (no unset line can follow it), so there it is the project's own.
      const bool kept_last = eol.empty() && i + 1 == n && value != kDefault;
      if (is_unset_number(value) && !kept_last) {
        error = kReaperForm + value + kReaperFormEnd;
        return false;
      }
      out.push_back(lines[i]);
      continue;
    }
    const std::string_view next = i + 1 < n ? std::string_view(lines[i + 1]) : std::string_view();
    const std::string_view next_word = detail::first(next);
    if (track_color && version >= kShownVersion && next_word == "PEAKCOL_SHOWN") {
      const std::string shown(detail::word(next, 1));
      if (detail::word_count(next, 3) != 2 || !is_set_color(shown) ||
          next != indent + "PEAKCOL_SHOWN " + shown + eol) {
        error = kBadShown;
        return false;
      }
      out.push_back(detail::replace_second_word(line, shown));
      ++i;  // the PEAKCOL_SHOWN line is consumed
    } else if (i + 1 < n && next_word == tag + "_UNSET") {
      const std::string number(detail::word(next, 1));
      if (detail::word_count(next, 3) != 2 || !is_unset_number(number) || number == kDefault ||
          next != indent + tag + "_UNSET " + number + eol) {
        error = "a " + tag + kBadUnset;
        return false;
      }
      out.push_back(detail::replace_second_word(line, number));
      ++i;  // the unset line is consumed
    } else {
      out.push_back(detail::replace_second_word(line, kDefault));
    }
  }
  lines = std::move(out);
  return true;
}

}  // namespace korrin::mmtext
