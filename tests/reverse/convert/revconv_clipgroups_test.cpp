// Clip groups laid out flat: the pieces a placed group plays (through nested groups too), cut to
// their windows, muted with their group, timed from the whole stored position; the fades inside
// a group bound to its pieces; what cannot be read counted with its track; and the limit on the
// group entries one conversion visits.
#include "convert/ptx_revconv_clipgroups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tables.h"
#include "rev_run.h"

namespace korrin {
namespace {

using revtest::playlist;
using revtest::PlacementRow;

constexpr uint64_t kZero = 1000000000000;
constexpr double kRate = 48000;

class RevClipGroups : public revtest::RevTest {};

ptxread::GroupEntry region_entry(uint32_t region, int64_t at, int mute = 0) {
  ptxread::GroupEntry e;
  e.index = region;
  e.live = 1;
  e.mute = mute;
  e.position = kZero + static_cast<uint64_t>(at);
  return e;
}

ptxread::GroupEntry group_entry(uint32_t clip, int64_t at) {
  ptxread::GroupEntry e = region_entry(clip, at);
  e.is_group = 1;
  return e;
}

ptxread::GroupEntry fade_entry(uint32_t record, int64_t at) {
  ptxread::GroupEntry e;
  e.index = record;
  e.fade = 1;
  e.position = kZero + static_cast<uint64_t>(at);
  return e;
}

ptxread::ClipGroup group_clip(const std::string& name, uint64_t window, uint64_t length, int32_t contents) {
  ptxread::ClipGroup g;
  g.name = name;
  g.decoded = true;
  g.window = window;
  g.length = length;
  g.contents = contents;
  return g;
}

ptxread::SessionRegion region(uint16_t index, int64_t offset, int64_t length, const std::string& file = "r.wav") {
  ptxread::SessionRegion r;
  r.index = index;
  r.name = "region " + std::to_string(index);
  r.offset = offset;
  r.length = length;
  r.file_name = "Audio Files/" + file;
  return r;
}

// One session's group tables, laid out for one track (index 0, named "Gtr").
struct Groups {
  std::vector<ptxread::ClipGroup> clips;
  std::vector<ptxread::GroupContents> contents;
  std::vector<ptxread::SessionRegion> regions;
  std::vector<ptxread::SessionFade> fades;
  std::vector<PlacementRow> rows;
  bool ticks = false;
  revutil::TimeBase time;

  RevTrackClips out;
  RevCounts counts;
  RevNotes notes;
  RevLayout layout;

  int32_t add_contents(std::vector<ptxread::GroupEntry> entries, uint32_t timebase = 1) {
    ptxread::GroupContents c;
    c.entries = std::move(entries);
    c.timebase = timebase;
    contents.push_back(std::move(c));
    return static_cast<int32_t>(contents.size() - 1);
  }

  const std::vector<RevClip>& lay_out(bool with_fades = true) {
    time.rate = kRate;
    RevGroupSources sources;
    sources.clip_list = &clips;
    sources.contents = &contents;
    sources.regions = &regions;
    sources.fades = with_fades ? &fades : nullptr;
    revconv::lay_out_clip_groups(out, {0}, {{0, "Gtr"}}, revtest::matched_first("Gtr"),
                                 {playlist("Gtr", rows, ticks)}, {{0, ticks}}, sources, time,
                                 group_fade_stand_ins(), layout, counts, notes);
    return out[0];
  }
};

// A chain of groups, each holding the next at its start; the last holds region 0.
Groups nested_chain(int levels_below) {
  Groups g;
  g.regions = {region(0, 0, 48000)};
  for (int k = 0; k <= levels_below; ++k) {
    const bool last = k == levels_below;
    const int32_t contents = g.add_contents(
        {last ? region_entry(0, 0) : group_entry(static_cast<uint32_t>(k + 1), 0)});
    g.clips.push_back(group_clip("G" + std::to_string(k), 0, 48000, contents));
  }
  g.rows = {{.reference = 0, .position = 48000, .group = 1}};
  return g;
}

TEST_F(RevClipGroups, NestedEightDeepIsLaidOutNineIsNot) {
  struct Case {
    int below;
    size_t pieces;
    uint32_t unread;
  };
  for (const Case& c : std::vector<Case>{{8, 1, 0}, {9, 0, 1}}) {
    SCOPED_TRACE(c.below);
    Groups g = nested_chain(c.below);
    const std::vector<RevClip>& v = g.lay_out();
    EXPECT_EQ(v.size(), c.pieces);
    EXPECT_EQ(g.counts.group_pieces_unread, c.unread);
    EXPECT_EQ(g.notes.group_pieces_unread_tracks.count("Gtr"), c.unread);
    EXPECT_EQ(g.counts.clip_groups, 1u);
  }
}

// Every piece of a muted group placement is muted, nested ones too; a muted entry mutes its own
// piece only.
TEST_F(RevClipGroups, AMutedGroupMutesEveryPiece) {
  for (int placement_muted : {1, 0}) {
    SCOPED_TRACE(placement_muted);
    Groups g;
    g.regions = {region(0, 0, 24000), region(1, 0, 24000), region(2, 0, 24000)};
    const int32_t inner = g.add_contents({region_entry(1, 0), region_entry(2, 24000, 1)});
    const int32_t outer = g.add_contents({region_entry(0, 0), group_entry(1, 24000)});
    g.clips = {group_clip("Outer", 0, 96000, outer), group_clip("Inner", 0, 48000, inner)};
    g.rows = {{.reference = 0, .position = 0, .group = 1, .mute = placement_muted}};
    const std::vector<RevClip>& v = g.lay_out();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].muted, placement_muted);
    EXPECT_EQ(v[1].muted, placement_muted);
    EXPECT_EQ(v[2].muted, 1);
    for (const RevClip& c : v) EXPECT_EQ(c.group_muted, placement_muted);
    EXPECT_EQ(v[1].position, 0.5);
    EXPECT_EQ(v[2].position, 1.0);
  }
}

