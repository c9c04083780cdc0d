// The automation element: the plan's modes and lanes written through the verbs in their order,
// each recorded with its request; a mode asked of an aux track noted NOT WRITTEN; a plan that
// fails and a verb that refuses; and end to end, a project made at test time and a real project
// converted by the program, the written session read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "record/ptx_runrecord.h"
#include "mix/ptx_autolane.h"
#include "mix/ptx_automodes.h"
#include "tracks/ptx_panner.h"
#include "automation/ptx_setauto.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_sessread.h"
#include "support/cli_run.h"
#include "support/project_models.h"
#include "support/support.h"
#include "support/track_chain.h"
#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

// The first volume point holds its level until the next, so the fall from 1 to 0.5 is a step: 0 dB
// up to sample 47999 and -6.0 dB from 48000. The mute envelope runs the other way round from the
// lane, where 1 means muted: its 0 at half a second becomes a 1 at sample 24000.
const std::string kPadLines =
    "    AUTOMODE 2\n"
    "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 1\n      PT 1 0.5 0\n    >\n"
    "    <MUTEENV\n      ACT 1 -1\n      PT 0 1 1\n      PT 0.5 0 1\n    >\n";

// The requests are compared as exact text, so their spacing and order of fields count as well as
// their values.
const std::string kModes = "[[\"Pad\",2,0]]";
// Two envelope points give one breakpoint, because the point at 0 only sets the state at the
// start, the 0 after the name.
const std::string kMute = "[[\"Pad\",0,[[24000,1]]]]";
// Levels are in tenths of a dB, so -60 is -6.0 dB.
const std::string kVolume = "{\"wants\":[[\"Pad\",0,[[47999,0],[48000,-60]]]],\"pans\":null}";
const std::string kVolumeNote =
    "setauto: track 'Pad': volume lane, 2 breakpoint(s) from sample 47999 to 48000, the fader "
    "before them +0.0 dB";
const std::string kSummary =
    "Automation: 1 mode(s), 1 mute lane(s), 0 track(s) of pan lanes, 1 volume lane(s) written";

// A session of the stereo audio track Pad and the stereo aux track Verb.
Bytes pad_and_verb() {
  std::vector<addtracks::NewTrackReport> reports;
  // Pad must be added first, since the aux track is added to the session that this call returns.
  const Bytes pad = addtracks::add_tracks(testing::shipped_empty(), {{"Pad", 2}}, reports);
  addaux::AuxTrackReport aux;
  return addaux::add_aux(pad, "Verb", 2, aux);
}

mm2ptx::ClipResult pass_of(const std::vector<std::string>& tracks) {
  mm2ptx::ClipResult result;
  // The plan takes its tracks from the arguments of this step; without it nothing would be
  // planned.
  result.steps.push_back({"addtracks.py", tracks});
  return result;
}

// The lanes and mode of one track as a session holds them.
struct Held {
  std::int32_t mode = -1;
  std::int32_t fader = 0;
  BreakpointList volume;
  BreakpointList mute;
};

// Reads the stored session afresh, so the tests see what was written and not what the run
// reported. The name must be that of a track in the session, because the strip is used without a
// check.
Held held(const Bytes& stored, std::string_view name) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  Node& strip = *sessread::find_track(tree, name).strip;
  Held out;
  // The mode is stored at bytes 1 and 2 of this run; only the first of them is read here.
  out.mode = setauto::read_automation_mode(strip, false, "t")->data[1];
  const PannerRuns p = read_panner(strip, "t", 0);
  // The fader is a little-endian 32-bit number at byte 87, in tenths of a dB like the volume lane,
  // so the two can be compared directly.
  out.fader = compat::struct_unpack_i32_le(p.value_run->data, 87);
  read_lane(volume_lane_block(strip, false, "t").run->data, "t", out.volume.initial,
            out.volume.breakpoints);
  const Node& slot = *panner_blocks(strip, false)[0];
  // The mute lane is in the second 0x260a of the first panner block, so the index 1 matters.
  read_lane(ptxtree::children_with_id(slot, 0x260a)[1]->parts[0]->data, "t", out.mute.initial,
            out.mute.breakpoints);
  return out;
}

// The list also holds the addtracks.py step and, after a full conversion, may hold those of other
// scripts, so only the lane and mode steps are kept, in the order they were recorded.
std::vector<std::string> autolib_steps(const StepList& steps) {
  std::vector<std::string> out;
  for (const StepEntry& s : steps)
    if (s.script == "autolib.py") out.push_back(compat::join(s.args, " "));
  return out;
}

