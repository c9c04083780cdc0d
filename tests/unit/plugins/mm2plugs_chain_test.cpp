// The chain planner: a track's plug-ins as planned inserts, placeholders and report lines; the
// fader Trims; and the side-chain key pairs element.
#include "plugins/ptx_mm2plugs_chain.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "record/ptx_runrecord.h"
#include "record/ptx_runtables.h"
#include "plugins/ptx_fabf.h"
#include "plugins/ptx_plugchain.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"
#include "support/env_switch.h"
#include "support/plug_sections.h"
#include "support/project_models.h"
#include "support/reaeq_state.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::js_section;
using testing::keyed_dyn_section;
using testing::unknown_vst_section;

std::string js(const std::string& name, const std::string& sliders, const std::string& wet = "") {
  return js_section(name, sliders, wet);
}
std::string keyed_dyn(bool gate) { return keyed_dyn_section(gate); }
std::string unknown_vst(const std::string& name) { return unknown_vst_section(name); }

// The lines go ahead of the FXCHAIN, as properties of the track itself. An empty chain still gives
// an FXCHAIN section, so a track without plug-ins goes through the planner as well.
std::string track(const std::string& name, const std::string& lines, const std::string& chain) {
  return "  <TRACK\n    NAME " + name + "\n" + lines + "    <FXCHAIN\n" + chain + "    >\n  >\n";
}

std::string project(const std::string& tracks) {
  return "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n" + tracks + ">\n";
}

// The library is kept next to the plan because the planner writes to both: inserts and the refusal
// to the plan, notes and report lines to the library.
struct Planned {
  PlugLibrary lib;
  ChainPlan plan;
};

// Plans the first track of the project.
Planned plan_of(const std::string& text) {
  Planned out;
  std::string error;
  EXPECT_TRUE(mmmidi::parse(text, out.lib.project, error)) << error;
  std::int64_t first = -1;
  // Children are indices into the project's one list of sections, and it is such an index that
  // plan_chain takes. Tracks after the first are passed over.
  for (std::int64_t c : out.lib.project->sections[out.lib.project->root].children)
    if (out.lib.project->sections[c].name == "TRACK" && first < 0) first = c;
  // Set before planning, since the planner copies the label into its notes, as in "track 1 'T':
  // its plug-in chain is switched OFF".
  out.plan.label = "track 1 'T'";
  out.lib.plan_chain(first, out.plan);
  return out;
}

std::vector<std::string> names(const ChainPlan& plan) {
  std::vector<std::string> out;
  for (const PlannedInsert& i : plan.inserts) out.push_back(i.name);
  return out;
}

// Keeps the order in which the lines were reported and drops the label of each pair.
std::vector<std::string> reports(const PlugLibrary& lib) {
  std::vector<std::string> out;
  for (const auto& [label, text] : lib.report_pairs) out.push_back(text);
  return out;
}

TEST(mm2plugs_chain, track_polarity) {
  // 0.7 is not zero and still gives no polarity Trim, while -1 below does; a plain test for
  // nonzero would treat both alike.
  const Planned a = plan_of(project(track("T", "    IPHASE 0.7\n", js("IX/StereoPhaseInvert", "3"))));
  ASSERT_EQ(a.plan.inserts.size(), 1u);
  EXPECT_FALSE(a.plan.inserts[0].track_polarity);
  const Planned b = plan_of(project(track("T", "    IPHASE -1\n", js("IX/StereoPhaseInvert", "3"))));
  // The polarity Trim comes first, ahead of the track's own plug-in. It is marked after_instrument
  // although the chain has no instrument.
  ASSERT_EQ(b.plan.inserts.size(), 2u);
  EXPECT_EQ(b.plan.inserts[0].name, "Avid Trim (the track's polarity: REAPER's phase invert)");
  EXPECT_TRUE(b.plan.inserts[0].track_polarity);
  EXPECT_TRUE(b.plan.inserts[0].after_instrument);
  EXPECT_TRUE(b.plan.inserts[0].value_lists.empty());
  {
    // The block ends this object's life before the next plan is made. With the switch at 0 the
    // inverted phase is not lost silently: no insert is planned, but a report line remains.
    testing::EnvSwitch off("FALTRIX_TRIMPOL", "0");
    const Planned c = plan_of(project(track("T", "    IPHASE -1\n", "")));
    EXPECT_TRUE(c.plan.inserts.empty());
    EXPECT_EQ(reports(c.lib), std::vector<std::string>{"phase invert"});
  }
  // A polarity that is no number costs the polarity alone, named.
  const Planned d = plan_of(project(track("T", "    IPHASE x\n", js("IX/StereoPhaseInvert", "3"))));
  // The one insert left is the phase-invert plug-in, so the unreadable IPHASE does not stop the
  // rest of the chain.
  ASSERT_EQ(d.plan.inserts.size(), 1u);
  EXPECT_FALSE(d.plan.inserts[0].track_polarity);
  EXPECT_EQ(reports(d.lib), std::vector<std::string>{"phase invert: IPHASE is not a number: 'x'"});
}

