// The balance builds of the sends planner: which tracks are built on two mono aux tracks, the
// refusals in their order, the buses they take, the lanes sampled along a pan envelope, and the
// sends moved onto the aux tracks, over made planner contexts (a made project: mmsends_test).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "routing/ptx_mmsends.h"
#include "support/sends_plan_text.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::dump;
using testing::has;

// A made context: stereo tracks 1..n panned +30% at a 0 dB pan law, and aux entries on buses.
SendsContext context_of(int tracks, int aux_entries, double law = 1.0, std::uint32_t flags = 3) {
  SendsContext c;
  c.rate = 48000;
  c.law.gain = law;
  c.law.flags = flags;
  for (int i = 1; i <= tracks; ++i) {
    SourceMix s;
    s.name = "T" + std::to_string(i);
    s.label = "track " + std::to_string(i) + " 'T" + std::to_string(i) + "'";
    s.channels = 2;
    s.pan = 0.3;
    s.track_number = static_cast<std::uint32_t>(i);
    c.source_mixes[s.track_number] = s;
    c.session_tracks[s.name] = 2;
  }
  for (int i = 0; i < aux_entries; ++i) {
    AuxEntry a;
    a.name = "A" + std::to_string(i);
    c.plan.aux_tracks.push_back(a);
  }
  return c;
}

TEST(mmsends_balance, refusals_in_their_order) {
  const std::string balance = "Mix NOT WRITTEN (track 1 'T1': its balance is NOT built from aux "
                              "tracks: ";
  struct Case {
    double law;
    std::uint32_t flags;
    std::string depth;
    std::string taken;      // a track name already in use
    std::uint32_t parent;   // feeds a folder
    std::string reason;     // empty: built
  };
  const std::vector<Case> cases = {
      {0.58, 1, "", "", 0, "what REAPER plays under this project's pan law is not a measured rule"},
      {0.59, 1, "", "", 0, ""},
      {1.0, 3, "6.0", "", 0, "the session is written at another Pan Depth than -3.0"},
      {1.0, 3, "3.0", "", 0, ""},
      {1.0, 3, "", "T1 (R)", 0, "a track is already named 'T1 (L)' or 'T1 (R)'"},
      {1.0, 3, "", "", 1,
       "it has no main output of its own (it is in a folder's bus, or its master send is off)"},
  };
  for (const Case& k : cases) {
    SendsContext c = context_of(1, 0, k.law, k.flags);
    c.depth = k.depth;
    if (!k.taken.empty()) c.session_tracks[k.taken] = 1;
    c.source_mixes[1].feeds_parent = k.parent;
    mmsends::plan_balance(c);
    if (k.reason.empty()) {
      EXPECT_EQ(c.plan.balance_builds.size(), 1u) << k.law << dump(c.plan);
    } else {
      EXPECT_TRUE(c.plan.balance_builds.empty()) << k.reason;
      EXPECT_TRUE(has(c.plan.unwritten, balance + k.reason + ")"))
          << dump(c.plan);
    }
  }
  // Pass 3 tests the Pan Depth too, pass 4 does not.
  SendsContext sides = context_of(1, 0);
  sides.depth = "6.0";
  sides.source_mixes[1].pan = 0;
  sides.source_mixes[1].balance_as_stereo = true;
  mmsends::plan_balance(sides);
  EXPECT_TRUE(has(sides.plan.unwritten,
                  "Mix NOT WRITTEN (track 1 'T1': its two sides are NOT built from aux tracks: "
                  "the session is written at another Pan Depth than -3.0)"));
  SendsContext pan4 = context_of(1, 0);
  pan4.depth = "6.0";
  pan4.source_mixes[1].pan = 0;
  pan4.source_mixes[1].lanes.build_wanted = true;
  pan4.source_mixes[1].lanes.build_what = "a pan envelope";
  mmsends::plan_balance(pan4);
  ASSERT_EQ(pan4.plan.balance_builds.size(), 1u) << dump(pan4.plan);
  EXPECT_TRUE(pan4.plan.balance_builds[0].has_pan_automation);
}

