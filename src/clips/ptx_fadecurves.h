// Module fadecurves: REAPER's fade curves and the Pro Tools fade nearest to each.
//
// A REAPER fade is a shape (0 to 7) and a curvature (-1 to +1). Every rule here works on the
// signed curvature h (the stored curvature for a fade-in, negated for a fade-out) and on the
// position u within the fade rising toward full level (for a fade-out, the part still to play),
// so every curve rises from 0 at u = 0 to 1 at u = 1. Shapes 1, 5, 6 and 7 away from their
// closed forms are read from the fade-curve table; shapes 0 to 4 blend two primitive curves.
//
// The table holds rows that are closed forms of REAPER's curves and rows made from a few of
// their values by interpolation (tools/fadecurves_gen.h); fade_curve_measured tells which a
// curve is read from, so that notes never call an interpolated curve measured.
//
// Pro Tools holds fewer curves: nearest_pt_fade names the Pro Tools fade to write (exact where
// Pro Tools holds the curve, else the nearest, with a note), and needs_fade_line the fades that
// the clips element draws into the clip's gain line instead.
//
// Units: gains here are linear factors (0 to 1), not dB; fade lengths are samples at the
// session's rate; FadeMul takes times in seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clips/ptx_gainline.h"

namespace korrin::mm2ptx {

// The table: 4 families (shapes 1, 5, 6, 7) x 81 rows (curvature -1 + 0.025 r) x 481 points
// (u = (i/480)^2), value (f x 81 + r) x 481 + i, each a stored u16 / 65535. Built on the first
// call and kept.
const std::vector<double>& fade_curve_table();

// The gain (0 to 1) of the fade at u. Shape 5 at curvature 0 is 3u^2 - 2u^3; shapes 1 (at a
// negative curvature), 5, 6 and 7 within -1..+1 are read from the table, blending the two rows
// around h; the rest blend two primitives: (1 - |h|) base + |h| side. Throws ex::Crash
// "ValueError: cannot convert float NaN to integer" for a NaN u on the table's path.
double fade_gain(double shape, double curvature, bool fade_in, double u);

// Whether the table rows fade_gain reads for this curve are REAPER's curves as such (closed
// forms) rather than interpolated; false for a curve not read from the table.
bool fade_curve_measured(double shape, double curvature, bool fade_in);

// One fade drawn into a clip's gain line.
struct FadeSegment {
  bool fade_in = false;
  std::int64_t length = 0;  // samples
  double shape = 0;
  double curvature = 0;  // as stored
};

// The gain multiplier of one clip's drawn fades.
class FadeMul final : public cg::Mul {
 public:
  std::vector<FadeSegment> segments;  // in the order the fade code gave them
  double clip_length = 0;             // seconds
  double rate = 48000;                // Hz

  // The product of the gains of the segments covering x seconds from the clip's start (1.0 when
  // none does); a segment covers x while its position is below 1. Allocates nothing.
  double gain_at(double x) const override;
};

// Fills slope ("ep" or "eg") and the TYPE.VALUE text ("0.0", "0.4096", "0.-4096", "1.904", ...)
// of the Pro Tools fade to write for the REAPER fade; appends at most one note, beginning with
// the label. Always true.
bool nearest_pt_fade(double shape, double curvature, const std::string& label, bool fade_in,
                     std::string& slope, std::string& value, std::vector<std::string>& notes);

// Whether the fade is drawn into the clip's gain line when fade lines are on: shape 5 at
// curvature 0, a curve read from the table, or a blend; never for a curve Pro Tools holds, an
// unmeasured one or a shape that is not a whole number.
bool needs_fade_line(double shape, double curvature, bool fade_in);

// FALTRIX_FADELINE: fade lines are drawn unless it is exactly "0" (read at each call).
bool fade_lines_on();

}  // namespace korrin::mm2ptx
