// The breakpoint curve, the envelope functions and level rule, the samplings into breakpoints,
// and the track envelope list on made and real projects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "mix/ptx_mmenv.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"
#include "support/project_models.h"
#include "support/support.h"

namespace korrin {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<EnvPoint> pts(std::initializer_list<EnvPoint> list) { return list; }

TEST(mmenv_curve, values_at_times) {
  const Curve ramp = make_curve(pts({{0, 1.0, 0}, {1, 0.5, 0}}));
  const Curve up = make_curve(pts({{0, 0.0, 0}, {1, 1.0, 0}}));
  const Curve empty = make_curve({});
  const Curve one = make_curve(pts({{2, 0.3, 0}}));
  const Curve square = make_curve(pts({{0, 1.0, 1}, {1, 0.5, 0}}));
  const Curve same_time = make_curve(pts({{0, 0.2, 0}, {1, 0.4, 0}, {1, 0.9, 0}, {2, 0.1, 0}}));
  const Curve loud = make_curve(pts({{0, 6.0, 0}, {1, 8.0, 0}}));
  const Curve silent = make_curve(pts({{0, 0.0, 0}, {1, -1.0, 0}}));
  struct Case {
    const char* what;
    const Curve* curve;
    double x;
    bool fader;
    double want;
    double tolerance;
  };
  const Case cases[] = {
      {"ramp halfway", &ramp, 0.5, false, 0.75, 0},
      {"ramp halfway, fader scaling", &ramp, 0.5, true, 0.713887, 1e-6},
      {"rise halfway, fader scaling", &up, 0.5, true, 0.095613, 1e-6},
      {"empty", &empty, 3.0, false, 1.0, 0},
      {"empty, fader scaling", &empty, -3.0, true, 1.0, 0},
      {"one point before", &one, 0.0, false, 0.3, 0},
      {"one point after", &one, 9.0, true, 0.3, 0},
      {"at the first point", &ramp, 0.0, true, 1.0, 0},
      {"at a later point", &ramp, 1.0, false, 0.5, 0},
      {"at a later point, fader scaling", &ramp, 1.0, true, 0.5, 1e-6},
      {"square holds", &square, 0.999, false, 1.0, 0},
      {"square at the next point", &square, 1.0, false, 0.5, 0},
      {"beyond two points at one time", &same_time, 1.5, false, 0.5, 1e-12},
      {"between, before the pair", &same_time, 0.5, false, 0.3, 1e-12},
      {"above 4.0 counts as 4.0", &loud, 0.5, true, 4.0, 0},
      {"0.0 to below 0 gives 0.0", &silent, 0.5, true, 0.0, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.curve->value_at(c.x, c.fader), c.want, c.tolerance) << c.what;
}

TEST(mmenv_curve, index_flags_and_out_of_order_points) {
  const std::vector<EnvPoint> mixed = pts({{0, 0.0, 0}, {3, 0.3, 0}, {1, 0.1, 0}, {4, 0.4, 0}});
  const Curve indexed = make_curve(mixed, true);
  const Curve plain = make_curve(mixed, false);
  EXPECT_EQ(indexed.time_index, (std::vector<double>{3, 3, 4}));
  EXPECT_TRUE(indexed.index_usable && indexed.all_finite);
  EXPECT_FALSE(plain.index_usable || plain.all_finite);
  for (const double x : {-1.0, 0.5, 1.0, 2.0, 3.0, 3.5, 5.0})
    EXPECT_EQ(indexed.value_at(x, false), plain.value_at(x, false)) << x;

  const Curve nan_time = make_curve(pts({{0, 0.0, 0}, {kNaN, 0.5, 0}, {2, 1.0, 0}}));
  EXPECT_FALSE(nan_time.index_usable);
  EXPECT_FALSE(nan_time.all_finite);
  EXPECT_TRUE(nan_time.time_index.empty());
  // Scanned: the segment that starts at the NaN time interpolates to NaN; after it the last value.
  EXPECT_TRUE(std::isnan(nan_time.value_at(1.0, false)));
  EXPECT_EQ(nan_time.value_at(3.0, false), 1.0);
  const Curve infinite_value = make_curve(pts({{0, kInf, 0}, {1, 1.0, 0}}));
  EXPECT_TRUE(infinite_value.index_usable);
  EXPECT_FALSE(infinite_value.all_finite);
  const Curve none = make_curve({});
  EXPECT_TRUE(none.index_usable && none.all_finite);

  const std::vector<EnvPoint> sorted =
      sorted_points(pts({{2, 0.1, 0}, {1, 0.2, 0}, {2, 0.3, 0}, {1, 0.4, 0}}));
  ASSERT_EQ(sorted.size(), 4u);
  EXPECT_EQ(sorted[0].value, 0.2);
  EXPECT_EQ(sorted[1].value, 0.4);
  EXPECT_EQ(sorted[2].value, 0.1);
  EXPECT_EQ(sorted[3].value, 0.3);
  EXPECT_EQ(count_curved_points(pts({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 5}, {0, 0, -1}})), 3);
  EXPECT_EQ(count_curved_points({}), 0);
  EXPECT_EQ(point_times(sorted), (std::vector<double>{1, 1, 2, 2}));
}

TEST(mmenv_functions, level_rule) {
  struct Case {
    double gain;
    std::int32_t level;
  };
  const Case cases[] = {
      {1.0, 0},
      {1e-7, -1440},
      {0.0, -1440},
      {-2.0, -1440},
      {4.5, 120},                            // 131, clamped
      {std::pow(10.0, -1201.0 / 200), -1440},  // rounds to -1201
      {std::pow(10.0, -1200.0 / 200), -1200},
      {kInf, 120},  // an envelope value that overflows with its fader
      {kNaN, -1440},
      {std::numeric_limits<double>::max(), 120},
  };
  for (const Case& c : cases) EXPECT_EQ(level_of_gain(c.gain), c.level) << c.gain;

  // A fader scaled huge: the product overflows, the level is the fader's top.
  const Curve big = make_curve(pts({{0, 1e300, 0}}));
  mmenv::VolFn overflow(1e300, &big, false);
  EXPECT_EQ(overflow.value_at(0.5), 120);
}

TEST(mmenv_functions, places_and_kinds) {
  const PanLaw law{0.5, 0};  // -6 dB at the centre, mode 0
  const Curve pan = make_curve(pts({{0, 0.0, 0}, {1, 1.0, 0}}));
  mmenv::PanPlaceData place{&law, 0.0, false, &pan, {}};
  const mmenv::PlaceValue centre = mmenv::pan_place_at(place, 0.0);
  EXPECT_EQ(centre.pan, 0);
  const mmenv::PlaceValue left = mmenv::pan_place_at(place, 1.0);  // 0 less the envelope's 1
  EXPECT_EQ(left.pan, -100);
  // Places that differ beyond the sixth decimal share a memo entry.
  const mmenv::PlaceValue a = mmenv::pan_place_at(place, 0.25);
  const mmenv::PlaceValue b = mmenv::pan_place_at(place, 0.25 + 1e-10);
  EXPECT_EQ(a.pan, b.pan);
  EXPECT_EQ(a.gain, b.gain);
  const std::size_t entries = place.memo.size();
  mmenv::pan_place_at(place, 0.25 + 2e-10);
  EXPECT_EQ(place.memo.size(), entries);

  place.pan_only = true;
  place.memo.clear();
  EXPECT_EQ(mmenv::pan_place_at(place, 0.305).pan, -30);  // round half to even of -30.5
  EXPECT_EQ(mmenv::pan_place_at(place, 0.305).gain, 1.0);

  // Dual places: a side without points stands hard at its own side; a side at minus its
  // envelope; NaN at +1.
  const std::vector<EnvPoint> none;
  const std::vector<EnvPoint> plus03 = pts({{0, 0.3, 0}});
  const std::vector<EnvPoint> nan_value = pts({{0, kNaN, 0}});
  const Curve c_none = make_curve(none), c_plus = make_curve(plus03), c_nan = make_curve(nan_value);
  struct Sides {
    const std::vector<EnvPoint>* left;
    const Curve* left_curve;
    const std::vector<EnvPoint>* right;
    const Curve* right_curve;
    std::int32_t left_pan;
    std::int32_t right_pan;
  };
  const Sides sides[] = {
      {&none, &c_none, &none, &c_none, -100, 100},
      {&plus03, &c_plus, &nan_value, &c_nan, -30, 100},
  };
  for (const Sides& s : sides) {
    mmenv::DualPlaceData dual;
    dual.law = &law;
    dual.pan_only = true;
    dual.points = {s.left, s.right};
    dual.curves = {s.left_curve, s.right_curve};
    EXPECT_EQ(mmenv::dual_place_at(dual, 0, 0.5).pan, s.left_pan);
    EXPECT_EQ(mmenv::dual_place_at(dual, 1, 0.5).pan, s.right_pan);
  }

  // A factor of kind 0 is no factor.
  const Curve vol = make_curve(pts({{0, 1.0, 0}, {2, 0.25, 0}}));
  mmenv::VolFn plain(0.8, &vol, true);
  mmenv::LevelFactor none_factor;
  mmenv::VolKFn with_none(0.8, &vol, true, &none_factor);
  for (const double x : {0.0, 0.3, 1.1, 2.5}) EXPECT_EQ(plain.value_at(x), with_none.value_at(x));
}

TEST(mmenv_sampling, grids_and_square_steps) {
  // Grid starts floor to the step and never fall below 0.
  EXPECT_EQ(sample_times(-100, 0, 48, {}, 48000, false).front(), 0);
  EXPECT_EQ(sample_times(100, 200, 48, {}, 48000, false).front(), 96);
  EXPECT_EQ(sample_times(100, 200, 48, {}, 48000, false),
            (std::vector<std::int64_t>{96, 144, 192, 240}));
  // A point contributes its sample and the one before; a negative one only without dropping.
  EXPECT_EQ(sample_times(0, 0, 48, {0.0}, 48000, false), (std::vector<std::int64_t>{0}));
  EXPECT_EQ(sample_times(0, 0, 48, {-0.5}, 48000, false),
            (std::vector<std::int64_t>{-24000, 0}));
  EXPECT_EQ(sample_times(0, 0, 48, {-0.5}, 48000, true), (std::vector<std::int64_t>{0}));

  // (0 s 1.0 square, 1 s 0.5) through a VolFn: initial 0, then {47999, 0}, {48000, -60}.
  BreakpointList list;
  std::int64_t step = 0;
  volume_breakpoints(1.0, pts({{0, 1.0, 1}, {1, 0.5, 0}}), false, 48000, list, step);
  EXPECT_EQ(list.initial, 0);
  EXPECT_EQ(list.breakpoints, (std::vector<Breakpoint>{{47999, 0}, {48000, -60}}));
  EXPECT_EQ(step, 48);
  // One point, or one value throughout: no breakpoints.
  volume_breakpoints(2.0, pts({{3, 1.0, 0}}), false, 48000, list, step);
  EXPECT_EQ(list.initial, 60);
  EXPECT_TRUE(list.breakpoints.empty());
  // A straight ramp: a breakpoint at about every grid step where the level changes, each the
  // level at its sample.
  volume_breakpoints(1.0, pts({{0, 1.0, 0}, {1, 0.01, 0}}), false, 48000, list, step);
  EXPECT_GT(list.breakpoints.size(), 300u);
  for (const Breakpoint& b : list.breakpoints) {
    const double g = 1.0 + (0.01 - 1.0) * (static_cast<double>(b.position) / 48000);
    EXPECT_EQ(b.value, level_of_gain(g)) << b.position;
  }
  // Two envelopes multiplied.
  volume2_breakpoints(1.0, pts({{0, 1.0, 1}, {1, 0.5, 0}}), false, pts({{0, 0.5, 0}}), false,
                      48000, list, step);
  EXPECT_EQ(list.initial, -60);
  EXPECT_EQ(list.breakpoints, (std::vector<Breakpoint>{{47999, -60}, {48000, -120}}));
}

TEST(mmenv_sampling, skipping_changes_nothing) {
  // Constant stretches between moving ones: the walk with the curve list equals the full walk.
  const Curve c = make_curve(
      pts({{0, 1.0, 0}, {0.5, 1.0, 0}, {1, 0.2, 0}, {3, 0.2, 1}, {4, 0.7, 0}, {4, 0.9, 0}, {6, 0.5, 0}}));
  mmenv::VolFn fn(1.0, &c, true);
  const std::vector<std::int64_t> positions =
      sample_times(0, 6 * 48000, 48, point_times(c.points), 48000, true);
  BreakpointList full, skipped;
  sample_fn(fn, positions, 48000, nullptr, full);
  const std::vector<const Curve*> curves{&c};
  sample_fn(fn, positions, 48000, &curves, skipped);
  EXPECT_EQ(full, skipped);
  EXPECT_FALSE(full.breakpoints.empty());
  // No positions: the initial value only; an empty curve list: the first position only.
  sample_fn(fn, {}, 48000, &curves, skipped);
  EXPECT_EQ(skipped.initial, 0);
  EXPECT_TRUE(skipped.breakpoints.empty());
}

// Counts the evaluations of the function it wraps.
class Counted final : public mmenv::Fn {
 public:
  explicit Counted(mmenv::Fn& inner) : inner_(inner) {}
  std::int32_t value_at(double x) override {
    ++calls;
    return inner_.value_at(x);
  }
  bool monotone_along(const Curve* c) const override { return inner_.monotone_along(c); }
  bool key_at(double x, mmenv::PairKey& key) override {
    ++keys;
    return inner_.key_at(x, key);
  }
  bool keyed_along(const Curve* c) const override { return inner_.keyed_along(c); }
  std::int64_t calls = 0;
  std::int64_t keys = 0;

