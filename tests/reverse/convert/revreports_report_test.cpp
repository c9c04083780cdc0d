// The conversion report and the report stage: the file name, the title block and session line,
// the track list, the plug-in sections and NEEDS A LOOK, the summary line, writing and check
// runs; the usage body's shape for TestPTX, its plug-in array with its cap, its session members.
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include "base/ptx_revreports_text.h"
#include "convert/ptx_revdecoders.h"
#include "convert/ptx_revruns.h"
#include "convert/ptx_revreports_usage.h"
#include "revreports_run.h"
#include "support/file_size_cap.h"
#include "support/support.h"

namespace korrin::revtest {
namespace {

using testing::TempDir;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ReportTest : public ReportsTest {
 protected:
  void TearDown() override {
    revdecoders::bound() = revdecoders::stand_ins();
    ReportsTest::TearDown();
  }

  // TestPTX as the driver's loading leaves it (the real file, loaded in a check run, its saved-by
  // record as the decoders read it), then the counts the later stages would set: 5 tracks, 3 of
  // them MIDI, 7 clips, 31 notes, no plug-in, its 4 audio files missing.
  void load_testptx() {
    if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
    DecoderAnswers answers;
    answers.saved_by = {"Pro Tools HD", "12.8.3", 12};
    revdecoders::bound() = fake_decoders(answers);
    RevOptions load;
    load.input = testing::fixture("ptx/TestPTX.ptx").string();
    load.check = true;
    ApiCapture capture;
    ASSERT_EQ(revconv::convert(load, &capture, nullptr), 0);
    RevState& s = state();
    ASSERT_EQ(s.session_rate, 48000);
    ASSERT_EQ(s.saved_by.version, "12.8.3");
    s.check = false;
    s.notes.names_bound = 1;
    s.notes.folder_table_read = 1;
    s.notes.panlaw_known = 1;
    options.input = load.input;
    s.counts.output_tracks = 5;
    s.counts.clips_written = 7;
    s.counts.midi_notes = 31;
    s.counts.missing_audio_files = 4;
    s.notes.missing_audio_names = {"Audio 1.wav", "Audio 2.wav", "Audio 3.wav", "Audio 4.wav"};
    // The facts are the test's own, not those the conversion gathered.
    revreports::ReportFacts& f = facts();
    f = revreports::ReportFacts{};
    f.output_path = "out.rpp";
    f.tracks = {{"Audio 1", "Audio 1", false, false, 2, 0, 0},
                {"Audio 2", "Audio 2", false, false, 2, 0, 0},
                {"MIDI 1", "MIDI 1", true, false, 1, 0, 10},
                {"MIDI 2", "MIDI 2", true, false, 1, 0, 11},
                {"MIDI 3", "MIDI 3", true, false, 1, 0, 10}};
  }
};

TEST(ReportPath, ExtensionReplacedFolderDotsKept) {
  EXPECT_EQ(revreports::report_path("out.rpp"), "out-quorvel-report.txt");
  EXPECT_EQ(revreports::report_path("/a/b.c/song.rpp"), "/a/b.c/song-quorvel-report.txt");
  EXPECT_EQ(revreports::report_path("/a/b.c/song"), "/a/b.c/song-quorvel-report.txt");
  EXPECT_EQ(revreports::report_path("C:\\x.y\\song"), "C:\\x.y\\song-quorvel-report.txt");
  EXPECT_EQ(revreports::report_path("m.quorvel"), "m-quorvel-report.txt");
}

TEST_F(ReportTest, TestPtxTitleSessionTrackListAndMissingAudio) {
  load_testptx();
  if (IsSkipped()) return;
  const std::string text = report();
  EXPECT_EQ(text.substr(0, text.find("source   ")),
            "quorvel conversion report\n=========================\n\n"
            "made with   quorvel 1.2.1\n"
            "conversion  Pro Tools session (.ptx) to REAPER project (.rpp)\n"
            "converter   build 346\n\n");
  EXPECT_TRUE(holds(text, "source   " + options.input + "\noutput   out.rpp\n"
                          "session  Pro Tools 12, 48000 Hz, 24-bit, 120 BPM\naudio    WAV files\n\n"
                          "5 tracks (2 audio/aux, 3 instrument), 7 clips, 31 MIDI notes\n"));
  EXPECT_TRUE(holds(text, "\nTRACK LIST (Pro Tools edit-window order)\n"
                          "  #   name                               clips notes  fx\n"
                          "  1   Audio 1                                2     0   0\n"));
  EXPECT_TRUE(holds(text, "  5   MIDI 3                                 1    10   0\n"));
  EXPECT_TRUE(holds(text, "\nPLUG-INS\n  0 instances found, 0 written with their settings\n"));
  EXPECT_TRUE(lacks(text, "EVERY PLUG-IN"));
  EXPECT_TRUE(lacks(text, "WHAT REAPER NEEDS"));
  // NEEDS A LOOK starts with the missing files; "Audio Files" is never split by the wrapping.
  EXPECT_TRUE(holds(text, "\nNEEDS A LOOK\n  MISSING AUDIO - 4 audio files the session lists are not in the\n"
                          "  \"Audio Files\" folder or beside it. Each item that plays one is written\n"));
  EXPECT_TRUE(holds(text, "    Audio 1.wav\n    Audio 2.wav\n    Audio 3.wav\n    Audio 4.wav\n"));
  EXPECT_TRUE(lacks(text, "nothing - everything"));
  EXPECT_EQ(facts().needs_look, 1);
  EXPECT_TRUE(holds(text, "\nPRIVACY\n  This conversion sent nothing from this computer"));

  // FoolMe (saved by 2020.9.1, a tested release, version byte 12): " or later" and no note.
  state().saved_by = {"Pro Tools", "2020.9.1", 2020};
  const std::string foolme = report();
  EXPECT_TRUE(holds(foolme, "session  Pro Tools 12 or later, 48000 Hz, 24-bit, 120 BPM\naudio    WAV files\n\n"));
  EXPECT_TRUE(lacks(foolme, "note     This session"));
  // A release the tests do not read: the note, which names the tested ones and the support
  // address, every line within the report's width.
  state().saved_by = {"Pro Tools", "2024.10.0", 2024};
  const std::string later = report();
  EXPECT_TRUE(holds(later, "session  Pro Tools 12 or later, 48000 Hz, 24-bit, 120 BPM\naudio    WAV files\n"
                           "note     This session was saved by Pro Tools 2024.10.0, a version quorvel\n"
                           "         has not been tested with yet; it is tested with Pro Tools\n"
                           "         12.8, 2019.6, 2020.9 and 2021.6. Check the project against\n"
                           "         Pro Tools before relying on the conversion. To help quorvel\n"
                           "         support this version, send this report and the session file\n"
                           "         to " + std::string(revutil::support_address()) + ".\n\n"));
  EXPECT_TRUE(lacks(later, "problem report"));
}

TEST_F(ReportTest, TestPtxProgressRunAndUsageBody) {
  load_testptx();
  if (IsSkipped()) return;
  RecordingProgress progress;
  revutil::console().progress = &progress;
  options.usage_json = "u.json";
  revreports::report_stage(state(), options, facts(), nullptr);
  revutil::console().progress = nullptr;
  ASSERT_EQ(progress.steps.size(), 1u);
  EXPECT_EQ(progress.steps[0], std::make_tuple(5, 6, std::string("report")));
  EXPECT_EQ(revutil::console().summary_line,
            "summary tracks=5 clips=7 notes=31 fx=0 written=0 needs_look=1");
  EXPECT_EQ(revutil::console().usage_body,
            "\"session\":{\"pt_saved_by\":\"12.8.3\",\"sample_rate\":48000,\"bit_depth\":24,\"float_audio\":false,"
            "\"tracks\":5,\"midi_tracks\":3,\"hidden_tracks\":0,\"inactive_tracks\":0,\"master_faders\":0,\"vcas\":0,"
            "\"clips\":7,\"midi_notes\":31,\"alt_playlists\":0,\"frozen_tracks\":0,\"plugin_instances\":0},"
            "\"plugins\":[],\"not_converted\":[],\"warnings\":[\"media-missing\"]");
  // The file the program writes wraps it.
  EXPECT_EQ(revmain::usage_summary_line(0, revutil::console().usage_body),
            "{\"schema\":\"quorvel-usage 1\",\"converter\":\"1.2.1\",\"build\":346,\"result\":\"converted\"," +
                revutil::console().usage_body + "}\n");
  // The closing console notes of every conversion.
  EXPECT_TRUE(holds(sink_.text_, "  The session records at 24-bit. Existing audio is unaffected\n"));
  EXPECT_TRUE(holds(sink_.text_, "  Media folder written into every FILE line:\n"));
  EXPECT_TRUE(holds(sink_.text_, "\n  PRIVACY: this program contains no network code. No information\n"));
  EXPECT_TRUE(lacks(sink_.text_, "report written"));
}

TEST_F(ReportTest, WritesTheReportBesideTheProjectAndHandsItToTheCaller) {
  TempDir dir;
  facts().output_path = (dir.path() / "song.rpp").string();
  options.report = true;
  ApiCapture capture;
  revreports::report_stage(state(), options, facts(), &capture);
  const std::filesystem::path written = dir.path() / "song-quorvel-report.txt";
  ASSERT_TRUE(std::filesystem::exists(written));
  EXPECT_EQ(read_file(written), capture.report_text);
  EXPECT_EQ(capture.report_path, written.string());
  EXPECT_TRUE(holds(sink_.text_, "  report written: " + written.string() + "\n"));
  EXPECT_TRUE(holds(capture.report_text, "  nothing - everything in this session was carried across\n"));

  // A report that cannot be written is said with its cause; the summary line and the caller's
  // text stay.
  facts().output_path = (dir.path() / "no such folder" / "song.rpp").string();
  sink_.text_.clear();
  revutil::console().summary_line.clear();
  ApiCapture second;
  revreports::report_stage(state(), options, facts(), &second);
  EXPECT_TRUE(holds(sink_.text_, "  could not write report: " +
                                     (dir.path() / "no such folder" / "song-quorvel-report.txt").string() +
                                     "\n    Reason: the folder " + (dir.path() / "no such folder").string() +
                                     " does not exist.\n"));
  EXPECT_FALSE(second.report_text.empty());
  EXPECT_TRUE(second.report_path.empty());
  EXPECT_FALSE(revutil::console().summary_line.empty());

  // Without a caller, the report option or progress: no report and no summary line, but the
  // closing notes and the usage body all the same.
  options.report = false;
  options.usage_json = "u.json";
  revutil::console().summary_line.clear();
  sink_.text_.clear();
  revreports::report_stage(state(), options, facts(), nullptr);
  EXPECT_TRUE(revutil::console().summary_line.empty());
  EXPECT_TRUE(holds(sink_.text_, "  If REAPER shows OFFLINE, that path is wrong - re-run with\n"));
  // A session with nothing left behind has nothing to name.
  EXPECT_TRUE(holds(revutil::console().usage_body, ",\"plugins\":[],\"not_converted\":[],\"warnings\":[]"));
}

// The report is written as the project is: a new file renamed onto its name; a link planted
// there is neither replaced nor written through (the link, the file it names, or the place a
// dangling one names, is left alone) and the console says why; an earlier report is replaced
// and the console says so; the session itself is never the report.
TEST_F(ReportTest, TheReportIsNeverWrittenThroughALinkAndAReplacedOneIsSaid) {
  namespace fs = std::filesystem;
  const std::string replaced = "      (it replaces what stood under that name before)\n";
  struct Case {
    const char* what;
    std::function<void(const fs::path& report, const fs::path& outside)> make;
    bool replaces;
    bool link;  // a link stands under the name: it stays, and the report is not written
  };
  const std::vector<Case> cases = {
      {"nothing there", [](const fs::path&, const fs::path&) {}, false, false},
      {"an earlier report", [](const fs::path& r, const fs::path&) { testing::write_file(r, "old report"); }, true,
       false},
#ifndef _WIN32
      {"a link to a file elsewhere",
       [](const fs::path& r, const fs::path& o) {
         testing::write_file(o, "keep");
         fs::create_symlink(o, r);
       },
       false, true},
      {"a dangling link", [](const fs::path& r, const fs::path& o) { fs::create_symlink(o, r); }, false, true},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directories(dir.path() / "out");
    const fs::path report = dir.path() / "out" / "song-quorvel-report.txt";
    const fs::path outside = dir.path() / "elsewhere.txt";
    c.make(report, outside);
    const bool had_outside = fs::exists(outside);
    facts().output_path = (dir.path() / "out" / "song.rpp").string();
    options.report = true;
    sink_.text_.clear();
    ApiCapture capture;
    revreports::report_stage(state(), options, facts(), &capture);
    if (c.link) {
      EXPECT_TRUE(holds(sink_.text_, "  could not write report: " + report.string() +
                                         "\n    Reason: it is a symbolic link, which is never replaced nor "
                                         "written through.\n"));
      EXPECT_TRUE(fs::is_symlink(report));
      EXPECT_TRUE(capture.report_path.empty());
    } else {
      EXPECT_TRUE(holds(sink_.text_, "  report written: " + report.string() + "\n" + (c.replaces ? replaced : "")));
      if (!c.replaces) {
        EXPECT_TRUE(lacks(sink_.text_, replaced));
      }
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(report)));
      EXPECT_EQ(read_file(report), capture.report_text);
    }
    EXPECT_EQ(fs::exists(outside), had_outside);
    if (had_outside) {
      EXPECT_EQ(read_file(outside), "keep");
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path() / "out")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"song-quorvel-report.txt"});
  }
  // A session named as the report would be is never replaced by it.
  TempDir dir;
  const fs::path session = dir.path() / "song-quorvel-report.txt";
  testing::write_file(session, "the session");
  options.input = session.string();
  facts().output_path = (dir.path() / "song.rpp").string();
  sink_.text_.clear();
  revreports::report_stage(state(), options, facts(), nullptr);
  EXPECT_TRUE(holds(sink_.text_, "  could not write report: " + session.string() +
                                     "\n    Reason: it is the session being converted (" + session.string() + ").\n"));
  EXPECT_EQ(read_file(session), "the session");
}

