// Module gainline: the clip-gain scale and the drawing of a clip's gain line; the envelope is
// evaluated through the mix code's breakpoint curve.
#include "clips/ptx_gainline.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "mix/ptx_mmenv.h"
#include "runtime/ptx_compat.h"

namespace korrin::cg {

namespace {

// Pro Tools' clip-gain scale: (level in dB, position) knots, from the top.
constexpr double kKnots[][2] = {{36, 0},         {12, 1.9506},   {0, 3.088},  {-20, 4.8099},
                                {-40, 5.9152},   {-72, 6.355},   {-144, 6.5}};
constexpr int kKnotCount = 7;

constexpr double kAudible = -72;  // dB: deviations count only where either level is above it

}  // namespace

double gain_position(double db) {
  if (!(db < kKnots[0][0])) return db >= kKnots[0][0] ? 0 : kKnots[kKnotCount - 1][1];
  for (int k = 1; k < kKnotCount; ++k) {
    if (db >= kKnots[k][0]) {
      const double f = (kKnots[k - 1][0] - db) / (kKnots[k - 1][0] - kKnots[k][0]);
      return kKnots[k - 1][1] + f * (kKnots[k][1] - kKnots[k - 1][1]);
    }
  }
  return kKnots[kKnotCount - 1][1];
}

double position_gain(double position) {
  if (position <= 0) return kKnots[0][0];
  for (int k = 1; k < kKnotCount; ++k) {
    if (position <= kKnots[k][1]) {
      const double f = (position - kKnots[k - 1][1]) / (kKnots[k][1] - kKnots[k - 1][1]);
      return kKnots[k - 1][0] + f * (kKnots[k][0] - kKnots[k - 1][0]);
    }
  }
  return kKnots[kKnotCount - 1][0];
}

namespace {

// The clip's level in dB at sample s before it is held to the scale (-144 at or below a gain of
// 1e-9).
double raw_level_at(const GainLineContext& ctx, std::int64_t s) {
  const double t = static_cast<double>(s) / ctx.rate;
  double g = ctx.gain;
  if (ctx.envelope) g *= ctx.envelope->value_at(t, ctx.fader_scaling);
  if (ctx.mul) g *= ctx.mul->gain_at(t);
  if (!(g > 1e-9)) return -144;
  return 20 * std::log10(g);
}

}  // namespace

double level_at(const GainLineContext& ctx, std::int64_t s) {
  return std::clamp(raw_level_at(ctx, s), -144.0, 36.0);
}

void gain_line(GainLineContext& ctx, std::int64_t a, std::int64_t b) {
  // The span's left part is drawn before the rest of it; the ends still to reach are kept on a
  // stack instead of the call stack, so that a long clip cannot run the program out of it.
  std::vector<std::int64_t> ends = {b};
  while (!ends.empty()) {
    const std::int64_t end = ends.back();
    const double la = level_at(ctx, a);
    const double lb = level_at(ctx, end);
    const std::int64_t span = end - a;
    const std::int64_t inc = std::max<std::int64_t>(1, std::min(ctx.step, span / 32));
    bool split = false;
    std::int64_t worst_at = 0;
    if (a + inc < end) {
      const double pa = gain_position(la);
      const double pb = gain_position(lb);
      bool counted = false;
      double worst = 0;
      for (std::int64_t s = a + inc; s < end; s += inc) {
        const double frac = static_cast<double>(s - a) / static_cast<double>(span);
        const double line = position_gain(pa + (pb - pa) * frac);
        const double level = level_at(ctx, s);
        if (!(std::max(line, level) > kAudible)) continue;
        const double dev = std::fabs(line - level);
        if (!counted || dev > worst) {
          counted = true;
          worst = dev;
          worst_at = s;
        }
      }
      split = counted && worst > ctx.tolerance && span > 2;
    }
    if (split) {
      ends.push_back(worst_at);
      continue;
    }
    ctx.points.push_back({end, lb});
    ends.pop_back();
    a = end;
  }
}

std::vector<GainPoint> take_gain_line(const std::vector<EnvPoint>& envelope, bool fader_scaling,
                                      double gain, double clip_length, double rate,
                                      const Mul* multiplier,
                                      const std::vector<double>& extra_times, double* peak_db) {
  // A negative length is no clip: drawn as one of none, a single point at its start.
  const std::int64_t n = std::max<std::int64_t>(0, compat::round_to_int(clip_length * rate));
  const Curve curve = make_curve(envelope, true);
  std::set<std::int64_t> ends = {0, n};
  for (std::size_t i = 0; i < envelope.size(); ++i) {
    const std::int64_t s = compat::round_to_int(envelope[i].time * rate);
    if (s <= 0 || s >= n) continue;
    ends.insert(s);
    if (i > 0 && envelope[i - 1].shape == 1 && s != 1) ends.insert(s - 1);
  }
  for (const double t : extra_times) {
    const std::int64_t s = compat::round_to_int(t * rate);
    if (s > 0 && s < n) ends.insert(s);
  }
  GainLineContext ctx;
  ctx.envelope = &curve;
  ctx.fader_scaling = fader_scaling;
  ctx.gain = gain;
  ctx.rate = rate;
  ctx.tolerance = 0.03;
  ctx.mul = multiplier;
  const double ms = std::floor(rate / 1000);  // one millisecond of samples
  ctx.step = ms >= 1 && ms < 1e15 ? static_cast<std::int64_t>(ms) : 1;
  // Between two of its points the envelope moves one way and the fades only lower it, so the
  // highest level lies on one of the breaks.
  if (peak_db != nullptr) {
    *peak_db = -144;
    for (const std::int64_t s : ends) *peak_db = std::max(*peak_db, raw_level_at(ctx, s));
  }
  ctx.points.push_back({0, level_at(ctx, 0)});
  for (auto it = ends.begin(); std::next(it) != ends.end(); ++it) gain_line(ctx, *it, *std::next(it));

  std::vector<GainPoint> out;
  const std::vector<GainPoint>& p = ctx.points;
  out.push_back(p.front());
  for (std::size_t i = 1; i + 1 < p.size(); ++i) {
    const bool flat = std::fabs(p[i].db - out.back().db) <= 1e-9 &&
                      std::fabs(p[i].db - p[i + 1].db) <= 1e-9;
    if (!flat) out.push_back(p[i]);
  }
  if (p.size() > 1) out.push_back(p.back());
  return out;
}

}  // namespace korrin::cg
