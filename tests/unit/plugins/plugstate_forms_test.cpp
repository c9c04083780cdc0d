// The save forms a maker's teachers share, learned from teachers written here in the chunk-list
// form, and the predicted state of another product of the maker in that form.
#include "plugins/ptx_plugstate_forms.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugid_types.h"
#include "plugins/ptx_plugstate_elck.h"
#include "plugins/ptx_plugstate_predict.h"
#include "runtime/ptx_compat.h"
#include "support/plug_types.h"

namespace korrin {
namespace {

// A chunk-list state of one entry of the form code holding the body, as Pro Tools saves it.
Bytes one_entry_state(const Bytes& identity, const Bytes& form, const Bytes& body) {
  // The 56 is the entry's own header: the 4-byte size, 4 more bytes, the 12-byte identity, the
  // 4-byte form code and 32 bytes. A body of 20 bytes, as in "body of AcmeOne1Typ1", makes the
  // entry state 76.
  const Bytes entry = plugstate::chunk_entry(56 + body.size(), Bytes(4, '\0'), identity, form, Bytes(32, '\0')) + body;
  // The count and the length ahead of the entry are little-endian, and the length leaves out these
  // 8 bytes: an entry of 76 gives 1, then 76, in a state of 84 bytes.
  return compat::pack_u32_le(1) + compat::pack_u32_le(static_cast<std::uint32_t>(entry.size())) + entry;
}

PlugType stereo(const std::string& id) { return testing::native_type(id, 2, 2, "Acme " + id, "com.acme." + id); }

// codes is a whole 12-character identity, maker, product and type in fours; substr(8) leaves the
// type, Typ1 of AcmeOne1Typ1. The EXPECT does not stop the caller: after a refusal the block is
// still returned, whatever it holds.
Bytes type_block(const std::string& codes) {
  Bytes block;
  std::string note;
  EXPECT_TRUE(plugstate::check_sidechain_form(TypeForm::of(stereo(codes.substr(8))), codes, block, note)) << note;
  return block;
}

// The state's and the type's identities come in separately so that a test can make them disagree.
plugstate::SaveRecord record(const std::string& state_codes, const std::string& type_codes, const Bytes& form = "DATA") {
  return {one_entry_state(state_codes, form, "body of " + state_codes), type_block(type_codes), true};
}

// forms and notes are reused from call to call, so the empty notes after the second call also hold
// common_save_forms to clearing what the first one left.
TEST(PlugstateForms, CommonFormsAndTheirNotes) {
  std::vector<plugstate::CommonForm> forms;
  std::vector<std::pair<std::string, std::string>> notes;
  // One teacher: nothing can be told of the maker.
  plugstate::common_save_forms({{"AcmeOne1", {record("AcmeOne1Typ1", "AcmeOne1Typ1")}}}, false, forms, notes);
  EXPECT_TRUE(forms.empty());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].second,
            "only 1 plug-in of the maker was read (AcmeOne1): what differs from one of its products to another cannot be told");

  // Two teachers saved alike give the form; the product code in the type code's place is
  // told apart from the type's codes.
  const std::vector<plugstate::TeacherRecords> alike = {{"AcmeTwo2", {record("AcmeTwo2Typ2", "AcmeTwo2Typ2")}},
                                                        {"AcmeOne1", {record("AcmeOne1Typ1", "AcmeOne1Typ1")}}};
  plugstate::common_save_forms(alike, false, forms, notes);
  EXPECT_TRUE(notes.empty());
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].maker, "Acme");
  // Both states end in their type's code, Typ1 and Typ2, while the middle four characters are the
  // product's, One1 and Two2; that is what tells the two sources apart.
  EXPECT_EQ(forms[0].frame.code_source, "type");
  const std::vector<plugstate::TeacherRecords> unlike = {{"AcmeTwo2", {record("AcmeTwo2Typ2", "AcmeTwo2Typ2")}},
                                                         {"AcmeOne1", {record("AcmeOne1One1", "AcmeOne1Typ1")}}};
  // AcmeOne1's state now has its product code One1 where AcmeTwo2's has its type code Typ2. No
  // single rule gives both identities, so there is no common form.
  plugstate::common_save_forms(unlike, false, forms, notes);
  EXPECT_TRUE(forms.empty());
  ASSERT_EQ(notes.size(), 1u);
  // The names come out sorted although AcmeTwo2 stands first in the input.
  EXPECT_EQ(notes[0].second, "the maker's 2 plug-ins read are not saved alike (AcmeOne1, AcmeTwo2)");

  // A teacher in the list form: two forms unless mixed forms are allowed.
  std::vector<plugstate::TeacherRecords> partly = alike;
  // The list form's entry has a name in the 32 bytes that the chunk entries here leave zero: 23
  // characters and 9 zeros. Its body is four bytes of 01, hence 60 = 56 + 4.
  const Bytes list_state = compat::pack_u32_le(1) + compat::pack_u32_le(60) +
                           plugstate::chunk_entry(60, "\xff\xff\xff\xff", "AcmeLst3Typ3", "elck",
                                                  Bytes("Complete Controls State") + Bytes(9, '\0')) +
                           "\x01\x01\x01\x01";
  partly.push_back({"AcmeLst3", {{list_state, type_block("AcmeLst3Typ3"), true}}});
  plugstate::common_save_forms(partly, false, forms, notes);
  EXPECT_TRUE(forms.empty());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].second, "the maker's plug-ins are saved in two forms (AcmeLst3 in the list form), and which a new one "
                             "takes is not known");
  // With the flag set, the same three teachers give the one form the two chunk-list teachers
  // share; the list teacher no longer blocks it.
  plugstate::common_save_forms(partly, true, forms, notes);
  EXPECT_EQ(forms.size(), 1u);
}

