// The track preamble: the start values of a track without a mixer record, the fader, pan and
// mute values from mixer and MIDI strip records, a muted track that feeds a pre-fader send
// written unmuted with its fader down (kept muted under volume or mute automation), the
// automation flags and AUTOMODE default, a VCA master's level, the colour and timebase with
// their counts, the progress text, and the whole block of a muted stereo track.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "base/ptx_revconsole.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_items.h"
#include "convert/ptx_revconv_preamble.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "project/ptx_rpp.h"
#include "reverse/convert/rev_run.h"
#include "support/plain_sessions.h"
#include "support/support.h"
#include "write/ptx_revrpp_state.h"
#include "track_tables.h"

namespace korrin {
namespace {

// Runs revconv::track_preamble on hand-made mixer records. The converter keeps its state outside
// the fixture, reached through revconv::state() and track_blocks(), so a test sets entries there,
// makes the call, then reads the returned values and the counts in that same state.
class Preamble : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    reset();
    // reset() does not touch the console. The progress object is a local of the test body and is
    // already gone here, so its pointer has to be dropped before another test converts a track.
    revutil::console().progress = nullptr;
  }
  // Also called for each row of the case tables: their counts are compared with absolute numbers
  // such as 0 or 1, which hold only if the row starts from fresh state. The mixes pointer is set
  // last, so that it stands whatever the reset calls clear.
  void reset() {
    mixes_.clear();
    revconv::reset_state();
    revconv::reset_track_blocks();
    revconv::reset_item_writing();
    revconv::track_blocks().mixes = &mixes_;
  }
  // The reference points into mixes_, and another add_mix may move the records, so finish with one
  // before adding the next. Pans are knob positions from -100 to 100; a mono record leaves
  // pan_right at 0.
  ptxread::TrackMix& add_mix(const std::string& name, bool stereo, int pan, int pan_right = 0) {
    mixes_.push_back(revtest::mix_record(name, stereo, pan, pan_right));
    return mixes_.back();
  }
  static RevState& s() { return revconv::state(); }

  // The fixture owns the records; the converter sees them through the pointer that reset() sets.
  std::vector<ptxread::TrackMix> mixes_;
};

// The first name is the one the output track gets, the second the one Pro Tools knows it by. Tests
// that give two different names show which of them a lookup uses.
RevTrack track(const std::string& name, const std::string& pt_name) { return revtest::output_track(name, pt_name); }

// Matches whole lines: the added line break lets the first line of the text match too, and the
// closing one keeps a longer line with the same start from matching. A last line without a line
// break is not found.
bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST_F(Preamble, TrackWithoutMixerRecordKeepsItsStartValues) {
  RevTrack t = track("Gtr", "Gtr");
  // The side alone gives the pan of -1 expected below, as no mixer record exists to supply one.
  t.side = -1;
  RevTrackPreamble p = revconv::track_preamble(t, 0);
  EXPECT_EQ(p.volume, 1.0);
  EXPECT_EQ(p.fader_gain, 1.0);
  EXPECT_EQ(p.pan, -1.0);
  EXPECT_EQ(p.mute, 0);
  EXPECT_EQ(p.user_mute, 0);
  EXPECT_EQ(p.strip_mute, 0);
  EXPECT_EQ(p.automode_default, 0);
  EXPECT_EQ(p.colour, 16576u);
  EXPECT_EQ(p.timebase, -1);
  EXPECT_EQ(s().counts.tracks_without_color, 1u);
  EXPECT_EQ(s().counts.tracks_set_to_read, 0u);
  // Either flag, inactive or voice_off, mutes the written track by itself. user_mute stays 0,
  // because no mute was set in a mixer or MIDI strip record.
  for (int which : {0, 1}) {
    RevTrack silent = track("Gtr", "Gtr");
    (which == 0 ? silent.inactive : silent.voice_off) = 1;
    p = revconv::track_preamble(silent, 0);
    EXPECT_EQ(p.mute, 1) << which;
    EXPECT_EQ(p.user_mute, 0) << which;
  }
}

