// The conversion driver's frame: the console frame and its guard, the reset, the settings and
// paths taken from the options, and conversions in turn in one process.
#include "convert/ptx_revconv.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "convert/ptx_revconv_state.h"
#include "rev_run.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::fixture;
using testing::fixtures_dir;

// Runs whole conversions, through revconv::convert or the fixture's run helper, and then looks at
// what they leave in the process-wide conversion state, the console frame and the capture record.
// All three can outlive a call, so tests fill them with old values or convert something else first
// and check that nothing of it shows afterwards. Where only settings and folders matter, the input
// is a path with no session behind it, because those are set before loading refuses the file.
// Tests that need a real session skip without fixtures, and snapshot turns the state into one
// string so that two runs can be compared.
class RevConv : public revtest::RevTest {};

RevOptions options_for(const std::string& input) {
  RevOptions options;
  options.input = input;
  return options;
}

// Every field of the state a conversion sets so far, as text.
std::string snapshot(const RevState& s) {
  std::ostringstream o;
  // A field added to RevState takes part in the reset checks only once it is streamed here. The
  // tempo map and media files count by size and the session by presence, so equal texts do not
  // prove equal contents there. The bars keep free text, such as paths, from running into its
  // neighbours.
  o << s.fx_mode << s.placeholders << s.aax_slots << s.skip_missing_fx << s.overwrite << s.comments_mode
    << s.prefer_vst3 << s.prefer_clap << s.usage_shared << s.tempo_ramps << s.keep_frozen
    << s.keep_inaudible_midi << s.truncate_midi_to_clip << s.no_track_colors << s.no_clip_colors
    << s.plain_fades << s.no_stand_ins << s.no_ara << s.keep_plugin_midi << s.kontakt_state << s.check << "|"
    << s.session_path << "|" << s.helper_path << "|" << s.audio_dir << "|" << s.session_dir << "|"
    << s.session_rate << " " << s.session_rate_hz << " " << s.tempo << " " << s.position_tempo << " "
    << s.tempo_map.size() << "|" << s.saved_by.text << "|" << s.saved_by.version << " " << s.saved_by.year
    << " " << s.dark_era << " " << s.pt_theme << " " << static_cast<int>(s.clip_palette) << "|"
    << s.timecode_rate_text << " " << s.frame_rate << " " << s.bit_depth << " " << s.pan_law_db << " "
    << s.pan_law_gain << " " << (s.session != nullptr) << " " << s.media_files.size();
  return o.str();
}

TEST_F(RevConv, EmptySessionPathPrintsTheDragMessageAlone) {
  // Said while no conversion runs, so it must be missing from the capture record checked below.
  revutil::say("said before the conversion\n");
  // Each text starts with leftovers: the conversion has to replace or empty all three even though
  // it stops at once for lack of an input path.
  ApiCapture capture{"old report", "old console", "old report text"};
  // These four belong to the console frame, not to the capture record, and have to be cleared on
  // this early way out too.
  revutil::console().problem_kind = "unmatched-tracks";
  revutil::console().problem_detail = "an earlier problem";
  revutil::console().summary_line = "an earlier summary";
  revutil::console().usage_body = "an earlier body";
  RevOptions options;
  EXPECT_EQ(revconv::convert(options, &capture, nullptr), 1);
  EXPECT_EQ(capture.console_text, "morvent: drag a .ptx file onto this program.\n");
  EXPECT_EQ(capture.report_path, "");
  EXPECT_EQ(capture.report_text, "");
  EXPECT_EQ(revutil::console().problem_kind, "");
  EXPECT_EQ(revutil::console().problem_detail, "");
  EXPECT_EQ(revutil::console().summary_line, "");
  EXPECT_EQ(revutil::console().usage_body, "");
  EXPECT_EQ(revutil::console().capture, nullptr);
  // The record is detached when convert returns. If the console still pointed at it, this text
  // would be added to it, and a caller's record that had gone out of scope would be written to.
  revutil::say("said after it\n");
  EXPECT_EQ(capture.console_text, "morvent: drag a .ptx file onto this program.\n");
}

