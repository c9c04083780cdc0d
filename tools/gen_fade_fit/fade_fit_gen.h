// The generator of the reverse converter's fade fit table (reverse/convert/ptx_revconv_fadefit_data.cpp):
// for each of its 16 groups (equal power or equal gain, standard or S-curve, positive or negative
// value, fade-in or fade-out) and each of its 37 thresholds, the REAPER fade shape and curvature
// whose curve comes nearest to Pro Tools' curve of that setting, and how far it stays.
//
// Pro Tools' curve is revrpp::fade_gain of the setting (slope, type, value = +-threshold, side);
// REAPER's is mm2ptx::fade_gain, the forward converter's model of REAPER's fades (its fade-curve
// table and closed forms). Both are sampled at 129 evenly spaced points of the fade, levels held
// to -40 dB and above (below it the shape of a fade no longer tells); the distance of two curves
// is the largest difference in dB over those points. Every shape 0 to 7 is searched over
// curvatures -1 to +1, first in steps of 0.05, then in steps of 0.01 around the best of each
// shape; the nearest wins (the lower shape, then the lower curvature, on a tie). Curvatures are
// kept to two decimals and distances to one.
//
// The rows measured against Pro Tools itself (`measured_rows`) are kept as measured in place of
// their generated rows; `differences` names those whose generated row differs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/ptx_revconv_fades.h"

namespace korrin::fade_fit_gen {

// The measured rows: group, threshold, and the row as measured.
struct MeasuredRow {
  int group;
  revutil::FadeFitRow row;
};
const std::vector<MeasuredRow>& measured_rows();

// The fitted row of one group and threshold.
revutil::FadeFitRow fit_row(int group, int32_t threshold);

// The 592 rows, group-major, with the measured rows kept.
std::vector<revutil::FadeFitRow> table();

// One line per measured row whose generated row differs ("group G threshold T: measured ...,
// generated ...").
std::vector<std::string> differences();

// The text of the data file.
std::string generate();

}  // namespace korrin::fade_fit_gen
