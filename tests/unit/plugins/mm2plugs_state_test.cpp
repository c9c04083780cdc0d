// The state translation of one planned insert: Avid's Trim (from its teacher or the multi-mono
// template), the save chosen by the track's widths or predicted for a width the teacher lacks,
// the families handed to their forms, and the general path by the document the teacher's two
// states share. Teachers are made here as records, their states from the layouts.
#include "plugins/ptx_mm2plugs_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plugins/ptx_fabf.h"
#include "plugins/ptx_mm2plugs_xml.h"
#include "plugins/ptx_plugid_types.h"
#include "plugins/ptx_plugstate_trim.h"
#include "runtime/ptx_compat.h"
#include "support/env_switch.h"
#include "support/plug_types.h"
#include "support/state_samples.h"
#include "support/teacher_writer.h"

namespace korrin {
namespace {

using testing::bytes_field;
using testing::EnvSwitch;
using testing::int_field;
using testing::text_field;

// Gives four bytes, low byte first, so le(5) is 05 00 00 00. The samples below build their counts
// and leading words with it.
Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }

// The insert is passed by reference because the translation also writes to it: width_predicted,
// predicted_type, type_source, held_widths and values_note are read back by the tests after the
// call. A widened of 0 stands for a track left at its own width; 1 with widened 2 asks for a
// plug-in of 1 in and 2 out.
StateResult translated(const PlugLibrary& lib, PlannedInsert& insert, int in_width, int widened = 0) {
  StateResult out;
  mm2plugs::translate_state(out, lib, insert, in_width, widened);
  return out;
}

// Builds one teacher save. The name must hold at least eight characters, since the shown name is
// cut from it at offset 8: "DigiTrimTR11 mono" gives "Shown TR11". The type is made from the whole
// name, so a test can tell from the written type which save was taken.
TeacherSave save(const std::string& name, std::optional<int> in, std::optional<int> out, const Bytes& state,
                 const Bytes& chunk = "") {
  TeacherSave s;
  s.name = name;
  // A count that is not given leaves its field out instead of storing a zero; the refusal note
  // then lists it as "?", as in "? in 2 out".
  if (in) s.fields.push_back(int_field("in", *in));
  if (out) s.fields.push_back(int_field("out", *out));
  s.fields.push_back(bytes_field("state", state));
  s.fields.push_back(bytes_field("chunk", chunk));
  s.fields.push_back(bytes_field("type", "type of " + name));
  s.fields.push_back(text_field("name", "Shown " + name.substr(8, 4)));
  return s;
}

// ---------------------------------------------------------------------------------------------
// Avid's Trim

// The Trim's 84-byte state as Pro Tools saves it: codes at 16, a gain word and a polarity word
// of the teacher's own at 64 and 68.
Bytes trim_state(const std::string& codes) {
  // The offsets add up as 4 + 4 + 8 = 16 for the codes, 16 + 12 + 36 = 64 for the gain word, 68
  // for the polarity word and 72 for the twelve closing zeros, 84 in all. GGGG and PPPP are
  // markers: if either survives in a written state, the word was not replaced.
  Bytes s = le(1) + le(76) + Bytes(8, '\0') + codes + Bytes(36, 't') + "GGGG" + "PPPP" + Bytes(12, '\0');
  // Guards the twelve-character length of the codes; a shorter or longer string would move the
  // gain and polarity words away from the offsets the test reads.
  EXPECT_EQ(s.size(), 84u);
  return s;
}

// A stereo_size below 84 cuts bytes off the end of the stereo state and leaves the mono one whole,
// so trim_library(83) gives a teacher that a stereo track must refuse.
PlugLibrary trim_library(std::size_t stereo_size = 84) {
  PlugLibrary lib;
  Teacher t;
  t.key = "DigiTrim";
  t.name = "Trim";
  t.saves = {save("DigiTrimTR11 mono", 1, 1, trim_state("DigiTrimTR11")),
             save("DigiTrimTR22 stereo", 2, 2, trim_state("DigiTrimTR22").substr(0, stereo_size))};
  lib.teachers = {t};
  return lib;
}

// The two flags say which channels the plug-in flips. Its gain is given as 0 dB, so the expected
// gain word is that of zero and not the teacher's marker.
PlannedInsert polarity_plugin(bool left, bool right) {
  PlannedInsert p = plugstate::trim_insert("JS: Polarity");
  p.polarity_plugin = true;
  p.gain_given = true;
  p.flips_left = left;
  p.flips_right = right;
  // The call fills gain_word as well as reporting success, so it must stay even if the check
  // around it is dropped.
  EXPECT_TRUE(plugstate::trim_step_value(0, p.gain_word));
  return p;
}

// Unlike the plug-in above, this names no channel and sets no gain here; the cases expect both
// channels flipped at the 0 dB word.
PlannedInsert track_polarity() {
  PlannedInsert p = plugstate::trim_insert("track polarity");
  p.track_polarity = true;
  return p;
}

// Sets a gain and no flip, which is how the cases reach the polarity word for "off".
PlannedInsert gain_trim(double db) {
  PlannedInsert p = plugstate::trim_insert("JS: Volume");
  p.gain_given = true;
  EXPECT_TRUE(plugstate::trim_step_value(db, p.gain_word));
  return p;
}

// Runs each planned Trim against its own library and switch setting. A mono track takes the
// teacher's 84-byte save. A stereo track takes the multi-mono template, or the teacher's stereo
// save when FALTRIX_TRIMMM is 0. What differs between the two stereo forms is the flip of a single
// channel, which the teacher's form cannot hold.
TEST(Mm2plugsState, AvidTrim) {
  struct Case {
    const char* what;
    PlannedInsert insert;
    int width;
    bool mono_template_off;
    PlugLibrary lib;
    std::string note;   // empty: written
    std::string form;   // "teacher" (84 bytes) or "template" (with "__slot")
    std::string codes;  // of the teacher's save
    std::string gain;   // bytes 64-67 of the teacher's form
    std::string flip;   // bytes 68-71 of the teacher's form
  };
  // Expected words are kept as hex text because the check compares them with compat::hex of four
  // state bytes, which also makes a failure readable.
  const std::string zero_db = "41304c10";
  // Expected at bytes 68-71 wherever both channels flip, by the plug-in's two flags or by the
  // track's own polarity; the gain-only rows expect the word below.
  const std::string on = "7fffffff";
  const std::string off = "80000000";
  // One-sided flips appear three ways: refused on a mono track, written to the template on a
  // stereo track, and refused again on a stereo track once the template is off. The last two rows
  // cover a library with no Trim teacher and one whose stereo state is a byte short.
  const Case cases[] = {
      {"mono, right only", polarity_plugin(false, true), 1, false, trim_library(),
       "it flips only the right channel, and the track is mono in Pro Tools (one channel)", "", "", "", ""},
      {"mono, left only", polarity_plugin(true, false), 1, false, trim_library(),
       "it flips only the left channel, and the track is mono in Pro Tools (one channel)", "", "", "", ""},
      {"mono, both", polarity_plugin(true, true), 1, false, trim_library(), "", "teacher", "DigiTrimTR11", zero_db, on},
      {"mono gain, no flip", gain_trim(-3), 1, false, trim_library(), "", "teacher", "DigiTrimTR11", "2e6b9ae4", off},
      {"mono track polarity", track_polarity(), 1, false, trim_library(), "", "teacher", "DigiTrimTR11", zero_db, on},
      {"stereo track polarity", track_polarity(), 2, false, trim_library(), "", "template", "", "", ""},
      {"stereo, left only", polarity_plugin(true, false), 2, false, trim_library(), "", "template", "", "", ""},
      {"stereo track polarity, template off", track_polarity(), 2, true, trim_library(), "", "teacher",
       "DigiTrimTR22", zero_db, on},
      {"stereo gain, template off", gain_trim(3), 2, true, trim_library(), "", "teacher", "DigiTrimTR22",
       "61785e14", off},
      {"stereo, both, template off", polarity_plugin(true, true), 2, true, trim_library(), "", "teacher",
       "DigiTrimTR22", zero_db, on},
      {"stereo, left only, template off", polarity_plugin(true, false), 2, true, trim_library(),
       "it flips only the left channel, and Avid Trim's stereo form (FALTRIX_TRIMMM=0) flips both channels or "
       "neither", "", "", "", ""},
      {"stereo, right only, template off", polarity_plugin(false, true), 2, true, trim_library(),
       "it flips only the right channel, and Avid Trim's stereo form (FALTRIX_TRIMMM=0) flips both channels or "
       "neither", "", "", "", ""},
      {"no Trim teacher", track_polarity(), 1, false, PlugLibrary(),
       "no Avid Trim is in the plug-in library this converter was given", "", "", "", ""},
      {"a Trim teacher of 83 bytes", track_polarity(), 2, true, trim_library(83),
       "the Trim teacher is not the 84-byte state read from Pro Tools", "", "", "", ""},
  };
  for (const Case& c : cases) {
    // The switch is held in an optional inside the loop body, so it exists for the rows that ask
    // for it and is destroyed before the next row starts.
    std::optional<EnvSwitch> off_switch;
    if (c.mono_template_off) off_switch.emplace("FALTRIX_TRIMMM", "0");
    // The table is const and the translation writes to its insert, so each row works on a copy.
    PlannedInsert insert = c.insert;
    const StateResult r = translated(c.lib, insert, c.width);
    EXPECT_EQ(r.note, c.note) << c.what;
    // This ends the test on a mismatch, because the lookups further down would read values that a
    // refused insert does not have.
    ASSERT_EQ(r.written, c.note.empty()) << c.what;
    if (!r.written) {
      // A refusal must leave no partial values behind, only its note.
      EXPECT_TRUE(r.values.empty()) << c.what;
      continue;
    }
    const Bytes& state = r.values.at("__state").data;
    if (c.form == "template") {
      // The multi-mono form: the template's state, type and slot, shown as "Trim".
      ASSERT_NE(r.values.find("__slot"), nullptr) << c.what;
      EXPECT_EQ(r.values.at("__slot").kind, PlugValue::kBytes) << c.what;
      EXPECT_EQ(r.values.at("__type").data, plugstate::trim_mm_type()) << c.what;
      EXPECT_EQ(r.values.at("__shown").data, "Trim") << c.what;
      // The template's state is 160 bytes against the teacher's 84, so the size alone tells the
      // two forms apart.
      EXPECT_EQ(state.size(), 160u) << c.what;
      continue;
    }
    // The slot belongs to the template form; a state made from the teacher's save must not carry
    // one.
    EXPECT_EQ(r.values.find("__slot"), nullptr) << c.what;
    ASSERT_EQ(state.size(), 84u) << c.what;
    // The codes at offset 16 show which save was used: TR11 for a mono track, TR22 for a stereo
    // one.
    EXPECT_EQ(state.substr(16, 12), c.codes) << c.what;
    EXPECT_EQ(compat::hex(state.substr(64, 4)), c.gain) << c.what;
    EXPECT_EQ(compat::hex(state.substr(68, 4)), c.flip) << c.what;
    // The twelve bytes after the polarity word must stay zero, which shows that writing the two
    // words did not run past offset 72.
    EXPECT_EQ(state.substr(72), Bytes(12, '\0')) << c.what;
    // The type must come from the same save as the state. For codes ending in "11" that is "type
    // of DigiTrimTR11 mono", otherwise the stereo name.
    EXPECT_EQ(r.values.at("__type").data, "type of " + c.codes + (c.codes.ends_with("11") ? " mono" : " stereo"));
  }
}

// The library holds a Trim teacher but none under the insert's key. The miss comes back as a note
// on this one result, not as an exception, so the caller can go on with the other inserts.
TEST(Mm2plugsState, ATeacherKeyTheLibraryLacksCostsOnlyThatInsert) {
  PlugLibrary lib = trim_library();
  PlannedInsert insert;
  insert.kind = "TAUGHT";
  insert.name = "VST: Gone (Acme)";
  insert.teacher_key = "AcmeGone";
  const StateResult r = translated(lib, insert, 2);
  EXPECT_FALSE(r.written);
  EXPECT_EQ(r.note, "its teacher 'AcmeGone' is not in the plug-in library this converter was given");
}

// ---------------------------------------------------------------------------------------------
// The save of the track's widths, or one predicted

PlugType delay_type(const std::string& id, int in, int out) {
  // The id becomes the last four characters of a state's codes. The source "live" is set so that a
  // predicted insert can be checked for having taken it over as its type_source.
  PlugType t = testing::native_type(id, in, out, "Delay", "com.acme.delay");
  t.source = "live";
  return t;
}

// A save as Pro Tools records it, its state holding the document that its REAPER chunk holds.
TeacherSave delay_save(const std::string& id, std::optional<int> in, std::optional<int> out, const Bytes& doc) {
  // Eight characters of the library's key and four of the type make the twelve codes, for example
  // AcmeDlayDl22. The same document goes into the state and the chunk, which is what the general
  // path needs to find the shared part.
  const std::string codes = "AcmeDlay" + id;
  TeacherSave s = save(codes + " save", in, out, testing::framed_document(codes, doc), testing::reaper_document(doc));
  Bytes block;
  std::string note;
  // Builds the type block from the plug-in type of these widths. A count left out is taken as 2
  // for this block alone, while the save itself still lacks the field.
  EXPECT_TRUE(plugstate::check_sidechain_form(TypeForm::of(delay_type(id, in.value_or(2), out.value_or(2))), codes,
                                              block, note))
      << note;
  // Replaces the text that save() put under "type" with the block, leaving the order of the fields
  // as it was.
  for (TeacherField& f : s.fields)
    if (f.name == "type") f.value = block;
  return s;
}

// The saves stay in the order given, so a test can store them out of name order. The teacher's key
// must equal the teacher_key of delay_insert, and the two halves of it name the list of types.
PlugLibrary delay_library(std::vector<TeacherSave> saves, std::vector<PlugType> types) {
  PlugLibrary lib;
  Teacher t;
  t.key = "AcmeDlay";
  t.name = "Delay";
  t.saves = std::move(saves);
  lib.teachers = {t};
  lib.types = {{"Acme", "Dlay", std::move(types)}};
  return lib;
}

// REAPER's state is set separately from the teacher's, so a test can see whose document ended up
// in the written state.
PlannedInsert delay_insert(const Bytes& reaper_state) {
  PlannedInsert p;
  p.kind = "TAUGHT";
  p.name = "VST: Delay (Acme)";
  p.teacher_key = "AcmeDlay";
  p.taught = true;
  p.reaper_state = reaper_state;
  return p;
}

// A save fits when its inputs equal the track's width and its outputs equal the widened width, or
// the track's width if there is none. Without a fitting save the state may be predicted from one
// that is held, and the insert then records that it was.
TEST(Mm2plugsState, TheSaveOfTheTracksWidths) {
  const Bytes doc = testing::sample_document(400, 1);
  const Bytes reaper = testing::reaper_document(testing::sample_document(500, 2));
  // A type of 1 in 2 out exists here while the pair of saves below has none of those widths, so a
  // widened mono track can be served by prediction alone.
  const std::vector<PlugType> all = {delay_type("Dl11", 1, 1), delay_type("Dl22", 2, 2), delay_type("Dl12", 1, 2)};
  // Stored out of name order: the list and the choice follow the names.
  const std::vector<TeacherSave> both = {delay_save("Dl22", 2, 2, doc), delay_save("Dl11", 1, 1, doc)};
  const std::string held = "(it holds: 1 in 1 out, 2 in 2 out)";
  struct Case {
    const char* what;
    std::vector<TeacherSave> saves;
    std::vector<PlugType> types;
    int width;
    int widened;
    bool no_prediction;
    std::string note;   // empty: written
    std::string codes;  // of the state written
    bool predicted;
  };
  // With saves Dl11 and Dl22, width 1 and widened 2 ask for 1 in 2 out and give the codes
  // AcmeDlayDl12. The same request with FALTRIX_PREDWIDTH at 0 is refused with the list of widths
  // held. In the last row the stereo save has no input count, so it does not serve a stereo track
  // though its outputs fit.
  const Case cases[] = {
      {"stereo takes the 2 in 2 out save", both, all, 2, 0, false, "", "AcmeDlayDl22", false},
      {"mono takes the 1 in 1 out save", both, all, 1, 0, false, "", "AcmeDlayDl11", false},
      {"mono widened is predicted", both, all, 1, 2, false, "", "AcmeDlayDl12", true},
      {"mono widened, prediction off", both, all, 1, 2, true,
       "no Pro Tools save read holds Delay on a mono track " + held, "", false},
      {"only 1 in 2 out, on a mono track not widened", {delay_save("Dl12", 1, 2, doc)}, all, 1, 0, false,
       "no Pro Tools save read holds Delay on a mono track (it holds: 1 in 2 out)", "", false},
      {"stereo, no save of two inputs: predicted", {delay_save("Dl11", 1, 1, doc)}, all, 2, 0, false, "",
       "AcmeDlayDl22", true},
      {"a save without its input count never matches", {delay_save("Dl11", 1, 1, doc), delay_save("Dl22", {}, 2, doc)},
       all, 2, 0, true, "no Pro Tools save read holds Delay on a stereo track (it holds: 1 in 1 out, ? in 2 out)", "", false},
  };
  for (const Case& c : cases) {
    std::optional<EnvSwitch> off;
    if (c.no_prediction) off.emplace("FALTRIX_PREDWIDTH", "0");
    const PlugLibrary lib = delay_library(c.saves, c.types);
    PlannedInsert insert = delay_insert(reaper);
    const StateResult r = translated(lib, insert, c.width, c.widened);
    EXPECT_EQ(r.note, c.note) << c.what;
    ASSERT_EQ(r.written, c.note.empty()) << c.what;
    // Checked before refused rows are skipped, so a refused insert must not be marked as predicted
    // either.
    EXPECT_EQ(insert.width_predicted, c.predicted) << c.what;
    if (!r.written) continue;
    EXPECT_EQ(r.values.at("__state").data.substr(16, 12), c.codes) << c.what;
    if (c.predicted) {
      // Characters 8 to 11 of the codes are the type id, so AcmeDlayDl12 must have left "Dl12" on
      // the insert.
      EXPECT_EQ(insert.predicted_type, c.codes.substr(8)) << c.what;
      EXPECT_EQ(insert.type_source, "live") << c.what;
      EXPECT_FALSE(insert.held_widths.empty()) << c.what;
    }
  }
  // The widths held are named in the name order of the saves.
  PlannedInsert insert = delay_insert(reaper);
  // The result is dropped on purpose: the text that the call leaves on the insert is what is
  // checked. Width 1 with widened 2 is used because it leads to a prediction.
  translated(delay_library(both, all), insert, 1, 2);
  EXPECT_EQ(insert.held_widths, "1 in 1 out, 2 in 2 out");
  // A prediction that fails says why after the saves held.
  PlannedInsert lacking = delay_insert(reaper);
  // The library knows no type of 1 in 2 out here, so the prediction has nothing to aim at and the
  // refusal carries its reason too.
  const StateResult r = translated(delay_library(both, {delay_type("Dl11", 1, 1)}), lacking, 1, 2);
  EXPECT_FALSE(r.written);
  EXPECT_TRUE(r.note.starts_with("no Pro Tools save read holds Delay on a mono track " + held +
                                 "; not predicted either: "))
      << r.note;
  EXPECT_GT(r.note.size(), 100u);
}

// ---------------------------------------------------------------------------------------------
// The general path

TEST(Mm2plugsState, TheGeneralPath) {
  // The teacher's document and the project's are made with different arguments, so copying the
  // teacher unchanged, or keeping its old length word, would fail the comparison below.
  const Bytes doc = testing::sample_document(400, 1);
  const Bytes project_doc = testing::sample_document(700, 3);
  const std::vector<PlugType> all = {delay_type("Dl22", 2, 2)};
  const PlugLibrary lib = delay_library({delay_save("Dl22", 2, 2, doc)}, all);
  PlannedInsert insert = delay_insert(testing::reaper_document(project_doc));
  const StateResult r = translated(lib, insert, 2);
  ASSERT_TRUE(r.written) << r.note;
  // REAPER's document in the teacher's frame, the length word moved by the change.
  EXPECT_EQ(r.values.at("__state").data, testing::framed_document("AcmeDlayDl22", project_doc));
  EXPECT_EQ(r.values.at("__type").data, lib.teachers[0].saves[0].text("type"));
  EXPECT_EQ(r.values.at("__shown").data, "Shown Dl22");
  // The entry must be present with the kind for "none"; leaving it out would be a different
  // result.
  ASSERT_NE(r.values.find("__file"), nullptr);
  EXPECT_EQ(r.values.at("__file").kind, PlugValue::kNone);

  struct Case {
    const char* what;
    TeacherSave save;
    Bytes reaper;
    std::string note;
  };
  // The document is still shared, but the state ends in 01 02 03 04 instead of four zero bytes, so
  // the check on the state's end must refuse it.
  TeacherSave unframed = delay_save("Dl22", 2, 2, doc);
  for (TeacherField& f : unframed.fields)
    if (f.name == "state") f.value = testing::framed_document("AcmeDlayDl22", doc, "\x01\x02\x03\x04");
  // The state keeps its document while the chunk gets another one, so nothing links the two and
  // there is no place known for REAPER's document.
  TeacherSave unshared = delay_save("Dl22", 2, 2, doc);
  for (TeacherField& f : unshared.fields)
    if (f.name == "chunk") f.value = testing::reaper_document(testing::sample_document(400, 9));
  // The state still begins with the codes AcmeDlayDl22 while the save's name now says
  // AcmeDlayDl2X. The codes are held against the save's name, so this must be refused.
  TeacherSave renamed = delay_save("Dl22", 2, 2, doc);
  renamed.name = "AcmeDlayDl2X save";
  const Case cases[] = {
      {"a teacher not ending in four zero bytes", unframed, testing::reaper_document(project_doc),
       "the state built for it does not end as every Pro Tools state read does, or its teacher does not rebuild "
       "itself: not written (a malformed state can hang Pro Tools)"},
      {"no document shared", unshared, testing::reaper_document(project_doc),
       "the saved state Pro Tools holds for it shares no document with REAPER's (it is stored another way)"},
      {"codes other than the save's name", renamed, testing::reaper_document(project_doc),
       "the state built for it does not begin as a Pro Tools state of that plug-in does"},
  };
  for (const Case& c : cases) {
    PlannedInsert p = delay_insert(c.reaper);
    const StateResult refused = translated(delay_library({c.save}, all), p, 2);
    EXPECT_FALSE(refused.written) << c.what;
    EXPECT_EQ(refused.note, c.note) << c.what;
  }
}

// A teacher of the key whose states take the general path.
PlugLibrary keyed_library(const std::string& key, const Bytes& state, const Bytes& chunk) {
  // With an eight-character key the save's codes are the key plus "Typ1", and the state passed in
  // must carry the same ones. The single save is 2 in 2 out and no types are listed, so the tests
  // using it translate for a stereo track.
  PlugLibrary lib;
  Teacher t;
  t.key = key;
  t.name = "Keyed";
  t.saves = {save(key + "Typ1 stereo", 2, 2, state, chunk)};
  lib.teachers = {t};
  return lib;
}

// Everything but the key stays as for the Delay, name included, so the tests below pick a plug-in
// family by its key alone.
PlannedInsert keyed_insert(const std::string& key, const Bytes& reaper_state) {
  PlannedInsert p = delay_insert(reaper_state);
  p.teacher_key = key;
  return p;
}

// The check looks at the front of REAPER's state before the general path is tried, and refuses a
// head it does not know with a note of its own.
TEST(Mm2plugsState, IzotopeHeadCheck) {
  const Bytes doc = testing::sample_document(400, 1);
  // The chunk repeats the document's first eight bytes ahead of it, so the shared document does
  // not begin at the start of the chunk.
  const PlugLibrary lib =
      keyed_library("iZtpIZVD", testing::framed_document("iZtpIZVDTyp1", doc), doc.substr(0, 8) + doc);
  // The length 4 is given because the literal contains a zero byte, which would otherwise end the
  // string early. The head is eight bytes in all.
  const Bytes head = le(5) + Bytes("\x1c\xf8\x80\x00", 4);
  const std::string refused =
      "its saved state is not the form read (a head before its compressed document): not written";
  struct Case {
    Bytes reaper;
    bool checked;  // passed on past the head check
  };
  // The head with 12 bytes after it makes 20 and passes; with 11 it makes 19 and is refused. In
  // the third row the size is right and the last byte of the head differs by one.
  const Case cases[] = {
      {head + Bytes(12, 'z'), true},
      {head + Bytes(11, 'z'), false},
      {le(5) + Bytes("\x1c\xf8\x80\x01", 4) + Bytes(12, 'z'), false},
  };
  for (const Case& c : cases) {
    PlannedInsert insert = keyed_insert("iZtpIZVD", c.reaper);
    const StateResult r = translated(lib, insert, 2);
    // Compares against the head's refusal alone. A row that passes may still be refused later for
    // another reason, since a run of 'z' is no document.
    EXPECT_EQ(r.note == refused, !c.checked) << c.reaper.size();
  }
  // Past the check it is a plug-in of the general path.
  PlannedInsert whole = keyed_insert("iZtpIZVD", head + doc.substr(0, 8) + testing::sample_document(300, 5));
  const StateResult r = translated(lib, whole, 2);
  EXPECT_TRUE(r.written) << r.note;
}

// Translates the same insert with the same library twice. The family's own reader refuses this
// state; with FALTRIX_VINYL at 0 the general path accepts it, since teacher and chunk share a
// document.
TEST(Mm2plugsState, AFamilySwitchedOffGoesTheGeneralPath) {
  const Bytes doc = testing::sample_document(400, 1);
  const PlugLibrary lib =
      keyed_library("iZtp.VIN", testing::framed_document("iZtp.VINTyp1", doc), testing::reaper_document(doc));
  PlannedInsert insert = keyed_insert("iZtp.VIN", testing::reaper_document(testing::sample_document(450, 4)));
  const StateResult vinyl = translated(lib, insert, 2);
  EXPECT_FALSE(vinyl.written);
  EXPECT_TRUE(vinyl.note.starts_with("its saved state was not read (")) << vinyl.note;
  // Set after the first translation so that one test sees both settings; it lasts to the end of
  // the test.
  EnvSwitch off("FALTRIX_VINYL", "0");
  const StateResult general = translated(lib, insert, 2);
  EXPECT_TRUE(general.written) << general.note;
}

// One teacher is no control list at all and the other breaks off in the middle of a read. Both
// must end as a note on the result, the second one with the text of the runtime error inside it.
TEST(Mm2plugsState, ArturiasRefusalsAndRuntimeErrorsCostOnlyTheInsert) {
  const Bytes chunk = le(4) + le(1) + "abcd" + le(4) + le(0) + "abcd";
  Bytes entries;
  // Each entry is 12 bytes, so 766 of them make 9192. The explicit length 4 keeps the zero byte
  // after "d_1" as part of the entry.
  for (int i = 0; i < 766; ++i) entries += Bytes("d_1\0", 4) + Bytes(8, '\0');
  // A list of all its controls that ends where the length word after it should stand.
  const Bytes cut = le(1) + Bytes(12, '\0') + "ArtuAla2Ala2" + "elckComplete Controls State" + Bytes(9, '\0') +
                    "\x01\x01\x01\x01" + entries;
  struct Case {
    Bytes teacher;
    std::string note;
  };
  const Case cases[] = {
      {Bytes(80, 'x'), "its saved state was not read (the state is not a Complete Controls State list)"},
      {cut, "its saved state was not read (unpack_from requires a buffer of at least 4 bytes)"},
  };
  for (const Case& c : cases) {
    PlannedInsert insert = keyed_insert("ArtuAla2", chunk);
    const StateResult r = translated(keyed_library("ArtuAla2", c.teacher, chunk), insert, 2);
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.note, c.note);
  }
}

