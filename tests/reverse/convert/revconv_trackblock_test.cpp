// Track blocks: the whole block of a track without a mixer record, the header and mixer lines
// from the preamble values, mixer records, views and tables (widths, pan mode, solo, lanes,
// master send), the order of the steps other writers fill, the pan-law fit that moves pans and
// faders under pan laws REAPER cannot follow, and a written block read back by the project
// reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_items.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"
#include "project/ptx_rpp.h"
#include "write/ptx_revrpp_state.h"
#include "track_tables.h"
#include "write/ptx_revutil_levels.h"

namespace korrin {
namespace {

// Writes tracks built in memory through write_track_block and checks the text, along with the
// counts and notes the writer leaves in the conversion state. Much of the input is not in the
// track but in shared tables looked up by track name: mixer records, views, widths, sides and the
// callbacks that stand for other writers. The fixture therefore resets these before and after each
// test, and tests reset again between table rows. For pan laws, the tests work out the gains Pro
// Tools would play and compare them with REAPER's gains at the written pan times the written
// volume. The last test reads a block back through the project reader.
class TrackBlock : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  // Needed as well as the reset before a test: the shared tables may hold a pointer to this
  // fixture's records and callbacks that refer to a test's locals, and neither may be used once
  // the test has ended.
  void TearDown() override { reset(); }
  void reset() {
    mixes_.clear();
    revconv::reset_state();
    revconv::reset_track_blocks();
    revconv::reset_item_writing();
    // Item files are written below this folder, so a.wav becomes /s/Audio Files/a.wav.
    revconv::state().audio_dir = "/s/Audio Files";
  }
  // The mixer records the blocks read.
  void use_mixes() { revconv::track_blocks().mixes = &mixes_; }
  // The reference points into a vector and may dangle after the next add_mix, so a record has to
  // be filled in before another is added. The blocks are not affected, as they hold the vector's
  // own address.
  ptxread::TrackMix& add_mix(const std::string& name, bool stereo, int pan, int pan_right = 0) {
    mixes_.push_back(revtest::mix_record(name, stereo, pan, pan_right));
    use_mixes();
    return mixes_.back();
  }
  static RevCounts& counts() { return revconv::state().counts; }
  static RevNotes& notes() { return revconv::state().notes; }

  std::vector<ptxread::TrackMix> mixes_;
};

// The two names matter separately: a leg written as St [R] finds its mixer record under its Pro
// Tools name, St.
RevTrack track(const std::string& name, const std::string& pt_name) { return revtest::output_track(name, pt_name); }

RevClip clip_at(double position, double length, const std::string& file_name) {
  RevClip c;
  c.position = position;
  c.length = length;
  c.name = "Take";
  c.file_name = file_name;
  return c;
}

std::string block(const RevTrack& t, int index = 0) {
  std::string out;
  revconv::write_track_block(out, t, index);
  return out;
}

bool has_line(const std::string& text, const std::string& line) {
  // The added newline lets the very first line match, and the one after the line demands its end,
  // so PANMODE 6 is not found in PANMODE 60.
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

std::string line_starting(const std::string& text, const std::string& head) {
  // The search text is one character longer at the front, so the position of the newline found
  // there is the position of the line's first character in the original text. A match on the first
  // line gives 0 in both.
  const std::size_t at = ("\n" + text).find("\n" + head);
  if (at == std::string::npos) return "";
  // Without a final newline the end is npos and the length becomes huge, which substr limits to
  // the rest of the text.
  const std::size_t end = text.find('\n', at);
  return text.substr(at, end - at);
}

TEST_F(TrackBlock, TrackWithoutMixerRecordIsWrittenWhole) {
  // The index only feeds the GUIDs here: 4 gives number 5 for the track and 9005 for its TRACKID.
  const std::string text = block(track("Gtr", "Gtr"), 4);
  EXPECT_EQ(text, "  <TRACK " + revutil::guid_text(5) +
                      "\n"
                      "    NAME \"Gtr\"\n"
                      "    PEAKCOL 16576\n"
                      "    BEAT -1\n"
                      "    AUTOMODE 0\n"
                      "    VOLPAN 1.000000 0 -1 -1.000000 1.000000\n"
                      "    MUTESOLO 0 0 0\n"
                      "    IPHASE 0\n"
                      "    ISBUS 0 0\n"
                      "    FREEMODE 0\n"
                      "    TRACKHEIGHT 0 0 0 0 0 0 0\n"
                      "    INQ 0 0 0 0.5 100 0 0 100\n"
                      "    NCHAN 2\n"
                      "    FX 1\n"
                      "    TRACKID " +
                      revutil::guid_text(4 + 9001) +
                      "\n"
                      "    MAINSEND 1 0\n"
                      "  >\n");
  // Writing a block also records the track. Its list position is 0 although the index was 4, so
  // the two must not be taken for the same number.
  const RevWrittenTracks& written = revconv::state().writing.written;
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].name, "Gtr");
  EXPECT_EQ(written[0].list_position, 0);
}

