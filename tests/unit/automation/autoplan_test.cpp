// The automation plan of a pass: the written tracks' lanes, the VCA fold of a lead's fader and
// volume envelope into its followers, the widen adjustment of volume lanes, the memo keys, and
// a model the plan cannot read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "record/ptx_runrecord.h"
#include "runtime/ptx_compat.h"
#include "record/ptx_runtables.h"
#include "automation/ptx_autoplan.h"
#include "support/project_models.h"
#include "support/support.h"

namespace korrin {
namespace {

const std::string kSession = std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx";

std::string track(const std::string& name, const std::string& lines) {
  return testing::track_text(name, lines);
}

std::string volume_envelope(const std::string& points) {
  return "    <VOLENV2\n      ACT 1 -1\n" + points + "    >\n";
}

const std::string kVcaLead = "    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n";
const std::string kVcaFollow = "    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n";

// A pass that wrote the named tracks with their widths ("Pad:stereo").
mm2ptx::ClipResult pass_of(const std::vector<std::string>& tracks) {
  mm2ptx::ClipResult result;
  result.steps.push_back({"addtracks.py", tracks});
  return result;
}

struct Planned {
  bool ok = false;
  std::string error;
  AutoPlan plan;
};

Planned plan_of(const std::string& model, const mm2ptx::ClipResult& pass, bool adjust = true) {
  static const Bytes session = testing::read_file(kSession);
  Planned out;
  out.ok = mm2auto::auto_plan(model, session, pass, out.plan, out.error, adjust);
  return out;
}

bool holds(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

TEST(autoplan, the_written_tracks_are_planned) {
  const std::string model = testing::model_of_tracks(
      track("Pad", volume_envelope("      PT 0 1 1\n      PT 1 0.5 0\n")) + track("Other", "") +
      track("Gone", volume_envelope("      PT 0 1 0\n")));
  const Planned p = plan_of(model, pass_of({"Pad:stereo", "Other:mono"}));
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.plan.tracks, (std::vector<std::string>{"Pad", "Other"}));
  const TrackLanes& pad = p.plan.lanes.at("Pad");
  ASSERT_TRUE(pad.has_volume);
  EXPECT_EQ(pad.volume.initial, 0);
  EXPECT_EQ(pad.volume.breakpoints, (std::vector<Breakpoint>{{47999, 0}, {48000, -60}}));
  EXPECT_FALSE(p.plan.lanes.at("Other").has_volume);
  EXPECT_EQ(p.plan.mixes.count("Gone"), 0u);

  // A project none of whose tracks the session holds: an empty plan.
  const Planned none = plan_of(model, pass_of({}));
  ASSERT_TRUE(none.ok);
  EXPECT_TRUE(none.plan.tracks.empty());
  EXPECT_TRUE(none.plan.lanes.empty());
}

// An envelope point that is no number costs that point alone, named: the envelope's other
// points are planned into its lane.
TEST(autoplan, an_envelope_point_that_is_not_a_number) {
  const std::string model = testing::model_of_tracks(
      track("Pad", volume_envelope("      PT nan 1\n      PT 0 0.5\n      PT 1 1\n")));
  const Planned p = plan_of(model, pass_of({"Pad:stereo"}));
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.plan.tracks.size(), 1u);
  EXPECT_FALSE(p.plan.lanes.empty());
  EXPECT_NE(std::find(p.plan.unwritten.begin(), p.plan.unwritten.end(),
                      "track 1 'Pad': VOLENV2: 1 point(s) of fewer than two fields or whose "
                      "fields are not numbers, left out"),
            p.plan.unwritten.end())
      << compat::join(p.plan.unwritten, "\n");
}

// A VCA lead at 0 dB whose envelope peaks at +6 dB, over a follower whose fader is at +9 dB:
// +15 dB, 3 dB past the top of a Pro Tools fader.
std::string fold_model(const std::string& follower_lines, const std::string& lead_lines = "",
                       const std::string& follower_fader = "2.8183829312644537") {
  return testing::model_of_tracks(
      track("Lead", kVcaLead + lead_lines +
                        volume_envelope("      PT 0 1.9952623149688795 0\n      PT 1 1 0\n")) +
      track("Follower",
            kVcaFollow + "    VOLPAN " + follower_fader + " 0 -1 -1 1\n" + follower_lines));
}

TEST(autoplan, a_vca_lead_folded_into_its_follower) {
  const Planned p = plan_of(fold_model(""), pass_of({"Follower:stereo"}));
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.plan.folded, (std::set<std::string>{"Follower"}));
  const TrackLanes& lanes = p.plan.lanes.at("Follower");
  ASSERT_TRUE(lanes.has_volume);
  // Written 3 dB lower: the peak at +12.0 dB, the end at +9 - 3 = +6.0 dB.
  EXPECT_EQ(lanes.volume.initial, 120);
  EXPECT_EQ(lanes.volume.breakpoints.back().value, 60);
  EXPECT_TRUE(holds(lanes.notes,
                    "track 2 'Follower': with its VCA lead's fader and volume "
                    "envelope it reaches +15.00 dB, above the top of a Pro Tools "
                    "fader: the automation is written 3.0 dB lower throughout and "
                    "that +3.0 dB is in 1 Avid Trim(s) LAST in the track's chain"));
  EXPECT_TRUE(holds(lanes.unwritten, "track 2 'Follower': the 1 Avid Trim(s) of +3.0 dB"));
  EXPECT_TRUE(holds(lanes.notes,
                    "track 2 'Follower': its VCA lead track 1 'Lead' (REAPER track "
                    "group 1) has a volume envelope of 2 point(s): the lead's fader "
                    "(+0.00 dB) and envelope are written into this track's own "
                    "volume automation, "));
  EXPECT_TRUE(holds(p.plan.notes,
                    "track 1 'Lead': a VCA lead with a volume envelope (Pro Tools' "
                    "VCA master automation is not taught): no VCA master is made; "
                    "its fader and envelope are in its followers' volume automation "
                    "(track 2 'Follower')"));
  EXPECT_EQ(p.plan.mixes.at("Follower").level, 120);
  EXPECT_TRUE(p.plan.mixes.at("Follower").has_fader);
}

