// The ReaEQ and EQ3 band models and the fit of one EQ3 band: the measured bell-Q table and its
// interpolation, the responses at their telling frequencies, the runtime's refusals of bad
// arithmetic, and the search's bounds, error measure and choice between start and result.
#include "plugins/ptx_reaeq_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

using reaeq::band_db;
using reaeq::band_q;

template <typename F>
std::string crash_of(F&& f) {
  try {
    f();
  } catch (const ex::Crash& c) {
    return c.message;
  }
  return "no crash";
}

constexpr const char* kZeroDiv = "ZeroDivisionError: float division by zero";

TEST(reaeq_model, bell_q_table_is_the_measured_one) {
  const auto& t = reaeq::band_q_table;
  EXPECT_EQ(reaeq::band_q_rows.front(), 0.1);
  EXPECT_EQ(reaeq::band_q_rows[6], 1.0);
  EXPECT_EQ(reaeq::band_q_rows.back(), 10.0);
  for (std::size_t i = 1; i < reaeq::band_q_rows.size(); ++i) EXPECT_LT(reaeq::band_q_rows[i - 1], reaeq::band_q_rows[i]);
  // Corners and a few inner values, exactly the five-decimal numbers.
  EXPECT_EQ(t[0][0], 0.98847);
  EXPECT_EQ(t[0][17], 0.99870);
  EXPECT_EQ(t[20][0], 1.01993);
  EXPECT_EQ(t[20][17], 0.99992);
  EXPECT_EQ(t[6][5], 0.99991);
  EXPECT_EQ(t[6][6], 0.81130);
  EXPECT_EQ(t[6][17], 0.33809);
  EXPECT_EQ(t[11][7], 0.69435);
  EXPECT_EQ(t[17][12], 0.83806);
  double sum = 0;
  for (const auto& row : t) {
    for (double v : row) {
      EXPECT_GT(v, 0.3);
      EXPECT_LT(v, 1.03);
      sum += v;
    }
  }
  EXPECT_NEAR(sum, 292.17634, 1e-9);  // the sum of the 378 measured values
}

TEST(reaeq_model, bell_q_interpolates_by_gain_and_q) {
  struct Case {
    double gain;
    double q;
    double want;
  };
  const Case cases[] = {
      {0, 1, 1.0},         {6, 1, 0.99991},      {7, 1, 0.8113},    {30, 1, 0.33809}, {18, 1, 0.33809},
      {6, 0.05, 0.1}, {1.5, 1, 1.007405},   {0.5, 1, 1.00712}, {6, 10, 9.9996},  {6, 40, 9.9996},
      {-6, 1, 0.99991},    {-1.5, 1, 1.007405},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(band_q(c.gain, c.q), c.want, 1e-12) << c.gain << " dB, Q " << c.q;
  }
  // A Q below 0.1 is read as 0.1, and the corrected Q is never below 0.1 either: 0.99883 x 0.1
  // is held at 0.1.
  EXPECT_EQ(band_q(6, 0.05), band_q(6, 0.1));
  // Between rows the factor follows log Q: halfway in log between Q 1 and 2 at 6 dB.
  EXPECT_NEAR(band_q(6, std::sqrt(2.0)), (0.99991 + 0.99159) / 2 * std::sqrt(2.0), 1e-12);
  EXPECT_EQ(band_q(-3.5, 0.7), band_q(3.5, 0.7));
  EXPECT_EQ(crash_of([] { band_q(NAN, 1); }), "ValueError: cannot convert float NaN to integer");
}

