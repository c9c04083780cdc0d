// Predicted states: held-back plug-ins, the type of the wanted counts, Line 6's forms, and the
// GUESSED frame of a maker nothing of which was read.
#include "plugins/ptx_plugstate_predict.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "plugins/ptx_plugid_types.h"
#include "plugins/ptx_plugstate_chunk.h"
#include "runtime/ptx_compat.h"
#include "support/plug_types.h"

namespace korrin {
namespace {

// Sets an environment variable for one scope. The destructor unsets the name instead of putting an
// earlier value back, so a value set before the test run is gone afterwards. Only the pointer to
// the name is kept, which is why callers pass literals that outlive the guard.
struct EnvGuard {
  const char* name;
  EnvGuard(const char* n, const char* v) : name(n) { setenv(n, v, 1); }
  ~EnvGuard() { unsetenv(name); }
};

PlugType stereo(const std::string& id, const std::string& name) {
  return testing::native_type(id, 2, 2, name, "com.maker." + id);
}

// The order of the entries is part of the contract: tests reach the Acme delay as
// lib.types[2].types[0], so a new maker belongs after the existing ones.
PlugLibrary library() {
  PlugLibrary lib;
  lib.types = {{"Lin6", "Helx", {stereo("HXn2", "Helix Native")}},
               {"Lin6", "Pod1", {stereo("Pd02", "POD")}},
               {"Acme", "Dlay", {stereo("Dly2", "Delay")}},
               {"TOGU", "ncut", {stereo("jcN2", "TAL-NoiseMaker")}}};
  return lib;
}

// The name's prefix and the vst3 flag are set from the same argument, so the two cannot disagree
// within one insert.
PlannedInsert insert_of(const std::string& maker, const std::string& product, const Bytes& state, bool vst3 = true) {
  PlannedInsert p;
  p.name = std::string(vst3 ? "VST3" : "VST") + ": Thing (Maker)";
  p.predict = true;
  p.pred_maker = maker;
  p.pred_product = product;
  p.vst3 = vst3;
  p.reaper_state = state;
  return p;
}

// REAPER's VST3 chunk of one component and the controller given.
Bytes vst3_chunk(const Bytes& component, const Bytes& controller) {
  // Only the component's length is stored; the controller is whatever follows it. A 40-byte
  // component with an 8-byte controller gives 8 + 40 + 8 = 56 bytes, and a wrong controller size
  // shows only as too many or too few bytes left over.
  return compat::pack_u32_le(static_cast<std::uint32_t>(component.size())) + compat::pack_u32_le(1) + component + controller;
}

// The component is 40 bytes: 4 of tag, 4 of size word, "RHCP" and 28 filler bytes. The size word
// is written as 32 when 8 is taken off and as 40 when nothing is, and HelixNative expects both to
// be accepted.
Bytes helix_component(std::uint32_t size_word_less) {
  Bytes c = "CMXH" + Bytes(4, '\0') + "RHCP" + Bytes(28, 'r');
  c.replace(4, 4, compat::pack_u32_le(static_cast<std::uint32_t>(c.size() - size_word_less)));
  // Bytes 26 and 27 lie inside the filler, so the total length stays the same. The 5 and 3 placed
  // here come back from predict as the note "3.05", low byte last.
  c.replace(26, 2, Bytes("\x05\x03", 2));
  return c;
}

TEST(PlugstatePredict, HeldBackAndTypes) {
  PlugLibrary lib = library();
  PlannedInsert tal = insert_of("TOGU", "ncut", "x");
  const StateResult held = plugstate::predict(lib, tal, 2, 0);
  EXPECT_FALSE(held.written);
  // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
  // the note stays free to change.
  EXPECT_EQ(held.note.rfind("it is held back: Pro Tools plays TAL-NoiseMaker louder than REAPER", 0), 0u) << held.note;
  {
    EnvGuard off("FALTRIX_HELDBACK", "0");
    // Only the missing hold-back is checked here, because the one-byte state may still be refused
    // for another reason.
    EXPECT_EQ(plugstate::predict(lib, tal, 2, 0).note.find("held back"), std::string::npos);
  }
  {
    // Mirrored lists are not held back, and the JUCE path names the switch... once a JUCE
    // teacher of that form is known; with none read the form itself is refused.
    EnvGuard mirror("FALTRIX_LISTMIRROR", "1");
    EXPECT_TRUE(plugstate::tal_list_mirror("TOGU"));
    EXPECT_EQ(plugstate::predict(lib, tal, 2, 0).note.find("held back"), std::string::npos);
  }

  PlannedInsert acme = insert_of("Acme", "Dlay", "data");
  EXPECT_EQ(plugstate::predict(lib, acme, 1, 2).note, "Pro Tools' list holds no 1 in 2 out type of AcmeDlay");
  acme.pred_type_name = "GUESSED by its name";
  // An output count of 0 means the same number as the inputs, so asking for 1 and 0 is reported as
  // 1 in 1 out. A filled pred_type_name adds the bracketed remark on the identity.
  EXPECT_EQ(plugstate::predict(lib, acme, 1, 0).note,
            "Pro Tools' list holds no 1 in 1 out type of AcmeDlay (its identity GUESSED by its name)");
  // The request has to match the 2 in 2 out type first, otherwise the note about the counts would
  // come back instead. The value set here is the second number of the expected note.
  lib.types[2].types[0].gestalt41 = 2;
  EXPECT_EQ(plugstate::predict(lib, acme, 2, 0).note, "its sidechain or Gestalt 41 is not one measured (-100, 2)");
}

TEST(PlugstatePredict, HelixNative) {
  const Bytes list = plugstate::helix_control_list("Lin6HelxHXn2");
  ASSERT_EQ(list.size(), 592u);
  EXPECT_EQ(compat::struct_unpack_u32_be(list, 0), 592u);
  const std::size_t v35 = list.find(Bytes("d_35\0\0\0\0", 8));
  ASSERT_NE(v35, Bytes::npos);
  // The name field is 8 bytes, the text padded with zeros, and the value starts right after it,
  // hence v35 + 8. The explicit lengths in these literals keep their zero bytes, which a plain C
  // string would stop at.
  EXPECT_EQ(list.substr(v35 + 8, 8), Bytes("\x3f\xd6\x66\x66\x20\x00\x00\x00", 8));
  EXPECT_EQ(list.substr(list.size() - 12), Bytes("l_36\0\0\0\0\0\0\0\x01", 12));

  // Two controllers times two size words make four rounds. The second controller is not all zeros
  // and is still accepted for Helix Native, while the Pod1 case below refuses such a controller.
  for (const Bytes& controller : {Bytes(8, '\0'), Bytes("\x01\x00\xff\x00\x5a\x01\x00\x2b", 8)}) {
    for (std::uint32_t less : {8u, 0u}) {
      PlugLibrary lib = library();
      const Bytes component = helix_component(less);
      PlannedInsert p = insert_of("Lin6", "Helx", vst3_chunk(component, controller));
      // predict takes the insert by reference and fills in its pred_ fields, so a copy is needed
      // to show that the REAPER state itself was left alone.
      const PlannedInsert before = p;
      const StateResult r = plugstate::predict(lib, p, 2, 0);
      ASSERT_TRUE(r.written) << r.note;
      EXPECT_EQ(p.reaper_state, before.reaper_state);
      EXPECT_TRUE(p.pred_made && p.pred_typed);
      EXPECT_EQ(p.pred_note, "3.05");
      EXPECT_EQ(p.pred_source, "live");
      const Bytes& state = r.values.at("__state").data;
      const std::size_t run = component.size() - 8;
      // The run is the component without its first 8 bytes, 40 - 8 = 32, so the whole state is 8 +
      // 592 + 56 + 32 + 4 = 692 bytes.
      ASSERT_EQ(state.size(), 8 + 592 + 56 + run + 4);
      EXPECT_EQ(state.substr(8, 592), list);
      // The chunk's name is the component's tag with its bytes reversed: "CMXH" becomes "HXMC".
      EXPECT_EQ(state.substr(8 + 592 + 20, 4), "HXMC");
      EXPECT_EQ(state.substr(8 + 592 + 56, run), component.substr(8));
      EXPECT_EQ(r.values.at("__shown").data, "Helix Native");
    }
  }
  PlugLibrary lib = library();
  // Each row breaks one thing and leaves the rest valid, so the note names the check that stopped
  // it. The cut to 30 bytes, for example, keeps a header that promises 40 component bytes where 22
  // are left.
  const struct {
    Bytes state;
    bool vst3;
    std::string note;
  } cases[] = {
      {vst3_chunk(helix_component(8), Bytes(8, '\0')), false, "only Helix Native's VST3 form has been read (this one is VST)"},
      {Bytes(15, '\0'), true, "its VST3 chunk is shorter than its own header"},
      {vst3_chunk(helix_component(8), Bytes(8, '\0')).substr(0, 30), true,
       "its VST3 chunk is not one component of the length it says"},
      {vst3_chunk(helix_component(8), Bytes(9, '\0')), true,
       "its VST3 chunk holds a controller state of a form not read (9 bytes)"},
      {vst3_chunk("CMXX" + helix_component(8).substr(4), Bytes(8, '\0')), true,
       "its VST3 component is not Line 6's CMXH frame around a chunk run"},
  };
  for (const auto& c : cases) {
    PlannedInsert p = insert_of("Lin6", "Helx", c.state, c.vst3);
    EXPECT_EQ(plugstate::predict(lib, p, 2, 0).note, c.note);
    EXPECT_FALSE(p.pred_made);
  }
}

TEST(PlugstatePredict, OtherLineSixAndGuessedFrames) {
  PlugLibrary lib = library();
  Bytes component = "ABCD" + Bytes(4, '\0') + "RHCP" + Bytes(28, 'p');
  component.replace(4, 4, compat::pack_u32_le(static_cast<std::uint32_t>(component.size() - 8)));
  PlannedInsert pod = insert_of("Lin6", "Pod1", vst3_chunk(component, Bytes(8, '\0')));
  const StateResult r = plugstate::predict(lib, pod, 2, 0);
  ASSERT_TRUE(r.written) << r.note;
  const Bytes& state = r.values.at("__state").data;
  // The control list takes 60 bytes here instead of Helix Native's 592, so the chunk's name sits
  // at 8 + 60 + 20 = 88.
  EXPECT_EQ(state.substr(8 + 60 + 20, 4), "DCBA");
  EXPECT_EQ(pod.pred_note, "VST3 component in Line 6's frame (chunk DCBA), Pro Tools' control list left for it to fill");
  PlannedInsert bad = insert_of("Lin6", "Pod1", vst3_chunk(component, Bytes("\x01", 1) + Bytes(7, '\0')));
  EXPECT_EQ(plugstate::predict(lib, bad, 2, 0).note, "its VST3 chunk is not one component and an empty controller state");

  // A maker nothing of which was read: the GUESSED frame named by the product code.
  PlannedInsert acme = insert_of("Acme", "Dlay", Bytes("settings of the delay"), false);
  const StateResult g = plugstate::predict(lib, acme, 2, 0);
  ASSERT_TRUE(g.written) << g.note;
  const Bytes& gs = g.values.at("__state").data;
  // The length word leaves out 12 bytes of the state: the 8 bytes up to its own end and the 4 that
  // close the state.
  EXPECT_EQ(compat::struct_unpack_u32_le(gs, 4), gs.size() - 12);
  // The entry's size of 60 counts everything in it: 4 of size, 4 of flags, 12 of identity, 4 of
  // kind, a 32-byte name field (23 letters and 9 zeros) and the four 0x01 bytes.
  EXPECT_EQ(gs.substr(8, 60), plugstate::chunk_entry(60, "\xff\xff\xff\xff", "AcmeDlayDly2", "elck",
                                                     Bytes("Complete Controls State") + Bytes(9, '\0')) +
                                  "\x01\x01\x01\x01");
  EXPECT_EQ(gs.substr(8 + 60 + 20, 4), "Dlay");
  EXPECT_NE(acme.pred_note.find("; no plug-in of its maker read: GUESSED as Pro Tools' control list left for it"),
            std::string::npos);
  Bytes block;
  std::string note;
  ASSERT_TRUE(plugstate::check_sidechain_form(TypeForm::of(lib.types[2].types[0]), "AcmeDlayDly2", block, note));
  EXPECT_EQ(g.values.at("__type").data, block);

  // A maker whose teachers were read but share no frame.
  PlugLibrary taught = library();
  taught.frames_learned = true;
  taught.makers_read = {"Acme"};
  taught.makers_not_rebuilt = {"Acme"};
  PlannedInsert again = insert_of("Acme", "Dlay", Bytes("settings of the delay"), false);
  EXPECT_EQ(plugstate::predict(taught, again, 2, 0).note,
            "no plug-in of its maker (Acme) is in the plug-in library this converter was given");
  {
    EnvGuard off("FALTRIX_PREDLISTDOC", "0");
    PlannedInsert off_insert = insert_of("Acme", "Dlay", Bytes("settings"), false);
    EXPECT_FALSE(plugstate::predict(lib, off_insert, 2, 0).written);
  }
  // Matches are taken left to right and the result is not scanned again: "CCCC" holds two pairs
  // and becomes "CC". A second pass would shrink it to "C".
  EXPECT_EQ(plugstate::replace_all("CCCC-CC", "CC", "C"), "CC-C");
}

}  // namespace
}  // namespace korrin