TEST(mm2plugs_chain, frozen_input_and_container_records) {
  // Plug-ins stand in four places here: a freeze record, the input chain, a container, and the
  // chain itself. The first three are named in the report and not written.
  const std::string text = project(
      "  <TRACK\n    NAME T\n    <FREEZE\n      <FXCHAIN\n" + unknown_vst("Old") +
      "      >\n    >\n    <FXCHAIN_REC\n" + unknown_vst("Rec") + "    >\n    <FXCHAIN\n" +
      "      <CONTAINER Container \"Box\"\n" + unknown_vst("In1") + unknown_vst("In2") +
      "      >\n" + js("IX/StereoPhaseInvert", "1") + "    >\n  >\n");
  const Planned p = plan_of(text);
  const std::vector<std::string> r = reports(p.lib);
  ASSERT_EQ(r.size(), 3u);
  // Only the head of the line is compared, up to the NOT that says the plug-ins are left out.
  EXPECT_EQ(r[0].substr(0, 80),
            "FROZEN in the project: its freeze record's 1 plug-in(s) (VST: Old (Nobody)): NOT");
  EXPECT_EQ(r[1].substr(0, 60), "its INPUT FX chain's 1 plug-in(s) (VST: Rec (Nobody)): NOT w");
  EXPECT_EQ(r[2],
            "an FX container (Box) holding 2 plug-in(s) (VST: In1 (Nobody), VST: In2 (Nobody)): "
            "NOT written: a container, its routing and the plug-ins in it are not read");
  // The refusal is set on the plan and yet the plug-in beside the container is planned. The count
  // is 1 because the two plug-ins inside the container are not counted, nor are the frozen one and
  // the one on the input.
  EXPECT_EQ(p.plan.refusal, "CONTAINER");
  EXPECT_EQ(p.plan.plugin_count, 1);
  EXPECT_EQ(names(p.plan), std::vector<std::string>{"JS: IX/StereoPhaseInvert"});
}

TEST(mm2plugs_chain, a_chain_switched_off) {
  const std::string chain = js("IX/StereoPhaseInvert", "1") + js("IX/StereoPhaseInvert", "2") +
                            js("utility/volume", "0 -");
  // FX 0 switches off the whole chain. The planner turns that into a bypass flag on each insert,
  // and writes one note for the track, not one for each plug-in.
  const Planned p = plan_of(project(track("T", "    FX 0\n", chain)));
  ASSERT_EQ(p.plan.inserts.size(), 3u);
  for (const PlannedInsert& i : p.plan.inserts) EXPECT_EQ(i.flag_words.count("bypass"), 1u);
  ASSERT_EQ(p.lib.notes.size(), 1u);
  EXPECT_EQ(p.lib.notes[0],
            "track 1 'T': its plug-in chain is switched OFF in the project (REAPER plays the track "
            "without it): each of its 3 plug-in(s) is written BYPASSED");
  // Made after the first plan, which needs the default behaviour. With the switch at 0 the inserts
  // carry no bypass flag and the note is gone too, so the chain is planned as if it were on.
  testing::EnvSwitch keep("FALTRIX_FXOFF", "0");
  const Planned q = plan_of(project(track("T", "    FX 0\n", chain)));
  for (const PlannedInsert& i : q.plan.inserts) EXPECT_EQ(i.flag_words.count("bypass"), 0u);
  EXPECT_TRUE(q.lib.notes.empty());
}

