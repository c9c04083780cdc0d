// The widening check: when a plug-in may make a mono track stereo, when it is refused and why,
// and when the widening is left to the forms the chain writer does not write.
#include "plugins/ptx_plugstate_widen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace korrin {
namespace {

// The baseline that the cases alter one or a few fields at a time; left as it is, widen_ok accepts
// it with 0 and no reason.
ChainPlan mono_track() {
  ChainPlan plan;
  plan.mono_audio = true;
  // Entry 0 is the volume and entry 1 the pan, where 0.25 is reported as +25%. Entries 2 and 3 are
  // the two knobs of a dual pan, here hard left and hard right, so a case that only selects pan
  // mode 6 already has them at the ends.
  plan.volpan = {1.0, 0.0, -1.0, 1.0};
  return plan;
}

// The marker decides the outcome on a centred track: 0 passes, 1 is refused with kSend.
SendRow send(std::int32_t marker) {
  SendRow s;
  s.marker = marker;
  return s;
}

// `used` is a count of taken buses, not a bit mask: pool(4, 4) leaves none, pool(2, 1) leaves one.
PlugLibrary pool(std::size_t buses, std::uint64_t used) {
  PlugLibrary lib;
  for (std::size_t k = 0; k < buses; ++k) lib.widen_buses.push_back("Bus " + std::to_string(k));
  lib.widen_buses_used = used;
  // The refusal for a full pool quotes this total, as in "(4 in all)".
  lib.widen_buses_total = static_cast<std::uint32_t>(buses);
  return lib;
}

// Expected both for pan mode 5 and for a plain pan once FALTRIX_WIDENBAL is off.
const std::string kOtherPan =
    "it makes a mono track stereo, and the track is panned or in another pan mode: the two knobs of such a strip "
    "were read hard left and right only";
const std::string kSend = "it makes a mono track stereo, and the track has a send: a send after such an insert was not taught";

TEST(plugstate_widen, cases) {
  struct Case {
    std::string what;
    std::function<void(ChainPlan&, PlugLibrary&)> change;
    // Environment variable set to "0" for this case alone; nullptr sets none.
    const char* switch_name;
    // 0 allows the widening, 1 refuses it with a reason, 2 leaves it to the other forms.
    int result;
    // Compared in full, and empty for results 0 and 2, so a text left behind by a case that is not
    // refused fails too.
    std::string reason;
  };
  // Neighbouring rows pin the limits: volume 3.98 passes while 4.0 gives 2, and a dual pan knob at
  // 1.0 passes while 0.9 gives 2.
  const std::vector<Case> cases = {
      {"a centred mono track", [](ChainPlan&, PlugLibrary&) {}, nullptr, 0, ""},
      {"volume 4.0", [](ChainPlan& p, PlugLibrary&) { p.volpan[0] = 4.0; }, nullptr, 2, ""},
      {"volume 3.98", [](ChainPlan& p, PlugLibrary&) { p.volpan[0] = 3.98; }, nullptr, 0, ""},
      {"volume 0", [](ChainPlan& p, PlugLibrary&) { p.volpan[0] = 0; }, nullptr, 0, ""},
      {"not mono", [](ChainPlan& p, PlugLibrary&) { p.mono_audio = false; }, nullptr, 2, ""},
      {"a pan envelope", [](ChainPlan& p, PlugLibrary&) { p.mix_envelope = true; }, nullptr, 2, ""},
      {"another form", [](ChainPlan& p, PlugLibrary&) { p.other_forms[1] = true; }, nullptr, 2, ""},
      {"MIDWIDEN off", [](ChainPlan&, PlugLibrary&) {}, "FALTRIX_MIDWIDEN", 2, ""},
      {"dual pan hard", [](ChainPlan& p, PlugLibrary&) { p.fader_flag = 1; p.pan_mode = 6; p.volpan[1] = 0.5; }, nullptr, 0, ""},
      {"dual pan off", [](ChainPlan& p, PlugLibrary&) { p.fader_flag = 1; p.pan_mode = 6; }, "FALTRIX_WIDENDUAL", 2, ""},
      {"dual pan 0.9", [](ChainPlan& p, PlugLibrary&) { p.fader_flag = 1; p.pan_mode = 6; p.volpan[3] = 0.9; }, nullptr, 2, ""},
      {"pan mode 5", [](ChainPlan& p, PlugLibrary&) { p.fader_flag = 1; p.pan_mode = 5; }, nullptr, 1, kOtherPan},
      {"panned, balance off", [](ChainPlan& p, PlugLibrary&) { p.volpan[1] = 0.25; }, "FALTRIX_WIDENBAL", 1, kOtherPan},
      {"panned, bus reason Q",
       [](ChainPlan& p, PlugLibrary& l) {
         // Mode 3 with the flag set is still handled as a balance, unlike mode 5, which gets
         // kOtherPan.
         p.fader_flag = 1;
         p.pan_mode = 3;
         p.volpan[1] = 0.25;
         p.widen_name_reason = "Q";
         // Both buses are free, so the refusal can come only from the name reason.
         l = pool(2, 0);
       },
       nullptr, 1,
       "it makes a mono track stereo, and the track is panned +25%: REAPER's pan there is a balance, which is not "
       "built here: Q"},
      {"panned -0.5, balance reason",
       [](ChainPlan& p, PlugLibrary&) {
         p.volpan[1] = -0.5;
         // No pool is set up here, yet the text must end in R and not in the lack of a bus.
         p.widen_send_reason = "R";
       },
       nullptr, 1,
       "it makes a mono track stereo, and the track is panned -50%: REAPER's pan there is a balance, which is not "
       "built here: R"},
      {"panned, pool unavailable", [](ChainPlan& p, PlugLibrary& l) { p.volpan[1] = 0.25; l.widen_buses_off = true; }, nullptr, 2, ""},
      {"panned, every bus taken",
       [](ChainPlan& p, PlugLibrary& l) {
         p.volpan[1] = 0.25;
         l = pool(4, 4);
       },
       nullptr, 1,
       "it makes a mono track stereo, and the track is panned +25%: REAPER's pan there is a balance, which is not "
       "built here: no stereo bus is left for it (4 in all)"},
      {"panned, a bus free: sends pass",
       [](ChainPlan& p, PlugLibrary& l) {
         p.volpan[1] = 0.25;
         // The same send on a centred track is refused with kSend; the balance through a free bus
         // lets it pass.
         p.sends = {send(1)};
         l = pool(2, 1);
       },
       nullptr, 0, ""},
      {"a send of marker 0", [](ChainPlan& p, PlugLibrary&) { p.sends = {send(0)}; }, nullptr, 0, ""},
      {"a send, WIDENSEND off", [](ChainPlan& p, PlugLibrary&) { p.sends = {send(0)}; }, "FALTRIX_WIDENSEND", 1, kSend},
      {"a send of marker 1", [](ChainPlan& p, PlugLibrary&) { p.sends = {send(1)}; }, nullptr, 1, kSend},
      {"an envelope", [](ChainPlan& p, PlugLibrary&) { p.level_envelope = true; }, nullptr, 0, ""},
      {"an envelope, WIDENAUTO off", [](ChainPlan& p, PlugLibrary&) { p.level_envelope = true; }, "FALTRIX_WIDENAUTO", 1,
       "it makes a mono track stereo, and the track holds an envelope: automation on such a strip was not taught"},
      {"no main output", [](ChainPlan& p, PlugLibrary&) { p.no_main_output = true; }, nullptr, 1,
       "it makes a mono track stereo, and the track does not play straight to the main output: not taught"},
      {"no main output, excepted",
       [](ChainPlan& p, PlugLibrary&) {
         p.no_main_output = true;
         // The exception alone turns the refusal of the row above into 0.
         p.main_output_excepted = true;
       },
       nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    // Plan and library are built anew for each case, so no change carries over to the next.
    ChainPlan plan = mono_track();
    PlugLibrary lib;
    c.change(plan, lib);
    // Must come before widen_ok, so that the call sees the switch.
    if (c.switch_name != nullptr) ::setenv(c.switch_name, "0", 1);
    std::string reason;
    const int result = plugstate::widen_ok(lib, plan, reason);
    // Cleared before the checks, so the following cases run without it.
    if (c.switch_name != nullptr) ::unsetenv(c.switch_name);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
}

}  // namespace
}  // namespace korrin
