// Module revconv: the project's tempo envelope.
#include "convert/ptx_revconv_tempo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revdecoders.h"
#include "decode/ptx_ptxread_settings.h"
#include "write/ptx_revrpp_state.h"

namespace korrin {

using revrpp::appendf;

namespace {

constexpr double kTicksPerQuarter = 960000.0;
constexpr double kLastSegmentEnd = 1e18;  // where the decoder's walk ends the last segment

// Ramp detection and solving.
constexpr double kLongestFirstStep = 2.0;   // seconds
constexpr double kStepSpread = 0.02;        // a step within 2 % of the first one goes on
constexpr double kTiny = 1e-9;
constexpr double kLowestSolved = 1.0;
constexpr double kHighestSolved = 1000.0;
constexpr double kFailedError = 1e9;
constexpr double kMeterNear = 1e-7;  // seconds: a meter on a point within this takes the point

int32_t meter_code(int32_t numerator, int32_t denominator) { return denominator * 65536 + numerator; }

int sign_of(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

// Quarter notes elapsed from the anchor to t on the session's staircase: the anchor's tempo up
// to the run's first point, then each step's tempo up to the next point, the last step open.
class Staircase {
 public:
  Staircase(const std::vector<TempoEnvPoint>& p, size_t i, size_t e, const TempoEnvPoint& anchor)
      : p_(p), i_(i), e_(e), anchor_(anchor) {
    beats_.resize(e - i + 1);
    double b = p[i].time > anchor.time ? (p[i].time - anchor.time) * anchor.bpm / 60.0 : 0.0;
    beats_[0] = b;
    for (size_t k = i; k < e; ++k) {
      b += (p[k + 1].time - p[k].time) * p[k].bpm / 60.0;
      beats_[k + 1 - i] = b;
    }
  }
  double at(double t) const {
    if (t <= anchor_.time) return 0;
    if (t <= p_[i_].time) return (t - anchor_.time) * anchor_.bpm / 60.0;
    // The last step that starts before t.
    const auto first = p_.begin() + static_cast<long>(i_);
    const auto last = p_.begin() + static_cast<long>(e_) + 1;
    const auto after = std::lower_bound(first, last, t, [](const TempoEnvPoint& q, double x) { return q.time < x; });
    const size_t k = static_cast<size_t>(after - p_.begin()) - 1;
    return beats_[k - i_] + (t - p_[k].time) * p_[k].bpm / 60.0;
  }

 private:
  const std::vector<TempoEnvPoint>& p_;
  size_t i_, e_;
  TempoEnvPoint anchor_;
  std::vector<double> beats_;  // at each point of the run
};

// Quarter notes elapsed from the first point to t with the tempo gliding linearly between the
// points; the walk stops at a segment whose start is not before its end.
class Ramp {
 public:
  explicit Ramp(const std::vector<TempoEnvPoint>& v) : v_(v) {
    sums_.push_back(0);
    for (size_t j = 0; j + 1 < v.size() && v[j].time < v[j + 1].time; ++j)
      sums_.push_back(sums_.back() + (v[j].bpm + v[j + 1].bpm) / 2 * (v[j + 1].time - v[j].time) / 60.0);
  }
  double at(double t) const {
    const size_t whole = sums_.size() - 1;  // segments the walk may take
    if (v_.empty() || t <= v_[0].time) return 0;
    // Whole segments: those whose end is not after t.
    const auto first = v_.begin() + 1;
    const auto last = v_.begin() + static_cast<long>(whole) + 1;
    const size_t j = static_cast<size_t>(
        std::upper_bound(first, last, t, [](double x, const TempoEnvPoint& q) { return x < q.time; }) - first);
    double beats = sums_[j];
    if (j < whole) {
      const TempoEnvPoint& a = v_[j];
      const TempoEnvPoint& b = v_[j + 1];
      const double bpm = a.bpm + (b.bpm - a.bpm) * (t - a.time) / (b.time - a.time);
      beats += (a.bpm + bpm) / 2 * (t - a.time) / 60.0;
    }
    return beats;
  }

 private:
  const std::vector<TempoEnvPoint>& v_;
  std::vector<double> sums_;
};

struct RampResult {
  std::vector<TempoEnvPoint> points;
  size_t closing = SIZE_MAX;  // the closing point's index, left out of the point error
  bool failed = false;
};

// The trial points of the run P[i..e] with their tempos solved.
RampResult solve_run(const std::vector<TempoEnvPoint>& p, size_t i, size_t e, double d) {
  RampResult r;
  const double h = d / 2;
  const TempoEnvPoint& prev = p[i > 0 ? i - 1 : 0];
  TempoEnvPoint anchor{p[i].time - h, prev.bpm, 0, 0, 0};
  if (i > 0 && p[i - 1].time >= p[i].time - h) anchor = TempoEnvPoint{p[i].time, p[i].bpm, 0, 0, 0};
  std::vector<TempoEnvPoint>& v = r.points;
  v.push_back(anchor);
  size_t m = i;
  for (size_t k = e; k-- > i;) {
    if (std::fabs(p[k + 1].time - p[k].time - d) <= kStepSpread * d) {
      m = k;
      break;
    }
  }
  for (size_t k = i; k <= m; ++k) {
    const double mid = p[k].time + (p[k + 1].time - p[k].time) / 2;
    if (mid < p[e].time) v.push_back(TempoEnvPoint{mid, p[k].bpm, 0, 0, 0});
  }
  const Staircase s(p, i, e, anchor);
  for (size_t j = 1; j < v.size(); ++j) {
    const double dt = v[j].time - v[j - 1].time;
    if (!(dt > kTiny)) {
      r.failed = true;
      return r;
    }
    const double bpm = 120.0 * (s.at(v[j].time) - s.at(v[j - 1].time)) / dt - v[j - 1].bpm;
    if (!(bpm >= kLowestSolved && bpm <= kHighestSolved) || std::fabs(bpm - v[j].bpm) > v[j].bpm / 4) {
      r.failed = true;
      return r;
    }
    v[j].bpm = bpm;
  }
  const TempoEnvPoint last = v.back();
  const double h2 = (p[e].time - last.time) / 2;
  if (h2 > kTiny) {
    const double bpm = (120.0 * (s.at(p[e].time) - s.at(last.time)) / h2 - last.bpm - p[e].bpm) / 2;
    if (!(bpm > kLowestSolved && bpm < kHighestSolved)) {
      r.failed = true;
      return r;
    }
    r.closing = v.size();
    v.push_back(TempoEnvPoint{last.time + h2, bpm, 0, 0, 0});
  }
  v.push_back(TempoEnvPoint{p[e].time, p[e].bpm, 0, 0, 1});
  return r;
}

// The run's point error and inside error, in seconds.
void run_errors(const std::vector<TempoEnvPoint>& p, size_t i, size_t e, double d, const RampResult& r,
                double& point_error, double& inside_error) {
  const Staircase s(p, i, e, r.points.front());
  const Ramp ramp(r.points);
  point_error = 0;
  inside_error = 0;
  for (size_t j = 0; j < r.points.size(); ++j) {
    if (j == r.closing) continue;
    const double t = r.points[j].time;
    point_error = std::max(point_error, std::fabs(ramp.at(t) - s.at(t)) * 60.0 / r.points[j].bpm);
  }
  const double h = d / 2;
  for (size_t k = i; k <= e; ++k) {
    for (const double x : {p[k].time, std::min(p[e].time, p[k].time + h)})
      inside_error = std::max(inside_error, std::fabs(ramp.at(x) - s.at(x)) * 60.0 / p[k].bpm);
  }
}

// The last index of the run that may start at i (i itself when none starts there), and its
// first step.
size_t run_end(const std::vector<TempoEnvPoint>& p, size_t i, double& d) {
  const size_t n = p.size();
  if (i + 2 >= n) return i;
  d = p[i + 1].time - p[i].time;
  if (!(d > 0 && d <= kLongestFirstStep) || p[i + 1].bpm == p[i].bpm) return i;
  const int direction = sign_of(p[i + 1].bpm - p[i].bpm);
  size_t e = i + 1;
  for (size_t k = e + 1; k < n; ++k) {
    if (sign_of(p[k].bpm - p[k - 1].bpm) != direction) break;
    const double step = p[k].time - p[k - 1].time;
    if (step <= 0 || step > (1 + kStepSpread) * d) break;
    e = k;
    if (step < (1 - kStepSpread) * d) break;
  }
  return e;
}

std::vector<TempoEnvPoint> with_ramps(const std::vector<TempoEnvPoint>& p, double rate, RevCounts& counts) {
  const double tolerance = 1.0 / (rate > 0 ? rate : 48000.0);
  std::vector<TempoEnvPoint> out;
  out.reserve(p.size());
  size_t i = 0;
  while (i < p.size()) {
    double d = 0;
    const size_t e = run_end(p, i, d);
    if (e < i + 2) {
      out.push_back(p[i]);
      ++i;
      continue;
    }
    const RampResult r = solve_run(p, i, e, d);
    double point_error = kFailedError, inside_error = 0;
    if (!r.failed) run_errors(p, i, e, d, r, point_error, inside_error);
    if (point_error > tolerance) {
      out.insert(out.end(), p.begin() + static_cast<long>(i), p.begin() + static_cast<long>(e) + 1);
      ++counts.tempo_ramps_left;
    } else {
      out.insert(out.end(), r.points.begin(), r.points.end());
      ++counts.tempo_ramps_written;
      counts.tempo_ramp_end_error = std::max(counts.tempo_ramp_end_error, point_error);
      counts.tempo_ramp_inside_error = std::max(counts.tempo_ramp_inside_error, inside_error);
    }
    i = e + 1;
  }
  return out;
}

// A meter change at t with the tempo in force: on the first point within kMeterNear of t, else
// a point of its own before the first point later than t (gliding on through a ramp).
struct MeterMark {
  double time;
  double tempo;
  int32_t code;
};

void mark_on(std::vector<TempoEnvPoint>& points, size_t k, int32_t code) {
  points[k].code = code;
  points[k].flag = k == 0 || std::fabs(points[k].bpm - points[k - 1].bpm) <= kTiny ? 3 : 1;
}

TempoEnvPoint meter_point(const MeterMark& m, const TempoEnvPoint* before, const TempoEnvPoint* after) {
  TempoEnvPoint q{m.time, m.tempo, m.code, 3, 1};
  if (before != nullptr && after != nullptr && before->shape == 0) {
    const double span = after->time - before->time;
    q.bpm = span > 0 ? before->bpm + (after->bpm - before->bpm) * (m.time - before->time) / span : before->bpm;
    q.flag = 1;
    q.shape = 0;
  }
  return q;
}

// The marks in any order: each is looked up in the whole list.
void merge_meters_in_turn(std::vector<TempoEnvPoint>& points, const std::vector<MeterMark>& marks) {
  for (const MeterMark& m : marks) {
    size_t k = 0;
    while (k < points.size() && !(std::fabs(points[k].time - m.time) <= kMeterNear)) ++k;
    if (k < points.size()) {
      mark_on(points, k, m.code);
      continue;
    }
    size_t at = 0;
    while (at < points.size() && !(points[at].time > m.time)) ++at;
    const TempoEnvPoint* before = at > 0 ? &points[at - 1] : nullptr;
    const TempoEnvPoint* after = at < points.size() ? &points[at] : nullptr;
    const TempoEnvPoint q = meter_point(m, before, after);
    points.insert(points.begin() + static_cast<long>(at), q);
  }
}

// The same for marks in time order over points in time order, in one pass: the points before a
// mark's window are final, so the mark only looks at the few points near it.
void merge_meters_in_order(std::vector<TempoEnvPoint>& points, const std::vector<MeterMark>& marks) {
  std::vector<TempoEnvPoint> out;
  out.reserve(points.size() + marks.size());
  size_t next = 0;
  for (const MeterMark& m : marks) {
    while (next < points.size() && points[next].time < m.time - kMeterNear) out.push_back(points[next++]);
    // The first point within reach: among the last ones taken, else the next one.
    size_t k = out.size();
    while (k > 0 && out[k - 1].time >= m.time - kMeterNear) --k;
    while (k < out.size() && !(std::fabs(out[k].time - m.time) <= kMeterNear)) ++k;
    if (k < out.size()) {
      mark_on(out, k, m.code);
      continue;
    }
    if (next < points.size() && std::fabs(points[next].time - m.time) <= kMeterNear) {
      out.push_back(points[next++]);
      mark_on(out, out.size() - 1, m.code);
      continue;
    }
    // No point of `out` lies after the mark: each was taken before an earlier, not later, mark.
    const TempoEnvPoint* before = out.empty() ? nullptr : &out.back();
    const TempoEnvPoint* after = next < points.size() ? &points[next] : nullptr;
    out.push_back(meter_point(m, before, after));
  }
  out.insert(out.end(), points.begin() + static_cast<long>(next), points.end());
  points = std::move(out);
}

bool in_time_order(const std::vector<TempoEnvPoint>& points) {
  for (size_t k = 1; k < points.size(); ++k)
    if (!(points[k - 1].time <= points[k].time)) return false;
  return true;
}

}  // namespace

TempoClock::TempoClock(const ptxread::TempoMap& map, double fallback_tempo) : map_(&map), fallback_(fallback_tempo) {
  for (size_t k = 1; k < map.size(); ++k)
    if (!(map[k - 1].position <= map[k].position)) sorted_ = false;
  if (!sorted_ || map.empty()) return;
  // The same terms, added in the same order, as the decoder's walk adds for a later position.
  start_seconds_.resize(map.size());
  double seconds = 0;
  for (size_t k = 0; k < map.size(); ++k) {
    start_seconds_[k] = seconds;
    if (k + 1 < map.size())
      seconds += (map[k + 1].position - map[k].position) * 60.0 / (map[k].tempo * kTicksPerQuarter);
  }
}

double TempoClock::seconds(double ticks) const {
  const ptxread::TempoMap& map = *map_;
  if (map.empty() || !sorted_ || map.front().position > ticks) return ptxread::ticks_to_seconds(map, ticks, fallback_);
  // The last event before the position.
  const auto after = std::lower_bound(map.begin(), map.end(), ticks,
                                      [](const ptxread::TempoPoint& q, double x) { return q.position < x; });
  if (after == map.begin()) return 0;  // the position is the first event's
  const size_t k = static_cast<size_t>(after - map.begin()) - 1;
  const double next = k + 1 < map.size() ? map[k + 1].position : kLastSegmentEnd;
  return start_seconds_[k] + (std::min(ticks, next) - map[k].position) * 60.0 / (map[k].tempo * kTicksPerQuarter);
}

double TempoClock::tempo_at(double ticks) const {
  const ptxread::TempoMap& map = *map_;
  if (map.empty()) return fallback_;
  if (!sorted_) {
    double tempo = map.front().tempo;
    for (const ptxread::TempoPoint& q : map)
      if (q.position <= ticks) tempo = q.tempo;
    return tempo;
  }
  const auto after = std::upper_bound(map.begin(), map.end(), ticks,
                                      [](double x, const ptxread::TempoPoint& q) { return x < q.position; });
  return after == map.begin() ? map.front().tempo : std::prev(after)->tempo;
}

namespace revconv {

std::vector<size_t> meter_changes(const std::vector<ptxread::MeterEvent>& meters) {
  std::vector<size_t> changes;
  if (meters.empty()) return changes;
  int32_t num = meters[0].numerator, den = meters[0].denominator;
  for (size_t k = 1; k < meters.size(); ++k) {
    if (meters[k].numerator == num && meters[k].denominator == den) continue;
    changes.push_back(k);
    num = meters[k].numerator;
    den = meters[k].denominator;
  }
  return changes;
}

std::vector<TempoEnvPoint> tempo_points(const TempoInputs& in, RevCounts& counts) {
  const std::vector<size_t> changes = meter_changes(in.meters);
  const size_t events = in.map.size();
  counts.tempo_changes = events >= 2 ? static_cast<uint32_t>(std::min<size_t>(events, UINT32_MAX)) : 0;
  std::vector<TempoEnvPoint> points;
  if (events <= 1 && changes.empty()) return points;

  const TempoClock clock(in.map, in.project_tempo);
  if (events >= 2) {
    points.reserve(events + changes.size());
    for (const ptxread::TempoPoint& q : in.map) points.push_back(TempoEnvPoint{clock.seconds(q.position), q.tempo, 0, 0, 1});
  } else {
    points.push_back(TempoEnvPoint{0, events == 1 ? in.map[0].tempo : in.project_tempo, 0, 0, 1});
  }
  if (in.ramps && points.size() > 2) points = with_ramps(points, in.rate, counts);

  points[0].code = in.meters.empty() ? meter_code(4, 4) : meter_code(in.meters[0].numerator, in.meters[0].denominator);
  points[0].flag = 1;
  std::vector<MeterMark> marks;
  marks.reserve(changes.size());
  bool ordered = true;
  for (const size_t k : changes) {
    const ptxread::MeterEvent& m = in.meters[k];
    marks.push_back(MeterMark{clock.seconds(m.position), clock.tempo_at(m.position), meter_code(m.numerator, m.denominator)});
    if (marks.size() > 1 && !(marks[marks.size() - 2].time <= marks.back().time)) ordered = false;
  }
  if (ordered && in_time_order(points)) {
    merge_meters_in_order(points, marks);
  } else {
    merge_meters_in_turn(points, marks);
  }
  counts.meter_changes_written += static_cast<uint32_t>(marks.size());
  return points;
}

void write_tempo_points(std::string& out, const std::vector<TempoEnvPoint>& points) {
  if (points.empty()) return;
  out += "  <TEMPOENVEX\n";
  for (const TempoEnvPoint& q : points) {
    if (q.flag != 0) {
      appendf(out, "    PT %.10f %.6f %d %ld 0 %d\n", q.time, q.bpm, q.shape, static_cast<long>(q.code), q.flag);
    } else {
      appendf(out, "    PT %.10f %.6f %d\n", q.time, q.bpm, q.shape);
    }
  }
  out += "  >\n";
}

void write_tempo_envelope(std::string& out, const TempoInputs& in, RevCounts& counts) {
  write_tempo_points(out, tempo_points(in, counts));
}

void write_tempo_envelope(std::string& out) {
  RevState& s = state();
  TempoInputs in;
  if (s.session) {
    in.map = s.tempo_maps.events;
    in.meters = s.tempo_maps.meters;
  }
  in.project_tempo = s.tempo;
  in.rate = s.session_rate_hz;
  in.ramps = s.tempo_ramps;
  write_tempo_envelope(out, in, s.counts);
}

bool tempo_map_usable(const ptxread::TempoMap& map, size_t& bad) {
  for (size_t k = 0; k < map.size(); ++k) {
    if (!std::isfinite(map[k].tempo) || !(map[k].tempo > 0) || !std::isfinite(map[k].position)) {
      bad = k;
      return false;
    }
  }
  return true;
}

std::string tempo_map_refusal(const ptxread::TempoMap& map, size_t bad, const std::string& saved_by) {
  std::string text = "the session's Tempo block (0x2028) holds ";
  if (bad < map.size()) {
    appendf(text, "a tempo of %g BPM at tick %g (event %zu of %zu)", map[bad].tempo, map[bad].position, bad + 1,
            map.size());
  } else {
    text += "a tempo";
  }
  text += " that no project can play (saved by " + saved_by + ")";
  return text;
}

}  // namespace revconv
}  // namespace korrin
