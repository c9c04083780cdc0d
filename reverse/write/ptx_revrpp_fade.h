// Module revrpp (fade gain): the gain (0..1) of a Pro Tools fade at a relative position inside
// it, from the fade record's slope, curve type and curve value, for fades drawn into an item's
// take volume envelope.
#pragma once

namespace korrin::revrpp {

// slope 1 equal power, 2 equal gain, 3 none; type 0 standard, 1 S-curve, 2 preset; side 1
// fade-in, 0 fade-out; t 0 at the fade's start, 1 at its end (held to 0..1). A shape that
// cannot be drawn gives the linear fade.
double fade_gain(int slope, int type, int value, int side, double t);

}  // namespace korrin::revrpp
