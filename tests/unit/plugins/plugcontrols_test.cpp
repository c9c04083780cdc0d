// The Pro Tools control of a plug-in parameter: JUCE ids by their hash, Pro Tools' own control
// lists by name, and the makers' naming rules checked against a Complete Controls list.
#include "plugins/ptx_plugcontrols.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

// The document counts as given even when its text is empty, so the cases can tell a document that
// lists no ids from one that lists some.
PlannedInsert juce_insert(const std::string& doc) {
  PlannedInsert insert;
  insert.name = "VST3: Juicy (Maker)";
  insert.pred_doc_given = true;
  insert.pred_doc = doc;
  return insert;
}

// Each step multiplies by 31 and adds the next byte: "3" is its character code 51, and "ab" is 97
// * 31 + 98 = 3105. An empty text gives 0.
TEST(plugcontrols, juce_hash) {
  EXPECT_EQ(juce_hash("3"), 51u);
  EXPECT_EQ(juce_hash(""), 0u);
  EXPECT_EQ(juce_hash("ab"), 97u * 31 + 98);
  // 32-bit wrap, top bit cleared.
  std::uint32_t h = 0;
  // Unsigned arithmetic wraps at 32 bits as the hash needs, and the mask is applied once at the
  // end.
  for (char c : std::string("a long parameter identifier")) h = h * 31u + static_cast<unsigned char>(c);
  EXPECT_EQ(juce_hash("a long parameter identifier"), h & 0x7fffffffu);
}

// A VST3 envelope's token is the parameter's index, a colon and REAPER's identifier. The search
// tries texts as ids until the hash of one equals the identifier: the index, the parameter's name,
// then ids and pieces of text from the insert's document.
TEST(plugcontrols, juce_inserts) {
  PlugLibrary lib;
  struct Case {
    std::string token, name, doc;
    bool found;
    std::string id;
  };
  const std::string gain = std::to_string(juce_hash("gain"));
  const std::string mix = std::to_string(juce_hash("mix_level"));
  // The hash of "3" is 51, so 3:51 gives id "3". In 3:3 no hash fits, but the identifier equals
  // the index, which is accepted as it stands. 3:77 fits neither way, and an identifier that is no
  // number finds nothing.
  const std::vector<Case> cases = {
      {"3:51", "Drive", "", true, "3"},  // the index's text hashes to the identifier
      {"3:3", "Drive", "", true, "3"},   // no candidate: the identifier is the index
      {"3:" + std::to_string(juce_hash("Drive")), "Drive", "", true, "Drive"},
      {"3:" + gain, "Drive", "<PARAM id=\"gain\" value=\"1\"/>", true, "gain"},
      {"3:" + mix, "Mix", "<X a=\"mix_level.b\"/>", true, "mix_level"},  // a word stretch of a run
      {"3:77", "Drive", "", false, ""},
      {"3:x", "Drive", "", false, ""},
  };
  for (const Case& c : cases) {
    const ControlFound r = find_control(lib, 3, c.name, c.token, juce_insert(c.doc), "JucyJuce", false, "");
    EXPECT_EQ(r.found, c.found) << c.token << " " << r.way;
    EXPECT_EQ(r.id, c.id) << c.token;
    if (r.found) {
      // Control numbers start one above REAPER's index, so index 3 becomes 4.
      EXPECT_EQ(r.number, 4);
      EXPECT_EQ(r.way, "the JUCE id whose hash is REAPER's identifier of the parameter (its index or its own name); "
                       "Pro Tools' number of the control is predicted");
    } else {
      EXPECT_EQ(r.way, "no id of it, by JUCE's hash, is REAPER's identifier of the parameter");
    }
  }
}