// The pieces as clips: source, place, names, the group's facts, and a region cut to the window
// with its source moved by the part cut off.
TEST_F(RevClipGroups, PiecesCarryTheGroupAndAreCutToTheWindow) {
  Groups g;
  g.regions = {region(0, 4800, 96000, "a.wav"), region(1, 0, 48000, "b.wav")};
  const int32_t list = g.add_contents({region_entry(0, 0), region_entry(1, 96000)});
  // The group's window starts 0.5 s into its own timeline and lasts 2 s.
  g.clips = {group_clip("Verse", 24000, 96000, list)};
  g.rows = {{.reference = 9, .position = 0},
            {.reference = 0, .position = 480000, .group = 1},
            {.reference = 0, .position = 960000, .group = 1}};
  const std::vector<RevClip>& v = g.lay_out();
  ASSERT_EQ(v.size(), 4u);
  const RevClip& a = v[0];
  EXPECT_EQ(a.source_index, 0u);
  EXPECT_EQ(a.position, 10.0);
  EXPECT_EQ(a.length, 1.5);
  EXPECT_EQ(a.source_offset, 0.6);  // 0.1 s into the file, plus the 0.5 s cut off
  EXPECT_EQ(a.source_offset_samples, 28800u);
  EXPECT_EQ(a.name, "region 0");
  EXPECT_EQ(a.file_name, "a.wav");
  EXPECT_EQ(a.file_key, "a");
  EXPECT_EQ(a.group_name, "Verse");
  EXPECT_EQ(a.group_clip, 0);
  EXPECT_EQ(a.group_instance, 0);
  EXPECT_EQ(a.group_ticks, 0);
  EXPECT_EQ(a.group_position, 480000);
  EXPECT_EQ(a.placement_pos, -1);
  EXPECT_EQ(a.ordinal, 1);
  const RevClip& b = v[1];
  EXPECT_EQ(b.position, 11.5);
  EXPECT_EQ(b.length, 0.5);  // the window ends half a second into it
  EXPECT_EQ(b.source_offset, 0);
  EXPECT_EQ(v[2].group_instance, 1);
  EXPECT_EQ(v[2].ordinal, 2);
  EXPECT_EQ(v[2].position, 20.0);
  EXPECT_EQ(g.counts.clip_groups, 2u);
  EXPECT_EQ(g.counts.clip_group_pieces, 4u);
  EXPECT_EQ(g.layout.group_instances, 2);
}