TEST(mm2plugs_chain, js_polarity) {
  struct Case {
    std::string chain;
    std::string refusal;
    bool left, right;
  };
  // Mode 2 flips the right side and mode 3 both. Rounding half to even takes 2.5 down to 2 and 3.5
  // up to 4, which is out of range; rounding half up would turn the first into 3 and flip the left
  // side as well. Mode 0 is refused because a Trim for it would do nothing.
  const Case cases[] = {
      {js("IX/StereoPhaseInvert", "2.5"), "", false, true},  // rounds half to even: 2
      {js("IX/StereoPhaseInvert", "3"), "", true, true},
      {js("IX/StereoPhaseInvert", "3.5"), "its mode 4 is not one of 0 to 3", false, false},
      {js("IX/StereoPhaseInvert", "0"), "its mode is 0 (normal: it changes nothing)", false, false},
      {js("IX/StereoPhaseInvert", "x"), "its slider was not read (x)", false, false},
      {js("IX/StereoPhaseInvert", "1", "0.5"),
       "its wet/dry mix in REAPER is 0.5, which Avid Trim has no control for", false, false},
      // A WET that is not a number costs this insert, not the chain.
      {js("IX/StereoPhaseInvert", "1", "abc"), "its settings were not read (WET is not a number: 'abc')",
       false, false},
  };
  for (const Case& c : cases) {
    const Planned p = plan_of(project(track("T", "", c.chain)));
    ASSERT_EQ(p.plan.inserts.size(), 1u) << c.chain;
    const PlannedInsert& i = p.plan.inserts[0];
    // A refused plug-in still gives an insert with its name and teacher key, and the refused flag
    // is set exactly when there is a refusal text. No flip is set on a refused one.
    EXPECT_EQ(i.name, "JS: IX/StereoPhaseInvert");
    EXPECT_EQ(i.teacher_key, "DigiTrim");
    EXPECT_EQ(i.refusal, c.refusal) << c.chain;
    EXPECT_EQ(i.refused, !c.refusal.empty());
    EXPECT_EQ(i.flips_left, c.left) << c.chain;
    EXPECT_EQ(i.flips_right, c.right) << c.chain;
    if (c.refusal.empty()) {
      EXPECT_EQ(i.gain_word, std::string("\x41\x30\x4c\x10", 4));
    }
  }
}