TEST_F(TrackBlock, HeaderAndMixerLinesFollowTheTrackAndItsTables) {
  // Each row changes one thing, or a pair that interacts, on an otherwise plain track and names
  // the single line that must result. Some values are translated on the way: a view's automation
  // mode 3 is written as 4, and its solo flag 1 as 2.
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; they reach the
    // shared tables through their accessors.
    void (*prepare)(RevTrack&);
    const char* line;
  } cases[] = {
      {"lanes", [](RevTrack& t) { t.lanes.resize(2); }, "    FREEMODE 2"},
      {"timebase code", [](RevTrack&) { revconv::state().tracks.timebase_codes["Gtr"] = 2; }, "    BEAT 2"},
      {"timebase by name", [](RevTrack& t) {
         // With another Pro Tools name on the track, the code stored under Gtr can be found only
         // by the output name.
         t.pt_name = "PT Gtr";
         revconv::state().tracks.timebase_codes["Gtr"] = 0;
       }, "    BEAT 0"},
      {"MIDI track", [](RevTrack& t) { t.is_midi = 1; }, "    BEAT 1"},
      {"inactive", [](RevTrack& t) { t.inactive = 1; }, "    MUTESOLO 1 0 0"},
      {"voiced off", [](RevTrack& t) { t.voice_off = 1; }, "    MUTESOLO 1 0 0"},
      {"stereo leg", [](RevTrack& t) { t.side = -1; }, "    VOLPAN 1.000000 -1 -1 -1.000000 1.000000"},
      {"no master send", [](RevTrack&) { revconv::track_blocks().no_master_send.insert("Gtr"); },
       "    MAINSEND 0 0"},
      {"folder", [](RevTrack&) { revconv::track_blocks().folder_isbus[0] = "1 1"; }, "    ISBUS 1 1"},
      {"output side", [](RevTrack&) { revconv::track_blocks().output_sides["Gtr"] = 1; },
       "    VOLPAN 1.000000 0 -1 1.000000 1.000000"},
      {"output side pan mode", [](RevTrack&) { revconv::track_blocks().output_sides["Gtr"] = -1; },
       "    PANMODE 6"},
      {"dual-pan folder member", [](RevTrack&) { revconv::track_blocks().dual_pan_indexes.insert(0); },
       "    PANMODE 6"},
      {"height", [](RevTrack&) { revrpp::writer().track_views["Gtr"].height = 120; },
       "    TRACKHEIGHT 120 0 0 0 0 0 0"},
      {"automation mode", [](RevTrack&) { revrpp::writer().track_views["Gtr"].automation_mode = 3; },
       "    AUTOMODE 4"},
      {"solo safe", [](RevTrack&) { revrpp::writer().track_views["Gtr"].solo_safe = 1; },
       "    MUTESOLO 0 0 1"},
      {"soloed", [](RevTrack&) { revrpp::writer().track_views["Gtr"].soloed = 1; }, "    MUTESOLO 0 2 0"},
      {"soloed and inactive", [](RevTrack& t) {
         // An inactive track is written muted, and without mute automation the mute wins over the
         // solo.
         t.inactive = 1;
         revrpp::writer().track_views["Gtr"].soloed = 1;
       }, "    MUTESOLO 1 0 0"},
      {"playback offset", [](RevTrack&) { revrpp::writer().playback_offsets["Gtr"] = 12; },
       "    PLAYOFFS 12 2"},
      {"quoted name", [](RevTrack& t) { t.name = "Say \"hi\""; }, "    NAME 'Say \"hi\"'"},
  };
  for (const Case& k : cases) {
    // Has to come before prepare, which fills the tables; without it one row's entries would still
    // apply in the next.
    reset();
    RevTrack t = track("Gtr", "Gtr");
    k.prepare(t);
    const std::string text = block(t);
    EXPECT_TRUE(has_line(text, k.line)) << k.what << "\n" << text;
  }
}

