/*
 * Decodes I/O paths and bus names by testing byte offsets one by one for block headers or
 * length-prefixed names, so a block nested in another is found too. Paths are joined with the
 * mixer strips by their 64-bit id, not by name. The two functions that take strips accept a path
 * list already decoded, and otherwise scan the bytes for it themselves. No state is kept between
 * calls; results go into the caller's containers. Marker and name offsets are gathered in
 * ascending order, which the binary searches rely on.
 */
#include "decode/ptx_ptxread_paths.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_ptxread_tracks.h"

namespace korrin::ptxread {

namespace {

// The run table in read_path_names is capped one above this, and that cap must fit a uint8_t.
constexpr uint32_t kMaxPathName = 80;
constexpr uint32_t kMaxChannels = 16;

// Offsets of every 0x2A 0x00 0x00 0x00, the marker before a stored path id.
std::vector<uint64_t> id_markers(const uint8_t* b, uint64_t n) {
  std::vector<uint64_t> out;
  for (uint64_t k = 0; k + 4 <= n; ++k)
    if (b[k] == 0x2A && b[k + 1] == 0 && b[k + 2] == 0 && b[k + 3] == 0) out.push_back(k);
  return out;
}

// A duplicate's key: id, kind, channels and name.
std::string path_key(const IoPath& p) {
  // The offset is left out, so the same path stored at two places counts once.
  std::string key(reinterpret_cast<const char*>(&p.id), sizeof p.id);
  key += static_cast<char>(p.kind);
  for (uint32_t c : p.channels) key.append(reinterpret_cast<const char*>(&c), sizeof c);
  return key + p.name;
}

// Lengths of the runs of allowed bytes from each offset, capped at `cap`.
template <typename Allowed>
std::vector<uint8_t> runs(const uint8_t* b, uint64_t n, uint8_t cap, Allowed allowed) {
  // The extra zero at the end lets the last byte read out[k + 1]. Filled backwards, "ab." with
  // only letters allowed gives 2, 1, 0, 0.
  std::vector<uint8_t> out(n + 1, 0);
  for (uint64_t k = n; k-- > 0;)
    out[k] = allowed(b[k]) ? static_cast<uint8_t>(std::min<int>(out[k + 1] + 1, cap)) : 0;
  return out;
}

}  // namespace

std::string path_kind_name(uint8_t kind) {
  switch (kind) {
    case kPathHwIn: return "hw_in";
    case kPathHwOut: return "hw_out";
    case kPathBus: return "bus";
    case kPathInsert: return "insert";
    case kPathPluginOut: return "plugin_out";
    // The uint8_t widens to int, so kind 4 gives the text "4" and not a control character.
    default: return std::to_string(kind);
  }
}

void read_io_paths(const uint8_t* b, uint64_t n, std::vector<IoPath>& paths) {
  // Keeps n - 17 below from wrapping round.
  if (n <= 16) return;
  std::unordered_set<std::string> seen;
  for (const IoPath& p : paths) seen.insert(path_key(p));
  const std::vector<uint64_t> markers = id_markers(b, n);
  for (uint64_t p = 0; p <= n - 17; ++p) {
    if (!full_header(b, n, p, n, 0x1021)) continue;
    const uint64_t end = end_of(b, n, p);
    IoPath path;
    if (!read_name(b, n, p + 11, n, kMaxPathName, path.name)) continue;
    // The name's u32 length stands at p + 11 and its text at p + 15. A 5-byte name puts the count
    // at p + 20 and the channels at p + 24; with two channels the marker search starts at p + 28.
    const uint64_t count_at = p + 15 + path.name.size();
    const uint32_t count = u32_at(b, n, count_at);
    if (!fits(n, count_at, 4) || count > kMaxChannels || !fits(n, count_at + 4, 2ull * count)) continue;
    for (uint32_t k = 0; k < count; ++k) path.channels.push_back(u16_at(b, n, count_at + 4 + 2 * k));
    const uint64_t from = count_at + 4 + 2ull * count;
    auto marker = std::lower_bound(markers.begin(), markers.end(), from);
    // The marker and the eight id bytes after it must end before the block does; otherwise a path
    // without an id would take one from a later block.
    if (marker == markers.end() || !(*marker + 12 < end)) continue;
    // The low half is stored first: halves 5 then 1 give 0x100000005, the same form path_id builds
    // from a strip's halves.
    path.id = static_cast<uint64_t>(u32_at(b, n, *marker + 8)) << 32 | u32_at(b, n, *marker + 4);
    path.kind = b[p + 9];
    path.offset = p;
    // The first copy wins and keeps its offset; paths the caller passed in count as seen.
    if (!seen.insert(path_key(path)).second) continue;
    paths.push_back(std::move(path));
  }
}

void map_bus_paths(const uint8_t* b, uint64_t n, const std::vector<StripRouting>& strips,
                   const std::vector<std::string>& display_names, BusPathNames& out,
                   const std::vector<IoPath>* given) {
  std::vector<IoPath> own;
  if (!given) read_io_paths(b, n, own);
  const std::vector<IoPath>& paths = given ? *given : own;
  // A name shared by several bus paths is ambiguous, so it gets no bus_channels entry.
  std::unordered_map<std::string, int> uses;
  std::unordered_map<uint64_t, size_t> bus_by_id;  // the first bus path of each id
  for (size_t k = 0; k < paths.size(); ++k) {
    if (paths[k].kind != kPathBus) continue;
    ++uses[paths[k].name];
    bus_by_id.emplace(paths[k].id, k);
  }
  for (const IoPath& p : paths)
    if (p.kind == kPathBus && uses[p.name] == 1) out.bus_channels[p.name] = p.channels;
  // A bus reaches the strip that takes it as its input (an aux), not the strip it plays from.
  for (size_t i = 0; i < strips.size(); ++i) {
    const StripRouting& s = strips[i];
    if (s.input_kind != kPathBus || s.input_name.empty()) continue;
    auto bus = bus_by_id.find(path_id(s.input_id));
    if (bus == bus_by_id.end()) continue;
    // display_names may be shorter than strips or hold empty names; the strip's own name then
    // stands in.
    const std::string& display =
        i < display_names.size() && !display_names[i].empty() ? display_names[i] : s.name;
    // When several strips take the same bus, the last in list order wins, here and for the
    // channels.
    out.output_names[s.input_name] = display;
    for (uint32_t c : paths[bus->second].channels) out.channel_names[c] = display;
  }
}

namespace {

// For points of the bytes, the first strip record (in list order) whose range [start, end)
// holds the point and whose start is not the one excluded: one sweep over the points in order,
// with the strips open at each point in a set by list position.
struct StripQuery {
  // Queries are built by position in read_io_paths_kind6, so the order of these fields matters.
  uint64_t point = 0;
  uint64_t excluded = 0;
  // A flag of its own, since 0 is also a possible strip start.
  bool exclude = false;
  long answer = -1;
};

void first_strips_holding(const std::vector<StripRouting>& strips, std::vector<StripQuery>& queries) {
  // Only indexes are sorted: the caller refers to queries by their position, which must not
  // change.
  std::vector<size_t> order(queries.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t c) { return queries[a].point < queries[c].point; });
  std::vector<size_t> by_start(strips.size()), by_end(strips.size());
  for (size_t k = 0; k < strips.size(); ++k) by_start[k] = by_end[k] = k;
  std::sort(by_start.begin(), by_start.end(),
            [&](size_t a, size_t c) { return strips[a].strip_start < strips[c].strip_start; });
  std::sort(by_end.begin(), by_end.end(),
            [&](size_t a, size_t c) { return strips[a].strip_end < strips[c].strip_end; });
  std::set<size_t> open;
  size_t s = 0, e = 0;
  for (size_t q : order) {
    StripQuery& query = queries[q];
    // A strip whose end comes before its start is left out, because its end would be passed before
    // it was opened and it would then stay open for good.
    for (; s < by_start.size() && strips[by_start[s]].strip_start <= query.point; ++s)
      if (strips[by_start[s]].strip_start < strips[by_start[s]].strip_end) open.insert(by_start[s]);
    // Closing comes after opening, so a strip lying wholly between two points is opened and
    // dropped in one step. A strip [100, 200) holds 100 and 199 but not 200.
    for (; e < by_end.size() && strips[by_end[e]].strip_end <= query.point; ++e) open.erase(by_end[e]);
    // The set runs in list order, so the lowest position wins, not the innermost strip. With
    // strips 0 [0, 500) and 1 [100, 200), point 150 gives 0, or 1 when start 0 is excluded.
    for (size_t k : open)
      if (!query.exclude || strips[k].strip_start != query.excluded) {
        query.answer = static_cast<long>(k);
        break;
      }
  }
}

}  // namespace

