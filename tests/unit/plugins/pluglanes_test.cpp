// Parameter envelopes as lanes of an insert's controls, the Master Bypass lane from REAPER's
// Bypass envelope, the wet and Delta notes, and cutting the notes back; lighterfluid's envelope.
#include "plugins/ptx_pluglanes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"
#include "support/plug_listing_chain.h"
#include "support/support.h"

namespace korrin {
namespace {

using Points = std::vector<std::pair<std::int64_t, double>>;

// Holds an environment switch for the length of a scope: the constructor overwrites any earlier
// value, the destructor unsets the variable, so code after the closing brace runs with the switch
// absent. An instance has to be declared before the call that should see the switch.
struct Env {
  Env(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
  ~Env() { ::unsetenv(name_); }
  // Kept as a bare pointer and read again in the destructor, so the text must outlive the object;
  // the string literals passed in these tests do.
  const char* name_;
};

// A code text of a maker no rule knows, with the synthetic control group the tests give it.
const std::string kCode = "ZzTsPlug";

// The insert of a chain holding one plug-in followed by the envelope sections of the body.
PlannedInsert insert_of(const std::string& envelopes, PlugLibrary& lib) {
  // The envelope sections stand after the plug-in's own block closes and before the chain closes,
  // as its siblings. That placement is what lets the chain reader attach them to the plug-in in
  // front of them.
  const std::string text = "<REAPER_PROJECT 0.1\n  <TRACK\n    <FXCHAIN\n      <VST \"VST: Synth (Maker)\" x.dll 0\n      >\n" +
                           envelopes + "    >\n  >\n>\n";
  std::string error;
  // EXPECT rather than ASSERT, because an ASSERT returns without a value and this function has to
  // return an insert.
  EXPECT_TRUE(mmmidi::parse(text, lib.project, error)) << error;
  PlannedInsert insert;
  insert.name = "VST: Synth (Maker)";
  for (std::size_t i = 0; i < lib.project->sections.size(); ++i) {
    if (lib.project->sections[i].name != "FXCHAIN") continue;
    lib.read_chain(static_cast<std::int64_t>(i));
    // The entries are keyed by the section index of the plug-in, which is the chain's first child
    // here. They are looked up only after read_chain has run on this chain, and the envelope
    // indices copied out refer to sections of lib.project, so the insert must be used with the
    // same library.
    const FxEntry& e = lib.fx_entries[lib.project->sections[i].children.front()];
    insert.envelope_sections = e.envelopes;
    insert.envelope_count = static_cast<std::int32_t>(e.envelope_count);
  }
  return insert;
}

// Builds one PARMENV section. The header is pasted in unchanged, so a case can give an odd
// parameter token, leave out the quoted name or add a suffix such as ":bypass".
std::string env(const std::string& header, const std::vector<std::string>& lines) {
  std::string s = "      <PARMENV " + header + "\n";
  for (const std::string& l : lines) s += "        " + l + "\n";
  return s + "      >\n";
}

// A parameter envelope of parameter 0, named Cutoff in the header, with these lines.
std::string cutoff(const std::vector<std::string>& lines) { return env("0 0 1 0.5 \"Cutoff / Synth\"", lines); }

// The library with the synthetic control group of kCode: Cutoff is control 7, id "cut".
void give_controls(PlugLibrary& lib) {
  // The numbers 7 and 9 differ on purpose from the parameter numbers 0 and 1 in the envelope
  // headers: a lane with number 7 can only have come from a match by name, not from the parameter
  // number.
  lib.controls.push_back({kCode, {{7, "cut", "Cutoff"}, {9, "res", "Resonance"}}});
}

// Takes the lib by reference because param_lanes also leaves its notes and report pairs there,
// which the tests read after the call.
std::vector<PlugLane> lanes_of(PlugLibrary& lib, const PlannedInsert& insert, bool ticks = false) {
  return param_lanes(lib, insert, kCode, "track 1 'T'", false, "", ticks);
}

// Compares the whole text of a pair, not a part of it, and ignores the first half. A changed word
// or count in a message therefore fails the test.
bool has_pair(const PlugLibrary& lib, const std::string& text) {
  for (const auto& p : lib.report_pairs)
    if (p.second == text) return true;
  return false;
}

// Printed only when an expectation fails, to show which reason was really given.
std::string pairs_text(const PlugLibrary& lib) {
  std::string s;
  for (const auto& p : lib.report_pairs) s += p.first + " | " + p.second + "\n";
  for (const auto& n : lib.notes) s += "NOTE " + n + "\n";
  return s;
}

const std::string kP = "plug-in VST: Synth (Maker): ";

TEST(pluglanes, points_become_breakpoints_in_samples_with_steps_one_sample_ahead) {
  PlugLibrary lib;
  give_controls(lib);
  // At 48,000 samples a second, 1.0 s is sample 48000. The point at time 0 becomes the initial
  // value and leaves the list. The two points at 1.0 s form a step: the old value 0.2 moves to
  // 47999 and the new value 0.8 stays at 48000.
  const PlannedInsert insert = insert_of(cutoff({"PT 0 0.1", "PT 1.0 0.2", "PT 1.0 0.8 0"}), lib);
  const std::vector<PlugLane> lanes = lanes_of(lib, insert);
  ASSERT_EQ(lanes.size(), 1u) << pairs_text(lib);
  EXPECT_EQ(lanes[0].name, "Cutoff");
  EXPECT_EQ(lanes[0].number, 7);
  EXPECT_EQ(lanes[0].id, "cut");
  EXPECT_DOUBLE_EQ(lanes[0].initial, 0.1);
  EXPECT_EQ(lanes[0].points, (Points{{47999, 0.2}, {48000, 0.8}}));
  EXPECT_FALSE(lanes[0].in_ticks || lanes[0].time_base_given);
  // An ASSERT, since both notes are indexed below. Their order counts too: the summary of the
  // written lanes comes first, the remark on steps second.
  ASSERT_EQ(lib.notes.size(), 2u);
  EXPECT_EQ(lib.notes[0],
            "track 1 'T': " + kP +
                "1 parameter envelope(s) written as automation of the plug-in's controls in Pro Tools: Cutoff (2 "
                "point(s)); each control found by Pro Tools' own list of this plug-in's controls, by its name");
  EXPECT_EQ(lib.notes[1], "track 1 'T': " + kP +
                              "1 of its envelope(s) hold steps (two points at one time): each is written as the old "
                              "value one sample ahead of the new one (Pro Tools keeps one breakpoint at a sample)");
  // The maker rule note, once per insert, graded "differently".
  ASSERT_EQ(lib.report_pairs.size(), 1u);
  // Grades run parallel to the pairs: the grade at index 0 belongs to the first pair.
  EXPECT_EQ(lib.report_grades.at(0), "differently");
}

// Edge cases of turning points into an initial value and breakpoints, each run through a fresh
// library so that no note or entry carries over.
TEST(pluglanes, shaping_cases) {
  struct Case {
    std::vector<std::string> lines;
    double initial;
    Points points;
  };
  // Three points at time 0 give the first as initial value and the last as breakpoint at sample 0,
  // as there is no sample before 0 for an old value. With three points at 1 s the first goes to
  // 47999, the last to 48000 and the middle one is dropped. An envelope starting later than 0
  // takes its earliest value as initial and still keeps that point.
  const std::vector<Case> cases = {
      {{"PT 0 0.4"}, 0.4, {}},                                         // only a point at 0
      {{"PT 0 0.1", "PT 0 0.2", "PT 0 0.3"}, 0.1, {{0, 0.3}}},          // the third at sample 0 kept
      {{"PT 0 0", "PT 1 1.0000000005"}, 0, {{48000, 1.0}}},             // clamped to 1
      {{"PT 2 0.5", "PT 1 0.25"}, 0.25, {{48000, 0.25}, {96000, 0.5}}},  // sorted by time
      {{"PT -1 0.3", "PT 0.5 0.6"}, 0.3, {{24000, 0.6}}},               // a negative time: initial
      {{"PT 0 0", "PT 1 0.2", "PT 1 0.4", "PT 1 0.6"}, 0, {{47999, 0.2}, {48000, 0.6}}},
  };
  for (const Case& c : cases) {
    PlugLibrary lib;
    give_controls(lib);
    const std::vector<PlugLane> lanes = lanes_of(lib, insert_of(cutoff(c.lines), lib));
    ASSERT_EQ(lanes.size(), 1u) << c.lines.front() << "\n" << pairs_text(lib);
    EXPECT_DOUBLE_EQ(lanes[0].initial, c.initial) << c.lines.back();
    EXPECT_EQ(lanes[0].points, c.points) << c.lines.back();
  }
}

// Each refused envelope shares its insert with a good one for Resonance. The good lane must come
// out every time, which shows that a refusal skips one envelope and does not end the loop over the
// insert.
TEST(pluglanes, envelopes_not_written_name_their_reason_and_the_others_stay) {
  struct Case {
    std::vector<std::string> lines;
    std::string header;
    std::string note;
  };
  std::vector<std::string> many;
  // One point over the limit of 30,000, with times 0 to 30000 s, so that the count alone causes
  // the refusal.
  for (int k = 0; k < 30001; ++k) many.push_back("PT " + std::to_string(k) + " 0.5");
  // Each is named with the points its project holds, whether or not they read.
  const auto cut = [](const std::string& points) {
    // Builds the common start of a message. The count is passed as text and stands for the PT
    // lines found: "PT 0" has no value and cannot be read, yet it counts as 1 point.
    return kP + "the envelope of parameter 0 (Cutoff), " + points + " point(s), is NOT written: ";
  };
  // An empty header means the usual Cutoff header. The bounds have a small tolerance: 1.000000002
  // is refused here, while 1.0000000005 in the shaping cases is clamped to 1. "ACT 0.9" counts as
  // off, so the fraction is cut, not rounded. An envelope that is both off and empty is reported
  // as off, so that check comes before the one for points.
  const std::vector<Case> cases = {
      {{"PT 0 0", "PT 1 1.000000002"}, "", cut("2") + "a value outside 0 to 1"},
      {{"PT 0 -0.00001"}, "", cut("1") + "a value outside 0 to 1"},
      {many, "", cut("30001") + "more than 30,000 points"},
      {{"ACT 0.9 -1", "PT 0 0.5"}, "", cut("1") + "it is switched off in the project"},
      {{"ACT 0 -1"}, "", cut("0") + "it is switched off in the project"},
      {{"ACT 1 -1"}, "", cut("0") + "it holds no point"},
      {{"PT 0 0.5"}, "abc 0 1 0.5 \"Cutoff / Synth\"",
       kP + "the envelope of parameter abc (Cutoff), 1 point(s), is NOT written: its parameter is not a number"},
      {{"PT 0 0.5"}, "12345678901 0 1 0.5 \"Cutoff / Synth\"",
       kP + "the envelope of parameter 12345678901 (Cutoff), 1 point(s), is NOT written: its parameter number is "
            "beyond 32 bits"},
      {{"PT 0 0.5"}, "3 0 1 0.5", kP +
           "the envelope of parameter 3, 1 point(s), is NOT written: its control's name is not known (the project "
           "does not give it and the parameter list holds no such plug-in)"},
      {{"PT 0 0.5"}, "1 0 1 0.5 \"Drive / Synth\"",
       kP + "the envelope of parameter 1 (Drive), 1 point(s), is NOT written: no control of that name in Pro Tools' "
            "own list of this plug-in's controls"},
      {{"POOLEDENVINST 1 2 0.1", "PT 0 0.5"}, "1 0 1 0.5 \"Drive / Synth\"",
       kP + "the envelope of parameter 1 (Drive), 1 point(s) and 1 automation item(s), is NOT written: no control "
            "of that name in Pro Tools' own list of this plug-in's controls"},
      // Defects of one envelope refuse that envelope alone.
      {{"PT 0"}, "", cut("1") + "IndexError: list index out of range"},
      {{"PT x 0.5"}, "", cut("1") + "envelope point is not a number: 'x'"},
      {{"PT 0 nan"}, "", cut("1") + "envelope point is not a number: 'nan'"},
      {{"PT 0 0.5 1e300"}, "", cut("1") + "envelope point shape is beyond 32 bits: '1e300'"},
      {{"ACT on", "PT 0 0.5"}, "", cut("1") + "ACT is not a number: 'on'"},
      {{"PT 1e300 0.5"}, "", cut("1") + "a point lies beyond the positions a session holds"},
  };
  for (const Case& c : cases) {
    PlugLibrary lib;
    give_controls(lib);
    const std::string bad = c.header.empty() ? cutoff(c.lines) : env(c.header, c.lines);
    const std::string good = env("1 0 1 0.5 \"Resonance / Synth\"", {"PT 0 0.5", "PT 1 0.7"});
    // The bad envelope is placed first, so the good one is reached only if the loop goes on after
    // the refusal.
    const std::vector<PlugLane> lanes = lanes_of(lib, insert_of(bad + good, lib));
    EXPECT_TRUE(has_pair(lib, c.note)) << c.note << "\n" << pairs_text(lib);
    ASSERT_EQ(lanes.size(), 1u) << c.note;
    EXPECT_EQ(lanes[0].name, "Resonance");
  }
}

// Reading the parameter token and finding the name. For the code FabFFQ3p no control list is
// given: the lane number follows from the parameter as parameter + 2, and the id is the parameter
// number as text.
TEST(pluglanes, parameter_numbers_and_names) {
  // Quotes, inner blanks, a plus sign and an underscore between digits are accepted, so "1_0"
  // reads as 10 and gives lane number 12. Of "4:1234" only the part before the colon counts, which
  // gives 4 and lane number 6.
  for (const auto& [token, number] : std::vector<std::pair<std::string, std::int64_t>>{
           {"\" 7 \"", 7}, {"+7", 7}, {"1_0", 10}, {"4:1234", 4}}) {
    PlugLibrary lib;
    const std::vector<PlugLane> lanes =
        param_lanes(lib, insert_of(env(token + " 0 1 0.5 \"Mix / X\"", {"PT 0 0.5"}), lib), "FabFFQ3p", "t", false, "", false);
    ASSERT_EQ(lanes.size(), 1u) << token << pairs_text(lib);
    EXPECT_EQ(lanes[0].number, number + 2) << token;
    EXPECT_EQ(lanes[0].name, "Mix");
  }
  // Without a name in the header the parameter-names table gives it.
  PlugLibrary lib;
  // The key is the plug-in's name as the insert holds it together with the parameter number;
  // insert_of sets exactly this name, otherwise the lookup would miss.
  lib.param_names[{"VST: Synth (Maker)", 3}] = "Gain";
  const std::vector<PlugLane> lanes =
      param_lanes(lib, insert_of(env("3 0 1 0.5", {"PT 0 0.5"}), lib), "FabFFQ3p", "t", false, "", false);
  ASSERT_EQ(lanes.size(), 1u);
  EXPECT_EQ(lanes[0].name, "Gain");
  EXPECT_EQ(lanes[0].id, "3");
  EXPECT_TRUE(lib.report_pairs.empty());  // Pro-Q 3 is bounced: no maker-rule note
}

// Lanes of tick-based tracks: positions converted through the tempo plan, and the two settings of
// FALTRIX_TICKLANES that change this.
TEST(pluglanes, tick_based_tracks) {
  {
    PlugLibrary lib;
    give_controls(lib);
    const std::vector<PlugLane> lanes = lanes_of(lib, insert_of(cutoff({"PT 0 0", "PT 0.5 1"}), lib), true);
    ASSERT_EQ(lanes.size(), 1u);
    // 0.5 s at the default tempo is one quarter note, or 960,000 ticks, which means two quarters a
    // second.
    EXPECT_EQ(lanes[0].points, (Points{{960000, 1.0}}));
    EXPECT_TRUE(lanes[0].in_ticks && lanes[0].time_base_given);
    EXPECT_NE(lib.notes[0].find("Cutoff (1 point(s), in ticks)"), std::string::npos) << lib.notes[0];
  }
  {
    // One quarter note a minute: two neighbouring samples fall on one tick and are written one
    // tick apart.
    PlugLibrary lib;
    give_controls(lib);
    // A plan with a single segment from second 0 and quarter 0 at 1 beat a minute. The vectors run
    // in parallel, one element for each segment.
    TempoPlan plan;
    plan.has_segments = true;
    plan.segment_seconds = {0};
    plan.segment_quarters = {0};
    plan.segment_bpm = {1};
    lib.tempo = plan;
    const std::vector<PlugLane> lanes =
        lanes_of(lib, insert_of(cutoff({"PT 0 0", "PT 1 0.5", "PT 1.00002 0.6"}), lib), true);
    ASSERT_EQ(lanes.size(), 1u);
    // One second is 1/60 quarter, so 960,000 / 60 = 16000 ticks. The second point lies at sample
    // 48001, about 16000.33 ticks, and would round to 16000 again; it is moved to 16001 so that
    // the positions keep rising.
    EXPECT_EQ(lanes[0].points, (Points{{16000, 0.5}, {16001, 0.6}}));
  }
  {
    Env e("FALTRIX_TICKLANES", "samples");
    PlugLibrary lib;
    give_controls(lib);
    const std::vector<PlugLane> lanes = lanes_of(lib, insert_of(cutoff({"PT 0 0", "PT 0.5 1"}), lib), true);
    ASSERT_EQ(lanes.size(), 1u);
    // With the value "samples" the positions stay samples even though ticks were asked for: 0.5 s
    // is 24000.
    EXPECT_EQ(lanes[0].points, (Points{{24000, 1.0}}));
    EXPECT_FALSE(lanes[0].in_ticks);
  }
  {
    Env e("FALTRIX_TICKLANES", "0");
    PlugLibrary lib;
    give_controls(lib);
    EXPECT_TRUE(lanes_of(lib, insert_of(cutoff({"PT 0 0"}), lib), true).empty());
    EXPECT_TRUE(has_pair(lib, kP + "the envelope of parameter 0 (Cutoff), 1 point(s), is NOT written: the track is "
                                   "tick-based in Pro Tools (FALTRIX_TICKLANES=0)"));
  }
}

// Reasons that refuse all envelopes of an insert at once, and the cases that get past them.
TEST(pluglanes, whole_insert_refusals_and_switches) {
  {
    // Every envelope of the insert is named, the one without a name in the project by the
    // name the parameter-names table gives it.
    Env e("FALTRIX_PREDLANES", "0");
    PlugLibrary lib;
    lib.param_names[{"VST: Synth (Maker)", 3}] = "Gain";
    PlannedInsert insert = insert_of(cutoff({"PT 0 0"}) + env("3 0 1 0.5", {"PT 0 0.5", "PT 1 0.6"}), lib);
    // Set after insert_of, which builds an insert with the default flag. No control list is given
    // either, yet the reason expected is the prediction, so that check comes before the search for
    // a control.
    insert.predict = true;
    EXPECT_TRUE(lanes_of(lib, insert).empty());
    const std::string why = " is NOT written: the plug-in is PREDICTED (no Pro Tools save of it was read) "
                            "(FALTRIX_PREDLANES=0)";
    EXPECT_TRUE(has_pair(lib, kP + "the envelope of parameter 0 (Cutoff), 1 point(s)," + why)) << pairs_text(lib);
    EXPECT_TRUE(has_pair(lib, kP + "the envelope of parameter 3 (Gain), 2 point(s)," + why)) << pairs_text(lib);
    // Exactly one pair for each envelope: no summary or maker note is added when nothing was
    // written.
    EXPECT_EQ(lib.report_pairs.size(), 2u);
  }
  {
    // With this switch at 0 the control list is not used, although it is there. The FabFFQ3p
    // insert below still gets its lane, since its ids come from a rule on the parameter number and
    // not from a list.
    Env e("FALTRIX_LANEIDS", "0");
    PlugLibrary lib;
    give_controls(lib);
    EXPECT_TRUE(lanes_of(lib, insert_of(cutoff({"PT 0 0"}), lib)).empty());
    EXPECT_TRUE(has_pair(lib, kP + "the envelope of parameter 0 (Cutoff), 1 point(s), is NOT written: which Pro "
                                   "Tools control a parameter of this plug-in is was not measured"));
    PlugLibrary fab;
    const std::vector<PlugLane> lanes =
        param_lanes(fab, insert_of(env("5 0 1 0.5 \"Freq / X\"", {"PT 0 0.5"}), fab), "FabFFQ3p", "t", false, "", false);
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_EQ(lanes[0].id, "5");
    EXPECT_EQ(lanes[0].number, 7);
    // The closing words about Pro Tools' own list appear in the summary only when a control was
    // found through that list.
    EXPECT_EQ(fab.notes.back().find("; each control found by"), std::string::npos);
  }
  {
    // A predicted insert is looked up by its identity's codes; a CLAP's own controls past its
    // parameters are REAPER's.
    PlugLibrary lib;
    // Parameter 9 is equal to clap_word and is refused as REAPER's own; parameter 0 lies below it
    // and is written. The code passed in, kCode, has no list here, so the id "0" and number 2 come
    // from the predicted maker's rule.
    PlannedInsert insert = insert_of(cutoff({"PT 0 0.5"}) + env("9 0 1 0.5 \"Bypass / X\"", {"PT 0 1"}), lib);
    insert.predict = true;
    insert.pred_maker = "UHfX";
    insert.pred_product = "abcd";
    insert.clap_has_word = true;
    insert.clap_word = 9;
    const std::vector<PlugLane> lanes = param_lanes(lib, insert, kCode, "t", false, "", false);
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_EQ(lanes[0].id, "0");
    EXPECT_EQ(lanes[0].number, 2);
    EXPECT_TRUE(has_pair(lib, kP + "the envelope of parameter 9 (Bypass), 1 point(s), is NOT written: it is "
                                   "REAPER's own control of the CLAP (Bypass, Wet or Delta), not the plug-in's"));
  }
}

// The id ends in a character made from the parameter number plus 48: parameter 0 gives "0", hence
// "ctl0". For -49 the sum is -1, which is no character code, so this envelope fails while the next
// one is still written.
TEST(pluglanes, an_xfer_parameter_below_minus_48_refuses_its_envelope_alone) {
  PlugLibrary lib;
  const PlannedInsert insert =
      insert_of(env("-49 0 1 0.5 \"Cut / X\"", {"PT 0 0.5"}) + env("0 0 1 0.5 \"Res / X\"", {"PT 0 0.5"}), lib);
  const std::vector<PlugLane> lanes = param_lanes(lib, insert, "VstPXfTT", "t", false, "", false);
  ASSERT_EQ(lanes.size(), 1u);
  EXPECT_EQ(lanes[0].id, "ctl0");
  EXPECT_TRUE(has_pair(lib, kP + "the envelope of parameter -49 (Cut), 1 point(s), is NOT written: ValueError: chr() "
                                 "arg not in range(0x110000)"))
      << pairs_text(lib);
}

// Neither a curved shape nor automation items refuse an envelope; they only add a note. Shape 2 on
// the first point triggers the one, and the two POOLEDENVINST lines are counted for the other.
TEST(pluglanes, curved_points_and_automation_items_are_noted) {
  PlugLibrary lib;
  give_controls(lib);
  const std::vector<PlugLane> lanes =
      lanes_of(lib, insert_of(cutoff({"POOLEDENVINST 1 2 0.1", "POOLEDENVINST 1 3 0.1", "PT 0 0 2", "PT 1 1"}), lib));
  ASSERT_EQ(lanes.size(), 1u);
  EXPECT_TRUE(has_pair(lib, kP + "the envelope of 'Cutoff' holds points of another shape than a straight line: "
                                 "written as straight lines"));
  EXPECT_TRUE(has_pair(lib, kP + "the envelope of parameter 0 (Cutoff) holds 2 automation item(s), NOT written: only "
                                 "its own points are"));
}

// The Master Bypass lane of a Bypass envelope with these points, at 48 kHz.
BypassLane bypass_of(const std::vector<std::string>& lines, PlugLibrary& lib, bool ticks = false) {
  // The insert is a named variable because bypass_wet_lanes takes entries out of its envelope
  // list. The word after the colon marks the envelope as Bypass.
  PlannedInsert insert = insert_of(env("2:bypass 0 1 0.5", lines), lib);
  return bypass_wet_lanes(lib, insert, "t", ticks);
}

// A Bypass envelope is reduced to two states, 0.5 for playing and kLaneBypassed for bypassed, and
// each change is written with the old state held until one sample before it.
TEST(pluglanes, bypass_envelopes_become_the_master_bypass_lane) {
  struct Case {
    std::vector<std::string> lines;
    double initial;
    Points points;
    std::int32_t switches;
    std::int32_t curved;
  };
  const double on = kLaneBypassed;
  // A line from 0 to 1 over 2 s crosses one half at 1 s, so the switch falls on sample 48000.
  // Shape 1 holds its value until the next point, which moves the switch to 96000. Shape 2 is
  // treated like the line but counted as curved. Switches are counted before breakpoints on one
  // sample are merged, so the last case has 3 switches and only two breakpoints.
  const std::vector<Case> cases = {
      {{"PT 0 1"}, on, {}, 0, 0},
      {{"PT 0 0", "PT 2 1"}, 0.5, {{47999, 0.5}, {48000, on}}, 1, 0},
      {{"PT 0 0 1", "PT 2 1"}, 0.5, {{95999, 0.5}, {96000, on}}, 1, 0},
      {{"PT 0 0 2", "PT 2 1"}, 0.5, {{47999, 0.5}, {48000, on}}, 1, 1},
      {{"PT 0 0", "PT 0 1"}, on, {}, 1, 0},
      // Two switches one sample apart: no extra point before the second.
      {{"PT 0 0 1", "PT 1 1 1", "PT 1.0000208333333333 0"}, 0.5, {{47999, 0.5}, {48000, on}, {48001, 0.5}}, 2, 0},
      // Two switches on one sample: one breakpoint a sample, the later state kept.
      {{"PT 0 0 1", "PT 1 1 1", "PT 1.000001 0 1", "PT 1.000002 1"}, 0.5, {{47999, 0.5}, {48000, on}}, 3, 0},
  };
  for (const Case& c : cases) {
    PlugLibrary lib;
    const BypassLane b = bypass_of(c.lines, lib);
    // An ASSERT, because without a lane the comparisons below would only test default values.
    ASSERT_EQ(b.present, 1) << c.lines.back() << pairs_text(lib);
    EXPECT_EQ(b.lane.name, "Master Bypass");
    EXPECT_EQ(b.lane.id, "MasterBypassID");
    EXPECT_EQ(b.lane.number, 1);
    EXPECT_EQ(b.lane.initial, c.initial) << c.lines.back();
    EXPECT_EQ(b.lane.points, c.points) << c.lines.back();
    EXPECT_EQ(b.switches, c.switches) << c.lines.back();
    EXPECT_EQ(b.curved, c.curved) << c.lines.back();
  }
  PlugLibrary lib;
  const BypassLane ticks = bypass_of({"PT 0 0", "PT 2 1"}, lib, true);
  // The switch at 1 s is tick 1,920,000. The held state lies one sample earlier, not one tick:
  // 1,920,000 / 48,000 = 40 ticks, hence 1919960.
  EXPECT_EQ(ticks.lane.points, (Points{{1919960, 0.5}, {1920000, kLaneBypassed}}));
  EXPECT_TRUE(ticks.lane.in_ticks && ticks.lane.time_base_given);
}

// How the lane joins an insert's dictionary under "__lanes" and what the summary note says. The
// input dictionary is left alone and a changed copy comes back.
TEST(pluglanes, master_bypass_lane_summary_and_dictionary) {
  PlugLibrary lib;
  PlannedInsert insert;
  insert.name = "VST: Synth (Maker)";
  BypassLane b = bypass_of({"PT 0 1"}, lib);
  PlugDict values;
  values.set("__state", PlugValue::of_bytes("s"));
  PlugDict out = master_bypass_lane(lib, values, b, "t", insert, false);
  // Exactly one note, although bypass_of has already run on this library: the summary is written
  // by master_bypass_lane, not while the lane is built.
  ASSERT_EQ(lib.notes.size(), 1u);
  EXPECT_EQ(lib.notes[0], "t: " + kP +
                              "its Bypass envelope (REAPER's own control of the plug-in) written as automation of the "
                              "insert's Master Bypass: bypassed at the start, 0 switch(es)");
  ASSERT_EQ(out.at("__lanes").lanes.size(), 1u);
  // Appended after the lanes held, without a second line when quiet.
  PlugLane first;
  first.name = "Cutoff";
  out.set("__lanes", PlugValue::of_lanes({first}));
  // The last argument is the quiet flag. The lane held stays first, and the count of notes stays
  // at 1.
  const PlugDict again = master_bypass_lane(lib, out, b, "t", insert, true);
  EXPECT_EQ(lib.notes.size(), 1u);
  ASSERT_EQ(again.at("__lanes").lanes.size(), 2u);
  EXPECT_EQ(again.at("__lanes").lanes[1].name, "Master Bypass");
  // An entry of another kind under "__lanes" is replaced by a new list, not appended to, so one
  // lane is left.
  out.set("__lanes", PlugValue::of_text("x"));
  EXPECT_EQ(master_bypass_lane(lib, out, b, "t", insert, true).at("__lanes").lanes.size(), 1u);
  // A lane that is not present adds nothing. The size 1 also shows that the calls before did not
  // add "__lanes" to values itself.
  EXPECT_EQ(master_bypass_lane(lib, values, BypassLane{}, "t", insert, false).size(), 1u);
  b = bypass_of({"PT 0 0 2", "PT 2 1"}, lib);
  master_bypass_lane(lib, values, b, "t", insert, false);
  EXPECT_TRUE(lib.notes.back().ends_with("playing at the start, 1 switch(es); points of a curved shape switch where a "
                                         "straight line between them crosses one half"))
      << lib.notes.back();
}

// Which envelopes bypass_wet_lanes takes out of the insert, so that param_lanes does not meet them
// later as plug-in parameters. Wet, Delta and unusable Bypass envelopes leave the list too, each
// with its note.
TEST(pluglanes, reaper_own_envelopes_leave_the_list) {
  PlugLibrary lib;
  PlannedInsert insert =
      insert_of(env("1:wet 0 1", {"PT 0 1"}) + env("2:delta 0 1", {"PT 0 1"}) + env("3:Bypass 0 1", {"PT 0 1"}) +
                    env("4:WET 0 1", {"PT 0 1"}) + env("5 0 1", {"PT 0 1"}) + env("6:bypass 0 1", {"ACT 0 -1", "PT 0 1"}) +
                    env("7:bypass 0 1", {}),
                lib);
  ASSERT_EQ(insert.envelope_sections.size(), 7u);
  // Copied before the call, which shortens the insert's list in place.
  const std::vector<std::int64_t> all = insert.envelope_sections;
  const BypassLane b = bypass_wet_lanes(lib, insert, "t", false);
  EXPECT_EQ(b.present, 0);
  // The suffix is compared with its case: ":Bypass" and ":WET" stay as ordinary parameters, as
  // does the one without a suffix. The order is kept, and envelope_count has to follow the list.
  EXPECT_EQ(insert.envelope_sections, (std::vector<std::int64_t>{all[2], all[3], all[4]}));
  EXPECT_EQ(insert.envelope_count, 3);
  EXPECT_TRUE(has_pair(lib, kP + "its Wet envelope, 1 point(s), is NOT written: it is REAPER's own wet/dry mix of the "
                                 "plug-in, which a Pro Tools insert has no control for"));
  EXPECT_TRUE(has_pair(lib, kP + "its Delta envelope, 1 point(s), is NOT written: it is REAPER's own Delta (what the "
                                 "plug-in adds, heard alone) of the plug-in, which a Pro Tools insert has no control "
                                 "for"));
  EXPECT_TRUE(has_pair(lib, kP + "its Bypass envelope, 1 point(s), is NOT written: it is switched off in the project"));
  EXPECT_TRUE(has_pair(lib, kP + "its Bypass envelope, 0 point(s), is NOT written: it holds no point"));

  // Declared only now, so that the calls above ran without it. At 0 no envelope is taken out, not
  // even the Wet one.
  Env e("FALTRIX_BYPENV", "0");
  PlugLibrary kept;
  PlannedInsert whole = insert_of(env("1:wet 0 1", {"PT 0 1"}), kept);
  bypass_wet_lanes(kept, whole, "t", false);
  EXPECT_EQ(whole.envelope_count, 1);
  EXPECT_EQ(whole.envelope_sections.size(), 1u);
}

// A mark records how many pairs and notes there are, so that what a later attempt added can be
// dropped again. Pairs and grades have to be cut together, or a grade would belong to the wrong
// pair.
TEST(pluglanes, truncate_notes_cuts_back_to_a_mark) {
  PlugLibrary lib;
  pair_list_add(lib, "a", "one", "faithful");
  lib.notes.push_back("n1");
  const NoteMark mark = lib.note_mark();
  lib.truncate_notes(mark);
  EXPECT_EQ(lib.report_pairs.size(), 1u);
  EXPECT_EQ(lib.report_grades.size(), 1u);
  pair_list_add(lib, "a", "two", "differently");
  lib.notes.push_back("n2");
  lib.truncate_notes(mark);
  EXPECT_EQ(lib.report_pairs.size(), 1u);
  EXPECT_EQ(lib.report_grades.size(), 1u);
  EXPECT_EQ(lib.notes, (std::vector<std::string>{"n1"}));
  // A mark past the end lengthens the lists instead of leaving them: 3 is the count of pairs, 2
  // the count of notes.
  lib.truncate_notes({3, 2});
  EXPECT_EQ(lib.report_pairs.size(), 3u);
  EXPECT_EQ(lib.notes.size(), 2u);
}

// A real project's envelope, first without and then with a control list for the plug-in. The file
// is read before and after to show that the work leaves it unchanged.
TEST(pluglanes, lighterfluid_parameter_envelope) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::filesystem::path project = testing::fixture("rpp") / "exvertus__lighterfluid.rpp";
  const std::string before = testing::read_file(project);
  RppFlat flat;
  std::string error;
  ASSERT_TRUE(testing::flat_of_project(project, flat, error)) << error;
  PlannedInsert insert;
  std::int64_t envelope = -1;
  // No break, so the last PARMENV section of the project is the one used.
  for (std::size_t i = 0; i < flat.sections.size(); ++i)
    if (flat.sections[i].name == "PARMENV") envelope = static_cast<std::int64_t>(i);
  ASSERT_GE(envelope, 0);
  const RppSection& section = flat.sections[static_cast<std::size_t>(envelope)];
  EXPECT_EQ(plugstate::param_envs(section).size(), 12u);
  insert.name = "VST3i: Kontakt (Native Instruments) (64 out)";
  insert.envelope_sections = {envelope};
  const std::string label = "track 1 'Guitar'";
  {
    PlugLibrary lib;
    // Each library gets its own copy of the same sections in the same order, so the envelope index
    // stored in the insert is valid in both.
    lib.project = std::make_shared<const RppFlat>(flat);
    EXPECT_TRUE(param_lanes(lib, insert, kCode, label, true, "", false).empty());
    EXPECT_TRUE(has_pair(lib, "plug-in " + insert.name +
                                  ": the envelope of parameter 2 (Style), 12 point(s) and 4 automation item(s), is "
                                  "NOT written: which Pro Tools control a parameter of this plug-in is was not "
                                  "measured"))
        << pairs_text(lib);
  }
  PlugLibrary lib;
  lib.project = std::make_shared<const RppFlat>(flat);
  lib.controls.push_back({kCode, {{5, "style", "Style"}}});
  const std::vector<PlugLane> lanes = param_lanes(lib, insert, kCode, label, true, "", false);
  ASSERT_EQ(lanes.size(), 1u);
  EXPECT_EQ(lanes[0].initial, 0);
  // The section holds 12 points: one supplies the initial value, 11 remain as breakpoints. The
  // first lies at sample 874937, about 18.23 s at 48 kHz.
  ASSERT_EQ(lanes[0].points.size(), 11u);
  EXPECT_EQ(lanes[0].points.front().first, 874937);
  EXPECT_NE(lib.notes.front().find(": Style (11 point(s))"), std::string::npos) << lib.notes.front();
  EXPECT_TRUE(has_pair(lib, "plug-in " + insert.name +
                                ": the envelope of parameter 2 (Style) holds 4 automation item(s), NOT written: only "
                                "its own points are"));
  EXPECT_EQ(testing::read_file(project), before);
}

}  // namespace
}  // namespace korrin