// In each row the session folder is what stands before the last separator of the audio folder:
// /media/audio gives /media, and a bare name gives a dot. Both kinds of slash count as separators,
// and trailing ones are trimmed first, except that a lone slash stays.
TEST_F(RevConv, AudioAndSessionFolders) {
  struct Case {
    const char* input;
    // Kept apart from the path because a folder given as empty is not the same as none given: the
    // last row expects an empty audio folder, not Audio Files beside the session.
    bool given;
    const char* audio_dir;
    const char* audio;
    const char* session;
  };
  const std::vector<Case> cases = {
      {"/x/y/Song.ptx", false, "", "/x/y/Audio Files", "/x/y"},
      {"Song.ptx", false, "", "./Audio Files", "."},
      {"C:\\Music\\Song.ptx", false, "", "C:\\Music/Audio Files", "C:\\Music"},
      {"/x/y/Song.ptx", true, "/media/audio//", "/media/audio", "/media"},
      {"/x/y/Song.ptx", true, "D:\\Takes\\\\", "D:\\Takes", "D:"},
      {"/x/y/Song.ptx", true, "/", "/", ""},
      {"/x/y/Song.ptx", true, "takes", "takes", "."},
      {"/x/y/Song.ptx", true, "", "", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + c.audio_dir);
    RevOptions options;
    options.input = c.input;
    options.audio_dir_given = c.given;
    if (c.given) options.audio_dir = c.audio_dir;
    run(options);  // the file is missing: the folders are set before the loading refuses it
    EXPECT_EQ(revconv::state().audio_dir, c.audio);
    EXPECT_EQ(revconv::state().session_dir, c.session);
  }
}

// The program's file name, extension included, is cut off after the last slash of either kind and
// the helper's name is joined on with a forward slash, hence the mixed C:\Tools/zelbrin. A program
// path without a folder, or an empty one, gives the current folder.
TEST_F(RevConv, HelperProgramBesideTheProgram) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/opt/morvent/bin/morvent", "/opt/morvent/bin/zelbrin"},
      {"C:\\Tools\\morvent.exe", "C:\\Tools/zelbrin"},
      {"morvent", "./zelbrin"},
      {"", "./zelbrin"},
  };
  for (const auto& [program, helper] : cases) {
    SCOPED_TRACE(program);
    RevOptions options;
    // No session has to load for this: the helper path is expected in the state although the
    // conversion fails.
    options.input = "/nowhere/Song.ptx";
    options.program_path = program;
    run(options);
    EXPECT_EQ(revconv::state().helper_path, helper);
  }
}

TEST_F(RevConv, SettingsAreCopiedAndResetEachConversion) {
  RevOptions options;
  options.input = "/nowhere/Song.ptx";
  // The comma operator finishes the run before the snapshot is taken, so the text describes the
  // state that run left.
  const std::string defaults = (run(options), snapshot(revconv::state()));
  // A value here proves something only if it differs from the option's default. A new option needs
  // such a value here, a check below and a place in snapshot.
  options.fx_mode = 2;
  options.placeholders = false;
  options.aax_slots = false;
  options.skip_missing_fx = true;
  options.overwrite = true;
  options.comments = 0;
  options.prefer_vst3 = false;
  options.prefer_clap = true;
  options.usage_shared = true;
  options.tempo_ramps = true;
  options.keep_frozen = true;
  options.keep_inaudible_midi = true;
  options.truncate_midi_to_clip = true;
  options.no_track_colors = true;
  options.no_clip_colors = true;
  options.plain_fades = true;
  options.no_stand_ins = true;
  options.no_ara = true;
  options.keep_plugin_midi = true;
  options.kontakt_state = false;
  options.check = true;
  run(options);
  const RevState& s = revconv::state();
  EXPECT_EQ(s.fx_mode, 2);
  EXPECT_FALSE(s.placeholders);
  EXPECT_FALSE(s.aax_slots);
  EXPECT_TRUE(s.skip_missing_fx);
  EXPECT_TRUE(s.overwrite);
  EXPECT_EQ(s.comments_mode, 0);
  EXPECT_FALSE(s.prefer_vst3);
  EXPECT_TRUE(s.prefer_clap);
  EXPECT_TRUE(s.usage_shared);
  EXPECT_TRUE(s.tempo_ramps);
  EXPECT_TRUE(s.keep_frozen);
  EXPECT_TRUE(s.keep_inaudible_midi);
  EXPECT_TRUE(s.truncate_midi_to_clip);
  EXPECT_TRUE(s.no_track_colors);
  EXPECT_TRUE(s.no_clip_colors);
  EXPECT_TRUE(s.plain_fades);
  EXPECT_TRUE(s.no_stand_ins);
  EXPECT_TRUE(s.no_ara);
  EXPECT_TRUE(s.keep_plugin_midi);
  EXPECT_FALSE(s.kontakt_state);
  EXPECT_TRUE(s.check);
  EXPECT_EQ(s.session_path, "/nowhere/Song.ptx");

  // The same path as the first run, since the snapshot includes the session path and the folders
  // derived from it. Any difference is then a setting that survived from the run before.
  run(options_for("/nowhere/Song.ptx"));
  EXPECT_EQ(snapshot(revconv::state()), defaults);
}