// The request goes through request_arg here so that the constants above can stay readable.
std::string step(const std::string& verb, const std::string& request) {
  return verb + " " + request_arg(request);
}

// The whole note must match, not a part of it, so a changed number or word in a message fails the
// test.
bool holds(const std::vector<std::string>& notes, const std::string& note) {
  return std::find(notes.begin(), notes.end(), note) != notes.end();
}

TEST(setauto, modes_and_lanes_in_their_order) {
  // AUTOMODE 2 on Pad and 3 on Verb are both reported as Touch, but only Pad's may reach the
  // session.
  const std::string model = testing::model_of_tracks(testing::track_text("Pad", kPadLines) +
                                                     testing::track_text("Verb", "    AUTOMODE 3\n"));
  const Bytes in = pad_and_verb();
  Bytes session = in;
  std::vector<std::string> notes;
  std::string error;
  mm2ptx::ClipResult result = pass_of({"Pad:stereo", "Verb:stereo"});
  ASSERT_TRUE(setauto::run(model, session, notes, error, result)) << error;
  // Verb is missing from the modes request: its mode is left out before the verb is called, and
  // the run still succeeds.
  EXPECT_EQ(autolib_steps(result.steps),
            (std::vector<std::string>{step("modes", kModes), step("mute", kMute),
                                      step("volume", kVolume)}));
  const Held pad = held(session, "Pad");
  EXPECT_EQ(pad.mode, 2);
  EXPECT_EQ(pad.volume, (BreakpointList{0, {{47999, 0}, {48000, -60}}}));
  // The fader stands at the level the lane starts with, here 0 dB.
  EXPECT_EQ(pad.fader, 0);
  EXPECT_EQ(pad.mute, (BreakpointList{0, {{24000, 1}}}));
  // The aux track keeps its mode: only an audio track's mode is written.
  EXPECT_EQ(held(session, "Verb").mode, 1);
  EXPECT_TRUE(holds(notes, "Automation NOT WRITTEN (track 'Verb': automation mode Touch: "
                           "written on audio tracks only)"))
      << compat::join(notes, "\n");
  EXPECT_TRUE(holds(notes, "setauto: track 'Pad': automation mode Read -> Touch (byte +1 and +2 "
                           "of the 0x102d run)"));
  EXPECT_TRUE(holds(notes, "setauto: track 'Pad': mute lane, 1 breakpoint(s); sounding at the "
                           "start"));
  EXPECT_TRUE(holds(notes, kVolumeNote));
  // The summary must be the last note, after those of the single tracks.
  EXPECT_EQ(notes.back(), kSummary);
}

