#include "plugins/ptx_stockplug_eq.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <numbers>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "plugins/ptx_addinsert.h"
#include "plugins/ptx_plugchain.h"
#include "plugins/ptx_reaeq_model.h"
#include "plugins/ptx_reaperstate.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::stockplug {
namespace {

constexpr double kNegligibleDb = 0.005;
// The largest linear gain read as ReaEQ's -inf: its 1e-6 with a margin of 1e-9 of it.
constexpr double kReaEqSilence = 1e-6 * (1 + 1e-9);
// That gain in dB (-120 dB and a hair above): a band at or below it is pulled to -inf.
constexpr double kReaEqSilenceDb = -120 + 1e-7;

// The bands of EQ3 7-Band by control number: the shapes each takes and its frequency range.
struct Eq3Slot {
  int number;
  double lo;
  double hi;
};
constexpr std::array<Eq3Slot, 8> kSlots = {{{0, 0, 0},
                                            {1, 20, 8000},  // HPF: hp, hp6, notch
                                            {2, 20, 500},   // LF: lshelf, bell
                                            {3, 40, 1000},  // LMF: bell
                                            {4, 125, 8000},  // MF: bell
                                            {5, 500, 18000},  // HMF: bell
                                            {6, 1800, 20000},  // HF: hshelf, bell
                                            {7, 120, 20000}}};  // LPF: lp, lp6, notch
// Where a fitted band is placed first: LMF, MF, HMF, LF, HF, HPF, LPF.
constexpr std::array<int, 7> kSearchOrder = {3, 4, 5, 2, 6, 1, 7};
// The order of the controls in a dictionary: LF, LMF, MF, HMF, HF, HPF, LPF.
constexpr std::array<int, 7> kControlOrder = {2, 3, 4, 5, 6, 1, 7};

bool slot_takes(int slot, int shape) {
  switch (slot) {
    case 1: return shape == reaeq::kHp || shape == reaeq::kHp6 || shape == reaeq::kHp18 || shape == reaeq::kEq3Notch;
    case 2: return shape == reaeq::kLShelf || shape == reaeq::kBell;
    case 6: return shape == reaeq::kHShelf || shape == reaeq::kBell;
    case 7: return shape == reaeq::kLp || shape == reaeq::kLp6 || shape == reaeq::kLp18 || shape == reaeq::kEq3Notch;
    default: return shape == reaeq::kBell;
  }
}

bool is_shelf(int shape) { return shape == reaeq::kLShelf || shape == reaeq::kHShelf; }

// The top corner in hertz of morvent's first-order JS filter (its slider at 100, in whole hertz).
constexpr double kTopCornerHz = 19989;

bool is_part(const ReaEqBand& b) { return b.type == kFirstOrderHigh || b.type == kFirstOrderLow; }

// REAPER's level in dB at f of a first-order part: the one-pole JS filter, H = g / (1 - r/z)
// with g = 2M / (M + 3R), r = (3R - M) / (3R + M), M = 2 pi F at the rate R, its high pass
// 1 - H.
double part_db(const ReaEqBand& b, double f, double rate) {
  const double m = 2 * std::numbers::pi * b.frequency;
  const double g = compat::float_div(2 * m, m + 3 * rate);
  const double r = compat::float_div(3 * rate - m, 3 * rate + m);
  const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / rate);
  std::complex<double> h = g / (1.0 - r * z1);
  if (b.type == kFirstOrderHigh) h = 1.0 - h;
  return 20 * std::log10(std::max(std::abs(h), 1e-12));
}

// The EQ3 frequency a first-order part's corner stands for: morvent gives the corner as
// tan(pi f / R) 3R / (2 pi) of the EQ3's frequency f at the rate R, in whole hertz; the part's own
// frequency when that does not give one.
double corner_frequency(const ReaEqBand& part, double rate) {
  const double f = std::atan(part.frequency * 2 * std::numbers::pi / (3 * rate)) * rate / std::numbers::pi;
  return std::isfinite(f) && f > 0 ? f : part.frequency;
}

// The enabled pass of ReaEQ's bands that a first-order part goes with (its high pass for a high
// part), or the number of bands when there is none.
std::size_t partner_of(const std::vector<ReaEqBand>& bands, const ReaEqBand& part) {
  const std::uint32_t pass = part.type == kFirstOrderHigh ? reaeq::kHighPass : reaeq::kLowPass;
  for (std::size_t i = 0; i < bands.size(); ++i)
    if (bands[i].enabled && bands[i].type == pass) return i;
  return bands.size();
}

// The enabled first-order part that goes with the pass at i, or the number of bands.
std::size_t part_of(const std::vector<ReaEqBand>& bands, std::size_t i) {
  for (std::size_t k = 0; k < bands.size(); ++k)
    if (bands[k].enabled && is_part(bands[k]) && partner_of(bands, bands[k]) == i) return k;
  return bands.size();
}

std::string number_text(std::int64_t n) { return compat::str_i64(n); }

// Shelves and pass filters first, then notches, then bells.
int priority(int shape) {
  if (shape == reaeq::kEq3Notch) return 1;
  if (shape == reaeq::kBell) return 2;
  return 0;
}

// Rising frequency, a NaN after every number, so the order stays strict and weak.
bool lower_frequency(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

double held(double x, double lo, double hi) {
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

// EQ3's slope control of a pass: 0 for 6 dB per octave, 1 for 12, 2 for 18.
int slope_value(int shape) {
  if (shape == reaeq::kHp18 || shape == reaeq::kLp18) return 2;
  return shape == reaeq::kHp || shape == reaeq::kLp ? 1 : 0;
}

// The pass a slope control plays: 0 for 6 dB per octave, 2 for 18, any other value 12.
int pass_of_slope(bool high, double slope) {
  if (slope < 0.5) return high ? reaeq::kHp6 : reaeq::kLp6;
  if (slope >= 1.5 && slope < 2.5) return high ? reaeq::kHp18 : reaeq::kLp18;
  return high ? reaeq::kHp : reaeq::kLp;
}

void band_controls(PlugDict& d, int slot, const FittedBand& b) {
  const std::string n = number_text(slot);
  if (slot == 1 || slot == 7) {
    const bool hpf = slot == 1;
    d.set("l_in " + n, PlugValue::of_int(1));
    if (b.shape == reaeq::kEq3Notch) {
      d.set(hpf ? "l_hprg" : "l_lprg", PlugValue::of_int(0));
      d.set(hpf ? "d_hpfq" : "d_lpfq", PlugValue::of_float(b.q));
    } else {
      d.set(hpf ? "l_hprg" : "l_lprg", PlugValue::of_int(1));
      d.set(hpf ? "l_hpfs" : "l_lpfs", PlugValue::of_int(slope_value(b.shape)));
    }
    d.set("d_frq" + n, PlugValue::of_float(b.frequency));
    return;
  }
  d.set("l_in " + n, PlugValue::of_int(1));
  d.set("d_gai" + n, PlugValue::of_float(b.gain));
  d.set("d_frq" + n, PlugValue::of_float(b.frequency));
  d.set("d_bnd" + n, PlugValue::of_float(b.q));
  if (slot == 2) d.set("l_lfrg", PlugValue::of_int(is_shelf(b.shape) ? 1 : 0));
  if (slot == 6) d.set("l_hfrg", PlugValue::of_int(is_shelf(b.shape) ? 1 : 0));
}

PlugDict one_band_dict(const FittedBand& b, double global_db) {
  PlugDict d;
  d.set("__plug", PlugValue::of_text("EQ1"));
  d.set("d_ctrf", PlugValue::of_float(b.frequency));
  d.set("d_trim", PlugValue::of_float(global_db));
  switch (b.shape) {
    case reaeq::kBell:
    case reaeq::kLShelf:
    case reaeq::kHShelf:
      d.set("l_type", PlugValue::of_int(b.shape == reaeq::kBell ? 3 : b.shape == reaeq::kLShelf ? 1 : 4));
      d.set("d_gain", PlugValue::of_float(b.gain));
      d.set("d_bndw", PlugValue::of_float(b.q));
      break;
    case reaeq::kHp:
    case reaeq::kHp6:
    case reaeq::kHp18:
      d.set("l_type", PlugValue::of_int(0));
      d.set("l_slop", PlugValue::of_int(slope_value(b.shape)));
      break;
    case reaeq::kEq3Notch:
      d.set("l_type", PlugValue::of_int(2));
      d.set("d_bndw", PlugValue::of_float(b.q));
      break;
    default:  // lp, lp6, lp18
      d.set("l_type", PlugValue::of_int(5));
      d.set("l_slop", PlugValue::of_int(slope_value(b.shape)));
      break;
  }
  return d;
}

// "+3.00", "-0.00", "+nan": two digits after the point, "+" unless the sign bit is set.
std::string gain_text(double gain) {
  if (std::isnan(gain)) return std::signbit(gain) ? "-nan" : "+nan";
  const std::string t = compat::format_fixed(gain, 2);
  return std::signbit(gain) ? t : "+" + t;
}

// The bell's Q at which its corrected Q is t: held to 0.1 .. 10, otherwise bisected in the
// geometric mean.
double bell_q(double gain, double t) {
  if (t <= reaeq::band_q(gain, 0.1)) return 0.1;
  if (t >= reaeq::band_q(gain, 10)) return 10;
  double lo = 0.1;
  double hi = 10;
  const auto sqrt = [](double v) { return compat::math_call([](double u) { return std::sqrt(u); }, v, false); };
  for (int i = 0; i < 60; ++i) {
    const double m = sqrt(lo * hi);
    if (reaeq::band_q(gain, m) < t) {
      lo = m;
    } else {
      hi = m;
    }
  }
  return sqrt(lo * hi);
}


// One EQ3 7-Band insert's bands: the index of the fitted band each of its bands 1 to 7 holds, -1
// for none (index 0 unused).
using BandSet = std::array<std::int64_t, 8>;

// The fitted bands (folded ones left out) laid out over as many EQ3 7-Band inserts as they need,
// in the order of priority and fitted frequency; `unplaced` receives those no EQ3 band takes.
// first_free[s] is the first band set whose EQ3 band s holds nothing (the count of sets for a
// set still to be made); it only moves forward, so placing every band costs a constant share.
std::vector<BandSet> place(const std::vector<FittedBand>& fitted, std::vector<std::size_t>& unplaced) {
  unplaced.clear();
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < fitted.size(); ++i)
    if (!fitted[i].folded) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    const int px = priority(fitted[x].shape);
    const int py = priority(fitted[y].shape);
    if (px != py) return px < py;
    return lower_frequency(fitted[x].frequency, fitted[y].frequency);
  });
  std::vector<BandSet> sets;
  std::array<std::size_t, 8> first_free{};
  for (std::size_t i : order) {
    const FittedBand& fb = fitted[i];
    std::size_t set = SIZE_MAX;
    for (int s : kSearchOrder) {
      const Eq3Slot& slot = kSlots[static_cast<std::size_t>(s)];
      if (slot_takes(s, fb.shape) && fb.frequency >= slot.lo && fb.frequency <= slot.hi) {
        set = std::min(set, first_free[static_cast<std::size_t>(s)]);
      }
    }
    if (set == SIZE_MAX) {
      unplaced.push_back(i);
      continue;
    }
    if (set == sets.size()) {
      BandSet empty;
      empty.fill(-1);
      sets.push_back(empty);
    }
    for (int s : kSearchOrder) {
      const auto u = static_cast<std::size_t>(s);
      const Eq3Slot& slot = kSlots[u];
      if (sets[set][u] < 0 && slot_takes(s, fb.shape) && fb.frequency >= slot.lo && fb.frequency <= slot.hi) {
        sets[set][u] = static_cast<std::int64_t>(i);
        std::size_t& next = first_free[u];
        while (next < sets.size() && sets[next][u] >= 0) ++next;
        break;
      }
    }
  }
  return sets;
}

