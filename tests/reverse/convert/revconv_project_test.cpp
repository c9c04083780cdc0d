// Whole conversions: the real sessions become REAPER projects that the project reader and the
// middle-model writer accept, with their head, tracks and items where the sessions hold them;
// projects made at test time come back through faltrix and morvent with their items and sends in
// place.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/ptx_revconv_state.h"
#include "mix/ptx_autolane.h"
#include "tracks/ptx_panner.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "project/ptx_rpp.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "rev_run.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/plain_sessions.h"
#include "support/project_gen.h"
#include "support/rev_sessions.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

class RevProject : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    revdecoders::bound() = revdecoders::built();
  }

  // Converts the session into the test's folder; the project's text, or empty on a failure.
  std::string convert(const fs::path& session, const std::string& output = "out.rpp") {
    RevOptions options;
    options.input = session.string();
    options.output = (dir_.path() / output).string();
    options.overwrite = true;
    last_ = run(options);
    EXPECT_EQ(last_.result, 0) << last_.console;
    return testing::read_file(options.output);
  }

  testing::TempDir dir_;
  revtest::RunResult last_;
};

// The items of a project, track by track: (track name, items), each item its lines by keyword.
struct Item {
  std::map<std::string, TokenLine> lines;
  std::string file;
  std::vector<std::pair<double, double>> volume_points;  // the take volume envelope's (time, level)
};
struct Track {
  std::string name;
  std::map<std::string, TokenLine> lines;
  std::vector<Item> items;
};

std::vector<Track> tracks_of(std::string text) {
  std::string error;
  std::unique_ptr<RppNode> root = read_rpp(text, error);
  EXPECT_TRUE(root) << error;
  std::vector<Track> out;
  if (!root) return out;
  for (const auto& node : root->children) {
    if (node->name != "TRACK") continue;
    Track t;
    for (const TokenLine& line : node->lines)
      if (!line.empty()) t.lines.emplace(line[0], line);
    if (const TokenLine* name = node->find_line("NAME"); name && name->size() > 1) t.name = (*name)[1];
    for (const auto& item : node->children) {
      if (item->name != "ITEM") continue;
      Item i;
      for (const TokenLine& line : item->lines)
        if (!line.empty()) i.lines.emplace(line[0], line);
      for (const auto& source : item->children) {
        if (const TokenLine* file = source->find_line("FILE"); file && file->size() > 1) i.file = (*file)[1];
        if (source->name != "VOLENV") continue;
        for (const TokenLine& line : source->lines)
          if (line.size() > 2 && line[0] == "PT") i.volume_points.emplace_back(std::stod(line[1]), std::stod(line[2]));
      }
      t.items.push_back(std::move(i));
    }
    out.push_back(std::move(t));
  }
  return out;
}

double number(const Item& item, const char* key, size_t at = 1) {
  const auto it = item.lines.find(key);
  return it == item.lines.end() || it->second.size() <= at ? NAN : std::stod(it->second[at]);
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every real session converts, and its project reads back as REAPER text and as the middle model.
TEST_F(RevProject, RealSessionsGiveProjectsTheReadersAccept) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::map<std::string, std::pair<size_t, size_t>> counts = {
      // tracks, audio items (a stereo clip of one file is one item; one of two mono files, as
      // TestPTX's and most of GAM250's, one item a side)
      // FoolMe: one track per strip row but its master fader, its click aux "Click 1" empty.
      // GAM250: its 24 audio tracks and its video track with one video item.
      {"RT", {4, 4}}, {"TP", {5, 3}}, {"FM", {27, 12}}, {"GAM", {25, 331}}, {"RP", {2, 11}}};
  for (const testing::RealSession& real : testing::real_sessions()) {
    SCOPED_TRACE(real.name);
    const fs::path session = testing::fixtures_dir() / real.path;
    const std::string digest = testing::read_file(session);
    const std::string text = convert(session);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(testing::read_file(session), digest);
    const std::vector<Track> tracks = tracks_of(text);
    size_t items = 0;
    for (const Track& t : tracks)
      for (const Item& i : t.items) items += i.file.empty() ? 0 : 1;
    EXPECT_EQ(tracks.size(), counts.at(real.key).first);
    EXPECT_EQ(items, counts.at(real.key).second);
    std::string model, error;
    EXPECT_TRUE(rpp2mm(text, model, error, true)) << error;
  }
}