TEST(mmsends_balance, buses) {
  // 60 aux entries leave four buses: the fifth candidate is refused.
  SendsContext c = context_of(5, 60);
  mmsends::plan_balance(c);
  ASSERT_EQ(c.plan.balance_builds.size(), 4u) << dump(c.plan);
  EXPECT_EQ(c.plan.balance_builds[0].bus, mmsends::bus_names()[60]);
  EXPECT_EQ(c.plan.balance_builds[3].bus, "Bus 127-128");
  EXPECT_TRUE(has(c.plan.unwritten,
                  "Mix NOT WRITTEN (track 5 'T5': its balance is NOT built from aux tracks: no "
                  "stereo bus is left for it (64 in all))"));
  // 20 aux entries and three builds: the buses at positions 14 to 23 are added.
  SendsContext d = context_of(3, 20);
  mmsends::plan_balance(d);
  ASSERT_EQ(d.plan.buses_to_add.size(), 10u);
  EXPECT_EQ(d.plan.buses_to_add.front(), mmsends::bus_names()[13]);
  EXPECT_EQ(d.plan.buses_to_add.back(), mmsends::bus_names()[22]);
  // No rate: nothing at all.
  SendsContext none = context_of(1, 0);
  none.rate = 0;
  mmsends::plan_balance(none);
  EXPECT_TRUE(none.plan.balance_builds.empty());
  EXPECT_TRUE(none.plan.unwritten.empty());
  // A layer sum with no bus left voids the plan.
  SendsContext sum = context_of(0, 64);
  sum.plan.aux_tracks[63].pan_built = true;
  mmsends::plan_balance(sum);
  EXPECT_EQ(sum.plan.error, "plan_balance: no bus is left for the layer sum 'A63''s pan, though "
                            "one was kept for it");
}

TEST(mmsends_balance, lanes_along_a_pan_envelope) {
  SendsContext c = context_of(0, 0);
  BreakpointList left, right;
  // One point at 2.0 s: sampled at 95999 and 96000 only, its level is the start level.
  mmsends::balance_lanes(c, 0.3, {{2.0, 0.0, 0}}, left, right);
  EXPECT_EQ(left.initial, -31);
  EXPECT_TRUE(left.breakpoints.empty());
  EXPECT_TRUE(right.breakpoints.empty());
  // A step at 1 s from pan +30% to centered: the last sample of the old level, then the new.
  mmsends::balance_lanes(c, 0.3, {{0.5, 0.0, 1}, {1.0, 0.3, 0}}, left, right);
  EXPECT_EQ(left.initial, -31);
  EXPECT_EQ(left.breakpoints,
            (std::vector<Breakpoint>{{47999, -31}, {48000, 0}}));
  EXPECT_TRUE(right.breakpoints.empty());
  // A point at 0 s replaces the start level.
  mmsends::balance_lanes(c, 0.0, {{0.0, 0.0, 0}}, left, right);
  EXPECT_EQ(left.initial, 0);
  EXPECT_TRUE(left.breakpoints.empty());
  // A law with no rule plays nothing on either side.
  SendsContext bad = context_of(0, 0, 1.0, 9);
  mmsends::balance_lanes(bad, 0.3, {}, left, right);
  EXPECT_EQ(left.initial, -1440);
  EXPECT_EQ(right.initial, -1440);

  // -0.0 and 0.0 share one memo entry.
  std::unordered_map<std::string, std::int32_t> memo;
  const std::vector<EnvPoint> none;
  const Curve curve = make_curve(none);
  mmsends::BalSide neg(1.0, -0.0, 3, 0, none, curve, memo);
  mmsends::BalSide pos(1.0, 0.0, 3, 0, none, curve, memo);
  EXPECT_EQ(neg.side_gain(0), pos.side_gain(0));
  EXPECT_EQ(memo.size(), 1u);
  EXPECT_EQ(memo.count("0.000000,0"), 1u);
}

