// The balance build editor on a shipped session with a stereo audio track: the send into the
// bus with its knobs hard over, the track without a main output, the two mono aux tracks on the
// bus halves with their faders, pans and lanes, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracks/ptx_panner.h"
#include "routing/ptx_addsend.h"
#include "routing/ptx_balsplit.h"
#include "routing/ptx_clearout.h"
#include "session/ptx_sessread.h"
#include "support/failure.h"
#include "support/loaded_session.h"
#include "support/track_chain.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

using testing::Loaded;

struct Split {
  Bytes out;
  std::vector<std::string> log;
  std::string left, right;
};

BalanceBuild build_of(const std::string& name) {
  BalanceBuild b;
  b.name = name;
  return b;
}

Split split(const Bytes& in, const std::string& name, const std::string& bus,
            std::int32_t left_start, bool first = false, bool fed_by_aux = false,
            bool unheard = false) {
  Split s;
  BreakpointList left, right;
  left.initial = left_start;
  s.out = balsplit::split_balance(in, build_of(name), bus, left, right, s.log, s.left, s.right,
                                  first, -100, 100, nullptr, fed_by_aux, unheard);
  return s;
}

std::string refusal(const Bytes& in, const std::string& name, const std::string& bus,
                    bool first = false, bool fed_by_aux = false) {
  return testing::failure_of([&] { split(in, name, bus, 0, first, fed_by_aux); });
}

TEST(balsplit, builds_the_two_aux_tracks) {
  const Bytes in = testing::gtr_and_midi({});
  const Split s = split(in, "Gtr", "Bus 9-10", -31);
  EXPECT_EQ(s.left, "Gtr (L)");
  EXPECT_EQ(s.right, "Gtr (R)");
  EXPECT_EQ(testing::proof_of(s.out), "no failure");
  const std::vector<std::string> tracks = testing::tracks_of(s.out);
  ASSERT_GE(tracks.size(), 2u);
  EXPECT_EQ(tracks[tracks.size() - 2], "Gtr (L):aux");
  EXPECT_EQ(tracks.back(), "Gtr (R):aux");

  Loaded back(s.out);
  Tree& tree = back.tree;
  std::vector<NameListEntry>& entries = back.entries;
  std::vector<Node*>& strips = back.strips;
  Bytes plain;
  const std::size_t n = entries.size();
  const std::size_t gtr = 0;
  ASSERT_EQ(entries[gtr].name, "Gtr");
  // Slot 1 of the track names the bus, knobs hard over; no main output.
  std::vector<addsend::SendSlotReading> slots;
  bool aux_read = false;
  addsend::AuxInputReading input;
  addsend::read_send_slots(tree, gtr, true, n - 2, slots, aux_read, input);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].slot, 1u);
  EXPECT_EQ(slots[0].path_name, "Bus 9-10");
  EXPECT_EQ(input.name, "Bus 9");
  addsend::read_send_slots(tree, gtr, true, n - 1, slots, aux_read, input);
  EXPECT_EQ(input.name, "Bus 10");
  const Node* group = ptxtree::first_child_with_id(*strips[gtr], 0x261b);
  ASSERT_NE(group, nullptr);
  const Node* main = ptxtree::first_child_with_id(*group, 0x260d);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(ptxtree::children_with_id(*main, 0x260e).empty());
  // Faders and pans of the two aux tracks.
  const PannerRuns l = read_panner(*strips[n - 2], "aux", kVolumeLane | kPanLane);
  const PannerRuns r = read_panner(*strips[n - 1], "aux", kVolumeLane | kPanLane);
  EXPECT_EQ(fader_places(l, 0, "aux", false), -31);
  EXPECT_EQ(fader_places(l, 1, "aux", false), -100);
  EXPECT_EQ(fader_places(r, 0, "aux", false), 0);
  EXPECT_EQ(fader_places(r, 1, "aux", false), 100);
  EXPECT_TRUE(std::find(s.log.begin(), s.log.end(), "Gtr (L): input 'Bus 9', pan -100, fader -3.1 dB") !=
              s.log.end());

  // -1440 writes minus infinity.
  const Split off = split(in, "Gtr", "Bus 9-10", -1440);
  Tree t2;
  ptxtree::load_or_raise(t2, off.out, plain);
  sessread::track_table(t2, entries, strips);
  EXPECT_EQ(fader_places(read_panner(*strips[entries.size() - 2], "aux", kVolumeLane | kPanLane),
                         0, "aux", false),
            -1440);
}