 private:
  mmenv::Fn& inner_;
};

// The walk over the made grid, as the samplings did it before the grid walk.
BreakpointList full_grid(mmenv::Fn& fn, std::int64_t start, std::int64_t end, std::int64_t step,
                         const std::vector<double>& times, bool drop,
                         const std::vector<const Curve*>& curves) {
  BreakpointList list;
  sample_fn(fn, sample_times(start, end, step, times, 48000, drop), 48000, &curves, list);
  return list;
}

TEST(mmenv_sampling, grid_walk_equals_the_full_grid) {
  // Envelopes as engineers draw them: fades, rides, square steps, jumps at one time, curved
  // shapes (straight here), fader scaling, points before the session start and at 0.
  std::vector<EnvPoint> ride;
  std::uint32_t seed = 12345;
  double value = 0.7;
  for (int k = 0; k < 200; ++k) {
    seed = seed * 1103515245u + 12345u;
    value = std::clamp(value + (static_cast<double>(seed >> 16 & 0xff) - 127.5) / 600, 0.0, 2.0);
    ride.push_back({2.0 + k * 0.29, value, static_cast<std::int32_t>(seed >> 8 & 3) == 3 ? 1 : 0});
  }
  struct Case {
    const char* name;
    std::vector<EnvPoint> points;
    bool scaling;
  };
  const Case cases[] = {
      {"fade in", pts({{0.5, 0.0, 0}, {3.0, 1.0, 0}}), false},
      {"fade out scaled", pts({{10.0, 1.0, 0}, {14.5, 0.0, 0}}), true},
      {"ride", ride, false},
      {"ride scaled", ride, true},
      {"square steps", pts({{1, 1.0, 1}, {2, 0.5, 1}, {3, 1.8, 1}, {4, 0.1, 0}}), false},
      {"jump at one time", pts({{0, 0.2, 0}, {2, 1.0, 0}, {2, 0.3, 0}, {5, 1.5, 0}}), true},
      {"curved shapes", pts({{1, 0.1, 2}, {3, 1.9, 3}, {4, 0.4, 4}, {7, 1.0, 5}}), false},
      {"held value", pts({{1, 0.5, 0}, {4, 0.5, 0}, {6, 0.9, 0}}), false},
      {"before the start", pts({{-2, 0.0, 0}, {0, 1.0, 0}, {1.5, 0.25, 0}}), false},
      {"above the top", pts({{0, 1.0, 0}, {3, 8.0, 0}, {6, 0.000001, 0}}), true},
  };
  for (const Case& c : cases) {
    const std::vector<EnvPoint> sorted = sorted_points(c.points);
    const Curve curve = make_curve(sorted);
    const std::vector<double> times = point_times(sorted);
    const std::int64_t start = compat::round_half_even_int(times.front() * 48000);
    const std::int64_t end = compat::round_half_even_int(times.back() * 48000);
    for (const double scale : {1.0, 0.37}) {
      mmenv::VolFn fn(scale, &curve, c.scaling);
      for (const std::int64_t step : {48, 96, 1536}) {
        for (const bool drop : {true, false}) {
          const BreakpointList want = full_grid(fn, start, end, step, times, drop, {&curve});
          BreakpointList got;
          sample_grid(fn, start, end, step, times, 48000, drop, {&curve}, got);
          EXPECT_EQ(got, want) << c.name << " step " << step << " scale " << scale;
        }
      }
    }
  }

  // Two envelopes multiplied, one moving while the other holds, and both moving at once.
  const Curve a = make_curve(pts({{0, 1.0, 0}, {2, 0.3, 0}, {5, 0.3, 0}, {8, 1.2, 0}}));
  const Curve b = make_curve(pts({{1, 0.5, 0}, {3, 1.0, 1}, {6, 0.2, 0}, {7, 0.9, 0}}));
  std::vector<double> times = point_times(a.points);
  const std::vector<double> tb = point_times(b.points);
  times.insert(times.end(), tb.begin(), tb.end());
  mmenv::VolFn2 two(0.8, &a, &b, false, true);
  BreakpointList got;
  sample_grid(two, 0, 8 * 48000, 48, times, 48000, true, {&a, &b}, got);
  EXPECT_EQ(got, full_grid(two, 0, 8 * 48000, 48, times, true, {&a, &b}));

  // A volume times the level a moving pan adds under a -3 dB law.
  const PanLaw law{0.707946, 0};
  const Curve pan = make_curve(pts({{0, -1.0, 0}, {3, 1.0, 0}, {9, 0.0, 0}}));
  mmenv::PanPlaceData place{&law, 0.0, false, &pan, {}};
  mmenv::LevelFactor factor;
  factor.kind = 1;
  factor.place = &place;
  mmenv::VolKFn with_pan(1.0, &a, false, &factor);
  std::vector<double> all = times;
  all.insert(all.end(), {0.0, 3.0, 9.0});
  sample_grid(with_pan, 0, 9 * 48000, 48, all, 48000, true, {&a, &pan}, got);
  EXPECT_EQ(got, full_grid(with_pan, 0, 9 * 48000, 48, all, true, {&a, &pan}));
  EXPECT_FALSE(got.breakpoints.empty());

  // A function of no curve: its first position only; no positions: the initial value only.
  sample_grid(two, 96, 48000, 48, {0.5}, 48000, true, {}, got);
  EXPECT_EQ(got, full_grid(two, 96, 48000, 48, {0.5}, true, {}));
  sample_grid(two, 100, 0, 48, {}, 48000, true, {&a, &b}, got);
  EXPECT_EQ(got, full_grid(two, 100, 0, 48, {}, true, {&a, &b}));

  // Envelopes drawn at random (seeded): times that repeat, values up to +15 dB and 0, every
  // shape, with and without fader scaling, alone and times a second envelope.
  std::uint32_t state = 987;
  auto draw = [&]() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0;
  };
  for (int n = 0; n < 200; ++n) {
    std::vector<EnvPoint> p;
    double t = draw() * 3 - 1;
    const int count = 2 + static_cast<int>(draw() * 12);
    for (int k = 0; k < count; ++k) {
      t += draw() < 0.1 ? 0 : draw() * 4;
      const double v = draw() < 0.1 ? 0.0 : draw() * (draw() < 0.2 ? 6 : 1.5);
      p.push_back({t, v, draw() < 0.2 ? 1 : static_cast<std::int32_t>(draw() * 6)});
    }
    const Curve c = make_curve(p);
    const bool scaling = draw() < 0.5;
    const double scale = 0.1 + draw() * 2;
    mmenv::VolFn one(scale, &c, scaling);
    const std::vector<double> pt = point_times(p);
    const std::int64_t s = compat::round_half_even_int(pt.front() * 48000);
    const std::int64_t e = compat::round_half_even_int(pt.back() * 48000);
    for (const std::int64_t step : {48, 192}) {
      sample_grid(one, s, e, step, pt, 48000, true, {&c}, got);
      EXPECT_EQ(got, full_grid(one, s, e, step, pt, true, {&c})) << n;
    }
    const Curve d = make_curve(pts({{t * draw(), 0.5 + draw(), 0}, {t, draw(), 0}}));
    std::vector<double> both = pt;
    both.insert(both.end(), {d.points[0].time, d.points[1].time});
    mmenv::VolFn2 product(scale, &c, &d, scaling, !scaling);
    sample_grid(product, s, e, 48, both, 48000, true, {&c, &d}, got);
    EXPECT_EQ(got, full_grid(product, s, e, 48, both, true, {&c, &d})) << n;
  }
}