TEST_F(RevConv, ResetGivesTheInitialValues) {
  // The checks after the reset read through this same reference, so reset_state has to refill the
  // state in place and not put another object there.
  RevState& s = revconv::state();
  s.session_rate = 44100;
  s.tempo = 90;
  s.tempo_map = {{0, 90}, {960000, 100}};
  s.saved_by = {"Pro Tools 2021.6.0", "2021.6.0", 2021};
  s.dark_era = true;
  s.timecode_rate_text = "25";
  // An empty source is enough, as only its presence is compared.
  s.session = std::make_unique<SessionSource>();
  s.media_files = {{"a.wav", "x"}};
  revconv::reset_state();
  // Comparing with a fresh RevState finds fields the reset misses, but would not notice a changed
  // initial value; the literals below pin those.
  EXPECT_EQ(snapshot(revconv::state()), snapshot(RevState{}));
  EXPECT_EQ(s.session_rate, 48000);
  EXPECT_EQ(s.session_rate_hz, 48000);
  EXPECT_EQ(s.tempo, 120);
  EXPECT_EQ(s.position_tempo, 120);
  EXPECT_EQ(s.saved_by.year, -1);
  EXPECT_EQ(s.timecode_rate_text, "30");
  EXPECT_EQ(s.frame_rate, 30);
  EXPECT_EQ(s.bit_depth, 24);
  EXPECT_EQ(s.pan_law_db, -3.0);
  // Checked as its own literal because it cannot be worked out from the -3.0 above: ten to the
  // power -3/20 is about 0.70795.
  EXPECT_EQ(s.pan_law_gain, 0.7071312007);
  EXPECT_EQ(s.session, nullptr);
}