TEST_F(RevProject, TestPtxHeadTracksAndItems) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string text = convert(testing::fixtures_dir() / "ptx/TestPTX.ptx");
  for (const char* line : {"  SAMPLERATE 48000 0 0\n", "  TEMPO 120 4 4\n", "  TIMEMODE 1 5 -1 24 2 0 -1 0\n",
                           "  <TRACK {3C6EF36A-27F2-CA46-3B01-C6AE80CD33F2}\n    NAME \"monoTone\"\n",
                           "    TRACKID {8ABD2A12-B9A6-C25E-F634-34660E2740BA}\n"})
    EXPECT_TRUE(holds(text, line)) << line;
  const std::vector<Track> tracks = tracks_of(text);
  ASSERT_GE(tracks.size(), 2u);
  ASSERT_EQ(tracks[0].name, "monoTone");
  ASSERT_EQ(tracks[0].items.size(), 1u);
  EXPECT_EQ(number(tracks[0].items[0], "POSITION"), 0);
  EXPECT_EQ(tracks[0].items[0].lines.at("LENGTH")[1], "10.0000000000");
  EXPECT_TRUE(tracks[0].items[0].file.ends_with("/monoTone.1.aif")) << tracks[0].items[0].file;
  // stereoTone: two channels, one item per leg panned to its side.
  ASSERT_EQ(tracks[1].name, "stereoTone");
  EXPECT_EQ(tracks[1].lines.at("NCHAN")[1], "2");
  ASSERT_EQ(tracks[1].items.size(), 2u);
  EXPECT_TRUE(tracks[1].items[0].file.ends_with("/stereoTone.L.aif"));
  EXPECT_TRUE(tracks[1].items[1].file.ends_with("/stereoTone.R.aif"));
  EXPECT_EQ(number(tracks[1].items[0], "VOLPAN", 2), -1);
  EXPECT_EQ(number(tracks[1].items[1], "VOLPAN", 2), 1);
  // Its MIDI tracks follow, and nothing is named as not converted but the mixer's automation.
  EXPECT_EQ(tracks.size(), 5u);
  EXPECT_FALSE(holds(last_.console, "NOT WRITTEN")) << last_.console;
}

TEST_F(RevProject, FoolMeRegionTestAndReipTest) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string fool = convert(testing::fixtures_dir() / "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx");
  for (const char* line : {"  TEMPO 141.3 4 4\n", "  TIMEMODE 1 5 -1 25 0 0 -1 0\n", "  <RECORD_CFG\n    ZXZhdyAAAQ==\n  >\n"})
    EXPECT_TRUE(holds(fool, line)) << line;
  size_t stereo = 0;
  for (const Track& t : tracks_of(fool)) {
    if (t.items.empty() || t.items[0].file.empty()) continue;
    EXPECT_EQ(t.lines.at("NCHAN")[1], "2") << t.name;
    // One item of its stereo file, centred (no take pan).
    ASSERT_EQ(t.items.size(), 1u) << t.name;
    EXPECT_EQ(number(t.items[0], "POSITION"), 0) << t.name;
    EXPECT_TRUE(t.items[0].lines.count("VOLPAN") == 0 || number(t.items[0], "VOLPAN", 2) == 0) << t.name;
    ++stereo;
  }
  EXPECT_EQ(stereo, 12u);

  // RegionTest: four items (its two stereo clips one each), none from a fade row; Audio 3's at
  // its place.
  const std::vector<Track> region = tracks_of(convert(testing::fixtures_dir() / "ptx/RegionTest.ptx"));
  std::vector<std::string> names;
  size_t items = 0;
  for (const Track& t : region) {
    names.push_back(t.name);
    items += t.items.size();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Track_Name", "Audio 1", "Audio 2", "Audio 3"}));
  EXPECT_EQ(items, 4u);
  ASSERT_EQ(region[3].items.size(), 1u);
  for (const Item& i : region[3].items) EXPECT_EQ(i.lines.at("POSITION")[1], "21.5419501134");

  // ReipTest: the mono track's nine alternate playlists are its lanes.
  const std::string reip = convert(testing::fixtures_dir() / "ptx/modern/ReipTest/Reip Test.ptx");
  const std::vector<Track> lanes = tracks_of(reip);
  ASSERT_EQ(lanes.size(), 2u);
  EXPECT_EQ(lanes[1].name, "Earthworks");
  EXPECT_EQ(lanes[1].lines.at("FREEMODE")[1], "2");
  ASSERT_EQ(lanes[1].items.size(), 10u);
  EXPECT_TRUE(holds(reip, "      YPOS 0.100000 0.100000 2\n"));
  EXPECT_FALSE(holds(reip, "[alt playlist]"));
}

// The middle model in place of the REAPER text, which mm2rpp reads back.
TEST_F(RevProject, ModelOutputReadsBack) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string model = convert(testing::fixtures_dir() / "ptx/TestPTX.ptx", "out.quorvel");
  ASSERT_FALSE(model.empty());
  EXPECT_FALSE(model.starts_with("<REAPER_PROJECT"));
  std::string rpp, error;
  std::vector<std::string> notes;
  ASSERT_TRUE(mm2rpp(model, rpp, error, &notes)) << error;
  EXPECT_TRUE(holds(rpp, "monoTone"));
  // FoolMe's master fader, named in the model with the path it plays to.
  const std::string fool = convert(testing::fixtures_dir() / "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx",
                                   "fool.quorvel");
  EXPECT_TRUE(holds(fool, "MASTER_FADER rank=1 name=\"Master 1\" path=\"MAIN OUTPUT\"")) << fool.substr(0, 3000);
  ASSERT_TRUE(mm2rpp(fool, rpp, error, &notes)) << error;
}