// The report and the --want-params list never replace the session or a file this run wrote (the
// project, the report, a file of the first pass of --convert-twice), under whatever name, hard
// link or symbolic link reaches it: that is said with its reason and the file stays as it was.
// A link planted at the list's name that names another file is neither replaced nor written
// through: that is said too.
TEST_F(ReportTest, TheReportAndTheParamsListKeepTheSessionAndTheRunsFiles) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path session = dir.path() / "Song.ptx";
  const fs::path project = dir.path() / "song.rpp";
  const fs::path earlier = dir.path() / "first-pass.rpp";
  const fs::path outside = dir.path() / "outside.txt";
  const fs::path report = dir.path() / "song-quorvel-report.txt";
  testing::write_file(session, "the session");
  testing::write_file(project, "the project");
  testing::write_file(earlier, "the first pass");
  testing::write_file(outside, "keep");
  facts().output_path = project.string();
  facts().wanted_params = {"VST3: Alpha (Makr)", "VST: Beta"};
  const std::string list_text = "VST3: Alpha (Makr)\nVST: Beta\n";
  const std::string is_session = "it is the session being converted (" + session.string() + ")";
  const std::string is_project = "it is a file this run wrote (" + project.string() + ")";
  const std::string is_earlier = "it is a file this run wrote (" + earlier.string() + ")";
  struct Case {
    const char* what;
    bool report;        // the report's name is planted, else the list's
    std::string path;   // the list's path (the report's is fixed)
    std::function<void()> make;
    std::string why;    // empty: written
    bool refused = false;  // not written where a file of its own would be: the run fails
  };
  const std::string list = (dir.path() / "wanted.txt").string();
  std::vector<Case> cases = {
      {"the list named as the session", false, session.string(), [] {}, is_session},
      {"the list named as the project", false, project.string(), [] {}, is_project},
      {"the list named as the report", false, report.string(), [] {},
       "it is a file this run wrote (" + report.string() + ")"},
      {"the list named as a file of the first pass", false, earlier.string(), [] {}, is_earlier},
#ifndef _WIN32
      {"the list a hard link to the session", false, list, [&] { fs::create_hard_link(session, list); }, is_session},
      {"the list a link to the project", false, list, [&] { fs::create_symlink(project, list); }, is_project},
      {"the list a link planted to a file outside", false, list, [&] { fs::create_symlink(outside, list); },
       "it is a symbolic link, which is never replaced nor written through", true},
      {"the report a hard link to the session", true, list, [&] { fs::create_hard_link(session, report); },
       is_session},
      {"the report a link to the project", true, list, [&] { fs::create_symlink(project, report); }, is_project},
      {"the report a hard link to a file of the first pass", true, list,
       [&] { fs::create_hard_link(earlier, report); }, is_earlier},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(report);
    fs::remove(list);
    c.make();
    revutil::ConsoleState& console = revutil::console();
    console.written_files = {project.string()};
    console.earlier_files = {earlier.string()};
    options.input = session.string();
    options.report = true;
    options.want_params = c.path;
    sink_.text_.clear();
    EXPECT_EQ(revreports::report_stage(state(), options, facts(), nullptr), !c.refused);
    console.earlier_files.clear();
    const std::string report_line = "  could not write report: " + report.string() + "\n    Reason: ";
    const std::string list_line = c.refused ? "  could not write the --want-params file " + c.path + ": "
                                            : "  could not write the --want-params file: ";
    if (c.report) {
      EXPECT_TRUE(holds(sink_.text_, report_line + c.why + ".\n"));
    } else {
      EXPECT_TRUE(holds(sink_.text_, "  report written: " + report.string() + "\n"));
      EXPECT_TRUE(lacks(sink_.text_, report_line));
      if (c.why.empty()) {
        EXPECT_TRUE(lacks(sink_.text_, list_line));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.path)));
        EXPECT_EQ(read_file(c.path), list_text);
      } else {
        EXPECT_TRUE(holds(sink_.text_, list_line + c.why + "\n"));
      }
    }
    EXPECT_EQ(read_file(session), "the session");
    EXPECT_EQ(read_file(project), "the project");
    EXPECT_EQ(read_file(earlier), "the first pass");
    EXPECT_EQ(read_file(outside), "keep");
  }
}