TEST_F(TrackBlock, SoloOfAMutedTrackIsDroppedAndCounted) {
  revrpp::writer().track_views["A"].soloed = 1;
  revrpp::writer().track_views["B"].soloed = 1;
  RevTrack a = track("A", "A");
  // Written as a mute, which costs this track its solo, while B beside it keeps its own; hence one
  // count of each kind.
  a.inactive = 1;
  block(a, 0);
  block(track("B", "B"), 1);
  EXPECT_EQ(counts().solo_muted_tracks, 1u);
  EXPECT_EQ(counts().solos_kept, 1u);

  // With mute automation the muted track keeps its solo.
  reset();
  // Set again because the reset emptied the views. The track itself is a local and keeps its
  // inactive flag.
  revrpp::writer().track_views["A"].soloed = 1;
  ptxread::TrackMix& m = add_mix("A", false, 0);
  m.muted = 1;
  // A single point is enough to count as mute automation. The solo then stays beside the mute and
  // is counted both as kept and as automated.
  m.mute_lane.points.push_back({0, 1});
  EXPECT_TRUE(has_line(block(a), "    MUTESOLO 1 2 0"));
  EXPECT_EQ(counts().solo_muted_automated, 1u);
  EXPECT_EQ(counts().solos_kept, 1u);
}

TEST_F(TrackBlock, MixerRecordGivesFaderPanWidthAndPanMode) {
  // The pan is the midpoint of the two knobs, (-80 + 60) / 200 = -0.1, while the knobs themselves
  // go into the last two VOLPAN fields as -0.8 and 0.6. The fader's -6 dB becomes 10^(-6/20) =
  // 0.501187.
  ptxread::TrackMix& st = add_mix("St", true, -80, 60);
  st.fader_db = -6;
  add_mix("Mono", false, -25);
  // Width 1 marks the track as mono, which gives PANMODE 3 where the stereo record gives 6. The
  // mono pan of -25 goes into the pan field alone, and the knob fields stay fully open.
  revrpp::writer().track_widths["Mono"] = 1;
  const std::string stereo = block(track("St", "St"));
  EXPECT_TRUE(has_line(stereo, "    VOLPAN 0.501187 -0.1 -1 -0.800000 0.600000")) << stereo;
  EXPECT_TRUE(has_line(stereo, "    PANMODE 6")) << stereo;
  EXPECT_TRUE(has_line(stereo, "    AUTOMODE 1")) << stereo;  // a stereo record is set to Read
  const std::string mono = block(track("Mono", "Mono"), 1);
  EXPECT_TRUE(has_line(mono, "    VOLPAN 1.000000 -0.25 -1 -1.000000 1.000000")) << mono;
  EXPECT_TRUE(has_line(mono, "    PANMODE 3")) << mono;
  EXPECT_TRUE(has_line(mono, "    AUTOMODE 0")) << mono;
  // A leg of a stereo pair keeps its side as its pan.
  RevTrack leg = track("St [R]", "St");
  // Side 1 replaces the midpoint -0.1 as the pan; the fader and the knobs still come from the
  // record of the pair.
  leg.side = 1;
  EXPECT_TRUE(has_line(block(leg, 2), "    VOLPAN 0.501187 1 -1 -0.800000 0.600000"));
}

TEST_F(TrackBlock, AutomatedVolumeAndPanParkTheFaderAndCentreThePan) {
  ptxread::TrackMix& m = add_mix("Vox", false, 40);
  // Left static, this would be written as about 0.316, and the pan of 40 as 0.4. One point in each
  // lane is enough for 1 and 0 to be written in their place, and for this mono record to be set to
  // Read.
  m.fader_db = -10;
  m.volume_lane.points.push_back({0, 0});
  m.pan_lane.points.push_back({0, 0});
  const std::string text = block(track("Vox", "Vox"));
  EXPECT_TRUE(has_line(text, "    VOLPAN 1.000000 0 -1 -1.000000 1.000000")) << text;
  EXPECT_TRUE(has_line(text, "    AUTOMODE 1")) << text;
}