// How much further from REAPER's curve one EQ3 may play than the EQ3s of a split would, at its
// furthest: EQ3's own gain step, below what anyone hears. A split that comes no closer than this
// is not taken.
constexpr double kFoldDb = 0.1;
// From this share of the rate up REAPER's bands cramp towards the Nyquist frequency, where EQ3's
// do not: a band there that EQ3 does not play as it is may be a part of a curve that REAPER
// plays with several bands and EQ3 with one (the bands morvent adds to follow an EQ3 to 20 kHz).
constexpr double kCrampedFraction = 0.2;
// An EQ of more bands than this is not folded: one EQ3 has seven, and folding dozens of bands
// into them is never within kFoldDb (and would cost a search of them all).
constexpr std::size_t kFoldMostBands = 32;

// The EQ3 curve of one fitted band on the grid.
std::vector<double> band_curve(const FittedBand& b, double rate) {
  return reaeq::band_curve(b.shape, b.frequency, b.gain, b.q, rate);
}

// "band 3" or "bands 3 and 5".
std::string band_numbers(const std::vector<std::int64_t>& numbers) {
  std::string out = numbers.size() == 1 ? "band " : "bands ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += i + 1 == numbers.size() ? " and " : ", ";
    out += compat::str_i64(numbers[i]);
  }
  return out;
}

// What a band plays, for gathering: a gain (bell or shelf), a high pass, a low pass or a notch.
int family(int shape) {
  switch (shape) {
    case reaeq::kHp:
    case reaeq::kHp6:
    case reaeq::kHp18: return 1;
    case reaeq::kLp:
    case reaeq::kLp6:
    case reaeq::kLp18: return 2;
    case reaeq::kEq3Notch: return 3;
    default: return 0;
  }
}

// The largest level of a curve, 0 dB away (a NaN counts as the largest).
double reach_of(const std::vector<double>& curve) {
  double reach = 0;
  for (double v : curve)
    if (!(std::fabs(v) <= reach)) reach = std::isnan(v) ? HUGE_VAL : std::fabs(v);
  return reach;
}

// REAPER's curve of every band: the sum of their targets.
std::vector<double> total_of(const std::vector<std::vector<double>>& targets) {
  std::vector<double> total(reaeq::fit_grid().size(), 0.0);
  for (const std::vector<double>& t : targets)
    for (std::size_t k = 0; k < total.size() && k < t.size(); ++k) total[k] += t[k];
  return total;
}

// Which bands the plan places (over as many inserts as they need).
std::vector<bool> placed_bands(const std::vector<FittedBand>& fitted) {
  std::vector<std::size_t> unplaced;
  (void)place(fitted, unplaced);
  std::vector<bool> placed(fitted.size(), true);
  for (std::size_t i : unplaced) placed[i] = false;
  return placed;
}

// The curve of the split: every band placed, each by its curve.
std::vector<double> split_curve(const std::vector<bool>& placed, const std::vector<std::vector<double>>& curves) {
  std::vector<double> split(reaeq::fit_grid().size(), 0.0);
  for (std::size_t i = 0; i < placed.size() && i < curves.size(); ++i)
    if (placed[i])
      for (std::size_t k = 0; k < split.size() && k < curves[i].size(); ++k) split[k] += curves[i][k];
  return split;
}

// The curve the bands of one band set play together.
std::vector<double> set_curve(const std::vector<FittedBand>& fitted, const BandSet& set, double rate) {
  std::vector<double> curve(reaeq::fit_grid().size(), 0.0);
  for (std::size_t s = 1; s < set.size(); ++s) {
    if (set[s] < 0) continue;
    const std::vector<double> c = band_curve(fitted[static_cast<std::size_t>(set[s])], rate);
    for (std::size_t k = 0; k < curve.size() && k < c.size(); ++k) curve[k] += c[k];
  }
  return curve;
}

// How far a curve is from REAPER's at its furthest (points below -50 dB do not count).
double furthest_from(const std::vector<double>& total, const std::vector<double>& curve) {
  double far = 0;
  for (std::size_t k = 0; k < total.size() && k < curve.size(); ++k)
    if (!(total[k] < -50)) far = std::max(far, point_deviation(total[k], curve[k]));
  return far;
}

// The curves of refitted bands added to `curve`.
void add_curves(std::vector<double>& curve, const std::vector<ShapedBand>& found, double rate) {
  for (const ShapedBand& f : found) {
    const std::vector<double> c = reaeq::band_curve(f.shape, f.settings.frequency, f.settings.gain, f.settings.q, rate);
    for (std::size_t k = 0; k < curve.size() && k < c.size(); ++k) curve[k] += c[k];
  }
}

// The refitted settings taken by the bands at `free`, each with the error given.
void take_refit(std::vector<FittedBand>& fitted, const std::vector<std::size_t>& free,
                const std::vector<ShapedBand>& found, double error) {
  for (std::size_t j = 0; j < found.size() && j < free.size(); ++j) {
    FittedBand& b = fitted[free[j]];
    b.frequency = found[j].settings.frequency;
    b.gain = found[j].settings.gain;
    b.q = found[j].settings.q;
    b.error = error;
    b.fitted = true;
  }
}

// The note of a band folded into the EQ3 band(s) named.
std::string folded_note(const std::string& description, const std::string& played_by) {
  return description + ": played by " + played_by +
         ", refitted with it, so it takes no EQ3 band of its own (the EQ3 stays within " +
         compat::format_fixed(kFoldDb, 1) + " dB of how close it was to REAPER's curve)";
}