void read_io_paths_kind6(const uint8_t* b, uint64_t n, const std::vector<StripRouting>& strips,
                         std::vector<PluginOutputRoute>& routes, const std::vector<IoPath>* given) {
  std::vector<IoPath> own;
  if (!given) read_io_paths(b, n, own);
  const std::vector<IoPath>& paths = given ? *given : own;
  std::unordered_map<uint64_t, size_t> owner_of;  // path id -> first strip whose output it is
  for (size_t k = 0; k < strips.size(); ++k)
    if (strips[k].output_matched) owner_of.emplace(path_id(strips[k].output_id), k);

  // The routes in path order; the places a path id is referred to are the same for every route
  // of that id, and so is the strip excluded (the id's owner), so each id is placed once.
  struct Referred {
    bool has_owner = false;
    uint64_t owner_start = 0;
    std::vector<size_t> queries;  // in byte order
  };
  std::vector<std::pair<PluginOutputRoute, uint64_t>> pending;  // route, path id
  std::unordered_map<uint64_t, Referred> referred;
  for (const IoPath& p : paths) {
    if (p.kind != kPathPluginOut || p.channels.empty() || p.channels.front() == 0) continue;
    PluginOutputRoute route;
    route.path_name = p.name;
    // First channel 1 or 2 gives pair 1 and pair_next 3; first channel 3 gives 2 and 5.
    route.pair = static_cast<int32_t>((p.channels.front() + 1) / 2);
    route.pair_next = 2 * route.pair + 1;
    // Creates the entry even when the id has no owner, since its presence is what marks the id as
    // wanted in the marker scan.
    Referred& r = referred[p.id];
    auto owner = owner_of.find(p.id);
    if (owner != owner_of.end()) {
      route.owner_name = strips[owner->second].name;
      route.owner_offset = strips[owner->second].strip_start;
      r.has_owner = true;
      r.owner_start = route.owner_offset;
    }
    pending.emplace_back(std::move(route), p.id);
  }
  // One scan for every id: each marker followed by a wanted id is a point to place in a strip.
  std::vector<StripQuery> queries;
  if (!pending.empty())
    for (uint64_t k : id_markers(b, n)) {
      // Markers ascend, so once one lacks room for its id the later ones do too.
      if (k + 12 > n) break;
      const uint64_t id = static_cast<uint64_t>(u32_at(b, n, k + 8)) << 32 | u32_at(b, n, k + 4);
      auto it = referred.find(id);
      if (it == referred.end()) continue;
      it->second.queries.push_back(queries.size());
      // The owner's start is copied here, so the loop over the paths must have finished first.
      queries.push_back(StripQuery{k + 4, it->second.owner_start, it->second.has_owner, -1});
    }
  first_strips_holding(strips, queries);
  for (auto& [route, id] : pending) {
    // The first user with a name wins. If none has one, the offset of the last strip found stays
    // with an empty name; with no strip found, both keep their defaults. The route is appended in
    // each case.
    for (size_t q : referred[id].queries) {
      const long user = queries[q].answer;
      if (user < 0) continue;
      route.user_name = strips[static_cast<size_t>(user)].name;
      route.user_offset = strips[static_cast<size_t>(user)].strip_start;
      if (!route.user_name.empty()) break;
    }
    routes.push_back(std::move(route));
  }
}

