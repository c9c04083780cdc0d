// Teacher saves moved to this computer's types, type lookups by counts and type entry blocks.
// The teachers are made here with the block writer under test, as Pro Tools records them.
#include "plugins/ptx_plugid_types.h"

#include <gtest/gtest.h>

#include <functional>

#include "runtime/ptx_compat.h"
#include "support/plug_types.h"

namespace korrin {
namespace {

// Gives each listed type the shared name "Delay" and marks it as live. The name's five characters
// and the default EffectID's fourteen set the block offsets and sizes the tests below count on.
PlugType type(const std::string& id, int in, int out, const std::string& effect_id = "com.acme.delay") {
  PlugType t = testing::native_type(id, in, out, "Delay", effect_id);
  t.source = "live";
  return t;
}

// Order matters to the tests that index types directly: types[1] is the 2 in 2 out one. Dl12 alone
// carries a longer EffectID, so a move to it has to change the length of the entry as well as its
// codes.
PlugTypeList acme_list() {
  return {{"Acme", "Dlay",
           {type("Dl11", 1, 1), type("Dl22", 2, 2), type("Dl21", 2, 1), type("Dl12", 1, 2, "com.acme.delay.wide")}}};
}

// Kind 1 keeps its value in the integer slot and kind 3 keeps it in the bytes slot; the accessors
// tell the two apart by this number.
TeacherField integer(const std::string& name, std::int64_t v) { return {name, 1, v, ""}; }
TeacherField bytes(const std::string& name, const Bytes& v) { return {name, 3, 0, v}; }

// A save as Pro Tools records it: its type entry, its state with the codes at 16, its file.
TeacherSave save(const std::string& id, int in, int out) {
  // Maker, product and type codes run together as twelve characters, for example "AcmeDlayDl11".
  const std::string codes = "AcmeDlay" + id;
  Bytes block;
  std::string note;
  EXPECT_TRUE(plugstate::check_sidechain_form(TypeForm::of(type(id, in, out)), codes, block, note)) << note;
  TeacherSave s;
  s.name = codes + " save";
  // Field positions are relied on below: 0 is in, 1 out, 2 the type entry, 3 the state and 4 the
  // file. The state names the codes twice, at 16 and again in its text, so a move that changed
  // just the first place would show.
  s.fields = {integer("in", in), integer("out", out), bytes("type", block),
              bytes("state", Bytes(16, '\x01') + codes + "state of " + codes),
              bytes("file", codes + "Fact.tfx")};
  return s;
}

// Saves exist for 1/1 and 2/2 only, while the list also has 2/1 and 1/2, so asking for a mixed
// count forces a real move between types.
Teacher acme_teacher() {
  Teacher t;
  t.key = "AcmeDlay";
  t.saves = {save("Dl11", 1, 1), save("Dl22", 2, 2)};
  return t;
}

TEST(PlugidTypes, MovesTheNearestSave) {
  const Teacher t = acme_teacher();
  const Teacher before = t;
  // Asked for 2 in 1 out the inputs match first; asked for 1 in 2 out, the 1/1 save.
  TypedSave moved;
  std::string note;
  // Two inputs pick the 2/2 save although its outputs differ; the list then supplies Dl21 as the
  // target, and its code replaces Dl22 in the state and the file name.
  ASSERT_TRUE(plugid::type_entry(t, acme_list(), 2, 1, moved, note)) << note;
  EXPECT_EQ(moved.save.name, "AcmeDlayDl22 save");
  EXPECT_EQ(moved.type.plugin_id, "Dl21");
  EXPECT_EQ(teacher::text(moved.save, "state"), Bytes(16, '\x01') + "AcmeDlayDl21state of AcmeDlayDl21");
  EXPECT_EQ(teacher::text(moved.save, "file"), "AcmeDlayDl21Fact.tfx");
  EXPECT_EQ(teacher::int_field(moved.save, "in"), 2);
  EXPECT_EQ(teacher::int_field(moved.save, "out"), 1);

  ASSERT_TRUE(plugid::type_entry(t, acme_list(), 1, 2, moved, note)) << note;
  EXPECT_EQ(moved.save.name, "AcmeDlayDl11 save");
  const Bytes n = teacher::text(moved.save, "type");
  // The block stores each four-character code reversed, so the codes must be passed through
  // type_codes before searching for them.
  const std::size_t q = n.find(plugid::type_codes("AcmeDlayDl12"));
  ASSERT_NE(q, Bytes::npos);
  EXPECT_EQ(n.substr(q + 12, 4), Bytes("\x01\x00\x02\x01", 4));  // stems 0 and 1 at q+13, q+15
  // The last eight bytes are the counts 1 and 2 as little-endian 32-bit numbers, so they must
  // change together with the channel bytes that follow the codes.
  EXPECT_EQ(n.substr(n.size() - 12), Bytes("\x00\x01\x00\x01\x01\x00\x00\x00\x02\x00\x00\x00", 12));
  EXPECT_NE(n.find("com.acme.delay.wide"), Bytes::npos);
  // The length at offset 3 counts what follows the seven-byte head. The longer EffectID makes the
  // block grow, so a length left as it was would no longer match.
  EXPECT_EQ(compat::struct_unpack_u32_le(n, 3), n.size() - 7);
  // The block the writer makes for that type is the one the move made.
  Bytes direct;
  ASSERT_TRUE(plugstate::check_sidechain_form(TypeForm::of(type("Dl12", 1, 2, "com.acme.delay.wide")),
                                              "AcmeDlayDl12", direct, note));
  EXPECT_EQ(n, direct);

  // Moved to its own type and counts, a save comes through as recorded.
  ASSERT_TRUE(plugid::type_entry(t, acme_list(), 1, 1, moved, note)) << note;
  EXPECT_EQ(moved.save.fields.size(), t.saves[0].fields.size());
  for (const char* f : {"type", "state", "file"})
    EXPECT_EQ(teacher::text(moved.save, f), teacher::text(t.saves[0], f)) << f;

  // Without a file entry the record's file is of the none kind.
  Teacher no_file = t;
  // The file is the last field, so pop_back removes exactly that one. The moved save still gets a
  // file field, with kind 0 in place of a missing entry.
  no_file.saves[0].fields.pop_back();
  ASSERT_TRUE(plugid::type_entry(no_file, acme_list(), 1, 1, moved, note)) << note;
  ASSERT_NE(teacher::field(moved.save, "file"), nullptr);
  EXPECT_EQ(teacher::field(moved.save, "file")->kind, 0);

  // The teacher passed in must stay as it was, since one teacher serves several moves here.
  EXPECT_EQ(t.saves.size(), before.saves.size());
  EXPECT_EQ(teacher::text(t.saves[0], "type"), teacher::text(before.saves[0], "type"));
}

TEST(PlugidTypes, NotesWhatCannotBeMoved) {
  Teacher none = acme_teacher();
  none.saves.clear();
  PlugTypeList two = acme_list();
  // A second 2/2 type under the same maker and product makes the lookup ambiguous, and that is
  // reported as having no such type rather than taking the first.
  two.push_back({"Acme", "Dlay", {type("Dl2b", 2, 2)}});
  Teacher no_in = acme_teacher();
  // The damage is in the 2/2 save while the request is for 1/1, which the other save matches
  // exactly. The expected error shows that the counts of both saves are read before one is chosen.
  no_in.saves[1].fields.erase(no_in.saves[1].fields.begin());
  Teacher text_in = acme_teacher();
  text_in.saves[1].fields[0] = bytes("in", "2");
  Teacher no_type = acme_teacher();
  no_type.saves[0].fields.erase(no_type.saves[0].fields.begin() + 2);
  // A save named by fewer than eight characters, whose codes stand at the end of its entry.
  Teacher short_name = acme_teacher();
  short_name.saves = {short_name.saves[0]};
  short_name.saves[0].name = "yD";
  // "Dy" is "yD" reversed, as the block stores codes. The search therefore succeeds with nothing
  // behind the match, and the move has to end in an ordinary note.
  short_name.saves[0].fields[2].value += "Dy";
  Teacher wrong_state = acme_teacher();
  wrong_state.saves[0].fields[3] = bytes("state", Bytes(40, '\0'));
  // A type code of the list that is not Latin-1: the cache named it in another script.
  const PlugTypeList foreign = {{"Acme", "Dlay", {type("Dl22", 2, 2), type("D\xe2\x82\xac" "1", 1, 1)}}};
  Teacher only22 = acme_teacher();
  only22.saves.erase(only22.saves.begin());
  PlugTypeList no_known = {{"Acme", "Dlay", {type("Dl22", 2, 2)}}};
  // Dl22 still matches the asked counts, but without an EffectID it does not serve as the known
  // type the save was made from, hence a different note from the no-type one.
  no_known[0].types[0].has_effect_id = false;

  const struct {
    Teacher teacher;
    PlugTypeList list;
    std::uint64_t in, out;
    std::string note;
  } cases[] = {
      {none, acme_list(), 1, 1, "no type of it is known"},
      {acme_teacher(), two, 2, 2, "Pro Tools' plug-in list on this computer has no 2 in 2 out type of it"},
      {acme_teacher(), {}, 1, 1, "Pro Tools' plug-in list on this computer has no 1 in 1 out type of it"},
      {only22, no_known, 2, 2, "Pro Tools' plug-in list on this computer does not hold the known type of it"},
      {no_in, acme_list(), 1, 1, "KeyError: 'in'"},
      {text_in, acme_list(), 1, 1, "TypeError: not an int"},
      {no_type, acme_list(), 1, 1, "AttributeError: 'NoneType' object has no attribute 'find'"},
      {only22, foreign, 1, 1, "UnicodeEncodeError: 'latin-1' codec can't encode character"},
      {short_name, acme_list(), 1, 1, "Pro Tools' plug-in list on this computer has no 1 in 1 out type of it"},
      {wrong_state, acme_list(), 1, 1, "the known type's state does not hold its maker's and product's codes at 16"},
      {acme_teacher(), acme_list(), 300, 2, "Pro Tools' plug-in list on this computer has no 300 in 2 out type of it"},
  };
  for (const auto& c : cases) {
    // Fresh outputs for each case keep a note from an earlier failure from passing for this one.
    TypedSave moved;
    std::string note;
    EXPECT_FALSE(plugid::type_entry(c.teacher, c.list, c.in, c.out, moved, note));
    EXPECT_EQ(note, c.note);
  }
}

TEST(PlugidTypes, RecordedEntriesOfAnotherForm) {
  // Edits the type entry of the 1/1 save and asks for 1/1 again, so the form check is shown to run
  // even when no change of type is needed.
  const auto moved_note = [](const std::function<void(Bytes&)>& edit) {
    Teacher t = acme_teacher();
    edit(t.saves[0].fields[2].value);
    TypedSave moved;
    std::string note;
    EXPECT_FALSE(plugid::type_entry(t, acme_list(), 1, 1, moved, note));
    return note;
  };
  const std::string head = "the known type's entries are not of the form measured (";
  // The name starts at 14 and takes 5 bytes, the codes take 12, so index 31 is the input count.
  // Setting it to 2 contradicts the save's own count of 1.
  EXPECT_EQ(moved_note([](Bytes& f) { f[14 + 5 + 12] = 2; }), head + "its channels are not where measured)");
  EXPECT_EQ(moved_note([](Bytes& f) { f.back() = 9; }),
            head + "it ends neither with the measured stems and counts nor with its EffectID)");
  // Form byte 9 goes with the ending of stems and counts, and 5 with an entry that ends at its
  // EffectID; here the byte is changed and the ending is not.
  EXPECT_EQ(moved_note([](Bytes& f) { f[1] = 5; }), head + "its block's form byte is not the one measured for its ending)");
  // The block has 68 bytes, so the recorded length is 61; flipping the lowest bit makes it 60.
  EXPECT_EQ(moved_note([](Bytes& f) { f[3] ^= 1; }), head + "its block length is not where measured)");

  // A type-5 entry ends with its EffectID; moved to a type of another EffectID it takes that
  // one, and its block size follows.
  Teacher t = acme_teacher();
  // A reference into the save, so the edits below change the teacher itself.
  Bytes& f = t.saves[0].fields[2].value;
  f = f.substr(0, f.size() - 12);
  f[1] = 5;
  // Without its 12-byte ending the block has 56 bytes and the length becomes 49. After the move
  // the EffectID grows from 14 to 19 characters, giving 61 bytes and a length of 54.
  f.replace(3, 4, compat::struct_pack_u32_le(static_cast<std::int64_t>(f.size() - 7)));
  TypedSave moved;
  std::string note;
  ASSERT_TRUE(plugid::type_entry(t, acme_list(), 1, 2, moved, note)) << note;
  const Bytes n = teacher::text(moved.save, "type");
  // The size is tested first because substr throws when its start wraps past the end.
  EXPECT_TRUE(n.size() > 19 && n.substr(n.size() - 19) == "com.acme.delay.wide");
  EXPECT_EQ(compat::struct_unpack_u32_le(n, 3), n.size() - 7);
}

TEST(PlugidTypes, TypeFormsAndLookups) {
  TypeForm y = TypeForm::of(type("Dl22", 2, 2));
  Bytes block;
  std::string note;
  ASSERT_TRUE(plugstate::check_sidechain_form(y, "AcmeDlayDl22", block, note));
  // 49 fixed bytes, 5 for "Delay" and 14 for "com.acme.delay" make 68.
  EXPECT_EQ(block.size(), 49u + 5 + 14);
  EXPECT_EQ(block.substr(0, 3), Bytes("\x5a\x09\x00", 3));
  EXPECT_EQ(block.substr(7, 3), Bytes("\x17\x10\x03", 3));
  EXPECT_EQ(block.substr(19, 12), "emcAyalD22lD");
  // Two inputs with stem 1, two outputs with stem 1, then three zero bytes.
  EXPECT_EQ(block.substr(31, 7), Bytes("\x02\x01\x02\x01\x00\x00\x00", 7));

  // Takes the form by value and checks that a refused form leaves the caller's block as it was.
  const auto form_note = [](TypeForm f) {
    Bytes b = "untouched";
    std::string n;
    EXPECT_FALSE(plugstate::check_sidechain_form(f, "AcmeDlayDl22", b, n));
    EXPECT_EQ(b, "untouched");
    return n;
  };
  TypeForm odd = y;
  odd.sidechain_stem = 0;
  odd.gestalt41 = 2;
  EXPECT_EQ(form_note(odd), "its sidechain or Gestalt 41 is not one measured (0, 2)");
  // Clearing the flags is enough: the values 0 and 2 are still set, yet the note prints None for
  // both.
  odd.has_sidechain = odd.has_gestalt41 = false;
  EXPECT_EQ(form_note(odd), "its sidechain or Gestalt 41 is not one measured (None, None)");
  TypeForm stems = y;
  // Two outputs go with stem 1, so stem 0 contradicts the count.
  stems.output_stem = 0;
  EXPECT_EQ(form_note(stems), "its stems, name or EffectID are not of the measured form");
  TypeForm unnamed = y;
  unnamed.name.clear();
  EXPECT_EQ(form_note(unnamed), "its stems, name or EffectID are not of the measured form");

  EXPECT_EQ(plugid::type_codes("AcmeDlay"), "emcAyalD");
  EXPECT_EQ(plugstate::find_type(acme_list(), "Acme", "Dlay", 1, 2)->plugin_id, "Dl12");
  PlugTypeList not_native = acme_list();
  // Dl22 has the right counts, but a type with type3 off is passed over by the lookup.
  not_native[0].types[1].type3 = false;
  EXPECT_FALSE(plugstate::find_type(not_native, "Acme", "Dlay", 2, 2));

  TeacherSave s;
  s.fields = {integer("n", 3), bytes("b", "xy")};
  // Reading text from an integer field gives an empty string, whereas reading an integer from a
  // bytes field throws; callers have to treat the two mistakes differently.
  EXPECT_EQ(teacher::text(s, "n"), "");
  EXPECT_EQ(teacher::text(s, "b"), "xy");
  try {
    (void)teacher::int_field(s, "b");
    ADD_FAILURE();
  } catch (const ex::Crash& e) {
    EXPECT_EQ(e.message, "TypeError: not an int");
  }
  // An existing name is overwritten in place and a new one is appended, so two fields become
  // three.
  teacher::set_field(s, "n", 1, "", 5);
  teacher::set_field(s, "new", 2, "t", 0);
  EXPECT_EQ(s.fields.size(), 3u);
  EXPECT_EQ(teacher::int_field(s, "n"), 5);
}

}  // namespace
}  // namespace korrin