// Folding: bands are gathered into groups, each played by one EQ3 band (with `overflow`, when
// the bands take more than one EQ3 7-Band, also by the EQ3 bands left free), refitted together
// in one search to REAPER's curve of every band, and kept when one EQ3 plays that curve as
// closely as the plan placed (`split`, its curves as fitted band by band) within kFoldDb: at its
// furthest when the fold saves an insert, at every frequency when it does not.
//
// Gathered first: each band from kCrampedFraction of the rate up that lies past the corner of a
// low pass (or below a high pass) goes with the filter, and each other one there that EQ3 does
// not play within kFoldDb as it is goes with the band nearest it in frequency (these are the
// bands REAPER plays a curve near the top with that one EQ3 band plays, as morvent writes them);
// one that EQ3 does play as it is goes with the band acting most where it does of those EQ3
// does not play as they are (a wide bell whose top morvent follows with a band of its own).
// Then, while one EQ3 has no room for a band of every group, the two groups nearest in frequency
// whose gathering leaves fewer bands without room. A pass filter or notch plays its group (two of
// different kinds are never gathered, and a pass filter takes only bands past its corner); a
// group of bells and shelves is played by the shape that plays its part of the curve best alone
// (a quick fit of each shape), and by the next best when the first does not keep one EQ3 within
// kFoldDb. So a fold costs its quick fits and one or two searches, whether it is kept or not.
// True, with `sets` holding the one band set and the folded bands marked and noted, when kept.
bool fold(std::vector<FittedBand>& fitted, const std::vector<std::vector<double>>& targets, double rate,
          bool overflow, std::vector<std::string>& notes, std::vector<BandSet>& sets) {
  if (fitted.size() > kFoldMostBands) return false;
  const std::size_t n = reaeq::fit_grid().size();
  std::vector<std::vector<double>> curves;
  for (const FittedBand& b : fitted) curves.push_back(band_curve(b, rate));
  const std::vector<double> total = total_of(targets);
  // How closely the split plays REAPER's curve: every band it places.
  std::vector<std::size_t> unplaced;
  const std::vector<bool> placed = placed_bands(fitted);
  const std::vector<double> split = split_curve(placed, curves);
  // How far the split is from REAPER's curve where REAPER's bands cramp.
  double cramped_far = 0;
  for (std::size_t k = 0; k < n; ++k)
    if (reaeq::fit_grid()[k] >= kCrampedFraction * rate && !(total[k] < -50))
      cramped_far = std::max(cramped_far, point_deviation(total[k], split[k]));

  struct Group {
    std::vector<std::size_t> members;
    std::size_t host = 0;
  };
  std::vector<Group> groups;
  for (std::size_t i = 0; i < fitted.size(); ++i)
    if (placed[i]) groups.push_back({{i}, i});
  std::vector<double> reach(fitted.size(), 0.0);
  for (std::size_t i = 0; i < fitted.size(); ++i) reach[i] = reach_of(curves[i]);
  const auto log_frequency = [&](std::size_t i) { return std::log(fitted[i].frequency); };
  // Whether the bands of two groups may be gathered: pass filters or notches of one kind at most,
  // and a pass filter takes only bands past its corner (above a low pass's, below a high pass's):
  // a band elsewhere plays what no filter can.
  const auto may_gather = [&](const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
    int kind = 0;
    double corner = 0;
    for (const std::vector<std::size_t>* part : {&a, &b})
      for (std::size_t m : *part) {
        const int f = family(fitted[m].shape);
        if (f == 0) continue;
        if (kind != 0 && f != kind) return false;
        kind = f;
        corner = fitted[m].source_frequency;
      }
    if (kind != 1 && kind != 2) return true;
    for (const std::vector<std::size_t>* part : {&a, &b})
      for (std::size_t m : *part) {
        if (family(fitted[m].shape) != 0) continue;
        const double f = fitted[m].source_frequency;
        if (kind == 2 ? !(f > corner) : !(f < corner)) return false;
      }
    return true;
  };
  // While gathering: a pass filter or notch, else a shelf, else the band reaching furthest.
  const auto gathering_host = [&](std::size_t a, std::size_t b) {
    const int fa = family(fitted[a].shape);
    const int fb = family(fitted[b].shape);
    if (fa != 0 || fb != 0) return fa != 0 ? a : b;
    if (is_shelf(fitted[a].shape) != is_shelf(fitted[b].shape)) return is_shelf(fitted[a].shape) ? a : b;
    return reach[b] > reach[a] ? b : a;
  };
  // The settings each band starts the refit from (a group's quick fit for its host).
  std::vector<BandSettings> start_of;
  for (const FittedBand& f : fitted) start_of.push_back({f.frequency, f.gain, f.q});
  std::vector<int> shape_of;
  for (const FittedBand& f : fitted) shape_of.push_back(f.shape);

  // How many of the groups' bands the first EQ3 has no room for, with groups x and y gathered
  // (none when x is y); the groups' bands as placed are left in host_sets.
  std::vector<FittedBand> hosts;
  std::vector<BandSet> host_sets;
  const auto left_over = [&](std::size_t x, std::size_t y) {
    hosts.clear();
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (g == y && x != y) continue;
      const std::size_t h = g == x && x != y ? gathering_host(groups[x].host, groups[y].host) : groups[g].host;
      FittedBand b = fitted[h];
      b.shape = shape_of[h];
      b.frequency = start_of[h].frequency;
      hosts.push_back(b);
    }
    host_sets = place(hosts, unplaced);
    std::size_t held_bands = 0;
    if (!host_sets.empty())
      for (std::size_t s = 1; s < 8; ++s) held_bands += host_sets[0][s] >= 0 ? 1 : 0;
    return hosts.size() - held_bands;
  };
  {
    // The bands near the top, with their filter or the band nearest them.
    std::vector<std::size_t> root(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) root[g] = g;
    const auto find = [&](std::size_t g) {
      while (root[g] != g) g = root[g] = root[root[g]];
      return g;
    };
    std::vector<int> kind(groups.size(), 0);
    for (std::size_t g = 0; g < groups.size(); ++g) kind[g] = family(fitted[groups[g].host].shape);
    bool gathered = false;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const FittedBand& b = fitted[groups[g].host];
      if (!(b.source_frequency >= kCrampedFraction * rate)) continue;
      std::size_t nearest = SIZE_MAX;
      double d = HUGE_VAL;
      // A band past the corner of a low pass (or below a high pass's) plays into the filter's
      // slope: it goes with the filter, the nearest such first.
      if (family(b.shape) == 0) {
        for (std::size_t o = 0; o < groups.size(); ++o) {
          const FittedBand& f = fitted[groups[o].host];
          const bool past = (family(f.shape) == 2 && b.source_frequency > f.source_frequency) ||
                            (family(f.shape) == 1 && b.source_frequency < f.source_frequency);
          const double e = std::fabs(std::log(b.source_frequency / f.source_frequency));
          if (o != g && past && e < d) {
            d = e;
            nearest = o;
          }
        }
      }
      const bool by_filter = nearest != SIZE_MAX;
      // One that EQ3 plays as it is goes only with a band that EQ3 does not play as it is and
      // that acts where it does (a wide band whose top it follows), the one acting most there;
      // any other one with the band nearest it in frequency.
      const bool played = !by_filter && b.error <= kFoldDb;
      std::size_t at_b = 0;
      for (std::size_t k = 0; k < n; ++k)
        if (std::fabs(std::log(reaeq::fit_grid()[k] / b.source_frequency)) <
            std::fabs(std::log(reaeq::fit_grid()[at_b] / b.source_frequency)))
          at_b = k;
      for (std::size_t o = 0; o < groups.size() && !by_filter; ++o) {
        if (o == g) continue;
        const int a = kind[find(g)];
        const int b = kind[find(o)];
        if (a != 0 && b != 0 && a != b) continue;
        if (!may_gather({groups[g].host}, {groups[o].host})) continue;
        const double acts = std::fabs(targets[groups[o].host][at_b]);
        if (played && !(fitted[groups[o].host].error > kFoldDb && acts >= kFoldDb)) continue;
        const double e = played ? -acts : std::fabs(log_frequency(groups[g].host) - log_frequency(groups[o].host));
        if (e < d) {
          d = e;
          nearest = o;
        }
      }
      if (nearest == SIZE_MAX || find(nearest) == find(g)) continue;
      const std::size_t x = find(g);
      const std::size_t y = find(nearest);
      kind[x] = kind[x] != 0 ? kind[x] : kind[y];
      root[y] = x;
      gathered = true;
    }
    if (!gathered && !overflow) return false;
    std::vector<Group> joined;
    std::vector<std::size_t> at(groups.size(), SIZE_MAX);
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const std::size_t r = find(g);
      if (at[r] == SIZE_MAX) {
        at[r] = joined.size();
        joined.push_back({{}, groups[g].host});
      }
      Group& j = joined[at[r]];
      j.members.push_back(groups[g].host);
      j.host = gathering_host(j.host, groups[g].host);
    }
    groups = std::move(joined);
  }
  for (std::size_t over = left_over(0, 0); over > 0;) {
    std::size_t first = SIZE_MAX;
    std::size_t second = SIZE_MAX;
    std::size_t first_over = over;
    double nearest = HUGE_VAL;
    for (std::size_t x = 0; x < groups.size(); ++x) {
      for (std::size_t y = x + 1; y < groups.size(); ++y) {
        if (!may_gather(groups[x].members, groups[y].members)) continue;
        double d = HUGE_VAL;
        for (std::size_t i : groups[x].members)
          for (std::size_t j : groups[y].members) d = std::min(d, std::fabs(log_frequency(i) - log_frequency(j)));
        if (!(d < nearest)) continue;
        const std::size_t after = left_over(x, y);
        if (after >= over) continue;
        nearest = d;
        first = x;
        second = y;
        first_over = after;
      }
    }
    if (first == SIZE_MAX) return false;
    Group& g = groups[first];
    g.host = gathering_host(g.host, groups[second].host);
    g.members.insert(g.members.end(), groups[second].members.begin(), groups[second].members.end());
    std::sort(g.members.begin(), g.members.end());
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(second));
    over = first_over;
  }

  // A group of bells and shelves is played by the shape that plays its part of the curve best
  // alone (a quick fit of each shape there is, from the band of it reaching furthest); the
  // shape next best is tried when the first does not keep one EQ3 within kFoldDb.
  struct Choice {
    std::size_t band;
    BandSettings settings;
  };
  std::vector<std::vector<Choice>> choices(groups.size());
  std::vector<double> part_target(n);
  bool next_best = false;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Group& group = groups[g];
    choices[g].push_back({group.host, start_of[group.host]});
    if (group.members.size() < 2 || family(fitted[group.host].shape) != 0) continue;
    std::vector<std::size_t> by_shape;  // the band of each shape reaching furthest
    for (std::size_t m : group.members) {
      const auto same = std::find_if(by_shape.begin(), by_shape.end(),
                                     [&](std::size_t o) { return fitted[o].shape == fitted[m].shape; });
      if (same == by_shape.end()) {
        by_shape.push_back(m);
      } else if (reach[m] > reach[*same]) {
        *same = m;
      }
    }
    if (by_shape.size() < 2) continue;
    std::fill(part_target.begin(), part_target.end(), 0.0);
    for (std::size_t m : group.members)
      for (std::size_t k = 0; k < n; ++k) part_target[k] += targets[m][k];
    std::vector<std::pair<double, Choice>> ranked;
    for (std::size_t m : by_shape) {
      const BandFit quick = fit_band(fitted[m].shape, start_of[m], part_target, rate, false);
      ranked.push_back({quick.error, {m, {quick.frequency, quick.gain, quick.q}}});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    choices[g] = {ranked[0].second, ranked[1].second};
    next_best = true;
  }

  const auto attempt = [&](std::size_t pick) {
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const Choice& c = choices[g][std::min(pick, choices[g].size() - 1)];
      groups[g].host = c.band;
      start_of[c.band] = c.settings;
    }
    if (left_over(0, 0) > 0) return false;
    // The EQ3 band each group's band takes, and each further band of a group that an EQ3 band
    // still free plays within half an octave of its frequency (those reaching furthest first).
    BandSet set;
    set.fill(-1);
    std::vector<std::vector<std::size_t>> players(groups.size());
    for (std::size_t s = 1; s < 8; ++s) {
      if (host_sets.empty() || host_sets[0][s] < 0) continue;
      const auto g = static_cast<std::size_t>(host_sets[0][s]);
      set[s] = static_cast<std::int64_t>(groups[g].host);
      players[g].push_back(groups[g].host);
    }
    for (std::size_t g = 0; g < groups.size() && overflow; ++g) {
      if (family(fitted[groups[g].host].shape) != 0) continue;  // a filter plays its group alone
      std::vector<std::size_t> others;
      for (std::size_t m : groups[g].members)
        if (m != groups[g].host) others.push_back(m);
      std::stable_sort(others.begin(), others.end(), [&](std::size_t x, std::size_t y) { return reach[x] > reach[y]; });
      for (std::size_t m : others) {
        for (int slot : kSearchOrder) {
          const auto u = static_cast<std::size_t>(slot);
          if (set[u] >= 0 || !slot_takes(slot, fitted[m].shape)) continue;
          const double f = std::log(fitted[m].frequency);
          const double off = std::max({std::log(kSlots[u].lo) - f, f - std::log(kSlots[u].hi), 0.0});
          if (!(off <= std::numbers::ln2 / 2)) continue;
          set[u] = static_cast<std::int64_t>(m);
          players[g].push_back(m);
          break;
        }
      }
    }
    std::array<int, kFoldMostBands> slot_of{};
    for (std::size_t s = 1; s < 8; ++s)
      if (set[s] >= 0) slot_of[static_cast<std::size_t>(set[s])] = static_cast<int>(s);

    // Refitted together: the bands that play a group of several; the others stay as they are,
    // under them.
    std::vector<std::size_t> free;
    std::vector<double> fixed(n, 0.0);
    std::vector<double> part(n, 0.0);
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const std::size_t h = groups[g].host;
      if (groups[g].members.size() > 1) {
        free.insert(free.end(), players[g].begin(), players[g].end());
        for (std::size_t m : groups[g].members)
          for (std::size_t k = 0; k < n; ++k) part[k] += targets[m][k];
      } else {
        for (std::size_t k = 0; k < n; ++k) fixed[k] += curves[h][k];
      }
    }
    std::vector<ShapedBand> start;
    for (std::size_t i : free) {
      const BandSettings& b = start_of[i];
      const Eq3Slot& slot = kSlots[static_cast<std::size_t>(slot_of[i])];
      start.push_back({fitted[i].shape, {held(b.frequency, slot.lo, slot.hi), b.gain, b.q}, slot.lo, slot.hi});
    }
    double error = 0;
    const std::vector<ShapedBand> found = fit_bands_over(start, fixed, total, rate, error);
    std::vector<double> one = fixed;
    add_curves(one, found, rate);
    // One EQ3 plays REAPER's curve within kFoldDb of as closely as the split at every frequency;
    // in place of a split, it may play it at any frequency also within kFoldDb of the split's
    // furthest where REAPER's bands cramp (there one EQ3 plays the curve otherwise than the
    // split's bands do, and a split does not save a band elsewhere from being played at all).
    for (std::size_t k = 0; k < n; ++k) {
      if (total[k] < -50) continue;
      const double allowed = std::max(point_deviation(total[k], split[k]), overflow ? cramped_far : 0.0);
      if (!(point_deviation(total[k], one[k]) <= allowed + kFoldDb)) return false;
    }

    // Kept: the refitted bands, every folded band's mark and note, and the one band set.
    // Each band the fold touches has the error of the one EQ3 from REAPER's curve where the
    // groups' bands act (REAPER's curve of them reaching 0.1 dB).
    double part_error = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (total[k] < -50 || !(std::fabs(part[k]) >= kFoldDb)) continue;
      const double d = point_deviation(total[k], one[k]);
      if (!(d <= part_error)) part_error = d;
    }
    take_refit(fitted, free, found, part_error);
    std::vector<std::string> played_by(fitted.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
      std::vector<std::int64_t> numbers;
      for (std::size_t p : players[g]) numbers.push_back(fitted[p].number);
      std::sort(numbers.begin(), numbers.end());
      for (std::size_t m : groups[g].members) {
        if (std::find(players[g].begin(), players[g].end(), m) != players[g].end()) continue;
        fitted[m].folded = true;
        fitted[m].error = part_error;
        played_by[m] = band_numbers(numbers);
      }
    }
    for (std::size_t i = 0; i < fitted.size(); ++i) {
      if (!fitted[i].folded) continue;
      notes.push_back(folded_note(fitted[i].description, played_by[i]));
    }
    sets.assign(1, set);
    return true;
  };
  if (attempt(0)) return true;
  return next_best && attempt(1);
}