TEST(reaeq_model, eq3_shapes_at_their_telling_frequencies) {
  const double rate = 48000;
  EXPECT_NEAR(band_db(reaeq::kLp, 1000, 0, 1, 1000, rate), -3.0103, 1e-4);
  EXPECT_NEAR(band_db(reaeq::kLp6, 1000, 0, 1, 1000, rate), -3.0103, 1e-4);
  EXPECT_NEAR(band_db(reaeq::kHp, 1000, 0, 1, 1000, rate), -3.0103, 1e-4);
  EXPECT_NEAR(band_db(reaeq::kHp6, 1000, 0, 1, 1000, rate), -3.0103, 1e-4);
  EXPECT_NEAR(band_db(99, 1000, 0, 1, 1000, rate), -3.0103, 1e-4);  // any other code is "lp"
  // Pass filters: flat in the pass band, gain and Q ignored.
  EXPECT_NEAR(band_db(reaeq::kLp, 1000, 12, 5, 20, rate), 0, 1e-3);
  EXPECT_EQ(band_db(reaeq::kHp, 1000, 12, 5, 500, rate), band_db(reaeq::kHp, 1000, -3, 0.2, 500, rate));
  for (double f : reaeq::fit_grid()) {
    EXPECT_NEAR(band_db(reaeq::kBell, 1000, 0, 1, f, rate), 0, 1e-12);
  }
  EXPECT_NEAR(band_db(reaeq::kBell, 1000, 6, 1, 1000, rate), 6, 1e-12);
  EXPECT_NEAR(band_db(reaeq::kBell, 1000, -6, 1, 1000, rate), -6, 1e-12);
  // The shelves hold their gain within 12 dB.
  for (double f : {50.0, 200.0, 1000.0, 10000.0}) {
    EXPECT_EQ(band_db(reaeq::kLShelf, 200, 15, 0.7, f, rate), band_db(reaeq::kLShelf, 200, 12, 0.7, f, rate));
    EXPECT_EQ(band_db(reaeq::kHShelf, 5000, -15, 0.7, f, rate), band_db(reaeq::kHShelf, 5000, -12, 0.7, f, rate));
  }
  EXPECT_NEAR(band_db(reaeq::kLShelf, 200, 12, 0.7, 20, rate), 12, 0.1);
  EXPECT_NEAR(band_db(reaeq::kHShelf, 2000, 12, 0.7, 20000, rate), 12, 0.1);
  // The notch: very deep at its centre, two sections of at least -240 dB each.
  const double deep = band_db(reaeq::kEq3Notch, 1000, 0, 1, 1000, rate);
  EXPECT_LT(deep, -100);
  EXPECT_GE(deep, -480);
  EXPECT_NEAR(band_db(reaeq::kEq3Notch, 1000, 0, 1, 20, rate), 0, 0.01);
}

TEST(reaeq_model, reaeq_sections) {
  const double rate = 48000;
  const auto at = [&](std::uint32_t type, double f0, double gain, double width, double f) {
    return reaeq::biquad_magnitude(reaeq::band_biquad(type, f0, gain, width, rate), f, rate);
  };
  EXPECT_NEAR(at(reaeq::kBand, 1000, 6, 1, 1000), 6, 1e-9);
  EXPECT_NEAR(at(reaeq::kBand, 1000, 6, 1, 20), 0, 0.01);
  EXPECT_NEAR(at(reaeq::kLowPass, 1000, 0, 1, 0), 0, 1e-9);
  EXPECT_NEAR(at(reaeq::kHighPass, 1000, 0, 1, 24000), 0, 1e-9);
  EXPECT_LT(at(reaeq::kLowPass, 1000, 0, 1, 20000), -40);
  EXPECT_NEAR(at(reaeq::kLowShelf, 200, 6, 1, 20), 6, 0.05);
  EXPECT_NEAR(at(reaeq::kHighShelf, 5000, -6, 1, 20000), -6, 0.3);
  // The notch's zero on the unit circle meets the floor of 1e-12.
  EXPECT_GE(at(reaeq::kNotch, 1000, 0, 1, 1000), -240);
  EXPECT_LT(at(reaeq::kNotch, 1000, 0, 1, 1000), -100);
  // Q of one octave: 1 / (2 sinh(ln 2 / 2 * w0 / sin w0)).
  const double w0 = 2 * M_PI * 1000 / rate;
  EXPECT_NEAR(reaeq::q_from_octaves(1000, 1, rate), 1 / (2 * std::sinh(std::log(2.0) / 2 * w0 / std::sin(w0))), 1e-12);
  EXPECT_EQ(reaeq::q_from_octaves(30000, 1, rate), reaeq::q_from_octaves(12000, 1, rate));  // w0 held at pi/2
}

