// The plug-in library of a pass and the three data tables.
#include "plugins/ptx_mm2plugs_library.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "driver/ptx_conversion.h"
#include "record/ptx_runrecord.h"
#include "plugins/ptx_plugchain.h"
#include "project/ptx_rppflat.h"
#include "support/project_models.h"
#include "support/support.h"
#include "support/teacher_writer.h"

namespace korrin {
namespace {

// Builds plug-in libraries from a one-track model, a session template and in-memory tables, and
// checks what the library holds or which note explains a failure. The build() helper passes the
// data by pointer and returns the success flag, library and notes together, so a test can look at
// all three after one call. Other tests call the table readers and the name index directly. The
// counter of bypassed plug-ins and the FALTRIX_AAXTABLE_OFF variable are shared by the whole
// process, so the tests set or clear them before relying on them.
std::string shipped_session() {
  return testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" +
                            session_template_name(48000));
}

std::string model() {
  return testing::model_of_tracks(testing::track_text("Gtr", "NAME Gtr\n"));
}

// A header and one row of ten tab-separated columns. The name holds capitals, a space and a slash
// so that the index lookup further down has something to fold.
const char kTypeRow[] =
    "manufacturer\tproduct\tplugin\tinputs\toutputs\tinput_stem\toutput_stem\ttype3\teffect_id\tname\n"
    "Digi\tDyn3\tDyCo\t1\t1\t0\t0\t1\tcom.avid.dyn3\tDyn3 Compressor/Limiter\n";

struct Built {
  bool ok = false;
  PlugLibrary lib;
  std::vector<std::string> notes;
};

// A null data pointer is a valid input and stands for a run without plug-in data; build_library
// then answers with a note. Anything else must stay alive for the length of the call.
Built build(const std::string& model_text, const std::string& session, PlugData* data) {
  Built b;
  mm2ptx::ClipOpts opts;
  opts.plug_data = data;
  b.ok = mm2plugs::build_library(model_text, session, opts, b.lib, b.notes);
  return b;
}

TEST(mm2plugs_library, notes_of_a_library_that_cannot_be_built) {
  // Starts from a value other than zero so that the check below can see the reset, which must
  // happen even when the build fails.
  bypassed_made_inactive() = 5;
  const Built none = build(model(), shipped_session(), nullptr);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.notes, std::vector<std::string>{
                            "Plug-ins NOT WRITTEN: this run was given no plug-in data (the teacher "
                            "library and Pro Tools' list of plug-in types)"});
  EXPECT_EQ(bypassed_made_inactive(), 0u);

  PlugData data;
  std::string born = model();
  // The searched text is 8 characters long, so adding 8 lands just after the CORE line and a
  // replace of length 0 inserts the FLAVOR block inside it. The model must contain that line
  // exactly, indent included.
  born.replace(born.find("  <CORE\n") + 8, 0, "    <FLAVOR PROTOOLS\n      SESSION x=1\n    >\n");
  const Built pt = build(born, shipped_session(), &data);
  EXPECT_FALSE(pt.ok);
  ASSERT_EQ(pt.notes.size(), 1u);
  EXPECT_EQ(pt.notes[0],
            "Plug-ins NOT WRITTEN: a middle model of a Pro Tools session carries its plug-ins in "
            "the session's own form, which is not converted; convert morvent's REAPER project "
            "(.rpp) of the session to bring them across");

  const Built no_session = build(model(), "not a session", &data);
  EXPECT_FALSE(no_session.ok);
  ASSERT_EQ(no_session.notes.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the rest of the reason open.
  EXPECT_EQ(no_session.notes[0].rfind("Plug-ins NOT WRITTEN: ", 0), 0u);

  const Built no_model = build("<QUORVEL_MM\n", shipped_session(), &data);
  EXPECT_FALSE(no_model.ok);
  ASSERT_EQ(no_model.notes.size(), 1u);
  EXPECT_EQ(no_model.notes[0].rfind("Plug-ins NOT WRITTEN: ", 0), 0u);
  EXPECT_EQ(no_model.notes[0].find("Pro Tools-born"), std::string::npos);

  data.teachers_present = true;
  data.teachers_path = "/x/faltrix_teachers.mtl";
  // The signature line alone is 10 bytes, so the first length would be read at byte 10, where the
  // data ends. The path serves here as the label in the note.
  data.teachers_bytes = "QRVTEACH1\n";
  const Built bad = build(model(), shipped_session(), &data);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.notes, std::vector<std::string>{"Plug-ins NOT WRITTEN: /x/faltrix_teachers.mtl: a "
                                                "length runs past the end of the file, at byte 10"});
}

