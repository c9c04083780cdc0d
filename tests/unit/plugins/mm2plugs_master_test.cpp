// The master chain: the master's plug-ins as inserts on the master fader track, the Dyn3
// thresholds moved by the master level, the Trims that may carry it, the room of ten inserts,
// the master FX switched off, and the masters that are not planned.
#include "plugins/ptx_mm2plugs_master.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plugins/ptx_fabf.h"
#include "plugins/ptx_mm2plugs_state.h"
#include "plugins/ptx_plugstate_trim.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"
#include "support/env_switch.h"
#include "support/plug_sections.h"
#include "support/reaeq_state.h"

namespace korrin {
namespace {

using testing::EnvSwitch;

const std::string kComp = "VST: ReaComp (Cockos)";
const std::string kGate = "VST: ReaGate (Cockos)";
const std::string kEq = "VST: ReaEQ (Cockos)";
const std::string kEcho = "VST: Echo (Acme)";
const char kCompId[] = "1919247213<5653547265636D726561636F6D700000>";
const char kEqId[] = "1919247729<5653545265657172656165712e646c6c>";
const char kEchoId[] = "1<ABCDEF01>";

// MASTER_VOLUME's gain for a level in dB.
std::string gain_of(double db) { return compat::repr_float(std::pow(10.0, db / 20.0)); }

// ReaComp (or ReaGate) whose Dyn3 threshold comes out at this many dB, with settings that give
// no note.
std::string dyn(bool gate, double threshold, const std::string& bypass = "0 0 0") {
  // The compressor's Dyn3 threshold is REAPER's 0.337 dB lower, the gate's the same.
  const double reaper_db = gate ? threshold : threshold + 0.337;
  const float linear = static_cast<float>(std::pow(10.0, reaper_db / 20.0));
  const std::string data =
      gate ? testing::dyn_state({{8, linear}, {12, 0.01f}, {16, 0.05f}, {28, 1.0f}, {48, 1.0f}})
           : testing::dyn_state(
                 {{8, linear}, {12, 0.0303f}, {16, 0.01f}, {20, 0.05f}, {32, 1.0f}, {52, 1.0f}});
  return testing::vst_section(gate ? kGate : kComp, kCompId, data, bypass);
}

// ReaEQ with one band of +3 dB at 1 kHz (or no band at all).
std::string eq(const std::string& bypass = "0 0 0", bool bands = true) {
  std::vector<stockplug::ReaEqBand> one;
  if (bands) one.push_back({8, true, 1000, 1.4125375446227544, 1});
  return testing::vst_section(kEq, kEqId, testing::reaeq_data(one), bypass);
}

// A plug-in whose teacher "AcmeEcho" is listed in FALTRIX_TAUGHT_TRY.
std::string echo(const std::string& descriptor = kEcho) {
  return testing::vst_section(descriptor, kEchoId, std::string(16, '\x05'));
}

// A project whose master is at this gain with the chain; extra lines go before the chain.
std::string project(const std::string& gain, const std::string& chain,
                    const std::string& lines = "", const std::string& after = "") {
  return "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  MASTER_VOLUME " + gain +
         " 0 -1 -1 1\n" + lines + "  <MASTERFXLIST\n    SHOW 0\n" + chain + "  >\n" + after +
         "  <TRACK\n    NAME T\n  >\n>\n";
}

struct Master {
  PlugLibrary lib;
  MasterPlan plan;
  std::uint32_t count = 0;
  std::string why;
  bool planned = false;

  explicit Master(const std::string& text, bool trim_teacher = true) {
    std::string error;
    EXPECT_TRUE(mmmidi::parse(text, lib.project, error)) << error;
    lib.project_text = text;
    lib.rate = 48000;
    std::string model;
    EXPECT_TRUE(rpp2mm(text, model, error, false)) << error;
    if (trim_teacher) lib.teachers.push_back(Teacher{"DigiTrim", "", "Trim", {}});
    lib.teachers.push_back(Teacher{"AcmeEcho", kEchoId, "Echo", {}});
    for (const Teacher& t : lib.teachers)
      if (!t.reaper_id.empty()) lib.teacher_by_id[t.reaper_id] = t.key;
    planned = mm2plugs::master_plugins(model, lib, plan, count, &why);
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& [label, text] : lib.report_pairs) {
      EXPECT_EQ(label, "master");
      out.push_back(text);
    }
    return out;
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const InsertRequest& r : plan.requests) out.push_back(r.kind);
    return out;
  }
  bool holds_note(const std::string& note) const {
    for (const std::string& n : lib.notes)
      if (n == note) return true;
    return false;
  }
};