// A report or a list the disk does not take says why, and leaves what stood under its name as it
// was, with no part of it and no private file left behind.
#ifndef _WIN32  // links and descriptors are POSIX's
// A --want-params list named as the program's standard output (here a planted link to the file
// standard output goes into) is written there, the link left as it is.
TEST_F(ReportTest, AParamsListNamedAsStandardOutputGoesThere) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path out = dir.path() / "standard-output.txt";
  const fs::path link = dir.path() / "wanted.txt";
  fs::create_symlink(out, link);
  facts().output_path = (dir.path() / "song.rpp").string();
  facts().wanted_params = {"VST3: Alpha (Makr)", "VST: Beta"};
  options.want_params = link.string();
  std::fflush(stdout);
  const int kept = ::dup(STDOUT_FILENO);
  const int into = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(kept, 0);
  ASSERT_GE(into, 0);
  ASSERT_GE(::dup2(into, STDOUT_FILENO), 0);
  ::close(into);
  revreports::report_stage(state(), options, facts(), nullptr);
  std::fflush(stdout);
  ::dup2(kept, STDOUT_FILENO);
  ::close(kept);
  EXPECT_EQ(read_file(out), "VST3: Alpha (Makr)\nVST: Beta\n");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(lacks(sink_.text_, "--want-params"));
}
#endif

