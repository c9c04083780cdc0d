// The sends plan written: a made project through the program entry (the send, the aux input and
// fader read back, the steps and the summary), a plan refused, the request texts of the send
// lanes, the aux automation and the balance builds, the send lanes' limits and refusals, the
// knob rule of widened tracks, and a read-back mismatch that leaves nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "mix/ptx_autolane.h"
#include "tracks/ptx_panner.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "routing/ptx_addsend.h"
#include "routing/ptx_mm2sends.h"
#include "routing/ptx_sendswrite.h"
#include "routing/ptx_setfolder.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/cli_run.h"
#include "support/failure.h"
#include "support/loaded_session.h"
#include "support/media_tools.h"
#include "support/project_models.h"
#include "support/support.h"
#include "support/track_chain.h"
#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

// The source folder comes in as a compile-time macro, so convert() finds the program's data
// whatever directory the test binary is started from.
const std::string kData = std::string(KORRIN_SOURCE_DIR) + "/data";
// A pan law of 0.7071312 is about -3.0 dB (20 * log10 of it is -3.01). That is why tests using it
// expect an aux fader of -30, faders and levels being counted in tenths of a dB.
const std::string kLaw3 = "  PANLAW 0.7071312\n  PANLAWFLAGS 3\n";
// A pan law of 1 is 0 dB. The tests of widened tracks use it together with a pan of 0.3, so that
// the balance numbers come from the pan alone.
const std::string kUnity1 = "  PANLAW 1\n  PANLAWFLAGS 3\n";

struct Converted {
  testing::Outcome outcome;
  std::vector<std::string> notes;
  mm2ptx::ClipResult result;
  Bytes session;
};

// A written session loaded with its proof, its track table and each track's place by name.
struct Proven {
  // The strips below are plain pointers filled in from this tree, so the tree is kept beside them
  // and has to outlive every use of them.
  Tree tree;
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  std::map<std::string, std::uint64_t> at;
  // Holds "no failure" once the session loaded and proved, else the failure's text. In the second
  // case the entries, strips and places are left empty, so a test asserts on this field before it
  // looks up a track.
  std::string proof;
  explicit Proven(const Bytes& session) {
    Bytes plain;
    proof = testing::failure_of([&] { ptxtree::load_proven(tree, session, plain); });
    if (proof != "no failure") return;
    sessread::track_table(tree, entries, strips);
    // emplace keeps the first place when two tracks share a name; a later duplicate is in entries
    // and strips but cannot be reached through the map.
    for (std::size_t i = 0; i < entries.size(); ++i) at.emplace(entries[i].name, i);
  }
};

// Runs the program entry in-process with the arguments a user would give. The step list and the
// notes do not come from the printed output: the callback hands them over as a run record, and
// they are copied into the result because the record is only lent by reference.
Converted convert(const fs::path& project, const fs::path& folder) {
  Converted r;
  ConversionSetup setup = standard_setup();
  setup.program_folder = kData;
  r.outcome = testing::run_converter({project.string(), "-o", folder.string()}, setup,
                                     [&r](const RunRecord& record) {
                                       r.result = record.result;
                                       r.notes = record.notes;
                                     });
  // The session file takes the name of its folder: an output folder "S" is looked up as S/S.ptx.
  const fs::path session = folder / (folder.filename().string() + ".ptx");
  // A run that wrote nothing returns with an empty session here, so the calling test can report
  // the converter's own output instead of failing on an unreadable file.
  if (fs::exists(session)) r.session = testing::read_file(session);
  return r;
}

// Gives the argument lists of the steps recorded under one script name, in the order they were
// recorded. Comparing the whole list therefore checks the order of the edits and that there are no
// extra ones.
std::vector<std::vector<std::string>> steps_named(const Converted& r, const std::string& script) {
  std::vector<std::vector<std::string>> out;
  for (const StepEntry& step : r.result.steps)
    if (step.script == script) out.push_back(step.args);
  return out;
}

// Looks for the text anywhere inside a note, so a test can give just the part it cares about.
// has() further down compares whole notes instead.
bool has_note(const Converted& r, const std::string& text) {
  for (const std::string& note : r.notes)
    if (note.find(text) != std::string::npos) return true;
  return false;
}

// The law text goes straight into the project header, so it has to be whole lines, each with its
// newline. The receive on Verb names its source by a track index counted from 0, so "AUXRECV 0"
// takes from Gtr, at volume 1 (0 dB).
std::string gtr_verb_project(const std::string& law) {
  return "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" + law +
         "  <TRACK\n    NAME \"Gtr\"\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
         "      <SOURCE WAVE\n        FILE \"gtr.wav\"\n      >\n    >\n  >\n"
         "  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n>\n";
}

TEST(sendswrite, a_send_into_an_aux_track_end_to_end) {
  testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  // Makes one second of a mono 48 kHz sine, matching the item length and the sample rate written
  // in the project. An ASSERT is used because the conversion below needs the file.
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (root / "gtr.wav").string(), "synth", "1", "sine", "440"}));
  testing::write_file(root / "p.rpp",
                      gtr_verb_project("  PANLAW 0.7071312\n  PANLAWFLAGS 3\n"));
  const Converted r = convert(root / "p.rpp", root / "S");
  ASSERT_EQ(r.outcome.code, 0) << r.outcome.out << r.outcome.err;
  EXPECT_FALSE(has_note(r, "Sends NOT WRITTEN"));
  // The order matters as much as the texts: the aux track has to exist before a send can feed it.
  // The send's fourth argument names the aux track whose input is to be set, its level is 0, and
  // its knobs are at -100 and 100. The fader's -30 is the -3.0 dB of the pan law.
  EXPECT_EQ(steps_named(r, "mmaux.py"),
            (std::vector<std::vector<std::string>>{
                {"aux", "Verb"},
                {"send", "Gtr", "Bus 9-10", "Verb", "0", "0", "0", "0", "-100", "100"},
                {"auxmix", "Verb", "-30", "0", ""}}));
  EXPECT_TRUE(has_note(r, "Sends: 1 aux track(s), 1 send(s), 1 aux fader(s) set, 0 track(s) "
                          "with no main output"));

  // Read back: the send, the aux input, and the session proves.
  ASSERT_FALSE(r.session.empty());
  const Proven back(r.session);
  ASSERT_EQ(back.proof, "no failure");
  // Each count is 0 or 1, so a sum of 2 shows both names are there before at() is used, which
  // would throw on a missing one.
  ASSERT_EQ(back.at.count("Gtr") + back.at.count("Verb"), 2u);
  const std::uint64_t gtr = back.at.at("Gtr");
  const std::uint64_t verb = back.at.at("Verb");
  std::vector<addsend::SendSlotReading> slots;
  bool aux_read = false;
  addsend::AuxInputReading input;
  // One call reads both ends of the connection: the send slots of the source track and, because
  // the flag is true, the input of the aux track at the given place.
  addsend::read_send_slots(back.tree, gtr, true, verb, slots, aux_read, input);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].slot, 1u);
  EXPECT_EQ(slots[0].path_number, 18u);
  EXPECT_EQ(slots[0].path_name, "Bus 9-10");
  EXPECT_EQ(slots[0].level, 0);
  ASSERT_TRUE(aux_read);
  EXPECT_EQ(input.name, "Bus 9-10");
  EXPECT_EQ(input.marker, 2);
  // Verb's fader, read from its strip: -3.0 dB in every place the fader is held.
  const PannerRuns verb_mix = read_panner(*back.strips[verb], "aux", kVolumeLane | kPanLane);
  EXPECT_EQ(fader_places(verb_mix, 0, "aux", false), -30);
}