// A byte 0 in a name of the session (here in the audio file name and the clip names of
// ReipTest's Earthworks track, patched into a copy) cannot stand in a REAPER line: it is written
// as a blank, as a tab or a line break in a name is, so that every line stays whole and the project
// and the middle model read back with the names as written; the console names what was changed.
TEST_F(RevProject, AByteZeroInANameLeavesEveryLineWhole) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::string plain = testing::plain_session(testing::fixtures_dir() / "ptx/modern/ReipTest/Reip Test.ptx");
  size_t patched = 0;
  for (size_t at = plain.find("Earthworks_01"); at != std::string::npos; at = plain.find("Earthworks_01", at + 1)) {
    plain[at + 10] = '\0';
    ++patched;
  }
  ASSERT_GT(patched, 1u);
  const fs::path session = dir_.path() / "Reip Test.ptx";
  testing::write_file(session, testing::stored_session(plain));

  for (const char* output : {"out.rpp", "out.quorvel"}) {
    SCOPED_TRACE(output);
    const std::string written = convert(session, output);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.find('\0'), std::string::npos);
    std::string text = written;
    if (std::string(output).ends_with(".quorvel")) {
      std::string error;
      std::vector<std::string> notes;
      ASSERT_TRUE(mm2rpp(written, text, error, &notes)) << error;
    }
    size_t files = 0, names = 0;
    for (const Track& t : tracks_of(text)) {
      for (const Item& i : t.items) {
        EXPECT_EQ(i.file.find("Earthworks_01"), std::string::npos) << i.file;
        files += i.file.ends_with("/Earthworks 01.wav") ? 1 : 0;
        const auto name = i.lines.find("NAME");
        if (name != i.lines.end() && name->second.size() > 1 && name->second[1].starts_with("Earthworks 01-")) ++names;
      }
    }
    EXPECT_EQ(files, 10u) << text;
    EXPECT_EQ(names, 10u);
    EXPECT_TRUE(holds(last_.console, "  WARNING: "));
    EXPECT_TRUE(holds(last_.console, "held a byte that no REAPER line\n      can hold (a byte 0, a tab or a line break)"))
        << last_.console;
    EXPECT_TRUE(holds(last_.console, "Earthworks 01-01\n")) << last_.console;
  }
}

// Changes one byte of every copy of the name that the plain session stores as a name (its
// u32 length right before it); the number of copies changed.
size_t patch_name(std::string& plain, const std::string& name, size_t at, char byte) {
  size_t patched = 0;
  for (size_t k = plain.find(name); k != std::string::npos; k = plain.find(name, k + 1)) {
    if (k < 4) continue;
    const auto length = static_cast<uint32_t>(static_cast<unsigned char>(plain[k - 4])) |
                        static_cast<uint32_t>(static_cast<unsigned char>(plain[k - 3])) << 8 |
                        static_cast<uint32_t>(static_cast<unsigned char>(plain[k - 2])) << 16 |
                        static_cast<uint32_t>(static_cast<unsigned char>(plain[k - 1])) << 24;
    if (length != name.size()) continue;
    plain[k + at] = byte;
    ++patched;
  }
  return patched;
}

// One odd byte in a track's name (a byte 0 or another control byte, in every place the session
// stores the name: the track rows, the strips, the playlists, the MIDI or video track and its
// clips) costs only that name: the session converts into the project it gives without it, the
// name written as the bytes it holds (a byte 0 as a blank, with its note).
TEST_F(RevProject, AnOddByteInATrackNameCostsOnlyThatName) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* session;
    const char* name;
    size_t at;
    char byte;
    const char* what;
  };
  const Case cases[] = {
      {"ptx/TestPTX.ptx", "MIDI 1", 2, '\0', "a MIDI track"},
      {"ptx/modern/GAM250/GAM 250 Final Project.ptx", "Spinning", 2, '\0', "a split stereo audio track"},
      {"ptx/modern/GAM250/GAM 250 Final Project.ptx", "Half_Life_2_MP4_Convert", 3, '\x01', "the video track"},
      {"ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx", "Scratch Vox", 3, '\x1f', "an audio track"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string plain = testing::plain_session(testing::fixtures_dir() / c.session);
    std::string odd = plain;
    ASSERT_GT(patch_name(odd, c.name, c.at, c.byte), 2u);
    // Side by side, so that both projects name the same audio folder.
    testing::write_file(dir_.path() / "whole.ptx", testing::stored_session(plain));
    testing::write_file(dir_.path() / "odd.ptx", testing::stored_session(odd));
    const std::string whole = convert(dir_.path() / "whole.ptx", "whole.rpp");
    const std::string written = convert(dir_.path() / "odd.ptx", "odd.rpp");
    ASSERT_FALSE(whole.empty());
    ASSERT_FALSE(written.empty());
    std::string shown = c.name;
    shown[c.at] = c.byte == '\0' ? ' ' : c.byte;
    EXPECT_EQ(written.find('\0'), std::string::npos);
    size_t names = 0;
    std::string back = written;
    for (size_t k = back.find("\"" + shown + "\""); k != std::string::npos; k = back.find("\"" + shown + "\"", k + 1)) {
      back.replace(k + 1, shown.size(), c.name);
      ++names;
    }
    EXPECT_GT(names, 0u);
    EXPECT_EQ(back, whole) << "the project differs in more than the name";
    EXPECT_EQ(holds(last_.console, "held a byte that no REAPER line"), c.byte == '\0') << last_.console;
  }
}

