// Placeholder inserts: names, made-up identities the same in every run, the plug-in's own
// identity where the type list holds it, and the choice of width for a track.
#include "plugins/ptx_plugstate_place.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "plugins/ptx_plugid_types.h"
#include "plugins/ptx_plugstate_elck.h"
#include "runtime/ptx_compat.h"
#include "support/plug_types.h"

namespace korrin {
namespace {

// unsetenv in the destructor also runs when an ASSERT leaves the test early. The guard keeps the
// pointer and not the text, so name has to outlive it, as a string literal does.
struct EnvGuard {  // sets a switch for one test and restores its absence
  const char* name;
  EnvGuard(const char* n, const char* v) : name(n) { setenv(n, v, 1); }
  ~EnvGuard() { unsetenv(name); }
};

PlannedInsert insert_of(const std::string& descriptor) {
  PlannedInsert p;
  p.name = descriptor;
  return p;
}

PlugType native(const std::string& id, int ch, const std::string& name) {
  return testing::native_type(id, ch, ch, name, "com.acme.echo");
}

// The kind before the colon and the last bracketed group go, then non-ASCII characters, and the
// rest is cut to 31. The order shows in 29 letters, an accented one and "bcd": without the accent
// there are 32, so "bc" stays. A name with nothing usable left becomes "Plug-in". Literals are
// split after an escape where the next letter is a hex digit.
TEST(PlugstatePlace, Names) {
  const std::pair<std::string, std::string> cases[] = {
      {"VST3: Echo Box (Acme)", "Echo Box"},
      {"VST3: Saturn 2 (FabFilter)", "Saturn 2"},
      {"JS: Echo (x) (y)", "Echo (x)"},
      {"JS: Echo (a(b))", "Echo (a(b))"},
      {"VST: Echo Box (Acme) \t", "Echo Box"},
      {"VST: " + std::string(40, 'a'), std::string(31, 'a')},
      {"VST: " + std::string(30, 'a') + "\xc3\xa9", std::string(30, 'a')},
      {"VST: " + std::string(29, 'a') + "\xc3\xa9", std::string(29, 'a')},
      {"VST: " + std::string(29, 'a') + "\xc3\xa9" "bcd", std::string(29, 'a') + "bc"},
      {"VST: Synth\xc3\xa9 (\xc3\x9cn\xc3\xaf" "code)", "Synth"},
      {"VST: \xc3\x9c" "ber Delay", "ber Delay"},
      {"VST: \xe3\x82\xb7\xe3\x83\xb3\xe3\x82\xbb", "Plug-in"},
      {"VST: \xe3\x82\xb7 (Acme)", "Plug-in"},
      {"VST:     ", "Plug-in"},
      {"VST: (Acme)", "Plug-in"},
      {"  Bare name  ", "Bare name"},
  };
  for (const auto& [descriptor, name] : cases) EXPECT_EQ(plugstate::placeholder_name(descriptor), name) << descriptor;
}

TEST(PlugstatePlace, MadeUpPlaceholderIsTheSameInEveryRun) {
  PlugLibrary lib;
  const PlannedInsert p = insert_of("VST3: Echo Box (Acme)");
  const PlannedInsert before = p;
  // The same insert is placed twice in one library. The two states must be equal although each
  // call adds a note to the library.
  InsertRequest e, again;
  ASSERT_TRUE(plugstate::placeholder_insert(lib, p, "Gtr", 2, false, e));
  ASSERT_TRUE(plugstate::placeholder_insert(lib, p, "Gtr", 2, false, again));
  EXPECT_EQ(p.name, before.name);
  EXPECT_EQ(e.kind, "TAUGHT");
  EXPECT_EQ(e.flag_words, (std::set<std::string>{"inactive"}));
  const Bytes& state = e.values.at("__state").data;
  EXPECT_EQ(state, again.values.at("__state").data);
  // The identity starts at 16: 8 outer bytes, the entry's 4-byte size and 4 more. Its 12
  // characters are maker, product and type in fours.
  const std::string identity = state.substr(16, 12);
  EXPECT_EQ(identity.substr(0, 4), "Qvrl");
  EXPECT_EQ(identity.substr(8), "Plc2");
  // The four letters depend on the descriptor, so the test checks what kind of characters they
  // are. The cast is needed because isalpha is undefined for a negative char.
  for (char c : identity.substr(4, 4)) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c))) << identity;
  // The state is a JUCE frame around no data at all, 124 bytes, with the four zeros that end a
  // saved state: 128 in all.
  EXPECT_EQ(state, plugstate::juce_frame_state("", identity) + Bytes(4, '\0'));
  EXPECT_EQ(e.values.at("__shown").data, "Echo Box");
  const Bytes& type = e.values.at("__type").data;
  EXPECT_NE(type.find("com.quorvel.placeholder"), Bytes::npos);
  // The type block has to carry the same identity as the state, as the two describe one plug-in.
  EXPECT_NE(type.find(plugid::type_codes(identity)), Bytes::npos);
  ASSERT_EQ(lib.notes.size(), 2u);
  EXPECT_EQ(lib.notes[0], "Gtr: plug-in VST3: Echo Box (Acme) is in the session as an INACTIVE placeholder insert named "
                          "'Echo Box', in its place in the chain: it passes the audio dry, and Pro Tools lists it as "
                          "not available. Replace it with the plug-in, or remove it");

  // A product of the maker "Qvrl" that the list already holds moves the code on; one channel
  // gives a mono placeholder.
  lib.types.push_back({"Qvrl", identity.substr(4, 4), {}});
  InsertRequest moved, mono;
  ASSERT_TRUE(plugstate::placeholder_insert(lib, p, "Gtr", 2, false, moved));
  // The product code worked out first is now in the type list, so a different one is taken and the
  // placeholder does not pass for the listed product.
  EXPECT_NE(moved.values.at("__state").data.substr(16, 12), identity);
  ASSERT_TRUE(plugstate::placeholder_insert(lib, p, "Gtr", 1, false, mono));
  // Offset 24 is the type code, 8 characters into the identity; its last digit is the channel
  // count.
  EXPECT_EQ(mono.values.at("__state").data.substr(24, 4), "Plc1");
  // The SHA-1 of the descriptor alone decides: another descriptor, another code.
  InsertRequest other;
  // A new library, so the different code comes from the other descriptor and not from the product
  // listed above.
  PlugLibrary fresh;
  ASSERT_TRUE(plugstate::placeholder_insert(fresh, insert_of("VST3: Echo Box 2 (Acme)"), "Gtr", 2, false, other));
  EXPECT_NE(other.values.at("__state").data.substr(16, 12), identity);
}