// A bus track's name as the sends element records it ("@hexstr:" once it holds a tab) is the
// name the later elements look for: each name below, on a track taking a receive and on a
// REAPER folder, converts whole, its aux track read back under its session name and, for the
// folder, the routing folder around its two children.
TEST(sendswrite, odd_bus_names_reach_the_later_elements) {
  struct Case {
    std::string name;     // the project's track name
    std::string quoted;   // as the project writes it
    std::string session;  // the aux track's name in the session
  };
  // The cases cover a tab, a double quote (which makes the project quote the name with single
  // quotes), a backslash, an equals sign, a two-byte UTF-8 letter, and names of 31 and 32 bytes.
  // The last is 32 bytes long and holds a tab as well. The equals sign is the one character that
  // changes on the way: "Ve=rb" becomes "Ve_rb" in the session.
  const std::vector<Case> cases = {
      {"Ve\trb", "\"Ve\trb\"", "Ve\trb"},
      {"Ve\"rb", "'Ve\"rb'", "Ve\"rb"},
      {"Ve\\rb", "\"Ve\\rb\"", "Ve\\rb"},
      {"Ve=rb", "\"Ve=rb\"", "Ve_rb"},
      {"V\xc3\xa9rb", "\"V\xc3\xa9rb\"", "V\xc3\xa9rb"},
      {std::string(31, 'b'), "\"" + std::string(31, 'b') + "\"", std::string(31, 'b')},
      {std::string(32, 'b'), "\"" + std::string(32, 'b') + "\"", std::string(32, 'b')},
      {std::string(31, 'b') + "\t", "\"" + std::string(31, 'b') + "\t\"",
       std::string(31, 'b') + "\t"},
  };
  const std::string item =
      "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE "
      "\"gtr.wav\"\n      >\n    >\n";
  testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (root / "gtr.wav").string(), "synth", "1", "sine", "440"}));
  for (const Case& c : cases) {
    // The name is printed in escaped form, so a failing case can be told apart even when its name
    // holds a tab or bytes outside ASCII.
    SCOPED_TRACE(compat::repr_os_str(c.name));
    const std::string head =
        "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n";
    testing::write_file(root / "recv.rpp",
                        head + "  <TRACK\n    NAME \"Gtr\"\n" + item + "  >\n  <TRACK\n    NAME " +
                            c.quoted + "\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n>\n");
    // Each case converts into the same folder. Without the removal, a run that wrote no session
    // would leave the preceding case's file in place, and convert() would read that one back.
    fs::remove_all(root / "R");
    const Converted recv = convert(root / "recv.rpp", root / "R");
    ASSERT_EQ(recv.outcome.code, 0) << recv.outcome.out << recv.outcome.err;
    EXPECT_TRUE(has_note(recv, "Sends: 1 aux track(s), 1 send(s)"));
    const Proven back(recv.session);
    ASSERT_EQ(back.proof, "no failure");
    ASSERT_EQ(back.at.count("Gtr"), 1u);
    // The lookup uses the session's name and not the project's, which matters for the case where
    // the two differ.
    ASSERT_EQ(back.at.count(c.session), 1u);
    std::vector<addsend::SendSlotReading> slots;
    bool aux_read = false;
    addsend::AuxInputReading input;
    addsend::read_send_slots(back.tree, back.at.at("Gtr"), true, back.at.at(c.session), slots,
                             aux_read, input);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_TRUE(aux_read);
    // The send's path and the aux track's input have to be the same bus. Comparing the two
    // readings tests the connection without fixing which bus was chosen.
    EXPECT_EQ(input.name, slots[0].path_name);

    // "ISBUS 1 1" opens a folder at the odd-named track and "ISBUS 2 -1" closes it at B, so A and
    // B are its two children. The items give both children something to play.
    testing::write_file(root / "folder.rpp",
                        head + "  <TRACK\n    NAME " + c.quoted + "\n    ISBUS 1 1\n  >\n" +
                            "  <TRACK\n    NAME \"A\"\n" + item + "  >\n" +
                            "  <TRACK\n    NAME \"B\"\n    ISBUS 2 -1\n" + item + "  >\n>\n");
    fs::remove_all(root / "F");
    const Converted folder = convert(root / "folder.rpp", root / "F");
    ASSERT_EQ(folder.outcome.code, 0) << folder.outcome.out << folder.outcome.err;
    EXPECT_TRUE(has_note(folder, "Routing folders: 1 folder(s) written"));
    const setfolder::FolderReading rows = setfolder::map_track_rows(folder.session);
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.rows[0].name, c.session);
    EXPECT_EQ(rows.rows[0].folder_flag, 1u);
    // The folder lists its children by row id, so the test takes the ids from the rows themselves
    // and checks that A comes before B.
    EXPECT_EQ(rows.folders.at(rows.rows[0].id),
              (std::vector<std::string>{rows.rows[1].id, rows.rows[2].id}));
  }
}