// The rows of the report's TRACK LIST, its "N tracks (" count, and the console's "N tracks, ".
struct TrackFigures {
  std::vector<std::string> rows;
  long report_count = -1;
  long console_count = -1;
};

TrackFigures track_figures(const std::string& report, const std::string& console) {
  TrackFigures f;
  const size_t list = report.find("\nTRACK LIST (");
  if (list != std::string::npos) {
    size_t at = report.find('\n', report.find('\n', list + 1) + 1) + 1;  // after the header line
    while (at < report.size() && report.compare(at, 2, "  ") == 0 && std::isdigit(static_cast<unsigned char>(report[at + 2]))) {
      const size_t end = report.find('\n', at);
      f.rows.push_back(report.substr(at, end - at));
      at = end + 1;
    }
  }
  std::smatch m;
  if (std::regex_search(report, m, std::regex("\n(\\d+) tracks? \\("))) f.report_count = std::stol(m[1].str());
  if (std::regex_search(console, m, std::regex("\n  (\\d+) tracks?, "))) f.console_count = std::stol(m[1].str());
  return f;
}

// GAM250 holds a video track beside its 24 audio tracks: the report's TRACK LIST has a row for
// each track the project holds, the video track first (its strip comes first in Pro Tools) and
// named as one, and the count the report and the console give is the rows' and the project's
// <TRACK blocks, in a conversion, a middle-model conversion and a check run alike.
TEST_F(RevProject, TheTrackListHasARowForEveryTrackTheProjectHolds) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const char* run : {"a conversion", "a middle-model conversion", "a check run"}) {
    SCOPED_TRACE(run);
    const bool check = std::string(run) == "a check run";
    const bool model = std::string(run) == "a middle-model conversion";
    RevOptions options;
    options.input = (testing::fixtures_dir() / "ptx/modern/GAM250/GAM 250 Final Project.ptx").string();
    options.output = (dir_.path() / (model ? "gam.quorvel" : "gam.rpp")).string();
    options.overwrite = true;
    options.report = true;
    options.check = check;
    ApiCapture capture;
    ASSERT_EQ(revconv::convert(options, &capture, nullptr), 0) << capture.console_text;
    const TrackFigures f = track_figures(capture.report_text, capture.console_text);
    EXPECT_EQ(f.report_count, 25) << capture.report_text;
    EXPECT_EQ(f.console_count, 25) << capture.console_text;
    ASSERT_EQ(f.rows.size(), 25u) << capture.report_text;
    EXPECT_TRUE(f.rows.front().starts_with("  1   Half_Life_2_MP4_Convert ")) << f.rows.front();
    EXPECT_TRUE(f.rows.front().ends_with("   (video)")) << f.rows.front();
    for (size_t k = 1; k < f.rows.size(); ++k) EXPECT_EQ(f.rows[k].find("(video"), std::string::npos) << f.rows[k];
    if (check || model) continue;
    // The project's own tracks, in its order.
    const std::vector<Track> tracks = tracks_of(testing::read_file(options.output));
    ASSERT_EQ(tracks.size(), 25u);
    EXPECT_EQ(tracks.front().name, "Half_Life_2_MP4_Convert");
    for (size_t k = 0; k < tracks.size(); ++k)
      EXPECT_EQ(f.rows[k].substr(6, std::min<size_t>(tracks[k].name.size(), 34)), tracks[k].name.substr(0, 34))
          << f.rows[k];
  }
}