TEST(mmsends_balance, a_track_with_ten_sends_of_its_own_is_not_built) {
  // Ten pre-fader sends stay on the track: no slot is left for the send into its bus.
  SendsContext c = context_of(1, 10);
  for (AuxEntry& a : c.plan.aux_tracks) {
    SendEntry s;
    s.source_name = "T1";
    s.source_number = 1;
    s.pre_fader = true;
    a.sends = {s};
  }
  mmsends::plan_balance(c);
  EXPECT_TRUE(c.plan.balance_builds.empty());
  EXPECT_TRUE(has(c.plan.unwritten,
                  "Mix NOT WRITTEN (track 1 'T1': its balance is NOT built from aux tracks: it "
                  "keeps ten sends of its own, and the send into its bus needs one more of its "
                  "ten send slots)"))
      << dump(c.plan);
  // Nine kept sends leave the slot.
  c = context_of(1, 9);
  for (AuxEntry& a : c.plan.aux_tracks) {
    SendEntry s;
    s.source_name = "T1";
    s.pre_fader = true;
    a.sends = {s};
  }
  mmsends::plan_balance(c);
  EXPECT_EQ(c.plan.balance_builds.size(), 1u);
}

TEST(mmsends_balance, breakpoint_limit) {
  // Square steps between two pans: two breakpoints a change on the left side.
  const auto steps = [](int changes) {
    std::vector<EnvPoint> points;
    for (int k = 0; k <= changes; ++k) points.push_back({1.0 + k / 64.0, k % 2 == 0 ? 0.0 : 0.3, 1});
    return points;
  };
  for (const auto& [changes, built] : std::vector<std::pair<int, bool>>{{15000, true}, {15001, false}}) {
    SendsContext c = context_of(1, 0);
    c.source_mixes[1].lanes.handed_pan = true;
    c.source_mixes[1].lanes.handed_pan_points = steps(changes);
    mmsends::plan_balance(c);
    EXPECT_EQ(c.plan.balance_builds.size(), built ? 1u : 0u) << changes;
    if (built) {
      EXPECT_EQ(c.plan.balance_builds[0].left_volume.breakpoints.size(), 30000u);
    } else {
      EXPECT_TRUE(has(c.plan.unwritten,
                      "Mix NOT WRITTEN (track 1 'T1': its balance is NOT built from aux tracks: "
                      "its pan envelope would need more breakpoints than this tool writes)"));
    }
  }
}

