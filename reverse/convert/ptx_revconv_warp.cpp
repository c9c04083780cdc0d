// Module revconv (warp maps and stretch).
#include "convert/ptx_revconv_warp.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>

namespace korrin {

namespace {

// Map places are kept in ticks, 960000 to the quarter note at every tempo, so a tempo only changes
// how long a tick lasts. At 120 beats per minute a quarter lasts 0.5 s, which makes 1920000 ticks
// per second.
constexpr double kTicksPerQuarter = 960000.0;

// Zero, negative, infinite and NaN tempos all become 120, which keeps the two conversions below
// from dividing by zero or passing on a NaN.
double usable_tempo(double bpm) { return bpm > 0 && std::isfinite(bpm) ? bpm : 120.0; }
double seconds_per_tick_at(double bpm) { return 60.0 / (usable_tempo(bpm) * kTicksPerQuarter); }
double ticks_per_second_at(double bpm) { return usable_tempo(bpm) * kTicksPerQuarter / 60.0; }

// Both window calculations call this before they compare or interpolate, because a NaN fails every
// comparison and would slip through their range tests.
bool finite_nodes(const std::vector<ptxread::WarpNode>& nodes) {
  for (const ptxread::WarpNode& n : nodes) {
    if (!std::isfinite(n.warped) || !std::isfinite(n.source_samples)) return false;
  }
  return true;
}

// Linear through (x0, y0) and (x1, y1) at x.
double along(double x0, double y0, double x1, double y1, double x) {
  // Nothing here guards against x1 == x0, so callers compare the two keys first. An x outside the
  // pair continues the same line.
  return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// The value at x of a node list read as (key, value) pairs: linear between the first pair of
// neighbours whose keys enclose x, along the end segments beyond the ends (the end node's
// value when the end segment's keys do not rise). `rising` lets the inner pair be searched.
template <typename Key, typename Value>
double lookup(const std::vector<ptxread::WarpNode>& nodes, bool rising, double x, Key key,
              Value value) {
  if (nodes.empty()) return 0;
  // With two or more nodes from here on, the second node and the one before the last exist for the
  // end segments.
  if (nodes.size() == 1) return value(nodes[0]);
  const ptxread::WarpNode& first = nodes[0];
  const ptxread::WarpNode& second = nodes[1];
  const ptxread::WarpNode& last = nodes.back();
  const ptxread::WarpNode& before_last = nodes[nodes.size() - 2];
  if (x < key(first)) {
    if (!(key(second) > key(first))) return value(first);
    return along(key(first), value(first), key(second), value(second), x);
  }
  if (x > key(last)) {
    if (!(key(last) > key(before_last))) return value(last);
    return along(key(before_last), value(before_last), key(last), value(last), x);
  }
  const auto at_pair = [&](size_t i) {
    const ptxread::WarpNode& a = nodes[i];
    const ptxread::WarpNode& b = nodes[i + 1];
    // Two nodes at one key would divide by zero in along(), so the earlier node's value stands for
    // both.
    if (key(b) == key(a)) return value(a);
    return along(key(a), value(a), key(b), value(b), x);
  };
  if (rising) {
    // The first node after the first whose key reaches x closes the first enclosing pair.
    const auto it = std::lower_bound(nodes.begin() + 1, nodes.end(), x,
                                     [&](const ptxread::WarpNode& n, double v) { return key(n) < v; });
    // The search starts at the second node, so stepping back one never goes below 0. With keys 0,
    // 10, 10, 20 and x = 10 it stops at index 1 and uses pair 0, giving the value of the first of
    // the two equal nodes.
    const size_t i = static_cast<size_t>(it - nodes.begin()) - 1;
    return at_pair(std::min(i, nodes.size() - 2));
  }
  for (size_t i = 0; i + 1 < nodes.size(); ++i) {
    const double a = key(nodes[i]);
    const double b = key(nodes[i + 1]);
    // Keys out of order may fall as well as rise, so a pair is tested both ways round, and the
    // first pair in stored order wins.
    if ((a <= x && x <= b) || (b <= x && x <= a)) return at_pair(i);
  }
  // Finite keys always have a pair enclosing an x between the first and last key, so this is
  // reached only by an x that compares with nothing, such as NaN.
  return value(last);
}

double source_of(const ptxread::WarpNode& n) { return n.source_samples; }
double warped_of(const ptxread::WarpNode& n) { return n.warped; }

const RevWarpMap* map_of(const RevWarpMaps& maps, const std::string& name) {
  const auto it = maps.maps.find(name);
  return it == maps.maps.end() ? nullptr : &it->second;
}

}  // namespace

// Replaces everything held before, so no map, origin or unit of an earlier read survives. The
// order flags are worked out once here because lookup() relies on them to choose its binary
// search; nodes changed later would need them worked out again.
void set_warp_maps(RevWarpMaps& maps, std::map<std::string, std::vector<ptxread::WarpNode>> nodes,
                   std::map<std::string, double> origins, std::set<std::string> in_samples) {
  maps = RevWarpMaps{};
  for (auto& [name, list] : nodes) {
    RevWarpMap map;
    for (size_t i = 1; i < list.size(); ++i) {
      // Equal neighbours still count as rising. The negated test also clears the flag for a NaN,
      // which would break the search just as a falling key would.
      if (!(list[i].source_samples >= list[i - 1].source_samples)) map.source_rising = false;
      if (!(list[i].warped >= list[i - 1].warped)) map.warped_rising = false;
    }
    map.nodes = std::move(list);
    maps.maps.emplace(name, std::move(map));
  }
  maps.origins = std::move(origins);
  maps.in_samples = std::move(in_samples);
}

namespace revutil {

// Keeps a pointer to `base`, not a copy, so `base` must outlive the clock and its tempo map must
// stay unchanged, or the start tables no longer match it. With an empty map the tables stay empty
// and the span methods use the single base tempo.
TickClock::TickClock(const TimeBase& base) : base_(&base) {
  const auto& map = base.tempo_map;
  if (map.empty()) return;
  for (size_t i = 1; i < map.size(); ++i) {
    if (!(map[i].first >= map[i - 1].first)) sorted_ = false;
  }
  start_time_.resize(map.size());
  start_secs_.resize(map.size());
  // The first point sits where its ticks fall at its own tempo, as clip positions are timed.
  double seconds = map[0].first * seconds_per_tick_at(map[0].second);
  start_time_[0] = seconds;
  start_secs_[0] = seconds;
  // Each segment is timed at the tempo of the point that opens it. With 120 at tick 0 and 60 at
  // tick 1920000, the second point starts at 1 s.
  for (size_t i = 0; i + 1 < map.size(); ++i) {
    seconds += (map[i + 1].first - map[i].first) * seconds_per_tick_at(map[i].second);
    start_time_[i + 1] = seconds;
    start_secs_[i + 1] = seconds;
  }
}

double TickClock::seconds_per_tick() const { return seconds_per_tick_at(base_->tempo); }

double TickClock::ticks_at(double t) const {
  const auto& map = base_->tempo_map;
  if (map.empty()) return t * ticks_per_second_at(base_->tempo);
  // Up to the first point, time runs at that point's tempo from zero, the same rule that gave
  // start_time_[0], so the two sides meet there without a jump.
  if (t <= start_time_[0]) return t * ticks_per_second_at(map[0].second);
  size_t i = 0;
  if (sorted_) {
    // Takes the last point that starts at or before t. The return above has left only times after
    // the first start, so stepping back one is in range, and of several points at one time the
    // last one applies.
    const auto it = std::upper_bound(start_time_.begin(), start_time_.end(), t);
    i = static_cast<size_t>(it - start_time_.begin()) - 1;
  } else {
    while (i + 1 < map.size() && !(t < start_time_[i + 1])) ++i;
  }
  return map[i].first + (t - start_time_[i]) * ticks_per_second_at(map[i].second);
}

// Reads map[0] at once, so the tempo map must not be empty; ticks_span_seconds tests that before
// it calls.
double TickClock::seconds_of_ticks(double y) const {
  const auto& map = base_->tempo_map;
  if (y < map[0].first || !sorted_) {
    if (y < map[0].first) return y * seconds_per_tick_at(map[0].second);
    // Points out of order: the segments walked in stored order up to y.
    double seconds = start_secs_[0];
    for (size_t i = 0; i < map.size(); ++i) {
      // Only the part of a segment below y counts. A segment whose next point lies earlier ends
      // before it begins and adds nothing.
      if (!(map[i].first < y)) continue;
      const double end = i + 1 < map.size() ? std::min(y, map[i + 1].first) : y;
      if (end > map[i].first) seconds += (end - map[i].first) * seconds_per_tick_at(map[i].second);
    }
    return seconds;
  }
  const auto it = std::upper_bound(map.begin(), map.end(), y,
                                   [](double v, const std::pair<double, double>& p) { return v < p.first; });
  const size_t i = static_cast<size_t>(it - map.begin()) - 1;
  return start_secs_[i] + (y - map[i].first) * seconds_per_tick_at(map[i].second);
}

// `b` is a length in seconds starting at time `a`, not an end time. With 120 at tick 0 and 60 from
// 1 s on, one second from 0.5 s covers 960000 + 480000 = 1440000 ticks.
double TickClock::seconds_to_ticks(double a, double b) const {
  if (base_->tempo_map.empty()) return b * ticks_per_second_at(base_->tempo);
  return ticks_at(a + b) - ticks_at(a);
}

// The reverse of seconds_to_ticks: `a` is still a time in seconds, but `b` is a length in ticks.
// In the same map, 1440000 ticks from 0.5 s run from tick 960000 to 2400000, which is 1 s.
double TickClock::ticks_span_seconds(double a, double b) const {
  if (base_->tempo_map.empty()) return b * seconds_per_tick_at(base_->tempo);
  const double x = ticks_at(a);
  return seconds_of_ticks(x + b) - seconds_of_ticks(x);
}

// These free forms build the clock's tables anew on each call; a loop over many clips should hold
// one TickClock, as the functions below do.
double ticks_at(const TimeBase& base, double t) { return TickClock(base).ticks_at(t); }
double seconds_to_ticks(const TimeBase& base, double a, double b) {
  return TickClock(base).seconds_to_ticks(a, b);
}
double ticks_span_seconds(const TimeBase& base, double a, double b) {
  return TickClock(base).ticks_span_seconds(a, b);
}

// From a source frame to its warped place; interpolate() goes the other way through the same
// nodes, each with the order flag of its own key.
double warp_at(const RevWarpMap& map, double s) {
  return lookup(map.nodes, map.source_rising, s, source_of, warped_of);
}

double interpolate(const RevWarpMap& map, double w) {
  return lookup(map.nodes, map.warped_rising, w, warped_of, source_of);
}

// Finds the stretch of the map that a clip plays, in source frames, and the warped span it fills.
// The unit, position and tick flag are set before the first return, so a rejected window still
// carries them; the other fields mean something only when `valid` is set.
WarpWindow interpolate_points(const RevWarpMap& map, bool samples_unit, double origin,
                              double source_offset, double length, double rate,
                              double position, const TickClock& clock) {
  WarpWindow w;
  const double spt = clock.seconds_per_tick();
  w.unit = samples_unit ? 1.0 / rate : spt;
  w.position = position;
  w.ticks = !samples_unit;
  const auto& nodes = map.nodes;
  if (nodes.size() < 2 || !(length > 0) || !finite_nodes(nodes)) return w;
  // A negative origin means none is known; the first node's warped place, timed at the base tempo,
  // is used instead.
  if (origin < 0) origin = spt * nodes.front().warped * rate;
  double l = rate * source_offset - origin;
  double m = l + rate * length;
  const double f = nodes.front().source_samples;
  const double g = nodes.back().source_samples;
  // A window that misses the map is moved to its first node. With nodes from 0 to 48000 at 48000
  // frames per second, origin 0, an offset of 2 s and a length of 0.5 s, l = 96000 lies past the
  // end and the window becomes 0 to 24000.
  if (f + 1 > m || l > g - 1) {
    l = f;
    m = f + rate * length;
  }
  if (m <= f + 1 || l >= g - 1 || m - l < 1 || !(nodes.front().warped < nodes.back().warped)) return w;
  const double o = warp_at(map, l);
  const double r = warp_at(map, m);
  // A span in ticks has to be timed from the clip's own position, since its seconds depend on the
  // tempo changes it crosses.
  const double span = samples_unit ? (r - o) * w.unit : clock.ticks_span_seconds(position, r - o);
  // Rejects a span under a twentieth or over twenty times the clip's length.
  if (!std::isfinite(span) || span <= 0 || span / length < 0.05 || span / length > 20) return w;
  w.valid = true;
  w.source_start = l;
  w.source_end = m;
  w.warped_start = o;
  w.warped_end = r;
  w.warped_length = span;
  return w;
}

}  // namespace revutil

namespace revconv {

void read_warp_maps(const uint8_t* bytes, uint64_t length, RevWarpMaps& maps) {
  std::map<std::string, std::vector<ptxread::WarpNode>> nodes;
  std::map<std::string, double> origins;
  std::set<std::string> in_samples;
  ptxread::read_clip_warp_maps(bytes, length, nodes, origins, in_samples);
  set_warp_maps(maps, std::move(nodes), std::move(origins), std::move(in_samples));
}

// Takes clip.length as the span played of the file, so it must run before stretch_clip replaces
// that length with the one filled on the timeline.
revutil::WarpWindow clip_window(const RevClip& clip, const RevWarpMaps& maps,
                                const revutil::TickClock& clock) {
  const RevWarpMap* map = map_of(maps, clip.name);
  if (!map) return {};
  const auto origin = maps.origins.find(clip.name);
  return revutil::interpolate_points(*map, maps.in_samples.count(clip.name) > 0,
                                     origin == maps.origins.end() ? -1 : origin->second,
                                     clip.source_offset, clip.length,
                                     revutil::session_rate(clock.base()), clip.position, clock);
}

// Turns a distance on the timeline past a clip's edge into one in its file: x >= 0 lies after the
// end, x < 0 before the start, and the answer is never negative. If the map plays the file at half
// speed, 0.1 s past the end is 0.05 s of the file. Whenever the map cannot tell, the plain
// distance is returned.
double warped_offset(const RevClip& clip, double x, const RevWarpMaps& maps,
                     const revutil::TickClock& clock) {
  const double plain = std::fabs(x);
  // This length is filled by set_warped_lengths, so without that step every offset stays plain.
  if (!(clip.warped_length > 0)) return plain;
  const RevWarpMap* map = map_of(maps, clip.name);
  if (!map) return plain;
  const revutil::WarpWindow w = clip_window(clip, maps, clock);
  if (!w.valid) return plain;
  const double rate = revutil::session_rate(clock.base());
  double result = 0;
  if (x >= 0) {
    const double k = w.ticks ? clock.seconds_to_ticks(clip.position + w.warped_length, x) : x * rate;
    result = (revutil::interpolate(*map, w.warped_end + k) - w.source_end) / rate;
  } else {
    const double k = w.ticks ? clock.seconds_to_ticks(clip.position, x) : x * rate;
    // k is negative here, so the subtraction is turned round to keep the distance positive.
    result = (w.source_start - revutil::interpolate(*map, w.warped_start + k)) / rate;
  }
  if (!std::isfinite(result) || result <= 0) return plain;
  return result;
}

// Only records the warped length; clip.length and the play rate stay as they are.
void set_warped_lengths(std::map<uint16_t, std::vector<RevClip>>& kept, const RevWarpMaps& maps,
                        const revutil::TimeBase& base) {
  if (maps.maps.empty()) return;
  const revutil::TickClock clock(base);
  for (auto& [track, clips] : kept) {
    for (RevClip& clip : clips) {
      const revutil::WarpWindow w = clip_window(clip, maps, clock);
      if (w.valid) clip.warped_length = w.warped_length;
    }
  }
}

namespace {

constexpr int kMostRateDecimals = 9;  // the play rate's places as the item line writes it

// The play rate a stretched clip was made with, from the frames it plays of its file over the
// frames it fills: the session rounds the file's frames to whole ones (and a tick map its
// places to whole ticks), so the quotient is the rate only to within `tolerance`; the rate with
// the fewest decimal places within it is the one a REAPER project gave (0.75, not 0.749997).
double rate_as_written(double quotient, double tolerance) {
  if (!std::isfinite(quotient) || !(tolerance > 0)) return quotient;
  double scale = 1;
  for (int places = 0; places <= kMostRateDecimals; ++places, scale *= 10) {
    const double near = std::round(quotient * scale) / scale;
    // Fewest places win because they are tried first. For 0.749997 with a tolerance of 0.00001, 1
    // and 0.7 are too far off and 0.75 is taken. A wide tolerance could accept 0, which is no play
    // rate, hence near > 0.
    if (near > 0 && std::fabs(near - quotient) <= tolerance) return near;
  }
  return quotient;
}

// Step 15 for one clip.
void stretch_clip(RevClip& clip, const RevWarpMap& map, const RevWarpMaps& maps,
                  const revutil::TickClock& clock, RevCounts& counts) {
  const revutil::TimeBase& base = clock.base();
  const double rate = revutil::session_rate(base);
  const double L = clip.length;
  const auto& nodes = map.nodes;
  if (!finite_nodes(nodes)) {
    ++counts.warp_unsliced;
    return;
  }
  const bool samples = maps.in_samples.count(clip.name) > 0;
  const double spt = clock.seconds_per_tick();
  const double unit = samples ? 1.0 / rate : spt;
  const double f = nodes.front().source_samples;
  const double g = nodes.back().source_samples;
  const auto origin = maps.origins.find(clip.name);
  const double z = origin != maps.origins.end() ? origin->second : spt * nodes.front().warped * rate;
  double c = clip.source_offset * rate;
  const double d = c - z;
  double s = f;
  // From here on, a source frame of the map plus c is a frame of the file. When the window meets
  // the map, s is the offset from the origin and c the origin: offset 72000 and origin 48000 give
  // s = 24000, and s + c is 72000 again. Otherwise s stays at the first node and c at the clip's
  // own offset.
  if (!(f + 1 > rate * L + d)) {
    if (!(g - 1 < d)) {
      s = d;
      c = z;
    }
  }
  const double e = rate * L + s;
  const bool trim = f + 1 < s || g - 1 > e;
  if (!std::isfinite(s) || !std::isfinite(e) || !std::isfinite(c) || f + 1 >= e || g - 1 <= s ||
      e - s < 1) {
    ++counts.warp_unsliced;
    return;
  }
  // A map whose warped places do not rise overall leaves the clip untouched, and unlike the
  // rejections around it this is not counted.
  if (!(nodes.front().warped < nodes.back().warped)) return;
  const double wa = revutil::warp_at(map, s);
  const double wb = revutil::warp_at(map, e);
  const auto seconds_of = [&](double warped_span) {
    return samples ? warped_span * unit : clock.ticks_span_seconds(clip.position, warped_span);
  };
  const double W = seconds_of(wb - wa);
  if (!std::isfinite(W) || W <= 0 || W / L < 0.05 || W / L > 20) {
    ++counts.warp_unsliced;
    return;
  }
  // A difference under half a frame leaves length and rate alone, but markers can still follow,
  // since nodes inside the clip may shift time without changing its total.
  if (std::fabs(W - L) >= 0.5 / rate) {
    ++counts.stretched_read;
    const double ratio = W / L;
    if (ratio > 0.999 && ratio < 1.001) ++counts.stretch_tiny;
    clip.stretched = 1;
    clip.length = W;
    // Half a frame of the file's frames, and for a tick map one tick of the places, over the
    // frames the clip fills (with a hair more, so that a frame rounded at its half still holds).
    const double frames = W * rate;
    const double tick_frames = samples ? 0.0 : spt * rate;
    // One second filled at 48000 frames per second with a map in samples gives a tolerance of
    // about 0.5 / 48000, or 0.00001. L is the length before the line above replaced it.
    clip.playrate = rate_as_written(L / W, (0.5 + L / W * tick_frames) / frames * (1 + 1e-9));
  }
  std::vector<std::pair<double, double>> markers;
  // Each marker pairs a time within the item with a time in the file, both in seconds.
  markers.emplace_back(0.0, (c + s) / rate);
  for (const ptxread::WarpNode& n : nodes) {
    // Nodes within a frame of either edge are skipped, because the edges get markers of their own.
    if (!(n.source_samples > s + 1 && n.source_samples < e - 1)) continue;
    const double t = seconds_of(n.warped - wa);
    if (!(t > 0) || !(t < W)) continue;
    markers.emplace_back(t, (n.source_samples + c) / rate);
  }
  const auto& tempo = base.tempo_map;
  // Between two nodes a tick map is straight in ticks, but in seconds it bends wherever the tempo
  // changes, so those places need markers too.
  if (!samples && tempo.size() >= 2) {
    // The marker times so far, for the nearness test; the tempo points inside the clip's span
    // found by a search, when the map is in order.
    std::multiset<double> times;
    for (const auto& mk : markers) times.insert(mk.first);
    const double start_ticks = clock.ticks_at(clip.position);
    const double span = wb - wa;
    bool sorted = true;
    for (size_t j = 1; j < tempo.size(); ++j) {
      if (!(tempo[j].first >= tempo[j - 1].first)) sorted = false;
    }
    // Starts at 1 because each point is compared with the tempo before it.
    size_t j = 1;
    if (sorted) {
      const auto it = std::upper_bound(tempo.begin() + 1, tempo.end(), start_ticks,
                                       [](double v, const std::pair<double, double>& p) { return v < p.first; });
      j = static_cast<size_t>(it - tempo.begin());
    }
    bool added = false;
    for (; j < tempo.size(); ++j) {
      const double k = tempo[j].first - start_ticks;
      // Only in a sorted map does one point past the end mean that the rest are past it too.
      if (sorted && !(k < span)) break;
      if (tempo[j].second == tempo[j - 1].second) continue;
      if (!(k > 0 && k < span)) continue;
      const double h = clock.ticks_span_seconds(clip.position, k);
      if (!(h > 1.0 / rate && h < W - 1.0 / rate)) continue;
      // The first marker at or after one frame before h decides: if it is no later than one frame
      // after h, the place is already marked.
      const auto near = times.lower_bound(h - 1.0 / rate);
      if (near != times.end() && *near <= h + 1.0 / rate) continue;
      const double source = (revutil::interpolate(map, wa + k) + c) / rate;
      if (!std::isfinite(source)) continue;
      markers.emplace_back(h, source);
      times.insert(h);
      added = true;
    }
    if (added) {
      // The tempo markers were appended behind all the nodes, so the time order has to be restored
      // before the closing marker goes on the end.
      std::stable_sort(markers.begin(), markers.end(), revutil::pair_before);
      ++counts.stretch_across_tempo;
    }
  }
  markers.emplace_back(W, (c + e) / rate);
  // Two markers are just the edges, a straight line that length and play rate already describe.
  if (markers.size() > 2) {
    clip.stretch_markers = std::move(markers);
    ++counts.warp_clips;
    if (trim) ++counts.warp_trims;
  }
}

}  // namespace

void stretch_from_warp_maps(std::map<uint16_t, std::vector<RevClip>>& kept, const RevWarpMaps& maps,
                            const revutil::TimeBase& base, RevCounts& counts) {
  if (maps.maps.empty()) return;
  const revutil::TickClock clock(base);
  for (auto& [track, clips] : kept) {
    for (RevClip& clip : clips) {
      const RevWarpMap* map = map_of(maps, clip.name);
      // stretch_clip counts on these tests: it reads the first and last node and divides by the
      // clip's length.
      if (!map || map->nodes.size() < 2 || !(clip.length > 0)) continue;
      stretch_clip(clip, *map, maps, clock, counts);
    }
  }
}

// Infers a track's play rate where clips are regularly longer or shorter than the distance to the
// next one. Clips that a warp map has already stretched are neither measured nor changed, so this
// belongs after stretch_from_warp_maps.
void stretch_from_spacing(std::map<uint16_t, std::vector<RevClip>>& kept, const RevWarpMaps& maps,
                          const std::map<uint16_t, std::string>& names, RevCounts& counts,
                          RevNotes& notes) {
  for (auto& [track, clips] : kept) {
    if (clips.size() < 2) continue;
    std::vector<double> ratios;
    for (size_t i = 0; i + 1 < clips.size(); ++i) {
      const RevClip& clip = clips[i];
      if (clip.crossfaded || clip.stretched) continue;
      const double gap = clips[i + 1].position - clip.position;
      // Clips at one place or out of order give a gap of zero or less and drop out here, before
      // the division.
      if (!(gap > 0.05)) continue;
      const double ratio = clip.length / gap;
      if (ratio > 0.8 && ratio < 1.25) ratios.push_back(ratio);
    }
    if (ratios.size() < 3) continue;
    std::stable_sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    size_t close = 0;
    for (double r : ratios) {
      if (std::fabs(r - median) <= 0.005) ++close;
    }
    // Needs at least three ratios near the median, making up 60 percent of all, and a median more
    // than 0.2 percent from 1. Of 0.900, 0.901, 0.902, 1.0 and 1.1 the median is 0.902 and three
    // are close, which just passes.
    if (!(close > 2 && 5 * close >= 3 * ratios.size() && std::fabs(median - 1) > 0.002)) continue;
    bool changed = false;
    for (RevClip& clip : clips) {
      // The ratios come from all measured clips, but only clips with a warp map are changed.
      if (clip.stretched || !map_of(maps, clip.name)) continue;
      clip.playrate = median;
      // At a median of 0.9, a clip of 0.9 s becomes 1 s long and so reaches the next one.
      clip.length /= median;
      ++counts.stretched_implied;
      changed = true;
    }
    if (changed) {
      // One note per changed track, with an empty name when the track has none in `names`.
      const auto name = names.find(track);
      notes.implied_stretches.emplace_back(name == names.end() ? std::string() : name->second, median);
    }
  }
}

}  // namespace revconv
}  // namespace korrin
