// The console summary, the report and the usage body as whole conversions print and write them:
// the real sessions through the driver and through morvent's command line, a project made at
// test time through faltrix and back, and check runs, which build the report but write nothing.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/ptx_revbuild.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revdecoders.h"
#include "morvent_run.h"
#include "rev_run.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/ptxread_tables.h"
#include "support/rev_sessions.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Where `part` begins in `text`; npos when it is not there.
size_t at(const std::string& text, const std::string& part) { return text.find(part); }

// The items and the sounding notes (note-on events not muted) of a written project.
std::pair<int, int> items_and_notes(const std::string& project) {
  int items = 0, notes = 0;
  static const std::regex kItem("^    <ITEM$");
  static const std::regex kNote("^        E [0-9]+ 9[0-9a-f] [0-9a-f]{2} [0-9a-f]{2}$");
  size_t start = 0;
  while (start < project.size()) {
    size_t end = project.find('\n', start);
    if (end == std::string::npos) end = project.size();
    const std::string line = project.substr(start, end - start);
    items += std::regex_match(line, kItem);
    notes += std::regex_match(line, kNote) && line.substr(line.size() - 2) != "00";
    start = end + 1;
  }
  return {items, notes};
}

class RevSummary : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    revdecoders::bound() = revdecoders::built();
    testing::reset_entry_state();
  }
  void TearDown() override {
    testing::reset_entry_state();
    RevTest::TearDown();
  }

  RevOptions options_for(const fs::path& session, const std::string& output = "out.rpp") {
    RevOptions o;
    o.input = session.string();
    o.output = (dir_.path() / output).string();
    o.overwrite = true;
    return o;
  }

  // The command line run in-process, its console on standard output.
  testing::MorventRun command(std::vector<std::string> args) {
    revutil::console().sink = nullptr;
    const testing::MorventRun r = testing::run_morvent(args, (dir_.path() / "morvent").string(), revconv::convert);
    revutil::console().sink = &sink_;
    testing::reset_entry_state();
    return r;
  }

  testing::TempDir dir_;
};