// Envelopes for the pan functions: drawn (sweeps, slow rides whose places stay on one key for
// many grid steps, square steps, jumps at one time, points before the start and beyond the
// places) and random ones of every shape, sorted.
std::vector<std::vector<EnvPoint>> pan_shapes() {
  std::vector<std::vector<EnvPoint>> out = {
      pts({{0.0, -1.0, 0}, {3.0, 1.0, 0}}),
      pts({{0.2, 0.1, 0}, {2.0, 0.1002, 0}, {5.0, -0.4, 2}, {7.5, 0.3, 0}}),
      pts({{0, 0.5, 1}, {1, -0.5, 1}, {2, 0.25, 0}, {2, -0.75, 0}, {4, 0.0, 0}}),
      pts({{-1.0, 1.0, 0}, {0.0, 0.0, 0}, {1.0, -1.0, 0}}),
      pts({{0, -3.0, 0}, {2, 3.0, 0}, {3, 0.000001, 0}, {6, 0.0000004, 0}}),
      pts({{0.5, 0.3, 0}}),
  };
  std::uint32_t seed = 4242;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0;
  };
  for (int r = 0; r < 6; ++r) {
    std::vector<EnvPoint> p;
    for (int k = 0; k < 3 + 6 * r; ++k)
      p.push_back({-0.3 + 8 * next(), -1.2 + 2.4 * next(), static_cast<std::int32_t>(next() * 6)});
    out.push_back(sorted_points(p));
  }
  return out;
}

