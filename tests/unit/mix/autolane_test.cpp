// The lane run codec byte for byte (the empty lane, a 42-byte run, tick lanes, the count limit,
// the forms refused) and the pan knob lanes written into a real track's panner and checked
// after the session is read back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mix/ptx_autolane.h"
#include "tracks/ptx_panner.h"
#include "support/failure.h"
#include "support/track_chain.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

using testing::failure_of;

Bytes hex(std::string_view text) { return compat::bytes_fromhex(text); }

// An empty sample lane holding the value.
Bytes empty_lane(std::int16_t value) {
  // Builds 26 header bytes, the value at offset 26 and a two-byte tail, 30 bytes in all. The cast
  // lets a negative value through the unsigned packer: -30 becomes 0xFFE2, stored as e2 ff.
  return hex("0146010014000000000001000000020000000000000000000000") +
         compat::pack_uint_le(static_cast<std::uint16_t>(value), 2) + hex("0000");
}

Bytes tick_lane(std::int16_t value) {
  Bytes run = empty_lane(value);
  // Unit and base must change together, because read_lane refuses a tick base under the sample
  // unit. Both replacements keep the run's length, so the later offsets hold.
  run.replace(8, 2, Bytes(kTickLaneUnit));
  run.replace(18, 8, Bytes(kTickLaneBase));
  return run;
}

TEST(autolane, empty_lane_and_a_written_run_byte_for_byte) {
  const Bytes empty = empty_lane(-30);
  EXPECT_EQ(empty.size(), 30u);
  std::int32_t initial = 0;
  // Starts with a stale point to show that read_lane empties the list when the lane has none.
  std::vector<Breakpoint> points{{1, 1}};
  read_lane(empty, "x", initial, points);
  EXPECT_EQ(initial, -30);
  EXPECT_TRUE(points.empty());

  // Each breakpoint adds six bytes, a 32-bit position and a 16-bit value, ahead of the tail. Two
  // make 30 + 12 = 42 bytes. The length field goes from 20 to 32, ten less than the run's size,
  // and the field at offset 10 holds the count plus one, here 3.
  const Bytes run = write_lane(empty, -30, {{0, -30}, {48000, 0}});
  EXPECT_EQ(compat::hex(run),
            "01460100" "20000000" "0000" "03000000" "0200" "0200" "0000000000000000" "e2ff"
            "00000000e2ff" "80bb00000000" "0000");
  EXPECT_EQ(run.size(), 42u);
  read_lane(run, "x", initial, points);
  EXPECT_EQ(initial, -30);
  EXPECT_EQ(points, (std::vector<Breakpoint>{{0, -30}, {48000, 0}}));

  // An empty list writes the initial value only; the 30 bytes stay an empty lane.
  EXPECT_EQ(write_lane(empty_lane(0), 7, {}), empty_lane(7));
}

TEST(autolane, tick_lane_keeps_unit_and_base) {
  // The position is stored as given, with no conversion between ticks and samples; the unit and
  // base carried over from the empty lane are what mark it as ticks.
  const Bytes run = write_lane(tick_lane(0), 5, {{1000000, 1}});
  EXPECT_EQ(run.substr(8, 2), Bytes(kTickLaneUnit));
  EXPECT_EQ(run.substr(18, 8), Bytes(kTickLaneBase));
  std::int32_t initial = 0;
  std::vector<Breakpoint> points;
  read_lane(run, "x", initial, points);
  EXPECT_EQ(initial, 5);
  EXPECT_EQ(points, (std::vector<Breakpoint>{{1000000, 1}}));
}

TEST(autolane, breakpoint_count_limit) {
  std::vector<Breakpoint> points;
  // Positions rise by 48 and values stay within 0 to 99, so nothing but the count can be refused.
  for (std::int64_t i = 0; i < 30000; ++i) points.push_back({i * 48, static_cast<std::int32_t>(i % 100)});
  const Bytes run = write_lane(empty_lane(0), 0, points);
  EXPECT_EQ(run.size(), 30u + 6 * 30000);
  std::int32_t initial = 0;
  std::vector<Breakpoint> back;
  read_lane(run, "x", initial, back);
  EXPECT_EQ(back, points);
  // Continues the same rising pattern, which leaves the 30001st point as the sole reason for the
  // refusal.
  points.push_back({30000 * 48, 0});
  EXPECT_EQ(failure_of([&] { write_lane(empty_lane(0), 0, points); }),
            "Refuse: 30001 breakpoints: more than this tool writes");
}