// With the clip list lined up with the regions, a region's entry marks its sync point: the piece
// starts that much earlier and carries the distance as its sync offset.
TEST_F(RevClipGroups, SyncOffsetsPlaceTheirPieces) {
  for (bool aligned : {true, false}) {
    SCOPED_TRACE(aligned);
    Groups g;
    g.regions = {region(0, 0, 48000)};
    g.clips = {group_clip("G", 0, 96000, g.add_contents({region_entry(0, 48000)}))};
    g.rows = {{.reference = 0, .position = 0, .group = 1}};
    const std::vector<uint64_t> sync = {4800};
    g.time.rate = kRate;
    RevGroupSources sources;
    sources.clip_list = &g.clips;
    sources.contents = &g.contents;
    sources.regions = &g.regions;
    sources.sync_offsets = aligned ? &sync : nullptr;
    revconv::lay_out_clip_groups(g.out, {0}, {{0, "Gtr"}}, revtest::matched_first("Gtr"),
                                 {playlist("Gtr", g.rows)}, {{0, false}}, sources, g.time,
                                 group_fade_stand_ins(), g.layout, g.counts, g.notes);
    ASSERT_EQ(g.out[0].size(), 1u);
    EXPECT_DOUBLE_EQ(g.out[0][0].position, aligned ? 0.9 : 1.0);
    EXPECT_DOUBLE_EQ(g.out[0][0].sync_offset, aligned ? 0.1 : 0.0);
    EXPECT_EQ(g.out[0][0].file_key, "r");
  }
}

// The placement's time comes from all 40 bits of its stored position.
TEST_F(RevClipGroups, PlacementTimeUsesTheWholeStoredPosition) {
  const uint64_t high = uint64_t{1} << 32;
  struct Case {
    bool ticks;
    uint64_t stored;
    double seconds;
  };
  const std::vector<Case> cases = {
      {false, high + 48000, static_cast<double>(high + 48000) / kRate},
      {true, kZero + high + 960000, static_cast<double>(high + 960000) / 960000.0 * 0.5},  // 120 BPM
      {true, kZero - 100, 0.0},  // before tick 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Groups g;
    g.ticks = c.ticks;
    g.regions = {region(0, 0, 48000)};
    g.clips = {group_clip("G", 0, 48000, g.add_contents({region_entry(0, 0)}))};
    g.rows = {{.reference = 0, .position = c.stored, .group = 1}};
    const std::vector<RevClip>& v = g.lay_out();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_DOUBLE_EQ(v[0].position, c.seconds);
    EXPECT_EQ(v[0].group_ticks, c.ticks ? 1 : 0);
    EXPECT_EQ(v[0].group_position, static_cast<int64_t>(c.stored));
  }
}

