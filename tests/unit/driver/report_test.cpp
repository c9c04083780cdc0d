// The conversion report and details files: the whole report of a project with no tracks
// against its golden file, check runs, the tables of the report's lines, the track list, the
// plug-in lines, the option echo, NEEDS A LOOK, and the report of every real project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "driver/ptx_cli.h"
#include "runtime/ptx_compat.h"
#include "record/ptx_notes.h"
#include "plugins/ptx_plugchain.h"
#include "driver/ptx_report.h"
#include "driver/ptx_report_internal.h"
#include "project/ptx_rpp.h"
#include "record/ptx_runrecord.h"
#include "runtime/ptx_sysutil.h"
#include "driver/ptx_wording.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "platform/files.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

// A project text: the root line, then the given body lines.
std::string project_text(const std::string& root_args, const std::string& body) {
  // The body goes in verbatim, so it has to be empty or end in a newline; otherwise the closing
  // ">" would join its last line. With the arguments 0.1 "7.27/win64" and no body, the result is
  // the root line followed at once by ">".
  return "<REAPER_PROJECT " + root_args + "\n" + body + ">\n";
}

// Shared ground for the tests: a temporary folder, a RunRecord filled as a finished run would
// leave it, and helpers that write a project, run the report writer on it and read the text back.
// A test changes run_ and inputs_, calls report(), and then compares text or counts_. GoogleTest
// builds a new fixture object for each test, so the members start afresh, but the two globals that
// SetUp resets do not.
class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rules live behind a function that returns a shared reference, so they outlast the
    // fixture object. A rule loaded by plug_in_lines or by the wording table test would otherwise
    // reword the report of the test that runs next.
    wording_rules().clear();
    // This counter is global as well. option_echo sets it to 2, and the value would carry into
    // later tests in the same process if it were not put back to 0 here.
    bypassed_made_inactive() = 0;
    // The canonical form has symbolic links resolved. The paths below are built from this string
    // and tmp_text() looks for this same string, so a path that the report prints as it was given
    // becomes <TMP>.
    root_ = fs::canonical(tmp_.path()).string();
    fs::create_directories(root_ + "/program");
    fs::create_directories(root_ + "/Song");
    inputs_.program_folder = root_ + "/program";
    run_.project_path = root_ + "/song.rpp";
    run_.session_folder = root_ + "/Song";
    run_.session_name = "Song";
    run_.session_file = root_ + "/Song/Song.ptx";
    // This differs on purpose from the 44100 Hz that the report gives for a project without a
    // SAMPLERATE line. Tests that leave the rate out therefore also get the sentence about the two
    // rates, as unreadable_project_gives_the_frame checks; tests that want none of it write
    // SAMPLERATE 48000.
    run_.result.session_rate = 48000;
  }
  // Clearing at the end as well keeps rules loaded by the last Report test away from tests outside
  // this fixture that run in the same process.
  void TearDown() override { wording_rules().clear(); }

  // Replaces the project file at run_.project_path and leaves run_ as it was, so notes and options
  // set earlier still apply. The default root arguments are what make the report say "REAPER
  // 7.27". A test that moves run_.project_path calls this first, while the folder of the path
  // exists.
  void project(const std::string& body, const std::string& root_args = "0.1 \"7.27/win64\"") {
    testing::write_file(run_.project_path, project_text(root_args, body));
  }

  // Writes the report (and the details file unless check is set) and gives the report's text
  // with the temporary folder written <TMP>.
  std::string report() {
    // run_.check is read anew at every call, so a test sets the flag before it calls report(). In
    // a check no details path is handed to the writer, and check_run_writes_the_report_alone
    // confirms that no details file appears.
    const std::string details = run_.check ? "" : root_ + "/Song/Song-quorvel-details.txt";
    // EXPECT_TRUE is used because the ASSERT macros return without a value and so do not compile
    // in a function that returns a string. When the writer fails, the failure is recorded and the
    // read below still goes ahead. counts_ is filled by the same call and describes this one
    // report: track_list reads 14 tracks after its first call and 11 after its second.
    EXPECT_TRUE(write_report_with(run_, inputs_, report_path(), details, counts_));
    return tmp_text(testing::read_file(report_path()));
  }
  // The name is fixed, so a second report() in the same test writes over the first. Keep the
  // returned string when an earlier text is still needed.
  std::string report_path() const { return root_ + "/Song/Song-quorvel-report.txt"; }
  // Reads what the latest report() left on disk and writes nothing itself. Call report() first in
  // a run that is not a check, and again after changing run_, or the text will be that of the
  // older run.
  std::string details() const {
    return tmp_text(testing::read_file(root_ + "/Song/Song-quorvel-details.txt"));
  }
  // Replaces the temporary folder's path, which differs from run to run, so that expected texts
  // and golden files can be constant.
  std::string tmp_text(const std::string& text) const { return str_replace(text, root_, "<TMP>"); }

  // The report's lines from the first that begins with the heading up to the next empty line.
  std::string section(const std::string& text, const std::string& heading) {
    // The newline put before the heading ties the match to the start of a line, so the same words
    // in the middle of a sentence are passed over. It also means that the very first line of the
    // text cannot be found this way.
    const std::size_t at = text.find("\n" + heading);
    // A missing heading gives a readable marker in place of a failure, so a comparison shows what
    // was looked for. One test relies on the marker to prove that a section is absent: the heading
    // "  NOT WRITTEN" gives "<no   NOT WRITTEN>", with the heading's own two spaces kept.
    if (at == std::string::npos) return "<no " + heading + ">";
    const std::size_t end = text.find("\n\n", at + 1);
    // The length end - at takes in the newline that closes the last line. With at = 10 and end =
    // 50 the result starts at 11 and runs 40 characters, up to and including position 50, the
    // first newline of the empty line. Expected texts therefore end in one "\n". Without an empty
    // line the rest of the text is taken.
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
  }

  testing::TempDir tmp_;
  // The canonical path of tmp_, set in SetUp. It is the prefix of the paths given to the writer
  // and the text that tmp_text() replaces.
  std::string root_;
  // What the run left behind: its paths, flags, notes and written tracks. It lives through the
  // whole test, so a test with several reports has to clear or replace the parts that must not
  // carry over.
  RunRecord run_;
  // What the writer is given beside the run: the program's folder, where the wording tables lie,
  // and the session read back. Unless a test sets the session it stays unread, and the tracks are
  // then judged by the run's own record and notes.
  ReportInputs inputs_;
  ReportCounts counts_;
};

// The notes a run leaves today for the elements it does not run yet, each in an element's own
// failure form, and the element notes of the forms the elements write.
const char* const kUnbuiltElementNotes[] = {
    "Clips NOT WRITTEN: this converter does not write this element yet",
    "Track mutes NOT WRITTEN: this converter does not write this element yet",
    "Track faders and pans NOT WRITTEN: this converter does not write this element yet",
    "Markers NOT WRITTEN: this converter does not write this element yet",
    "Groups NOT WRITTEN: this converter does not write this element yet",
};

// The project has no tracks, so the report is its frame plus notes of several kinds. Both files
// are compared whole with the golden copies, which pins the order of the sections and the spacing
// as well as the words.
TEST_F(Report, project_without_tracks_matches_its_golden_files) {
  project("  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n");
  for (const char* note : kUnbuiltElementNotes) run_.notes.push_back(note);
  run_.notes.push_back(
      "NOT WRITTEN (project): frame rate 23 with flag 1 (not a timecode rate Pro Tools has, or "
      "one REAPER shows another way: the session is at 30 frames a second and its start at 0)");
  run_.notes.push_back("Clips: 0 track(s), 0 clip(s) written");
  // The tag 2 marks a note whose result is faithful; the details file prints it as "[faithful]",
  // as needs_a_look shows. Such a note is not something the user has to look at.
  run_.notes.push_back(tag_note("NOTE (the project): its tempo is written as one tempo", 2));
  EXPECT_TRUE(testing::matches_golden("report/no_tracks-quorvel-report.txt", report()));
  EXPECT_TRUE(testing::matches_golden("report/no_tracks-quorvel-details.txt", details()));
  EXPECT_EQ(counts_.plugins, 0);
  EXPECT_EQ(counts_.written, 0);
  // Six is the five notes of kUnbuiltElementNotes plus the frame rate note. The line that counts
  // written clips and the note tagged as faithful add nothing.
  EXPECT_EQ(counts_.needs_look, 6);
  EXPECT_EQ(counts_.tracks, 0);
}

// A minimal WAV header: RIFF, WAVE, a chunk before "fmt " (so the walk must step over it with
// its padding), then "fmt " with the channel count.
std::string wav_header(std::uint16_t channels) {
  // The bytes by position: RIFF, size and WAVE fill 0 to 11, the junk chunk 12 to 23, "fmt "
  // starts at 24, its size at 28, the format tag at 32 and the channel count at 34. The string is
  // 48 bytes long and holds no samples. item_census cuts it by these positions, so a change of the
  // layout here has to be followed there.
  std::string bytes = "RIFF";
  // The length is given explicitly because the field holds zero bytes; built from the bare
  // literal, the string would end at the first of them and the fields after it would move forward.
  bytes += std::string("\x40\x00\x00\x00", 4);
  bytes += "WAVE";
  bytes += "junk";
  // A chunk size of 3, low byte first. RIFF pads a chunk of odd length to an even one without
  // counting the pad, so a reader has to step 4 bytes to reach "fmt ". One that steps 3 lands on
  // the pad byte and misses the chunk.
  bytes += std::string("\x03\x00\x00\x00", 4);
  bytes += std::string("abc\0", 4);  // three bytes and the pad byte
  bytes += "fmt ";
  // Sixteen bytes of format data follow: 2 for the tag, 2 for the channel count and the 12 zeros
  // at the end.
  bytes += std::string("\x10\x00\x00\x00", 4);
  bytes += std::string("\x01\x00", 2);
  // The count is 16 bits with the low byte first: 6 channels give the bytes 06 00.
  bytes += static_cast<char>(channels & 0xff);
  bytes += static_cast<char>(channels >> 8);
  bytes += std::string(12, '\0');
  return bytes;
}

// Covers a run that converts nothing: the output line says so, and the report is the single file
// made. The whole block from "source" to the next empty line is compared, so an extra line such as
// "audio" or "details" would fail as well.
TEST_F(Report, check_run_writes_the_report_alone) {
  project("  SAMPLERATE 44100 0 0\n");
  run_.check = true;
  // Outside a check this setting does bring the "Copy media was off" paragraph, which
  // summary_lines_and_the_final_pass expects. Here the check has to win over it.
  run_.copy = false;  // --reference: still no "Copy media was off" lines in a check
  run_.session_file.clear();
  const std::string text = report();
  EXPECT_EQ(section(text, "source   "),
            "source   <TMP>/song.rpp\n"
            "output   (not written: this was a check)\n"
            "project  REAPER 7.27, 44100 Hz, 30 fps, 120 BPM\n"
            "start    00:00:00:00\n");
  EXPECT_EQ(text.find("Copy media was off"), std::string::npos);
  EXPECT_EQ(text.find("details  "), std::string::npos);
  EXPECT_FALSE(fs::exists(root_ + "/Song/Song-quorvel-details.txt"));
}

