// The tempo envelope: the real sessions' blocks, the meter changes on and between points, the
// tempo ramps over generated staircases (beat counts kept within a sample, the runs that are
// not ramps, the runs left as steps), the clock against the decoder's walk, and the check of a
// tempo map that no project can play.
#include "convert/ptx_revconv_tempo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_state.h"
#include "rev_run.h"
#include "timeline_support.h"
#include "write/ptx_revutil_levels.h"

namespace korrin {
namespace {

constexpr double kQuarter = 960000.0;

class RevTempo : public revtest::RevTest {};

// FoolMe's envelope: its one tempo event and its two meter changes.
const std::string kFoolMeEnvelope =
    "  <TEMPOENVEX\n"
    "    PT 0.0000000000 141.300118 1 262148 0 1\n"
    "    PT 74.7345448476 141.300118 1 262147 0 3\n"
    "    PT 76.0084291348 141.300118 1 262148 0 3\n"
    "  >\n";

ptxread::MeterEvent meter(double quarters, int num, int den) {
  ptxread::MeterEvent m;
  m.position = quarters * kQuarter;
  m.numerator = num;
  m.denominator = den;
  return m;
}

std::string envelope(const TempoInputs& in, RevCounts& counts) {
  std::string out;
  revconv::write_tempo_envelope(out, in, counts);
  return out;
}

// The written block of each real session.
TEST_F(RevTempo, RealSessionsWriteFoolMesMetersAndNothingForTheOthers) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const testing::RealSession& session : testing::real_sessions()) {
    SCOPED_TRACE(session.name);
    ASSERT_TRUE(revtest::load_real(session));
    std::string out;
    revconv::write_tempo_envelope(out);
    const RevCounts& counts = revconv::state().counts;
    EXPECT_EQ(counts.tempo_changes, 0u);
    if (std::string(session.key) == "FM") {
      EXPECT_EQ(out, kFoolMeEnvelope);
      EXPECT_EQ(counts.meter_changes_written, 2u);
      // The conversion tempo is the one event's, and plain tick positions are timed at it.
      EXPECT_EQ(revconv::state().tempo, 141.3001179245283);
      EXPECT_DOUBLE_EQ(revutil::position_seconds(kQuarter, true), 60 / 141.3001179245283);
    } else {
      EXPECT_EQ(out, "");
      EXPECT_EQ(counts.meter_changes_written, 0u);
    }
    revconv::state().session.reset();
  }
}

// The envelope is the session's tempo map as the loading decoded it, whatever tempo the project
// is given: FoolMe's one tempo event keeps its tempo, and its meter changes are timed by it, when
// --tempo sets 97 BPM (the conversion's own tempo map drops a lone event).
TEST_F(RevTempo, AGivenTempoLeavesTheSessionsOneEventItsTempo) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const testing::RealSession& session : testing::real_sessions()) {
    if (std::string(session.key) != "FM") continue;
    revdecoders::bound() = revdecoders::built();
    revconv::reset_state();
    RevOptions options;
    options.input = (testing::fixtures_dir() / session.path).string();
    options.tempo = 97;
    int result = -1;
    ASSERT_TRUE(revconv::load_session(options, result));
    EXPECT_EQ(revconv::state().tempo, 97);
    EXPECT_TRUE(revconv::state().tempo_map.empty());
    std::string out;
    revconv::write_tempo_envelope(out);
    EXPECT_EQ(out, kFoolMeEnvelope);
    revconv::state().session.reset();
  }
}

TEST(RevTempoMeters, ChangesSkipRepeatsOfTheMeterInForce) {
  struct Case {
    std::vector<ptxread::MeterEvent> meters;
    std::vector<size_t> changes;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{meter(0, 4, 4)}, {}},
      {{meter(0, 4, 4), meter(4, 4, 4), meter(8, 3, 4)}, {2}},
      {{meter(0, 4, 4), meter(4, 3, 4), meter(7, 3, 4), meter(10, 4, 4), meter(14, 4, 8)}, {1, 3, 4}},
      {{meter(0, 6, 8), meter(3, 3, 4)}, {1}},  // the same length, another meter
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(revconv::meter_changes(cases[i].meters), cases[i].changes) << i;
}