// A byte 0, a tab or a line feed planted in two tracks' names and in a clip's name: the console
// and the report show each name whole, as the project's NAME line holds it (a blank in the
// byte's place), in every line that names it: the report's track list and its plug-in list's
// track heading, its list of the names written differently, and the console's note on them;
// neither holds a byte 0.
TEST_F(RevProject, ANameWithAByte0OrALineBreakIsShownAsTheProjectHoldsIt) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Planted {
    const char* name;
    size_t at;
    char byte;
    bool track;
  };
  const Planted planted[] = {
      {"Spinning", 2, '\0', true}, {"RiverFlowingInside", 5, '\t', true}, {"Reload-01.L", 4, '\n', false}};
  std::string session = testing::plain_session(testing::fixtures_dir() / "ptx/modern/GAM250/GAM 250 Final Project.ptx");
  for (const Planted& p : planted) ASSERT_GT(patch_name(session, p.name, p.at, p.byte), 0u) << p.name;
  testing::write_file(dir_.path() / "odd.ptx", testing::stored_session(session));
  RevOptions options;
  options.input = (dir_.path() / "odd.ptx").string();
  options.output = (dir_.path() / "odd.rpp").string();
  options.report = true;
  ApiCapture capture;
  ASSERT_EQ(revconv::convert(options, &capture, nullptr), 0) << capture.console_text;
  const std::string& console = capture.console_text;
  const std::string& report = capture.report_text;
  EXPECT_EQ(console.find('\0'), std::string::npos);
  EXPECT_EQ(report.find('\0'), std::string::npos);
  const std::string project = testing::read_file(options.output);
  const std::vector<Track> tracks = tracks_of(project);
  const TrackFigures figures = track_figures(report, console);
  ASSERT_EQ(figures.rows.size(), tracks.size()) << report;
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.name);
    std::string shown = p.name;
    shown[p.at] = ' ';
    EXPECT_TRUE(holds(project, "NAME \"" + shown + "\"\n")) << "the project holds the name so";
    // The console's note and the report's list of the names written differently.
    EXPECT_TRUE(holds(console, "\n      " + shown + "\n")) << console;
    EXPECT_TRUE(holds(report, "\n      " + shown + "\n")) << report;
    if (!p.track) continue;
    // Its row of the track list: its number, then the whole name in its column.
    const auto at = std::find_if(tracks.begin(), tracks.end(), [&](const Track& t) { return t.name == shown; });
    ASSERT_NE(at, tracks.end());
    const size_t k = static_cast<size_t>(at - tracks.begin());
    char row[80];
    std::snprintf(row, sizeof row, "  %-3zu %-34s %5zu ", k + 1, shown.c_str(), at->items.size());
    EXPECT_TRUE(figures.rows[k].starts_with(row)) << figures.rows[k];
  }
  // The plug-in list names the track of its inserts whole.
  EXPECT_TRUE(holds(report, "\n  River lowingInside\n")) << report;
}

// faltrix, then morvent: a mono track with two items (the second muted) and a stereo track.
TEST_F(RevProject, ProjectsComeBackThroughBothConverters) {
  testing::TempDir work;
  for (const auto& [file, channels] : {std::pair<const char*, const char*>{"gtr.wav", "1"}, {"keys.wav", "2"}})
    ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", channels,
                                   (work.path() / file).string(), "synth", "1", "sine", "440"}));
  const auto item = [](const char* position, const char* file, const char* more) {
    return std::string("    <ITEM\n      POSITION ") + position + "\n      LENGTH 1\n" + more +
           "      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
  };
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n";
  text += "  <TRACK\n    NAME \"Gtr\"\n" + item("0", "gtr.wav", "") + item("1", "gtr.wav", "      MUTE 1 0\n") + "  >\n";
  text += "  <TRACK\n    NAME \"Keys\"\n" + item("2", "keys.wav", "") + "  >\n>\n";
  const fs::path project = work.path() / "Song.rpp";
  testing::write_file(project, text);
  const testing::ConvertedRun forward = testing::convert_kept(project, work.path() / "S");
  ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;

  const std::vector<Track> back = tracks_of(convert(work.path() / "S" / "S.ptx"));
  ASSERT_EQ(back.size(), 2u);
  ASSERT_EQ(back[0].name, "Gtr");
  ASSERT_EQ(back[0].items.size(), 2u);
  const double half = 0.5 / 48000;
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_NEAR(number(back[0].items[k], "POSITION"), static_cast<double>(k), half);
    EXPECT_NEAR(number(back[0].items[k], "LENGTH"), 1.0, half);
    EXPECT_EQ(number(back[0].items[k], "MUTE"), static_cast<double>(k));
    const fs::path file = back[0].items[k].file;
    EXPECT_EQ(file.parent_path(), work.path() / "S" / "Audio Files");
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  }
  // Keys: one item of the stereo file, centred, at 2 s.
  ASSERT_EQ(back[1].name, "Keys");
  ASSERT_EQ(back[1].items.size(), 1u);
  EXPECT_NEAR(number(back[1].items[0], "POSITION"), 2.0, half);
  EXPECT_TRUE(back[1].items[0].lines.count("VOLPAN") == 0 || number(back[1].items[0], "VOLPAN", 2) == 0);
  EXPECT_EQ(fs::path(back[1].items[0].file).filename(), "keys.wav");
}