// The command line's check mode with the real report writer: the report lands in the output
// folder with the check's output line, and no details file is made.
TEST_F(Report, command_line_check_mode) {
  project("  SAMPLERATE 48000 0 0\n");
  // The folder is made before TMPDIR names it, since setting the variable creates nothing.
  // Temporary files made through TMPDIR then stay inside this test's own folder.
  fs::create_directories(root_ + "/tmp");
  ::setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
  Conversion conversion = standard_conversion();
  // Stands in for the reading step, so that the rest of the command line runs with its standard
  // parts. It gives a rate and one note for the report to show. It also sets the exit code to 1,
  // and the program is still expected to return 0 from this check.
  conversion.read_project = [](RunRecord& run, std::string&, std::int32_t& exit_code) {
    exit_code = 1;
    run.result.session_rate = 48000;
    run.notes.push_back("Markers NOT WRITTEN: this converter does not write this element yet");
    return true;
  };
  std::vector<std::string> args = {"faltrix", run_.project_path, "-o", root_ + "/out", "--check"};
  std::vector<char*> argv;
  // The pointers lead into the strings held by args, so args has to be complete by now and must
  // not grow or be changed before program_main returns. data() gives a writable string that ends
  // in a zero byte, which is what an argv entry has to be.
  for (std::string& a : args) argv.push_back(a.data());
  ::testing::internal::CaptureStdout();
  const int code = program_main(static_cast<int>(args.size()), argv.data(), conversion);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("TMPDIR");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(tmp_text(out), "Checked: <TMP>/song.rpp\n");
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(root_ + "/out"))
    made.push_back(entry.path().filename().string());
  // The listing of the output folder is compared whole, which rules out a details file or any
  // other leftover. The report takes its name from the folder given with -o, here "out", and not
  // from the project "song". With one entry expected, the unspecified order of a directory listing
  // does not matter.
  EXPECT_EQ(made, std::vector<std::string>{"out-quorvel-report.txt"});
  const std::string text = tmp_text(testing::read_file(root_ + "/out/out-quorvel-report.txt"));
  EXPECT_NE(text.find("\noutput   (not written: this was a check)\nproject  REAPER 7.27, 48000"),
            std::string::npos);
  EXPECT_NE(text.find("\n    Markers: this converter does not write this element yet\n"),
            std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

// The report and the details name the release that --version names, whatever file stands
// beside the program: no file there, nor a VERSION file of another release, changes it.
TEST_F(Report, version_is_the_release_of_the_version_line) {
  // An empty project is enough here, since the version lines do not depend on its content.
  project("");
  EXPECT_NE(report().find("\nmade with   quorvel 1.2.1\n"), std::string::npos) << report();
  EXPECT_NE(details().find("\nmade with   quorvel 1.2.1\n"), std::string::npos);
  EXPECT_NE(report().find("\nconverter   build 402\n"), std::string::npos);
  // The file names another release, and the two checks after it expect the same text as before.
  // report() comes first there because details() would otherwise read the file written before this
  // VERSION existed.
  testing::write_file(inputs_.program_folder + "/VERSION", "1.4.0-beta.2\n");
  EXPECT_NE(report().find("\nmade with   quorvel 1.2.1\n"), std::string::npos);
  EXPECT_NE(details().find("\nmade with   quorvel 1.2.1\n"), std::string::npos);
}

// Takes the report's project line apart case by case: version, sample rate, frame rate and tempo.
// Where the project states nothing usable, the line falls back to "(version not stated)", 44100
// Hz, 30 fps and 120 BPM.
TEST_F(Report, project_line) {
  struct Case {
    const char* name;
    const char* root_args;
    const char* body;
    const char* line;
  };
  // Some cases show a rule by a near miss. 44100.9 is cut to 44100 and not rounded to 44101, while
  // the tempo keeps its 97.5. A rate of 1e300 fits no integer and falls back to 44100. Two tempo
  // points count as a tempo map even though both are 120, and with two tempo sections the last
  // one, with its single point, decides that there is none.
  const Case cases[] = {
      {"version before the slash", "0.1 \"7.27/win64\"", "  SAMPLERATE 96000 0 0\n",
       "project  REAPER 7.27, 96000 Hz, 30 fps, 120 BPM"},
      {"a version that is not one", "0.1 x.1", "",
       "project  REAPER (version not stated), 44100 Hz, 30 fps, 120 BPM"},
      {"a version too short", "0.1 7.", "",
       "project  REAPER (version not stated), 44100 Hz, 30 fps, 120 BPM"},
      {"no version", "0.1", "", "project  REAPER (version not stated), 44100 Hz, 30 fps, 120 BPM"},
      {"rate truncated and tempo by %g", "0.1 6.08/OSX64",
       "  SAMPLERATE 44100.9 0 0\n  TEMPO 97.5 4 4\n",
       "project  REAPER 6.08, 44100 Hz, 30 fps, 97.5 BPM"},
      {"a rate beyond any integer", "0.1 6.08", "  SAMPLERATE 1e300\n",
       "project  REAPER 6.08, 44100 Hz, 30 fps, 120 BPM"},
      {"a tempo map of two points", "0.1 6.47",
       "  <TEMPOENVEX\n    PT 0 120 1\n    PT 4 120 1\n  >\n",
       "project  REAPER 6.47, 44100 Hz, 30 fps, 120 BPM (tempo map)"},
      {"the last tempo section decides", "0.1 6.47",
       "  <TEMPOENVEX\n    PT 0 120 1\n    PT 4 120 1\n  >\n  <TEMPOENVEX\n    PT 0 120 1\n  >\n",
       "project  REAPER 6.47, 44100 Hz, 30 fps, 120 BPM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project(c.body, c.root_args);
    const std::string text = report();
    const std::size_t at = text.find("\nproject  ");
    // Stops the whole test when the line is missing. npos + 1 is 0, so going on would cut out the
    // first line of the report and compare that, which hides the real failure.
    ASSERT_NE(at, std::string::npos);
    // Cuts out exactly one line: the start skips the newline that was matched, and the length
    // leaves out the one that ends the line. Comparing it whole also catches words added at the
    // end, such as "(tempo map)".
    EXPECT_EQ(text.substr(at + 1, text.find('\n', at + 1) - at - 1), c.line);
  }
}

TEST_F(Report, unreadable_project_gives_the_frame) {
  // No project was written in this test, so there is normally nothing to remove;
  // std::filesystem::remove then returns false and raises no error. The writer has to succeed all
  // the same, which report() checks, and give the frame from its fallback values.
  fs::remove(run_.project_path);
  const std::string text = report();
  EXPECT_NE(text.find("\nproject  REAPER (version not stated), 44100 Hz, 30 fps, 120 BPM\n"
                      "start    00:00:00:00\n\n0 tracks"),
            std::string::npos);
  EXPECT_NE(text.find("The session is at 48000 Hz, the sample rate of the project's audio files; "
                      "the\n  project is at 44100 Hz\n"),
            std::string::npos)
      << text;
  // With no project tracks the list is its heading alone, and PLUG-INS follows directly, with no
  // section EVERY PLUG-IN between them.
  EXPECT_NE(text.find("clips notes  fx  in Pro Tools\n\nPLUG-INS\n"), std::string::npos);
}

// Checks how the Timecode note becomes the frame rate on the project line and the start line below
// it. The expected texts hold both, so a case also fails when the two do not agree on drop frame.
TEST_F(Report, timecode_and_start_line) {
  struct Case {
    const char* note;
    const char* lines;
  };
  // Drop frame skips labels, not frames. At 29.97 drop ten minutes hold 17982 frames, so 107892 is
  // six times that, one hour. At 30 drop the 1800 frames fill the first minute, and the next label
  // is 00:01:00;02. At 120 fps frame numbers reach 119 and take three digits. A start that is no
  // number gives zero, and a rate not in the table gives neither a frame rate nor a start line.
  // The last case is the largest 64-bit number, counted at 30 labels a second.
  const Case cases[] = {
      {"Timecode: written (rate 2997drop, start 107892 frames)",
       "29.97 fps drop frame, 120 BPM\nstart    01:00:00;00\n"},
      {"Timecode: written (rate 30drop, start 1800 frames)",
       "30 fps drop frame, 120 BPM\nstart    00:01:00;02\n"},
      {"Timecode: written (rate 25, start 90000 frames)",
       "25 fps, 120 BPM\nstart    01:00:00:00\n"},
      {"Timecode: written (rate 120, start 125 frames)",
       "120 fps, 120 BPM\nstart    00:00:01:005\n"},
      {"Timecode: written (rate 5994drop, start x)",
       "59.94 fps drop frame, 120 BPM\nstart    00:00:00;00\n"},
      {"Timecode: written (rate 33, start 4 frames)", "120 BPM\n\n"},
      {"Timecode: written (rate 2997, start 9223372036854775807 frames)",
       "29.97 fps, 120 BPM\nstart    85401592933840:31:00:07\n"},
  };
  // With no SAMPLERATE line the project line says 44100 Hz, which the search in the loop relies
  // on.
  project("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Two Timecode notes stand in the run, and the later one has to win. If the first were used,
    // every case would show 24 fps.
    run_.notes = {"Timecode: written (rate 24, start 0 frames)", c.note};
    const std::string text = report();
    const std::size_t at = text.find("44100 Hz, ");
    ASSERT_NE(at, std::string::npos);
    // Ten is the length of "44100 Hz, ", so the comparison starts at the frame rate. It covers as
    // many characters as the expected text has, and what comes after is left open.
    EXPECT_EQ(text.substr(at + 10, std::string(c.lines).size()), c.lines);
  }
}

// The audio line lists the kinds of file the project plays, WAV first and the others in
// alphabetical order. wav_first_less gives that order and returns false for two equal names, as a
// sort requires of its comparison.
TEST_F(Report, audio_kinds) {
  EXPECT_TRUE(wav_first_less("WAV", "AIFF"));
  EXPECT_FALSE(wav_first_less("AIFF", "WAV"));
  EXPECT_TRUE(wav_first_less("AIFF", "MP3"));
  EXPECT_TRUE(wav_first_less("MP", "MP3"));
  EXPECT_FALSE(wav_first_less("WAV", "WAV"));
  // Which sources count: x.WAV is found inside a SECTION and its case does not matter, y.aif is
  // named AIFF, and z.Mp4a gives MP4A although its source kind is unknown. The MIDI and VIDEO
  // sources are left out. A name without an extension gives nothing, also when its folder has a
  // dot, as in dir.d/noext.
  project(
      "  <TRACK\n    <ITEM\n      <SOURCE MP3\n        FILE \"a/b.c/x.mp3\"\n      >\n    >\n"
      "    <ITEM\n      <SOURCE SECTION\n        <SOURCE WAVE\n          FILE x.WAV\n        >\n"
      "      >\n    >\n  >\n"
      "  <TRACK\n    <ITEM\n      <SOURCE WAVE\n        FILE y.aif\n      >\n"
      "      <SOURCE MIDI\n        FILE m.mid\n      >\n      <SOURCE VIDEO\n        FILE v.mov\n"
      "      >\n      <SOURCE WAVE\n        FILE noext\n      >\n      <SOURCE WAVE\n"
      "        FILE dir.d/noext\n      >\n      <SOURCE X\n        FILE z.Mp4a\n      >\n    >\n"
      "  >\n");
  EXPECT_NE(report().find("\naudio    WAV, AIFF, MP3 and MP4A files\n"), std::string::npos);
  // One kind alone takes no comma and no "and".
  project("  <TRACK\n    <ITEM\n      <SOURCE WAVE\n        FILE y.flac\n      >\n    >\n  >\n");
  EXPECT_NE(report().find("\naudio    FLAC files\n"), std::string::npos);
  project("");
  EXPECT_EQ(report().find("\naudio    "), std::string::npos);
}

// Follows a whole summary through the last pass over the text, which turns the converter's way of
// naming itself in notes into "the converter" but has to leave paths alone.
TEST_F(Report, summary_lines_and_the_final_pass) {
  project("  SAMPLERATE 48000\n  <TRACK\n    NAME Vox\n  >\n");
  // The folder is called "this tool" to tempt that rewording: the source line must keep the path
  // as it is, while the same words in the note below change.
  run_.project_path = root_ + "/this tool/song.rpp";
  // The folder has to exist before the rename, which does not create it. project() has already
  // written the file at the old path by then.
  fs::create_directories(root_ + "/this tool");
  fs::rename(root_ + "/song.rpp", run_.project_path);
  run_.copy = false;
  // This step is what makes the master fader count: one audio track and one master give the "2
  // tracks" of the summary, though the project has a single track.
  run_.result.steps.push_back({"addmaster.py", {"Master 1"}});
  run_.notes = {
      "NOTE (track 'Vox'): it holds no audio item that is written: made an empty mono "
      "track, as this tool makes one"};
  const std::string text = report();
  EXPECT_NE(text.find("\nsource   <TMP>/this tool/song.rpp\n"), std::string::npos);
  EXPECT_NE(text.find("\n"
                      "2 tracks (1 audio/aux, 0 instrument, 1 master fader), 0 clips, 0 MIDI "
                      "notes\n"
                      "REAPER's master track is written as the master fader \"Master 1\"\n"
                      "Copy media was off: the session refers to the project's own audio files "
                      "in\n"
                      "their present locations. Pro Tools writes data of its own into each of "
                      "these\n"
                      "files the first time the session is opened, so their size and date "
                      "change\n\n"
                      "TRACK LIST (REAPER track order)\n"
                      "  #   name                               clips notes  fx  in Pro Tools\n"
                      "  1   Vox                                    0     0   0  mono audio   "
                      "(empty)\n"),
            std::string::npos)
      << text;
  // The note names the track by its session name; the report files it under its own label.
  EXPECT_NE(text.find("\n    track 1 'Vox': it holds no audio item that is written: made an empty "
                      "mono\n      track, as the converter makes one\n"),
            std::string::npos)
      << text;
  EXPECT_NE(details().find("\naudio      named where it lies (--reference)\n"), std::string::npos);
}

// A track with a given body.
std::string track(const std::string& name, const std::string& body = "") {
  // The name is put in quotes so that it may hold spaces. The body goes in as it stands and brings
  // its own indentation and closing newline; without one, the ">" would end up on the body's last
  // line.
  return "  <TRACK\n    NAME \"" + name + "\"\n" + body + "  >\n";
}
// One item with one source. Tests that need several sources in one item write the text out
// themselves, as item_census does.
std::string item(const std::string& source_kind, const std::string& source_body) {
  return "    <ITEM\n      <SOURCE " + source_kind + "\n" + source_body + "      >\n    >\n";
}

// One project with a track for each form a row can take. The forms come from different places: the
// steps, the lists of written and MIDI tracks, the hidden tracks left out, the notes, and the WAV
// headers. The tracks are numbered from 1 in the order they are added, and those numbers are used
// again in the run's data below.
TEST_F(Report, track_list) {
  testing::write_file(root_ + "/bass.wav", wav_header(2));
  testing::write_file(root_ + "/snare.wav", wav_header(1));
  testing::write_file(root_ + "/sur.wav", wav_header(6));
  // The name column holds 34 characters. This name has 33 letters L, one letter of two bytes and a
  // "b". The row keeps the two-byte letter whole and drops the "b"; a column counted in bytes
  // would cut that letter in half or shift the numbers after it.
  const std::string long_name = std::string(33, 'L') + "\xc3\xa4" + "b";
  // The MIDI events of "Keys" hold two notes. The first event and the lower-case "e" one are
  // note-ons with a velocity. The others are a note-off, a note-on with velocity 0, which means
  // note-off in MIDI, and an event without its velocity. "Gtr" reads "audio" without a width, as
  // no file g.mp3 is made whose channels could be read.
  project(
      track("Bass", item("WAVE", "        FILE bass.wav\n") + item("MP3", "        FILE b.mp3\n") +
                        "    <FXCHAIN\n      <VST \"VST: ReaEQ (Cockos)\" reaeq.dll\n      >\n"
                        "    >\n") +
      track("Gtr", item("MP3", "        FILE \"g.mp3\"\n")) + track("Empty") +
      track("Keys", item("MIDI",
                         "        E 0 90 3c 60\n        E 10 80 3c 00\n        e 10 91 40 7f\n"
                         "        E 10 92 40 00\n        E 10 93 40\n") +
                        "    <FXCHAIN\n      <VST \"VSTi: Kontakt (Native Instruments) (64 out)\""
                        " k.dll\n      >\n    >\n") +
      track("Recv") + track("Hidden", item("WAVE", "        FILE bass.wav\n")) + track("Bus") +
      track(long_name) + track("Snare", item("WAVE", "        FILE snare.wav\n")) +
      track("Surround", item("WAVE", "        FILE sur.wav\n")) +
      track("Lost", item("WAVE", "        FILE missing.wav\n")) + track("", ""));
  // Track 6 holds an audio item, yet its row shows 0 clips and "left out (hidden)": being left out
  // goes before what the track holds. It is not among the two tracks reported as missing from the
  // session either.
  run_.hidden_left_out = {{6, "Hidden"}};
  // Both entries belong to project track "Bass", and its row shows them as "+ 2 layers". The "+
  // aux" at the end of the row comes from the first note below.
  run_.result.written_tracks = {{"Bass", "Bass.L1", 0, 0}, {"Bass", "Bass.L2", 0, 0}};
  // The MIDI element's tracks of project track 4, by its number.
  run_.result.midi_tracks = {{4, "Keys"}};
  // Three session tracks for project track 4 are shown as "3 x instrument" in one row, and as 3
  // instruments in the summary.
  run_.result.midi_track_details = {{4, "Keys", "", "Keys", true},
                                    {4, "Keys 2", "", "Keys", true},
                                    {4, "Keys 3", "", "Keys", true}};
  // The rows of "Bus" and of the long name rest on these steps, since neither track holds an item.
  // The video track is tied to its project track by the name before " video 2". The full long name
  // is used here, not the shortened one of the row.
  run_.result.steps = {{"mmaux.py", {"aux", "Bus"}},
                       {"addvca.py", {long_name}},
                       {"mmvideo.py", {long_name + " video 2"}},
                       {"addmaster.py", {"Master 1"}}};
  // Some forms are known from notes alone: the two pan tracks and the key track of "Snare", and
  // the return tracks of "Surround", counted from the two names at the end of its note. The two
  // "not made" notes give the reasons listed under TRACKS NOT MADE, with that prefix taken off.
  run_.notes = {
      "NOTE (track 'Bass'): its items are on 3 tracks (layers) and its chain holds plug-ins: the "
      "track's name, plug-ins, fader, pan and mute are on an AUX track 'Bass'",
      "NOTE (track 'Empty'): it holds no audio item that is written: made an empty mono track, "
      "as faltrix makes one",
      "Aux NOT WRITTEN (aux 'Recv'): not made: 2 receives from tracks that are "
      "not written",
      "Aux NOT WRITTEN (aux 'Lost'): not made: its audio is offline",
      "Balance build: 'Snare' into 'Bus 1', 'Snare (L)' and 'Snare (R)'",
      "NOTE (sends): aux track 'Snare Key' (the key of track 9): made for the key of a "
      "compressor or gate on track 9",
      "NOTE (track 10 'Surround'): it plays a file of 6 channels (sur.wav): written as the Pro "
      "Tools 5.1 track 'Surround.wide' with 1 clip(s), one a channel. Its output is 'Bus' written "
      "into the session, and it is HEARD through two mono aux tracks, 'Surround (1)' and "
      "'Surround (2)'",
  };
  const std::string text = report();
  // Rows are laid out for 80 columns: a long column goes on in the next line.
  EXPECT_EQ(section(text, "TRACK LIST"),
            "TRACK LIST (REAPER track order)\n"
            "  #   name                               clips notes  fx  in Pro Tools\n"
            "  1   Bass                                   2     0   1  stereo audio + 2\n"
            "    layers + aux\n"
            "  2   Gtr                                    1     0   0  audio\n"
            "  3   Empty                                  0     0   0  mono audio   (empty)\n"
            "  4   Keys                                   0     2   1  3 x instrument\n"
            "  5   Recv                                   0     0   0  not made   (empty)\n"
            "  6   Hidden                                 0     0   0  left out (hidden)\n"
            "  7   Bus                                    0     0   0  aux   (empty)\n"
            "  8   LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL\xc3\xa4     0     0   0  VCA master + video\n"
            "  9   Snare                                  1     0   0  mono audio + 2 x pan\n"
            "    aux + key aux\n"
            "  10  Surround                               1     0   0  5.1 audio + 2 x\n"
            "    return aux\n"
            "  11  Lost                                   0     0   0  not made\n"
            "  12  Track 12                               0     0   0  none   (empty)\n");
  EXPECT_NE(text.find("\n\n14 tracks (8 audio/aux, 3 instrument, 1 VCA, 1 video, 1 master "
                      "fader), 5 clips,\n  2 MIDI notes\n"
                      "2 REAPER tracks have no track in the session (see TRACKS NOT MADE "
                      "below)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n  TRACKS NOT MADE - 2 tracks of the project have no track in the "
                      "session.\n"
                      "  Each plays no audio that the converter writes but is not empty. Their\n"
                      "  contribution to the sound is not present in the session\n"
                      "    track 5 'Recv': holds 2 receives from tracks that are not written\n"
                      "    track 11 'Lost': its audio is offline\n"),
            std::string::npos)
      << text;
  // The total agrees with the groups in the summary line: 8 + 3 + 1 + 1 + 1. It counts session
  // tracks, so it may be larger than the project's 12.
  EXPECT_EQ(counts_.tracks, 14);

  // The session read back gives the total instead.
  inputs_.session = {true, 9, 2, {{"audio", 4}, {"aux", 1}, {"instrument", 3}, {"master", 1}}, {}};
  // The total is now the 9 tracks read plus the 2 video clips, and audio/aux is the 4 and 1 of the
  // kinds read. The VCA still shows although the kinds read do not name one, so the run's steps
  // keep their say there.
  EXPECT_NE(report().find("\n\n11 tracks (5 audio/aux, 3 instrument, 1 VCA,"), std::string::npos);
  EXPECT_EQ(counts_.tracks, 11);
}

// The written session read back: the session file of a normal run, the kept bytes of a check
// (whose temporary folder is gone), its video tracks among its tracks, and every session the
// track reader cannot take as unread.
TEST_F(Report, read_session_back) {
  // Shortens the cases: a session form that is empty but for the given tracks. The vector is moved
  // in, since the lambda has its own copy.
  auto form = [](std::vector<testing::TrackForm> tracks) {
    testing::SessionForm f;
    f.tracks = std::move(tracks);
    return f;
  };
  const Bytes mixed = testing::session_stored(
      form({{0, "Gtr", 1}, {0, "Bass", 2}, {2, "Verb", 2}, {5, "Master 1", 2}, {9, "VCA 1", 1}}));
  const Bytes video = testing::session_stored(form({{0, "Gtr", 1}, {8, "Video 1", 1}}));
  // Puts a whole read-back into one line, so that a case can state it as text and a failure shows
  // all of it. "VCA" stands before "audio" in the expected lines because upper-case letters sort
  // before lower-case ones.
  auto kinds_text = [](const SessionReadback& back) {
    std::string text = back.read ? "read" : "unread";
    text += compat::format(" %ld %ld", back.tracks, back.video_clips);
    for (const auto& [kind, n] : back.kinds) text += compat::format(" %s=%ld", kind, n);
    return text;
  };
  // The pointers keep two things apart that look alike: null means there is no file or there are
  // no bytes, while a stored session without tracks is a real session that reads as "read 0 0".
  struct Case {
    const char* name;
    bool check;
    const Bytes* file;  // the session file's bytes, or none: no file
    const Bytes* kept;  // the bytes the run kept
    const char* expected;
  };
  const Bytes empty = testing::session_stored(testing::empty_session());
  const Bytes damaged = "not a session";
  // Each source is tested against the other. A normal run with an empty session on disk and five
  // tracks in the kept bytes has to report none, and a check with a good file on disk but no kept
  // bytes has to stay unread. This way a reader that falls back from one to the other fails.
  const Case cases[] = {
      {"the session file", false, &mixed, nullptr, "read 5 0 VCA=1 audio=2 aux=1 master=1"},
      {"the empty session", false, &empty, nullptr, "read 0 0"},
      {"the file is read, not the bytes kept", false, &empty, &mixed, "read 0 0"},
      {"no file", false, nullptr, &mixed, "unread 0 0"},
      {"a file that does not load", false, &damaged, nullptr, "unread 0 0"},
      {"a video track is read", false, &video, nullptr, "read 2 0 audio=1 video=1"},
      {"a check reads the bytes kept", true, nullptr, &mixed,
       "read 5 0 VCA=1 audio=2 aux=1 master=1"},
      {"a check without bytes", true, &mixed, nullptr, "unread 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each case, so that bytes kept by the case before cannot be read in this
    // one.
    RunRecord run;
    run.check = c.check;
    run.session_file = root_ + "/Song/Song.ptx";
    // Removes the file of the case before. Without this, "no file" would find the damaged or empty
    // session that an earlier case wrote; removing a file that is not there is no error.
    fs::remove(run.session_file);
    if (c.file != nullptr) testing::write_file(run.session_file, *c.file);
    if (c.kept != nullptr) run.session_bytes = *c.kept;
    EXPECT_EQ(kinds_text(read_session_back(run)), c.expected);
  }
}

// What the session read back holds has the last word on the tracks whose audio no element
// accounts for, and on the master: a session of no track makes each track with audio a track
// not made, with the clips element's own note as the reason, and the master unwritten.
TEST_F(Report, the_session_read_back_judges_the_audio_tracks_and_the_master) {
  // The files are real and have different widths, so where the session does hold audio tracks the
  // rows can show "stereo audio" and "mono audio". It also means that a track not made here is not
  // made because of the session, not because its file is missing.
  testing::write_file(root_ + "/a.wav", wav_header(2));
  testing::write_file(root_ + "/b.wav", wav_header(1));
  project("  SAMPLERATE 48000 0 0\n"
          "  <MASTERFXLIST\n    <VST \"VST: ReaLimit (Cockos)\" realimit.dll\n    >\n  >\n" +
          track("Tone A", item("WAVE", "        FILE a.wav\n")) +
          track("Tone B", item("WAVE", "        FILE b.wav\n")) + track("Folder"));
  run_.notes = {"Clips NOT WRITTEN: not converted by this build of faltrix"};
  // Read, and holding no track at all. This is a different statement from an unread session: it
  // overrules the items and the plug-ins on the master, which on their own would make two audio
  // tracks and a master fader.
  inputs_.session = {true, 0, 0, {}, {}};
  std::string text = report();
  EXPECT_EQ(section(text, "0 tracks"),
            "0 tracks (0 audio/aux, 0 instrument), 0 clips, 0 MIDI notes\n"
            "3 REAPER tracks have no track in the session (see TRACKS NOT MADE below)\n");
  EXPECT_EQ(section(text, "TRACK LIST"),
            "TRACK LIST (REAPER track order)\n"
            "  #   name                               clips notes  fx  in Pro Tools\n"
            "  1   Tone A                                 0     0   0  not made\n"
            "  2   Tone B                                 0     0   0  not made\n"
            "  3   Folder                                 0     0   0  not made   (empty)\n");
  EXPECT_EQ(section(text, "  TRACKS NOT MADE"),
            "  TRACKS NOT MADE - 3 tracks of the project have no track in the session.\n"
            "  2 of them play no audio that the converter writes but are not empty: their\n"
            "  contribution to the sound is not present in the session. The other one is\n"
            "  empty, and the converter makes no track of an empty track\n"
            "    its audio is not in the session, which holds no audio track (Clips NOT\n"
            "      WRITTEN: not converted by this build of faltrix)\n"
            "      on 2 tracks: 1 'Tone A', 2 'Tone B'\n"
            "    track 3 'Folder': it is empty (no item, no plug-in, no receive, and it\n"
            "      opens no folder), and an empty track is not made\n"
            "  NOT WRITTEN - 2 elements within the project are not in the session. Each kind\n"
            "  is listed once, with the tracks it affects\n"
            "    Plug-ins, each also listed under EVERY PLUG-IN above:\n"
            "      ReaLimit x1: the converter's account does not mention this plug-in\n"
            "        on the master\n"
            "    Other elements:\n"
            "      Clips: not converted by this build of faltrix\n");
  EXPECT_EQ(counts_.tracks, 0);
  // Only the note of the clips element counts. The three tracks not made and the plug-in have
  // places of their own in the report and are not added again.
  EXPECT_EQ(counts_.needs_look, 1);

  // Unread, the elements' word stands: the items make audio tracks and the plug-ins a master.
  inputs_.session = SessionReadback{};
  text = report();
  EXPECT_EQ(section(text, "3 tracks"),
            "3 tracks (2 audio/aux, 0 instrument, 1 master fader), 2 clips, 0 MIDI notes\n"
            "REAPER's master track is written as the master fader \"Master 1\"\n");

  // A session holding audio tracks and a master fader: the same, with the session's total.
  inputs_.session = {true, 4, 0, {{"audio", 2}, {"aux", 1}, {"master", 1}}, {}};
  // The total of 4 now comes from the session. Its aux track belongs to no track of the project,
  // and it raises audio/aux from 2 to 3 without adding a row to the list.
  text = report();
  EXPECT_EQ(section(text, "4 tracks"),
            "4 tracks (3 audio/aux, 0 instrument, 1 master fader), 2 clips, 0 MIDI notes\n"
            "REAPER's master track is written as the master fader \"Master 1\"\n");
  EXPECT_NE(text.find("\n  1   Tone A                                 1     0   0  stereo audio\n"
                      "  2   Tone B                                 1     0   0  mono audio\n"),
            std::string::npos)
      << text;

  // A session with no audio track and no note of the clips element: the reason alone.
  run_.notes.clear();
  // A master fader but no audio track: the two judgments are made apart, so the audio tracks are
  // not made while the line about the master stays. With the note gone, the reason has no bracket
  // with the element's own words.
  inputs_.session = {true, 1, 0, {{"master", 1}}, {}};
  text = report();
  EXPECT_NE(text.find("\n  contribution to the sound is not present in the session\n"
                      "    its audio is not in the session, which holds no audio track\n"
                      "      on 2 tracks: 1 'Tone A', 2 'Tone B'\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nREAPER's master track is written as the master fader"), std::string::npos);
}

// With its tracks read back, the session judges every project track: one the session lacks is
// "not made", with no clips, and has its reason (what it holds, and the note of the element
// that would have written it) unless it holds nothing; one it holds takes the session's width;
// the notes of changed forms on tracks not made, and of an aux track the session lacks, are not
// listed; the names of other scripts keep the columns in line.
TEST_F(Report, the_session_read_back_judges_each_track) {
  testing::write_file(root_ + "/m.wav", wav_header(1));
  // Every letter here takes two bytes in UTF-8. The row keeps 34 characters, spaces included, and
  // the numbers after it stay in their columns; a width counted in bytes would stop at about half
  // of that.
  const std::string cyrillic = "Гитара акустическая левый канал длинный";
  // Each track gives another reason for having no track in the session: it receives from others,
  // is a folder, holds only plug-ins, holds only MIDI, is empty, or has audio that is not there.
  // The two named "Dup" test the matching by name. The order matters, since notes and expected
  // texts use the numbers 1 to 12.
  project(track("Keys") + track(cyrillic, item("WAVE", "        FILE m.wav\n")) +
          track("Bus", "    AUXRECV 0 0 1 0 0 0 0 0 0 -1 0 -1 ''\n") +
          track("Folder", "    ISBUS 1 1\n") +
          track("FX", "    <FXCHAIN\n      <VST \"VST: ReaEQ (Cockos)\" reaeq.dll\n      >\n    >\n") +
          track("Seq", item("MIDI", "        E 0 90 3c 60\n")) + track("Empty") +
          track("Lost", item("WAVE", "        FILE m.wav\n")) +
          track("Żółw", item("WAVE", "        FILE m.wav\n") + item("WAVE", "        FILE m.wav\n")) +
          track("Over", item("WAVE", "        FILE m.wav\n")) +
          track("Dup", item("WAVE", "        FILE m.wav\n")) +
          track("Dup", item("WAVE", "        FILE m.wav\n")));
  // The notes are chosen for where they may appear. Those that give the reason for a missing track
  // belong in its entry, those on a changed form are dropped when their track was not made, and
  // the rename of track 9 stays because that track exists. The clip left out of the layer track
  // takes one of the two clips from track 9; the muted item on an alternate playlist still counts
  // as written.
  run_.notes = {
      "Tracks NOT WRITTEN (track 10 'Over'): the session takes 255 tracks at most",
      // An item of the track's layer track is not in the session; one on an alternate
      // playlist is.
      "Clip NOT WRITTEN (track '\xc5\xbb\xc3\xb3\xc5\x82w.L2', item at line 20): layer tracks are "
      "not written for it",
      tag_note("Clip NOT WRITTEN (track 'Dup', item at line 30): a MUTED item that lies over "
               "another item: on an ALTERNATE PLAYLIST",
               kNoteFaithful),
      tag_note("NOTE (track 'Lost', item at line 3): its clip gain is rounded to -3.1 dB",
               kNoteDifferently),
      "MIDI NOT WRITTEN: not converted by this build of faltrix",
      "Sends NOT WRITTEN: not converted by this build of faltrix",
      tag_note("NOTE (track 8 'Lost'): the track is named 'Lost.2' in the session (a second "
               "track of that name: Pro Tools keeps no two)",
               kNoteDifferently),
      tag_note("NOTE (track 9 '\xc5\xbb\xc3\xb3\xc5\x82w'): the track is named 'Zolw' in the "
               "session (a name Pro Tools keeps)",
               kNoteDifferently),
      tag_note("NOTE (track 1 'Keys'): its items are on 2 tracks (layers): the track's name, "
               "fader, pan, mute, envelopes, sends are on an AUX track 'Keys'",
               kNoteDifferently),
  };
  // The second "Dup" is "Dup.2" in the session, which holds the first only.
  inputs_.session = {true, 4, 0, {{"audio", 4}}, {{"Keys", "audio", 2}, {cyrillic, "audio", 1},
                                                  {"Żółw", "audio", 1}, {"Dup", "audio", 1}}};
  const std::string text = report();
  // "Keys" has no items, yet it is shown as "stereo audio": the width comes from the session's
  // track of that name. The clips add up to the 3 of the summary, one each for tracks 2, 9 and 11.
  // Tracks that were not made show 0 clips even where the project has an item.
  EXPECT_EQ(section(text, "TRACK LIST"),
            "TRACK LIST (REAPER track order)\n"
            "  #   name                               clips notes  fx  in Pro Tools\n"
            "  1   Keys                                   0     0   0  stereo audio   (empty)\n"
            "  2   Гитара акустическая левый канал дл     1     0   0  mono audio\n"
            "  3   Bus                                    0     0   0  not made\n"
            "  4   Folder                                 0     0   0  not made\n"
            "  5   FX                                     0     0   1  not made\n"
            "  6   Seq                                    0     0   0  not made\n"
            "  7   Empty                                  0     0   0  not made   (empty)\n"
            "  8   Lost                                   0     0   0  not made\n"
            "  9   Żółw                                   1     0   0  mono audio\n"
            "  10  Over                                   0     0   0  not made\n"
            "  11  Dup                                    1     0   0  mono audio\n"
            "  12  Dup                                    0     0   0  not made\n");
  EXPECT_NE(text.find("\n4 tracks (4 audio/aux, 0 instrument), 3 clips, 0 MIDI notes\n"
                      "8 REAPER tracks have no track in the session (see TRACKS NOT MADE "
                      "below)\n"),
            std::string::npos)
      << text;
  // The parts of NEEDS A LOOK follow each other without an empty line, so this text runs past the
  // track entries to the end of that section. The reasons are searched with their track numbers
  // and their line breaks, which ties them to their entries.
  const std::string not_made = section(text, "  TRACKS NOT MADE");
  for (const char* reason :
       {"track 3 'Bus': it receives from other tracks, and the session has no aux\n"
        "      track for it (Sends NOT WRITTEN: not converted by this build of faltrix)\n",
        "track 4 'Folder': it is a folder track, and the session has no track for it\n",
        "track 5 'FX': it holds plug-ins only, and the session has no track for them\n",
        "track 6 'Seq': its MIDI items are not in the session (MIDI NOT WRITTEN: not\n",
        "    its audio is not in the session\n      on 2 tracks: 8 'Lost', 12 'Dup'\n",
        "track 10 'Over': the session takes 255 tracks at most\n",
        "track 7 'Empty': it is empty (no item, no plug-in, no receive, and it opens\n"
        "      no folder), and an empty track is not made\n"})
    EXPECT_NE(not_made.find(reason), std::string::npos) << reason << not_made;
  // The note that gives a track's reason is listed there only.
  EXPECT_EQ(text.find("255 tracks"), text.rfind("255 tracks")) << text;
  // The rename of the track made stays; that of the track not made, and the aux the session
  // lacks, are not listed.
  const std::string differently = section(text, "  WRITTEN DIFFERENTLY");
  // The first check proves that the part exists and lists the track that was made. The checks for
  // absent text after it would also pass on an empty section.
  EXPECT_NE(differently.find("named 'Zolw'"), std::string::npos) << differently;
  EXPECT_EQ(differently.find("Lost.2"), std::string::npos) << differently;
  EXPECT_EQ(differently.find("clip gain"), std::string::npos) << differently;
  EXPECT_EQ(text.find("AUX track 'Keys'"), std::string::npos) << text;
}

// A track not made because the clips element left its audio items out names that loss first:
// how many items, the first one's reason, then the track's own NOT WRITTEN note (a hardware
// output, which alone would say nothing of the sound lost); that note is not listed again.
TEST_F(Report, a_track_not_made_names_the_items_it_loses_first) {
  // Builds the same project with and without a hardware output and with four items or one, so that
  // the wording is tested in the plural and in the singular, and with and without a second reason.
  const std::string file = "        FILE st.wav\n";
  const std::string left_out =
      "channel mode 2 (one channel of a file, or a downmix, was not taught): left out, as "
      "faltrix leaves it";
  const std::string hwout = "Hardware outputs NOT WRITTEN (track 1 'Gtr'): 1 hardware output(s) (HWOUT)";
  struct Case {
    const char* title;
    int items;
    bool hardware_note;
    std::string reason;  // the entry under TRACKS NOT MADE, spaces joined
  };
  // With four items the entry quotes the first reason after "the first:" and adds the hardware
  // output after a semicolon, where "output(s)" has become "output". With one item, "the first:"
  // would be wrong and is left out.
  const Case cases[] = {
      {"four items and a hardware output", 4, true,
       "track 1 'Gtr': its 4 audio items are not written (the first: " + left_out +
           "); 1 hardware output (HWOUT)"},
      {"one item alone", 1, false, "track 1 'Gtr': its 1 audio item is not written (" + left_out + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    testing::write_file(root_ + "/st.wav", wav_header(2));
    std::string items;
    // run_ is shared by the cases. Without this the second case would still have the four notes of
    // the first and report the wrong number of items.
    run_.notes.clear();
    for (int i = 0; i < c.items; ++i) {
      items += item("WAVE", file);
      // The line numbers 5, 15, 25 and 35 keep the notes apart, as notes on different items of one
      // track would be.
      run_.notes.push_back("Clip NOT WRITTEN (track 'Gtr', item at line " + std::to_string(10 * i + 5) +
                           "): " + left_out);
    }
    if (c.hardware_note) run_.notes.push_back(hwout);
    project(track("Gtr", (c.hardware_note ? "    HWOUT 0 0 1 0 0 0 0 -1:U -1\n" : "") + items) +
            track("Keys", item("WAVE", file)));
    // The session holds "Keys" alone. "Gtr" is therefore a track not made, although its file
    // exists and can be read.
    inputs_.session = {true, 1, 0, {{"audio", 1}}, {{"Keys", "audio", 2}}};
    const std::string text = report();
    std::string not_made = section(text, "  TRACKS NOT MADE");
    // Line breaks and indents become single spaces, so the check does not depend on where the long
    // reason is wrapped.
    not_made = std::regex_replace(not_made, std::regex("\\s+"), " ");
    EXPECT_NE(not_made.find(c.reason), std::string::npos) << not_made;
    // The hardware output's note is the entry's, not listed again; each item's note stays.
    EXPECT_EQ(text.find("(HWOUT)"), text.rfind("(HWOUT)")) << text;
    // The notes on the items have to stay listed here as well, since the entry above quotes only
    // the first of them.
    const std::string not_written = section(text, "  NOT WRITTEN");
    EXPECT_NE(not_written.find("'Gtr'"), std::string::npos) << not_written;
    EXPECT_NE(not_written.find("channel mode 2"), std::string::npos) << not_written;
  }
}

// A track not made files its note on a window it is hidden in under its entry, as its other
// notes are, and its entry names it as the notes do: a byte that is no UTF-8 escaped, never raw.
TEST_F(Report, a_track_not_made_files_its_hidden_note_and_names_itself_as_the_notes_do) {
  const std::string file = "        FILE st.wav\n";
  testing::write_file(root_ + "/st.wav", wav_header(2));
  const std::string hidden =
      "hidden in the mixer only (a Pro Tools track is hidden in both windows or shown in both: "
      "written shown)";
  project(track("Keys", item("WAVE", file)) + track("Bad\xff" "Name") + track("Shown"));
  run_.notes = {"NOTE (strips): track 2 'Bad\\udcffName': " + hidden,
                "NOTE (strips): track 3 'Shown': " + hidden};
  // "Keys" is the session's one track, so the other two are not made and their hidden notes have a
  // place to go.
  inputs_.session = {true, 1, 0, {{"audio", 1}}, {{"Keys", "audio", 2}}};
  const std::string text = report();
  EXPECT_EQ(text.find('\xff'), std::string::npos) << text;
  const std::string not_made = std::regex_replace(section(text, "  TRACKS NOT MADE"), std::regex("\\s+"), " ");
  // The two entries read alike but for their tracks, so the section may fold them into one.
  EXPECT_NE(not_made.find("it is empty (no item, no plug-in, no receive, and it opens no folder), and "
                          "an empty track is not made; " + hidden),
            std::string::npos)
      << not_made;
  for (const char* label : {"2 'Bad\\udcffName'", "3 'Shown'"})
    EXPECT_NE(not_made.find(label), std::string::npos) << not_made;
  // The note is in the tracks' entries and nowhere else.
  const std::string all = std::regex_replace(text, std::regex("\\s+"), " ");
  // Counts how often the hidden text occurs. Both texts it is used on have their spaces joined
  // first, because a wrapped note would not match.
  const auto times = [&](const std::string& in) {
    std::size_t n = 0;
    for (std::size_t at = in.find(hidden); at != std::string::npos; at = in.find(hidden, at + 1)) ++n;
    return n;
  };
  // One occurrence is enough if the two tracks were folded into one entry, and two are right if
  // they were not. The next check then demands that the whole report holds no more of them than
  // this section.
  EXPECT_GE(times(not_made), 1u) << text;
  EXPECT_EQ(times(all), times(not_made)) << text;
  // The notes on the two tracks have moved into their entries, so nothing is left for this part
  // and its heading must not appear either.
  EXPECT_EQ(section(text, "  NOT WRITTEN"), "<no   NOT WRITTEN>") << text;
}

// Tests the count behind the rows of the track list: what counts as an audio item, and which
// channel count is taken when some files are damaged or missing.
TEST_F(Report, item_census) {
  // Only the first four letters differ from a usual header. The channel count stays at the same
  // position, and it is the one readable width in this test.
  testing::write_file(root_ + "/rf.wav",
                      "RF64" + wav_header(1).substr(4));  // an RF64 header reads alike
  // Shorter than the twelve bytes that a RIFF header and its WAVE mark take, so there is no chunk
  // to look for.
  testing::write_file(root_ + "/short.wav", "RIFF\x10\0\0\0WAV");
  // Thirty bytes end inside the size field of "fmt ", four bytes before the channel count at 34.
  // The header was made for 2 channels, so a reader that still got a number from it would raise
  // the widest count above 1.
  testing::write_file(root_ + "/fmtcut.wav", wav_header(2).substr(0, 30));
  std::string text;
  ASSERT_TRUE(sysutil::read_file(root_ + "/rf.wav", text));
  // Six of the eight items are audio: the three with damaged or odd headers, the two whose file is
  // missing, and the last, which has two sources but counts once. The EMPTY and VIDEO items do not
  // count.
  const std::string body =
      item("WAVE", "        FILE rf.wav\n") + item("WAVE", "        FILE short.wav\n") +
      item("WAVE", "        FILE fmtcut.wav\n") + item("EMPTY", "") + item("VIDEO", "") +
      item("WAVE", "        FILE missing.wav\n") + item("WAVE", "        FILE missing.wav\n") +
      "    <ITEM\n      <SOURCE WAVE\n        FILE rf.wav\n      >\n      <SOURCE WAVE\n"
      "        FILE rf.wav\n      >\n    >\n";
  std::string project = "<REAPER_PROJECT\n" + track("T", body) + ">\n";
  std::unique_ptr<RppNode> root = read_rpp(project, text);
  ASSERT_TRUE(root);
  // The first child of the root is the track. The folder is given so that the bare file names of
  // the sources can be found.
  const report::ItemCensus census = report::report_item_census(*root->children[0], root_);
  EXPECT_EQ(census.audio_items, 6);  // a file that cannot be read still makes an audio item
  EXPECT_EQ(census.widest_channels, 1);
  EXPECT_TRUE(census.has_audio);
  EXPECT_FALSE(census.has_midi);
}

// Follows every plug-in from the project to its row, to the totals and to NEEDS A LOOK. A
// plug-in's fate comes from the notes where there is one for it, and otherwise from where it
// stands in the project: inside a container, on an item's take, or on a track that was not made.
TEST_F(Report, plug_in_lines) {
  // Vox has seven rows. "Inner", in the first container, gets one, while "Deeper", in the
  // container within it, has no row and is not in the total of 10. The same compressor stands
  // twice in the chain, to test how notes are shared out between equal names.
  const std::string fx =
      "    <FXCHAIN\n"
      "      <VST \"VST: ReaEQ (Cockos)\" reaeq.dll\n      >\n"
      "      <VST \"VST3: Pro-Q 3 (FabFilter)\" pq3.vst3\n      >\n"
      "      <JS loser/3BandEQ \"\"\n      >\n"
      "      <CONTAINER Container \"\"\n"
      "        <VST \"VST: Inner (X)\" inner.dll\n        >\n"
      "        <CONTAINER Container \"\"\n"
      "          <VST \"VST: Deeper (X)\" deeper.dll\n          >\n"
      "        >\n"
      "      >\n"
      "      <VST \"VST: ReaComp (Cockos)\" reacomp.dll\n      >\n"
      "      <VST \"VST: ReaComp (Cockos)\" reacomp.dll\n      >\n"
      "    >\n"
      "    <ITEM\n      <TAKEFX\n        <VST \"VST: ReaVerbate (Cockos)\" v.dll\n"
      "        >\n      >\n    >\n";
  project("  <MASTERFXLIST\n    <VST \"VST: ReaLimit (Cockos)\" realimit.dll\n    >\n  >\n" +
          track("Vox", fx) +
          track("Lost", item("WAVE", "        FILE missing.wav\n") +
                            "    <FXCHAIN\n      <VST \"VST: ReaDelay (Cockos)\" d.dll\n      >\n"
                            "    >\n") +
          track("Long",
                "    <FXCHAIN\n      <VST \"VSTi: A very long plug-in name beyond twenty "
                "six (Maker) (8 out)\" x.dll\n      >\n    >\n"));
  // There is one ReaComp note for two ReaComp plug-ins: the first takes it, and the second is
  // reported as not mentioned. Pro-Q 3 has two notes, one for the inactive insert and one for the
  // reason, which end up in a single row. The last plug-in is both written and predicted, and
  // keeps "settings" with a remark.
  run_.notes = {
      "NOTE (plug-ins): the master: plug-in VST: ReaLimit (Cockos) is written as Avid's Maxim",
      "NOTE (plug-ins): track 1 'Vox': plug-in VST: ReaEQ (Cockos) is written as Avid's EQ3 "
      "7-Band with its settings",
      "NOTE (plug-ins): track 1 'Vox': plug-in VST3: Pro-Q 3 (FabFilter) is in the session as an "
      "INACTIVE insert",
      "Plug-ins NOT WRITTEN (track 1 'Vox'): plug-in VST3: Pro-Q 3 (FabFilter): NOT written: "
      "this tool writes no bypassed plug-in with its settings",
      "Plug-ins NOT WRITTEN (track 1 'Vox'): plug-in JS: loser/3BandEQ: NOT written: a JS effect "
      "has no Pro Tools form",
      "NOTE (plug-ins): track 1 'Vox': plug-in VST: ReaComp (Cockos) is written as Avid's Dyn3",
      "NOTE (plug-ins): track 3 'Long': plug-in VSTi: A very long plug-in name beyond twenty six "
      "(Maker) (8 out) is written as its AAX",
      "NOTE (plug-ins): track 3 'Long': plug-in VSTi: A very long plug-in name beyond twenty six "
      "(Maker) (8 out) is PREDICTED from its parameters",
      "Aux NOT WRITTEN (aux 'Lost'): not made: its audio is offline",
  };
  // Loads one rule directly, without a table file: what stands before the tab is replaced by what
  // follows it, inside a line. The changed words have to show both in the plug-in's row and under
  // NOT WRITTEN.
  load_wording("~writes no bypassed plug-in\tkeeps no bypassed plug-in\n");
  const std::string text = report();
  // The three numbers add up to the 10 instances: 4 with settings, 1 inactive and 5 dropped. The
  // last are loser/3BandEQ, Inner, the second ReaComp, ReaVerbate and ReaDelay.
  EXPECT_EQ(section(text, "EVERY PLUG-IN"),
            "EVERY PLUG-IN, AND WHAT HAPPENED TO IT\n"
            "  10 instances: 4 arrived with their REAPER settings, 1 was inserted\n"
            "  inactive without settings, 5 could not be inserted.\n");
  const std::size_t rows = text.find("\n  Master 1\n");
  ASSERT_NE(rows, std::string::npos) << text;
  // Names are padded or cut to 26 characters, so the long one ends in "name b". A row without a
  // reason keeps its padding, which is why some expected lines end in spaces; an editor that
  // strips those would break the test.
  EXPECT_EQ(text.substr(rows + 1, text.find("\n\nPLUG-INS") - rows),
            "  Master 1\n"
            "     1 [settings] ReaLimit                  \n"
            "  Vox\n"
            "     1 [settings] ReaEQ                     \n"
            "     2 [inactive] Pro-Q 3                     - the converter keeps no bypassed\n"
            "       plug-in with its settings\n"
            "     3 [dropped ] loser/3BandEQ               - a JS effect has no Pro Tools\n"
            "       form\n"
            "     4 [dropped ] Inner                       - it is inside an FX container,\n"
            "       which the converter does not read\n"
            "     5 [settings] ReaComp                   \n"
            "     6 [dropped ] ReaComp                     - the converter's account does\n"
            "       not mention this plug-in\n"
            "     7 [dropped ] ReaVerbate                  - a take plug-in; the converter\n"
            "       does not write a plug-in on an item's take\n"
            "  Lost\n"
            "     1 [dropped ] ReaDelay                    - its track is not made (see\n"
            "       TRACKS NOT MADE)\n"
            "  Long\n"
            "     1 [settings] A very long plug-in name b  - predicted, not yet opened in\n"
            "       Pro Tools\n");
  // Here equal names are added up and full names are shown. The order goes by bytes, which puts
  // the lower-case "loser/3BandEQ" after the names in capitals.
  EXPECT_EQ(section(text, "PLUG-INS"),
            "PLUG-INS\n"
            "  10 instances found, 4 written with their settings\n"
            "    A very long plug-in name beyond twenty six x1\n"
            "    Inner                    x1\n"
            "    Pro-Q 3                  x1\n"
            "    ReaComp                  x2\n"
            "    ReaDelay                 x1\n"
            "    ReaEQ                    x1\n"
            "    ReaLimit                 x1\n"
            "    ReaVerbate               x1\n"
            "    loser/3BandEQ            x1\n");
  EXPECT_NE(text.find("\n    not transfer, the fault lies in the conversion. Send THIS FILE to\n"
                      "    " KORRIN_SUPPORT_ADDRESS " and name the plug-in. Nothing else is "
                      "required.\n"),
            std::string::npos);
  // Six elements are listed: the five dropped plug-ins and Pro-Q 3, whose settings were lost
  // although its inactive insert is there. That is why it alone gets the remark about keeping its
  // place in the chain.
  EXPECT_EQ(section(text, "NEEDS A LOOK"),
            "NEEDS A LOOK\n"
            "  TRACKS NOT MADE - 1 track of the project has no track in the session.\n"
            "  It plays no audio that the converter writes but is not empty. Its\n"
            "  contribution to the sound is not present in the session\n"
            "    track 2 'Lost': its audio is offline\n"
            "  NOT WRITTEN - 6 elements within the project are not in the session. Each kind\n"
            "  is listed once, with the tracks it affects\n"
            "    Plug-ins, each also listed under EVERY PLUG-IN above:\n"
            "      Pro-Q 3 x1: the converter keeps no bypassed plug-in with its settings (an\n"
            "        inactive insert keeps its place in the chain)\n"
            "        on track 1 'Vox'\n"
            "      loser/3BandEQ x1: a JS effect has no Pro Tools form\n"
            "        on track 1 'Vox'\n"
            "      Inner x1: it is inside an FX container, which the converter does not read\n"
            "        on track 1 'Vox'\n"
            "      ReaComp x1: the converter's account does not mention this plug-in\n"
            "        on track 1 'Vox'\n"
            "      ReaVerbate x1: the converter does not write a plug-in on an item's take\n"
            "        on track 1 'Vox'\n"
            "      ReaDelay x1: its track is not made (see TRACKS NOT MADE)\n"
            "        on track 2 'Lost'\n");
  // The plug-in notes are not counted again; the not-made note is not a look of its own.
  EXPECT_EQ(counts_.needs_look, 0);
  EXPECT_EQ(counts_.plugins, 10);
  EXPECT_EQ(counts_.written, 4);
}

// Gives the short name the report shows for a plug-in. The tag in front goes if it is a known one,
// then a trailing "(n out)", then the maker in the last brackets.
TEST_F(Report, plain_message) {
  struct Case {
    const char* label;
    const char* name;
  };
  // "Two words: x (y)" keeps its beginning, because "Two words" is no plug-in tag, and loses only
  // "(y)". "a (b (c))" is cut at its last opening bracket and leaves "a (b". Where the cut would
  // leave nothing, as in "VST: (x)" or "VST: ", the text stays.
  const Case cases[] = {
      {"VSTi: Kontakt (Native Instruments) (64 out)", "Kontakt"},
      {"VST: ReaEQ (Cockos)", "ReaEQ"},
      {"VST3: Pro-Q 3 (FabFilter)", "Pro-Q 3"},
      {"JS: loser/3BandEQ", "loser/3BandEQ"},
      {"loser/3BandEQ", "loser/3BandEQ"},
      {"Two words: x (y)", "Two words: x"},
      {"VST: a (b (c))", "a (b"},
      {"VST: (x)", "(x)"},
      {": x", ": x"},
      {"AU: Inst (2 out)", "Inst"},
      {"VST: ", "VST: "},
  };
  for (const Case& c : cases) EXPECT_EQ(report::plain_message(c.label), c.name) << c.label;
  // Tags are matched in capitals, and "vst" is not taken for one. A name with a colon after some
  // other word therefore stays whole.
  EXPECT_TRUE(report::is_plugin_tag("CLAP"));
  EXPECT_TRUE(report::is_plugin_tag("LV2"));
  EXPECT_FALSE(report::is_plugin_tag("vst"));
  EXPECT_FALSE(report::is_plugin_tag("VIDEO_EFFECT"));
}

// Shows which notes belong to one plug-in on one track, and how the kind and the reason are read
// from each.
TEST_F(Report, plug_in_notes_by_their_forms) {
  NoteBins bins;
  // Three notes must give no line: "X (Y)s" is the label with a letter after it and so another
  // plug-in, one note is for track 2, and "other" matches no known form. Words between the label
  // and its end are accepted, as in "(REAPER's stock)" and "on the master". For a NOT written note
  // the reason is what follows its colon, and without a colon the phrase itself is the reason.
  classify_note(
      {
          "NOTE (plug-ins): track 1 'A': plug-in VST: X (Y) (REAPER's stock) is written as Z",
          "NOTE (plug-ins): track 1 'A': plug-in VST: X (Y)s is written as Z",
          "NOTE (plug-ins): track 2 'B': plug-in VST: X (Y) is written as Z",
          "Plug-ins NOT WRITTEN (track 1 'A'): plug-in VST: X (Y) on the master: NOT written: r1",
          "Plug-ins NOT WRITTEN (track 1 'A'): plug-in VST: X (Y): nothing to write for it",
          "Plug-ins NOT WRITTEN (track 1 'A'): plug-in VST: X (Y): NOT written as an AAX: r3",
          "Plug-ins NOT WRITTEN (track 1 'A'): plug-in VST: X (Y): NOT written as an AAX",
          "Plug-ins NOT WRITTEN (track 1 'A'): plug-in VST: X (Y): other",
      },
      bins);
  const std::vector<report::PluginLine> lines =
      report::plugin_report_lines(bins, "track 1 'A'", "VST: X (Y)");
  // The lines are put into one text, so the comparison also covers their number and order.
  std::string got;
  for (const report::PluginLine& line : lines) got += line.kind + " [" + line.reason + "]\n";
  EXPECT_EQ(got,
            "settings []\n"
            "dropped [r1]\n"
            "dropped [nothing to write for it]\n"
            "dropped [r3]\n"
            "dropped [NOT written as an AAX]\n");
}

// The echo lines: from the first line after the summary that begins with a double quote up to
// the empty line before the track list.
std::string echo_of(const std::string& text) {
  const std::size_t at = text.find("\n\"");
  if (at == std::string::npos) return "<no echo>";
  // As in section(), the length keeps the newline of the last echo line. The echo may hold several
  // options, and it is cut only where the track list begins.
  return text.substr(at + 1, text.find("\n\nTRACK LIST") - at);
}

// Three reports from one run_, each with other options on. What one part leaves in run_ is still
// there in the next, so the parts clear or replace what they must not inherit.
TEST_F(Report, option_echo) {
  project("");
  EXPECT_EQ(echo_of(report()), "<no echo>");

  // The options are given in another order than the echo prints them: the echo has an order of its
  // own and does not follow the command line.
  run_.options_on = {"--skip-hidden-tracks",  "--no-stretch",  "--drop-alt-takes",
                     "--offline-bypassed-fx", "--keep-frozen", "--no-track-colors",
                     "--no-clip-colors"};
  run_.frozen_count = 1;
  run_.hidden_left_out = {{2, "Old Vox"}, {5, "Spare"}};
  // The reason is a sentence in the run and a remark in the echo. "it is the key input" becomes
  // "the key input", and further down "it feeds a receive" becomes "feeds a receive".
  run_.hidden_kept = {{"Kick In", "it is the key input of track 3 'Comp'"}};
  bypassed_made_inactive() = 2;
  // The number of items comes from notes that quote the option's name. One note gives "1 item that
  // ... is written"; the two in the next part give the plural.
  run_.notes = {
      "NOTE (track 1 'A'): an item plays at another rate: \"Ignore play rate and "
      "stretch markers\" is on"};
  EXPECT_EQ(echo_of(report()),
            "\"Drop alternate takes\" is on: only what plays is written. This project has no\n"
            "take, lane or muted item that does not play\n"
            "\"Ignore play rate and stretch markers\" is on: 1 item that REAPER plays at\n"
            "another rate or pitch, or under stretch markers, is written at the audio\n"
            "file's own speed and pitch, named under NEEDS A LOOK\n"
            "\"Bypassed plug-ins are\" is set to Inactive: 2 plug-ins bypassed in the\n"
            "project are inserted inactive\n"
            "\"Keep frozen tracks as rendered\" is on: 1 track frozen in REAPER is written\n"
            "as REAPER's freeze render. The plug-ins inside the freeze are not in the\n"
            "session; their sound is in the render\n"
            "\"Leave out hidden tracks\" is on: 2 tracks hidden in REAPER are not in the\n"
            "session, with their items and plug-ins: \"Old Vox\", \"Spare\"\n"
            "1 track hidden in REAPER is kept, and written hidden, because a written track\n"
            "needs that track: \"Kick In\" (the key input of track 3 'Comp')\n"
            "\"Track colors\" is set to None: Pro Tools colors the tracks by that Color\n"
            "Coding scheme, and the project's track colors are not written\n"
            "\"Clip colors\" is set to Track Color: Pro Tools colors the clips by that Color\n"
            "Coding scheme, and the project's item colors are not written\n");

  run_.options_on = {"--no-stretch",      "--skip-bypassed-fx",  "--no-video-audio",
                     "--plain-fades",     "--plain-master",      "--no-stand-ins",
                     "--no-placeholders", "--skip-hidden-tracks"};
  run_.hidden_left_out.clear();
  run_.hidden_kept = {{"A", "it feeds a receive"}, {"B", "is its folder"}};
  // A scheme named "reaper" prints no line for the tracks, as it changes nothing to be told.
  // "marker-locations" is printed under its readable name.
  run_.color_schemes = {{"--track-colors", "reaper"}, {"--clip-colors", "marker-locations"}};
  // The master's compressor is written with its threshold moved, its X inserted inactive.
  project("  <MASTERFXLIST\n    <VST \"VST: ReaComp (Cockos)\" rea.dll 0 \"\" 1<00>\n    >\n"
          "    <VST \"VST: X\" x.dll 0 \"\" 1<00>\n    >\n  >\n");
  // The echo counts different things from these notes. The two on play rate are two items, but the
  // two on clip.mp4 name the same file and count as 1 video file. On the master, one plug-in has
  // its threshold moved and one is inserted inactive because of the level, which gives the two
  // numbers in the master fader's paragraph.
  run_.notes = {
      "NOTE (track 1 'A'): an item: \"Ignore play rate and stretch markers\" is on",
      "NOTE (track 2 'B'): an item: \"Ignore play rate and stretch markers\" is on",
      "NOTE (track 1 'A'): the AUDIO of its video clip.mp4: left out, \"Leave out the video's "
      "audio\" is on",
      "NOTE (track 2 'B'): the AUDIO of its video clip.mp4: left out, \"Leave out the video's "
      "audio\" is on",
      "NOTE (track 1 'A'): its fade in is a curve that was not measured",
      "Plug-ins NOT WRITTEN (master): plug-in VST: X: NOT written: it would be driven at another "
      "level",
      "NOTE (plug-ins): master: plug-in VST: X is in the session as an INACTIVE placeholder "
      "insert named 'X', in its place in the chain",
      "NOTE (plug-ins): master: plug-in VST: ReaComp (Cockos) is written as Avid's Dyn3 "
      "Compressor/Limiter on the master fader track. Pro Tools places a master fader's inserts "
      "after the fader, REAPER ahead of it: the threshold is written +3.0 dB from the project's "
      "(the master fader's level), at -9.4 dB, so that it reduces as in the project",
  };
  EXPECT_EQ(echo_of(report()),
            "\"Ignore play rate and stretch markers\" is on: 2 items that REAPER plays at\n"
            "another rate or pitch, or under stretch markers, are written at the audio\n"
            "file's own speed and pitch, each named under NEEDS A LOOK\n"
            "\"Bypassed plug-ins are\" is set to Left out: no plug-in in this project is\n"
            "bypassed or offline\n"
            "\"Leave out the video's audio\" is on: the audio of 1 video file is not in the\n"
            "session\n"
            "\"Use Pro Tools fades only\" is on: every fade is a Pro Tools fade. 1 fade\n"
            "whose REAPER curve Pro Tools does not hold is written in the nearest Pro\n"
            "Tools shape, named under NEEDS A LOOK\n"
            "\"Write the master fader as a Pro Tools Master Fader\" is on: the master fader\n"
            "keeps the project's level. Pro Tools runs master plug-ins after its fader and\n"
            "REAPER before, so on the master 1 compressor or gate is written as Dyn3 with\n"
            "its threshold moved to make up for that level, and 1 plug-in that depends on\n"
            "that level is inserted inactive without its settings\n"
            "\"Replace REAPER's stock plug-ins with Avid's\" is off: this project has no\n"
            "REAPER stock plug-in that Avid's would replace\n"
            "\"Leave out plug-ins that do not transfer\" is on: every plug-in in this\n"
            "project was written\n"
            "\"Leave out hidden tracks\" is on: every track hidden in this project is needed\n"
            "by a written track, so none is left out\n"
            "2 tracks hidden in REAPER are kept, and written hidden, because a written\n"
            "track needs each of them: \"A\" (feeds a receive); \"B\" (is its folder)\n"
            "\"Clip colors\" is set to Marker Locations: Pro Tools colors the clips by that\n"
            "Color Coding scheme, and the project's item colors are not written\n");

  run_.options_on = {"--skip-hidden-tracks"};
  run_.hidden_kept.clear();
  // A scheme name that is not known is printed as it was given.
  run_.color_schemes = {{"--track-colors", "made-up"}};
  run_.notes.clear();
  EXPECT_EQ(echo_of(report()),
            "\"Leave out hidden tracks\" is on: no track in this project is hidden in both\n"
            "the track panel and the mixer\n"
            "\"Track colors\" is set to made-up: Pro Tools colors the tracks by that Color\n"
            "Coding scheme, and the project's track colors are not written\n");
}

// Sorts one of each kind of note into the parts of NEEDS A LOOK and compares everything from that
// heading to the end of the report. The parts after it then show the singular wording and the two
// forms of "nothing".
TEST_F(Report, needs_a_look) {
  project("  <TRACK\n    NAME Bass\n  >\n");
  // The tag decides over the form of a note. Tag 1, a changed form, is listed; tag 2, faithful, is
  // not; and tag 3, silent in REAPER, is not even though its text says NOT WRITTEN. The note on
  // track 2 begins with NOTE and still belongs under NOT WRITTEN, because being hidden in one
  // window was not carried over.
  run_.notes = {
      "NOTE (offline): C:\\a\\b.wav is not where the project says: written offline",
      "NOTE (offline): C:\\a\\c.wav is not where the project says: written offline",
      "NOTE (offline): /home/u/d.wav is not where the project says: written offline",
      "NOTE (offline): e.wav is not where the project says: written offline",
      tag_note("NOTE (track 1 'Bass'): its pan law is -3 dB: written at -2.5 dB", 1),
      tag_note("NOTE (track 1 'Bass'): its fader is written as a trim", 2),
      "Mix NOT WRITTEN (track 1 'Bass'): " + tag_note("its pan is silent in REAPER", 3),
      "NOTE (hidden): track 2 'X': hidden in the mixer only (the track panel shows it): written "
      "shown",
      "Markers NOT WRITTEN: the session holds no track, and a marker's per-track part was taught "
      "on sessions with tracks only (2 marker(s) and region(s))",
  };
  run_.media_notes = {
      "The app located 'b.wav' by name in C:\\found, which is not where the "
      "project names it; it was read from there."};
  const std::string text = report();
  // Missing files are grouped by folder, with Windows and Unix paths split at their own
  // separators. The file without a folder comes last, under an empty folder name, which is why one
  // expected line ends in a space.
  EXPECT_EQ(text.substr(text.find("\nNEEDS A LOOK\n") + 1),
            "NEEDS A LOOK\n"
            "  MISSING AUDIO - 4 audio files the project plays are not at the\n"
            "  location the project gives. The clips of those files are in the\n"
            "  session, offline. Pro Tools lists the files in its Missing Files box\n"
            "  when the session opens; relink the files there\n"
            "    in /home/u/\n"
            "      d.wav\n"
            "    in C:\\a\\\n"
            "      b.wav\n"
            "      c.wav\n"
            "    in \n"
            "      e.wav\n"
            "  NOT WRITTEN - 2 elements within the project are not in the session. Each kind\n"
            "  is listed once, with the tracks it affects\n"
            "    Markers: the session holds no track, and a marker's per-track part was\n"
            "      taught on sessions with tracks only (2 markers and regions)\n"
            "    track 2 'X': hidden in the mixer only (the track panel shows it): written\n"
            "      shown\n"
            "  WRITTEN DIFFERENTLY\n"
            "  These elements of the project are in the session in a changed form. Each is\n"
            "  listed once, with the tracks and items it affects; the details file written\n"
            "  with the conversion gives each item's own values\n"
            "    track 1 'Bass': its pan law is -3 dB: written at -2.5 dB\n"
            "\n"
            "AUDIO LOCATED BY NAME\n"
            "  The app located 'b.wav' by name in C:\\found, which is not where the\n"
            "    project names it; it was read from there.\n"
            "\n"
            "PRIVACY\n"
            "  This conversion sent nothing from this computer: the converter\n"
            "  that wrote this report has no network code, and there was no\n"
            "  upload, telemetry or usage reporting.\n"
            "\n"
            "  This report is your property. It names your tracks, your\n"
            "  plug-ins and the paths to your files. No one receives it\n"
            "  unless you send it. Review its contents before providing it\n"
            "  to any third party.\n");
  // Seven is the 4 missing files, the 2 elements not written and the 1 written differently. The
  // faithful and the silent note are left out, and so is the media note, which has a section of
  // its own.
  EXPECT_EQ(counts_.needs_look, 7);
  // The details file keeps the notes that the report leaves out, in the order of the run and with
  // their tag in brackets.
  EXPECT_NE(details().find("\nNOTE (track 1 'Bass'): its fader is written as a trim   "
                           "[faithful]\nMix NOT WRITTEN (track 1 'Bass'): its pan is silent in "
                           "REAPER   [silent]\n"),
            std::string::npos);

  // With a single file every number-dependent word changes, and so does the line wrapping. The
  // media notes are cleared as well, so PRIVACY follows directly.
  run_.notes = {"NOTE (offline): C:\\a\\b.wav is not where the project says: written offline"};
  run_.media_notes.clear();
  const std::string one = report();
  EXPECT_NE(one.find("\n"
                     "  MISSING AUDIO - 1 audio file the project plays is not at the location\n"
                     "  the project gives. The clips of that file are in the session,\n"
                     "  offline. Pro Tools lists the file in its Missing Files box when the\n"
                     "  session opens; relink the file there\n"
                     "    in C:\\a\\\n"
                     "      b.wav\n"
                     "\n"
                     "PRIVACY"),
            std::string::npos)
      << one;

  run_.notes.clear();
  // A track left out at the user's wish is no loss, so the section still says "nothing" but names
  // the track.
  run_.hidden_left_out = {{1, "Bass"}};
  const std::string hidden = report();
  EXPECT_NE(hidden.find("\nNEEDS A LOOK\n  nothing - every other element of this project was "
                        "carried across (1 hidden\n    track left out, as asked: \"Bass\")\n"),
            std::string::npos)
      << hidden;
  run_.hidden_left_out.clear();
  EXPECT_NE(report().find("\nNEEDS A LOOK\n  nothing - everything in this project was carried "
                          "across\n\nPRIVACY"),
            std::string::npos);
}

// A reason that names the converter "this tool" is wrapped once, at the report's width with
// its hanging indent, in the converter's words: under NOT WRITTEN as a plug-in's reason, as a
// note of its own, as a group's heading, and as a media note. Worded after it was wrapped, a
// line grew past the width and was wrapped a second time, leaving a word alone on a line.
TEST_F(Report, a_reason_is_wrapped_once_in_the_converters_words) {
  // The project has one plug-in and three tracks, enough to put a long reason into each of the
  // places where the report wraps text.
  project(track("Gtr", "    <FXCHAIN\n      <VST \"VST: Serum (Xfer Records)\" serum.dll 0 \"\" "
                       "1234<56> \"\"\n      >\n    >\n") +
          track("Bass") + track("Keys"));
  run_.notes = {
      "NOTE (plug-ins): track 1 'Gtr': plug-in VST: Serum (Xfer Records) is in the session as an "
      "INACTIVE placeholder insert named 'Serum'",
      "Plug-in NOT WRITTEN (track 1 'Gtr'): plug-in VST: Serum (Xfer Records): NOT written: this "
      "tool does not know Pro Tools' form of it (nor predicted: no plug-in of Pro Tools' list "
      "has its name)",
      "Sends NOT WRITTEN (track 1 'Gtr'): on the master this tool writes REAPER's own sends and "
      "the sends this tool measured only",
      "Strip NOT WRITTEN (track 2 'Bass'): a height of 7 that this tool, or its makers, never "
      "measured on a track of this width in Pro Tools",
      "Strip NOT WRITTEN (track 3 'Keys'): a height of 9 that this tool, or its makers, never "
      "measured on a track of this width in Pro Tools",
  };
  run_.media_notes = {"The app located 'b.wav' by name in C:\\found, which this tool reads "
                      "from there."};
  const std::string text = report();
  EXPECT_NE(text.find("\n"
                      "    Plug-ins, each also listed under EVERY PLUG-IN above:\n"
                      "      Serum x1: the converter does not know Pro Tools' form of it (nor\n"
                      "        predicted: no plug-in of Pro Tools' list has its name) (an inactive\n"
                      "        insert keeps its place in the chain)\n"
                      "        on track 1 'Gtr'\n"
                      "    Other elements:\n"
                      "      track 1 'Gtr': on the master the converter writes REAPER's own sends and\n"
                      "        the sends the converter measured only\n"
                      "      a height of 7 that the converter, or its makers, never measured on a\n"
                      "        track of this width in Pro Tools (the first of 2 such lines; each, with\n"
                      "        its own values, is listed in the details file)\n"
                      "        on 2 tracks: 2 'Bass', 3 'Keys'\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nAUDIO LOCATED BY NAME\n"
                      "  The app located 'b.wav' by name in C:\\found, which the converter\n"
                      "    reads from there.\n"),
            std::string::npos)
      << text;
  // No line of the report is past the width, and none is a lone word left by a second wrap.
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    const std::string line = text.substr(from, end - from);
    from = end + 1;
    // These lines carry whole paths, which are never broken, so the width does not apply to them.
    // rfind with position 0 asks whether the line begins with the text.
    if (line.rfind("source   ", 0) == 0 || line.rfind("output   ", 0) == 0 ||
        line.rfind("details  ", 0) == 0)
      continue;
    EXPECT_LE(line.size(), 80u) << line;
  }
  // The width check alone would also pass if nothing had been reworded, so this proves that no old
  // wording is left.
  EXPECT_EQ(text.find("this tool"), std::string::npos) << text;
}

// Wording tables are picked up from the program's folder by their name. Two files here qualify and
// three have something wrong with them.
TEST_F(Report, wording_tables_beside_the_program) {
  project("  <TRACK\n    NAME Bass\n  >\n");
  run_.notes = {"Markers NOT WRITTEN: 3 marker(s) have no time"};
  testing::write_file(inputs_.program_folder + "/faltrix_wording_b.tsv", "~marker\tlocator\n");
  // {N} stands for a number, which the replacement uses both to choose the form and as $1. With 3
  // in the note the second form is taken and gives "3 markers have no time"; with 1 it would be
  // "one marker has no time".
  testing::write_file(
      inputs_.program_folder + "/FALTRIX_WORDING_a.TSV",
      "{N} marker\\(s\\) have no time\t{1:one marker has|$1 markers have} no time\n");
  // This file has the wrong ending, the next one the wrong beginning, and the last is a folder
  // with a fitting name. If one of the two files were read, "Markers" would turn into "XX" and the
  // text check would fail.
  testing::write_file(inputs_.program_folder + "/faltrix_wording_c.txt", "~Markers\tXX\n");
  testing::write_file(inputs_.program_folder + "/other_wording.tsv", "~Markers\tXX\n");
  fs::create_directories(inputs_.program_folder + "/faltrix_wording_dir.tsv");
  const std::string text = report();
  // The upper-case name sorts first, so its whole-line rule rewords the note's text; the
  // within-line rule of the second table then rewords nothing on that line (a whole-line rule
  // matched), but it does reword other report lines that pass through the rules.
  EXPECT_NE(text.find("\n    Markers: 3 markers have no time\n"), std::string::npos) << text;
  // One rule from each of the two tables. The upper-case name shows that prefix and ending are
  // compared without regard to case.
  EXPECT_EQ(wording_rules().size(), 2u);
}

// Every real project gives a report: the frame from the project text, its track list and
// plug-in lines, whatever the run could not yet write.
TEST_F(Report, every_fixture_project_gives_a_readable_report) {
  const fs::path dir = testing::fixtures_dir() / "rpp";
  // Without the folder the test is skipped and not failed, so the program can be run where the
  // projects are not at hand.
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no fixtures";
  std::vector<fs::path> projects;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().filename() != "README.md")
      projects.push_back(entry.path());
  // A directory listing comes in no fixed order. Sorting gives each project the same index, and
  // with it the same folder, in every run.
  std::sort(projects.begin(), projects.end());
  // Guards against a folder that is there but nearly empty, with which the loop would pass and
  // prove little.
  ASSERT_GE(projects.size(), 20u);
  for (const fs::path& path : projects) {
    SCOPED_TRACE(path.filename().string());
    // The project and its media in a folder of their own, as the project names the media.
    const std::string name = path.filename().string();
    // The difference of the two addresses is the project's index, since path refers to an element
    // inside the vector. It gives each project its own folder, so equally named media files of two
    // projects cannot be mixed up.
    const fs::path folder = fs::path(root_) / ("project-" + std::to_string(&path - &projects[0]));
    fs::create_directories(folder);
    fs::copy_file(path, folder / name);
    // What stands before the first "__" in the file name is shared by a project and its media
    // folder: a__b.rpp belongs to a__media.
    const fs::path media = dir / (name.substr(0, name.find("__")) + "__media");
    if (fs::is_directory(media)) fs::copy(media, folder, fs::copy_options::recursive);
    // A fresh record, so that notes do not pile up from project to project. It also drops what
    // SetUp filled in, and the fields needed here are set again below.
    run_ = RunRecord();
    run_.project_path = (folder / name).string();
    run_.session_file = root_ + "/Song/Song.ptx";
    run_.result.session_rate = 48000;
    for (const char* note : kUnbuiltElementNotes) run_.notes.push_back(note);
    const std::string text = report();
    // 26 is the length of that first line with its newline.
    EXPECT_EQ(text.substr(0, 26), "quorvel conversion report\n");
    EXPECT_NE(text.find("\nTRACK LIST (REAPER track order)\n"), std::string::npos);
    // The five notes added above guarantee something to report, so the section can neither be
    // missing nor say "nothing", whatever the project holds.
    EXPECT_NE(text.find("\nNEEDS A LOOK\n  NOT WRITTEN - "), std::string::npos);
    EXPECT_EQ(text.find("nothing - everything"), std::string::npos);
    EXPECT_TRUE(compat::ends_with(text, "  to any third party.\n"));
    // Cleaning the text must change nothing, which shows that names taken from real projects do
    // not bring broken UTF-8 into the report.
    EXPECT_EQ(compat::utf8_clean(text), text);
    std::size_t from = 0;
    while (from < text.size()) {
      const std::size_t end = text.find('\n', from);
      const std::string line = text.substr(from, end - from);
      from = end + 1;
      if (line.size() <= 80 || line.rfind("source   ", 0) == 0 || line.rfind("output   ", 0) == 0 ||
          line.rfind("details  ", 0) == 0)
        continue;
      // Only a single word too long for a line may make it longer.
      EXPECT_EQ(line.find(' ', line.find_first_not_of(' ')), std::string::npos) << line;
    }
    // One row per TRACK section of the project.
    std::string project_text = testing::read_file(path);
    // Reads the original project again with the parser alone, to have a number of tracks that does
    // not come from the report.
    std::string error;
    std::unique_ptr<RppNode> root = read_rpp(project_text, error);
    ASSERT_TRUE(root) << error;
    std::int64_t tracks = 0;
    // Counts direct children of the root, which is where a project keeps its tracks; deeper nodes
    // are not looked at.
    for (const auto& child : root->children) tracks += child->name == "TRACK" ? 1 : 0;
    const std::string list = section(text, "TRACK LIST");
    std::int64_t rows = 0;
    // A row is a line with two spaces and then a digit. The heading row has "#" in that place, and
    // the continuation of a wrapped row is indented by four spaces, so neither is counted.
    for (std::size_t at = list.find("\n  "); at != std::string::npos;
         at = list.find("\n  ", at + 1))
      rows += list[at + 3] >= '0' && list[at + 3] <= '9' ? 1 : 0;
    EXPECT_EQ(rows, tracks);
    if (name == "lordB8r__Call Routing.rpp") {
      // Its media is there: the channel counts come from the WAV headers.
      EXPECT_NE(
          list.find("\n  1   Vox                                    1     0   5  mono audio\n"),
          std::string::npos)
          << list;
      EXPECT_NE(list.find("\n  4   Zoom (monitor)                         1     0   2  stereo "
                          "audio\n"),
                std::string::npos)
          << list;
    }
  }
}

}  // namespace
}  // namespace korrin
