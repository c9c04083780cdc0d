// Module revrpp (pan laws and level matching): the side gains of the session's pan depth, the
// REAPER pan and gain that reproduce given side levels under the project's declared law, the
// remaining error in dB, and a moving track pan turned into a receive's own pan and gain lanes.
// They read the pan settings and the time base of revutil.
#pragma once

#include <vector>

#include "write/ptx_revrpp_records.h"

namespace korrin::revrpp {

// The session's pan law at a position: linear at -6 dB, quadratic at -4.5 and -2.5 dB,
// otherwise constant power with the centre gain.
void pt_pan_law(double position, double& left, double& right);

// The REAPER pan and gain that give the side levels (A, B) under the declared law for a send at
// the session position c; false when a side the session law feeds has no level.
bool pan_from_levels(double a, double b, double c, double& pan, double& gain);
// The REAPER pan and gain of a session pan position.
void pan_gain_scale(double x, double& pan, double& gain);
// The larger side error in dB of levels (A, B) sent at REAPER pan p with gain G against the
// session law at x; a side counts only above a thousandth of the louder session side.
double pan_law_error_db(double a, double b, double p, double g, double x);

// Fills the receive's pan and gain points from the track's pan lane for a send at position x,
// subdividing each ramp until the error is at most 0.005 dB; false (nothing filled) when a
// segment needs more than 16 halvings or the list would pass 200000 points. The worst error is
// that of the points kept.
bool pan_lane_to_gains(const ptxread::AutoLane& lane, double x, ReceiveRec& receive,
                       double& worst_error);
// One subdivision step of pan_lane_to_gains: appends Q and the points before it that it needs.
bool refine_pan_segment(const PanPoint& p, const PanPoint& q, double x, int depth,
                        std::vector<PanPoint>& out, double& worst_error);

}  // namespace korrin::revrpp