TEST_F(TrackBlock, DualPanLanesOpenTheKnobsUnlessAutomationIsOff) {
  ptxread::TrackMix& m = add_mix("St", true, -30, 30);
  // The knobs of -30 and 30 have their midpoint at 0, so the pan field is the same in all three
  // parts of this test and only the knob fields show whether the lanes were honoured.
  m.dual_pan = 2;
  m.pan_left_lane.points.push_back({0, -30});
  EXPECT_TRUE(has_line(block(track("St", "St")), "    VOLPAN 1.000000 0 -1 -1.000000 1.000000"));
  // Automation Off on the first track of the key keeps the static knobs.
  reset();
  add_mix("St", true, -30, 30).dual_pan = 2;
  mixes_.back().pan_left_lane.points.push_back({0, -30});
  // Mode 0 is Off: the lane points are still there, but the knobs have to be written at their
  // static -0.3 and 0.3.
  revrpp::writer().track_views["St"].automation_mode = 0;
  EXPECT_TRUE(has_line(block(track("St", "St")), "    VOLPAN 1.000000 0 -1 -0.300000 0.300000"));
  // So does a surround panner.
  reset();
  add_mix("St", true, -30, 30).dual_pan = 2;
  mixes_.back().pan_left_lane.points.push_back({0, -30});
  revconv::track_blocks().surround_routes.insert("St");
  EXPECT_TRUE(has_line(block(track("St", "St")), "    VOLPAN 1.000000 0 -1 -0.300000 0.300000"));
}

