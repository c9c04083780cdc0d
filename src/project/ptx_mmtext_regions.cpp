// Module mmtext: regions. REAPER stores a region as two MARKER lines with one id, the first
// with the start and the region's settings, the second with only the end; the model joins a
// pair that is exactly what REAPER writes into one REGION line showing start and end side by
// side, and splits it back when the model is read.
#include "project/ptx_mmtext_layout.h"

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_internal.h"
#include "project/ptx_rpp.h"

namespace korrin::mmtext {

namespace {

using Span = std::pair<std::size_t, std::size_t>;

// Error texts.
constexpr std::string_view kUnreadable =
    "a REGION line that cannot be read as a region's start and end";
constexpr std::string_view kNotRegionFlags = "a REGION line whose flags are not a region's";

using detail::is_quote;

std::string_view word_of(std::string_view line, const Span& span) {
  return line.substr(span.first, span.second - span.first);
}

bool decimal(std::string_view text, double& value) {
  return compat::is_decimal_number(text.data(), text.size()) &&
         compat::parse_float_whole(text, value);
}

// 1 to 9 digits, the last one odd: the flags of a region (bit 0 set).
bool region_flags(std::string_view text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return (text.back() - '0') % 2 == 1;
}

}  // namespace

std::string join_region(std::string_view first, std::string_view second) {
  std::vector<Span> a;
  std::vector<Span> b;
  word_spans(first, 2, a);
  word_spans(second, 2, b);
  if (a.size() < 3 || b.size() < 3) return std::string();
  const std::string_view id = word_of(first, a[1]);
  if (is_quote(id[0])) return std::string();
  double start = 0;
  double end = 0;
  const std::string_view end_text = word_of(second, b[2]);
  if (!decimal(word_of(first, a[2]), start) || !decimal(end_text, end) || !(start <= end))
    return std::string();
  const std::string_view indent = first.substr(0, a[0].first);
  if (second != region_end_line(indent, id, end_text, line_end(first))) return std::string();
  std::string out(indent);
  out += "REGION";
  out += first.substr(a[0].second, a[2].second - a[0].second);
  out += ' ';
  out += end_text;
  out += first.substr(a[2].second);
  return out;
}

bool split_region(std::string_view region, std::string& first, std::string& second,
                  std::string& error) {
  std::vector<Span> w;
  word_spans(region, 3, w);
  double start = 0;
  double end = 0;
  if (w.size() < 4 || is_quote(region[w[1].first]) || !decimal(word_of(region, w[2]), start) ||
      !decimal(word_of(region, w[3]), end) || region.substr(w[2].second, w[3].first - w[2].second) != " " ||
      !(start <= end)) {
    error = kUnreadable;
    return false;
  }
  const std::string_view indent = region.substr(0, w[0].first);
  first.assign(indent);
  first += "MARKER";
  first += region.substr(w[0].second, w[2].second - w[0].second);
  first += region.substr(w[3].second);
  second = region_end_line(indent, word_of(region, w[1]), word_of(region, w[3]), line_end(region));
  std::vector<std::string> tokens;
  raw_tokens(first, tokens);
  if (tokens.size() < 5 || !region_flags(tokens[4])) {
    error = kNotRegionFlags;
    return false;
  }
  return true;
}

}  // namespace korrin::mmtext