TEST(autoplan, vca_folds_that_do_not_happen) {
  // A follower holding plug-ins: the rest past the fader's top would need Trims after them.
  Planned p =
      plan_of(fold_model("    <FXCHAIN\n      <VST \"VST: ReaEQ\" reaeq.so 0\n      >\n    >\n"),
              pass_of({"Follower:stereo"}));
  ASSERT_TRUE(p.ok) << p.error;
  const TrackLanes& lanes = p.plan.lanes.at("Follower");
  EXPECT_FALSE(lanes.has_volume);
  EXPECT_TRUE(p.plan.folded.empty());
  EXPECT_TRUE(holds(lanes.unwritten,
                    "above the top of a Pro Tools fader, and it holds plug-ins: the rest would go "
                    "into Avid Trims after its inserts, where they may not fit"));

  // A follower with its own mute automation stops the fold.
  p = plan_of(fold_model("    <MUTEENV\n      ACT 1 -1\n      PT 0 1 1\n      PT 1 0 1\n    >\n"),
              pass_of({"Follower:stereo"}));
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_TRUE(p.plan.folded.empty());
  EXPECT_TRUE(holds(p.plan.notes,
                    "project: REAPER track group 1, a VCA group: NOT written (its lead, track 1 "
                    "'Lead', has a volume envelope, and track 2 'Follower' already has volume, "
                    "mute or pan automation of its own)"));

  // +20 dB on the lead, +6 dB in its envelope, +12 dB on the follower: 26 dB past the top is
  // more than Avid Trims take, so the level is held at the top.
  p = plan_of(fold_model("", "    VOLPAN 10 0 -1 -1 1\n", "3.981071705534972"),
              pass_of({"Follower:stereo"}));
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.plan.folded, (std::set<std::string>{"Follower"}));
  EXPECT_TRUE(holds(p.plan.lanes.at("Follower").notes,
                    "track 2 'Follower': with its VCA lead's fader and volume envelope it reaches "
                    "+38.00 dB, above the top of a Pro Tools fader: written held at +12.0 dB"));
  EXPECT_EQ(p.plan.mixes.at("Follower").level, 120);

  // A follower the session does not hold.
  p = plan_of(fold_model(""), pass_of({}));
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(holds(p.plan.notes,
                    "and track(s) 2 are not audio tracks of the session): its followers play "
                    "WITHOUT the lead's fader in the session"));
}

