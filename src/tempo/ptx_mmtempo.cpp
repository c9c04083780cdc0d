// Module mmtempo: the tempo plan of a middle model.
#include "tempo/ptx_mmtempo.h"

#include <algorithm>
#include <cmath>

#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rpp.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {

// Reads a project's tempo line and tempo envelope and plans tempo and meter events in ticks.
// read_tempo_envelope() gathers the points, makes sure the first one carries a time signature, and
// passes them through expand_ramps() and then segments(). One walk over the expanded points then
// sums quarter notes, adds an event where the tempo changes, and lets meter_point() count bars.
// The segment lists stay in the plan, so that quarters_at() can turn seconds into quarters
// afterwards. A value that cannot be used stops the reading with plan.error, while smaller
// departures from the project become notes.
constexpr const char* kPointNotNumber = "a tempo point that is not a number";
constexpr const char* kTempoNotNumber = "TEMPO is not a number";
constexpr const char* kMovedToBar1 =
    " s: the first time signature this tool writes (the ones before it are NOT WRITTEN): moved "
    "to bar 1 at the session start, so the session's bars before it are not the project's";
// One tolerance serves seconds, BPM and quarter notes alike.
constexpr double kEps = 1e-9;
// A 4/4 bar is four quarters, so 3840000 ticks.
constexpr double kTicksPerQuarter = 960000.0;
// Ticks beyond this are not held by a signed 64-bit number.
constexpr double kTickLimit = 9.0e18;
// The most steps the ramps of one envelope are written as.
constexpr std::int64_t kMostSteps = 1000000;

// A value read as a finite float and truncated toward zero to a signed 32-bit number (wrapped
// as a 32-bit integer does); false when it is no finite number or beyond 64 bits.
bool int32_value(const std::string& text, std::int32_t& out) {
  double v = 0;
  if (!compat::parse_finite_float(text, v)) return false;
  const double t = std::trunc(v);
  // Checked before the cast, because casting a double that int64_t cannot hold is undefined. The
  // cast through uint32_t then wraps, so 4294967297 reads as 1.
  if (!(std::fabs(t) < kTickLimit)) return false;
  out = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(t)));
  return true;
}

// The tick of a quarter-note count, false when it is beyond 64 bits.
bool tick_of(double quarters, std::int64_t& tick) {
  const double x = kTicksPerQuarter * quarters;
  // Written as a negated comparison so that NaN fails as well as values that are too large. 2.5
  // quarters pass and give tick 2400000.
  if (!(std::fabs(x) < kTickLimit)) return false;
  tick = compat::round_half_even_int(x);
  return true;
}

std::string time_text(double seconds) { return compat::format_fixed(seconds, 6); }

// Both bounds are excluded: exactly 5 and exactly 1000 BPM are refused.
bool in_range(double bpm) { return bpm > 5 && bpm < 1000; }

std::string tempo_error(const TempoPoint& p) {
  return "a tempo of " + compat::format_g(p.bpm) + " BPM at " + time_text(p.time) + " s";
}

