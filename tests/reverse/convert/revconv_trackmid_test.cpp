// The middle of a track block: channel counts widened by keys, wide tracks, surround buses, stem
// formats and plug-in outputs; the key-input, plug-in output and bus-feed receives; the FX chain
// (frozen: an empty chain in the block); the receives of sends; the one muted line of an
// alternate playlist; the lane lines; and the track's envelopes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_items.h"
#include "convert/ptx_revconv_sends.h"
#include "convert/ptx_revconv_preamble.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"
#include "convert/ptx_revconv_trackmid.h"
#include "platform/process.h"
#include "write/ptx_revrpp_state.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

// Drives write_track_block on small hand-built projects and compares the text it returns line by
// line. Each test fills the process-wide state with tracks, mixer records and a send plan, renders
// one track with block(), then picks lines out with lines_with() or has_line() and reads the
// counters. Sources of keys, feeds and sends are named by their position in the track list, so the
// order of the track() calls matters. Since the state is shared, reset() runs before and after
// every test, and again inside tests that build several projects. Between resets the counters keep
// adding up across block() calls.
class TrackMiddle : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  void reset() {
    revconv::reset_state();
    revconv::reset_track_blocks();
    revconv::reset_item_writing();
    revconv::bind_track_middle();
    revconv::track_blocks().mixes = &s().reading.track_mix;
    // track() and mix() return references into these vectors. With room for 16 entries a later
    // push_back does not move them; a test that adds more must not hold on to an earlier
    // reference.
    s().reading.track_mix.reserve(16);
    s().tracks.tracks.reserve(16);
  }
  static RevState& s() { return revconv::state(); }
  static RevSendPlan& plan() { return s().send_plan; }
  // The default "-" copies the name into pt_name. An empty string is a value of its own: a track
  // with no Pro Tools name, as the alternate playlist and lane tests need.
  static RevTrack& track(const std::string& name, const std::string& pt_name = "-") {
    RevTrack t;
    t.name = name;
    t.pt_name = pt_name == "-" ? name : pt_name;
    s().tracks.tracks.push_back(t);
    return s().tracks.tracks.back();
  }
  static ptxread::TrackMix& mix(const std::string& name) {
    ptxread::TrackMix m;
    m.name = name;
    m.found = 1;
    s().reading.track_mix.push_back(m);
    return s().reading.track_mix.back();
  }
  static std::string block(int index) {
    std::string out;
    revconv::write_track_block(out, s().tracks.tracks[static_cast<size_t>(index)], index);
    return out;
  }
  // Matches by prefix, and the indentation counts: "    <" finds chunks opened four spaces deep
  // but not lines nested further in. A last line without a newline is still looked at.
  static std::vector<std::string> lines_with(const std::string& text, const std::string& head) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      if (line.rfind(head, 0) == 0) out.push_back(line);
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return out;
  }
  // Compares whole lines, so "NCHAN 2" does not match "NCHAN 24". The newline put in front lets
  // the first line match too; the last line has to end in a newline.
  static bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
  }
};