// The grid of the pan planners over one or two envelopes.
struct PanGridCase {
  std::vector<double> times;
  std::int64_t start = 0, end = 0;
};

PanGridCase grid_of(const std::vector<EnvPoint>& a, const std::vector<EnvPoint>& b) {
  PanGridCase g;
  g.times = point_times(a);
  for (const EnvPoint& p : b) g.times.push_back(p.time);
  const auto [lo, hi] = std::minmax_element(g.times.begin(), g.times.end());
  g.start = compat::round_half_even_int(*lo * 48000);
  g.end = compat::round_half_even_int(*hi * 48000);
  return g;
}

// The lane sample_grid walks equals that of the walk over every position of the made grid.
void expect_same_lane(mmenv::Fn& every, mmenv::Fn& walked, const PanGridCase& g,
                      const std::vector<const Curve*>& curves, const std::string& what) {
  BreakpointList want, got;
  sample_fn(every, sample_times(g.start, g.end, 48, g.times, 48000, true), 48000, nullptr, want);
  sample_grid(walked, g.start, g.end, 48, g.times, 48000, true, curves, got);
  EXPECT_EQ(got, want) << what;
}

// Every memo entry the times reach is in both memos and the same in both.
template <typename Memo, typename KeyOf, typename Same>
void expect_same_entries(const Memo& want, const Memo& got, const std::vector<double>& times,
                         const KeyOf& key_of, const Same& same, const std::string& what) {
  for (const double x : times) {
    const auto* o = want.find(key_of(x));
    const auto* n = got.find(key_of(x));
    ASSERT_TRUE(o != nullptr && n != nullptr) << what << " at " << x;
    EXPECT_TRUE(same(*o, *n)) << what << " at " << x;
  }
}

bool same_place(const mmenv::PlaceValue& a, const mmenv::PlaceValue& b) {
  return a.pan == b.pan && a.gain == b.gain;
}