// Ramps as steps, each at the ramp's tempo at its midpoint.
std::vector<TempoPoint> expand_ramps(const std::vector<TempoPoint>& points, TempoPlan& plan) {
  std::vector<TempoPoint> out;
  std::int64_t ramps = 0;
  std::int64_t steps = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    TempoPoint p = points[i];
    // The last point has nothing to ramp to, and a ramp between equal tempos is just a step.
    const bool ramp =
        i + 1 < points.size() && p.shape == 0 && std::fabs(points[i + 1].bpm - p.bpm) > kEps;
    if (!ramp) {
      // Every point that leaves this function has shape 1, so the later passes need not know about
      // ramps.
      p.shape = 1;
      out.push_back(p);
      continue;
    }
    const TempoPoint& q = points[i + 1];
    // With flag 2 on either end there is no tempo to ramp from or to.
    if ((p.flags & 2) != 0 || (q.flags & 2) != 0) {
      plan.notes.push_back("the tempo point at " + time_text(p.time) +
                           " s ramps to a point whose flags say it sets no tempo: written as a "
                           "step");
      p.shape = 1;
      out.push_back(p);
      continue;
    }
    const double dt = q.time - p.time;
    // Two points at one time make a jump; going on would divide by a zero span.
    if (!(dt > kEps)) {
      p.shape = 1;
      out.push_back(p);
      continue;
    }
    const double slope = (q.bpm - p.bpm) / dt;
    // Step length in seconds: shorter the steeper the ramp, but held between 0.01 and 0.25. A ramp
    // from 120 to 124 BPM over 4 s has slope 1, where the root is about 0.49, so steps are 0.25 s
    // and there are 16. At slope 6 they are about 0.2 s.
    const double g = std::min(0.25, std::max(0.01, std::sqrt(0.24 / std::fabs(slope))));
    const double count = std::max(1.0, std::ceil(dt / g));
    // The steps of all ramps are held to a bound, so that a ramp over an immense span cannot
    // exhaust the memory: each step is still the ramp's tempo at its midpoint, only longer.
    const double left = std::max(1.0, static_cast<double>(kMostSteps - steps));
    // left is at least 1, so a ramp met after the bound is used up still gives one step.
    const auto n = static_cast<std::int64_t>(std::min(count, left));
    for (std::int64_t k = 0; k < n; ++k) {
      // Computed from k instead of adding up step lengths, so rounding errors do not build up and
      // each step begins where the one before it ends.
      const double start = (static_cast<double>(k) * dt) / static_cast<double>(n) + p.time;
      const double end = (static_cast<double>(k + 1) * dt) / static_cast<double>(n) + p.time;
      TempoPoint step;
      step.time = start;
      // The first of the 16 steps in the example from 120 to 124 BPM runs from 0 to 0.25 s and
      // gets 120.125 BPM.
      step.bpm = ((end + start) * 0.5 - p.time) * slope + p.bpm;
      step.shape = 1;
      // Only the first step carries the signature and the flags; otherwise each step would ask for
      // the meter change again.
      step.signature = k == 0 ? p.signature : 0;
      step.flags = k == 0 ? p.flags : 0;
      out.push_back(step);
    }
    ++ramps;
    steps += n;
  }
  if (ramps > 0)
    plan.notes.push_back(compat::str_i64(ramps) + " tempo ramp(s) written as " +
                         compat::str_i64(steps) +
                         " steps (Pro Tools stores a drawn ramp as steps too)");
  return out;
}

// Fills three lists that share one index: where a segment starts in seconds, how many quarters
// have passed by then, and its tempo. The points must be in time order, as each entry builds on
// the one before.
void segments(const std::vector<TempoPoint>& points, TempoPlan& plan) {
  plan.segment_seconds.reserve(points.size());
  plan.segment_quarters.reserve(points.size());
  plan.segment_bpm.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const TempoPoint& p = points[i];
    if (i == 0) {
      plan.segment_seconds.push_back(p.time);
      plan.segment_quarters.push_back(0);
      plan.segment_bpm.push_back(p.bpm);
      continue;
    }
    const double prev_t = plan.segment_seconds.back();
    const double prev_bpm = plan.segment_bpm.back();
    plan.segment_seconds.push_back(p.time);
    // The stretch up to this point ran at the previous tempo: 3 s at 120 BPM add 6 quarters.
    plan.segment_quarters.push_back(plan.segment_quarters.back() +
                                    ((p.time - prev_t) * prev_bpm) / 60);
    // A point with flag 2 sets no tempo, so the one before it carries on.
    plan.segment_bpm.push_back((p.flags & 2) != 0 ? prev_bpm : p.bpm);
  }
  plan.has_segments = true;
}

// The meter in force during the walk, with the quarter count and the bar at which it was written.
// Signatures that are not written leave it unchanged.
struct Meter {
  bool set = false;
  std::int64_t numerator = 0;
  std::int64_t denominator = 0;
  double quarters = 0;  // the quarter count at the current meter
  std::int64_t bar = 1;
};

struct MeterRow {
  std::int64_t tick;
  std::int64_t bar;
  std::int64_t numerator;
  std::int64_t denominator;
};