// Meter changes on points (flag 3 when the tempo holds, 1 on a new tempo), between points (a
// point of their own at the tempo in force), and the tempo-change count.
TEST(RevTempoMeters, MeterChangesTakeAPointOrMakeOne) {
  struct Case {
    const char* what;
    ptxread::TempoMap map;
    std::vector<ptxread::MeterEvent> meters;
    std::string block;
    uint32_t tempo_changes;
    uint32_t meters_written;
  };
  const std::vector<Case> cases = {
      {"one tempo, no change", {{0, 120}}, {meter(0, 4, 4)}, "", 0, 0},
      {"no tempo, no meter", {}, {}, "", 0, 0},
      {"one tempo, one change",
       {{0, 120}},
       {meter(0, 4, 4), meter(8, 3, 4)},
       "  <TEMPOENVEX\n    PT 0.0000000000 120.000000 1 262148 0 1\n    PT 4.0000000000 120.000000 1 262147 0 3\n  >\n",
       0,
       1},
      {"the project at test time: 90 BPM from 4 s, 3/4 from bar 3",
       {{0, 120}, {8 * kQuarter, 90}},
       {meter(0, 4, 4), meter(8, 3, 4)},
       "  <TEMPOENVEX\n    PT 0.0000000000 120.000000 1 262148 0 1\n    PT 4.0000000000 90.000000 1 262147 0 1\n  >\n",
       2,
       1},
      {"a change on a point that repeats the tempo",
       {{0, 120}, {8 * kQuarter, 120}},
       {meter(0, 4, 4), meter(8, 7, 8)},
       "  <TEMPOENVEX\n    PT 0.0000000000 120.000000 1 262148 0 1\n    PT 4.0000000000 120.000000 1 524295 0 3\n  >\n",
       2,
       1},
      {"a change on the first point",
       {{0, 100}, {4 * kQuarter, 110}},
       {meter(0, 4, 4), meter(0, 3, 4)},
       "  <TEMPOENVEX\n    PT 0.0000000000 100.000000 1 262147 0 3\n    PT 2.4000000000 110.000000 1\n  >\n",
       2,
       1},
      {"a change between points, repeated meters not counted",
       {{0, 120}, {8 * kQuarter, 60}},
       {meter(0, 4, 4), meter(4, 4, 4), meter(12, 3, 4)},
       "  <TEMPOENVEX\n    PT 0.0000000000 120.000000 1 262148 0 1\n    PT 4.0000000000 60.000000 1\n"
       "    PT 8.0000000000 60.000000 1 262147 0 3\n  >\n",
       2,
       1},
      {"no meters: 4/4 on the first point",
       {{0, 120}, {4 * kQuarter, 60}},
       {},
       "  <TEMPOENVEX\n    PT 0.0000000000 120.000000 1 262148 0 1\n    PT 2.0000000000 60.000000 1\n  >\n",
       2,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempoInputs in;
    in.map = c.map;
    in.meters = c.meters;
    in.project_tempo = 120;
    RevCounts counts;
    EXPECT_EQ(envelope(in, counts), c.block);
    EXPECT_EQ(counts.tempo_changes, c.tempo_changes);
    EXPECT_EQ(counts.meter_changes_written, c.meters_written);
  }
}

// The clock's seconds are the decoder's walk to the last bit, and its tempo the one in force.
TEST(RevTempoClock, SecondsAreTheDecodersWalk) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> tempo(20, 300), step(0, 4 * kQuarter);
  for (int trial = 0; trial < 20; ++trial) {
    ptxread::TempoMap map;
    double at = trial % 2 == 0 ? 0 : 3 * kQuarter;  // maps that start later too
    for (int k = 0; k < 1 + trial * 3; ++k) {
      map.push_back({at, tempo(rng)});
      at += k % 5 == 0 ? 0 : step(rng);  // equal positions too
    }
    const TempoClock clock(map, 97);
    for (int q = 0; q < 200; ++q) {
      const double ticks = std::uniform_real_distribution<double>(0, at + 8 * kQuarter)(rng);
      EXPECT_EQ(clock.seconds(ticks), ptxread::ticks_to_seconds(map, ticks, 97)) << trial << " " << ticks;
      double in_force = map.front().tempo;
      for (const ptxread::TempoPoint& p : map)
        if (p.position <= ticks) in_force = p.tempo;
      EXPECT_EQ(clock.tempo_at(ticks), in_force);
    }
    for (const ptxread::TempoPoint& p : map) EXPECT_EQ(clock.seconds(p.position), ptxread::ticks_to_seconds(map, p.position, 97));
  }
  const ptxread::TempoMap none;
  EXPECT_EQ(TempoClock(none, 90).seconds(kQuarter * 3), 2.0);
  EXPECT_EQ(TempoClock(none, 90).tempo_at(0), 90);
}