// noisefarm's backup project, converted with its media and back: its items at 0 and 3.46 s.
TEST_F(RevProject, NoisefarmBackupComesBack) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path folder = testing::fixtures_dir() / "rpp";
  testing::TempDir work;
  fs::copy(folder / "noisefarm__media", work.path(), fs::copy_options::recursive);
  fs::copy_file(folder / "noisefarm__test.RPP-bak", work.path() / "noisefarm.RPP");
  const testing::ConvertedRun forward = testing::convert_kept(work.path() / "noisefarm.RPP", work.path() / "N");
  ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;
  std::vector<std::string> positions;
  for (const Track& t : tracks_of(convert(work.path() / "N" / "N.ptx")))
    for (const Item& i : t.items) positions.push_back(i.lines.at("POSITION")[1]);
  std::sort(positions.begin(), positions.end());
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.front(), "0.0000000000");
  EXPECT_EQ(positions.back(), "3.4597732426");

  // Its items' 10 ms fades return: as the items' fades with plain fades, and otherwise drawn in
  // each take's envelope, which reaches full level 10 ms after the item's start and leaves it
  // 10 ms before its end.
  RevOptions plain;
  plain.input = (work.path() / "N" / "N.ptx").string();
  plain.output = (dir_.path() / "plain.rpp").string();
  plain.plain_fades = true;
  ASSERT_EQ(run(plain).result, 0);
  int fades = 0;
  for (const Track& t : tracks_of(testing::read_file(plain.output)))
    for (const Item& i : t.items) {
      EXPECT_NEAR(number(i, "FADEIN", 2), 0.01, 1e-9) << t.name;
      EXPECT_NEAR(number(i, "FADEOUT", 2), 0.01, 1e-9) << t.name;
      ++fades;
    }
  EXPECT_GE(fades, 2);
  int drawn = 0;
  for (const Track& t : tracks_of(testing::read_file(dir_.path() / "out.rpp")))
    for (const Item& i : t.items) {
      double full_from = NAN, full_to = NAN;
      for (const auto& [time, level] : i.volume_points) {
        if (level < 1 - 1e-9) continue;
        if (std::isnan(full_from)) full_from = time;
        full_to = time;
      }
      EXPECT_NEAR(full_from, 0.01, 1e-9) << t.name;
      EXPECT_NEAR(number(i, "LENGTH") - full_to, 0.01, 1e-9) << t.name;
      ++drawn;
    }
  EXPECT_EQ(drawn, fades);
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

// Through the whole driver: the markers and the master fader of projects that went through
// faltrix come back in the written project.
TEST_F(RevProject, MarkersAndMasterComeBackInTheProject) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* project;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"AV-Manip__main.rpp", "  MARKER 1 8.0000000000 \"Count-In\" 0 "},
      {"lordB8r__Untitled.rpp", "  MASTER_VOLUME 3.981071706 0.000000 -1 -1.000000 1.000000\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    testing::TempDir work;
    const fs::path folder = work.path() / ("S" + std::to_string(n++));
    const testing::ConvertedRun forward = testing::convert_kept(testing::fixtures_dir() / "rpp" / c.project, folder);
    ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;
    const std::string text = convert(folder / (folder.filename().string() + ".ptx"));
    EXPECT_TRUE(holds(text, c.line)) << text.substr(0, 2000);
  }
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

// faltrix, then morvent: an item's volume comes back as its clip gain, two crossfaded items
// overlap by their crossfade again, and the session's fades are bound to their clip edges.
TEST_F(RevProject, ClipGainAndCrossfadesComeBack) {
  testing::TempDir work;
  for (const char* file : {"gtr.wav", "keys.wav"})
    ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", (work.path() / file).string(),
                                   "synth", "2", "sine", "440"}));
  const auto item = [](const char* position, const char* length, const char* file, const char* more) {
    return std::string("    <ITEM\n      POSITION ") + position + "\n      LENGTH " + length + "\n" + more +
           "      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
  };
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n";
  text += "  <TRACK\n    NAME \"Gtr\"\n" +
          item("0", "1", "gtr.wav", "      FADEIN 1 0.01 0 1 0 0 0\n      FADEOUT 1 0.02 0 1 0 0 0\n") +
          item("1.5", "0.5", "gtr.wav", "      VOLPAN 0.5 0 1 -1\n") + "  >\n";
  text += "  <TRACK\n    NAME \"Keys\"\n" + item("0", "1", "keys.wav", "      FADEOUT 1 0.05 0 1 0 0 0\n") +
          item("0.95", "1", "keys.wav", "      FADEIN 1 0.05 0 1 0 0 0\n") + "  >\n>\n";
  const fs::path project = work.path() / "Song.rpp";
  testing::write_file(project, text);
  const testing::ConvertedRun forward = testing::convert_kept(project, work.path() / "S");
  ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;

  const std::string back_text = convert(work.path() / "S" / "S.ptx");
  const std::vector<Track> back = tracks_of(back_text);
  ASSERT_EQ(back.size(), 2u);
  ASSERT_EQ(back[0].items.size(), 2u);
  // faltrix writes the item volume 0.5 as -6.0 dB of clip gain.
  EXPECT_EQ(back[0].items[1].lines.at("VOLPAN")[1], "0.501187234");
  // Keys' two items overlap by the 50 ms crossfade.
  ASSERT_EQ(back[1].items.size(), 2u);
  const double end = number(back[1].items[0], "POSITION") + number(back[1].items[0], "LENGTH");
  EXPECT_NEAR(end - number(back[1].items[1], "POSITION"), 0.05, 0.5 / 48000);
  // The session's fades are bound: one fade-in, one fade-out and the crossfade.
  EXPECT_TRUE(holds(last_.console, "  1 fade-ins, 1 fade-outs, 1 crossfades\n")) << last_.console;

  // Gtr's 10 ms fade-in and 20 ms fade-out keep their lengths within a sample. No REAPER shape
  // lies near enough to the Pro Tools shapes faltrix chose, so they come back drawn in the take
  // envelope (from silence to full level and back); with plain fades, as the item's fades.
  const double sample = 1.0 / 48000;
  const Item& gtr = back[0].items[0];
  EXPECT_EQ(number(gtr, "FADEIN", 2), 0);
  ASSERT_GE(gtr.volume_points.size(), 4u);
  EXPECT_EQ(gtr.volume_points.front(), std::make_pair(0.0, 0.0));
  EXPECT_EQ(gtr.volume_points.back(), std::make_pair(1.0, 0.0));
  double full_from = NAN, full_to = NAN;
  for (const auto& [time, level] : gtr.volume_points) {
    if (level < 1 - 1e-9) continue;
    if (std::isnan(full_from)) full_from = time;
    full_to = time;
  }
  EXPECT_NEAR(full_from, 0.01, sample);
  EXPECT_NEAR(1 - full_to, 0.02, sample);

  RevOptions plain;
  plain.input = (work.path() / "S" / "S.ptx").string();
  plain.output = (dir_.path() / "plain.rpp").string();
  plain.plain_fades = true;
  ASSERT_EQ(run(plain).result, 0);
  const std::vector<Track> flat = tracks_of(testing::read_file(plain.output));
  ASSERT_EQ(flat.size(), 2u);
  ASSERT_FALSE(flat[0].items.empty());
  EXPECT_NEAR(number(flat[0].items[0], "FADEIN", 2), 0.01, sample);
  EXPECT_NEAR(number(flat[0].items[0], "FADEOUT", 2), 0.02, sample);
  EXPECT_TRUE(flat[0].items[0].volume_points.empty());
}