// Each pan function walked by place keys (sample_grid, visit_grid) against the walk over every
// position of the made grid, in the order the planners walk them: the lane, then (through the
// same memo) a reading of every position and the volume times the level the place gives. The
// lanes are equal, and so is each memo entry the grid reaches: the first place of each key is
// the one a walk over every position would have kept.
TEST(mmenv_sampling, keyed_walks_equal_the_full_grid) {
  const std::vector<std::vector<EnvPoint>> shapes = pan_shapes();
  const Curve volume = make_curve(pts({{0.3, 0.5, 0}, {4.0, 1.5, 0}, {6.0, 0.8, 1}}));
  const std::vector<double> volume_times = point_times(volume.points);
  const PanLaw laws[] = {{0.707946, 0}, {1.0, 3}, {0.5, 1}};
  for (std::size_t si = 0; si < shapes.size(); ++si) {
    const std::vector<EnvPoint>& a = shapes[si];
    const std::vector<EnvPoint>& b = shapes[(si + 3) % shapes.size()];
    const Curve ca = make_curve(a), cb = make_curve(b);
    const PanGridCase g = grid_of(a, b);
    const std::vector<std::int64_t> full = sample_times(g.start, g.end, 48, g.times, 48000, true);
    std::vector<double> times;
    for (const std::int64_t f : full) times.push_back(static_cast<double>(f) / 48000);
    std::vector<double> all = g.times;
    all.insert(all.end(), volume_times.begin(), volume_times.end());
    const auto [vlo, vhi] = std::minmax_element(all.begin(), all.end());
    const PanGridCase vg{all, compat::round_half_even_int(*vlo * 48000),
                         compat::round_half_even_int(*vhi * 48000)};
    std::vector<double> vtimes;
    for (const std::int64_t f : sample_times(vg.start, vg.end, 48, all, 48000, true))
      vtimes.push_back(static_cast<double>(f) / 48000);
    const std::vector<const Curve*> both{&ca, &cb}, vcurves{&volume, &ca, &cb};
    for (const PanLaw& law : laws) {
      const std::string what = "shape " + std::to_string(si) + " law " + std::to_string(law.gain);
      // A mono pan: the lane, then the volume times its level.
      for (const bool pan_only : {false, true}) {
        mmenv::PanPlaceData old_place{&law, 0.2, pan_only, &ca, {}};
        mmenv::PanPlaceData new_place{&law, 0.2, pan_only, &ca, {}};
        mmenv::PanPlace old_fn(&old_place), new_fn(&new_place);
        expect_same_lane(old_fn, new_fn, g, {&ca}, what + " mono pan");
        mmenv::LevelFactor old_factor, new_factor;
        old_factor.kind = new_factor.kind = 1;
        old_factor.place = &old_place;
        new_factor.place = &new_place;
        mmenv::VolKFn old_vol(0.9, &volume, false, &old_factor);
        mmenv::VolKFn new_vol(0.9, &volume, false, &new_factor);
        expect_same_lane(old_vol, new_vol, vg, {&volume, &ca}, what + " mono pan volume");
        const auto single = [&new_fn](double x) {
          mmenv::PairKey key;
          new_fn.key_at(x, key);
          return key.first;
        };
        expect_same_entries(old_place.memo, new_place.memo, vtimes, single, same_place, what);
      }
      // A stereo pan: the two knobs, the reading of every position, the two levels, then the
      // volume times the mean of the two levels.
      mmenv::StPan old_st, new_st;
      for (mmenv::StPan* st : {&old_st, &new_st}) {
        st->law = &law;
        st->pan_points = &a;
        st->width_points = &b;
        st->pan_curve = &ca;
        st->width_curve = &cb;
        st->base_pan = -0.1;
        st->base_width = 0.8;
      }
      double old_peak = 0, new_peak = 0;
      for (int out = 0; out < 4; ++out) {
        old_st.output = new_st.output = out;
        expect_same_lane(old_st, new_st, g, both, what + " stereo pan " + std::to_string(out));
        if (out == 1) {
          for (const double x : times) {
            const auto v = mmenv::st_pan_at(old_st, x);
            old_peak = std::max({old_peak, v[2], v[3], v[2] - v[3]});
          }
          visit_grid(new_st, g.start, g.end, 48, g.times, 48000, true, both, [&](double x) {
            const auto v = mmenv::st_pan_at(new_st, x);
            new_peak = std::max({new_peak, v[2], v[3], v[2] - v[3]});
          });
          EXPECT_EQ(new_peak, old_peak) << what;
        }
      }
      mmenv::LevelFactor old_mean, new_mean;
      old_mean.kind = new_mean.kind = 4;
      old_mean.callback = new_mean.callback = &mmenv::geo_mean;
      old_mean.user = &old_st;
      new_mean.user = &new_st;
      mmenv::VolKFn old_vol(1.1, &volume, true, &old_mean), new_vol(1.1, &volume, true, &new_mean);
      expect_same_lane(old_vol, new_vol, vg, vcurves, what + " stereo pan volume");
      const auto pair = [&new_st](double x) {
        mmenv::PairKey key;
        new_st.key_at(x, key);
        return key;
      };
      expect_same_entries(old_st.memo, new_st.memo, vtimes, pair,
                          [](const auto& l, const auto& r) { return l == r; }, what);
      // Dual pan sides, each knob on its own, both together, the sides' levels, and a build.
      mmenv::DualPlaceData old_dual, new_dual;
      for (mmenv::DualPlaceData* d : {&old_dual, &new_dual}) {
        d->law = &law;
        d->points = {&a, &b};
        d->curves = {&ca, &cb};
        d->knob_gains = {0.9, 0.1, 0.2, 0.8};
      }
      for (const int knob : {0, 1, -1}) {
        mmenv::DualPlace old_fn(&old_dual, knob), new_fn(&new_dual, knob);
        const std::vector<const Curve*> own = knob == 0   ? std::vector<const Curve*>{&ca}
                                              : knob == 1 ? std::vector<const Curve*>{&cb}
                                                          : both;
        expect_same_lane(old_fn, new_fn, g, own, what + " dual knob " + std::to_string(knob));
      }
      mmenv::LevelFactor old_sides, new_sides;
      old_sides.kind = new_sides.kind = 2;
      old_sides.dual = &old_dual;
      new_sides.dual = &new_dual;
      mmenv::VolKFn old_sv(1.0, &volume, false, &old_sides), new_sv(1.0, &volume, false, &new_sides);
      expect_same_lane(old_sv, new_sv, vg, vcurves, what + " dual sides volume");
      // The level check of an aux track in dual pan: the sides' level every 0.01 s.
      const double first = std::min(a.front().time, b.front().time);
      const std::int64_t count =
          static_cast<std::int64_t>(std::floor((*vhi + 1e-9 - first) / 0.01)) + 1;
      double old_spread = 0, new_spread = 0;
      for (std::int64_t k = 0; k < count; ++k)
        old_spread = std::max(old_spread,
                              mmenv::factor_at(old_sides, first + static_cast<double>(k) * 0.01));
      mmenv::FactorKeys keys(new_sides);
      visit_times(keys, first, 0.01, count, both, [&](double t) {
        new_spread = std::max(new_spread, mmenv::factor_at(new_sides, t));
      });
      EXPECT_EQ(new_spread, old_spread) << what;
      std::vector<double> check_times;
      for (std::int64_t k = 0; k < count; ++k) check_times.push_back(first + static_cast<double>(k) * 0.01);
      for (const int side : {0, 1}) {
        const auto side_key = [&keys, side](double x) {
          mmenv::PairKey key;
          keys.key_at(x, key);
          return side == 0 ? key.first : key.second;
        };
        expect_same_entries(old_dual.memo, new_dual.memo, check_times, side_key, same_place, what);
      }
      mmenv::DualBuild old_build, new_build;
      for (mmenv::DualBuild* d : {&old_build, &new_build}) {
        d->law = &law;
        d->points = {&a, &b};
        d->curves = {&ca, &cb};
        d->knob_gains = {0.7, 0.3, 0.4, 0.6};
      }
      for (int out = 0; out < 4; ++out) {
        old_build.output = new_build.output = out;
        expect_same_lane(old_build, new_build, g, both, what + " dual build " + std::to_string(out));
      }
    }
  }
}