// The chunk is given twice, bare and inside the state, so that the form can be learned by
// rebuilding the one from the other.
TeacherSave save_of(const std::string& codes, const Bytes& chunk) {
  TeacherSave s;
  s.name = codes;
  // These four zeros lie beyond the length the state declares; a predicted state is expected to
  // end in them too.
  const Bytes state = one_entry_state(codes, "DATA", chunk) + Bytes(4, '\0');
  s.fields = {{"in", 1, 2, ""}, {"out", 1, 2, ""}, {"type", 3, 0, type_block(codes)}, {"state", 3, 0, state},
              {"chunk", 3, 0, chunk}};
  return s;
}

TEST(PlugstateForms, PredictsInTheMakersCommonForm) {
  PlugLibrary lib;
  lib.teachers = {{"AcmeOne1", "VST: One", "One", {save_of("AcmeOne1Typ1", "settings of one")}},
                  {"AcmeTwo2", "VST: Two", "Two", {save_of("AcmeTwo2Typ2", "settings of two")}}};
  // Thr3 has a type in the list but no teacher, so the shape of its save can come from the other
  // two products alone.
  lib.types = {{"Acme", "Thr3", {stereo("Typ3")}}};
  plugstate::learn_save_forms(lib);
  ASSERT_EQ(lib.common_forms.size(), 1u);
  EXPECT_EQ(lib.maker_forms["Acme"].rebuilt, (std::set<std::string>{"VST2 chunk"}));
  EXPECT_TRUE(lib.maker_forms["Acme"].not_rebuilt.empty());

  PlannedInsert p;
  p.name = "VST: Three (Acme)";
  p.predict = true;
  p.pred_maker = "Acme";
  p.pred_product = "Thr3";
  p.reaper_state = "settings of three";
  const StateResult r = plugstate::predict(lib, p, 2, 0);
  ASSERT_TRUE(r.written) << r.note;
  // The identity is put together from the insert's maker and product and the listed type: Acme,
  // Thr3, Typ3. REAPER's 17 bytes go in unchanged as the body, so the entry states 73.
  EXPECT_EQ(r.values.at("__state").data, one_entry_state("AcmeThr3Typ3", "DATA", "settings of three") + Bytes(4, '\0'));
  // predict writes into the insert it is given, which is why the later calls work on copies.
  EXPECT_EQ(p.pred_note, "VST2 chunk");

  // One teacher of the maker: the prediction is refused with the maker's note.
  PlugLibrary one;
  // This library has not been through learn_save_forms, yet the maker's note comes back: predict
  // does the learning itself where it is still to be done.
  one.teachers = {lib.teachers.front()};
  one.types = lib.types;
  PlannedInsert q = p;
  const StateResult n = plugstate::predict(one, q, 2, 0);
  EXPECT_FALSE(n.written);
  EXPECT_EQ(n.note, "only 1 plug-in of the maker was read (AcmeOne1): what differs from one of its products to another "
                    "cannot be told");
}

// A JUCE teacher's save: JUCE's usual frame of its chunk, its Complete Controls State entry's
// body the given one (01 01 01 01 when empty).
TeacherSave juce_save(const std::string& codes, const Bytes& chunk, const Bytes& list_body) {
  Bytes state = plugstate::juce_frame_state(chunk, codes);
  if (!list_body.empty()) {
    // Offset 64 is the list entry's body, after the 8 outer bytes and its 56-byte header. Both
    // sizes that cover the body have to be set again after the swap.
    state.replace(64, 4, list_body);
    // The entry's size is big-endian and just its lowest byte is filled, so list_body may hold at
    // most 199 bytes (56 + 199 = 255). The 32-byte list used below gives 88.
    state.replace(8, 4, Bytes{0, 0, 0, static_cast<char>(56 + list_body.size())});
    // This must follow the swap of the body, as it reads the state's new size: a chunk of 13 bytes
    // with the 32-byte list gives 165 - 8 = 157.
    state.replace(4, 4, compat::pack_u32_le(static_cast<std::uint32_t>(state.size() - 8)));
  }
  TeacherSave s;
  s.name = codes;
  s.fields = {{"state", 3, 0, state + Bytes(4, '\0')}, {"chunk", 3, 0, chunk}};
  return s;
}