// A staircase as Pro Tools stores a drawn ramp: `flat` seconds at `from` BPM, then `steps`
// steps of `step` seconds each moving by `by` BPM, then `tail` more events `tail_step` apart.
ptxread::TempoMap staircase(double from, double flat, int steps, double step, double by, int tail = 0,
                            double tail_step = 3.0) {
  ptxread::TempoMap map;
  double ticks = 0, bpm = from;
  map.push_back({ticks, bpm});
  ticks += flat * bpm / 60 * kQuarter;
  for (int k = 0; k < steps; ++k) {
    bpm += by;
    map.push_back({ticks, bpm});
    ticks += step * bpm / 60 * kQuarter;
  }
  for (int k = 0; k < tail; ++k) {
    bpm += k % 2 == 0 ? 7 : -3;
    map.push_back({ticks, bpm});
    ticks += tail_step * bpm / 60 * kQuarter;
  }
  return map;
}

// A map of `flat` seconds at `base` BPM, then one event per tempo, each lasting its step.
ptxread::TempoMap stepped(double base, double flat, const std::vector<double>& tempos, const std::vector<double>& steps) {
  ptxread::TempoMap map = {{0, base}};
  double ticks = flat * base / 60 * kQuarter;
  for (size_t k = 0; k < tempos.size(); ++k) {
    map.push_back({ticks, tempos[k]});
    ticks += steps[k] * tempos[k] / 60 * kQuarter;
  }
  return map;
}

struct Parsed {
  double time, bpm;
  int shape;
};

std::vector<Parsed> parse(const std::string& block) {
  std::vector<Parsed> out;
  size_t at = 0;
  while ((at = block.find("    PT ", at)) != std::string::npos) {
    Parsed p{};
    EXPECT_EQ(std::sscanf(block.c_str() + at, "    PT %lf %lf %d", &p.time, &p.bpm, &p.shape), 3);
    out.push_back(p);
    at += 7;
  }
  return out;
}

// Quarter notes of the written envelope from its first point to t: a linear point glides to the
// next, a square one holds.
double envelope_beats(const std::vector<Parsed>& points, double t) {
  double beats = 0;
  for (size_t k = 0; k + 1 < points.size() && points[k].time < t; ++k) {
    const Parsed& a = points[k];
    const Parsed& b = points[k + 1];
    const double end = std::min(t, b.time);
    if (a.shape == 0) {
      const double bpm_end = a.bpm + (b.bpm - a.bpm) * (end - a.time) / (b.time - a.time);
      beats += (a.bpm + bpm_end) / 2 * (end - a.time) / 60;
    } else {
      beats += a.bpm * (end - a.time) / 60;
    }
  }
  if (!points.empty() && t > points.back().time) beats += points.back().bpm * (t - points.back().time) / 60;
  return beats;
}