TEST_F(TrackBlock, StepsOfOtherWritersRunInBlockOrder) {
  // Each callback leaves a marker line, so the finished text shows which steps ran, in what order
  // and with which channel count.
  RevTrackBlocks& tb = revconv::track_blocks();
  tb.protools_block = [](std::string& out, const RevTrack&, int, const RevTrackPreamble&) {
    out += "    STEP protools\n";
  };
  // The count is asked for once per track and has to reach three places: the NCHAN line, the
  // channel lines and the chain.
  tb.channel_count = [](const RevTrack&, int) { return 4; };
  tb.channel_lines = [](std::string& out, const RevTrack&, int, int n) { out += "    STEP channels " + std::to_string(n) + "\n"; };
  tb.chain_and_envelopes = [](std::string& out, const RevTrack&, int, int n) {
    out += "    STEP chain " + std::to_string(n) + "\n";
  };
  tb.midi_items = [](std::string& out, const RevTrack&, int) { out += "    STEP midi\n"; };
  tb.freeze_block = [](std::string& out, const RevTrack&, int) { out += "    STEP freeze\n"; };
  tb.preamble = [](const RevTrack&, int) {
    RevTrackPreamble p;
    // PEAKCOL prints the whole number in decimal: 16777216 + 1193046 = 17970262.
    p.colour = 0x1000000u | 0x123456u;
    p.timebase = 2;
    p.volume = 0.5;
    return p;
  };
  RevTrack t = track("Gtr", "Gtr");
  t.clips.push_back(clip_at(0, 1, "a.wav"));

  std::string text = block(t);
  EXPECT_EQ(text.find("STEP protools"), std::string::npos);  // project output: no PROTOOLS block
  EXPECT_TRUE(has_line(text, "    PEAKCOL 17970262")) << text;
  EXPECT_TRUE(has_line(text, "    BEAT 2")) << text;
  EXPECT_TRUE(has_line(text, "    VOLPAN 0.500000 0 -1 -1.000000 1.000000")) << text;
  const std::size_t nchan = text.find("    NCHAN 4\n");
  const std::size_t channels = text.find("    STEP channels 4\n");
  const std::size_t chain = text.find("    STEP chain 4\n");
  const std::size_t item = text.find("    <ITEM\n");
  const std::size_t midi = text.find("    STEP midi\n");
  const std::size_t freeze = text.find("    STEP freeze\n");
  // Asserting only the last position is enough: a missing earlier one would be npos, and the
  // strict comparisons below would fail on it.
  ASSERT_NE(freeze, std::string::npos) << text;
  EXPECT_LT(nchan, channels);
  EXPECT_LT(channels, chain);
  EXPECT_LT(chain, item);
  EXPECT_LT(item, midi);
  EXPECT_LT(midi, freeze);
  // The closing line comes last, so that what the freeze step writes still lies inside the track.
  EXPECT_EQ(text.substr(text.size() - 4), "  >\n");

  // A frozen track's items go to the freeze text, which the freeze step writes.
  std::string frozen;
  // The writer adds the items to the string behind this pointer, so it has to be complete before
  // the freeze step copies it into the block.
  tb.frozen_items = [&](const RevTrack&, int) { return &frozen; };
  tb.freeze_block = [&](std::string& out, const RevTrack&, int) { out += "    <FREEZE 0\n" + frozen + "    >\n"; };
  text = block(t);
  EXPECT_NE(text.find("    <FREEZE 0\n    <ITEM\n"), std::string::npos) << text;
  // The MIDI step's text lands inside the freeze block too, directly before its closing line, so
  // it follows the audio items into the same string.
  EXPECT_NE(text.find("    STEP midi\n    >\n  >\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("    <ITEM\n"), text.rfind("    <ITEM\n")) << text;  // only in the freeze text
  // Sends the items of the next block back to the ordinary output.
  tb.frozen_items = nullptr;

  // Only model output gets the PROTOOLS step, and its place is fixed between AUTOMODE and VOLPAN.
  revconv::state().writing.model_output = true;
  text = block(t, 1);
  EXPECT_NE(text.find("    AUTOMODE 0\n    STEP protools\n    VOLPAN"), std::string::npos) << text;
}

TEST_F(TrackBlock, LaneItemsAreWrittenInTheirLaneRows) {
  RevTrack t = track("Gtr", "Gtr");
  // Nine lanes and the main playlist make ten rows, each a tenth of the height. The first lane is
  // the second row, so its start and its height are both 0.1.
  t.lanes.resize(9);
  t.lanes[0].clips.push_back(clip_at(3, 1, "a.wav"));
  const std::string text = block(t);
  EXPECT_TRUE(has_line(text, "    FREEMODE 2")) << text;
  EXPECT_TRUE(has_line(text, "      YPOS 0.100000 0.100000 2")) << text;
}

// The side gains Pro Tools plays a pan with under its law with centre gain c.
void pt_gains(double c, double pan, double& left, double& right) {
  // Chosen so that the centre gives c on both sides: at pan 0, r is 1/2 and the right gain is (d +
  // 1) / 4 = c. At pan 1 the right gain is 1 and the left 0. With c = 0.5, d is 1 and the law is
  // linear.
  const double d = 4 * c - 1;
  const double r = (pan + 1) / 2, l = (1 - pan) / 2;
  right = (d - (d - 1) * r) * r;
  left = (d - (d - 1) * l) * l;
}

struct Volpan {
  double volume = 0, pan = 0, left = 0, right = 0;
};

Volpan volpan_of(const std::string& text) {
  Volpan v;
  const std::string line = line_starting(text, "    VOLPAN ");
  // All four values have to be read, with the literal -1 between the pan and the knobs. A missing
  // line fails the check here, but the function still returns, with zeros for what was not read.
  EXPECT_EQ(std::sscanf(line.c_str(), " VOLPAN %lf %lf -1 %lf %lf", &v.volume, &v.pan, &v.left, &v.right), 4)
      << line;
  return v;
}

TEST_F(TrackBlock, MonoPanFitPlaysAtProToolsLevels) {
  for (int index : {1, 3}) {  // -2.5 dB and -4.5 dB
    for (int pan : {50, -25, 90}) {
      reset();
      // Has to follow the reset and precede the block, since the fit depends on the law in force
      // while the block is written.
      revutil::pan_settings() = revutil::pan_settings_for_index(index);
      ptxread::TrackMix& m = add_mix("Vox", false, pan);
      m.fader_db = -3;
      revrpp::writer().track_widths["Vox"] = 1;
      const std::string text = block(track("Vox", "Vox"));
      const Volpan v = volpan_of(text);
      // Neither the pan nor the volume can be checked alone, because the fit moves both. What has
      // to agree is the product for each side: Pro Tools' gain times the fader on one hand,
      // REAPER's gain at the written pan times the written volume on the other.
      double want_l = 0, want_r = 0, got_l = 0, got_r = 0;
      pt_gains(revutil::pan_settings().center_gain, pan / 100.0, want_l, want_r);
      revutil::reaper_pan_gains(v.pan, got_l, got_r);
      const double fader = std::pow(10.0, -3 / 20.0);
      // Within the six digits VOLPAN keeps.
      EXPECT_NEAR(got_l * v.volume, want_l * fader, 2e-5) << index << " " << pan << "\n" << text;
      EXPECT_NEAR(got_r * v.volume, want_r * fader, 2e-5) << index << " " << pan << "\n" << text;
      EXPECT_EQ(counts().pan_fit_tracks, 1u);
      char head[64];
      // The note gives the size and a letter for the side: -25 reads as 25.00%L.
      std::snprintf(head, sizeof head, "\n        Vox: pan %.2f%%%c written ", std::fabs(pan) * 1.0, pan < 0 ? 'L' : 'R');
      EXPECT_EQ(notes().pan_fit_tracks_text.rfind(head, 0), 0u) << notes().pan_fit_tracks_text;
      EXPECT_NE(notes().pan_fit_tracks_text.find(" dB"), std::string::npos);
      // One pan and one volume are enough to match two side gains exactly, so a mono fit has no
      // residual to report.
      EXPECT_EQ(notes().pan_fit_tracks_text.find("within"), std::string::npos);
    }
  }
}

TEST_F(TrackBlock, StereoKnobFitKeepsTheLargerResidual) {
  revutil::pan_settings() = revutil::pan_settings_for_index(1);
  // Equal knobs on opposite sides need the same change of level, which the single fader can give
  // to both; the residual is therefore practically zero.
  add_mix("Even", true, -50, 50);
  // Here the knob at the edge needs no correction and the other one does. One fader cannot serve
  // both, so a difference remains and the note has to state it.
  add_mix("Odd", true, -100, 50);
  const Volpan even = volpan_of(block(track("Even", "Even"), 0));
  EXPECT_NEAR(even.left, -even.right, 1e-6);
  EXPECT_NE(even.right, 0.5);
  ASSERT_EQ(counts().pan_fit_tracks, 1u);
  EXPECT_EQ(notes().pan_fit_tracks_text.rfind("\n        Even: pan knobs 50.00%L / 50.00%R written ", 0), 0u)
      << notes().pan_fit_tracks_text;
  EXPECT_LT(counts().pan_fit_worst_db, 1e-9);

  const Volpan odd = volpan_of(block(track("Odd", "Odd"), 1));
  EXPECT_EQ(odd.left, -1.0);  // a knob at the edge stays
  EXPECT_EQ(counts().pan_fit_tracks, 2u);
  // The worst residual is kept over all tracks, so it rises from the near zero of the first track
  // to that of this one.
  EXPECT_GT(counts().pan_fit_worst_db, 0.0005);
  EXPECT_NE(notes().pan_fit_tracks_text.find("\n        Odd: pan knobs 100.00%L / 50.00%R written 100.00%L / "),
            std::string::npos)
      << notes().pan_fit_tracks_text;
  EXPECT_NE(notes().pan_fit_tracks_text.find(" dB (within "), std::string::npos) << notes().pan_fit_tracks_text;
}

TEST_F(TrackBlock, PanFitLeavesWhatItCannotOrNeedNotMove) {
  struct Case {
    const char* what;
    int law_index;
    const char* name;
    int pan;
    bool pan_automated;
    // How many tracks the writer is to report as impossible to fit. Where the law or the position
    // needs no change, and for alternate playlists, nothing is counted.
    unsigned unmoved;
  } cases[] = {
      {"law REAPER follows", 2, "Vox", 50, false, 0},
      {"linear law", 4, "Vox", 50, false, 0},
      {"centre", 1, "Vox", 0, false, 0},
      {"hard right", 3, "Vox", 100, false, 0},
      {"hard left", 3, "Vox", -100, false, 0},
      {"alternate playlist", 3, "Vox [alt playlist]", 50, false, 0},
      {"pan automation", 3, "Vox", 50, true, 1},
  };
  for (const Case& k : cases) {
    reset();
    revutil::pan_settings() = revutil::pan_settings_for_index(k.law_index);
    // The record stays under Vox even when the track's output name differs, so the alternate
    // playlist still gets its pan of 0.5, just without the fit.
    ptxread::TrackMix& m = add_mix("Vox", false, k.pan);
    if (k.pan_automated) m.pan_lane.points.push_back({0, 0});
    revrpp::writer().track_widths["Vox"] = 1;
    revrpp::writer().playback_offsets["Vox"] = 7;
    const std::string text = block(track(k.name, "Vox"));
    EXPECT_EQ(counts().pan_fit_tracks, 0u) << k.what;
    EXPECT_TRUE(notes().pan_fit_tracks_text.empty()) << k.what;
    EXPECT_EQ(counts().pan_unfit_tracks, k.unmoved) << k.what;
    const Volpan v = volpan_of(text);
    // The fit would also have changed the level, so a volume of exactly 1 shows that the fader was
    // left alone too.
    EXPECT_EQ(v.volume, 1.0) << k.what;
    EXPECT_EQ(v.pan, k.pan_automated ? 0.0 : k.pan / 100.0) << k.what;
    // An alternate playlist gets no playback offset either.
    EXPECT_EQ(has_line(text, "    PLAYOFFS 7 2"), std::string(k.name).find("[alt") == std::string::npos) << k.what;
  }
  // Each row starts with a reset, so this sees only the note of the last row. The pan automation
  // case has to stay at the end of the table.
  EXPECT_EQ(notes().pan_unfit_tracks_text, "\n        Vox (pan automation)");
}

TEST_F(TrackBlock, FitOfAnAutomatedFaderScalesTheVolumeEnvelope) {
  revutil::pan_settings() = revutil::pan_settings_for_index(3);
  ptxread::TrackMix& m = add_mix("Vox", false, 50);
  m.volume_lane.points.push_back({0, 0});
  revrpp::writer().track_widths["Vox"] = 1;
  // Starts at 0 so that a callback that never runs fails the check for a positive scale.
  double scale = 0;
  revconv::track_blocks().chain_and_envelopes = [&](std::string&, const RevTrack&, int, int) {
    // The scale can be seen only while the envelopes are being written; by the time the block is
    // finished it is back to 1.
    scale = revrpp::writer().volume_scale;
  };
  const Volpan v = volpan_of(block(track("Vox", "Vox")));
  EXPECT_EQ(v.volume, 1.0);  // the fader stays parked; the envelope carries the change
  EXPECT_NE(scale, 1.0);
  EXPECT_GT(scale, 0.0);
  EXPECT_EQ(revrpp::writer().volume_scale, 1.0);  // not carried to the next track
  char text[64];
  // The note gives the factor in dB: a scale of 0.5 would read as -6.021 dB.
  std::snprintf(text, sizeof text, ", volume automation %+.3f dB", 20 * std::log10(scale));
  EXPECT_NE(notes().pan_fit_tracks_text.find(text), std::string::npos) << notes().pan_fit_tracks_text;
}

TEST_F(TrackBlock, PanHelpersOfTheFit) {
  // REAPER's law gives the centre gain in the middle and full level at the near edge.
  for (int index : {1, 2, 3, 0}) {
    revutil::pan_settings() = revutil::pan_settings_for_index(index);
    const double c = revutil::pan_settings().center_gain;
    double l = 0, r = 0;
    revutil::reaper_pan_gains(0, l, r);
    EXPECT_NEAR(l, c, 1e-12) << index;
    EXPECT_NEAR(r, c, 1e-12) << index;
    EXPECT_NEAR(revutil::reaper_pan_gains(1, l, r), 1.0, 1e-12) << index;
    // Still the left gain of the call one line up, which panned fully right and filled both sides.
    EXPECT_NEAR(l, 0.0, 1e-12) << index;
  }
  // The pan stays as it is where REAPER follows the law, and at the centre and the edges.
  struct Case {
    int law_index;
    double pan;
  } unchanged[] = {{2, 0.5}, {4, -0.3}, {0, 0.5}, {1, 0}, {1, 1}, {3, -1}, {3, -1.5}, {3, 2}};
  // The last two rows lie outside -1 to 1 and have to come back as they are: this function does
  // not limit the pan, while pan_position does.
  for (const Case& k : unchanged) {
    revutil::pan_settings() = revutil::pan_settings_for_index(k.law_index);
    // Neither output may keep the 9: the pan and a gain of 1 have to be filled in even when the
    // result 0 says nothing was moved.
    double pan = 9, gain = 9;
    EXPECT_EQ(revutil::pt_pan_to_reaper(k.pan, pan, gain), 0) << k.law_index << " " << k.pan;
    EXPECT_EQ(pan, k.pan);
    EXPECT_EQ(gain, 1.0);
  }
  revutil::pan_settings() = revutil::pan_settings_for_index(3);
  double pan = 0, gain = 0;
  EXPECT_EQ(revutil::pt_pan_to_reaper(0.5, pan, gain), 1);
  double want_l = 0, want_r = 0, got_l = 0, got_r = 0;
  pt_gains(revutil::pan_settings().center_gain, 0.5, want_l, want_r);
  revutil::reaper_pan_gains(pan, got_l, got_r);
  // Undoing the law change means that both sides agree once the gain is applied. There is no
  // rounding to text here, so the tolerance is far tighter than for a written block.
  EXPECT_NEAR(got_l * gain, want_l, 1e-12);
  EXPECT_NEAR(got_r * gain, want_r, 1e-12);

  // A mono record uses the first value and ignores the second. A stereo one takes the mean, and
  // results are limited: 250 gives 1, and a mean of -1.2 gives -1.
  EXPECT_EQ(revutil::pan_position(50, -100, false), 0.5);
  EXPECT_EQ(revutil::pan_position(-80, 60, true), -0.1);
  EXPECT_EQ(revutil::pan_position(250, 0, false), 1.0);
  EXPECT_EQ(revutil::pan_position(-100, -140, true), -1.0);
}

TEST_F(TrackBlock, SoloValueAndDualPanTest) {
  struct Case {
    // Only a solo together with a mute is in question. Without a solo nothing is counted, even on
    // a muted track with automation; with mute automation the solo survives and adds to two
    // counts.
    int solo, muted;
    bool automated;
    int value;
    unsigned dropped, automated_kept, kept;
  } cases[] = {
      {0, 0, false, 0, 0, 0, 0}, {0, 1, true, 0, 0, 0, 0}, {2, 0, false, 2, 0, 0, 1},
      {2, 1, false, 0, 1, 0, 0}, {2, 1, true, 2, 0, 1, 1},
  };
  for (const Case& k : cases) {
    // New for each row, so the numbers belong to that row alone.
    RevCounts c;
    EXPECT_EQ(revutil::solo_value(k.solo, k.muted, k.automated, c), k.value);
    EXPECT_EQ(c.solo_muted_tracks, k.dropped);
    EXPECT_EQ(c.solo_muted_automated, k.automated_kept);
    EXPECT_EQ(c.solos_kept, k.kept);
  }

  ptxread::TrackMix m;
  // Dual pan needs three things at once: a stereo record, its dual-pan mode and a point in at
  // least one of the two lanes. The steps below take away one at a time.
  m.stereo = 1;
  m.dual_pan = 2;
  EXPECT_FALSE(revutil::needs_dual_pan(m));  // no points
  m.pan_right_lane.points.push_back({0, 40});
  EXPECT_TRUE(revutil::needs_dual_pan(m));
  // Emptied so that the left lane alone has to decide the next check.
  m.pan_right_lane.points.clear();
  m.pan_left_lane.points.push_back({0, -40});
  EXPECT_TRUE(revutil::needs_dual_pan(m));
  m.dual_pan = 0;
  EXPECT_FALSE(revutil::needs_dual_pan(m));
  m.dual_pan = 2;
  m.stereo = 0;
  EXPECT_FALSE(revutil::needs_dual_pan(m));
}

// A written block inside a minimal project reads back with its items' places, mute and files.
TEST_F(TrackBlock, ProjectReaderReadsTheWrittenBlockBack) {
  RevTrack t = track("Gtr", "Gtr");
  // The apostrophe here and the space in the next file name test that quoting survives writing and
  // reading.
  RevClip muted = clip_at(4, 0.5, "b's.wav");
  muted.muted = 1;
  t.clips = {clip_at(1.5, 2.25, "a one.wav"), muted};
  t.lanes.resize(1);
  t.lanes[0].name = "Take 2";
  // Shares its length with the first clip, so position and file tell the two apart.
  t.lanes[0].clips.push_back(clip_at(10, 2.25, "c.wav"));
  // The block is only part of a project, so a header and a closing line are put around it for the
  // reader.
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux-x86_64\" 1700000000\n" + block(t) + ">\n";
  std::string error;
  const std::unique_ptr<RppNode> root = read_rpp(text, error);
  ASSERT_NE(root, nullptr) << error << "\n" << text;
  ASSERT_EQ(root->children.size(), 1u);
  const RppNode& tr = *root->children[0];
  EXPECT_EQ(tr.name, "TRACK");
  ASSERT_NE(tr.find_line("NAME"), nullptr);
  EXPECT_EQ((*tr.find_line("NAME"))[1], "Gtr");
  struct Want {
    double position, length;
    const char* mute;
    const char* file;
  } want[] = {
      {1.5, 2.25, "0", "/s/Audio Files/a one.wav"},
      {4, 0.5, "1", "/s/Audio Files/b's.wav"},
      {10, 2.25, "0", "/s/Audio Files/c.wav"},
  };
  // Asserted and not just expected, because the loop indexes three children. The main playlist's
  // items come first, then those of the lane.
  ASSERT_EQ(tr.children.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const RppNode& item = *tr.children[i];
    EXPECT_EQ(item.name, "ITEM");
    ASSERT_NE(item.find_line("POSITION"), nullptr);
    // Compared as numbers, so the check does not depend on how many digits the writer prints.
    EXPECT_DOUBLE_EQ(std::stod((*item.find_line("POSITION"))[1]), want[i].position);
    EXPECT_DOUBLE_EQ(std::stod((*item.find_line("LENGTH"))[1]), want[i].length);
    EXPECT_EQ((*item.find_line("MUTE"))[1], want[i].mute);
    std::vector<ItemFile> files;
    bool first = true;
    item.item_files(i, first, files);
    ASSERT_EQ(files.size(), 1u);
    // The file name comes back joined to the audio folder that the fixture's reset put into the
    // state.
    EXPECT_EQ(files[0].path, want[i].file);
  }
}

}  // namespace
}  // namespace korrin