// How far one EQ3 of these bands plays from REAPER's curve of them all, at its furthest.
double set_far(const std::vector<FittedBand>& fitted, const BandSet& set, const std::vector<double>& total, double rate) {
  return furthest_from(total, set_curve(fitted, set, rate));
}

// From this distance from REAPER's curve the report names a band as played otherwise.
constexpr double kNamedDb = 0.5;

// No band there.
constexpr std::uint32_t kNone = 0xffffffffu;

// The note of a band played by another band of an EQ3 that plays REAPER's curve within `far`.
std::string played_note(const std::string& description, std::int64_t number, const char* eq3, double far) {
  return description + ": played by band " + compat::str_i64(number) +
         ", refitted with it, so it takes no EQ3 band of its own (the " + eq3 + " plays REAPER's curve within " +
         compat::format_fixed(far, 2) + " dB)";
}

// morvent writes an EQ3 7-Band's sections in their order, HPF, LF, LMF, MF, HMF, HF, LPF, each as
// the ReaEQ bands it starts from, then the bands its fit added: a high shelf, a bell, a bell, each
// where it was taken. It starts a bell from a bell, a shelf from a shelf (one steeper than
// ReaEQ's steepest with two bells after it), a notch from two notches, which are not fitted; a
// pass of 12 or 18 dB/oct from one pass, one of 24 dB/oct from two, one of 6 dB/oct from no band
// (its first-order part is a JS filter); a low pass whose part lies past that filter's top
// corner from a high shelf of its own first. A switched-off section is written with its bands
// switched off (and no shelf of its own), a flat one as it starts. morvent holds a band it fits
// within 0.8 and 1.25 times its frequency (1.8 for a pass near the top), which lies in its
// section's range.
struct SectionRange {
  double lo;
  double hi;
};
constexpr std::array<SectionRange, 7> kSectionRanges = {
    {{20, 8000}, {20, 500}, {40, 1000}, {125, 8000}, {1, 18000}, {1800, 20000}, {120, 20000}}};
// The readings of a ReaEQ tried at most: where the bands a section's fit added could be the
// next section's own, each way of reading them is tried and the one playing REAPER's curve
// closest is kept.
constexpr std::size_t kMostReadings = 64;
// Of those, the ones refitted: the closest by a quick measure.
constexpr std::size_t kRefitReadings = 3;
// The ways tried at most (bands of odd types in odd orders could otherwise be read in millions
// of ways before none is found to hold them all).
constexpr std::size_t kMostReadingSteps = 20000;

// Each section's bands: its first and end position in the band order.
using Reading = std::array<std::pair<std::size_t, std::size_t>, 7>;

// The ends of the bands section k starts from, when they start at `at` of `order` (ReaEQ band
// indexes, first-order parts left out); `fitted` is set where the section may have bands added.
std::vector<std::pair<std::size_t, bool>> seed_ends(const std::vector<ReaEqBand>& bands,
                                                    const std::vector<std::size_t>& order, std::size_t k,
                                                    std::size_t at) {
  std::vector<std::pair<std::size_t, bool>> out;
  const auto type_at = [&](std::size_t i) { return i < order.size() ? bands[order[i]].type : kNone; };
  const auto same_state = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (bands[order[i]].enabled != bands[order[from]].enabled) return false;
    return true;
  };
  const auto in_range = [&](std::size_t i) {
    const double f = bands[order[i]].frequency;
    return f >= 0.8 * kSectionRanges[k].lo && f <= 1.8 * kSectionRanges[k].hi;
  };
  const auto add = [&](std::size_t end, bool fitted) {
    if (same_state(at, end)) out.emplace_back(end, fitted && (end == at || bands[order[at]].enabled));
  };
  // Two notches at one frequency and width.
  const auto notches = [&]() {
    return type_at(at) == reaeq::kNotch && type_at(at + 1) == reaeq::kNotch &&
           bands[order[at]].frequency == bands[order[at + 1]].frequency &&
           bands[order[at]].width == bands[order[at + 1]].width && in_range(at);
  };
  if (k == 0 || k == 6) {
    const std::uint32_t pass = k == 0 ? reaeq::kHighPass : reaeq::kLowPass;
    add(at, true);
    std::size_t from = at;
    if (k == 6 && type_at(at) == reaeq::kHighShelf) {
      add(at + 1, true);  // a pass of 6 dB/oct past the top corner
      from = at + 1;
    }
    if (type_at(from) == pass && in_range(from)) {
      add(from + 1, true);
      if (type_at(from + 1) == pass) add(from + 2, true);
    }
    if (notches()) add(at + 2, false);
    return out;
  }
  const std::uint32_t head = type_at(at);
  const std::uint32_t shelf = k == 1 ? reaeq::kLowShelf : k == 5 ? reaeq::kHighShelf : kNone;
  if (head == kNone || !in_range(at)) return out;
  if (head == reaeq::kBand) add(at + 1, true);
  if (head == shelf) {
    add(at + 1, true);
    if (type_at(at + 1) == reaeq::kBand && type_at(at + 2) == reaeq::kBand) add(at + 3, true);
  }
  return out;
}

void readings_of(const std::vector<ReaEqBand>& bands, const std::vector<std::size_t>& order, std::size_t k,
                 std::size_t at, Reading& now, std::vector<Reading>& out, std::size_t& steps) {
  if (out.size() >= kMostReadings || steps == 0) return;
  --steps;
  if (k == 7) {
    if (at == order.size()) out.push_back(now);
    return;
  }
  const auto type_at = [&](std::size_t i) { return i < order.size() ? bands[order[i]].type : kNone; };
  const auto on = [&](std::size_t i) { return i < order.size() && bands[order[i]].enabled; };
  for (const auto& [seed_end, fitted] : seed_ends(bands, order, k, at)) {
    // The bands added: a high shelf, then up to two bells, each where it was taken.
    std::vector<std::size_t> ends{seed_end};
    if (fitted) {
      std::size_t end = seed_end;
      if (type_at(end) == reaeq::kHighShelf && on(end)) ends.push_back(++end);
      for (int bell = 0; bell < 2 && type_at(end) == reaeq::kBand && on(end); ++bell) ends.push_back(++end);
    }
    for (std::size_t end : ends) {
      now[k] = {at, end};
      readings_of(bands, order, k + 1, end, now, out, steps);
    }
  }
}