// TestPTX: what was read and written, its counts as the project holds them, the report beside
// the project and handed to the caller, the summary line and the usage body.
TEST_F(RevSummary, TestPtxSummaryReportAndUsageBody) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  RevOptions o = options_for(testing::fixtures_dir() / "ptx/TestPTX.ptx");
  o.report = true;
  o.usage_json = (dir_.path() / "u.json").string();
  revtest::RecordingProgress progress;
  ApiCapture capture;
  ASSERT_EQ(revconv::convert(o, &capture, &progress), 0);
  const std::string& console = capture.console_text;
  const auto [items, notes] = items_and_notes(testing::read_file(o.output));
  EXPECT_EQ(items, 6);
  EXPECT_GT(notes, 0);
  const std::string counts = "  5 tracks, " + std::to_string(items) + " clips, " + std::to_string(notes) + " MIDI notes\n";
  EXPECT_TRUE(holds(console, "\n  Read:  Pro Tools HD 12.8.3, 48000 Hz, 120 BPM\n  Wrote: " + o.output + "\n\n" + counts))
      << console;
  EXPECT_TRUE(holds(console, "  0 sends into 0 return tracks\n"));
  for (const char* absent : {"NOTE: the sessions this tool", "Follow Main Pan", "holds a track type", "NOT WRITTEN"})
    EXPECT_FALSE(holds(console, absent)) << absent;

  // The summary, then the media stage's warning, then the report and the closing notes.
  const std::string report_file = (dir_.path() / "out-quorvel-report.txt").string();
  const size_t summary = at(console, counts);
  const size_t media = at(console, "  WARNING: 4 referenced audio file(s)");
  const size_t written = at(console, "  report written: " + report_file + "\n");
  const size_t privacy = at(console, "\n  PRIVACY: this program contains no network code.");
  ASSERT_NE(media, std::string::npos);
  ASSERT_NE(written, std::string::npos);
  ASSERT_NE(privacy, std::string::npos);
  EXPECT_LT(summary, media);
  EXPECT_LT(media, written);
  EXPECT_LT(written, privacy);

  const std::string report = testing::read_file(report_file);
  EXPECT_EQ(report, capture.report_text);
  EXPECT_EQ(capture.report_path, report_file);
  EXPECT_TRUE(report.starts_with("quorvel conversion report\n=========================\n\nmade with   quorvel 1.2.1\n"));
  EXPECT_TRUE(holds(report, "\nconverter   build 346\n"));
  EXPECT_TRUE(holds(report, "\noutput   " + o.output + "\nsession  Pro Tools 12, 48000 Hz, 24-bit"));
  EXPECT_TRUE(holds(report, "\n5 tracks (2 audio/aux, 3 instrument), " + std::to_string(items) + " clips, " +
                                std::to_string(notes) + " MIDI notes\n"));
  EXPECT_TRUE(holds(report, "  1   monoTone "));
  EXPECT_TRUE(holds(report, "\nNEEDS A LOOK\n  MISSING AUDIO - 4 audio files the session lists are not in the\n"));
  EXPECT_TRUE(holds(report, "    monoTone.wav\n    monoTone.1.aif\n    stereoTone.L.aif\n    stereoTone.R.aif\n"));

  ASSERT_FALSE(progress.steps.empty());
  EXPECT_EQ(progress.steps.back(), std::make_tuple(5, 6, std::string("report")));
  const revutil::ConsoleState& c = revutil::console();
  EXPECT_EQ(c.summary_line, "summary tracks=5 clips=" + std::to_string(items) + " notes=" + std::to_string(notes) +
                                " fx=0 written=0 needs_look=1");
  EXPECT_TRUE(c.usage_body.starts_with(
      "\"session\":{\"pt_saved_by\":\"12.8.3\",\"sample_rate\":48000,\"bit_depth\":24,\"float_audio\":false,"
      "\"tracks\":5,\"midi_tracks\":3,"))
      << c.usage_body;
  EXPECT_TRUE(c.usage_body.ends_with("\"plugins\":[],\"not_converted\":[],\"warnings\":[\"media-missing\"]"))
      << c.usage_body;
}

// TestPTX with the placement of its track "MIDI 2" marked as a clip group (a copy made here):
// the summary warns of the MIDI clip group and names the track; the session as it is has none.
TEST_F(RevSummary, MidiClipGroupsAreNamed) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::string plain = testing::plain_session(testing::fixtures_dir() / "ptx/TestPTX.ptx");
  ASSERT_FALSE(plain.empty());
  // The 0x1057 of "MIDI 2", its first 0x1056 and, in that, the placement 0x104f.
  const auto block_at = [&plain](size_t p, uint8_t low, uint8_t high) {
    return p + 9 <= plain.size() && static_cast<uint8_t>(plain[p]) == 0x5A && plain[p + 2] == 0 &&
           static_cast<uint8_t>(plain[p + 7]) == low && static_cast<uint8_t>(plain[p + 8]) == high;
  };
  size_t track = std::string::npos;
  for (size_t at = plain.find(std::string("\x06\0\0\0MIDI 2", 10)); at != std::string::npos;
       at = plain.find(std::string("\x06\0\0\0MIDI 2", 10), at + 1))
    if (at >= 9 && block_at(at - 9, 0x57, 0x10)) track = at - 9;
  ASSERT_NE(track, std::string::npos);
  size_t group = track + 19;
  while (group < plain.size() && !block_at(group, 0x56, 0x10)) ++group;
  size_t placement = group + 9;
  while (placement < plain.size() && !block_at(placement, 0x4f, 0x10)) ++placement;
  ASSERT_LT(placement + 27, plain.size());
  ASSERT_EQ(plain[placement + 27], 0);
  const fs::path grouped = dir_.path() / "grouped.ptx";
  testing::write_file(grouped, testing::stored_session(testing::with_byte(plain, placement + 27, 1)));

  const char* warning = "  WARNING: 1 MIDI clip group(s) sit on MIDI tracks, and MIDI clip groups\n";
  ApiCapture plain_run;
  ASSERT_EQ(revconv::convert(options_for(testing::fixtures_dir() / "ptx/TestPTX.ptx"), &plain_run, nullptr), 0);
  EXPECT_FALSE(holds(plain_run.console_text, "MIDI clip group")) << plain_run.console_text;
  ApiCapture capture;
  ASSERT_EQ(revconv::convert(options_for(grouped, "grouped.rpp"), &capture, nullptr), 0);
  const size_t at_warning = at(capture.console_text, warning);
  ASSERT_NE(at_warning, std::string::npos) << capture.console_text;
  EXPECT_EQ(capture.console_text.find("Check these tracks against Pro Tools: MIDI 2 (1)\n", at_warning),
            at_warning + 161)
      << capture.console_text.substr(at_warning, 400);
}