// A VST2 token holds only the index, so there is no hash to compare. The parameter's name is
// looked for among the document's ids, and the index is used only when the document lists none.
TEST(plugcontrols, juce_vst2_envelopes) {
  PlugLibrary lib;
  const std::string predicted = "; Pro Tools' number of the control is predicted";
  // Both spellings are listed, and the one with the name's exact letter case has to win.
  ControlFound r = find_control(lib, 2, "Mix", "2", juce_insert("<P id=\"mix\"/><P id=\"Mix\"/>"), "JucyJuce", false, "");
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.id, "Mix");
  EXPECT_EQ(r.way, "the parameter's name, which its document lists as one of its ids" + predicted);
  // The text xid="Drive" must not pass for an id attribute. As the document does list another id,
  // the index is not tried either.
  r = find_control(lib, 2, "Drive", "2", juce_insert("<P id=\"mix\"/>xid=\"Drive\""), "JucyJuce", false, "");
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.way, "its document lists ids and none of them is the parameter's name (a VST2 envelope holds no identifier)");
  r = find_control(lib, 2, "Wet", "2", juce_insert(""), "JucyJuce", false, "");
  EXPECT_EQ(r.way, "a parameter named Wet, which REAPER adds to every plug-in (a VST2's envelope does not tell the two apart)");
  r = find_control(lib, 2, "Drive", "2", juce_insert("no ids"), "JucyJuce", false, "");
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.id, "2");
  // Known controls of the maker's other plug-ins that are not numbered by index rule out the index
  // fallback, even though this document lists no ids.
  PlannedInsert listing = juce_insert("no ids");
  listing.pred_has_controls = true;
  listing.pred_controls = {"A", "B"};
  r = find_control(lib, 2, "Drive", "2", listing, "JucyJuce", false, "");
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.way, "its maker's plug-ins A, B do not number their controls by index");
  ::setenv("FALTRIX_JUCEVST2", "0", 1);
  // The same call succeeded above; setting the variable to "0" turns the index fallback off. It is
  // unset before the check so that it cannot reach later tests.
  r = find_control(lib, 2, "Drive", "2", juce_insert("no ids"), "JucyJuce", false, "");
  ::unsetenv("FALTRIX_JUCEVST2");
  EXPECT_FALSE(r.found);
}

// Names are compared without regard to case, so "Gain" and "gain" are two controls of one name and
// something else has to decide between them.
TEST(plugcontrols, pro_tools_control_lists) {
  PlugLibrary lib;
  lib.controls.push_back({"ZzTsPlug", {{4, "g1", "Gain"}, {5, "g2", "gain"}, {6, "e", "\xC3\xA9tat"}, {7, "x", "a\xC3\x97"}}});
  lib.controls.push_back({"EmptyGrp", {}});
  PlannedInsert insert;
  insert.name = "VST: P (M)";
  // REAPER's parameters 0 and 1 share that name as well. Their order settles the match: parameter
  // 1 is the second of the name and takes the second control, g2.
  lib.param_names[{insert.name, 0}] = "gain";
  lib.param_names[{insert.name, 1}] = "Gain";
  ControlFound r = find_control(lib, 1, "Gain", "1", insert, "ZzTsPlug", false, "");
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.id, "g2");  // the second parameter of that name is the second control
  EXPECT_EQ(r.number, 5);
  EXPECT_EQ(r.way, "Pro Tools' own list of this plug-in's controls, by its name");
  // Index 9 has no recorded parameter name, so its place among the equal names is unknown and the
  // match is refused, not guessed.
  r = find_control(lib, 9, "Gain", "9", insert, "ZzTsPlug", false, "");
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.way, "2 controls of that name in Pro Tools' own list of this plug-in's controls, and which one is not known");
  // The longer code still finds the group by the eight characters it begins with, and the capital
  // accented letter matches its small form.
  r = find_control(lib, 2, "\xC3\x89tat", "2", insert, "ZzTsPlugXX", false, "");
  EXPECT_EQ(r.id, "e");
  // The multiplication and division signs are as far apart in Latin-1 as a capital letter and its
  // small form, but they are no case pair and must not match.
  r = find_control(lib, 3, "a\xC3\xB7", "3", insert, "ZzTsPlug", false, "");
  EXPECT_EQ(r.way, "no control of that name in Pro Tools' own list of this plug-in's controls");
  // An empty group counts as none: the makers' rules decide.
  r = find_control(lib, 3, "Gain", "3", insert, "EmptyGrp", false, "");
  EXPECT_EQ(r.way, "which Pro Tools control a parameter of this plug-in is was not measured");
}