// The teacher is first rebuilt from its own chunk, and REAPER's values are written only if that
// gives the teacher back.
TEST(Mm2plugsState, AntaresDocumentsProvedOnTheirTeacher) {
  using testing::xml_param;
  const Bytes teacher_doc = testing::xml_document(xml_param("bypa", "0") + xml_param("sld1", "0.5"));
  const Bytes teacher = testing::xml_frame(teacher_doc);
  // Its trck of 0.5 agrees with the teacher's sld1 of 0.5, so the rebuild succeeds. The second row
  // uses a chunk with 0.25, where the rebuild cannot match.
  const Bytes own = testing::xml_reaper(xml_param("trck", "0.5") + xml_param("bypa", "0"));
  struct Case {
    const char* what;
    Bytes chunk;
    Bytes reaper;
    std::string note;
  };
  const Case cases[] = {
      {"written", own, testing::xml_reaper(xml_param("trck", "0.75") + xml_param("bypa", "1")), ""},
      {"a teacher that does not rebuild itself", testing::xml_reaper(xml_param("trck", "0.25") + xml_param("bypa", "0")),
       testing::xml_reaper(xml_param("trck", "0.75")),
       "its teacher does not rebuild itself: not written (a malformed state can hang Pro Tools)"},
      {"a document with no entry", own, testing::xml_reaper(""),
       "its saved state was not read (REAPER's document holds no <PARAM>)"},
  };
  for (const Case& c : cases) {
    const PlugLibrary lib = keyed_library("AntrArti", teacher, c.chunk);
    PlannedInsert insert = keyed_insert("AntrArti", c.reaper);
    const StateResult r = translated(lib, insert, 2);
    EXPECT_EQ(r.note, c.note) << c.what;
    ASSERT_EQ(r.written, c.note.empty()) << c.what;
    if (r.written) {
      // The expected bytes come from xml_state itself, so this checks that the insert is routed
      // there with the right arguments; it does not check the form of the XML.
      EXPECT_EQ(r.values.at("__state").data, mm2plugs::xml_state(c.reaper, teacher, "AntrArti"));
    }
  }
}

