// The report against the session it describes: every real project, and projects made here for
// the cases that went wrong, converted by the built program (several at once, each in a process
// of its own), the written session read back with the session readers, and the report's tracks
// line, TRACK LIST, TRACKS NOT MADE and WRITTEN DIFFERENTLY compared with what the session
// holds. The project and its media are copied into a folder of their own first, and are
// checked to be unchanged after the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mmwide.h"
#include "plugins/ptx_addinsert.h"
#include "tempo/ptx_settc.h"
#include "project/ptx_rpp.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessionview.h"
#include "session/ptx_tracklist.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

const std::string kFaltrix = std::string(KORRIN_BINARY_DIR) + "/faltrix";
const std::string kMorvent = std::string(KORRIN_BINARY_DIR) + "/morvent";

// One conversion: the project in its own folder, the session folder beside it.
struct Case {
  std::string title;
  fs::path project;
  std::vector<std::string> options;
  bool ran = false;
  std::map<std::string, std::string> inputs_before;
  std::string console{};  // what the run printed on standard output
};

// Every file below the folder (the session folder excepted) with its bytes.
std::map<std::string, std::string> files_below(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().string()] = testing::read_file(entry.path());
  return files;
}

fs::path session_folder(const Case& c) { return c.project.parent_path().parent_path() / "out" / "S"; }

// Runs the cases on a few threads, each case a run of the built program.
void run_all(std::vector<Case>& cases) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < cases.size(); i = next++) {
      Case& c = cases[i];
      std::vector<std::string> argv = {kFaltrix, c.project.string(), "-o",
                                       session_folder(c).string()};
      argv.insert(argv.end(), c.options.begin(), c.options.end());
      c.ran = testing::program_output(argv, c.console);
    }
  };
  const unsigned n = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < n; ++i) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();
}

// The characters (UTF-8 code points) of a text.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80 && !out.empty())
      out.back() += static_cast<char>(c);
    else
      out.emplace_back(1, static_cast<char>(c));
  }
  return out;
}

std::string joined(const std::vector<std::string>& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < chars.size(); ++i) out += chars[i];
  return out;
}

// The section of NEEDS A LOOK that begins with the heading: its lines up to the next heading
// or the empty line that ends NEEDS A LOOK, whitespace runs made one space.
std::string section_text(const std::vector<std::string>& lines, const std::string& heading) {
  static const char* const kHeadings[] = {"  MISSING AUDIO - ", "  TRACKS NOT MADE - ",
                                          "  NOT WRITTEN - ", "  WRITTEN DIFFERENTLY"};
  std::string text;
  bool in = false;
  for (const std::string& line : lines) {
    const bool heads = std::any_of(std::begin(kHeadings), std::end(kHeadings),
                                   [&line](const char* h) { return line.rfind(h, 0) == 0; });
    if (in && (line.empty() || heads)) break;
    if (!in && line.rfind(heading, 0) == 0) in = true;
    if (in) text += " " + line;
  }
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// A project track as the report's rows follow them.
struct ProjectTrack {
  std::int32_t number = 0;
  std::string name;  // "Track N" without a NAME
  bool named = false;
};

std::vector<ProjectTrack> project_tracks(const fs::path& project) {
  std::string text = testing::read_file(project);
  std::string error;
  std::unique_ptr<RppNode> root = read_rpp(text, error);
  std::vector<ProjectTrack> tracks;
  if (!root) return tracks;
  for (const auto& child : root->children) {
    if (child->name != "TRACK") continue;
    ProjectTrack t;
    t.number = static_cast<std::int32_t>(tracks.size() + 1);
    const TokenLine* name = child->find_line("NAME");
    t.named = name != nullptr && name->size() >= 2 && !(*name)[1].empty();
    t.name = t.named ? (*name)[1] : "Track " + std::to_string(t.number);
    tracks.push_back(t);
  }
  return tracks;
}

// What a user reads names nothing of the converter's inside: no source file, function or step
// of its own, and in the report no raw block number either (the details file, for support,
// may name a block).
void names_nothing_inside(const std::string& what, const std::string& text, bool report) {
  const std::string flat = std::regex_replace(text, std::regex("\\s+"), " ");
  for (const char* token : {".py", "mm2ptx", "(chain_", "this step wrote", "0x"}) {
    if (!report && std::string_view(token) == "0x") continue;
    const std::size_t at = flat.find(token);
    EXPECT_EQ(at, std::string::npos)
        << what << " names \"" << token << "\": ..."
        << flat.substr(at < 80 ? 0 : at - 80, 160) << "...";
  }
}

// Compares one run's report with its session; every finding is a failure of the test.
void check_case(const Case& c) {
  SCOPED_TRACE(c.title);
  ASSERT_TRUE(c.ran) << "the conversion failed";
  EXPECT_EQ(files_below(c.project.parent_path()), c.inputs_before) << "an input file changed";
  const fs::path out = session_folder(c);
  const std::string report = testing::read_file(out / "S-quorvel-report.txt");
  const std::string details = testing::read_file(out / "S-quorvel-details.txt");
  const Bytes stored = testing::read_file(out / "S.ptx");
  names_nothing_inside("the report", report, true);
  names_nothing_inside("the details file", details, false);
  names_nothing_inside("the console", c.console, false);

  // The session, read back: its tracks by name, with their kinds and widths.
  const std::vector<SessionTrack> listed = sessread::session_tracks(stored, {true, false, true});
  std::map<std::string, std::string> kind_of;
  std::map<std::string, std::uint32_t> width_of;
  std::map<std::string, std::int64_t> kinds;
  for (const SessionTrack& t : listed) {
    kind_of[t.name] = t.kind_name;
    kinds[t.kind_name] += 1;
  }
  // The widths by the session view, which takes mono and stereo tracks only; a session with a
  // wider track is read by the track table.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  try {
    SessionView view;
    view.read(tree, plain, true, true);
    for (const ViewTrack& t : view.tracks) width_of[t.name] = t.channels;
  } catch (const ex::Refuse&) {
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(tree, entries, strips);
    for (const NameListEntry& e : entries) width_of[e.name] = static_cast<std::uint32_t>(e.channels);
  }

  // The tracks wider than two channels, by the number of playlists their channel entry names.
  std::map<std::string, std::uint32_t> wide_of;
  for (const mmwide::WideTrackRows& t : mmwide::track_playlists(stored))
    wide_of[t.name] = static_cast<std::uint32_t>(t.playlists.size());

  // The session names the writer gives the project's tracks (hidden tracks left out first).
  const std::vector<ProjectTrack> tracks = project_tracks(c.project);
  std::set<std::int32_t> left_out;
  const std::vector<std::string> lines = split_lines(report);
  std::size_t header = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == "TRACK LIST (REAPER track order)") header = i + 1;
  ASSERT_LT(header + tracks.size(), lines.size()) << report;
  const std::vector<std::string> head = characters(lines[header]);
  EXPECT_EQ(joined(head, 0, 46), "  #   name" + std::string(30, ' ') + " clips");

  struct Row {
    std::string name, column, suffix;
    std::int64_t clips = 0;
  };
  std::vector<Row> rows;
  const std::regex rest_form("^ ([ 0-9]{5}) ([ 0-9]{5}) ([ 0-9]{3})  (.*?)(   \\(empty\\))?$");
  // The rows, each with the lines that continue its column (a long column wraps, indented).
  std::vector<std::string> row_lines;
  for (std::size_t i = header + 1; i < lines.size() && row_lines.size() <= tracks.size(); ++i) {
    if (lines[i].empty()) break;
    if (lines[i].rfind("    ", 0) == 0 && !row_lines.empty())
      row_lines.back() += lines[i].substr(3);
    else
      row_lines.push_back(lines[i]);
  }
  ASSERT_GE(row_lines.size(), tracks.size()) << report;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const std::string& line = row_lines[i];
    const std::vector<std::string> chars = characters(line);
    // Columns by characters: the number, the name in 34, then clips, notes, fx and the column.
    std::smatch m;
    const std::string rest = joined(chars, 40, chars.size());
    ASSERT_TRUE(std::regex_match(rest, m, rest_form)) << "row out of its columns: " << line;
    Row row;
    row.name = std::regex_replace(joined(chars, 6, 40), std::regex(" +$"), "");
    row.clips = std::stoll(m[1].str());
    row.column = m[4].str();
    row.suffix = m[5].str();
    EXPECT_EQ(std::stoi(joined(chars, 2, 5)), tracks[i].number) << line;
    EXPECT_EQ(tracks[i].name.rfind(row.name, 0), 0u) << line;
    if (row.column == "left out (hidden)") left_out.insert(tracks[i].number);
    rows.push_back(row);
  }
  std::vector<mm2ptx::TrackPlan> plans;
  for (const ProjectTrack& t : tracks)
    if (left_out.count(t.number) == 0)
      plans.push_back({static_cast<std::uint8_t>(t.named ? 1 : 0), t.named ? t.name : ""});
  std::vector<std::string> unused;
  mm2ptx::session_track_names(plans, unused);

  const std::string not_made_text = section_text(lines, "  TRACKS NOT MADE - ");
  std::int64_t clips = 0;
  std::int64_t not_made_listed = 0;
  std::size_t next = 0;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row_lines[i]);
    EXPECT_NE(row.column, "none");
    EXPECT_FALSE(row.column.empty());
    clips += row.clips;
    if (left_out.count(tracks[i].number) != 0) continue;
    const std::string session_name = plans[next++].name;
    // The track itself, or its first layer track.
    const bool layered = kind_of.count(session_name) == 0 && kind_of.count(session_name + ".L1");
    const std::string own = layered ? session_name + ".L1" : session_name;
    const auto kind = kind_of.find(own);
    if (kind == kind_of.end()) {
      // Not in the session: not made, no clips, and named with its reason unless it is empty.
      EXPECT_EQ(row.column, "not made");
      EXPECT_EQ(row.clips, 0);
      // Each is counted in the summary and named with its reason, an empty one too.
      ++not_made_listed;
      EXPECT_NE(not_made_text.find(std::to_string(tracks[i].number) + " " +
                                   compat::quoted_repr(tracks[i].name)),
                std::string::npos)
          << not_made_text;
      continue;
    }
    EXPECT_NE(row.column, "not made");
    // A MIDI or instrument track, or an aux track that sums no layers, of the track's session
    // name is what its row names.
    if ((kind->second == "aux" && kind_of.count(session_name + ".L1") == 0) ||
        kind->second == "MIDI" || kind->second == "instrument") {
      EXPECT_NE(row.column.find(kind->second), std::string::npos) << kind->second;
    }
    if (kind != kind_of.end() && kind->second == "audio") {
      const std::uint32_t width = wide_of.count(own) != 0 ? wide_of[own] : width_of[own];
      if (width > 2) {
        static const char* const kLayouts[] = {"LCR", "Quad", "5.0", "5.1", "7.0", "7.1"};
        EXPECT_EQ(row.column.rfind(std::string(kLayouts[width - 3]) + " audio", 0), 0u);
      } else if (width == 1) {
        EXPECT_EQ(row.column.rfind("mono audio", 0), 0u);
      } else if (width == 2) {
        EXPECT_EQ(row.column.rfind("stereo audio", 0), 0u);
      }
    }
    if (row.column.find("aux") != std::string::npos) {
      EXPECT_GT(kinds["aux"], 0);
    }
  }

  // The tracks line counts the session's tracks and the rows' clips.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(report, m,
                                std::regex("\n(\\d+) tracks? \\((\\d+) audio/aux, (\\d+) "
                                           "instrument[^)]*\\), (\\d+) clips?, ")))
      << report;
  EXPECT_EQ(std::stoll(m[1].str()), static_cast<std::int64_t>(listed.size()));
  EXPECT_EQ(std::stoll(m[2].str()), kinds["audio"] + kinds["aux"]);
  EXPECT_EQ(std::stoll(m[3].str()), kinds["instrument"]);
  EXPECT_EQ(std::stoll(m[4].str()), clips);
  std::int64_t summary = 0;
  if (std::regex_search(report, m, std::regex("\n(\\d+) REAPER tracks? ha(s|ve) no track in")))
    summary = std::stoll(m[1].str());
  EXPECT_EQ(summary, not_made_listed);

  // WRITTEN DIFFERENTLY names the renames of the tracks the session holds, and only those; no
  // line of the report puts anything on an aux track the session lacks.
  const std::string differently = section_text(lines, "  WRITTEN DIFFERENTLY");
  const std::string notes = std::regex_replace(details, std::regex("\\s+"), " ");
  const std::regex renamed("the track is named '([^']*)' in the session");
  for (auto it = std::sregex_iterator(notes.begin(), notes.end(), renamed);
       it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1].str();
    const bool made = kind_of.count(name) != 0;
    EXPECT_EQ(differently.find("named '" + name + "' in the session") != std::string::npos, made)
        << name << "\n" << differently;
  }
  const std::string whole = std::regex_replace(report, std::regex("\\s+"), " ");
  const std::regex on_aux("on an AUX track '([^']*)'");
  for (auto it = std::sregex_iterator(whole.begin(), whole.end(), on_aux);
       it != std::sregex_iterator(); ++it)
    EXPECT_EQ(kind_of[(*it)[1].str()], "aux") << (*it)[0].str();
}

