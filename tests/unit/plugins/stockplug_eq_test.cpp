// REAPER's stock EQ as Avid's EQ3: the bands' shapes, placement over the seven bands of as
// many EQ3 7-Band inserts as they need, the global gain over their outputs, the one-band
// alternative, the notes; the insert planned from ReaEQ's saved state in a project, with its
// refusals; and every control written being one that Pro Tools' own EQ3 state holds.
#include "plugins/ptx_stockplug_eq.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/ptx_reaeq_model.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/plug_listing_eq.h"
#include "support/reaeq_state.h"
#include "support/support.h"

namespace korrin {
namespace {

using namespace std::string_literals;
using stockplug::Eq3Plan;
using stockplug::ReaEqBand;
using stockplug::eq3_bands;

constexpr double kRate = 48000;

ReaEqBand band(std::uint32_t type, double frequency, double gain, double width = 1, bool enabled = true) {
  return {type, enabled, frequency, gain, width};
}

std::vector<std::string> keys_of(const PlugDict& d) {
  std::vector<std::string> keys;
  for (const PlugDict::Entry& e : d.entries()) keys.push_back(e.key);
  return keys;
}

double real_of(const PlugDict& d, const char* key) { return d.at(key).real; }
std::int64_t int_of(const PlugDict& d, const char* key) { return d.at(key).integer; }

TEST(stockplug_eq, one_band_and_seven_band_plans) {
  const std::vector<ReaEqBand> one = {band(8, 1000, 3)};
  const Eq3Plan seven = eq3_bands(one, 0, kRate, false);
  ASSERT_EQ(seven.values.size(), 1u);
  EXPECT_EQ(keys_of(seven.values[0]), (std::vector<std::string>{"l_in 3", "d_gai3", "d_frq3", "d_bnd3"}));
  EXPECT_EQ(seven.values[0].at("l_in 3").kind, PlugValue::kInt);
  EXPECT_EQ(seven.values[0].at("d_frq3").kind, PlugValue::kFloat);
  EXPECT_TRUE(seven.notes.empty());
  ASSERT_EQ(seven.fits.size(), 1u);
  EXPECT_EQ(std::get<0>(seven.fits[0]), 1);
  EXPECT_EQ(std::get<1>(seven.fits[0]), "bell");

  const Eq3Plan single = eq3_bands(one, 0, kRate, true);
  ASSERT_EQ(single.values.size(), 1u);
  const PlugDict& d = single.values[0];
  EXPECT_EQ(keys_of(d), (std::vector<std::string>{"__plug", "d_ctrf", "d_trim", "l_type", "d_gain", "d_bndw"}));
  EXPECT_EQ(d.at("__plug").data, "EQ1");
  EXPECT_EQ(d.at("__plug").kind, PlugValue::kText);
  EXPECT_EQ(int_of(d, "l_type"), 3);
  EXPECT_EQ(real_of(d, "d_ctrf"), real_of(seven.values[0], "d_frq3"));
  EXPECT_EQ(real_of(d, "d_bndw"), real_of(seven.values[0], "d_bnd3"));
  EXPECT_EQ(real_of(d, "d_trim"), 0);
  EXPECT_EQ(single.fits, seven.fits);

  // Above +6 dB of global gain the request has no effect: two 7-Band inserts carry the gain.
  const Eq3Plan loud = eq3_bands(one, 8, kRate, true);
  ASSERT_EQ(loud.values.size(), 2u);
  EXPECT_TRUE(loud.values[0].contains("l_in 3"));
  EXPECT_EQ(real_of(loud.values[0], "d_outp"), 6);
  EXPECT_EQ(keys_of(loud.values[1]), (std::vector<std::string>{"d_outp"}));
  EXPECT_NEAR(real_of(loud.values[1], "d_outp"), 2, 1e-12);
  EXPECT_EQ(eq3_bands(one, -20, kRate, true).values[0].at("__plug").data, "EQ1");
  EXPECT_FALSE(eq3_bands(one, -20.5, kRate, true).values[0].contains("__plug"));

  // A negligible band does not count, and is left out without a note.
  const std::vector<ReaEqBand> two = {band(8, 300, 0.001), band(8, 1000, 3)};
  const Eq3Plan with_negligible = eq3_bands(two, 0, kRate, true);
  ASSERT_EQ(with_negligible.values.size(), 1u);
  EXPECT_EQ(with_negligible.values[0].at("__plug").data, "EQ1");
  EXPECT_TRUE(with_negligible.notes.empty());
  ASSERT_EQ(with_negligible.fits.size(), 1u);
  EXPECT_EQ(std::get<0>(with_negligible.fits[0]), 2);
  EXPECT_TRUE(stockplug::one_band_mode(two, 0, true));
  EXPECT_FALSE(stockplug::one_band_mode(two, 0, false));
  EXPECT_FALSE(stockplug::one_band_mode({band(8, 300, 2), band(8, 1000, 3)}, 0, true));
  // Filters count whatever their gain; switched-off bands and shapes EQ3 lacks do not.
  EXPECT_TRUE(stockplug::one_band_mode({band(3, 3000, 0), band(8, 300, 2, 1, false), band(7, 100, 4)}, 0, true));
  EXPECT_FALSE(stockplug::one_band_mode({}, 0, true));
}

TEST(stockplug_eq, notes_on_bands_left_out) {
  // A switched-off band gives only its note, whatever its type.
  Eq3Plan p = eq3_bands({band(7, 1000, 0, 1, false), band(2, 50, 5, 2, false)}, 0, kRate, false);
  EXPECT_TRUE(p.values.empty());
  EXPECT_TRUE(p.fits.empty());
  EXPECT_EQ(p.notes, (std::vector<std::string>{
                         "band 1 (Band Pass, 1000 Hz, +0.00 dB, 1 oct) is switched off: nothing to play, not written",
                         "band 2 (Band (alt 2), 50 Hz, +5.00 dB, 2 oct) is switched off: nothing to play, not written"}));
  p = eq3_bands({band(7, 1000, 0), band(8, 1000, 3)}, 0, kRate, false);
  EXPECT_EQ(p.notes, (std::vector<std::string>{
                         "band 1 (Band Pass, 1000 Hz, +0.00 dB, 1 oct): EQ3 7-Band has no band of that shape: NOT written"}));
  EXPECT_EQ(p.values.size(), 1u);
  // A shelf or Band of less than 0.005 dB: left out, no note; a pass filter is never negligible.
  p = eq3_bands({band(0, 100, 0.004), band(1, 5000, -0.004), band(8, 1000, 0.0049)}, 0, kRate, false);
  EXPECT_TRUE(p.values.empty() && p.notes.empty() && p.fits.empty());
  p = eq3_bands({band(4, 100, 0)}, 0, kRate, false);
  EXPECT_EQ(p.fits.size(), 1u);
}

TEST(stockplug_eq, band_descriptions) {
  struct Case {
    std::int64_t number;
    ReaEqBand band;
    const char* want;
  };
  const Case cases[] = {
      {2, band(8, 1000, 3), "band 2 (Band, 1000 Hz, +3.00 dB, 1 oct)"},
      {1, band(0, 12345.678, -4.567, 0.66666), "band 1 (Low Shelf, 12345.7 Hz, -4.57 dB, 0.667 oct)"},
      {3, band(5, 20, -0.0, 2), "band 3 (All Pass, 20 Hz, -0.00 dB, 2 oct)"},
      {4, band(10, 20, -0.001), "band 4 (Parallel Band Pass, 20 Hz, -0.00 dB, 1 oct)"},
      {5, band(11, 1e6, 0.005), "band 5 (shape 11, 1e+06 Hz, +0.01 dB, 1 oct)"},
      {6, band(9, 100, std::numeric_limits<double>::quiet_NaN()), "band 6 (Band (alt), 100 Hz, +nan dB, 1 oct)"},
      {7, band(4, 100, -std::numeric_limits<double>::quiet_NaN()), "band 7 (High Pass, 100 Hz, -nan dB, 1 oct)"},
  };
  for (const Case& c : cases) EXPECT_EQ(stockplug::band_description(c.number, c.band), c.want);
  EXPECT_EQ(stockplug::band_type_name(6), "Notch");
  EXPECT_EQ(stockplug::band_type_name(4294967295u), "shape 4294967295");
}

TEST(stockplug_eq, placement_over_the_seven_bands) {
  // Bells fill LMF, MF, HMF and HF (as a bell), then MF of a second insert (bells of turn by turn
  // boost and cut, which no fewer bands play).
  Eq3Plan p = eq3_bands({band(8, 1000, 3), band(8, 2000, -3), band(8, 3000, 3), band(8, 4000, -3), band(8, 5000, 3)},
                        0, kRate, false);
  ASSERT_EQ(p.values.size(), 2u);
  EXPECT_EQ(keys_of(p.values[0]),
            (std::vector<std::string>{"l_in 3", "d_gai3", "d_frq3", "d_bnd3", "l_in 4", "d_gai4", "d_frq4", "d_bnd4",
                                      "l_in 5", "d_gai5", "d_frq5", "d_bnd5", "l_in 6", "d_gai6", "d_frq6", "d_bnd6",
                                      "l_hfrg"}));
  EXPECT_EQ(int_of(p.values[0], "l_hfrg"), 0);
  EXPECT_NEAR(real_of(p.values[0], "d_frq4"), 2000, 20);
  EXPECT_NEAR(real_of(p.values[0], "d_frq6"), 4000, 40);
  EXPECT_EQ(keys_of(p.values[1]), (std::vector<std::string>{"l_in 4", "d_gai4", "d_frq4", "d_bnd4"}));
  EXPECT_NEAR(real_of(p.values[1], "d_frq4"), 5000, 50);
  ASSERT_EQ(p.fits.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(std::get<0>(p.fits[i]), static_cast<std::int64_t>(i + 1));

  // A bell at 30 Hz is below LMF and goes to LF as a bell; a low shelf at 800 Hz is held to
  // 500 Hz and goes to LF as a shelf.
  p = eq3_bands({band(8, 30, 3)}, 0, kRate, false);
  ASSERT_EQ(p.values.size(), 1u);
  EXPECT_EQ(int_of(p.values[0], "l_lfrg"), 0);
  EXPECT_EQ(real_of(p.values[0], "d_frq2"), 30);
  p = eq3_bands({band(0, 800, 6)}, 0, kRate, false);
  ASSERT_EQ(p.values.size(), 1u);
  EXPECT_EQ(int_of(p.values[0], "l_lfrg"), 1);
  EXPECT_LE(real_of(p.values[0], "d_frq2"), 500);
  EXPECT_EQ(std::get<1>(p.fits[0]), "lshelf");

  // Filters and shelves are placed before notches, notches before bells: a notch at 50 Hz
  // takes HPF; one at 100 Hz neither the taken HPF nor LPF (from 120 Hz) and takes HPF of a
  // second insert.
  p = eq3_bands({band(6, 100, 0), band(8, 1000, 3), band(6, 50, 0)}, 0, kRate, false);
  ASSERT_EQ(p.values.size(), 2u);
  EXPECT_EQ(keys_of(p.values[0]),
            (std::vector<std::string>{"l_in 3", "d_gai3", "d_frq3", "d_bnd3", "l_in 1", "l_hprg", "d_hpfq", "d_frq1"}));
  EXPECT_EQ(int_of(p.values[0], "l_hprg"), 0);
  EXPECT_NEAR(real_of(p.values[0], "d_frq1"), 50, 1);
  EXPECT_EQ(keys_of(p.values[1]), (std::vector<std::string>{"l_in 1", "l_hprg", "d_hpfq", "d_frq1"}));
  EXPECT_NEAR(real_of(p.values[1], "d_frq1"), 100, 2);
  // A notch above 8000 Hz goes to LPF; a high pass and a low pass take HPF and LPF.
  p = eq3_bands({band(6, 10000, 0), band(4, 80, 0), band(3, 15000, 0)}, 0, kRate, false);
  ASSERT_EQ(p.values.size(), 2u);
  EXPECT_EQ(int_of(p.values[0], "l_hprg"), 1);
  EXPECT_EQ(int_of(p.values[0], "l_lprg"), 1);
  EXPECT_TRUE(p.values[0].contains("l_hpfs") && p.values[0].contains("l_lpfs"));
  EXPECT_EQ(keys_of(p.values[1]), (std::vector<std::string>{"l_in 7", "l_lprg", "d_lpfq", "d_frq7"}));
  EXPECT_EQ(int_of(p.values[1], "l_lprg"), 0);
  // The 6 dB filters are written with the gentle slope flag.
  for (const auto& fit : p.fits) {
    const std::string& shape = std::get<1>(fit);
    if (shape == "hp" || shape == "hp6") {
      EXPECT_EQ(int_of(p.values[0], "l_hpfs"), shape == "hp" ? 1 : 0);
    }
    if (shape == "lp" || shape == "lp6") {
      EXPECT_EQ(int_of(p.values[0], "l_lpfs"), shape == "lp" ? 1 : 0);
    }
  }
}

// A band that would cost a second EQ3 7-Band is folded into the bands next to it when, refitted
// with it, they keep the EQ3 within 0.1 dB of how close it was to REAPER's curve: the high
// shelf morvent writes for an EQ3 HF shelf of -12 dB at Q 0.1 comes with a second one that
// follows Pro Tools' curve to 20 kHz, and both want HF. A band that does something no other band
// can do still gets an EQ3 band of its own.
TEST(stockplug_eq, a_band_the_others_can_play_costs_no_eq3) {
  const ReaEqBand main_shelf = band(1, 1718.62, -12.02, 6.0739);
  const ReaEqBand top_shelf = band(1, 13063.78, 2.59, 1.2998);
  const ReaEqBand faint_shelf = band(1, 2796.13, -0.09, 0.913);
  struct Case {
    const char* what;
    std::vector<ReaEqBand> bands;
    std::size_t inserts;
    std::vector<std::string> folded;  // the notes' beginnings, in order
  };
  const std::vector<Case> cases = {
      {"the shelf that follows the curve to 20 kHz", {main_shelf, top_shelf}, 1,
       {"band 2 (High Shelf, 13063.8 Hz, +2.59 dB, 1.3 oct): played by band 1, refitted with it"}},
      {"and a shelf of -0.09 dB", {main_shelf, faint_shelf, top_shelf}, 1,
       {"band 2 (High Shelf, 2796.13 Hz, -0.09 dB, 0.913 oct): played by band ",
        "band 3 (High Shelf, 13063.8 Hz, +2.59 dB, 1.3 oct): played by band 1, refitted with it"}},
      {"two shelves that each do their own", {band(1, 2000, 6, 1), band(1, 15000, -6, 1)}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Eq3Plan p = eq3_bands(c.bands, 0, kRate, false);
    ASSERT_EQ(p.values.size(), c.inserts);
    std::vector<std::string> folded;
    for (const std::string& note : p.notes)
      if (note.find(": played by band") != std::string::npos) folded.push_back(note);
    ASSERT_EQ(folded.size(), c.folded.size());
    for (std::size_t i = 0; i < folded.size(); ++i) {
      EXPECT_EQ(folded[i].rfind(c.folded[i], 0), 0u) << folded[i];
      EXPECT_NE(folded[i].find("so it takes no EQ3 band of its own (the EQ3 stays within 0.1 dB of how close it was "
                               "to REAPER's curve)"),
                std::string::npos);
    }
    // Every band keeps its row among the fits, and the EQ plays REAPER's curve as closely.
    EXPECT_EQ(p.fits.size(), c.bands.size());
    const std::vector<double> reaper = stockplug::reaeq_curve(c.bands, 0, kRate);
    EXPECT_LE(stockplug::written_distance(p.values, stockplug::Eq3State{}, false, reaper, kRate), 0.25);
    if (c.inserts == 1) {
      // The EQ3 shelf that REAPER's two stand for: -12 dB at 1800 Hz (HF's lowest), Q 0.1.
      EXPECT_EQ(int_of(p.values[0], "l_hfrg"), 1);
      EXPECT_NEAR(real_of(p.values[0], "d_gai6"), -12, 0.2);
      EXPECT_NEAR(real_of(p.values[0], "d_frq6"), 1800, 50);
      EXPECT_NEAR(real_of(p.values[0], "d_bnd6"), 0.1, 0.02);
    }
  }
}


TEST(stockplug_eq, pass_filters_and_their_ranges) {
  // A low pass at 50 Hz starts at 120 Hz for the 7-Band; the 1-Band has the full range.
  Eq3Plan p = eq3_bands({band(3, 50, 0)}, 0, kRate, false);
  ASSERT_EQ(p.values.size(), 1u);
  EXPECT_GE(real_of(p.values[0], "d_frq7"), 120);
  p = eq3_bands({band(3, 50, 0)}, 0, kRate, true);
  ASSERT_EQ(p.values.size(), 1u);
  EXPECT_LT(real_of(p.values[0], "d_ctrf"), 120);
  EXPECT_EQ(int_of(p.values[0], "l_type"), 5);
  // A high pass fitted above 8000 Hz (only in one-band mode) fits no 7-Band band: its note
  // names the fitted frequency and the one-band dictionary still carries it.
  p = eq3_bands({band(4, 9000, 0)}, 0, kRate, true);
  ASSERT_EQ(p.values.size(), 1u);
  const double f = real_of(p.values[0], "d_ctrf");
  EXPECT_GT(f, 8000);
  EXPECT_EQ(int_of(p.values[0], "l_type"), 0);
  EXPECT_EQ(p.notes, (std::vector<std::string>{"band 1 (High Pass, 9000 Hz, +0.00 dB, 1 oct): no EQ3 band reaches " +
                                               compat::format_g_prec(f, 6) + " Hz for it: NOT written"}));
  // A notch in one-band mode is not searched: its Q is the section's over 1.553.
  p = eq3_bands({band(6, 700, 0, 0.5)}, 0, kRate, true);
  ASSERT_EQ(p.values.size(), 1u);
  EXPECT_EQ(keys_of(p.values[0]), (std::vector<std::string>{"__plug", "d_ctrf", "d_trim", "l_type", "d_bndw"}));
  EXPECT_EQ(int_of(p.values[0], "l_type"), 2);
  EXPECT_EQ(real_of(p.values[0], "d_ctrf"), 700);
  EXPECT_EQ(real_of(p.values[0], "d_bndw"), reaeq::q_from_octaves(700, 0.5, kRate) / 1.553);
  EXPECT_EQ(p.fits, (std::vector<stockplug::BandFitRow>{{1, "notch", 0.0, 0}}));
  // A single high shelf as the 1-Band: no output control.
  p = eq3_bands({band(1, 5000, 4)}, 0, kRate, true);
  ASSERT_EQ(p.values.size(), 1u);
  EXPECT_EQ(keys_of(p.values[0]), (std::vector<std::string>{"__plug", "d_ctrf", "d_trim", "l_type", "d_gain", "d_bndw"}));
  EXPECT_EQ(int_of(p.values[0], "l_type"), 4);
}

// The first-order part morvent writes beside an EQ3 pass of 6 or 18 dB per octave: read from its
// JS section, it makes the pass beside it one of 18 dB per octave (EQ3's slope control 2), or
// alone one of 6 (control 0), at the EQ3 frequency its corner stands for, in one EQ3; and the
// written state's curve plays that slope.
TEST(stockplug_eq, first_order_parts_are_the_slope_of_one_eq3_pass) {
  const auto js = [](const std::string& name, const std::string& sliders) {
    RppSection s;
    s.name = "JS";
    s.args = {"Varnel/simplelp6db", name};
    std::istringstream in(sliders);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    s.lines = {tokens};
    return s;
  };
  // morvent's corner of 300 Hz for an EQ3 at 200 Hz (48 kHz): slider 39.025478.
  const std::string named = "EQ3 1-Band high-pass 6 dB/oct (Simple 1-Pole Filter)";
  ReaEqBand part;
  ASSERT_TRUE(stockplug::first_order_part(js(named, "0 1 39.025478 0 - -"), part));
  EXPECT_EQ(part.type, stockplug::kFirstOrderHigh);
  EXPECT_EQ(part.frequency, 300);
  ASSERT_TRUE(stockplug::first_order_part(js(named, "0 0 39.025478 0"), part));
  EXPECT_EQ(part.type, stockplug::kFirstOrderLow);
  // Another name, mode or slider is not morvent's part.
  for (const auto& [name, sliders] : std::vector<std::pair<std::string, std::string>>{
           {"Simple 1-Pole Filter", "0 1 39 0"}, {named, "0 2 39 0"}, {named, "0 1 101 0"}, {named, "0 1 x 0"},
           {named, "0 1"}}) {
    EXPECT_FALSE(stockplug::first_order_part(js(name, sliders), part)) << name << " " << sliders;
  }

  const ReaEqBand high_part{stockplug::kFirstOrderHigh, true, 300, 0, 0};
  const double f = std::atan(300 * 2 * std::numbers::pi / (3 * kRate)) * kRate / std::numbers::pi;
  EXPECT_NEAR(f, 200, 0.02);
  struct Case {
    const char* what;
    std::vector<ReaEqBand> bands;
    bool one_band;
    const char* slope_key;
    const char* frequency_key;
    std::int64_t slope;
  };
  const Case cases[] = {
      {"6 dB, 7-Band", {high_part}, false, "l_hpfs", "d_frq1", 0},
      {"18 dB, 7-Band", {band(4, 200, 0, 1.39), high_part}, false, "l_hpfs", "d_frq1", 2},
      {"6 dB, 1-Band", {high_part}, true, "l_slop", "d_ctrf", 0},
      {"18 dB, 1-Band", {band(4, 200, 0, 1.39), high_part}, true, "l_slop", "d_ctrf", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Eq3Plan p = eq3_bands(c.bands, 0, kRate, c.one_band);
    ASSERT_EQ(p.values.size(), 1u);
    EXPECT_EQ(int_of(p.values[0], c.slope_key), c.slope);
    EXPECT_NEAR(real_of(p.values[0], c.frequency_key), f, 1e-9);
    ASSERT_EQ(p.fits.size(), 1u);
    EXPECT_EQ(std::get<1>(p.fits[0]), c.slope == 2 ? "hp18" : "hp6");
    // The state's curve is the pass of that slope, and plays REAPER's within 0.5 dB.
    stockplug::Eq3State state;
    for (const PlugDict::Entry& e : p.values[0].entries())
      if (e.key != "__plug") state[e.key] = e.value.kind == PlugValue::kInt ? e.value.integer : e.value.real;
    if (!c.one_band) state["l_in 1"] = 1, state["l_hprg"] = 1;
    const std::vector<double> curve = stockplug::eq3_curve(state, c.one_band, kRate);
    const std::vector<double> model =
        reaeq::band_curve(c.slope == 2 ? reaeq::kHp18 : reaeq::kHp6, f, 0, 1, kRate);
    for (std::size_t k = 0; k < curve.size(); ++k) EXPECT_NEAR(curve[k], model[k], 1e-9) << k;
    EXPECT_LE(stockplug::curve_distance(stockplug::reaeq_curve(c.bands, 0, kRate), curve), 0.5);
  }
  // A low pass whose part morvent set at the part's top corner (its corner lies past it) is the
  // EQ3 pass at the pass's own frequency, not at the 10958 Hz the top corner would stand for.
  {
    const Eq3Plan p = eq3_bands({band(3, 18000, 0, 1.39), ReaEqBand{stockplug::kFirstOrderLow, true, 19989, 0, 0}}, 0,
                                kRate, false);
    ASSERT_EQ(p.values.size(), 1u);
    EXPECT_EQ(int_of(p.values[0], "l_lpfs"), 2);
    EXPECT_NEAR(real_of(p.values[0], "d_frq7"), 18000, 1e-6);
  }
  // 18 dB per octave falls three times as fast as 6 an octave below the corner.
  EXPECT_NEAR(reaeq::band_db(reaeq::kHp18, 1000, 0, 1, 125, kRate), 3 * reaeq::band_db(reaeq::kHp6, 1000, 0, 1, 125, kRate),
              1.5);
}

TEST(stockplug_eq, global_gain_over_the_outputs) {
  struct Case {
    double gain;
    std::vector<double> outputs;
  };
  const Case cases[] = {
      {6, {6}},       {-50, {-20, -20, -10}}, {15, {6, 6, 3}},    {0.004, {}},
      {-0.004, {}},   {-20, {-20}},           {6.004, {6}},       {12, {6, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    const Eq3Plan p = eq3_bands({}, c.gain, kRate, true);
    ASSERT_EQ(p.values.size(), c.outputs.size());
    for (std::size_t i = 0; i < c.outputs.size(); ++i) {
      EXPECT_EQ(keys_of(p.values[i]), (std::vector<std::string>{"d_outp"}));
      EXPECT_NEAR(real_of(p.values[i], "d_outp"), c.outputs[i], 1e-12);
    }
    EXPECT_TRUE(p.notes.empty());
  }
  // More than ten inserts can carry: the rest is named, not dropped.
  Eq3Plan p = eq3_bands({}, 70, kRate, false);
  ASSERT_EQ(p.values.size(), 10u);
  for (const PlugDict& d : p.values) EXPECT_EQ(real_of(d, "d_outp"), 6);
  EXPECT_EQ(p.notes, (std::vector<std::string>{"its global gain of +70.00 dB goes beyond the output controls of ten "
                                               "EQ3 7-Band inserts: +10.00 dB of it NOT written"}));
  p = eq3_bands({band(8, 1000, 3)}, -250, kRate, false);
  ASSERT_EQ(p.values.size(), 10u);
  EXPECT_TRUE(p.values[0].contains("l_in 3"));
  EXPECT_EQ(real_of(p.values[9], "d_outp"), -20);
  EXPECT_EQ(p.notes.back(), "its global gain of -250.00 dB goes beyond the output controls of ten EQ3 7-Band "
                            "inserts: -50.00 dB of it NOT written");
}

// ---------------------------------------------------------------------------------------------
// The insert from a project.

using testing::reaeq_data;

// A project of one track whose chain holds the ReaEQ with this data after the chain lines
// before it and before the lines after it; the plug-in's section is 3.
RppFlat project_of(const std::string& data, const std::vector<std::vector<std::string>>& before = {},
                   const std::vector<std::vector<std::string>>& after = {}, bool envelope = false) {
  RppFlat flat;
  flat.root = 0;
  flat.sections.resize(envelope ? 5 : 4);
  flat.sections[0].name = "REAPER_PROJECT";
  flat.sections[0].children = {1};
  flat.sections[0].order = {{'K', 1}};
  flat.sections[1].name = "TRACK";
  flat.sections[1].children = {2};
  flat.sections[1].order = {{'K', 2}};
  RppSection& chain = flat.sections[2];
  chain.name = "FXCHAIN";
  for (const auto& line : before) {
    chain.order.push_back({'L', static_cast<std::int64_t>(chain.lines.size())});
    chain.lines.push_back(line);
  }
  chain.children.push_back(3);
  chain.order.push_back({'K', 3});
  for (const auto& line : after) {
    chain.order.push_back({'L', static_cast<std::int64_t>(chain.lines.size())});
    chain.lines.push_back(line);
  }
  if (envelope) {
    chain.children.push_back(4);
    chain.order.push_back({'K', 4});
    flat.sections[4].name = "PARMENV";
  }
  RppSection& vst = flat.sections[3];
  vst = testing::reaeq_section(data);
  vst.lines.push_back({"AAAQAAAA"});
  return flat;
}

PlannedInsert insert_of(const RppFlat& flat) {
  PlugLibrary lib;
  lib.project = std::make_shared<const RppFlat>(flat);
  lib.rate = kRate;
  lib.read_chain(2);
  return testing::with_both_plans(stockplug::eq3_insert(lib, 3, "VST: ReaEQ (Cockos)"));
}

TEST(stockplug_eq, insert_refusals_carry_the_reason_only) {
  std::string two = reaeq_data({band(8, 1000, 2), band(8, 2000, 2)});
  ASSERT_EQ(two.size(), 106u);
  const std::string bad_length = two.substr(0, 104);
  std::string huge = two;
  std::memcpy(&huge[4], compat::pack_u32_le(0x7fffffff).data(), 4);
  std::string negative = two;
  std::memcpy(&negative[4], compat::pack_u32_le(0xffffffff).data(), 4);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string band_one = "band 1 holds a frequency, gain or width that is not above zero";
  struct Case {
    std::string data;
    std::string reason;
  };
  const Case cases[] = {
      {"\x21\0\0\0\0\0\0"s, "its state does not begin with ReaEQ's version 33"},
      {reaeq_data({}, 1.0, false, 32), "its state does not begin with ReaEQ's version 33"},
      {bad_length, "its state is 104 bytes, not 2 bands and the 32-byte trailer (28 in REAPER 5)"},
      {huge, "its state is 106 bytes, not 2147483647 bands and the 32-byte trailer (28 in REAPER 5)"},
      {negative, "its state is 106 bytes, not -1 bands and the 32-byte trailer (28 in REAPER 5)"},
      {reaeq_data({band(8, 1000, 0.0)}), band_one},
      {reaeq_data({band(8, 1000, -2)}), band_one},
      {reaeq_data({band(8, 0, 2)}), band_one},
      {reaeq_data({band(8, 1000, 2, 0)}), band_one},
      {reaeq_data({band(8, inf, 2)}), band_one},
      {reaeq_data({band(8, 1000, inf)}), band_one},
      {reaeq_data({band(8, 1000, 2, nan)}), band_one},
      {reaeq_data({band(8, 1000, 2), band(3, 100, 1), band(8, 1000, 0.0)}),
       "band 3 holds a frequency, gain or width that is not above zero"},
      {reaeq_data({band(8, 1000, 2)}, 0.0), "its global gain is not above zero"},
      {reaeq_data({band(8, 1000, 2)}, inf), "its global gain is not above zero"},
      {reaeq_data({band(8, 1000, 2)}, nan), "its global gain is not above zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const RppFlat flat = project_of(c.data, {{"BYPASS", "1", "1", "0"}});
    const PlannedInsert insert = insert_of(flat);
    EXPECT_TRUE(insert.refused);
    EXPECT_EQ(insert.refusal, "its settings were not read (" + c.reason + ")");
    EXPECT_TRUE(insert.value_lists.empty());
    EXPECT_TRUE(insert.notes.empty());
    EXPECT_TRUE(insert.control_values.empty());
    EXPECT_TRUE(insert.flag_words.empty());
    EXPECT_FALSE(insert.eq3);
    EXPECT_EQ(insert.name, "VST: ReaEQ (Cockos)");
    EXPECT_TRUE(insert.kind.empty());
  }
  // A state REAPER's decoding refuses.
  RppFlat flat = project_of(two);
  flat.sections[3].lines = {{"!!!"}};
  const PlannedInsert undecoded = insert_of(flat);
  EXPECT_TRUE(undecoded.refused);
  EXPECT_EQ(undecoded.refusal.rfind("its settings were not read (its saved state is ", 0), 0u) << undecoded.refusal;
  // Arithmetic past the models' range costs the insert alone.
  const PlannedInsert wide = insert_of(project_of(reaeq_data({band(8, 1000, 2, 1e300)}), {{"BYPASS", "1", "0", "0"}}));
  EXPECT_TRUE(wide.refused);
  EXPECT_EQ(wide.refusal, "its bands could not be fitted (OverflowError: math range error)");
  EXPECT_TRUE(wide.value_lists.empty() && wide.notes.empty() && wide.control_values.empty() && !wide.eq3);
  // Both trailers are read.
  EXPECT_FALSE(insert_of(project_of(two)).refused);
  EXPECT_FALSE(insert_of(project_of(reaeq_data({band(8, 1000, 2), band(8, 2000, 2)}, 1.0, true))).refused);
}

// ReaEQ saves a band pulled to -inf as a linear gain of 1e-6, a few units in the last place
// either way: the EQ is written, the band at the lowest gain of its EQ3 band with the note of a
// gain held at its end. A pass filter's gain does not play, so a filter at -inf has no note.
TEST(stockplug_eq, a_band_at_minus_inf_is_held_at_the_lowest_gain) {
  struct Case {
    std::uint32_t type;
    double linear;
    const char* gain_key;  // empty: a filter
    double lowest;
    std::string note;
  };
  const std::string held = ": its gain, -inf dB for EQ3, is past what EQ3 can be set to ";
  const Case cases[] = {
      {8, 1e-6, "d_gai3", -18, "band 2 (Band, 700 Hz, -120.00 dB, 1 oct)" + held + "(-18 to 18): held at the end"},
      {8, 9.999999999999972e-07, "d_gai3", -18,
       "band 2 (Band, 700 Hz, -120.00 dB, 1 oct)" + held + "(-18 to 18): held at the end"},
      {8, 1.0000000000000243e-06, "d_gai3", -18,
       "band 2 (Band, 700 Hz, -120.00 dB, 1 oct)" + held + "(-18 to 18): held at the end"},
      {0, 1e-6, "d_gai2", -12, "band 2 (Low Shelf, 200 Hz, -120.00 dB, 1 oct)" + held + "(-12 to 12): held at the end"},
      {1, 1e-6, "d_gai6", -12, "band 2 (High Shelf, 6000 Hz, -120.00 dB, 1 oct)" + held + "(-12 to 12): held at the end"},
      {4, 1e-6, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const double hz = c.type == 0 ? 200 : c.type == 1 ? 6000 : c.type == 4 ? 80 : 700;
    const PlannedInsert insert =
        insert_of(project_of(reaeq_data({band(8, 3000, 2), band(c.type, hz, c.linear)})));
    ASSERT_FALSE(insert.refused) << insert.refusal;
    ASSERT_EQ(insert.value_lists.size(), 1u);
    ASSERT_EQ(insert.control_values.size(), 2u);
    if (c.note.empty()) {
      EXPECT_TRUE(insert.notes.empty());
      EXPECT_EQ(int_of(insert.value_lists[0], "l_in 1"), 1);
      continue;
    }
    EXPECT_EQ(insert.notes, std::vector<std::string>{c.note});
    EXPECT_EQ(real_of(insert.value_lists[0], c.gain_key), c.lowest);
    // The note's distance tells how far the held band is from REAPER's -inf.
    EXPECT_GT(insert.eq3_far, 1.0);
  }
}

TEST(stockplug_eq, insert_flag_words_wet_and_envelopes) {
  const std::string data = reaeq_data({band(8, 1000, 1.4125375446227544)});  // +3 dB
  // BYPASS before the plug-in gives its flag words; a WET of 1 within 1e-9 is no mix.
  RppFlat flat = project_of(data, {{"BYPASS", "1", "1", "0"}}, {{"WET", "1.0000000001", "0"}}, true);
  PlugLibrary lib;
  lib.project = std::make_shared<const RppFlat>(flat);
  lib.rate = kRate;
  lib.read_chain(2);
  PlannedInsert insert = testing::with_both_plans(stockplug::eq3_insert(lib, 3, "VST: ReaEQ (Cockos)"));
  EXPECT_FALSE(insert.refused);
  EXPECT_EQ(insert.flag_words, (std::set<std::string>{"bypass", "inactive"}));
  EXPECT_EQ(insert.envelope_count, 1);
  EXPECT_EQ(insert.envelope_sections, (std::vector<std::int64_t>{4}));
  ASSERT_EQ(insert.value_lists.size(), 1u);
  EXPECT_NEAR(real_of(insert.value_lists[0], "d_gai3"), 3, 1e-9);
  EXPECT_FALSE(insert.value_lists[0].contains("d_outp"));
  ASSERT_EQ(insert.control_values.size(), 1u);
  // One band in use: the one-band alternative beside the 7-Band plan.
  EXPECT_TRUE(insert.eq3);
  ASSERT_EQ(insert.eq3_values.size(), 1u);
  EXPECT_EQ(insert.eq3_values[0].at("__plug").data, "EQ1");
  EXPECT_EQ(insert.eq3_fits, insert.control_values);
  // The library's project is not changed.
  ASSERT_EQ(lib.project->sections.size(), flat.sections.size());
  for (std::size_t i = 0; i < flat.sections.size(); ++i) {
    EXPECT_EQ(lib.project->sections[i].name, flat.sections[i].name);
    EXPECT_EQ(lib.project->sections[i].lines, flat.sections[i].lines);
    EXPECT_EQ(lib.project->sections[i].args, flat.sections[i].args);
    EXPECT_EQ(lib.project->sections[i].children, flat.sections[i].children);
  }
  EXPECT_EQ(lib.rate, kRate);
  EXPECT_TRUE(lib.report_pairs.empty() && lib.notes.empty());

  // Tokens 0 0 give no words.
  insert = insert_of(project_of(data, {{"BYPASS", "0", "0", "0"}}));
  EXPECT_TRUE(insert.flag_words.empty());
  // A wet/dry mix: not written, with its flag words and no values.
  insert = insert_of(project_of(data, {{"BYPASS", "1", "0", "0"}}, {{"WET", "0.5", "0"}}));
  EXPECT_TRUE(insert.refused);
  EXPECT_EQ(insert.refusal, "its wet/dry mix is 0.5, and EQ3 has none");
  EXPECT_EQ(insert.flag_words, (std::set<std::string>{"bypass"}));
  EXPECT_TRUE(insert.value_lists.empty());
  EXPECT_TRUE(insert.control_values.empty());
  EXPECT_FALSE(insert.eq3);
  // A WET text that is not a number costs the insert alone.
  insert = insert_of(project_of(data, {{"BYPASS", "1", "0", "0"}}, {{"WET", "half", "0"}}));
  EXPECT_TRUE(insert.refused);
  EXPECT_EQ(insert.refusal, "its settings were not read (WET is not a number: 'half')");
  EXPECT_TRUE(insert.value_lists.empty());
  // Without the chain read, the plug-in has no chain facts.
  PlugLibrary unread;
  unread.project = std::make_shared<const RppFlat>(
      project_of(data, {{"BYPASS", "1", "1", "0"}}, {{"WET", "0.5", "0"}}));
  insert = testing::with_both_plans(stockplug::eq3_insert(unread, 3, "VST: ReaEQ (Cockos)"));
  EXPECT_FALSE(insert.refused);
  EXPECT_TRUE(insert.flag_words.empty());

  // Two bands in use: no alternative. No bands at unity: no dictionaries and no alternative.
  insert = insert_of(project_of(reaeq_data({band(8, 1000, 2), band(1, 8000, 0.5)})));
  EXPECT_FALSE(insert.eq3);
  EXPECT_EQ(insert.value_lists.size(), 1u);
  EXPECT_EQ(insert.control_values.size(), 2u);
  insert = insert_of(project_of(reaeq_data({})));
  EXPECT_FALSE(insert.refused);
  EXPECT_TRUE(insert.value_lists.empty());
  EXPECT_FALSE(insert.eq3);
  // A global gain of +12 dB over two outputs; of 4 (+12.04 dB) over three.
  insert = insert_of(project_of(reaeq_data({}, std::pow(10, 12 / 20.0))));
  ASSERT_EQ(insert.value_lists.size(), 2u);
  EXPECT_EQ(real_of(insert.value_lists[0], "d_outp"), 6);
  EXPECT_NEAR(real_of(insert.value_lists[1], "d_outp"), 6, 1e-12);
  insert = insert_of(project_of(reaeq_data({}, 4.0)));
  ASSERT_EQ(insert.value_lists.size(), 3u);
  EXPECT_NEAR(real_of(insert.value_lists[2], "d_outp"), 20 * std::log10(4.0) - 12, 1e-12);
}

// ---------------------------------------------------------------------------------------------
// The controls of Pro Tools' own EQ3 7-Band, read from the states of the public-domain session.

// The names of the entries of an EQ3 7-Band state: after its 16-byte head, its identity (maker,
// product and plug-in codes, "elck"), its 32-byte title and a 4-byte word, entries of a 6-byte name, 2
// zero bytes and a big-endian value of 4 bytes (names "l_...") or 8 ("d_..."), to 4 bytes
// before the end.
std::set<std::string> entry_names(const std::string& state) {
  std::set<std::string> names;
  std::size_t at = 68;
  while (at + 8 <= state.size() - 4) {
    const std::string name = state.substr(at, 6);
    names.insert(name);
    at += 8 + (name[0] == 'l' ? 4 : 8);
  }
  EXPECT_EQ(at, state.size() - 4);
  return names;
}

TEST(stockplug_eq, every_control_written_is_one_of_pro_tools_own) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const Bytes in = testing::read_file(testing::fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx"));
  Bytes plain;
  std::string reason;
  ASSERT_TRUE(ptxtree::unscramble(in, plain, reason)) << reason;
  Tree tree;
  ASSERT_TRUE(tree.parse(plain, reason)) << reason;
  std::vector<BlockPath> blocks;
  tree.block_list(blocks);
  std::vector<std::set<std::string>> states;
  for (const BlockPath& b : blocks) {
    for (const Node* p : b.block->parts) {
      if (!p->is_block() && p->data.size() == 612 && p->data.compare(16, 12, "Digi47e37emr") == 0) {
        states.push_back(entry_names(p->data));
      }
    }
  }
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].size(), 38u);
  EXPECT_EQ(states[0], states[1]);

  // Plans that use every kind of 7-Band control: bells in LF to HF, both shelves, filters and
  // notches in HPF and LPF, the output.
  const std::vector<std::vector<ReaEqBand>> plans = {
      {band(0, 100, 6), band(8, 300, 3), band(8, 1000, -3), band(8, 3000, 2), band(1, 6000, 4), band(4, 60, 0),
       band(3, 12000, 0)},
      {band(8, 30, 3), band(8, 10000, 3), band(6, 200, 0), band(6, 12000, 0), band(8, 500, 3), band(8, 400, 2)},
      {band(4, 60, 0, 3), band(3, 9000, 0, 3)},
  };
  std::set<std::string> written;
  for (const auto& bands : plans) {
    for (const PlugDict& d : eq3_bands(bands, 9, kRate, false).values) {
      for (const PlugDict::Entry& e : d.entries()) written.insert(e.key);
    }
  }
  for (const std::string& name : written) EXPECT_TRUE(states[0].count(name)) << name;
  EXPECT_EQ(written.size(), 33u);  // all but l_hak1 .. l_hak3, d_inpt and l_Phse
}

}  // namespace
}  // namespace korrin