TEST(mm2plugs_library, teachers_types_and_tables) {
  PlugData data;
  // Both teachers carry the same id to settle which one the id lookup returns, while the teacher
  // list itself keeps both.
  Teacher a{"DigiTrim", "same-id", "Trim", {}};
  Teacher b{"AcmePlug", "same-id", "Plug", {}};
  data.teachers_present = true;
  data.teachers_path = "T";
  data.teachers_bytes = testing::teacher_file({a, b});
  data.types_present = true;
  data.types_text = kTypeRow;
  data.clap_present = true;
  data.clap_text = "clap_id\tmanufacturer\tproduct\tname\ncom.acme.x\tAcme\tPlug\tX\r\n";
  data.params_present = true;
  // The blanks around 12 and Gain must be trimmed, or the lookup by plug-in and number below would
  // miss.
  data.params_text = "plugin\tformat\tindex\tname\nPlug\tVST\t 12 \t Gain \n";
  data.controls_present = true;
  data.controls_text = "type_code\tnumber\tcontrol_id\tcontrol_name\nDigiDyn3\t3\tctl3\tThreshold\n";

  // Cleared first because a value inherited from the environment could leave the type list empty.
  unsetenv("FALTRIX_AAXTABLE_OFF");
  Built built = build(model(), shipped_session(), &data);
  ASSERT_TRUE(built.ok) << (built.notes.empty() ? "" : built.notes[0]);
  const PlugLibrary& lib = built.lib;
  EXPECT_TRUE(built.notes.empty());
  EXPECT_EQ(lib.rate, 48000.0);
  EXPECT_TRUE(lib.teachers_loaded);
  ASSERT_EQ(lib.teachers.size(), 2u);
  EXPECT_EQ(lib.teacher_by_id.at("same-id"), "AcmePlug");  // the later teacher
  ASSERT_EQ(lib.types.size(), 1u);
  EXPECT_EQ(lib.types[0].maker, "Digi");
  // Folding lowers the case and drops the space and slash: "Dyn3 Compressor/Limiter" is found as
  // "dyn3compressorlimiter".
  EXPECT_EQ(lib.index.by_name.count("dyn3compressorlimiter"), 1u);
  EXPECT_EQ(lib.clap_ids.at("com.acme.x"), PlugCodes("Acme", "Plug"));
  EXPECT_TRUE(lib.clap_ids_read);
  EXPECT_EQ(lib.param_names.at({"Plug", 12}), "Gain");
  EXPECT_TRUE(lib.param_names_read);
  ASSERT_EQ(lib.controls.size(), 1u);
  EXPECT_EQ(lib.controls[0].second.at(0).control_name, "Threshold");
  EXPECT_FALSE(lib.project->sections.empty());
  EXPECT_EQ(lib.quarters_at(1.0), 2.0);  // 120 BPM

  // Only the exact value "1" turns the type table off; "yes" and even "0" leave its one row
  // loaded.
  for (const char* value : {"yes", "0"}) {
    setenv("FALTRIX_AAXTABLE_OFF", value, 1);
    EXPECT_EQ(build(model(), shipped_session(), &data).lib.types.size(), 1u) << value;
  }
  setenv("FALTRIX_AAXTABLE_OFF", "1", 1);
  EXPECT_TRUE(build(model(), shipped_session(), &data).lib.types.empty());
  // The next build expects a note about the type table, which needs the table to be switched on
  // again.
  unsetenv("FALTRIX_AAXTABLE_OFF");

  // A table that has rows but yields none is named, and the pass goes on.
  data.types_text = "Digi\tDyn3\n";
  built = build(model(), shipped_session(), &data);
  EXPECT_TRUE(built.ok);
  ASSERT_EQ(built.notes.size(), 1u);
  EXPECT_NE(built.notes[0].find("yields no type"), std::string::npos);
}

// A built library shares the parse cache's form of its project; a caller that edits the form
// edits a copy of its own, so neither the cache nor a copy of the library sees the edit.
TEST(mm2plugs_library, an_edited_form_is_the_library_s_own) {
  PlugData data;
  // Data with no teachers and no tables still builds; absent parts are not a failure, unlike a
  // null pointer.
  Built built = build(model(), shipped_session(), &data);
  ASSERT_TRUE(built.ok) << (built.notes.empty() ? "" : built.notes[0]);
  PlugLibrary& lib = built.lib;
  std::shared_ptr<const RppFlat> cached;
  std::string error;
  // Parsing the same text again must return the very object the library holds, so pointers are
  // compared and not contents.
  ASSERT_TRUE(mmmidi::parse_shared(lib.project_text, cached, error)) << error;
  EXPECT_EQ(cached.get(), lib.project.get());
  const std::size_t sections = cached->sections.size();
  ASSERT_GT(sections, 0u);

  // Taken before the first edit, this copy shares the unedited form and must still show the old
  // section count afterwards.
  const PlugLibrary before = lib;
  lib.own_project().sections.emplace_back();
  // If every call made a fresh copy of the cached form, the section added just above would be lost
  // and this name would land on another one.
  lib.own_project().sections.back().name = "EDITED";  // the second edit keeps the same copy
  EXPECT_NE(lib.project.get(), cached.get());
  ASSERT_EQ(lib.project->sections.size(), sections + 1);
  EXPECT_EQ(lib.project->sections.back().name, "EDITED");
  EXPECT_EQ(cached->sections.size(), sections);
  EXPECT_EQ(before.project->sections.size(), sections);

  // With n sections in the cache, lib now has n + 1; removing one through the copy must give n
  // there and leave lib at n + 1.
  PlugLibrary copy = lib;  // shares the edited form until it edits it itself
  copy.own_project().sections.pop_back();
  EXPECT_EQ(copy.project->sections.size(), sections);
  EXPECT_EQ(lib.project->sections.size(), sections + 1);
}