// A project's text: the root with its rate, then the track sections.
std::string project_text(const std::string& tracks) {
  return "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n" + tracks + ">\n";
}

std::string item(const std::string& name, const std::string& file,
                 const std::string& position = "0") {
  return "    <ITEM\n      POSITION " + position + "\n      LENGTH 1\n      NAME \"" + name +
         "\"\n      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
}

std::string midi_item(const std::string& position = "0") {
  return "    <ITEM\n      POSITION " + position + "\n      LENGTH 1\n      <SOURCE MIDI\n"
         "        HASDATA 1 960 QN\n        E 0 90 3c 60\n        E 480 80 3c 00\n      >\n"
         "    >\n";
}

std::string track(const std::string& name, const std::string& body) {
  return "  <TRACK\n    NAME \"" + name + "\"\n" + body + "  >\n";
}

class ReportReadback : public ::testing::Test {
 protected:
  // A case of the project text with its media made by sox in its own folder.
  Case& made_case(const std::string& title, const std::string& text,
                  const std::vector<std::pair<std::string, int>>& media,
                  std::vector<std::string> options = {}) {
    const fs::path in = tmp_.path() / title / "in";
    fs::create_directories(in);
    for (const auto& [file, channels] : media) {
      fs::create_directories((in / file).parent_path());
      EXPECT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c",
                                        std::to_string(channels), (in / file).string(), "synth",
                                        "1", "sine", "440"}));
    }
    testing::write_file(in / "p.rpp", text);
    cases_.push_back({title, in / "p.rpp", std::move(options), false, {}, {}});
    return cases_.back();
  }

  testing::TempDir tmp_;
  std::vector<Case> cases_;
};

