// The plug-ins element: its readers of the project (receives, folders, layer notes) and whole
// conversions through the program, which run it in its place in the pass.
#include "plugins/ptx_mm2plugs_element.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "plugins/ptx_addinsert.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"
#include "support/cli_run.h"
#include "support/env_switch.h"
#include "support/media_tools.h"
#include "support/plug_sections.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

RppFlat flat(const std::string& tracks) {
  RppFlat out;
  std::string error;
  EXPECT_TRUE(mmmidi::parse("<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n" + tracks +
                                ">\n",
                            out, error))
      << error;
  return out;
}

std::string track(const std::string& name, const std::string& lines) {
  return "  <TRACK\n    NAME " + name + "\n" + lines + "  >\n";
}

TEST(mm2plugs_element, folders_follow_the_isbus_lines) {
  struct Case {
    std::vector<std::string> isbus;  // per track, empty for none
    std::vector<bool> in_folder;
  };
  const Case cases[] = {
      {{"", "1 1", "", "2 -1", ""}, {false, false, true, true, false}},
      {{"1 1", "2 -3", ""}, {false, true, false}},
      {{"1 1", "1 1", "2 -1", "", "2 -1", ""}, {false, true, true, true, true, false}},
      {{"x 1", ""}, {false, false}},
  };
  for (const Case& c : cases) {
    std::string text;
    for (std::size_t i = 0; i < c.isbus.size(); ++i)
      text += track("T" + std::to_string(i), c.isbus[i].empty() ? "" : "    ISBUS " + c.isbus[i] + "\n");
    const RppFlat project = flat(text);
    EXPECT_EQ(mm2plugs::folder_flags(project, mm2plugs::project_tracks(project)), c.in_folder);
  }
}

TEST(mm2plugs_element, receives_by_source_and_a_source_that_is_no_number) {
  const RppFlat project =
      flat(track("A", "") + track("B", "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n") +
           track("C", "    AUXRECV 0 3 1 0 0 0 0 0 0 -1:U 0 -1 ''\n    AUXRECV 1 1\n"));
  mm2plugs::PlugsPass pass;
  mm2plugs::read_receives(project, mm2plugs::project_tracks(project), pass);
  using Receives = std::vector<std::pair<std::int32_t, std::string>>;
  EXPECT_EQ(pass.receives_from[1], (Receives{{2, "0"}, {3, "3"}}));
  EXPECT_EQ(pass.receives_from[2], (Receives{{3, "1"}}));
  EXPECT_EQ(pass.early_sources, (std::set<std::int32_t>{1, 2}));

  // A receive whose source is no number is left out (the sends element names it).
  const RppFlat bad = flat(track("A", "") + track("B", "    AUXRECV x 0 1\n    AUXRECV 0 0 1\n"));
  mm2plugs::PlugsPass other;
  mm2plugs::read_receives(bad, mm2plugs::project_tracks(bad), other);
  EXPECT_EQ(other.receives_from.size(), 1u);
  EXPECT_EQ(other.receives_from[1], (Receives{{2, "0"}}));
}

TEST(mm2plugs_element, layer_notes_name_their_track_exactly) {
  const std::vector<std::string> notes = {
      "Clip NOT WRITTEN (track 'Gtr', item 'a' at 0.000 s): on a LAYER track of its own",
      "Clip NOT WRITTEN (track 'Bass', item 'b' at 0.000 s): no layer here",
  };
  EXPECT_EQ(mm2plugs::layer_track_names(notes, {"Gt", "Gtr", "Bass"}),
            std::set<std::string>{"Gtr"});
}

// Whole conversions, the project written at test time into a temporary folder.
struct Converted {
  testing::TempDir dir;
  testing::ConvertedRun run;
};

