// Module rppflat: mmmidi::parse, its one-entry cache, and the line look-up of a section.
//
// Like read_rpp, the reader keeps its open sections on an explicit stack (never recursion),
// and the form is a flat list, so no nesting depth of the input can exhaust the stack.
#include "project/ptx_rppflat.h"

#include <memory>

#include "project/ptx_rpp.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
// Stripped at both ends of a line: tab, LF, VT, FF, CR, 0x1C to 0x1F and space.
bool is_strip(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b == ' ' || (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x1F);
}

std::string_view strip_view(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && is_strip(s[b])) ++b;
  while (e > b && is_strip(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The length of the line end at i (0 when none starts there): CR LF, CR, LF, VT, FF,
// 0x1C to 0x1E, U+0085 (C2 85), U+2028 and U+2029 (E2 80 A8, E2 80 A9).
std::size_t line_end_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  switch (b) {
    case '\r':
      return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
    case '\n':
    case 0x0B:
    case 0x0C:
    case 0x1C:
    case 0x1D:
    case 0x1E:
      return 1;
    case 0xC2:
      return i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85 ? 2 : 0;
    case 0xE2:
      if (i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
        const auto c = static_cast<unsigned char>(s[i + 2]);
        if (c == 0xA8 || c == 0xA9) return 3;
      }
      return 0;
    default:
      return 0;
  }
}

// The one-entry cache of parse_shared and parse_cached: the text of the last successful parse
// and its form.
struct FlatCache {
  compat::SharedText text;
  std::shared_ptr<const RppFlat> flat;  // empty until a parse succeeds
};
FlatCache& flat_cache() {
  static FlatCache cache;
  return cache;
}
}  // namespace

namespace mmmidi {

bool parse(std::string_view text, RppFlat& flat, std::string& error) {
  sysutil::TimedStage stage("mmmidi::parse");
  text.remove_prefix(SectionGrammar::mark_length(text));
  flat.sections.clear();
  flat.root = -1;
  std::vector<std::int64_t> open;
  SectionGrammar grammar;
  std::size_t start = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (start < n) {
    // Find the end of this line; the piece after the last line end is a line too.
    std::size_t end_len = 0;
    while (i < n && (end_len = line_end_at(text, i)) == 0) ++i;
    const std::string_view line = strip_view(text.substr(start, i - start));
    i += end_len;
    start = i;
    const SectionGrammar::Step step = grammar.take(line);
    switch (step) {
      case SectionGrammar::Step::skip:
        break;
      case SectionGrammar::Step::open_root:
      case SectionGrammar::Step::open: {
        const auto index = static_cast<std::int64_t>(flat.sections.size());
        flat.sections.emplace_back();
        RppSection& section = flat.sections.back();
        section_head(line.substr(1), section.name, section.args);
        if (step == SectionGrammar::Step::open_root) {
          flat.root = index;
        } else {
          RppSection& parent = flat.sections[static_cast<std::size_t>(open.back())];
          parent.children.push_back(index);
          parent.order.push_back({'K', index});
        }
        open.push_back(index);
        break;
      }
      case SectionGrammar::Step::close:
        open.pop_back();
        break;
      case SectionGrammar::Step::line: {
        RppSection& section = flat.sections[static_cast<std::size_t>(open.back())];
        section.order.push_back({'L', static_cast<std::int64_t>(section.lines.size())});
        section.lines.emplace_back();
        split_tokens(line, section.lines.back());
        break;
      }
      case SectionGrammar::Step::fail:
        error = grammar.error();
        return false;
    }
  }
  const std::string_view root_name =
      flat.root < 0 ? std::string_view() : std::string_view(flat.sections[static_cast<std::size_t>(flat.root)].name);
  if (!grammar.finish(root_name)) {
    error = grammar.error();
    return false;
  }
  return true;
}

bool parse(std::string_view text, std::shared_ptr<const RppFlat>& flat, std::string& error) {
  auto fresh = std::make_shared<RppFlat>();
  const bool read = parse(text, *fresh, error);
  flat = std::move(fresh);
  return read;
}

bool parse_shared(std::string_view text, std::shared_ptr<const RppFlat>& flat,
                  std::string& error) {
  FlatCache& cache = flat_cache();
  if (cache.flat != nullptr && cache.text == text) {
    flat = cache.flat;
    return true;
  }
  std::shared_ptr<const RppFlat> fresh;
  if (!parse(text, fresh, error)) {
    flat.reset();
    return false;
  }
  cache.flat.reset();
  cache.text.assign(text);
  cache.flat = std::move(fresh);
  flat = cache.flat;
  return true;
}

bool parse_cached(std::string_view text, RppFlat& flat, std::string& error) {
  std::shared_ptr<const RppFlat> shared;
  if (!parse_shared(text, shared, error)) return false;
  flat = *shared;
  return true;
}

}  // namespace mmmidi
}  // namespace korrin