TEST_F(TrackMiddle, KeyInputsWidenTheTrackAndArriveOnTheirChannels) {
  track("Bass");
  track("Kick");
  track("Snare");
  track("Hat");
  // Source 1 is Kick. Bass keeps its own two channels and gets a pair for the key, 2 + 2 = 4; the
  // receive lands at channel offset 2, just past Bass's own pair, while MAINSEND_NCH 2 keeps the
  // key pair out of the master send.
  plan().key_input_sources["Bass"].first = 1;
  const std::string one = block(0);
  EXPECT_TRUE(has_line(one, "    NCHAN 4")) << one;
  EXPECT_TRUE(has_line(one, "    MAINSEND 1 0")) << one;
  EXPECT_TRUE(has_line(one, "    MAINSEND_NCH 2")) << one;
  EXPECT_EQ(lines_with(one, "    AUXRECV"),
            (std::vector<std::string>{"    AUXRECV 1 1 1 0 0 0 0 0 2 -1:U 4177951 -1 ''"}));
  EXPECT_EQ(s().counts.keyed_tracks_12, 1u);

  // Three keys need 2 + 3 * 2 = 8 channels, and each source gets the next free pair, at offsets 2,
  // 4 and 6.
  plan().key_input_sources["Bass"].further = {2, 3};
  const std::string three = block(0);
  EXPECT_TRUE(has_line(three, "    NCHAN 8")) << three;
  EXPECT_EQ(lines_with(three, "    AUXRECV"), (std::vector<std::string>{
                                                 "    AUXRECV 1 1 1 0 0 0 0 0 2 -1:U 4177951 -1 ''",
                                                 "    AUXRECV 2 1 1 0 0 0 0 0 4 -1:U 4177951 -1 ''",
                                                 "    AUXRECV 3 1 1 0 0 0 0 0 6 -1:U 4177951 -1 ''",
                                             }));

  // A track keyed off itself is not widened; a keyed track with its master send off keeps all
  // its channels.
  plan().key_input_sources["Kick"].first = 1;
  EXPECT_TRUE(has_line(block(1), "    NCHAN 2"));
  revconv::track_blocks().no_master_send.insert("Bass");
  const std::string off = block(0);
  EXPECT_TRUE(lines_with(off, "    MAINSEND_NCH").empty()) << off;
  // Four blocks have been written by now, three of them for Bass, yet the total is 2, so the
  // counter does not go up with every block.
  EXPECT_EQ(s().counts.keyed_tracks_12, 2u);
}

TEST_F(TrackMiddle, ChannelCountTakesTheWidestSource) {
  std::map<std::string, int> inputs{{"Aux51", 5}}, stems{{"Stem", 5}, {"Surr", 8}};
  // Odd widths round up: 5 becomes 6 for both the aux input and the stem. "Surr" has a stem width
  // of 8 but a track width of 6, and 6 is expected: a track's own surround width takes precedence
  // over its stem format.
  struct Case {
    const char* what;
    const char* name;
    int channels;
    bool keys_only;
  } cases[] = {
      {"wide track", "Surr", 6, false},
      {"surround aux, rounded up to even", "Aux51", 6, false},
      {"stem format", "Stem", 6, false},
      {"plug-in outputs", "Inst", 6, false},
      {"plain", "Plain", 2, false},
  };
  for (const Case& c : cases) {
    reset();
    // Both tables are handed over by address, so the maps must outlive every block() call that
    // reads them.
    revconv::track_middle().input_bus_widths = &inputs;
    revconv::track_middle().stem_widths = &stems;
    s().tracks.surround_widths["Surr"] = 6;
    plan().plugin_output_need["Inst"] = 6;
    track(c.name);
    // An entry whose first source is -1 names no key track and must not widen anything; "Plain"
    // would otherwise not stay at 2.
    plan().key_input_sources[c.name].first = -1;
    const std::string text = block(0);
    EXPECT_TRUE(has_line(text, "    NCHAN " + std::to_string(c.channels))) << c.what << "\n" << text;
  }
  // Counted: the surround aux, the stem width (a wide track's stem is not).
  reset();
  revconv::track_middle().input_bus_widths = &inputs;
  revconv::track_middle().stem_widths = &stems;
  s().tracks.surround_widths["Surr"] = 6;
  track("Aux51");
  track("Stem");
  track("Surr");
  block(0);
  block(1);
  block(2);
  EXPECT_EQ(s().counts.surround_auxes, 1u);
  EXPECT_EQ(s().counts.wide_tracks_kept, 1u);
}