TempoInputs ramp_inputs(const ptxread::TempoMap& map, bool ramps) {
  TempoInputs in;
  in.map = map;
  in.meters = {meter(0, 4, 4)};
  in.project_tempo = map.front().tempo;
  in.rate = 48000;
  in.ramps = ramps;
  return in;
}

// Every written ramp keeps the session's beat count at its points within one sample (the point
// before each square point may be the closing point, which the solving leaves free). The
// staircases start after a flat stretch longer than a ramp's first step, so that no ramp
// anchors before the project start.
TEST(RevTempoRamps, WrittenRampsKeepTheBeatCountWithinASample) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> from(60, 180), step(0.03, 0.5), by(0.2, 3.0), flat(2.5, 6);
  std::uniform_int_distribution<int> steps(3, 60), tail(0, 4);
  uint32_t written = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const double sign = trial % 2 == 0 ? 1 : -1;
    const double start = from(rng);
    const int count = steps(rng);
    // Falling staircases end above 20 BPM.
    const double move = sign > 0 ? by(rng) : std::min(by(rng), (start - 20) / count);
    const ptxread::TempoMap map = staircase(start, flat(rng), count, step(rng), sign * move, tail(rng));
    RevCounts counts;
    const std::string block = envelope(ramp_inputs(map, true), counts);
    written += counts.tempo_ramps_written;
    EXPECT_EQ(counts.tempo_changes, map.size());
    EXPECT_LE(counts.tempo_ramp_end_error, 1.0 / 48000);
    if (counts.tempo_ramps_written == 0) continue;
    const std::vector<Parsed> points = parse(block);
    const TempoClock clock(map, map.front().tempo);
    for (size_t k = 0; k < points.size(); ++k) {
      if (k + 1 < points.size() && points[k].shape == 0 && points[k + 1].shape == 1) continue;
      const double t = points[k].time;
      // The session's quarter notes at t: the tick position whose seconds are t.
      double lo = 0, hi = map.back().position + 1e3 * kQuarter;
      for (int i = 0; i < 200; ++i) (clock.seconds((lo + hi) / 2) < t ? lo : hi) = (lo + hi) / 2;
      const double session_beats = (lo + hi) / 2 / kQuarter;
      const double error = std::fabs(envelope_beats(points, t) - session_beats) * 60 / points[k].bpm;
      EXPECT_LE(error, 1.0 / 48000 + 1e-9) << "trial " << trial << " point " << k;
    }
  }
  EXPECT_GT(written, 100u);  // most staircases are ramps
}