TEST(PlugstatePlace, OwnIdentityWhereTheListHoldsIt) {
  PlugLibrary lib;
  lib.types = {{"Acme", "Echo", {native("Ech1", 1, "Echo Mono"), native("Ech2", 2, "Echo Stereo")}}};
  PlannedInsert p = insert_of("VST3: Echo (Acme)");
  p.predict = true;
  p.pred_maker = "Acme";
  p.pred_product = "Echo";
  // The bypass word shows which mode ran: an inactive placeholder has its flag words replaced by
  // "inactive", while the active insert keeps this one.
  p.flag_words = {"bypass"};
  InsertRequest e;
  ASSERT_TRUE(plugstate::placeholder_insert(lib, p, "Vox", 2, false, e));
  EXPECT_EQ(e.flag_words, (std::set<std::string>{"inactive"}));
  // Two channels pick Ech2 of the two listed types, and one channel further down picks Ech1; maker
  // and product come from the insert.
  EXPECT_EQ(e.values.at("__state").data.substr(16, 12), "AcmeEchoEch2");
  EXPECT_EQ(e.values.at("__shown").data, "Echo Stereo");
  ASSERT_EQ(lib.notes.size(), 1u);
  EXPECT_EQ(lib.notes[0],
            "Vox: plug-in VST3: Echo (Acme) is in the session as an INACTIVE insert of its own Pro Tools identity "
            "(Echo Stereo), in its place in the chain, its settings NOT written: it passes the audio dry; where the "
            "plug-in is installed and enabled, Make Active (the insert's own menu) loads it at its defaults "
            "(measured on Saturn 2; not tried on this plug-in)");

  // The empty-state mode writes it active, keeping its other flag words.
  InsertRequest active;
  ASSERT_TRUE(plugstate::placeholder_insert(lib, p, "Vox", 1, true, active));
  EXPECT_EQ(active.flag_words, (std::set<std::string>{"bypass"}));
  EXPECT_EQ(active.values.at("__state").data.substr(16, 12), "AcmeEchoEch1");
  EXPECT_NE(lib.notes.back().find("written ACTIVE as Echo Mono"), std::string::npos);
  // ... and writes nothing for a plug-in the list does not hold.
  InsertRequest untouched;
  // The marker shows that a call that returns false leaves the request as it was.
  untouched.kind = "kept";
  EXPECT_FALSE(plugstate::placeholder_insert(lib, insert_of("VST: Gone (Acme)"), "Vox", 2, true, untouched));
  EXPECT_EQ(untouched.kind, "kept");

  // A type the list names outside ASCII: the made-up placeholder, in ASCII, stands in; in the
  // empty-state mode nothing is written.
  PlugLibrary accented;
  accented.types = {{"Acme", "Echo", {native("Ech2", 2, "\xc3\x89" "cho Stereo")}}};
  InsertRequest in_ascii;
  ASSERT_TRUE(plugstate::placeholder_insert(accented, p, "Vox", 2, false, in_ascii));
  // The accent in the type's name rules out the plug-in's own identity altogether, not just the
  // name. The name shown then comes from the descriptor, "VST3: Echo (Acme)".
  EXPECT_EQ(in_ascii.values.at("__state").data.substr(16, 4), "Qvrl");
  EXPECT_EQ(in_ascii.values.at("__shown").data, "Echo");
  EXPECT_FALSE(plugstate::placeholder_insert(accented, p, "Vox", 2, true, untouched));
  EXPECT_EQ(untouched.kind, "kept");

  // Switched off, the list's type is not used and the made-up placeholder stands in.
  EnvGuard real("FALTRIX_PLACEREAL", "0");
  // lib still lists both Echo types and gave AcmeEchoEch2 for this insert above, so the switch
  // alone makes the difference.
  InsertRequest made_up;
  ASSERT_TRUE(plugstate::placeholder_insert(lib, p, "Vox", 2, false, made_up));
  EXPECT_EQ(made_up.values.at("__state").data.substr(16, 4), "Qvrl");
}

