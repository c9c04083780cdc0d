// The widening check of a mono track and the plug-in that makes it stereo.
#include "plugins/ptx_plugstate_widen.h"

#include <cmath>

#include "mix/ptx_panlaw.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::plugstate {
namespace {

bool off(const char* name) { return sysutil::env_equals(name, "0"); }

const char* const kOtherPan =
    "it makes a mono track stereo, and the track is panned or in another pan mode: the two "
    "knobs of such a strip were read hard left and right only";

}  // namespace

// The tests run in order and the first that fails decides, so a track with several obstacles gets
// the reason of the earliest one. The reason is written only on the way to a 1; with a 0 or a 2 it
// keeps what the caller put there.
int widen_ok(const PlugLibrary& lib, const ChainPlan& plan, std::string& reason) {
  if (off("FALTRIX_MIDWIDEN") || !plan.mono_audio || plan.mix_envelope || plan.other_forms[0] ||
      plan.other_forms[1])
    return 2;
  const double volume = plan.volpan[0];
  const double pan = plan.volpan[1];
  const bool mode_set = plan.fader_flag != 0;
  const auto mode = static_cast<std::uint32_t>(plan.pan_mode);
  // Set once a pan has passed every test of the balance branch; the send loop below then lets
  // sends with a nonzero marker through.
  bool balance_ok = false;
  if (mode_set && mode == 6) {
    if (plan.volpan[2] != -1.0 || plan.volpan[3] != 1.0) return 2;
    if (off("FALTRIX_WIDENDUAL")) return 2;
  } else if (mode_set && mode != 3) {
    reason = kOtherPan;
    return 1;
  } else if (std::fabs(pan) > 1e-9) {
    if (off("FALTRIX_WIDENBAL")) {
      reason = kOtherPan;
      return 1;
    }
    std::string why;
    // A bus left in the pool does not settle it: widen_name_reason can still refuse. An empty why
    // is what lets the track go on.
    if (!plan.widen_send_reason.empty()) {
      why = plan.widen_send_reason;
    } else if (lib.widen_buses_off) {
      return 2;
    } else if (lib.widen_buses_used < lib.widen_buses.size()) {
      why = plan.widen_name_reason;
    } else {
      why = compat::format("no stereo bus is left for it (%lu in all)", lib.widen_buses_total);
    }
    if (!why.empty()) {
      reason = "it makes a mono track stereo, and the track is panned " + signed_text(pan * 100, 0) +
               "%: REAPER's pan there is a balance, which is not built here: " + why;
      return 1;
    }
    balance_ok = true;
  }
  if (plan.level_envelope && off("FALTRIX_WIDENAUTO")) {
    reason = "it makes a mono track stereo, and the track holds an envelope: automation on such a strip was not taught";
    return 1;
  }
  for (const SendRow& send : plan.sends) {
    // The switch is read inside the loop, so turning it off refuses only tracks that hold a send.
    if ((send.marker != 0 && !balance_ok) || off("FALTRIX_WIDENSEND")) {
      reason = "it makes a mono track stereo, and the track has a send: a send after such an insert was not taught";
      return 1;
    }
  }
  if (plan.no_main_output && !plan.main_output_excepted) {
    reason = "it makes a mono track stereo, and the track does not play straight to the main output: not taught";
    return 1;
  }
  // The guard on volume keeps log10 from zero. A factor of 3.9 is 11.8 dB and passes; 4 is 12.04
  // dB and gives 2.
  if (volume > 0 && 20 * std::log10(volume) > 12) return 2;
  return 0;
}

}  // namespace korrin::plugstate
