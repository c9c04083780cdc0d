// The clips stage's first steps: each entry matched to its playlist, the timebase of every
// track, the clips on the timeline (tick positions past 2^32 ticks included, sync offsets, the
// stable order of clips at one position), and the row lengths and entry names at its end.
#include "convert/ptx_revconv_clips.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "convert/ptx_revconv_state.h"
#include "rev_run.h"
#include "write/ptx_revutil_levels.h"

namespace korrin {
namespace {

constexpr int64_t kOrigin = 1000000000000LL;
constexpr int64_t kLow = 3567587328LL;
constexpr int64_t k2p32 = 4294967296LL;

// One seed track: its index, its name and the stored positions of its clips.
struct SeedTrack {
  uint16_t index;
  std::string name;
  std::vector<int64_t> stored;
};

RevClip seed_clip(const std::string& name, int64_t stored, uint32_t region = 0) {
  RevClip c;
  c.name = name;
  c.source_index = region;
  c.placement_pos = stored;
  c.position = static_cast<double>(stored);
  c.length = 1.0;
  return c;
}

void fill_seeds(const std::vector<SeedTrack>& tracks) {
  RevReading& r = revconv::state().reading;
  for (const SeedTrack& t : tracks) {
    r.entry_names[t.index] = t.name;
    r.entry_list.push_back(t.index);
    std::vector<RevClip>& clips = r.track_clips[t.index];
    for (size_t k = 0; k < t.stored.size(); ++k)
      clips.push_back(seed_clip(t.name + "-" + std::to_string(k), t.stored[k], static_cast<uint32_t>(k)));
  }
}

// A playlist as the decoders give it: its name, timebase, block count and placement rows, each
// (reference, fade, group).
struct Row {
  int32_t reference;
  int32_t fade;
  int32_t group;
};
struct Playlist {
  std::string name;
  bool ticks;
  uint32_t blocks;
  std::vector<Row> rows;
};

void fill_playlists(const std::vector<Playlist>& lists, bool aligned = true) {
  RevClipsStage& c = revconv::state().clips;
  for (const Playlist& p : lists) {
    c.playlist_names.push_back({p.name, p.ticks});
    c.playlist_blocks.push_back(p.blocks);
    if (!aligned) continue;
    ptxread::AudioPlaylist a;
    a.name = p.name;
    a.ticks = p.ticks;
    for (const Row& row : p.rows) {
      a.clip.push_back(row.reference);
      a.fade.push_back(row.fade);
      a.group.push_back(row.group);
      a.position.push_back(0);
    }
    c.playlists.push_back(std::move(a));
  }
}

class RevClips : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    revconv::reset_state();
    revutil::time_base() = revutil::TimeBase{};
    // The session's regions 0..9: references of 100 and more are no region.
    for (uint16_t k = 0; k < 10; ++k) {
      ptxread::SessionRegion r;
      r.index = k;
      revconv::state().lists.regions.push_back(r);
    }
  }
  void TearDown() override {
    revutil::console().progress = nullptr;
    revutil::time_base() = revutil::TimeBase{};
    RevTest::TearDown();
  }
};

std::vector<size_t> matched_indices() {
  std::vector<size_t> out;
  for (const RevMatchedPlaylist& m : revconv::state().clips.matched) out.push_back(m.index);
  return out;
}

