// The panner of an audio track's strip and of the instrument template's strip: the runs it
// answers, the values written into every place, and the forms refused. A new stereo track's
// knobs stand hard left and right.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracks/ptx_addtracks.h"
#include "tracks/ptx_panner.h"
#include "session/ptx_templates.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/track_chain.h"

namespace korrin {
namespace {

using testing::failure_of;

// The places of the three values as text: +1 +74 +87 (fader), +13 +99 (pan), +41 +127 (right
// pan), each a signed 32-bit number, then the three lanes' i16 at +26.
std::string places(const PannerRuns& p) {
  const Bytes& run = p.value_run->data;
  const auto at = [&](std::uint64_t o) { return compat::struct_unpack_i32_le(run, o); };
  const auto lane = [](const Node* l) {
    return static_cast<std::int16_t>(compat::struct_unpack_u16_le(l->data, 26));
  };
  const auto n = [](std::int64_t v) { return compat::str_i64(v); };
  return n(at(1)) + " " + n(at(74)) + " " + n(at(87)) + " | " + n(at(13)) + " " + n(at(99)) +
         " | " + n(at(41)) + " " + n(at(127)) + " | " + n(lane(p.volume_lane)) + " " +
         n(lane(p.pan_lane)) + " " + n(lane(p.right_pan_lane));
}

struct AudioStrip {
  Tree tree;
  Bytes plain;
  Node* strip = nullptr;
  AudioStrip() {
    std::vector<addtracks::NewTrackReport> reports;
    ptxtree::load_proven(tree,
                         addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}}, reports),
                         plain);
    strip = testing::all_with_id(tree, 0x261c).at(0);
  }
};

TEST(panner, values_go_into_every_place) {
  struct Case {
    std::uint32_t index;
    std::int32_t value;
    std::string places;
  };
  const std::vector<Case> cases = {
      {0, 100, "60 40 100 | -100 -100 | 100 100 | 100 -100 100"},
      {0, 60, "60 0 60 | -100 -100 | 100 100 | 60 -100 100"},
      {0, -1440, "-1440 0 -1440 | -100 -100 | 100 100 | -1440 -100 100"},
      {1, -30, "0 0 0 | -30 -30 | 100 100 | 0 -30 100"},
      {2, 37, "0 0 0 | -100 -100 | 37 37 | 0 -100 37"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.places);
    AudioStrip s;
    const PannerRuns p = read_panner(*s.strip, "track 1", 7);
    setmix::put_value(p, c.index, c.value);
    EXPECT_EQ(places(p), c.places);
  }
  AudioStrip s;
  const PannerRuns p = read_panner(*s.strip, "track 1", kVolumeLane);
  EXPECT_EQ(p.pan_lane, nullptr);
  EXPECT_EQ(failure_of([&] { setmix::put_value(p, 0, 40000); }),
            "Crash: struct.error: 'h' format requires -32768 <= number <= 32767");
}

// A new track's lanes are empty lanes of the automation codec's form: its head, no breakpoint,
// the sample base, the strip's own value at +26, and the closing 00 00.
TEST(panner, the_lanes_of_a_new_track_are_empty_lanes) {
  AudioStrip s;
  const PannerRuns p = read_panner(*s.strip, "track 1", 7);
  const Bytes head("\x01\x46\x01\x00\x14\x00\x00\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00", 18);
  for (const Node* lane : {p.volume_lane, p.pan_lane, p.right_pan_lane}) {
    ASSERT_EQ(lane->data.size(), 30u);
    EXPECT_EQ(lane->data.substr(0, 18), head);
    EXPECT_EQ(lane->data.substr(18, 8), Bytes(8, '\0'));
    EXPECT_EQ(lane->data.substr(28, 2), Bytes(2, '\0'));
  }
  EXPECT_EQ(places(p), "0 0 0 | -100 -100 | 100 100 | 0 -100 100");
}

// The instrument strip holds its slots itself: a holder whose only part is the strip.
TEST(panner, the_instrument_template_through_a_holder) {
  Tree tree;
  Node* strip = tree.template_block(templates::instrument_track[5], "strip");
  ASSERT_EQ(strip->ctype, 0x2621);
  Node* holder = tree.new_block(1, 0x7fff, {strip});
  const PannerRuns p = read_panner(*holder, "template", 7);
  EXPECT_EQ(places(p), "0 0 0 | -100 -100 | 100 100 | 0 -100 100");
}

TEST(panner, forms_refused) {
  {
    AudioStrip s;
    Node* lane = ptxtree::child_blocks(*ptxtree::children_with_id(*s.strip->parts[0], 0x260d)[0])[2];
    lane->parts[0]->data[16] = 1;
    EXPECT_EQ(failure_of([&] { read_panner(*s.strip, "track 1", 1); }),
              "Refuse: track 1: the volume lane holds breakpoints (automation was not taught)");
    EXPECT_EQ(failure_of([&] { read_panner(*s.strip, "track 1", 6); }), "no failure");
    lane->parts[0]->data += "xxxxxx";
    EXPECT_EQ(failure_of([&] { read_panner(*s.strip, "track 1", 1); }),
              "Refuse: track 1: the volume lane is not one 30-byte run (it holds breakpoints, or "
              "is of another form)");
  }
  {
    AudioStrip s;
    Node* slot = ptxtree::children_with_id(*s.strip->parts[0], 0x260d)[0];
    slot->parts.erase(slot->parts.begin() + static_cast<std::ptrdiff_t>(
                                                ptxtree::index_of_part(*slot, ptxtree::child_blocks(*slot)[8])));
    EXPECT_EQ(failure_of([&] { read_panner(*s.strip, "track 1", 1); }),
              "Refuse: track 1: the first 0x260d holds 1029 260e 260a 260a 260a 260c 260c 260a, "
              "not what an audio strip's does");
  }
  Tree tree;
  Node* bare = tree.new_block(1, 0x261c, {tree.new_block(1, 0x261b, {tree.new_raw(-1, "ab")})});
  EXPECT_EQ(failure_of([&] { read_panner(*bare, "track 1", 1); }),
            "Refuse: track 1: no 0x260d in the strip's 0x261b");
  Node* empty = tree.new_block(1, 0x261c, {});
  EXPECT_EQ(failure_of([&] { read_panner(*empty, "t", 1); }),
            "Crash: IndexError: list index out of range");
}

