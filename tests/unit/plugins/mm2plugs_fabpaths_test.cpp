// FabFilter's two state paths: an FFBS document in the teacher's FFPs frame, and a FabF
// container's values in the teacher's Complete Controls list, each proved on the teacher first.
// The teachers are made here from the layouts with the FabFilter writers.
#include "plugins/ptx_mm2plugs_fabpaths.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>

#include "plugins/ptx_fabf.h"
#include "runtime/ptx_compat.h"
#include "support/env_switch.h"
#include "support/state_samples.h"
#include "support/teacher_writer.h"

namespace korrin {
namespace {

using mm2plugs::FabPathInput;

// Runs container_path and ffbs_path on states made in memory and checks the result's note, the
// insert's note and the bytes written. A fixture holds the teacher, the teacher's own chunk and
// REAPER's state; each test replaces what its row needs, takes an input from the fixture and calls
// the path. The fixture's chunk holds 0.5 throughout while REAPER's values start with 0.25, so a
// copied value can be told from a kept one. Notes are compared as whole strings, so a change of
// wording in either path fails here.
Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }
// Packs the bit pattern of the double, not its rounded number: 0.25 becomes 3F D0 followed by six
// zero bytes, the form in which the list stores a control's value.
Bytes be64(double v) { return compat::pack_u64_be(std::bit_cast<std::uint64_t>(v)); }

Bytes list_teacher(std::size_t count) { return testing::fab_list_teacher(count); }
Bytes container(const std::vector<float>& values, std::string_view name = "Warm") {
  return testing::fab_container(values, name);
}

// Teacher and chunk belong together: the chunk's twelve values of 0.5 must rebuild the
// twelve-entry teacher before REAPER's values are accepted. Changing one without the other makes a
// row test that check instead of the transfer.
struct Fixture {
  Bytes teacher = list_teacher(12);
  Bytes chunk = container(std::vector<float>(12, 0.5f), "");
  Bytes reaper;
  TeacherField type = testing::bytes_field("type", "TYPE");
  TeacherField file = testing::bytes_field("file", "FILE");