// Handles one point's time signature; sum is the quarter count at that point. Calls must come in
// time order, because bars are counted from the last meter that was written.
void meter_point(const TempoPoint& p, double sum, Meter& meter, std::vector<MeterRow>& rows,
                 TempoPlan& plan) {
  if ((p.flags & 1) == 0 || p.signature == 0) return;
  // The signature packs the numerator in the low 16 bits and the denominator above them: 3/4 is 3
  // + 4 * 65536 = 262147.
  const std::int64_t num = static_cast<std::uint32_t>(p.signature) & 0xffffu;
  const std::int64_t den = p.signature >> 16;
  const std::string head =
      compat::format("time signature %ld/%ld at ", num, den) + time_text(p.time);
  const bool writable =
      (den == 1 || den == 2 || den == 4 || den == 8 || den == 16 || den == 32 || den == 64) &&
      num >= 1 && num <= 99;
  if (!writable) {
    plan.notes.push_back(head + " s: not one this tool writes: NOT WRITTEN");
    return;
  }
  if (!meter.set) {
    // The first signature that can be written opens the map at bar 1 wherever it stands: when
    // the project's first one could not be written, this one is moved there.
    if (sum > kEps)
      plan.notes.push_back(head + kMovedToBar1);
    // The count starts at quarter 0 even when this signature stands later, so that bars go on
    // being counted from the session start.
    meter = {true, num, den, 0, 1};
    rows.push_back({0, 1, num, den});
    return;
  }
  // A repeated meter adds no row and leaves the counting point where it was.
  if (num == meter.numerator && den == meter.denominator) return;
  // Bars since the last written meter. A 6/8 bar is 6 * 4 / 8 = 3 quarters, so 12 quarters make 4
  // bars.
  const double bars = (sum - meter.quarters) / (static_cast<double>(meter.numerator) * 4.0 /
                                                static_cast<double>(meter.denominator));
  std::int64_t tick = 0;
  const bool fits = std::fabs(bars) < kTickLimit && tick_of(sum, tick);
  const std::int64_t e = fits ? compat::round_half_even_int(bars) : 0;
  // A change must sit on a bar line, within 0.0001 of a bar, and at least one bar after the last.
  // In 4/4 from the start, 16 quarters give 4 bars and the change opens bar 5, while 14 give 3.5
  // and are refused.
  if (!fits || std::fabs(bars - static_cast<double>(e)) > 1e-4 || e < 1) {
    plan.notes.push_back(head +
                         " s: it falls in the middle of a bar, where a Pro Tools meter change "
                         "cannot sit: NOT WRITTEN (from there on the session's bars are not the "
                         "project's)");
    return;
  }
  meter.bar += e;
  rows.push_back({tick, meter.bar, num, den});
  meter.numerator = num;
  meter.denominator = den;
  meter.quarters = sum;
}

}  // namespace

// Compares the time alone, so points at one time tie and the stable sort keeps them in the
// project's order.
bool tempo_point_before(const TempoPoint& a, const TempoPoint& b) { return a.time < b.time; }

double TempoPlan::quarters_at(double seconds) const {
  // Without segments the tempo is taken as 120 BPM, which is two quarters a second.
  if (segment_seconds.empty()) return 2 * seconds;
  std::size_t i = 0;
  // Finds the last segment that has begun, with a little slack for rounding; a time before the
  // first one is reckoned from segment 0. With 120 BPM from 0 and 60 BPM from 3 s, 5 s gives 6 + 2
  // = 8 quarters.
  for (std::size_t k = 0; k < segment_seconds.size(); ++k)
    if (seconds + 1e-12 >= segment_seconds[k]) i = k;
  return (segment_bpm[i] * (seconds - segment_seconds[i])) / 60 + segment_quarters[i];
}

// The fallback also covers a plan whose reading stopped at an error before segments() ran.
double quarters_at_or_120(const TempoPlan& plan, double seconds) {
  if (plan.has_segments && !plan.segment_seconds.empty()) return plan.quarters_at(seconds);
  return 2 * seconds;
}