// A pan envelope two days long, across every place: the walk evaluates the places it passes
// (two million keys, each once), not its 3.6 million grid steps, and its lane is that of every
// step.
TEST(mmenv_sampling, long_pan_spans_cost_their_places) {
  const PanLaw law{0.707946, 0};
  const std::vector<EnvPoint> points = pts({{1, 1.0, 0}, {2 * 86400, -1.0, 0}});
  const Curve curve = make_curve(points);
  const std::int64_t end = 2 * 86400LL * 48000;
  mmenv::PanPlaceData place{&law, 0.0, false, &curve, {}};
  mmenv::PanPlace inner(&place);
  Counted fn(inner);
  BreakpointList list;
  sample_grid(fn, 48000, end, 48, point_times(points), 48000, true, {&curve}, list);
  EXPECT_LE(fn.calls, 2000010);
  EXPECT_LE(fn.keys, 16 * fn.calls);
  EXPECT_GE(place.memo.size(), 1990000u);
  // The place runs from -1 to +1 (the static pan less the envelope): from the pan at the start
  // up to the pan at the end in changes of one, each over one grid step (the old pan at the step before, the
  // new at the step), each the pan of its place.
  ASSERT_EQ(list.breakpoints.size() % 2, 0u);
  ASSERT_GE(list.breakpoints.size(), 396u);
  for (std::size_t k = 0; k < list.breakpoints.size(); k += 2) {
    const Breakpoint& before = list.breakpoints[k];
    const Breakpoint& at = list.breakpoints[k + 1];
    EXPECT_EQ(at.position - before.position, 48) << k;
    EXPECT_EQ(at.value, before.value + 1) << k;
    EXPECT_EQ(at.value, mmenv::pan_place_at(place, static_cast<double>(at.position) / 48000).pan);
    EXPECT_EQ(before.value,
              mmenv::pan_place_at(place, static_cast<double>(before.position) / 48000).pan);
  }
  EXPECT_EQ(list.breakpoints.back().value,
            mmenv::pan_place_at(place, static_cast<double>(end) / 48000).pan);
}

TEST(mmenv_sampling, long_spans_cost_their_points_not_their_length) {
  // A fade from 1 s to 48000 s (the grid of 48 samples would hold 48 million positions): the
  // walk evaluates a few hundred positions a level step, and each breakpoint is the level at
  // its sample.
  const std::vector<EnvPoint> points = pts({{1, 1.0, 2}, {48000, 0.0, 0}});
  const Curve curve = make_curve(points);
  mmenv::VolFn inner(0.5, &curve, false);
  Counted fn(inner);
  BreakpointList list;
  sample_grid(fn, 48000, 48000LL * 48000, 48, point_times(points), 48000, true, {&curve}, list);
  EXPECT_LT(fn.calls, 200000);
  ASSERT_GT(list.breakpoints.size(), 1000u);
  EXPECT_LE(list.breakpoints.size(), kMaxBreakpoints);
  for (std::size_t k = 0; k < list.breakpoints.size(); ++k) {
    const Breakpoint& b = list.breakpoints[k];
    EXPECT_EQ(b.value, inner.value_at(static_cast<double>(b.position) / 48000)) << b.position;
    if (k > 0) {
      EXPECT_LE(b.value, list.breakpoints[k - 1].value);
    }
  }
  EXPECT_EQ(list.breakpoints.back().value, kLevelMinusInf);

  // The same through the volume lane, and square steps days apart.
  std::int64_t step = 0;
  volume_breakpoints(0.5, points, false, 48000, list, step);
  EXPECT_EQ(step, 48);
  EXPECT_GT(list.breakpoints.size(), 1000u);
  volume_breakpoints(1.0, pts({{0, 1.0, 1}, {86400, 0.5, 1}, {3 * 86400, 0.25, 1}}), false, 48000,
                     list, step);
  EXPECT_EQ(list.breakpoints,
            (std::vector<Breakpoint>{{86400LL * 48000 - 1, 0},
                                     {86400LL * 48000, -60},
                                     {3 * 86400LL * 48000 - 1, -60},
                                     {3 * 86400LL * 48000, -120}}));
}

TEST(mmenv_sampling, coarser_grid_for_too_many_breakpoints) {
  // Ramps between 1.0 and 0.01 every 0.1 s move the level at every grid step.
  std::vector<EnvPoint> points;
  for (int k = 0; k <= 320; ++k) points.push_back({k * 0.1, k % 2 == 0 ? 1.0 : 0.01, 0});
  const Curve c = make_curve(points);
  mmenv::VolFn fn(1.0, &c, false);
  BreakpointList at48;
  const std::vector<const Curve*> curves{&c};
  sample_fn(fn, sample_times(0, 32 * 48000, 48, point_times(points), 48000, true), 48000, &curves,
            at48);
  EXPECT_GT(at48.breakpoints.size(), kMaxBreakpoints);
  BreakpointList list;
  std::int64_t step = 0;
  volume_breakpoints(1.0, points, false, 48000, list, step);
  EXPECT_EQ(step, 96);
  EXPECT_LE(list.breakpoints.size(), kMaxBreakpoints);

  // Square steps at every point cannot be thinned by any grid: the doubling stops once the
  // grid spans the envelope, the list stays above the limit (the caller refuses it).
  std::vector<EnvPoint> steps;
  for (int k = 0; k < 20000; ++k) steps.push_back({k * 0.01, k % 2 == 0 ? 1.0 : 0.5, 1});
  volume_breakpoints(1.0, steps, false, 48000, list, step);
  EXPECT_GT(list.breakpoints.size(), kMaxBreakpoints);
  EXPECT_GT(step, 200 * 48000 / 2);
}