void read_path_names(const uint8_t* b, uint64_t n, std::map<uint32_t, std::string>& names) {
  if (n <= 9) return;
  // Where an acceptable name begins: a u32 of 1 to 80 and that many plain ASCII bytes.
  const std::vector<uint8_t> ascii = runs(b, n, kMaxPathName + 1, is_plain_ascii);
  std::vector<uint64_t> starts;
  for (uint64_t q = 0; q + 4 <= n; ++q) {
    const uint32_t len = u32_at(b, n, q);
    if (len >= 1 && len <= kMaxPathName && fits(n, q + 4, len) && ascii[q + 4] >= len)
      starts.push_back(q);
  }
  for (uint64_t p = 0; p + kHeaderSize <= n; ++p) {
    if (!full_header(b, n, p, n, 0x260E)) continue;
    const uint16_t index = u16_at(b, n, p + 9);
    if (index == 0xFFFF) continue;
    const uint64_t end = end_of(b, n, p);
    auto q = std::lower_bound(starts.begin(), starts.end(), p + 11);
    // Without this bound, a block that holds no name would take the next one found after it.
    if (q == starts.end() || !(*q + 4 < end)) continue;
    names[index].assign(reinterpret_cast<const char*>(b + *q + 4), u32_at(b, n, *q));
  }
}