TEST(autolane, forms_refused) {
  // One breakpoint gives 36 bytes, a length field of 26 and a point field of 2. The damaged copies
  // below change one thing each.
  const Bytes good = write_lane(empty_lane(0), 0, {{10, 1}});
  struct Case {
    std::string name;
    Bytes run;
    std::string failure;
  };
  Bytes wrong_length = good;
  // 27 instead of 26: the length field alone disagrees with the run.
  wrong_length.replace(4, 4, compat::pack_u32_le(27));
  Bytes wrong_points = good;
  // 3 instead of 2, so the field no longer equals the count plus one.
  wrong_points.replace(10, 4, compat::pack_u32_le(3));
  Bytes wrong_unit = empty_lane(0);
  wrong_unit[8] = 2;
  Bytes wrong_base = empty_lane(0);
  // Changes the second byte of the base, which lies at offsets 18 to 25.
  wrong_base[19] = 1;
  Bytes tick_base_in_samples = tick_lane(0);
  // Puts the sample unit back but leaves the tick base. Each is accepted in its own kind of lane;
  // the pair is not.
  tick_base_in_samples[8] = 0;
  Bytes bad_tail = good;
  // The last two bytes must be zero, and a nonzero tail is reported with the same message as a
  // wrong length.
  bad_tail[good.size() - 1] = 1;
  const std::vector<Case> cases = {
      {"short", hex("01460100"), "Refuse: L: the lane does not begin as taught (01460100)"},
      {"unit", wrong_unit,
       "Refuse: L: the lane does not begin as taught (01460100140000000200010000000200000000000000"
       "000000000000)"},
      {"length field", wrong_length, "Refuse: L: the lane's lengths do not agree with its count 1"},
      {"point count", wrong_points, "Refuse: L: the lane's lengths do not agree with its count 1"},
      {"run too long", good + hex("0000"),
       "Refuse: L: the lane's lengths do not agree with its count 1"},
      {"tail", bad_tail, "Refuse: L: the lane's lengths do not agree with its count 1"},
      {"base", wrong_base, "Refuse: L: the lane's base is not one taught (0001000000000000)"},
      {"tick base in a sample lane", tick_base_in_samples,
       "Refuse: L: the lane's base is not one taught (0010a5d4e8000000)"},
  };
  for (const Case& c : cases) {
    std::int32_t initial = 0;
    std::vector<Breakpoint> points;
    EXPECT_EQ(failure_of([&] { read_lane(c.run, "L", initial, points); }), c.failure) << c.name;
  }
  // write_lane takes only an empty lane; its own range checks are the packing's.
  const std::vector<std::pair<std::string, std::function<void()>>> writes = {
      {"Refuse: the lane holds breakpoints already", [&] { write_lane(good, 0, {}); }},
      {"Refuse: the empty lane: the lane does not begin as taught (01460100)",
       [&] { write_lane(hex("01460100"), 0, {}); }},
      {"Crash: struct.error: 'h' format requires -32768 <= number <= 32767",
       [&] { write_lane(empty_lane(0), 32768, {}); }},
      {"Crash: struct.error: 'I' format requires 0 <= number <= 4294967295",
       [&] { write_lane(empty_lane(0), 0, {{-1, 99999}}); }},
      {"Crash: struct.error: 'h' format requires -32768 <= number <= 32767",
       [&] { write_lane(empty_lane(0), 0, {{4294967296, 99999}}); }},
      {"Crash: struct.error: 'I' format requires 0 <= number <= 4294967295",
       [&] { write_lane(empty_lane(0), 0, {{4294967296, 0}}); }},
  };
  // The packing cases also fix which field fails first when both are bad: position -1 with value
  // 99999 reports the position, but position 4294967296 with the same value reports the value.
  for (const auto& [failure, call] : writes) EXPECT_EQ(failure_of(call), failure);
}

// A stereo and a mono track of a real session, their panners read as the verbs read them.
struct Tracks {
  // mono and stereo point into this tree, and so do the runs a panner hands out, so the Tracks
  // object has to outlive every use of them.
  Tree tree;
  Bytes plain;
  Node* mono = nullptr;
  Node* stereo = nullptr;
  Tracks() {
    std::vector<addtracks::NewTrackReport> reports;
    ptxtree::load_proven(
        tree, addtracks::add_tracks(testing::shipped_empty(), {{"Vox", 1}, {"Gtr", 2}}, reports),
        plain);
    // Relies on the strips coming in the order the tracks were added, Vox and then Gtr; at()
    // throws if either is missing.
    const std::vector<Node*> strips = testing::all_with_id(tree, 0x261c);
    mono = strips.at(0);
    stereo = strips.at(1);
  }
  static PannerRuns panner(Node* strip) {
    // Asks for the right pan lane on the mono strip too, so that a test can show it stays
    // untouched.
    return read_panner(*strip, "track 'T'", kVolumeLane | kPanLane | kRightPanLane);
  }
};