TEST(mmenv_sampling, mute_lanes) {
  struct Case {
    const char* what;
    std::vector<EnvPoint> points;
    std::int32_t initial;
    std::vector<Breakpoint> breakpoints;
  };
  const Case cases[] = {
      // 0.25 at sample 36000 exactly still sounds: the lane turns muted on the next sample.
      {"ramp down through 0.25", pts({{0, 1.0, 0}, {1, 0.0, 0}}), 0, {{36001, 1}}},
      // Upward, 0.25 is reached on sample 12000, which sounds.
      {"ramp up through 0.25", pts({{0, 0.0, 0}, {1, 1.0, 0}}), 1, {{12000, 0}}},
      {"first point later", pts({{2, 0.2, 1}, {3, 1.0, 1}}), 1, {{144000, 0}}},
      {"square steps", pts({{0, 1.0, 1}, {1, 0.0, 1}, {2, 1.0, 1}}), 0, {{48000, 1}, {96000, 0}}},
      {"holds throughout", pts({{0, 1.0, 1}, {5, 0.5, 1}}), 0, {}},
      // Points before the session start: no negative position, their value is the start's.
      {"before the start", pts({{-2, 1.0, 1}, {-1, 0.0, 1}, {1, 1.0, 1}}), 1, {{48000, 0}}},
  };
  for (const Case& c : cases) {
    BreakpointList list;
    mute_breakpoints(c.points, 48000, list);
    EXPECT_EQ(list.initial, c.initial) << c.what;
    EXPECT_EQ(list.breakpoints, c.breakpoints) << c.what;
  }
  // Volume points before the start fold into the initial value too.
  BreakpointList list;
  std::int64_t step = 0;
  volume_breakpoints(1.0, pts({{-1, 0.5, 1}, {-0.5, 1.0, 1}, {1, 0.25, 1}}), false, 48000, list,
                     step);
  EXPECT_EQ(list.initial, 0);
  EXPECT_EQ(list.breakpoints, (std::vector<Breakpoint>{{47999, 0}, {48000, -120}}));
}

RppSection section(std::vector<std::vector<std::string>> lines) {
  RppSection s;
  s.name = "VOLENV2";
  s.lines = std::move(lines);
  return s;
}

TEST(mmenv_sampling, reading_points) {
  std::vector<EnvPoint> out;
  std::string error;
  ASSERT_TRUE(read_points(section({{"ACT", "1"}, {"PT", "0", "1"}, {"PT", "1.5", "0.5", "2.9", "x"}}),
                          0, out, error));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].shape, 0);
  EXPECT_EQ(out[1].time, 1.5);
  EXPECT_EQ(out[1].shape, 2);
  ASSERT_TRUE(read_points(section({{"PT", "0", "1"}}), 1, out, error));
  EXPECT_EQ(out[0].shape, 1);
  struct Bad {
    std::vector<std::string> line;
    const char* error;
  };
  const Bad bad[] = {
      {{"PT", "nan", "1"}, "an envelope point is not a number"},
      {{"PT", "0", "inf"}, "an envelope point is not a number"},
      {{"PT", "0", "1", "two"}, "an envelope point is not a number"},
      {{"PT", "0"}, "an envelope point of fewer than two fields"},
  };
  for (const Bad& b : bad) {
    error.clear();
    EXPECT_FALSE(read_points(section({b.line}), 0, out, error));
    EXPECT_EQ(error, b.error);
  }
}

std::string model_of(const std::string& tracks) { return testing::model_of_tracks(tracks); }
std::string track(const std::string& name, const std::string& body) {
  return testing::track_text(name, body);
}

TEST(mmenv_envelopes, automation_modes_and_taken_envelopes) {
  const std::pair<const char*, std::int32_t> modes[] = {
      {"3", 2}, {"5", 3}, {"4.9", 3}, {"6", 1}, {"0", 1}, {"1", 1}, {"-1", 1}, {"2", 2}};
  std::string tracks;
  for (const auto& m : modes) tracks += track("T", std::string("    AUTOMODE ") + m.first + "\n");
  tracks += track("none", "");
  std::vector<Envelope> list;
  std::string error;
  std::set<std::int32_t> sources;
  ASSERT_TRUE(track_envelopes(model_of(tracks), list, error, sources)) << error;
  ASSERT_EQ(list.size(), std::size(modes) + 1);
  for (std::size_t i = 0; i < std::size(modes); ++i)
    EXPECT_EQ(list[i].auto_mode, modes[i].second) << modes[i].first;
  const Envelope& none = list.back();
  EXPECT_FALSE(none.has_volume || none.has_pan || none.has_mute || none.has_dual_left);
  EXPECT_TRUE(none.unwritten.empty() && none.receives.empty());
  EXPECT_EQ(none.auto_mode, 1);
  EXPECT_TRUE(sources.empty());

  const std::string body =
      "    PANMODE 5\n"
      "    AUXRECV 2 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"
      "    AUXRECV 1 3 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"
      "    <AUXVOLENV\n      ACT 1 -1\n      VOLTYPE 1\n      PT 2 0.5\n      PT 1 1\n    >\n"
      "    <AUXMUTEENV\n      PT 0 1\n    >\n"
      "    <VOLENV2\n      ACT 1 -1\n      VOLTYPE 1\n      PT 2 1 0\n      PT 1 0.5 0\n    >\n"
      "    <PANENV2\n      ACT 0 -1\n      PT 0 0\n      PT 1 1\n      PT 2 0\n      PT 3 1\n    >\n"
      "    <WIDTHENV2\n      PT 0 1\n    >\n"
      "    <MUTEENV\n      PT 0 1\n      PT 1 0 0\n    >\n"
      "    <VOLENV\n      PT 0 1\n    >\n"
      "    <DUALPANENVL\n    >\n";
  const std::string off_volume =
      "    <VOLENV2\n      ACT 0 -1\n      PT 0 1\n      PT 1 0.5\n      PT 2 1\n    >\n"
      "    <WIDTHENV2\n      PT 0 1\n    >\n";
  ASSERT_TRUE(track_envelopes(model_of(track("A", body) + track("B", off_volume)), list, error,
                              sources))
      << error;
  ASSERT_EQ(list.size(), 2u);
  const Envelope& a = list[0];
  EXPECT_TRUE(a.has_volume && a.volume_fader_scaling);
  ASSERT_EQ(a.volume.size(), 2u);
  EXPECT_EQ(a.volume[0].time, 2);  // line order kept
  EXPECT_FALSE(a.has_pan);
  EXPECT_TRUE(a.has_width);
  EXPECT_TRUE(a.has_mute);
  ASSERT_EQ(a.mute.size(), 2u);
  EXPECT_EQ(a.mute[0].shape, 1);  // a MUTEENV point without a shape is square
  EXPECT_EQ(a.mute[1].shape, 0);
  EXPECT_FALSE(a.has_dual_left);  // no points
  EXPECT_EQ(a.unwritten, (std::vector<std::string>{"envelope PANENV2 with 4 point(s)",
                                                   "envelope VOLENV with 1 point(s)"}));
  ASSERT_EQ(a.receives.size(), 2u);
  EXPECT_FALSE(a.receives[0].has_volume);
  EXPECT_TRUE(a.receives[1].has_volume && a.receives[1].volume_fader_scaling);
  EXPECT_EQ(a.receives[1].volume[0].time, 1);  // receive points sorted
  EXPECT_TRUE(a.receives[1].has_mute);
  EXPECT_EQ(a.receives[1].mute[0].shape, 0);
  EXPECT_EQ(sources, (std::set<std::int32_t>{2}));
  const Envelope& b = list[1];
  EXPECT_FALSE(b.has_volume);
  EXPECT_FALSE(b.has_width);  // no PANMODE 5
  EXPECT_EQ(b.unwritten,
            (std::vector<std::string>{
                "envelope VOLENV2 with 3 point(s) (switched off in the project: REAPER does not "
                "play it either)",
                "envelope WIDTHENV2 with 1 point(s)"}));

  // The cached form returns the same list and adds its numbers to the caller's set.
  const std::string model = model_of(track("A", body) + track("B", off_volume));
  std::vector<Envelope> again;
  std::set<std::int32_t> mine{7};
  ASSERT_TRUE(track_envelopes_cached(model, again, error, mine));
  ASSERT_TRUE(track_envelopes_cached(model, again, error, mine));
  EXPECT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].unwritten, a.unwritten);
  EXPECT_EQ(mine, (std::set<std::int32_t>{2, 7}));
  EXPECT_EQ(dual_pan_env_text(a), "");
  Envelope d;
  d.has_dual_left = d.has_dual_right = true;
  d.dual_left.resize(2);
  d.dual_right.resize(3);
  EXPECT_EQ(dual_pan_env_text(d), "DUALPANENVL (2 point(s)) and DUALPANENV (3 point(s))");
}

