// Module rpptracks: track names, plain tracks, tracks with FX chains and per-track line maps.
//
// Every query walks the lines once with the same depth rule: an opening line ("<...") is
// handled at the current depth and raises it, a ">" line lowers it, and a track begins at a
// "<TRACK" opening line handled at depth 1. The walk keeps no recursion and no per-line state
// beyond the depth, so any project text gives an answer in time linear in its size.
#include "project/ptx_rpptracks.h"

#include <cmath>

#include "runtime/ptx_compat.h"
#include "project/ptx_rpp.h"

namespace korrin {

namespace {
constexpr const char* kDefaultName = "Track %lu";
constexpr const char* const kPluginTags[] = {"<VST", "<JS",  "<AU",           "<CLAP",
                                             "<DX",  "<LV2", "<VIDEO_EFFECT", nullptr};
// The chain plug-ins that count for track_fx_chains: the same without "<VIDEO_EFFECT".
constexpr const char* const kChainPluginTags[] = {"<VST", "<JS",  "<AU", "<CLAP",
                                                  "<DX",  "<LV2", nullptr};

enum class LineKind { Open, Close, Plain };

// Calls f(tokens, depth, kind) for every line that has tokens, with the depth it is handled at.
template <typename F>
void walk(const std::vector<std::string>& lines, F f) {
  TokenLine tokens;
  std::int64_t depth = 0;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& first = tokens.front();
    if (!first.empty() && first[0] == '<') {
      f(tokens, depth, LineKind::Open);
      ++depth;
    } else if (first == ">") {
      --depth;
      f(tokens, depth, LineKind::Close);
    } else {
      f(tokens, depth, LineKind::Plain);
    }
  }
}

bool opens_track(const TokenLine& tokens, std::int64_t depth, LineKind kind) {
  return kind == LineKind::Open && depth == 1 && tokens.front() == "<TRACK";
}

// Names are made unique with ".2", ".3", ...; hints remember, per base name, the first suffix
// not yet known to be taken, so many tracks of one name cost linear time. Every suffix below a
// hint was found in the set, and the set only grows, so the hint never skips a free name.
class UniqueNames {
 public:
  std::string take(const std::string& base) {
    std::string name = base;
    if (given_.count(name)) {
      std::uint64_t& k = hints_.try_emplace(base, 2).first->second;
      while (given_.count(name = base + "." + compat::str_u64(k))) ++k;
      ++k;
    }
    given_.insert(name);
    return name;
  }

 private:
  std::set<std::string> given_;
  std::map<std::string, std::uint64_t> hints_;
};
}  // namespace

std::map<std::uint64_t, std::string>& track_name_overrides() {
  static std::map<std::uint64_t, std::string> overrides;
  return overrides;
}

std::vector<std::string> track_names(const std::vector<std::string>& lines) {
  std::vector<std::string> raw;
  std::vector<bool> seen;
  walk(lines, [&](const TokenLine& tokens, std::int64_t depth, LineKind kind) {
    if (opens_track(tokens, depth, kind)) {
      raw.emplace_back();
      seen.push_back(false);
    } else if (kind == LineKind::Plain && depth == 2 && tokens.front() == "NAME" &&
               !raw.empty() && !seen.back()) {
      raw.back() = tokens.size() > 1 ? tokens[1] : std::string();
      seen.back() = true;
    }
  });
  const std::map<std::uint64_t, std::string>& overrides = track_name_overrides();
  UniqueNames unique;
  std::vector<std::string> names;
  names.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::string fallback = compat::format(kDefaultName, static_cast<std::uint64_t>(i + 1));
    std::uint64_t dropped = 0;
    std::string name = compat::drop_unwritable(raw[i].empty() ? fallback : raw[i], dropped);
    if (name.empty()) name = fallback;
    if (name[0] == '-') name[0] = '_';
    for (char& c : name)
      if (c == '=') c = '_';
    name = unique.take(name);
    auto over = overrides.find(i);
    if (over != overrides.end()) name = unique.take(over->second);
    names.push_back(std::move(name));
  }
  return names;
}

std::set<std::string> plain_tracks(const std::vector<std::string>& lines) {
  const std::vector<std::string> names = track_names(lines);
  std::vector<bool> marked(names.size(), false);
  std::vector<std::string> open;
  std::int64_t latest = -1;
  std::int64_t count = 0;
  walk(lines, [&](const TokenLine& tokens, std::int64_t depth, LineKind kind) {
    const std::string& first = tokens.front();
    if (kind == LineKind::Close) {
      if (!open.empty()) open.pop_back();
      return;
    }
    if (opens_track(tokens, depth, kind)) latest = count++;
    const bool has_track = latest >= 0 && static_cast<std::size_t>(latest) < marked.size();
    if (kind == LineKind::Open) {
      if (has_track && depth >= 2) {
        const bool in_chain = !open.empty() && open.back() == "<FXCHAIN";
        if ((in_chain && compat::in_list(kPluginTags, first)) ||
            (first == "<SOURCE" && tokens.size() > 1 && tokens[1] == "MIDI"))
          marked[static_cast<std::size_t>(latest)] = true;
      }
      open.push_back(first);
      return;
    }
    if (!has_track || depth != 2) return;
    double v = 0;
    if (first == "AUXRECV" ||
        (first == "ISBUS" && tokens.size() > 1 && compat::parse_finite_float(tokens[1], v) &&
         std::trunc(v) == 1.0))
      marked[static_cast<std::size_t>(latest)] = true;
  });
  std::set<std::string> result;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (!marked[i]) result.insert(names[i]);
  return result;
}

std::set<std::string> track_fx_chains(const std::vector<std::string>& lines) {
  const std::vector<std::string> names = track_names(lines);
  std::set<std::string> result;
  std::vector<std::string> open;
  std::int64_t latest = -1;
  std::int64_t count = 0;
  walk(lines, [&](const TokenLine& tokens, std::int64_t depth, LineKind kind) {
    if (kind == LineKind::Close) {
      if (!open.empty()) open.pop_back();
      return;
    }
    if (kind != LineKind::Open) return;
    if (opens_track(tokens, depth, kind)) latest = count++;
    const std::string& first = tokens.front();
    if (depth == 3 && latest >= 0 && static_cast<std::size_t>(latest) < names.size() &&
        !open.empty() && open.back() == "<FXCHAIN" && compat::in_list(kChainPluginTags, first))
      result.insert(names[static_cast<std::size_t>(latest)]);
    open.push_back(first);
  });
  return result;
}

std::vector<std::map<std::string, std::vector<std::string>>> track_line_maps(
    const std::vector<std::string>& lines) {
  std::vector<std::map<std::string, std::vector<std::string>>> maps;
  walk(lines, [&](const TokenLine& tokens, std::int64_t depth, LineKind kind) {
    if (opens_track(tokens, depth, kind)) {
      maps.emplace_back();
    } else if (kind == LineKind::Plain && depth == 2 && !maps.empty()) {
      maps.back().try_emplace(tokens.front(), tokens.begin() + 1, tokens.end());
    }
  });
  return maps;
}

}  // namespace korrin