struct EnvGuard {
  const char* name;
  EnvGuard(const char* n, const char* v) : name(n) { setenv(n, v, 1); }
  ~EnvGuard() { unsetenv(name); }
};

TEST(PlugstateForms, JuceTeachersAndTheirFrame) {
  // "d_Gain" is a literal of its own because a hex escape takes in every hex digit after it:
  // joined on, \x01d would be read as one escape.
  const Bytes names = Bytes("\x01\x01\x01\x01") + "d_Gain" + Bytes(2, '\0') + Bytes(8, '\0') + "l_12" + Bytes(4, '\0') +
                      Bytes(4, '\0');
  PlugLibrary lib;
  // The first teacher has the plain list. The other two have a named one, and their documents
  // differ in the attribute: myid ends in "id" but does not count as an id, so TOGUjuc2 alone is a
  // list document.
  lib.teachers = {{"TOGUjuc1", "VST: One", "One", {juce_save("TOGUjuc1jcA2", "<doc a=\"1\"/>", "")}},
                  {"TOGUjuc2", "VST: Two", "Two", {juce_save("TOGUjuc2jcB2", "<doc myid=\"1\"/>", names)}},
                  {"TOGUjuc3", "VST: Three", "Three", {juce_save("TOGUjuc3jcC2", "<doc id=\"1\"/>", names)}}};
  lib.types = {{"TOGU", "juc4", {testing::native_type("jcD2", 2, 2, "Four", "com.togu.four")}}};
  plugstate::learn_save_forms(lib);
  const plugstate::MakerForms& r = lib.maker_forms["TOGU"];
  EXPECT_EQ(r.juce_keys_rebuilt, (std::set<std::string>{"TOGUjuc1", "TOGUjuc2", "TOGUjuc3"}));
  EXPECT_TRUE(r.juce_keys_not_usual.empty() && r.juce_keys_not_rebuilt.empty());
  // A named list is a list document unless the document names an id.
  EXPECT_EQ(r.list_document_keys, (std::set<std::string>{"TOGUjuc2"}));
  EXPECT_EQ(lib.maker_forms["*JUCE*"].juce_descriptions, (std::set<std::string>{"VST2 chunk"}));

  PlannedInsert p;
  p.name = "VST: Four (TOGU)";
  p.predict = true;
  p.pred_maker = "TOGU";
  p.pred_product = "juc4";
  p.reaper_state = "<doc b=\"2\"/>";
  const StateResult w = plugstate::predict(lib, p, 2, 0);
  ASSERT_TRUE(w.written) << w.note;
  // The new state gets the frame's plain list, so the control names in the teachers' named lists
  // are not carried over to another product.
  EXPECT_EQ(w.values.at("__state").data, plugstate::juce_frame_state(p.reaper_state, "TOGUjuc4jcD2") + Bytes(4, '\0'));
  EXPECT_EQ(p.pred_note, "VST2 chunk; JUCE's frame, Pro Tools' control list left for it to fill");
  EXPECT_TRUE(p.pred_doc_given && p.pred_has_controls);
  EXPECT_EQ(p.pred_controls, (std::vector<std::string>{"TOGUjuc2"}));
  {
    // The braces end the switch here, so it cannot be the reason for the refusal tested after
    // them.
    EnvGuard mirror("FALTRIX_LISTMIRROR", "1");
    PlannedInsert q = p;
    EXPECT_EQ(plugstate::predict(lib, q, 2, 0).note,
              "FALTRIX_LISTMIRROR=1: a list mirrored from REAPER's document is not written");
  }
  // A JUCE teacher in another frame keeps its maker's other plug-ins from JUCE's frame.
  PlugLibrary odd = lib;
  // odd is copied from a library that has already learned; the flag and the findings are reset so
  // that learning runs again with the fifth teacher in it.
  odd.forms_learned = false;
  odd.maker_forms.clear();
  odd.teachers.push_back({"TOGUjuc5", "VST: Five", "Five", {save_of("TOGUjuc5jcE2", "settings")}});
  PlannedInsert q = p;
  // save_of writes a single DATA entry with no juce entry after it. That one teacher is enough to
  // refuse the frame the other three share, and the note names it alone.
  EXPECT_EQ(plugstate::predict(odd, q, 2, 0).note,
            "its maker's JUCE plug-ins read are not saved in JUCE's usual frame (TOGUjuc5)");
}

}  // namespace
}  // namespace korrin