// A stereo track panned as a balance under a pan law one strip cannot play is rebuilt by the
// sends element: its send into a free stereo bus, no main output, and the two mono aux tracks
// on the bus halves, read back from the session.
TEST(sendswrite, a_balance_build_end_to_end) {
  testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  // The file has two channels here. The pan of a stereo source acts as a balance, which is what
  // calls for the build; the mono file of the other tests would not.
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "2",
                                 (root / "keys.wav").string(), "synth", "1", "sine", "440"}));
  testing::write_file(root / "p.rpp",
                      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                      "  PANLAW 1\n  PANLAWFLAGS 3\n"
                      "  <TRACK\n    NAME \"Keys\"\n    VOLPAN 1 0.3 -1 -1 1\n    <ITEM\n"
                      "      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n"
                      "        FILE \"keys.wav\"\n      >\n    >\n  >\n>\n");
  const Converted r = convert(root / "p.rpp", root / "S");
  ASSERT_EQ(r.outcome.code, 0) << r.outcome.out << r.outcome.err;
  // The plan of that pass: one build on Bus 9-10, the left side at -3.1 dB, no pan lanes.
  std::string model;
  std::uint32_t rate = 0;
  std::string error;
  // The plan is not part of the run record, so it is worked out again from the project's model,
  // the recorded result and the session bytes, and then compared field by field.
  ASSERT_TRUE(testing::read_project_model(root / "p.rpp", model, rate, error)) << error;
  SendsPlan p;
  ASSERT_TRUE(mm2sends::plan_at(model, r.result, r.session, p, error)) << error;
  ASSERT_EQ(p.balance_builds.size(), 1u);
  const BalanceBuild& b = p.balance_builds[0];
  EXPECT_EQ(b.name, "Keys");
  EXPECT_EQ(b.bus, "Bus 9-10");
  // A pan of +30% leaves the left side at 0.7 of full level, and 20 * log10(0.7) is -3.098 dB,
  // held as -31 tenths. The right side stays at full level, which is 0.
  EXPECT_EQ(b.left_volume.initial, -31);
  EXPECT_EQ(b.right_volume.initial, 0);
  EXPECT_EQ(b.left_aux_pan, -100);
  EXPECT_EQ(b.right_aux_pan, 100);
  EXPECT_FALSE(b.has_pan_automation);
  EXPECT_TRUE(b.left_pan.breakpoints.empty() && b.right_pan.breakpoints.empty());
  // The whole sentence is compared, so a change to its wording, its rounding or the chosen bus
  // shows up here.
  EXPECT_TRUE(has_note(r, "NOTE (sends): track 1 'Keys': its pan +30% is a BALANCE (REAPER lowers "
                          "one side of the file; a Pro Tools stereo track cannot): BUILT from two "
                          "mono aux tracks, 'Keys (L)' and 'Keys (R)', fed by the track through "
                          "Bus 9-10, each side at REAPER's level (measured rule): left -3.1 dB, "
                          "right +0.0 dB. The track itself has no main output"));
  EXPECT_FALSE(has_note(r, "Balance build NOT WRITTEN"));
  EXPECT_TRUE(has_note(r, "Balance build: 'Keys' into Bus 9-10, 'Keys (L)' and 'Keys (R)'"));
  // The build's request: seven elements, the last null (no pan lanes, the track's own output).
  std::vector<std::vector<std::string>> builds;
  // Other requests, such as send lanes and volume lanes, are recorded under the same script name.
  // The first argument tells them apart, and "balsplit" marks a balance build.
  for (const std::vector<std::string>& step : steps_named(r, "autolib.py"))
    if (!step.empty() && step[0] == "balsplit") builds.push_back(step);
  // Comparing the list of builds rather than one entry also shows that a single build was asked
  // for.
  EXPECT_EQ(builds, (std::vector<std::vector<std::string>>{
                        {"balsplit", compat::tagged_hex("[\"Keys\",\"Bus 9-10\",[-31,[]],[0,[]],"
                                                        "false,[-100,100],null]")}}));
  const Proven back(r.session);
  ASSERT_EQ(back.proof, "no failure");
  const std::vector<NameListEntry>& entries = back.entries;
  const std::vector<Node*>& strips = back.strips;
  const Tree& tree = back.tree;
  std::vector<std::string> names;
  for (const NameListEntry& e : entries) names.push_back(e.name);
  // The two aux tracks follow the track they are built for. The places 0, 1 and 2 used below
  // depend on this order, which is why it is an ASSERT.
  ASSERT_EQ(names, (std::vector<std::string>{"Keys", "Keys (L)", "Keys (R)"}));
  EXPECT_EQ(entries[1].channels, 1u);
  EXPECT_EQ(entries[2].channels, 1u);
  // Slot 1 of Keys names the bus, the two aux tracks take its halves; Keys has no main output.
  std::vector<addsend::SendSlotReading> slots;
  bool aux_read = false;
  addsend::AuxInputReading input;
  // The slots read here are those of Keys, at place 0. The second call names the other aux track
  // to get its input; together the two inputs, "Bus 9" and "Bus 10", are the halves of the stereo
  // bus.
  addsend::read_send_slots(tree, 0, true, 1, slots, aux_read, input);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].slot, 1u);
  EXPECT_EQ(slots[0].path_name, "Bus 9-10");
  // The stereo send's knobs hard over, as the bus halves need them.
  EXPECT_EQ(slots[0].left_knob, -100);
  EXPECT_EQ(slots[0].right_knob, 100);
  EXPECT_EQ(input.name, "Bus 9");
  addsend::read_send_slots(tree, 0, true, 2, slots, aux_read, input);
  EXPECT_EQ(input.name, "Bus 10");
  // The way to the main output goes from the strip through block 0x261b to block 0x260d, whose
  // 0x260e children are the outputs assigned. Both outer blocks have to be there still: no main
  // output means an empty list, not a missing block.
  const Node* group = ptxtree::first_child_with_id(*strips[0], 0x261b);
  ASSERT_NE(group, nullptr);
  const Node* main = ptxtree::first_child_with_id(*group, 0x260d);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(ptxtree::children_with_id(*main, 0x260e).empty());
  // Their faders and pans: -3.1 dB and +0.0 dB, hard left and hard right.
  const PannerRuns l = read_panner(*strips[1], "aux", kVolumeLane | kPanLane);
  const PannerRuns rr = read_panner(*strips[2], "aux", kVolumeLane | kPanLane);
  EXPECT_EQ(fader_places(l, 0, "aux", false), -31);
  EXPECT_EQ(fader_places(l, 1, "aux", false), -100);
  EXPECT_EQ(fader_places(rr, 0, "aux", false), 0);
  EXPECT_EQ(fader_places(rr, 1, "aux", false), 100);
}

TEST(sendswrite, no_aux_fader_under_a_pan_law_of_one) {
  testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (root / "gtr.wav").string(), "synth", "1", "sine", "440"}));
  // Gtr also plays to two hardware outputs, which no step writes: one note names them.
  std::string text = gtr_verb_project("  PANLAW 1\n");
  const std::string gtr = "    NAME \"Gtr\"\n";
  // The two lines go in right after Gtr's name, which keeps them inside Gtr's track block. They
  // have to be added before the project is written to disk.
  text.replace(text.find(gtr), gtr.size(),
               gtr + "    HWOUT 0 0 1 0 0 0 0 -1:U -1\n    HWOUT 2 0 1 0 0 0 0 -1:U -1\n");
  testing::write_file(root / "p.rpp", text);
  const Converted r = convert(root / "p.rpp", root / "S");
  ASSERT_EQ(r.outcome.code, 0) << r.outcome.out << r.outcome.err;
  // At 0 dB the law leaves nothing for the aux fader to make up, so there must be no fader step at
  // all, not even one that sets it to 0.
  for (const auto& args : steps_named(r, "mmaux.py")) EXPECT_NE(args.at(0), "auxmix");
  EXPECT_TRUE(has_note(r, "Sends: 1 aux track(s), 1 send(s), 0 aux fader(s) set"));
  EXPECT_TRUE(has_note(r, "Hardware outputs NOT WRITTEN (track 1 'Gtr'): 2 hardware output(s) "
                          "(HWOUT)"));
}

// The shipped empty session with two mono tracks added: sources for the plans below, which name
// their sends' tracks as Gtr and Keys.
Bytes gtr_session() {
  std::vector<addtracks::NewTrackReport> reports;
  return addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 1}, {"Keys", 1}}, reports);
}

// The smallest plan that writes something: one aux track fed by one send. The fields not set here
// keep their defaults. Tests change the returned copy to add sends, buses or lanes.
SendsPlan one_send_plan() {
  SendsPlan plan;
  AuxEntry aux;
  aux.name = "Verb";
  aux.input_bus = "Bus 9-10";
  aux.fader = -30;
  SendEntry send;
  send.source_name = "Gtr";
  aux.sends.push_back(send);
  plan.aux_tracks.push_back(aux);
  return plan;
}

TEST(sendswrite, a_plan_with_a_track_to_clear_and_the_second_send_into_one_aux) {
  SendsPlan plan = one_send_plan();
  SendEntry second;
  second.source_name = "Keys";
  second.level = -60;
  second.pre_fader = true;
  // Added after Gtr's send, so it is the second to reach the aux track, with a level and a
  // pre-fader setting that differ from the first send's.
  plan.aux_tracks[0].sends.push_back(second);
  plan.outputs_to_clear = {"Gtr"};
  StepList steps;
  std::vector<std::string> notes;
  Bytes out;
  ASSERT_EQ(testing::failure_of([&] { out = mmsends::write(gtr_session(), plan, steps, notes); }),
            "no failure");
  // The five steps are the aux track, its two sends, its fader and the cleared output. The ASSERT
  // guards the indexes used below.
  ASSERT_EQ(steps.size(), 5u);
  // The aux name is empty because the first send already set Verb's input. The "-60" and "1" are
  // the level in tenths of a dB and the pre-fader setting.
  EXPECT_EQ(steps[2].args,
            (std::vector<std::string>{"send", "Keys", "Bus 9-10", "", "-60", "1", "0", "0",
                                      "-100", "100"}));
  EXPECT_EQ(steps[4].script, "clearout.py");
  EXPECT_EQ(steps[4].args, std::vector<std::string>{"Gtr"});
  EXPECT_EQ(notes, (std::vector<std::string>{"Sends: 1 aux track(s), 2 send(s), 1 aux fader(s) "
                                             "set, 1 track(s) with no main output"}));
  // The bytes are loaded with their proof as well, since right step texts alone would not show
  // that the edits left a sound session.
  Tree tree;
  Bytes plain;
  EXPECT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, out, plain); }), "no failure");
}