TEST_F(TrackMiddle, BusFeedsCarryEveryChannelOfASurroundSource) {
  std::map<std::string, int> inputs{{"Surround Aux", 6}};
  revconv::track_middle().input_bus_widths = &inputs;
  track("Surround Aux");
  track("Pad 5.1");
  track("Gtr");
  s().tracks.surround_widths["Pad 5.1"] = 6;
  // The eighth field of AUXRECV holds the source channels, with the width above the low ten bits:
  // six channels are 6 / 2 = 3, and 3 * 1024 = 3072. Gtr is stereo, which is written as 0.
  plan().bus_feeds["Surround Aux"] = {1, 2};
  const std::string text = block(0);
  EXPECT_TRUE(has_line(text, "    NCHAN 6")) << text;
  EXPECT_EQ(lines_with(text, "    AUXRECV"), (std::vector<std::string>{
                                                "    AUXRECV 1 0 1 0 0 0 0 3072 0 -1:U 4177951 -1 ''",
                                                "    AUXRECV 2 0 1 0 0 0 0 0 0 -1:U 4177951 -1 ''",
                                            }));
  EXPECT_EQ(s().counts.outputs_into_bus_aux, 2u);
  // Into a stereo aux the surround source's field is 0.
  reset();
  track("Aux");
  track("Pad 5.1");
  s().tracks.surround_widths["Pad 5.1"] = 6;
  plan().bus_feeds["Aux"] = {1};
  EXPECT_EQ(lines_with(block(0), "    AUXRECV"),
            (std::vector<std::string>{"    AUXRECV 1 0 1 0 0 0 0 0 0 -1:U 4177951 -1 ''"}));
}

TEST_F(TrackMiddle, PluginOutputsOfASetInstrumentArePreFader) {
  track("Drums 3-4");
  track("Drums");
  track("Pads");
  mix("Drums").fader_db = -4;
  mix("Pads");  // at unity, centred, no lanes: neutral
  // Each pair is a source track and its first channel, so {1, 2} takes Drums from channel offset
  // 2, its outputs 3-4. The last pair names track 0, the receiving track itself, and gives no
  // line.
  plan().plugin_output_feeds["Drums 3-4"] = {{1, 2}, {2, 0}, {0, 4}};
  const std::string text = block(0);
  // Drums has its fader at -4 dB, so its receive is written with mode 3, before the fader. Pads
  // has a neutral mixer record and stays at mode 0, and is not counted.
  EXPECT_EQ(lines_with(text, "    AUXRECV"), (std::vector<std::string>{
                                                "    AUXRECV 1 3 1 0 0 0 0 2 0 -1:U 4177951 -1 ''",
                                                "    AUXRECV 2 0 1 0 0 0 0 0 0 -1:U 4177951 -1 ''",
                                            }));
  EXPECT_EQ(s().counts.instrument_outputs_prefader, 1u);
  EXPECT_EQ(s().notes.instrument_outputs_prefader_text, "\n        Drums -> Drums 3-4");
}

// PTX_POPRE is read once per process: the switched-off run gets a process of its own, which
// exits with 0 when the feed is written post-fader and not counted.
void run_with_prefader_outputs_off() {
  // Has to come before the first call that looks at the variable, because the value is kept for
  // the rest of the process.
  sysutil::set_env("PTX_POPRE", "0");
  RevState& s = revconv::state();
  RevTrack a, b;
  a.name = a.pt_name = "Drums 3-4";
  b.name = b.pt_name = "Drums";
  s.tracks.tracks = {a, b};
  ptxread::TrackMix m;
  m.name = "Drums";
  m.found = 1;
  m.fader_db = -4;
  // Replaces the contents of the vector, not the vector itself, so the mixes pointer set in
  // reset() still points at it.
  s.reading.track_mix = {m};
  s.send_plan.plugin_output_feeds["Drums 3-4"] = {{1, 2}};
  std::string out;
  // Called directly with a width of 2 so that the output is the receive line alone and can be
  // compared whole.
  revconv::write_channel_lines(out, s.tracks.tracks[0], 0, 2);
  const bool post = out == "    AUXRECV 1 0 1 0 0 0 0 2 0 -1:U 4177951 -1 ''\n";
  // Ends the child at once, without static destructors or exit handlers; the status is all the
  // parent sees.
  std::_Exit(post && s.counts.instrument_outputs_prefader == 0 ? 0 : 1);
}