TEST(reaeq_model, refusals_and_arithmetic_errors) {
  for (std::uint32_t type : {2u, 5u, 7u, 9u, 10u, 11u}) {
    try {
      reaeq::band_biquad(type, 1000, 3, 1, 48000);
      ADD_FAILURE() << type;
    } catch (const reaeq::Refuse& r) {
      EXPECT_EQ(r.message, "shape " + std::to_string(type) + " has no model here");
    }
  }
  EXPECT_EQ(crash_of([] { reaeq::q_from_octaves(1000, 1, 0); }), kZeroDiv);
  EXPECT_EQ(crash_of([] { reaeq::q_from_octaves(0, 1, 48000); }), kZeroDiv);  // sin(w0) is 0
  for (std::uint32_t type : {0u, 2u, 3u, 8u}) {
    EXPECT_EQ(crash_of([&] { reaeq::band_biquad(type, 1000, 3, 1, 0); }), kZeroDiv) << type;
  }
  const reaeq::Biquad unit{1, 0, 0, 1, 0, 0};
  EXPECT_EQ(reaeq::biquad_magnitude(unit, 1000, 48000), 0);
  EXPECT_EQ(crash_of([&] { reaeq::biquad_magnitude(unit, 1000, 0); }), kZeroDiv);
  EXPECT_EQ(crash_of([&] { reaeq::biquad_magnitude(unit, INFINITY, 48000); }),
            "ValueError: cmath.exp of a value this port does not take");
  EXPECT_EQ(crash_of([&] { reaeq::biquad_magnitude({1, 0, 0, 0, 0, 0}, 1000, 48000); }),
            "ZeroDivisionError: complex division by zero");
  EXPECT_TRUE(std::isnan(reaeq::biquad_magnitude({1, 0, 0, NAN, 0, 0}, 1000, 48000)));
  EXPECT_EQ(reaeq::biquad_magnitude({0, 0, 0, 1, 0, 0}, 1000, 48000), -240);
  EXPECT_EQ(crash_of([] { band_db(reaeq::kEq3Notch, 1000, 0, 1, 1000, 0); }), kZeroDiv);
  for (int shape = 0; shape <= 6; ++shape) {
    EXPECT_EQ(crash_of([&] { band_db(shape, 1000, 3, 1, 2000, 0); }), "no crash") << shape;
  }
  EXPECT_EQ(crash_of([] { band_db(reaeq::kBell, 0, 3, 1, 2000, 48000); }), kZeroDiv);
}

TEST(reaeq_model, fit_grid) {
  const std::vector<double>& g = reaeq::fit_grid();
  ASSERT_EQ(g.size(), 120u);
  EXPECT_EQ(g.front(), 20);
  EXPECT_EQ(g[12], 40);
  EXPECT_EQ(g[108], 10240);
  EXPECT_NEAR(g.back(), 20 * std::pow(2.0, 119 / 12.0), 1e-9);
  EXPECT_LT(g.back(), 20000);
  for (std::size_t i = 1; i < g.size(); ++i) EXPECT_LT(g[i - 1], g[i]);
  EXPECT_EQ(&g, &reaeq::fit_grid());
}

// The target a band of the shape and settings itself gives on the grid.
std::vector<double> target_of(int shape, stockplug::BandSettings s, double rate = 48000) {
  std::vector<double> t;
  for (double f : reaeq::fit_grid()) t.push_back(band_db(shape, s.frequency, s.gain, s.q, f, rate));
  return t;
}

