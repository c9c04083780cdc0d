// Module panlaw: REAPER's pan laws as the converter compares them with Pro Tools' Pan Depth,
// Pro Tools' fader scale, and the texts in which notes quote levels and laws.
//
// A REAPER project states its pan law as the gain a centred mono source gets (PANLAW) and a
// flags value (PANLAWFLAGS) whose low two bits are the law's mode. A Pro Tools session has one
// Pan Depth for its mono tracks; pan_depth_text names the depth a project's law matches.
// pan_law_gains gives what REAPER plays on the two sides of a panned source under a law, for
// the laws whose rule was measured; pan_from_gains the Pro Tools knob and level that play two
// side gains. Pure functions without state.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace korrin {

// The gain a Pro Tools fader at 0.0 dB passes: a gain is divided by it before it becomes a
// fader level or a knob's level.
inline constexpr double kFaderReferenceGain = 1.0000345334171614;
// Fader levels in tenths of a dB: minus infinity, the lowest level above it, the top (+12 dB).
inline constexpr std::int32_t kLevelMinusInf = -1440;
inline constexpr std::int32_t kLevelLowest = -1200;
inline constexpr std::int32_t kLevelTop = 120;

// A project's pan law: PANLAW (the gain a centred mono source gets; 1.0 when none) and
// PANLAWFLAGS (0 when none); the mode is the flags' low two bits.
struct PanLaw {
  double gain = 1.0;
  std::uint32_t flags = 0;
};

// Pro Tools' fader as 2001 gains, strictly rising from 0.0 to 4.0: entry i is the gain at
// position i x 1001.0543456633227 / 2000 of a fader whose positions 0 to 1000 reach +12 dB,
// each rounded to 9 significant digits.
const std::array<double, 2001>& fader_gain_table();

// The Pan Depth ("3.0" or "6.0") whose centre gain the law gain x matches within 0.03 dB for
// the flags: "3.0" for a mode other than 2, "6.0" for mode 2, each only with flags up to 8;
// the empty text when none matches (and for x not above 0).
std::string pan_depth_text(double x, std::uint32_t flags);

// The left and right gains REAPER gives a source at pan p (-1 hard left to +1 hard right) under
// the law of centre gain x and those flags (mode: the low two bits). False, the outputs then
// unspecified, where the law has no measured rule for that gain and mode.
bool pan_law_gains(double x, double p, std::uint32_t flags, double& left, double& right);

// The same, false also when the flags are above 8 or x is not above 0.
bool pan_law_gains_checked(double x, double p, std::uint32_t flags, double& left, double& right);

// The gains of a stereo source at pan p and width w under the law: its left channel to the
// left and right outputs (gains[0], gains[1]) and its right channel to them (gains[2],
// gains[3]). False where no rule is had (a law above 1, flags above 8, ...).
bool stereo_pan_matrix(double x, double p, double w, std::uint32_t flags,
                       std::array<double, 4>& gains);

// The Pro Tools mono pan knob (-100 to 100) and level (a gain over the fader reference) that
// play the side gains (left, right), and the mismatch in dB: half the difference of what the
// two sides would need at that knob. A source with both sides is never written hard panned.
struct KnobLevel {
  std::int32_t knob = 0;
  double level = 0;
  double mismatch_db = 0;
};
KnobLevel pan_from_gains(double left, double right);

// The fader level in tenths of a dB of a gain: -1440 at or below 1e-7 and below -120 dB, at
// most 120 (+12 dB), rounded half to even.
std::int32_t fader_level(double gain);
// The fader position (0 to 1001.05435) of a gain, through the fader table.
double gain_to_fader_pos(double gain);

// "-inf" for -1440, else the level in dB with one decimal and its sign ("+0.0 dB", "-3.5 dB").
std::string level_text(std::int32_t level);
// The value with n decimals, exact and rounded half to even, with "+" unless it begins "-".
std::string signed_text(double value, int decimals);
// A gain in dB with two decimals and its sign ("-6.02 dB"); "-inf dB" at or below 0.
std::string db_text(double gain);
// The law as notes quote it: "-6.02 dB at the center, PANLAWFLAGS 2" ("none" for no gain).
std::string pan_law_note(const PanLaw& law);

}  // namespace korrin