TEST(mm2plugs_chain, js_volume) {
  struct Case {
    std::string sliders;
    std::vector<double> gains;  // every Trim planned for it
    std::string refusal;
    std::vector<std::string> notes;  // the first Trim's
  };
  const std::string ceiling0 = "its ceiling (it clips samples above +0.00 dBFS) is not written: Avid Trim has none";
  // The expected gains fit a slider that doubles the level for every 6: 6.02 * 20 * log10(2) / 6 =
  // 6.0407 dB, and 15 gives 15.05 dB. At 0.04 dB past the range gain_db keeps the project's value
  // and only the note speaks of +6.00; at 0.05 dB past it, gain_db itself becomes 6. The lower end
  // is -12, so -20.07 dB is 8.07 dB away. The word inf is refused like text that is no number.
  const Case cases[] = {
      {"0 -", {0}, "", {ceiling0}},
      {"6.02 200", {6.0407}, "",
       {"its gain, +6.04 dB, is written as +6.00 dB, the end of Avid Trim's range (0.04 dB from "
        "the project's)"}},
      // Past the range, however far, one Trim at its end.
      {"6.03 200", {6}, "",
       {"its gain, +6.05 dB, is written as +6.00 dB, the end of Avid Trim's range (0.05 dB from "
        "the project's)"}},
      {"15 200", {6}, "",
       {"its gain, +15.05 dB, is written as +6.00 dB, the end of Avid Trim's range (9.05 dB from "
        "the project's)"}},
      {"40 200", {6}, "",
       {"its gain, +40.14 dB, is written as +6.00 dB, the end of Avid Trim's range (34.14 dB from "
        "the project's)"}},
      {"-20 200", {-12}, "",
       {"its gain, -20.07 dB, is written as -12.00 dB, the end of Avid Trim's range (8.07 dB from "
        "the project's)"}},
      {"inf 200", {0}, "its sliders were not read (inf 200)", {}},
      {"", {0}, "its sliders were not read ()", {}},
      {"x 3", {0}, "its sliders were not read (x 3)", {}},
  };
  for (const Case& c : cases) {
    const Planned p = plan_of(project(track("T", "", js("utility/volume", c.sliders))));
    ASSERT_FALSE(p.plan.inserts.empty()) << c.sliders;
    const PlannedInsert& first = p.plan.inserts[0];
    EXPECT_EQ(first.refusal, c.refusal) << c.sliders;
    // The gains and notes of a refused case are not compared; its row only fills them in.
    if (!c.refusal.empty()) continue;
    EXPECT_EQ(first.notes, c.notes) << c.sliders;
    // The number of inserts is checked before the loop, since the loop indexes the plan by the
    // expected list. It also holds that a gain of 40.14 dB is one Trim and not a row of them.
    ASSERT_EQ(p.plan.inserts.size(), c.gains.size()) << c.sliders;
    for (std::size_t k = 0; k < c.gains.size(); ++k) {
      const PlannedInsert& t = p.plan.inserts[k];
      // The table gives 6.0407 for a value nearer 6.04067, which the tolerance has to allow.
      EXPECT_NEAR(t.gain_db, c.gains[k], 1e-4) << c.sliders << " " << k;
      EXPECT_TRUE(t.gain_given);
      EXPECT_EQ(t.teacher_key, "DigiTrim");
      EXPECT_EQ(t.value_lists.size(), 1u);
      if (k > 0) {
        EXPECT_TRUE(t.notes.empty());
      }
    }
  }
  // With an envelope on the plug-in, a gain past the range is one Trim at its end as well.
  const std::string with_env =
      "      BYPASS 0 0 0\n      <JS utility/volume \"\"\n        15 200\n      >\n"
      "      <PARMENV 0 0 1 0\n        PT 0 0.5\n      >\n";
  // The PARMENV follows the JS section in the chain and belongs to the plug-in before it, which is
  // why it is counted on the volume's insert.
  const Planned e = plan_of(project(track("T", "", with_env)));
  ASSERT_EQ(e.plan.inserts.size(), 1u);
  EXPECT_FALSE(e.plan.inserts[0].refused);
  EXPECT_NEAR(e.plan.inserts[0].gain_db, 6, 1e-9);
  EXPECT_EQ(e.plan.inserts[0].envelope_count, 1);
}

TEST(mm2plugs_chain, unknown_plugins_and_instruments) {
  testing::EnvSwitch off("FALTRIX_PREDSTATE", "0");
  // The instrument stands between two effects, so one plan shows the marking before it, on it and
  // after it.
  const std::string chain = unknown_vst("Echo") +
                            "      BYPASS 0 0 0\n      <VST \"VSTi: Synth (Nobody)\" s.dll 0 \"\" 1<ABCD> \"\"\n"
                            "        AAAA\n      >\n" +
                            js("IX/StereoPhaseInvert", "1");
  const Planned p = plan_of(project(track("T", "", chain)));
  EXPECT_EQ(reports(p.lib),
            (std::vector<std::string>{
                "plug-in VST: Echo (Nobody): NOT written: this tool does not know Pro Tools' form of it",
                "plug-in VSTi: Synth (Nobody): NOT written: this tool does not know Pro Tools' form of it"}));
  // The two unknown plug-ins are reported as not written and still take up an insert each as
  // placeholders, so the third plug-in keeps its position in the chain.
  ASSERT_EQ(p.plan.inserts.size(), 3u);
  EXPECT_EQ(p.plan.inserts[0].kind, "PLACE");
  EXPECT_FALSE(p.plan.inserts[0].after_instrument);
  EXPECT_TRUE(p.plan.inserts[1].instrument);
  EXPECT_FALSE(p.plan.inserts[1].after_instrument);  // the instrument's own insert
  EXPECT_TRUE(p.plan.inserts[2].after_instrument);
  EXPECT_EQ(p.plan.first_instrument, "VSTi: Synth (Nobody)");
  EXPECT_EQ(p.plan.plugin_count, 3);
  // Without placeholders an unknown plug-in leaves no insert at all.
  testing::EnvSwitch none("FALTRIX_PLACEHOLDER", "0");
  EXPECT_EQ(plan_of(project(track("T", "", unknown_vst("Echo")))).plan.inserts.size(), 0u);
}

