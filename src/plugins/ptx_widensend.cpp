// The sends of tracks a plug-in makes stereo: the build verdict and the chain writer's facts.
#include "plugins/ptx_widensend.h"

#include <algorithm>
#include <cmath>

#include "mix/ptx_panlaw.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {

// Ends two of the send reasons below, for sends whose pan or position in the signal path is the
// obstacle.
constexpr std::string_view kSendsBefore =
    " (a Pro Tools send leaves the track before its pan, REAPER's after it)";

// Clamps a level in tenths of a dB to the range -120.0 to +12.0 dB. The clamp runs on the 64-bit
// value, so the cast to 32 bits cannot overflow.
std::int32_t held(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -1200, 120));
}

bool is_ascii(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool no_output_of_its_own(const ChainPlan& p) {
  return p.master_send_off || p.in_folder || p.no_main_output;
}

// Turns a linear gain into tenths of a dB with 200 * log10(gain): a gain of 0.5 gives -60.2,
// rounded to -60, which is 6 dB down. Results past either end of the range are shown as its limit
// text.
std::string send_level_text(double gain) {
  // Written as a negated comparison so that a NaN takes this way out too, along with zero and
  // negative gains, before log10 sees it.
  if (!(gain > 1e-9)) return "-inf";
  const std::int64_t v = compat::round_half_even_int(200 * std::log10(gain));
  if (v > 120) return "+12.0 dB";
  if (v < -1200) return "-inf";
  return level_text(static_cast<std::int32_t>(v));
}

}  // namespace

void widen_send_build(ChainPlan& plan, double g, std::int32_t flags,
                      const std::set<std::string>& names_in_use) {
  // Cleared first so that a plan judged twice does not keep an earlier verdict. The leg levels are
  // not reset: each early return leaves them as they were.
  plan.widen_send_reason.clear();
  plan.widen_name_reason.clear();
  const double pan = plan.volpan[1];
  if (std::fabs(pan) <= 1e-9) return;
  if (no_output_of_its_own(plan)) {
    std::string& why = plan.widen_send_reason;
    const bool off = sysutil::env_equals("FALTRIX_BUILDSEND", "0");
    // The first send with an obstacle decides the text. Sends that pass the tests fall through to
    // the general reason below, so a track without a main output is refused in every case; the
    // loop only finds the more exact reason. With the switch at 0, a send of whatever kind gives
    // the first text.
    for (const SendRow& s : plan.sends) {
      if (off)
        why = "the track has a send" + std::string(kSendsBefore);
      else if (!s.plain_pan)
        why = "the track has a send with a pan of its own, or into an aux track with a balance" +
              std::string(kSendsBefore);
      else if (!s.pre_fader && s.send_envelope)
        why = "the track has a send with a level envelope (on a send of a track a plug-in makes "
              "stereo it was not taught)";
      if (!why.empty()) return;
    }
    why = "it has no main output of its own (it is in a folder's bus, or its master send is off)";
    return;
  }
  const auto f = static_cast<std::uint32_t>(flags);
  const std::string depth = pan_depth_text(g, f);
  double cl = 0, cr = 0, gl = 0, gr = 0;
  // The gain is tested first, so neither law call is made with zero or less. The call at pan 0
  // counts only for its success, since cl and cr are not read afterwards; the legs come from the
  // call at the track's own pan, held to -1..1.
  const bool measured = g > 0 && pan_law_gains_checked(g, 0, f, cl, cr) &&
                        pan_law_gains_checked(g, std::clamp(pan, -1.0, 1.0), f, gl, gr) &&
                        !((f & 1u) != 0 && g < 0.59);
  // An empty depth text is not refused here; it goes on to the test of the measured law.
  if (!depth.empty() && depth != "3.0") {
    plan.widen_send_reason = "the session is written at another Pan Depth than -3.0";
    return;
  }
  if (!measured) {
    plan.widen_send_reason = "what REAPER plays under this project's pan law is not a measured rule";
    return;
  }
  const std::string left = plan.written_name + " (L)";
  const std::string right = plan.written_name + " (R)";
  if (names_in_use.count(left) != 0 || names_in_use.count(right) != 0) {
    plan.widen_name_reason = "a track is already named " + compat::repr_os_str(left) + " or " +
                             compat::repr_os_str(right);
  } else if (!is_ascii(plan.written_name)) {
    plan.widen_name_reason = "its name is beyond ASCII (an aux track of such a name was not taught)";
    return;
  }
  // Each leg is a fader: REAPER plays a centered side 0.0003 dB above the pan law's gain, which
  // the fader rule divides out; -1440 at or below 1e-7 and past -120 dB, held at +12 dB.
  const double divisor = g > 1.000001 ? 1.0 : g;
  // With g at 0.5 and a left side at 0.25, the left leg's fader is asked for a gain of 0.5. A g
  // just above 1 by rounding is still divided out; past 1.000001 the side gains are taken as they
  // are.
  plan.leg_levels = {fader_level(gl / divisor), fader_level(gr / divisor)};
}