TEST_F(ReportTest, AReportOrListTheDiskDoesNotTakeSaysWhy) {
  namespace fs = std::filesystem;
  TempDir dir;
  facts().output_path = (dir.path() / "song.rpp").string();
  facts().wanted_params = {"VST3: Alpha (Makr)"};
  options.input = (dir.path() / "Song.ptx").string();
  // A folder that does not exist.
  options.want_params = (dir.path() / "no" / "wanted.txt").string();
  // Not written: the run fails.
  EXPECT_FALSE(revreports::report_stage(state(), options, facts(), nullptr));
  EXPECT_TRUE(holds(sink_.text_, "  could not write the --want-params file " + options.want_params +
                                     ": the folder " + (dir.path() / "no").string() + " does not exist\n"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
#ifndef _WIN32
  // A full disk (a file-size cap under the report's size and the list's).
  const fs::path report = dir.path() / "song-quorvel-report.txt";
  const fs::path list = dir.path() / "wanted.txt";
  testing::write_file(report, "an earlier report");
  testing::write_file(list, "an earlier list");
  facts().wanted_params = {std::string(100, 'P')};
  options.report = true;
  options.want_params = list.string();
  sink_.text_.clear();
  {
    testing::FileSizeCap cap(20);
    EXPECT_FALSE(revreports::report_stage(state(), options, facts(), nullptr));
  }
  const std::string too_large = "the file is larger than this system allows";
  EXPECT_TRUE(holds(sink_.text_, "  could not write report: " + report.string() + "\n    Reason: " + too_large + ".\n"));
  EXPECT_TRUE(holds(sink_.text_, "  could not write the --want-params file " + list.string() + ": " + too_large + "\n"));
  EXPECT_EQ(read_file(report), "an earlier report");
  EXPECT_EQ(read_file(list), "an earlier list");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"song-quorvel-report.txt", "wanted.txt"}));