std::unique_ptr<Converted> convert(const std::string& tracks) {
  auto c = std::make_unique<Converted>();
  const fs::path project = c->dir.path() / "p.rpp";
  testing::write_file(project, "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                                   tracks + ">\n");
  c->run = testing::convert_kept(project, c->dir.path() / "out" / "S");
  return c;
}

bool holds(const std::vector<std::string>& notes, const std::string& part) {
  return std::any_of(notes.begin(), notes.end(),
                     [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

bool has_step(const StepList& steps, const std::string& name) {
  return std::any_of(steps.begin(), steps.end(),
                     [&](const StepEntry& s) { return s.script == name; });
}

// A receive whose source is no number costs that receive alone: the plug-ins element writes the
// chain of the other track, and the sends element names the receive.
TEST(mm2plugs_element, a_receive_from_no_number_costs_only_that_receive) {
  const auto c = convert(track("A", "    <FXCHAIN\n" + testing::unknown_vst_section("P") + "    >\n") +
                         track("B", "    AUXRECV x 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"));
  EXPECT_EQ(c->run.outcome.code, 0) << c->run.outcome.out;
  EXPECT_TRUE(holds(c->run.notes, "Send NOT WRITTEN (track 2 'B'): AUXRECV is not a number: 'x': "
                                  "that receive is not written"))
      << c->run.outcome.out;
  EXPECT_FALSE(holds(c->run.notes, "Plug-ins NOT WRITTEN: ")) << c->run.outcome.out;
  EXPECT_TRUE(has_step(c->run.steps, "mmplug.py"));
  // The elements after it still ran: the session was written with its colour coding.
  EXPECT_FALSE(c->run.session.empty());
  EXPECT_TRUE(holds(c->run.notes, "Color Coding: "));
}

// One plug-in too many costs that plug-in alone: the first ten of eleven are written as a chain
// of ten is (the same inserts read back), and the eleventh is named with the reason, in the
// console's lines as in the report's list of every plug-in.
TEST(mm2plugs_element, an_eleventh_plugin_costs_itself_and_the_first_ten_are_written) {
  const auto chain_of = [](int count) {
    std::string chain;
    for (int i = 0; i < count; ++i) chain += testing::unknown_vst_section("P" + std::to_string(i));
    return convert(track("Gtr", "    <FXCHAIN\n" + chain + "    >\n"));
  };
  const auto ten = chain_of(10);
  const auto eleven = chain_of(11);
  ASSERT_EQ(ten->run.outcome.code, 0) << ten->run.outcome.out;
  ASSERT_EQ(eleven->run.outcome.code, 0) << eleven->run.outcome.out;
  const auto inserts = [](const Bytes& session) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const addinsert::InsertReading& r : addinsert::read_insert_types(session))
      got.emplace_back(r.track_name, r.type_name);
    return got;
  };
  EXPECT_EQ(inserts(eleven->run.session).size(), 10u);
  EXPECT_EQ(inserts(eleven->run.session), inserts(ten->run.session));
  EXPECT_TRUE(holds(eleven->run.notes, "Plug-ins: 10 insert(s) written")) << eleven->run.outcome.out;
  const std::string past = "Plug-in NOT WRITTEN (track 1 'Gtr'): plug-in VST: P10 (Nobody): NOT "
                           "written: a Pro Tools track holds ten inserts";
  EXPECT_TRUE(std::count(eleven->run.notes.begin(), eleven->run.notes.end(), past) == 1)
      << eleven->run.outcome.out;
  for (const char* gone : {"chain_split", "more than ten", " FX\""})
    EXPECT_FALSE(holds(eleven->run.notes, gone)) << gone;
  // The report lists the ten as the chain of ten does and the eleventh with its reason.
  const std::string report =
      testing::read_file(eleven->dir.path() / "out" / "S" / "S-quorvel-report.txt");
  const std::string ten_report =
      testing::read_file(ten->dir.path() / "out" / "S" / "S-quorvel-report.txt");
  const std::string line10 = ten_report.substr(ten_report.find("    10 [inactive] P9"));
  EXPECT_NE(report.find(line10.substr(0, line10.find("\n"))), std::string::npos) << report;
  EXPECT_NE(report.find("    11 [dropped ] P10                         - a Pro Tools track holds "
                        "ten\n      inserts\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("the converter's account does not mention this plug-in"),
            std::string::npos)
      << report;
}

// A plug-in named outside ASCII costs no other insert: its placeholder is named in ASCII (the
// characters outside it left out, "Plug-in" when none is left) and the whole chain is written.
TEST(mm2plugs_element, plugin_names_outside_ascii_get_ascii_placeholders) {
  const auto c = convert(
      track("Gtr", "    <FXCHAIN\n" + testing::unknown_vst_section("Echo") +
                       testing::unknown_vst_section("Synth\xc3\xa9 (\xc3\x9cn\xc3\xaf" "code)") +
                       testing::unknown_vst_section("\xe3\x82\xb7\xe3\x83\xb3\xe3\x82\xbb") +
                       "    >\n") +
      track("Bass", "    <FXCHAIN\n" + testing::unknown_vst_section("Echo") + "    >\n"));
  ASSERT_EQ(c->run.outcome.code, 0) << c->run.outcome.out;
  EXPECT_TRUE(holds(c->run.notes, "Plug-ins: 4 insert(s) written")) << c->run.outcome.out;
  EXPECT_TRUE(holds(c->run.notes, "track 1 'Gtr': plug-in VST: Synth\xc3\xa9 (\xc3\x9cn\xc3\xaf" "code) "
                                  "(Nobody) is in the session as an INACTIVE placeholder insert "
                                  "named 'Synth (ncode)'"))
      << c->run.outcome.out;
  const std::vector<addinsert::InsertReading> read = addinsert::read_insert_types(c->run.session);
  std::vector<std::pair<std::string, std::string>> got;
  for (const addinsert::InsertReading& r : read) {
    got.emplace_back(r.track_name, r.type_name);
    EXPECT_TRUE(r.inactive) << r.type_name;
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"Gtr", "Echo"}, {"Gtr", "Synth (ncode)"}, {"Gtr", "Plug-in"}, {"Bass", "Echo"}}));
}

