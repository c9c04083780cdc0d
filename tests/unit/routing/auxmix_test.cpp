// The aux fader step: fader, knobs and mute in their places, nothing written for nothing asked,
// and the tracks it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracks/ptx_panner.h"
#include "routing/ptx_auxmix.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/failure.h"
#include "support/track_chain.h"
#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

// Builds a small session in memory, runs the edit on it, then parses the result afresh and reads
// single values at fixed byte places. The first test makes every request on the same input, so
// each result shows what that request alone wrote. The second expects a refusal text where the
// name does not lead to exactly one aux.
Bytes with_aux() {
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes bytes = addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 1}}, reports);
  addaux::AuxTrackReport report;
  return addaux::add_aux(bytes, "Verb", 2, report);
}

// Each atN is the 32-bit value N bytes into the panner's value run; mute5 and mute91 are single
// bytes of the same run.
struct Read {
  std::int32_t at1, at74, at87, at13, at41, lane;
  int mute5, mute91, mute_lane;
};

// Returns plain numbers, because the nodes it walks belong to the local tree and end with it. The
// session must hold an aux named "Verb".
Read read_aux(const Bytes& session) {
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, session, plain);
  const Node& strip = *sessread::find_track_for_clearout(tree, "Verb");
  const PannerRuns p = read_panner(strip, "aux", kVolumeLane | kPanLane | kRightPanLane);
  const Bytes& r = p.value_run->data;
  // The bytes are read unsigned; the cast brings back negative levels such as -1440.
  const auto i32 = [&](std::size_t at) { return static_cast<std::int32_t>(compat::struct_unpack_u32_le(r, at)); };
  const Node* head = ptxtree::first_child_with_id(strip, 0x261b);
  const Node* slot = ptxtree::first_child_with_id(*head, 0x260d);
  const Node* mute = ptxtree::children_with_id(*slot, 0x260a).at(1);
  return {i32(1), i32(74), i32(87), i32(13), i32(41),
          static_cast<std::int16_t>(compat::struct_unpack_u16_le(p.volume_lane->data, 26)),
          compat::byte_at(r, 5), compat::byte_at(r, 91),
          static_cast<int>(compat::struct_unpack_u16_le(mute->parts.at(0)->data, 26))};
}

TEST(auxmix, fader_knobs_and_mute_in_their_places) {
  const Bytes in = with_aux();
  auxmix::AuxMix nothing;
  nothing.name = "Verb";
  EXPECT_EQ(auxmix::set_aux_mix(in, nothing), in);

  auxmix::AuxMix loud = nothing;
  loud.fader = 75;
  const Read l = read_aux(auxmix::set_aux_mix(in, loud));
  // The level 75 is split, 60 at byte 1 and the other 15 at byte 74, while byte 87 and the lane
  // hold the whole 75.
  EXPECT_EQ(l.at1, 60);
  EXPECT_EQ(l.at74, 15);
  EXPECT_EQ(l.at87, 75);
  EXPECT_EQ(l.lane, 75);

  auxmix::AuxMix off = nothing;
  off.fader = -1440;
  off.knobs_set = true;
  off.left_knob = -30;
  off.right_knob = 40;
  off.muted = true;
  const Read o = read_aux(auxmix::set_aux_mix(in, off));
  EXPECT_EQ(o.at1, -1440);
  EXPECT_EQ(o.at74, 0);
  EXPECT_EQ(o.at87, -1440);
  EXPECT_EQ(o.at13, -30);
  EXPECT_EQ(o.at41, 40);
  EXPECT_EQ(o.mute5, 1);
  EXPECT_EQ(o.mute91, 1);
  EXPECT_EQ(o.mute_lane, 1);
}

TEST(auxmix, tracks_it_does_not_set) {
  const Bytes in = with_aux();
  // A second aux "Verc", named "Verb" in the name list too: two tracks bear the name.
  addaux::AuxTrackReport report;
  const Bytes twice = addaux::add_aux(in, "Verc", 2, report);
  // Both names have four bytes, so no length changes, and each replacement removes the match just
  // found, which ends the loop.
  const Bytes shared = testing::edited(twice, [](Tree& tree) {
    for (Node* block : testing::all_with_id(tree, 0x2519))
      for (Node* part : block->parts)
        if (!part->is_block())
          for (std::size_t at = part->data.find("Verc"); at != Bytes::npos; at = part->data.find("Verc"))
            part->data.replace(at, 4, "Verb");
  });
  struct Case {
    Bytes in;
    std::string name;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {in, "Nobody", "Refuse: the aux track 'Nobody' is not in the session"},
      {in, "Gtr", "Refuse: 'Gtr' is not an aux strip"},
      {shared, "Verb", "Refuse: 2 tracks are named 'Verb': the aux track to set is not one"},
  };
  for (const Case& c : cases) {
    auxmix::AuxMix mix;
    mix.name = c.name;
    // A level is asked for, so no case is the empty request that gives its input back.
    mix.fader = 10;
    EXPECT_EQ(testing::failure_of([&] { auxmix::set_aux_mix(c.in, mix); }), c.failure);
  }
}

}  // namespace
}  // namespace korrin