// A pre-fader send takes its signal before the fader, so unmuting the track with its volume at 0
// keeps the send sounding while the track itself stays silent. strip_mute then records that the
// mute was replaced. An inactive track stays muted and adds to neither count, and a volume or mute
// lane keeps the mute and counts as kept.
TEST_F(Preamble, MutedTrackFeedingAPreFaderSend) {
  struct Case {
    const char* what;
    bool muted, inactive, send, volume_lane, mute_lane;
    int mute, strip_mute;
    double volume;
    unsigned unmuted, kept;
  } cases[] = {
      {"not muted", false, false, true, false, false, 0, 0, 0.5, 0, 0},
      {"muted, no send", true, false, false, false, false, 1, 0, 0.5, 0, 0},
      {"muted and inactive", true, true, true, false, false, 1, 0, 0.5, 0, 0},
      {"muted with a pre-fader send", true, false, true, false, false, 0, 1, 0, 1, 0},
      {"with a volume lane", true, false, true, true, false, 1, 0, 1, 0, 1},
      {"with a mute lane", true, false, true, false, true, 1, 0, 0.5, 0, 1},
  };
  for (const Case& k : cases) {
    reset();
    ptxread::TrackMix& m = add_mix("Vox", false, 0);
    // About -6.02 dB, which converts back to a gain of 0.5.
    m.fader_db = 20 * std::log10(0.5);
    m.muted = k.muted ? 1 : 0;
    if (k.volume_lane) m.volume_lane.points.push_back({0, 0});
    if (k.mute_lane) m.mute_lane.points.push_back({0, 1});
    // The send is keyed by the Pro Tools name "Vox", while the notes checked below list the output
    // name "Vox main".
    if (k.send) s().preamble.prefader_send_keys.insert("Vox");
    RevTrack t = track("Vox main", "Vox");
    t.inactive = k.inactive ? 1 : 0;
    const RevTrackPreamble p = revconv::track_preamble(t, 0);
    EXPECT_EQ(p.mute, k.mute) << k.what;
    EXPECT_EQ(p.strip_mute, k.strip_mute) << k.what;
    EXPECT_EQ(p.user_mute, k.muted ? 1 : 0) << k.what;
    EXPECT_NEAR(p.volume, k.volume, 1e-12) << k.what;
    // fader_gain holds the strip's own level in each row, even where the written volume is 0
    // (fader down) or 1 (a volume lane carries the level).
    EXPECT_NEAR(p.fader_gain, 0.5, 1e-12) << k.what;
    EXPECT_EQ(s().counts.muted_prefader_unmuted, k.unmuted) << k.what;
    EXPECT_EQ(s().counts.muted_prefader_kept, k.kept) << k.what;
    EXPECT_EQ(s().notes.muted_prefader_unmuted_text, k.unmuted ? "\n      Vox main" : "") << k.what;
    EXPECT_EQ(s().notes.muted_prefader_kept_text, k.kept ? "\n      Vox main" : "") << k.what;
  }
}

// A MIDI track takes its mute from reading.midi_mutes, here without a mixer record under its name.
// The rejected mute lane is counted as dropped but does not cancel the static mute.
TEST_F(Preamble, MidiStripMuteWithoutMixerRecord) {
  ptxread::MidiMute& keys = s().reading.midi_mutes["Keys"];
  keys.muted = 1;
  keys.lane_rejected = 1;
  RevTrack t = track("Keys", "Keys");
  t.is_midi = 1;
  RevTrackPreamble p = revconv::track_preamble(t, 0);
  EXPECT_EQ(p.mute, 1);
  EXPECT_EQ(p.user_mute, 1);
  // Both counts are checked before the next call, which runs on the same state without a reset.
  EXPECT_EQ(s().counts.midi_tracks_muted, 1u);
  EXPECT_EQ(s().counts.midi_lanes_dropped, 1u);
  // With a pre-fader send it plays on with the fader down.
  s().preamble.prefader_send_keys.insert("Keys");
  p = revconv::track_preamble(t, 0);
  EXPECT_EQ(p.mute, 0);
  EXPECT_EQ(p.volume, 0.0);
  EXPECT_EQ(p.strip_mute, 1);
  // An audio track never reads the MIDI strips.
  RevTrack audio = track("Keys", "Keys");
  EXPECT_EQ(revconv::track_preamble(audio, 0).user_mute, 0);
}

