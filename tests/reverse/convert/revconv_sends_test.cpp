// Sends, bus feeds and key inputs: the send table with its destinations (an aux by its input, a
// bus by its channels, a target nothing takes), send pans, pre-fader sources, bus feeds of main
// outputs, no-output tracks, side-chain keys and the multi-mono note, and the send conversion
// of post-fader sends from panned mono tracks, switched off by PTX_SENDFIX=0.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/ptx_revconsole.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_sends.h"
#include "convert/ptx_revconv_state.h"
#include "track_tables.h"
#include "rev_run.h"
#include "support/env_switch.h"
#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_levels.h"

namespace korrin {
namespace {

// A session described by its tables, as the decoders hand them to the writing stage.
class Sends : public ::testing::Test {
 protected:
  void SetUp() override {
    revconv::reset_state();
    revutil::console().sink = &sink_;
    // The tests hold references to strips while they add more.
    s().reading.strip_routing.reserve(16);
  }
  void TearDown() override {
    revutil::console().sink = nullptr;
    revconv::reset_state();
  }
  static RevState& s() { return revconv::state(); }

  // An output track and its strip with a present mix record.
  ptxread::StripRouting& strip(const std::string& name, bool stereo = false, int pan = 0, int pan_right = 0) {
    RevTrack t;
    t.name = name;
    t.pt_name = name;
    s().tracks.tracks.push_back(t);
    s().reading.track_mix.push_back(revtest::mix_record(name, stereo, pan, pan_right));
    ptxread::StripRouting r;
    r.name = name;
    r.strip_start = 1000 * (s().reading.strip_routing.size() + 1);
    r.strip_end = r.strip_start + 500;
    s().reading.strip_routing.push_back(r);
    s().strip_list.strip_names.push_back(name);
    return s().reading.strip_routing.back();
  }
  static ptxread::SendRec& send(ptxread::StripRouting& from, const std::string& target, double db, bool post,
                                int channels = 2, int pan = 0, int pan_right = 0) {
    ptxread::SendRec r;
    r.name = target;
    r.level_db = db;
    r.mode_bit = post ? 1 : 0;
    r.pan_count = channels;
    r.pan = pan;
    r.pan_right = pan_right;
    from.sends.push_back(r);
    return from.sends.back();
  }
  // A bus path with its channels; `taker` takes it as its input.
  static void bus(const std::string& name, std::vector<uint32_t> channels, const std::string& taker = "") {
    ptxread::BusPathNames& map = s().strip_list.bus_paths;
    map.bus_channels[name] = channels;
    if (!taker.empty())
      for (uint32_t c : channels) map.channel_names[c] = taker;
  }
  ptxread::PluginInsert& insert(const ptxread::StripRouting& on, const std::string& signature, int key,
                                const std::string& key_path) {
    ptxread::PluginInsert in;
    in.signature = signature;
    in.block_offset = on.strip_start + 10 + s().reading.plugin_inserts.size();
    in.strip_start = on.strip_start;
    in.strip_end = on.strip_end;
    in.key_input = key;
    if (!key_path.empty()) s().send_plan.path_names[static_cast<uint32_t>(key)] = key_path;
    s().reading.plugin_inserts.push_back(in);
    return s().reading.plugin_inserts.back();
  }
  void plan() {
    // The strip records are final now: their addresses stay.
    revconv::plan_sends(s().send_plan, revconv::send_inputs(s(), false), s());
  }
  void plan_and_convert() {
    plan();
    revconv::convert_sends(s().send_plan, revconv::send_inputs(s(), false), s());
  }
  const std::vector<RevSend>& into(const std::string& destination) {
    static const std::vector<RevSend> none;
    auto it = s().send_plan.send_destinations.find(destination);
    return it == s().send_plan.send_destinations.end() ? none : it->second;
  }