bool is_bus_pair_name(const std::string& name, std::string& first, std::string& second) {
  // The shortest form, "Bus 1-2", has seven characters.
  if (name.size() <= 6 || name.compare(0, 4, "Bus ") != 0) return false;
  const size_t dash = name.find('-', 4);
  if (dash == std::string::npos || dash + 1 >= name.size() || dash == 4) return false;
  const auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string_view a(name.data() + 4, dash - 4), c(name.data() + dash + 1, name.size() - dash - 1);
  // A second dash fails here: "Bus 1-2-3" leaves "2-3" as its second part. The outputs are written
  // only on success.
  if (!digits(a) || !digits(c)) return false;
  first = "Bus " + std::string(a);
  second = "Bus " + std::string(c);
  return true;
}

void collect_bus_names(const uint8_t* b, uint64_t n, std::vector<std::string>& names) {
  if (n < 5) return;
  struct Halves {
    bool left = false;
    bool right = false;
  };
  const std::vector<uint8_t> named = runs(b, n, 41, is_name_byte);
  // The views let the suffix lookups below run without copying text.
  std::unordered_map<std::string_view, Halves> texts;  // views into the bytes
  for (uint64_t k = 0; k + 4 <= n; ++k) {
    const uint32_t len = u32_at(b, n, k);
    if (len < 3 || len > 40 || !fits(n, k + 4, len) || named[k + 4] < len) continue;
    const std::string_view text(reinterpret_cast<const char*>(b + k + 4), len);
    if (texts.count(text)) continue;
    // A text such as "Verb.L" is no candidate itself, but its bytes still mark "Verb" in the next
    // pass.
    if (text.find('.') != std::string_view::npos || is_file_like_name(std::string(text))) continue;
    texts.emplace(text, Halves{});
  }
  for (uint64_t i = 0; i + 2 <= n; ++i) {
    if (b[i] != '.' || (b[i + 1] != 'L' && b[i + 1] != 'R')) continue;
    // Every length is tried without a break, because the text before the dot may end in several
    // known names: "MyVerb.L" marks both "MyVerb" and "Verb" if both were found. The test m <= i
    // keeps i - m from wrapping.
    for (uint64_t m = 3; m <= 40 && m <= i; ++m) {
      auto it = texts.find(std::string_view(reinterpret_cast<const char*>(b + i - m), m));
      if (it == texts.end()) continue;
      (b[i + 1] == 'L' ? it->second.left : it->second.right) = true;
    }
  }
  std::vector<std::string> sorted;
  sorted.reserve(texts.size());
  for (const auto& [text, halves] : texts) sorted.emplace_back(text);
  // Hash map order is arbitrary; sorting makes the result repeatable.
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& text : sorted) {
    std::string first, second;
    if (is_bus_pair_name(text, first, second)) {
      // "Bus 1-2" needs both "Bus 1" and "Bus 2" among the texts. Other names starting with "Bus "
      // are dropped, whatever halves they have.
      if (texts.count(first) && texts.count(second)) names.push_back(text);
    } else if (text.compare(0, 4, "Bus ") != 0) {
      const Halves& h = texts.find(text)->second;
      if (h.left && h.right) names.push_back(text);
    }
  }
}

}  // namespace korrin::ptxread