// RegionTest with the width byte of its first fade record damaged (a copy made here): that fade
// is lost, and the summary and the report name the clip it stood on.
TEST_F(RevSummary, ALostFadeNamesItsClip) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path session = testing::fixtures_dir() / "ptx/RegionTest.ptx";
  std::string plain = testing::plain_session(session);
  ASSERT_FALSE(plain.empty());
  size_t record = 0;
  while (record + 38 <= plain.size() &&
         !(static_cast<uint8_t>(plain[record]) == 0x5A && plain[record + 7] == 0x2F && plain[record + 8] == 0x26))
    ++record;
  ASSERT_LT(record + 38, plain.size());
  const fs::path damaged = dir_.path() / "damaged.ptx";
  testing::write_file(damaged, testing::stored_session(testing::with_byte(plain, record + 14, 0x55)));

  const auto fades = [] {
    const RevCounts& c = revconv::state().counts;
    return c.fade_ins + c.fade_outs + c.crossfades_written;
  };
  ApiCapture whole;
  ASSERT_EQ(revconv::convert(options_for(session), &whole, nullptr), 0);
  const std::uint32_t all = fades();
  EXPECT_EQ(revconv::state().counts.fade_records_odd, 0u);
  RevOptions o = options_for(damaged, "damaged.rpp");
  o.report = true;
  ApiCapture capture;
  ASSERT_EQ(revconv::convert(o, &capture, nullptr), 0);
  EXPECT_EQ(fades(), all - 1);
  EXPECT_EQ(revconv::state().counts.fade_records_odd, 1u);
  const std::vector<std::string> lost = revconv::state().notes.lost_fades;
  ASSERT_EQ(lost.size(), 1u);
  // "track: "clip" at t s", the clip one of the written project's items.
  const size_t quote = lost[0].find(": \"");
  ASSERT_NE(quote, std::string::npos) << lost[0];
  const std::string clip = lost[0].substr(quote + 3, lost[0].find('"', quote + 3) - quote - 3);
  EXPECT_TRUE(holds(testing::read_file(o.output), "      NAME \"" + clip + "\"\n")) << clip;
  EXPECT_TRUE(holds(capture.console_text, "  1 fade records not understood\n      their fades are not written:\n        " +
                                              lost[0] + "\n"))
      << capture.console_text;
  EXPECT_TRUE(holds(capture.report_text, "1 fade record was not understood\n      " + lost[0] + "\n"))
      << capture.report_text;
}

