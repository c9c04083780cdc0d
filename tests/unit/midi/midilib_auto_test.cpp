// The instrument tracks' lanes in the unit of the lanes the session holds: an instrument track
// the MIDI element made on the shipped empty session, its volume lane left as made (samples) or
// turned into a tick lane, and a request's sample positions put in that lane's unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/ptx_midilib_auto.h"
#include "midi/ptx_midilib_write.h"
#include "mix/ptx_autolane.h"
#include "mix/ptx_autoreq.h"
#include "tracks/ptx_panner.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/project_models.h"
#include "support/support.h"
#include "support/track_chain.h"

namespace korrin {
namespace {

// A session holding the instrument track "Keys" (no automation), written by the MIDI element.
Bytes session_with_keys(const std::string& model) {
  Bytes session = testing::shipped_empty();
  std::vector<std::string> notes;
  mm2ptx::ClipResult result;
  mm2ptx::ClipOpts opts;
  EXPECT_TRUE(midilib::write_midi(model, session, notes, result, opts));
  return session;
}

// The session with Keys' volume lane counting ticks (its unit and base as a tick lane's).
Bytes with_tick_volume_lane(const Bytes& session) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, session, plain);
  const TrackMatch keys = sessread::find_track(tree, "Keys");
  Bytes& run = volume_lane_block(*keys.strip, keys.is_instrument, "Keys").run->data;
  run.replace(8, 2, kTickLaneUnit);
  run.replace(18, 8, kTickLaneBase);
  return ptxtree::save_or_raise_logged(tree);
}

TEST(midilib_auto, positions_in_the_unit_of_the_lane) {
  const std::string model = testing::model_of_tracks(
      "  TEMPO 90 4 4\n" +
      testing::track_text("Keys", "    <FXCHAIN\n    <VST \"VSTi: Synth (Maker)\" synth.dll 0\n"
                                  "    >\n    >\n" +
                                      testing::midi_item_text("", "0")));
  const Bytes made = session_with_keys(model);
  struct Case {
    const char* what;
    bool ticks;
    std::vector<std::int64_t> positions;  // of 0.5 s and 1 s at 48 kHz, 90 beats a minute
  };
  const Case cases[] = {
      {"a new instrument track's lane counts samples", false, {24000, 48000}},
      {"a tick lane: 960000 ticks a quarter note", true, {720000, 1440000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes session = c.ticks ? with_tick_volume_lane(made) : made;
    TrackLanes lanes;
    lanes.has_volume = true;
    lanes.volume.initial = 0;
    lanes.volume.breakpoints = {{24000, -30}, {48000, -60}};
    midilib::AutomationRequests requests{{"Keys", lanes}};
    midilib::to_lane_units(model, session, requests);
    ASSERT_EQ(requests.size(), 1u);
    const std::vector<Breakpoint>& got = requests[0].second.volume.breakpoints;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].position, c.positions[0]);
    EXPECT_EQ(got[1].position, c.positions[1]);
    EXPECT_EQ(got[1].value, -60);
    // Written and read back in that unit.
    StepList steps;
    const Bytes out = autolib::request(session, requests, steps);
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, out, plain);
    const TrackMatch keys = sessread::find_track(tree, "Keys");
    const Bytes& run = volume_lane_block(*keys.strip, keys.is_instrument, "Keys").run->data;
    EXPECT_EQ(run.substr(8, 2) == kTickLaneUnit, c.ticks);
    std::int32_t initial = 1;
    std::vector<Breakpoint> held;
    read_lane(run, "Keys", initial, held);
    EXPECT_EQ(initial, 0);
    EXPECT_EQ(held, got);
  }
}

}  // namespace
}  // namespace korrin