TEST(plugcontrols, maker_rules) {
  PlugLibrary lib;
  PlannedInsert insert;
  insert.name = "VST: P (M)";
  struct Case {
    std::string code;
    std::int32_t i;
    std::string name;
    std::string id;
    std::int64_t number;
    std::string way;
  };
  const std::string predicted = "; Pro Tools' number of the control is predicted";
  // Which rule applies depends on the code, and so does the step from index to number: 255 becomes
  // 257 in the first row and 5 becomes 7 for FabFFQ3p, while oDinsMas turns 5 into 6. A negative
  // index keeps its sign in hex, giving -ff. For ikm_abcd the name must carry the index plus one,
  // so index 4 with "Param 5" gives Param4.
  const std::vector<Case> cases = {
      {"UHfXabcd", 255, "Cut", "ff", 257, "the parameter's number in hex, as u-he's plug-ins name their controls"},
      {"UHfXabcd", -255, "Cut", "-ff", -253, "the parameter's number in hex, as u-he's plug-ins name their controls"},
      {"sftbTTCC", 0, "Cut", "cT01", 1, "Softube's control code"},
      {"VstPXfTT", 0, "Cut", "ctl0", 1, "Xfer's control code"},
      {"FabFFQ3p", 5, "Cut", "5", 7, "the parameter's number, as this maker's plug-ins name their controls"},
      {"oDinsMas", 5, "Cut", "5", 6, "the parameter's number, as this maker's plug-ins name their controls"},
      {"iZtpZ7P0", 5, "Cut", "Cut", 6, "the control's name, as iZotope's plug-ins name their controls"},
      {"ksWVabcd", 5, "Cut", "Cut", 6, "the control's name, as Waves's plug-ins name their controls" + predicted},
      {"ikm_abcd", 4, "Param 5", "Param4", 6, "IK's control code"},
      {"Zzzzabcd", 7, "#007", "#007", 8, "the parameter's name, its number" + predicted},
  };
  for (const Case& c : cases) {
    const ControlFound r = find_control(lib, c.i, c.name, std::to_string(c.i), insert, c.code, false, "");
    EXPECT_TRUE(r.found) << c.code << " " << r.way;
    EXPECT_EQ(r.id, c.id) << c.code;
    EXPECT_EQ(r.number, c.number) << c.code;
    EXPECT_EQ(r.way, c.way) << c.code;
  }
  // Here the number in the name equals the index instead of exceeding it by one, so the rule does
  // not apply.
  EXPECT_EQ(find_control(lib, 4, "Param 4", "4", insert, "ikm_abcd", false, "").way,
            "which Pro Tools control a parameter of this plug-in is was not measured");
  // This rule makes a character from 48 plus the index, which is how index 0 gives ctl0. With -49
  // the code is -1, which no character has, and the error must reach the caller.
  try {
    find_control(lib, -49, "Cut", "-49", insert, "VstPXfTT", false, "");
    ADD_FAILURE() << "no error";
  } catch (const ex::Crash& e) {
    EXPECT_EQ(e.message, "ValueError: chr() arg not in range(0x110000)");
  }
}

// With a plug-in's own control list at hand, an id is accepted only if the list holds it.
TEST(plugcontrols, complete_controls_lists) {
  PlugLibrary lib;
  PlannedInsert insert;
  // The superscript two counts as a digit too, so this list is still taken as naming its controls
  // by number.
  const std::vector<std::string> digits = {"0", "1", "\xC2\xB2"};
  const std::vector<std::string> names = {"Cut", "7Res", "Drive"};
  ControlFound r = find_control_listed(lib, 1, "Cut", "1", insert, "Zzzzabcd", &digits);
  EXPECT_EQ(r.id, "1");
  EXPECT_EQ(r.way, "the parameter's number, as the plug-in's own list in Pro Tools names its controls; Pro Tools' "
                   "number of the control is predicted");
  // The rule yields id 5, but the list ends before it, so the result is a refusal that names the
  // id.
  r = find_control_listed(lib, 5, "Cut", "5", insert, "Zzzzabcd", &digits);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.way, "its control's id '5' is not in the plug-in's own list in Pro Tools");
  EXPECT_EQ(find_control_listed(lib, 1, "Cut", "1", insert, "Zzzzabcd", &names).id, "Cut");
  // The name alone is not in the list, but the index followed by the name is: 7 and Res make 7Res.
  EXPECT_EQ(find_control_listed(lib, 7, "Res", "7", insert, "Zzzzabcd", &names).id, "7Res");
  EXPECT_EQ(find_control_listed(lib, 7, "Air", "7", insert, "Zzzzabcd", &names).way,
            "its control's id was not found in the plug-in's own list in Pro Tools");
  // The maker's own rule would give the name as the id, and the list overrules it because it holds
  // no Mix.
  r = find_control_listed(lib, 1, "Mix", "1", insert, "iZtpZ7P0", &names);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.way, "its control's id 'Mix' is not in the plug-in's own list in Pro Tools");
  // Without a list the stand-in finds none in any state.
  EXPECT_EQ(find_control(lib, 1, "Cut", "1", insert, "Zzzzabcd", true, "state").way,
            "which Pro Tools control a parameter of this plug-in is was not measured");
}

}  // namespace
}  // namespace korrin