TEST(reaeq_model, fit_keeps_a_start_that_already_fits_held_to_the_ranges) {
  struct Case {
    int shape;
    stockplug::BandSettings start;
    bool full;
    stockplug::BandSettings want;
  };
  const Case cases[] = {
      {reaeq::kLShelf, {1000, 6, 0.7}, false, {500, 6, 0.7}},
      {reaeq::kLShelf, {1000, 6, 0.7}, true, {1000, 6, 0.7}},
      {reaeq::kHShelf, {1000, 15, 3}, false, {1800, 12, 2}},
      {reaeq::kHp, {10, 5, 3}, false, {20, 0, 1}},
      {reaeq::kHp6, {9000, 0, 1}, false, {8000, 0, 1}},
      {reaeq::kLp, {50, 0, 1}, false, {120, 0, 1}},
      {reaeq::kLp6, {50, 0, 1}, true, {50, 0, 1}},
      {reaeq::kBell, {30000, -20, 0.01}, false, {20000, -18, 0.1}},
      {reaeq::kEq3Notch, {1000, 6, 20}, false, {1000, 0, 10}},
      {42, {1000, 6, 20}, false, {1000, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    const stockplug::BandFit fit =
        stockplug::fit_band(c.shape, c.start, target_of(c.shape, c.want), 48000, c.full);
    EXPECT_FALSE(fit.fitted);
    EXPECT_EQ(fit.error, 0);
    EXPECT_EQ(fit.frequency, c.want.frequency);
    EXPECT_EQ(fit.gain, c.want.gain);
    EXPECT_EQ(fit.q, c.want.q);
  }
}

TEST(reaeq_model, fit_searches_when_the_start_is_off) {
  // A bell at 1200 Hz, +5 dB, Q 2, approached from 1000 Hz, +3 dB, Q 1.
  const std::vector<double> target = target_of(reaeq::kBell, {1200, 5, 2});
  const stockplug::BandSettings start{1000, 3, 1};
  const double e0 = stockplug::fit_error(reaeq::kBell, start, target, false, 48000);
  EXPECT_GT(e0, 1);
  const stockplug::BandFit fit = stockplug::fit_band(reaeq::kBell, start, target, 48000, false);
  EXPECT_TRUE(fit.fitted);
  EXPECT_LT(fit.error, 0.05);
  EXPECT_NEAR(fit.frequency, 1200, 5);
  EXPECT_NEAR(fit.gain, 5, 0.1);
  EXPECT_EQ(fit.error, stockplug::fit_error(reaeq::kBell, {fit.frequency, fit.gain, fit.q}, target, false, 48000));
  // A pass filter searches its frequency only.
  const stockplug::BandFit hp = stockplug::fit_band(reaeq::kHp, {300, 4, 3}, target_of(reaeq::kHp, {450, 0, 1}), 48000, false);
  EXPECT_TRUE(hp.fitted);
  EXPECT_NEAR(hp.frequency, 450, 1);
  EXPECT_EQ(hp.gain, 0);
  EXPECT_EQ(hp.q, 1);
}

TEST(reaeq_model, error_measure) {
  const double rate = 48000;
  const stockplug::BandSettings lp{100, 0, 1};
  // Find a grid point where the low pass reads about -46 dB; a target 6 dB above it, alone,
  // counts 25 times the linear difference.
  const std::vector<double>& grid = reaeq::fit_grid();
  std::size_t k = 0;
  while (band_db(reaeq::kLp, 100, 0, 1, grid[k], rate) > -45) ++k;
  const double m = band_db(reaeq::kLp, 100, 0, 1, grid[k], rate);
  ASSERT_GT(m, -48);
  std::vector<double> target(120, -60);  // below -50: not counted
  target[k] = m + 6;
  const double largest = stockplug::fit_error(reaeq::kLp, lp, target, false, rate);
  EXPECT_NEAR(largest, 25 * (std::pow(10, (m + 6) / 20) - std::pow(10, m / 20)), 1e-12);
  EXPECT_NEAR(stockplug::fit_error(reaeq::kLp, lp, target, true, rate), std::pow(std::pow(largest, 8) / 120, 0.125),
              1e-12);
  // At -20 dB and above the deviation is in dB; nothing counted gives 0.
  target.assign(120, -60);
  target[0] = band_db(reaeq::kLp, 100, 0, 1, grid[0], rate) - 1.5;
  EXPECT_NEAR(stockplug::fit_error(reaeq::kLp, lp, target, false, rate), 1.5, 1e-12);
  EXPECT_EQ(stockplug::fit_error(reaeq::kLp, lp, std::vector<double>(120, -51), false, rate), 0);
  EXPECT_EQ(stockplug::fit_error(reaeq::kLp, lp, {}, true, rate), 0);
  // A NaN target is counted: the sum turns NaN while the largest deviation passes it over.
  target.assign(120, -60);
  target[3] = NAN;
  EXPECT_EQ(stockplug::fit_error(reaeq::kLp, lp, target, false, rate), 0);
  EXPECT_TRUE(std::isnan(stockplug::fit_error(reaeq::kLp, lp, target, true, rate)));
}

TEST(reaeq_model, settings_from_logs_are_held_before_the_bounds) {
  stockplug::FitProblem p{reaeq::kBell, {1000, 3, 1}, {0, 1, 2}, false};
  stockplug::BandSettings s = stockplug::eq3_band_from_logs(p, {std::log(2000.0), -4, std::log(3.0)});
  EXPECT_NEAR(s.frequency, 2000, 1e-9);
  EXPECT_EQ(s.gain, -4);
  EXPECT_NEAR(s.q, 3, 1e-12);
  s = stockplug::eq3_band_from_logs(p, {40, 30, 9});  // e^12 and e^5 first, then 20000 and 10
  EXPECT_EQ(s.frequency, 20000);
  EXPECT_EQ(s.gain, 18);
  EXPECT_EQ(s.q, 10);
  s = stockplug::eq3_band_from_logs(p, {-3, -30, -9});
  EXPECT_EQ(s.frequency, 20);
  EXPECT_EQ(s.gain, -18);
  EXPECT_EQ(s.q, 0.1);
  p.full_range = true;
  p.shape = reaeq::kLShelf;
  EXPECT_NEAR(stockplug::eq3_band_from_logs(p, {20}).frequency, 20000, 1e-9);  // e^12 held by the range
  p.full_range = false;
  EXPECT_EQ(stockplug::eq3_band_from_logs(p, {20}).frequency, 500);
  p.free = {2};
  EXPECT_NEAR(stockplug::eq3_band_from_logs(p, {std::log(1.5)}).q, 1.5, 1e-12);
  EXPECT_EQ(stockplug::eq3_band_from_logs(p, {std::log(1.5)}).frequency, 500);
  p.start.frequency = 0;
  EXPECT_EQ(crash_of([&] { stockplug::eq3_band_from_logs(p, {}); }), "ValueError: math domain error");
}

}  // namespace
}  // namespace korrin