// The one EQ3 7-Band of a ReaEQ morvent wrote for one, read section by section: each section's
// EQ3 band, refitted alone to REAPER's curve of that section's bands (the passes taken as they
// are). morvent fits each EQ3 band alone, so each is found again from its own bands, and the
// EQ3 read back and written again does not move: a refit of all bands together to REAPER's
// curve of them all finds another EQ3 each cycle where several play that curve alike. True,
// with the fitted bands marked and noted, `sets` holding the one band set and `far` its distance
// from REAPER's curve, when the bands read as morvent's sections.
bool by_sections(const std::vector<ReaEqBand>& bands, std::vector<FittedBand>& fitted,
                 const std::vector<std::vector<double>>& targets, double rate, std::vector<std::string>& notes,
                 std::vector<BandSet>& sets, double& far) {
  if (fitted.size() > kFoldMostBands) return false;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < bands.size(); ++i)
    if (!is_part(bands[i])) order.push_back(i);
  std::vector<Reading> readings;
  Reading now{};
  std::size_t steps = kMostReadingSteps;
  readings_of(bands, order, 0, 0, now, readings, steps);
  // The fitted band of each ReaEQ band (its number is its place), or -1.
  std::vector<std::int64_t> fit_of(bands.size(), -1);
  for (std::size_t j = 0; j < fitted.size(); ++j) {
    const auto i = static_cast<std::size_t>(fitted[j].number - 1);
    if (i < bands.size()) fit_of[i] = static_cast<std::int64_t>(j);
  }
  const std::vector<double> total = total_of(targets);
  const std::vector<double> flat(total.size(), 0.0);

  // One reading: each section's band, the fitted band playing each fitted band (every one
  // belongs to a section), and how far the EQ3 plays from REAPER's curve. Without `refit`, a
  // quick measure instead: how far each section's band, as fitted alone, plays from REAPER's
  // curve of its section's bands, at the furthest section.
  struct Read {
    std::vector<FittedBand> bands;
    BandSet set{};
    std::vector<std::int64_t> owner;
    double far = HUGE_VAL;
  };
  const auto read = [&](const Reading& r, bool refit, Read& out) {
    out.bands = fitted;
    out.set.fill(-1);
    out.owner.assign(fitted.size(), -1);
    double rough = 0;
    for (std::size_t k = 0; k < 7; ++k) {
      const std::size_t slot = k + 1;
      const bool filter = k == 0 || k == 6;
      // The band playing the section: a filter section's pass or notch (alone, its first-order
      // part), another's first band.
      std::int64_t player = -1;
      for (std::size_t at = r[k].first; at < r[k].second && player < 0; ++at) {
        const ReaEqBand& b = bands[order[at]];
        if (!filter || b.type == reaeq::kHighPass || b.type == reaeq::kLowPass || b.type == reaeq::kNotch)
          player = fit_of[order[at]];
        if (!filter) break;
      }
      // A pass of 6 dB/oct is its first-order part alone. Past the part's top corner, where
      // the corner stands for no frequency, morvent sets the part there and the section's shelf
      // of its own takes the difference: the pass is refitted to them both.
      bool top_part = false;
      for (std::size_t j = 0; j < fitted.size() && filter && player < 0; ++j) {
        const auto i = static_cast<std::size_t>(fitted[j].number - 1);
        if (i < bands.size() && bands[i].type == (k == 0 ? kFirstOrderHigh : kFirstOrderLow)) {
          player = static_cast<std::int64_t>(j);
          top_part = bands[i].frequency >= kTopCornerHz;
        }
      }
      if (player < 0) {
        // A section switched off or flat: nothing of it to play.
        for (std::size_t at = r[k].first; at < r[k].second; ++at)
          if (fit_of[order[at]] >= 0) return false;
        continue;
      }
      const auto p = static_cast<std::size_t>(player);
      FittedBand& band = out.bands[p];
      if (!slot_takes(static_cast<int>(slot), band.shape)) return false;
      if (family(band.shape) == 0 || top_part) {
        std::vector<double> target = top_part ? targets[p] : std::vector<double>(total.size(), 0.0);
        for (std::size_t at = r[k].first; at < r[k].second; ++at) {
          const std::int64_t j = fit_of[order[at]];
          if (j < 0) continue;
          const std::vector<double>& t = targets[static_cast<std::size_t>(j)];
          for (std::size_t n = 0; n < target.size() && n < t.size(); ++n) target[n] += t[n];
        }
        const BandSettings start{held(band.frequency, kSlots[slot].lo, kSlots[slot].hi), band.gain, band.q};
        if (refit) {
          double error = 0;
          const std::vector<ShapedBand> found =
              fit_bands_over({{band.shape, start, kSlots[slot].lo, kSlots[slot].hi}}, flat, target, rate, error);
          take_refit(out.bands, {p}, found, error);
        } else {
          rough = std::max(rough, fit_error(band.shape, start, target, false, rate));
        }
      } else if (!(band.frequency >= kSlots[slot].lo && band.frequency <= kSlots[slot].hi)) {
        return false;
      }
      out.set[slot] = player;
      for (std::size_t at = r[k].first; at < r[k].second; ++at)
        if (fit_of[order[at]] >= 0) out.owner[static_cast<std::size_t>(fit_of[order[at]])] = player;
      out.owner[p] = player;  // a lone first-order part
    }
    if (std::find(out.owner.begin(), out.owner.end(), -1) != out.owner.end()) return false;
    out.far = refit ? set_far(out.bands, out.set, total, rate) : rough;
    return true;
  };
  // The readings by the quick measure; the closest few refitted, the closest of those kept.
  std::vector<std::pair<double, std::size_t>> ranked;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    Read quick;
    if (read(readings[i], false, quick)) ranked.emplace_back(quick.far, i);
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  Read best;
  for (std::size_t n = 0; n < ranked.size() && n < kRefitReadings; ++n) {
    Read one;
    if (read(readings[ranked[n].second], true, one) && one.far < best.far) best = std::move(one);
  }
  if (!(best.far < HUGE_VAL)) return false;
  far = best.far;
  fitted = std::move(best.bands);
  // Each band of the EQ3 has its distance from REAPER's curve; each other one is noted as played
  // by its section's band.
  for (std::size_t j = 0; j < fitted.size(); ++j) {
    fitted[j].error = far;
    const auto by = static_cast<std::size_t>(best.owner[j]);
    if (by == j) continue;
    fitted[j].folded = true;
    notes.push_back(played_note(fitted[j].description, fitted[by].number, "EQ3 7-Band", far));
  }
  sets.assign(1, best.set);
  return true;
}

double double_at(const std::string& bytes, std::uint64_t offset) {
  return std::bit_cast<double>(compat::struct_unpack_u64_le(bytes, offset));
}

// A linear gain as dB; the caller has made sure it is finite and above zero.
double decibels(double linear) {
  return 20 * compat::math_call_positive([](double u) { return std::log10(u); }, linear);
}

// ReaEQ's bands and global gain (dB) from its saved data; throws reaeq::Refuse with the reason.
void read_state(const std::string& data, std::vector<ReaEqBand>& bands, double& global_db) {
  const std::uint64_t length = data.size();
  if (length < 8 || compat::struct_unpack_u32_le(data, 0) != 33) {
    throw reaeq::Refuse{"its state does not begin with ReaEQ's version 33"};
  }
  const std::int64_t count = compat::struct_unpack_i32_le(data, 4);
  const std::int64_t body = 33 * count;  // 64-bit: a count near 2^31 cannot wrap
  const auto len = static_cast<std::int64_t>(length);
  if (count < 0 || (len != body + 40 && len != body + 36)) {
    throw reaeq::Refuse{"its state is " + compat::str_i64(len) + " bytes, not " + compat::str_i64(count) +
                        " bands and the 32-byte trailer (28 in REAPER 5)"};
  }
  // Infinite and NaN values are refused too: the fit would compare NaNs.
  const auto usable = [](double v) { return std::isfinite(v) && v > 0; };
  // ReaEQ saves a gain set to -inf as 1e-6 (-120 dB), off by a few units in the last place
  // either way. A band at -inf is written (at the lowest gain EQ3's band takes); a global gain
  // at -inf is refused like zero.
  const auto audible = [&](double v) { return usable(v) && v > kReaEqSilence; };
  bands.clear();
  bands.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::uint64_t>(8 + 33 * i);
    ReaEqBand b;
    b.type = compat::struct_unpack_u32_le(data, at);
    b.enabled = compat::struct_unpack_u32_le(data, at + 4) != 0;
    b.frequency = double_at(data, at + 8);
    const double gain = double_at(data, at + 16);
    b.width = double_at(data, at + 24);
    if (!usable(b.frequency) || !usable(gain) || !usable(b.width)) {
      throw reaeq::Refuse{"band " + compat::str_i64(i + 1) +
                          " holds a frequency, gain or width that is not above zero"};
    }
    b.gain = decibels(gain);
    bands.push_back(b);
  }
  const double global = double_at(data, static_cast<std::uint64_t>(8 + body + 8));
  if (!audible(global)) throw reaeq::Refuse{"its global gain is not above zero"};
  global_db = decibels(global);
}

// The controls of the template state the insert step writes an EQ3 7-Band (or 1-Band) from,
// read once.
const Eq3State& template_state(bool one_band) {
  const auto read = [](std::string_view kind) {
    Eq3State state;
    for (const addinsert::InsertReading::Control& c : addinsert::template_controls(kind))
      state[c.name] = c.integer ? static_cast<double>(c.int_value) : c.real;
    return state;
  };
  static const Eq3State seven = read("EQ3");
  static const Eq3State one = read("EQ1");
  return one_band ? one : seven;
}

void append_fits(std::vector<std::tuple<std::int64_t, std::string, double, std::uint8_t>>& to,
                 const std::vector<BandFitRow>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Whether a band reaches the fit: it is on, EQ3 has its shape, and a Band or shelf is not
// negligible.
bool reaches_fit(const std::vector<ReaEqBand>& bands) {
  for (const ReaEqBand& b : bands) {
    if (!b.enabled) continue;
    switch (b.type) {
      case reaeq::kBand:
      case reaeq::kLowShelf:
      case reaeq::kHighShelf:
        if (std::fabs(b.gain) >= kNegligibleDb) return true;
        break;
      case reaeq::kLowPass:
      case reaeq::kHighPass:
      case reaeq::kNotch:
      case kFirstOrderHigh:
      case kFirstOrderLow:
        return true;
      default:
        break;
    }
  }
  return false;
}

// One plan as made: the EQ3 plan and the furthest distance of its states from REAPER's curve,
// or the message of the arithmetic that refused it.
struct Made {
  Eq3Plan plan;
  double far = 0;
  std::string crash;
};

// The plans made so far by what they were made from: the rate, the global gain and every band,
// each number by its bits, and which of the two plans. Held for the process (the same bands
// make the same plan in any conversion), and let go whole past a size that no project reaches,
// so that a long run of conversions holds no more than that.
constexpr std::size_t kMadeHeld = 4096;

std::string made_key(const Eq3Source& source, bool one_band) {
  std::string key;
  const auto put = [&key](std::uint64_t v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(std::bit_cast<std::uint64_t>(source.rate));
  put(std::bit_cast<std::uint64_t>(source.global_db));
  put(one_band ? 1 : 0);
  put(source.one_band_stand_in ? 1 : 0);
  put(source.seven_band_stand_in ? 1 : 0);
  for (const ReaEqBand& b : source.bands) {
    put((static_cast<std::uint64_t>(b.type) << 1) | (b.enabled ? 1 : 0));
    put(std::bit_cast<std::uint64_t>(b.frequency));
    put(std::bit_cast<std::uint64_t>(b.gain));
    put(std::bit_cast<std::uint64_t>(b.width));
  }
  return key;
}

const Made& made_plan(const Eq3Source& source, bool one_band) {
  static std::map<std::string, Made> made;
  std::string key = made_key(source, one_band);
  if (const auto it = made.find(key); it != made.end()) return it->second;
  if (made.size() >= kMadeHeld) made.clear();
  sysutil::TimedStage stage("stockplug:eq3_fit");
  ++eq3_fits_made();
  Made m;
  try {
    m.plan = eq3_bands(source.bands, source.global_db, source.rate, one_band, source.one_band_stand_in,
                       source.seven_band_stand_in);
    const std::vector<double> target = reaeq_curve(source.bands, source.global_db, source.rate);
    m.far = written_distance(m.plan.values, template_state(one_band), one_band, target, source.rate);
  } catch (const ex::Crash& c) {
    m = Made{};
    m.crash = c.message;
  }
  return made.emplace(std::move(key), std::move(m)).first->second;
}

bool is_shelf_type(std::uint32_t type) { return type == reaeq::kLowShelf || type == reaeq::kHighShelf; }

// The band of a ReaEQ morvent wrote for an EQ3 1-Band that stands for it: its one pass (a
// first-order part alone, a high or low pass, a notch), beside bands with a gain of morvent's
// own; with no pass, its first band with a gain where that is a shelf (morvent writes the
// EQ3's own band first, then the bands that help it follow EQ3's curve); the number of bands
// when there is none, more than one pass, or a band of another shape.
std::size_t stand_in_main(const std::vector<ReaEqBand>& bands) {
  std::size_t main = bands.size();
  std::size_t first_gain = bands.size();
  std::size_t passes = 0;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const ReaEqBand& b = bands[i];
    if (!b.enabled) continue;
    const bool pass = (is_part(b) && partner_of(bands, b) == bands.size()) || b.type == reaeq::kLowPass ||
                      b.type == reaeq::kHighPass || b.type == reaeq::kNotch;
    const bool gain = b.type == reaeq::kBand || b.type == reaeq::kLowShelf || b.type == reaeq::kHighShelf;
    if (pass) {
      ++passes;
      main = i;
    } else if (gain) {
      if (first_gain == bands.size() && std::fabs(b.gain) >= kNegligibleDb) first_gain = i;
    } else if (!is_part(b)) {
      return bands.size();
    }
  }
  // A bell is one too (near the top, the EQ3 band the 7-Band plan folds it and morvent's bands
  // into is played by the 1-Band: see stand_in_bell).
  if (passes == 0) {
    const bool plays = first_gain < bands.size() &&
                       (is_shelf_type(bands[first_gain].type) || bands[first_gain].type == reaeq::kBand);
    return plays ? first_gain : bands.size();
  }
  return passes == 1 ? main : bands.size();
}

// The EQ3 shelf Q a ReaEQ shelf's width stands for (REAPER's shelf slope, held at 1.2).
double shelf_q_of(const ReaEqBand& b) {
  const double a = compat::float_pow(10, b.gain / 40);
  double s = compat::float_div(1, b.width * b.width);
  if (1.2 < s) s = 1.2;
  double t = (compat::float_div(1, s) - 1) * (a + compat::float_div(1, a)) + 2;
  if (1e-9 > t) t = 1e-9;
  const double root = compat::math_call([](double u) { return std::sqrt(u); }, t, false);
  return compat::float_div(1, root);
}

}  // namespace

