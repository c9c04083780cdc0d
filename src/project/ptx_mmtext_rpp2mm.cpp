// Module mmtext: rpp2mm, the fixed sequence of passes from a REAPER project to the model over
// one list of lines, and the group conversion, which turns REAPER's per-track group masks
// into the model's one <GROUPS block listing, per group and flag, the member tracks by id.
#include "project/ptx_mmtext_rpp2mm.h"

#include <array>
#include <map>
#include <vector>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_colors.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_freeze.h"
#include "project/ptx_mmtext_groups.h"
#include "project/ptx_mmtext_internal.h"
#include "project/ptx_mmtext_layout.h"
#include "project/ptx_mmtext_values.h"
#include "project/ptx_mmtext_wrapper.h"

namespace korrin {

namespace {

// Error texts.
constexpr std::string_view kProToolsBlock = "the project holds a ";
constexpr std::string_view kProToolsBlockTail =
    " block, the Pro Tools side's own, so it cannot be told apart";
constexpr std::string_view kAlreadyModel =
    "the project already holds a middle-model line (<QUORVEL_MM), so it cannot be told apart";
constexpr std::string_view kNotReaper = "not a REAPER project (no <REAPER_PROJECT line first)";
constexpr std::string_view kEndsOnRoot = "the project ends on its first line";
constexpr std::string_view kNoElement = " block where the layout gives it no element";

constexpr std::string_view kLowTag = "GROUP_FLAGS";
constexpr std::string_view kHighTag = "GROUP_FLAGS_HIGH";
constexpr std::uint32_t kGroupsPerTag = 32;
constexpr std::uint32_t kGroups = 64;

using Lines = std::vector<std::string>;

bool is_protools_word(std::string_view w) { return w == "<PROTOOLS" || w == "<PROTOOLS_SECTION"; }

// The flag name of field i (from 1): the attribute's name, or "_" and i from 26 on.
std::string flag_name(std::uint32_t i) {
  std::string key = mmtext::group_field_key(i);
  key.pop_back();  // the "="
  return key;
}

// Per-track group flags into the <GROUPS block. Skipped as a whole, every line unchanged,
// when the flags cannot be expressed: a flag line in a track without a usable id, a second
// line of one key in a track, or a line not in the value forms' named form.
void convert_groups(Lines& lines, std::size_t root, std::string_view eol) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t root_end = 0;
  mmtext::track_spans(lines, root, spans, root_end);
  std::vector<std::string> ids;
  mmtext::track_ids(lines, root, ids);
  if (ids.size() != spans.size()) return;

  struct Flags {
    std::int64_t line = -1;
    std::vector<std::uint32_t> words;
  };
  std::vector<std::array<Flags, 2>> flags(spans.size());
  bool any = false;
  for (std::size_t t = 0; t < spans.size(); ++t) {
    std::size_t depth = 0;
    for (std::size_t i = spans[t].first + 1; i < spans[t].second; ++i) {
      const std::string_view w = mmtext::detail::first(lines[i]);
      if (mmtext::detail::opens(w)) {
        ++depth;
      } else if (mmtext::detail::closes(w)) {
        if (depth > 0) --depth;
      } else if (depth == 0 && (w == kLowTag || w == kHighTag)) {
        Flags& f = flags[t][w == kHighTag ? 1 : 0];
        if (ids[t].empty() || f.line >= 0 || !mmtext::read_named_fields(lines[i], w, f.words))
          return;
        f.line = static_cast<std::int64_t>(i);
        any = true;
      }
    }
  }
  if (!any) return;

  // Members per group and flag index, in track order: one pass over the set bits.
  std::vector<std::map<std::uint32_t, std::vector<std::size_t>>> members(kGroups + 1);
  for (std::size_t t = 0; t < flags.size(); ++t) {
    for (std::uint32_t half = 0; half < 2; ++half) {
      const std::vector<std::uint32_t>& words = flags[t][half].words;
      for (std::uint32_t i = 1; i <= words.size(); ++i) {
        for (std::uint32_t bits = words[i - 1]; bits != 0; bits &= bits - 1) {
          const std::uint32_t bit = static_cast<std::uint32_t>(__builtin_ctz(bits));
          members[half * kGroupsPerTag + bit + 1][i].push_back(t);
        }
      }
    }
  }
  const std::string E(eol);
  Lines block;
  for (std::uint32_t g = 1; g <= kGroups; ++g) {
    if (members[g].empty()) continue;
    block.push_back(compat::format("    %s %d", "<GROUP", g) + E);
    for (const auto& [i, tracks] : members[g]) {
      std::string line = "      " + flag_name(i);
      for (std::size_t t : tracks) line += " " + ids[t];
      block.push_back(line + E);
    }
    block.push_back("    >" + E);
  }

  for (const auto& track : flags) {
    for (const Flags& f : track) {
      if (f.line < 0) continue;
      std::string& line = lines[static_cast<std::size_t>(f.line)];
      const std::size_t end = mmtext::detail::word_end(line, 0);
      line = line.substr(0, end) + compat::format("_WIDTH %lu", f.words.size()) +
             std::string(mmtext::line_end(line));
    }
  }
  if (block.empty()) return;
  block.insert(block.begin(), "  <GROUPS" + E);
  block.push_back("  >" + E);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(root_end), block.begin(), block.end());
}

}  // namespace

bool rpp2mm(std::string_view project_text, std::string& model_text, std::string& error,
            bool protools_blocks) {
  Lines lines;
  split_lines(project_text, lines);
  if (!protools_blocks) {
    for (const std::string& line : lines) {
      const std::string_view w = mmtext::detail::first(line);
      if (is_protools_word(w)) {
        error = std::string(kProToolsBlock) + std::string(w) + std::string(kProToolsBlockTail);
        return false;
      }
    }
  }
  const std::int64_t found = mmtext::find_root_line(lines, false);
  if (found < 0) {
    error = mmtext::find_root_line(lines, true) >= 0 ? kAlreadyModel : kNotReaper;
    return false;
  }
  const std::size_t root = static_cast<std::size_t>(found);
  const std::string_view root_end = mmtext::line_end(lines[root]);
  if (root_end.empty()) {
    error = kEndsOnRoot;
    return false;
  }
  const std::string eol(root_end);

  constexpr std::int32_t v = mmtext::kModelVersion;
  std::string message;
  if (!mmtext::wrap_plugin_states(lines, message) ||
      !mmtext::convert_values(lines, root, v, true, message) ||
      !mmtext::peak_colors(lines, root, v, true, message) ||
      !mmtext::freeze_to_model(lines, root, message) ||
      !mmtext::mark_no_freeze_blocks(lines, root, message)) {
    error = message;
    return false;
  }
  convert_groups(lines, root, eol);
  if (!mmtext::layout(lines, root, v, eol, message, protools_blocks)) {
    error = message;
    return false;
  }
  if (protools_blocks) {
    mmtext::nest_group_records(lines, root, eol);
    for (const std::string& line : lines) {
      const std::string_view w = mmtext::detail::first(line);
      if (is_protools_word(w)) {
        error = "a " + std::string(w) + std::string(kNoElement);
        return false;
      }
    }
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(root) + 1,
               compat::format("  MM_VERSION %d", v) + eol);

  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size();
  model_text.clear();
  model_text.reserve(std::max(size, project_text.size() + 64));
  for (const std::string& line : lines) model_text += line;
  return true;
}

}  // namespace korrin
