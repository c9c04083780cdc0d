// Module revutil (pans and solos).
#include "write/ptx_revutil_pan.h"

#include <algorithm>
#include <cmath>

#include "base/ptx_revcounts.h"
#include "write/ptx_revshared.h"
#include "write/ptx_revutil_levels.h"

namespace korrin::revutil {

namespace {

// Maps Pro Tools pan positions and solos onto values that play alike in REAPER. A knob or knob
// pair becomes a position in -1..1; under a law flagged balance_inverse that position is turned
// into another REAPER pan and a gain factor, by searching REAPER's own law for the same left-right
// ratio. The overloads without settings build them from the declared law on each call, so that law
// must be set first.
constexpr double kPi = 3.14159265358979323846;
// The centre gain above which a sine law differs from constant power.
constexpr double kSineFrom = 0.7072067811865476;
constexpr int kBisectionSteps = 80;

}  // namespace

PanLawSettings pan_law_for_index(int index) {
  PanLawSettings law;
  switch (index) {
    case 1: law = {-2.5, 0.7499805490638615, 3, 3, true, 1}; break;
    case 2: law = {-3.0, 0.7071312006813011, 0, 0, false, 1}; break;
    case 3: law = {-4.5, 0.5956621435290105, 0, 0, true, 1}; break;
    case 4: law = {-6.0, 0.49997696968745553, 2, 0, false, 1}; break;
    default: law = {-3.0, 0.7079457843841379, 0, 0, false, 0}; break;
  }
  return law;
}

PanLawSettings declared_pan_law() {
  const PanSettings& declared = pan_settings();
  PanLawSettings law;
  law.law_db = declared.depth_db;
  law.centre_gain = declared.center_gain;
  law.law_kind = declared.law_type;
  law.balance_sine = declared.law_type == 3 ? 3 : 0;
  law.balance_inverse = pan_law_needs_fit(declared);
  return law;
}

double reaper_pan_gains(const PanLawSettings& law, double pan, double& left, double& right) {
  const double c = law.centre_gain;
  if (law.balance_sine != 0 && c > kSineFrom && c <= 1.0) {
    // At the centre both angles come to asin(c), so both gains are c. Since s is above 1 here, the
    // angle towards the panned side would pass a quarter turn near the end; it is held there so
    // that the gain stays at 1 instead of falling again.
    const double s = std::asin(c) / (kPi / 4);
    left = std::sin(std::min((1 - pan) / 2 * kPi / 2 * s, kPi / 2));
    right = std::sin(std::min((pan + 1) / 2 * kPi / 2 * s, kPi / 2));
    return right;
  }
  // At the centre cos + sin is sqrt(2), the fraction is 1 and both gains are c; at either end the
  // sum is 1, so k is 1 whatever c is.
  const double t = (pan + 1) * kPi / 4;
  const double k =
      (1 - 1 / (std::cos(t) + std::sin(t))) / 0.29289321881345254 * (std::sqrt(2.0) * c - 1) + 1;
  left = std::cos(t) * k;
  right = std::sin(t) * k;
  return right;
}

double reaper_pan_gains(double pan, double& left, double& right) {
  return reaper_pan_gains(declared_pan_law(), pan, left, right);
}

int pt_pan_to_reaper(const PanLawSettings& law, double pan, double& reaper_pan, double& gain) {
  reaper_pan = pan;
  gain = 1.0;
  if (!law.balance_inverse || pan == 0 || pan <= -1 || pan >= 1 || !std::isfinite(pan)) return 0;
  // Pro Tools' side gains: a quadratic through 0, the centre gain at the middle and 1.
  const double d = 4 * law.centre_gain - 1;
  // With a centre gain of 0.75, d is 2, and pan 0.5 gives r 0.75 and l 0.25: 0.9375 on the right
  // and 0.4375 on the left.
  const double r = (pan + 1) / 2;
  const double l = (1 - pan) / 2;
  const double g_right = (d - (d - 1) * r) * r;
  const double g_left = (d - (d - 1) * l) * l;
  const double target = std::atan2(g_right, g_left);
  double lo = -1, hi = 1;
  // The angle grows as the pan moves right, so halving -1..1 closes in on the pan with the target
  // ratio; the level is put right afterwards by the gain.
  for (int step = 0; step < kBisectionSteps; ++step) {
    const double mid = (lo + hi) / 2;
    double ml = 0, mr = 0;
    reaper_pan_gains(law, mid, ml, mr);
    if (std::atan2(mr, ml) < target) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  reaper_pan = (lo + hi) / 2;
  double rl = 0, rr = 0;
  reaper_pan_gains(law, reaper_pan, rl, rr);
  // A side REAPER leaves silent keeps the factor at 1 rather than dividing by 0.
  if (g_left >= g_right) {
    gain = rl > 0 ? g_left / rl : 1.0;
  } else {
    gain = rr > 0 ? g_right / rr : 1.0;
  }
  return 1;
}

int pt_pan_to_reaper(double pan, double& reaper_pan, double& gain) {
  return pt_pan_to_reaper(declared_pan_law(), pan, reaper_pan, gain);
}

double pan_position(double first, double second, bool stereo) {
  const double pan = stereo ? (first + second) / 200.0 : first / 100.0;
  return std::clamp(pan, -1.0, 1.0);
}

int solo_value(int solo, int muted, bool mute_automated, RevCounts& counts) {
  if (solo == 0) return 0;
  if (muted != 0) {
    if (!mute_automated) {
      ++counts.solo_muted_tracks;
      return 0;
    }
    // This case falls through, so the track also counts in solos_kept.
    ++counts.solo_muted_automated;
  }
  ++counts.solos_kept;
  return solo;
}

int solo_value(int solo, int muted, bool mute_automated) {
  return solo_value(solo, muted, mute_automated, revshared::state().counts);
}

bool needs_dual_pan(const ptxread::TrackMix& mix) {
  if (mix.stereo == 0 || mix.dual_pan == 0) return false;
  if (!mix.pan_left_lane.points.empty()) return true;
  return !mix.pan_right_lane.points.empty();
}

}  // namespace korrin::revutil