TEST_F(ReportReadback, every_report_says_what_its_session_holds) {
  // Every real project, copied with its media (REAPER's own backup of one among them).
  if (!testing::fixtures_dir().empty()) {
    const fs::path folder = testing::fixtures_dir() / "rpp";
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      const std::string file = entry.path().filename().string();
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".rpp" && ext != ".RPP" && ext != ".RPP-bak"))
        continue;
      const fs::path in = tmp_.path() / ("fixture" + std::to_string(cases_.size())) / "in";
      fs::create_directories(in);
      const std::size_t cut = file.find("__");
      const fs::path media =
          folder / ((cut == std::string::npos ? file : file.substr(0, cut)) + "__media");
      if (cut != std::string::npos && fs::is_directory(media))
        fs::copy(media, in, fs::copy_options::recursive);
      fs::copy_file(entry.path(), in / file);
      cases_.push_back({file, in / file, {}, false, {}, {}});
    }
  }

  // Cyrillic and Polish names beside ASCII ones, mono and stereo, one name taken twice.
  made_case("names",
            project_text(track("Гитара акустическая левый канал длинный", item("a", "m.wav")) +
                         track("Żółć gęślą jaźń", item("b", "s.wav")) +
                         track("Bass", item("c", "m.wav")) + track("Bass", item("d", "s.wav"))),
            {{"m.wav", 1}, {"s.wav", 2}});

  // A receive-only bus of 8 channels fed by 18 receive tracks, a folder around two audio
  // tracks, and a track of plug-ins only.
  std::string routed = track("Src", item("s", "m.wav"));
  std::string receives;
  for (int i = 0; i < 18; ++i) {
    receives += "    AUXRECV " + std::to_string(i + 1) + " 0 1 0 0 0 0 0 0 -1 0 -1 ''\n";
    routed += track("Recv " + std::to_string(i + 1), "    AUXRECV 0 0 1 0 0 0 0 0 0 -1 0 -1 ''\n");
  }
  routed += track("Bus 8ch", "    NCHAN 8\n" + receives);
  routed += track("Folder", "    ISBUS 1 1\n") + track("In folder 1", item("f1", "m.wav")) +
            track("In folder 2", "    ISBUS 2 -1\n" + item("f2", "s.wav"));
  routed += track("FX only",
                  "    <FXCHAIN\n      <JS loser/3BandEQ \"\"\n        0 200 0 2000 0 0\n      >\n"
                  "      FLOATPOS 0 0 0 0\n      WAK 0 0\n    >\n");
  made_case("routing", project_text(routed), {{"m.wav", 1}, {"s.wav", 2}});

  // A 5.1 track with its bus and returns; tracks holding items of both widths.
  made_case("widths",
            project_text(track("Surround", "    NCHAN 6\n" + item("w", "six.wav")) +
                         track("Wide first", item("s1", "s.wav") + item("m1", "m.wav", "2")) +
                         track("Narrow first", item("m2", "m.wav") + item("s2", "s.wav", "2"))),
            {{"six.wav", 6}, {"m.wav", 1}, {"s.wav", 2}});

  // More tracks than a session holds (255), and one file name in two folders.
  std::string many;
  for (int i = 0; i < 300; ++i)
    many += track("T" + std::to_string(i + 1), item("t", i % 2 == 0 ? "a/kick.wav" : "b/kick.wav"));
  made_case("many", project_text(many), {{"a/kick.wav", 1}, {"b/kick.wav", 2}});

  // A track whose items are all left out (each plays one channel of a stereo file) and which
  // has a hardware output: not made, and its reason names the items it loses first.
  auto one_channel = [](std::string text) {
    return text.insert(text.find('\n') + 1, "      CHANMODE 2\n");
  };
  made_case("one channel",
            project_text(track("Gtr", "    HWOUT 0 0 1 0 0 0 0 -1:U -1\n" +
                                          one_channel(item("a", "s.wav")) +
                                          one_channel(item("b", "s.wav", "2"))) +
                         track("Keys", item("k", "s.wav"))),
            {{"s.wav", 2}});
  const std::size_t one_channel_case = cases_.size() - 1;

  // MIDI tracks named like the master fader (the master at +6 dB is written) and like the
  // receive-only track after it, which the session holds as the aux track "Bus.2"; a MIDI
  // track named like the folder track after it, the aux track "Keys.2": each row names the
  // track the session holds for it.
  made_case("midi names",
            project_text("  MASTER_VOLUME 2 0 -1 -1 1\n" + track("Master 1", midi_item()) +
                         track("Bus", midi_item()) + track("Gtr", item("g", "m.wav")) +
                         track("Bus", "    AUXRECV 2 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n")),
            {{"m.wav", 1}});
  made_case("midi folder name",
            project_text(track("Keys", midi_item()) + track("Keys", "    ISBUS 1 1\n") +
                         track("In Keys", "    ISBUS 2 -1\n" + item("k", "m.wav"))),
            {{"m.wav", 1}});
  // A hidden track left out before a MIDI track: the MIDI track's row is found by its project
  // number, which the conversion's model counts without the hidden track.
  made_case("midi after hidden",
            project_text(track("Hidden", "    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0\n" +
                                             item("h", "m.wav")) +
                         track("Gtr", item("g", "m.wav")) + track("Keys", midi_item())),
            {{"m.wav", 1}}, {"--skip-hidden-tracks"});

  // A hidden track left out before a track whose name is taken: the rename note is renumbered
  // to the project's number and still listed as written differently.
  made_case("hidden",
            project_text(track("Hidden", "    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0\n" +
                                             item("h", "m.wav")) +
                         track("Vox", item("v1", "m.wav")) + track("Vox", item("v2", "m.wav"))),
            {{"m.wav", 1}}, {"--skip-hidden-tracks"});

  for (Case& c : cases_) c.inputs_before = files_below(c.project.parent_path());
  run_all(cases_);
  for (const Case& c : cases_) check_case(c);
  EXPECT_GE(cases_.size(), 20u);

  const std::string lost = std::regex_replace(
      testing::read_file(session_folder(cases_[one_channel_case]) / "S-quorvel-report.txt"),
      std::regex("\\s+"), " ");
  EXPECT_NE(lost.find("TRACKS NOT MADE - 1 track of the project has no track in the session."),
            std::string::npos)
      << lost;
  EXPECT_NE(lost.find("track 1 'Gtr': its 2 audio items are not written (the first: channel mode "
                      "2 (one channel of a file, or a downmix, was not taught): left out, as "
                      "faltrix leaves it); 1 hardware output (HWOUT)"),
            std::string::npos)
      << lost;

  // The renamed track after the hidden one: under WRITTEN DIFFERENTLY with its own number.
  const Case& hidden = cases_.back();
  const std::string report =
      std::regex_replace(testing::read_file(session_folder(hidden) / "S-quorvel-report.txt"),
                         std::regex("\\s+"), " ");
  const std::size_t differently = report.find("WRITTEN DIFFERENTLY ");
  const std::size_t rename = report.find("the track is named 'Vox.2' in the session");
  ASSERT_NE(differently, std::string::npos) << report;
  EXPECT_GT(rename, differently) << report;
  EXPECT_NE(report.find("3 'Vox'", differently), std::string::npos) << report;
}

// The session of a case read back by morvent into a REAPER project: its section tree, empty
// with a test failure when morvent fails.
std::unique_ptr<RppNode> read_back_by_morvent(const Case& c) {
  const fs::path back = session_folder(c).parent_path() / "back.rpp";
  EXPECT_EQ(testing::exit_status(kMorvent, {(session_folder(c) / "S.ptx").string(), "-o",
                                            back.string()}),
            0);
  std::string text = testing::read_file(back);
  std::string error;
  std::unique_ptr<RppNode> root = read_rpp(text, error);
  if (!root) {
    ADD_FAILURE() << "morvent's project does not read: " << error;
    root = std::make_unique<RppNode>();
  }
  return root;
}

// The TRACK section of that name in a project read back.
const RppNode* track_named(const RppNode& root, const std::string& name) {
  for (const auto& child : root.children) {
    if (child->name != "TRACK") continue;
    const TokenLine* line = child->find_line("NAME");
    if (line != nullptr && line->size() >= 2 && (*line)[1] == name) return child.get();
  }
  return nullptr;
}

std::size_t children_named(const RppNode& node, const std::string& name) {
  std::size_t n = 0;
  for (const auto& child : node.children) n += child->name == name ? 1 : 0;
  return n;
}