// The AUXRECV lines of the named track, in order.
std::vector<TokenLine> receives_of(std::string text, const std::string& track) {
  std::string error;
  std::unique_ptr<RppNode> root = read_rpp(text, error);
  std::vector<TokenLine> out;
  if (!root) return out;
  for (const auto& node : root->children) {
    const TokenLine* name = node->find_line("NAME");
    if (node->name != "TRACK" || name == nullptr || name->size() < 2 || (*name)[1] != track) continue;
    for (const TokenLine& line : node->lines)
      if (!line.empty() && line[0] == "AUXRECV") out.push_back(line);
  }
  return out;
}

// faltrix, then morvent: a panned mono track's post-fader send and a stereo track's pre-fader
// send reach their aux at their levels, the mono one re-panned so that it plays as Pro Tools
// sends it.
TEST_F(RevProject, PostAndPreFaderSendsReachTheirAuxAtTheirLevels) {
  testing::TempDir work;
  const char* tracks = "track Vox mono pan=-0.3\nitem 0 1\ntrack Gtr stereo\nitem 0 1\ntrack Verb stereo\n";
  const fs::path project = testing::make_project(testing::describe(tracks), work.path());
  std::string text =
      testing::project_text(testing::describe(std::string(tracks) + "receive 1 volume=-6\nreceive 2 volume=0\n"));
  // Gtr's send leaves before the fader.
  const std::string post_gtr = "    AUXRECV 1 0 ";
  ASSERT_NE(text.find(post_gtr), std::string::npos) << text;
  text.replace(text.find(post_gtr), post_gtr.size(), "    AUXRECV 1 3 ");
  testing::write_file(project, text);
  const testing::ConvertedRun forward = testing::convert_kept(project, work.path() / "S");
  ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;

  const std::vector<TokenLine> receives = receives_of(convert(work.path() / "S" / "S.ptx"), "Verb");
  ASSERT_EQ(receives.size(), 2u) << last_.console;
  const RevState& s = revconv::state();
  ASSERT_EQ(s.counts.repanned_sends, 1u) << last_.console;
  const auto db_of = [](const std::string& gain) { return 20 * std::log10(std::stod(gain)); };
  // Vox: post-fader, re-panned; its level with the re-pan's correction taken out is -6 dB.
  EXPECT_EQ(receives[0][1], "0");
  EXPECT_EQ(receives[0][2], "0");
  const std::string& note = s.notes.repanned_sends_text;
  ASSERT_EQ(note.rfind("\n        Vox -> Verb: pan ", 0), 0u) << note;
  const double correction = std::stod(note.substr(note.find("level ") + 6));
  EXPECT_NEAR(db_of(receives[0][3]) - correction, -6, 0.05) << note;
  // faltrix gave the Pro Tools send Vox's pan so that it played as REAPER's post-pan send; back in
  // REAPER, after the track's pan, the receive is centred again, as the project had it.
  EXPECT_NEAR(std::stod(receives[0][4]), 0, 1e-6) << note;
  // Gtr: pre-fader at 0 dB.
  EXPECT_EQ(receives[1][1], "1");
  EXPECT_EQ(receives[1][2], "3");
  EXPECT_NEAR(db_of(receives[1][3]), 0, 0.05);
  EXPECT_TRUE(holds(last_.console, "re-panned")) << last_.console;
}