std::string band_type_name(std::uint32_t type) {
  static constexpr const char* kNames[] = {"Low Shelf", "High Shelf", "Band (alt 2)", "Low Pass",
                                           "High Pass", "All Pass",   "Notch",        "Band Pass",
                                           "Band",      "Band (alt)", "Parallel Band Pass"};
  if (type <= 10) return kNames[type];
  if (type == kFirstOrderHigh) return "First-Order High Pass";
  if (type == kFirstOrderLow) return "First-Order Low Pass";
  return "shape " + compat::str_i64(type);
}

std::string band_description(std::int64_t number, const ReaEqBand& band) {
  return "band " + compat::str_i64(number) + " (" + band_type_name(band.type) + ", " +
         compat::format_g_prec(band.frequency, 6) + " Hz, " + gain_text(band.gain) + " dB, " +
         compat::format_g_prec(band.width, 3) + " oct)";
}

namespace {

// The EQ3 Q of the shelf at i. morvent plays a shelf steeper than ReaEQ's steepest as that
// steepest shelf and two bells right after it, half a gain's width above and below it, of gains
// -d and d (the first one beyond the shelf's corner, toward the shelf's gain), where d is how far
// the ReaEQ shelf's Q lies below the EQ3 one in dB: the EQ3 Q is that shelf's times 10^(-d/20).
// Without such bells, the shelf's own.
double shelf_q(const std::vector<ReaEqBand>& bands, std::size_t i) {
  const ReaEqBand& b = bands[i];
  const double q = shelf_q_of(b);
  if (i + 2 >= bands.size()) return q;
  const ReaEqBand& first = bands[i + 1];
  const ReaEqBand& second = bands[i + 2];
  const double sa = compat::float_pow(10, b.gain / 80);
  const bool high = b.type == reaeq::kHighShelf;
  const auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-3 * std::fabs(y); };
  if (!first.enabled || !second.enabled || first.type != reaeq::kBand || second.type != reaeq::kBand ||
      !near(first.frequency, high ? b.frequency / sa : b.frequency * sa) ||
      !near(second.frequency, high ? b.frequency * sa : b.frequency / sa) ||
      !(std::fabs(first.gain + second.gain) <= 1e-3) || !(std::fabs(first.gain) < 24))
    return q;
  return q * compat::float_pow(10, -first.gain / 20);
}

// The one EQ3 1-Band bell of a ReaEQ morvent wrote for one, whose bell at `main` has bands of
// morvent's own beside it that follow the EQ3 bell near the top. The 7-Band plan folds such
// bands into the EQ3 band they follow: when that plan is one EQ3 of bells and shelves, its band
// reaching furthest is the 1-Band's, as it is when the plan holds it alone, refitted to REAPER's
// curve of them all when the plan gives a band of its own to a band of morvent's that one
// EQ3 band also plays within the tolerance. (A bell refitted alone, from REAPER's own bell,
// would move further each cycle.) False, the plan untouched, otherwise or when the 1-Band plays
// REAPER's curve more than 0.5 dB away.
bool stand_in_bell(const std::vector<ReaEqBand>& bands, std::size_t main, double global_db, double rate,
                   Eq3Plan& plan) {
  Eq3Plan seven = eq3_bands(bands, global_db, rate, false, false);
  if (seven.values.size() != 1) return false;
  const PlugDict& d = seven.values[0];
  const auto on = [&](const std::string& key) {
    const PlugValue* v = d.find(key);
    return v != nullptr && v->kind == PlugValue::kInt && v->integer != 0;
  };
  const auto real = [&](const std::string& key) {
    const PlugValue* v = d.find(key);
    return v != nullptr && v->kind == PlugValue::kFloat ? v->real : std::nan("");
  };
  if (on("l_in 1") || on("l_in 7")) return false;
  int shape = reaeq::kBell;
  BandSettings start;
  std::size_t held_bands = 0;
  for (int slot = 2; slot <= 6; ++slot) {
    const std::string n = number_text(slot);
    if (!on("l_in " + n)) continue;
    ++held_bands;
    const BandSettings here{real("d_frq" + n), real("d_gai" + n), real("d_bnd" + n)};
    if (!std::isfinite(here.frequency) || !std::isfinite(here.gain) || !std::isfinite(here.q)) return false;
    if (held_bands > 1 && !(std::fabs(here.gain) > std::fabs(start.gain))) continue;
    start = here;
    shape = slot == 2 && on("l_lfrg") ? reaeq::kLShelf : slot == 6 && on("l_hfrg") ? reaeq::kHShelf : reaeq::kBell;
  }
  if (held_bands == 0) return false;
  const std::vector<double> target = reaeq_curve(bands, 0, rate);
  BandFit fit{start.frequency, start.gain, start.q, fit_error(shape, start, target, false, rate), false};
  if (held_bands > 1) fit = fit_band(shape, start, target, rate, true);
  const std::int64_t number = static_cast<std::int64_t>(main + 1);
  const FittedBand fitted{number, shape, fit.frequency, fit.gain, fit.q, fit.error, true,
                          band_description(number, bands[main]), false, bands[main].frequency};
  const PlugDict dict = one_band_dict(fitted, global_db);
  const double far = written_distance({dict}, template_state(true), true, reaeq_curve(bands, global_db, rate), rate);
  if (!(far <= 0.5)) return false;
  plan.values = {dict};
  plan.fits = std::move(seven.fits);
  if (held_bands == 1) {
    plan.notes = std::move(seven.notes);
    return true;
  }
  for (std::size_t i = 0; i < bands.size(); ++i) {
    if (i == main || !bands[i].enabled) continue;
    plan.notes.push_back(played_note(band_description(static_cast<std::int64_t>(i + 1), bands[i]), number, "EQ3 1-Band", far));
  }
  return true;
}

// The one EQ3 1-Band of a ReaEQ morvent wrote for one (eq3_bands with stand_in): false, the plan
// untouched, when it has no band that stands for it or the 1-Band plays REAPER's curve more than
// 0.5 dB away.
bool stand_in_one_band(const std::vector<ReaEqBand>& bands, double global_db, double rate, Eq3Plan& plan) {
  const std::size_t main = stand_in_main(bands);
  if (main == bands.size() || global_db < -20 || global_db > 6) return false;
  const ReaEqBand& b = bands[main];
  if (b.type == reaeq::kBand) return stand_in_bell(bands, main, global_db, rate, plan);
  const std::size_t part = is_part(b) ? bands.size() : part_of(bands, main);
  int shape = reaeq::kBell;
  BandSettings start{b.frequency, 0, 1};
  bool fixed = false;  // a pass morvent gives at its frequency, taken as it is
  switch (b.type) {
    case kFirstOrderHigh:
    case kFirstOrderLow:
      shape = b.type == kFirstOrderHigh ? reaeq::kHp6 : reaeq::kLp6;
      start.frequency = corner_frequency(b, rate);
      // At the filter's top corner morvent sets a pass whose corner lies past it, with a shelf
      // that takes the difference: its frequency is found from REAPER's curve.
      fixed = b.frequency < kTopCornerHz;
      break;
    case reaeq::kHighPass:
    case reaeq::kLowPass: {
      const bool high = b.type == reaeq::kHighPass;
      shape = part < bands.size() ? (high ? reaeq::kHp18 : reaeq::kLp18) : (high ? reaeq::kHp : reaeq::kLp);
      fixed = part < bands.size();
      if (fixed) start.frequency = corner_frequency(bands[part], rate);
      break;
    }
    case reaeq::kLowShelf:
    case reaeq::kHighShelf:  // the shelf and its gain fitted, from the EQ3 shelf morvent gives
      shape = b.type == reaeq::kLowShelf ? reaeq::kLShelf : reaeq::kHShelf;
      start = {b.frequency, b.gain, shelf_q(bands, main)};
      break;
    default:  // the notch, at its Q as the 7-Band plan takes it
      shape = reaeq::kEq3Notch;
      start = {b.frequency, 0,
               held(compat::float_div(reaeq::q_from_octaves(b.frequency, b.width, rate), 1.553), 0.1, 10)};
      fixed = true;
      break;
  }
  if (!std::isfinite(start.frequency) || !(start.frequency > 0)) return false;
  start.frequency = held(start.frequency, 20, 20000);
  const std::vector<double> target = reaeq_curve(bands, 0, rate);
  BandFit fit{start.frequency, start.gain, start.q, fit_error(shape, start, target, false, rate), false};
  if (!fixed) fit = fit_band(shape, start, target, rate, true);
  const std::int64_t number = static_cast<std::int64_t>(main + 1);
  const FittedBand fitted{number, shape, fit.frequency, fit.gain, fit.q, fit.error, fit.fitted,
                          band_description(number, b), false, b.frequency};
  const PlugDict dict = one_band_dict(fitted, global_db);
  const double far = written_distance({dict}, template_state(true), true, reaeq_curve(bands, global_db, rate), rate);
  if (!(far <= 0.5)) return false;
  plan.values = {dict};
  plan.fits.emplace_back(number, reaeq::shape_name(shape), fit.error, fit.fitted ? 1 : 0);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    if (i == main || !bands[i].enabled || (is_part(bands[i]) && partner_of(bands, bands[i]) == main)) continue;
    plan.notes.push_back(played_note(band_description(static_cast<std::int64_t>(i + 1), bands[i]), number, "EQ3 1-Band", far));
  }
  return true;
}

}  // namespace

