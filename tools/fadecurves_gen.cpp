// The generator of the fade-curve table: the known rows, the monotone interpolation of the
// rest, the checks every row passes, and the text of the generated source.
#include "fadecurves_gen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <utility>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"

namespace korrin::fadecurves_gen {

namespace {

constexpr double kFull = 65535.0;

// A curve as a function of t = sqrt(u), in stored units (0 to 65535).
using Curve = std::function<double(double)>;

// The eleven stored values of a stated row, at t = 0, 0.1, ..., 1 (u = t^2).
using Stated = std::array<double, 11>;

constexpr Stated kShape1Minus1 = {0,     18215, 34592, 47699, 56835, 62168,
                                  64606, 65385, 65526, 65535, 65535};
constexpr Stated kShape1Minus05 = {0,     9760,  19865, 29482, 38064, 45420,
                                   51649, 56937, 61284, 64352, 65535};
constexpr Stated kShape5Minus1 = {0,     165,   2163,  8221,  18462, 31004,
                                  43385, 53635, 60709, 64483, 65535};
constexpr Stated kShape5Plus1 = {0, 2, 37, 203, 713, 1988, 4826, 10694, 22150, 42707, 65535};
constexpr Stated kShape6Minus1 = {0,     2,     231,   3108,  15767, 44036,
                                  59480, 64301, 65389, 65530, 65535};
constexpr Stated kShape6Plus1 = {0, 0, 0, 0, 2, 20, 146, 950, 6055, 40941, 65535};
constexpr Stated kShape7Minus05 = {0,     12964, 25107, 35764, 44546, 51384,
                                   56488, 60228, 62958, 64809, 65535};
constexpr Stated kShape7Zero = {0,     1030,  4122,  9263,  16372, 25211,
                                35291, 45783, 55455, 62680, 65535};
constexpr Stated kShape7Plus05 = {0,     515,   2061,  4634,  8207, 12733,
                                  18196, 24780, 33225, 45445, 65535};

// Monotone cubic Hermite interpolation through rising knots (Fritsch-Carlson tangents: the
// weighted harmonic mean of the neighbouring slopes, 0 where they differ in sign or one is 0),
// so a curve through non-falling knots never falls between them.
class Monotone {
 public:
  explicit Monotone(std::vector<std::pair<double, double>> knots) : k_(std::move(knots)) {
    const std::size_t n = k_.size();
    std::vector<double> h(n - 1), d(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
      h[i] = k_[i + 1].first - k_[i].first;
      d[i] = (k_[i + 1].second - k_[i].second) / h[i];
    }
    m_.assign(n, 0.0);
    m_[0] = d[0];
    m_[n - 1] = d[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i) {
      if (d[i - 1] <= 0 || d[i] <= 0) continue;
      const double w1 = 2 * h[i] + h[i - 1];
      const double w2 = h[i] + 2 * h[i - 1];
      m_[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i]);
    }
  }
  double operator()(double t) const {
    if (t <= k_.front().first) return k_.front().second;
    if (t >= k_.back().first) return k_.back().second;
    std::size_t i = 0;
    while (t > k_[i + 1].first) ++i;
    const double h = k_[i + 1].first - k_[i].first;
    const double s = (t - k_[i].first) / h;
    const double s2 = s * s;
    const double s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * k_[i].second + (s3 - 2 * s2 + s) * h * m_[i] +
           (-2 * s3 + 3 * s2) * k_[i + 1].second + (s3 - s2) * h * m_[i + 1];
  }

