// Module revfx (plug-in parameter envelopes).
#include "write/ptx_revfx_paramenv.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "write/ptx_revfx_chainctx.h"
#include "write/ptx_revfx_params.h"
#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_levels.h"

namespace korrin::revfx {

using revrpp::appendf;

namespace {

constexpr const char* kIndent = "      ";

// The offset is what gets subtracted from the lane number: with offset 2, lane 5 goes to index 3.
struct Offset {
  const char* prefix;
  int offset;
};
constexpr Offset kOffsets[] = {
    {"FabF", 2},     {"oDinvee3", 2}, {"VstPXfTT", 1}, {"sftbTTCC", 1}, {"JptrATLv", 1},
    {"WzooVacP", 3}, {"iZtp", 1},     {"ikm_Atx3", 2}, {"NiInNi$D", 2}, {"UHfXDiVa", 2},
};

// Only the last separator counts: "A: B: Gain" becomes "Gain", and a text without ": " is returned
// whole.
std::string after_colon(const std::string& text) {
  const std::size_t at = text.rfind(": ");
  return at == std::string::npos ? text : text.substr(at + 2);
}

// The pair holds the first index seen for the name and how often the name occurs. A repeat leaves
// the index alone and raises the count, which tells `search_names` that the name is ambiguous.
void add_name(std::map<std::string, std::pair<std::int32_t, std::int32_t>>& map, const std::string& name,
              std::int32_t index) {
  auto [it, fresh] = map.try_emplace(name, index, 0);
  ++it->second.second;
}

// The display's names, indexed the first time the display is asked for.
const ParamNameIndex* name_index(const std::string& display, const ParamIndexNames& names) {
  // The cache is keyed by the display alone, so a display's names must not change once it has been
  // indexed.
  auto& cache = chain().param_name_index;
  auto it = cache.find(display);
  if (it == cache.end()) {
    ParamNameIndex index;
    for (const auto& [i, name] : names) {
      add_name(index.by_name, name, i);
      add_name(index.by_cut_name, after_colon(name), i);
    }
    it = cache.emplace(display, std::move(index)).first;
  }
  return &it->second;
}

// The index of the lane's name among the display's names, or nullopt; `cut` compares the
// names after their last ": ".
std::optional<std::int64_t> search_names(const std::string& lane_name, std::int64_t n, const ParamIndexNames& names,
                                         const ParamNameIndex& index, bool cut, bool& ended) {
  const auto name_at = [&](std::int64_t i) -> const std::string* {
    // The lane number is unsigned 32-bit and may exceed the table's key type, so the range is
    // tested before the cast.
    if (i < INT32_MIN || i > INT32_MAX) return nullptr;
    const auto it = names.find(static_cast<std::int32_t>(i));
    return it == names.end() ? nullptr : &it->second;
  };
  const auto equal = [&](const std::string* name) {
    return name != nullptr && (cut ? after_colon(*name) : *name) == lane_name;
  };
  const bool first = equal(name_at(n - 1));
  const bool second = equal(name_at(n - 2));
  // The name fits both likely indexes, so it cannot decide between them. `ended` also stops the
  // caller from trying the cut names.
  if (first && second) {
    ended = true;
    return std::nullopt;
  }
  if (first) return n - 1;
  if (second) return n - 2;
  const auto& map = cut ? index.by_cut_name : index.by_name;
  const auto it = map.find(lane_name);
  // Away from the two likely indexes a name is accepted only if it occurs once in the whole table.
  if (it != map.end() && it->second.second == 1) return it->second.first;
  return std::nullopt;
}

struct LanePoint {
  double seconds;
  double value;
};

// An inactive lane is written with its points but with ACT 0 and the "ASSIGN: " title, and its
// points are not counted.
void write_lane(std::string& out, const PluginInsert& insert, const ptxread::ParamLane& lane,
                const std::vector<LanePoint>& points, bool first_after_start, std::int64_t index, bool active,
                const std::string& display) {
  std::string title = active ? lane.name : "ASSIGN: " + lane.name;
  if (!display.empty()) title += " / " + display;
  const auto i = static_cast<long long>(index);
  appendf(out, "%s<PARMENV %lld:%lld 0 1 0.5 %s\n", kIndent, i, i, revutil::quote_rpp(title).c_str());
  // The id depends only on the lane number and the insert's offset, so equal input gives equal
  // output. Multiplying by an odd constant keeps different lane numbers of one insert apart.
  const std::uint32_t seed =
      (lane.number * 0x9E3779B1u) ^ (static_cast<std::uint32_t>(insert.block_offset) << 4);
  appendf(out,
          "%s  EGUID %s\n%s  ACT %d -1\n%s  VIS 1 1 1\n%s  LANEHEIGHT 0 0\n%s  ARM 0\n%s  DEFSHAPE 0 -1 -1\n",
          kIndent, revutil::guid_text(seed).c_str(), kIndent, active ? 1 : 0, kIndent, kIndent, kIndent, kIndent);
  // Without this point the lane's default would be lost for the stretch before its first point.
  if (first_after_start && std::isfinite(lane.initial))
    appendf(out, "%s  PT 0 %.9f 0\n", kIndent, std::clamp(lane.initial, 0.0, 1.0));
  for (const LanePoint& p : points) appendf(out, "%s  PT %.10f %.9f 0\n", kIndent, p.seconds, p.value);
  appendf(out, "%s>\n", kIndent);
  if (active) chain_counts().param_auto_points += static_cast<std::uint32_t>(points.size());
}

}  // namespace

// Decimal is tried before hexadecimal, and n - 1 before n - 2. "10" on lane 11 is decimal 10 and
// gives 10; on lane 17 decimal fails, but hexadecimal 16 matches n - 1 and gives 16.
std::int64_t index_by_own_number(const std::string& second_name, std::uint32_t number) {
  const std::size_t size = second_name.size();
  // At most six digits, so neither sum can overflow.
  if (size < 1 || size > 6) return -1;
  // A padded number such as "07" is refused; a lone "0" is a valid index.
  if (second_name[0] == '0' && second_name != "0") return -1;
  std::int64_t hex = 0, dec = 0;
  bool decimal = true;
  for (const char ch : second_name) {
    int digit = -1;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    if (digit < 0) return -1;
    if (digit > 9) decimal = false;
    hex = hex * 16 + digit;
    dec = dec * 10 + digit;
  }
  const std::int64_t n = number;
  if (decimal && dec == n - 1) return n - 1;
  if (decimal && dec == n - 2) return n - 2;
  if (hex == n - 1) return n - 1;
  if (hex == n - 2) return n - 2;
  return -1;
}

int index_offset(const std::string& signature) {
  for (const Offset& o : kOffsets)
    if (key_starts_with(signature, o.prefix)) return o.offset;
  return -1;
}

std::size_t write_param_envelopes(std::string& out, const PluginInsert& insert, const PluginRow* row, bool no_state) {
  RevCounts& c = chain_counts();
  RevNotes& notes = chain_notes();
  // Without a display there is no name table to search, and the notes below go under the signature
  // instead.
  const std::string display = row != nullptr && row->display != nullptr ? row->display : "";
  const std::string& plugin = display.empty() ? insert.signature : display;
  const auto& tables = state().params.param_names;
  const auto names = display.empty() ? tables.end() : tables.find(display);
  const revutil::PositionClock clock(revutil::time_base());
  const int offset = index_offset(insert.signature);

  for (const ptxread::ParamLane& lane : insert.param_lanes) {
    if (lane.points.empty()) continue;
    if (lane.name == "Global Bypass" || lane.name == "Master Bypass") {
      ++c.bypass_lanes_dropped;
      continue;
    }
    // The points that can be written: a position or value that is not a number is dropped.
    std::vector<LanePoint> points;
    points.reserve(lane.points.size());
    double first_position = 0;
    for (const auto& [position, value] : lane.points) {
      if (!std::isfinite(position) || !std::isfinite(value)) continue;
      // Kept in the lane's own unit and taken from the first point that survives the filter, not
      // the first in the lane.
      if (points.empty()) first_position = position;
      const double seconds = clock.seconds(position, lane.ticks != 0);
      points.push_back({std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0, std::clamp(value, 0.0, 1.0)});
    }
    if (points.empty()) continue;
    const bool first_after_start = first_position > 0;
    const std::int64_t n = lane.number;

    // The steps run from the surest match to the weakest, and the first that yields an index ends
    // the search.
    std::int64_t index = index_by_own_number(lane.second_name, lane.number);
    bool placed = index >= 0;
    if (placed) ++c.params_by_number;
    if (!placed && names != tables.end() && !lane.name.empty()) {
      const ParamNameIndex* index_of = name_index(display, names->second);
      bool ended = false;
      std::optional<std::int64_t> found = search_names(lane.name, n, names->second, *index_of, false, ended);
      // The cut names are tried only when the full name neither matched nor proved ambiguous.
      if (!found && !ended) found = search_names(after_colon(lane.name), n, names->second, *index_of, true, ended);
      if (found && *found >= 0) {
        index = *found;
        placed = true;
        ++c.params_by_name;
      }
    }
    if (placed) {
      if (no_state) ++notes.default_plugin_lanes[plugin];
      write_lane(out, insert, lane, points, first_after_start, index, true, display);
      continue;
    }
    // Noted as soon as number and name have both failed, even if the maker's offset then places
    // the lane.
    if (!display.empty()) notes.want_params.insert(display);
    if (offset >= 0) {
      if (no_state) ++notes.default_plugin_lanes[plugin];
      // A lane number below the offset has no index, so nothing is written: lane 1 with offset 2
      // would be -1.
      if (n - offset >= 0) write_lane(out, insert, lane, points, first_after_start, n - offset, true, display);
      continue;
    }
    // A guessed lane is not written for a plug-in at its defaults; it is only counted as dropped.
    if (no_state) {
      ++notes.default_plugin_lanes_dropped[plugin];
      continue;
    }
    ++notes.assign_lanes[plugin];
    // The guess is n - 1, written switched off so that it does not move a parameter by itself;
    // lane 0 has no such index.
    if (n - 1 >= 0) write_lane(out, insert, lane, points, first_after_start, n - 1, false, display);
  }
  // This counts the skipped and dropped lanes too, not just the envelopes written.
  return insert.param_lanes.size();
}

}  // namespace korrin::revfx