TEST(setauto, nothing_planned_plan_failed_and_verb_refused) {
  const Bytes in = pad_and_verb();
  struct Case {
    std::string name;
    std::string tracks;
    std::vector<std::string> written;
    bool ok;
    std::string error;
    std::vector<std::string> notes;
  };
  // Only the track that the session lacks makes the run fail. Its envelope is Pad's, but it was
  // written as mono, and its fader note says +3.0 dB where stereo Pad gets +0.0 dB.
  const std::vector<Case> cases = {
      {"nothing planned", testing::track_text("Pad", ""), {"Pad:stereo"}, true, "", {}},
      // The point alone is left out, named; the envelope holds no other.
      {"a point that is not a number",
       testing::track_text("Pad", "    <VOLENV2\n      ACT 1 -1\n      PT nan 1\n    >\n"),
       {"Pad:stereo"}, true, "",
       {"Automation NOT WRITTEN (track 1 'Pad': VOLENV2: 1 point(s) of fewer than two fields or "
        "whose fields are not numbers, left out)"}},
      // The plan names a track the session does not hold: the modes verb refuses it, and the
      // plan's notes stay.
      {"a track the session lacks", testing::track_text("Ghost", kPadLines), {"Ghost:mono"}, false,
       "setauto: 0 tracks are named 'Ghost'",
       {"NOTE (automation): track 1 'Ghost': mute envelope of 2 point(s): written as 1 mute "
        "breakpoint(s) (REAPER plays the track where the envelope is at 0.25 or above, "
        "measured); sounding at the session start",
        "NOTE (automation): track 1 'Ghost': volume envelope of 2 point(s), times the fader: "
        "written as 2 volume breakpoint(s) from sample 47999 to 48000, the fader before them "
        "+3.0 dB"}},
  };
  for (const Case& c : cases) {
    // The run changes the session in place, so each case starts from its own copy.
    Bytes session = in;
    std::vector<std::string> notes;
    std::string error;
    mm2ptx::ClipResult result = pass_of(c.written);
    EXPECT_EQ(setauto::run(testing::model_of_tracks(c.tracks), session, notes, error, result), c.ok)
        << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(notes, c.notes) << c.name;
    // This holds for the failed case too: a refusal must hand back the session byte for byte as it
    // came.
    EXPECT_EQ(session, in) << c.name;
    // The refused modes verb leaves no step behind, so the record does not claim work that was not
    // done.
    EXPECT_TRUE(autolib_steps(result.steps).empty()) << c.name;
  }
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and from a helper it
// would leave the test itself running.
#define REQUIRE_FIXTURES()                                              \
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures here"

struct Converted {
  testing::Outcome outcome;
  StepList steps;
  Bytes session;
};

Converted convert(const fs::path& project, const fs::path& folder) {
  ConversionSetup setup = standard_setup();
  setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  Converted out;
  // The steps are not part of the outcome, so they are copied out of the run record while the
  // callback has it.
  out.outcome = testing::run_converter({project.string(), "-o", folder.string()}, setup,
                                       [&out](const RunRecord& r) { out.steps = r.result.steps; });
  // The session is named after its folder: out/S holds S.ptx.
  const fs::path session = folder / (folder.filename().string() + ".ptx");
  // A conversion that wrote nothing leaves the session empty, and the caller's check of the exit
  // code then reports it.
  if (fs::exists(session)) out.session = testing::read_file(session);
  return out;
}

bool has_line(const std::string& text, const std::string& line) {
  // The newline put in front lets the first line match as well. A last line without a newline at
  // its end is not found.
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(setauto, a_pad_converted_end_to_end) {
  testing::TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  const std::string wav = root + "/pad.wav";
  // Two seconds of stereo sound at 48000 Hz reach past both envelope changes, at 0.5 and 1 second,
  // and the rate puts them on samples 24000 and 48000.
  ASSERT_TRUE(testing::run_program(
      {"sox", "-n", "-r", "48000", "-b", "24", "-c", "2", wav, "synth", "2", "sine", "220"}));
  const std::string project = root + "/pad.rpp";
  testing::write_file(project, "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                                   testing::track_text(
                                       "Pad", kPadLines +
                                                  "    <ITEM\n      POSITION 0\n      LENGTH 2\n"
                                                  "      <SOURCE WAVE\n        FILE \"" + wav +
                                                  "\"\n      >\n    >\n") +
                                   ">\n");
  const Converted c = convert(project, root + "/out/S");
  // This must stop the test on failure, because there may then be no session for the next line to
  // read.
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  const Held pad = held(c.session, "Pad");
  EXPECT_EQ(pad.mode, 2);
  EXPECT_EQ(pad.volume, (BreakpointList{0, {{47999, 0}, {48000, -60}}}));
  EXPECT_EQ(pad.mute, (BreakpointList{0, {{24000, 1}}}));
  // The same constants as in the direct run: the whole program must send the very requests that
  // the element sends on its own.
  EXPECT_EQ(autolib_steps(c.steps), (std::vector<std::string>{step("modes", kModes),
                                                              step("mute", kMute),
                                                              step("volume", kVolume)}));
  EXPECT_TRUE(has_line(c.outcome.out, kVolumeNote)) << c.outcome.out;
  EXPECT_TRUE(has_line(c.outcome.out, kSummary)) << c.outcome.out;
  EXPECT_FALSE(has_line(c.outcome.out, "Automation NOT WRITTEN: not converted by this build of faltrix"));
}

TEST(setauto, a_real_projects_volume_lane) {
  REQUIRE_FIXTURES();
  testing::TempDir tmp;
  const fs::path copy = fs::path(tmp.path()) / "lordB8r__Untitled.rpp";
  // The conversion is given a copy in the temporary folder, which keeps the fixture out of its
  // reach.
  fs::copy_file(testing::fixture("rpp/lordB8r__Untitled.rpp"), copy);
  const Converted c = convert(copy, fs::path(tmp.path()) / "out");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  const Held vox = held(c.session, "vox (primary)");
  // The level falls from -1.9 dB to -18.5 dB within 22 samples, stays there from 66150 to 286650,
  // and climbs back within 22 samples. The pair of equal values is what keeps the middle flat.
  EXPECT_EQ(vox.volume, (BreakpointList{-19,
                                        {{66128, -19},
                                         {66144, -133},
                                         {66149, -175},
                                         {66150, -185},
                                         {286650, -185},
                                         {286656, -133},
                                         {286671, -25},
                                         {286672, -19}}}));
  // As with Pad, the fader equals the lane's starting level, this time one that is not zero.
  EXPECT_EQ(vox.fader, -19);
}

}  // namespace
}  // namespace korrin