// REAPER's volume and polarity plug-ins on a stereo track are Avid's multi-mono Trim, whose
// bypass was not taught: bypassed, each costs its own insert (an inactive placeholder keeps its
// place, with the note why), and the Trims that play are written after them.
TEST(mm2plugs_element, bypassed_trims_of_a_stereo_track_cost_only_themselves) {
  testing::TempDir dir;
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "2",
                                 (dir.path() / "st.wav").string(), "synth", "0.5", "sine", "440"}));
  const auto js = [](const std::string& name, const std::string& sliders, bool bypassed) {
    return std::string("      BYPASS ") + (bypassed ? "1" : "0") + " 0 0\n      <JS " + name +
           " \"\"\n        " + sliders + "\n      >\n";
  };
  const fs::path project = dir.path() / "p.rpp";
  testing::write_file(
      project, "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                   track("Gtr", "    <FXCHAIN\n" + js("utility/volume", "2 -", true) +
                                    js("IX/StereoPhaseInvert", "1", true) +
                                    js("utility/volume", "2 -", false) +
                                    js("IX/StereoPhaseInvert", "1", false) +
                                    "    >\n    <ITEM\n      POSITION 0\n      LENGTH 0.5\n"
                                    "      <SOURCE WAVE\n        FILE \"st.wav\"\n      >\n    >\n") +
                   ">\n");
  const testing::ConvertedRun run = testing::convert_kept(project, dir.path() / "out" / "S");
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out;
  const std::string one_side =
      "Plug-in NOT WRITTEN (track 1 'Gtr'): plug-in JS: IX/StereoPhaseInvert: NOT written: it is "
      "bypassed or inactive, and it flips one channel of a stereo track, which takes Avid's "
      "multi-mono Trim: a multi-mono Trim that does not play was not taught";
  EXPECT_TRUE(holds(run.notes, one_side)) << run.outcome.out;
  EXPECT_TRUE(holds(run.notes, "Plug-ins: 4 insert(s) written")) << run.outcome.out;
  const std::vector<addinsert::InsertReading> read = addinsert::read_insert_types(run.session);
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].type_name, "utility/volume");
  EXPECT_EQ(read[1].type_name, "IX/StereoPhaseInvert");
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_TRUE(read[k].inactive) << k;
    EXPECT_FALSE(read[k].bypassed) << k;
  }
  for (std::size_t k = 2; k < 4; ++k) {
    EXPECT_EQ(read[k].track_name, "Gtr");
    EXPECT_EQ(read[k].type_name.rfind("Trim", 0), 0u) << read[k].type_name;
    EXPECT_FALSE(read[k].inactive) << k;
    EXPECT_FALSE(read[k].bypassed) << k;
  }

  // Bypassed plug-ins made inactive instead (--offline-bypassed-fx): the same inserts, inactive.
  std::vector<addinsert::InsertReading> inactive;
  {
    const testing::EnvSwitch offline("FALTRIX_OFFLINEBYPASSED", "1");
    const testing::ConvertedRun o = testing::convert_kept(project, dir.path() / "out" / "O");
    ASSERT_EQ(o.outcome.code, 0) << o.outcome.out;
    EXPECT_TRUE(holds(o.notes, one_side)) << o.outcome.out;
    inactive = addinsert::read_insert_types(o.session);
  }
  ASSERT_EQ(inactive.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(inactive[k].inactive, k < 2) << k;

  // The real project where this was met: track Keith's first receive taken from channels 1/2
  // makes it a stereo aux track, whose bypassed volume plug-in was such a Trim.
  if (testing::fixtures_dir().empty()) return;
  std::string text = testing::read_file(testing::fixture("rpp/glutones__toast-band-session.RPP"));
  const std::string receive = "AUXRECV 1 0 1 0 0 0 0 -1 0 -1:U 0 -1 ''";
  ASSERT_NE(text.find(receive), std::string::npos);
  text.replace(text.find(receive), receive.size(), "AUXRECV 1 0 1 0 0 0 0 0 0 -1:U 0 -1 ''");
  testing::write_file(dir.path() / "toast.rpp", text);
  const testing::ConvertedRun toast =
      testing::convert_kept(dir.path() / "toast.rpp", dir.path() / "out" / "T");
  EXPECT_EQ(toast.outcome.code, 0) << toast.outcome.out;
  EXPECT_TRUE(holds(toast.notes, "Plug-in NOT WRITTEN (track 1 'Keith'): plug-in JS: "
                                 "utility/volume: NOT written: "))
      << toast.outcome.out;
}