// A report or details file with its line breaks and indents made single spaces.
std::string flat(const std::string& text) {
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

std::string take_item(const std::string& position, const std::vector<std::string>& takes) {
  std::string text = "    <ITEM\n      POSITION " + position + "\n      LENGTH 1\n";
  for (std::size_t i = 0; i < takes.size(); ++i)
    text += std::string(i == 0 ? "" : "      TAKE\n") + "      NAME \"" + takes[i] +
            "\"\n      <SOURCE WAVE\n        FILE \"m.wav\"\n      >\n";
  return text + "    >\n";
}

TEST_F(ReportReadback, the_clips_of_other_takes_count_as_the_session_holds_them) {
  // Two items of two and three takes: five clips in the session, three of them on alternate
  // playlists. The report counts what the clips element says it wrote and morvent reads back.
  Case& c = made_case("takes",
                      project_text(track("Gtr", take_item("0", {"a", "a2"}) +
                                                    take_item("2", {"b", "b2", "b3"}))),
                      {{"m.wav", 1}});
  c.inputs_before = files_below(c.project.parent_path());
  run_all(cases_);
  check_case(c);
  const std::string report = testing::read_file(session_folder(c) / "S-quorvel-report.txt");
  const std::string details = flat(testing::read_file(session_folder(c) / "S-quorvel-details.txt"));
  EXPECT_NE(report.find("\n1 track (1 audio/aux, 0 instrument), 5 clips, 0 MIDI notes\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\n  1   Gtr                                    5     0   0  mono audio\n"),
            std::string::npos)
      << report;
  EXPECT_NE(details.find("Clips: 1 track, 5 clips from "), std::string::npos) << details;
  const std::unique_ptr<RppNode> back = read_back_by_morvent(c);
  std::size_t items = 0;
  for (const auto& child : back->children)
    if (child->name == "TRACK") items += children_named(*child, "ITEM");
  EXPECT_EQ(items, 5u);
}

// One half of a stereo pair made of two mono files: an item named "<name>.L" or "<name>.R",
// panned hard to its side.
std::string half_item(const std::string& name, const std::string& file, bool muted) {
  const bool left = name.back() == 'L';
  return "    <ITEM\n      POSITION 0\n      LENGTH 1\n      MUTE " + std::string(muted ? "1" : "0") +
         " 0\n      NAME \"" + name + "\"\n      VOLPAN 1 " + (left ? "-1" : "1") +
         " 1 -1\n      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
}

TEST_F(ReportReadback, a_stereo_pair_of_two_mono_files_counts_once_on_every_playlist) {
  // Two pairs of mono halves at one place, the second muted: the first plays on the track's
  // own playlist, the second lies on an alternate playlist. Two stereo clips, each counted once
  // by the console and the report alike.
  Case& c = made_case("halves",
                      project_text(track("Duo", half_item("A.L", "al.wav", false) +
                                                    half_item("A.R", "ar.wav", false) +
                                                    half_item("B.L", "bl.wav", true) +
                                                    half_item("B.R", "br.wav", true))),
                      {{"al.wav", 1}, {"ar.wav", 1}, {"bl.wav", 1}, {"br.wav", 1}});
  c.inputs_before = files_below(c.project.parent_path());
  run_all(cases_);
  check_case(c);
  const std::string report = testing::read_file(session_folder(c) / "S-quorvel-report.txt");
  const std::string details = flat(testing::read_file(session_folder(c) / "S-quorvel-details.txt"));
  EXPECT_NE(report.find("\n1 track (1 audio/aux, 0 instrument), 2 clips, 0 MIDI notes\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\n  1   Duo                                    2     0   0  stereo audio\n"),
            std::string::npos)
      << report;
  EXPECT_NE(details.find("Clips: 1 track, 2 clips from 2 track-and-file runs"), std::string::npos)
      << details;
  // Read back, the session holds the four halves: each file once, the pair that plays panned
  // to its sides.
  const std::unique_ptr<RppNode> back = read_back_by_morvent(c);
  const RppNode* duo = track_named(*back, "Duo");
  ASSERT_NE(duo, nullptr);
  std::map<std::string, std::string> side_of;  // file name to its pan
  for (const auto& child : duo->children) {
    if (child->name != "ITEM") continue;
    const TokenLine* pan = child->find_line("VOLPAN");
    std::string file;
    for (const auto& source : child->children) {
      const TokenLine* line = source->find_line("FILE");
      if (line != nullptr && line->size() >= 2) file = fs::path((*line)[1]).filename().string();
    }
    side_of[file] = pan != nullptr && pan->size() >= 3 ? (*pan)[2] : "";
  }
  ASSERT_EQ(side_of.size(), 4u);
  EXPECT_EQ(side_of["al.wav"], "-1");
  EXPECT_EQ(side_of["ar.wav"], "1");
  EXPECT_EQ(side_of.count("bl.wav") + side_of.count("br.wav"), 2u);
}

// A track of one 6-channel item, and one of two items of a 4-channel file panned, with a volume
// envelope: the session holds each as a wide track whose channels each hold the track's clips.
// The report counts those clips as the session read back holds them, names the tracks' layouts,
// lists under NOT WRITTEN only what the session lacks (the second track's pan and envelope,
// each once), and the console leaves the bus editors' records to the details file.
TEST_F(ReportReadback, a_wide_track_counts_the_clips_it_is_written_as) {
  made_case("six", project_text(track("Six", "    NCHAN 6\n" + item("s", "six.wav"))),
            {{"six.wav", 6}});
  const std::string envelope =
      "    <VOLENV2\n      ACT 1 -1\n      VIS 1 1 1\n      ARM 0\n      DEFSHAPE 0 -1 -1\n"
      "      PT 0 1 0\n      PT 1 0.5 0\n    >\n";
  made_case(
      "quad",
      project_text(track("Quad", "    VOLPAN 1 0.3 -1 -1 1\n    NCHAN 4\n" + envelope +
                                     item("a", "four.wav") + item("b", "four.wav", "2"))),
      {{"four.wav", 4}});
  for (Case& c : cases_) c.inputs_before = files_below(c.project.parent_path());
  run_all(cases_);
  const Case& six = cases_[0];
  const Case& quad = cases_[1];

  struct Expected {
    const Case* c;
    std::string tracks_line, row, clips_line, not_written;
    std::size_t playlists, rows;
  };
  const Expected expected[] = {
      {&six, "\n3 tracks (3 audio/aux, 0 instrument), 1 clip, 0 MIDI notes\n",
       "\n  1   Six                                    1     0   0  5.1 audio + 2 x\n    return aux\n",
       "Clips: 1 track(s), 1 clip(s) from 1 track-and-file run(s)", "", 6, 1},
      {&quad, "\n3 tracks (3 audio/aux, 0 instrument), 2 clips, 0 MIDI notes\n",
       "\n  1   Quad                                   2     0   0  Quad audio + 2 x\n    return aux\n",
       "Clips: 1 track(s), 2 clip(s) from 1 track-and-file run(s)",
       " NOT WRITTEN - 2 elements within the project are not in the session. Each kind is listed "
       "once, with the tracks it affects track 1 'Quad': its pan (+30%): the two returns of a "
       "wide track play it centered track 1 'Quad': its volume envelope: a wide track is written "
       "without automation WRITTEN DIFFERENTLY ",
       4, 2},
  };
  for (const Expected& e : expected) {
    const Case& c = *e.c;
    check_case(c);
    SCOPED_TRACE(c.title);
    const std::string report = testing::read_file(session_folder(c) / "S-quorvel-report.txt");
    const std::string details = flat(testing::read_file(session_folder(c) / "S-quorvel-details.txt"));
    EXPECT_NE(report.find(e.tracks_line), std::string::npos) << report;
    EXPECT_NE(report.find(e.row), std::string::npos) << report;
    // The session holds the clips on each of the track's channels.
    const std::vector<mmwide::WideTrackRows> wide =
        mmwide::track_playlists(testing::read_file(session_folder(c) / "S.ptx"));
    ASSERT_EQ(wide.size(), 1u);
    ASSERT_EQ(wide[0].playlists.size(), e.playlists);
    for (const std::vector<mmwide::PlacedClip>& p : wide[0].playlists) EXPECT_EQ(p.size(), e.rows);
    // Under NOT WRITTEN only what the session lacks; the track as it is written is a changed
    // form.
    const std::string whole = flat(report);
    if (e.not_written.empty())
      EXPECT_EQ(whole.find("NOT WRITTEN"), std::string::npos) << report;
    else
      EXPECT_NE(whole.find(e.not_written), std::string::npos) << report;
    EXPECT_NE(section_text(split_lines(report), "  WRITTEN DIFFERENTLY")
                  .find("it plays a file of " + std::to_string(e.playlists) + " channels"),
              std::string::npos)
        << report;
    // The console and the details file count the clips; the bus editors' records are for
    // support alone.
    EXPECT_NE(c.console.find(e.clips_line), std::string::npos) << c.console;
    EXPECT_EQ(c.console.find("addbus: "), std::string::npos) << c.console;
    EXPECT_NE(details.find("addbus: aux '" + std::string(c.title == "six" ? "Six" : "Quad") +
                           " (1)': input "),
              std::string::npos)
        << details;
  }
}

// The value of a line's second token in a section, empty when it has none.
std::string value_of(const RppNode& node, const std::string& line) {
  const TokenLine* found = node.find_line(line);
  return found != nullptr && found->size() >= 2 ? (*found)[1] : std::string();
}

// A project of a mono, a stereo, a 4-channel and a 6-channel track, through faltrix and back
// through morvent: each track comes back once, as wide as it was (its NCHAN), with its items
// (the file each plays, where and for how long), and its channels routed as the session routes
// them (a wide track's two returns each take their channel of its bus).
TEST_F(ReportReadback, tracks_of_every_width_come_back_from_morvent_as_they_were) {
  struct Track {
    std::string name;
    int channels;  // the file's and the track's
    std::string file;
    std::vector<std::pair<std::string, std::string>> items;  // position and length, seconds
  };
  const std::vector<Track> tracks = {
      {"Mono", 1, "m.wav", {{"0", "1"}}},
      {"Stereo", 2, "s.wav", {{"1", "1"}}},
      {"Quad", 4, "four.wav", {{"0", "1"}, {"2", "1"}}},
      {"Six", 6, "six.wav", {{"0.5", "1"}}},
  };
  std::string text;
  std::vector<std::pair<std::string, int>> media;
  for (const Track& t : tracks) {
    std::string body = t.channels > 2 ? "    NCHAN " + std::to_string(t.channels) + "\n" : "";
    for (const auto& [position, length] : t.items) body += item(t.name, t.file, position);
    text += track(t.name, body);
    media.emplace_back(t.file, t.channels);
  }
  Case& c = made_case("widths back", project_text(text), media);
  c.inputs_before = files_below(c.project.parent_path());
  run_all(cases_);
  check_case(c);
  const std::unique_ptr<RppNode> back = read_back_by_morvent(c);
  std::map<std::string, int> named;
  for (const auto& child : back->children)
    if (child->name == "TRACK") named[value_of(*child, "NAME")] += 1;
  for (const Track& t : tracks) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(named[t.name], 1);
    const RppNode* got = track_named(*back, t.name);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(value_of(*got, "NCHAN"), std::to_string(std::max(t.channels, 2)));
    std::vector<std::tuple<std::string, double, double>> items;
    for (const auto& child : got->children) {
      if (child->name != "ITEM") continue;
      std::string file;
      for (const auto& source : child->children)
        if (source->name == "SOURCE") file = fs::path(value_of(*source, "FILE")).filename().string();
      items.emplace_back(file, std::stod(value_of(*child, "POSITION")), std::stod(value_of(*child, "LENGTH")));
    }
    std::vector<std::tuple<std::string, double, double>> expected;
    for (const auto& [position, length] : t.items) expected.emplace_back(t.file, std::stod(position), std::stod(length));
    EXPECT_EQ(items, expected);
  }
  // The wide tracks' returns: the first takes the first channel of the track's bus, the second
  // the second (REAPER's mono source channel 1024 + its index).
  for (const std::string wide : {"Quad", "Six"}) {
    SCOPED_TRACE(wide);
    std::int64_t source = -1;
    std::int64_t index = 0;
    for (const auto& child : back->children) {
      if (child->name != "TRACK") continue;
      if (value_of(*child, "NAME") == wide) source = index;
      ++index;
    }
    for (int k = 1; k <= 2; ++k) {
      const RppNode* ret = track_named(*back, wide + " (" + std::to_string(k) + ")");
      ASSERT_NE(ret, nullptr);
      const TokenLine* receive = ret->find_line("AUXRECV");
      ASSERT_NE(receive, nullptr);
      ASSERT_GE(receive->size(), 9u);
      EXPECT_EQ((*receive)[1], std::to_string(source));
      // The track's first two channels (a 4-channel track's L and R of its Quad path).
      const int channel = k - 1;
      EXPECT_EQ((*receive)[8], std::to_string(1024 + channel));
    }
  }
}