// A leg is panned hard to its side whatever the knobs say. The unsplit stereo track gets the mean
// of its two knobs: (-80 + 60) / 2 = -10, so -0.1.
TEST_F(Preamble, PanOfLegsAndSurroundTracks) {
  add_mix("St", true, -80, 60);
  RevTrack left = track("St [L]", "St");
  left.side = -1;
  RevTrack right = track("St [R]", "St");
  right.side = 1;
  EXPECT_EQ(revconv::track_preamble(left, 0).pan, -1.0);
  EXPECT_EQ(revconv::track_preamble(right, 1).pan, 1.0);
  EXPECT_NEAR(revconv::track_preamble(track("St", "St"), 2).pan, -0.1, 1e-12);
  revconv::track_blocks().surround_routes.insert("St");
  // The same leg gave 1.0 just before; a surround route under its Pro Tools name takes precedence
  // over the side.
  EXPECT_EQ(revconv::track_preamble(right, 1).pan, 0.0);
  // A record not read from a strip gives nothing.
  reset();
  // With found at 0 the knob at 50 is ignored: the pan stays 0 instead of 0.5.
  add_mix("Gone", false, 50).found = 0;
  const RevTrackPreamble p = revconv::track_preamble(track("Gone", "Gone"), 0);
  EXPECT_EQ(p.pan, 0.0);
  EXPECT_EQ(p.automode_default, 0);
}

// A lane on volume or pan moves the static value to neutral (volume 1, pan 0), since the envelope
// carries it; mute and trim lanes leave both alone. Any of the four lanes sets the track to read,
// and so does a stereo record without a lane. The knobs 40 and 0 give 0.4 on the mono record and
// (40 + 0) / 2 = 20, so 0.2, on the stereo one.
TEST_F(Preamble, AutomationFlagsSetTracksToRead) {
  struct Case {
    const char* what;
    bool stereo;
    const char* lane;
    int automode, volume_automated, pan_automated;
    double volume, pan;
    // read is the expected tracks_set_to_read, parked the expected faders_parked; only the volume
    // lane parks a fader.
    unsigned read, parked;
  } cases[] = {
      {"mono, static", false, "", 0, 0, 0, 0.5, 0.4, 0, 0},
      {"stereo, static", true, "", 1, 0, 0, 0.5, 0.2, 1, 0},
      {"volume lane", false, "volume", 1, 1, 0, 1, 0.4, 1, 1},
      {"pan lane", false, "pan", 1, 0, 1, 0.5, 0, 1, 0},
      {"mute lane", false, "mute", 1, 0, 0, 0.5, 0.4, 1, 0},
      {"trim lane", false, "trim", 1, 0, 0, 0.5, 0.4, 1, 0},
  };
  for (const Case& k : cases) {
    reset();
    ptxread::TrackMix& m = add_mix("Vox", k.stereo, 40, 0);
    m.fader_db = 20 * std::log10(0.5);
    const std::string lane = k.lane;
    ptxread::AutoLane* chosen = lane == "volume" ? &m.volume_lane
                                : lane == "pan"  ? &m.pan_lane
                                : lane == "mute" ? &m.mute_lane
                                : lane == "trim" ? &m.trim_lane
                                                 : nullptr;
    // One point is enough for a lane to count as present; the two static rows have no lane, so
    // chosen is null.
    if (chosen != nullptr) chosen->points.push_back({0, 0});
    const RevTrackPreamble p = revconv::track_preamble(track("Vox", "Vox"), 0);
    EXPECT_EQ(p.automode_default, k.automode) << k.what;
    EXPECT_EQ(p.volume_automated, k.volume_automated) << k.what;
    EXPECT_EQ(p.pan_automated, k.pan_automated) << k.what;
    EXPECT_EQ(p.stereo_no_surround, k.stereo ? 1 : 0) << k.what;
    EXPECT_EQ(p.mono_no_surround, k.stereo ? 0 : 1) << k.what;
    EXPECT_NEAR(p.volume, k.volume, 1e-12) << k.what;
    EXPECT_NEAR(p.pan, k.pan, 1e-12) << k.what;
    EXPECT_EQ(s().counts.tracks_set_to_read, k.read) << k.what;
    EXPECT_EQ(s().counts.faders_parked, k.parked) << k.what;
  }
  // The flags come from the first present record under either name, the fader from the one
  // under the Pro Tools name.
  reset();
  add_mix("Other", false, 0).volume_lane.points.push_back({0, 0});
  add_mix("Vox", false, 0).fader_db = -6;
  const RevTrackPreamble p = revconv::track_preamble(track("Other", "Vox"), 0);
  EXPECT_EQ(p.volume_automated, 1);
  EXPECT_NEAR(p.fader_gain, std::pow(10.0, -6 / 20.0), 1e-12);
}

