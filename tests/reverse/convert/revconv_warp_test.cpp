// Warp maps and stretch: the time conversions over the tempo map, the lookups along a warp map,
// the warp window of a clip, the stretch a warp map gives (rate, markers, tempo changes, maps
// not sliced) and the stretch implied by a track's clip spacing.
#include "convert/ptx_revconv_warp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace korrin {
namespace {

constexpr double kRate = 48000;

revutil::TimeBase time_base(std::vector<std::pair<double, double>> tempo = {}) {
  revutil::TimeBase b;
  b.rate = kRate;
  b.tempo_map = std::move(tempo);
  return b;
}

RevWarpMap warp_map(std::vector<ptxread::WarpNode> nodes) {
  RevWarpMaps maps;
  set_warp_maps(maps, {{"x", std::move(nodes)}}, {}, {});
  return maps.maps.at("x");
}

TEST(RevWarp, TicksAndSeconds) {
  const revutil::TimeBase plain = time_base();
  EXPECT_EQ(revutil::ticks_at(plain, 1.0), 1920000);
  EXPECT_EQ(revutil::seconds_to_ticks(plain, 5.0, 0.5), 960000);
  EXPECT_EQ(revutil::ticks_span_seconds(plain, 5.0, 960000), 0.5);

  // 120 BPM for the first second, then 60.
  const revutil::TimeBase two = time_base({{0, 120}, {1920000, 60}});
  const revutil::TickClock clock(two);
  struct Case {
    double t, ticks;
  };
  for (const Case& c : std::vector<Case>{{-1, -1920000}, {0, 0}, {0.5, 960000}, {1, 1920000}, {2, 2880000}, {3, 3840000}}) {
    SCOPED_TRACE(c.t);
    EXPECT_DOUBLE_EQ(clock.ticks_at(c.t), c.ticks);
  }
  EXPECT_DOUBLE_EQ(clock.seconds_to_ticks(0.5, 1.0), 2400000 - 960000);
  EXPECT_DOUBLE_EQ(clock.ticks_span_seconds(0.5, 1440000), 1.0);  // 0.5 s at 120, then 0.5 s at 60
  EXPECT_DOUBLE_EQ(clock.ticks_span_seconds(2.0, 960000), 1.0);
  // A tempo of 0 counts as 120: nothing divides by it.
  const revutil::TimeBase zero = time_base({{0, 0}, {1920000, 0}});
  EXPECT_DOUBLE_EQ(revutil::ticks_at(zero, 2.0), 3840000);
  EXPECT_TRUE(std::isfinite(revutil::ticks_span_seconds(zero, 1.0, 100)));
}

TEST(RevWarp, WarpAtAndItsInverse) {
  const RevWarpMap m = warp_map({{100, 0}, {300, 100}, {400, 200}});
  struct Case {
    double source, warped;
  };
  for (const Case& c : std::vector<Case>{{-50, 0},     // before the first node: along the first segment
                                         {0, 100},     {50, 200}, {100, 300},
                                         {150, 350},   {200, 400},
                                         {300, 500}}) {  // beyond the last node: along the last segment
    SCOPED_TRACE(c.source);
    EXPECT_DOUBLE_EQ(revutil::warp_at(m, c.source), c.warped);
    EXPECT_DOUBLE_EQ(revutil::interpolate(m, c.warped), c.source);
  }
  EXPECT_EQ(revutil::warp_at(RevWarpMap{}, 5), 0);
  EXPECT_EQ(revutil::warp_at(warp_map({{7, 3}}), 50), 7);
  EXPECT_EQ(revutil::interpolate(warp_map({{7, 3}}), 50), 3);
  // Equal sources give the first node of the pair; a falling end segment its end node.
  EXPECT_EQ(revutil::warp_at(warp_map({{0, 0}, {10, 5}, {20, 5}, {30, 10}}), 5), 10);
  EXPECT_EQ(revutil::warp_at(warp_map({{0, 0}, {10, 10}, {20, 5}}), 50), 20);
  EXPECT_EQ(revutil::warp_at(warp_map({{0, 10}, {10, 0}, {20, 5}}), -50), 0);
  // A map out of order is walked: the first pair that encloses the position.
  const RevWarpMap zigzag = warp_map({{0, 0}, {10, 10}, {20, 5}, {30, 20}});
  EXPECT_FALSE(zigzag.source_rising);
  EXPECT_DOUBLE_EQ(revutil::warp_at(zigzag, 7), 7);
}

struct StretchCase {
  RevWarpMaps maps;
  std::map<uint16_t, std::vector<RevClip>> kept;
  RevCounts counts;
  RevClip& clip() { return kept[1][0]; }
};

StretchCase samples_case(std::vector<ptxread::WarpNode> nodes, double length = 1.0, double offset = 0) {
  StretchCase s;
  set_warp_maps(s.maps, {{"c", std::move(nodes)}}, {}, {"c"});
  RevClip c;
  c.name = "c";
  c.length = length;
  c.source_offset = offset;
  s.kept[1].push_back(c);
  return s;
}

TEST(RevWarp, StretchFromWarpMaps) {
  struct Case {
    const char* name;
    std::vector<ptxread::WarpNode> nodes;
    double length, playrate;
    uint32_t stretched, tiny, unsliced;
    size_t markers;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      // 100000 frames over 100050: the rate of the fewest places that plays those frames.
      {"ratio 1.0005", {{0, 0}, {100050, 100000}}, 1.0005, 0.9995, 1, 1, 0, 0},
      {"ratio 1.25 with a node inside", {{0, 0}, {30000, 24000}, {60000, 48000}}, 1.25, 0.8, 1, 0, 0, 3},
      {"no stretch", {{0, 0}, {96000, 96000}}, 1, 1, 0, 0, 0, 0},
      {"ratio 25: not sliced", {{0, 0}, {2500000, 100000}}, 1, 1, 0, 0, 1, 0},
      {"a node not a number: not sliced", {{0, 0}, {nan, 100000}}, 1, 1, 0, 0, 1, 0},
      {"an infinite node: not sliced", {{0, 0}, {std::numeric_limits<double>::infinity(), 100000}}, 1, 1, 0, 0, 1, 0},
      {"a map ending before the clip: not sliced", {{0, 0}, {0.5, 0.5}}, 1, 1, 0, 0, 1, 0},
      {"one node: nothing", {{0, 0}}, 1, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StretchCase s = samples_case(c.nodes);
    revconv::stretch_from_warp_maps(s.kept, s.maps, time_base(), s.counts);
    EXPECT_DOUBLE_EQ(s.clip().length, c.length);
    EXPECT_DOUBLE_EQ(s.clip().playrate, c.playrate);
    EXPECT_TRUE(std::isfinite(s.clip().playrate));
    EXPECT_EQ(s.counts.stretched_read, c.stretched);
    EXPECT_EQ(s.clip().stretched, c.stretched);
    EXPECT_EQ(s.counts.stretch_tiny, c.tiny);
    EXPECT_EQ(s.counts.warp_unsliced, c.unsliced);
    EXPECT_EQ(s.clip().stretch_markers.size(), c.markers);
    EXPECT_EQ(s.counts.warp_clips, c.markers > 2 ? 1u : 0u);
  }
  StretchCase s = samples_case({{0, 0}, {30000, 24000}, {60000, 48000}});
  revconv::stretch_from_warp_maps(s.kept, s.maps, time_base(), s.counts);
  using P = std::pair<double, double>;
  EXPECT_EQ(s.clip().stretch_markers, (std::vector<P>{{0, 0}, {0.625, 0.5}, {1.25, 1.0}}));
  // A clip that plays only part of its map is a trim of the take.
  StretchCase trim = samples_case({{0, 0}, {30000, 24000}, {60000, 48000}, {120000, 96000}});
  revconv::stretch_from_warp_maps(trim.kept, trim.maps, time_base(), trim.counts);
  EXPECT_EQ(trim.counts.warp_clips, 1u);
  EXPECT_EQ(trim.counts.warp_trims, 1u);
}

// The frames a stretched clip plays of its file are whole ones: the rate comes back as the one
// of the fewest decimal places that plays them over the clip's frames, which is the rate the
// project gave where the session holds enough of it to tell (a long clip tells more places).
TEST(RevWarp, ARateComesBackWithTheFewestPlacesThatPlayItsFrames) {
  struct Case {
    const char* name;
    double fills, plays;  // the clip's frames and the file's frames it plays
    double playrate;
  };
  const std::vector<Case> cases = {
      {"0.75 over 3.3333 s (119998.5 frames, rounded to even)", 159998, 119998, 0.75},
      {"1.5 over 1.23457 s (88888.5 frames, rounded to even)", 59259, 88888, 1.5},
      {"2 over 1 s", 48000, 96000, 2},
      {"0.333333 over 10 s", 480000, 160000, 0.333333},
      {"0.333333 over 3 s: the frames tell five places only", 144000, 48000, 0.33333},
      {"1.07894736842105 over 10 s: six places", 480000, 517895, 1.078948},
      {"a frame off 0.75 over 3.3333 s: not 0.75", 159998, 119997, 0.74999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StretchCase s = samples_case({{0, 0}, {c.fills, c.plays}}, c.plays / kRate);
    revconv::stretch_from_warp_maps(s.kept, s.maps, time_base(), s.counts);
    EXPECT_DOUBLE_EQ(s.clip().length, c.fills / kRate);
    EXPECT_DOUBLE_EQ(s.clip().playrate, c.playrate);
    // Within half a frame of what the session holds.
    EXPECT_LE(std::fabs(s.clip().playrate * c.fills - c.plays), 0.5 + 1e-6);
  }
}

// A tick-based clip crossing a tempo change gets a marker at the change; one already within a
// sample of it is enough.
TEST(RevWarp, ATempoChangeInsideATickClipAddsAMarker) {
  for (bool node_at_change : {false, true}) {
    SCOPED_TRACE(node_at_change);
    StretchCase s;
    std::vector<ptxread::WarpNode> nodes = {{0, 0}, {2880000, 96000}};
    if (node_at_change) nodes.insert(nodes.begin() + 1, {1920000, 64000});
    set_warp_maps(s.maps, {{"c", nodes}}, {{"c", 0}}, {});
    RevClip c;
    c.name = "c";
    c.length = 2.0;
    s.kept[1].push_back(c);
    revconv::stretch_from_warp_maps(s.kept, s.maps, time_base({{0, 120}, {1920000, 60}}), s.counts);
    using P = std::pair<double, double>;
    EXPECT_EQ(s.clip().stretched, 0);
    ASSERT_EQ(s.clip().stretch_markers.size(), 3u);
    EXPECT_DOUBLE_EQ(s.clip().stretch_markers[1].first, 1.0);
    EXPECT_DOUBLE_EQ(s.clip().stretch_markers[1].second, 64000.0 / 48000);
    EXPECT_EQ(s.clip().stretch_markers[2], (P{2.0, 2.0}));
    EXPECT_EQ(s.counts.stretch_across_tempo, node_at_change ? 0u : 1u);
  }
}

TEST(RevWarp, WarpedLengthsAndOffsets) {
  // The clip's half second of source plays over a second of timeline.
  StretchCase s = samples_case({{0, 0}, {96000, 48000}}, 0.5, 0.25);
  const revutil::TimeBase base = time_base();
  const revutil::TickClock clock(base);
  EXPECT_DOUBLE_EQ(revconv::warped_offset(s.clip(), 0.1, s.maps, clock), 0.1);  // no warped length yet
  revconv::set_warped_lengths(s.kept, s.maps, base);
  EXPECT_DOUBLE_EQ(s.clip().warped_length, 1.0);
  EXPECT_DOUBLE_EQ(revconv::warped_offset(s.clip(), 0.1, s.maps, clock), 0.05);
  EXPECT_DOUBLE_EQ(revconv::warped_offset(s.clip(), -0.1, s.maps, clock), 0.05);
  const revutil::WarpWindow w = revconv::clip_window(s.clip(), s.maps, clock);
  EXPECT_TRUE(w.valid);
  EXPECT_EQ(w.source_start, 12000);
  EXPECT_EQ(w.source_end, 36000);
  EXPECT_EQ(w.warped_start, 24000);
  EXPECT_EQ(w.warped_end, 72000);
  RevClip other = s.clip();
  other.name = "no map";
  EXPECT_DOUBLE_EQ(revconv::warped_offset(other, -0.3, s.maps, clock), 0.3);
  // A one-node map gives no window.
  RevWarpMaps one;
  set_warp_maps(one, {{"c", {{0, 0}}}}, {}, {"c"});
  EXPECT_FALSE(revconv::clip_window(s.clip(), one, clock).valid);
}

TEST(RevWarp, StretchImpliedByClipSpacing) {
  struct Case {
    const char* name;
    double length;
    bool warp_maps;
    uint32_t stretched;
  };
  for (const Case& c : std::vector<Case>{{"10 % longer", 1.1, true, 4},
                                         {"without warp maps", 1.1, false, 0},
                                         {"within 0.2 %", 1.001, true, 0},
                                         {"beyond 1.25", 1.3, true, 0}}) {
    SCOPED_TRACE(c.name);
    std::map<uint16_t, std::vector<RevClip>> kept;
    RevWarpMaps maps;
    if (c.warp_maps) set_warp_maps(maps, {{"c", {{0, 0}, {1, 1}}}}, {}, {});
    for (int i = 0; i < 4; ++i) {
      RevClip clip;
      clip.name = "c";
      clip.position = i;
      clip.length = c.length;
      kept[3].push_back(clip);
    }
    RevCounts counts;
    RevNotes notes;
    revconv::stretch_from_spacing(kept, maps, {{3, "Gtr"}}, counts, notes);
    EXPECT_EQ(counts.stretched_implied, c.stretched);
    if (c.stretched > 0) {
      EXPECT_DOUBLE_EQ(kept[3][0].playrate, 1.1);
      EXPECT_DOUBLE_EQ(kept[3][3].length, 1.0);
      ASSERT_EQ(notes.implied_stretches.size(), 1u);
      EXPECT_EQ(notes.implied_stretches[0].first, "Gtr");
      EXPECT_DOUBLE_EQ(notes.implied_stretches[0].second, 1.1);
    } else {
      EXPECT_EQ(kept[3][0].playrate, 1.0);
      EXPECT_TRUE(notes.implied_stretches.empty());
    }
  }
}

}  // namespace
}  // namespace korrin