bool is_placeholder(const InsertRequest& r) {
  return r.kind == "TAUGHT" && r.flag_words == std::set<std::string>{"inactive"};
}

std::string fader_at(const std::string& descriptor) {
  return "plug-in " + descriptor + " on the master: NOT written as ";
}

TEST(mm2plugs_master, dyn3_threshold_follows_the_master_level) {
  struct Case {
    bool gate;
    double master_db;
    double threshold;
    double written;         // the new threshold, NaN when refused
    std::string refusal;    // the line's tail when refused
  };
  const std::string out_of_range =
      "the master fader is at -6.0 dB and a Pro Tools master fader's inserts sit after its "
      "fader: the threshold that would make up for it, -64.0 dB, is outside Dyn3's -60 to 0 dB";
  const double refused = std::nan("");
  const Case cases[] = {
      {false, -6, -20, -26, ""},
      {true, -6, -20, -26, ""},
      {false, -6, -58, refused, "Dyn3 Compressor/Limiter: " + out_of_range},
      {true, +3, -10, -7, ""},
      {true, +3, -2, refused,
       "Dyn3 Expander/Gate: the master fader is at +3.0 dB and a Pro Tools master fader's "
       "inserts sit after its fader: the threshold that would make up for it, 1.0 dB, is "
       "outside Dyn3's -60 to 0 dB"},
      {false, -130, -20, refused,
       "Dyn3 Compressor/Limiter: the master fader is automated or all the way down, and a Pro "
       "Tools master fader's inserts sit after its fader where REAPER's sit ahead of it: the "
       "compressor would be driven at another level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.master_db) + " " + std::to_string(c.threshold));
    const Master m(project(gain_of(c.master_db), dyn(c.gate, c.threshold)));
    ASSERT_TRUE(m.planned);
    EXPECT_EQ(m.count, 1u);
    // No taught plug-in: the level stays on the fader.
    EXPECT_TRUE(m.plan.fader_set);
    EXPECT_EQ(m.plan.fader_level, c.master_db < -120 ? -1440 : std::lround(c.master_db * 10));
    ASSERT_EQ(m.plan.requests.size(), 1u);
    const InsertRequest& r = m.plan.requests[0];
    const std::string& name = c.gate ? kGate : kComp;
    if (std::isnan(c.written)) {
      EXPECT_TRUE(is_placeholder(r));
      EXPECT_EQ(m.lines(), std::vector<std::string>{fader_at(name) + c.refusal});
      continue;
    }
    EXPECT_EQ(r.kind, c.gate ? "GATE" : "COMP");
    EXPECT_TRUE(r.flag_words.empty());
    EXPECT_NEAR(r.values.at("d_sldC").real, c.written, 1e-4);
    EXPECT_TRUE(m.lines().empty());
    const std::string shift = compat::format_fixed(c.master_db, 1);
    EXPECT_TRUE(m.holds_note(
        "master: plug-in " + name + " is written as Avid's Dyn3 " +
        (c.gate ? "Expander/Gate" : "Compressor/Limiter") +
        " on the master fader track. Pro Tools places a master fader's inserts after the fader, "
        "REAPER ahead of it: the threshold is written " +
        (c.master_db > 0 ? "+" : "") + shift + " dB from the project's (the master fader's "
        "level), at " + compat::format_fixed(c.written, 1) +
        " dB, so that it reduces as in the project"))
        << compat::join(m.lib.notes, "\n");
  }
  // At 0 dB the threshold is the project's, and the fader is set to 0 dB for the inserts.
  const Master flat(project("1", dyn(false, -20)));
  ASSERT_EQ(flat.plan.requests.size(), 1u);
  EXPECT_NEAR(flat.plan.requests[0].values.at("d_sldC").real, -20, 1e-4);
  EXPECT_TRUE(flat.plan.fader_set);
  EXPECT_EQ(flat.plan.fader_level, 0);
  EXPECT_TRUE(flat.holds_note(
      "master: plug-in " + kComp +
      " is written as Avid's Dyn3 Compressor/Limiter on the master fader track (its fader stays "
      "at 0 dB, so the insert, which Pro Tools places after the fader, is driven as in the "
      "project)"));
}

// Whether the translation writes a Trim of this level (the plug-ins element's translation).
bool trim_translates(const Master& m, double db) {
  PlannedInsert trim = plugstate::trim_insert("the master fader");
  trim.gain_given = true;
  trim.gain_db = db;
  if (!plugstate::trim_step_value(db, trim.gain_word)) return false;
  StateResult r;
  PlugLibrary lib = m.lib;
  mm2plugs::translate_state(r, lib, trim, 2, 0);
  return r.written;
}

TEST(mm2plugs_master, taught_plugins_and_the_trims_that_carry_the_level) {
  EnvSwitch tried("FALTRIX_TAUGHT_TRY", "AcmeEcho");
  const std::string taught = "plug-in " + kEcho + " on the master: NOT written as the same plug-in "
                             "in Pro Tools: ";
  const std::string driven =
      ", and a Pro Tools master fader's inserts sit after its fader where REAPER's sit ahead of "
      "it: the plug-in would be driven at another level";

  // +3 dB: one Trim last and the fader at 0 dB.
  struct Level {
    double db;
    std::vector<double> steps;
    std::string trims;  // how the note names them
  };
  const Level levels[] = {
      {3, {3}, "Avid's Trim, the LAST insert"},
  };
  for (const Level& l : levels) {
    SCOPED_TRACE(l.db);
    const Master m(project(gain_of(l.db), echo() + dyn(false, -20)));
    ASSERT_TRUE(m.planned);
    bool translated = true;
    for (double step : l.steps) translated = translated && trim_translates(m, step);
    const std::string level = (l.db > 0 ? "+" : "") + compat::format_fixed(l.db, 1);
    ASSERT_TRUE(translated) << "the test library's Trim teacher translates each step";
    ASSERT_EQ(m.plan.requests.size(), 2 + l.steps.size());
    for (std::size_t k = 2; k < m.plan.requests.size(); ++k) {
      EXPECT_EQ(m.plan.requests[k].kind, "TAUGHT");
      EXPECT_TRUE(m.plan.requests[k].flag_words.empty());
    }
    EXPECT_EQ(m.plan.fader_level, 0);
    EXPECT_NEAR(m.plan.requests[1].values.at("d_sldC").real, -20, 1e-4);
    EXPECT_TRUE(m.holds_note(
        "master: the master fader's level, " + level + "0 dB, is written as " + l.trims +
        " of the master fader track, with the fader at 0 dB: REAPER plays the master's "
        "plug-ins ahead of its fader, and Pro Tools places a master fader's inserts after the "
        "fader, so they are driven as in the project"))
        << compat::join(m.lib.notes, "\n");
  }

  // No Trim without the Trim's teacher, with the pan changed, with FALTRIX_MASTERTRIM "0", or
  // with a level past what one Trim carries (never Trims in a row): the refusal names the level
  // left on the fader.
  struct Case {
    std::string what;
    std::string gain;
    std::string lines;
    const char* switch_name;
    std::string refusal;
  };
  const Case cases[] = {
      {"no Trim teacher", gain_of(3), "", nullptr, "the master fader is at +3.0 dB" + driven},
      {"master trim off", gain_of(3), "", "FALTRIX_MASTERTRIM", "the master fader is at +3.0 dB" + driven},
      {"past one Trim", gain_of(-20), "", nullptr, "the master fader is at -20.0 dB" + driven},
      {"past one Trim, up", gain_of(10), "", nullptr, "the master fader is at +10.0 dB" + driven},
      {"down", "0", "", nullptr, "the master fader is automated or all the way down" + driven},
      {"panned", "1", "  MASTER_PANMODE 5\n", nullptr,
       "the master is panned or its width changed, which REAPER applies after the master's "
       "plug-ins; the two together on a Pro Tools master fader were not bounced"},
      {"panned at +3 dB", gain_of(3), "  MASTER_PANMODE 5\n", nullptr,
       "the master fader is at +3.0 dB" + driven},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<EnvSwitch> off;
    if (c.switch_name != nullptr) off.emplace(c.switch_name, "0");
    const Master m(project(c.gain, echo(), c.lines), c.what != "no Trim teacher");
    ASSERT_TRUE(m.planned);
    EXPECT_EQ(m.lines(), std::vector<std::string>{taught + c.refusal});
    ASSERT_EQ(m.plan.requests.size(), 1u);
    EXPECT_TRUE(is_placeholder(m.plan.requests[0]));
  }

  // At 0 dB nothing is refused for the master: the translation decides, and a result not
  // written refuses the insert with its note, a placeholder in its place.
  const Master flat(project("1", echo() + eq()));
  ASSERT_TRUE(flat.planned);
  const std::vector<std::string> lines = flat.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind(taught, 0), 0u) << lines[0];
  EXPECT_EQ(flat.kinds(), (std::vector<std::string>{"TAUGHT", "EQ3"}));
  EXPECT_TRUE(is_placeholder(flat.plan.requests[0]));
  EXPECT_TRUE(flat.plan.fader_set);
  EXPECT_EQ(flat.plan.fader_level, 0);

  // An instrument on the master, and a taught plug-in with FALTRIX_MASTERTAUGHT "0".
  const Master inst(project("1", echo("VSTi: Echo (Acme)")));
  EXPECT_EQ(inst.lines(), std::vector<std::string>{
                              "plug-in VSTi: Echo (Acme) on the master: NOT written as the same "
                              "plug-in in Pro Tools: it is an instrument, and nothing reaches an "
                              "instrument on the master"});
  EnvSwitch no_taught("FALTRIX_MASTERTAUGHT", "0");
  const Master off(project("1", echo()));
  EXPECT_EQ(off.lines(),
            std::vector<std::string>{
                "plug-in " + kEcho +
                " on the master: NOT written: on the master this tool writes REAPER's ReaEQ, "
                "ReaComp and ReaGate and plug-ins it knows Pro Tools' form of only (Pro Tools "
                "places a master fader's inserts after its fader, REAPER ahead of it)"});
  ASSERT_EQ(off.plan.requests.size(), 1u);
  EXPECT_TRUE(is_placeholder(off.plan.requests[0]));
}