bool one_band_mode(const std::vector<ReaEqBand>& bands, double global_db, bool request) {
  if (!request) return false;
  std::size_t count = 0;
  for (const ReaEqBand& b : bands) {
    if (!b.enabled) continue;
    // A first-order part is a band of its own only without its pass.
    if (is_part(b)) {
      if (partner_of(bands, b) == bands.size()) ++count;
      continue;
    }
    const bool passes = b.type == reaeq::kLowPass || b.type == reaeq::kHighPass || b.type == reaeq::kNotch;
    const bool plays = passes || b.type == reaeq::kLowShelf || b.type == reaeq::kHighShelf || b.type == reaeq::kBand;
    if (plays && (passes || std::fabs(b.gain) >= kNegligibleDb)) ++count;
  }
  return count == 1 && global_db >= -20 && global_db <= 6;
}

Eq3Plan eq3_bands(const std::vector<ReaEqBand>& bands, double global_db, double rate, bool request,
                  bool stand_in, bool seven_stand_in) {
  Eq3Plan plan;
  if (request && stand_in && !one_band_mode(bands, global_db, true) && stand_in_one_band(bands, global_db, rate, plan))
    return plan;
  plan = Eq3Plan{};
  const bool one_band = one_band_mode(bands, global_db, request);
  const std::vector<double>& grid = reaeq::fit_grid();

  // Each band as the EQ3 shape that plays it, fitted to its response (REAPER's curve of each
  // beside it).
  std::vector<FittedBand> fitted;
  std::vector<std::vector<double>> targets;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const ReaEqBand& b = bands[i];
    const auto number = static_cast<std::int64_t>(i + 1);
    const std::string description = band_description(number, b);
    if (!b.enabled) {
      plan.notes.push_back(description + " is switched off: nothing to play, not written");
      continue;
    }
    int shape = 0;
    BandSettings start{b.frequency, 0, 1};
    // A first-order part beside its pass makes that pass one of 18 dB per octave.
    const std::size_t part = is_part(b) ? bands.size() : part_of(bands, i);
    if (is_part(b) && partner_of(bands, b) != bands.size()) continue;
    switch (b.type) {
      case kFirstOrderHigh:
      case kFirstOrderLow: {
        // Alone, a pass of 6 dB per octave, from the EQ3 frequency morvent's corner stands for.
        shape = b.type == kFirstOrderHigh ? reaeq::kHp6 : reaeq::kLp6;
        start = {corner_frequency(b, rate), 0, 1};
        break;
      }
      case reaeq::kBand:
        if (std::fabs(b.gain) < kNegligibleDb) continue;
        shape = reaeq::kBell;
        start = {b.frequency, b.gain, bell_q(b.gain, reaeq::q_from_octaves(b.frequency, b.width, rate))};
        break;
      case reaeq::kLowShelf:
      case reaeq::kHighShelf: {
        if (std::fabs(b.gain) < kNegligibleDb) continue;
        shape = b.type == reaeq::kLowShelf ? reaeq::kLShelf : reaeq::kHShelf;
        start = {b.frequency, b.gain, shelf_q_of(b)};
        break;
      }
      case reaeq::kLowPass:
        shape = part < bands.size() ? reaeq::kLp18 : reaeq::kLp;
        break;
      case reaeq::kHighPass:
        shape = part < bands.size() ? reaeq::kHp18 : reaeq::kHp;
        break;
      case reaeq::kNotch:
        shape = reaeq::kEq3Notch;
        start = {b.frequency, 0, reaeq::q_from_octaves(b.frequency, b.width, rate)};
        break;
      default:
        plan.notes.push_back(description + ": EQ3 7-Band has no band of that shape: NOT written");
        continue;
    }
    // A Band or shelf pulled to -inf is held at the lowest gain of its EQ3 band, with a note.
    const bool silenced = (shape == reaeq::kBell || is_shelf(shape)) && b.gain <= kReaEqSilenceDb;
    if (silenced) {
      const char* range = shape == reaeq::kBell ? "(-18 to 18)" : "(-12 to 12)";
      plan.notes.push_back(description + ": its gain, -inf dB for EQ3, is past what EQ3 can be set to " + range +
                           ": held at the end");
    }
    std::vector<double> target;
    target.reserve(grid.size());
    if (is_part(b)) {
      for (double f : grid) target.push_back(part_db(b, f, rate));
    } else {
      const reaeq::Biquad section = reaeq::band_biquad(b.type, b.frequency, b.gain, b.width, rate);
      for (double f : grid) target.push_back(reaeq::biquad_magnitude(section, f, rate));
      if (part < bands.size())
        for (std::size_t k = 0; k < grid.size(); ++k) target[k] += part_db(bands[part], grid[k], rate);
    }
    BandFit fit;
    if (is_part(b) || part < bands.size()) {
      // morvent's pair stands for one EQ3 pass at the frequency it gives (the pass's own, or the
      // one the part's corner stands for): taken as it is, so that the pass does not move from
      // cycle to cycle by what the digital filters play otherwise than the analog one.
      const bool high = shape == reaeq::kHp6 || shape == reaeq::kHp18;
      // At the part's top corner the corner stands for no frequency (morvent sets the part there
      // for a pass whose corner lies past it): the pass's own is the EQ3's.
      double f = start.frequency;
      if (part < bands.size() && bands[part].frequency < kTopCornerHz) f = corner_frequency(bands[part], rate);
      f = held(f, 20, 20000);
      if (!one_band) f = high ? std::min(f, 8000.0) : std::max(f, 120.0);
      fit = {f, 0, 1, fit_error(shape, {f, 0, 1}, target, false, rate), false};
    } else if (shape == reaeq::kEq3Notch && one_band) {
      fit = {b.frequency, 0, held(compat::float_div(reaeq::q_from_octaves(b.frequency, b.width, rate), 1.553), 0.1, 10),
             0, false};
    } else {
      fit = fit_band(shape, start, target, rate, one_band);
      if (shape == reaeq::kHp || shape == reaeq::kLp) {
        const int gentle = shape == reaeq::kHp ? reaeq::kHp6 : reaeq::kLp6;
        const BandFit other = fit_band(gentle, start, target, rate, one_band);
        if (fit.error > other.error) {
          fit = other;
          shape = gentle;
        }
      }
    }
    // The search may leave the lowest gain where REAPER's curve lies far below it; the band
    // stays there, and its error is that of the gain written.
    const double lowest = shape == reaeq::kBell ? -18 : -12;
    if (silenced && fit.gain != lowest) {
      fit.gain = lowest;
      fit.error = fit_error(shape, {fit.frequency, fit.gain, fit.q}, target, false, rate);
    }
    fitted.push_back({number, shape, fit.frequency, fit.gain, fit.q, fit.error, fit.fitted, description, false, b.frequency});
    targets.push_back(std::move(target));
  }

  // morvent's EQ3 7-Band read back section by section: taken where it plays REAPER's curve
  // within the distance the report names, and otherwise where it comes closer than the one EQ3
  // the plan below makes.
  std::vector<FittedBand> by_section;
  std::vector<std::string> section_notes;
  std::vector<BandSet> section_set;
  double section_far = HUGE_VAL;
  bool sections = false;
  if (seven_stand_in && !one_band) {
    by_section = fitted;
    try {
      sections = by_sections(bands, by_section, targets, rate, section_notes, section_set, section_far);
    } catch (const ex::Crash&) {
      sections = false;
    }
  }
  const bool read = sections && section_far <= kNamedDb;
  const std::size_t notes_before = plan.notes.size();
  // Placement, folding bands that do nothing the others cannot do when one EQ3 is not enough.
  std::vector<std::size_t> unplaced;
  std::vector<BandSet> sets;
  if (!read) sets = place(fitted, unplaced);
  if (!read && !one_band && !sets.empty()) {
    // A fold the models' arithmetic refuses leaves the plan as it was placed.
    std::vector<FittedBand> kept = fitted;
    std::vector<std::string> fold_notes;
    std::vector<BandSet> one;
    try {
      if (fold(kept, targets, rate, sets.size() > 1, fold_notes, one)) {
        fitted = std::move(kept);
        plan.notes.insert(plan.notes.end(), fold_notes.begin(), fold_notes.end());
        sets = std::move(one);
      }
    } catch (const ex::Crash&) {
    }
  }
  bool closer = false;
  try {
    closer = sections && !read && sets.size() == 1 && unplaced.empty() &&
             section_far < set_far(fitted, sets[0], total_of(targets), rate);
  } catch (const ex::Crash&) {
    closer = false;
  }
  if (read || closer) {
    fitted = std::move(by_section);
    sets = std::move(section_set);
    unplaced.clear();
    plan.notes.resize(notes_before);
    plan.notes.insert(plan.notes.end(), section_notes.begin(), section_notes.end());
  }
  for (std::size_t i : unplaced) {
    const FittedBand& fb = fitted[i];
    plan.notes.push_back(fb.description + ": no EQ3 band reaches " + compat::format_g_prec(fb.frequency, 6) +
                         " Hz for it: NOT written");
  }

  for (const auto& set : sets) {
    PlugDict d;
    for (int s : kControlOrder) {
      const std::int64_t held_band = set[static_cast<std::size_t>(s)];
      if (held_band >= 0) band_controls(d, s, fitted[static_cast<std::size_t>(held_band)]);
    }
    plan.values.push_back(std::move(d));
  }

  // The global gain over the output controls, at most -20 to +6 dB each, in up to ten inserts.
  if (std::fabs(global_db) >= kNegligibleDb) {
    double rest = global_db;
    std::size_t j = 0;
    do {
      if (j == plan.values.size()) plan.values.emplace_back();
      const double part = held(rest, -20, 6);
      plan.values[j].set("d_outp", PlugValue::of_float(part));
      rest -= part;
      ++j;
    } while (!(std::fabs(rest) < kNegligibleDb) && j < 10);
    if (!(std::fabs(rest) < kNegligibleDb)) {
      plan.notes.push_back("its global gain of " + gain_text(global_db) +
                           " dB goes beyond the output controls of ten EQ3 7-Band inserts: " + gain_text(rest) +
                           " dB of it NOT written");
    }
  }

  for (const FittedBand& fb : fitted) {
    plan.fits.emplace_back(fb.number, reaeq::shape_name(fb.shape), fb.error, fb.fitted ? 1 : 0);
  }
  if (one_band && fitted.size() == 1) plan.values = {one_band_dict(fitted.front(), global_db)};
  return plan;
}