void read_tempo_envelope(const std::vector<std::string>& lines, TempoPlan& plan) {
  // What counts when the project has no TEMPO line.
  std::vector<std::string> values = {"120", "4", "4"};
  bool tempo_seen = false;
  std::vector<TempoPoint> points;
  std::int64_t depth = 0;
  bool envelope = false;
  TokenLine tokens;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& first = tokens.front();
    if (!first.empty() && first[0] == '<') {
      ++depth;
      // Depth is already raised here, so 2 means directly under the root. Any other opening line
      // switches the flag off.
      envelope = depth == 2 && first == "<TEMPOENVEX";
    } else if (first == ">") {
      --depth;
      envelope = false;
    } else if (depth == 1 && first == "TEMPO") {
      // The first TEMPO line counts; later ones are passed over.
      if (!tempo_seen) values.assign(tokens.begin() + 1, tokens.end());
      tempo_seen = true;
    } else if (depth == 2 && envelope && first == "PT") {
      TempoPoint p;
      // Time and tempo are required; shape, signature and flags are read only if the line is long
      // enough, and token 5 is not looked at. One unreadable point ends the whole reading.
      bool ok = tokens.size() >= 3 && compat::parse_float(tokens[1], p.time) &&
                std::isfinite(p.time) && compat::parse_float(tokens[2], p.bpm) &&
                std::isfinite(p.bpm);
      if (ok && tokens.size() >= 4) ok = int32_value(tokens[3], p.shape);
      if (ok && tokens.size() >= 5) ok = int32_value(tokens[4], p.signature);
      if (ok && tokens.size() >= 7) ok = int32_value(tokens[6], p.flags);
      if (!ok) {
        plan.error = kPointNotNumber;
        return;
      }
      points.push_back(p);
    }
  }

  double bpm = 0;
  std::int32_t numerator = 4;
  std::int32_t denominator = 4;
  // With fewer than three values the meter stays 4/4.
  if (values.empty() || !compat::parse_finite_float(values[0], bpm) ||
      (values.size() >= 3 &&
       (!int32_value(values[1], numerator) || !int32_value(values[2], denominator)))) {
    plan.error = kTempoNotNumber;
    return;
  }
  // Packed in 64 bits and narrowed through uint32_t, so that large values wrap instead of
  // overflowing a signed integer.
  const auto signature = static_cast<std::int32_t>(static_cast<std::uint32_t>(
      static_cast<std::int64_t>(numerator) + 65536 * static_cast<std::int64_t>(denominator)));
  const TempoPoint project{0, bpm, 1, signature, 1};
  if (points.empty()) {
    points.push_back(project);
  } else {
    std::stable_sort(points.begin(), points.end(), tempo_point_before);
    // An envelope that begins late gets the project's tempo at 0 in front. That point has shape 1,
    // so it holds until the first envelope point instead of ramping to it.
    if (points.front().time > kEps) {
      points.insert(points.begin(), project);
    } else if ((points.front().flags & 1) == 0 || points.front().signature == 0) {
      // The first point keeps its own tempo and borrows only the project's signature, since the
      // meter map needs one to start from.
      points.front().flags |= 1;
      points.front().signature = signature;
    }
  }

  std::vector<TempoPoint> expanded = expand_ramps(points, plan);
  segments(expanded, plan);

  std::vector<std::pair<std::int64_t, double>> events;
  events.reserve(expanded.size());
  std::vector<MeterRow> rows;
  Meter meter;
  double sum = 0;
  double running = 0;
  for (std::size_t i = 0; i < expanded.size(); ++i) {
    const TempoPoint& p = expanded[i];
    if (i == 0) {
      if (!in_range(p.bpm)) {
        plan.error = tempo_error(p);
        return;
      }
      events.emplace_back(0, p.bpm);
      running = p.bpm;
    } else {
      // Uses the tempo that ran up to this point, so it has to come before running is changed.
      sum += ((p.time - expanded[i - 1].time) * running) / 60;
      if ((p.flags & 2) != 0) {
        if (std::fabs(p.bpm - running) > kEps)
          plan.notes.push_back("tempo point at " + time_text(p.time) +
                               " s: its flags say it does not set the tempo, so REAPER plays on "
                               "at the tempo before it (measured); written so");
      } else {
        if (!in_range(p.bpm)) {
          plan.error = tempo_error(p);
          return;
        }
        // A point with the same tempo adds no event, yet its signature is still looked at below.
        if (std::fabs(p.bpm - running) > kEps) {
          std::int64_t tick = 0;
          if (!tick_of(sum, tick)) {
            plan.error = kPointNotNumber;
            return;
          }
          // Two changes that round to one tick become a single event with the later tempo.
          if (events.back().first == tick)
            events.back().second = p.bpm;
          else
            events.emplace_back(tick, p.bpm);
          running = p.bpm;
        }
      }
    }
    // Called for each point once sum has reached it, including points that set no tempo, because
    // those may still carry a signature.
    meter_point(p, sum, meter, rows, plan);
  }
  // The expanded points are done with: a ramp over a long span makes a million of them, so
  // they are let go before the plan's own lists of as many events are made.
  std::vector<TempoPoint>().swap(expanded);

  // A single 120 BPM event at tick 0 leaves writes_tempo unset and the event lists unfilled; a
  // lone 4/4 at bar 1 is treated the same way below.
  if (!(events.size() == 1 && events[0].first == 0 && events[0].second == 120.0)) {
    plan.writes_tempo = true;
    plan.tempo_events.reserve(events.size());
    plan.tempo_events_f64.reserve(events.size());
    for (const auto& [tick, value] : events) {
      plan.tempo_events.push_back({BigInt::from_i64(tick), value});
      plan.tempo_events_f64.emplace_back(static_cast<double>(tick), value);
    }
    // Moved last, because the loop above still reads the events.
    plan.tempo_events_i64 = std::move(events);
  }
  if (!(rows.size() == 1 && rows[0].tick == 0 && rows[0].bar == 1 && rows[0].numerator == 4 &&
        rows[0].denominator == 4)) {
    plan.writes_meter = true;
    for (const MeterRow& row : rows) {
      plan.meter_events.push_back({BigInt::from_i64(row.tick), BigInt::from_i64(row.bar),
                                   BigInt::from_i64(row.numerator),
                                   BigInt::from_i64(row.denominator), 0});
      // The same rows again as plain integers; the lists share the index of meter_events.
      plan.meter_ticks.push_back(row.tick);
      plan.meter_bars.push_back(static_cast<std::int32_t>(row.bar));
      plan.meter_numerators.push_back(static_cast<std::int32_t>(row.numerator));
      plan.meter_denominators.push_back(static_cast<std::int32_t>(row.denominator));
      if (row.denominator != 4 && row.denominator != 8)
        plan.notes.push_back(compat::format(
            "meter %ld/%ld at bar %ld: Pro Tools' click for it is written as a quarter note",
            row.numerator, row.denominator, row.bar));
    }
  }
}

namespace mmtempo {

// Returns true even when the envelope could not be used, so callers have to check out.error too.
bool plan(std::string_view model, TempoPlan& out, std::string& error) {
  sysutil::TimedStage stage("mmtempo:plan");
  out = TempoPlan();
  std::string rpp;
  if (!mm2rpp(model, rpp, error, nullptr)) return false;
  const auto held_lines = shared_lines(rpp);
  const std::vector<std::string>& lines = *held_lines;
  read_tempo_envelope(lines, out);
  return true;
}

// Remembers the plan of the last model only, so a different model replaces it. A plan that carries
// its own error text is kept as well.
bool plan_cached(std::string_view model, TempoPlan& out, std::string& error) {
  struct Entry {
    bool held = false;
    compat::SharedText model;
    TempoPlan plan;
  };
  static Entry* entry = new Entry();
  // held is tested first so that the entry, before its first use, cannot match an empty model.
  if (entry->held && entry->model == model) {
    out = entry->plan;
    return true;
  }
  // A failed call returns before the entry is touched, so the plan held from an earlier model
  // stays usable.
  if (!plan(model, out, error)) return false;
  entry->held = true;
  entry->model = model;
  entry->plan = out;
  return true;
}

}  // namespace mmtempo
}  // namespace korrin