TEST(PlugstatePlace, WidthForTheTrack) {
  PlugLibrary lib;
  const std::vector<ChainTarget> mono = {{"A", 1, 0}}, stereo = {{"A", 2, 0}}, two = {{"A", 1, 0}, {"B", 1, 0}};
  PlannedInsert p = insert_of("VST: Echo (Acme)");
  // The lambda turns a result into a short text: "none" for a refusal, else the width and whether
  // __chain2 is set. It holds p by reference, so the change to p below reaches the later calls.
  const auto width = [&](const std::vector<ChainTarget>& tracks, bool instrument, bool other, bool made,
                         std::uint64_t held) -> std::string {
    InsertRequest e;
    if (!plugstate::placeholder_for(lib, p, "T", tracks, instrument, other, made, held, false, e)) return "none";
    const PlugValue* chain2 = e.values.find("__chain2");
    // Offset 27 is the last character of the identity at 16, the 1 of Plc1 or the 2 of Plc2. A
    // missing __chain2 and one that is not true count the same.
    return e.values.at("__state").data.substr(27, 1) + (chain2 != nullptr && chain2->truthy() ? " chain2" : "");
  };
  EXPECT_EQ(width(mono, false, false, false, 0), "1");
  EXPECT_EQ(width(stereo, false, false, false, 9), "2");
  EXPECT_EQ(width(stereo, false, false, false, 10), "none");
  EXPECT_EQ(width(two, false, false, false, 0), "none");
  // On a mono track made is enough to widen the placeholder to 2; chain2 goes with it unless other
  // is set as well.
  EXPECT_EQ(width(mono, false, false, true, 0), "2 chain2");
  EXPECT_EQ(width(mono, false, true, true, 0), "2");
  EXPECT_EQ(width(mono, true, false, false, 0), "none");  // ahead of the instrument
  p.after_instrument = true;
  // Behind the instrument the placeholder is allowed and becomes stereo, though the track is mono.
  EXPECT_EQ(width(mono, true, false, false, 0), "2");
  {
    // The switch has to stop both ways in: the choice of width and a direct call to
    // placeholder_insert. Its scope ends before the next guard sets the same variable.
    EnvGuard off("FALTRIX_PLACEHOLDER", "0");
    EXPECT_EQ(width(mono, false, false, false, 0), "none");
    InsertRequest e;
    EXPECT_FALSE(plugstate::placeholder_insert(lib, p, "T", 2, false, e));
  }
  EnvGuard other_value("FALTRIX_PLACEHOLDER", "no");
  // "no" does not switch placeholders off as "0" does. The insert still has after_instrument set,
  // but with no instrument on the track the width stays 1.
  EXPECT_EQ(width(mono, false, false, false, 0), "1");
}

TEST(PlugstatePlace, JuceFrameOfNoData) {
  const Bytes s = plugstate::juce_frame_state("", "AcmeEchoEch2");
  // 124 is 8 outer bytes, a list entry of 60 (56 of header and a 4-byte body) and a juce entry of
  // 56 with no body.
  ASSERT_EQ(s.size(), 124u);
  // The outer length is little-endian and covers both entries, 60 + 56 = 116, while the entries'
  // own sizes are big-endian. Reading either in the other order would give a huge number.
  EXPECT_EQ(compat::struct_unpack_u32_le(s, 4), 116u);
  EXPECT_EQ(compat::struct_unpack_u32_be(s, 8), 60u);
  // The second entry starts at 68 = 8 + 60, and its form code 20 bytes later, at 88.
  EXPECT_EQ(compat::struct_unpack_u32_be(s, 68), 56u);
  EXPECT_EQ(s.substr(88, 4), "juce");
  // Data is appended as it is, with no padding: 3 bytes make 127.
  EXPECT_EQ(plugstate::juce_frame_state("xyz", "AcmeEchoEch2").size(), 127u);
}

}  // namespace
}  // namespace korrin