// The initial value sits at offset 26. The cast restores the sign lost in the unsigned read, so
// 0xFF9C comes back as -100.
std::int32_t lane_value(const Node* run) {
  return static_cast<std::int16_t>(compat::struct_unpack_u16_le(run->data, 26));
}

TEST(autolane, pan_lanes_written_and_checked) {
  Tracks t;
  std::vector<std::string> notes;
  // Not dual: only the pan lane, whatever the right fields hold.
  PanRequest one{false, false, true, -40, 70, {{100, -20}, {200, 30}}, {{5, 5}}};
  const PannerRuns mono = Tracks::panner(t.mono);
  // A copy, not a reference: the lane is edited in place, and a reference would only compare the
  // run with itself.
  const Bytes right_before = mono.right_pan_lane->data;
  pan_breakpoints(mono, "track 'Vox'", one, notes);
  EXPECT_EQ(mono.pan_lane->data.size(), 42u);
  EXPECT_EQ(mono.right_pan_lane->data, right_before);
  // The pan before the first breakpoint is kept outside the lane as well, at two offsets of the
  // value run, and both must follow the request.
  EXPECT_EQ(compat::struct_unpack_i32_le(mono.value_run->data, 13), -40);
  EXPECT_EQ(compat::struct_unpack_i32_le(mono.value_run->data, 99), -40);
  check_pan_lanes(*t.mono, false, "Vox", one);

  PanRequest dual{true, true, true, -100, 0, {}, {{48, 100}}};
  const PannerRuns stereo = Tracks::panner(t.stereo);
  pan_breakpoints(stereo, "track 'Gtr'", dual, notes);
  // A knob without breakpoints still gets its initial value; its lane just stays an empty one.
  EXPECT_EQ(lane_value(stereo.pan_lane), -100);
  // 30 bytes plus one six-byte breakpoint.
  EXPECT_EQ(stereo.right_pan_lane->data.size(), 36u);
  check_pan_lanes(*t.stereo, false, "Gtr", dual);
  // Notes are appended across both calls, one for each lane written. An empty list prints "-" for
  // its first and last sample, and the pan carries a sign even at zero.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "track 'Vox': pan lane, 2 breakpoint(s) from sample 100 to 200, the pan "
                       "before them -40",
                       "track 'Gtr': left knob's pan lane, 0 breakpoint(s) from sample - to -, "
                       "the pan before them -100",
                       "track 'Gtr': right knob's pan lane, 1 breakpoint(s) from sample 48 to "
                       "48, the pan before them +0",
                   }));

  // The check compares every lane written with the request.
  PanRequest other = dual;
  // One step off, 99 against 100, in the right lane only: the left lane still matches, so the
  // failure must name the right one.
  other.right[0].value = 99;
  EXPECT_EQ(failure_of([&] { check_pan_lanes(*t.stereo, false, "Gtr", other); }),
            "Refuse: read back, track b'Gtr' holds another panr lane");
  other = one;
  // Here the breakpoints agree and just the initial value differs, -41 against -40, which must be
  // enough to fail.
  other.left_initial = -41;
  EXPECT_EQ(failure_of([&] { check_pan_lanes(*t.mono, false, "Vox", other); }),
            "Refuse: read back, track b'Vox' holds another pan lane");
}

TEST(autolane, pan_requests_refused) {
  struct Case {
    std::string name;
    PanRequest request;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"no knob", {true, false, false, 0, 0, {}, {}},
       "Refuse: a pan automation of another kind than the left and the right knob's"},
      {"position -1", {false, false, false, 0, 0, {{-1, 0}}, {}},
       "Refuse: L: a pan breakpoint out of range"},
      {"position past the u32", {false, false, false, 0, 0, {{4294967296, 0}}, {}},
       "Refuse: L: a pan breakpoint out of range"},
      {"pan 101", {false, false, false, 0, 0, {{1, 101}}, {}},
       "Refuse: L: a pan breakpoint out of range"},
      {"initial -101", {true, false, true, 0, -101, {}, {}},
       "Refuse: L: a pan breakpoint out of range"},
      {"same sample", {false, false, false, 0, 0, {{5, 1}, {5, 2}}, {}},
       "Refuse: L: the pan breakpoints are not in rising order, each at its own sample"},
  };
  // Builds a new session for each case, because pan_breakpoints edits the strip in place and one
  // case must not see what another left.
  for (const Case& c : cases) {
    Tracks t;
    std::vector<std::string> notes;
    EXPECT_EQ(failure_of([&] { pan_breakpoints(Tracks::panner(t.stereo), "L", c.request, notes); }),
              c.failure)
        << c.name;
    // A refused request must not leave a note saying that a lane was written.
    EXPECT_TRUE(notes.empty()) << c.name;
  }
}

}  // namespace
}  // namespace korrin