TEST(sendswrite, a_failing_edit_ends_the_call_with_its_context) {
  const Bytes in = gtr_session();
  SendsPlan plan = one_send_plan();
  // No track of this name is in the session, so the failure comes from the editor while the plan
  // is being written.
  plan.aux_tracks[0].sends[0].source_name = "Nobody";
  StepList steps;
  std::vector<std::string> notes;
  const std::string failure =
      testing::failure_of([&] { mmsends::write(in, plan, steps, notes); });
  // rfind with position 0 matches at the start alone. The test fixes the context put in front,
  // namely which edit and which tracks, and leaves the editor's own wording open.
  EXPECT_EQ(failure.rfind("Refuse: addsend (Nobody to Verb): ", 0), 0u) << failure;
  plan = one_send_plan();
  // The session already has this bus: one_send_plan() uses it without adding it. Asking for it to
  // be added is therefore refused, and the context names the bus edit instead of the send.
  plan.buses_to_add = {"Bus 9-10"};
  const std::string bus = testing::failure_of([&] { mmsends::write(in, plan, steps, notes); });
  EXPECT_EQ(bus.rfind("Refuse: addbus (Bus 9-10): ", 0), 0u) << bus;
}

// The expected strings show the request's layout: name, bus, the left and the right volume, the
// first flag, the two aux pans, then null for the pan lanes. A volume is its starting value
// followed by its breakpoints, each a position and a value, so {0, {{48000, -60}}} becomes
// [0,[[48000,-60]]].
TEST(sendswrite, request_texts) {
  BalanceBuild build;
  build.name = "Keys";
  build.bus = "Bus 9-10";
  build.left_volume = {0, {}};
  build.right_volume = {0, {{48000, -60}}};
  build.first_flag = true;
  build.left_aux_pan = -100;
  build.right_aux_pan = 100;
  EXPECT_EQ(mmsends::build_request(build, false),
            "[\"Keys\",\"Bus 9-10\",[0,[]],[0,[[48000,-60]]],true,[-100,100],null]");
  // With the second argument true, one more element is added at the end and the first seven stay
  // as they were.
  EXPECT_EQ(mmsends::build_request(build, true),
            "[\"Keys\",\"Bus 9-10\",[0,[]],[0,[[48000,-60]]],true,[-100,100],null,true]");
  // The tag is followed by the text's bytes as hex digits: "[" is 5b and the double quote is 22.
  EXPECT_EQ(compat::tagged_hex("[[\"Aux 1\",0,[]]]"), "@hex:5b5b224175782031222c302c5b5d5d5d");
}

// A session with Gtr's send into Verb written, and the send's slot.
Bytes with_send(std::int64_t& slot) {
  SendsPlan plan = one_send_plan();
  plan.aux_tracks[0].fader = 0;
  StepList steps;
  std::vector<std::string> notes;
  slot = 1;
  return mmsends::write(gtr_session(), plan, steps, notes);
}

TEST(sendswrite, send_lanes_limits_and_request) {
  std::int64_t slot = 0;
  const Bytes in = with_send(slot);
  // A row gives a level lane, a mute lane or both, with a flag for each. The failure text is
  // matched as a part of the message, and an empty one means the lane has to be written.
  struct Case {
    const char* what;
    BreakpointList level;
    bool level_given;
    BreakpointList mute;
    bool mute_given;
    bool ticks;
    const char* failure;  // "" when written
  };
  // The limits are tested on both sides: levels from -1440 to 120 (-144.0 to +12.0 dB), mutes 0 or
  // 1, positions from 0 to 4294967295, the largest 32-bit number. Positions have to rise, so two
  // breakpoints at 5 are refused. A lane must also start from the value the send holds, which is 0
  // here, so a start of -10 is refused.
  const std::vector<Case> cases = {
      {"level limits", {0, {{0, -1440}, {4294967295LL, 120}}}, true, {}, false, false, ""},
      {"level below", {0, {{0, -1441}}}, true, {}, false, false, "level breakpoint out of range"},
      {"level above", {0, {{0, 121}}}, true, {}, false, false, "level breakpoint out of range"},
      {"mute 2", {}, false, {0, {{0, 2}}}, true, false, "mute breakpoint out of range"},
      {"mute -1", {}, false, {0, {{0, -1}}}, true, false, "mute breakpoint out of range"},
      {"position 2^32", {0, {{4294967296LL, 0}}}, true, {}, false, false, "out of range"},
      {"negative", {0, {{-1, 0}}}, true, {}, false, false, "out of range"},
      {"same place", {0, {{5, 0}, {5, 1}}}, true, {}, false, false, "out of range or order"},
      {"other start", {-10, {{5, 0}}}, true, {}, false, false, "is not the value"},
      {"ticks", {0, {{5, 0}}}, true, {}, false, true,
       "its level lane counts in samples, the breakpoints given are in ticks"},
      {"no breakpoint", {0, {}}, true, {}, false, false, "IndexError: list index out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SendEntry e;
    e.source_name = "Gtr";
    e.level_lane_given = c.level_given;
    e.level_lane = c.level;
    e.mute_lane_given = c.mute_given;
    e.mute_lane = c.mute;
    e.lanes_in_ticks = c.ticks;
    StepList steps;
    const std::string failure =
        testing::failure_of([&] { mmsends::send_lanes(in, e, 1, steps); });
    if (std::string(c.failure).empty()) {
      EXPECT_EQ(failure, "no failure");
      EXPECT_EQ(steps.size(), 1u);
    } else {
      EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
      // A refused lane must not leave a step behind, or the record would claim an edit that was
      // not made.
      EXPECT_TRUE(steps.empty());
    }
  }
  SendEntry e;
  e.source_name = "Gtr";
  StepList steps;
  // Slot 0 would be refused if it were looked up, as the next check shows. Getting the same bytes
  // back proves that the call returns before that when no lane is given.
  EXPECT_EQ(mmsends::send_lanes(in, e, 0, steps), in);  // neither lane: nothing read
  e.level_lane_given = true;
  e.level_lane = {0, {{0, 0}, {48000, -60}}};
  // Slots count from 1 and the session holds a single send, so 0 and 2 are the nearest wrong
  // numbers on either side.
  EXPECT_EQ(testing::failure_of([&] { mmsends::send_lanes(in, e, 0, steps); }),
            "Refuse: the send in slot 0 of 'Gtr': no send there");
  EXPECT_EQ(testing::failure_of([&] { mmsends::send_lanes(in, e, 2, steps); }),
            "Refuse: the send in slot 2 of 'Gtr': no send there");
  e.source_name = "Gtr";
  mmsends::send_lanes(in, e, 1, steps);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].script, "autolib.py");
  EXPECT_EQ(steps[0].args.at(0), "send");
  // The request holds the track, the slot and the level lane. The lane that was not given is
  // written as null and not left out, so the elements keep their places.
  EXPECT_EQ(steps[0].args.at(1),
            compat::tagged_hex("[\"Gtr\",1,[0,[[0,0],[48000,-60]]],null,false]"));
}

TEST(sendswrite, aux_automation_requests) {
  std::vector<addtracks::NewTrackReport> reports;
  addaux::AuxTrackReport report;
  // The aux track is made with two channels, since the lanes below include one for the right knob.
  const Bytes in = addaux::add_aux(testing::shipped_empty(), "Verb", 2, report);
  AuxEntry aux;
  aux.name = "Verb";
  StepList steps;
  // With no lane flagged the bytes come back unchanged and no step is recorded.
  EXPECT_EQ(mmsends::aux_wants_json(in, aux, steps), in);
  EXPECT_TRUE(steps.empty());
  aux.lanes.has_mute = true;
  aux.lanes.mute = {0, {{48000, 1}}};
  aux.lanes.has_volume = true;
  aux.lanes.volume = {0, {{48000, -60}}};
  aux.lanes.has_right_knob = true;
  aux.lanes.right_knob = {100, {{48000, 50}}};
  const std::string failure =
      testing::failure_of([&] { mmsends::aux_wants_json(in, aux, steps); });
  EXPECT_EQ(failure, "no failure");
  // Three lanes give two steps: mute has its own, while the knob lane travels inside the volume
  // step, under "pans" and the track's name. A knob lane recorded as a third step would fail here.
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].args,
            (std::vector<std::string>{"mute", compat::tagged_hex("[[\"Verb\",0,[[48000,1]]]]")}));
  EXPECT_EQ(steps[1].args.at(0), "volume");
  EXPECT_EQ(steps[1].args.at(1),
            compat::tagged_hex("{\"wants\":[[\"Verb\",0,[[48000,-60]]]],\"pans\":{\"Verb\":{"
                               "\"panr\":[100,[[48000,50]]]}}}"));
}

