// The plug-in outputs and the compressor keys end to end: projects made at test time converted
// by the program entry, the written session read back (the I/O setup's paths, the aux tracks'
// inputs, the instrument's insert) with the run's notes and steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tracks/ptx_panner.h"
#include "plugins/ptx_addinsert.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugstate_fixed.h"
#include "routing/ptx_addplugout.h"
#include "routing/ptx_addsend.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/cli_run.h"
#include "support/env_switch.h"
#include "support/media_tools.h"
#include "support/plug_sections.h"
#include "support/project_models.h"
#include "support/support.h"
#include "support/teacher_writer.h"
#include "support/track_chain.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::track_index;

Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }

std::size_t lines_with(const std::vector<std::string>& notes, const std::string& line) {
  return static_cast<std::size_t>(std::count(notes.begin(), notes.end(), line));
}

bool holds(const std::vector<std::string>& notes, const std::string& part) {
  return std::any_of(notes.begin(), notes.end(),
                     [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

std::string all(const testing::ConvertedRun& run) {
  std::string text;
  for (const std::string& n : run.notes) text += n + "\n";
  return text;
}

// A type entry of the plug-in list: 03, the name, the 12 code bytes, two channels and six
// carried bytes.
Bytes type_block(const std::string& name, const std::string& codes) {
  const Bytes run = Bytes(1, '\x03') + ptxtree::write_pt_string(name) + codes + Bytes(1, '\x02') +
                    Bytes(6, '\0');
  return Bytes("\x5a\x06\x00", 3) + le(static_cast<std::uint32_t>(run.size() + 2)) +
         Bytes("\x17\x10", 2) + run;
}

// BreakTweaker's teacher: the REAPER state it was saved from (a length, a body and an empty
// preset name) and the Pro Tools state that rebuilds from it, in the frame of its identity.
std::string breaktweaker_teacher(const std::string& identity) {
  const Bytes frame = le(1) + le(0) + Bytes(8, '\0') + "iZtpZBT0ZBT0" + "ZBT0" + "\x17" +
                      "Complete Controls State" + Bytes(8, '\0') + Bytes(8, 'b') + Bytes(4, '\0');
  const Bytes chunk = le(100) + Bytes(100, 'x') + le(0);
  TeacherSave save;
  save.name = "iZtpZBT0ZBT0 stereo";
  save.fields = {testing::int_field("in", 2), testing::int_field("out", 2),
                 testing::bytes_field("state", pb::breaktweaker_state(chunk, frame)),
                 testing::bytes_field("chunk", chunk),
                 testing::bytes_field("type", type_block("BreakTweaker", "iZtpZBT0ZBT0")),
                 testing::text_field("name", "BreakTweaker")};
  return testing::teacher_file({Teacher{"iZtpZBT0", identity, "BreakTweaker", {save}}});
}

// "Drums" plays a MIDI item into iZotope BreakTweaker, the multi-output instrument whose Pro
// Tools form is taught, its teacher given; "Toms" receives its outputs 3-4.
TEST(applypt_plugout, an_instrument_output_feeds_an_aux_track) {
  testing::TempDir tmp;
  const std::string identity = "1<5A425430>";
  const fs::path teachers = tmp.path() / "teachers.mtl";
  testing::write_file(teachers, breaktweaker_teacher(identity));
  testing::EnvSwitch library("FALTRIX_TEACHERS", teachers.string().c_str());
  const fs::path project = tmp.path() / "p.rpp";
  testing::write_file(
      project,
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  <TRACK\n    NAME \"Drums\"\n    <FXCHAIN\n" +
          testing::vst_section("VSTi: BreakTweaker (iZotope)", identity,
                               le(100) + Bytes(100, 'y') + le(0)) +
          "    >\n" + testing::midi_item_text("", "0") +
          "  >\n  <TRACK\n    NAME \"Toms\"\n    AUXRECV 0 0 1 0 0 0 0 2 0 -1:U 0 -1 ''\n  >\n>\n");
  const testing::ConvertedRun run = testing::convert_kept(project, tmp.path() / "out" / "S");
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out;
  ASSERT_FALSE(run.session.empty()) << run.outcome.out;
  EXPECT_EQ(lines_with(run.notes, "Plug-in outputs: 1 output path(s) of the instrument on 'Drums' "
                                  "feeding aux track(s) 'Toms'"),
            1u)
      << all(run);
  std::vector<const StepEntry*> steps;
  for (const StepEntry& s : run.steps)
    if (s.script == "mmaux.py" && !s.args.empty() && s.args[0] == "plugout") steps.push_back(&s);
  ASSERT_EQ(steps.size(), 1u) << all(run);

  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, run.session, plain);
  const addplugout::IoPathLists io = addplugout::io_setup_paths(tree);
  ASSERT_EQ(io.outputs.size(), 1u);
  ASSERT_EQ(io.all.size(), io.paths.size() + 1);
  // The path in both lists: kind 6, "Aux 1", its first channel 1 of 2.
  const Bytes& path = io.outputs[0]->parts[0]->data;
  EXPECT_EQ(static_cast<std::uint8_t>(path[0]), 6);
  const ptxtree::PtString name = ptxtree::read_pt_string(path, 2);
  EXPECT_EQ(name.text, "Aux 1");
  EXPECT_EQ(compat::struct_unpack_u32_le(path, name.end), 2u);
  EXPECT_EQ(compat::struct_unpack_u16_le(path, name.end + 4), 1u);
  EXPECT_EQ(compat::struct_unpack_u16_le(path, name.end + 6), 2u);
  const Bytes id = path.substr(name.end + 2 * 2 + 11, 12);
  EXPECT_EQ(ptxtree::serialize_block(*io.all.back()), ptxtree::serialize_block(*io.outputs[0]));

  // Toms' input names the path, with the marker 06.
  std::vector<addsend::SendSlotReading> slots;
  bool read = false;
  addsend::AuxInputReading input;
  addsend::read_send_slots(tree, 0, true, track_index(tree, "Toms"), slots, read, input);
  ASSERT_TRUE(read);
  EXPECT_EQ(input.name, "Aux 1");
  EXPECT_EQ(input.path_id, id);
  EXPECT_EQ(input.marker, 6);

  // Insert a of Drums, the instrument, records the path: its run after the 0x260e grew from
  // the plain 326 bytes to 346, one slot naming the path.
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  const Bytes& run_a =
      addplugout::track_insert_list(*strips[track_index(tree, "Drums")])->parts.back()->data;
  ASSERT_EQ(run_a.size(), 346u);
  const std::vector<addinsert::InsertReading> inserts = addinsert::read_insert_types(run.session);
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(inserts[0].track_name, "Drums");
  EXPECT_EQ(inserts[0].type_name, "BreakTweaker");
  EXPECT_FALSE(inserts[0].inactive);
  EXPECT_EQ(compat::struct_unpack_u16_le(run_a, 11), 1u);
  EXPECT_EQ(compat::struct_unpack_u32_le(run_a, 13), io.paths.size());
  EXPECT_EQ(run_a.substr(77, 16), Bytes(4, '\0') + id);
}

// "Kick" and "Bass" play stereo WAVs; Bass holds REAPER's stock compressor keyed on its
// channels 3-4, which Kick's receive feeds.
TEST(applypt_plugout, a_compressor_key_fed_by_a_send) {
  testing::TempDir tmp;
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  for (const char* name : {"Kick", "Bass"}) {
    const std::string file = std::string(name) + ".wav";
    ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "2",
                                   (tmp.path() / file).string(), "synth", "0.2", "sine", "440"}));
    text += std::string("  <TRACK\n    NAME \"") + name + "\"\n" +
            (std::string(name) == "Bass"
                 ? "    AUXRECV 0 0 1 0 0 0 0 0 2 -1:U 0 -1 ''\n    <FXCHAIN\n" +
                       testing::keyed_dyn_section(false) + "    >\n"
                 : std::string()) +
            "    <ITEM\n      POSITION 0\n      LENGTH 0.2\n      <SOURCE WAVE\n        FILE \"" +
            file + "\"\n      >\n    >\n  >\n";
  }
  const fs::path project = tmp.path() / "p.rpp";
  testing::write_file(project, text + ">\n");
  const testing::ConvertedRun run = testing::convert_kept(project, tmp.path() / "out" / "S");
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out;
  ASSERT_FALSE(run.session.empty()) << run.outcome.out;
  const std::string notes = all(run);
  EXPECT_FALSE(holds(run.notes, "the key of track 2 'Bass'")) << notes;
  EXPECT_EQ(lines_with(run.notes,
                       "NOTE (sends): aux track 'Bass Key' (the key of track 2): made for the key of "
                       "a compressor or gate on track 2, which in the project takes the receive "
                       "straight into its key channels: written with NO main output (that receive "
                       "is not heard)"),
            1u)
      << notes;
  EXPECT_EQ(lines_with(run.notes,
                       "NOTE (plug-ins): track 2 'Bass': plug-in VST: ReaComp (Cockos): its key, the "
                       "post-fader receive from track 1 on channels 3/4, is written as the Dyn3's "
                       "key input 'Bus 9' (the left leg of 'Bus 9-10', the bus of aux track 'Bass "
                       "Key'), External Key on"),
            1u)
      << notes;
  EXPECT_FALSE(holds(run.notes, "NOT WRITTEN")) << notes;
  const auto step = [&](const std::vector<std::string>& args) {
    return std::count_if(run.steps.begin(), run.steps.end(), [&](const StepEntry& s) {
      return s.script == "mmaux.py" && s.args == args;
    });
  };
  EXPECT_EQ(step({"aux", "Bass Key"}), 1);
  EXPECT_EQ(step({"send", "Kick", "Bus 9-10", "Bass Key", "0", "0", "0", "0", "-100", "100"}), 1);

  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, run.session, plain);
  // Kick's one send and the key aux's input name the bus; the key aux has no main output.
  std::vector<addsend::SendSlotReading> slots;
  bool read = false;
  addsend::AuxInputReading input;
  addsend::read_send_slots(tree, track_index(tree, "Kick"), true, track_index(tree, "Bass Key"),
                           slots, read, input);
  ASSERT_TRUE(read);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].path_name, "Bus 9-10");
  EXPECT_EQ(input.name, "Bus 9-10");
  EXPECT_EQ(input.path_id, slots[0].path_id);
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  const std::vector<Node*> outputs = panner_blocks(*strips[track_index(tree, "Bass Key")], false);
  EXPECT_TRUE(outputs.empty() || ptxtree::children_with_id(*outputs[0], 0x260e).empty());

  // The one written key: Bass's Dyn3 listens to the left leg of the bus.
  const std::vector<addinsert::InsertReading> inserts = addinsert::read_insert_types(run.session);
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(inserts[0].track_name, "Bass");
  EXPECT_EQ(inserts[0].type_name, "Dyn3 Compressor/Limiter");
  std::int32_t number = 0;
  Bytes id;
  Bytes key;
  ASSERT_TRUE(addinsert::check_member(tree, "Bass", 0, number, id, key));
  EXPECT_EQ(key, "Bus 9");
}

