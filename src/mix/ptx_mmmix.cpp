// Module mmmix: the first MUTESOLO line inside each depth-1 <TRACK of the project text.
#include "mix/ptx_mmmix.h"

#include <cmath>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rpp.h"
#include "project/ptx_rpptracks.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mmmix {

namespace {

constexpr const char* kStage = "mmmix:track_mutes";
constexpr const char* kMuteNaN = "track %s: MUTESOLO is not a number: %s";

compat::OneEntryCache<std::vector<TrackMute>>& cache() {
  static auto* entry = new compat::OneEntryCache<std::vector<TrackMute>>();
  return *entry;
}

}  // namespace

bool track_mutes(std::string_view model, std::vector<TrackMute>& out, std::string& error) {
  sysutil::TimedStage stage(kStage);
  std::string rpp;
  if (!mm2rpp(model, rpp, error, nullptr)) return false;
  std::vector<std::string> lines;
  split_lines(rpp, lines);
  const std::vector<std::string> names = track_names(lines);
  std::vector<bool> seen(names.size(), false);
  std::vector<bool> muted(names.size(), false);

  std::int64_t depth = 0;
  std::int64_t track = -1;
  TokenLine tokens;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& first = tokens.front();
    if (!first.empty() && first[0] == '<') {
      if (depth == 1 && first == "<TRACK") ++track;
      ++depth;
      continue;
    }
    if (first == ">" && tokens.size() == 1) {
      --depth;
      continue;
    }
    if (depth != 2 || first != "MUTESOLO" || track < 0) continue;
    const auto index = static_cast<std::size_t>(track);
    if (index >= names.size() || seen[index]) continue;
    seen[index] = true;
    if (tokens.size() < 2) continue;
    double v = 0;
    if (!compat::parse_finite_float(tokens[1], v)) {
      error = compat::format(kMuteNaN, compat::repr_os_str(names[index]),
                             compat::repr_os_str(tokens[1]));
      return false;
    }
    muted[index] = std::trunc(v) != 0;
  }
  std::vector<TrackMute> mutes;
  mutes.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) mutes.push_back({names[i], muted[i]});
  out = std::move(mutes);
  return true;
}

bool track_mutes_cached(std::string_view model, std::vector<TrackMute>& out, std::string& error) {
  return cache().read(model, out, error, [&](std::vector<TrackMute>& mutes, std::string& why) {
    return track_mutes(model, mutes, why);
  });
}

}  // namespace korrin::mmmix