TEST(sendswrite, the_knob_rule_of_widened_tracks) {
  // Builds a new plan for each case, since the function under test changes the plan in place. The
  // remark stands twice among the notes, so that removing just its first copy would be noticed.
  const auto planned = [] {
    SendsPlan plan = one_send_plan();
    SendEntry& s = plan.aux_tracks[0].sends[0];
    s.taken_by_build = true;
    s.pre_fader = true;
    s.gain = 0.5;
    s.level = 5;
    s.pan = 30;
    s.remark = "a remark";
    plan.notes = {"a remark", "other", "a remark"};
    return plan;
  };
  struct Case {
    const char* value;  // nullptr: unset
    bool rule_on;
  };
  // Only the exact value "0" turns the rule off. Unset, empty and "00" leave it on, so the value
  // is compared as text and not as a number.
  for (const Case& c : {Case{nullptr, true}, Case{"0", false}, Case{"00", true}, Case{"", true}}) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    if (c.value == nullptr)
      unsetenv("FALTRIX_WIDESENDKNOB");
    else
      setenv("FALTRIX_WIDESENDKNOB", c.value, 1);
    SendsPlan plan = planned();
    mmsends::wide_send_knobs(plan, {{"Gtr", 0.5}});
    const SendEntry& s = plan.aux_tracks[0].sends[0];
    // The send is marked as wide under either setting; the variable decides only whether the knobs
    // and the notes are changed.
    EXPECT_TRUE(s.wide);
    // With the rule on, the level comes from the send's gain: 20 * log10(0.5) is -6.02 dB, so -60,
    // and the pan of 30 goes to the center. With it off, the planned 5 and 30 stay.
    EXPECT_EQ(s.level, c.rule_on ? -60 : 5);
    EXPECT_EQ(s.pan, c.rule_on ? 0 : 30);
    // The rule takes out both copies of the send's remark, which leaves "other" alone.
    EXPECT_EQ(plan.notes.size(), c.rule_on ? 1u : 3u);
  }
  // The environment belongs to the whole process, so the variable is cleared before other tests
  // can see it.
  unsetenv("FALTRIX_WIDESENDKNOB");
  SendsPlan plan = planned();
  // With no widened track listed, the same send has to be left unmarked.
  mmsends::wide_send_knobs(plan, {});
  EXPECT_FALSE(plan.aux_tracks[0].sends[0].wide);
}


// The model of a made project: the rate, the header lines and the tracks.
std::string model_of(const std::string& header, const std::string& tracks) {
  std::string model, error;
  // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
  // function that returns a string. After a failure the model is returned as it stands.
  EXPECT_TRUE(rpp2mm("<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                         header + tracks + ">\n",
                     model, error, false))
      << error;
  return model;
}

// The extra lines are placed inside the track block as given, so each needs its own newline. The
// name is put in double quotes and must not contain one.
std::string track_text(const std::string& name, const std::string& lines = "") {
  return "  <TRACK\n    NAME \"" + name + "\"\n" + lines + "  >\n";
}

// One wave item a second long. Tests that work from the model alone do not create the file; the
// end-to-end instrument test writes an a.wav for it.
const std::string kWave =
    "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"a.wav\"\n"
    "      >\n    >\n";
// A receive from the first track of the project, at 0 dB, after the fader.
const std::string kRecv0 = "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n";

// The sends element on a session and a pass record made by hand: the tracks the clips element
// wrote are those of its "addtracks" step.
struct Element {
  bool ok = false;
  std::string error;
  std::vector<std::string> notes;
  mm2ptx::ClipResult result;
  Bytes session;
};

// Runs the element on a copy of the session, so a test can compare the result with the bytes it
// passed in. The optional callback runs after the track step is recorded and before the element
// reads the record, which is where the widened tests add their builds.
Element run_element(const std::string& model, const Bytes& session,
                    const std::vector<std::string>& tracks_step,
                    const std::function<void(mm2ptx::ClipResult&)>& fill = {}) {
  Element e;
  e.session = session;
  // Entries look like "Gtr:mono". This step, and not the session bytes, tells the element which
  // tracks the pass has written.
  e.result.steps.push_back(StepEntry{"addtracks.py", tracks_step});
  if (fill) fill(e.result);
  const mm2ptx::ClipOpts options;
  // The session, the notes and the result are passed to be changed in place, so after a failure
  // they show whether anything was left half done.
  e.ok = mm2sends::write_sends(model, e.session, e.notes, e.error, e.result, options);
  return e;
}

bool has(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// A plan that refuses the project is one note and no step; a chain of ten or eleven plug-ins on
// a track with no receives and no items asks for no aux track (the plug-ins element writes ten
// inserts on the track and names the rest).
TEST(sendswrite, a_refused_plan_and_no_aux_track_for_a_long_chain) {
  const Bytes empty = testing::shipped_empty();
  // The session already holds a track of the aux track's name, which the plan refuses.
  const Element refused = run_element(
      model_of(kLaw3, track_text("Gtr", kWave) +
                          track_text("Verb", "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n")),
      empty, {"Gtr:mono", "Verb:mono"});
  // A plan that refuses the project still counts as success, and the pass goes on with a note. An
  // edit that fails while writing gives false and an error text instead, as later tests show.
  EXPECT_TRUE(refused.ok);
  EXPECT_EQ(refused.notes, (std::vector<std::string>{
                               "Sends NOT WRITTEN: faltrix refuses the project here (addaux: IN "
                               "already has a track named 'Verb')"}));
  EXPECT_EQ(refused.result.steps.size(), 1u);  // the made "addtracks" step alone
  EXPECT_EQ(refused.session, empty);

  // Gives a chain block with the asked number of plug-ins, numbered from 0 so that their names
  // differ.
  const auto chain = [](int plugins) {
    std::string lines = "    <FXCHAIN\n";
    for (int i = 0; i < plugins; ++i)
      lines += "    <VST \"VST: Comp" + std::to_string(i) + " (Maker)\" comp.dll 0\n    >\n";
    return lines + "    >\n";
  };
  for (const int plugins : {10, 11}) {
    const Element long_chain =
        run_element(model_of(kLaw3, track_text("FX Rack", chain(plugins))), empty, {});
    EXPECT_TRUE(long_chain.ok);
    for (const std::string& note : long_chain.notes) {
      EXPECT_EQ(note.find("FX Rack FX"), std::string::npos) << plugins << ": " << note;
      EXPECT_EQ(note.find("Aux NOT WRITTEN"), std::string::npos) << plugins << ": " << note;
    }
  }
}

// A planted fault in the written send: the read back catches it, the element fails with the
// send's context and leaves the session bytes and the pass's steps as they were.
TEST(sendswrite, a_planted_read_back_mismatch_leaves_nothing_written) {
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes in = addtracks::add_tracks(testing::shipped_empty(), {{"A", 1}}, reports);
  const std::string model = model_of(kLaw3, track_text("A", kWave) + track_text("B", kRecv0));
  mmsends::AddSendFn& hook = mmsends::add_send_hook();
  // A copy and not a reference: the replacement below calls the real function through it, and
  // through a reference it would call itself without end.
  const mmsends::AddSendFn kept = hook;
  hook = [&kept](Tree& tree, const std::string& track, const std::string& path,
                 const std::optional<std::string>& aux, const addsend::SendRequest& request,
                 addsend::AddSendResult& result) {
    // The request is const, so the fault is planted in a copy. Ten more is 1.0 dB louder; the edit
    // itself succeeds, and just the comparison with the plan can notice it.
    addsend::SendRequest louder = request;
    louder.level_given = true;
    louder.level = request.level + 10;  // the slot holds another level than the plan's
    kept(tree, track, path, aux, louder, result);
  };
  const Element e = run_element(model, in, {"A:mono"});
  // Put back before the checks, because an ASSERT that fails leaves the test early and the fault
  // would stay in place for the tests that follow.
  hook = kept;
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.error, "addsend (A to B): the send, read back, is not the one written");
  EXPECT_EQ(e.session, in);
  // The one step left is the one run_element() put there; the send's own steps are gone along with
  // its bytes.
  ASSERT_EQ(e.result.steps.size(), 1u);
  EXPECT_EQ(e.result.steps[0].script, "addtracks.py");
  // Without the fault the same pass writes the send.
  const Element good = run_element(model, in, {"A:mono"});
  EXPECT_TRUE(good.ok) << good.error;
  EXPECT_NE(good.session, in);
}