// The command line: --progress ends with the report step, "done" and the summary line; the usage
// file holds the body.
TEST_F(RevSummary, TestPtxProgressAndUsageFile) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string out = (dir_.path() / "out.rpp").string();
  const std::string usage = (dir_.path() / "u.json").string();
  const testing::MorventRun r = command({testing::fixture("ptx/TestPTX.ptx").string(), "-o", out, "--progress",
                                         "--usage-json", usage});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(holds(r.out, "\n  Wrote: " + out + "\n"));
  const std::regex tail("progress 5/6 report\nprogress 6/6 done\nsummary tracks=5 clips=6 notes=[1-9][0-9]* fx=0 "
                        "written=0 needs_look=1\n$");
  EXPECT_TRUE(std::regex_search(r.err, tail)) << r.err;
  const std::string body = testing::read_file(usage);
  EXPECT_TRUE(holds(body, ",\"session\":{\"pt_saved_by\":\"12.8.3\",\"sample_rate\":48000,\"bit_depth\":24,"
                          "\"float_audio\":false,\"tracks\":5,\"midi_tracks\":3,"))
      << body;
  EXPECT_TRUE(holds(body, "\"plugins\":[],\"not_converted\":[],\"warnings\":[\"media-missing\"]}\n")) << body;
}

// RegionTest and FoolMe are saved by tested versions: no note of the version; FoolMe's meters
// and master fader; the report says " or later" after the version byte 12.
TEST_F(RevSummary, NewerSessionsMetersAndMaster) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const auto& [path, version] :
       {std::pair<const char*, const char*>{"ptx/RegionTest.ptx", "2019.6.0"},
        {"ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx", "2020.9.1"}}) {
    SCOPED_TRACE(path);
    RevOptions o = options_for(testing::fixtures_dir() / path);
    o.report = true;
    const revtest::RunResult r = run(o);
    ASSERT_EQ(r.result, 0) << r.console;
    EXPECT_TRUE(holds(r.console, std::string("\n  Read:  Pro Tools ") + version + ", ")) << r.console;
    EXPECT_TRUE(holds(r.console, "  Wrote: " + o.output + "\n\n")) << r.console;
    const std::string report = testing::read_file(dir_.path() / "out-quorvel-report.txt");
    EXPECT_TRUE(holds(report, "\nsession  Pro Tools 12 or later, ")) << report;
    EXPECT_FALSE(holds(report, "\nnote     ")) << report;
    if (holds(path, "FoolMe")) {
      EXPECT_TRUE(holds(r.console, "  meter 4/4, read from the session\n  NOTE: this session has 2 meter change(s) "
                                   "after the first,\n      3/4 at bar 45\n      4/4 at bar 46\n      All 2 are "
                                   "written as REAPER time signature changes, at\n"));
      EXPECT_TRUE(holds(r.console, "  master fader \"Master 1\" carried onto the REAPER master\n"));
      // Its track colours are written with the tracks and its plug-ins all sit on tracks, whose
      // chains carry them: no element is named as not converted by this build. The report names
      // what the chains could not carry (its AAX-only plug-ins), not the track colours.
      EXPECT_FALSE(holds(r.console, "NOT WRITTEN: not converted by this build")) << r.console;
      EXPECT_TRUE(holds(report, "    Plug-ins, each also listed under EVERY PLUG-IN above:\n      AAX ONLY")) << report;
      EXPECT_FALSE(holds(report, "Track colours")) << report;
      EXPECT_FALSE(holds(report, "nothing - everything"));
    }
  }
}

