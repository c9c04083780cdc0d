// The plug-in outputs and the compressor keys end to end: projects made at test time converted
// by the program entry, the written session read back (the I/O setup's paths, the aux tracks'
// inputs, the instrument's insert) with the run's notes and steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugstate_fixed.h"
#include "routing/ptx_addplugout.h"
#include "routing/ptx_addsend.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/cli_run.h"
#include "support/env_switch.h"
#include "support/plug_sections.h"
#include "support/project_models.h"
#include "support/support.h"
#include "support/teacher_writer.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }

[[maybe_unused]] std::size_t lines_with(const std::vector<std::string>& notes, const std::string& line) {
  return static_cast<std::size_t>(std::count(notes.begin(), notes.end(), line));
}

[[maybe_unused]] bool holds(const std::vector<std::string>& notes, const std::string& part) {
  return std::any_of(notes.begin(), notes.end(),
                     [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

std::string all(const testing::ConvertedRun& run) {
  std::string text;
  for (const std::string& n : run.notes) text += n + "\n";
  return text;
}

[[maybe_unused]] std::size_t track_index(const Tree& tree, const Bytes& name) {
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == name) return i;
  ADD_FAILURE() << "no track " << name;
  return 0;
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
                 testing::bytes_field("state", pb::breaktweaker_state(chunk, frame)), testing::bytes_field("chunk", chunk),
                 testing::bytes_field("type", type_block("BreakTweaker", "iZtpZBT0ZBT0")),
                 testing::text_field("name", "BreakTweaker")};
  return testing::teacher_file({Teacher{"iZtpZBT0", identity, "BreakTweaker", {save}}});
}

// "Drums" plays a MIDI item into BreakTweaker; "Toms" receives its outputs 3-4.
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
  EXPECT_EQ(compat::struct_unpack_u16_le(run_a, 11), 1u);
  EXPECT_EQ(compat::struct_unpack_u32_le(run_a, 13), io.paths.size());
  EXPECT_EQ(run_a.substr(77, 16), Bytes(4, '\0') + id);
}

}  // namespace
}  // namespace korrin