TEST(autoplan, widen_adjustment) {
  // Levels +10 dB, about -118 dB and minus infinity, then 0 dB.
  const std::string model = testing::model_of_tracks(
      track("W", volume_envelope("      PT 0 3.1622776601683795 1\n      PT 1 1.2589254e-06 1\n"
                                 "      PT 2 0 1\n      PT 3 1 1\n")));
  mm2ptx::ClipResult pass = pass_of({"W:stereo"});
  const Planned before = plan_of(model, pass);
  ASSERT_TRUE(before.ok) << before.error;
  const BreakpointList& lane = before.plan.lanes.at("W").volume;
  ASSERT_EQ(lane.initial, 100);

  pass.widened["W"] = 2.0;  // +6.0 dB over the base gain of 1.0
  Planned after = plan_of(model, pass);
  ASSERT_TRUE(after.ok);
  const BreakpointList& up = after.plan.lanes.at("W").volume;
  ASSERT_EQ(up.breakpoints.size(), lane.breakpoints.size());
  EXPECT_EQ(up.initial, 120);  // +10 dB raised by 6 is held at the top
  for (std::size_t i = 0; i < lane.breakpoints.size(); ++i) {
    const std::int32_t y = lane.breakpoints[i].value;
    const std::int32_t want = y == -1440 ? -1440 : std::min(y + 60, 120);
    EXPECT_EQ(up.breakpoints[i].value, want) << i;
  }
  EXPECT_EQ(after.plan.mixes.at("W").level, 120);
  EXPECT_TRUE(holds(after.plan.lanes.at("W").notes,
                    "track 1 'W': its plug-ins' widening moves its volume automation by +6.0 dB: 2 "
                    "level(s) would pass the top of a Pro Tools fader (by up to +4.0 dB) and are "
                    "written held at +12.0 dB"));
  // Without adjust the lanes stand as planned.
  EXPECT_EQ(plan_of(model, pass, false).plan.lanes.at("W").volume, lane);

  // Lowered by 6 dB: -118 dB falls below the lowest level and is minus infinity, not -120 dB.
  pass.widened["W"] = 0.5;
  after = plan_of(model, pass);
  const BreakpointList& down = after.plan.lanes.at("W").volume;
  EXPECT_EQ(down.initial, 40);
  bool low = false;
  for (std::size_t i = 0; i < lane.breakpoints.size(); ++i) {
    const std::int32_t y = lane.breakpoints[i].value;
    if (y == -1180) {
      low = true;
      EXPECT_EQ(down.breakpoints[i].value, -1440);
    }
    EXPECT_NE(down.breakpoints[i].value, -1200);
  }
  EXPECT_TRUE(low);
  EXPECT_TRUE(holds(after.plan.lanes.at("W").notes,
                    "by -6.0 dB: 2 level(s) fall below -120.0 dB and are written at -inf"));
}

TEST(autoplan, the_memo_covers_every_input) {
  const std::string model =
      testing::model_of_tracks(track("Pad", volume_envelope("      PT 0 1 0\n      PT 1 0.5 0\n")));
  mm2ptx::ClipResult pass = pass_of({"Pad:stereo"});
  const Planned first = plan_of(model, pass);
  ASSERT_TRUE(first.ok);
  const Planned second = plan_of(model, pass);
  EXPECT_TRUE(mmauto::last_plan_from_memo());
  EXPECT_EQ(second.plan.tracks, first.plan.tracks);
  EXPECT_EQ(second.plan.lanes.at("Pad").volume, first.plan.lanes.at("Pad").volume);

  // Each change of what the plan or the sends plan reads makes the plan again.
  const auto changed = [&](auto change) {
    mm2ptx::ClipResult copy = pass;
    change(copy);
    plan_of(model, copy);
    return !mmauto::last_plan_from_memo();
  };
  EXPECT_TRUE(changed([](mm2ptx::ClipResult&) { key_pairs_ready() = !key_pairs_ready(); }));
  key_pairs_ready() = false;
  EXPECT_TRUE(changed([](mm2ptx::ClipResult& r) { r.inst_tracks[3] = "Synth"; }));
  EXPECT_TRUE(changed([](mm2ptx::ClipResult& r) {
    r.written_tracks.push_back({"Pad", "Pad.L2"});
  }));
  EXPECT_TRUE(changed([](mm2ptx::ClipResult& r) { r.tick_tracks.push_back("Pad"); }));
  EXPECT_TRUE(changed([](mm2ptx::ClipResult& r) {
    r.steps.push_back({"addtracks.py", {"X:mono"}});
  }));
  sends_memo_map()[1] = {{1, "a", "b"}};
  plan_of(model, pass);
  // An entry changed in place (the map's size unchanged) is a new input too.
  EXPECT_TRUE(changed([](mm2ptx::ClipResult&) { sends_memo_map()[1] = {{1, "a", "c"}}; }));
  sends_memo_map().clear();
  EXPECT_TRUE(changed([](mm2ptx::ClipResult&) { learned_key_inputs().insert("1\tComp\t1"); }));
  learned_key_inputs().clear();
}

}  // namespace
}  // namespace korrin