// The level noted for the master, -6 dB or about 0.501, becomes the written volume, while
// fader_gain still follows the strip's 3 dB, about 1.413.
TEST_F(Preamble, VcaMasterPlaysAtItsOwnLevel) {
  add_mix("VCA", false, 0).fader_db = 3;
  s().notes.vca_master_levels["VCA"] = -6;
  const RevTrackPreamble p = revconv::track_preamble(track("VCA", "VCA"), 0);
  EXPECT_NEAR(p.volume, 0.501187, 1e-6);
  EXPECT_NEAR(p.fader_gain, std::pow(10.0, 3 / 20.0), 1e-12);
}

// The stored index wins when both kinds exist: the first row has 30 stored and 7 coded and expects
// 30. Both lookups accept the output name or the Pro Tools name. With colours switched off the
// default is written and none of the three counts moves, not even the one for tracks without a
// colour.
TEST_F(Preamble, ColourFromStoredThenCodedIndex) {
  struct Case {
    const char* what;
    const char* stored_name;
    const char* coded_name;
    bool off;
    int index;  // 0: none
    unsigned carried, coded, none;
  } cases[] = {
      {"stored under the name", "Gtr", "Gtr", false, 30, 1, 0, 0},
      {"stored under the other name", "PT Gtr", "", false, 30, 1, 0, 0},
      {"coded under the other name", "", "PT Gtr", false, 7, 0, 1, 0},
      {"none", "", "", false, 0, 0, 0, 1},
      {"switched off", "Gtr", "Gtr", true, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    reset();
    if (*k.stored_name) s().reading.strip_colors[k.stored_name] = 30;
    if (*k.coded_name) s().groups.display_colors[k.coded_name] = 7;
    s().no_track_colors = k.off;
    const RevTrackPreamble p = revconv::track_preamble(track("Gtr", "PT Gtr"), 0);
    EXPECT_EQ(p.colour, k.index == 0 ? 16576u : revutil::pt_color_to_reaper(k.index)) << k.what;
    EXPECT_EQ(s().counts.track_colors, k.carried) << k.what;
    EXPECT_EQ(s().counts.tracks_display_colored, k.coded) << k.what;
    EXPECT_EQ(s().counts.tracks_without_color, k.none) << k.what;
  }
}

// Each written track counts once by the timebase it is written with: as Time, Beats or
// Beats-position, and so as a sample-based or a tick-based track (one with no timebase of its
// own as neither); an audio track whose timebase the clips stage took from every record, or
// from its positions' size, counts as such too.
TEST_F(Preamble, TimebaseAndItsCounts) {
  // For audio the code is written as it stands: 0 counts as Time, 1 as Beats, 2 as Beats-position.
  // Code 5 is passed on too but counted nowhere. MIDI tracks need no entry: they get 1, or 0 when
  // their notes are placed in samples.
  struct Case {
    const char* what;
    bool midi, sample_placed;
    int code;  // -1: no entry
    // 1 raises the uniform count and 2 the by-size count; 0 raises neither, like no entry at all.
    int from;  // -1: none; else the TimebaseFrom
    int timebase;
    unsigned time, beats, beats_position, ticks, samples, uniform, by_size;
  } cases[] = {
      {"MIDI", true, false, -1, -1, 1, 0, 1, 0, 1, 0, 0, 0},
      {"MIDI in samples", true, true, -1, -1, 0, 1, 0, 0, 0, 1, 0, 0},
      {"audio, samples", false, false, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0},
      {"audio, ticks", false, false, 2, 0, 2, 0, 0, 1, 1, 0, 0, 0},
      {"audio, beats", false, false, 1, -1, 1, 0, 1, 0, 1, 0, 0, 0},
      {"audio, unknown", false, false, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0},
      {"audio, odd code", false, false, 5, -1, 5, 0, 0, 0, 0, 0, 0, 0},
      {"audio as every record says", false, false, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0},
      {"audio by its positions", false, false, 2, 2, 2, 0, 0, 1, 1, 0, 0, 1},
  };
  for (const Case& k : cases) {
    reset();
    RevTrack t = track("Gtr", "PT Gtr");
    t.is_midi = k.midi ? 1 : 0;
    // Sample placement is looked up by the Pro Tools name, whereas the timebase entries below sit
    // under the output name.
    if (k.sample_placed) s().midi.sample_placed.insert("PT Gtr");
    if (k.code >= 0) s().tracks.timebase_codes["Gtr"] = k.code;  // found by the name after the other name
    if (k.from >= 0) s().tracks.timebase_from["Gtr"] = static_cast<TimebaseFrom>(k.from);
    EXPECT_EQ(revconv::track_preamble(t, 0).timebase, k.timebase) << k.what;
    const RevCounts& c = s().counts;
    EXPECT_EQ(c.timebase_time, k.time) << k.what;
    // Despite its name this count also takes audio tracks written with timebase 1, as the "audio,
    // beats" row shows; timebase_beats_audio is for timebase 2.
    EXPECT_EQ(c.timebase_beats_midi, k.beats) << k.what;
    EXPECT_EQ(c.timebase_beats_audio, k.beats_position) << k.what;
    EXPECT_EQ(c.tick_tracks, k.ticks) << k.what;
    EXPECT_EQ(c.sample_tracks, k.samples) << k.what;
    EXPECT_EQ(c.timebase_unpaired_uniform, k.uniform) << k.what;
    EXPECT_EQ(c.timebase_by_size, k.by_size) << k.what;
  }
}

TEST_F(Preamble, ProgressNamesEachTrackOfTheList) {
  revtest::RecordingProgress progress;
  revutil::console().progress = &progress;
  // The total in the progress text is the length of this list, so the tracks must be in the state
  // before the calls.
  s().tracks.tracks = {track("A", "A"), track("B", "B")};
  for (int i = 0; i < 2; ++i) revconv::track_preamble(s().tracks.tracks[static_cast<size_t>(i)], i);
  // The number shown is the index passed in, counted from 0: the first of two tracks reads 0/2 and
  // the last 1/2.
  const std::vector<std::tuple<int, int, std::string>> want = {{3, 6, "writing 0/2"}, {3, 6, "writing 1/2"}};
  EXPECT_EQ(progress.steps, want);
}

// FoolMe's "Scratch Vox": stereo, -2.5 dB, muted, knobs hard left and right.
TEST_F(Preamble, MutedStereoTrackBlock) {
  // Without a lane the fader is written as 10^(-2.5 / 20) = 0.749894; with one it goes to 1. The
  // knobs -100 and 100 give a mean pan of 0 and stand as -1 and 1 at the end of the VOLPAN line.
  // No pre-fader send exists, so the mute stays.
  for (bool volume_lane : {false, true}) {
    reset();
    ptxread::TrackMix& m = add_mix("Scratch Vox", true, -100, 100);
    m.fader_db = -2.5;
    m.muted = 1;
    if (volume_lane) m.volume_lane.points.push_back({0, -25});
    std::string out;
    revconv::write_track_block(out, track("Scratch Vox", "Scratch Vox"), 0);
    EXPECT_TRUE(has_line(out, volume_lane ? "    VOLPAN 1.000000 0 -1 -1.000000 1.000000"
                                          : "    VOLPAN 0.749894 0 -1 -1.000000 1.000000"))
        << out;
    EXPECT_TRUE(has_line(out, "    MUTESOLO 1 0 0")) << out;
    EXPECT_TRUE(has_line(out, "    PANMODE 6")) << out;
    // Holds without the volume lane too, because a stereo record alone sets the track to read.
    EXPECT_TRUE(has_line(out, "    AUTOMODE 1")) << out;
    EXPECT_EQ(s().counts.tracks_set_to_read, 1u);
  }
}

// Runs whole conversions of session files, so the preamble values are seen in the written output
// and in the state the run leaves behind.
class PreambleSessions : public revtest::RevTest {
 protected:
  // The base set-up comes first, so that the decoders bound here are the ones in place when the
  // test body converts.
  void SetUp() override {
    RevTest::SetUp();
    revdecoders::bound() = revdecoders::built();
  }
  // The extension of the output name chooses the form: .rpp gives REAPER text, .quorvel the middle
  // model. A failed run is reported but does not stop the test; console_ keeps the text of the
  // latest run.
  std::string convert(const std::string& session, const std::string& output) {
    RevOptions options;
    options.input = session;
    options.output = (dir_.path() / output).string();
    // The loop over the real sessions writes to the same output name in one folder each time.
    options.overwrite = true;
    const revtest::RunResult r = run(options);
    EXPECT_EQ(r.result, 0) << r.console;
    console_ = r.console;
    return testing::read_file(options.output);
  }
  testing::TempDir dir_;
  std::string console_;
};

// The real sessions convert as projects and as the middle model, with every track's colour
// and PROTOOLS block, and read back.
TEST_F(PreambleSessions, RealSessionsReadBackWithTheirTrackBlocks) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const testing::RealSession& real : testing::real_sessions()) {
    SCOPED_TRACE(real.name);
    const std::string session = (testing::fixtures_dir() / real.path).string();
    std::string text = convert(session, "out.rpp");
    std::string error, model, rpp;
    ASSERT_TRUE(read_rpp(text, error)) << error;
    EXPECT_TRUE(rpp2mm(text, model, error, true)) << error;
    // The REAPER project must carry no such block; the middle model has it as FLAVOR PROTOOLS,
    // checked below.
    EXPECT_EQ(text.find("<PROTOOLS\n      "), std::string::npos);
    EXPECT_EQ(console_.find("Track colours NOT WRITTEN"), std::string::npos) << console_;
    const RevCounts& c = revconv::state().counts;
    // Each track falls into exactly one of the three colour counts, so they add up to the track
    // list. This relies on colours being switched on, as a run without them counts none.
    EXPECT_EQ(c.track_colors + c.tracks_display_colored + c.tracks_without_color, revconv::state().tracks.tracks.size());

    model = convert(session, "out.quorvel");
    ASSERT_TRUE(mm2rpp(model, rpp, error, nullptr)) << error;
    // Every track's Pro Tools block holds its output, and its colour where the session stores one.
    EXPECT_NE(model.find("      <FLAVOR PROTOOLS\n"), std::string::npos) << model.substr(0, 4000);
    // By now the state is that of the second conversion, the one that wrote this model. Sessions
    // without stored colours need no COLOR line.
    if (!revconv::state().reading.strip_colors.empty()) {
      EXPECT_NE(model.find("        COLOR index="), std::string::npos) << model.substr(0, 4000);
    }
  }
}