TEST(mm2plugs_chain, stock_plugins_and_the_stand_in_switch) {
  const Planned p = plan_of(project(track("T", "", keyed_dyn(false) + keyed_dyn(true))));
  ASSERT_EQ(p.plan.inserts.size(), 2u);
  EXPECT_EQ(p.plan.inserts[0].kind, "COMP");
  EXPECT_EQ(p.plan.inserts[1].kind, "GATE");
  for (const char* value : {"yes", "0"}) {
    testing::EnvSwitch s("FALTRIX_NOSTANDINS", value);
    // at() throws on an empty plan, which fails the test where plain indexing would read past the
    // end.
    EXPECT_EQ(plan_of(project(track("T", "", keyed_dyn(false)))).plan.inserts.at(0).kind, "COMP");
  }
  testing::EnvSwitch on("FALTRIX_NOSTANDINS", "1");
  const Planned q = plan_of(project(track("T", "", keyed_dyn(false))));
  ASSERT_EQ(q.plan.inserts.size(), 1u);
  EXPECT_EQ(q.plan.inserts[0].kind, "PLACE");
  EXPECT_EQ(reports(q.lib), std::vector<std::string>{
                                "plug-in VST: ReaComp (Cockos): NOT written as Avid's own: "
                                "\"Replace REAPER's stock plug-ins with Avid's\" is off"});
}

TEST(mm2plugs_chain, bypassed_plugins_left_out) {
  // The first number after BYPASS is the bypass state, 1 here, and it applies to the plug-in that
  // follows the line.
  const std::string chain =
      "      BYPASS 1 0 0\n      <JS IX/StereoPhaseInvert \"\"\n        1\n      >\n";
  {
    // Left out means no insert and no placeholder either; only the report tells of the plug-in.
    testing::EnvSwitch skip("FALTRIX_SKIPBYPASSED", "1");
    const Planned p = plan_of(project(track("T", "", chain)));
    EXPECT_TRUE(p.plan.inserts.empty());
    EXPECT_EQ(reports(p.lib),
              std::vector<std::string>{"plug-in IX/StereoPhaseInvert: NOT written: bypassed in the "
                                       "project, and \"Bypassed plug-ins are\" is set to Left out"});
  }
  testing::EnvSwitch inactive("FALTRIX_OFFLINEBYPASSED", "1");
  const Planned q = plan_of(project(track("T", "", chain)));
  ASSERT_EQ(q.plan.inserts.size(), 1u);
  // The whole set is compared, so inactive has to replace the bypass flag and not stand beside it.
  EXPECT_EQ(q.plan.inserts[0].flag_words, std::set<std::string>{"inactive"});
}