// The releases the tests read are the tested ones: the real sessions (Pro Tools 12.8 to 2021.6)
// and faltrix's own sessions (its templates) convert without a note of their version, in the
// console or the report. A copy of RegionTest saved, as its version text says, by 2021.3.0
// (made here) gets the note in both, naming the tested releases and where to send the session.
TEST_F(RevSummary, OnlyAVersionOutsideTheTestedOnesIsNoted) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::vector<fs::path> sessions;
  for (const testing::RealSession& real : testing::real_sessions()) sessions.push_back(testing::fixture(real.path));
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(KORRIN_SOURCE_DIR) / "data"))
    if (e.path().extension() == ".ptx") sessions.push_back(e.path());
  ASSERT_EQ(sessions.size(), 11u);
  for (const fs::path& session : sessions) {
    SCOPED_TRACE(session.filename().string());
    RevOptions o = options_for(session);
    o.report = true;
    ApiCapture capture;
    ASSERT_EQ(revconv::convert(o, &capture, nullptr), 0) << capture.console_text;
    EXPECT_TRUE(revconv::state().saved_by.year > 0);
    EXPECT_FALSE(holds(capture.console_text, "NOTE: the sessions this tool")) << capture.console_text;
    EXPECT_FALSE(holds(capture.report_text, "\nnote     ")) << capture.report_text;
  }

  std::string plain = testing::plain_session(testing::fixture("ptx/RegionTest.ptx"));
  size_t changed = 0;
  for (size_t p = plain.find("2019.6.0"); p != std::string::npos; p = plain.find("2019.6.0", p + 1), ++changed)
    plain.replace(p, 8, "2021.3.0");
  ASSERT_GT(changed, 0u);
  const fs::path later = dir_.path() / "later.ptx";
  testing::write_file(later, testing::stored_session(plain));
  RevOptions o = options_for(later);
  o.report = true;
  ApiCapture capture;
  ASSERT_EQ(revconv::convert(o, &capture, nullptr), 0) << capture.console_text;
  const std::string support = revutil::support_address();
  EXPECT_TRUE(holds(capture.console_text,
                    "  Wrote: " + o.output +
                        "\n  NOTE: the sessions this tool is tested against were saved by\n      Pro Tools 12.8, "
                        "2019.6, 2020.9 and 2021.6. 2021.3.0 is outside those.\n      Anything it could not read is "
                        "named in this summary rather\n      than skipped silently, but please check the result "
                        "against\n      Pro Tools before relying on it. Sending the session to\n      " +
                        support + " helps test this version.\n\n"))
      << capture.console_text;
  EXPECT_TRUE(holds(capture.report_text,
                    "\nnote     This session was saved by Pro Tools 2021.3.0, a version quorvel\n         has not "
                    "been tested with yet; it is tested with Pro Tools\n         12.8, 2019.6, 2020.9 and 2021.6. "
                    "Check the project against\n         Pro Tools before relying on the conversion. To help "
                    "quorvel\n         support this version, send this report and the session file\n         to " +
                        support + ".\n"))
      << capture.report_text;
  EXPECT_FALSE(holds(capture.report_text, "problem report")) << capture.report_text;
}

// Every line that counts tracks counts the tracks the project holds, read back from the written
// project: the count line, the item timebases (each track's BEAT line), the tick- and
// sample-based line, the report's count with its kinds, the summary line for the app and the
// usage body. GAM250's video track is among its tracks; ReipTest's alternate playlists are
// lanes of its tracks, not tracks.
TEST_F(RevSummary, EveryTrackCountIsTheProjectsTracks) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const testing::RealSession& real : testing::real_sessions()) {
    SCOPED_TRACE(real.name);
    RevOptions o = options_for(testing::fixture(real.path));
    o.report = true;
    o.usage_json = (dir_.path() / "u.json").string();
    revtest::RecordingProgress progress;
    ApiCapture capture;
    ASSERT_EQ(revconv::convert(o, &capture, &progress), 0) << capture.console_text;
    const std::string project = testing::read_file(o.output);
    int tracks = 0, video = 0, beat[3] = {0, 0, 0};
    std::istringstream lines(project);
    bool in_video = false;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  <TRACK", 0) == 0) {
        ++tracks;
        in_video = false;
      }
      if (line.rfind("    BEAT ", 0) == 0) {
        const int b = std::stoi(line.substr(9));
        if (b >= 0 && b <= 2) ++beat[b];
      }
      if (line == "      <SOURCE VIDEO" && !in_video) {
        ++video;
        in_video = true;
      }
    }
    ASSERT_GT(tracks, 0);
    const std::string n = std::to_string(tracks);
    const std::string& console = capture.console_text;
    EXPECT_TRUE(holds(console, "\n  " + n + " tracks, ")) << console;
    if (beat[0] + beat[1] + beat[2] > 0) {
      EXPECT_TRUE(holds(console, "  Item timebase written per track: " + std::to_string(beat[0]) +
                                     " Time (sample-based), " + std::to_string(beat[1]) + " Beats\n      (tick-based "
                                     "MIDI), " + std::to_string(beat[2]) + " Beats-position"))
          << console;
    }
    const int ticks = beat[1] + beat[2], rest = tracks - ticks - beat[0];
    EXPECT_TRUE(holds(console, "\n  " + std::to_string(ticks) + " tick-based tracks, " + std::to_string(beat[0]) +
                                   " sample-based" +
                                   (rest > 0 ? ", " + std::to_string(rest) + " on the project's default timebase\n"
                                             : std::string("\n"))))
        << console;
    const std::string& report = capture.report_text;
    const size_t count = report.find("\n" + n + " tracks (");
    ASSERT_NE(count, std::string::npos) << report;
    // The kinds in the parentheses end with the video tracks when there are any.
    const size_t close = report.find("), ", count);
    const std::string kinds = video > 0 ? ", " + std::to_string(video) + " video" : std::string(" instrument");
    ASSERT_NE(close, std::string::npos);
    EXPECT_EQ(report.substr(close - kinds.size(), kinds.size()), kinds) << report.substr(count, 80);
    EXPECT_EQ(revutil::console().summary_line.rfind("summary tracks=" + n + " ", 0), 0u)
        << revutil::console().summary_line;
    EXPECT_TRUE(holds(revutil::console().usage_body, "\"tracks\":" + n + ",")) << revutil::console().usage_body;
  }
}

