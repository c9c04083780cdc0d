// Module revconv (take volume envelope).
#include "convert/ptx_revconv_takeenv.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "write/ptx_revrpp_envelope.h"
#include "write/ptx_revrpp_fade.h"
#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_levels.h"

namespace korrin::revconv {

namespace {

// Turns a clip's gain line and fades into a static take level and a VOLENV block. line_on_take
// moves the gain points from source samples to take seconds, and kept_on_item cuts them to the
// item. take_volume_db and take_gain_points both rest on these two, so the level and the envelope
// agree on whether the line is drawn. write_take_envelope writes the gain points alone, or a
// denser sampling when it must draw a fade too. Levels between points follow the fader curve, not
// a straight line in dB.
constexpr double kEdge = 1e-9;

// Position 0 stands for 36 dB and everything above, the counterpart of the 36 dB that
// gain_curve_between returns at or below 0.
double curve_position(double db) { return db >= 36 ? 0.0 : revutil::db_to_curve_b(db); }

double gain_of(double db) { return std::pow(10.0, db / 20.0); }

// Two markers or fewer count as no warp, and the play rate then applies.
bool has_markers(const RevClip& clip) { return clip.stretch_markers.size() > 2; }

// Take seconds per item second. With markers the map already yields take times, so a rate on top
// would scale them twice. A zero, negative or non-finite rate falls back to 1.
double play_factor(const RevClip& clip) {
  if (has_markers(clip)) return 1.0;
  return clip.playrate > 0 && std::isfinite(clip.playrate) ? clip.playrate : 1.0;
}

// A source-relative time mapped through the clip's stretch markers onto the take.
class MarkerMap {
 public:
  // Each marker is a pair of take time and source time. The map keeps only a reference, so the
  // markers must outlive it, and there must be at least one.
  explicit MarkerMap(const std::vector<std::pair<double, double>>& markers) : m_(markers) {
    base_ = m_.front().second;
    for (size_t i = 1; i < m_.size(); ++i) {
      // Written as a negation so that a NaN also counts as not rising and leads to the linear
      // search.
      if (!(m_[i].second >= m_[i - 1].second)) rising_ = false;
    }
  }
  // Source times count from the first marker. With markers (0,10), (4,12) and (5,16), p = 1 lies
  // halfway through the first pair and gives 2. Outside the markers time runs on at rate 1, so p =
  // 7 gives 7 - 6 + 5 = 6.
  double at(double p) const {
    const double first = m_.front().second - base_;
    const double last = m_.back().second - base_;
    if (p <= first) return p - first + m_.front().first;
    if (p >= last) return p - last + m_.back().first;
    size_t i = 0;
    if (rising_) {
      // The first marker after the first whose source reaches p closes the enclosing pair.
      const auto it = std::lower_bound(m_.begin() + 1, m_.end(), p,
                                       [this](const std::pair<double, double>& mk, double v) {
                                         return mk.second - base_ < v;
                                       });
      // Here p lies strictly between the first and last source times, so the search finds a marker
      // and a pair exists on both sides.
      i = static_cast<size_t>(it - m_.begin()) - 1;
    } else {
      while (i + 2 < m_.size() && !(m_[i].second - base_ <= p && p <= m_[i + 1].second - base_)) ++i;
    }
    const double a = m_[i].second - base_;
    const double b = m_[i + 1].second - base_;
    // Two markers on one source time would divide by zero.
    if (b == a) return m_[i].first;
    return m_[i].first + (p - a) * (m_[i + 1].first - m_[i].first) / (b - a);
  }

 private:
  const std::vector<std::pair<double, double>>& m_;
  double base_ = 0;
  bool rising_ = true;
};

// The clip gain at take time p over points in position order, on the fader curve between them.
class GainAt {
 public:
  // Keeps a reference to the points, which must be in position order and not empty when db is
  // called.
  explicit GainAt(const std::vector<std::pair<double, double>>& points) : p_(points) {}
  double db(double p) const {
    // Outside the points the nearest end level holds.
    if (p <= p_.front().first) return p_.front().second;
    if (p > p_.back().first) return p_.back().second;
    const auto it = std::lower_bound(p_.begin(), p_.end(), p,
                                     [](const std::pair<double, double>& q, double v) { return q.first < v; });
    const size_t j = static_cast<size_t>(it - p_.begin());
    const auto& a = p_[j - 1];
    const auto& b = p_[j];
    if (b.first == a.first) return a.second;
    return gain_curve_between(a.second, b.second, (p - a.first) / (b.first - a.first));
  }