// A track's value that is no number costs that value alone: it keeps its default (or the point
// is left out), named among the track's texts, and the other tracks and envelopes are read.
TEST(mmenv_envelopes, values_that_are_no_numbers) {
  const struct {
    std::string body;
    std::string unwritten;  // the bad track's text; empty when another element names it
    bool volume;            // its volume envelope is taken
    std::size_t points;     // of its volume envelope
    std::int32_t mode;
  } cases[] = {
      {"    AUTOMODE x\n", "its automation mode: AUTOMODE is not a number: written in Read mode",
       false, 0, 1},
      {"    AUXRECV y 3 1\n", "", false, 0, 1},
      {"    PANMODE z\n", "", false, 0, 1},
      {"    <VOLENV2\n      ACT q\n      PT 0 1\n    >\n",
       "VOLENV2: ACT is not a number: the envelope is taken as active", true, 1, 1},
      {"    <VOLENV2\n      VOLTYPE q\n      PT 0 1\n    >\n",
       "VOLENV2: VOLTYPE is not a number: the envelope is taken as one that does not scale with "
       "the fader",
       true, 1, 1},
      {"    <VOLENV2\n      PT nan 1\n      PT 1 0.5\n      PT 2\n      PT 3 x 0\n      PT 4 1 0\n"
       "    >\n",
       "VOLENV2: 3 point(s) of fewer than two fields or whose fields are not numbers, left out", true,
       2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    std::vector<Envelope> list;
    std::string error;
    std::set<std::int32_t> sources;
    ASSERT_TRUE(track_envelopes(model_of(track("ok", "    AUTOMODE 2\n") + track("bad", c.body) +
                                         track("after", "    <PANENV2\n      PT 0 0.5\n    >\n")),
                                list, error, sources))
        << error;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].auto_mode, 2);
    EXPECT_TRUE(list[2].has_pan);
    EXPECT_EQ(list[1].auto_mode, c.mode);
    EXPECT_EQ(list[1].has_volume, c.volume);
    EXPECT_EQ(list[1].volume.size(), c.points);
    EXPECT_EQ(list[1].unwritten, c.unwritten.empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.unwritten});
    EXPECT_TRUE(sources.empty());
  }
  // An ACT that is not a number on a section without points is never read.
  std::vector<Envelope> list;
  std::string error;
  std::set<std::int32_t> sources;
  EXPECT_TRUE(track_envelopes(model_of(track("ok", "    <VOLENV2\n      ACT q\n    >\n")), list,
                              error, sources));
  EXPECT_TRUE(list.at(0).unwritten.empty());
}

// What a track's envelope record holds, as one line: the taken envelopes with their point
// counts, the mode, the receives and the texts of the envelopes not taken.
std::string envelope_line(std::size_t number, const Envelope& e) {
  std::string line = "  track " + std::to_string(number) + ": mode " + std::to_string(e.auto_mode);
  const auto add = [&](bool has, const char* name, const std::vector<EnvPoint>& points) {
    if (has) line += std::string(", ") + name + " " + std::to_string(points.size());
  };
  add(e.has_volume, e.volume_fader_scaling ? "volume (fader scaling)" : "volume", e.volume);
  add(e.has_pan, "pan", e.pan);
  add(e.has_width, "width", e.width);
  add(e.has_dual_left, "dual left", e.dual_left);
  add(e.has_dual_right, "dual right", e.dual_right);
  add(e.has_mute, "mute", e.mute);
  for (const ReceiveEnvelopes& r : e.receives)
    line += ", receive (volume " + std::to_string(r.volume.size()) + ", mute " +
            std::to_string(r.mute.size()) + ")";
  for (const std::string& t : e.unwritten) line += "; " + t;
  return line + "\n";
}

TEST(mmenv_envelopes, every_fixture_project) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::vector<std::filesystem::path> projects;
  for (const auto& entry : std::filesystem::directory_iterator(testing::fixture("rpp"))) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".rpp" || ext == ".RPP") projects.push_back(entry.path());
  }
  std::sort(projects.begin(), projects.end());
  std::string text;
  std::size_t read = 0;
  for (const std::filesystem::path& project : projects) {
    std::string model, error;
    std::uint32_t rate = 0;
    if (!testing::read_project_model(project, model, rate, error)) {  // the reader's own refusal
      text += project.filename().string() + ": not read (" + error + ")\n";
      continue;
    }
    std::vector<Envelope> list;
    std::set<std::int32_t> sources;
    EXPECT_TRUE(track_envelopes(model, list, error, sources)) << project << ": " << error;
    text += project.filename().string() + ": " + std::to_string(list.size()) + " track(s)";
    for (const std::int32_t s : sources) text += ", feeds from track " + std::to_string(s);
    text += "\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Envelope& e = list[i];
      if (e.has_volume || e.has_pan || e.has_width || e.has_dual_left || e.has_dual_right ||
          e.has_mute || !e.unwritten.empty() || e.auto_mode != 1 || !e.receives.empty())
        text += envelope_line(i + 1, e);
    }
    ++read;
  }
  EXPECT_GE(read, 20u);
  EXPECT_TRUE(testing::matches_golden("mmenv/fixture_envelopes.txt", text));
}

}  // namespace
}  // namespace korrin
