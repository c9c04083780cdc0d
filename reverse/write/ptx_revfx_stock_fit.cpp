// EQ3 bands followed by ReaEQ bands: seeding, the fitting grid, the simplex search and the cache.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "write/ptx_revfx_stock_fit.h"

namespace korrin::revfx {
namespace {

using cd = std::complex<double>;
constexpr double kPi = std::numbers::pi;

double held(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// The top corner of the JS 6 dB/oct filter in whole hertz: the corner its slider gives at 100.
constexpr double kTopCornerHz = 19989;

// A band the EQ3 does not hold itself (a shelf's two helper bands, a band the fit adds) whose gain
// stays within this many dB of 0 changes the curve by no more than that, EQ3's own gain step:
// it is not written, since it would cost a band of its own wherever the EQ is read again.
constexpr double kHelperDb = 0.1;

bool does_nothing(const EqFitBand& b) {
  return (b.type == 8 || b.type == 0 || b.type == 1) && std::fabs(b.gain_db) < kHelperDb;
}

double db_of_mag2(double mag2) { return 10.0 * std::log10(std::max(mag2, 1e-24)); }

// The steepest shelf Q the cookbook shelf takes without overshoot at this gain; 0 when none.
double shelf_qmax(double gain_db) {
  const double a = std::pow(10.0, gain_db / 40);
  const double m = 2 - (a + 1 / a) / 6;
  return m > 0 ? 0.9999 / std::sqrt(m) : 0.0;
}

// The unnormalised cookbook coefficients of one band.
struct Coeffs {
  double b0, b1, b2, a0, a1, a2;
};

Coeffs coeffs(const EqFitBand& b, double rate) {
  const double w0 = 2 * kPi * b.frequency / rate;
  const double cs = std::cos(w0);
  const double alpha = std::sin(w0) / (2 * b.q);
  const double a = std::pow(10.0, b.gain_db / 40);
  const double sa = 2 * std::sqrt(a) * alpha;
  switch (b.type) {
    case 8:
      return {1 + alpha * a, -2 * cs, 1 - alpha * a, 1 + alpha / a, -2 * cs, 1 - alpha / a};
    case 0:
      return {a * ((a + 1) - (a - 1) * cs + sa), 2 * a * ((a - 1) - (a + 1) * cs), a * ((a + 1) - (a - 1) * cs - sa),
              (a + 1) + (a - 1) * cs + sa,       -2 * ((a - 1) + (a + 1) * cs),    (a + 1) + (a - 1) * cs - sa};
    case 1:
      return {a * ((a + 1) + (a - 1) * cs + sa), -2 * a * ((a - 1) + (a + 1) * cs), a * ((a + 1) + (a - 1) * cs - sa),
              (a + 1) - (a - 1) * cs + sa,       2 * ((a - 1) - (a + 1) * cs),      (a + 1) - (a - 1) * cs - sa};
    case 3:
      return {(1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + alpha, -2 * cs, 1 - alpha};
    case 4:
      return {(1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + alpha, -2 * cs, 1 - alpha};
    default:
      return {1, -2 * cs, 1, 1 + alpha, -2 * cs, 1 - alpha};
  }
}

// The prototype's level in dB at f.
double target_db(const EqFit& fit, double f) {
  const double a = std::pow(10.0, fit.gain_db / 40);
  cd h = 1;
  if (fit.kind == 0) {
    const cd s(0, f / fit.frequency);
    h = (s * s + s * a / fit.q + 1.0) / (s * s + s / (a * fit.q) + 1.0);
  } else if (fit.kind == 1) {
    const cd s(0, f / fit.frequency);
    const double r = std::sqrt(a) / fit.q;
    h = fit.high ? a * (a * s * s + s * r + 1.0) / (s * s + s * r + a)
                 : a * (s * s + s * r + a) / (a * s * s + s * r + 1.0);
  } else if (fit.kind == 2) {
    const cd s(0, fit.high ? fit.frequency / f : f / fit.frequency);
    if (fit.order % 2 == 1) h = 1.0 / (1.0 + s);
    const auto section = [&](double q) { h *= 1.0 / (s * s + s / q + 1.0); };
    if (fit.order == 2) section(0.70710678);
    if (fit.order == 3) section(1);
    if (fit.order == 4) {
      section(0.5411961);
      section(1.30656296);
    }
  } else {
    const double w = f / fit.frequency;
    const cd s(0, w);
    const cd n = (1 - w * w) / (1 - w * w + s / fit.q);
    h = n * n;
  }
  return 20 * std::log10(std::max(std::abs(h), 1e-12));
}

std::string cache_key(const EqFit& fit, double rate) {
  char key[200];
  std::snprintf(key, sizeof key, "%d %.9g %.9g %.9g %d %d %.9g %.9g %u %d%d", fit.kind, fit.frequency, fit.gain_db,
                fit.q, fit.high ? 1 : 0, fit.order, fit.first_order_hz, rate,
                static_cast<unsigned>(fit.bands.size()), 0, fit.split ? 1 : 0);
  return key;
}

std::vector<double> params_of(const EqFit& fit) {
  std::vector<double> p;
  p.reserve(3 * fit.bands.size());
  for (const EqFitBand& b : fit.bands) {
    p.push_back(std::log(b.frequency));
    p.push_back(b.gain_db);
    p.push_back(std::log(b.q));
  }
  return p;
}

}  // namespace

std::map<std::string, EqFit>& eq_fit_cache() {
  static std::map<std::string, EqFit> cache;
  return cache;
}

std::uint64_t& eq_search_count() {
  static std::uint64_t count = 0;
  return count;
}

EqGrid eq_model_grid(const EqFit& fit, double rate) {
  EqGrid grid;
  grid.limit = std::min(0.46 * rate, 20000.0);
  std::vector<double> freqs;
  for (int k = 0;; ++k) {
    const double f = 20 * std::pow(2.0, k / 24.0);
    if (f > grid.limit) break;
    freqs.push_back(f);
  }
  for (int i = 1; i <= 8; ++i) {
    const double f = grid.limit + i * (0.48 * rate - grid.limit) / 8;
    if (f > grid.limit + 1) freqs.push_back(f);
  }
  const double big_m = 2 * kPi * fit.first_order_hz;
  const double g = 2 * big_m / (big_m + 3 * rate);
  const double r = (3 * rate - big_m) / (3 * rate + big_m);
  for (double f : freqs) {
    EqGrid::Point p;
    const double w = 2 * kPi * f / rate;
    p.frequency = f;
    p.target_db = target_db(fit, f);
    p.z1 = std::polar(1.0, -w);
    p.z2 = std::polar(1.0, -2 * w);
    if (fit.first_order_hz > 0) {
      cd h1 = g / (1.0 - r * p.z1);
      if (fit.high) h1 = 1.0 - h1;
      p.js_mag2 = std::norm(h1);
    }
    grid.points.push_back(p);
  }
  return grid;
}

void eq_model_seed(EqFit& fit, double rate, bool split_allowed) {
  fit.bands.clear();
  fit.first_order_hz = 0;
  const auto band = [&](std::int32_t type, double f, double gain, double q) {
    EqFitBand b;
    b.type = type;
    b.frequency = f;
    b.gain_db = gain;
    b.q = q;
    fit.bands.push_back(b);
  };
  const double f = fit.frequency;
  if (fit.kind == 0) {
    band(8, f, fit.gain_db, fit.q);
  } else if (fit.kind == 1) {
    const double a = std::pow(10.0, fit.gain_db / 40);
    const double qmax = shelf_qmax(fit.gain_db);
    const std::int32_t type = fit.high ? 1 : 0;
    if (fit.q <= qmax) {
      band(type, f, fit.gain_db, fit.q);
    } else {
      band(type, f, fit.gain_db, qmax);
      const double down = 20 * std::log10(qmax / fit.q);
      if (split_allowed && !(std::fabs(down) < kHelperDb)) {
        const double q = std::sqrt(qmax * fit.q);
        const double sa = std::sqrt(a);
        band(8, fit.high ? f / sa : f * sa, down, q);
        band(8, fit.high ? f * sa : f / sa, -down, q);
      }
    }
  } else if (fit.kind == 2) {
    const std::int32_t type = fit.high ? 4 : 3;
    if (fit.order % 2 == 1) {
      double first = std::floor(std::tan(kPi * std::min(0.49 * rate, f) / rate) * 3 * rate / (2 * kPi) + 0.5);
      if (first < 20) first = 20;
      if (first > kTopCornerHz) {
        // Past the JS filter's top corner, the filter is set there and a shelf of its own, on
        // the pass's side, takes the difference (a first-order step of a few dB), so the pass
        // keeps the form it has at every other frequency.
        fit.first_order_hz = kTopCornerHz;
        band(fit.high ? 0 : 1, f, -3, 0.7);
        fit.bands.back().free = true;
      } else {
        fit.first_order_hz = first;
      }
    }
    if (fit.order == 2) band(type, f, 0, 0.70710678);
    if (fit.order == 3) band(type, f, 0, 1);
    if (fit.order == 4) {
      band(type, f, 0, 0.5411961);
      band(type, f, 0, 1.30656296);
    }
  } else {
    band(6, f, 0, fit.q);
    band(6, f, 0, fit.q);
  }
}

void eq_model_set_bands(EqFit& fit, const std::vector<double>& params, double rate) {
  for (std::size_t i = 0; i < fit.bands.size() && 3 * i + 2 < params.size(); ++i) {
    EqFitBand& b = fit.bands[i];
    const EqFitBand* seed = i < fit.seed_bands.size() && !fit.seed_bands[i].free ? &fit.seed_bands[i] : nullptr;
    const bool pass = b.type == 3 || b.type == 4;
    const bool wide = seed != nullptr && pass && seed->frequency > 0.2 * rate;
    double f = held(std::exp(params[3 * i]), 10, 0.48 * rate);
    if (seed != nullptr) f = held(f, 0.8 * seed->frequency, (wide ? 1.8 : 1.25) * seed->frequency);
    b.frequency = f;
    if (b.type == 8 || b.type == 0 || b.type == 1) {
      const double g = params[3 * i + 1];
      b.gain_db = seed != nullptr ? held(g, seed->gain_db - 3, seed->gain_db + 3) : held(g, -12, 12);
    }
    double q = held(std::exp(params[3 * i + 2]), 0.02, 30);
    if (pass) q = std::min(q, 2.0);
    if (seed != nullptr) q = wide ? held(q, 0.3 * seed->q, 3 * seed->q) : held(q, 0.5 * seed->q, 2 * seed->q);
    if (b.type == 0 || b.type == 1) {
      const double qmax = shelf_qmax(b.gain_db);
      if (qmax > 0) q = std::min(q, qmax);
    }
    b.q = q;
  }
}

double eq_model_response(const EqFit& fit, const EqGrid& grid, double rate, int mode) {
  std::vector<Coeffs> cs;
  cs.reserve(fit.bands.size());
  for (const EqFitBand& b : fit.bands) cs.push_back(coeffs(b, rate));
  double worst = 0, sum = 0;
  std::size_t used = 0;
  for (const EqGrid::Point& p : grid.points) {
    if (!(p.target_db >= -50)) continue;
    double mag2 = p.js_mag2;
    for (const Coeffs& c : cs) {
      const cd n = c.b0 + c.b1 * p.z1 + c.b2 * p.z2;
      const cd d = c.a0 + c.a1 * p.z1 + c.a2 * p.z2;
      mag2 *= std::norm(n) / std::norm(d);
    }
    const double r = db_of_mag2(mag2);
    const double t = p.target_db;
    double d = 0;
    if (p.frequency > grid.limit) {
      d = std::max(r - t - 3, 0.0);
    } else if (t >= -20) {
      d = std::fabs(r - t);
    } else {
      d = 25 * std::fabs(std::pow(10.0, t / 20) - std::pow(10.0, r / 20));
    }
    if (!std::isfinite(d)) d = 1e9;  // a band that makes no sense scores as far off
    ++used;
    worst = std::max(worst, d);
    sum += std::pow(d, 8);
  }
  if (mode == 0) return worst;
  return used == 0 ? 0.0 : std::pow(sum / static_cast<double>(used), 1.0 / 8);
}

double eq_model_search(EqFit& fit, const EqGrid& grid, double rate, int mode, int iterations, double step) {
  ++eq_search_count();
  const std::vector<double> start = params_of(fit);
  const std::size_t n = start.size();
  struct Vertex {
    std::vector<double> p;
    double score = 0;
  };
  const auto score = [&](const std::vector<double>& p) {
    eq_model_set_bands(fit, p, rate);
    return eq_model_response(fit, grid, rate, mode);
  };
  std::vector<Vertex> v;
  v.reserve(n + 1);
  v.push_back({start, score(start)});
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> p = start;
    p[i] += i % 3 == 1 ? step : step / 10;
    const double s = score(p);
    v.push_back({std::move(p), s});
  }
  std::vector<double> c(n), r(n), e(n), k(n);
  for (int it = 0; it < iterations && n > 0; ++it) {
    // Insertion sort: equal scores keep their order.
    for (std::size_t i = 1; i < v.size(); ++i) {
      for (std::size_t j = i; j > 0 && v[j].score < v[j - 1].score; --j) std::swap(v[j], v[j - 1]);
    }
    Vertex& worst = v.back();
    std::fill(c.begin(), c.end(), 0.0);
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
      for (std::size_t j = 0; j < n; ++j) c[j] += v[i].p[j];
    }
    for (std::size_t j = 0; j < n; ++j) {
      c[j] /= static_cast<double>(n);
      r[j] = 2 * c[j] - worst.p[j];
    }
    const double sr = score(r);
    if (sr < v.front().score) {
      for (std::size_t j = 0; j < n; ++j) e[j] = c[j] + 2 * (c[j] - worst.p[j]);
      const double se = score(e);
      if (sr <= se) {
        worst = {r, sr};
      } else {
        worst = {e, se};
      }
    } else if (sr < v[v.size() - 2].score) {
      worst = {r, sr};
    } else {
      for (std::size_t j = 0; j < n; ++j) k[j] = c[j] + (worst.p[j] - c[j]) / 2;
      const double sk = score(k);
      if (sk < worst.score) {
        worst = {k, sk};
      } else {
        for (std::size_t i = 1; i < v.size(); ++i) {
          for (std::size_t j = 0; j < n; ++j) v[i].p[j] = v[0].p[j] + (v[i].p[j] - v[0].p[j]) / 2;
          v[i].score = score(v[i].p);
        }
      }
    }
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (v[i].score < v[best].score) best = i;
  }
  eq_model_set_bands(fit, v[best].p, rate);
  return eq_model_response(fit, grid, rate, 0);
}

void eq_model_fit(EqFit& fit, double rate) {
  const std::string key = cache_key(fit, rate);
  auto& cache = eq_fit_cache();
  if (const auto it = cache.find(key); it != cache.end()) {
    fit = it->second;
    return;
  }
  const EqGrid grid = eq_model_grid(fit, rate);
  fit.seed_bands = fit.bands;
  fit.worst_db = eq_model_response(fit, grid, rate, 0);
  if (fit.worst_db <= 0.05) {
    cache.emplace(key, fit);
    return;
  }
  fit.fitted = true;
  EqFit best = fit;
  double v = fit.worst_db;
  static const double kAt[4][3] = {{0, 0, 0}, {0.45, 0.4, 0.33}, {0.42, 0.38, 0.3}, {0.36, 0.3, 0.25}};
  // A pass that adds a band is taken only when the band does something: its gain reaches
  // kHelperDb and it brings the bands at least that much closer to the curve. So once the bands
  // are within kHelperDb of it, no such pass can be taken, and none is run.
  for (int pass = 0; pass < 4 && v > 0.05 && (pass == 0 || v >= kHelperDb); ++pass) {
    const int candidates = pass == 0 ? 1 : 3;
    EqFit pass_best;
    double pass_v = 0;
    bool found = false;
    for (int j = 0; j < candidates; ++j) {
      EqFit cand = best;
      if (pass > 0) {
        EqFitBand b;
        b.type = pass == 1 ? 1 : 8;
        b.q = pass == 1 ? 0.7 : 1;
        b.frequency = kAt[pass][j] * rate;
        b.gain_db = j == 0 ? 0 : (j == 1 ? 3 : -3);
        cand.bands.push_back(b);
        ++cand.extra_bands;
      }
      const int nb = static_cast<int>(cand.bands.size());
      eq_model_search(cand, grid, rate, 8, 150 * nb + 400, 1);
      // A candidate whose added band the first search left doing nothing is not searched again:
      // it cannot be taken.
      if (pass > 0 && does_nothing(cand.bands.back())) continue;
      const double d = eq_model_search(cand, grid, rate, 0, 50 * nb + 200, 0.1);
      if (!found || d < pass_v) {
        pass_best = std::move(cand);
        pass_v = d;
        found = true;
      }
    }
    if (!found) continue;
    const bool idle = pass > 0 && (does_nothing(pass_best.bands.back()) || !(pass_v <= v - kHelperDb));
    if (!idle && pass_v < v - 1e-9) {
      best = std::move(pass_best);
      v = pass_v;
    }
  }
  // An added band a later pass left doing nothing is left out.
  const std::size_t seeded = best.seed_bands.size();
  for (std::size_t i = best.bands.size(); i-- > seeded;) {
    if (!does_nothing(best.bands[i])) continue;
    best.bands.erase(best.bands.begin() + static_cast<std::ptrdiff_t>(i));
    --best.extra_bands;
    v = eq_model_response(best, grid, rate, 0);
  }
  fit = std::move(best);
  fit.worst_db = v;
  cache.emplace(key, fit);
}

}  // namespace korrin::revfx
