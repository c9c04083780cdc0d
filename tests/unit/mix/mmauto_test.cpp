// The lane planners of one track: volume and mute with their notes and Avid Trims, the pan,
// width and dual pan planners on their edge cases, the aux-track lanes, and the lanes of real
// projects as the program's own reader makes their models.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mix/ptx_mmauto.h"
#include "mix/ptx_mmenv.h"
#include "mix/ptx_mmfader.h"
#include "mix/ptx_staticmix.h"
#include "routing/ptx_mmsends.h"
#include "runtime/ptx_compat.h"
#include "support/project_models.h"
#include "support/support.h"

namespace korrin {
namespace {

std::vector<EnvPoint> pts(std::initializer_list<EnvPoint> list) { return list; }

LevelSetup setup_of(std::int32_t channels, int pan_mode = -1) {
  LevelSetup s;
  s.fader.name = "T";
  s.fader.label = "track 1 'T'";
  s.fader.channels = channels;
  s.channels = channels;
  if (pan_mode >= 0) {
    s.fader.has_pan_mode = true;
    s.fader.pan_mode = pan_mode;
  }
  return s;
}

PanLawContext law_of(double gain, std::uint32_t flags, std::string depth = "") {
  return {PanLaw{gain, flags}, std::move(depth), 48000};
}

struct Planned {
  MixValues mix;
  TrackLanes lanes;
};

Planned plan(const LevelSetup& setup, const Envelope& env, const PanLawContext& law) {
  Planned p;
  volume_lanes(setup, env, law, p.mix, p.lanes);
  return p;
}

bool has_text(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

bool no_negative(const BreakpointList& list) {
  for (const Breakpoint& b : list.breakpoints)
    if (b.position < 0) return false;
  return true;
}

TEST(mmauto, fresh_records) {
  const TrackLanes lanes;
  EXPECT_FALSE(lanes.has_volume || lanes.has_mute || lanes.has_pan || lanes.has_build);
  EXPECT_EQ(lanes.auto_mode, 1u);
  EXPECT_EQ(lanes.base_gain, 1.0);
  const EnvContext ctx;
  EXPECT_EQ(ctx.level_factor.kind, 0);
  EXPECT_EQ(ctx.level_factor.divisor, 1.0);
  static_assert(!std::is_copy_constructible_v<EnvContext> && !std::is_move_constructible_v<EnvContext>);
  static_assert(std::is_same_v<mmenv::LevelCallback, double (*)(mmenv::StPan&, double)>);
}

TEST(mmauto, volume_lanes_and_avid_trims) {
  const PanLawContext law = law_of(1.0, 0);
  Envelope env;
  env.has_volume = true;

  // One point of 2.0 on a fader at 0 dB: the fader, no lane.
  env.volume = pts({{1, 2.0, 0}});
  Planned p = plan(setup_of(1), env, law);
  EXPECT_FALSE(p.lanes.has_volume);
  EXPECT_EQ(p.mix.level, 60);
  EXPECT_TRUE(p.mix.has_fader);
  EXPECT_EQ(p.lanes.notes, (std::vector<std::string>{
                               "track 1 'T': its volume envelope holds one value throughout: "
                               "written as the fader, +6.0 dB"}));

  // Reaching 4.0 (+12.04 dB): 0.1 dB into one Avid Trim, the lane 0.1 dB lower.
  env.volume = pts({{0, 1.0, 0}, {1, 4.0, 0}});
  p = plan(setup_of(1), env, law);
  EXPECT_EQ(p.lanes.trim_tenths, 1);
  EXPECT_EQ(p.lanes.volume.initial, -1);
  EXPECT_FALSE(has_text(p.lanes.notes, "held at +12.0 dB there"));

  // Reaching 8.0 (+18.06 dB): one Avid Trim holds +6 dB at most, the lane 6 dB lower, and the
  // 0.06 dB past it held at +12 dB on the fader, named.
  env.volume = pts({{0, 1.0, 0}, {1, 8.0, 0}});
  p = plan(setup_of(1), env, law);
  EXPECT_EQ(p.lanes.trim_tenths, 60);
  EXPECT_DOUBLE_EQ(p.lanes.base_gain, std::pow(10.0, -60.0 / 200));
  EXPECT_EQ(p.lanes.trim_reason, "its volume envelope's level");
  EXPECT_TRUE(has_text(p.lanes.notes,
                       "track 1 'T': volume envelope: it reaches +18.06 dB with the track's fader, "
                       "above the top of a Pro Tools fader: the automation is written 6.0 dB lower "
                       "throughout and that +6.0 dB is in 1 Avid Trim(s) LAST in the track's chain"));
  EXPECT_EQ(p.lanes.unwritten,
            (std::vector<std::string>{
                "track 1 'T': the 1 Avid Trim(s) of +6.0 dB LAST in the track's chain for its "
                "volume envelope's level: plug-ins that the plug-ins element writes where it can; "
                "the automation is written that much lower"}));
  EXPECT_TRUE(p.lanes.has_volume);
  EXPECT_EQ(p.lanes.volume.initial, -60);
  EXPECT_TRUE(has_text(p.lanes.notes,
                       "track 1 'T': volume envelope: it reaches +12.06 dB with the track's fader, "
                       "above the top of a Pro Tools fader: held at +12.0 dB there"));

  // The same kept on the fader: no trims, held at +12 dB.
  LevelSetup keep = setup_of(1);
  keep.keep_on_fader = true;
  p = plan(keep, env, law);
  EXPECT_EQ(p.lanes.trim_tenths, 0);
  EXPECT_TRUE(p.lanes.unwritten.empty());
  EXPECT_TRUE(has_text(p.lanes.notes,
                       "track 1 'T': volume envelope: it reaches +18.06 dB with the track's fader, "
                       "above the top of a Pro Tools fader: held at +12.0 dB there"));
  EXPECT_EQ(p.lanes.volume.breakpoints.back().value, 120);

  // A value that overflows with its fader: no trims (an infinite peak has no count), the level
  // rule holds it at the top, and nothing throws.
  LevelSetup huge = setup_of(1);
  huge.base_gain = 1e300;
  env.volume = pts({{0, 1.0, 0}, {1, 1e300, 0}});
  p = plan(huge, env, law);
  EXPECT_EQ(p.lanes.trim_tenths, 0);
  EXPECT_EQ(p.mix.level, 120);

  // Volume points before the session start fold into the fader before the lane.
  env.volume = pts({{-2, 0.5, 1}, {-1, 1.0, 1}, {1, 0.25, 1}});
  p = plan(setup_of(1), env, law);
  EXPECT_EQ(p.mix.level, 0);
  EXPECT_TRUE(no_negative(p.lanes.volume));
  EXPECT_EQ(p.lanes.volume.breakpoints.front().position, 47999);

  // Too many breakpoints at 48 samples: every 96, named in the note.
  std::vector<EnvPoint> ramps;
  for (int k = 0; k <= 320; ++k) ramps.push_back({k * 0.1, k % 2 == 0 ? 1.0 : 0.01, 0});
  env.volume = ramps;
  p = plan(setup_of(1), env, law);
  ASSERT_TRUE(p.lanes.has_volume);
  EXPECT_LE(p.lanes.volume.breakpoints.size(), kMaxBreakpoints);
  EXPECT_TRUE(p.lanes.notes.back().ends_with(
      " (taken every 96 samples to keep the count writable)"))
      << p.lanes.notes.back();

  // Square steps at every point: no grid helps, the envelope is refused and the fader stays.
  std::vector<EnvPoint> steps;
  for (int k = 0; k < 20000; ++k) steps.push_back({k * 0.01, k % 2 == 0 ? 1.0 : 0.5, 1});
  env.volume = steps;
  p = plan(setup_of(1), env, law);
  EXPECT_FALSE(p.lanes.has_volume);
  EXPECT_FALSE(p.mix.has_fader);
  ASSERT_EQ(p.lanes.unwritten.size(), 1u);
  EXPECT_TRUE(p.lanes.unwritten[0].ends_with(
      " breakpoints would be needed, more than this tool writes; the envelope is not written"));
}

TEST(mmauto, points_beyond_the_last_lane_sample) {
  // A lane's positions are unsigned 32-bit: a point past them is refused before any grid is
  // made or any time is rounded (1e300 s would not round, 1e6 s would make a grid of a
  // billion positions).
  const PanLawContext law = law_of(0.5, 0);
  Envelope env;
  env.has_volume = true;
  env.volume = pts({{0, 1.0, 0}, {1e6, 0.5, 0}});
  env.has_mute = true;
  env.mute = pts({{0, 1.0, 1}, {1e300, 0.0, 1}});
  env.has_pan = true;
  env.pan = pts({{-1e300, 0.0, 0}, {1, 0.5, 0}});
  const Planned p = plan(setup_of(1), env, law);
  EXPECT_FALSE(p.lanes.has_volume || p.lanes.has_mute || p.lanes.has_pan);
  EXPECT_EQ(p.lanes.unwritten,
            (std::vector<std::string>{
                "track 1 'T': envelope MUTEENV has a point beyond the last sample an automation "
                "lane holds (sample 4294967295): not written",
                "track 1 'T': envelope PANENV2 has a point beyond the last sample an automation "
                "lane holds (sample 4294967295): not written",
                "track 1 'T': envelope VOLENV2 has a point beyond the last sample an automation "
                "lane holds (sample 4294967295): not written"}));
  // The boundary: 89,000 s at 48 kHz (sample 4,272,000,000) fits, 89,500 s does not.
  env.has_mute = env.has_pan = false;
  env.volume = pts({{89000, 0.5, 0}});
  Planned q = plan(setup_of(1), env, law);
  EXPECT_TRUE(q.lanes.unwritten.empty());
  EXPECT_EQ(q.mix.level, -60);
  env.volume = pts({{89500, 0.5, 0}});
  q = plan(setup_of(1), env, law);
  EXPECT_EQ(q.lanes.unwritten.size(), 1u);
  EXPECT_FALSE(q.mix.has_fader);
}

TEST(mmauto, mute_lanes) {
  const PanLawContext law = law_of(1.0, 0);
  Envelope env;
  env.has_mute = true;
  env.mute = pts({{0, 1.0, 0}, {1, 0.0, 0}});

  LevelSetup muted = setup_of(1);
  muted.muted = true;
  Planned p = plan(muted, env, law);
  EXPECT_FALSE(p.lanes.has_mute);
  EXPECT_TRUE(p.lanes.start_muted);
  EXPECT_EQ(p.lanes.notes, (std::vector<std::string>{
                               "track 1 'T': it is muted by its button, so its mute envelope "
                               "changes nothing: written muted, no automation"}));

  // The ramp reaches 0.25 on sample 36000, which REAPER still plays: muted from 36001.
  p = plan(setup_of(1), env, law);
  ASSERT_TRUE(p.lanes.has_mute);
  EXPECT_EQ(p.lanes.mute.initial, 0);
  EXPECT_EQ(p.lanes.mute.breakpoints, (std::vector<Breakpoint>{{36001, 1}}));
  EXPECT_FALSE(p.lanes.start_muted);
  EXPECT_EQ(p.lanes.notes[0],
            "track 1 'T': mute envelope of 2 point(s): written as 1 mute breakpoint(s) (REAPER "
            "plays the track where the envelope is at 0.25 or above, measured); sounding at the "
            "session start");

  env.mute = pts({{2, 0.2, 1}});
  p = plan(setup_of(1), env, law);
  EXPECT_FALSE(p.lanes.has_mute);
  EXPECT_TRUE(p.lanes.start_muted);
  EXPECT_EQ(p.lanes.notes[0],
            "track 1 'T': its mute envelope holds the track muted throughout: written as the mute "
            "button");
}

Envelope pan_env(std::vector<EnvPoint> points) {
  Envelope env;
  env.has_pan = true;
  env.pan = std::move(points);
  return env;
}

TEST(mmauto, mono_pan) {
  // Under the session's Pan Depth: plain positions, no level in the volume.
  Envelope env = pan_env(pts({{0, 0.0, 0}, {1, 0.5, 0}}));
  Planned p = plan(setup_of(1), env, law_of(0.7071067811865476, 0, "3.0"));
  ASSERT_TRUE(p.lanes.has_pan);
  EXPECT_EQ(p.lanes.pan.initial, 0);
  EXPECT_EQ(p.lanes.pan.breakpoints.back().value, -50);  // round half to even of -100 x 0.5
  EXPECT_LE(p.lanes.pan.breakpoints.back().position, 48000);
  EXPECT_FALSE(p.lanes.has_volume);
  ASSERT_EQ(p.lanes.notes.size(), 1u);
  EXPECT_TRUE(p.lanes.notes[0].starts_with(
      "track 1 'T': pan envelope of 2 point(s) (REAPER plays the track at its knob less the "
      "envelope, measured): written as "));
  EXPECT_FALSE(has_text(p.lanes.notes, "volume automation"));

  // Without a Pan Depth the law's level goes to the volume lane.
  p = plan(setup_of(1), env, law_of(0.5, 0));
  EXPECT_TRUE(p.lanes.has_pan);
  EXPECT_TRUE(p.lanes.notes[0].ends_with(
      "; the level REAPER's pan law gives at each place is in the volume automation"));
  ASSERT_TRUE(p.lanes.has_volume);
  EXPECT_TRUE(has_text(p.lanes.notes,
                       "track 1 'T': no volume envelope, but its pan envelope moves the level "
                       "under the project's pan law: written as "));

  // One place throughout.
  p = plan(setup_of(1), pan_env(pts({{0, 0.0, 0}, {2, 0.0, 0}})), law_of(1.0, 0, "3.0"));
  EXPECT_FALSE(p.lanes.has_pan);
  EXPECT_FALSE(p.mix.has_pan);
  EXPECT_EQ(p.lanes.notes, (std::vector<std::string>{
                               "track 1 'T': its pan envelope holds one place throughout: written "
                               "as the pan, +0"}));

  // Points before the start: no negative position.
  p = plan(setup_of(1), pan_env(pts({{-1, 1.0, 0}, {1, -1.0, 0}})), law_of(0.5, 0));
  EXPECT_TRUE(p.lanes.has_pan);
  EXPECT_TRUE(no_negative(p.lanes.pan));
  EXPECT_TRUE(no_negative(p.lanes.volume));
  EXPECT_EQ(p.lanes.pan.initial, 0);  // the envelope is at 0 at the session start
}

TEST(mmauto, stereo_pan_and_width) {
  // A stereo track in pan mode 3: handed to the sends element.
  Envelope env = pan_env(pts({{0, 0.0, 0}, {1, 0.5, 0}}));
  Planned p = plan(setup_of(2, 3), env, law_of(1.0, 0));
  EXPECT_TRUE(p.lanes.handed_pan);
  EXPECT_EQ(p.lanes.handed_pan_points.size(), 2u);
  EXPECT_EQ(p.lanes.pending, (std::vector<std::string>{
                                 "track 1 'T': pan envelope of 2 point(s) on a stereo track: only "
                                 "a mono track's pan envelope is written"}));
  EXPECT_FALSE(p.lanes.has_pan || p.lanes.has_left_knob);

  // A width envelope on a mono track in pan mode 5.
  Envelope width;
  width.has_width = true;
  width.width = pts({{0, 1.0, 0}, {1, 0.0, 0}, {2, 1.0, 0}});
  p = plan(setup_of(1, 5), width, law_of(1.0, 0));
  EXPECT_EQ(p.lanes.unwritten,
            (std::vector<std::string>{"track 1 'T': envelope WIDTHENV2 with 3 point(s)"}));

  // Pan mode 5 on a stereo track: the two sides built on mono aux tracks.
  env.has_width = true;
  env.width = width.width;
  p = plan(setup_of(2, 5), env, law_of(0.7071067811865476, 0));
  EXPECT_TRUE(p.lanes.build_wanted);
  ASSERT_TRUE(p.lanes.has_build);
  EXPECT_EQ(p.lanes.build_what,
            "a pan envelope of 2 point(s) and a width envelope of 3 point(s)");
  EXPECT_FALSE(p.lanes.build_left_level.breakpoints.empty());
  EXPECT_EQ(p.lanes.pending.back(),
            "track 1 'T': stereo pan (PANMODE 5) with a pan envelope of 2 point(s) and a width "
            "envelope of 3 point(s): it is written only as a build on two mono aux tracks with "
            "their pan and volume automation, which the sends element makes where it can");

  // Not a rule under a Pan Depth of 4.5.
  p = plan(setup_of(2, 5), env, law_of(0.7071067811865476, 0, "4.5"));
  EXPECT_FALSE(p.lanes.build_wanted);
  EXPECT_TRUE(has_text(p.lanes.unwritten, "is not a rule yet, so the envelope(s) are not written"));
}

Envelope dual_env(std::vector<EnvPoint> left, std::vector<EnvPoint> right) {
  Envelope env;
  env.has_dual_left = !left.empty();
  env.has_dual_right = !right.empty();
  env.dual_left = std::move(left);
  env.dual_right = std::move(right);
  return env;
}

TEST(mmauto, dual_pan) {
  const Envelope env = dual_env(pts({{0, 0.0, 0}, {1, 0.5, 0}}), pts({{0, 0.0, 0}, {1, -0.5, 0}}));
  LevelSetup stereo = setup_of(2, 6);
  stereo.fader.left_knob = -0.5;
  stereo.fader.right_knob = 0.5;

  // Knobs off rest, no Pan Depth: a build of four lanes, pending.
  Planned p = plan(stereo, env, law_of(0.5, 0));
  ASSERT_TRUE(p.lanes.has_build);
  EXPECT_FALSE(p.lanes.has_left_knob || p.lanes.has_right_knob);
  EXPECT_EQ(p.lanes.build_mode, "dual pan (PANMODE 6)");
  EXPECT_NE(p.lanes.pending.back().find(kDualPanBuild), std::string::npos);
  EXPECT_EQ(p.lanes.pending.back(),
            "track 1 'T': dual pan envelope(s) DUALPANENVL (2 point(s)) and DUALPANENV (2 "
            "point(s)): its two sides are written only as a build on two mono aux tracks, which "
            "the sends element makes where it can");
  EXPECT_TRUE(p.lanes.build_rule.find("-50% and +50%") != std::string::npos);

  // The same under a Pan Depth of 4.5: the knobs note, nothing planned.
  p = plan(stereo, env, law_of(0.5, 0, "4.5"));
  EXPECT_FALSE(p.lanes.has_build || p.lanes.has_left_knob || p.lanes.has_volume);
  ASSERT_EQ(p.lanes.unwritten.size(), 1u);
  EXPECT_TRUE(p.lanes.unwritten[0].starts_with(
      "track 1 'T': dual pan envelope(s) DUALPANENVL (2 point(s)) and DUALPANENV (2 point(s)) "
      "with the track's knobs at -50% and +50%: REAPER places each side"));

  // Knobs hard, both sides equally far from the centre: knob lanes, no build.
  LevelSetup hard = setup_of(2, 6);
  hard.fader.left_knob = -1;
  hard.fader.right_knob = 1;
  p = plan(hard, env, law_of(0.5, 0));
  EXPECT_FALSE(p.lanes.has_build);
  EXPECT_TRUE(p.lanes.has_left_knob && p.lanes.has_right_knob);
  EXPECT_FALSE(has_text(p.lanes.notes, "each side of the file wants a level of its own"));
  EXPECT_TRUE(no_negative(p.lanes.left_knob));
  // Points before the session start: none of the knob lanes' positions is negative.
  p = plan(hard, dual_env(pts({{-2, 0.5, 0}, {1, 0.0, 0}}), pts({{-1, -0.5, 0}, {2, 0.5, 0}})),
           law_of(0.5, 0));
  EXPECT_TRUE(p.lanes.has_left_knob || p.lanes.has_build);
  EXPECT_TRUE(no_negative(p.lanes.left_knob) && no_negative(p.lanes.right_knob));
  EXPECT_TRUE(no_negative(p.lanes.build_left_pan) && no_negative(p.lanes.build_right_level));
  EXPECT_TRUE(no_negative(p.lanes.volume));

  // Dual pan envelopes on a stereo track in pan mode 5, and on a mono track under flags above 8.
  p = plan(setup_of(2, 5), env, law_of(0.5, 0));
  EXPECT_TRUE(has_text(p.lanes.unwritten,
                       " on a stereo track that is not in dual pan (PANMODE 5): not written (what "
                       "REAPER plays of them there was not measured)"));
  p = plan(setup_of(1, 6), env, law_of(0.5, 9));
  EXPECT_TRUE(has_text(p.lanes.unwritten,
                       " on a mono track: not written (what REAPER plays of them there was not "
                       "measured)"));

  // A mono track in dual pan: the pan lane, the level in the volume.
  p = plan(setup_of(1, 6), dual_env(pts({{0, 0.0, 0}, {1, 0.5, 0}}), {}), law_of(0.5, 0));
  EXPECT_TRUE(p.lanes.has_pan);
  EXPECT_TRUE(has_text(p.lanes.notes, " on a track that plays a mono file "));
  EXPECT_TRUE(has_text(p.lanes.notes, ", the level REAPER's pan law gives at each place in the "
                                      "volume automation"));
}

TEST(mmauto, aux_build_lanes) {
  SendsWork work;
  work.law = PanLaw{0.5, 0};
  work.rate = 48000;
  Envelope e = dual_env(pts({{0, 0.0, 0}, {1, 0.5, 0}}), {});
  e.has_volume = true;
  e.volume = pts({{0, 1.0, 0}, {1, 0.5, 0}});
  e.has_mute = true;
  e.mute = pts({{0, 1.0, 1}, {1, 0.0, 1}});
  work.envelopes.push_back(e);
  AuxSource a;
  a.name = "Bus";
  a.label = "track 1 'Bus'";
  a.number = 1;
  a.has_pan_mode = true;
  a.pan_mode = 5;  // not dual pan: the planner refuses the envelopes
  AuxLanes out;
  aux_build_lanes(work, a, out, 1.0, false);
  ASSERT_EQ(work.plan.unwritten.size(), 1u);
  EXPECT_EQ(work.plan.unwritten[0],
            "Automation NOT WRITTEN (track 1 'Bus': dual pan envelope(s) DUALPANENVL (2 point(s)) "
            "on a stereo track that is not in dual pan (PANMODE 5): not written (what REAPER "
            "plays of them there was not measured))");
  EXPECT_TRUE(out.knobs_static);
  ASSERT_TRUE(out.has_volume);
  EXPECT_EQ(out.level, 0);
  EXPECT_EQ(out.volume.breakpoints.back().value, -60);
  EXPECT_LE(out.volume.breakpoints.back().position, 48000);
  ASSERT_TRUE(out.has_mute);
  EXPECT_FALSE(out.start_muted);
  EXPECT_EQ(out.mute.breakpoints, (std::vector<Breakpoint>{{48000, 1}}));
  EXPECT_TRUE(has_text(work.plan.notes,
                       "track 1 'Bus': its mute envelope: written as 1 mute breakpoint(s) on the "
                       "aux track, sounding at the session start"));
  EXPECT_TRUE(has_text(work.plan.notes, "track 1 'Bus': its volume envelope of 2 point(s), times "
                                        "its fader: written as "));

  // A build for an aux track is named, never dropped in silence.
  SendsWork build = work;
  build.plan = {};
  AuxSource b = a;
  b.pan_mode = 6;
  b.left_knob = -0.5;
  b.right_knob = 0.5;
  AuxLanes bout;
  aux_build_lanes(build, b, bout, 1.0, true);
  EXPECT_TRUE(has_text(build.plan.unwritten, "Automation NOT WRITTEN (aux 'Bus'): track 1 'Bus': "
                                             "dual pan envelope(s) DUALPANENVL (2 point(s)) on a "
                                             "track that becomes an aux track"));
  EXPECT_FALSE(bout.has_volume);  // skipped
  // A track number outside the list plans nothing.
  AuxSource none = a;
  none.number = 2;
  SendsWork untouched = work;
  aux_build_lanes(untouched, none, bout, 1.0, false);
  EXPECT_EQ(untouched.plan.notes, work.plan.notes);
}

std::string list_text(const char* what, const BreakpointList& list) {
  std::string text = std::string(what) + " initial " + compat::str_i32(list.initial) + ", " +
                     compat::str_u64(list.breakpoints.size()) + " breakpoint(s):";
  for (const Breakpoint& b : list.breakpoints)
    text += " " + compat::str_i64(b.position) + "=" + compat::str_i32(b.value);
  return text + "\n";
}

// Every track of a fixture project planned, as text.
std::string planned_text(const std::string& model, std::uint32_t rate) {
  mmfader::FaderFacts facts;
  std::string error;
  std::vector<Envelope> envelopes;
  std::set<std::int32_t> sources;
  EXPECT_TRUE(mmfader::read_tracks(model, facts, error)) << error;
  EXPECT_TRUE(track_envelopes(model, envelopes, error, sources)) << error;
  const PanLaw law{facts.pan_law, static_cast<std::uint32_t>(std::max(facts.pan_law_flags, 0))};
  const PanLawContext ctx{law, pan_depth_text(law.gain, law.flags), static_cast<double>(rate)};
  std::string text;
  for (std::size_t i = 0; i < facts.tracks.size() && i < envelopes.size(); ++i) {
    const mmfader::TrackFader& t = facts.tracks[i];
    LevelSetup setup;
    level_setup(setup, t, static_pan_fader(t, law.gain, facts.pan_law_flags), ctx, false, false);
    MixValues mix;
    TrackLanes lanes;
    volume_lanes(setup, envelopes[i], ctx, mix, lanes);
    for (const std::string& n : lanes.notes) text += "NOTE " + n + "\n";
    for (const std::string& n : lanes.unwritten) text += "NOT WRITTEN " + n + "\n";
    for (const std::string& n : lanes.pending) text += "PENDING " + n + "\n";
    if (lanes.has_volume) text += list_text(t.label.c_str(), lanes.volume);
  }
  return text;
}

TEST(mmauto, real_projects) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::string model, error;
  std::uint32_t rate = 0;
  ASSERT_TRUE(testing::read_project_model(testing::fixture("rpp/lordB8r__Untitled.rpp"), model, rate, error))
      << error;
  const std::string text = planned_text(model, rate);
  EXPECT_NE(text.find("NOTE track 1 'vox (primary)': volume envelope of 7 point(s) with fader "
                      "scaling, times the fader: written as "),
            std::string::npos)
      << text;
  EXPECT_TRUE(testing::matches_golden("mmauto/lordB8r_untitled.txt", text));

  // Every fixture project plans without failing.
  for (const auto& entry : std::filesystem::directory_iterator(testing::fixture("rpp"))) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".rpp" && ext != ".RPP") continue;
    if (!testing::read_project_model(entry.path(), model, rate, error)) continue;
    planned_text(model, rate);
  }
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

// A lane as its initial value, its count and a hash of its breakpoints.
std::string lane_digest(const char* what, const BreakpointList& list) {
  std::uint64_t h = 1469598103934665603ull;
  for (const Breakpoint& b : list.breakpoints)
    for (const std::uint64_t v : {static_cast<std::uint64_t>(b.position),
                                  static_cast<std::uint64_t>(static_cast<std::uint32_t>(b.value))})
      h = (h ^ v) * 1099511628211ull;
  return std::string(what) + " " + compat::str_i32(list.initial) + " n " +
         compat::str_u64(list.breakpoints.size()) + " h " + compat::str_u64(h) + "\n";
}

std::string lanes_text(const MixValues& mix, const TrackLanes& l) {
  std::string t = "mix " + compat::str_i32(mix.level) + " " + compat::str_i32(mix.pan) + " " +
                  compat::str_i32(mix.left_knob) + " " + compat::str_i32(mix.right_knob) + " " +
                  (mix.has_fader ? "F" : "-") + (mix.has_pan ? "P" : "-") +
                  (mix.has_left_knob ? "L" : "-") + (mix.has_right_knob ? "R" : "-") + "\n";
  if (l.has_volume) t += lane_digest("volume", l.volume);
  if (l.has_pan) t += lane_digest("pan", l.pan);
  if (l.has_left_knob) t += lane_digest("left knob", l.left_knob);
  if (l.has_right_knob) t += lane_digest("right knob", l.right_knob);
  if (l.has_build) {
    t += lane_digest("build left pan", l.build_left_pan);
    t += lane_digest("build right pan", l.build_right_pan);
    t += lane_digest("build left level", l.build_left_level);
    t += lane_digest("build right level", l.build_right_level);
    t += "build peak " + compat::format_fixed(l.build_peak_db, 9) + "\n";
  }
  t += "trim " + compat::str_i32(l.trim_tenths) + "\n";
  for (const std::string& n : l.notes) t += "NOTE " + n + "\n";
  for (const std::string& n : l.unwritten) t += "NOT WRITTEN " + n + "\n";
  for (const std::string& n : l.pending) t += "PENDING " + n + "\n";
  return t;
}

// Points at random times within -0.5 .. 8 s (unsorted), values within -lo..hi, every shape.
std::vector<EnvPoint> random_points(std::uint32_t& seed, int n, double lo, double hi) {
  std::vector<EnvPoint> out;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0;
  };
  for (int k = 0; k < n; ++k) {
    const double t = -0.5 + 8.5 * next();
    const double v = lo + (hi - lo) * next();
    out.push_back({t, v, static_cast<std::int32_t>(next() * 6)});
  }
  return out;
}

