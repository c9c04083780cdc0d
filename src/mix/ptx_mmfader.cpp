// Module mmfader: the depth-1 pan-law lines of the project and each track's own VOLPAN,
// PANMODE and WIDTH lines (the first line of a keyword counts).
#include "mix/ptx_mmfader.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rpp.h"
#include "project/ptx_rpptracks.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mmfader {

namespace {

constexpr const char* kStage = "mmfader:read_tracks";
constexpr const char* kPanLawNaN = "PANLAW is not a number";
constexpr const char* kFlagsNaN = "PANLAWFLAGS is not a number";
constexpr const char* kVolpanNaN = ": VOLPAN is not a number";
constexpr const char* kKnobsNaN = ": VOLPAN knobs are not numbers";
constexpr const char* kPanModeNaN = ": PANMODE is not a number";
constexpr const char* kWidthNaN = ": WIDTH is not a number";
constexpr const char* kLabel = "track %lu ";

bool finite(std::string_view text, double& out) {
  return compat::parse_float(text, out) && std::isfinite(out);
}

// A truncated value held to the 32-bit range (REAPER writes small flags and modes).
std::int32_t truncated(double v) {
  return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

compat::OneEntryCache<FaderFacts>& cache() {
  static auto* entry = new compat::OneEntryCache<FaderFacts>();
  return *entry;
}

}  // namespace

bool read_tracks(std::string_view model, FaderFacts& out, std::string& error) {
  sysutil::TimedStage stage(kStage);
  std::string rpp;
  if (!mm2rpp(model, rpp, error, nullptr)) return false;
  std::vector<std::string> lines;
  split_lines(rpp, lines);

  FaderFacts facts;
  bool have_law = false, have_flags = false;
  std::int64_t depth = 0;
  TokenLine tokens;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& first = tokens.front();
    if (!first.empty() && first[0] == '<') {
      ++depth;
      continue;
    }
    if (first == ">" && tokens.size() == 1) {
      --depth;
      continue;
    }
    if (depth != 1 || tokens.size() < 2) continue;
    double v = 0;
    if (first == "PANLAW" && !have_law) {
      if (!compat::parse_finite_float(tokens[1], v)) {
        error = kPanLawNaN;
        return false;
      }
      facts.pan_law = v;
      have_law = true;
    } else if (first == "PANLAWFLAGS" && !have_flags) {
      if (!compat::parse_finite_float(tokens[1], v)) {
        error = kFlagsNaN;
        return false;
      }
      facts.pan_law_flags = truncated(v);
      have_flags = true;
    }
  }

  const std::vector<std::string> names = track_names(lines);
  const auto maps = track_line_maps(lines);
  const std::size_t n = std::min(names.size(), maps.size());
  for (std::size_t i = 0; i < n; ++i) {
    TrackFader t;
    t.name = names[i];
    t.label = compat::format(kLabel, i + 1) + compat::repr_os_str(t.name);
    const auto& map = maps[i];
    std::vector<std::string> volpan = {"1", "0"};
    auto it = map.find("VOLPAN");
    if (it != map.end() && !it->second.empty()) volpan = it->second;
    if (!finite(volpan[0], t.volume) || (volpan.size() >= 2 && !finite(volpan[1], t.pan))) {
      error = t.label + kVolpanNaN;
      return false;
    }
    if (volpan.size() >= 5 && (!finite(volpan[3], t.left_knob) || !finite(volpan[4], t.right_knob))) {
      error = t.label + kKnobsNaN;
      return false;
    }
    double v = 0;
    it = map.find("PANMODE");
    if (it != map.end() && !it->second.empty()) {
      if (!finite(it->second[0], v)) {
        error = t.label + kPanModeNaN;
        return false;
      }
      t.has_pan_mode = true;
      t.pan_mode = truncated(v);
    }
    it = map.find("WIDTH");
    if (it != map.end() && !it->second.empty() && !finite(it->second[0], t.width)) {
      error = t.label + kWidthNaN;
      return false;
    }
    facts.tracks.push_back(std::move(t));
  }
  out = std::move(facts);
  return true;
}

bool read_tracks_cached(std::string_view model, FaderFacts& out, std::string& error) {
  return cache().read(model, out, error, [&](FaderFacts& facts, std::string& why) {
    return read_tracks(model, facts, why);
  });
}

}  // namespace korrin::mmfader