  // The result points at this fixture's type and file, so the fixture must outlive it, and a
  // copied fixture needs an input() call of its own.
  FabPathInput input() const {
    return {"FabFFL2p", teacher, chunk, reaper, "FabFFL2pFL2p", &type, &file, "Pro-L 2"};
  }
};

StateResult contained(Fixture& f, PlannedInsert& insert) { return mm2plugs::container_path(f.input(), insert); }

TEST(Mm2plugsFabpaths, ContainerValuesIntoTheList) {
  struct Case {
    const char* what;
    std::vector<float> values;
    // Runs the row with FALTRIX_FFFEWER at "0", where a count other than the list's 12 is refused
    // in both directions instead of being written in part.
    bool fewer_off;
    bool written;
    std::string note;        // the result's note
    std::string values_note;  // the insert's
  };
  // These values are exact in binary, so widening a float to a double changes nothing and the byte
  // comparisons below need no tolerance.
  std::vector<float> twelve(12, 0.25f);
  std::vector<float> fifteen = twelve;
  fifteen.insert(fifteen.end(), {0.125f, 1.5f, 2.0f});
  const std::vector<float> ten(10, 0.25f);
  const Case cases[] = {
      {"as many values as controls", twelve, false, true, "", ""},
      {"three more values", fifteen, false, true, "",
       "its state holds 15 values, from a newer build of the plug-in than the one whose Pro Tools list of 12 controls "
       "this converter holds: the last 3 value(s) (0.125, 1.5, 2) not written"},
      {"two fewer values", ten, false, true, "",
       "its state holds 10 values, from an older build of the plug-in than Pro Tools' list of 12 controls: the 2 "
       "newer control(s) at their defaults"},
      {"three more values, fewer mode off", fifteen, true, false,
       "its values were not put into Pro Tools' list (the list holds 12 entries where REAPER's state holds 15 values)",
       ""},
      {"two fewer values, fewer mode off", ten, true, false,
       "its values were not put into Pro Tools' list (the list holds more entries than REAPER's state holds values "
       "(10))",
       ""},
  };
  for (const Case& c : cases) {
    // The optional lives to the end of the loop body, so the switch is in force during the call
    // below, and rows that don't ask for it never create one.
    std::optional<testing::EnvSwitch> fewer;
    if (c.fewer_off) fewer.emplace("FALTRIX_FFFEWER", "0");
    Fixture f;
    f.reaper = container(c.values);
    PlannedInsert insert;
    const StateResult r = contained(f, insert);
    EXPECT_EQ(r.written, c.written) << c.what;
    EXPECT_EQ(r.note, c.note) << c.what;
    EXPECT_EQ(insert.values_note, c.values_note) << c.what;
    if (!r.written) continue;
    const Bytes& state = r.values.at("__state").data;
    // Must hold before the fixed offsets below are read; a failed ASSERT leaves the whole test,
    // later rows included.
    ASSERT_EQ(state.size(), f.teacher.size()) << c.what;
    // Entries start at byte 68 and take 12 bytes each, with the value in the last 8: entry 0 has
    // its value at 68 + 4 = 72, entry 11 at 68 + 132 + 4 = 204.
    EXPECT_EQ(state.substr(72, 8), be64(0.25)) << c.what;
    // Controls past REAPER's values keep the teacher's defaults.
    EXPECT_EQ(state.substr(68 + 11 * 12 + 4, 8), be64(c.values.size() >= 12 ? 0.25 : 0.5)) << c.what;
    // The name that container() gives by default lies 56 bytes past the twelve entries, at 68 +
    // 144 + 56 = 268.
    EXPECT_EQ(state.substr(68 + 12 * 12 + 56, 4), "Warm") << c.what;
    EXPECT_EQ(r.values.at("__type").data, "TYPE");
    EXPECT_EQ(r.values.at("__file").data, "FILE");
    EXPECT_EQ(r.values.at("__shown").data, "Pro-L 2");
  }
}

TEST(Mm2plugsFabpaths, ContainerRefusals) {
  struct Case {
    const char* what;
    Bytes reaper;
    Bytes chunk;  // empty: the teacher's own values
    Bytes codes;
    std::string note;
  };
  std::vector<float> one_off(12, 0.5f);
  one_off[3] = 0.75f;  // 0.75 differs from 0.5 in one byte of its double
  // Two changed controls make two differing bytes, one more than the rebuild check lets pass.
  std::vector<float> two_off = one_off;
  two_off[5] = 0.75f;
  const Bytes values = container(std::vector<float>(12, 0.25f));
  const Case cases[] = {
      {"no FabF", "REAPER's own bytes", "", "FabFFL2pFL2p",
       "its values were not put into Pro Tools' list (no FabF container in the state)"},
      {"a teacher chunk that is no container", values, "nothing", "FabFFL2pFL2p",
       "its values were not put into Pro Tools' list (no FabF container of version 2 in the state)"},
      {"the teacher's rebuild one byte off", values, container(one_off, ""), "FabFFL2pFL2p", ""},
      {"the teacher's rebuild two bytes off", values, container(two_off, ""), "FabFFL2pFL2p",
       "its teacher does not give itself back from its own values: not written"},
      {"other codes", values, "", "FabFFL2pFL2q", "the list built for it is not the size and kind of the teacher's"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.reaper = c.reaper;
    if (!c.chunk.empty()) f.chunk = c.chunk;
    // Codes are replaced on the input itself because the fixture has no member for them; chunk and
    // REAPER's state must be set before input() is called.
    FabPathInput in = f.input();
    in.codes = c.codes;
    PlannedInsert insert;
    const StateResult r = mm2plugs::container_path(in, insert);
    // An empty note stands for a row that is written, here only the rebuild that is one byte off.
    EXPECT_EQ(r.written, c.note.empty()) << c.what;
    EXPECT_EQ(r.note, c.note) << c.what;
  }
}

TEST(Mm2plugsFabpaths, TheTeachersRebuildIsComparedWhole) {
  const Bytes t = "0123456789";
  struct Case {
    Bytes rebuild;
    bool accepted;
  };
  // One differing byte is let through at equal length, so a changed last digit passes while
  // changed first and last digits fail. A length of 9, 0 or 11 against 10 fails even where the
  // shared bytes agree.
  const Case cases[] = {
      {t, true},           {"0123456788", true},  {"1123456788", false},
      {"012345678", false}, {"", false},           {t + "x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mm2plugs::rebuild_accepted(c.rebuild, t), c.accepted) << c.rebuild;
}

// With ffex false the document does not survive being read and written back, which the teacher
// check below relies on.
Bytes ffbs(float a, float b, bool ffex = true) { return testing::ffbs_document(a, b, ffex); }

TEST(Mm2plugsFabpaths, FfbsDocumentIntoTheFrame) {
  Fixture f;
  f.teacher = fabf::write_state(ffbs(0.5f, 0.5f), "FL2s", "FL2p");
  f.chunk = "";
  struct Case {
    const char* what;
    Bytes teacher;
    Bytes reaper;
    std::string note;
  };
  const Case cases[] = {
      {"written", f.teacher, ffbs(0.25f, 1.0f), ""},
      {"REAPER's document unread", f.teacher, "FFBS" + le(2) + le(0),
       "its saved document was not read (FFBS version 2, not 1)"},
      {"a teacher whose document changes when written back", fabf::write_state(ffbs(0.5f, 0.5f, false), "FL2s", "FL2p"),
       ffbs(0.25f, 1.0f), "its teacher's document does not give the teacher back: not written"},
      {"a teacher too short for a document", f.teacher.substr(0, 40), ffbs(0.25f, 1.0f),
       "its saved document was not read (the state does not begin with FFBS)"},
  };
  for (const Case& c : cases) {
    // Each row works on its own copy, so a replaced teacher can't leak into the next row.
    Fixture g = f;
    g.teacher = c.teacher;
    g.reaper = c.reaper;
    const StateResult r = mm2plugs::ffbs_path(g.input());
    EXPECT_EQ(r.note, c.note) << c.what;
    ASSERT_EQ(r.written, c.note.empty()) << c.what;
    // The expected state is REAPER's document, whole, in a frame with the teacher's two codes;
    // comparing all of it also catches a stray byte outside the two values.
    if (r.written) {
      // The teacher's head word (its type code) is kept.
      EXPECT_EQ(r.values.at("__state").data, fabf::write_state(c.reaper, "FL2s", "FL2p")) << c.what;
    }
  }
}

}  // namespace
}  // namespace korrin
