// Module revfx: fitting REAPER's digital EQ bands to the curve of one EQ3 band.
//
// An EQ3 band is taken to be the analogue prototype of its filter, followed up to 20 kHz, while
// ReaEQ's bands are cookbook biquads that cramp towards the Nyquist frequency. `EqFit` models
// one EQ3 band, seeds the ReaEQ bands that stand for it (and the frequency of a 6 dB/oct JS part
// for odd filter orders), and, when those miss the prototype by more than 0.05 dB on a
// 1/24-octave grid, moves them within limits around their seeds by a simplex search and adds up
// to three extra bands. A band the EQ3 does not hold itself (a steep shelf's two helper bands, an
// extra band) is written only when its gain reaches 0.1 dB, and an extra band only when it brings
// the curve at least 0.1 dB closer: one that does less does nothing, so a fit already within
// 0.1 dB runs no pass that adds a band, and a candidate band the first search leaves doing
// nothing is not searched again. Fits are cached by the band's parameters and the rate for the
// run, so a session of identical bands fits each distinct band once.
#pragma once

#include <complex>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korrin::revfx {

// One REAPER band that stands for (part of) an EQ3 band.
struct EqFitBand {
  std::int32_t type = 8;  // 0 low shelf, 1 high shelf, 3 low-pass, 4 high-pass, 6 notch, 8 band
  std::int32_t enabled = 1;
  double frequency = 1000, gain_db = 0, q = 1;
  bool free = false;  // not held near its seed
};

// One EQ3 band and the REAPER bands fitted to it.
struct EqFit {
  std::int32_t kind = 0;  // 0 peak, 1 shelf, 2 high-pass or low-pass filter, 3 notch
  double frequency = 1000, gain_db = 0, q = 1;
  bool high = false;      // a high shelf, or a high-pass filter
  std::int32_t order = 2;  // 1 to 4, filters only (6 dB/oct per order)
  std::vector<EqFitBand> bands;
  std::vector<EqFitBand> seed_bands;
  double first_order_hz = 0;  // the 6 dB/oct JS part; 0 when none
  double worst_db = 0;
  std::int32_t extra_bands = 0;
  bool fitted = false;
  bool split = false;  // never set here; part of the cache key
};

// The target of one fit.
struct EqGrid {
  struct Point {
    double frequency = 0;
    double target_db = 0;
    std::complex<double> z1, z2;
    double js_mag2 = 1;  // |response|^2 of the first-order JS part
  };
  std::vector<Point> points;
  double limit = 20000;
};

// The grid of the fit's prototype at the rate.
EqGrid eq_model_grid(const EqFit& fit, double rate);
// Fills the bands from the EQ3 band and sets the first-order frequency.
void eq_model_seed(EqFit& fit, double rate, bool split_allowed);
// Sets the worst deviation and, when needed, replaces the bands with fitted ones.
void eq_model_fit(EqFit& fit, double rate);
// The deviation after a simplex search of the fit's band parameters.
double eq_model_search(EqFit& fit, const EqGrid& grid, double rate, int mode, int iterations, double step);
// Writes a parameter vector (ln frequency, gain, ln Q per band) into the bands, held to limits.
void eq_model_set_bands(EqFit& fit, const std::vector<double>& params, double rate);
// The bands' deviation from the grid's target: mode 0 the worst, else the eighth-power mean.
double eq_model_response(const EqFit& fit, const EqGrid& grid, double rate, int mode);

// The run's fits by key; emptied before each conversion.
std::map<std::string, EqFit>& eq_fit_cache();
// The simplex searches run since the count was last set to 0 (the cost of the fits: a fit
// within 0.1 dB after its first pass runs two, the first pass's).
std::uint64_t& eq_search_count();

}  // namespace korrin::revfx