#endif
}

TEST_F(ReportTest, CheckRunsBuildTheReportButNeverWriteIt) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--check", "--report", "s.ptx"},
                                               std::vector<std::string>{"--report", "--check", "s.ptx"}}) {
    SCOPED_TRACE(args[0]);
    TempDir dir;
    const revmain::CommandLine line = revmain::read_arguments(args);
    options = line.options;
    state().check = options.check;
    facts().output_path = (dir.path() / "song.rpp").string();
    RecordingProgress progress;
    revutil::console().progress = &progress;
    ApiCapture capture;
    sink_.text_.clear();
    revreports::report_stage(state(), options, facts(), &capture);
    revutil::console().progress = nullptr;
    EXPECT_EQ(progress.steps.size(), 1u);
    EXPECT_TRUE(holds(capture.report_text, "output   (not written: this was a check)\n"));
    EXPECT_FALSE(revutil::console().summary_line.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_TRUE(capture.report_path.empty());
    EXPECT_TRUE(lacks(sink_.text_, "report written"));
    EXPECT_TRUE(holds(sink_.text_, "\n  --check: nothing was written. The lines above are what a real\n"
                                   "      conversion of this session would produce.\n"));
  }
}

TEST_F(ReportTest, ACheckRunRemovesOnlyAFileItMadeItself) {
  state().check = true;
  TempDir dir;
  const std::filesystem::path there = dir.path() / "there.rpp";
  std::ofstream(there) << "the user's project";
  // A file that stood there before the run stays.
  facts().output_path = there.string();
  facts().output_made = false;
  revreports::report_stage(state(), options, facts(), nullptr);
  EXPECT_EQ(read_file(there), "the user's project");
  // From here on the run wrote the output.
  facts().output_made = true;
#ifndef _WIN32  // POSIX's null device and links
  // The null device is never removed, even when the run wrote to it.
  facts().output_path = "/dev/null";
  revreports::report_stage(state(), options, facts(), nullptr);
  struct stat st;
  EXPECT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // A link the run made is not followed to what it names.
  const std::filesystem::path link = dir.path() / "link.rpp";
  std::filesystem::create_symlink(there, link);
  facts().output_path = link.string();
  revreports::report_stage(state(), options, facts(), nullptr);
  EXPECT_EQ(read_file(there), "the user's project");
#endif
  // A file this run made is removed.
  const std::filesystem::path made = dir.path() / "made.rpp";
  std::ofstream(made) << "written after all";
  facts().output_path = made.string();
  revreports::report_stage(state(), options, facts(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(made));
}

TEST_F(ReportTest, TrackListCutsNamesByCharactersAndMarksEmptyTracks) {
  const std::string forty = "0123456789012345678901234567890123456789";
  const std::string accents = "\xc3\xa9" + std::string(39, 'e');  // 40 characters, 41 bytes
  facts().tracks = {{forty, "", false, false, 1, 0, 0}, {accents, accents, false, false, 0, 0, 0},
                    {"%s%n \x01", "%s%n \x01", false, false, 0, 0, 0}};
  facts().inserts_by_track = {{forty, 3}};
  const std::string text = report();
  EXPECT_TRUE(holds(text, "  1   " + forty.substr(0, 34) + "     1     0   3\n"));
  EXPECT_TRUE(holds(text, "  2   \xc3\xa9" + std::string(33, 'e') + "     0     0   0   (empty)\n"));
  EXPECT_TRUE(holds(text, "  3   %s%n \x01" + std::string(28, ' ') + "     0     0   0   (empty)\n"));
}

TEST_F(ReportTest, EveryPluginTableAndNotWrittenBlock) {
  std::vector<revreports::PluginOutcome>& out = facts().outcomes;
  out = {outcome("Vox", 1, "Pro-Q 3", 0), outcome("Vox", 2, "Saturn 2", 1), outcome("Gtr", 1, "Amp", 6)};
  out[0].reason = "hidden for status 0";
  out[1].reason = "state too new";
  out[1].auto_points = 12;
  out[2].reason = "not installed";
  out[2].not_installed = true;
  // A 30-character name of two-byte letters is cut at 26 characters, whole letters only.
  std::string wide;
  for (int i = 0; i < 30; ++i) wide += "\xc3\xa9";
  out.push_back(outcome("Gtr", 2, wide, 1));
  state().notes.plugins_found = {{"Pro-Q 3", 1}, {"Saturn 2", 1}, {"Amp", 1}, {wide, 1}};
  const std::string text = report();
  EXPECT_TRUE(holds(text, "\nEVERY PLUG-IN, AND WHAT HAPPENED TO IT\n  4 instances: 1 arrived with its Pro Tools "
                          "settings, 2 were inserted\n  at the plug-in's own defaults, 1 could not be inserted.\n"
                          "  1 is not installed for REAPER on this computer and was left out,\n  as asked.\n"));
  EXPECT_TRUE(holds(text, "  Vox\n     1 [settings] Pro-Q 3                   \n"
                          "     2 [defaults] Saturn 2                    12 automation points  - state too new\n"
                          "  Gtr\n     1 [dropped ] Amp                         - not installed\n"));
  std::string cut;
  for (int i = 0; i < 26; ++i) cut += "\xc3\xa9";
  EXPECT_TRUE(holds(text, "     2 [defaults] " + cut + "\n"));
  EXPECT_TRUE(lacks(text, "hidden for status 0"));
  EXPECT_TRUE(holds(text, "\n  WHAT REAPER NEEDS INSTALLED, AND WHAT IT DOES NOT\n"));
  EXPECT_TRUE(holds(text, std::string("Send THIS FILE to\n         ") + revutil::support_address() +
                              " and name the plug-in."));

  // Only tracks that matched no strip row: four-blank sub-headings, no plug-ins heading.
  out.clear();
  state().notes.plugins_found.clear();
  state().counts.unmatched_tracks = 2;
  const std::string only = report();
  EXPECT_TRUE(holds(only, "\nNEEDS A LOOK\n  NOT WRITTEN - 2 elements within the session are not in the project.\n"
                          "  Each kind is listed once\n    2 tracks matched no strip row (appended at the end)\n"));
  EXPECT_TRUE(lacks(only, "Plug-ins, each"));
  EXPECT_TRUE(lacks(only, "Other elements"));
  EXPECT_TRUE(lacks(only, "nothing - everything"));
  EXPECT_EQ(facts().needs_look, 1);

  // Plug-ins and other elements: six-blank sub-headings under both headings.
  state().notes.aax_only = {{"Channel Strip", 2}};
  const std::string both = report();
  EXPECT_TRUE(holds(both, "    Plug-ins, each also listed under EVERY PLUG-IN above:\n"
                          "      AAX ONLY - no VST or VST3 version of these plug-ins exists, so no\n"));
  EXPECT_TRUE(holds(both, "        Channel Strip            x2\n"
                          "        None of these processed audio: the mix is unaffected.\n"
                          "    Other elements:\n      2 tracks matched no strip row (appended at the end)\n"));
  EXPECT_EQ(facts().needs_look, 2);
}

// PLUG-INS and NOT WRITTEN name each plug-in as the session does, with its codes in brackets;
// the plug-ins the session names that no REAPER build stands for are listed apart from those
// that nothing names, and both count among the elements not written.
TEST_F(ReportTest, PluginsAreListedByNameWithTheirCodes) {
  RevNotes& n = state().notes;
  n.plugins_found = {{"AIR Reverb", 3}, {"Dyn3 Compressor/Limiter", 1}, {"ZzzzQqqq", 1}};
  n.not_matched = {{"AIR Reverb", 3}};
  n.not_recognized = {{"ZzzzQqqq", 1}};
  n.plugin_codes = {{"AIR Reverb", "WzooRevb"}, {"Dyn3 Compressor/Limiter", "Digidn3c"}};
  const std::string text = report();
  EXPECT_TRUE(holds(text, "\nPLUG-INS\n  5 instances found, 0 written with their settings\n"
                          "    AIR Reverb               x3   [WzooRevb]\n"
                          "    Dyn3 Compressor/Limiter  x1   [Digidn3c]\n"
                          "    ZzzzQqqq                 x1\n"));
  EXPECT_TRUE(holds(text, "  NOT WRITTEN - 4 elements within the session are not in the project.\n"));
  EXPECT_TRUE(holds(text, "        ZzzzQqqq                 x1\n"
                          "      not matched to a REAPER plug-in. The session names them, but no\n"
                          "      REAPER build of them was found on this computer: install or scan\n"
                          "      it in REAPER and convert again, or teach it to this program with\n"
                          "      --learn and the code in brackets:\n"
                          "        AIR Reverb               x3   [WzooRevb]\n"));
  EXPECT_EQ(facts().needs_look, 2);
}

TEST_F(ReportTest, HeadNotesTakeTheirCountsWording) {
  RevCounts& c = state().counts;
  // One frozen track: the singular, and the freeze-record note left out although records went.
  c.frozen_kept = 1;
  c.freeze_records_left = 2;
  c.solo_muted_tracks = 2;
  std::string text = report();
  EXPECT_TRUE(holds(text, "1 frozen track is delivered FROZEN (Keep frozen tracks frozen is on). In\nREAPER,"));
  EXPECT_TRUE(lacks(text, "internal freeze"));
  EXPECT_TRUE(holds(text, "2 tracks soloed AND muted in Pro Tools arrive muted with their solo off\n"));
  c.frozen_kept = 0;
  text = report();
  EXPECT_TRUE(holds(text, "(2 internal freeze records left out)\n"));
  // A single tempo event is no tempo map; two are.
  state().tempo_map = {{0, 120}};
  EXPECT_TRUE(holds(report(), ", 120 BPM\n"));
  state().tempo_map = {{0, 120}, {960000, 90}};
  EXPECT_TRUE(holds(report(), ", 120 BPM (tempo map)\n"));
}

TEST_F(ReportTest, PictureAndWideTracksClosing) {
  RevCounts& c = state().counts;
  c.video_tracks = 1;
  c.video_items = 2;
  std::string text = report();
  EXPECT_TRUE(holds(text, "\nPICTURE AND WIDE TRACKS\n  1 video track and 2 video items were written."));
  EXPECT_TRUE(holds(text, "    setting.\n\nPRIVACY\n"));  // ends with the Video Sync Offset paragraph
  EXPECT_TRUE(lacks(text, "Surround sessions are the kind"));
  // Only a strip list: the strip paragraph, then the surround note; "%%" prints one "%".
  c.video_tracks = 0;
  c.surround_stereo_panned = 2;
  state().notes.odd_strips = {"5.1 Bus"};
  text = report();
  EXPECT_TRUE(holds(text, "center % and side %.\n"));
  const size_t strip = text.find("1 mixer strip is wider than stereo.");
  const size_t note = text.find("    Surround sessions are the kind this converter has been tested on\n");
  ASSERT_NE(strip, std::string::npos);
  ASSERT_NE(note, std::string::npos);
  EXPECT_LT(strip, note);
  EXPECT_TRUE(holds(text, std::string("    to ") + revutil::support_address() + " and describe the problem.\n"));
  // With usage summaries shared the PRIVACY section names the privacy page.
  state().usage_shared = true;
  EXPECT_TRUE(holds(report(), std::string("  (") + revutil::privacy_address() + "). The summary holds no track"));
}

TEST_F(ReportTest, ClosingNotesRecordingFormat) {
  struct {
    int bits;
    bool matched;
    const char* expected;
  } cases[] = {{24, true, "  The session records at 24-bit. Existing audio is unaffected\n"},
               {16, true, "  The session records at 16-bit. REAPER's own recording format is\n"},
               {32, false, "  The session records at 32-bit float. Existing audio is unaffected\n"}};
  for (const auto& k : cases) {
    facts().bit_depth = k.bits;
    facts().float_audio = k.bits == 32;
    facts().wav_config_written = k.matched;
    sink_.text_.clear();
    revreports::closing_notes(state(), options, facts());
    EXPECT_TRUE(holds(sink_.text_, k.expected)) << k.bits;
  }
  facts().bit_depth = 8;
  facts().clip_seconds = {700, 900, 30};
  facts().file_seconds = {1200};
  sink_.text_.clear();
  revreports::closing_notes(state(), options, facts());
  EXPECT_TRUE(lacks(sink_.text_, "records at"));
  EXPECT_TRUE(holds(sink_.text_, "  note: 2 clip(s) over 10 minutes (longest 15.0 min, from a 20.0 min\n"));
}

TEST_F(ReportTest, UsagePluginsGroupedSortedAndCappedAt400) {
  std::vector<revreports::PluginOutcome> outcomes = {outcome("a", 1, "Pro-Q 3", 0), outcome("b", 1, "Pro-Q 3", 0),
                                                     outcome("c", 1, "Pro-Q 3", 1), outcome("d", 1, "Amp", 6)};
  outcomes[0].as = outcomes[1].as = outcomes[2].as = "VST3: Pro-Q 3 (FabFilter)";
  outcomes[0].maker = outcomes[1].maker = "FabFilter";
  bool truncated = true;
  EXPECT_EQ(revreports::usage_plugins_json(outcomes, truncated),
            "[{\"product\":\"Amp\",\"result\":\"missing\",\"as\":\"none\",\"count\":1},"
            "{\"product\":\"Pro-Q 3\",\"result\":\"default\",\"as\":\"VST3: Pro-Q 3 (FabFilter)\",\"count\":1},"
            "{\"product\":\"Pro-Q 3\",\"result\":\"settings\",\"as\":\"VST3: Pro-Q 3 (FabFilter)\",\"count\":2,"
            "\"maker\":\"FabFilter\"}]");
  EXPECT_FALSE(truncated);

  // 401 distinct keys: 400 objects and the truncation warning.
  facts().outcomes.clear();
  for (int i = 0; i < 401; ++i) facts().outcomes.push_back(outcome("t", i, "Plug " + std::to_string(1000 + i), 0));
  const std::string body = revreports::usage_body(state(), facts());
  std::size_t objects = 0;
  for (std::size_t at = body.find("{\"product\""); at != std::string::npos; at = body.find("{\"product\"", at + 1)) {
    ++objects;
  }
  EXPECT_EQ(objects, 400u);
  EXPECT_TRUE(holds(body, "\"plugin_instances\":401}"));
  EXPECT_TRUE(holds(body, "\"Plug 1399\""));
  EXPECT_TRUE(lacks(body, "\"Plug 1400\""));
  EXPECT_TRUE(holds(body, ",\"warnings\":[\"plugins-truncated\"]"));
}

TEST_F(ReportTest, UsageSessionMembers) {
  RevState& s = state();
  struct {
    int bits;
    bool floating;
    double rate;
    const char* expected;
  } cases[] = {{8, false, 44100.5, "\"sample_rate\":44101,\"tracks\""},
               {0, false, 44100.4, "\"sample_rate\":44100,\"tracks\""},
               {32, true, 96000, "\"sample_rate\":96000,\"bit_depth\":32,\"float_audio\":true,\"tracks\""},
               {16, false, 48000, "\"sample_rate\":48000,\"bit_depth\":16,\"float_audio\":false,\"tracks\""}};
  for (const auto& c : cases) {
    facts().bit_depth = c.bits;
    facts().float_audio = c.floating;
    s.session_rate_hz = c.rate;
    EXPECT_TRUE(holds(revreports::usage_body(s, facts()), c.expected)) << c.bits;
  }
  // The saved-by label, never the product text; the not-converted names in table order.
  s.saved_by = {"Pro Tools", "Pro Tools 12", 12};
  s.counts.loops_not_written = 1;
  s.counts.video_files_missing = 1;
  facts().not_converted = {{"MIDI clips", {"Keys: \"Bends\" (the session stores no length for it)"}}};
  facts().outcomes = {outcome("t", 1, "Channel Strip", 2), outcome("t", 2, "X", 3)};
  facts().outcomes[1].not_installed = true;
  facts().plugin_list_found = false;
  revutil::record_problem("decode", "odd block");
  const std::string body = revreports::usage_body(s, facts());
  EXPECT_TRUE(holds(body, "{\"pt_saved_by\":\"unstated\","));
  EXPECT_TRUE(holds(body, ",\"not_converted\":[\"aax-only-plugins\",\"unrecognized-plugins\",\"loops-not-written\","
                          "\"video-not-written\",\"midi-clips-not-written\"],\"warnings\":[\"no-plugin-list\","
                          "\"plugins-not-installed\",\"needs-a-look\"]"));
}

}  // namespace
}  // namespace korrin::revtest