TEST(mmsends_balance, sends_of_a_built_track) {
  SendsContext c = context_of(2, 1);
  SendEntry post;
  post.source_name = "T1";
  post.source_number = 1;
  post.gain = 0.5;
  post.stereo = true;
  post.dropped_unless_built = post.taken_by_build = true;
  SendEntry pre = post;
  pre.pre_fader = true;
  SendEntry other = post;
  other.source_name = "T2";
  other.source_number = 2;
  c.plan.aux_tracks[0].sends = {post, pre, other};
  c.plan.aux_tracks[0].name = "Verb";
  c.plan.outputs_to_clear = {"T2"};  // T2 is not built: its taken send is dropped
  mmsends::plan_balance(c);
  ASSERT_EQ(c.plan.balance_builds.size(), 1u) << dump(c.plan);
  const std::vector<SendEntry>& s = c.plan.aux_tracks[0].sends;
  ASSERT_EQ(s.size(), 3u) << dump(c.plan);
  EXPECT_EQ(s[0].source_name, "T1 (L)");
  EXPECT_EQ(s[0].pan, -100);
  EXPECT_EQ(s[1].source_name, "T1 (R)");
  EXPECT_EQ(s[1].pan, 100);
  EXPECT_EQ(s[0].level, -60);
  EXPECT_FALSE(s[0].stereo);
  EXPECT_TRUE(s[0].dropped_unless_built);
  EXPECT_EQ(s[2].source_name, "T1");
  EXPECT_TRUE(s[2].pre_fader);
  EXPECT_FALSE(s[2].taken_by_build);
  EXPECT_TRUE(has(c.plan.notes,
                  "track 1 'T1': its post-fader send to 'Verb': from the two aux tracks of its "
                  "build, 'T1 (L)' (pan -100) and 'T1 (R)' (pan +100), each a MONO send at -6.0 "
                  "dB (REAPER's post-fader receive carries the sides as the track plays them, "
                  "which only those aux tracks hold)"));
  EXPECT_TRUE(has(c.plan.unwritten,
                  "Send NOT WRITTEN (aux 'Verb', receive from track 2): a post-fader send from a "
                  "stereo track that is panned off center (REAPER sends what the pan leaves; a "
                  "Pro Tools send leaves the track before its pan, and the track's balance was "
                  "not built from aux tracks): not written"))
      << dump(c.plan);

  // The suffix: only when nothing of the entry was kept before the last dropped send.
  SendsContext d = context_of(0, 2);
  d.rate = 48000;
  d.plan.aux_tracks[0].sends = {other, other};
  d.plan.aux_tracks[1].sends = {pre, other};
  d.plan.aux_tracks[1].sends[0].taken_by_build = false;
  mmsends::plan_balance(d);
  const std::string suffix = "; the aux track is left with no send";
  ASSERT_EQ(d.plan.unwritten.size(), 3u);
  EXPECT_EQ(d.plan.unwritten[0].find(suffix), std::string::npos);
  EXPECT_NE(d.plan.unwritten[1].find(suffix), std::string::npos);
  EXPECT_EQ(d.plan.unwritten[2].find(suffix), std::string::npos);
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

std::string balance_digest(const BreakpointList& list) {
  std::uint64_t h = 1469598103934665603ull;
  for (const Breakpoint& b : list.breakpoints)
    for (const std::uint64_t v : {static_cast<std::uint64_t>(b.position),
                                  static_cast<std::uint64_t>(static_cast<std::uint32_t>(b.value))})
      h = (h ^ v) * 1099511628211ull;
  return std::to_string(list.initial) + " n " + std::to_string(list.breakpoints.size()) + " h " +
         std::to_string(h);
}

// The lanes along drawn and random pan envelopes under several laws: the listing holds what
// they plan, so a change in how the grid is walked that moves a breakpoint, or which place
// first fills a memo entry, shows.
TEST(mmsends_balance, lanes_listing) {
  std::uint32_t seed = 77;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0;
  };
  std::vector<std::pair<std::string, std::vector<EnvPoint>>> shapes = {
      {"sweep", {{0.0, -1.0, 0}, {3.0, 1.0, 0}}},
      {"slow ride", {{0.2, 0.1, 0}, {2.0, 0.12, 0}, {5.0, -0.4, 2}, {7.5, 0.3, 0}}},
      {"square and jump", {{0, 0.5, 1}, {1, -0.5, 1}, {2, 0.25, 0}, {2, -0.75, 0}, {4, 0.0, 0}}},
      {"before the start", {{-1.0, 1.0, 0}, {0.0, 0.0, 0}, {1.0, -1.0, 0}}},
      {"beyond the places", {{0, -3.0, 0}, {2, 3.0, 0}, {3, 0.000001, 0}}},
  };
  for (int r = 0; r < 4; ++r) {
    std::vector<EnvPoint> p;
    for (int k = 0; k < 6 + 9 * r; ++k) {
      const double t = -0.5 + 8.5 * next();
      const double v = -1.2 + 2.4 * next();
      p.push_back({t, v, static_cast<std::int32_t>(next() * 6)});
    }
    shapes.emplace_back("random", sorted_points(p));
  }
  struct Law {
    double gain;
    std::uint32_t flags;
  };
  std::string text;
  for (const Law law : {Law{1.0, 3}, Law{0.707946, 0}, Law{0.5, 1}, Law{1.0, 9}}) {
    for (const double pan : {0.3, -0.55, 0.0}) {
      for (const auto& [name, points] : shapes) {
        SendsContext c = context_of(0, 0, law.gain, law.flags);
        BreakpointList left, right;
        mmsends::balance_lanes(c, pan, points, left, right);
        text += name + " law " + std::to_string(law.gain) + "/" + std::to_string(law.flags) +
                " pan " + std::to_string(pan) + ": " + balance_digest(left) + "; " +
                balance_digest(right) + "\n";
      }
    }
  }
  EXPECT_TRUE(testing::matches_golden("mmsends/balance_lanes.txt", text));
}

}  // namespace
}  // namespace korrin
