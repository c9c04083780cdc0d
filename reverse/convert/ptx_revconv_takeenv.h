// Module revconv (take volume envelope): an audio item's take <VOLENV from its clip's Pro Tools
// clip-gain line and from the fades that REAPER's own fade shapes cannot make. Levels between
// two gain points follow the clip-gain fader curve, so that REAPER's straight segments come
// close to Pro Tools' drawn line; a fade drawn here follows Pro Tools' own fade curve and the
// item's fade is written empty. Envelope times are take time: item time times the play factor.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "base/ptx_revcounts.h"

namespace korrin::revconv {

// The clip's gain points on the take's time line (seconds, dB), clipped to the item, in the
// order they are written; empty when fewer than two remain. Counts lines moved with warp markers.
std::vector<std::pair<double, double>> take_gain_points(const RevClip& clip, double rate,
                                                       RevCounts& counts);

// The take's own volume (its VOLPAN) in dB: false when the clip has no fixed gain for it. A
// clip gain line plays through the take envelope, so the clip gain value, the line's first
// point, is not the take's volume as well: only a clip group's gain added to it stays, and a
// line lying wholly before or after the item gives the level it holds there.
bool take_volume_db(const RevClip& clip, double rate, double& db);

// The level between two gain points at fraction f along the clip-gain fader curve.
double gain_curve_between(double a_db, double b_db, double f);

// Appends the take envelope of an item: `fade_in_envelope` / `fade_out_envelope` say which of
// its fades the item writer draws here instead of writing them as the item's fades. Writes
// nothing when neither fade is drawn and the clip has fewer than two gain points on the item.
void write_take_envelope(std::string& out, const RevClip& clip, bool fade_in_envelope,
                         bool fade_out_envelope, double rate, RevCounts& counts);

}  // namespace korrin::revconv