// Pro-Q 3 with a document as REAPER saves it, and a parameter envelope.
std::string proq3() {
  const fabf::FfbsDoc d{.values = Bytes(16, '\x02'),
                        .count = 4,
                        .preset_name = "My EQ",
                        .instance_name = "Inst",
                        .entries = {{"k", "v"}},
                        .has_ffex = true,
                        .ffex_word = 5};
  return testing::vst_section("VST: FabFilter Pro-Q 3 (FabFilter)", "1<FABF0003>",
                              fabf::write_ffbs(d, "FQ3p")) +
         "      <PARMENV 3 0 1 0.5\n        PT 0 0.5 0\n      >\n";
}

TEST(mm2plugs_master, pro_q3_written_only_at_0_db) {
  const std::string q3 = "VST: FabFilter Pro-Q 3 (FabFilter)";
  const Master flat(project("1", proq3()));
  ASSERT_TRUE(flat.planned);
  EXPECT_EQ(flat.kinds(), std::vector<std::string>{"Q3"});
  EXPECT_TRUE(flat.plan.requests[0].values.contains("__doc"));
  EXPECT_EQ(flat.plan.fader_level, 0);
  EXPECT_TRUE(flat.holds_note(
      "master: plug-in " + q3 +
      " is written as FabFilter Pro-Q 3 on the master fader track, with its own saved settings "
      "(its fader stays at 0 dB, so the insert, which Pro Tools places after the fader, is "
      "driven as in the project)"));
  // Its envelope is named: the master chain writes no automation.
  EXPECT_EQ(flat.lines(), std::vector<std::string>{"plug-in " + q3 +
                                                   ": the envelope of parameter 3, 1 point(s), is "
                                                   "NOT written: on the master this tool writes "
                                                   "no automation of a plug-in's controls"});
  // At -6 dB, with no Trim teacher to carry the level, it is refused, with a placeholder, and
  // its envelope named.
  const Master down(project(gain_of(-6), proq3(), "", ""), false);
  EXPECT_EQ(down.lines(),
            (std::vector<std::string>{
                fader_at(q3) + "FabFilter Pro-Q 3: the master fader is at -6.0 dB, and a Pro Tools "
                               "master fader's inserts sit after its fader where REAPER's sit "
                               "ahead of it: the plug-in would be driven at another level",
                "plug-in " + q3 + ": the envelope of parameter 3, 1 point(s), is NOT written: the "
                                  "plug-in is not written with its settings, so none of its "
                                  "controls is automated"}));
  ASSERT_EQ(down.plan.requests.size(), 1u);
  EXPECT_TRUE(is_placeholder(down.plan.requests[0]));
  EXPECT_EQ(down.plan.fader_level, -60);
}