// A track a plug-in makes stereo whose balance the plug-ins element builds.
mm2ptx::WidenedBuild widened(const std::string& bus, std::int32_t left = -31,
                             std::int32_t right = 0) {
  mm2ptx::WidenedBuild b;
  b.track_name = "Keys";
  b.first_text = "track 1 'Keys'";
  b.second_text = bus;
  b.values[0] = 1;
  b.values[1] = left;
  b.values[2] = right;
  return b;
}

TEST(sendswrite, the_plan_adapted_to_a_widened_build) {
  const std::vector<std::string>& buses = mmsends::bus_names();
  // Three aux tracks, each for one case: Verb gets a post-fader send and another track's send,
  // Delay a pre-fader send with a remark, and Echo the same send without a remark. The notes hold
  // the two remarks around one that has to survive.
  const auto planned = [] {
    SendsPlan plan;
    // The reference points into the plan's vector and is good until the next push_back, so each
    // call below uses it at once to set the sends.
    const auto aux = [&plan](const std::string& name, const std::string& bus) -> AuxEntry& {
      AuxEntry a;
      a.name = name;
      a.input_bus = bus;
      plan.aux_tracks.push_back(a);
      return plan.aux_tracks.back();
    };
    SendEntry post;
    post.source_name = "Keys";
    post.taken_by_build = true;
    post.gain = 0.5;
    post.muted = true;
    post.remark = "post remark";
    SendEntry other;
    other.source_name = "Gtr";
    other.taken_by_build = true;
    other.level = -20;
    aux("Verb", "Bus 9-10").sends = {post, other};
    SendEntry pre = post;
    pre.pre_fader = true;
    pre.muted = false;
    pre.gain = 1.0;
    pre.pan = 40;
    pre.remark = "pre remark";
    aux("Delay", "Bus 11-12").sends = {pre};
    SendEntry bare = pre;
    bare.remark.clear();
    aux("Echo", "Bus 13-14").sends = {bare};
    plan.notes = {"post remark", "kept", "pre remark"};
    return plan;
  };

  SendsPlan plan = planned();
  // The list is indexed from 0, so index 13 is the 14th stereo bus.
  mmsends::widened_build(plan, widened(buses[13]));
  ASSERT_EQ(plan.balance_builds.size(), 1u);
  const BalanceBuild& b = plan.balance_builds[0];
  EXPECT_EQ(b.name, "Keys");
  EXPECT_EQ(b.bus, buses[13]);
  EXPECT_EQ(b.label, "track 1 'Keys'");
  EXPECT_EQ(b.track_number, 1u);
  EXPECT_EQ(b.left_volume.initial, -31);
  EXPECT_EQ(b.right_volume.initial, 0);
  EXPECT_TRUE(b.left_volume.breakpoints.empty());
  EXPECT_EQ(b.left_aux_pan, -100);
  EXPECT_EQ(b.right_aux_pan, 100);
  EXPECT_TRUE(b.first_flag);
  EXPECT_FALSE(b.fed_by_aux);
  EXPECT_FALSE(b.has_pan_automation);
  EXPECT_EQ(plan.buses_to_add, std::vector<std::string>{buses[13]});  // the 14th bus is added
  // The post-fader send leaves the two aux tracks, each a mono send at the send's gain.
  const std::vector<SendEntry>& verb = plan.aux_tracks[0].sends;
  // One send has become two, placed where it stood, so Gtr's send moves from index 1 to index 2.
  ASSERT_EQ(verb.size(), 3u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(verb[k].source_name, k == 0 ? "Keys (L)" : "Keys (R)");
    // The level comes from the gain of 0.5, which is -6.0 dB. The pans of -100 and 100 put each
    // mono send on its own side, so the aux track receives the stereo picture again.
    EXPECT_EQ(verb[k].level, -60);
    EXPECT_EQ(verb[k].pan, k == 0 ? -100 : 100);
    // The flag ties the two sends to the build: their source tracks are made by it and do not
    // exist without it.
    EXPECT_TRUE(verb[k].dropped_unless_built);
    EXPECT_FALSE(verb[k].taken_by_build);
    EXPECT_FALSE(verb[k].wide);
    EXPECT_TRUE(verb[k].remark.empty());
  }
  EXPECT_EQ(verb[2].source_name, "Gtr");  // another track's send is left alone
  EXPECT_TRUE(verb[2].taken_by_build);
  // The pre-fader send stays on the track, centered at the send's gain; one without a remark
  // gets no note.
  const SendEntry& delay = plan.aux_tracks[1].sends.at(0);
  EXPECT_EQ(delay.source_name, "Keys");
  // A gain of 1.0 is 0 dB, and the planned pan of 40 is replaced by the center, because the
  // balance comes after the point where this send is taken.
  EXPECT_EQ(delay.level, 0);
  EXPECT_EQ(delay.pan, 0);
  EXPECT_FALSE(delay.taken_by_build);
  EXPECT_FALSE(delay.dropped_unless_built);
  // Both old remarks are gone, as they described sends that have changed, and the new notes follow
  // the one that was kept. Echo's send changes like Delay's but adds no line.
  EXPECT_EQ(plan.notes,
            (std::vector<std::string>{
                "kept",
                "track 1 'Keys': its post-fader send to 'Verb': from the two aux tracks of its "
                "build, 'Keys (L)' (pan -100) and 'Keys (R)' (pan +100), each a MONO send at "
                "-6.0 dB, MUTED (REAPER's post-fader receive carries the sides as the track "
                "plays them, which only those aux tracks hold)",
                "track 1 'Keys': its PRE-fader send to 'Delay': from the track itself, a STEREO "
                "send at +0.0 dB, its knobs hard left and right (REAPER's pre-fader receive takes "
                "the two sides ahead of the balance)"}));

  // A bus among the empty session's adds nothing; one beyond joins the others in bus order.
  SendsPlan first = planned();
  // Index 12 is the 13th bus, the last that needs no adding; index 13 above was the first that
  // does.
  mmsends::widened_build(first, widened(buses[12]));
  EXPECT_TRUE(first.buses_to_add.empty());
  SendsPlan ordered = planned();
  // The later bus is already in the list, so a plain append would give the wrong order. The new
  // one has to go in front of it.
  ordered.buses_to_add = {buses[15]};
  mmsends::widened_build(ordered, widened(buses[14]));
  EXPECT_EQ(ordered.buses_to_add, (std::vector<std::string>{buses[14], buses[15]}));

  // A bus the plan already gives an aux track or another build, or no bus name: no build.
  struct Refused {
    std::string bus;
    std::string why;
  };
  // One row for each refusal. The second needs the build of Pad made in the loop, and the third
  // names half of a stereo bus.
  const Refused refusals[] = {
      {"Bus 9-10", "its bus Bus 9-10 is already the input of the aux track 'Verb'"},
      {buses[20], "its bus " + buses[20] + " is already the bus of the build of 'Pad'"},
      {"Bus 9", "its bus 'Bus 9' is no stereo bus of this tool"},
  };
  for (const Refused& r : refusals) {
    SCOPED_TRACE(r.bus);
    SendsPlan p = planned();
    BalanceBuild pad;
    pad.name = "Pad";
    pad.bus = buses[20];
    p.balance_builds.push_back(pad);
    // Taken before the call so that the sends and the notes can be compared afterwards. The count
    // of 1 below is Pad's build.
    const SendsPlan before = p;
    mmsends::widened_build(p, widened(r.bus));
    EXPECT_EQ(p.balance_builds.size(), 1u);
    // The refusal goes into the list of unwritten things and not among the notes, and Keys' send
    // stays marked as taken by the build.
    EXPECT_EQ(p.unwritten, (std::vector<std::string>{
                               "Mix NOT WRITTEN (track 1 'Keys': its balance after the plug-in "
                               "that makes it stereo is NOT built from aux tracks: " + r.why +
                               ")"}));
    EXPECT_EQ(p.aux_tracks[0].sends.size(), before.aux_tracks[0].sends.size());
    EXPECT_TRUE(p.aux_tracks[0].sends[0].taken_by_build);
    EXPECT_EQ(p.notes, before.notes);
  }
}

