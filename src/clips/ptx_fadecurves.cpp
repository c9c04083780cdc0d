// Module fadecurves: the fade-curve table, the curve classes, fade_gain and FadeMul.
#include "clips/ptx_fadecurves.h"

#include <cmath>

#include "runtime/ptx_compat.h"
#include "clips/ptx_fadecurves_internal.h"

namespace korrin::mm2ptx {

namespace {

constexpr const char* kNanToInteger = "ValueError: cannot convert float NaN to integer";
constexpr const char* kTableDamaged = "ValueError: the stored fade-curve table is not 155844 values";

constexpr int kRows = 81;
constexpr int kPoints = 481;
constexpr std::size_t kValues = 4 * kRows * kPoints;

// Row r of the curvature grid: the double nearest -1 + 0.025 r.
double grid(int r) { return (r - 40) / 40.0; }

double u2(double u) { return u * u; }
double u4(double u) { return u * u * u * u; }
double inv2(double u) { return 1 - (1 - u) * (1 - u); }
double inv4(double u) {
  const double v = 1 - u;
  return 1 - v * v * v * v;
}

// The primitives of shapes 0 to 4: base, the curve at +1, the curve at -1 (an empty primitive
// is inv4).
struct Primitives {
  double (*base)(double);
  double (*plus)(double);
  double (*minus)(double);
};
double lin(double u) { return u; }
constexpr Primitives kPrimitives[5] = {
    {lin, u4, inv4}, {inv2, u4, inv4}, {lin, u2, inv2}, {lin, u4, inv4}, {lin, u4, inv4},
};

int family_of(int s) {
  switch (s) {
    case 1: return 0;
    case 5: return 1;
    case 6: return 2;
    case 7: return 3;
    default: return -1;
  }
}

// The value of one table row at u: linear between the points spaced in sqrt(u).
double row_value(const double* row, double u) {
  if (std::isnan(u)) compat::crash(kNanToInteger);
  if (u < 0) u = 0;
  if (u > 1) u = 1;
  const double x = 480 * std::sqrt(u);
  int i = static_cast<int>(x);
  if (i > 479) i = 479;
  const double f = x - i;
  return (1 - f) * row[i] + f * row[i + 1];
}

// The grid rows around h: lo the largest grid value not above h, hi the smallest not below it
// (h within -1..+1).
void rows_around(double h, int& lo, int& hi) {
  lo = 0;
  for (int r = 0; r < kRows; ++r) {
    if (grid(r) <= h + 1e-12) lo = r;
  }
  hi = kRows - 1;
  for (int r = kRows - 1; r >= 0; --r) {
    if (grid(r) >= h - 1e-12) hi = r;
  }
}

// Whether fade_gain reads the curve from the table: shape 1 below curvature 0, shapes 5 to 7
// within -1..+1 (their S of shape 5 at curvature 0 aside). Fills the family and the signed
// curvature.
bool on_table(double shape, double curvature, bool fade_in, int& family, double& h) {
  h = fade_in ? curvature : -curvature;
  const double s = compat::round_half_even(shape);
  if (!(s >= 0 && s <= 7)) return false;
  const int si = static_cast<int>(s);
  if (si == 5 && std::fabs(h) < 1e-9) return false;
  family = family_of(si);
  if (family < 0 || !(h >= -1 && h <= 1)) return false;
  return si != 1 || h < -1e-9;
}

}  // namespace

namespace fadecurves {

CurveKind classify(double shape, double curvature, bool fade_in) {
  CurveKind c;
  c.h = fade_in ? curvature : -curvature;
  const double sr = compat::round_half_even(shape);
  c.whole_shape = std::fabs(shape - sr) < 1e-9;
  if (!(sr >= 0 && sr <= 7)) return c;
  c.s = static_cast<int>(sr);
  const double h = c.h;
  const double kr = compat::round_half_even(h);
  if (std::fabs(h - kr) < 1e-9) {
    const int s = c.s;
    if (kr == 0) {
      c.exact = true;
    } else if (kr == 1) {
      c.exact = s <= 4 || s == 7;
    } else if (kr == -1) {
      c.exact = s == 0 || s == 2 || s == 3 || s == 4;
    }
    if (c.exact) c.k = static_cast<int>(kr);
  }
  c.shape5_s = c.s == 5 && std::fabs(h) < 1e-9;
  const bool in_range = h >= -1 && h <= 1 && std::fabs(h) > 1e-9;
  c.measured = in_range && !c.exact && (c.s >= 5 || (c.s == 1 && h < -1e-9));
  // Of shapes 0 to 4 only shape 1 lacks a primitive, on the side h <= 0.
  c.blend = c.s <= 4 && h > -1 && h < 1 && std::fabs(h) >= 1e-9 && !c.exact && !c.measured &&
            !(c.s == 1 && h <= 0);
  return c;
}

}  // namespace fadecurves

const std::vector<double>& fade_curve_table() {
  static const std::vector<double> table = [] {
    const Bytes bytes = compat::base64_decode(
        std::string_view(fadecurves_data::kBase64, fadecurves_data::kBase64Size));
    if (bytes.size() != 2 * kValues) compat::crash(kTableDamaged);
    std::vector<double> t(kValues);
    for (std::size_t i = 0; i < kValues; ++i) {
      const unsigned v = static_cast<unsigned char>(bytes[2 * i]) |
                         static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
      t[i] = v / 65535.0;
    }
    return t;
  }();
  return table;
}

double fade_gain(double shape, double curvature, bool fade_in, double u) {
  const double h = fade_in ? curvature : -curvature;
  const double s = compat::round_half_even(shape);
  if (std::fabs(h) < 1e-9 && s == 5) return 3 * u * u - 2 * u * u * u;
  int family = -1;
  double hh = 0;
  if (on_table(shape, curvature, fade_in, family, hh)) {
    const double* base = fade_curve_table().data() + family * kRows * kPoints;
    int lo = 0;
    int hi = 0;
    rows_around(h, lo, hi);
    const double vlo = row_value(base + lo * kPoints, u);
    if (grid(lo) == grid(hi)) return vlo;
    const double w = (h - grid(lo)) / (grid(hi) - grid(lo));
    return (1 - w) * vlo + w * row_value(base + hi * kPoints, u);
  }
  // Outside the curves the converter asks for (a shape beyond 0 to 7, a curvature beyond -1 to
  // +1 on shapes 5 to 7), a straight line: what such a fade is written as in Pro Tools.
  if (!(s >= 0 && s <= 4)) {
    if (s >= 5 && s <= 7) {
      return fade_gain(shape, h > 0 ? (fade_in ? 1.0 : -1.0) : (fade_in ? -1.0 : 1.0), fade_in, u);
    }
    return u < 0 ? 0 : (u > 1 ? 1 : u);
  }
  const Primitives& p = kPrimitives[static_cast<int>(s)];
  const double w = std::fabs(h) > 1 ? 1.0 : std::fabs(h);
  const double side = h > 0 ? p.plus(u) : p.minus(u);
  return (1 - w) * p.base(u) + w * side;
}

bool fade_curve_measured(double shape, double curvature, bool fade_in) {
  int family = -1;
  double h = 0;
  if (!on_table(shape, curvature, fade_in, family, h)) return false;
  int lo = 0;
  int hi = 0;
  rows_around(h, lo, hi);
  const char* kinds = fadecurves_data::kRowKinds + family * kRows;
  return kinds[lo] == 'c' && kinds[hi] == 'c';
}

double FadeMul::gain_at(double x) const {
  double g = 1.0;
  for (const FadeSegment& seg : segments) {
    if (seg.length <= 0) continue;
    const double d = static_cast<double>(seg.length) / rate;
    if (!(d > 0)) continue;
    const double u = seg.fade_in ? x / d : (clip_length - x) / d;
    if (u < 1) g *= fade_gain(seg.shape, seg.curvature, seg.fade_in, u < 0 ? 0.0 : u);
  }
  return g;
}

}  // namespace korrin::mm2ptx