// One key has two kinds of teacher, and the form of the teacher's state decides which path
// REAPER's saved state takes.
TEST(Mm2plugsState, FabFilterPathsByTheTeachersForm) {
  // An FFPs teacher and REAPER's FFBS document: the FFBS path.
  const Bytes ffps = fabf::write_state(testing::ffbs_document(0.5f, 0.5f), "FL2s", "FL2p");
  PlannedInsert ffbs = keyed_insert("FabFFL2p", testing::ffbs_document(0.25f, 1.0f));
  // The teacher's chunk is empty here and the insert is still written, so this path does not
  // depend on a document shared with the teacher.
  const StateResult a = translated(keyed_library("FabFFL2p", ffps, ""), ffbs, 2);
  ASSERT_TRUE(a.written) << a.note;
  EXPECT_EQ(a.values.at("__state").data, fabf::write_state(testing::ffbs_document(0.25f, 1.0f), "FL2s", "FL2p"));

  // A Complete Controls teacher and REAPER's container: the container path, in fewer mode.
  const Bytes list = testing::fab_list_teacher(12);
  const Bytes own = testing::fab_container(std::vector<float>(12, 0.5f), "");
  // Fifteen values against the teacher's twelve: the three surplus ones must not lengthen the
  // state, and the insert's values_note must say that they were there.
  std::vector<float> values(15, 0.25f);
  PlannedInsert contained = keyed_insert("FabFFL2p", testing::fab_container(values, "Warm"));
  TeacherSave s = save("FabFFL2pFL2p stereo", 2, 2, list, own);
  PlugLibrary lib = keyed_library("FabFFL2p", list, own);
  // Replaces the save made by keyed_library, whose codes end in "Typ1", with one whose name
  // carries the type FL2p.
  lib.teachers[0].saves = {s};
  const StateResult b = translated(lib, contained, 2);
  ASSERT_TRUE(b.written) << b.note;
  EXPECT_EQ(b.values.at("__state").data.size(), list.size());
  EXPECT_TRUE(contained.values_note.starts_with("its state holds 15 values, from a newer build")) << contained.values_note;
}

// With predict set, the insert is judged by maker and product against the list of types, not by
// looking up its teacher_key. The note therefore speaks of a missing 1 in 1 out type and not of a
// missing teacher.
TEST(Mm2plugsState, APredictedInsertIsPredicted) {
  PlannedInsert insert;
  insert.kind = "TAUGHT";
  insert.name = "VST: Unknown (Acme)";
  insert.teacher_key = "PRED:AcmeNone";
  insert.predict = true;
  insert.pred_maker = "Acme";
  insert.pred_product = "None";
  PlugLibrary lib;
  const StateResult r = translated(lib, insert, 1);
  EXPECT_FALSE(r.written);
  EXPECT_EQ(r.note, "Pro Tools' list holds no 1 in 1 out type of AcmeNone");
}

}  // namespace
}  // namespace korrin
