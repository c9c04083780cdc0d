// Module reaeq_model: the response models behind writing REAPER's stock EQ (ReaEQ) as Avid's
// EQ3, and the search that fits one EQ3 band to one ReaEQ band.
//
// A ReaEQ band is a digital second-order section at the session's rate; an EQ3 band is an
// analogue prototype evaluated at f / f0 (its notch a digital section), with a measured table
// that corrects the bell's Q by gain and Q. Both give magnitudes in dB on the shared grid of
// 120 frequencies a semitone apart from 20 Hz; the fit is a Nelder-Mead search in log
// frequency, gain and log Q within the ranges EQ3 offers for the shape, which keeps the start
// when it is within 0.05 dB already or the search does not beat it.
//
// The arithmetic is the runtime's (compat): a zero divisor, a math domain error or an overflow
// throws ex::Crash with the runtime's text. A ReaEQ type without a model throws reaeq::Refuse.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/ptx_reaperstate.h"

namespace korrin::reaeq {

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2), not normalised by a0.
struct Biquad {
  double b0 = 0;
  double b1 = 0;
  double b2 = 0;
  double a0 = 0;
  double a1 = 0;
  double a2 = 0;
};

// ReaEQ's band type codes that have a model.
enum BandType : std::uint32_t {
  kLowShelf = 0,
  kHighShelf = 1,
  kLowPass = 3,
  kHighPass = 4,
  kNotch = 6,
  kBand = 8,
};

// EQ3's band shapes; any other code is played as kLp.
enum Shape : int {
  kBell = 0,
  kLShelf = 1,
  kHShelf = 2,
  kHp = 3,   // 12 dB per octave
  kLp = 4,   // 12 dB per octave
  kHp6 = 5,  // 6 dB per octave
  kLp6 = 6,  // 6 dB per octave
  kEq3Notch = 7,
  kHp18 = 8,  // 18 dB per octave: first order and second order of Q 1
  kLp18 = 9,  // 18 dB per octave
};

// Whether the shape is a high or low pass of any slope.
bool is_pass(int shape);

// "bell", "lshelf", "hshelf", "hp", "lp", "hp6", "lp6", "notch", "hp18", "lp18"; "lp" for
// another code.
const char* shape_name(int shape);

// The bell's Q correction: rows by Q (band_q_rows), columns by |gain| 1 to 18 dB.
inline constexpr std::array<double, 21> band_q_rows = {0.1, 0.15, 0.2, 0.25, 0.3, 0.5, 1,
                                                       2,   4,    4.5, 5,    5.5, 6,   6.5,
                                                       7,   7.5,  8,   8.5,  9,   9.5, 10};
extern const std::array<std::array<double, 18>, 21> band_q_table;

// The section's Q for a bandwidth in octaves at the centre f0 and the rate.
double q_from_octaves(double f0, double octaves, double rate);
// ReaEQ's band as a section: gain in dB, width in octaves (the shelf width for the shelves).
// A type without a model throws reaeq::Refuse "shape N has no model here".
Biquad band_biquad(std::uint32_t type, double f0, double gain_db, double width, double rate);
// The section's magnitude in dB at f, floored at -240 dB.
double biquad_magnitude(const Biquad& section, double f, double rate);
// The bell's corrected Q at a gain in dB.
double band_q(double gain_db, double q);
// EQ3's band of the shape at f, in dB. Shapes 3 to 7 ignore the gain, 3 to 6 the Q; only the
// notch uses the rate.
double band_db(int shape, double f0, double gain_db, double q, double f, double rate);

// One EQ3 band made ready to be played at many frequencies: db(f) is band_db at f, with what
// does not depend on f (the bell's level and corrected Q, the shelf's level and slope, the
// notch's section) worked out once.
class PlayedBand {
 public:
  PlayedBand(int shape, double f0, double gain_db, double q, double rate);
  double db(double f) const;

 private:
  int shape_;
  double f0_;
  double rate_;
  double a_ = 0;
  double q_ = 0;
  double aq_ = 0;
  Biquad notch_;
};
// band_db at each frequency of the fit grid.
std::vector<double> band_curve(int shape, double f0, double gain_db, double q, double rate);
// 20 * 2^(k/12) Hz for k = 0 .. 119, built once and shared.
const std::vector<double>& fit_grid();

}  // namespace korrin::reaeq

namespace korrin::stockplug {

struct BandSettings {
  double frequency = 0;
  double gain = 0;
  double q = 0;
};

// The chosen EQ3 settings, their largest deviation from the target in dB, and whether the
// search's result was taken rather than the (bounded) start.
struct BandFit {
  double frequency = 0;
  double gain = 0;
  double q = 0;
  double error = 0;
  bool fitted = false;
};

// A search's frame: the shape, the bounded start, the free positions (0 log frequency, 1 gain,
// 2 log Q), the range flag, and a frequency range of its own within the shape's (none when hi
// is 0).
struct FitProblem {
  int shape = 0;
  BandSettings start;
  std::vector<int> free;
  bool full_range = false;
  double lo = 0;
  double hi = 0;
};

// The start with the free positions replaced by the values (log frequency and log Q held to
// 0..12 and -5..5 before exp), then held to the shape's ranges and the problem's own.
BandSettings eq3_band_from_logs(const FitProblem& problem, const std::vector<double>& values);
// How far a curve's point (dB) lies from the target's (dB): the difference in dB, or 25 times
// the linear difference where the target is below -20 dB. Targets below -50 dB do not count
// (callers skip them).
double point_deviation(double target_db, double curve_db);
// The deviation of the EQ3 band from the target (dB on the grid; points below -50 dB do not
// count, those below -20 dB count by 25 times their linear difference): the largest one, or
// with norm set the eighth-power mean over the whole grid.
double fit_error(int shape, const BandSettings& band, const std::vector<double>& target, bool norm,
                 double rate);
// The EQ3 band of the shape closest to the target, from the start.
BandFit fit_band(int shape, const BandSettings& start, const std::vector<double>& target, double rate,
                 bool full_range);

// One band of a joint search: its shape, the settings it starts from, and the frequency range
// it is held to within the shape's (none when hi is 0).
struct ShapedBand {
  int shape = 0;
  BandSettings settings;
  double lo = 0;
  double hi = 0;
};
// The EQ3 bands of the shapes (normal ranges, and each band's own) that, played together over
// `fixed` (a curve in dB on the grid), come closest to the target: one search over the free
// positions of all of them, from their bounded starts, which it keeps when the search does not
// beat them. The bands' settings and the largest deviation of the whole curve.
std::vector<ShapedBand> fit_bands_over(const std::vector<ShapedBand>& bands, const std::vector<double>& fixed,
                                       const std::vector<double>& target, double rate, double& error);

}  // namespace korrin::stockplug