// The runs that are not ramps, the runs left as steps, and the switch off.
TEST(RevTempoRamps, RunsThatAreNotRampsStayAsWritten) {
  struct Case {
    const char* what;
    ptxread::TempoMap map;
    uint32_t written;
    uint32_t left;
  };
  ptxread::TempoMap alternating = {{0, 100}};
  ptxread::TempoMap growing = {{0, 100}};
  double ticks = 0, step = 0.1;
  for (int k = 1; k < 20; ++k) {
    ticks += 0.1 * alternating.back().tempo / 60 * kQuarter;
    alternating.push_back({ticks, k % 2 == 0 ? 100.0 : 110.0});
  }
  ticks = 0;
  for (int k = 1; k < 20; ++k) {
    ticks += step * growing.back().tempo / 60 * kQuarter;
    growing.push_back({ticks, 100.0 + k});
    step *= 1.05;  // each step more than 1.02 times the one before
  }
  // A fall whose steps alternate 2 % about the first: the solved tempos swing further from the
  // steps as the tempo falls, until one is more than a quarter off.
  std::vector<double> falling, lengths;
  for (int k = 0; k < 10; ++k) falling.push_back(995 - 95 * k);
  for (int k = 1; k < 19; ++k) falling.push_back(140 - 5 * k);
  for (size_t k = 0; k < falling.size(); ++k) lengths.push_back(k == 0 ? 0.2 : 0.2 * (k % 2 == 1 ? 1.0195 : 0.9805));
  const std::vector<Case> cases = {
      {"alternating steps", alternating, 0, 0},
      {"a first step over 2 s", staircase(100, 3, 10, 2.5, 1), 0, 0},
      {"steps growing past 1.02 times the first", growing, 0, 0},
      {"a solved tempo more than a quarter off", stepped(999, 3, falling, lengths), 0, 1},
      {"a solved tempo above 1000 BPM", staircase(900, 3, 8, 0.05, 40), 0, 1},
      {"a ramp", staircase(100, 3, 12, 0.1, 1), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RevCounts off_counts, on_counts;
    const std::string off = envelope(ramp_inputs(c.map, false), off_counts);
    const std::string on = envelope(ramp_inputs(c.map, true), on_counts);
    EXPECT_EQ(on_counts.tempo_ramps_written, c.written);
    EXPECT_EQ(on_counts.tempo_ramps_left, c.left);
    if (c.written == 0) {
      EXPECT_EQ(on, off);
    } else {
      EXPECT_NE(on, off);
    }
    // Ramps off: every point square, one point per event, nothing counted.
    const std::vector<Parsed> points = parse(off);
    EXPECT_EQ(points.size(), c.map.size());
    for (const Parsed& p : points) EXPECT_EQ(p.shape, 1);
    EXPECT_EQ(off_counts.tempo_ramps_written + off_counts.tempo_ramps_left, 0u);
  }
}

// A run that starts at the first point anchors half a step before it at its tempo; a meter
// change inside a written ramp keeps the ramp linear through it.
TEST(RevTempoRamps, AnchorsAndMetersInsideARamp) {
  RevCounts counts;
  const ptxread::TempoMap first = staircase(100, 0.1, 10, 0.1, 1);
  const std::vector<Parsed> points = parse(envelope(ramp_inputs(first, true), counts));
  ASSERT_EQ(counts.tempo_ramps_written, 1u);
  ASSERT_FALSE(points.empty());
  EXPECT_NEAR(points[0].time, -0.05, 1e-9);
  EXPECT_EQ(points[0].bpm, 100);
  EXPECT_EQ(points[0].shape, 0);

  const ptxread::TempoMap map = staircase(100, 4, 20, 0.1, 1);
  TempoInputs in = ramp_inputs(map, true);
  // 3/4 a little after the ramp's fifth step: inside the ramp, on no point.
  const double at = map[5].position + 0.3 * (map[6].position - map[5].position);
  in.meters.push_back(ptxread::MeterEvent{at, 0, 3, 4});
  RevCounts with_meter;
  const std::string block = envelope(in, with_meter);
  ASSERT_EQ(with_meter.tempo_ramps_written, 1u);
  EXPECT_EQ(with_meter.meter_changes_written, 1u);
  const size_t line = block.find(" 262147 0 1\n");
  ASSERT_NE(line, std::string::npos) << block;
  const std::vector<Parsed> all = parse(block);
  const std::vector<Parsed> before = parse(block.substr(0, line));
  ASSERT_GE(before.size(), 2u);
  const Parsed& m = before.back();
  EXPECT_EQ(m.shape, 0);
  const Parsed& a = before[before.size() - 2];
  const Parsed& b = all[before.size()];
  EXPECT_EQ(a.shape, 0);
  EXPECT_NEAR(m.bpm, a.bpm + (b.bpm - a.bpm) * (m.time - a.time) / (b.time - a.time), 1e-6);
}

// Every meter change lands on a point at its time with its code, on random staircases with ramps
// on and off, and the points stay in time order.
TEST(RevTempoMeters, EveryChangeLandsAtItsTime) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 60; ++trial) {
    const ptxread::TempoMap map = staircase(90 + trial, 1 + trial % 3, 10 + trial, 0.1, trial % 2 == 0 ? 1 : -1, 5);
    std::vector<ptxread::MeterEvent> meters = {meter(0, 4, 4)};
    const double last = map.back().position + 4 * kQuarter;
    for (int k = 0; k < 8; ++k) {
      // Half of them on tempo events, the others anywhere; in time order.
      const double at = k % 2 == 0 ? map[std::uniform_int_distribution<size_t>(1, map.size() - 1)(rng)].position
                                   : std::uniform_real_distribution<double>(1, last)(rng);
      meters.push_back(ptxread::MeterEvent{at, 0, 5 + k, 4});
    }
    std::sort(meters.begin() + 1, meters.end(),
              [](const ptxread::MeterEvent& a, const ptxread::MeterEvent& b) { return a.position < b.position; });
    // Two changes at one place leave the later one's meter there: keep them apart.
    meters.erase(std::unique(meters.begin(), meters.end(),
                             [](const ptxread::MeterEvent& a, const ptxread::MeterEvent& b) {
                               return b.position - a.position < 1000;
                             }),
                 meters.end());
    for (const bool ramps : {false, true}) {
      TempoInputs in = ramp_inputs(map, ramps);
      in.meters = meters;
      RevCounts counts;
      const std::vector<TempoEnvPoint> points = revconv::tempo_points(in, counts);
      EXPECT_EQ(counts.meter_changes_written, meters.size() - 1);
      for (size_t k = 1; k < points.size(); ++k) EXPECT_LE(points[k - 1].time, points[k].time);
      const TempoClock clock(map, map.front().tempo);
      for (size_t k = 1; k < meters.size(); ++k) {
        const double t = clock.seconds(meters[k].position);
        const int32_t code = meters[k].denominator * 65536 + meters[k].numerator;
        const bool landed = std::any_of(points.begin(), points.end(), [&](const TempoEnvPoint& p) {
          return p.code == code && std::fabs(p.time - t) <= 1e-7 && p.flag != 0;
        });
        EXPECT_TRUE(landed) << "trial " << trial << " meter " << k;
      }
    }
  }
}

