// The track PROTOOLS block of the middle-model output: no block for a track without Pro Tools
// facts, one line per fact in block order (Elastic Audio, folders, surround panner and its
// lanes, playlist lanes, extra master faders, input, output and user offset, freeze renders,
// colour, hardware inserts, an unmatched alternate playlist, the strip state), what an
// alternate playlist leaves out, and a written block read back by the model writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_items.h"
#include "convert/ptx_revconv_preamble.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"
#include "convert/ptx_revconv_trackprotools.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "write/ptx_revrpp_state.h"
#include "track_tables.h"

namespace korrin {
namespace {

// The facts a PROTOOLS block is built from sit in global state, so a test plants them there, asks
// for a track's lines and compares the whole list: an extra line fails a test just as a missing
// one does.
class TrackProtools : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Run before and after each test, and again between the cases of a loop. Cases also plant
  // offsets and colours in revrpp::writer() under the same track names, so their exact
  // expectations hold only if these calls clear those too.
  static void reset() {
    revconv::reset_state();
    revconv::reset_track_blocks();
    revconv::reset_item_writing();
  }
  static RevState& s() { return revconv::state(); }
};

// The first name is the output track's, the second its Pro Tools name. Tests make them differ to
// show which one a fact is looked up by.
RevTrack track(const std::string& name, const std::string& pt_name) { return revtest::output_track(name, pt_name); }

// The index picks the folder facts, which are kept by track position; the other facts are found by
// name or come from the track and its preamble.
std::vector<std::string> lines_of(const RevTrack& t, const RevTrackPreamble& pre = {}, int index = 0) {
  return revconv::track_protools_lines(t, index, pre);
}

using Lines = std::vector<std::string>;

ptxread::StripRouting strip(const std::string& name) {
  ptxread::StripRouting r;
  r.name = name;
  return r;
}

// Routing and name go into two parallel lists, so both must grow together for an index to mean the
// same strip in each.
void add_strip(const std::string& name, const ptxread::StripRouting& r) {
  revconv::state().reading.strip_routing.push_back(r);
  revconv::state().strip_list.strip_names.push_back(name);
}

TEST_F(TrackProtools, TrackWithoutFactsGetsNoBlock) {
  std::string out;
  revconv::write_track_protools(out, track("Gtr", "Gtr"), 0, RevTrackPreamble{});
  EXPECT_EQ(out, "");
  // A MIDI track's Elastic Audio name is not written either.
  s().reading.strip_252c_names["Keys"] = "Polyphonic";
  RevTrack keys = track("Keys", "Keys");
  keys.is_midi = 1;
  EXPECT_EQ(lines_of(keys), Lines{});
}

TEST_F(TrackProtools, EachFactGivesItsLines) {
  struct Case {
    const char* what;
    // A plain function pointer: the lambdas can capture nothing and reach the shared state through
    // the global accessors.
    void (*prepare)(RevTrack&, RevTrackPreamble&);
    Lines lines;
  } cases[] = {
      {"Elastic Audio by the other name",
       [](RevTrack&, RevTrackPreamble&) {
         // Both names have an entry, and the expected Rhythmic shows that the Pro Tools name wins
         // over the output name.
         revconv::state().reading.strip_252c_names["PT Gtr"] = "Rhythmic";
         revconv::state().reading.strip_252c_names["Gtr"] = "Monophonic";
       },
       {"ELASTIC_AUDIO plugin=\"Rhythmic\""}},
      {"folder and its parent",
       [](RevTrack&, RevTrackPreamble&) {
         revconv::state().track_protools.folder_kinds[0] = "routing";
         // The double quotes inside the name make the writer put single quotes around the value.
         revconv::state().track_protools.folder_parents[0] = "Band \"A\"";
       },
       {"FOLDER kind=routing", "IN_FOLDER folder='Band \"A\"'"}},
      {"three alternate lanes", [](RevTrack& t, RevTrackPreamble&) { t.lanes.resize(3); },
       {"PLAYLIST lane=0 role=active", "PLAYLIST lane=1 role=alternate", "PLAYLIST lane=2 role=alternate",
        "PLAYLIST lane=3 role=alternate"}},
      {"second extra master fader",
       [](RevTrack& t, RevTrackPreamble& p) {
         // Two entries for PT Gtr give rank=3 here; the single entry of the next case gives
         // rank=2.
         revconv::state().notes.extra_master_tracks = {"Sub", "PT Gtr", "PT Gtr"};
         t.name = "PT Gtr (Pro Tools master fader)";
         // The preamble holds a linear gain and the line gives decibels: 20 * log10(0.5) =
         // -6.0205999132796242.
         p.fader_gain = 0.5;
       },
       {"NOT_A_TRACK holds=master_fader fader_db=-6.0205999132796242 rank=3"}},
      {"extra master fader down",
       [](RevTrack&, RevTrackPreamble& p) {
         revconv::state().notes.extra_master_tracks = {"PT Gtr"};
         // A gain of zero has no finite level in decibels and is written as -inf.
         p.fader_gain = 0;
       },
       {"NOT_A_TRACK holds=master_fader fader_db=-inf rank=2"}},
      {"input, labelled output and user offset",
       [](RevTrack&, RevTrackPreamble&) {
         ptxread::StripRouting first = strip("PT Gtr");
         first.input_kind = 0;
         // The id is a pair of 32-bit words with the low one first, printed high word first in
         // eight hex digits each: {0x2A, 0x1} becomes 000000010000002a.
         first.input_id = {0x2A, 0x1};
         first.output_name = "Out 1-2";
         first.output_id = {0x10, 0x0};
         first.output_matched = 1;
         add_strip("PT Gtr", first);
         // If this strip counted, the output line would read MAIN_OUTPUT none instead of the
         // label.
         ptxread::StripRouting second = strip("PT Gtr");
         second.no_output = 1;
         add_strip("PT Gtr", second);  // only the first strip of the name counts
         revrpp::writer().playback_offsets["PT Gtr"] = -32;
       },
       {"INPUT_PATH kind=hw_in id=000000010000002a", "MAIN_OUTPUT label=\"Out 1-2\" id=0000000000000010",
        "USER_OFFSET samples=-32"}},
      {"input kind without a name, no output",
       [](RevTrack&, RevTrackPreamble&) {
         ptxread::StripRouting r = strip("PT Gtr");
         // Kind 4 has no text of its own, so the number is written, and the id that was not set
         // still appears as sixteen zeros.
         r.input_kind = 4;
         // No output takes precedence over a label that is also present.
         r.no_output = 1;
         r.output_name = "ignored";
         add_strip("PT Gtr", r);
       },
       {"INPUT_PATH kind=4 id=0000000000000000", "MAIN_OUTPUT none"}},
      {"output label without an id",
       [](RevTrack&, RevTrackPreamble&) {
         // Without output_matched the line gives the label alone.
         ptxread::StripRouting r = strip("PT Gtr");
         r.output_name = "Bus 3";
         add_strip("PT Gtr", r);
       },
       {"MAIN_OUTPUT label=\"Bus 3\""}},
      {"freeze renders",
       [](RevTrack&, RevTrackPreamble&) {
         // Files and positions are parallel lists: entry k of one belongs to entry k of the other.
         revconv::state().tracks.freeze_render_lists["PT Gtr"] = {"Gtr_frz.wav", "Gtr_frz2.wav"};
         revconv::state().tracks.freeze_render_positions["PT Gtr"] = {0, 2.5};
       },
       {"FROZEN renders=2", "FREEZE_RENDER file=\"Gtr_frz.wav\" position_seconds=0",
        "FREEZE_RENDER file=\"Gtr_frz2.wav\" position_seconds=2.5"}},
      {"colour", [](RevTrack&, RevTrackPreamble&) { revrpp::writer().colour_indices["Gtr"] = 17; },
       {"COLOR index=17"}},
      {"colour only the second table knows", [](RevTrack&, RevTrackPreamble&) { revrpp::writer().other_colours.insert("PT Gtr"); },
       {"COLOR index=-2"}},
      {"hardware inserts",
       [](RevTrack&, RevTrackPreamble&) {
         // An insert belongs to the track if it carries either of its names, so Gtr and PT Gtr
         // both give a line and Bass gives none. Slots are written as letters counted from A: 0 is
         // A, 10 is K. Without has_path the line ends after the slot.
         auto& inserts = revconv::state().strips.hardware_inserts;
         ptxread::HardwareInsert a;
         a.track = "Gtr";
         a.slot = 0;
         a.name = "Outboard";
         a.path_id = 0x0000000100000020ull;
         a.has_path = 1;
         inserts.push_back(a);
         ptxread::HardwareInsert k;
         k.track = "PT Gtr";
         k.slot = 10;
         inserts.push_back(k);
         ptxread::HardwareInsert elsewhere;
         elsewhere.track = "Bass";
         inserts.push_back(elsewhere);
       },
       {"HARDWARE_INSERT slot=A path=\"Outboard\" path_id=0000000100000020", "HARDWARE_INSERT slot=K"}},
      {"inactive", [](RevTrack& t, RevTrackPreamble&) { t.inactive = 1; }, {"STRIP user_mute=0 inactive=1 voice_off=0"}},
      {"voiced off and muted",
       [](RevTrack& t, RevTrackPreamble& p) {
         // With strip_mute unset the STRIP line carries no fader level; the next case sets it and
         // gains fader_db.
         t.voice_off = 1;
         p.user_mute = 1;
       },
       {"STRIP user_mute=1 inactive=0 voice_off=1"}},
      {"muted with a pre-fader send",
       [](RevTrack&, RevTrackPreamble& p) {
         p.user_mute = 1;
         p.strip_mute = 1;
         p.fader_gain = 0.5;
       },
       {"STRIP user_mute=1 inactive=0 voice_off=0 fader_db=-6.0205999132796242"}},
      {"muted with a pre-fader send, fader down",
       [](RevTrack&, RevTrackPreamble& p) {
         // strip_mute alone is enough for a STRIP line, even though user_mute stays 0.
         p.strip_mute = 1;
         p.fader_gain = 0;
       },
       {"STRIP user_mute=0 inactive=0 voice_off=0 fader_db=-inf"}},
  };
  for (const Case& k : cases) {
    // SetUp runs once for the whole test, so each case has to clear what the one before it
    // planted.
    reset();
    RevTrack t = track("Gtr", "PT Gtr");
    RevTrackPreamble p;
    k.prepare(t, p);
    EXPECT_EQ(lines_of(t, p), k.lines) << k.what;
  }
}

TEST_F(TrackProtools, SurroundPannerAndItsLanes) {
  RevPannerRecord p;
  p.present = 1;
  p.stereo = 1;
  p.bus_channels = 6;
  // Each value tells its own place: the left panner's control c holds c and the right one's 10 +
  // c, so position_fr, control 2, must read 2 and 12.
  for (int c = 0; c < 7; ++c) {
    p.controls[0][c] = c;
    p.controls[1][c] = 10 + c;
  }
  // A fraction here, a percentage in the output: 0.25 becomes side_pct=25, on the first panner's
  // line only, like the LFE level.
  p.side_width = 0.25;
  p.lfe_present = 1;
  p.lfe_tenths_db = -30;
  // One lane per control, but only lane 2 gets points; the six empty ones must give no PANNER_LANE
  // line.
  p.lanes.resize(7);
  p.lanes[2].points = {{48000, 5}, {96000, 7}};
  p.lanes[2].initial = 5;
  p.lanes[2].base = 1234;
  // This lane gets no initial value of its own: the initial=-30 expected for it is the panner's
  // lfe_tenths_db.
  p.lfe_lane.points = {{10, -40}};
  p.lfe_lane.ticks = 1;
  s().track_protools.panners["Surr"] = p;
  const Lines want = {
      "SURROUND_PANNER panner=left bus_channels=6 position_front=0 position_rear=1 position_fr=2 divergence_front=3 "
      "divergence_rear=4 divergence_fr=5 center_pct=6 side_pct=25 lfe_tenths_db=-30",
      "SURROUND_PANNER panner=right bus_channels=6 position_front=10 position_rear=11 position_fr=12 "
      "divergence_front=13 divergence_rear=14 divergence_fr=15 center_pct=16",
      "PANNER_LANE control=position_fr unit=samples base=1234 points=2 initial=5",
      "PANNER_POINT position=48000 value=5",
      "PANNER_POINT position=96000 value=7",
      "PANNER_LANE control=lfe_tenths_db unit=ticks base=0 points=1 initial=-30",
      "PANNER_POINT position=10 value=-40",
  };
  EXPECT_EQ(lines_of(track("Surr", "Surr")), want);
  // A mono panner: one line, the LFE without a side width; a record not present: nothing.
  p.stereo = 0;
  // With the points gone only the panner line can remain. The right panner's controls and the side
  // width are still filled in, yet a mono panner must not show them.
  p.lanes.clear();
  p.lfe_lane.points.clear();
  s().track_protools.panners["Surr"] = p;
  EXPECT_EQ(lines_of(track("Surr", "Surr")),
            (Lines{"SURROUND_PANNER panner=mono bus_channels=6 position_front=0 position_rear=1 position_fr=2 "
                   "divergence_front=3 divergence_rear=4 divergence_fr=5 center_pct=6 lfe_tenths_db=-30"}));
  // The record keeps all its values; clearing the flag alone must silence it.
  s().track_protools.panners["Surr"].present = 0;
  EXPECT_EQ(lines_of(track("Surr", "Surr")), Lines{});
  // Indices 0 to 6 are the seven panner controls, and 7, one past them, stands for the LFE level.
  EXPECT_EQ(revconv::surround_control_name(6), "center_pct");
  EXPECT_EQ(revconv::surround_control_name(7), "lfe_tenths_db");
  // A known kind gives its text, and an unknown one, even negative, its number.
  EXPECT_EQ(revconv::input_kind_text(6), "plugin_out");
  EXPECT_EQ(revconv::input_kind_text(-3), "-3");
}

TEST_F(TrackProtools, AlternatePlaylistLeavesOutTheTrackFacts) {
  for (const char* raw : {"Gtr [alt playlist]", "Gtr.01 [alt playlist]"}) {
    const std::string name = raw;
    reset();
    // Strip, freeze render, colour and insert are all planted under the playlist's own name, so a
    // plain lookup by name would find them; their absence from the lines shows they are left out
    // on purpose.
    add_strip(name, [] {
      ptxread::StripRouting r = strip("x");
      r.no_output = 1;
      return r;
    }());
    s().tracks.freeze_render_lists[name] = {"f.wav"};
    revrpp::writer().colour_indices[name] = 3;
    ptxread::HardwareInsert h;
    h.track = name;
    s().strips.hardware_inserts.push_back(h);
    // The empty Pro Tools name is what makes the playlist unmatched.
    RevTrack t = track(name, "");
    // One alternate lane gives two PLAYLIST lines, since lane 0 is the active playlist.
    t.lanes.resize(1);
    t.inactive = 1;
    EXPECT_EQ(lines_of(t), (Lines{"PLAYLIST lane=0 role=active", "PLAYLIST lane=1 role=alternate",
                                  "NOT_A_TRACK holds=alternate_playlist parent=unmatched",
                                  "STRIP user_mute=0 inactive=1 voice_off=0"}))
        << name;
  }
  // With a parent it stands for no missing track.
  EXPECT_EQ(lines_of(track("Gtr [alt playlist]", "Gtr")), Lines{});
}

// Through the track block: written after the header for the model output only, and read back
// by the model writer.
TEST_F(TrackProtools, ModelOutputBlockReadsBack) {
  RevTrackBlocks& tb = revconv::track_blocks();
  // The track blocks keep a pointer to this local vector, so it has to outlive both
  // write_track_block calls.
  std::vector<ptxread::TrackMix> mixes(1);
  mixes[0].name = "Vox";
  mixes[0].found = 1;
  mixes[0].muted = 1;
  mixes[0].fader_db = -6;
  tb.mixes = &mixes;
  tb.protools_block = revconv::write_track_protools;
  // A muted track with a pre-fader send is written with its volume at zero and MUTESOLO off, not
  // as a muted track. The real mute and fader level then survive only in the STRIP line.
  s().preamble.prefader_send_keys.insert("Vox");
  revrpp::writer().colour_indices["Vox"] = 17;
  const RevTrack vox = track("Vox", "Vox");
  std::string project;
  revconv::write_track_block(project, vox, 0);
  EXPECT_EQ(project.find("<PROTOOLS"), std::string::npos) << project;

  s().writing.model_output = true;
  // Emptied so that the searches below see only the text of the second call.
  project.clear();
  revconv::write_track_block(project, vox, 0);
  char fader[64];
  // The level goes from decibels to gain and back, which may change its last digits; the test
  // takes the same steps so that all 17 digits agree.
  std::snprintf(fader, sizeof fader, "fader_db=%.17g", 20 * std::log10(std::pow(10.0, -6 / 20.0)));
  // The match runs from AUTOMODE to VOLPAN in one string, so it fixes the block's place among the
  // track's lines as well as its content.
  EXPECT_NE(project.find(std::string("    AUTOMODE 0\n    <PROTOOLS\n      COLOR index=17\n      STRIP user_mute=1 "
                                     "inactive=0 voice_off=0 ") +
                         fader + "\n    >\n    VOLPAN 0.000000 0 -1"),
            std::string::npos)
      << project;
  EXPECT_NE(project.find("    MUTESOLO 0 0 0\n"), std::string::npos) << project;
  std::string model, rpp, error;
  // The reader needs a whole project, so the track text is wrapped in a minimal header and closing
  // bracket.
  ASSERT_TRUE(rpp2mm("<REAPER_PROJECT 0.1 \"7.0/linux\" 0\n" + project + ">\n", model, error, true)) << error;
  EXPECT_NE(model.find(fader), std::string::npos) << model;
  // The model text, PROTOOLS facts included, must also convert back to a project that still has
  // the track.
  ASSERT_TRUE(mm2rpp(model, rpp, error, nullptr)) << error;
  EXPECT_NE(rpp.find("NAME \"Vox\""), std::string::npos) << rpp;
}

}  // namespace
}  // namespace korrin