// Two plug-ins of one name on one track, the first bypassed: with bypassed plug-ins left out,
// the report gives each instance its own outcome by its place in the chain, not the first
// outcome of that name to the first instance. The written session agrees.
TEST(mm2plugs_element, same_named_plugins_keep_their_own_lines_in_the_report) {
  const std::string compressor = testing::dyn_state(
      {{8, 0.25f}, {12, 0.0303f}, {16, 0.01f}, {20, 0.05f}, {32, 1.0f}, {52, 1.0f}});
  const std::string comp_id = "1919247213<5653547265636D726561636F6D700000>";
  const auto bypassed = [](std::string section) {
    return section.replace(section.find("BYPASS 0"), 8, "BYPASS 1");
  };
  struct Case {
    std::string what;
    std::string chain;
    std::vector<std::string> lines;  // the track's rows under EVERY PLUG-IN, without remarks
    std::size_t inserts;
  };
  const std::vector<Case> cases = {
      {"a compressor left out, then one written",
       bypassed(testing::vst_section("VST: ReaComp (Cockos)", comp_id, compressor)) +
           testing::vst_section("VST: ReaComp (Cockos)", comp_id, compressor),
       {"     1 [dropped ] ReaComp", "     2 [settings] ReaComp"}, 1},
      {"an unknown plug-in left out, then one in its place",
       bypassed(testing::unknown_vst_section("Echo")) + testing::unknown_vst_section("Echo"),
       {"     1 [dropped ] Echo", "     2 [inactive] Echo"}, 1},
      {"an unknown plug-in in its place, then one left out",
       testing::unknown_vst_section("Echo") + bypassed(testing::unknown_vst_section("Echo")),
       {"     1 [inactive] Echo", "     2 [dropped ] Echo"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const fs::path project = dir.path() / "p.rpp";
    testing::write_file(project, "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                                     track("Gtr", "    <FXCHAIN\n" + c.chain + "    >\n") + ">\n");
    const fs::path folder = dir.path() / "out" / "S";
    const testing::EnvSwitch skip("FALTRIX_SKIPBYPASSED", "1");  // --skip-bypassed-fx
    const testing::ConvertedRun run = testing::convert_kept(project, folder);
    ASSERT_EQ(run.outcome.code, 0) << run.outcome.out;
    EXPECT_EQ(addinsert::read_insert_types(run.session).size(), c.inserts);
    const std::string report = testing::read_file(folder / "S-quorvel-report.txt");
    std::size_t at = report.find("\n  Gtr\n");
    ASSERT_NE(at, std::string::npos) << report;
    at += 7;
    for (const std::string& line : c.lines) {
      const std::size_t end = report.find('\n', at);
      ASSERT_NE(end, std::string::npos);
      EXPECT_EQ(report.substr(at, line.size()), line) << report.substr(at, end - at);
      // The next row: past the remarks wrapped onto lines of their own.
      at = end + 1;
      while (report.compare(at, 7, "       ") == 0) at = report.find('\n', at) + 1;
    }
  }
}

// The fixture projects convert, and the element's place in the pass leaves no stand-in note.
TEST(mm2plugs_element, the_fixture_projects_still_convert) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const char* name : {"lordB8r__Call Routing.rpp", "exvertus__test_track.rpp",
                           "glutones__toast-band-session.RPP"}) {
    SCOPED_TRACE(name);
    testing::TempDir dir;
    const fs::path from = testing::fixture(std::string("rpp/") + name);
    const fs::path project = dir.path() / name;
    fs::copy_file(from, project);
    const fs::path media = testing::fixture("rpp/lordB8r__media");
    if (std::string(name).rfind("lordB8r", 0) == 0 && fs::exists(media))
      fs::copy(media, dir.path() / "lordB8r__media", fs::copy_options::recursive);
    const testing::ConvertedRun run = testing::convert_kept(project, dir.path() / "out" / "S");
    EXPECT_EQ(run.outcome.code, 0) << run.outcome.out;
    EXPECT_FALSE(holds(run.notes, "Plug-ins NOT WRITTEN: not converted by this build"));
    // No insert is asked while a chain asks none: no step, no summary of inserts.
    if (!has_step(run.steps, "mmplug.py")) {
      EXPECT_FALSE(holds(run.notes, " insert(s) written"));
    }
    // On test_track (its audio tracks are not made: their FLAC media is absent) every plug-in
    // has a line saying why it is not written.
    if (std::string(name) == "exvertus__test_track.rpp") {
      const std::string report = testing::read_file(dir.path() / "out" / "S" / "S-quorvel-report.txt");
      EXPECT_EQ(report.find("the converter's account does not mention this plug-in"),
                std::string::npos)
          << report;
      EXPECT_TRUE(holds(run.notes, "Plug-in NOT WRITTEN (track 1 'NB loop'): its plug-ins NOT "
                                   "WRITTEN: its audio track is not made"));
    }
  }
}

// End to end on a real project with its media: the stock compressor and EQ of track 1 are
// written as Dyn3 and EQ3 inserts in their places in the chain, every plug-in Pro Tools' list
// has no form for stands in its place as an inactive placeholder, and every plug-in of the
// project has its line in the report.
TEST(mm2plugs_element, call_routing_end_to_end) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  testing::TempDir dir;
  const std::string name = "lordB8r__Call Routing.rpp";
  fs::copy_file(testing::fixture("rpp/" + name), dir.path() / name);
  const fs::path media = testing::fixture("rpp/lordB8r__media");
  if (fs::exists(media)) fs::copy(media, dir.path() / "lordB8r__media", fs::copy_options::recursive);
  const testing::ConvertedRun run = testing::convert_kept(dir.path() / name, dir.path() / "out" / "S");
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out;

  struct Want {
    std::string track;
    std::string type;
    bool bypassed;
    bool inactive;
  };
  const std::vector<Want> wants = {
      {"Vox", "Dyn3 Compressor/Limiter", false, false},
      {"Vox", "ReaPitch", false, true},
      {"Vox", "EQ3 7-Band", true, false},
      {"Vox", "EQ3 7-Band", true, false},
      {"Vox", "ReaFir (FFT EQ+Dynamics Process", false, true},
      {"Vox", "AUNewPitch", false, true},
      {"Vox", "Avid Trim", false, true},
      {"Zoom (monitor)", "AUPitch", false, true},
      {"Zoom (monitor)", "AUNewPitch", false, true},
  };
  const std::vector<addinsert::InsertReading> read = addinsert::read_insert_types(run.session);
  ASSERT_EQ(read.size(), wants.size());
  std::map<std::string, std::uint64_t> member;
  for (std::size_t k = 0; k < read.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(read[k].track_name, wants[k].track);
    EXPECT_EQ(read[k].type_name, wants[k].type);
    EXPECT_EQ(read[k].bypassed, wants[k].bypassed);
    EXPECT_EQ(read[k].inactive, wants[k].inactive);
    EXPECT_EQ(read[k].member, member[read[k].track_name]++);
  }
  EXPECT_TRUE(holds(run.notes, "Plug-ins: 9 insert(s) written"));
  const auto step = std::find_if(run.steps.begin(), run.steps.end(),
                                 [](const StepEntry& s) { return s.script == "mmplug.py"; });
  ASSERT_NE(step, run.steps.end());
  ASSERT_FALSE(step->args.empty());
  EXPECT_TRUE(step->args.back().starts_with("@hex:")) << step->args.back();
  // The master's plug-in list is empty: nothing of it is reported as not written.
  EXPECT_FALSE(holds(run.notes, "Master NOT WRITTEN (the master's plug-ins"));
  EXPECT_FALSE(holds(run.notes, "Master plug-ins NOT WRITTEN"));

  // Every plug-in of tracks 1, 4 and 5 is named in the report.
  const std::string report = testing::read_file(dir.path() / "out" / "S" / "S-quorvel-report.txt");
  for (const char* plugin : {"ReaComp", "ReaPitch", "ReaEQ", "ReaFir", "AUNewPitch", "AUPitch",
                             "AUMIDISynth", "ReaSynth", "AUSampler"})
    EXPECT_NE(report.find(plugin), std::string::npos) << plugin;
  EXPECT_EQ(report.find("the converter's account does not mention this plug-in"), std::string::npos)
      << report;
}

}  // namespace
}  // namespace korrin