TEST(mm2plugs_master, ten_inserts_at_most) {
  std::string chain;
  for (int i = 0; i < 12; ++i) chain += eq();
  const Master m(project("1", chain + testing::unknown_vst_section("Late")));
  ASSERT_TRUE(m.planned);
  EXPECT_EQ(m.count, 13u);
  EXPECT_EQ(m.kinds(), std::vector<std::string>(10, "EQ3"));
  const std::string full = fader_at(kEq) + "EQ3 7-Band: a Pro Tools track holds ten inserts";
  const std::vector<std::string> lines = m.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], full);
  EXPECT_EQ(lines[1], full);
  // The plug-in after them has its line, and no room for a placeholder.
  EXPECT_EQ(lines[2].rfind("plug-in VST: Late (Nobody) on the master: NOT written: on the master", 0), 0u);
  std::size_t written = 0;
  for (const std::string& n : m.lib.notes)
    if (n.rfind("master: plug-in " + kEq + " is written as 1 Avid EQ3 7-Band insert(s), 1 band(s), "
                "on the master fader track (stereo). The furthest any band is from REAPER's "
                "curve, 20 Hz to 20 kHz: ", 0) == 0)
      ++written;
  EXPECT_EQ(written, 10u);
  EXPECT_TRUE(m.plan.fader_set);
  EXPECT_EQ(m.plan.fader_level, 0);

  // A ReaEQ with no band that changes the sound asks for nothing.
  const Master none(project("1", eq("0 0 0", false)));
  EXPECT_TRUE(none.plan.requests.empty());
  EXPECT_FALSE(none.plan.fader_set);
  EXPECT_EQ(none.lines(), std::vector<std::string>{"plug-in " + kEq + " on the master: nothing to "
                                                   "write (no band of it that is on changes the sound)"});
}