 private:
  const std::vector<std::pair<double, double>>& p_;
};

void head(std::string& out) {
  out += "      <VOLENV\n        ACT 1 -1\n        VIS 1 1 1\n";
  out += "        LANEHEIGHT 0 0\n        ARM 0\n";
  out += "        DEFSHAPE 0 -1 -1\n";
}

}  // namespace

// f runs from 0 at a_db to 1 at b_db and is applied to curve positions. Levels above 36 dB do not
// survive: 40 dB enters as position 0 and comes back as 36.
double gain_curve_between(double a_db, double b_db, double f) {
  const double a = curve_position(a_db);
  const double b = curve_position(b_db);
  const double p = a + f * (b - a);
  if (p <= 0) return 36.0;
  return revutil::curve_b_to_db(p);
}

namespace {

// The clip's gain points on the take's time line (seconds, dB), through its stretch markers,
// before they are clipped to the item; empty when the clip has no gain line.
std::vector<std::pair<double, double>> line_on_take(const RevClip& clip, double rate) {
  std::vector<std::pair<double, double>> points;
  if (clip.gain_line.size() < 2) return points;
  for (const ClipGainPoint& g : clip.gain_line) {
    // At rate 48000 and a source offset of 0.5, position 96000 becomes 1.5 seconds. The rate must
    // be above 0.
    points.emplace_back(static_cast<double>(g.position) / rate - clip.source_offset, g.db);
  }
  if (has_markers(clip)) {
    std::stable_sort(points.begin(), points.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const MarkerMap map(clip.stretch_markers);
    for (auto& p : points) p.first = map.at(p.first);
  }
  return points;
}

// The points on the item, from 0 to its end on the take: a point before the start or after the
// end gives the level where the line crosses it; none when fewer than two remain.
std::vector<std::pair<double, double>> kept_on_item(const RevClip& clip,
                                                   const std::vector<std::pair<double, double>>& points) {
  // The end in take time: an item of 4 seconds at play rate 1.5 ends at 6.
  const double E = clip.length * play_factor(clip);
  std::vector<std::pair<double, double>> kept;
  for (size_t i = 0; i < points.size(); ++i) {
    const double p = points[i].first;
    if (!std::isfinite(p)) continue;
    if (p >= -kEdge && p <= E + kEdge) {
      // Points within the tolerance of an edge are snapped onto it.
      kept.emplace_back(std::clamp(p, 0.0, E), points[i].second);
      continue;
    }
    // Only a point whose next neighbour lies inside or beyond the item yields a crossing. Points
    // at -1 and 3 cross the start at fraction 1/4.
    if (p < -kEdge && i + 1 < points.size() && points[i + 1].first > 0) {
      const double q = points[i + 1].first;
      kept.emplace_back(0.0, gain_curve_between(points[i].second, points[i + 1].second, (0 - p) / (q - p)));
    } else if (p > E + kEdge && i > 0 && points[i - 1].first < E) {
      // The same at the end: with E = 6, points at 5 and 9 cross it at fraction 1/4. A line from
      // -1 to 9 passes both branches and leaves two points, one on each edge.
      const double q = points[i - 1].first;
      kept.emplace_back(E, gain_curve_between(points[i - 1].second, points[i].second, (E - q) / (p - q)));
    }
  }
  if (kept.size() < 2) kept.clear();
  return kept;
}

}  // namespace

bool take_volume_db(const RevClip& clip, double rate, double& db) {
  db = 0;
  if (clip.has_gain == 0) return false;
  db = clip.gain_db;
  if (clip.gain_line.size() < 2) return true;
  if (!(rate > 0)) rate = 48000;
  // The clip gain value is the line's first point: what is left of it is a clip group's gain.
  db -= clip.gain_line.front().db;
  const std::vector<std::pair<double, double>> points = line_on_take(clip, rate);
  // The envelope carries the line in this case, so the static level holds only the remainder;
  // adding the line here would apply it twice. False means there is nothing left to set.
  if (kept_on_item(clip, points).size() >= 2) return std::fabs(db) > 1e-12;
  // A line that lies wholly before or after the item plays its level there all through it.
  std::vector<std::pair<double, double>> ordered;
  for (const auto& p : points)
    if (std::isfinite(p.first)) ordered.push_back(p);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // If both points lie before the item and the last is at -3 dB, the 2 dB above become -1 dB.
  if (!ordered.empty()) db += GainAt(ordered).db(0);
  return true;
}

std::vector<std::pair<double, double>> take_gain_points(const RevClip& clip, double rate,
                                                       RevCounts& counts) {
  const std::vector<std::pair<double, double>> points = line_on_take(clip, rate);
  // Counted on each call, so a second call for the same clip counts it again.
  if (has_markers(clip) && points.size() > 1) ++counts.clip_gain_warped;
  return kept_on_item(clip, points);
}

void write_take_envelope(std::string& out, const RevClip& clip, bool fade_in_envelope,
                         bool fade_out_envelope, double rate, RevCounts& counts) {
  if (!(rate > 0)) rate = 48000;
  const std::vector<std::pair<double, double>> points = take_gain_points(clip, rate, counts);
  const double step = 1.0 / rate;
  if (!fade_in_envelope && !fade_out_envelope) {
    if (points.size() < 2) return;
    head(out);
    uint32_t travel = 0;
    double last = 0;
    std::vector<std::pair<double, double>> between;
    for (size_t i = 0; i < points.size(); ++i) {
      const auto& [p, db] = points[i];
      if (i > 0) {
        const auto& [q, qdb] = points[i - 1];
        between.clear();
        revrpp::fader_travel_points(qdb, db, between);
        for (const auto& [f, fdb] : between) {
          const double at = q + f * (p - q);
          // An added point must stay at least one sample away from the last one written and from
          // the next gain point. The gain points themselves are written regardless of spacing.
          if (at >= last + step && at <= p - step) {
            revrpp::appendf(out, "        PT %.10f %.9f 0\n", at, gain_of(fdb));
            last = at;
            ++travel;
          }
        }
      }
      revrpp::appendf(out, "        PT %.10f %.9f 0\n", p, gain_of(db));
      last = p;
    }
    out += "      >\n";
    if (travel > 0) {
      counts.clip_gain_ramp_points += travel;
      ++counts.clip_gain_ramps;
    }
    ++counts.clip_gain_envelopes;
    return;
  }
  const double L = clip.length;
  const double pf = play_factor(clip);
  const double A = clip.fade_in_length;
  const double B = clip.fade_out_length;
  // From here times are in item seconds, 0 to L, and are multiplied by pf only when looked up or
  // written.
  std::vector<double> times = {0.0, L};
  if (fade_in_envelope) {
    for (int k = 0; k <= 128; ++k) times.push_back(k * A / 128);
    // The grid above steps by A/128, which is 8/1024 of the fade. These extra times split its
    // first and last steps into eighths, where a fade may bend most sharply.
    for (int k = 1; k <= 7; ++k) {
      times.push_back(A * k / 1024);
      times.push_back(A * (1 - k / 1024.0));
    }
    times.push_back(step);
    times.push_back(A - step);
  }
  if (fade_out_envelope) {
    for (int k = 0; k <= 128; ++k) times.push_back((L - B) + k * B / 128);
    for (int k = 1; k <= 7; ++k) {
      times.push_back((L - B) + B * k / 1024);
      times.push_back(L - B * k / 1024);
    }
    times.push_back((L - B) + step);
    times.push_back(L - step);
  }
  std::vector<std::pair<double, double>> between;
  for (size_t i = 0; i < points.size(); ++i) {
    // Gain points are in take time: with pf = 2, a point at 3 is sampled at 1.5 and written at 3
    // again.
    times.push_back(points[i].first / pf);
    if (i == 0) continue;
    between.clear();
    revrpp::fader_travel_points(points[i - 1].second, points[i].second, between);
    for (const auto& [f, fdb] : between) {
      times.push_back((points[i - 1].first + f * (points[i].first - points[i - 1].first)) / pf);
    }
  }
  std::stable_sort(times.begin(), times.end());
  head(out);
  // The level lookup searches the points by position.
  std::vector<std::pair<double, double>> ordered = points;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const GainAt gain_at(ordered);
  bool any = false;
  double last = 0;
  for (double t : times) {
    if (!std::isfinite(t)) continue;
    // Clamping brings sample times that fall outside a very short item back onto its edges; the
    // next check then drops the repeats.
    const double m = std::min(std::max(t, 0.0), L);
    if (any && m < last + kEdge) continue;
    double gain = 1;
    // The strict comparison also keeps a fade of length 0 from dividing by zero. Where the two
    // fades overlap, their gains multiply.
    if (fade_in_envelope && m < A) {
      gain = revrpp::fade_gain(clip.fade_in_params[0], clip.fade_in_params[1], clip.fade_in_params[2], 1, m / A);
    }
    if (fade_out_envelope && m > L - B) {
      gain *= revrpp::fade_gain(clip.fade_out_params[0], clip.fade_out_params[1], clip.fade_out_params[2], 0,
                                (m - (L - B)) / B);
    }
    // The size check is needed because the lookup reads the first point without testing for an
    // empty list.
    if (points.size() > 1) gain *= gain_of(gain_at.db(m * pf));
    revrpp::appendf(out, "        PT %.10f %.9f 0\n", m * pf, gain);
    last = m;
    any = true;
  }
  out += "      >\n";
  // An envelope that draws only fades is not counted as a clip gain envelope.
  if (points.size() > 1) ++counts.clip_gain_envelopes;
}

}  // namespace korrin::revconv
