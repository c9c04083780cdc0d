// The request texts of the lane verbs byte for byte, and autolib::request writing the lanes of
// a list of planned tracks, one track at a time, each verb recorded as an "autolib.py" step.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mix/ptx_autoreq.h"
#include "tracks/ptx_panner.h"
#include "session/ptx_sessread.h"
#include "support/track_chain.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

// The five lanes are filled whatever the flags say. A writer that looked at a lane's contents
// instead of its flag would therefore put unwanted values into the texts expected below.
TrackLanes lanes_with(bool volume, bool mute, bool pan, bool left, bool right) {
  TrackLanes t;
  t.has_volume = volume;
  t.has_mute = mute;
  t.has_pan = pan;
  t.has_left_knob = left;
  t.has_right_knob = right;
  // Points on neighbouring samples, 47999 and 48000, make a jump from 0 to -60 and not a slope.
  t.volume = {0, {{47999, 0}, {48000, -60}}};
  t.mute = {0, {{24000, 1}}};
  t.pan = {20, {{100, -100}}};
  // A lane may have a start value and no breakpoints; it must still appear in the request, as
  // [-100,[]].
  t.left_knob = {-100, {}};
  t.right_knob = {100, {{5, 50}}};
  return t;
}

TEST(autoreq, request_texts) {
  EXPECT_EQ(autojson::lane_entry("a\"b\\c\td", BreakpointList{-1440, {}}),
            "[\"a\\\"b\\\\c\\u0009d\",-1440,[]]");
  // The third value is written as 0 for both tracks, although Keys is given 1.
  EXPECT_EQ(autojson::modes_request({{"Pad", 2, 0}, {"Keys", 3, 1}}),
            "[[\"Pad\",2,0],[\"Keys\",3,0]]");
  EXPECT_EQ(autojson::lane_requests({{"Pad", 0, {{24000, 1}}}}), "[[\"Pad\",0,[[24000,1]]]]");

  // With no pan lanes to send along, "pans" is null and not an empty object.
  const TrackLanes pad = lanes_with(true, true, false, false, false);
  EXPECT_EQ(autojson::volume_request({autolib::lane_request("Pad", pad.volume)}, {}),
            "{\"wants\":[[\"Pad\",0,[[47999,0],[48000,-60]]]],\"pans\":null}");
  // These three cover both knobs, the left knob alone, and a single pan lane flagged together with
  // both knobs.
  const TrackLanes knobs = lanes_with(true, false, false, true, true);
  const TrackLanes left = lanes_with(true, false, false, true, false);
  const TrackLanes one = lanes_with(false, false, true, true, true);
  EXPECT_EQ(autojson::pan_fields(knobs), "{\"pan\":[-100,[]],\"panr\":[100,[[5,50]]]}");
  EXPECT_EQ(autojson::pan_fields(left), "{\"pan\":[-100,[]]}");
  EXPECT_EQ(autojson::pan_fields(one), "[20,[[100,-100]]]");  // the one pan lane wins
  // Volume lanes go in a list in request order, while the pans are keyed by track name, so the two
  // are matched by name.
  EXPECT_EQ(autojson::volume_request({autolib::lane_request("A", knobs.volume),
                                      autolib::lane_request("B", {-30, {}})},
                                     {{"A", &knobs}, {"B", &left}}),
            "{\"wants\":[[\"A\",0,[[47999,0],[48000,-60]]],[\"B\",-30,[]]],\"pans\":{\"A\":{\"pan\":"
            "[-100,[]],\"panr\":[100,[[5,50]]]},\"B\":{\"pan\":[-100,[]]}}}");
  // One request can mix both forms: a plain pair for a single pan lane, and an object with named
  // knobs for a dual pan.
  EXPECT_EQ(autojson::pan_request({{"V", &one}, {"W", &left}}),
            "[[\"V\",[20,[[100,-100]]]],[\"W\",{\"pan\":[-100,[]]}]]");

  // A single pan lane travels in the left fields with dual false, so those fields do not by
  // themselves mean a left knob.
  const PanRequest mono = autolib::pan_request_of(one);
  EXPECT_FALSE(mono.dual);
  EXPECT_EQ(mono.left_initial, 20);
  EXPECT_EQ(mono.left, one.pan.breakpoints);
  const PanRequest dual = autolib::pan_request_of(left);
  EXPECT_TRUE(dual.dual && dual.left_on && !dual.right_on);
}

// Start value and breakpoints are decoded from the run's bytes, so lanes can be compared as
// values.
BreakpointList lane_of(Node* run) {
  BreakpointList out;
  read_lane(run->data, "t", out.initial, out.breakpoints);
  return out;
}

TEST(autoreq, request_writes_track_by_track) {
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes in =
      addtracks::add_tracks(testing::shipped_empty(), {{"Pad", 2}, {"Vox", 1}, {"Gtr", 2}}, reports);
  StepList steps;
  const Bytes out = autolib::request(in,
                                     {{"Pad", lanes_with(true, true, false, false, false)},
                                      {"Vox", lanes_with(false, false, true, false, false)},
                                      {"Gtr", lanes_with(true, false, false, false, true)}},
                                     steps);
  // Expected entries pass through request_arg like the real ones, so the texts below can be given
  // in plain form.
  const auto step = [](std::string verb, std::string_view text) {
    return StepEntry{"autolib.py", {std::move(verb), request_arg(text)}};
  };
  // Pad gives a mute and then a volume step, Vox a pan step, and Gtr a single volume step: its
  // right knob's lane rides inside the volume request. The count is asserted because the entries
  // are indexed next.
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].args, step("mute", "[[\"Pad\",0,[[24000,1]]]]").args);
  EXPECT_EQ(steps[1].args,
            step("volume", "{\"wants\":[[\"Pad\",0,[[47999,0],[48000,-60]]]],\"pans\":null}").args);
  // A mono track's one pan lane is written through the pan request, not left out.
  EXPECT_EQ(steps[2].args, step("pan", "[[\"Vox\",[20,[[100,-100]]]]]").args);
  EXPECT_EQ(steps[3].args, step("volume",
                                "{\"wants\":[[\"Gtr\",0,[[47999,0],[48000,-60]]]],\"pans\":{\"Gtr\":"
                                "{\"panr\":[100,[[5,50]]]}}}")
                               .args);
  for (const StepEntry& s : steps) EXPECT_EQ(s.script, "autolib.py");

  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  // The strips returned are nodes of the tree above, which has to outlive their use.
  const auto strip = [&](std::string_view name) { return sessread::find_track(tree, name).strip; };
  // The false says that the strip is not an instrument's.
  EXPECT_EQ(lane_of(volume_lane_block(*strip("Pad"), false, "t").run),
            (BreakpointList{0, {{47999, 0}, {48000, -60}}}));
  // Index 0 is the left knob or the only pan lane, and index 1 the right knob, as read for Gtr
  // below.
  EXPECT_EQ(lane_of(pan_lane_blocks(*strip("Vox"), false)[0]->parts[0]),
            (BreakpointList{20, {{100, -100}}}));
  EXPECT_EQ(lane_of(pan_lane_blocks(*strip("Gtr"), false)[1]->parts[0]),
            (BreakpointList{100, {{5, 50}}}));
  // A track with nothing planned gives no step and leaves IN as it is.
  StepList none;
  // A default TrackLanes has no flag set, so the bytes must come back identical, not merely
  // equivalent.
  EXPECT_EQ(autolib::request(in, {{"Vox", TrackLanes{}}}, none), in);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace korrin