TEST(balsplit, lanes_and_an_unheard_aux) {
  const Bytes in = testing::gtr_and_midi({});
  // Left: volume and pan breakpoints (one volume call); right: pan breakpoints only (a pan call).
  BreakpointList left_volume, right_volume;
  left_volume.initial = -31;
  left_volume.breakpoints = {{47999, -31}, {48000, 0}};
  balsplit::PanLanes pans;
  pans.first.initial = -100;
  pans.first.breakpoints = {{48000, -50}};
  pans.second.initial = 100;
  pans.second.breakpoints = {{96000, 50}};
  std::vector<std::string> log;
  std::string left, right;
  const Bytes out = balsplit::split_balance(in, build_of("Gtr"), "Bus 9-10", left_volume,
                                            right_volume, log, left, right, false, -100, 100,
                                            &pans, false, false);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  std::size_t auto_lines = 0;
  for (const std::string& line : log) auto_lines += line.rfind("setauto: ", 0) == 0 ? 1 : 0;
  EXPECT_GE(auto_lines, 2u);

  // An aux track whose output the plan clears: the track keeps its output, the two new tracks
  // lose theirs.
  const Split unheard = split(in, "Gtr", "Bus 9-10", 0, false, false, true);
  const Loaded back(unheard.out);
  const std::vector<NameListEntry>& entries = back.entries;
  const std::vector<Node*>& strips = back.strips;
  const auto has_output = [&](std::size_t i) {
    const Node* group = ptxtree::first_child_with_id(*strips[i], 0x261b);
    return !ptxtree::children_with_id(*ptxtree::first_child_with_id(*group, 0x260d), 0x260e).empty();
  };
  EXPECT_TRUE(has_output(0));
  EXPECT_FALSE(has_output(entries.size() - 2));
  EXPECT_FALSE(has_output(entries.size() - 1));
}

TEST(balsplit, refusals) {
  const Bytes in = testing::gtr_and_midi({});
  EXPECT_EQ(refusal(in, "Gtr", "Bus 9"), "Refuse: b'Bus 9' is not a stereo bus of the empty session");
  EXPECT_EQ(refusal(in, "Gtr", ""), "Refuse: b'' is not a stereo bus of the empty session");
  EXPECT_EQ(refusal(in, "Nope", "Bus 9-10"), "Refuse: 0 tracks are named b'Nope'");
  EXPECT_EQ(refusal(in, "Gtr", "Bus 201-202"),
            "Refuse: the I/O setup declares no 2-channel path 'Bus 201-202'");
  // A track already named as the right aux track.
  const Split once = split(in, "Gtr", "Bus 9-10", 0);
  EXPECT_EQ(refusal(once.out, "Gtr", "Bus 11-12"),
            "Refuse: a track is already named b'Gtr (L)' or b'Gtr (R)'");
  // An aux track is no stereo audio track.
  EXPECT_EQ(refusal(once.out, "Gtr (L)", "Bus 11-12"),
            "Refuse: b'Gtr (L)' is not a stereo audio track");
  EXPECT_EQ(refusal(once.out, "Gtr (L)", "Bus 11-12", true, true),
            "Refuse: b'Gtr (L)' is not a stereo audio track (nor a mono one made stereo by a "
            "plug-in) (nor a stereo aux track)");
  // A track without a main output: refused, unless the build's aux is unheard.
  const Bytes cleared = [&] {
    std::vector<std::string> notes;
    return clearout::clear_out(in, {"Gtr"}, notes);
  }();
  EXPECT_EQ(refusal(cleared, "Gtr", "Bus 9-10"), "Refuse: b'Gtr' has no main output to take away");
  const Split unheard = split(cleared, "Gtr", "Bus 9-10", 0, false, false, true);
  EXPECT_EQ(testing::proof_of(unheard.out), "no failure");
}

