// Module revconv (warp maps and stretch): the clips stage's Elastic Audio steps: each clip's
// length on the timeline from its warp map, the play rate and stretch markers a warp map gives,
// the stretch a track's clip spacing implies, and the conversions between seconds, ticks and
// warp-map positions the stage's other steps use (revutil: `ticks_at`, `seconds_to_ticks`,
// `ticks_span_seconds`, `warp_at`, `interpolate`, `interpolate_points`).
//
// The tempo map is read through `revutil::TimeBase` (tick positions of 960000 a quarter note,
// tempo in BPM); `TickClock` sums its segments once so that every conversion is a binary search.
// A tempo not above 0 counts as 120, so no conversion divides by 0.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "base/ptx_revcounts.h"
#include "decode/ptx_ptxread_clipgain.h"
#include "write/ptx_revutil_levels.h"

namespace korrin {

// One clip name's warp map: its nodes in stored order, and whether their source (and warped)
// positions never fall, which lets a lookup search instead of walk.
struct RevWarpMap {
  std::vector<ptxread::WarpNode> nodes;
  bool source_rising = true;
  bool warped_rising = true;
};

// The session's warp maps by clip name, with the names whose maps are in samples and the
// origins the session stores.
struct RevWarpMaps {
  std::map<std::string, RevWarpMap> maps;
  std::map<std::string, double> origins;
  std::set<std::string> in_samples;
};

// Fills `maps` from the decoder's results (the rising flags computed once per map).
void set_warp_maps(RevWarpMaps& maps, std::map<std::string, std::vector<ptxread::WarpNode>> nodes,
                   std::map<std::string, double> origins, std::set<std::string> in_samples);

namespace revconv {
// The session's warp maps, read by the decoder into `maps`.
void read_warp_maps(const uint8_t* bytes, uint64_t length, RevWarpMaps& maps);
}  // namespace revconv

namespace revutil {

// The time of every tempo segment's start, summed once: the conversions between seconds and
// ticks of one time base. The time base must outlive the clock and stay unchanged.
class TickClock {
 public:
  explicit TickClock(const TimeBase& base);
  // Tick position at t seconds.
  double ticks_at(double t) const;
  // Ticks spanned by b seconds from time a.
  double seconds_to_ticks(double a, double b) const;
  // Seconds spanned by b ticks from time a.
  double ticks_span_seconds(double a, double b) const;
  // Seconds per tick at the session's tempo.
  double seconds_per_tick() const;
  const TimeBase& base() const { return *base_; }

 private:
  double seconds_of_ticks(double y) const;  // the seconds up to tick y
  const TimeBase* base_;
  std::vector<double> start_time_;   // a_i: the time segment i starts at
  std::vector<double> start_secs_;   // the seconds up to point i's tick
  bool sorted_ = true;               // the points' ticks never fall
};

double ticks_at(const TimeBase& base, double t);
double seconds_to_ticks(const TimeBase& base, double a, double b);
double ticks_span_seconds(const TimeBase& base, double a, double b);

// The warped position at source position s, linear between nodes and along the end segments
// beyond them; 0 without nodes.
double warp_at(const RevWarpMap& map, double s);
// The source position at warped position w, by the same rules.
double interpolate(const RevWarpMap& map, double w);
// Orders pairs by their first value.
inline bool pair_before(const std::pair<double, double>& a, const std::pair<double, double>& b) {
  return a.first < b.first;
}

// The part of a warp map one clip plays.
struct WarpWindow {
  bool valid = false;
  double source_start = 0, source_end = 0;  // l, m
  double warped_start = 0, warped_end = 0;  // o, r
  double unit = 0;                          // seconds per warped unit
  double warped_length = 0;                 // seconds
  double position = 0;
  bool ticks = false;
};
WarpWindow interpolate_points(const RevWarpMap& map, bool samples_unit, double origin,
                              double source_offset, double length, double rate,
                              double position, const TickClock& clock);

}  // namespace revutil

namespace revconv {

// The warp window of a clip by its name's map; invalid when the name has none.
revutil::WarpWindow clip_window(const RevClip& clip, const RevWarpMaps& maps,
                                const revutil::TickClock& clock);

// The source seconds that x seconds of timeline beyond the clip's end (x >= 0) or before its
// start (x < 0) cover through its warp map; |x| for a clip without a usable one.
double warped_offset(const RevClip& clip, double x, const RevWarpMaps& maps,
                     const revutil::TickClock& clock);

// Warped lengths: every kept clip whose name has a warp map with a valid window gets the
// window's length on the timeline as `warped_length`.
void set_warped_lengths(std::map<uint16_t, std::vector<RevClip>>& kept, const RevWarpMaps& maps,
                        const revutil::TimeBase& base);

// Stretch from warp maps: play rate, timeline length and stretch markers of every kept clip
// whose name has a warp map of two nodes or more.
void stretch_from_warp_maps(std::map<uint16_t, std::vector<RevClip>>& kept, const RevWarpMaps& maps,
                            const revutil::TimeBase& base, RevCounts& counts);

// Stretch implied by clip spacing (skipped by the caller under --no-stretch): a track whose
// clips are consistently longer or shorter than their spacing plays its warp-mapped clips at
// the median ratio. `names`: track index -> track name for the list of implied stretches.
void stretch_from_spacing(std::map<uint16_t, std::vector<RevClip>>& kept, const RevWarpMaps& maps,
                          const std::map<uint16_t, std::string>& names, RevCounts& counts,
                          RevNotes& notes);

}  // namespace revconv
}  // namespace korrin
