// The generator of the fade-curve table stored in the program (src/clips/ptx_fadecurves_data.cpp).
//
// The table holds four families of curves (REAPER's fade shapes 1, 5, 6 and 7), 81 rows each
// (curvature -1 to +1 in steps of 0.025) of 481 points (at u = (i/480)^2), as 16-bit values.
// What is known of REAPER's curves, and so what this generator starts from:
//   - closed forms: shape 1 at curvature 0 to +1 (a blend of 1 - (1-u)^2 and u^4), shape 5 at
//     curvature 0 (3u^2 - 2u^3), shape 6 at curvature 0 (an S of power 4), shape 7 at +1 (u^4);
//   - eleven stored values (at u = 0, 0.01, 0.04, ..., 0.81, 1) of nine rows: shape 1 at -1 and
//     -0.5, shapes 5 and 6 at -1 and +1, shape 7 at -0.5, 0 and +0.5; shape 7 at -1 is the
//     curve of shape 1 at -1.
// Everything else was not measured here (no REAPER renders are at hand) and is filled in:
//   - between the eleven values of a row, by monotone cubic interpolation (Fritsch-Carlson) in
//     sqrt(u), the variable the table is spaced in; shapes 5 and 6 are mirror-symmetric (the
//     row of curvature -c at u is 1 minus the row of +c at 1 - u), so the values of the row at
//     +1 mirrored are knots of the row at -1 as well, and the row at +1 is the mirror of that
//     curve, which keeps the symmetry exact before rounding;
//   - rows between two known rows, linearly in curvature: (1 - w) lower + w upper, which keeps
//     every row rising from 0 to exactly 1 and, across curvature 0, the mirror symmetry.
// Each row carries its kind in the data: 'c' a closed form, 's' eleven stored values with
// interpolation between them, 'i' interpolated across curvature. Only 'c' rows are REAPER's
// curves as such; the others are marked as not measured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korrin::fadecurves_gen {

inline constexpr int kFamilies = 4;
inline constexpr int kRows = 81;
inline constexpr int kPoints = 481;

struct Table {
  std::vector<std::uint16_t> values;  // (family x 81 + row) x 481 + point
  std::string kinds;                  // one of 'c', 's', 'i' per row, family-major
};

// The table. Throws std::runtime_error when a row breaks an invariant (not 0 at its start, not
// 65535 at its end, falling somewhere, a stored value not kept, the stated values of two mirror
// rows disagreeing).
Table build();

// The text of src/clips/ptx_fadecurves_data.cpp.
std::string generate();

}  // namespace korrin::fadecurves_gen