TEST(mm2plugs_master, bypassed_and_switched_off) {
  // REAPER writes a BYPASS line before every master plug-in: only a plug-in bypassed there is
  // written bypassed, and with MASTER_FX 0 every insert is.
  const std::string chain = eq() + dyn(false, -20, "1 0 0");
  const Master on(project("1", chain));
  ASSERT_EQ(on.plan.requests.size(), 2u);
  EXPECT_TRUE(on.plan.requests[0].flag_words.empty());
  EXPECT_EQ(on.plan.requests[1].flag_words, std::set<std::string>{"bypass"});
  EXPECT_TRUE(on.holds_note("master: plug-in " + kComp +
                            " is written as Avid's Dyn3 Compressor/Limiter, BYPASSED as in the "
                            "project on the master fader track (its fader stays at 0 dB, so the "
                            "insert, which Pro Tools places after the fader, is driven as in the "
                            "project)"));

  const Master off(project("1", chain, "  MASTER_FX 0\n"));
  ASSERT_EQ(off.plan.requests.size(), 2u);
  for (const InsertRequest& r : off.plan.requests)
    EXPECT_EQ(r.flag_words, std::set<std::string>{"bypass"});
  const std::string whole =
      "master: the project's master plug-ins are switched off as a whole (MASTER_FX 0): plug-in ";
  EXPECT_TRUE(off.holds_note(whole + kEq + " is written BYPASSED"));
  EXPECT_FALSE(off.holds_note(whole + kComp + " is written BYPASSED"));  // bypassed already

  // Left out under FALTRIX_SKIPBYPASSED: the bypassed plug-in's line and nothing else.
  EnvSwitch skip("FALTRIX_SKIPBYPASSED", "1");
  const Master skipped(project("1", chain));
  EXPECT_EQ(skipped.kinds(), std::vector<std::string>{"EQ3"});
  EXPECT_EQ(skipped.lines(),
            std::vector<std::string>{"plug-in " + kComp +
                                     " on the master: NOT written: bypassed in the project, and "
                                     "\"Bypassed plug-ins are\" is set to Left out"});
}

