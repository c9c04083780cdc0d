// The stored fade-curve table of module fadecurves (generated into ptx_fadecurves_data.cpp by
// tools/gen_fadecurves): the base64 text of its values and the kind of each row.
#pragma once

#include <cstddef>

namespace korrin::mm2ptx::fadecurves_data {

// 324 row kinds, family-major: 'c' a closed form of REAPER's curve, 's' stated values of
// REAPER's curve with interpolation between them, 'i' interpolated across curvature.
extern const char kRowKinds[];
// The base64 text (standard alphabet) of the 155,844 values, each a little-endian u16.
extern const char kBase64[];
extern const std::size_t kBase64Size;

}  // namespace korrin::mm2ptx::fadecurves_data

namespace korrin::mm2ptx::fadecurves {

// The class of a curve, on the shape rounded half to even (s, -1 when it is not 0 to 7) and the
// signed curvature h. exact: Pro Tools holds it; shape5_s: REAPER's S of shape 5 (also exact);
// measured: read from the table; blend: two primitives. None of the four: unmeasured.
struct CurveKind {
  bool whole_shape = false;  // the shape is within 1e-9 of a whole number
  int s = -1;
  double h = 0;
  int k = 0;  // h rounded half to even, when exact
  bool exact = false;
  bool shape5_s = false;
  bool measured = false;
  bool blend = false;
};

CurveKind classify(double shape, double curvature, bool fade_in);

}  // namespace korrin::mm2ptx::fadecurves