// The console and the report name each plug-in as the session stores its name, and as the
// project's slot names it, its codes in brackets; what the session names is never counted as
// not recognized: FoolMe's instruments, mastering plug-in and Click II, and the stock plug-ins
// and placeholders of the session faltrix writes from Call Routing's ReaEQ and ReaComp.
TEST_F(RevSummary, PluginsAreNamedAsTheSessionNamesThem) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* what;
    std::function<fs::path(const fs::path&)> session;
    std::vector<std::string> console;  // texts the console holds
    std::vector<std::string> report;   // texts the report holds
    std::vector<std::string> slots;    // names the project's slots bear
  };
  const std::vector<Case> cases = {
      {"FoolMe",
       [](const fs::path&) { return testing::fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx"); },
       {"    1 cannot transfer - AAX only, no VST/VST3 version exists:\n      Click II                 x1   [Digiclik]\n",
        "    16 not matched to a REAPER plug-in:\n      Kontakt 5-AAX            x13   [NiInNiO5]\n"
        "      Mini Grand               x1   [WzooMiGr]\n      Ozone 9                  x1   [iZtpZOZ9]\n"
        "      Transient Master-AAX     x1   [NiInNi$5]\n",
        "      16 of them were left in place as named, BYPASSED slots, so the\n"},
       {"  Master 1\n     1 [dropped ] Ozone 9\n", "     1 [settings] EQ3 7-Band                \n",
        "     1 [dropped ] Click II\n", "\nPLUG-INS\n  19 instances found, 2 written with their settings\n"
        "    Click II                 x1   [Digiclik]\n    EQ3 7-Band               x2   [Digi47e3]\n"
        "    Kontakt 5-AAX            x13   [NiInNiO5]\n"},
       {"VST3: Click II", "VST3i: Kontakt 5-AAX", "VST3i: Mini Grand", "VST3: Ozone 9", "VST3: Transient Master-AAX"}},
      {"the session faltrix writes from Call Routing",
       [](const fs::path& work) {
         std::string plain;
         const testing::ConvertedRun run = testing::convert_fixture_project("lordB8r__Call Routing.rpp", work, plain);
         EXPECT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
         return work / "Out" / "Out.ptx";
       },
       {"slot with the same settings (Dyn3 Compressor/Limiter 1, EQ3 7-Band 2).",
        "    6 not matched to a REAPER plug-in:\n      AUNewPitch               x2   [",
        "      ReaPitch                 x1   ["},
       {"  Vox\n     1 [settings] Dyn3 Compressor/Limiter   \n     2 [dropped ] ReaPitch\n",
        "     3 [settings] EQ3 7-Band                \n     4 [settings] EQ3 7-Band                \n",
        "    Dyn3 Compressor/Limiter  x1   [Digidn3c]\n    EQ3 7-Band               x2   [Digi47e3]\n"},
       {"VST3: ReaPitch", "VST3: AUNewPitch", "VST3: AUPitch"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir work;
    RevOptions o = options_for(c.session(work.path()));
    o.report = true;
    const revtest::RunResult r = run(o);
    ASSERT_EQ(r.result, 0) << r.console;
    const std::string report = testing::read_file(dir_.path() / "out-quorvel-report.txt");
    const std::string project = testing::read_file(o.output);
    for (const std::string& text : c.console) EXPECT_TRUE(holds(r.console, text)) << text << "\n" << r.console;
    for (const std::string& text : c.report) EXPECT_TRUE(holds(report, text)) << text << "\n" << report;
    for (const std::string& name : c.slots) EXPECT_TRUE(holds(project, "<VST \"" + name + "\" ")) << name;
    EXPECT_FALSE(holds(r.console, "not recognized")) << r.console;
    EXPECT_FALSE(holds(report, "not recognized")) << report;
  }
}

// GAM250: MISSING AUDIO names exactly the session's files that its "Audio Files" folder lacks.
TEST_F(RevSummary, MissingAudioNamesOnlyTheAbsentFiles) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path session = testing::fixtures_dir() / "ptx/modern/GAM250/GAM 250 Final Project.ptx";
  RevOptions o = options_for(session);
  o.report = true;
  const revtest::RunResult r = run(o);
  ASSERT_EQ(r.result, 0) << r.console;
  const std::string report = testing::read_file(dir_.path() / "out-quorvel-report.txt");
  const size_t head = at(report, "\nNEEDS A LOOK\n  MISSING AUDIO - ");
  ASSERT_NE(head, std::string::npos) << report;
  const size_t list = at(report.substr(head), "the project opens:\n");
  ASSERT_NE(list, std::string::npos);
  std::vector<std::string> missing;
  for (size_t p = head + list + 19; report.compare(p, 4, "    ") == 0;) {
    const size_t end = report.find('\n', p);
    missing.push_back(report.substr(p + 4, end - p - 4));
    p = end + 1;
  }
  ASSERT_FALSE(missing.empty());
  const fs::path folder = session.parent_path() / "Audio Files";
  for (const std::string& name : missing) EXPECT_FALSE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(holds(report, "  MISSING AUDIO - " + std::to_string(missing.size()) + " audio files"));
  size_t present = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    ++present;
    EXPECT_EQ(std::find(missing.begin(), missing.end(), e.path().filename().string()), missing.end());
  }
  EXPECT_GT(present, 0u);
}