// A real project whose tracks 'Kick+Snare+Toms' and 'Cymbals' receive outputs 3-4 and 5-6 of a
// 16-output instrument that no teacher knows: the instrument stays a placeholder, so the rerun
// plans both tracks out with their notes, and the pass ends with a session that holds no
// plug-in output path.
TEST(applypt_plugout, a_sixteen_output_instrument_of_a_real_project) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  testing::TempDir tmp;
  const std::string name = "reaper-project-parser__with-external-files.rpp";
  fs::copy_file(testing::fixture("rpp/" + name), tmp.path() / name);
  const testing::ConvertedRun run = testing::convert_kept(tmp.path() / name, tmp.path() / "out" / "S");
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out;
  ASSERT_FALSE(run.session.empty()) << run.outcome.out;
  const std::string notes = all(run);
  for (const char* line :
       {"Aux NOT WRITTEN (aux 'Kick+Snare+Toms'): not made: a track fed by outputs 3-4 "
        "of track 'MT-PowerDrumKit': its instrument is not written (named above)",
        "Aux NOT WRITTEN (aux 'Cymbals'): not made: a track fed by outputs 5-6 of "
        "track 'MT-PowerDrumKit': its instrument is not written (named above)"})
    EXPECT_EQ(lines_with(run.notes, line), 1u) << notes;
  EXPECT_FALSE(holds(run.notes, "Plug-in outputs: ")) << notes;
  EXPECT_FALSE(holds(run.notes, "Not converted")) << notes;
  for (const StepEntry& s : run.steps)
    EXPECT_FALSE(s.script == "mmaux.py" && !s.args.empty() && s.args[0] == "plugout");
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, run.session, plain);
  EXPECT_TRUE(addplugout::io_setup_paths(tree).outputs.empty());
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  for (const NameListEntry& e : entries) {
    EXPECT_NE(e.name, "Kick+Snare+Toms");
    EXPECT_NE(e.name, "Cymbals");
  }
}

}  // namespace
}  // namespace korrin