TEST_F(ReportReadback, every_track_not_made_is_counted_and_named_with_its_cause) {
  // An empty track, one of a hardware output alone, and one whose only MIDI item is empty
  // beside its hardware output: three tracks not made, the summary and the list agreeing.
  const std::string hwout = "    HWOUT 0 0 1 0 0 0 0 -1:U -1\n";
  const std::string silent =
      "    <ITEM\n      POSITION 1\n      LENGTH 2\n      NAME \"silent\"\n      <SOURCE MIDI\n"
      "        HASDATA 1 960 QN\n        E 7680 b0 7b 00\n      >\n    >\n";
  Case& c = made_case("not made",
                      project_text(track("Vox", item("v", "m.wav")) + track("Empty", "") +
                                   track("Out only", hwout) + track("midi", hwout + silent)),
                      {{"m.wav", 1}});
  c.inputs_before = files_below(c.project.parent_path());
  run_all(cases_);
  check_case(c);
  const std::string report = flat(testing::read_file(session_folder(c) / "S-quorvel-report.txt"));
  EXPECT_NE(report.find(" 3 REAPER tracks have no track in the session (see TRACKS NOT MADE "
                        "below) "),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("TRACKS NOT MADE - 3 tracks of the project have no track in the "
                        "session. 1 of them plays no audio that the converter writes but is not "
                        "empty: its contribution to the sound is not present in the session. The "
                        "other 2 are empty, and the converter makes no track of an empty track "
                        "track 2 'Empty': it is empty (no item, no plug-in, no receive, and it "
                        "opens no folder), and an empty track is not made track 3 'Out only': it "
                        "is empty (no item, no plug-in, no receive, and it opens no folder), and "
                        "an empty track is not made; 1 hardware output (HWOUT) track 4 'midi': "
                        "its 1 MIDI item is not written (a MIDI item with nothing that starts "
                        "inside it (0 events of other kinds): not written); 1 hardware output "
                        "(HWOUT) NOT WRITTEN"),
            std::string::npos)
      << report;
}

// A track whose aux track the sends planner does not make: one that only receives, in a
// project at a pan law whose receives were not measured, and one whose item is of no kind
// written and which takes a receive. Each is listed once among the tracks not made, with the
// planner's reason, and that reason is not listed again among what is not written; the session
// read back holds no track for it.
TEST_F(ReportReadback, a_track_whose_aux_is_not_made_is_named_once_with_the_planners_reason) {
  const std::string receive = "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n";
  const std::string click =
      "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE CLICK\n      >\n    >\n";
  struct Expected {
    const char* track;
    const char* reason;
  };
  const Expected expected[] = {
      {"Verb",
       "track 2 'Verb': what REAPER plays through a receive was measured at PANLAWFLAGS 3 and a "
       "pan law of -3.01 or 0 dB, and at flags 0 and -3 or 0 dB, only; this project is at -6.02 "
       "dB, flags 3"},
      {"Click", "track 2 'Click': track 2 'Click' takes receives and holds items of no kind written"},
  };
  made_case("pan law", project_text("  PANLAW 0.5\n  PANLAWFLAGS 3\n" +
                                    track("Src", item("s", "m.wav")) + track("Verb", receive)),
            {{"m.wav", 1}});
  made_case("click", project_text(track("Src", item("s", "m.wav")) + track("Click", receive + click)),
            {{"m.wav", 1}});
  for (Case& c : cases_) c.inputs_before = files_below(c.project.parent_path());
  run_all(cases_);
  for (std::size_t k = 0; k < cases_.size(); ++k) {
    const Case& c = cases_[k];
    check_case(c);
    SCOPED_TRACE(c.title);
    const std::vector<std::string> lines =
        split_lines(testing::read_file(session_folder(c) / "S-quorvel-report.txt"));
    const std::string not_made = section_text(lines, "  TRACKS NOT MADE - ");
    const std::string reason = std::string(" ") + expected[k].reason;
    EXPECT_EQ(not_made,
              " TRACKS NOT MADE - 1 track of the project has no track in the session. It plays no "
              "audio that the converter writes but is not empty. Its contribution to the sound is "
              "not present in the session" + reason);
    // The reason stands once in the whole report.
    const std::string report = flat(testing::read_file(session_folder(c) / "S-quorvel-report.txt"));
    const std::string words = std::string(expected[k].reason).substr(std::string(expected[k].reason).find(": ") + 2);
    EXPECT_EQ(report.find(words), report.rfind(words)) << report;
    const std::unique_ptr<RppNode> back = read_back_by_morvent(c);
    EXPECT_EQ(track_named(*back, expected[k].track), nullptr);
    EXPECT_NE(track_named(*back, "Src"), nullptr);
  }
}

TEST_F(ReportReadback, every_note_about_a_track_is_filed_under_that_track) {
  // Two muted empty tracks of one name, the first with a height and a hardware output, and
  // two tracks of another name, the second with an item left out. The elements name the
  // tracks by their session names, with or without their numbers; the report lists every note
  // under its project track: a track not made in its entry alone, a track made by its own
  // label.
  auto one_channel = [](std::string text) {
    return text.insert(text.find('\n') + 1, "      CHANMODE 2\n");
  };
  Case& c = made_case(
      "filed",
      project_text(track("Vox", item("v", "m.wav")) +
                   track("Scratch", "    MUTESOLO 1 0 0\n    TRACKHEIGHT 192 0\n"
                                    "    HWOUT 0 0 1 0 0 0 0 -1:U -1\n") +
                   track("Vox", item("v2", "m.wav") + one_channel(item("half", "s.wav", "2"))) +
                   track("Scratch", "    MUTESOLO 1 0 0\n")),
      {{"m.wav", 1}, {"s.wav", 2}});
  c.inputs_before = files_below(c.project.parent_path());
  run_all(cases_);
  check_case(c);
  const std::string details = flat(testing::read_file(session_folder(c) / "S-quorvel-details.txt"));
  for (const char* note : {"Track mute NOT WRITTEN (track 2 'Scratch'): ",
                           "Track mute NOT WRITTEN (track 4 'Scratch.2'): ",
                           "Clip NOT WRITTEN (track 'Vox.2', item at line "})
    EXPECT_NE(details.find(note), std::string::npos) << note << "\n" << details;
  const std::vector<std::string> lines =
      split_lines(testing::read_file(session_folder(c) / "S-quorvel-report.txt"));
  EXPECT_EQ(section_text(lines, "  TRACKS NOT MADE - "),
            " TRACKS NOT MADE - 2 tracks of the project have no track in the session. Each is "
            "empty, and the converter makes no track of an empty track track 2 'Scratch': it is "
            "empty (no item, no plug-in, no receive, and it opens no folder), and an empty track "
            "is not made; the project mutes it, and the session has no track of that name; "
            "its height (large): the session has no track of that name; 1 hardware output (HWOUT) track "
            "4 'Scratch': it is empty (no item, no plug-in, no receive, and it opens no folder), "
            "and an empty track is not made; the project mutes it, and the session has no track of "
            "that name");
  EXPECT_EQ(section_text(lines, "  NOT WRITTEN - "),
            " NOT WRITTEN - 1 element within the project is not in the session. Each kind is "
            "listed once, with the tracks it affects track 3 'Vox', item at line 30: channel "
            "mode 2 (one channel of a file, or a downmix, was not taught): left out, as faltrix "
            "leaves it");
  // The second Vox is in the session as Vox.2 without the item left out; no Scratch is.
  const std::unique_ptr<RppNode> back = read_back_by_morvent(c);
  EXPECT_EQ(track_named(*back, "Scratch"), nullptr);
  EXPECT_EQ(track_named(*back, "Scratch.2"), nullptr);
  const RppNode* second = track_named(*back, "Vox.2");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(children_named(*second, "ITEM"), 1u);
}