TEST(mm2plugs_master, a_plug_in_not_written_names_its_envelopes) {
  // A plug-in the master does not write (a placeholder stands in its place), a bypassed one
  // left out, and an EQ with nothing to write: each envelope is named with its points.
  const std::string envelope = "      <PARMENV 2 0 1 0.5 \"Mix / Echo\"\n        PT 0 0.5\n"
                               "        PT 1 0.7\n      >\n";
  const std::string why = " is NOT written: the plug-in is not written with its settings, so none "
                          "of its controls is automated";
  EnvSwitch no_taught("FALTRIX_MASTERTAUGHT", "0");
  const Master placeholder(project("1", echo() + envelope));
  ASSERT_EQ(placeholder.plan.requests.size(), 1u);
  EXPECT_TRUE(is_placeholder(placeholder.plan.requests[0]));
  ASSERT_EQ(placeholder.lines().size(), 2u);
  EXPECT_EQ(placeholder.lines()[1],
            "plug-in " + kEcho + ": the envelope of parameter 2 (Mix), 2 point(s)," + why);
  const Master nothing(project("1", eq("0 0 0", false) + envelope));
  ASSERT_EQ(nothing.lines().size(), 2u);
  EXPECT_EQ(nothing.lines()[1], "plug-in " + kEq + ": the envelope of parameter 2 (Mix), 2 point(s)," + why);
  EnvSwitch skip("FALTRIX_SKIPBYPASSED", "1");
  const Master skipped(project("1", dyn(false, -20, "1 0 0") + envelope));
  EXPECT_TRUE(skipped.plan.requests.empty());
  EXPECT_EQ(skipped.lines(),
            (std::vector<std::string>{"plug-in " + kComp +
                                          " on the master: NOT written: bypassed in the project, "
                                          "and \"Bypassed plug-ins are\" is set to Left out",
                                      "plug-in " + kComp +
                                          ": the envelope of parameter 2 (Mix), 2 point(s)," + why}));
}

TEST(mm2plugs_master, stand_ins_switched_off_only_by_1) {
  const std::string chain = eq() + dyn(true, -30);
  for (const char* value : {"true", "0", "yes"}) {
    EnvSwitch stand_ins("FALTRIX_NOSTANDINS", value);
    const Master m(project("1", chain));
    EXPECT_EQ(m.kinds(), (std::vector<std::string>{"EQ3", "GATE"})) << value;
    EXPECT_TRUE(m.lines().empty()) << value;
  }
  EnvSwitch stand_ins("FALTRIX_NOSTANDINS", "1");
  const Master m(project("1", chain));
  ASSERT_EQ(m.plan.requests.size(), 2u);
  for (const InsertRequest& r : m.plan.requests) EXPECT_TRUE(is_placeholder(r));
  const std::string off = " on the master: NOT written as Avid's own: \"Replace REAPER's stock "
                          "plug-ins with Avid's\" is off";
  EXPECT_EQ(m.lines(), (std::vector<std::string>{"plug-in " + kEq + off, "plug-in " + kGate + off}));
}