// What cannot be read is counted, and its track named, one count per entry.
TEST_F(RevClipGroups, UnreadableReferencesAreCountedWithTheirTrack) {
  struct Case {
    const char* what;
    uint32_t placed;           // the placement's clip
    std::vector<ptxread::GroupEntry> entries;
    uint32_t timebase;
    uint32_t unread;
    size_t pieces;
  };
  const std::vector<Case> cases = {
      {"a placement past the clip list", 7, {region_entry(0, 0)}, 1, 1, 0},
      {"a clip that is no group", 1, {region_entry(0, 0)}, 1, 1, 0},
      {"contents in ticks", 0, {region_entry(0, 0)}, 2, 1, 0},
      {"a region past the region list", 0, {region_entry(0, 0), region_entry(5, 0)}, 1, 1, 1},
      {"a nested group past the clip list", 0, {region_entry(0, 0), group_entry(9, 0)}, 1, 1, 1},
      {"an entry stored before position 0", 0, {region_entry(0, -5)}, 1, 1, 0},
      {"a region without an audio file", 0, {region_entry(2, 0)}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Groups g;
    g.regions = {region(0, 0, 48000), region(1, 0, 48000), region(2, 0, 48000, "")};
    g.regions[2].file_name.clear();
    const int32_t list = g.add_contents(c.entries, c.timebase);
    g.clips = {group_clip("G", 0, 48000, list), group_clip("plain", 0, 48000, -1)};
    g.rows = {{.reference = c.placed, .position = 0, .group = 1}};
    const std::vector<RevClip>& v = g.lay_out();
    EXPECT_EQ(v.size(), c.pieces);
    EXPECT_EQ(g.counts.group_pieces_unread, c.unread);
    EXPECT_EQ(g.notes.group_pieces_unread_tracks, RevTextSet{"Gtr"});
  }
}

// Fades inside a group: a fade-in and a fade-out on the piece edges they sit on, a crossfade
// that reaches over the edit into both pieces, and one whose right piece starts at its file's
// first sample, which cannot reach back.
Groups fades_in_a_group() {
  Groups g;
  g.regions = {region(0, 0, 96000), region(1, 9600, 96000), region(2, 0, 96000)};
  g.fades = {revtest::fade(3, 4800), revtest::fade(1, 2400, 1200), revtest::fade(1, 2400, 1200),
             revtest::fade(2, 48000), revtest::fade(0, 10)};
  const int32_t list = g.add_contents({
      region_entry(0, 0), fade_entry(0, 1),          // fade-in 1 sample after the piece's start
      region_entry(1, 96000), fade_entry(1, 96000),  // crossfade at the edit
      region_entry(2, 192000), fade_entry(2, 192000),  // region 2 starts at its first sample
      fade_entry(3, 288000),                         // fade-out at the end
      fade_entry(4, 0),                              // not understood: not remembered
      fade_entry(9, 0),                              // past the records
  });
  g.clips = {group_clip("G", 0, 288000, list)};
  g.rows = {{.reference = 0, .position = 0, .group = 1}};
  return g;
}

TEST_F(RevClipGroups, GroupFadesBindToThePieceEdges) {
  Groups g = fades_in_a_group();
  const std::vector<RevClip>& v = g.lay_out();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].fade_in_length, 0.1);
  EXPECT_EQ(v[0].fade_in_record.record, 0);
  EXPECT_EQ(v[0].fade_in_record.anchor, 1);
  EXPECT_EQ(v[0].fade_in_record.anchor_kind, 3);
  // The crossfade: 1200 samples after the edit into piece 0, 1200 before it into piece 1.
  EXPECT_EQ(v[0].crossfaded, 1);
  EXPECT_DOUBLE_EQ(v[0].length, 2.025);
  EXPECT_DOUBLE_EQ(v[0].fade_out_length, 0.05);
  EXPECT_DOUBLE_EQ(v[1].position, 1.975);
  EXPECT_DOUBLE_EQ(v[1].source_offset, 0.175);
  EXPECT_DOUBLE_EQ(v[1].length, 2.025);
  EXPECT_DOUBLE_EQ(v[1].fade_in_length, 0.05);
  EXPECT_EQ(v[1].fade_in_record.record, 1);
  // Region 2 cannot reach back: that crossfade is not bound.
  EXPECT_EQ(v[1].crossfaded, 0);
  EXPECT_EQ(v[2].fade_in_length, 0);
  EXPECT_EQ(v[2].fade_out_length, 1.0);
  EXPECT_EQ(v[2].fade_out_record.record, 3);
  EXPECT_EQ(g.counts.group_fades, 6u);
  EXPECT_EQ(g.counts.group_fades_unbound, 1u);
  EXPECT_EQ(g.counts.group_fade_ins, 2u);
  EXPECT_EQ(g.counts.group_fade_outs, 2u);

  // Without the fade records the fades are counted and none is bound.
  Groups plain = fades_in_a_group();
  const std::vector<RevClip>& w = plain.lay_out(false);
  EXPECT_EQ(w[0].fade_in_length, 0);
  EXPECT_EQ(plain.counts.group_fades, 6u);
  EXPECT_EQ(plain.counts.group_fades_unbound, 0u);
}

// A hundred entries nested eight deep would be 10^18 entries to visit: the conversion visits at most a
// million group entries, and the rest are counted unreadable on their track.
TEST_F(RevClipGroups, NestedGroupsAreHeldToTheEntryBudget) {
  Groups g;
  g.regions = {region(0, 0, 10)};
  for (int k = 0; k <= 8; ++k) {
    std::vector<ptxread::GroupEntry> entries;
    for (int i = 0; i < 100; ++i)
      // The innermost entries but one lie past the window: visited, but no piece to hold.
      entries.push_back(k == 8 ? region_entry(0, i * 1000) : group_entry(static_cast<uint32_t>(k + 1), 0));
    g.clips.push_back(group_clip("G" + std::to_string(k), 0, 1000, g.add_contents(entries)));
  }
  g.rows = {{.reference = 0, .position = 0, .group = 1}, {.reference = 0, .position = 0, .group = 1}};
  const std::vector<RevClip>& v = g.lay_out();
  EXPECT_LE(v.size(), revconv::kGroupEntryBudget);
  EXPECT_GT(v.size(), 0u);
  EXPECT_EQ(g.layout.group_entries_visited, revconv::kGroupEntryBudget);
  EXPECT_GT(g.counts.group_pieces_unread, 0u);
  EXPECT_EQ(g.notes.group_pieces_unread_tracks, RevTextSet{"Gtr"});
}

}  // namespace
}  // namespace korrin