 private:
  std::vector<std::pair<double, double>> k_;
  std::vector<double> m_;
};

std::vector<std::pair<double, double>> own_knots(const Stated& v) {
  std::vector<std::pair<double, double>> k;
  for (int j = 0; j <= 10; ++j) k.emplace_back(j / 10.0, v[j]);
  return k;
}

Curve stated_curve(const Stated& v) { return Monotone(own_knots(v)); }

// The curve at curvature -1 of a mirror-symmetric shape: its own stated values and those of
// the row at +1 mirrored (the row at +1 holds at u the value 1 - minus(1 - u)).
Curve mirror_pair_curve(const Stated& minus, const Stated& plus) {
  std::vector<std::pair<double, double>> k = own_knots(minus);
  for (int j = 0; j <= 10; ++j) {
    const double t = std::sqrt(100.0 - j * j) / 10.0;  // sqrt(1 - (j/10)^2)
    const double v = kFull - plus[j];
    bool merged = false;
    for (auto& [x, y] : k) {
      if (std::fabs(x - t) < 1e-12) {
        if (y != v) {
          throw std::runtime_error("the stated values of two mirror rows disagree at t = " +
                                   std::to_string(t));
        }
        merged = true;
      }
    }
    if (!merged) k.emplace_back(t, v);
  }
  std::sort(k.begin(), k.end());
  return Monotone(std::move(k));
}

Curve mirror(Curve c) {
  return [c = std::move(c)](double t) { return kFull - c(std::sqrt(1.0 - t * t)); };
}

Curve blend(Curve lo, Curve hi, double w) {
  return [lo = std::move(lo), hi = std::move(hi), w](double t) {
    return (1 - w) * lo(t) + w * hi(t);
  };
}

Curve closed(double (*g)(double)) {
  return [g](double t) { return g(t * t) * kFull; };
}

double inv2(double u) { return 1 - (1 - u) * (1 - u); }
double pow4(double u) { return u * u * u * u; }
double smooth(double u) { return 3 * u * u - 2 * u * u * u; }
double s4(double u) {
  if (u < 0.5) return 0.5 * pow4(2 * u);
  return 1 - 0.5 * pow4(2 * (1 - u));
}

struct Row {
  Curve curve;
  char kind = 0;
};

// Fills rows strictly between two known rows by linear interpolation across curvature.
void fill_between(std::vector<Row>& rows, int a, int b) {
  for (int r = a + 1; r < b; ++r) {
    rows[r] = {blend(rows[a].curve, rows[b].curve, double(r - a) / double(b - a)), 'i'};
  }
}

std::vector<Row> family_shape1() {
  std::vector<Row> rows(kRows);
  rows[0] = {stated_curve(kShape1Minus1), 's'};
  rows[20] = {stated_curve(kShape1Minus05), 's'};
  for (int r = 40; r < kRows; ++r) {
    const double h = (r - 40) / 40.0;
    rows[r] = {[h](double t) {
                 const double u = t * t;
                 return ((1 - h) * inv2(u) + h * pow4(u)) * kFull;
               },
               'c'};
  }
  fill_between(rows, 0, 20);
  fill_between(rows, 20, 40);
  return rows;
}

std::vector<Row> family_mirrored(const Stated& minus, const Stated& plus, double (*zero)(double)) {
  std::vector<Row> rows(kRows);
  rows[0] = {mirror_pair_curve(minus, plus), 's'};
  rows[80] = {mirror(rows[0].curve), 's'};
  rows[40] = {closed(zero), 'c'};
  fill_between(rows, 0, 40);
  fill_between(rows, 40, 80);
  return rows;
}

std::vector<Row> family_shape7(const Row& shape1_minus1) {
  std::vector<Row> rows(kRows);
  rows[0] = shape1_minus1;
  rows[20] = {stated_curve(kShape7Minus05), 's'};
  rows[40] = {stated_curve(kShape7Zero), 's'};
  rows[60] = {stated_curve(kShape7Plus05), 's'};
  rows[80] = {closed(pow4), 'c'};
  fill_between(rows, 0, 20);
  fill_between(rows, 20, 40);
  fill_between(rows, 40, 60);
  fill_between(rows, 60, 80);
  return rows;
}

std::uint16_t stored(double v) {
  const double r = std::nearbyint(v);  // ties to even in the default rounding mode
  if (!(r >= 0)) return 0;
  if (r > kFull) return 65535;
  return static_cast<std::uint16_t>(r);
}

// A row's value at u as the program reads it: linear between points spaced in sqrt(u).
double read_row(const std::uint16_t* row, double u) {
  const double x = 480 * std::sqrt(u);
  int i = static_cast<int>(x);
  if (i > 479) i = 479;
  const double f = x - i;
  return (1 - f) * row[i] + f * row[i + 1];
}

void check(const Table& t) {
  const Stated* stated[kFamilies][kRows] = {};
  stated[0][0] = &kShape1Minus1;
  stated[0][20] = &kShape1Minus05;
  stated[1][0] = &kShape5Minus1;
  stated[1][80] = &kShape5Plus1;
  stated[2][0] = &kShape6Minus1;
  stated[2][80] = &kShape6Plus1;
  stated[3][0] = &kShape1Minus1;
  stated[3][20] = &kShape7Minus05;
  stated[3][40] = &kShape7Zero;
  stated[3][60] = &kShape7Plus05;
  for (int f = 0; f < kFamilies; ++f) {
    for (int r = 0; r < kRows; ++r) {
      const std::uint16_t* row = &t.values[(f * kRows + r) * kPoints];
      const std::string where = "family " + std::to_string(f) + " row " + std::to_string(r);
      if (row[0] != 0) throw std::runtime_error(where + " does not start at 0");
      if (row[kPoints - 1] != 65535) throw std::runtime_error(where + " does not end at 65535");
      for (int i = 1; i < kPoints; ++i) {
        if (row[i] < row[i - 1]) throw std::runtime_error(where + " falls");
      }
      if (stated[f][r]) {
        for (int j = 0; j <= 10; ++j) {
          if (row[48 * j] != (*stated[f][r])[j]) {
            throw std::runtime_error(where + " does not keep its stated value " +
                                     std::to_string(j));
          }
        }
      }
    }
  }
  // Shapes 5 and 6: the row of -c at u is 1 minus the row of +c at 1 - u, within the
  // resolution of the table: the other row read linearly between its points may stray from its
  // curve by up to the step between those two points (and one for the rounding).
  for (int f = 1; f <= 2; ++f) {
    for (int r = 0; r < kRows; ++r) {
      const std::uint16_t* row = &t.values[(f * kRows + r) * kPoints];
      const std::uint16_t* other = &t.values[(f * kRows + (80 - r)) * kPoints];
      for (int i = 0; i < kPoints; ++i) {
        const double u = (i / 480.0) * (i / 480.0);
        const double x = 480 * std::sqrt(1 - u);
        const int j = std::min(static_cast<int>(x), 479);
        const double step = other[j + 1] - other[j];
        const double d = std::fabs(row[i] - (kFull - read_row(other, 1 - u)));
        if (d > 1 + step) {
          throw std::runtime_error("family " + std::to_string(f) + " row " + std::to_string(r) +
                                   " is not the mirror of row " + std::to_string(80 - r));
        }
      }
    }
  }
}

}  // namespace

