// Fuzz target of the markers plan: the whole input as a model text, and its lines' tokens as
// MARKER lines. Besides crashes and hangs it checks what every plan must hold: one request per
// location; nothing planned beside a refusal; every location named with 1 to 255 bytes, at a
// sample from 0, ending after its start when it is a region, with a colour of 1 to 16.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "project/ptx_mmtext.h"
#include "project/ptx_rpp.h"
#include "tempo/ptx_mmmarkers.h"

using namespace korrin;

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}

void check(const MarkersPlan& plan) {
  require(plan.locations.size() == plan.requests.size());
  if (!plan.refusal.empty()) require(plan.locations.empty());
  for (const PlannedLocation& p : plan.locations) {
    require(!p.name.empty() && p.name.size() <= 255);
    require(!p.start.sign && !(p.end < p.start));
    std::uint64_t c = 0;
    if (p.has_colour) require(p.colour.to_u64(c) && c >= 1 && c <= 16);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  MarkersPlan plan;
  std::string error;
  if (mmmarkers::plan(text, 44100, plan, error)) check(plan);

  std::vector<std::string> lines;
  split_lines(text, lines);
  std::vector<std::vector<std::string>> marker_lines;
  TokenLine tokens;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    marker_lines.push_back(tokens);
  }
  MarkersPlan direct;
  read_markers(marker_lines, 48000, direct);
  check(direct);
  return 0;
}