// End to end through the element: a mono "Keys" that a plug-in makes stereo, its balance built
// on Bus 11-12, its post-fader send into Verb leaving the two aux tracks; read back.
TEST(sendswrite, a_widened_build_through_the_element) {
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes in = addtracks::add_tracks(testing::shipped_empty(), {{"Keys", 1}}, reports);
  const std::string model =
      model_of(kUnity1, track_text("Keys", "    VOLPAN 1 0.3\n" + kWave) + track_text("Verb", kRecv0));
  // Both records are needed: the list of widened tracks and the build itself. The build uses Bus
  // 11-12, because the send into Verb takes Bus 9-10.
  const Element e = run_element(model, in, {"Keys:mono"}, [](mm2ptx::ClipResult& r) {
    r.widened = {{"Keys", 1.0}};
    r.widened_builds[0] = widened("Bus 11-12");
  });
  ASSERT_TRUE(e.ok) << e.error;
  EXPECT_TRUE(has(e.notes, "Balance build: 'Keys' into Bus 11-12, 'Keys (L)' and 'Keys (R)'"))
      << compat::join(e.notes, "\n");
  std::vector<std::vector<std::string>> aux_steps;
  std::string build_request;
  for (const StepEntry& step : e.result.steps) {
    if (step.script == "mmaux.py") aux_steps.push_back(step.args);
    if (!step.args.empty() && step.args[0] == "balsplit") build_request = step.args.at(1);
  }
  // Guards the indexes counted from the end: one aux step and two sends are the fewest that make
  // sense here.
  ASSERT_GE(aux_steps.size(), 3u);
  EXPECT_EQ(aux_steps[0], (std::vector<std::string>{"aux", "Verb"}));
  // The two sends come last, since their source tracks exist only once the build is written. The
  // left one goes first, so it is the one that sets Verb's input.
  const std::vector<std::string>& left = aux_steps[aux_steps.size() - 2];
  const std::vector<std::string>& right = aux_steps.back();
  ASSERT_EQ(left.size(), 10u);
  EXPECT_EQ(left[1], "Keys (L)");
  EXPECT_EQ(left[3], "Verb");  // the first send into Verb sets its input
  EXPECT_EQ(left[7], "-100");
  EXPECT_EQ(right[1], "Keys (R)");
  EXPECT_EQ(right[3], "");
  EXPECT_EQ(right[7], "100");
  EXPECT_EQ(build_request,
            compat::tagged_hex("[\"Keys\",\"Bus 11-12\",[-31,[]],[0,[]],true,[-100,100],null]"));

  // Read back from the session.
  ASSERT_EQ(testing::proof_of(e.session), "no failure");
  testing::Loaded back(e.session);
  std::map<std::string, std::uint64_t> at;
  for (std::size_t i = 0; i < back.entries.size(); ++i) at[back.entries[i].name] = i;
  ASSERT_EQ(at.count("Keys (L)") + at.count("Keys (R)") + at.count("Verb"), 3u);
  std::vector<addsend::SendSlotReading> slots;
  bool aux_read = false;
  addsend::AuxInputReading input;
  // The signal is followed in the order it flows: Keys into the bus of the build, whose left half
  // feeds "Keys (L)", and from there over Bus 9-10 into Verb.
  addsend::read_send_slots(back.tree, at["Keys"], true, at["Keys (L)"], slots, aux_read, input);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].path_name, "Bus 11-12");
  EXPECT_EQ(input.name, "Bus 11");
  addsend::read_send_slots(back.tree, at["Keys (L)"], true, at["Verb"], slots, aux_read, input);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].path_name, "Bus 9-10");
  EXPECT_EQ(input.name, "Bus 9-10");
  // With the flag false the aux input is not asked for, so the place given as 0 has no meaning and
  // the input read before is not checked again.
  addsend::read_send_slots(back.tree, at["Keys (R)"], false, 0, slots, aux_read, input);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].path_name, "Bus 9-10");
  EXPECT_EQ(fader_places(read_panner(back.strip("Keys (L)"), "aux", kVolumeLane | kPanLane), 0,
                         "aux", false),
            -31);
}

// A build the editor refuses (the session already holds a track of its right aux track's name,
// which the pass's tracks did not list) ends the element with the editor's message in its
// context; the session bytes and the steps stay as they were.
TEST(sendswrite, a_refused_build_leaves_nothing_written) {
  std::vector<addtracks::NewTrackReport> reports;
  // The second track carries the name the build wants for its right aux track. The track step
  // given below lists Keys alone, so the plan has no sign of the clash and the editor finds it.
  const Bytes in =
      addtracks::add_tracks(testing::shipped_empty(), {{"Keys", 1}, {"Keys (R)", 1}}, reports);
  const std::string model =
      model_of(kUnity1, track_text("Keys", "    VOLPAN 1 0.3\n" + kWave) + track_text("Verb", kRecv0));
  const Element e = run_element(model, in, {"Keys:mono"}, [](mm2ptx::ClipResult& r) {
    r.widened = {{"Keys", 1.0}};
    r.widened_builds[0] = widened("Bus 11-12");
  });
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.error, "balsplit (Keys): a track is already named b'Keys (L)' or b'Keys (R)'");
  EXPECT_EQ(e.session, in);
  // In a pass that succeeds, Verb's aux step comes before the build. Finding one step here shows
  // that the steps made ahead of the failing one are taken back as well.
  EXPECT_EQ(e.result.steps.size(), 1u);
}

