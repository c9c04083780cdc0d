// Module groupfacts: one walk over the project's lines for what each track holds, then each
// track's own lines for its links, fader, solo and mute, and the project's lines for the master.
#include "mix/ptx_groupfacts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rpp.h"
#include "project/ptx_rpptracks.h"
#include "runtime/ptx_compat.h"

namespace korrin::mmgroups {

namespace {

using LineMap = std::map<std::string, std::vector<std::string>>;

constexpr const char* kActNaN = "ACT is not a number: ";
constexpr const char* kIsBusNaN = "ISBUS is not a number";
constexpr const char* kFlagsNaN = "GROUP_FLAGS is not a number: ";
constexpr const char* kVolumeNaN = "VOLPAN volume is not a number: ";
constexpr const char* kMuteNaN = "MUTESOLO is not a number: ";
constexpr const char* kMasterNaN = "MASTER_GROUP_FLAGS is not a number: ";

// The plug-in blocks of an FX chain.
constexpr std::string_view kPluginTags[] = {"<VST", "<JS",  "<AU",          "<CLAP",
                                            "<DX",  "<LV2", "<VIDEO_EFFECT"};

// What the walk finds inside one track.
struct TrackContent {
  std::uint64_t items = 0;
  std::uint64_t plugins = 0;
  std::uint64_t other_envelopes = 0;
  bool volume_envelope = false;  // an active VOLENV2 with points
  bool pan_or_mute = false;      // an active pan, dual pan or mute envelope with points
};

// The value truncated toward zero, held to the 64-bit range.
std::int64_t truncated(double v) {
  const double t = std::trunc(v);
  if (t >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (t <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(t);
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// PANMODE 5: a first value that reads as a finite number whose truncation is 5.
bool stereo_pan_mode(const LineMap& lines) {
  const auto it = lines.find("PANMODE");
  if (it == lines.end() || it->second.empty()) return false;
  double v = 0;
  return compat::parse_finite_float(it->second[0], v) && std::trunc(v) == 5;
}

// One depth-2 envelope block with points, at its closing line.
void classify(const std::string& name, double activity, bool pan_mode_5, TrackContent& track) {
  const bool active = std::trunc(activity) != 0;
  if (active && name == "VOLENV2") {
    track.volume_envelope = true;
  } else if (active && (name == "PANENV2" || name == "DUALPANENVL" || name == "DUALPANENV" ||
                        name == "MUTEENV")) {
    track.pan_or_mute = true;
  } else if (active && pan_mode_5 && name == "WIDTHENV2") {
    // REAPER's stereo pan width: part of the pan, which a VCA master carries nothing of.
  } else if (ends_with(name, "ENV") || ends_with(name, "ENV2") || ends_with(name, "ENV3")) {
    ++track.other_envelopes;
  }
}

struct Walk {
  std::vector<TrackContent> tracks;
  LineMap project_lines;  // depth-1 lines by first token, the first of each
  std::vector<std::string> unread;  // per track: its first envelope activity not read
};

void walk_lines(const std::vector<std::string>& lines, const std::vector<std::string>& names,
                const std::vector<LineMap>& maps, Walk& out) {
  const std::size_t n = std::min(names.size(), maps.size());
  out.tracks.assign(names.size(), TrackContent{});
  out.unread.assign(names.size(), std::string());
  std::int64_t depth = 0;
  std::int64_t track = -1;
  std::string block;  // the current depth-2 block's name
  double activity = 1.0;
  bool point = false;
  bool act = false;
  TokenLine tokens;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& first = tokens.front();
    const bool counted = track >= 0 && static_cast<std::size_t>(track) < n;
    if (!first.empty() && first[0] == '<') {
      if (depth == 1 && first == "<TRACK") ++track;
      const bool in_track = track >= 0 && static_cast<std::size_t>(track) < n;
      if (depth == 2) {
        block = first.substr(1);
        activity = 1.0;
        point = false;
        act = false;
        if (in_track && block == "ITEM") ++out.tracks[static_cast<std::size_t>(track)].items;
      } else if (depth == 3 && in_track && block == "FXCHAIN" &&
                 std::find(std::begin(kPluginTags), std::end(kPluginTags), first) !=
                     std::end(kPluginTags)) {
        ++out.tracks[static_cast<std::size_t>(track)].plugins;
      }
      ++depth;
      continue;
    }
    if (first == ">") {
      --depth;
      if (depth == 2 && point && counted) {
        const auto index = static_cast<std::size_t>(track);
        classify(block, activity, stereo_pan_mode(maps[index]), out.tracks[index]);
      }
      if (depth == 2) point = false;
      continue;
    }
    if (depth == 1) {
      out.project_lines.emplace(first, std::vector<std::string>(tokens.begin() + 1, tokens.end()));
    } else if (depth == 3 && counted) {
      if (first == "PT") {
        point = true;
      } else if (first == "ACT" && !act) {
        act = true;
        // An activity that is not a number leaves the envelope active, as without ACT.
        if (tokens.size() >= 2 && !compat::parse_finite_float(tokens[1], activity)) {
          activity = 1.0;
          std::string& unread = out.unread[static_cast<std::size_t>(track)];
          if (unread.empty()) unread = kActNaN + compat::repr_os_str(tokens[1]);
        }
      }
    }
  }
}

// The folder tracks that hold at least one track, by index. A track whose ISBUS is not a number
// opens and closes no folder, named in its unread text.
void folders_holding(const std::vector<LineMap>& maps, std::size_t n, std::set<std::size_t>& out,
                     std::vector<std::string>& unread) {
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < n; ++i) {
    if (!open.empty()) out.insert(open.back());
    const auto it = maps[i].find("ISBUS");
    if (it == maps[i].end() || it->second.empty()) continue;
    double first = 0;
    double second = 0;
    if (!compat::parse_finite_float(it->second[0], first) ||
        (it->second.size() >= 2 && !compat::parse_finite_float(it->second[1], second))) {
      if (unread[i].empty()) unread[i] = kIsBusNaN;
      continue;
    }
    const std::int64_t kind = truncated(first);
    if (kind == 1 && second > 0) {
      open.push_back(i);
    } else if (kind == 2 && second < 0) {
      const std::int64_t pops = truncated(-second);
      const std::size_t count = pops >= static_cast<std::int64_t>(open.size())
                                    ? open.size()
                                    : static_cast<std::size_t>(pops);
      open.resize(open.size() - count);
    }
  }
}

const std::vector<std::string>* values_of(const LineMap& lines, const char* key) {
  const auto it = lines.find(key);
  return it == lines.end() ? nullptr : &it->second;
}

// The records of step three. A value that is not a number keeps its default and is named in
// the record's unread text (the first such value of the track; the walk's comes first).
void read_records(const std::vector<std::string>& names, const std::vector<LineMap>& maps,
                  const Walk& walk, std::vector<std::string>& unread, GroupFacts& out) {
  const std::size_t n = std::min(names.size(), maps.size());
  for (std::size_t i = 0; i < n; ++i) {
    const LineMap& lines = maps[i];
    TrackGroupFacts record;
    record.name = names[i];
    record.label = "track " + compat::str_u64(i + 1) + " " + compat::repr_os_str(names[i]);
    const auto unread_value = [&](std::string why) {
      if (unread[i].empty()) unread[i] = std::move(why);
    };
    const std::vector<std::string>* low = values_of(lines, "GROUP_FLAGS");
    const std::vector<std::string>* high = values_of(lines, "GROUP_FLAGS_HIGH");
    if (low != nullptr || high != nullptr) {
      record.has_group_flags = true;
      std::string bad;
      if (!parse_number_tokens(low, high, record.group_bits, bad)) {
        record.group_bits.clear();
        unread_value(kFlagsNaN + compat::repr_os_str(bad));
      }
    }
    const std::vector<std::string>* volpan = values_of(lines, "VOLPAN");
    if (volpan != nullptr && !volpan->empty() &&
        !compat::parse_finite_float((*volpan)[0], record.volume)) {
      record.volume = 1.0;
      unread_value(kVolumeNaN + compat::repr_os_str((*volpan)[0]));
    }
    const std::vector<std::string>* mutesolo = values_of(lines, "MUTESOLO");
    const std::string mute =
        mutesolo == nullptr || mutesolo->empty() ? std::string("0") : (*mutesolo)[0];
    record.soloed = mutesolo != nullptr && mutesolo->size() >= 2 && (*mutesolo)[1] != "0";
    double muted = 0;
    if (!compat::parse_finite_float(mute, muted)) {
      muted = 0;
      unread_value(kMuteNaN + compat::repr_os_str(mute));
    }
    record.muted = std::trunc(muted) != 0;
    record.volume_envelope_active = walk.tracks[i].volume_envelope;
    record.unread = unread[i];
    out.tracks.push_back(std::move(record));
  }
}

compat::OneEntryCache<GroupFacts>& cache() {
  static auto* entry = new compat::OneEntryCache<GroupFacts>();
  return *entry;
}

}  // namespace

bool parse_number_tokens(const std::vector<std::string>* low, const std::vector<std::string>* high,
                         std::vector<std::uint64_t>& out, std::string& bad) {
  std::vector<std::int64_t> lows;
  std::vector<std::int64_t> highs;
  const auto read = [&bad](const std::vector<std::string>* texts, std::vector<std::int64_t>& into) {
    if (texts == nullptr) return true;
    for (const std::string& text : *texts) {
      double v = 0;
      if (!compat::parse_finite_float(text, v)) {
        bad = text;
        return false;
      }
      into.push_back(truncated(v));
    }
    return true;
  };
  if (!read(low, lows) || !read(high, highs)) return false;
  const std::size_t size = std::max(lows.size(), highs.size());
  out.assign(size, 0);
  for (std::size_t k = 0; k < size; ++k) {
    // A low value stands for groups 1 to 32 alone: a negative one (REAPER writes group 32 as
    // -2147483648) must not spill its sign into the high groups.
    const std::uint64_t l = k < lows.size() ? static_cast<std::uint64_t>(lows[k]) & 0xffffffffu : 0;
    const std::uint64_t h = k < highs.size() ? static_cast<std::uint64_t>(highs[k]) << 32 : 0;
    out[k] = l | h;
  }
  return true;
}

bool track_group_facts(std::string_view model, GroupFacts& out, std::string& error) {
  out.tracks.clear();
  out.master_group_bits.clear();
  out.master_unread.clear();
  out.error.clear();
  std::string rpp;
  if (!mm2rpp(model, rpp, error, nullptr)) return false;
  const auto held_lines = shared_lines(rpp);
  const std::vector<std::string>& lines = *held_lines;
  const std::vector<std::string> names = track_names(lines);
  const std::vector<LineMap> maps = track_line_maps(lines);
  const std::size_t n = std::min(names.size(), maps.size());

  Walk walk;
  walk_lines(lines, names, maps, walk);
  std::vector<std::string> unread = std::move(walk.unread);  // one per track name
  std::set<std::size_t> holding;
  folders_holding(maps, n, holding, unread);
  read_records(names, maps, walk, unread, out);
  for (std::size_t i = 0; i < out.tracks.size(); ++i) {
    TrackGroupFacts& record = out.tracks[i];
    const TrackContent& content = walk.tracks[i];
    record.vca_lead_holds_nothing =
        record.group_bits.size() > kVcaLead && record.group_bits[kVcaLead] != 0 &&
        content.items == 0 && content.plugins == 0 && maps[i].count("AUXRECV") == 0 &&
        content.other_envelopes == 0 && holding.count(i) == 0 && !content.pan_or_mute;
  }
  const std::vector<std::string>* low = values_of(walk.project_lines, "MASTER_GROUP_FLAGS");
  const std::vector<std::string>* high = values_of(walk.project_lines, "MASTER_GROUP_FLAGS_HIGH");
  if (low != nullptr || high != nullptr) {
    std::string bad;
    if (!parse_number_tokens(low, high, out.master_group_bits, bad)) {
      out.master_group_bits.clear();
      out.master_unread = kMasterNaN + compat::repr_os_str(bad);
    }
  }
  return true;
}

bool track_group_facts_cached(std::string_view model, GroupFacts& out, std::string& error) {
  return cache().read(model, out, error, [&](GroupFacts& facts, std::string& why) {
    return track_group_facts(model, facts, why);
  });
}

}  // namespace korrin::mmgroups