// The (time, value) points of the track's envelope block, as the project holds them.
std::vector<std::pair<double, double>> envelope_of(std::string text, const std::string& track,
                                                   const std::string& block) {
  std::string error;
  std::unique_ptr<RppNode> root = read_rpp(text, error);
  std::vector<std::pair<double, double>> out;
  if (!root) return out;
  for (const auto& node : root->children) {
    const TokenLine* name = node->find_line("NAME");
    if (node->name != "TRACK" || name == nullptr || name->size() < 2 || (*name)[1] != track) continue;
    for (const auto& env : node->children) {
      if (env->name != block) continue;
      for (const TokenLine& line : env->lines)
        if (line.size() > 2 && line[0] == "PT") out.emplace_back(std::stod(line[1]), std::stod(line[2]));
    }
  }
  return out;
}

// faltrix, then morvent: the volume envelope (0 dB at 0 s to -6 dB at 4 s) of a track whose MIDI
// plays through a virtual instrument. The instrument track's volume lane counts samples, and its
// breakpoints are written and read back as samples; morvent's envelope holds each at its time
// within a sample and ends at 4 s, not forty times later as a lane read in the wrong unit would.
TEST_F(RevProject, AnInstrumentTracksVolumeEnvelopeKeepsItsTimes) {
  testing::TempDir work;
  const fs::path project = work.path() / "Synth.rpp";
  testing::write_file(project,
                      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                      "  TEMPO 120 4 4\n  <TRACK\n    NAME \"Synth\"\n"
                      "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n      PT 4 0.5 0\n    >\n"
                      "    <FXCHAIN\n      <VST \"VSTi: Synth (Maker)\" synth.dll 0 \"\" 0<00000000> \"\"\n"
                      "      >\n    >\n"
                      "    <ITEM\n      POSITION 0\n      LENGTH 4\n      <SOURCE MIDI\n"
                      "        HASDATA 1 960 QN\n        E 0 90 3c 60\n        E 960 80 3c 00\n"
                      "        E 6720 b0 7b 00\n      >\n    >\n  >\n>\n");
  const testing::ConvertedRun forward = testing::convert_kept(project, work.path() / "S");
  ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;

  // The lane as the forward converter's own reader finds it: a sample lane, 0 to 4 s.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, forward.session, plain);
  const TrackMatch synth = sessread::find_track(tree, "Synth");
  ASSERT_TRUE(synth.is_instrument);
  const Bytes& run = volume_lane_block(*synth.strip, true, "Synth").run->data;
  EXPECT_EQ(run.substr(8, 2), std::string("\0\0", 2)) << "a sample lane";
  std::int32_t initial = 0;
  std::vector<Breakpoint> held;
  read_lane(run, "Synth", initial, held);
  EXPECT_EQ(initial, 0);
  ASSERT_GE(held.size(), 2u);
  EXPECT_GT(held.front().position, 0);
  EXPECT_LE(held.back().position, 4 * 48000);
  EXPECT_GT(held.back().position, 4 * 48000 - 4800);
  EXPECT_EQ(held.back().value, -60);

  // morvent: the envelope's first point stands for the level before the lane's first breakpoint,
  // each later one at its breakpoint's time.
  const std::vector<std::pair<double, double>> points =
      envelope_of(convert(work.path() / "S" / "S.ptx"), "Synth", "VOLENV2");
  ASSERT_EQ(points.size(), held.size() + 1) << last_.console;
  EXPECT_NEAR(points.front().first, 0, 1e-9);
  EXPECT_NEAR(points.front().second, 1, 1e-6);
  const double sample = 1.0 / 48000;
  for (size_t k = 0; k < held.size(); ++k)
    EXPECT_NEAR(points[k + 1].first, static_cast<double>(held[k].position) / 48000, sample) << k;
  EXPECT_NEAR(points.back().first, 4, 0.1);
  EXPECT_NEAR(20 * std::log10(points.back().second), -6, 0.05);
}

// The real sessions hold no sends, folders or keys: every track plays to the master, no receive
// (but GAM250's video track, which holds no audio).
TEST_F(RevProject, RealSessionsPlayEveryTrackToTheMaster) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const char* session : {"ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx", "ptx/modern/ReipTest/Reip Test.ptx",
                              "ptx/modern/GAM250/GAM 250 Final Project.ptx", "ptx/TestPTX.ptx", "ptx/RegionTest.ptx"}) {
    const std::vector<Track> back = tracks_of(convert(testing::fixture(session)));
    ASSERT_FALSE(back.empty()) << session;
    for (const Track& t : back) {
      EXPECT_EQ(t.lines.count("AUXRECV"), 0u) << session << ": " << t.name;
      EXPECT_EQ(t.lines.at("ISBUS"), (TokenLine{"ISBUS", "0", "0"})) << session << ": " << t.name;
      if (t.name != "Half_Life_2_MP4_Convert") {
        EXPECT_EQ(t.lines.at("MAINSEND"), (TokenLine{"MAINSEND", "1", "0"})) << session << ": " << t.name;
      }
    }
  }
}

}  // namespace
}  // namespace korrin