// faltrix, then morvent with --report: two audio tracks with their files (one named with "%"
// conversions); nothing is left out.
TEST_F(RevSummary, RoundTripCarriesEverything) {
  testing::TempDir work;
  for (const char* file : {"a.wav", "b.wav"})
    ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", (work.path() / file).string(),
                                   "synth", "1", "sine", "440"}));
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n";
  for (const auto& [name, file] : {std::pair<const char*, const char*>{"One", "a.wav"}, {"Two 100%s %n", "b.wav"}})
    text += std::string("  <TRACK\n    NAME \"") + name + "\"\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
            "      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n  >\n";
  text += ">\n";
  testing::write_file(work.path() / "Song.rpp", text);
  const testing::ConvertedRun forward = testing::convert_kept(work.path() / "Song.rpp", work.path() / "S");
  ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;

  RevOptions o = options_for(work.path() / "S" / "S.ptx");
  o.report = true;
  o.usage_json = (dir_.path() / "u.json").string();
  const revtest::RunResult r = run(o);
  ASSERT_EQ(r.result, 0) << r.console;
  EXPECT_TRUE(holds(r.console, "\n\n  2 tracks, 2 clips, 0 MIDI notes\n")) << r.console;
  EXPECT_FALSE(holds(r.console, "NOT WRITTEN")) << r.console;
  EXPECT_FALSE(holds(r.console, "referenced audio file(s)")) << r.console;
  const std::string report = testing::read_file(dir_.path() / "out-quorvel-report.txt");
  EXPECT_TRUE(holds(report, "\nPLUG-INS\n  0 instances found, 0 written with their settings\n")) << report;
  EXPECT_FALSE(holds(report, "EVERY PLUG-IN"));
  // A name holding "%" is printed as text.
  EXPECT_TRUE(holds(report, "\n  2   Two 100%s %n                           1     0   0\n")) << report;
  EXPECT_TRUE(holds(report, "\nNEEDS A LOOK\n  nothing - everything in this session was carried across\n")) << report;
  EXPECT_TRUE(revutil::console().usage_body.ends_with(",\"warnings\":[]")) << revutil::console().usage_body;
}

