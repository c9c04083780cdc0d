// The master pan: its request, the aux tracks' values, and the note of a pan not built.
#include "mix/ptx_masterpan.h"

#include <algorithm>
#include <cmath>

#include "mix/ptx_panlaw.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_tooljson.h"

namespace korrin::masterpan {

namespace {
// One tolerance serves two tests: a pan within 1e-9 of its rest value counts as unpanned, and a
// side whose two gains are at most 1e-9 counts as silent.
constexpr double kTiny = 1e-9;
// The fader limits are in tenths of a dB, so -1200 to 120 stands for -120.0 to +12.0 dB.
constexpr std::int32_t kLowest = -1200;
constexpr std::int32_t kHighest = 120;
// This lies below kLowest on purpose: plan_sides assigns it directly and skips the range test.
constexpr std::int32_t kMinusInfinity = -1440;
constexpr const char* kNotBuilt = "Master NOT WRITTEN (its pan is NOT built from aux tracks: ";
constexpr const char* kNoEditors =
    "the sends planner and the send, main output and aux track editors it is built with are not "
    "part of this build of faltrix";

// A list that is too short and a value that does not parse both give false, so callers need no
// length test of their own.
bool read_number(const std::vector<std::string>& values, std::size_t k, double& out) {
  return k < values.size() && compat::parse_finite_float(values[k], out);
}

double clamp01(double x) { return std::min(1.0, std::max(0.0, x)); }
}  // namespace

// Every early return hands back the facts gathered so far. note_master_pan then reads panned
// first, and the mode of the request only when panned is set.
PanFacts read_request(std::string_view model) {
  PanFacts facts;
  std::string rpp;
  std::string error;
  RppFlat flat;
  // The order matters: the parser reads the text the conversion put into rpp, and a negative root
  // is turned away before it is cast to an index below.
  if (!mm2rpp(model, rpp, error, nullptr) || !mmmidi::parse_cached(rpp, flat, error) ||
      flat.root < 0)
    return facts;
  const RppSection& root = flat.sections[static_cast<std::size_t>(flat.root)];
  std::vector<std::string> volume;
  if (!root.line_args("MASTER_VOLUME", volume) || volume.empty()) return facts;
  std::vector<std::string> mode_values;
  bool mode_given = false;
  bool mode_read = true;
  // Without a mode line mode_given stays false, and the pan is then read as a balance, just as in
  // mode 3.
  if (root.line_args("MASTER_PANMODE", mode_values) && !mode_values.empty()) {
    double m = 0;
    mode_read = compat::parse_finite_float(mode_values[0], m);
    // The fraction is cut off toward zero, so 3.9 is read as mode 3 and -0.5 as mode 0.
    if (mode_read) facts.pan_mode = static_cast<std::int64_t>(std::trunc(m));
    mode_given = true;
  }
  double pan = 0;
  if (volume.size() < 2 || !compat::parse_finite_float(volume[1], pan)) return facts;
  if (!mode_read) {
    // The mode does not read: no build, but a pan is not lost without a word.
    facts.panned = std::fabs(pan) > kTiny;
    facts.mode_unread = true;
    return facts;
  }
  if (facts.pan_mode == 6) {
    double left = 0;
    double right = 0;
    if (volume.size() < 5 || !read_number(volume, 3, left) || !read_number(volume, 4, right))
      return facts;
    // Left at -1 and right at 1 is the dual pan at rest, which needs no request.
    if (std::fabs(left + 1) > kTiny || std::fabs(right - 1) > kTiny) {
      facts.panned = true;
      facts.request = {"dual", left, right};
    }
    return facts;
  }
  if (mode_given && facts.pan_mode != 3) {
    // A pan mode the build does not take. Mode 0 (REAPER 3's balance) and -1 (the project's
    // default mode) at pan 0 play the master unpanned; any other mode counts as panned.
    const bool centred_when_zero = facts.pan_mode == 0 || facts.pan_mode == -1;
    // The request stays empty here, which is how note_master_pan knows to name the mode. Mode 0 at
    // pan 0.25 counts as panned, and so does mode 5 at pan 0.
    facts.panned = !centred_when_zero || std::fabs(pan) > kTiny;
    return facts;
  }
  if (std::fabs(pan) > kTiny) {
    facts.panned = true;
    // The third value is unused for a balance; request_text prints null in its place.
    facts.request = {"bal", std::min(1.0, std::max(-1.0, pan)), 0};
  }
  return facts;
}

std::string request_text(const Request& request) {
  return "[" + tooljson::escape_unicode(request.mode) + "," + compat::repr_float(request.first) +
         "," + (request.mode == "dual" ? compat::repr_float(request.second) : "null") + "]";
}

// On false, reason names the first side whose fader falls out of range, and the sides from there
// on hold no knob or fader values.
bool plan_sides(const Request& request, std::vector<AuxSide>& sides, std::string& reason) {
  sides.clear();
  if (request.mode == "bal") {
    // A balance only lowers the side it moves away from: p = 0.25 gives Master L a left gain of
    // 0.75 and leaves Master R at 1.
    const double p = request.first;
    sides.push_back({"Master L", p <= 0 ? 1.0 : 1 - p, 0});
    sides.push_back({"Master R", 0, p >= 0 ? 1.0 : 1 + p});
  } else {
    // Each knob spreads its channel over both sides: -1 gives gains 1 and 0, while 0.5 gives 0.5
    // and 1.
    const double l = request.first;
    const double r = request.second;
    sides.push_back({"Master L", clamp01(1 - l), clamp01(1 + l)});
    sides.push_back({"Master R", clamp01(1 - r), clamp01(1 + r)});
  }
  for (AuxSide& side : sides) {
    // A silent side is settled here because the logarithm below has no finite value for a level of
    // zero.
    if (side.left <= kTiny && side.right <= kTiny) {
      side.fader = kMinusInfinity;
      side.fader_written = true;
      continue;
    }
    const KnobLevel k = pan_from_gains(side.left, side.right);
    // Twenty times the logarithm gives dB and 200 times gives tenths: a level of 0.5 is -60.2,
    // rounded to -60, or -6.0 dB.
    const std::int32_t f =
        static_cast<std::int32_t>(compat::round_half_even_int(200 * std::log10(k.level)));
    if (f < kLowest || f > kHighest) {
      const double db = f / 10.0;
      reason = compat::repr_bytes(side.name) + " would need a fader of " +
               (std::signbit(db) ? "" : "+") + compat::format_fixed(db, 1) + " dB";
      return false;
    }
    side.knob = k.knob;
    side.fader = f;
    // A knob or fader that comes out at 0 is not marked as written.
    side.knob_written = k.knob != 0;
    side.fader_written = f != 0;
  }
  return true;
}

bool note_master_pan(std::string_view model, std::vector<std::string>& notes) {
  const PanFacts facts = read_request(model);
  if (!facts.panned) return true;
  std::string reason;
  if (facts.mode_unread) {
    reason = "MASTER_PANMODE is not a number";
  } else if (facts.request.mode.empty()) {
    reason = "REAPER pan mode " + compat::str_i64(facts.pan_mode) +
             " is not built (only the stereo balance, mode 3, and the dual pan, mode 6, are)";
  } else {
    std::vector<AuxSide> sides;
    // A plan that fails has already filled reason; one that succeeds still ends in a note, with
    // kNoEditors as its reason.
    if (plan_sides(facts.request, sides, reason)) reason = kNoEditors;
  }
  notes.push_back(kNotBuilt + reason + ")");
  return true;
}

}  // namespace korrin::masterpan