// Must run after widen_send_build for the same plan, because the build below copies the leg levels
// it left there.
void widened_track_sends(PlugLibrary& lib, const ChainPlan& plan, ChainResult& result) {
  const bool mode_set = plan.fader_flag != 0;
  // In dual pan with the knobs exactly at hard left and right, the center gain is not applied and
  // c stays 1. Otherwise a center gain of 0.5 and a volume of 0.8 give f = 0.4, which becomes a
  // fader of -80 tenths, or -8.0 dB.
  const bool dual = mode_set && plan.pan_mode == 6 && plan.volpan[2] == -1.0 && plan.volpan[3] == 1.0;
  double c = 1.0;
  if (!dual && plan.center_gain > 0 && plan.center_gain <= 1.000001) c = plan.center_gain;
  const double f = c * plan.volpan[0];
  result.widened = true;
  result.knob_given = false;
  result.probe_value = f;

  // The switch at 0 drops only these notes; the result is filled the same way.
  if (!sysutil::env_equals("FALTRIX_WIDESENDKNOB", "0"))
    for (const SendRow& s : plan.sends)
      if (s.pre_fader && s.plain_pan)
        lib.notes.push_back(
            plan.label + ": its PRE-fader send to " + compat::repr_os_str(s.aux_name) +
            ": a STEREO send at " + send_level_text(s.gain) + ", its two knobs " +
            (s.mode == 1 ? "hard left and right (a pre-FX receive in REAPER: named above)"
                         : "hard left and right (REAPER's pre-fader receive takes the plug-in's "
                           "two sides ahead of the track's pan)"));

  const double pan = plan.volpan[1];
  if (std::fabs(pan) > 1e-9 && (!mode_set || plan.pan_mode == 3) &&
      lib.widen_buses_used < lib.widen_buses.size()) {
    // The counter lives in the library and moves on with each bus taken, so two widened tracks
    // cannot be given the same one. When the buses run out, the condition above fails and the
    // track gets no build.
    const std::string bus = lib.widen_buses[lib.widen_buses_used++];
    result.needs_build = true;
    result.probe_text = bus;
    result.probe_numbers = plan.leg_levels;
    lib.notes.push_back(
        plan.label + ": its pan " + signed_text(100 * pan, 0) +
        "% after the plug-in that makes it stereo is a BALANCE (REAPER lowers one side; a Pro "
        "Tools strip cannot): BUILT from two mono aux tracks, " +
        compat::repr_os_str(plan.written_name + " (L)") + " and " +
        compat::repr_os_str(plan.written_name + " (R)") + ", fed by the track through " + bus +
        ", each side at REAPER's level (measured rule): left " + level_text(plan.leg_levels[0]) +
        ", right " + level_text(plan.leg_levels[1]) + ". The track itself has no main output");
  }

  result.knob_unset = plan.auto_trim;
  if (!(f > 0)) {
    result.knob_given = true;
    // -1440 is the fader's lowest value, for a track with no gain at all. It lies below the -1200
    // floor of held, so a positive gain cannot produce it by rounding.
    result.knob_value = -1440;
  } else {
    const std::int32_t level = held(compat::round_half_even_int(200 * std::log10(f)));
    result.knob_value = level;
    // A level of 0 counts as not given, and the closing note then prints 0 itself.
    result.knob_given = level != 0;
    if (plan.auto_trim && plan.auto_trim_gain > 0) {
      // The automation was made for another gain, so its level moves by the ratio of the two: from
      // a gain of 1.0 to f = 0.5, d is -60, and an automation value of -100 becomes -160.
      const std::int64_t d = compat::round_half_even_int(200 * std::log10(f / plan.auto_trim_gain));
      const auto automation = static_cast<std::int32_t>(plan.auto_trim_value);
      // The lowest value has to be kept as it is. Adding d = 60 would give -1380, which held would
      // raise to -1200, a real level.
      if (automation == -1440) {
        result.knob_value = -1440;
        result.knob_given = true;
      } else {
        result.knob_value = held(automation + d);
        result.knob_given = result.knob_value != 0;
      }
      lib.notes.push_back(plan.label + ": its volume automation moved " +
                          signed_text(static_cast<double>(d) / 10.0, 1) +
                          " dB with the fader (the track made stereo by a plug-in)");
    }
  }
  const std::string centre =
      dual ? std::string("0 dB: the track is in dual pan, its knobs hard left and right")
           : (plan.center_gain > 0 ? db_text(plan.center_gain) : std::string("0 dB"));
  lib.notes.push_back(
      plan.label + ": the plug-in above makes this mono track STEREO: its two pan knobs are "
      "written hard left and right (as Pro Tools has them on such a track), and its fader " +
      level_text(result.knob_given ? result.knob_value : 0) +
      ": REAPER plays the track at the pan law's center gain (" + centre +
      ") on each side, a Pro Tools strip with its knobs hard over at its fader");
}

}  // namespace korrin