TEST_F(TrackMiddle, PluginOutputsSwitchedOffArePostFader) {
  // The threadsafe style starts the test binary afresh for the child. A plain fork would inherit a
  // setting that an earlier test had already caused to be read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_with_prefader_outputs_off(), ::testing::ExitedWithCode(0), "");
}

TEST_F(TrackMiddle, SendsArriveAsReceivesOfTheirDestination) {
  track("Vox");
  track("Gtr");
  track("Verb.1", "Verb");  // found by its Pro Tools name, which the destination is
  ptxread::SendRec entry;
  RevSend post;
  post.source = 0;
  // Levels become linear gain: 10^(-6/20) = 0.5011872336, and 0 dB in the second send gives 1.
  post.level_db = -6;
  post.entry = &entry;
  RevSend pre = post;
  pre.source = 1;
  pre.post_fader = 0;
  pre.level_db = 0;
  RevSend self = post;
  // Track 2 is the destination itself. This send is dropped, which leaves two lines and a count of
  // 2 from three sends.
  self.source = 2;
  plan().send_destinations["Verb"] = {post, pre, self};
  const std::string text = block(2);
  EXPECT_EQ(lines_with(text, "    AUXRECV"), (std::vector<std::string>{
                                                "    AUXRECV 0 0 0.5011872336 0 0 0 0 0 0 -1:U 4177951 -1 ''",
                                                "    AUXRECV 1 3 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''",
                                            }));
  EXPECT_EQ(s().counts.sends_written, 2u);
  EXPECT_EQ(s().counts.return_tracks, 1u);
}

TEST_F(TrackMiddle, FrozenTrackKeepsAnEmptyChainAndItsRealOneGoesToTheFreezeText) {
  track("Gtr");
  std::string freeze;
  std::vector<std::string> chains;
  RevTrackBlocks& tb = revconv::track_blocks();
  // Stands in for the chain writer and records the arguments of each call, so the test can tell a
  // chain that was not built from one that was written elsewhere.
  tb.fx_chain = [&chains](std::string& out, const std::string& key, bool keyed, int channels) {
    chains.push_back(key + (keyed ? " keyed " : " ") + std::to_string(channels));
    out += "    <FXCHAIN real\n    >\n";
    return 1;
  };
  const std::string plain = block(0);
  EXPECT_EQ(lines_with(plain, "    <FXCHAIN"), (std::vector<std::string>{"    <FXCHAIN real"}));
  // Returning a text marks the track as frozen, and that text is where its real chain goes.
  tb.frozen_items = [&freeze](const RevTrack&, int) { return &freeze; };
  const std::string frozen = block(0);
  EXPECT_NE(frozen.find("    <FXCHAIN\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n    >\n"), std::string::npos);
  EXPECT_EQ(frozen.find("<FXCHAIN real"), std::string::npos) << frozen;
  EXPECT_EQ(freeze.rfind("    <FXCHAIN real\n    >\n", 0), 0u) << freeze;
  // One call for each block: the frozen track's chain is still built, with the same key and width.
  EXPECT_EQ(chains, (std::vector<std::string>{"Gtr 2", "Gtr 2"}));
}

TEST_F(TrackMiddle, AlternatePlaylistsCarryOneMutedLine) {
  struct Case {
    const char* name;
    unsigned unmatched;
  } cases[] = {{"Vox [alt playlist]", 1}, {"Vox [alt takes]", 0}, {"Vox.02 [alt playlist] [alt takes]", 0}};
  // All three are written muted, but only a name with "[alt playlist]" and no "[alt takes]" counts
  // as unmatched.
  for (const Case& c : cases) {
    reset();
    track(c.name, "");
    const std::string text = block(0);
    EXPECT_EQ(lines_with(text, "    MUTESOLO"), (std::vector<std::string>{"    MUTESOLO 1 0 0"})) << c.name << text;
    EXPECT_EQ(s().counts.alt_playlists_unmatched, c.unmatched) << c.name;
  }
}

