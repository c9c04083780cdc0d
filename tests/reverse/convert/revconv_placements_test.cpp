// The clips stage's placement steps: seeds compared with their playlist's placements (fade
// references, deleted edits, clip groups), the facts each kept clip takes from its placement,
// one clip per start with the rest set aside, and covered clips cut or muted. Tables through
// made-up playlists, and RegionTest's own clips.
#include "convert/ptx_revconv_placements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "clip_tables.h"
#include "convert/ptx_revconv_clipgroups.h"
#include "convert/ptx_revconv_loops.h"
#include "convert/ptx_revconv_clips.h"
#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_read.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revdecoders.h"
#include "decode/ptx_ptxread_fades.h"
#include "decode/ptx_ptxread_playlists.h"
#include "rev_run.h"
#include "support/plain_sessions.h"
#include "support/support.h"

namespace korrin {
namespace {

using revtest::clip;
using revtest::playlist;
using revtest::PlacementRow;

class RevPlacements : public revtest::RevTest {};

std::vector<double> positions(const std::vector<RevClip>& v) {
  std::vector<double> out;
  for (const RevClip& c : v) out.push_back(c.position);
  return out;
}

std::vector<double> lengths(const std::vector<RevClip>& v) {
  std::vector<double> out;
  for (const RevClip& c : v) out.push_back(c.length);
  return out;
}

TEST_F(RevPlacements, NearestKeyWithin64SamplesOfTheSameReference) {
  const std::set<RevClipKey> keys = {{5, 1000}, {5, 1100}, {6, 1040}, {8, 0}};
  struct Case {
    RevClipKey key;
    std::optional<RevClipKey> found;
  };
  const std::vector<Case> cases = {
      {{5, 1000}, RevClipKey{5, 1000}},  // the key itself
      {{5, 1040}, RevClipKey{5, 1000}},  // moved 40 samples
      {{5, 1050}, RevClipKey{5, 1000}},  // equally near both: the smaller position
      {{5, 1065}, RevClipKey{5, 1100}},  // 65 from 1000, 35 from 1100
      {{5, 1165}, std::nullopt},         // 65 from the nearest
      {{6, 1104}, RevClipKey{6, 1040}},  // 64 is still near
      {{6, 1105}, std::nullopt},
      {{7, 1000}, std::nullopt},         // another reference
      {{8, 30}, RevClipKey{8, 0}},       // below 64 the range starts at 0
      {{8, 0xFFFFFFFFu}, std::nullopt},  // the top of the range does not wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.second);
    EXPECT_EQ(revconv::find_placement_near(keys, c.key), c.found);
  }
}

// A seed whose placement moved by 40 samples matches its live placement; one moved by 65 does
// not, and is kept only while its region has live placements no clip matched.
TEST_F(RevPlacements, MovedSeedsMatchWithin64Samples) {
  struct Case {
    int64_t moved;
    std::vector<double> kept;  // positions of the kept clips
  };
  const std::vector<Case> cases = {{40, {1.0, 2.0}}, {65, {0.5, 2.0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moved);
    RevTrackClips clips;
    // U has no placement near it; S sits `moved` samples from the first placement; T on the
    // second exactly.
    clips[0] = {clip(5, 20000, 0.5, 0.4, "U"), clip(5, 1000 + c.moved, 1.0, 0.5, "S"),
                clip(5, 9000, 2.0, 0.5, "T")};
    const std::vector<ptxread::AudioPlaylist> lists = {
        playlist("A", {{.reference = 5, .position = 1000}, {.reference = 5, .position = 9000}})};
    RevCounts counts;
    revconv::apply_placements(clips, {0}, revtest::matched_first(), lists, {}, false, counts);
    EXPECT_EQ(positions(clips[0]), c.kept);
    EXPECT_EQ(counts.deleted_placements, 1u);
    EXPECT_EQ(clips[0].back().row_entry, 1);  // T takes its own row
  }
}

// Two seeds with one key, where the playlist has a fade placement and a clip placement with that
// key: each seed takes the fade flag of the placement in its turn.
TEST_F(RevPlacements, SeedsOfOneKeyTakeTheFadeFlagsInTurn) {
  const std::vector<ptxread::SessionFade> fades = {revtest::fade(2, 480)};
  const PlacementRow as_fade{.reference = 0, .position = 500, .fade = 1};
  const PlacementRow as_clip{.reference = 0, .position = 500};
  struct Case {
    std::vector<PlacementRow> rows;
    bool keep_fade_clips;
    std::vector<std::string> kept;
    uint32_t dropped;
    int32_t row;  // of the first kept clip
  };
  const std::vector<Case> cases = {
      {{as_fade, as_clip}, false, {"B"}, 1, 1},
      {{as_clip, as_fade}, false, {"A"}, 1, 0},
      // Kept fade clips: the second seed finds no clip placement left and is a deleted edit.
      {{as_fade, as_clip}, true, {"A"}, 0, 1},
  };
  for (const Case& c : cases) {
    RevTrackClips clips;
    clips[0] = {clip(0, 500, 1.0, 1.0, "A"), clip(0, 500, 1.0, 1.0, "B")};
    RevCounts counts;
    revconv::apply_placements(clips, {0}, revtest::matched_first(), {playlist("A", c.rows)}, fades,
                              c.keep_fade_clips, counts);
    std::vector<std::string> names;
    for (const RevClip& k : clips[0]) names.push_back(k.name);
    EXPECT_EQ(names, c.kept);
    EXPECT_EQ(counts.fade_refs_dropped, c.dropped);
    EXPECT_EQ(clips[0].front().row_entry, c.row);
  }
}

// A fade placement whose fade record's number equals a clip's region number, at the clip's
// start (a fade-in on the clip faltrix writes): the clip has its own live placement there, so it
// is no fade reference and stays.
TEST_F(RevPlacements, ASeedWithItsOwnLivePlacementIsNoFadeReference) {
  const std::vector<ptxread::SessionFade> fades = {revtest::fade(3, 480), revtest::fade(2, 480), revtest::fade(3, 480)};
  RevTrackClips clips;
  clips[0] = {clip(0, 0, 0, 3.46, "first"), clip(2, 152576, 3.46, 0.63, "second")};
  RevCounts counts;
  revconv::apply_placements(clips, {0},
                            revtest::matched_first(),
                            {playlist("T", {{.reference = 0, .position = 0, .fade = 1},
                                            {.reference = 0, .position = 0},
                                            {.reference = 2, .position = 152576, .fade = 1},
                                            {.reference = 2, .position = 152576}})},
                            fades, false, counts);
  ASSERT_EQ(clips[0].size(), 2u);
  EXPECT_EQ(clips[0][1].name, "second");
  EXPECT_EQ(counts.fade_refs_dropped, 0u);
}

TEST_F(RevPlacements, ATrackWhoseEverySeedWouldGoKeepsThem) {
  RevTrackClips clips;
  clips[0] = {clip(1, 0, 0, 1), clip(2, 0, 1, 1)};
  RevCounts counts;
  revconv::apply_placements(clips, {0}, revtest::matched_first(), {playlist("A", {{.reference = 9}})}, {},
                            false, counts);
  EXPECT_EQ(clips[0].size(), 2u);
  EXPECT_EQ(counts.deleted_placements, 0u);
  EXPECT_EQ(clips[0][0].row_entry, -1);
}

// The facts of each kept clip's placement: its row with the marker byte, a tail kept by marker 1
// or by a fade-out after it, the marker flags, the first colour of its key, the lock.
TEST_F(RevPlacements, KeptClipsTakeTheirPlacementsFacts) {
  const std::vector<ptxread::SessionFade> fades = {revtest::fade(2, 480), revtest::fade(3, 480)};
  const std::vector<ptxread::AudioPlaylist> lists = {playlist(
      "A", {{.reference = 1, .position = 100, .marker = 1, .lock = 1, .colour = 7},
            {.reference = 2, .position = 500, .marker = 2},
            {.reference = 0, .position = 900, .fade = 1},  // a fade-out after row 1
            {.reference = 1, .position = 100, .colour = 9},
            {.reference = 3, .position = 700},
            {.reference = 1, .position = 1200, .fade = 1}})};  // a fade-in
  RevTrackClips clips;
  clips[0] = {clip(1, 100, 0, 1, "a"), clip(2, 500, 1, 1, "b"), clip(1, 100, 2, 1, "c"),
              clip(3, 700, 3, 1, "d")};
  RevCounts counts;
  revconv::apply_placements(clips, {0}, revtest::matched_first(), lists, fades, false, counts);
  ASSERT_EQ(clips[0].size(), 4u);
  struct Expected {
    int32_t row, marker;
    uint8_t tail_kept, m1, m2, has_color;
    int32_t colour;
    uint8_t locked;
  };
  const std::vector<Expected> expected = {
      {0, 1, 1, 1, 0, 1, 7, 1},
      {1, 2, 1, 0, 1, 0, -2, 0},  // the fade-out after it keeps its tail
      {3, 3, 0, 1, 0, 1, 7, 1},   // the key's first colour and its lock
      {4, 3, 0, 0, 0, 0, -2, 0},  // a fade-in after it does not keep it
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const RevClip& c = clips[0][i];
    EXPECT_EQ(c.row_entry, expected[i].row);
    EXPECT_EQ(c.row_marker, expected[i].marker);
    EXPECT_EQ(c.tail_kept, expected[i].tail_kept);
    EXPECT_EQ(c.marker1_placement, expected[i].m1);
    EXPECT_EQ(c.marker2_placement, expected[i].m2);
    EXPECT_EQ(c.has_color, expected[i].has_color);
    EXPECT_EQ(c.color_index, expected[i].colour);
    EXPECT_EQ(c.locked, expected[i].locked);
  }
  EXPECT_EQ(counts.colored_placements, 1u);

  // A playlist cut short before its marker bytes: the row has no marker.
  std::vector<ptxread::AudioPlaylist> short_lists = lists;
  short_lists[0].marker.clear();
  RevTrackClips again;
  again[0] = {clip(3, 700, 3, 1, "d")};
  revconv::apply_placements(again, {0}, revtest::matched_first(), short_lists, fades, false, counts);
  EXPECT_EQ(again[0][0].row_entry, 4);
  EXPECT_EQ(again[0][0].row_marker, -1);
}

TEST_F(RevPlacements, GroupPlacementFilterDropsOneSeedPerKey) {
  struct Case {
    bool with_group;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases = {
      {true, {"g2", "live"}},            // one seed for the group, one for the lone fade key
      {false, {"g1", "g2", "fade", "live"}},  // no group placement: the seeds as they were
  };
  for (const Case& c : cases) {
    std::vector<PlacementRow> rows = {{.reference = 7, .position = 200, .fade = 1},
                                      {.reference = 7, .position = 300}};
    if (c.with_group) rows.insert(rows.begin(), PlacementRow{.reference = 3, .position = 0, .group = 1});
    RevTrackClips clips;
    clips[0] = {clip(3, 0, 0, 1, "g1"), clip(3, 0, 0, 1, "g2"), clip(7, 200, 1, 1, "fade"),
                clip(7, 300, 2, 1, "live")};
    revconv::filter_group_placements(clips, {0}, revtest::matched_first(), {playlist("A", rows)});
    std::vector<std::string> names;
    for (const RevClip& k : clips[0]) names.push_back(k.name);
    EXPECT_EQ(names, c.kept);
  }
}

// Clips stacked at one start: the one that fits before the next start wins, else the longest.
TEST_F(RevPlacements, OneClipPerStartTheRestSetAside) {
  struct Case {
    std::vector<double> stacked;  // lengths at 10 s; the next clip starts at 12 s
    double kept;
  };
  const std::vector<Case> cases = {
      {{1.5, 3, 1.8}, 1.8},
      {{3, 4}, 4},         // none fits: the longest
      {{1.0, 1.0}, 1.0},   // equal: the first
      {{2.5, 2.01}, 2.01}, // fits within 10 ms
  };
  for (const Case& c : cases) {
    RevTrackClips clips, kept, aside;
    std::set<uint16_t> rows;
    for (size_t i = 0; i < c.stacked.size(); ++i)
      clips[3].push_back(clip(static_cast<uint32_t>(i), 0, 10.0 + 0.0001 * static_cast<double>(i), c.stacked[i]));
    clips[3].push_back(clip(9, 0, 12.0, 1.0));
    revconv::keep_one_per_start(clips, kept, aside, rows);
    EXPECT_EQ(lengths(kept[3]), (std::vector<double>{c.kept, 1.0}));
    EXPECT_EQ(aside[3].size(), c.stacked.size() - 1);
    EXPECT_TRUE(rows.empty());
  }

  // Every clip from a playlist row: all kept, and the track is a row track.
  RevTrackClips clips, kept, aside;
  std::set<uint16_t> rows;
  clips[4] = {clip(1, 0, 5, 1), clip(2, 0, 5, 2)};
  clips[4][0].row_entry = 1;
  clips[4][1].row_entry = 0;
  revconv::keep_one_per_start(clips, kept, aside, rows);
  EXPECT_EQ(kept[4].size(), 2u);
  EXPECT_TRUE(aside[4].empty());
  EXPECT_EQ(rows, std::set<uint16_t>{4});
}

RevClip row_clip(int32_t row, double position, double length, uint8_t tail_kept = 0) {
  RevClip c = clip(static_cast<uint32_t>(row), 0, position, length);
  c.row_entry = row;
  c.tail_kept = tail_kept;
  return c;
}

// Row tracks: a later row is drawn over the rows before it.
TEST_F(RevPlacements, CoveredClipsOnARowTrack) {
  const double rate = 48000;
  struct Case {
    const char* what;
    std::vector<RevClip> clips;
    std::vector<double> starts, lengths;
    std::vector<uint8_t> muted;
    uint32_t covered, heads;
  };
  const std::vector<Case> cases = {
      {"a later row inside an earlier one cuts its tail",
       {row_clip(0, 0, 10), row_clip(1, 5, 3)}, {0, 5}, {5, 3}, {0, 0}, 0, 0},
      {"a clip wholly inside the covered part is muted",
       {row_clip(0, 0, 10, 1), row_clip(1, 2, 2)}, {0, 2}, {10, 2}, {0, 1}, 1, 0},
      {"a later row that starts under a kept tail starts later",
       {row_clip(0, 0, 10, 1), row_clip(1, 8, 6)}, {0, 10}, {10, 4}, {0, 0}, 0, 1},
      {"two starts within half a sample: the first row is muted and one sample long",
       {row_clip(0, 1.0, 2), row_clip(1, 1.0 + 0.2 / rate, 2)}, {1.0, 1.0 + 0.2 / rate},
       {1.0 / rate, 2}, {1, 0}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RevTrackClips kept;
    kept[0] = c.clips;
    RevCounts counts;
    revconv::cover_clips(kept, {0}, rate, counts);
    EXPECT_EQ(positions(kept[0]), c.starts);
    ASSERT_EQ(kept[0].size(), c.lengths.size());
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      EXPECT_NEAR(kept[0][i].length, c.lengths[i], 1e-12);
      EXPECT_EQ(kept[0][i].muted, c.muted[i]);
    }
    EXPECT_EQ(counts.clips_covered, c.covered);
    EXPECT_EQ(counts.clip_heads_later, c.heads);
  }
}

// Other tracks, pair by pair in position order.
TEST_F(RevPlacements, CoveredClipsInPositionOrder) {
  const auto marked = [](RevClip c) {
    c.marker1_placement = 1;
    return c;
  };
  const auto muted = [](RevClip c) {
    c.muted = 1;
    return c;
  };
  const auto crossfaded = [](RevClip c) {
    c.crossfaded = 1;
    return c;
  };
  struct Case {
    const char* what;
    std::vector<RevClip> clips;
    std::vector<double> starts, lengths;
    std::vector<uint8_t> muted;
    uint32_t covered, heads, silenced;
  };
  const std::vector<Case> cases = {
      {"the next clip cuts the tail", {clip(0, 0, 0, 10), clip(1, 0, 5, 15)}, {0, 5}, {5, 15}, {0, 0}, 0, 0, 0},
      {"a muted next clip silences the tail", {clip(0, 0, 0, 10), muted(clip(1, 0, 5, 15))}, {0, 5}, {5, 15},
       {0, 1}, 0, 0, 1},
      {"a marker-1 clip drawn over the next moves its head",
       {marked(clip(0, 0, 0, 10)), clip(1, 0, 5, 15)}, {0, 10}, {10, 10}, {0, 0}, 0, 1, 0},
      {"a marker-1 clip drawn over all of the next mutes it",
       {marked(clip(0, 0, 0, 10)), clip(1, 0, 5, 3)}, {0, 5}, {10, 3}, {0, 1}, 1, 0, 0},
      {"a clip ending on the next start by the rounding of their times is not cut",
       {clip(0, 0, 1.0 / 3, 2.0 / 3 + 1e-12), clip(1, 0, 1.0, 1)}, {1.0 / 3, 1.0}, {2.0 / 3 + 1e-12, 1}, {0, 0}, 0,
       0, 0},
      {"within 50 ms nothing changes", {clip(0, 0, 0, 10), clip(1, 0, 0.04, 15)}, {0, 0.04}, {10, 15}, {0, 0}, 0, 0,
       0},
      {"a crossfaded clip keeps its overlap", {crossfaded(clip(0, 0, 0, 10)), clip(1, 0, 5, 15)}, {0, 5}, {10, 15},
       {0, 0}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RevTrackClips kept;
    kept[0] = c.clips;
    RevCounts counts;
    revconv::cover_clips(kept, {}, 48000, counts);
    EXPECT_EQ(positions(kept[0]), c.starts);
    EXPECT_EQ(lengths(kept[0]), c.lengths);
    for (size_t i = 0; i < c.muted.size(); ++i) EXPECT_EQ(kept[0][i].muted, c.muted[i]) << i;
    EXPECT_EQ(counts.clips_covered, c.covered);
    EXPECT_EQ(counts.clip_heads_later, c.heads);
    EXPECT_EQ(counts.tails_silenced, c.silenced);
  }
}

// A cut keeps a stretched clip's markers on its new start and end, and moves its source with
// them; fades and the sync offset move with the head.
TEST_F(RevPlacements, CutsKeepStretchMarkersConsistent) {
  RevClip c = clip(0, 0, 8, 6);
  c.playrate = 0.5;
  c.stretch_markers = {{0, 0}, {6, 3}};
  c.fade_in_length = 0.5;
  c.fade_out_length = 5;
  c.sync_offset = 3;
  c.source_offset_samples = 100;
  revconv::cut_clip_head(c, 2, 48000, true);
  EXPECT_EQ(c.position, 10);
  EXPECT_EQ(c.length, 4);
  EXPECT_EQ(c.source_offset, 1);
  EXPECT_EQ(c.source_offset_samples, 48100u);
  EXPECT_EQ(c.stretch_markers, (std::vector<std::pair<double, double>>{{0, 1}, {4, 3}}));
  EXPECT_EQ(c.fade_in_length, 0);
  EXPECT_EQ(c.sync_offset, 1);
  EXPECT_EQ(c.fade_out_length, 4);  // a row track's fade-out fits what is left

  // The tail cut under the next clip ends the markers at the new end.
  RevTrackClips kept;
  RevClip a = clip(0, 0, 0, 10);
  a.stretch_markers = {{0, 0}, {10, 5}};
  kept[0] = {a, clip(1, 0, 4, 10)};
  RevCounts counts;
  revconv::cover_clips(kept, {}, 48000, counts);
  EXPECT_EQ(kept[0][0].stretch_markers, (std::vector<std::pair<double, double>>{{0, 0}, {4, 2}}));

  // A clip without markers moves its source by its rate.
  RevClip b = clip(0, 0, 0, 10);
  b.playrate = 2;
  revconv::cut_clip_head(b, 1, 48000, false);
  EXPECT_EQ(b.source_offset, 2);
}

// RegionTest's six tracks keep one clip each, none of them on a fade row; the fade rows, taken
// as seeds, are dropped as fade references.
TEST_F(RevPlacements, RegionTestKeepsSixClipsNoneFromAFadeRow) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  revconv::reset_state();
  RevOptions options;
  options.input = (testing::fixtures_dir() / "ptx/RegionTest.ptx").string();
  int result = -1;
  ASSERT_TRUE(revconv::load_session(options, result));
  RevState& s = revconv::state();
  const std::vector<uint8_t>& b = s.session->bytes();
  for (bool fade_rows_as_seeds : {false, true}) {
    SCOPED_TRACE(fade_rows_as_seeds);
    // The seeds and the clips stage's first steps, as the driver runs them.
    s.reading = RevReading{};
    s.clips = RevClipsStage{};
    std::vector<uint64_t> sync;
    std::vector<std::string> names;
    ptxread::read_clip_list(b.data(), b.size(), sync, &names);
    s.reading.clip_list_aligned = revconv::clip_list_aligned(s.lists.regions, sync, names);
    revconv::make_seeds(s.lists.tracks, sync, s.session_rate_hz, s.reading);
    revconv::match_playlists(b.data(), b.size());
    revconv::decide_timebases();
    revconv::place_on_timeline();
    std::vector<ptxread::SessionFade> fades;
    ptxread::read_fades(b.data(), b.size(), fades);
    ASSERT_EQ(fades.size(), 6u);
    RevTrackClips& clips = s.reading.track_clips;
    const std::vector<uint16_t>& entries = s.reading.entry_list;
    const std::vector<RevMatchedPlaylist>& matched = s.clips.matched;
    const std::vector<ptxread::AudioPlaylist>& playlists = s.clips.playlists;
    uint32_t added = 0;
    if (fade_rows_as_seeds) {
      for (size_t e = 0; e < entries.size(); ++e) {
        const ptxread::AudioPlaylist* p = revconv::matched_playlist(matched, playlists, e);
        if (!p) continue;
        for (size_t i = 0; i < p->clip.size(); ++i) {
          if (!p->fade[i]) continue;
          clips[entries[e]].push_back(
              clip(static_cast<uint32_t>(p->clip[i]), static_cast<int64_t>(p->position[i]), 0, 0.01, "fade row"));
          ++added;
        }
      }
      ASSERT_GT(added, 0u);
    }
    RevCounts counts;
    revconv::filter_group_placements(clips, entries, matched, playlists);
    revconv::apply_placements(clips, entries, matched, playlists, fades, false, counts);
    RevTrackClips kept, aside;
    std::set<uint16_t> rows;
    revconv::keep_one_per_start(clips, kept, aside, rows);
    revconv::cover_clips(kept, rows, s.session_rate_hz, counts);
    size_t total = 0;
    for (size_t e = 0; e < entries.size(); ++e) {
      const ptxread::AudioPlaylist* p = revconv::matched_playlist(matched, playlists, e);
      for (const RevClip& c : kept[entries[e]]) {
        ++total;
        EXPECT_NE(c.name, "fade row");
        EXPECT_FALSE(c.muted);
        if (p && c.row_entry >= 0) {
          EXPECT_FALSE(p->fade[static_cast<size_t>(c.row_entry)]);
        }
      }
    }
    EXPECT_EQ(total, 6u);
    EXPECT_EQ(counts.fade_refs_dropped, added);
    EXPECT_EQ(counts.deleted_placements, 0u);
  }
  s.session.reset();
}

// The conversion itself: the clips stage leaves every real session's tracks one kept clip per
// placed clip row, nothing set aside, muted or cut, and no clip without a row on a row track.
TEST_F(RevPlacements, ConversionsKeepEveryRealSessionsPlayedClips) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  const std::map<std::string, size_t> expected = {
      {"RegionTest", 6}, {"TestPTX", 3}, {"FoolMe", 24}, {"GAM250", 345}, {"ReipTest", 12}};
  for (const testing::RealSession& real : testing::real_sessions()) {
    SCOPED_TRACE(real.name);
    run_path((testing::fixtures_dir() / real.path).string());
    const RevState& s = revconv::state();
    size_t kept = 0, aside = 0;
    for (const auto& [track, v] : s.clips.kept) {
      kept += v.size();
      for (const RevClip& c : v) {
        EXPECT_TRUE(std::isfinite(c.position) && std::isfinite(c.length)) << c.name;
        EXPECT_FALSE(c.muted) << c.name;
        if (s.clips.row_tracks.count(track)) {
          EXPECT_GE(c.row_entry, 0) << c.name;
        }
      }
    }
    for (const auto& [track, v] : s.clips.set_aside) aside += v.size();
    EXPECT_EQ(kept, expected.at(real.name));
    EXPECT_EQ(aside, 0u);
    EXPECT_EQ(s.counts.clips_covered + s.counts.clip_heads_later + s.counts.tails_silenced, 0u);
    EXPECT_EQ(s.counts.deleted_placements + s.counts.fade_refs_dropped, 0u);
    EXPECT_EQ(s.counts.group_pieces_unread, 0u);
    EXPECT_EQ(s.counts.loops_not_written, 0u);
  }
}

// Odd tables of every kind (stored positions up to 2^40, clips of no length, stacks, rows that
// point anywhere, loops of every count, groups nested in themselves, a rate of 0) go through all
// the layout steps in their order: no step fails, and every position and length stays finite.
TEST_F(RevPlacements, OddTablesGiveFinitePositionsAndLengths) {
  std::mt19937 rng(69);
  const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  uint64_t pieces = 0, passes = 0, covers = 0, listed = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const double rate = round % 7 == 0 ? 0.0 : 48000.0;
    revutil::TimeBase time;
    time.rate = rate;
    if (round % 3 == 0) time.tempo_map = {{0, 120}, {960000.0 * pick(64), 30.0 + pick(200)}};
    const bool ticks = round % 2 == 1;
    RevTrackClips clips;
    std::vector<PlacementRow> rows;
    std::vector<ptxread::ClipLoop> loops;
    for (uint32_t i = 0, n = pick(40); i < n; ++i) {
      const uint64_t stored = pick(4) == 0 ? (uint64_t{1} << 40) - 1 - pick(1000) : 1000000000000ull + pick(1u << 30);
      RevClip c = clip(pick(6), static_cast<int64_t>(stored & 0xFFFFFFFFu), pick(50) * 0.25, pick(5) * 0.5);
      c.marker1_placement = pick(5) == 0;
      c.stretch_markers = pick(3) == 0 ? std::vector<std::pair<double, double>>{{0, 0}, {c.length, c.length / 2}}
                                       : std::vector<std::pair<double, double>>{};
      clips[0].push_back(c);
      rows.push_back({.reference = pick(8), .position = pick(2) ? stored : stored + pick(100), .fade = pick(4) == 0,
                      .group = pick(6) == 0, .marker = static_cast<int>(pick(4)), .mute = pick(5) == 0});
      ptxread::ClipLoop l;
      l.key = c.source_index | (static_cast<uint64_t>(static_cast<uint32_t>(c.placement_pos)) << 32);
      l.kind = static_cast<int32_t>(pick(3));
      l.count = static_cast<int32_t>(pick(3) == 0 ? rng() : pick(12));
      l.length = static_cast<int64_t>(rng()) - (int64_t{1} << 31);
      l.row_id = pick(2) ? revconv::kAudioClipRow : revconv::kMidiClipRow;
      l.known_shape = pick(8) != 0;
      loops.push_back(l);
    }
    std::vector<ptxread::ClipGroup> groups;
    std::vector<ptxread::GroupContents> contents(3);
    for (uint32_t g = 0; g < 3; ++g) {
      ptxread::ClipGroup clip_group;
      clip_group.decoded = pick(4) != 0;
      clip_group.window = pick(2) ? pick(100000) : (uint64_t{1} << 40);
      clip_group.length = pick(200000);
      clip_group.contents = static_cast<int32_t>(pick(4)) - 1;
      groups.push_back(clip_group);
      contents[g].timebase = pick(5) ? 1 : 2;
      for (uint32_t e = 0, n = pick(6); e < n; ++e) {
        ptxread::GroupEntry entry;
        entry.index = pick(8);
        entry.is_group = pick(3) == 0;
        entry.fade = pick(4) == 0;
        entry.live = !entry.fade;
        entry.position = pick(6) == 0 ? pick(1000) : 1000000000000ull + pick(100000);
        contents[g].entries.push_back(entry);
      }
    }
    std::vector<ptxread::SessionRegion> regions;
    for (uint16_t r = 0; r < 6; ++r) {
      ptxread::SessionRegion region;
      region.index = r;
      region.length = pick(3) == 0 ? 0 : pick(96000);
      region.offset = pick(48000);
      region.file_name = r % 5 ? "f.wav" : "";
      regions.push_back(region);
    }
    std::vector<ptxread::SessionFade> fades = {revtest::fade(1, pick(5000), pick(5000)), revtest::fade(2, 1e300),
                                               revtest::fade(3, std::nan("")), revtest::fade(0, 10)};
    const std::vector<ptxread::AudioPlaylist> lists = {playlist("A", rows, ticks)};
    const std::map<uint16_t, bool> timebase = {{0, ticks}};
    const std::map<uint16_t, std::string> names = {{0, "A"}};
    RevCounts counts;
    RevNotes notes;
    RevLayout layout;
    RevGroupSources sources;
    sources.clip_list = &groups;
    sources.contents = &contents;
    sources.regions = &regions;
    sources.fades = &fades;
    revconv::filter_group_placements(clips, {0}, revtest::matched_first(), lists);
    revconv::apply_placements(clips, {0}, revtest::matched_first(), lists, fades, round % 5 == 0, counts);
    revconv::lay_out_clip_groups(clips, {0}, names, revtest::matched_first(), lists, timebase, sources, time,
                                 group_fade_stand_ins(), layout, counts, notes);
    RevTrackClips kept, aside;
    std::set<uint16_t> row_tracks;
    revconv::keep_one_per_start(clips, kept, aside, row_tracks);
    revconv::loop_clips(kept, names, loops, timebase, time, nullptr, layout, counts, notes);
    revconv::cover_clips(kept, row_tracks, rate, counts);
    revconv::apply_loop_lengths(kept, names, layout, counts, notes);
    for (const RevClip& c : kept[0]) {
      EXPECT_TRUE(std::isfinite(c.position)) << c.name;
      EXPECT_TRUE(std::isfinite(c.length)) << c.name;
      EXPECT_TRUE(std::isfinite(c.source_offset)) << c.name;
      EXPECT_TRUE(std::isfinite(c.fade_in_length) && std::isfinite(c.fade_out_length)) << c.name;
    }
    pieces += counts.clip_group_pieces;
    passes += counts.loop_passes;
    covers += counts.clips_covered + counts.clip_heads_later + counts.tails_silenced;
    listed += counts.loops_not_written;
  }
  // The tables reach every step.
  EXPECT_GT(pieces, 0u);
  EXPECT_GT(passes, 0u);
  EXPECT_GT(covers, 0u);
  EXPECT_GT(listed, 0u);
}

}  // namespace
}  // namespace korrin