// A session whose I/O setup declares "Bus 9-10" but not its left half: the mono path "Bus 9" is
// renamed in place (same length), so the path list still reads.
Bytes without_left_half(const Bytes& in) {
  const Bytes was = Bytes("\x05\0\0\0Bus 9\x01\0\0\0", 13);
  const Bytes now = Bytes("\x05\0\0\0Bux 9\x01\0\0\0", 13);
  std::size_t renamed = 0;
  const Bytes out = testing::edited(in, [&](Tree& tree) {
    for (Node* path : testing::all_with_id(tree, 0x1021))
      for (Node* part : ptxtree::runs_of(*path))
        for (std::size_t at = part->data.find(was); at != Bytes::npos; at = part->data.find(was)) {
          part->data.replace(at, was.size(), now);
          ++renamed;
        }
  });
  EXPECT_GE(renamed, 1u);
  return out;
}

TEST(balsplit, the_bus_halves_must_be_declared) {
  const Bytes in = without_left_half(testing::gtr_and_midi({}));
  std::vector<IoPathName> paths;
  {
    const Loaded back(in);
    paths = sessread::io_path_names(back.tree);
  }
  EXPECT_TRUE(sessread::declares_path(paths, "Bus 9-10", 2));
  EXPECT_FALSE(sessread::declares_path(paths, "Bus 9", 1));
  EXPECT_TRUE(sessread::declares_path(paths, "Bus 10", 1));
  EXPECT_EQ(refusal(in, "Gtr", "Bus 9-10"),
            "Refuse: the I/O setup declares no 1-channel path 'Bus 9'");
  // The next bus, whose halves are declared, builds.
  EXPECT_EQ(testing::proof_of(split(in, "Gtr", "Bus 11-12", 0).out), "no failure");
}

// A mono audio track is built only with the first flag (a mono track a plug-in makes stereo):
// its send into the bus is then a stereo send with its knobs hard over.
TEST(balsplit, a_mono_audio_track_only_with_the_first_flag) {
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes in = addtracks::add_tracks(testing::shipped_empty(), {{"Vox", 1}}, reports);
  EXPECT_EQ(refusal(in, "Vox", "Bus 9-10"), "Refuse: b'Vox' is not a stereo audio track");
  EXPECT_EQ(refusal(in, "Vox", "Bus 9-10", false, true),
            "Refuse: b'Vox' is not a stereo audio track (nor a stereo aux track)");
  const Split s = split(in, "Vox", "Bus 9-10", -31, true);
  EXPECT_EQ(testing::proof_of(s.out), "no failure");
  const std::vector<std::string> tracks = testing::tracks_of(s.out);
  ASSERT_GE(tracks.size(), 3u);
  EXPECT_EQ(tracks[tracks.size() - 2], "Vox (L):aux");
  EXPECT_EQ(tracks.back(), "Vox (R):aux");

  Loaded back(s.out);
  const std::size_t n = back.entries.size();
  std::size_t vox = n;
  for (std::size_t i = 0; i < n; ++i)
    if (back.entries[i].name == "Vox") vox = i;
  ASSERT_LT(vox, n);
  EXPECT_EQ(back.entries[vox].channels, 1u);
  std::vector<addsend::SendSlotReading> slots;
  bool aux_read = false;
  addsend::AuxInputReading input;
  addsend::read_send_slots(back.tree, vox, true, n - 2, slots, aux_read, input);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].slot, 1u);
  EXPECT_EQ(slots[0].path_name, "Bus 9-10");
  EXPECT_EQ(input.name, "Bus 9");
  addsend::read_send_slots(back.tree, vox, true, n - 1, slots, aux_read, input);
  EXPECT_EQ(input.name, "Bus 10");
  const Node* group = ptxtree::first_child_with_id(*back.strips[vox], 0x261b);
  ASSERT_NE(group, nullptr);
  const Node* main = ptxtree::first_child_with_id(*group, 0x260d);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(ptxtree::children_with_id(*main, 0x260e).empty());
  const PannerRuns l = read_panner(*back.strips[n - 2], "aux", kVolumeLane | kPanLane);
  EXPECT_EQ(fader_places(l, 0, "aux", false), -31);
  EXPECT_EQ(fader_places(l, 1, "aux", false), -100);
}

}  // namespace
}  // namespace korrin