TEST_F(ReportReadback, a_pro_q3_whose_settings_are_not_read_keeps_its_place_with_its_envelope_named) {
  // Two Pro-Q 3 instances of a real project whose saved document this converter does not read,
  // the first with a parameter envelope: each is an inactive placeholder in its place, the
  // count under NOT WRITTEN is of instances, and the envelope is named with its points.
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no shared fixtures";
  const std::string real = testing::read_file(testing::fixtures_dir() / "rpp" / "exvertus__test_track.rpp");
  const std::size_t from = real.find("      <VST \"VST: FabFilter Pro-Q 3 (FabFilter)\"");
  ASSERT_NE(from, std::string::npos);
  const std::string proq = real.substr(from, real.find("\n      >\n", from) + 9 - from);
  const std::string envelope =
      "      <PARMENV 5 0 1 0.5 \"Band 1 Frequency / Pro-Q 3\"\n        ACT 1 -1\n"
      "        PT 0 0.2 0\n        PT 0.5 0.4 0\n        PT 0.9 0.6 0\n      >\n";
  const std::string chain = "    <FXCHAIN\n" + proq + envelope + "      WAK 0 0\n" + proq +
                            "      WAK 0 0\n    >\n";
  Case& c = made_case("pro-q 3", project_text(track("Mix", item("x", "m.wav") + chain)),
                      {{"m.wav", 1}});
  c.inputs_before = files_below(c.project.parent_path());
  run_all(cases_);
  check_case(c);
  const std::string report = flat(testing::read_file(session_folder(c) / "S-quorvel-report.txt"));
  for (const char* row : {" 1 [inactive] FabFilter Pro-Q 3 - its settings were not read (the "
                          "number after the plug-in code is not 3) ",
                          " 2 [inactive] FabFilter Pro-Q 3 - its settings were not read (the "
                          "number after the plug-in code is not 3) "})
    EXPECT_NE(report.find(row), std::string::npos) << row << "\n" << report;
  EXPECT_NE(report.find(" FabFilter Pro-Q 3 x2: its settings were not read (the number after "
                        "the plug-in code is not 3) (an inactive insert keeps its place in the "
                        "chain) on track 1 'Mix' "),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(" track 1 'Mix': plug-in VST: FabFilter Pro-Q 3 (FabFilter): the "
                        "envelope of parameter 5 (Band 1 Frequency), 3 points, is NOT written: "
                        "the plug-in is not written with its settings, so none of its controls "
                        "is automated "),
            std::string::npos)
      << report;
  // The session holds both inserts, in the chain, under the plug-in's name.
  const std::unique_ptr<RppNode> back = read_back_by_morvent(c);
  const RppNode* mix = track_named(*back, "Mix");
  ASSERT_NE(mix, nullptr);
  std::vector<std::string> names;
  for (const auto& child : mix->children)
    if (child->name == "FXCHAIN")
      for (const auto& fx : child->children)
        if (!fx->args.empty()) names.push_back(fx->args.front());
  ASSERT_EQ(names.size(), 2u);
  for (const std::string& name : names) EXPECT_NE(name.find("FabFilter Pro-Q 3"), std::string::npos) << name;
}

// A MIDI item of one note.
const std::string kMidiNotes =
    "    <ITEM\n      POSITION 0\n      LENGTH 2\n      NAME \"n\"\n      <SOURCE MIDI\n"
    "        HASDATA 1 960 QN\n        E 0 90 3c 60\n        E 960 80 3c 00\n"
    "        E 6720 b0 7b 00\n      >\n    >\n";
// A chain of one instrument, which makes the track an instrument track.
const std::string kSynthChain =
    "    <FXCHAIN\n      <VST \"VSTi: ReaSynth (Cockos)\" reasynth.dll 0 \"\" "
    "1919251321<56535472657379726561737973796E74> \"\"\n        "
    "eXNlcu5e7f4AAAAAAgAAAAEAAAAAAAAAAgAAAAAAAAAEAAAAAAAAAAgAAAAAAAAAAgAAAAEAAAAAAAAAAgAAAAAA"
    "AAAIAAAAAAAAAAAAEAA=\n        AAAAAA==\n        AAAQAAAA\n      >\n      WAK 0 0\n    >\n";

// The section of a plug-in in a real project, from its opening line to its closing one, its
// lines ended by line feeds alone.
std::string real_plugin(const std::string& project, const std::string& opening) {
  std::string real = testing::read_file(testing::fixtures_dir() / "rpp" / project);
  real.erase(std::remove(real.begin(), real.end(), '\r'), real.end());
  const std::size_t from = real.find("      <VST \"" + opening + "\"");
  if (from == std::string::npos) return "";
  return real.substr(from, real.find("\n      >\n", from) + 9 - from);
}

TEST_F(ReportReadback, every_envelope_not_written_is_named_with_its_parameter_and_points) {
  // A real ReaComp and ReaEQ, written as Dyn3 and EQ3, each with a parameter envelope, and an
  // unknown plug-in on the master, a placeholder there, with one: the session holds none of the
  // envelopes, and the report names each with its plug-in, its parameter and what it holds.
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no shared fixtures";
  const std::string comp = real_plugin("lordB8r__Call Routing.rpp", "VST: ReaComp (Cockos)");
  const std::string eq = real_plugin("lordB8r__Call Routing.rpp", "VST: ReaEQ (Cockos)");
  ASSERT_FALSE(comp.empty() || eq.empty());
  const std::string chain =
      "    <FXCHAIN\n" + comp +
      "      <PARMENV 0 0 1 0.5 \"Threshold / ReaComp\"\n        PT 0 0.2 0\n        PT 1 0.4 0\n"
      "        PT 2 0.6 0\n      >\n      WAK 0 0\n" +
      eq + "      <PARMENV 3 0 1 0.5\n        POOLEDENVINST 1 0 1\n        PT 0 0.5 0\n"
           "        PT 1 0.6 0\n      >\n      WAK 0 0\n    >\n";
  const std::string master =
      "  <MASTERFXLIST\n    <JS loser/3BandEQ \"\"\n      0 200 0 2000 0 0\n    >\n"
      "    <PARMENV 1 0 1 0.5 \"Low / 3BandEQ\"\n      PT 0 0.1 0\n    >\n    WAK 0 0\n  >\n";
  Case& c = made_case("envelopes",
                      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n" + master +
                          track("Vox", item("v", "m.wav") + chain) + ">\n",
                      {{"m.wav", 1}});
  c.inputs_before = files_below(c.project.parent_path());
  run_all(cases_);
  check_case(c);
  const std::vector<std::string> lines =
      split_lines(testing::read_file(session_folder(c) / "S-quorvel-report.txt"));
  const std::string not_written = section_text(lines, "  NOT WRITTEN - ");
  const std::string avid = ", and which of its controls a parameter of REAPER's plug-in becomes in "
                           "automation was not taught ";
  for (const std::string& named : std::vector<std::string>{
           "master: plug-in loser/3BandEQ: the envelope of parameter 1 (Low), 1 point, is NOT "
        "written: the plug-in is not written with its settings, so none of its controls is "
        "automated ",
        "track 1 'Vox': plug-in VST: ReaComp (Cockos): the envelope of parameter 0 (Threshold), 3 "
        "points, is NOT written: it is written as Avid's Dyn3 Compressor/Limiter" + avid,
        "track 1 'Vox': plug-in VST: ReaEQ (Cockos): the envelope of parameter 3, 2 points and 1 "
        "automation item, is NOT written: it is written as Avid's EQ3 7-Band" + avid})
    EXPECT_NE((not_written + " ").find(named), std::string::npos) << named << "\n" << not_written;
  EXPECT_EQ(not_written.find("parameter envelope"), std::string::npos) << not_written;
  // Read back: Dyn3 and EQ3 on the track and the placeholder on the master, no envelope.
  const std::unique_ptr<RppNode> back = read_back_by_morvent(c);
  const RppNode* vox = track_named(*back, "Vox");
  ASSERT_NE(vox, nullptr);
  std::vector<std::string> presets;
  std::size_t envelopes = 0;
  for (const RppNode* chain_of : std::vector<const RppNode*>{back.get(), vox})
    for (const auto& list : chain_of->children) {
      if (list->name != "FXCHAIN" && list->name != "MASTERFXLIST") continue;
      for (const auto& fx : list->children) envelopes += fx->name == "PARMENV" ? 1 : 0;
      for (const TokenLine& line : list->lines)
        if (line.size() >= 2 && line[0] == "PRESETNAME") presets.push_back(line[1]);
    }
  EXPECT_EQ(envelopes, 0u);
  ASSERT_GE(presets.size(), 3u);
  EXPECT_EQ(presets.front(), "** not recognized - replace me here");  // the master's placeholder
  EXPECT_EQ(presets[1].rfind("Dyn3 Compressor/Limiter", 0), 0u) << presets[1];
  EXPECT_EQ(presets[2].rfind("EQ3 7-Band", 0), 0u) << presets[2];
}