// A capture record holds its own conversion only; the guard clears the capture, the progress
// and the loaded session on the way out; a progress object changes no console text.
TEST_F(RevConv, CaptureAndProgressBelongToOneConversion) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  testing::TempDir dir;
  RevOptions session = options_for(fixture("ptx/TestPTX.ptx").string());
  session.output = (dir.path() / "TestPTX.rpp").string();
  // The three conversions of this session write to one path, so the second and third find a file
  // already there.
  session.overwrite = true;
  ApiCapture capture;
  RevOptions missing = options_for("/nowhere/Song.ptx");
  // A refused conversion fills the record first; the two searches below show that none of its
  // messages remain once the next one uses the same record.
  revconv::convert(missing, &capture, nullptr);
  EXPECT_EQ(revconv::convert(session, &capture, nullptr), 0);
  const std::string first = capture.console_text;
  EXPECT_EQ(first.find("No such file"), std::string::npos);
  EXPECT_EQ(first.find("Not converted"), std::string::npos);

  // Six stages count from 0 to 5, and the five track steps repeat stage 3, which makes the 11
  // entries counted again further down.
  revtest::RecordingProgress progress;
  const revtest::RunResult with = run(session, &progress);
  EXPECT_EQ(with.console, first);
  // The writing stage names each of TestPTX's five tracks, counting from 0.
  EXPECT_EQ(progress.steps, (std::vector<std::tuple<int, int, std::string>>{{0, 6, "reading"},
                                                                           {1, 6, "clips"},
                                                                           {2, 6, "tracks"},
                                                                           {3, 6, "writing"},
                                                                           {3, 6, "writing 0/5"},
                                                                           {3, 6, "writing 1/5"},
                                                                           {3, 6, "writing 2/5"},
                                                                           {3, 6, "writing 3/5"},
                                                                           {3, 6, "writing 4/5"},
                                                                           {4, 6, "media"},
                                                                           {5, 6, "report"}}));
  EXPECT_EQ(revutil::console().progress, nullptr);
  EXPECT_EQ(revutil::console().capture, nullptr);
  // The session is dropped after a successful conversion as well, while the rest of the state
  // stays readable.
  EXPECT_EQ(revconv::state().session, nullptr);
  revconv::progress_step(1, "clips");  // no progress object: nothing
  EXPECT_EQ(progress.steps.size(), 11u);

  // Without a capture record the texts still reach the sink.
  sink_.text_.clear();
  EXPECT_EQ(revconv::convert(session, nullptr, nullptr), 0);
  EXPECT_EQ(sink_.text_, first);
}

// A session converted after another gives what it gives first in a process: its texts, its
// problem record and its state.
TEST_F(RevConv, SessionsConvertedInTurnGiveWhatEachGivesAlone) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  testing::TempDir dir;
  const std::string stored = testing::read_file(fixture("ptx/RegionTest.ptx"));
  const std::string cut = (dir.path() / "cut.ptx").string();
  // The subtraction is unsigned, so the fixture has to be at least 100 bytes long; with a shorter
  // one it would wrap and the copy would not be cut.
  testing::write_file(cut, stored.substr(0, stored.size() - 100));
  std::string order = stored;
  // This one changed byte is what gets the copy refused; the problem kind checked after its run
  // confirms it.
  order[17] = 1;
  const std::string unreadable = (dir.path() / "order.ptx").string();
  testing::write_file(unreadable, order);

  RevOptions first = options_for(fixture("ptx/TestPTX.ptx").string());
  first.check = true;
  const revtest::RunResult alone = run(first);
  // Taken at once, because the next run resets the state.
  const std::string alone_state = snapshot(revconv::state());

  // Others before it, each leaving something: a rate of 44100, a tempo map, saved-by facts,
  // media file entries, a damage warning, a recorded problem, settings.
  revtest::DecoderAnswers answers;
  answers.saved_by = {"Pro Tools 2021.6.0", "2021.6.0", 2021};
  answers.tempo_map = {{0, 90}, {960000, 100}};
  answers.media_files = {{"a.wav", "Audio Files"}};
  revdecoders::bound() = revtest::fake_decoders(answers);
  RevOptions other = options_for(cut);
  other.tempo = 99;
  other.fx_mode = 1;
  other.pt_theme = 1;
  other.audio_dir_given = true;
  other.audio_dir = "/elsewhere";
  run(other);
  // Makes sure the earlier conversion really left something behind; otherwise the final comparison
  // would pass without testing anything.
  EXPECT_EQ(revconv::state().tempo_map.size(), 2u);
  run(options_for(unreadable));
  EXPECT_EQ(revutil::console().problem_kind, "unreadable");
  revdecoders::bound() = revdecoders::stand_ins();

  const revtest::RunResult again = run(first);
  EXPECT_EQ(again.result, alone.result);
  EXPECT_EQ(again.console, alone.console);
  // The run just before recorded an unreadable session, so an empty kind shows that the record is
  // cleared for each conversion.
  EXPECT_EQ(again.problem_kind, "");
  EXPECT_EQ(again.problem_detail, "");
  EXPECT_EQ(snapshot(revconv::state()), alone_state);
}

}  // namespace
}  // namespace korrin