TEST_F(RevClips, EntriesMatchTheirPlaylistsByTheRulesInOrder) {
  const Row clip{0, 0, 0}, fade_only{100, 1, 0}, group{0, 0, 1};
  struct Case {
    const char* what;
    std::vector<SeedTrack> tracks;
    std::vector<Playlist> playlists;
    bool aligned;
    std::vector<size_t> expected;
  };
  const std::vector<Case> cases = {
      {"two same-named tracks with the same clip count take two consecutive playlists",
       {{0, "Gtr", {1, 2}}, {1, "Gtr", {1, 2}}},
       {{"Gtr", false, 2, {clip, clip}}, {"Gtr", false, 2, {clip, clip}}},
       true,
       {0, 1}},
      {"the count rule takes the first playlist of that block count, whatever its name",
       {{0, "A", {1, 2, 3}}},
       {{"B", false, 2, {clip, clip}}, {"C", false, 3, {clip, clip, clip}}},
       true,
       {1}},
      {"name and fades comes before the count rule",
       {{0, "Vox", {1, 2}}},
       {{"X", false, 2, {clip, clip}}, {"Vox", false, 3, {clip, fade_only, clip}}},
       true,
       {1}},
      {"name and fades looks only at the first playlist of the name; the fade rule then takes it",
       {{0, "Vox", {1, 2}}},
       {{"Vox", false, 5, {clip, fade_only}}, {"Vox", false, 3, {clip, fade_only, clip}}},
       true,
       {0}},
      {"a track whose fade row names a region number is not matched to the next track's playlist",
       {{0, "Audio 1", {1}}, {1, "Audio 2", {1}}},
       {{"Audio 1", false, 2, {clip, {2, 1, 0}}}, {"Audio 2", false, 1, {clip}}},
       true,
       {0, 1}},
      {"a fade placement whose reference equals a region number still counts as a fade row",
       {{0, "Vox", {1, 2}}},
       {{"Vox", false, 3, {clip, {1, 1, 0}, clip}}},
       true,
       {0}},
      {"the group rule takes a same-named playlist that places a clip group",
       {{0, "Drums", {1, 2, 3, 4}}},
       {{"Drums", false, 1, {group}}},
       true,
       {0}},
      {"without aligned lists only the count rule is tried",
       {{0, "Drums", {1, 2, 3, 4}}},
       {{"Drums", false, 1, {group}}},
       false,
       {1}},
      {"no rule matches: the index is the number of playlist names",
       {{0, "Bass", {1}}},
       {{"Keys", false, 3, {clip, clip, clip}}},
       true,
       {1}},
      {"the search starts after the last match",
       {{0, "A", {1}}, {1, "B", {1}}},
       {{"B", false, 1, {clip}}, {"A", false, 1, {clip}}},
       true,
       {0, 1}},
      {"a playlist is never matched twice",
       {{0, "A", {1}}, {1, "A", {1}}},
       {{"A", false, 1, {clip}}},
       true,
       {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    revconv::reset_state();
    SetUp();
    fill_seeds(c.tracks);
    fill_playlists(c.playlists, c.aligned);
    revconv::match_entries();
    EXPECT_EQ(matched_indices(), c.expected);
    const auto& matched = revconv::state().clips.matched;
    for (size_t i = 0; i < matched.size(); ++i) {
      const bool found = c.expected[i] < c.playlists.size();
      EXPECT_EQ(matched[i].name, found ? c.playlists[c.expected[i]].name : std::string());
    }
  }
}

TEST_F(RevClips, EachTrackTakesItsTimebaseFromItsPlaylistOrTheRecordsOrItsPositions) {
  struct Case {
    const char* what;
    std::vector<Playlist> playlists;
    std::vector<bool> expected;  // per track; track 0 is matched by a playlist of one block
    uint32_t uniform, by_size;
  };
  // Track 0 has one clip; track 1 two clips, one stored above 10^9; track 2 three clips, one
  // above 10^9; track 3 none.
  const std::vector<SeedTrack> tracks = {
      {0, "One", {kLow}}, {1, "Two", {5, 2000000000}}, {2, "Three", {5, 6, 2000000000}}, {3, "None", {}}};
  const std::vector<Case> cases = {
      {"no playlist names: judged by positions, a tie and no seeds are tick-based",
       {},
       {true, true, false, true},
       0,
       4},
      {"unmatched tracks under all sample-based records are sample-based",
       {{"One", false, 1, {}}, {"Other", false, 9, {}}},
       {false, false, false, false},
       3,
       0},
      {"all records sample-based",
       {{"X", false, 9, {}}},
       {false, false, false, false},
       4,
       0},
      {"all records tick-based",
       {{"X", true, 9, {}}},
       {true, true, true, true},
       4,
       0},
      {"a matched playlist's timebase wins; records that disagree leave the rest to positions",
       {{"One", false, 1, {}}, {"X", true, 9, {}}},
       {false, true, false, true},
       0,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    revconv::reset_state();
    SetUp();
    fill_seeds(tracks);
    fill_playlists(c.playlists);
    revconv::match_entries();
    revconv::decide_timebases();
    const auto& tb = revconv::state().clips.tick_based;
    ASSERT_EQ(tb.size(), 4u);
    for (uint16_t k = 0; k < 4; ++k) EXPECT_EQ(tb.at(k), c.expected[k]) << "track " << k;
    // Where each came from (the preamble counts the written tracks by it).
    uint32_t by_size = 0, uniform = 0;
    for (const auto& [index, from] : revconv::state().clips.timebase_from) {
      by_size += from == TimebaseFrom::PositionSize;
      uniform += from == TimebaseFrom::EveryRecord;
    }
    EXPECT_EQ(revconv::state().clips.timebase_from.size(), 4u);
    EXPECT_EQ(by_size, c.by_size);
    EXPECT_EQ(uniform, c.uniform);
  }
}

TEST_F(RevClips, StoredTickPositionsKeepTheOriginAndDoNotWrap) {
  struct Case {
    int64_t stored;
    bool full;
    int64_t ticks;
  };
  const std::vector<Case> cases = {
      {kLow, false, 0},
      {kLow + 960000, false, 960000},
      {kLow - 1, false, 0},
      {kLow - 128, false, 0},
      {kLow - 129, false, k2p32 - 129},
      // The low 32 bits past one wrap: 10^12 + 800000000 ticks.
      {(kOrigin + 800000000) & 0xFFFFFFFF, false, 800000000},
      // The whole stored value: 2^32 + 960000 ticks (past 37 minutes at 120 BPM) stays there.
      {kOrigin + k2p32 + 960000, true, k2p32 + 960000},
      {kOrigin, true, 0},
      {kOrigin - 1, true, 0},
      {kOrigin - 128, true, 0},
      {kOrigin - 5000, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(revconv::stored_ticks(c.stored, c.full), c.ticks);
  }
}

TEST_F(RevClips, ClipsGoOnTheTimelineInSecondsInAStableOrder) {
  // Ticks at 120 BPM: 960000 ticks are half a second.
  const int64_t late = k2p32 + 2 * 960000;  // past 2^32 ticks
  fill_seeds({{0, "Samples", {96000, 48000, 48000, 0}}, {1, "Ticks", {kLow + 960000, (kOrigin + late) & 0xFFFFFFFF}},
              {2, "Whole", {kOrigin + late}}, {3, "Near", {kLow - 100}}});
  // Track 0: three clips, two at one second: their input order stays.
  RevReading& r = revconv::state().reading;
  r.track_clips[0][1].sync_offset = 0.25;   // 1 s - 0.25 s
  r.track_clips[0][2].sync_offset = 0;      // stays at 1 s
  r.track_clips[0][3].sync_offset = 3.0;    // beyond its start: 0
  // Playlist of track 1 carries the whole 40-bit positions of its rows.
  fill_playlists({{"Samples", false, 4, {}}, {"Ticks", true, 2, {{0, 0, 0}, {1, 0, 0}}}});
  revconv::state().clips.playlists[1].position = {static_cast<uint64_t>(kOrigin + 960000),
                                                  static_cast<uint64_t>(kOrigin + late)};
  revconv::match_entries();
  revconv::decide_timebases();
  // Tracks 2 and 3 are unmatched; records disagree, so their positions make them tick-based.
  revconv::place_on_timeline();

  const auto names_positions = [&](uint16_t index) {
    std::vector<std::pair<std::string, double>> out;
    for (const RevClip& c : r.track_clips[index]) out.emplace_back(c.name, c.position);
    return out;
  };
  using NP = std::vector<std::pair<std::string, double>>;
  EXPECT_EQ(names_positions(0), (NP{{"Samples-3", 0.0}, {"Samples-1", 0.75}, {"Samples-2", 1.0}, {"Samples-0", 2.0}}));
  const double late_s = static_cast<double>(late) / 960000.0 * 0.5;
  EXPECT_EQ(names_positions(1), (NP{{"Ticks-0", 0.5}, {"Ticks-1", late_s}}));
  EXPECT_EQ(names_positions(2), (NP{{"Whole-0", late_s}}));
  EXPECT_EQ(names_positions(3), (NP{{"Near-0", 0.0}}));
  for (uint16_t k = 0; k < 4; ++k)
    for (const RevClip& c : r.track_clips[k]) EXPECT_EQ(c.tick_based, k == 0 ? 0 : 1);
  const std::map<uint16_t, bool> ticks = {{0, false}, {1, true}, {2, true}, {3, true}};
  EXPECT_EQ(revconv::state().clips.tick_based, ticks);
}

// Clips at one position keep the order they came in, however many there are.
TEST_F(RevClips, ClipsAtOnePositionKeepTheirOrder) {
  std::vector<int64_t> stored;
  for (int k = 0; k < 40; ++k) stored.push_back((k * 7 % 3) * 48000);
  fill_seeds({{0, "Same", stored}});
  fill_playlists({{"Same", false, 40, {}}});
  revconv::match_entries();
  revconv::decide_timebases();
  revconv::place_on_timeline();
  const std::vector<RevClip>& clips = revconv::state().reading.track_clips[0];
  ASSERT_EQ(clips.size(), 40u);
  for (size_t k = 1; k < clips.size(); ++k) {
    ASSERT_LE(clips[k - 1].position, clips[k].position);
    if (clips[k - 1].position == clips[k].position) {
      EXPECT_LT(clips[k - 1].source_index, clips[k].source_index);
    }
  }
}

// Without its playlist's whole position, a low-32-bit tick position past 2^32 ticks can only be
// read as the first wrap (the stored form gives no more).
TEST_F(RevClips, ALowTickPositionWithoutItsRowIsReadAsTheFirstWrap) {
  const int64_t late = k2p32 + 2 * 960000;
  fill_seeds({{0, "Ticks", {(kOrigin + late) & 0xFFFFFFFF}}});
  fill_playlists({{"Other", true, 7, {}}});
  revconv::match_entries();
  revconv::decide_timebases();
  revconv::place_on_timeline();
  EXPECT_DOUBLE_EQ(revconv::state().reading.track_clips[0][0].position, 2 * 960000 / 960000.0 * 0.5);
}

TEST_F(RevClips, TheStageAnnouncesItselfKeepsRowLengthsAndNamesTheEntries) {
  revtest::RecordingProgress progress;
  revutil::console().progress = &progress;
  fill_seeds({{4, "Vox", {48000}}, {7, "Gtr", {0, 96000}}});
  revconv::state().reading.track_clips[7][1].source_offset = 0.5;
  revconv::state().reading.track_clips[7][1].length = 2.5;
  revconv::clips_stage(RevOptions{}, {"Vox"});
  ASSERT_EQ(progress.steps.size(), 1u);
  EXPECT_EQ(progress.steps[0], std::make_tuple(1, 6, std::string("clips")));
  const RevState& s = revconv::state();
  // No session: no playlists; the tracks are judged by their positions.
  EXPECT_TRUE(s.clips.playlist_names.empty());
  EXPECT_EQ(s.clips.timebase_from,
            (std::map<uint16_t, TimebaseFrom>{{4, TimebaseFrom::PositionSize}, {7, TimebaseFrom::PositionSize}}));
  ASSERT_EQ(s.clips.kept.at(7).size(), 2u);
  EXPECT_EQ(s.clips.kept.at(7)[1].row_source_offset, 0.5);
  EXPECT_EQ(s.clips.kept.at(7)[1].row_length, 2.5);
  EXPECT_EQ(s.clips.kept.at(7)[1].position, 2.0);
  ASSERT_EQ(s.tracks.entries.size(), 2u);
  EXPECT_EQ(s.tracks.entries[0].name, "Vox");
  EXPECT_FALSE(s.tracks.entries[0].alternate);
  EXPECT_EQ(s.tracks.entries[1].name, "Gtr");
  EXPECT_TRUE(s.tracks.entries[1].alternate);
  ASSERT_EQ(s.tracks.seeds.size(), 2u);
  EXPECT_EQ(s.tracks.seeds[1].clips.size(), 2u);
}

}  // namespace
}  // namespace korrin