std::vector<double> reaeq_curve(const std::vector<ReaEqBand>& bands, double global_db, double rate) {
  const std::vector<double>& grid = reaeq::fit_grid();
  std::vector<double> curve(grid.size(), global_db);
  for (const ReaEqBand& b : bands) {
    if (b.enabled && is_part(b)) {
      for (std::size_t k = 0; k < grid.size(); ++k) curve[k] += part_db(b, grid[k], rate);
      continue;
    }
    const bool modelled = b.type == reaeq::kLowShelf || b.type == reaeq::kHighShelf || b.type == reaeq::kLowPass ||
                          b.type == reaeq::kHighPass || b.type == reaeq::kNotch || b.type == reaeq::kBand;
    if (!b.enabled || !modelled) continue;
    const reaeq::Biquad section = reaeq::band_biquad(b.type, b.frequency, b.gain, b.width, rate);
    for (std::size_t k = 0; k < grid.size(); ++k) curve[k] += reaeq::biquad_magnitude(section, grid[k], rate);
  }
  return curve;
}

std::vector<double> eq3_curve(const Eq3State& state, bool one_band, double rate) {
  const auto value = [&](const std::string& name) {
    const auto it = state.find(name);
    return it == state.end() ? 0.0 : it->second;
  };
  const auto on = [&](const std::string& name) { return value(name) >= 0.5; };
  const std::vector<double>& grid = reaeq::fit_grid();
  struct Played {
    int shape;
    double frequency, gain, q;
  };
  std::vector<Played> played;
  double gain = 0;
  if (one_band) {
    gain = value("d_trim");
    const double type = value("l_type");
    int shape = reaeq::kBell;
    if (type < 0.5) {
      shape = pass_of_slope(true, value("l_slop"));
    } else if (type < 1.5) {
      shape = reaeq::kLShelf;
    } else if (type < 2.5) {
      shape = reaeq::kEq3Notch;
    } else if (type >= 4.5) {
      shape = pass_of_slope(false, value("l_slop"));
    } else if (type >= 3.5) {
      shape = reaeq::kHShelf;
    }
    played.push_back({shape, value("d_ctrf"), value("d_gain"), value("d_bndw")});
  } else {
    gain = value("d_inpt") + value("d_outp");
    for (int n = 1; n <= 7; ++n) {
      const std::string k = number_text(n);
      if (!on("l_in " + k)) continue;
      if (n == 1 || n == 7) {
        const bool hpf = n == 1;
        if (on(hpf ? "l_hprg" : "l_lprg")) {
          const int shape = pass_of_slope(hpf, value(hpf ? "l_hpfs" : "l_lpfs"));
          played.push_back({shape, value("d_frq" + k), 0, 1});
        } else {
          played.push_back({reaeq::kEq3Notch, value("d_frq" + k), 0, value(hpf ? "d_hpfq" : "d_lpfq")});
        }
        continue;
      }
      int shape = reaeq::kBell;
      if (n == 2 && on("l_lfrg")) shape = reaeq::kLShelf;
      if (n == 6 && on("l_hfrg")) shape = reaeq::kHShelf;
      played.push_back({shape, value("d_frq" + k), value("d_gai" + k), value("d_bnd" + k)});
    }
  }
  std::vector<double> curve(grid.size(), gain);
  for (const Played& p : played) {
    const reaeq::PlayedBand band(p.shape, p.frequency, p.gain, p.q, rate);
    for (std::size_t k = 0; k < grid.size(); ++k) curve[k] += band.db(grid[k]);
  }
  return curve;
}

double curve_distance(const std::vector<double>& target, const std::vector<double>& curve) {
  double largest = 0;
  for (std::size_t k = 0; k < target.size() && k < curve.size(); ++k) {
    const double t = target[k];
    if (t < -50) continue;
    largest = std::max(largest, point_deviation(t, curve[k]));
  }
  return largest;
}

double written_distance(const std::vector<PlugDict>& values, const Eq3State& base, bool one_band,
                        const std::vector<double>& target, double rate) {
  if (values.empty()) return 0;
  std::vector<double> sum(target.size(), 0.0);
  for (const PlugDict& d : values) {
    Eq3State state = base;
    for (const PlugDict::Entry& e : d.entries()) {
      if (e.key.rfind("__", 0) == 0) continue;
      state[e.key] = e.value.kind == PlugValue::kFloat ? e.value.real : static_cast<double>(e.value.integer);
    }
    const std::vector<double> curve = eq3_curve(state, one_band, rate);
    for (std::size_t k = 0; k < sum.size() && k < curve.size(); ++k) sum[k] += curve[k];
  }
  return curve_distance(target, sum);
}

bool first_order_part(const RppSection& section, ReaEqBand& band) {
  if (section.name != "JS" || section.args.size() < 2 || section.args[0] != "Varnel/simplelp6db" ||
      !section.args[1].starts_with("EQ3 ") || section.lines.empty() || section.lines[0].size() < 3)
    return false;
  const std::vector<std::string>& sliders = section.lines[0];
  double high = 0;
  double slider = 0;
  if (!compat::parse_finite_float(sliders[1], high) || (high != 0 && high != 1) ||
      !compat::parse_finite_float(sliders[2], slider) || slider < 0 || slider > 100)
    return false;
  // The slider stands for the corner on the filter's log scale; morvent writes whole hertz.
  const double corner = std::round(8.17742 * std::exp((slider * 1.20103 + 16) * 0.05732506661926935) - 0.5);
  if (!(corner >= 1)) return false;
  band = ReaEqBand{high == 1 ? kFirstOrderHigh : kFirstOrderLow, true, corner, 0, 0};
  return true;
}

PlannedInsert eq3_insert(PlugLibrary& lib, std::int64_t section, const std::string& descriptor,
                         const std::vector<ReaEqBand>& parts) {
  PlannedInsert insert;
  insert.kind.clear();
  insert.name = descriptor;
  if (section < 0 || static_cast<std::size_t>(section) >= lib.project->sections.size()) {
    compat::crash("IndexError: list index out of range");
  }
  const RppSection& s = lib.project->sections[static_cast<std::size_t>(section)];
  const FxEntry& facts = lib.fx_entries[section];
  // Its envelopes are known from the start: an insert refused below names them as not written.
  insert.envelope_count = static_cast<std::int32_t>(std::min<std::uint32_t>(facts.envelope_count, INT32_MAX));
  insert.envelope_sections = facts.envelopes;

  std::vector<ReaEqBand> bands;
  double global_db = 0;
  try {
    read_state(reaeq::section_state(s), bands, global_db);
    bands.insert(bands.end(), parts.begin(), parts.end());
  } catch (const reaeq::Refuse& r) {
    insert.refused = true;
    insert.refusal = "its settings were not read (" + r.message + ")";
    return insert;
  }
  insert_flag_words(facts, insert);
  double wet = 1.0;
  std::string why;
  if (!wet_of(facts, wet, why) || !full_mix(wet)) {
    insert.refused = true;
    insert.refusal = !why.empty() ? why : "its wet/dry mix is " + facts.wet + ", and EQ3 has none";
    return insert;
  }
  insert.envelope_count = static_cast<std::int32_t>(std::min<std::uint32_t>(facts.envelope_count, INT32_MAX));
  insert.envelope_sections = facts.envelopes;

  // Values far outside what ReaEQ saves (a width of 1e300 octaves) can take the models' arithmetic
  // past its range; that costs this insert, not the plug-ins of the whole project. REAPER's curve
  // is all of that arithmetic a band meets before its fit, so an insert it refuses is known as
  // refused from the start.
  try {
    (void)reaeq_curve(bands, global_db, lib.rate);
  } catch (const ex::Crash& c) {
    insert.refused = true;
    insert.refusal = "its bands could not be fitted (" + c.message + ")";
    return insert;
  }
  // morvent's names for the ReaEQ of an EQ3 1-Band and of an EQ3 7-Band.
  const bool stand_in = s.args.size() > 3 && s.args[3] == "EQ3 1-Band (ReaEQ)";
  const bool seven_stand_in = s.args.size() > 3 && s.args[3] == "EQ3 7-Band (ReaEQ)";
  insert.eq3 = one_band_mode(bands, global_db, true) || (stand_in && stand_in_main(bands) < bands.size());
  auto source = std::make_shared<Eq3Source>();
  source->one_band_stand_in = stand_in;
  source->seven_band_stand_in = seven_stand_in;
  source->bands = std::move(bands);
  source->global_db = global_db;
  source->rate = lib.rate;
  insert.eq3_source = std::move(source);
  // An EQ with no band to fit has its plan at once (nothing is searched for it).
  if (!reaches_fit(insert.eq3_source->bands)) eq3_fit(insert, false);
  return insert;
}

std::uint64_t& eq3_fits_made() {
  static std::uint64_t count = 0;
  return count;
}

void eq3_fit(PlannedInsert& insert, bool one_band) {
  if (!insert.eq3_source) return;
  const std::shared_ptr<const Eq3Source> source = std::move(insert.eq3_source);
  insert.eq3_source.reset();
  const bool alternative = one_band && insert.eq3;
  const Made& made = made_plan(*source, alternative);
  if (!made.crash.empty()) {
    insert.refused = true;
    insert.refusal = "its bands could not be fitted (" + made.crash + ")";
    return;
  }
  if (!alternative) {
    insert.value_lists = made.plan.values;
    insert.notes = made.plan.notes;
    append_fits(insert.control_values, made.plan.fits);
    insert.eq3_far = made.far;
    return;
  }
  const PlugValue* plug = made.plan.values.size() == 1 ? made.plan.values[0].find("__plug") : nullptr;
  if (plug == nullptr || plug->kind != PlugValue::kText || plug->data != "EQ1") {
    // Not a 1-Band after all: the 7-Band plan stands in for it.
    insert.eq3 = false;
    insert.eq3_source = source;
    eq3_fit(insert, false);
    return;
  }
  insert.eq3_values = made.plan.values;
  insert.eq3_notes = made.plan.notes;
  append_fits(insert.eq3_fits, made.plan.fits);
  insert.eq3_alt_far = made.far;
}

}  // namespace korrin::stockplug
