// The sends of a mono track a plug-in makes stereo: the build verdict with its reasons, the
// leg levels, and the chain writer's facts and notes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "mix/ptx_panlaw.h"
#include "plugins/ptx_widensend.h"

namespace korrin {
namespace {

ChainPlan plan_of(double pan) {
  ChainPlan p;
  p.label = "track 1 'Keys'";
  p.written_name = "Keys";
  p.volpan = {1.0, pan, -1.0, 1.0};
  p.center_gain = 1.0;
  return p;
}

TEST(widensend, build_verdicts) {
  // Centered: nothing to build, the levels left as they were.
  ChainPlan centered = plan_of(0.0);
  centered.leg_levels = {7, 8};
  centered.widen_send_reason = "old";
  widen_send_build(centered, 1.0, 3, {});
  EXPECT_EQ(centered.widen_send_reason, "");
  EXPECT_EQ(centered.leg_levels, (std::array<std::int32_t, 2>{7, 8}));

  // Panned at a 0 dB law: the legs at REAPER's levels.
  ChainPlan panned = plan_of(0.3);
  widen_send_build(panned, 1.0, 3, {});
  EXPECT_EQ(panned.widen_send_reason, "");
  EXPECT_EQ(panned.widen_name_reason, "");
  EXPECT_EQ(panned.leg_levels, (std::array<std::int32_t, 2>{-31, 0}));
  // Hard right: the left leg is off.
  ChainPlan hard = plan_of(1.0);
  widen_send_build(hard, 1.0, 3, {});
  EXPECT_EQ(hard.leg_levels[0], -1440);

  // In a folder's bus with one plain pre-fader send; with the switch off any send blocks.
  ChainPlan folder = plan_of(0.3);
  folder.in_folder = true;
  SendRow send;
  send.pre_fader = true;
  folder.sends = {send};
  widen_send_build(folder, 1.0, 3, {});
  EXPECT_EQ(folder.widen_send_reason,
            "it has no main output of its own (it is in a folder's bus, or its master send is off)");
  setenv("FALTRIX_BUILDSEND", "0", 1);
  widen_send_build(folder, 1.0, 3, {});
  unsetenv("FALTRIX_BUILDSEND");
  EXPECT_EQ(folder.widen_send_reason,
            "the track has a send (a Pro Tools send leaves the track before its pan, REAPER's "
            "after it)");
  folder.sends[0].plain_pan = false;
  widen_send_build(folder, 1.0, 3, {});
  EXPECT_EQ(folder.widen_send_reason,
            "the track has a send with a pan of its own, or into an aux track with a balance (a "
            "Pro Tools send leaves the track before its pan, REAPER's after it)");

  // Names: a taken " (R)" keeps the legs; a name beyond ASCII gets none.
  ChainPlan taken = plan_of(0.3);
  widen_send_build(taken, 1.0, 3, {"Keys (R)"});
  EXPECT_EQ(taken.widen_name_reason, "a track is already named 'Keys (L)' or 'Keys (R)'");
  EXPECT_EQ(taken.leg_levels, (std::array<std::int32_t, 2>{-31, 0}));
  ChainPlan wide = plan_of(0.3);
  wide.written_name = "K\xc3\xa9ys";
  widen_send_build(wide, 1.0, 3, {});
  EXPECT_EQ(wide.widen_name_reason,
            "its name is beyond ASCII (an aux track of such a name was not taught)");
  EXPECT_EQ(wide.leg_levels, (std::array<std::int32_t, 2>{0, 0}));

  // A law below 0.59 with flag bit 0 is no measured rule.
  ChainPlan low = plan_of(0.3);
  widen_send_build(low, 0.58, 1, {});
  EXPECT_EQ(low.widen_send_reason,
            "what REAPER plays under this project's pan law is not a measured rule");
  ChainPlan enough = plan_of(0.3);
  widen_send_build(enough, 0.59, 1, {});
  EXPECT_EQ(enough.widen_send_reason, "");
}

// The leg levels at their limits, under the 0 dB balance (a side falls as 1 - |pan|) and the
// -6 dB sine law at flags 0 (the highest side any measured law plays: a hard side at twice the
// center gain, +6 dB). No measured law reaches +12 dB; the fader rule holds such a leg at 120.
TEST(widensend, leg_levels_at_their_limits) {
  struct Case {
    double pan, law;
    std::int32_t flags;
    std::array<std::int32_t, 2> legs;
  };
  const Case cases[] = {
      {1 - 1e-6, 1.0, 3, {-1200, 0}},               // a leg 120 dB down: the lowest level
      {1 - std::pow(10.0, -6.5), 1.0, 3, {-1440, 0}},  // 130 dB down: off
      {-(1 - std::pow(10.0, -6.5)), 1.0, 3, {0, -1440}},
      {1.0, 1.0, 3, {-1440, 0}},
      {1.0, 0.5, 0, {-1440, 60}},                   // +6.0 dB, the highest a law reaches
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pan);
    ChainPlan p = plan_of(k.pan);
    widen_send_build(p, k.law, k.flags, {});
    EXPECT_EQ(p.widen_send_reason, "");
    EXPECT_EQ(p.leg_levels, k.legs);
  }
  EXPECT_EQ(fader_level(4.5), 120);  // the rule the legs take: above +12 dB held at +12 dB
}

TEST(widensend, chain_writer_facts) {
  PlugLibrary lib;
  lib.widen_buses = {"Bus 9-10"};
  ChainPlan p = plan_of(0.3);
  p.center_gain = 0.5;
  p.leg_levels = {-31, 0};
  SendRow pre;
  pre.aux_name = "Verb";
  pre.pre_fader = true;
  pre.gain = 0.5;
  p.sends = {pre};
  ChainResult r;
  widened_track_sends(lib, p, r);
  EXPECT_TRUE(r.widened);
  EXPECT_TRUE(r.needs_build);
  EXPECT_EQ(r.probe_text, "Bus 9-10");
  EXPECT_EQ(r.probe_numbers, (std::array<std::int32_t, 2>{-31, 0}));
  EXPECT_EQ(lib.widen_buses_used, 1u);
  EXPECT_TRUE(r.knob_given);
  EXPECT_EQ(r.knob_value, -60);
  EXPECT_DOUBLE_EQ(r.probe_value, 0.5);
  ASSERT_EQ(lib.notes.size(), 3u);
  EXPECT_EQ(lib.notes[0],
            "track 1 'Keys': its PRE-fader send to 'Verb': a STEREO send at -6.0 dB, its two "
            "knobs hard left and right (REAPER's pre-fader receive takes the plug-in's two sides "
            "ahead of the track's pan)");
  EXPECT_EQ(lib.notes[1],
            "track 1 'Keys': its pan +30% after the plug-in that makes it stereo is a BALANCE "
            "(REAPER lowers one side; a Pro Tools strip cannot): BUILT from two mono aux tracks, "
            "'Keys (L)' and 'Keys (R)', fed by the track through Bus 9-10, each side at REAPER's "
            "level (measured rule): left -3.1 dB, right +0.0 dB. The track itself has no main "
            "output");
  EXPECT_EQ(lib.notes[2],
            "track 1 'Keys': the plug-in above makes this mono track STEREO: its two pan knobs "
            "are written hard left and right (as Pro Tools has them on such a track), and its "
            "fader -6.0 dB: REAPER plays the track at the pan law's center gain (-6.02 dB) on "
            "each side, a Pro Tools strip with its knobs hard over at its fader");

  // No bus left: nothing built; a dual-pan track at -1 and 1 plays at 0 dB; fader gain 0 is off.
  ChainResult r2;
  ChainPlan dual = plan_of(0.3);
  dual.fader_flag = 1;
  dual.pan_mode = 6;
  widened_track_sends(lib, dual, r2);
  EXPECT_FALSE(r2.needs_build);
  EXPECT_FALSE(r2.knob_given);
  EXPECT_NE(lib.notes.back().find("(0 dB: the track is in dual pan, its knobs hard left and right)"),
            std::string::npos);
  ChainResult r3;
  ChainPlan silent = plan_of(0.0);
  silent.volpan[0] = 0;
  silent.auto_trim = true;
  widened_track_sends(lib, silent, r3);
  EXPECT_TRUE(r3.knob_given);
  EXPECT_EQ(r3.knob_value, -1440);
  EXPECT_TRUE(r3.knob_unset);

  // Volume automation moves with the fader.
  ChainResult r4;
  ChainPlan automated = plan_of(0.0);
  automated.center_gain = 0.5;
  automated.auto_trim = true;
  automated.auto_trim_value = static_cast<std::uint32_t>(-30);
  automated.auto_trim_gain = 1.0;
  const std::size_t before = lib.notes.size();
  widened_track_sends(lib, automated, r4);
  EXPECT_EQ(r4.knob_value, -90);
  EXPECT_EQ(lib.notes[before],
            "track 1 'Keys': its volume automation moved -6.0 dB with the fader (the track made "
            "stereo by a plug-in)");
}

}  // namespace
}  // namespace korrin