TEST(mm2plugs_library, table_rows) {
  // This reader wants exactly four columns, though the last may be empty, and drops the first line
  // as a header. Of the rows below, crlf, dup and last remain: a repeated id takes the later row,
  // and a final row without a line feed still counts.
  const auto clap = plugdata::read_clap_ids(
      "clap_id\ta\tb\tc\n"
      "#x\tA\tB\tC\n"           // a comment
      "three\tA\tB\n"           // three columns
      "five\tA\tB\tC\tD\n"      // five columns
      "crlf\tAcme\tPlug\t\r\n"  // a carriage return before the line feed
      "dup\tA\tB\t\n"
      "dup\tC\tD\t\n"
      "last\tL\tM\tN");
  EXPECT_EQ(clap.size(), 3u);
  EXPECT_EQ(clap.at("crlf"), PlugCodes("Acme", "Plug"));
  EXPECT_EQ(clap.at("dup"), PlugCodes("C", "D"));
  EXPECT_EQ(clap.at("last"), PlugCodes("L", "M"));

  // More lenient than the CLAP reader on width: a fifth column is ignored, but fewer than four
  // drops the row. The index must be plain digits once trimmed and fit in 32 bits, so 1_2, -3, an
  // empty field and 99999999999 are skipped, leaving 12 and 7.
  const auto params = plugdata::read_param_names(
      "P\tx\t1\tFirst line is a header even as a row\n"
      "P\tx\t 12 \t Twelve \n"
      "P\tx\t1_2\tno\n"
      "P\tx\t-3\tno\n"
      "P\tx\t\tno\n"
      "P\tx\t99999999999\tpast 32 bits\n"
      "P\tx\t5\n"  // three columns
      " Q \tx\t7\tSeven\tmore\n");
  EXPECT_EQ(params.size(), 2u);
  EXPECT_EQ(params.at({"P", 12}), "Twelve");
  EXPECT_EQ(params.at({"Q", 7}), "Seven");

  // Only ASCII digits count as a number here, and a value past 32 bits is dropped: 4294967297 is
  // 2^32 + 1 and would otherwise turn into control 1. A row closed by a lone carriage return is
  // still read.
  const auto controls = plugdata::read_controls(
      "type_code\tnumber\tcontrol_id\tcontrol_name\r\n"
      "AcmePlug\t12\tc12\tGain\r"
      "AcmePlug\t1\xc2\xb2\tc1\tSuper\n"                  // 1 and a superscript two: skipped
      "AcmePlug\t\xd9\xa3\tc3\tArabic\n"                 // an Arabic-Indic digit: skipped
      "AcmePlug\t\tcx\tEmpty\n"                          // empty: skipped
      "AcmePlug\t4294967297\tcx\tPast 32 bits\n"         // skipped, not wrapped to 1
      "#AcmePlug\t5\tc5\tComment\n"
      "OtherOne\t2\tc2\tPan\n"
      "AcmePlug\t3\tc3\t\xff" "Odd\n"                    // ill-formed UTF-8 becomes U+FFFD
      "AcmePlug\t4\tc4\tLast");
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[0].first, "AcmePlug");
  // Rows are grouped by type code even when another code comes between them, and keep their file
  // order within the group: 12, 3, 4, not sorted by number.
  ASSERT_EQ(controls[0].second.size(), 3u);
  EXPECT_EQ(controls[0].second[0].number, 12);
  EXPECT_EQ(controls[0].second[1].control_name, "\xef\xbf\xbdOdd");
  EXPECT_EQ(controls[0].second[2].control_name, "Last");
  EXPECT_EQ(controls[1].first, "OtherOne");
}

// Names that fold to nothing are not indexed, so that no other such name matches them.
TEST(mm2plugs_library, names_that_fold_to_nothing) {
  // Both has_ flags are set so that the names count as present; what keeps them out is that
  // punctuation alone folds to an empty key.
  PlugType t;
  t.plugin_id = "Xxxx";
  t.type3 = true;
  t.has_name = true;
  t.name = "---";
  t.has_maker_name = true;
  t.maker_name = "!!";
  const PlugTypeList list{PlugProduct{"Acme", "Plug", {t}}};
  EXPECT_TRUE(PlugIndex::build(list).by_name.empty());
  // The type is left out of the name lookup only; it must stay in the full list, where it can be
  // reached without a name.
  EXPECT_EQ(PlugIndex::build(list).all.size(), 1u);
  EXPECT_TRUE(makers_of(list).empty());
}

}  // namespace
}  // namespace korrin