TEST_F(TrackMiddle, LanesAreNamedAfterTheTrackAndItsPlaylists) {
  RevTrack& t = track("Vox");
  // Two playlists and the track's own lane make ITEMLANES 3. A name that contains double quotes is
  // wrapped in single quotes instead.
  t.lanes = {RevLane{"Vox.01", {}}, RevLane{"Vox \"take\"", {}}};
  const std::string text = block(0);
  EXPECT_NE(text.find("    FIXEDLANES 9 0 0 0 0\n    LANESOLO 1 0 0 0 0 0 0 0\n    ITEMLANES 3\n    LANENAME \"Vox\" "
                      "\"Vox.01\" 'Vox \"take\"'\n"),
            std::string::npos)
      << text;
  // The first lane takes its name from pt_name, not from name, so it is empty here although the
  // track is called "Unnamed".
  RevTrack& u = track("Unnamed", "");
  u.lanes = {RevLane{"A", {}}};
  EXPECT_TRUE(has_line(block(1), "    LANENAME \"\" \"A\""));
}

TEST_F(TrackMiddle, EnvelopesComeFromTheTracksLanes) {
  track("Vox");
  ptxread::TrackMix& m = mix("Vox");
  m.volume_lane.points = {{0, -3}, {48000, -6}};
  m.mute_lane.points = {{0, 1}};
  m.pan_lane.points = {{0, 20}};
  const std::string text = block(0);
  EXPECT_EQ(lines_with(text, "    <"), (std::vector<std::string>{"    <VOLENV2", "    <MUTEENV", "    <PANENV2"}))
      << text;
  // The lanes hold 2 + 1 + 1 = 4 points. This is a lower bound, so further points in the envelopes
  // do not fail it, while the three envelopes count as one automated track.
  EXPECT_GE(s().counts.auto_points, 4u);
  EXPECT_EQ(s().counts.auto_tracks, 1u);

  // A pan form the pan envelope cannot carry: left out and counted.
  reset();
  track("Vox");
  mix("Vox").pan_lane.points = {{0, 20}};
  s().reading.control_slot_tracks.insert("Vox");
  EXPECT_TRUE(lines_with(block(0), "    <PANENV2").empty());
  EXPECT_EQ(s().counts.surround_pan_auto_dropped, 1u);

  // A muted MIDI track without a mixer record: its mute lane.
  reset();
  RevTrack& midi = track("Synth");
  midi.is_midi = 1;
  ptxread::MidiMute& mute = s().reading.midi_mutes["Synth"];
  mute.muted = 1;
  mute.lane_valid = 1;
  mute.lane.points = {{0, 1}, {48000, 0}};
  EXPECT_EQ(lines_with(block(0), "    <"), (std::vector<std::string>{"    <MUTEENV"}));
  EXPECT_EQ(s().counts.midi_tracks_mute_lanes, 1u);
}

// A muted track feeding a pre-fader send plays the send: unmuted with the fader down.
TEST_F(TrackMiddle, MutedTrackWithAPreFaderSendIsWrittenUnmutedAtZero) {
  track("Gtr");
  track("Verb");
  mix("Gtr").muted = 1;
  plan().prefader_sources.insert(0);
  // Must follow the insert above and come before block(): it takes up the set of pre-fader
  // sources, where 0 is Gtr.
  revconv::take_prefader_sources(s());
  const std::string text = block(0);
  EXPECT_TRUE(has_line(text, "    VOLPAN 0.000000 0 -1 -1.000000 1.000000")) << text;
  EXPECT_TRUE(has_line(text, "    MUTESOLO 0 0 0")) << text;
  // With a mute lane it stays muted.
  s().reading.track_mix[0].mute_lane.points = {{0, 1}};
  EXPECT_TRUE(has_line(block(0), "    MUTESOLO 1 0 0"));
}

}  // namespace
}  // namespace korrin
