// Module revrpp (envelopes).
#include "write/ptx_revrpp_envelope.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_levels.h"

namespace korrin::revrpp {

namespace {

// Writes automation lanes and ready-made point lists as REAPER envelope blocks, and cuts or
// re-bases such lists. Lane values pass through mapped_value. Larger volume moves also get
// intermediate points from travel, which walks one of these two tables of fader positions.
// Settings and counters are shared through writer(), so the envelope state must be set before a
// lane is written.
constexpr double kCurveABreaks[] = {-0.5721, 0.5721, 2.3063, 3.4102, 3.8517, 4.0};
constexpr double kCurveBBreaks[] = {0.0, 1.9506, 3.088, 4.8099, 5.9152, 6.355, 6.5};

// The dB of a track-fader position: the first segment goes on above +12 dB.
double curve_a_db(double x) {
  // Smaller positions are louder: -0.5721 gives 12 dB and -1.5721 gives 22.488 dB.
  if (x <= -0.5721) return (-0.5721 - x) * 10.488 + 12;
  return revutil::curve_a_to_db(x);
}

// The dB of a clip-gain fader position: 36 at its top.
double curve_b_db(double x) {
  if (x <= 0) return 36;
  return revutil::curve_b_to_db(x);
}

// (fraction, dB) pairs along a fader's travel from position g to h: every breakpoint strictly
// between them, then steps of at most 1.5 dB (at most 200 a segment) in each segment; the start
// itself is not yielded, the end is not either.
template <std::size_t N, typename Db>
void travel(double g, double h, const double (&breaks)[N], Db db,
            std::vector<std::pair<double, double>>& out) {
  // The list becomes g, the breakpoints in travel order, then h. The tables must stay ascending,
  // because a falling move reads them backwards. The 1e-9 margin keeps a breakpoint that coincides
  // with an end from appearing twice.
  std::vector<double> list{g};
  if (h > g) {
    for (double b : breaks) {
      if (b > g + 1e-9 && b < h - 1e-9) list.push_back(b);
    }
  } else {
    for (std::size_t i = N; i-- > 0;) {
      const double b = breaks[i];
      if (b < g - 1e-9 && b > h + 1e-9) list.push_back(b);
    }
  }
  list.push_back(h);
  for (std::size_t k = 0; k + 1 < list.size(); ++k) {
    const double l = list[k], o = list[k + 1];
    const double m = db(l), t = db(o);
    // A segment spanning 4 dB gets ceil(4 / 1.5) = 3 steps. Equal levels would give 0 steps, so
    // the count is raised to 1 and the segment's starting breakpoint still comes out.
    int steps = static_cast<int>(std::ceil(std::fabs(m - t) / 1.5));
    steps = std::min(steps, 200);
    if (steps <= 0) steps = 1;
    // Only the first segment skips j = 0, which is g itself. Later segments begin with their
    // breakpoint.
    for (int j = k == 0 ? 1 : 0; j < steps; ++j) {
      const double w = l + (o - l) * j / steps;
      // The fraction is of the whole move, not of the segment, and runs from 0 towards 1 in both
      // directions. The callers rule out g equal to h first, as this would divide by zero.
      out.emplace_back((w - g) / (h - g), db(w));
    }
  }
}

double mapped_value(int kind, double value, double scale) {
  switch (kind) {
    case kVolume: {
      // Volume is stored in tenths of a dB: -60 is -6 dB, a gain of about 0.501.
      const double gain = std::pow(10.0, value / 10.0 / 20.0);
      return scale != 1 ? gain * scale : gain;
    }
    case kMute: return value == 1 ? 0.0 : 1.0;
    // The sign is flipped, so 50 becomes -0.5. Zero is handled apart because negating it would
    // print as "-0.000000000".
    default: return value == 0 ? 0.0 : -value / 100.0;
  }
}

bool arms(std::string_view name) {
  return name == "VOLENV2" || name == "PANENV2" || name == "MUTEENV" || name == "DUALPANENVL" ||
         name == "DUALPANENV";
}

}  // namespace

namespace {

// Text written to an open file goes out in pieces of about this size, so that a lane of many
// points never stands in memory whole.
constexpr std::size_t kFlushSize = 1 << 16;

// A null file means the caller wants the whole text in the string, so nothing is flushed. With a
// file, the caller must still write whatever remains at the end.
void flush_if_big(std::string& out, std::FILE* file) {
  if (file != nullptr && out.size() >= kFlushSize) {
    write_text(file, out);
    out.clear();
  }
}

int envelope_to(std::string& out, std::FILE* file, const std::string& name,
                const ptxread::AutoLane& lane, int kind, const std::string& indent,
                bool write_when_empty) {
  WriterState& st = writer();
  if (lane.points.empty() && !write_when_empty) return 0;
  const char* I = indent.c_str();
  double scale = 1;
  // The track scale applies to VOLENV2 alone and the aux scale to names starting with AUXVOLENV.
  // Other volume envelopes keep a scale of 1.
  if (kind == kVolume) {
    if (st.volume_scale != 1 && name == "VOLENV2") {
      scale = st.volume_scale;
    } else if (st.aux_volume_scale != 1 && name.rfind("AUXVOLENV", 0) == 0) {
      scale = st.aux_volume_scale;
    }
  }
  // Shape 1 is REAPER's square shape: a mute value holds until the next point instead of sliding
  // towards it.
  const int shape = kind == kMute ? 1 : 0;
  const int arm = st.envelope_arm && arms(name) ? 1 : 0;
  appendf(out,
          "%s<%s\n%s  ACT %d -1\n%s  VIS 1 1 1\n%s  LANEHEIGHT 0 0\n%s  ARM %d\n"
          "%s  DEFSHAPE %d -1 -1\n",
          I, name.c_str(), I, st.envelope_active, I, I, I, arm, I, shape);
  appendf(out, "%s  PT %.10f %.9f %d\n", I, 0.0, mapped_value(kind, lane.initial, scale), shape);

  const revutil::TimeBase& base = revutil::time_base();
  const revutil::PositionClock clock(base);
  // One sample's duration, the least spacing allowed between ramp points.
  const double period = 1.0 / revutil::session_rate(base);
  const bool ticks = lane.ticks != 0;
  std::vector<std::pair<double, double>> ramp;
  double previous_time = 0;
  for (std::size_t k = 0; k < lane.points.size(); ++k) {
    const ptxread::AutoPoint& q = lane.points[k];
    const double tk = clock.seconds(q.position, ticks);
    if (kind == kVolume && k >= 1) {
      const ptxread::AutoPoint& p = lane.points[k - 1];
      const double dp = p.value / 10.0, dq = q.value / 10.0;
      // A move from -60 to -120 tenths is 6 dB and gets ramp points; one of exactly 1.5 dB does
      // not. The step from the initial value to the first lane point is never ramped, since k
      // starts at 1 here.
      if (std::fabs(dp - dq) > 1.5) {
        const double g = revutil::db_to_curve_a(dp), h = revutil::db_to_curve_a(dq);
        if (std::fabs(h - g) >= 1e-12) {
          ramp.clear();
          travel(g, h, kCurveABreaks, curve_a_db, ramp);
          double last = previous_time;
          long written = 0;
          for (const auto& [fraction, db] : ramp) {
            // Interpolation is done in the lane's own unit, samples or ticks, and only then
            // converted to seconds by the clock.
            const double time =
                clock.seconds(p.position + fraction * (q.position - p.position), ticks);
            // Ramp points stay at least one sample after the last point written and one before the
            // target, so times keep rising. A very short ramp may therefore get none, and is then
            // not counted.
            if (time >= last + period && time <= tk - period) {
              double gain = std::pow(10.0, db / 20.0);
              if (scale != 1) gain *= scale;
              appendf(out, "%s  PT %.10f %.9f 0\n", I, time, gain);
              flush_if_big(out, file);
              last = time;
              ++written;
            }
          }
          if (written > 0) {
            st.travel_ramps += 1;
            st.travel_points += written;
          }
        }
      }
    }
    appendf(out, "%s  PT %.10f %.9f %d\n", I, tk, mapped_value(kind, q.value, scale), shape);
    flush_if_big(out, file);
    previous_time = tk;
  }

  // The sub-block holds stored tenths of a dB, without the scale or the added ramp points. The
  // short form takes its initial level from the writer state, not from the lane.
  if (st.model_output && kind == kVolume) {
    if (st.receive_short_form) {
      appendf(out,
              "%s  <PROTOOLS\n%s    VOLUME_LANE unit=samples base=0 points=0 "
              "initial_tenths_db=%.0f travel=pt_fader\n%s  >\n",
              I, I, st.receive_initial_tenths, I);
    } else {
      const bool trim = name == "VOLENV3";
      appendf(out, "%s  <PROTOOLS\n%s    %s unit=%s base=%llu points=%lu initial_tenths_db=%.0f%s\n",
              I, I, trim ? "TRIM_LANE" : "VOLUME_LANE", ticks ? "ticks" : "samples",
              static_cast<unsigned long long>(lane.base),
              static_cast<unsigned long>(lane.points.size()), lane.initial,
              trim ? "" : " travel=pt_fader");
      for (const ptxread::AutoPoint& p : lane.points) {
        appendf(out, "%s    %s position=%.0f tenths_db=%.0f\n", I,
                trim ? "TRIM_POINT" : "VOLUME_POINT", p.position, p.value);
        flush_if_big(out, file);
      }
      appendf(out, "%s  >\n", I);
    }
  }
  appendf(out, "%s>\n", I);
  // Added ramp points and the initial point at time 0 are not in this count.
  return static_cast<int>(lane.points.size());
}

void point_envelope_to(std::string& out, std::FILE* file, const std::string& name, int number,
                       const TimedValues& points, double level_db) {
  appendf(out,
          "    <%s %d\n      ACT 1 -1\n      VIS 1 1 1\n      LANEHEIGHT 0 0\n      ARM 0\n"
          "      DEFSHAPE 0 -1 -1\n",
          name.c_str(), number);
  for (const auto& [time, value] : points) {
    appendf(out, "      PT %.10f %.9f 0\n", time, value);
    flush_if_big(out, file);
  }
  if (writer().model_output && name == "AUXVOLENV") {
    appendf(out,
            "      <PROTOOLS\n        VOLUME_LANE unit=samples base=0 points=0 "
            "initial_tenths_db=%.0f travel=pt_fader\n      >\n",
            std::floor(level_db * 10 + 0.5));
  }
  out += "    >\n";
}

}  // namespace

int write_envelope(std::string& out, const std::string& name, const ptxread::AutoLane& lane,
                   int kind, const std::string& indent, bool write_when_empty) {
  return envelope_to(out, nullptr, name, lane, kind, indent, write_when_empty);
}

int write_envelope(std::FILE* file, const std::string& name, const ptxread::AutoLane& lane,
                   int kind, const std::string& indent, bool write_when_empty) {
  std::string text;
  const int n = envelope_to(text, file, name, lane, kind, indent, write_when_empty);
  // Writes what is left after the flushes made along the way; the closing line is always in this
  // part.
  write_text(file, text);
  return n;
}

void write_point_envelope(std::string& out, const std::string& name, int number,
                          const TimedValues& points, double level_db) {
  point_envelope_to(out, nullptr, name, number, points, level_db);
}

void write_point_envelope(std::FILE* file, const std::string& name, int number,
                          const TimedValues& points, double level_db) {
  std::string text;
  point_envelope_to(text, file, name, number, points, level_db);
  write_text(file, text);
}

namespace {
// Expects points in time order, as only the last one is compared with t. Passing this test
// guarantees both callers a point i + 1.
bool nothing_after(const TimedValues& points, double t) {
  return points.size() < 2 || t <= 0 || points.back().first <= t + 1e-9;
}
}  // namespace

void cut_points_at(TimedValues& points, double t) {
  if (nothing_after(points, t)) return;
  std::size_t i = 0;
  while (i + 1 < points.size() && points[i + 1].first < t) ++i;
  const auto& a = points[i];
  const auto& b = points[i + 1];
  // Computed before the resize, which would invalidate a and b. With (0, 1), (2, 0), (4, 1) and t
  // = 1 the value is 0.5 and the list becomes (0, 1), (1, 0.5).
  const double value = b.first == a.first
                           ? a.second
                           : a.second + (b.second - a.second) * (t - a.first) / (b.first - a.first);
  points.resize(i + 1);
  points.emplace_back(t, value);
}

double points_after(TimedValues& points, double t) {
  if (nothing_after(points, t)) return -1;
  // i: the last point at or before t (the first point when none is), so that t lies between
  // point i and the point after it.
  std::size_t i = 0;
  while (i + 1 < points.size() && points[i + 1].first <= t) ++i;
  // With (0, 1), (2, 0), (4, 1) and t = 1 the result is (0, 0.5), (1, 0), (3, 1). Where two points
  // share time t, this takes the later value and cut_points_at the earlier, so a jump at the cut
  // stays sharp on both sides.
  const auto& a = points[i];
  const auto& b = points[i + 1];
  const double v = b.first == a.first
                       ? b.second
                       : a.second + (b.second - a.second) * (t - a.first) / (b.first - a.first);
  TimedValues rebased;
  rebased.reserve(points.size() - i);
  rebased.emplace_back(0.0, v);
  for (std::size_t k = i + 1; k < points.size(); ++k) {
    rebased.emplace_back(points[k].first - t, points[k].second);
  }
  points = std::move(rebased);
  return v;
}

void fader_travel_points(double a_db, double b_db, std::vector<std::pair<double, double>>& out) {
  out.clear();
  if (std::fabs(a_db - b_db) <= 1.5) return;
  if (a_db >= 36 && b_db >= 36) return;
  // Levels of 36 dB or more sit at position 0, the top of the fader, without calling the inverse
  // curve. Two such levels involve no travel and have already returned.
  const double d = a_db >= 36 ? 0.0 : revutil::db_to_curve_b(a_db);
  const double c = b_db >= 36 ? 0.0 : revutil::db_to_curve_b(b_db);
  if (std::fabs(c - d) < 1e-12) return;
  travel(d, c, kCurveBBreaks, curve_b_db, out);
}

}  // namespace korrin::revrpp