// Check runs: nothing is written, whichever order --check and --report come in; the report is
// built for a progress object and a capture, and handed to the capture only; a file that stood
// at the output before, and the null device, are left as they were.
TEST_F(RevSummary, CheckRunsBuildTheReportAndWriteNothing) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string session = testing::fixture("ptx/TestPTX.ptx").string();
  const std::string out = (dir_.path() / "out.rpp").string();
  const std::string closing = "\n  --check: nothing was written. The lines above are what a real\n      conversion of "
                              "this session would produce.\n";
  std::vector<testing::MorventRun> runs;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{session, "-o", out, "--check", "--report", "--progress"},
        std::vector<std::string>{session, "-o", out, "--report", "--check", "--progress"}}) {
    runs.push_back(command(args));
    const testing::MorventRun& r = runs.back();
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(holds(r.out, "\n  Read:  Pro Tools HD 12.8.3, 48000 Hz, 120 BPM\n  Not written (--check).\n\n"))
        << r.out;
    EXPECT_TRUE(r.out.ends_with(closing)) << r.out;
    EXPECT_FALSE(holds(r.out, "report written"));
    EXPECT_TRUE(holds(r.err, "progress 5/6 report\nprogress 6/6 done\nsummary tracks=5 ")) << r.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dir_.path() / "out-quorvel-report.txt"));
  }
  EXPECT_EQ(runs[0].out, runs[1].out);
  EXPECT_EQ(runs[0].err, runs[1].err);

  // In-process with a capture: the report reaches it, no file is made, and an output that stood
  // there before is kept whole.
  testing::write_file(out, "kept");
  RevOptions o = options_for(session);
  o.check = true;
  o.report = true;
  ApiCapture capture;
  ASSERT_EQ(revconv::convert(o, &capture, nullptr), 0);
  EXPECT_TRUE(capture.report_text.starts_with("quorvel conversion report\n")) << capture.report_text;
  EXPECT_TRUE(holds(capture.report_text, "\noutput   (not written: this was a check)\n"));
  EXPECT_TRUE(capture.report_path.empty());
  EXPECT_EQ(testing::read_file(out), "kept");
  EXPECT_FALSE(fs::exists(dir_.path() / "out-quorvel-report.txt"));

  // Without a capture or a progress object a check run builds no report, --report or not.
  ASSERT_EQ(revconv::convert(o, nullptr, nullptr), 0);
  EXPECT_TRUE(revutil::console().summary_line.empty()) << revutil::console().summary_line;
  EXPECT_FALSE(fs::exists(dir_.path() / "out-quorvel-report.txt"));

  // The null device as the output: still a device afterwards.
  o.output = "/dev/null";
  ASSERT_EQ(revconv::convert(o, &capture, nullptr), 0);
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
}  // namespace korrin