TEST_F(ReportReadback, a_midi_tracks_mute_is_written_and_its_fader_named) {
  // A muted MIDI track (no instrument) at +6 dB and panned, and an instrument track at +6 dB:
  // the MIDI element writes the mute, so no note says it is not; the MIDI track's fader and
  // pan, which a Pro Tools MIDI track has not, are named; the instrument track's fader is
  // written.
  const std::string& notes = kMidiNotes;
  const std::string& synth = kSynthChain;
  Case& c = made_case(
      "midi mix",
      project_text(track("Keys", "    VOLPAN 2 0.25 -1 -1 1\n    MUTESOLO 1 0 0\n" + notes) +
                   track("Synth", "    VOLPAN 2 0 -1 -1 1\n" + synth + notes)),
      {});
  c.inputs_before = files_below(c.project.parent_path());
  run_all(cases_);
  check_case(c);
  const std::string details = flat(testing::read_file(session_folder(c) / "S-quorvel-details.txt"));
  EXPECT_EQ(details.find("Track mute NOT WRITTEN"), std::string::npos) << details;
  EXPECT_NE(details.find("MIDI NOT WRITTEN (track 1 'Keys': its fader at +6.0 dB and its pan at "
                         "25: its MIDI items are on a MIDI track, which in Pro Tools has no fader "
                         "or pan (the track holds no instrument plug-in, VSTi, VST3i, CLAPi, AUi, "
                         "LV2i or DXi, that makes an INSTRUMENT track))"),
            std::string::npos)
      << details;
  EXPECT_EQ(details.find("track 2 'Synth': its fader at"), std::string::npos) << details;
  const std::unique_ptr<RppNode> back = read_back_by_morvent(c);
  const RppNode* keys = track_named(*back, "Keys");
  const RppNode* synth_back = track_named(*back, "Synth");
  ASSERT_NE(keys, nullptr);
  ASSERT_NE(synth_back, nullptr);
  const TokenLine* mute = keys->find_line("MUTESOLO");
  ASSERT_TRUE(mute != nullptr && mute->size() >= 2);
  EXPECT_EQ((*mute)[1], "1");
  const TokenLine* volume = synth_back->find_line("VOLPAN");
  ASSERT_TRUE(volume != nullptr && volume->size() >= 2);
  EXPECT_NEAR(std::stod((*volume)[1]), 1.995262, 1e-4);  // +6.0 dB
}

TEST_F(ReportReadback, the_strip_of_a_midi_track_is_named_with_its_cause) {
  // One colour (#ff0000, not a Pro Tools swatch), solo and height on a MIDI track, an
  // instrument track and an audio track. The session holds them on the audio track alone: the
  // notes name the MIDI element's tracks as the place the strip writer does not know, and claim
  // no nearest colour or height for them.
  const std::string strip = "    PEAKCOL 16777471\n    MUTESOLO 0 1 0\n    TRACKHEIGHT 60 0 0\n";
  Case& c = made_case("midi strips",
                      project_text(track("Keys", strip + kMidiNotes) +
                                   track("Synth", strip + kSynthChain + kMidiNotes) +
                                   track("Vox", strip + item("v", "m.wav"))),
                      {{"m.wav", 1}});
  c.inputs_before = files_below(c.project.parent_path());
  run_all(cases_);
  check_case(c);
  const std::string details = flat(testing::read_file(session_folder(c) / "S-quorvel-details.txt"));
  for (const char* note :
       {"Track strip NOT WRITTEN (track 1 'Keys': its solo, height (small) and color (swatch 9)): a MIDI track, "
        "which the MIDI element makes after the strips are written; where a MIDI track's strip keeps these "
        "settings was not taught ",
        "Track strip NOT WRITTEN (track 2 'Synth': its solo, height (small) and color (swatch 9)): an instrument "
        "track, which the MIDI element makes after the strips are written; where an instrument track's strip "
        "keeps these settings was not taught ",
        "NOTE (strips): track 3 'Vox': track color #ff0000: not one of Pro Tools' 69 track "
        "colors, written as the nearest by eye, number 9 "})
    EXPECT_NE(details.find(note), std::string::npos) << note << "\n" << details;
  for (const char* absent : {"NOTE (strips): track 1 ", "NOTE (strips): track 2 ",
                             "the session has no track of that name"})
    EXPECT_EQ(details.find(absent), std::string::npos) << absent << "\n" << details;
  const std::string report = flat(testing::read_file(session_folder(c) / "S-quorvel-report.txt"));
  EXPECT_EQ(report.find("written as the nearest by eye, number 9 (#bd1e0d, CIEDE2000 8.0) on "),
            std::string::npos)
      << report;
  // Read back: the audio track has its colour and solo, the MIDI element's tracks neither.
  const std::unique_ptr<RppNode> back = read_back_by_morvent(c);
  for (const char* name : {"Keys", "Synth", "Vox"}) {
    SCOPED_TRACE(name);
    const RppNode* t = track_named(*back, name);
    ASSERT_NE(t, nullptr);
    const TokenLine* colour = t->find_line("PEAKCOL");
    const TokenLine* solo = t->find_line("MUTESOLO");
    ASSERT_TRUE(colour != nullptr && colour->size() >= 2 && solo != nullptr && solo->size() >= 3);
    const bool audio = std::string(name) == "Vox";
    EXPECT_EQ((std::stoll((*colour)[1]) & 0x1000000) != 0, audio);
    EXPECT_EQ((*solo)[2] != "0", audio);
  }
}

TEST_F(ReportReadback, the_header_tempo_is_the_one_the_session_plays) {
  // The TEMPO line says 120, the tempo envelope's first point 79: REAPER plays 79, the
  // session is written at 79, and the header says so.
  Case& c = made_case("tempo",
                      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                      "  TEMPO 120 4 4\n  <TEMPOENVEX\n    ACT 1 -1\n    PT 0 79 1 262148 0 1\n"
                      "  >\n" + track("Vox", item("v", "m.wav")) + ">\n",
                      {{"m.wav", 1}});
  c.inputs_before = files_below(c.project.parent_path());
  run_all(cases_);
  check_case(c);
  const std::string report = testing::read_file(session_folder(c) / "S-quorvel-report.txt");
  EXPECT_NE(report.find("\nproject  REAPER 7.0, 48000 Hz, 30 fps, 79 BPM\n"), std::string::npos)
      << report;
  const std::unique_ptr<RppNode> back = read_back_by_morvent(c);
  const TokenLine* tempo = back->find_line("TEMPO");
  ASSERT_TRUE(tempo != nullptr && tempo->size() >= 2);
  EXPECT_EQ(std::stod((*tempo)[1]), 79.0);
}