TEST(mm2plugs_master, masters_not_planned) {
  // A volume envelope with points counts unless its ACT is 0.
  const std::string points = "    PT 0 1 0\n  >\n";
  const Master inactive(project("1", eq(), "", "  <MASTERVOLENV2\n    ACT 0 -1\n" + points));
  EXPECT_TRUE(inactive.planned);
  EXPECT_EQ(inactive.kinds(), std::vector<std::string>{"EQ3"});
  for (const std::string& env : {"  <MASTERVOLENV2\n" + points, "  <MASTERVOLENV2\n    ACT\n" + points,
                                 "  <MASTERVOLENV2\n    ACT 1 -1\n" + points}) {
    const Master m(project("1", eq(), "", env));
    EXPECT_FALSE(m.planned) << env;
    EXPECT_EQ(m.count, 1u);
    EXPECT_TRUE(m.plan.requests.empty());
    EXPECT_EQ(m.why, mm2plugs::kMasterEnvelopeReason);
    // Each plug-in is named with the reason, as the one note of the element names them all.
    EXPECT_EQ(m.lines(), std::vector<std::string>{"plug-in " + kEq + " on the master: NOT written: " +
                                                  mm2plugs::kMasterEnvelopeReason});
    EXPECT_TRUE(m.lib.notes.empty());
  }
  // Every plug-in's envelopes are named with it, one by one.
  const Master enveloped(project("1", eq() + "      <PARMENV 0 0 1 0\n        PT 0 0.5\n      >\n" + echo(),
                                 "", "  <MASTERVOLENV2\n" + points));
  EXPECT_FALSE(enveloped.planned);
  EXPECT_EQ(enveloped.lines(),
            (std::vector<std::string>{
                "plug-in " + kEq + " on the master: NOT written: " + mm2plugs::kMasterEnvelopeReason,
                "plug-in " + kEq + ": the envelope of parameter 0, 1 point(s), is NOT written: the "
                "plug-in is not written with its settings, so none of its controls is automated",
                "plug-in " + kEcho + " on the master: NOT written: " + mm2plugs::kMasterEnvelopeReason}));
  // An envelope without points does not count.
  EXPECT_TRUE(Master(project("1", eq(), "", "  <MASTERVOLENV2\n    ACT 1 -1\n  >\n")).planned);
  EXPECT_EQ(mm2plugs::master_not_planned_note(1, mm2plugs::kMasterEnvelopeReason),
            "Master plug-ins NOT WRITTEN: the master's 1 plug-in(s): the master has a volume "
            "envelope, on which the level its plug-ins take depends, and the converter does not "
            "work that level out for them");

  // A master fader that cannot be read gives the reader's own text.
  const Master unread(project("x", eq() + eq()));
  EXPECT_FALSE(unread.planned);
  EXPECT_EQ(unread.count, 2u);
  EXPECT_EQ(unread.why, "MASTER_VOLUME is not a number");
  EXPECT_EQ(unread.lines(), std::vector<std::string>(2, "plug-in " + kEq + " on the master: NOT "
                                                        "written: MASTER_VOLUME is not a number"));
  EXPECT_EQ(mm2plugs::master_not_planned_note(unread.count, unread.why),
            "Master plug-ins NOT WRITTEN: the master's 2 plug-in(s): MASTER_VOLUME is not a number");

  // No plug-in: nothing to say.
  const Master empty(project(gain_of(-6), ""));
  EXPECT_FALSE(empty.planned);
  EXPECT_EQ(empty.count, 0u);
  EXPECT_EQ(empty.why, "");

  // ACT and MASTER_FX values that are not numbers stop the caller.
  struct Stopped {
    std::string lines;
    std::string after;
    std::string message;
  };
  const Stopped stops[] = {
      {"", "  <MASTERVOLENV2\n    ACT x\n" + points, "ACT is not a number: 'x'"},
      {"  MASTER_FX on\n", "", "MASTER_FX is not a number: 'on'"},
  };
  for (const Stopped& c : stops) {
    PlugLibrary lib;
    std::string error;
    const std::string text = project("1", eq(), c.lines, c.after);
    ASSERT_TRUE(mmmidi::parse(text, lib.project, error)) << error;
    lib.project_text = text;
    std::string model;
    ASSERT_TRUE(rpp2mm(text, model, error, false)) << error;
    MasterPlan plan;
    std::uint32_t count = 0;
    try {
      mm2plugs::master_plugins(model, lib, plan, count);
      ADD_FAILURE() << c.message;
    } catch (const mmmidi::Stop& s) {
      EXPECT_EQ(s.message, c.message);
    }
  }
}

}  // namespace
}  // namespace korrin