// The pan, width and dual pan planners (and the volume lane that carries the level their pan
// law gives) over drawn and random envelopes: the listing holds what they plan, so any change
// in how the grid is walked that moves a breakpoint, a note or a memo's first place shows.
TEST(mmauto, pan_planners_listing) {
  std::uint32_t seed = 2026;
  struct Shape {
    const char* name;
    std::vector<EnvPoint> a, b;
  };
  std::vector<Shape> shapes = {
      {"sweep", pts({{0.0, -1.0, 0}, {3.0, 1.0, 0}}), pts({{0.5, 0.2, 0}, {2.0, 0.9, 0}})},
      {"slow ride", pts({{0.2, 0.1, 0}, {2.0, 0.12, 0}, {5.0, -0.4, 2}, {7.5, 0.3, 0}}),
       pts({{1.0, 1.0, 0}, {6.0, 0.4, 0}})},
      {"square and jump", pts({{0, 0.5, 1}, {1, -0.5, 1}, {2, 0.25, 0}, {2, -0.75, 0}, {4, 0.0, 0}}),
       pts({{0, -0.3, 0}, {2, -0.3, 0}, {3, 0.6, 1}})},
      {"before the start", pts({{-1.0, 1.0, 0}, {0.0, 0.0, 0}, {1.0, -1.0, 0}}),
       pts({{-0.5, 0.0, 0}, {0.8, 0.5, 0}})},
      {"beyond the places", pts({{0, -3.0, 0}, {2, 3.0, 0}, {3, 0.000001, 0}}),
       pts({{0, 2.0, 0}, {2, -2.0, 0}})},
  };
  for (int r = 0; r < 4; ++r) {
    shapes.push_back({"random", random_points(seed, 5 + 7 * r, -1.2, 1.2),
                      random_points(seed, 3 + 5 * r, -1.2, 1.2)});
  }
  const std::vector<EnvPoint> volume = pts({{0.3, 0.5, 0}, {4.0, 1.5, 0}, {6.0, 0.8, 1}});

  struct Setup {
    const char* name;
    int channels, pan_mode;
    double gain;
    std::uint32_t flags;
    const char* depth;
    double pan, width, left_knob, right_knob;
    bool dual, with_volume;
  };
  const Setup setups[] = {
      {"mono pan -3 dB", 1, -1, 0.707946, 0, "", 0.0, 1.0, -1, 1, false, false},
      {"mono pan -3 dB with volume", 1, -1, 0.707946, 0, "", 0.25, 1.0, -1, 1, false, true},
      {"mono pan 0 dB flags 3", 1, 3, 1.0, 3, "", -0.4, 1.0, -1, 1, false, true},
      {"mono pan Pan Depth 3.0", 1, -1, 0.707946, 0, "3.0", 0.1, 1.0, -1, 1, false, true},
      {"stereo pan", 2, 5, 0.707946, 0, "", 0.2, 0.8, -1, 1, false, false},
      {"stereo pan 0 dB with volume", 2, 5, 1.0, 0, "", -0.1, 1.0, -1, 1, false, true},
      {"mono dual", 1, 6, 0.707946, 0, "", 0.0, 1.0, -1, 1, true, true},
      {"mono dual knobs in", 1, 6, 0.5, 0, "", 0.0, 1.0, -0.3, 0.6, true, false},
      {"stereo dual", 2, 6, 0.707946, 0, "", 0.0, 1.0, -1, 1, true, true},
      {"stereo dual 0 dB", 2, 6, 1.0, 0, "", 0.0, 1.0, -1, 1, true, false},
      {"stereo dual Pan Depth 3.0", 2, 6, 0.707946, 0, "3.0", 0.0, 1.0, -1, 1, true, true},
      {"stereo dual built", 2, 6, 0.707946, 0, "", 0.0, 1.0, -0.5, 0.5, true, false},
  };
  std::string text;
  for (const Setup& s : setups) {
    for (const Shape& shape : shapes) {
      LevelSetup setup = setup_of(s.channels, s.pan_mode);
      setup.fader.pan = s.pan;
      setup.fader.width = s.width;
      setup.fader.left_knob = s.left_knob;
      setup.fader.right_knob = s.right_knob;
      Envelope env;
      if (s.dual) {
        env = dual_env(shape.a, shape.b);
      } else {
        env.has_pan = true;
        env.pan = shape.a;
        if (s.pan_mode == 5) {
          env.has_width = true;
          env.width = shape.b;
        }
      }
      if (s.with_volume) {
        env.has_volume = true;
        env.volume = volume;
      }
      const Planned p = plan(setup, env, law_of(s.gain, s.flags, s.depth));
      text += std::string("== ") + s.name + ", " + shape.name + "\n" + lanes_text(p.mix, p.lanes);
    }
  }
  // Aux tracks in dual pan: their knob lanes and the level check along them.
  for (const Shape& shape : shapes) {
    SendsWork work;
    work.law = PanLaw{0.707946, 0};
    work.rate = 48000;
    work.envelopes.push_back(dual_env(shape.a, shape.b));
    AuxSource a;
    a.name = "Bus";
    a.label = "track 1 'Bus'";
    a.number = 1;
    a.has_pan_mode = true;
    a.pan_mode = 6;
    AuxLanes out;
    aux_build_lanes(work, a, out, 1.0, false);
    text += std::string("== aux dual, ") + shape.name + "\n";
    if (out.has_left_knob) text += lane_digest("left knob", out.left_knob);
    if (out.has_right_knob) text += lane_digest("right knob", out.right_knob);
    for (const std::string& n : work.plan.notes) text += "NOTE " + n + "\n";
    for (const std::string& n : work.plan.unwritten) text += "NOT WRITTEN " + n + "\n";
  }
  EXPECT_TRUE(testing::matches_golden("mmauto/pan_planners.txt", text));
}

}  // namespace
}  // namespace korrin