TEST_F(ReportReadback, the_header_timecode_is_the_one_the_session_was_written_with) {
  // Projects of REAPER's frame rates and starts: the header names the rate and start that the
  // session's timecode setup holds, read back; then a session's middle model, written by
  // morvent, converted again: the header says the input was a middle model, with the timecode
  // the model carries.
  struct Row {
    std::string rate, flag, offset;  // TIMEMODE's frame rate and flag, PROJOFFS in seconds
    std::string display, start;      // the header's rate and start line
    std::string key;
    std::uint32_t frames;  // the session's timecode setup
  };
  const std::vector<Row> rows = {
      {"24", "0", "0", "24 fps", "00:00:00:00", "24", 0},
      {"25", "0", "3600", "25 fps", "01:00:00:00", "25", 90000},
      {"30", "2", "0", "29.97 fps", "00:00:00:00", "2997", 0},
      {"30", "1", "3600", "29.97 fps drop frame", "01:00:00;00", "2997drop", 107892},
      {"24", "2", "0", "23.976 fps", "00:00:00:00", "23976", 0},
  };
  for (const Row& r : rows)
    made_case("timecode " + r.key,
              "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
              "  TIMEMODE 1 5 -1 " + r.rate + " " + r.flag + " 0 -1\n  PROJOFFS " + r.offset +
                  " 0 0\n" + track("Vox", item("v", "m.wav")) + ">\n",
              {{"m.wav", 1}});
  for (Case& c : cases_) c.inputs_before = files_below(c.project.parent_path());
  run_all(cases_);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const Case& c = cases_[i];
    SCOPED_TRACE(c.title);
    check_case(c);
    const std::string report = testing::read_file(session_folder(c) / "S-quorvel-report.txt");
    EXPECT_NE(report.find("\nconversion  REAPER project (.rpp) to Pro Tools session (.ptx)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\nproject  REAPER 7.0, 48000 Hz, " + r.display + ", 120 BPM\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\nstart    " + r.start + "\n"), std::string::npos) << report;
    std::string key, error;
    std::uint32_t start = 0;
    bool unreadable = false;
    ASSERT_TRUE(read_timecode_block(testing::read_file(session_folder(c) / "S.ptx"), key, start,
                                    error, unreadable))
        << error;
    EXPECT_EQ(key, r.key);
    EXPECT_EQ(start, r.frames);
  }

  // The 25 fps session from one hour, through morvent's middle model.
  const Case& from = cases_[1];
  const fs::path model = session_folder(from).parent_path() / "S.quorvel";
  ASSERT_EQ(testing::exit_status(kMorvent, {(session_folder(from) / "S.ptx").string(), "-o",
                                            model.string()}),
            0);
  const fs::path again = session_folder(from).parent_path() / "again";
  std::string console;
  ASSERT_TRUE(testing::program_output({kFaltrix, model.string(), "-o", again.string()}, console))
      << console;
  const std::string report = testing::read_file(again / "again-quorvel-report.txt");
  EXPECT_NE(report.find("\nconversion  middle model (.quorvel) to Pro Tools session (.ptx)\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\nproject  middle model version 82, 48000 Hz, 25 fps, 120 BPM\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\nstart    01:00:00:00\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("REAPER project (.rpp)"), std::string::npos) << report;
  EXPECT_EQ(report.find("REAPER 7.0"), std::string::npos) << report;
}

// The report of a real project whose ReaComp and ReaEQ are written with settings that do not
// play as REAPER plays them, with six other inserts (placeholders among them) on its 'Vox'.
TEST_F(ReportReadback, a_plugin_that_plays_differently_needs_a_look_and_the_inserts_are_counted) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no shared fixtures";
  const fs::path folder = testing::fixtures_dir() / "rpp";
  const fs::path in = tmp_.path() / "call routing" / "in";
  fs::create_directories(in);
  fs::copy(folder / "lordB8r__media", in, fs::copy_options::recursive);
  fs::copy_file(folder / "lordB8r__Call Routing.rpp", in / "p.rpp");
  cases_.push_back({"call routing", in / "p.rpp", {}, false, {}, {}});
  Case& c = cases_.back();
  c.inputs_before = files_below(in);
  run_all(cases_);
  check_case(c);
  const std::string text = testing::read_file(session_folder(c) / "S-quorvel-report.txt");
  const std::vector<std::string> lines = split_lines(text);
  const std::string report = flat(text);
  // Under WRITTEN DIFFERENTLY, each with its track and plug-in.
  const std::string differently = section_text(lines, "  WRITTEN DIFFERENTLY");
  for (const char* expected :
       {" track 1 'Vox': plug-in VST: ReaComp (Cockos), its wet gain of -13.8 dB: Dyn3's gain "
        "does not go under 0 dB, written 0 (the track plays 13.8 dB louder than in REAPER) ",
        " track 1 'Vox': plug-in VST: ReaEQ (Cockos), band 4: EQ3 plays it up to 14.0 dB away "
        "from REAPER "})
    EXPECT_NE((differently + " ").find(expected), std::string::npos) << expected << "\n"
                                                                      << differently;
  // Their lines under EVERY PLUG-IN point there; the heading of the track counts the session's
  // inserts, and so does its row.
  for (const char* row : {" 1 [settings] ReaComp - it plays differently from REAPER (see WRITTEN "
                          "DIFFERENTLY) ",
                          " 3 [settings] ReaEQ - it plays differently from REAPER (see WRITTEN "
                          "DIFFERENTLY) "})
    EXPECT_NE(report.find(row), std::string::npos) << row << "\n" << report;
  EXPECT_NE(text.find("\n  Vox (7 inserts in the session)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  1   Vox                                    1     0   7  mono audio\n"),
            std::string::npos)
      << text;
  // Read back: the session and morvent's project of it hold those seven inserts on Vox.
  std::size_t on_vox = 0;
  for (const addinsert::TrackInsert& insert :
       addinsert::read_track_inserts(testing::read_file(session_folder(c) / "S.ptx"), ""))
    on_vox += insert.track_name == "Vox" ? 1 : 0;
  EXPECT_EQ(on_vox, 7u);
  const std::unique_ptr<RppNode> back = read_back_by_morvent(c);
  const RppNode* vox = track_named(*back, "Vox");
  ASSERT_NE(vox, nullptr);
  std::size_t chain = 0;
  for (const auto& child : vox->children)
    if (child->name == "FXCHAIN")
      for (const auto& fx : child->children) chain += fx->name == "PARMENV" ? 0 : 1;
  EXPECT_EQ(chain, 7u);
}

TEST_F(ReportReadback, the_details_file_counts_the_audio_files_the_session_holds) {
  // Six MP3 files, each decoded into a WAV copy: the session's Audio Files holds six, and the
  // details file says six.
  const fs::path in = tmp_.path() / "mp3" / "in";
  fs::create_directories(in);
  std::string tracks;
  for (int i = 1; i <= 6; ++i) {
    const std::string name = "take" + std::to_string(i) + ".mp3";
    ASSERT_TRUE(testing::run_program({"ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i",
                                      "sine=frequency=" + std::to_string(220 * i) +
                                          ":sample_rate=48000:duration=1",
                                      "-c:a", "libmp3lame", (in / name).string()}));
    tracks += track("T" + std::to_string(i),
                    "    <ITEM\n      POSITION 0\n      LENGTH 0.5\n      <SOURCE MP3\n"
                    "        FILE \"" + name + "\"\n      >\n    >\n");
  }
  testing::write_file(in / "p.rpp", project_text(tracks));
  cases_.push_back({"mp3", in / "p.rpp", {}, false, {}, {}});
  Case& c = cases_.back();
  c.inputs_before = files_below(in);
  run_all(cases_);
  check_case(c);
  std::size_t copies = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(session_folder(c) / "Audio Files"))
    copies += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(copies, 6u);
  const std::string details = testing::read_file(session_folder(c) / "S-quorvel-details.txt");
  EXPECT_NE(details.find("\naudio      6 file(s) copied into the session's Audio Files\n"),
            std::string::npos)
      << details;
  // morvent finds each track's file in the session's Audio Files.
  const std::unique_ptr<RppNode> back = read_back_by_morvent(c);
  std::set<std::string> files;
  for (const auto& t : back->children)
    for (const auto& i : t->children)
      for (const auto& source : i->children)
        if (const TokenLine* file = source->find_line("FILE"); file != nullptr && file->size() >= 2)
          files.insert(fs::path((*file)[1]).filename().string());
  EXPECT_EQ(files.size(), 6u);
}

TEST_F(ReportReadback, no_report_of_a_real_session_through_its_middle_model_names_the_converters_inside) {
  // Every real session, written as a middle model by morvent and converted by faltrix: each
  // converts, and what the user reads names no file, function, step or block of the program's.
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no shared fixtures";
  std::size_t sessions = 0;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(testing::fixtures_dir() / "ptx")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".ptx") continue;
    SCOPED_TRACE(entry.path().string());
    const fs::path work = tmp_.path() / ("session" + std::to_string(sessions++));
    fs::create_directories(work);
    const fs::path model = work / "S.quorvel";
    ASSERT_EQ(testing::exit_status(kMorvent, {entry.path().string(), "-o", model.string()}), 0);
    std::string console;
    EXPECT_TRUE(testing::program_output({kFaltrix, model.string(), "-o", (work / "S").string()},
                                        console))
        << console;
    names_nothing_inside("the report", testing::read_file(work / "S" / "S-quorvel-report.txt"),
                         true);
    names_nothing_inside("the details file",
                         testing::read_file(work / "S" / "S-quorvel-details.txt"), false);
    names_nothing_inside("the console", console, false);
  }
  EXPECT_GE(sessions, 5u);
}

}  // namespace
}  // namespace korrin
