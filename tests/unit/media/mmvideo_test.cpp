// Flattening a video track's overlapping items, the placement order and the token-line lookup.
#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/ptx_mmvideo.h"
#include "record/ptx_notes.h"

namespace korrin {
namespace {

// Closes each note that video_clips adds in these tests, so the cases below spell out just the
// part that differs.
const std::string kEnding =
    ", as REAPER shows it (a Pro Tools video track holds no overlapping clips; the movie itself is whole)";

// One item of a test track: its placement and tag.
struct Item {
  // Counted in frames: at 25 frames a second, frame 50 reads as 2.000 s in the notes. start is the
  // movie frame shown at position, so cutting an item's head has to move both by the same amount.
  std::int64_t position, start, length;
  // The higher lane wins an overlap. On equal lanes the later position wins, then the later end,
  // then the smaller item index.
  std::int32_t lane = 0;
  // When a track is flattened, an unplayed item is dropped with a note and cuts nothing, however
  // high its lane.
  bool played = true;
};

// A label's index is the item number that the tags refer to, so the order of labels must follow
// the order of the items given to track_of.
mm2ptx::VideoPlan plan_of(double rate, std::vector<std::string> labels) {
  mm2ptx::VideoPlan plan;
  plan.frame_rate = rate;
  for (std::string& l : labels) {
    plan.items.emplace_back();
    plan.items.back().label = std::move(l);
  }
  return plan;
}

// Placements and tags are parallel lists, and tag k names item k. Only the first placement is
// marked whole, which lets the expected texts show that flattening does not carry the mark over.
VideoTrackPlan track_of(const std::vector<Item>& items) {
  VideoTrackPlan t;
  t.name = "Video 1";
  for (std::size_t k = 0; k < items.size(); ++k) {
    t.placements.push_back({items[k].position, items[k].start, items[k].length, k == 0});
    t.tags.push_back({k, items[k].lane, items[k].played});
  }
  return t;
}

// The flattened placements as "position+start+length@item" texts.
std::string clips_text(const VideoTrackPlan& t) {
  std::string out;
  for (std::size_t k = 0; k < t.placements.size(); ++k) {
    const VideoPlacement& p = t.placements[k];
    if (!out.empty()) out += " ";
    // A "w" marks a whole placement and a "u" an unplayed one. No expected text has either, so a
    // flattened track that keeps such a mark fails the comparison.
    out += std::to_string(p.position) + "+" + std::to_string(p.start) + "+" + std::to_string(p.length) + "@" +
           std::to_string(t.tags[k].item) + (p.whole ? "w" : "") + (t.tags[k].played ? "" : "u");
  }
  return out;
}

// Example, "an item inside another": A plays 0-100 from movie frame 10 and B covers 20-40. A's
// head stays 20 frames long from frame 10; its tail begins at 40, so it starts at movie frame 10 +
// 40 = 50 and runs 60 frames. In the note, 40 / 25 gives 1.600 s.
TEST(mmvideo, flattening) {
  const struct {
    const char* name;
    double rate;
    std::vector<Item> items;
    const char* clips;
    std::vector<std::string> notes;
  } cases[] = {
      {"the later item wins where they overlap", 25, {{0, 0, 100}, {50, 0, 100}}, "0+0+50@0 50+0+100@1",
       {"Video (A): trimmed to 0.000-2.000 s, where B covers it"}},
      {"an item inside another", 25, {{0, 10, 100}, {20, 0, 20}}, "0+10+20@0 20+0+20@1 40+50+60@0",
       {"Video (A): written as 2 clips, 0.000-0.800 s, 1.600-4.000 s, where B covers it"}},
      {"the higher lane wins", 25, {{0, 0, 100, 1}, {20, 0, 20, 0}}, "0+0+100@0",
       {"Video (B): covered all its length by A: not on the video track"}},
      {"equal items: the smaller item wins", 25, {{0, 0, 100}, {0, 0, 100}}, "0+0+100@0",
       {"Video (B): covered all its length by A: not on the video track"}},
      {"equal lane and position: the later end wins", 25, {{0, 0, 50}, {0, 0, 100}}, "0+0+100@1",
       {"Video (A): covered all its length by B: not on the video track"}},
      {"an item on an unplayed lane", 25, {{0, 0, 100}, {50, 0, 100}, {400, 0, 10, 3, false}},
       "0+0+50@0 50+0+100@1",
       {"Video (A): trimmed to 0.000-2.000 s, where B covers it",
        "Video (C): on lane 3, which REAPER does not play: not on the video track"}},
      {"an unplayed item over a played one cuts nothing", 25, {{0, 0, 100}, {10, 0, 20, 5, false}}, "0+0+100@0",
       {"Video (B): on lane 5, which REAPER does not play: not on the video track"}},
      {"a gap between covered items", 25, {{0, 0, 10}, {5, 0, 10}, {40, 0, 10}}, "0+0+5@0 5+0+10@1 40+0+10@2",
       {"Video (A): trimmed to 0.000-0.200 s, where B covers it"}},
      {"seconds at 30 when the rate is 0", 0, {{0, 0, 60}, {30, 0, 60}}, "0+0+30@0 30+0+60@1",
       {"Video (A): trimmed to 0.000-1.000 s, where B covers it"}},
      {"an item outside the plan's list", 25, {{0, 0, 100}, {50, 0, 100}, {60, 0, 10}},
       "0+0+50@0 50+0+10@1 60+0+10@2 70+20+80@1",
       {"Video (A): trimmed to 0.000-2.000 s, where B and another video item covers it",
        "Video (B): written as 2 clips, 2.000-2.400 s, 2.800-6.000 s, where another video item covers it"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case's third item has no entry in the plan's list.
    const bool outside = &c == &cases[std::size(cases) - 1];
    // The case is picked by its address as the last array element, so new cases belong before it.
    // With two labels, item 2 still cuts B but is called "another video item" in the notes.
    const mm2ptx::VideoPlan plan =
        plan_of(c.rate, outside ? std::vector<std::string>{"A", "B"} : std::vector<std::string>{"A", "B", "C"});
    VideoTrackPlan out;
    // The note already present must survive, because video_clips appends to the caller's list.
    std::vector<std::string> notes = {"earlier"};
    ASSERT_TRUE(mmvideo::video_clips(plan, track_of(c.items), out, notes));
    EXPECT_EQ(out.name, "Video 1");
    EXPECT_EQ(clips_text(out), c.clips);
    std::vector<std::string> want = {"earlier"};
    for (const std::string& n : c.notes) want.push_back(n + kEnding);
    EXPECT_EQ(notes, want);
    // Starts at 1 to skip "earlier". The kind is read from the note's text, so rewording a note
    // can change how it is classed.
    for (std::size_t k = 1; k < notes.size(); ++k) EXPECT_EQ(note_kind(notes[k]), kNoteDifferently);
  }
}

TEST(mmvideo, covered_by_many) {
  // Item 0 lies under five items on higher lanes, one after another.
  std::vector<Item> items = {{0, 0, 100, 0}};
  // The pieces start at 0, 20, 40, 60 and 80 and together cover 0-100 without a gap. Three of them
  // are named in the note and the other two are counted.
  for (int k = 0; k < 5; ++k) items.push_back({20 * k, 0, 20, 1});
  std::vector<std::string> notes;
  VideoTrackPlan out;
  ASSERT_TRUE(mmvideo::video_clips(plan_of(25, {"Z", "P", "Q", "R", "S", "T"}), track_of(items), out, notes));
  EXPECT_EQ(notes, std::vector<std::string>{"Video (Z): covered all its length by P and Q and R and 2 more: "
                                            "not on the video track" +
                                            kEnding});
}

// A false result means the caller keeps its own track: neither out nor notes may be touched.
TEST(mmvideo, nothing_to_flatten) {
  const mm2ptx::VideoPlan plan = plan_of(25, {"A", "B", "C"});
  VideoTrackPlan out;
  out.name = "untouched";
  std::vector<std::string> notes;
  // Touching items do not overlap; nor does an unplayed item that overlaps none.
  EXPECT_FALSE(mmvideo::video_clips(plan, track_of({{0, 0, 50}, {50, 0, 50}, {200, 0, 5, 2, false}}), out, notes));
  EXPECT_FALSE(mmvideo::video_clips(plan, track_of({}), out, notes));
  VideoTrackPlan uneven = track_of({{0, 0, 100}, {50, 0, 100}});
  // The placements do overlap, but with one tag fewer than placements the lanes cannot be matched
  // up, so the track is left alone.
  uneven.tags.pop_back();
  EXPECT_FALSE(mmvideo::video_clips(plan, uneven, out, notes));
  EXPECT_EQ(out.name, "untouched");
  EXPECT_TRUE(out.placements.empty());
  EXPECT_TRUE(notes.empty());
}

// Positions at the ends of the 64-bit range neither wrap nor trap.
TEST(mmvideo, far_positions) {
  // Adding the length of 100 to this position would pass the 64-bit maximum, while big + 5 still
  // fits. The first item is therefore cut to the 5 frames before the second.
  const std::int64_t big = std::numeric_limits<std::int64_t>::max() - 10;
  VideoTrackPlan out;
  std::vector<std::string> notes;
  ASSERT_TRUE(mmvideo::video_clips(plan_of(25, {"A", "B"}), track_of({{big, 0, 100}, {big + 5, 0, 100}}), out,
                                   notes));
  ASSERT_EQ(out.placements.size(), 2u);
  EXPECT_EQ(out.placements[0].length, 5);
  EXPECT_EQ(out.placements[1].position, big + 5);
}

TEST(mmvideo, placement_order) {
  // The order is by position, then start, then length; the entries at position 0 tie on purpose to
  // reach the later keys.
  std::vector<VideoPlacement> list = {{10, 0, 5}, {0, 9, 5}, {0, 3, 7}, {0, 3, 2}, {-4, 100, 1}};
  std::sort(list.begin(), list.end(), video_placement_order);
  std::string text;
  for (const VideoPlacement& p : list) text += tooljson::video_items({p});
  EXPECT_EQ(text, "[(-4, 100, 1)][(0, 3, 2)][(0, 3, 7)][(0, 9, 5)][(10, 0, 5)]");
  // Equal placements must compare false, since std::sort requires a strict ordering.
  EXPECT_FALSE(video_placement_order({1, 2, 3}, {1, 2, 3}));
}

TEST(mmvideo, find_token_line) {
  // The line without tokens comes first, so a lookup has to check for a first token before reading
  // it. POSITION2 shares a prefix with POSITION and must not match, and of two POSITION lines the
  // first is returned.
  const std::vector<TokenLine> lines = {{}, {"POSITION2", "9"}, {"POSITION", "1.5"}, {"POSITION", "2"}, {"NAME"}};
  ASSERT_NE(find_token_line(lines, "POSITION"), nullptr);
  EXPECT_EQ(*find_token_line(lines, "POSITION"), (TokenLine{"POSITION", "1.5"}));
  EXPECT_EQ(*find_token_line(lines, "NAME"), TokenLine{"NAME"});
  EXPECT_EQ(find_token_line(lines, "position"), nullptr);
  EXPECT_EQ(find_token_line(lines, "POS"), nullptr);
  EXPECT_EQ(find_token_line(lines, ""), nullptr);
}

}  // namespace
}  // namespace korrin