// A ReaEQ with the first-order parts morvent writes after it for an EQ3 pass of 6 or 18 dB per
// octave is one EQ3 insert holding them, at its place and theirs; a part that differs from the
// ReaEQ in bypass, or a one-pole filter under another name, is a plug-in of its own.
TEST(mm2plugs_chain, an_eq3_pass_and_its_first_order_parts_are_one_insert) {
  const std::string eq = testing::vst_section("VST: ReaEQ (Cockos)", "1919247729<5653545265657172656165712e646c6c>",
                                              testing::reaeq_data({{4, true, 200, 1, 1.39}}));
  // Only the bypass state, the shown name and the mode vary, since the cases turn on these. The
  // script's path is the same in all of them, so it cannot be what makes a filter part of an EQ3.
  const auto part = [](const std::string& bypass, const std::string& name, const std::string& mode) {
    return "      BYPASS " + bypass + "\n      <JS Varnel/simplelp6db \"" + name + "\"\n        0 " + mode +
           " 39.025478 0 - -\n      >\n";
  };
  const std::string named = "EQ3 7-Band high-pass 6 of 18 dB/oct (Simple 1-Pole Filter)";
  struct Case {
    const char* what;
    std::string chain;
    std::size_t inserts;
    std::size_t within;  // the parts the EQ3 holds
  };
  // The second case has one part of each mode, and both go into the same insert. In the last case
  // there is no ReaEQ ahead of the part to hold it, so it is an insert of its own in spite of its
  // name.
  const Case cases[] = {
      {"one part", eq + part("0 0 0", named, "1"), 1, 1},
      {"two parts", eq + part("0 0 0", named, "1") + part("0 0 0", named, "0"), 1, 2},
      {"bypassed apart", eq + part("1 0 0", named, "1"), 2, 0},
      {"another name", eq + part("0 0 0", "Simple 1-Pole Filter", "1"), 2, 0},
      {"a part alone", part("0 0 0", named, "1"), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Planned p = plan_of(project(track("T", "", c.chain)));
    ASSERT_EQ(p.plan.inserts.size(), c.inserts);
    const PlannedInsert& first = p.plan.inserts[0];
    // Places count the plug-ins of the chain from 1. The EQ3 takes the place of the ReaEQ, and a
    // part that stays apart has place 2.
    EXPECT_EQ(first.place, 1);
    EXPECT_EQ(first.parts_within.size(), c.within);
    if (c.within > 0) {
      // An EQ3 insert is told by an empty kind, where the other stock forms have a word such as
      // COMP.
      EXPECT_EQ(first.kind, "");  // EQ3
      EXPECT_EQ(first.parts_within[0], "JS: Varnel/simplelp6db");
    }
    if (c.inserts == 2) {
      EXPECT_EQ(p.plan.inserts[1].kind, "PLACE");
      EXPECT_EQ(p.plan.inserts[1].place, 2);
    }
  }
}

TEST(mm2plugs_chain, fader_trims) {
  ChainPlan plan;
  std::vector<std::pair<double, std::string>> steps;
  // The amount is in tenths of a decibel above the top of the fader, so 35 asks for 3.5 dB.
  EXPECT_TRUE(plan.fader_trim(35, "the fader's gain", false, steps));
  ASSERT_EQ(plan.inserts.size(), 1u);
  EXPECT_EQ(plan.inserts[0].name, "Avid Trim (the fader's gain above the top of a Pro Tools fader)");
  EXPECT_DOUBLE_EQ(plan.inserts[0].gain_db, 3.5);
  EXPECT_TRUE(plan.inserts[0].after_instrument);
  // Asking again for the same amount and reason succeeds without planning a second Trim.
  EXPECT_TRUE(plan.fader_trim(35, "the fader's gain", false, steps));
  EXPECT_EQ(plan.inserts.size(), 1u);
  // However far above the top, one Trim, held at +6 dB.
  EXPECT_TRUE(plan.fader_trim(250, "x", false, steps));
  ASSERT_EQ(plan.inserts.size(), 2u);
  EXPECT_DOUBLE_EQ(plan.inserts[1].gain_db, 6);
  // The 25 dB asked for is more than a Trim can give, and the 6 dB it does give is put in steps.
  // The two calls for 3.5 dB added nothing there.
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_DOUBLE_EQ(steps[0].first, 6);
  // Neither a call with the flag set nor an amount of 0 plans a Trim; the last check of the test
  // finds the count still at 2.
  EXPECT_FALSE(plan.fader_trim(35, "y", true, steps));
  EXPECT_FALSE(plan.fader_trim(0, "y", false, steps));
  testing::EnvSwitch off("FALTRIX_FADERTRIM", "0");
  EXPECT_FALSE(plan.fader_trim(35, "z", false, steps));
  EXPECT_EQ(plan.inserts.size(), 2u);
}

// A FabFilter CLAP plug-in written from its VST form, and one that cannot be: a name without
// its kind, or a state shorter than its header, costs that plug-in alone.
PlugLibrary clap_library(const std::string& name, const std::string& state_text) {
  PlugLibrary lib;
  const std::string codes = "FabFFQ4p";
  const std::string table = "manufacturer\tproduct\tplugin\nFabF\tFQ4p\tSyn2\t2\t2\t1\t1\t1\tcom.synthetic\tSynthetic\n";
  lib.types = plugdata::merge_lists(plugdata::read_type_table(table), plugdata::read_plugin_cache({}));
  lib.types_as_loaded = lib.types;
  lib.index = PlugIndex::build(lib.types);
  lib.clap_ids["com.fabfilter.test"] = {"FabF", "FQ4p"};
  lib.clap_ids_read = true;
  // The teacher is found under the manufacturer and product codes run together, FabF and FQ4p, the
  // same string that the insert's teacher_key has to show.
  lib.teachers.push_back(Teacher{codes, "{ABCD}", "FabFilter", {}});
  RppSection track;
  track.name = "TRACK";
  // Child numbers are positions in the sections list set below: 0 the track, 1 the chain, 2 the
  // plug-in, 3 its state. Another order in that list breaks these links.
  track.children = {1};
  RppSection chain;
  chain.name = "FXCHAIN";
  chain.children = {2};
  chain.lines = {{"BYPASS", "0", "0", "0"}};
  // The order tells how lines and sections alternate: L with an index into lines, K with the
  // number of a section. BYPASS has to come ahead of the plug-in it describes.
  chain.order = {{'L', 0}, {'K', 2}};
  RppSection clap;
  clap.name = "CLAP";
  clap.args = {name, "com.fabfilter.test"};
  clap.children = {3};
  RppSection state;
  state.name = "STATE";
  // Cuts the text as a project file does, into many lines. 40 is a multiple of 4, so no base64
  // group is split between two lines.
  for (std::size_t i = 0; i < state_text.size(); i += 40) state.lines.push_back({state_text.substr(i, 40)});
  lib.own_project().sections = {track, chain, clap, state};
  lib.own_project().root = 0;
  return lib;
}

TEST(mm2plugs_chain, fabfilter_clap_plugins) {
  fabf::FfbsDoc d;
  d.count = 10;
  // Ten values of four bytes each, to agree with the count of 10. All differ, so a shifted or
  // repeated value would change the document.
  for (std::uint32_t i = 0; i < 10; ++i) d.values += compat::pack_u32_le(i);
  d.preset_name = "Preset";
  d.instance_name = "Inst";
  d.entries = {{"k", "v"}};
  const std::string text = mmtext::base64_encode(fabf::write_ffbs(d, "FQ4p"));
  {
    PlugLibrary lib = clap_library("CLAP: Pro-Q 4 (FabFilter)", text);
    ChainPlan plan;
    plan.label = "track 1 'T'";
    lib.plan_chain(0, plan);
    ASSERT_EQ(plan.inserts.size(), 1u);
    const PlannedInsert& i = plan.inserts[0];
    EXPECT_TRUE(i.clap);
    EXPECT_EQ(i.teacher_key, "FabFFQ4p");
    // The kind in the shown name changes from CLAP to VST3 and the rest stays. This swap needs the
    // colon, which is what the second plug-in's name lacks.
    EXPECT_EQ(i.clap_shown, "VST3: Pro-Q 4 (FabFilter)");
    EXPECT_TRUE(i.clap_has_word);
    ASSERT_FALSE(i.notes.empty());
    EXPECT_EQ(i.notes.back(), "its CLAP's settings are written as its VST3's (the same values in both, measured)");
  }
  {
    // The state is the good one from above, so the name alone causes the refusal. The plug-in
    // still gets a placeholder.
    PlugLibrary lib = clap_library("Pro-Q 4", text);
    ChainPlan plan;
    plan.label = "track 1 'T'";
    lib.plan_chain(0, plan);
    ASSERT_EQ(plan.inserts.size(), 1u);
    EXPECT_EQ(plan.inserts[0].kind, "PLACE");
    ASSERT_EQ(lib.report_pairs.size(), 1u);
    EXPECT_EQ(lib.report_pairs[0].second.substr(0, 51), "plug-in Pro-Q 4: NOT written: its name holds no \":\"");
  }
}

// The key pairs element over a project made here, converted to its model by the program's
// own reader.
std::string model_of(const std::string& rpp) {
  const testing::TempDir dir;
  const std::filesystem::path path = dir.path() / "p.rpp";
  testing::write_file(path, rpp);
  std::string model, error;
  std::uint32_t rate = 0;
  EXPECT_TRUE(testing::read_project_model(path, model, rate, error)) << error;
  return model;
}

// The result is not returned: it lands in the shared tables that the test reads through
// key_pairs(), sends_memo_map() and index_shifts(). The data and options only have to live for the
// length of the call.
void run_key_pairs(const std::string& rpp) {
  PlugData data;
  mm2ptx::ClipOpts opts;
  opts.plug_data = &data;
  const std::string session = testing::read_file(std::string(KORRIN_SOURCE_DIR) +
                                                 "/data/faltrix_empty_48k24.ptx");
  mm2plugs::set_key_pairs(model_of(rpp), session, opts);
}

TEST(mm2plugs_chain, key_pairs_and_insert_counts) {
  // The tracks differ in what they should leave behind: two keyed dynamics, then a refused, a
  // written and an unknown plug-in without a key, then a track with no chain.
  const std::string tracks =
      track("Bass", "", keyed_dyn(false) + keyed_dyn(true)) +
      track("Gtr", "", js("IX/StereoPhaseInvert", "0") + js("IX/StereoPhaseInvert", "1") +
                           unknown_vst("Echo")) +
      "  <TRACK\n  >\n";
  run_key_pairs(project(tracks));
  EXPECT_TRUE(key_pairs_ready());
  ASSERT_EQ(key_pairs().count(1), 1u);
  ASSERT_EQ(key_pairs()[1].size(), 1u);  // one text for the two keys on channel 2
  EXPECT_EQ(key_pairs()[1][0].channel, "2");
  // count() asks without adding an entry, where indexing a standard map would create the one that
  // has to be absent.
  EXPECT_EQ(key_pairs().count(2), 0u);
  ASSERT_EQ(sends_memo_map()[1].size(), 2u);
  // Both keyed plug-ins are remembered with their channel, in chain order, though they share one
  // entry in the key pairs.
  EXPECT_EQ(sends_memo_map()[1][0].number, 2);
  EXPECT_EQ(sends_memo_map()[1][0].first, "COMP");
  EXPECT_EQ(sends_memo_map()[1][1].first, "GATE");
  EXPECT_EQ(sends_memo_map()[1][1].second, "VST: ReaGate (Cockos)");
  EXPECT_EQ(index_shifts()[1], 2u);
  // Three plug-ins give 2: mode 0 is refused, mode 1 is written and Echo becomes a placeholder.
  EXPECT_EQ(index_shifts()[2], 2u);  // the refused Trim does not count, the placeholder does
  EXPECT_EQ(index_shifts().count(3), 0u);

  // A track whose polarity is no number (IPHASE x on track 5) costs that polarity alone: the
  // tables are filled for every track.
  std::string five;
  for (int i = 0; i < 4; ++i) five += track("T" + std::to_string(i), "", js("IX/StereoPhaseInvert", "1"));
  five += track("Bad", "    IPHASE x\n", js("IX/StereoPhaseInvert", "1"));
  // A second run in the same process has to replace the tables. The first one left 2 for tracks 1
  // and 2, and the loop below expects 1 for each.
  run_key_pairs(project(five));
  EXPECT_TRUE(key_pairs_ready());
  for (std::int32_t n = 1; n <= 5; ++n) EXPECT_EQ(index_shifts()[n], 1u) << n;
}

TEST(mm2plugs_chain, track_labels) {
  RppSection named;
  named.lines = {{"NAME", "Bass"}};
  // A track without a NAME line is named after its number, so a label never has an empty name for
  // such a track.
  EXPECT_EQ(mm2plugs::track_label(named, 1), "track 1 'Bass'");
  EXPECT_EQ(mm2plugs::track_label(RppSection{}, 3), "track 3 'Track 3'");
}

}  // namespace
}  // namespace korrin