  revtest::RecordingSink sink_;
};

TEST_F(Sends, DestinationsAreTheTracksThatTakeTheTargets) {
  ptxread::StripRouting& gtr = strip("Gtr");
  strip("Verb");
  strip("Dly");
  s().strip_list.bus_paths.output_names["Verb In"] = "Verb";
  bus("Bus 3-4", {3, 4}, "Dly");
  bus("Split", {5, 6});
  s().strip_list.bus_paths.channel_names[5] = "Verb";
  s().strip_list.bus_paths.channel_names[6] = "Dly";
  send(gtr, "Verb In", -6, true);
  send(gtr, "Bus 3-4", -3, false);
  send(gtr, "Split", 0, true);
  send(gtr, "Nowhere", -10, true);
  plan();

  ASSERT_EQ(into("Verb").size(), 2u);  // by its input, and the first leg of the split bus
  EXPECT_EQ(into("Verb")[0].source, 0);
  EXPECT_DOUBLE_EQ(into("Verb")[0].level_db, -6);
  EXPECT_EQ(into("Verb")[0].post_fader, 1);
  ASSERT_EQ(into("Dly").size(), 1u);  // by the bus's channels
  EXPECT_EQ(into("Dly")[0].post_fader, 0);
  EXPECT_EQ(s().counts.split_leg_sends, 1u);
  // A target nothing takes is its own destination, numbered after the output tracks.
  ASSERT_EQ(into("Nowhere").size(), 1u);
  EXPECT_EQ(s().send_plan.mixer_only_index, (std::map<std::string, std::int32_t>{{"Nowhere", 3}}));
  // The pre-fader source, from one set.
  EXPECT_TRUE(revconv::has_prefader_send(s().send_plan, 0));
  EXPECT_FALSE(revconv::has_prefader_send(s().send_plan, 1));
}

// A stereo track's send into a bus whose two channels two mono aux tracks take (its two sides)
// reaches each aux with that aux's channel; a mono track's send into the same bus still reaches
// the first aux only, and is counted so.
TEST_F(Sends, StereoSendIntoABusOfTwoSidesFeedsEachSide) {
  ptxread::StripRouting& gtr = strip("Gtr", true, -100, 100);
  ptxread::StripRouting& vox = strip("Vox");
  strip("Gtr (L)");
  strip("Gtr (R)");
  bus("Bus 9-10", {9, 10});
  s().strip_list.bus_paths.channel_names[9] = "Gtr (L)";
  s().strip_list.bus_paths.channel_names[10] = "Gtr (R)";
  send(gtr, "Bus 9-10", -3, true);
  send(vox, "Bus 9-10", 0, true);
  plan();

  ASSERT_EQ(into("Gtr (L)").size(), 2u);
  EXPECT_EQ(into("Gtr (L)")[0].source, 0);
  EXPECT_EQ(into("Gtr (L)")[0].channel, 0);
  EXPECT_DOUBLE_EQ(into("Gtr (L)")[0].level_db, -3);
  EXPECT_EQ(into("Gtr (L)")[1].source, 1);
  EXPECT_EQ(into("Gtr (L)")[1].channel, -1);
  ASSERT_EQ(into("Gtr (R)").size(), 1u);
  EXPECT_EQ(into("Gtr (R)")[0].source, 0);
  EXPECT_EQ(into("Gtr (R)")[0].channel, 1);
  EXPECT_TRUE(into("Bus 9-10").empty());
  EXPECT_EQ(s().counts.split_leg_sends, 1u);
  EXPECT_EQ(s().notes.split_side_sends, (std::vector<std::string>{"Gtr: Gtr (L) and Gtr (R)"}));
}

TEST_F(Sends, SendPansFollowTheStripsWidthAndKnobs) {
  struct Case {
    const char* what;
    bool stereo;
    int channels, pan, pan_right;
    double want_pan;
    unsigned panned;
    bool pair_listed;
  } cases[] = {
      {"mono strip, stereo send left", false, 2, -30, 0, -0.3, 1, false},
      {"mono strip, knob past the end", false, 2, 150, 0, 1.0, 1, false},
      {"mono strip, centred", false, 2, 0, 0, 0, 0, false},
      {"mono send", false, 1, -40, 0, 0, 0, false},
      {"stereo strip, knobs at the sides", true, 2, -100, 100, 0, 0, false},
      {"stereo strip, knobs moved", true, 2, -50, 50, 0, 0, true},
  };
  for (const Case& c : cases) {
    SetUp();
    ptxread::StripRouting& from = strip("Src", c.stereo);
    strip("Aux");
    s().strip_list.bus_paths.output_names["A"] = "Aux";
    send(from, "A", 0, true, c.channels, c.pan, c.pan_right);
    plan();
    ASSERT_EQ(into("Aux").size(), 1u) << c.what;
    EXPECT_DOUBLE_EQ(into("Aux")[0].pan, c.want_pan) << c.what;
    EXPECT_EQ(s().counts.sends_panned, c.panned) << c.what;
    EXPECT_EQ(s().notes.send_pan_pairs.count("Src"), c.pair_listed ? 1u : 0u) << c.what;
  }
}

TEST_F(Sends, MainOutputsIntoABusAndStripsWithoutOutput) {
  ptxread::StripRouting& a = strip("A");
  ptxread::StripRouting& b = strip("B");
  strip("Sub");
  bus("Sub Bus", {7, 8}, "Sub");
  a.output_name = "Sub Bus";
  b.output_name = "Main";
  b.no_output = 1;
  // A second track of strip B (the same Pro Tools name): the strip is listed once.
  RevTrack again;
  again.name = "B.1";
  again.pt_name = "B";
  s().tracks.tracks.push_back(again);
  plan();
  EXPECT_EQ(s().send_plan.bus_feeds, (std::map<std::string, std::vector<std::int32_t>>{{"Sub", {0}}}));
  EXPECT_EQ(s().send_plan.no_master_send, (std::set<std::string>{"A", "B"}));
  EXPECT_EQ(s().notes.no_output_tracks, (std::vector<std::string>{"B"}));
}

TEST_F(Sends, KeyInputsResolveToTheirSourceTracks) {
  ptxread::StripRouting& comp = strip("Bass");
  strip("Kick");
  strip("Snare");
  strip("Hat");
  s().strip_list.bus_paths.output_names["Kick Key"] = "Kick";
  bus("Snare Key", {9, 10}, "Snare");
  bus("Hat Key", {11, 12}, "Hat");
  insert(comp, "AvidDyn3", 1, "Kick Key");
  insert(comp, "AvidDyn3", 2, "Snare Key");
  insert(comp, "AvidDyn3", 3, "Hat Key.L");  // its leg: resolved by the bus without ".L"
  insert(comp, "AvidDyn3", 4, "Kick Key");   // a path already listed adds nothing
  insert(comp, "AvidDyn3", 5, "");           // no name: unresolved
  plan();
  const RevKeySources& keys = s().send_plan.key_input_sources.at("Bass");
  EXPECT_EQ(keys.first, 1);
  EXPECT_EQ(keys.first_path, "Kick Key");
  EXPECT_EQ(keys.further, (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(s().counts.key_inputs_34, 1u);
  EXPECT_EQ(s().counts.key_inputs_56, 2u);
  // The unnamed key comes after the strip's first keyed insert: it hears that key instead.
  EXPECT_EQ(s().counts.key_inputs_unresolved, 0u);
  EXPECT_EQ(s().notes.key_source_mismatch.at("Bass"), 1u);

  // With --no-sidechain nothing is wired.
  SetUp();
  ptxread::StripRouting& bass = strip("Bass");
  strip("Kick");
  s().strip_list.bus_paths.output_names["Kick Key"] = "Kick";
  insert(bass, "AvidDyn3", 1, "Kick Key");
  revconv::plan_sends(s().send_plan, revconv::send_inputs(s(), true), s());
  EXPECT_TRUE(s().send_plan.key_input_sources.empty());
}

TEST_F(Sends, KeysFromBusesNoTrackTakesAreReturnTrackSources) {
  ptxread::StripRouting& comp = strip("Bass");
  ptxread::StripRouting& kick = strip("Kick");
  bus("Loose Bus", {13, 14});
  send(kick, "Loose Bus", 0, true);  // a mixer-only destination
  insert(comp, "AvidDyn3", 1, "Loose Bus");
  insert(comp, "AvidDyn3", 2, "Ghost");  // not a bus path at all
  plan();
  EXPECT_EQ(s().send_plan.mixer_only_index.at("Loose Bus"), 2);
  EXPECT_EQ(s().send_plan.key_input_sources.at("Bass").first, 2);
  EXPECT_EQ(s().send_plan.key_source_buses, (std::set<std::string>{"Loose Bus"}));
  EXPECT_EQ(s().counts.key_inputs_unresolved, 0u) << "the ghost key hears the strip's first key";
}

TEST_F(Sends, UnlinkedMultiMonoIsNotedAndItsSecondKeyStaysUnwired) {
  ptxread::StripRouting& comp = strip("Pads");
  strip("Kick");
  bus("Key", {1, 2});
  bus("Key.L", {1}, "Kick");
  bus("Key.R", {2}, "Kick");
  insert(comp, "AvidDyn3", 1, "Key.L");
  insert(comp, "AvidDyn3", 2, "Key.R");
  plan();
  EXPECT_NE(sink_.text_.find("  NOTE: 'Pads' carries what looks like ONE unlinked MULTI-MONO\n    AvidDyn3: two "
                             "records, keyed off 'Key.L' and 'Key.R'."),
            std::string::npos)
      << sink_.text_;
  EXPECT_EQ(s().send_plan.multi_mono_marked.size(), 1u);
  const RevKeySources& keys = s().send_plan.key_input_sources.at("Pads");
  EXPECT_EQ(keys.first, 1);
  EXPECT_TRUE(keys.further.empty());
}

// Post-fader sends from mono tracks: what the conversion makes of each.
TEST_F(Sends, PostFaderSendsFromMonoTracksPlayAsProToolsSendsThem) {
  struct Case {
    const char* what;
    int track_pan;
    bool post;
    void (*prepare)(ptxread::TrackMix& mix, ptxread::SendRec& send, RevTrack& track);
    int mode;
    const char* note;  // the start of the note, in its list
  } cases[] = {
      {"panned left", -30, true, nullptr, 1, "\n        Vox -> Verb: pan center written "},
      {"centred", 0, true, nullptr, 0, nullptr},
      {"pre-fader", -30, false, nullptr, 0, nullptr},
      {"send pan automated", -30, true,
       [](ptxread::TrackMix&, ptxread::SendRec& s, RevTrack&) { s.pan_lane.points.push_back({0, 10}); }, -1,
       "\n        Vox -> Verb: its send pan is automated"},
      {"follows a moving pan", -30, true,
       [](ptxread::TrackMix& m, ptxread::SendRec& s, RevTrack&) {
         s.follow_main_pan = 1;
         m.pan_lane.points.push_back({48000, 20});
       },
       -1, "\n        Vox -> Verb: Follow Main Pan on a moving pan"},
      {"hard left, folded in pre-fader", -100, true, nullptr, 3,
       "\n        Vox -> Verb: hard-panned away from a side it feeds"},
      {"hard left and muted", -100, true, [](ptxread::TrackMix& m, ptxread::SendRec&, RevTrack&) { m.muted = 1; },
       -1,
       "\n        Vox -> Verb: hard-panned away from a side it feeds,\n          and pre-fader would not play as Pro "
       "Tools: the track is muted"},
      {"a moving pan with the send level automated", -30, true,
       [](ptxread::TrackMix& m, ptxread::SendRec& s, RevTrack&) {
         m.pan_lane.points.push_back({48000, 20});
         s.volume_lane.points.push_back({0, -3});
       },
       3, "\n        Vox -> Verb: its send level is automated too"},
      {"a moving pan followed", -30, true,
       [](ptxread::TrackMix& m, ptxread::SendRec&, RevTrack&) { m.pan_lane.points.push_back({48000, 20}); }, 2,
       "\n        Vox -> Verb ("},
      {"an alternate playlist", -30, true,
       [](ptxread::TrackMix&, ptxread::SendRec&, RevTrack& t) { t.name = "Vox [alt playlist]"; }, 0, nullptr},
  };
  for (const Case& c : cases) {
    SetUp();
    ptxread::StripRouting& vox = strip("Vox", false, c.track_pan);
    strip("Verb");
    s().strip_list.bus_paths.output_names["Verb In"] = "Verb";
    revrpp::writer().track_widths["Vox"] = 1;
    ptxread::SendRec& sent = send(vox, "Verb In", -6, c.post);
    if (c.prepare) c.prepare(s().reading.track_mix[0], sent, s().tracks.tracks[0]);
    plan_and_convert();
    ASSERT_EQ(into("Verb").size(), 1u) << c.what;
    const RevSend& r = into("Verb")[0];
    EXPECT_EQ(r.mode, c.mode) << c.what;
    const std::string all = s().notes.repanned_sends_text + s().notes.mono_sends_as_before_text +
                            s().notes.prefader_folded_sends_text + s().notes.pan_follow_sends_text;
    if (c.note == nullptr) {
      EXPECT_EQ(all, "") << c.what;
    } else {
      EXPECT_EQ(all.rfind(c.note, 0), 0u) << c.what << ": " << all;
    }
    if (c.mode == 1) {
      // REAPER pans the track left before the send: the send pans right to undo it, and the
      // sides come within a hundredth of a dB.
      EXPECT_GT(r.written_pan, 0) << c.what;
      EXPECT_EQ(s().counts.repanned_sends, 1u);
      EXPECT_LT(s().counts.repan_worst_db, 0.01);
    }
    if (c.mode == 2) {
      EXPECT_FALSE(r.pan_points.empty());
      EXPECT_EQ(s().counts.pan_follow_points, r.pan_points.size());
    }
  }
}

TEST_F(Sends, SendFixSwitchedOffLeavesEveryModeAsRead) {
  testing::EnvSwitch off("PTX_SENDFIX", "0");
  ptxread::StripRouting& vox = strip("Vox", false, -30);
  strip("Verb");
  s().strip_list.bus_paths.output_names["Verb In"] = "Verb";
  revrpp::writer().track_widths["Vox"] = 1;
  send(vox, "Verb In", -6, true);
  plan_and_convert();
  ASSERT_EQ(into("Verb").size(), 1u);
  EXPECT_EQ(into("Verb")[0].mode, 0);
  EXPECT_EQ(s().counts.repanned_sends, 0u);
}

// The plan reads nothing outside the tables it is handed: empty and odd records cost nothing.
TEST_F(Sends, EmptyAndOddRecordsPlanNothing) {
  revconv::plan_sends(s().send_plan, RevSendInputs{}, s());
  revconv::convert_sends(s().send_plan, RevSendInputs{}, s());
  EXPECT_TRUE(s().send_plan.send_destinations.empty());
  // A plug-in output route whose strips are not in the list, and a key input past the names.
  ptxread::StripRouting& a = strip("A");
  ptxread::PluginOutputRoute route;
  route.owner_name = "A";
  route.user_name = "B";
  route.owner_offset = a.strip_start;
  route.user_offset = 12345;
  route.pair = 2;
  s().send_plan.output_routes.push_back(route);
  insert(a, "X", 99, "");
  plan();
  EXPECT_TRUE(s().send_plan.plugin_output_feeds.empty());
  EXPECT_EQ(s().counts.key_inputs_unresolved, 1u);
}

}  // namespace
}  // namespace korrin