// A panner block holds one lane (a strip's main output, as real sessions and the generated
// strips hold it) or fourteen (a send slot's form); any other count, or a block other than a
// lane among them, is refused whatever lanes were asked for.
TEST(panner, a_panner_block_holds_one_lane_or_fourteen) {
  struct Case {
    std::size_t block;  // 0 or 1: the first or the second 0x260c
    std::size_t lanes;
    bool foreign;  // a block other than 0x260a after the lanes
    const char* failure;
  };
  const Case cases[] = {
      {0, 1, false, "no failure"},
      {1, 1, false, "no failure"},
      {0, 14, false, "no failure"},
      {1, 14, false, "no failure"},
      {0, 0, false, "Refuse: track 1: panner block 1 does not hold 1 or 14 lanes"},
      {1, 0, false, "Refuse: track 1: panner block 2 does not hold 1 or 14 lanes"},
      {0, 2, false, "Refuse: track 1: panner block 1 does not hold 1 or 14 lanes"},
      {1, 13, false, "Refuse: track 1: panner block 2 does not hold 1 or 14 lanes"},
      {0, 13, true, "Refuse: track 1: panner block 1 does not hold 1 or 14 lanes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.block) + ": " + std::to_string(c.lanes));
    AudioStrip s;
    Node* slot = ptxtree::children_with_id(*s.strip->parts[0], 0x260d).at(0);
    Node* block = ptxtree::children_with_id(*slot, 0x260c).at(c.block);
    const Node* lane = ptxtree::children_with_id(*block, 0x260a).at(0);
    Parts parts;
    for (Node* part : block->parts)
      if (!part->is_block()) parts.push_back(part);
    for (std::size_t k = 0; k < c.lanes; ++k)
      parts.push_back(s.tree.new_block(lane->btype, 0x260a,
                                       {s.tree.new_raw(-1, lane->parts.at(0)->data)}));
    if (c.foreign) parts.push_back(s.tree.new_block(lane->btype, 0x260b, {}));
    block->parts = parts;
    for (std::uint32_t mask : {0u, 1u, 7u})
      EXPECT_EQ(failure_of([&] { read_panner(*s.strip, "track 1", mask); }), c.failure) << mask;
    if (std::string(c.failure) == "no failure") {
      EXPECT_EQ(places(read_panner(*s.strip, "track 1", 7)),
                "0 0 0 | -100 -100 | 100 100 | 0 -100 100");
    }
  }
}

// A copy of the node and everything below it, made in the tree.
Node* copy_into(Tree& tree, const Node& node) {
  if (!node.is_block()) return tree.new_raw(-1, node.data);
  Parts parts;
  for (const Node* part : node.parts) parts.push_back(copy_into(tree, *part));
  return tree.new_block(node.btype, node.ctype, parts);
}

// The panner blocks of a real session's main outputs hold one lane each. Its strips' first
// 0x260d is of an older form than the one taught (no mute lane, nothing after the two panner
// blocks) and is refused for that; with their own two panner blocks in place of a generated
// strip's, every audio and aux strip of the session reads, its pan lanes included.
TEST(panner, the_panner_blocks_of_a_real_session_read) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  Tree real;
  Bytes plain;
  ptxtree::load_proven(real,
                       testing::read_file(testing::fixture(
                           "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx")),
                       plain);
  std::vector<Node*> slots;
  for (Node* strip : testing::all_with_id(real, 0x261c)) {
    EXPECT_EQ(failure_of([&] { read_panner(*strip, "track", 0); }),
              "Refuse: track: the first 0x260d holds 1029 260e 260a 260a 260c 260c, not what an "
              "audio strip's does");
    slots.push_back(ptxtree::children_with_id(*strip->parts.at(0), 0x260d).at(0));
  }
  for (Node* strip : testing::all_with_id(real, 0x2621))
    slots.push_back(ptxtree::children_with_id(*strip, 0x260d).at(0));
  EXPECT_EQ(slots.size(), 26u);  // 12 audio strips, 14 aux strips
  for (const Node* real_slot : slots) {
    AudioStrip s;
    Node* slot = ptxtree::children_with_id(*s.strip->parts[0], 0x260d).at(0);
    const std::vector<Node*> theirs = ptxtree::children_with_id(*real_slot, 0x260c);
    ASSERT_EQ(theirs.size(), 2u);
    std::size_t k = 0;
    for (Node*& part : slot->parts.mut())
      if (part->is_block() && part->ctype == 0x260c) {
        EXPECT_EQ(ptxtree::child_blocks(*theirs.at(k)).size(), 1u);
        part = copy_into(s.tree, *theirs.at(k++));
      }
    EXPECT_EQ(failure_of([&] { read_panner(*s.strip, "track", 7); }), "no failure");
  }
}

}  // namespace
}  // namespace korrin
