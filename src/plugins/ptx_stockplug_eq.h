// Module stockplug_eq: REAPER's stock EQ (ReaEQ) written as Avid's EQ3.
//
// `eq3_insert` reads ReaEQ's saved state from the plug-in's section, refuses a state it cannot
// carry (the insert is then not written, with the reason and no values) and plans the insert.
// `eq3_bands` does the musical part: each band becomes the EQ3 shape that can play it, fitted
// to the band's response (reaeq_model), the fitted bands are laid out over the seven bands of
// EQ3 7-Band (as many inserts in series as they need), the global gain is spread over their
// output controls, and each insert gets one value dictionary. When the EQ uses one band, a
// second plan with a single EQ3 1-Band is offered beside it for the plug-ins element to choose.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "record/ptx_plugdict.h"
#include "runtime/ptx_rppsection.h"

namespace korrin::stockplug {

// One ReaEQ band as read: its type code, switch, frequency (Hz), gain (dB) and width
// (octaves; the shelf width for the shelves).
struct ReaEqBand {
  std::uint32_t type = 0;
  bool enabled = false;
  double frequency = 0;
  double gain = 0;
  double width = 0;
};

// The first-order part of an EQ3 pass of 6 or 18 dB per octave, which morvent writes beside the
// pass's ReaEQ as REAPER's one-pole JS filter (ReaEQ has no first-order band), held among the
// ReaEQ's bands as a band of its own type: its frequency the filter's corner in Hz as REAPER
// plays it, no gain and no width. Beside a high (low) pass it makes that pass one of 18 dB per
// octave; alone, it is a pass of 6.
inline constexpr std::uint32_t kFirstOrderHigh = 100;
inline constexpr std::uint32_t kFirstOrderLow = 101;

// Whether a plug-in section is such a part: the JS "Varnel/simplelp6db" under the name morvent
// gives it (beginning "EQ3 "), its sliders read as a high or low pass and its corner; `band`
// receives it.
bool first_order_part(const RppSection& section, ReaEqBand& band);

// Band number, EQ3 shape name, error in dB, 1 when the search's settings were taken.
using BandFitRow = std::tuple<std::int64_t, std::string, double, std::uint8_t>;

// One band that reached the fit: its number in ReaEQ's list, the EQ3 shape and settings, the
// fit's error and flag, and the band's description for notes.
struct FittedBand {
  std::int64_t number = 0;
  int shape = 0;
  double frequency = 0;
  double gain = 0;
  double q = 0;
  double error = 0;
  bool fitted = false;
  std::string description;
  bool folded = false;  // played by the bands next to it, with no EQ3 band of its own
  double source_frequency = 0;  // ReaEQ's frequency of the band
};

// The value dictionaries (one per insert), the notes in the order made and the band fits in
// ReaEQ's band order.
struct Eq3Plan {
  std::vector<PlugDict> values;
  std::vector<std::string> notes;
  std::vector<BandFitRow> fits;
};

// ReaEQ's name of a band type ("Low Shelf" .. "Parallel Band Pass"; "shape N" above 10).
std::string band_type_name(std::uint32_t type);
// "band 2 (Band, 1000 Hz, +3.00 dB, 1 oct)" for the band at 1-based position number.
std::string band_description(std::int64_t number, const ReaEqBand& band);
// Whether a plan asked for one band is made as EQ3 1-Band: exactly one enabled band that EQ3
// can play and that is not negligible, and a global gain from -20 to +6 dB.
bool one_band_mode(const std::vector<ReaEqBand>& bands, double global_db, bool request);
// The EQ3 plan of the bands with the global gain in dB at the rate; with the request set and
// one band in use, a single EQ3 1-Band dictionary. Bands that take more than one EQ3 7-Band are
// folded into one when, refitted, it plays REAPER's curve within 0.1 dB of as closely at its
// furthest (a split that comes no closer than that is not taken); bands near the top that one
// EQ3 band plays together (as morvent writes an EQ3 band's curve there) are folded within one
// EQ3 when it then plays the curve within 0.1 dB of as closely at every frequency. Failures of
// the models pass as ex::Crash.
// With stand_in set (the ReaEQ morvent wrote for an EQ3 1-Band: its band, and bands of its own
// that follow EQ3's analog curve), a request is made as the one EQ3 1-Band whose band, refitted
// to REAPER's whole curve, plays it within 0.5 dB (the distance from which a band is named as
// played otherwise), the other bands taking no EQ3 band of their own. With seven_stand_in set
// (the ReaEQ morvent wrote for an EQ3 7-Band), the bands are read as morvent writes that EQ3's
// sections, each EQ3 band refitted alone to REAPER's curve of its own section's bands; that one
// EQ3 is taken where it plays REAPER's curve within that distance, or closer than the plan's
// one EQ3.
Eq3Plan eq3_bands(const std::vector<ReaEqBand>& bands, double global_db, double rate, bool request,
                  bool stand_in = false, bool seven_stand_in = false);

// The controls of a written EQ3 state by name, an integer control as its number.
using Eq3State = std::map<std::string, double, std::less<>>;

// REAPER's curve of the ReaEQ in dB at each frequency of the fit grid: its enabled bands of the
// types that have a model, and its global gain (the other bands have their own notes).
std::vector<double> reaeq_curve(const std::vector<ReaEqBand>& bands, double global_db, double rate);
// The curve in dB on the fit grid of one written EQ3 7-Band state (one_band false: its seven
// bands by their switches and ranges, with its input and output gain) or EQ3 1-Band state (its
// band by its type, with its gain).
std::vector<double> eq3_curve(const Eq3State& state, bool one_band, double rate);
// The furthest the curve is from the target over the grid, measured as a band's fit is: points
// where the target is below -50 dB do not count, those below -20 dB count by 25 times their
// linear difference.
double curve_distance(const std::vector<double>& target, const std::vector<double>& curve);
// The furthest distance from the target of the EQ3 inserts written in series of the
// dictionaries, each state the base (the template state's controls) with the dictionary's
// values over it; 0 for no dictionary.
double written_distance(const std::vector<PlugDict>& values, const Eq3State& base, bool one_band,
                        const std::vector<double>& target, double rate);

// What an EQ's plan is made from: ReaEQ's bands and global gain as read, and the session's
// rate.
struct Eq3Source {
  std::vector<ReaEqBand> bands;
  double global_db = 0;
  double rate = 0;
  bool one_band_stand_in = false;  // the ReaEQ is named as morvent names an EQ3 1-Band's
  bool seven_band_stand_in = false;  // ... or an EQ3 7-Band's
};

// The planned EQ3 insert of the ReaEQ whose <VST section has this index in the library's
// project, with REAPER's plug-in line as its descriptor and the chain facts the library has
// read for it (`PlugLibrary::fx_entries`). A state it cannot read, a WET text that is not a
// number and arithmetic the models refuse (ex::Crash inside) mark the insert not written. The
// bands are not fitted here: an EQ with a band to fit carries its source (`eq3_source`) until
// eq3_fit is asked for it; one without has its plan already. `eq3` marks an EQ that has the
// 1-Band alternative. `parts` are the first-order parts that follow it in the chain
// (first_order_part), planned with its bands as one EQ3.
PlannedInsert eq3_insert(PlugLibrary& lib, std::int64_t section, const std::string& descriptor,
                         const std::vector<ReaEqBand>& parts = {});
// Fits the bands of an EQ planned by eq3_insert, as EQ3 7-Band inserts or, with one_band set
// and the alternative there, as the EQ3 1-Band: its dictionaries, notes, band fits and the
// furthest distance of its states, as the insert step writes them over its templates, from
// REAPER's curve. Each plan is made once per process for the same bands, global gain and rate
// (a later ask, another pass's or the side-chain planner's, takes it as made). Arithmetic the
// models refuse marks the insert not written. Nothing happens when there is nothing to fit.
void eq3_fit(PlannedInsert& insert, bool one_band);
// The plans eq3_fit has made (not taken as made) since the count was last set to 0.
std::uint64_t& eq3_fits_made();

}  // namespace korrin::stockplug