TEST_F(PreambleSessions, FoolMeScratchVox) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string text =
      convert((testing::fixtures_dir() / "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx").string(), "fool.rpp");
  const std::size_t at = text.find("    NAME \"Scratch Vox\"\n");
  ASSERT_NE(at, std::string::npos);
  // Cuts from the NAME line to the next track, so a match cannot come from another track's lines.
  // For the last track the search finds nothing and the cut runs to the end of the text.
  const std::string block = text.substr(at, text.find("\n  <TRACK", at) - at);
  // The same four lines as in MutedStereoTrackBlock, here produced from the session's own strip
  // instead of a hand-made record.
  EXPECT_TRUE(has_line(block, "    VOLPAN 0.749894 0 -1 -1.000000 1.000000")) << block;
  EXPECT_TRUE(has_line(block, "    MUTESOLO 1 0 0")) << block;
  EXPECT_TRUE(has_line(block, "    PANMODE 6")) << block;
  EXPECT_TRUE(has_line(block, "    AUTOMODE 1")) << block;
  EXPECT_GE(revconv::state().counts.tracks_set_to_read, 1u);
  // The track given the colour Pro Tools displays is explained with the session's coding.
  ASSERT_GE(revconv::state().counts.tracks_display_colored, 1u);
  // The count has to be checked first: without a track coloured this way, the absence of this text
  // would show nothing.
  EXPECT_EQ(console_.find("\"?\" color coding"), std::string::npos) << console_;
}

}  // namespace
}  // namespace korrin