// The reading stage's check: a tempo that is not finite or not above 0 refuses the session,
// naming the Tempo block and who saved it.
TEST(RevTempoCheck, UnplayableTemposAreNamed) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    ptxread::TempoMap map;
    bool usable;
    size_t bad;
  };
  const std::vector<Case> cases = {
      {{}, true, 0},
      {{{0, 120}, {kQuarter, 5}}, true, 0},
      {{{0, 120}, {kQuarter, inf}}, false, 1},
      {{{0, nan}}, false, 0},
      {{{0, 120}, {kQuarter, 0}}, false, 1},
      {{{0, 120}, {kQuarter, 90}, {2 * kQuarter, -60}}, false, 2},
      {{{0, 120}, {inf, 90}}, false, 1},
      {{{0, 120}, {kQuarter, -inf}}, false, 1},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    size_t bad = 99;
    EXPECT_EQ(revconv::tempo_map_usable(cases[i].map, bad), cases[i].usable) << i;
    if (!cases[i].usable) {
      EXPECT_EQ(bad, cases[i].bad) << i;
    }
  }
  EXPECT_EQ(revconv::tempo_map_refusal({{0, 120}, {kQuarter, inf}}, 1, "Pro Tools 2023.6"),
            "the session's Tempo block (0x2028) holds a tempo of inf BPM at tick 960000 (event 2 of 2) that no "
            "project can play (saved by Pro Tools 2023.6)");
  EXPECT_EQ(revconv::tempo_map_refusal({{0, 0}}, 0, "an unnamed version"),
            "the session's Tempo block (0x2028) holds a tempo of 0 BPM at tick 0 (event 1 of 1) that no project "
            "can play (saved by an unnamed version)");
}

}  // namespace
}  // namespace korrin