Table build() {
  std::vector<std::vector<Row>> families;
  families.push_back(family_shape1());
  families.push_back(family_mirrored(kShape5Minus1, kShape5Plus1, smooth));
  families.push_back(family_mirrored(kShape6Minus1, kShape6Plus1, s4));
  families.push_back(family_shape7(families[0][0]));
  Table t;
  t.values.reserve(kFamilies * kRows * kPoints);
  for (const auto& rows : families) {
    for (const Row& row : rows) {
      t.kinds += row.kind;
      for (int i = 0; i < kPoints; ++i) t.values.push_back(stored(row.curve(i / 480.0)));
    }
  }
  check(t);
  return t;
}

std::string generate() {
  const Table t = build();
  Bytes bytes;
  bytes.reserve(t.values.size() * 2);
  for (const std::uint16_t v : t.values) {
    bytes += static_cast<char>(v & 0xff);
    bytes += static_cast<char>(v >> 8);
  }
  const std::string b64 = mmtext::base64_encode(bytes);
  std::string out =
      "// Generated by tools/gen_fadecurves; do not edit. Regenerate with:\n"
      "//   build/gen_fadecurves src/clips/ptx_fadecurves_data.cpp\n"
      "//\n"
      "// The fade-curve table: 4 families (REAPER's fade shapes 1, 5, 6, 7) of 81 rows\n"
      "// (curvature -1 to +1 by 0.025) of 481 points (u = (i/480)^2), each value a little-endian\n"
      "// u16 read as value / 65535, as base64. Row kinds, family-major: 'c' a closed form of\n"
      "// REAPER's curve; 's' eleven stated values of REAPER's curve with monotone interpolation\n"
      "// between them; 'i' interpolated across curvature between the rows around it. Rows 's' and\n"
      "// 'i' were not measured from REAPER's renders (tools/fadecurves_gen.h tells how they are\n"
      "// made).\n"
      "#include \"clips/ptx_fadecurves_internal.h\"\n"
      "\n"
      "namespace korrin::mm2ptx::fadecurves_data {\n"
      "\n"
      "extern const char kRowKinds[] =\n";
  for (int f = 0; f < kFamilies; ++f) {
    out += "    \"" + t.kinds.substr(f * kRows, kRows) + "\"" + (f + 1 < kFamilies ? "\n" : ";\n");
  }
  out += "\nextern const char kBase64[] =\n";
  constexpr std::size_t kLine = 96;
  for (std::size_t i = 0; i < b64.size(); i += kLine) {
    out += "    \"" + b64.substr(i, kLine) + "\"";
    out += i + kLine < b64.size() ? "\n" : ";\n";
  }
  out += "\nextern const std::size_t kBase64Size = sizeof(kBase64) - 1;\n";
  out += "\n}  // namespace korrin::mm2ptx::fadecurves_data\n";
  return out;
}

}  // namespace korrin::fadecurves_gen