// Instrument-track sends: a failure at the second send leaves the session bytes and the steps as
// they were before the first.
TEST(sendswrite, a_failure_at_the_second_instrument_send_leaves_nothing_written) {
  // The "VSTi" at the start of the plug-in's name is what sets an instrument apart from an effect
  // in the project text.
  const std::string synth = "    <FXCHAIN\n    <VST \"VSTi: Synth (Maker)\" synth.dll 0\n    >\n    >\n";
  // A single note in a source of 960 ticks per quarter note: on at tick 0 and off 480 ticks later,
  // an eighth note.
  const std::string midi =
      "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE MIDI\n        HASDATA 1 960 "
      "QN\n        E 0 90 3c 60\n        E 480 80 3c 00\n      >\n    >\n";
  // The receives count tracks from 0, so 1 is Keys and 2 is Pad. Verb gets one send from each, in
  // that order.
  const std::string model = model_of(
      kLaw3, track_text("Gtr", kWave) + track_text("Keys", synth + midi) +
                 track_text("Pad", synth + midi) +
                 track_text("Verb", "    AUXRECV 1 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"
                                    "    AUXRECV 2 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"));
  Bytes in;
  ASSERT_EQ(testing::failure_of([&] {
              // The aux track first, as the sends element makes it before the MIDI element
              // adds the instrument tracks.
              in = testing::gtr_and_midi({});
              addaux::AuxTrackReport report;
              in = addaux::add_aux(in, "Verb", 2, report);
              for (const std::string name : {"Keys", "Pad"}) {
                addtracks::MidiTrackResult made;
                in = addtracks::add_midi_tracks(in, name, 7, std::nullopt, made);
              }
            }),
            "no failure");
  mm2ptx::ClipResult result;
  result.steps.push_back(StepEntry{"addtracks.py", {"Gtr:stereo"}});
  // These numbers count from 1, unlike the receives: Keys is track 2 here and index 1 in the
  // model.
  result.inst_tracks = {{2, "Keys"}, {3, "Pad"}};
  for (const std::string name : {"Keys", "Pad"}) {
    mm2ptx::MidiTrackDetail d;
    d.session_name = name;
    // Marks the track as an instrument track and not a plain MIDI track, which is how the pass
    // record tells this writer where a send can start.
    d.instrument = true;
    result.midi_track_details.push_back(d);
  }
  // Kept apart because the failing run gets the result itself and could change its steps.
  const StepList steps_before = result.steps;

  // Unfaulted: two sends, the first setting Verb's input.
  {
    Bytes session = in;
    std::vector<std::string> notes;
    std::string error;
    // This run works on copies of the session and the result, so the run with the fault starts
    // from the same state.
    mm2ptx::ClipResult r = result;
    bool ok = false;
    ASSERT_EQ(testing::failure_of([&] { ok = mmsends::write_inst(model, session, notes, error, r); }),
              "no failure");
    ASSERT_TRUE(ok) << error;
    std::vector<std::vector<std::string>> sends;
    for (const StepEntry& step : r.steps)
      if (step.script == "mmaux.py") sends.push_back(step.args);
    ASSERT_EQ(sends.size(), 2u) << compat::join(notes, "\n");
    EXPECT_EQ(sends[0].at(0), "instsend");
    EXPECT_EQ(sends[0].at(1), "Keys");
    // The first send into Verb sets its input, so it names the aux track; the second leaves the
    // name empty.
    EXPECT_EQ(sends[0].at(3), "Verb");
    EXPECT_EQ(sends[1].at(1), "Pad");
    EXPECT_EQ(sends[1].at(3), "");
    EXPECT_EQ(notes, (std::vector<std::string>{"Sends from instrument tracks: 2 send(s), in "
                                               "ticks; 0 instrument track(s) with no main "
                                               "output"}));
  }

  mmsends::AddSendFn& hook = mmsends::add_send_hook();
  const mmsends::AddSendFn kept = hook;
  int calls = 0;
  hook = [&](Tree& tree, const std::string& track, const std::string& path,
             const std::optional<std::string>& aux, const addsend::SendRequest& request,
             addsend::AddSendResult& r) {
    // The first call goes through to the real function, so a send has really been written when the
    // second one throws. Failing at the first would not show that earlier work is undone.
    if (++calls == 2) throw ex::Refuse{"planted"};
    kept(tree, track, path, aux, request, r);
  };
  Bytes session = in;
  std::vector<std::string> notes;
  std::string error;
  const bool ok = mmsends::write_inst(model, session, notes, error, result);
  // Put back before the first check, so a failing one cannot leave the hook in place. The hook
  // also refers to variables of this test, which are gone once it ends.
  hook = kept;
  EXPECT_FALSE(ok);
  // The planted text comes last; the context in front of it names the instrument track and the aux
  // track of the send that failed.
  EXPECT_EQ(error, "addsend (instrument track Pad to Verb): planted");
  EXPECT_EQ(session, in);
  ASSERT_EQ(result.steps.size(), steps_before.size());
  // Steps are compared by script and arguments, so a step that was changed in place is noticed as
  // well as one that was added.
  for (std::size_t i = 0; i < steps_before.size(); ++i) {
    EXPECT_EQ(result.steps[i].script, steps_before[i].script);
    EXPECT_EQ(result.steps[i].args, steps_before[i].args);
  }
}

// End to end: an instrument track the MIDI element writes, sending into an aux track: the
// sends element makes the aux, the instrument-track sends writer writes the send once the track
// exists, its lanes in ticks; read back from the session.
TEST(sendswrite, an_instrument_send_end_to_end) {
  testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (root / "a.wav").string(), "synth", "1", "sine", "440"}));
  const std::string synth = "    <FXCHAIN\n    <VST \"VSTi: Synth (Maker)\" synth.dll 0\n    >\n    >\n";
  const std::string midi =
      "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE MIDI\n        HASDATA 1 960 "
      "QN\n        E 0 90 3c 60\n        E 480 80 3c 00\n      >\n    >\n";
  testing::write_file(root / "p.rpp",
                      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                          kLaw3 + track_text("Gtr", kWave) + track_text("Keys", synth + midi) +
                          track_text("Verb", "    AUXRECV 1 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n") +
                          ">\n");
  const Converted r = convert(root / "p.rpp", root / "S");
  ASSERT_EQ(r.outcome.code, 0) << r.outcome.out << r.outcome.err;
  EXPECT_FALSE(has_note(r, "Instrument sends NOT WRITTEN"));
  EXPECT_FALSE(has_note(r, "Sends NOT WRITTEN"));
  EXPECT_TRUE(has_note(r, "Sends from instrument tracks: 1 send(s), in ticks; 0 instrument "
                          "track(s) with no main output"))
      << compat::join(r.notes, "\n");
  const std::vector<std::vector<std::string>> aux_steps = steps_named(r, "mmaux.py");
  ASSERT_FALSE(aux_steps.empty());
  // The aux track is the first of these steps, because the send from the instrument track is
  // written later and needs it to exist.
  EXPECT_EQ(aux_steps.front(), (std::vector<std::string>{"aux", "Verb"}));
  std::vector<std::string> instsend;
  // Keeps the last match and stays empty when there is none, which the size check below then
  // reports along with the notes.
  for (const auto& args : aux_steps)
    if (!args.empty() && args[0] == "instsend") instsend = args;
  // An instrument send has ten arguments, as many as a plain "send" step; its first word is what
  // differs.
  ASSERT_EQ(instsend.size(), 10u) << compat::join(r.notes, "\n");
  EXPECT_EQ(instsend[1], "Keys");
  EXPECT_EQ(instsend[2], "Bus 9-10");
  EXPECT_EQ(instsend[3], "Verb");  // its only send sets Verb's input

  ASSERT_FALSE(r.session.empty());
  const Proven back(r.session);
  ASSERT_EQ(back.proof, "no failure");
  ASSERT_EQ(back.at.count("Keys") + back.at.count("Verb"), 2u);
  const Tree& tree = back.tree;
  std::vector<addsend::SendSlotReading> slots;
  bool aux_read = false;
  addsend::AuxInputReading input;
  addsend::read_send_slots(tree, back.at.at("Keys"), true, back.at.at("Verb"), slots, aux_read,
                           input);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].slot, 1u);
  EXPECT_EQ(slots[0].path_name, "Bus 9-10");
  ASSERT_TRUE(aux_read);
  EXPECT_EQ(input.name, "Bus 9-10");
  EXPECT_EQ(input.marker, 2);
  // The send's level and mute lanes count in ticks.
  const TrackMatch keys = sessread::find_track(tree, "Keys");
  // Whether the track is an instrument is passed on, as the blocks are looked up by the kind of
  // strip. Index 1 belongs to the send in slot 1.
  const std::vector<Node*> keys_slots = panner_blocks(*keys.strip, keys.is_instrument);
  ASSERT_GE(keys_slots.size(), 2u);
  const std::vector<Node*> lanes = ptxtree::children_with_id(*keys_slots[1], 0x260a);
  ASSERT_GE(lanes.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const Bytes run = ptxtree::raw_data(*lanes[k]->parts.at(0));
    // The unit is the two bytes at offset 8 of the lane's raw data. The size is checked first, as
    // substr throws when its start lies beyond the end.
    ASSERT_GT(run.size(), 10u);
    EXPECT_EQ(run.substr(8, 2), kTickLaneUnit);
  }
}

}  // namespace
}  // namespace korrin
