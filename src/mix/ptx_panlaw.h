// Module panlaw: REAPER's pan laws as the converter compares them with Pro Tools' Pan Depth.
//
// A REAPER project states its pan law as the gain a centred mono source gets (PANLAW) and a
// flags value (PANLAWFLAGS) whose low two bits are the law's mode. A Pro Tools session has one
// Pan Depth for its mono tracks; pan_depth_text names the depth a project's law matches.
// pan_law_gains gives what REAPER plays on the two sides of a panned source under a law, for
// the laws whose rule was measured.
#pragma once

#include <cstdint>
#include <string>

namespace korrin {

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

}  // namespace korrin
