// The chain writer's Pro-Q 3, Dyn3 and EQ3 inserts: where each can stand, the requests asked
// (with the Bypass lane and the stereo mark), the converted values told, the fit of each EQ
// band, the ten-insert limit, and the key a Dyn3 detector wants.
#include "plugins/ptx_mm2plugs_stock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_mm2plugs_write.h"
#include "plugins/ptx_pluglanes.h"
#include "plugins/ptx_stockplug_eq.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"
#include "support/chain_work.h"

namespace korrin {
namespace {

using testing::chain_target;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Heads each note and is the first half of each report pair, so the expectations below are built
// from it.
const std::string kLabel = "track 3 'Bass'";

// One run of the chain writer with its own library, work and result. By default it has a single
// mono track and no inserts; held puts that many requests in the result beforehand, so the first
// new one has the index held.
struct Call : testing::ChainCall {
  explicit Call(std::vector<ChainTarget> targets = {chain_target("Bass", 1)}, std::size_t held = 0)
      : ChainCall(kLabel, std::move(targets), held) {}
};

// Makes a set of planned values from pairs. An empty or short list is allowed, which the tests for
// missing controls rely on.
PlugDict controls(const std::vector<std::pair<const char*, PlugValue>>& values) {
  PlugDict d;
  for (const auto& [key, value] : values) d.set(key, value);
  return d;
}

// The kind decides the name: GATE becomes ReaGate and anything else ReaComp. The values go in as
// the first value list, the one the requests are compared with.
PlannedInsert dyn3(const std::string& kind, PlugDict values) {
  PlannedInsert p;
  p.kind = kind;
  p.name = kind == "GATE" ? "VST: ReaGate (Cockos)" : "VST: ReaComp (Cockos)";
  p.value_lists.push_back(std::move(values));
  return p;
}

PlannedInsert comp() {
  return dyn3("COMP", controls({{"d_sldC", PlugValue::of_float(-18.04)},
                                {"d_sld2", PlugValue::of_int(4)},
                                {"d_sld1", PlugValue::of_float(0.003)},
                                {"d_sld3", PlugValue::of_float(0.1)},
                                {"d_sldG", PlugValue::of_float(0)},
                                {"d_sldD", PlugValue::of_float(2.25)}}));
}

// The same keys mean other things than in a compressor: d_sldG is the range instead of the knee,
// and d_sldD the hold instead of the gain. There is no ratio among them, so the 100:1 in the note
// does not come from these values.
PlannedInsert gate() {
  return dyn3("GATE", controls({{"d_sldC", PlugValue::of_float(-40)},
                                {"d_sld1", PlugValue::of_float(0.0001)},
                                {"d_sld3", PlugValue::of_float(0.25)},
                                {"d_sldG", PlugValue::of_float(-80)},
                                {"d_sldD", PlugValue::of_int(0)}}));
}

// Used both as a planner's note and in the expected report line, because the writer finds the line
// of a key by this text.
const std::string kDetector = "its detector input (a key or both): NOT written, Dyn3 listens to the track itself";

// Two parameter envelopes, of 2 points and of 1 point and an automation item.
const std::string kTwoEnvelopes =
    "      <PARMENV 0 0 1 0.5 \"Thresh / ReaComp\"\n        PT 0 0.5\n        PT 1 0.6\n      >\n"
    "      <PARMENV 3 0 1 0.5\n        POOLEDENVINST 1 0 1\n        PT 0 0.5\n      >\n";

// Both kinds go through the same steps and differ in wording and units. The exact text is
// compared, so any change to the rounding shows up here.
TEST(mm2plugs_stock, dyn3_values_are_told_as_written) {
  struct Case {
    PlannedInsert insert;
    std::string note;
  };
  const std::vector<Case> cases = {
      {comp(),
       "VST: ReaComp (Cockos) is written as Avid's Dyn3 Compressor/Limiter: threshold -18.0 dB, ratio 4.00:1, attack "
       "3.00 ms, release 100 ms, knee 0.0 dB, gain 2.2 dB. The two compressors' detectors differ; the values are "
       "REAPER's turned by the measured relation between them (the levels then agree within about 1 dB; the first "
       "milliseconds of an attack differ more)"},
      {gate(),
       "VST: ReaGate (Cockos) is written as Avid's Dyn3 Expander/Gate: threshold -40.0 dB, range -80.0 dB, 100:1, "
       "attack 0.10 ms, hold 0 ms, release 250 ms. Dyn3's attack and release cross the whole range, REAPER's are "
       "time constants: the times are REAPER's turned by the measured relation between them"},
  };
  for (const Case& c : cases) {
    Call call;
    PlannedInsert p = c.insert;
    // One note says that something is not written and the other merely that a setting is off,
    // which gives the grading below two different cases.
    p.notes = {"its dry signal is not written", "its auto make-up is off"};
    call.write(p);
    ASSERT_EQ(call.result.requests.size(), 1u);
    const InsertRequest& r = call.result.requests[0];
    EXPECT_EQ(r.kind, p.kind);
    EXPECT_EQ(r.values.size(), p.value_lists[0].size());  // no stereo mark on a mono track
    ASSERT_EQ(call.lib.notes.size(), 1u);
    EXPECT_EQ(call.lib.notes[0], kLabel + ": plug-in " + c.note);
    // The planner's notes graded by their words, joined with ", ".
    EXPECT_EQ(call.lib.report_pairs, (Pairs{{kLabel, "plug-in " + p.name + ", its dry signal is not written"},
                                            {kLabel, "plug-in " + p.name + ", its auto make-up is off"}}));
    EXPECT_EQ(call.lib.report_grades, (std::map<std::size_t, std::string>{{1, "differently"}}));
    EXPECT_EQ(call.result.written_plugins, std::vector<std::string>{p.name});
    EXPECT_TRUE(call.result.key_wants.empty());
  }
}

TEST(mm2plugs_stock, dyn3_flags_stereo_mark_envelopes_and_refusals) {
  {
    // Written, a compressor's and a gate's envelopes are each named, with the parameter's name
    // where the project gives it, its points and its automation items.
    Call call;
    // Marks the mono track as having been made stereo earlier in the chain, and that is what puts
    // __chain2 into the request.
    call.work.widened_so_far = true;
    PlannedInsert p = comp();
    p.flag_words = {"bypass"};
    std::string error;
    // The envelopes must be attached before the write. A failure here ends the test, as the report
    // lines below depend on them.
    ASSERT_TRUE(testing::give_envelopes(call.lib, p, kTwoEnvelopes, error)) << error;
    call.write(p);
    ASSERT_EQ(call.result.requests.size(), 1u);
    EXPECT_TRUE(call.result.requests[0].values.at("__chain2").truthy());
    EXPECT_EQ(call.result.requests[0].flag_words, p.flag_words);
    EXPECT_TRUE(call.lib.notes[0].starts_with(kLabel + ": plug-in VST: ReaComp (Cockos) is written as Avid's Dyn3 "
                                              "Compressor/Limiter, BYPASSED as in the project: threshold"));
    const std::string why = " is NOT written: it is written as Avid's Dyn3 Compressor/Limiter, and which of its "
                            "controls a parameter of REAPER's plug-in becomes in automation was not taught";
    // The name is the part of the quoted text before the slash, so "Thresh / ReaComp" gives
    // (Thresh), and parameter 3 has no name to show. Points count the PT lines: two for the first
    // envelope, and one plus an automation item for the second.
    EXPECT_EQ(call.lib.report_pairs,
              (Pairs{{kLabel, "plug-in VST: ReaComp (Cockos): the envelope of parameter 0 (Thresh), 2 point(s)," + why},
                     {kLabel, "plug-in VST: ReaComp (Cockos): the envelope of parameter 3, 1 point(s) and 1 "
                              "automation item(s)," + why}}));
    EXPECT_TRUE(call.result.written_plugins.empty());
    // A second run with its own library, so the gate's report is not mixed with the compressor's
    // lines.
    Call gated;
    PlannedInsert g = gate();
    ASSERT_TRUE(testing::give_envelopes(gated.lib, g, kTwoEnvelopes, error)) << error;
    // Keeps the first of the two envelopes, so one line is expected for the gate.
    g.envelope_sections.resize(1);
    gated.write(g);
    EXPECT_EQ(gated.lib.report_pairs,
              (Pairs{{kLabel, "plug-in VST: ReaGate (Cockos): the envelope of parameter 0 (Thresh), 2 point(s), is "
                              "NOT written: it is written as Avid's Dyn3 Expander/Gate, and which of its controls a "
                              "parameter of REAPER's plug-in becomes in automation was not taught"}}));
  }
  // A refused Dyn3 keeps the plug-in's place as an inactive placeholder where one fits (the
  // refused state here); where there is no place for one (no track, ten inserts held, a track
  // written as two), nothing is asked.
  struct Case {
    const char* what;
    PlannedInsert insert;
    std::vector<ChainTarget> targets;
    std::size_t held;
    std::string line;
    const char* placeholder;  // the placeholder's name, or none
  };
  // The refusal was decided by the planner and carries its own reason; the other rows below are
  // refused by the writer because of where the insert would stand.
  PlannedInsert refused = gate();
  refused.refused = true;
  refused.refusal = "its wet/dry mix is 0.5, and Dyn3 has none";
  // The two-track row is refused because dynamics depend on the level they hear: a gate on each
  // part opens and closes at other moments than one on the sum. An EQ does not have this limit and
  // is written on both tracks further down.
  const std::vector<Case> cases = {
      {"refused", refused, {chain_target("Bass", 1)}, 0,
       "plug-in VST: ReaGate (Cockos): NOT written as Dyn3 Expander/Gate: its wet/dry mix is 0.5, and Dyn3 has none",
       "ReaGate"},
      {"no track", comp(), {}, 0,
       "plug-in VST: ReaComp (Cockos): NOT written as Dyn3 Compressor/Limiter: the track is not made, or is a MIDI "
       "track with no instrument",
       nullptr},
      {"ten held", comp(), {chain_target("Bass", 1)}, 10,
       "plug-in VST: ReaComp (Cockos): NOT written as Dyn3 Compressor/Limiter: a Pro Tools track holds ten inserts",
       nullptr},
      {"two tracks", gate(), {chain_target("Bass", 2), chain_target("Bass Aux", 2, 2)}, 0,
       "plug-in VST: ReaGate (Cockos): NOT written as Dyn3 Expander/Gate: the track is written as 2 tracks, and a "
       "gate on each is not a gate on their sum",
       nullptr},
  };
  for (const Case& c : cases) {
    Call call(c.targets, c.held);
    call.write(c.insert);
    EXPECT_EQ(call.lib.report_pairs, (Pairs{{kLabel, c.line}})) << c.what;
    // The refusal line gets no entry among the grades, unlike the "differently" lines of plug-ins
    // that are written.
    EXPECT_TRUE(call.lib.report_grades.empty()) << c.what;
    if (c.placeholder == nullptr) {
      // Without a placeholder the result still holds exactly the requests it started with.
      EXPECT_EQ(call.result.requests.size(), c.held) << c.what;
      EXPECT_TRUE(call.lib.notes.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(call.result.requests.size(), c.held + 1) << c.what;
    EXPECT_EQ(call.result.requests.back().kind, "TAUGHT") << c.what;
    // The placeholder is marked inactive whatever the flags of the refused plug-in were; these
    // rows set none.
    EXPECT_EQ(call.result.requests.back().flag_words, std::set<std::string>{"inactive"}) << c.what;
    ASSERT_EQ(call.lib.notes.size(), 1u) << c.what;
    EXPECT_TRUE(call.lib.notes[0].starts_with(kLabel + ": plug-in " + c.insert.name +
                                              " is in the session as an INACTIVE placeholder insert "
                                              "named '" + c.placeholder + "', in its place in the chain"))
        << call.lib.notes[0];
  }
  // A control missing from the planned values is the program's own fault.
  Call call;
  PlannedInsert p = comp();
  // Leaves the threshold alone in the list. The next control asked for is the ratio, so the error
  // must name d_sld2.
  p.value_lists[0] = controls({{"d_sldC", PlugValue::of_float(-3)}});
  try {
    call.write(p);
    // Reached only if the write returned normally; without it the test would pass when nothing is
    // thrown.
    ADD_FAILURE() << "no KeyError";
  } catch (const ex::Crash& e) {
    EXPECT_EQ(e.message, "KeyError: 'd_sld2'");
  }
}

// A key want has to point at two places: the request that was added and the report line about its
// detector. Later steps can then find both by index.
TEST(mm2plugs_stock, a_dyn3_key_names_its_detector_line) {
  // Two requests are held already, so the compressor's request gets index 2.
  Call call({chain_target("Bass", 1)}, 2);
  // Puts the same text at index 0 before the write. The two notes of this insert then land at 1
  // and 2, so a search from the top of the report would wrongly give 0.
  pair_list_add(call.lib, kLabel, "plug-in VST: ReaComp (Cockos), " + kDetector, "");  // an older line
  PlannedInsert p = comp();
  p.key_wanted = true;
  // A key_kind of 2 asks for a key; the same plug-in with 1 further down does not, even with
  // key_wanted set.
  p.key_kind = 2;
  p.key_channel = 3;
  p.key_any = true;
  p.teacher_key = "";
  p.notes = {"its dry signal is not written", kDetector};
  call.write(p);
  ASSERT_EQ(call.result.key_wants.size(), 1u);
  const KeyWant& key = call.result.key_wants[0];
  EXPECT_EQ(key.label, kLabel);
  EXPECT_EQ(key.plugin, p.name);
  EXPECT_EQ(key.kind, "COMP");
  EXPECT_EQ(key.key_channel, 3);
  EXPECT_TRUE(key.key_any);
  EXPECT_EQ(key.request_index, 2);
  EXPECT_EQ(key.line_index, 2);  // this insert's line, not the older one
  EXPECT_EQ(call.lib.report_pairs[2].second, "plug-in VST: ReaComp (Cockos), " + kDetector);

  // A detector that hears the track only asks no key; one whose note was not graded has no line.
  Call plain;
  PlannedInsert track_only = comp();
  track_only.key_wanted = true;
  track_only.key_kind = 1;
  plain.write(track_only);
  EXPECT_TRUE(plain.result.key_wants.empty());
  PlannedInsert unnoted = comp();
  unnoted.key_wanted = true;
  unnoted.key_kind = 2;
  plain.write(unnoted);
  ASSERT_EQ(plain.result.key_wants.size(), 1u);
  // The insert has no detector note and so no line to point at, which is told as -1 and not as 0,
  // a valid index.
  EXPECT_EQ(plain.result.key_wants[0].line_index, -1);
  // The plug-in written before it in the same run took index 0, although it asked for no key.
  EXPECT_EQ(plain.result.key_wants[0].request_index, 1);
}

// An EQ planned with these band fits (band number, shape, distance, moved) and value lists,
// its written states as far from REAPER's curve as its furthest band.
PlannedInsert eq(std::vector<std::tuple<std::int64_t, std::string, double, std::uint8_t>> fits, std::size_t lists = 1) {
  // Each value list stands for one EQ3 insert to be written; lists of 0 gives a plan with nothing
  // to write. The kind is not set, and the tests expect such a plan to be written as an EQ3.
  PlannedInsert p;
  p.name = "VST: ReaEQ (Cockos)";
  p.control_values = std::move(fits);
  // Keeps the largest distance of the fits, so fits of 0.1 and 0.7 give 0.7. A test may overwrite
  // it, as the distance of the written states is a value of its own.
  for (const auto& row : p.control_values) p.eq3_far = std::max(p.eq3_far, std::get<2>(row));
  for (std::size_t k = 0; k < lists; ++k) p.value_lists.push_back(controls({{"l_in 1", PlugValue::of_int(1)}}));
  return p;
}

// A band gets a report line when its own distance is above 0.5 dB. The summary note is written
// either way and takes its distance from eq3_far.
TEST(mm2plugs_stock, eq_bands_away_from_reaper_get_their_lines) {
  struct Case {
    std::string shape;
    double distance;
    std::string line;  // empty: none
  };
  // 0.5 gives no line and 0.51 gives one that reads "0.5 dB", so the limit is tested before
  // rounding. The steepness in hp6 or lp18 does not change the name of the shape. An unknown shape
  // has an empty name, hence the two spaces in "a  past".
  const std::vector<Case> cases = {
      {"bell", 0.5, ""},
      {"bell", 0.51, "EQ3 plays it up to 0.5 dB away from REAPER (a bell past"},
      {"lshelf", 1.26, "EQ3 plays it up to 1.3 dB away from REAPER (a low shelf past"},
      {"hshelf", 3, "EQ3 plays it up to 3.0 dB away from REAPER (a high shelf past"},
      {"hp", 2, "EQ3 plays it up to 2.0 dB away from REAPER (a high pass past"},
      {"hp6", 2, "EQ3 plays it up to 2.0 dB away from REAPER (a high pass past"},
      {"lp", 2, "EQ3 plays it up to 2.0 dB away from REAPER (a low pass past"},
      {"lp6", 2, "EQ3 plays it up to 2.0 dB away from REAPER (a low pass past"},
      {"hp18", 2, "EQ3 plays it up to 2.0 dB away from REAPER (a high pass past"},
      {"lp18", 2, "EQ3 plays it up to 2.0 dB away from REAPER (a low pass past"},
      {"notch", 2, "EQ3 plays it up to 2.0 dB away from REAPER (a notch past"},
      {"odd", 2, "EQ3 plays it up to 2.0 dB away from REAPER (a  past"},
  };
  for (const Case& c : cases) {
    Call call;
    // Band 1 is near enough to get no line and is marked as moved, so the note counts one moved
    // band in every row. Band 4 carries the shape and distance under test.
    PlannedInsert p = eq({{1, "bell", 0.1, 1}, {4, c.shape, c.distance, 0}});
    // The note's distance is that of the states as written, which the bands' own need not
    // reach: a band the plan leaves unset plays what the template holds.
    p.eq3_far = std::max(0.1, c.distance) + 0.25;
    call.write(p);
    ASSERT_EQ(call.result.requests.size(), 1u);
    EXPECT_EQ(call.result.requests[0].kind, "EQ3");
    ASSERT_EQ(call.lib.notes.size(), 1u);
    EXPECT_EQ(call.lib.notes[0],
              kLabel + ": plug-in VST: ReaEQ (Cockos) is written as 1 Avid EQ3 7-Band insert(s), 2 band(s), on mono "
                       "'Bass'. EQ3's bands follow the analog curve and REAPER's the digital one: 1 band(s) were moved "
                       "to follow REAPER's curve; the furthest any band is from it, 20 Hz to 20 kHz: " +
                  compat::format_fixed(std::max(0.1, c.distance) + 0.25, 2) + " dB");
    // In the row at 0.5 the note tells 0.75 dB and still no line is expected, since lines follow
    // the band's own distance.
    if (c.line.empty()) {
      EXPECT_TRUE(call.lib.report_pairs.empty()) << c.distance;
      continue;
    }
    ASSERT_EQ(call.lib.report_pairs.size(), 1u) << c.shape;
    EXPECT_EQ(call.lib.report_pairs[0].second,
              "plug-in VST: ReaEQ (Cockos), band 4: " + c.line +
                  " what EQ3's band can be set to, or of a shape it only comes near)");
    EXPECT_EQ(call.lib.report_grades.at(0), "differently");
  }
}

// The plan comes from the real planner here, not from eq(). Two inserts must both fit under the
// limit of ten, or neither is written.
TEST(mm2plugs_stock, nine_bands_take_two_eq3_inserts_while_ten_fit) {
  std::vector<stockplug::ReaEqBand> bands;
  // Nine bands at nine frequencies are more than the seven of one EQ3, so the planner has to split
  // them.
  for (double hz : {200, 300, 400, 600, 900, 1300, 2000, 3000, 5000}) bands.push_back({8, true, hz, 2.0, 1.0});
  const stockplug::Eq3Plan plan = stockplug::eq3_bands(bands, 0, 48000, false);
  ASSERT_EQ(plan.values.size(), 2u);
  PlannedInsert p;
  p.name = "VST: ReaEQ (Cockos)";
  p.value_lists = plan.values;
  p.notes = plan.notes;
  p.control_values = plan.fits;

  // Eight held plus two new ones make exactly ten, the highest count allowed; the new requests are
  // at 8 and 9.
  Call eight({chain_target("Bass", 1)}, 8);
  eight.write(p);
  ASSERT_EQ(eight.result.requests.size(), 10u);
  EXPECT_EQ(eight.result.requests[8].kind, "EQ3");
  EXPECT_EQ(eight.result.requests[9].kind, "EQ3");
  // The second insert must carry the second list of the plan. The counts match exactly because a
  // mono track adds no stereo mark.
  EXPECT_EQ(eight.result.requests[9].values.entries().size(), plan.values[1].entries().size());
  // The split is told once for the whole plug-in, not once for each insert.
  ASSERT_EQ(eight.lib.notes.size(), 1u);
  EXPECT_NE(eight.lib.notes[0].find("is written as 2 Avid EQ3 7-Band insert(s), 9 band(s) (more than seven bands, "
                                    "or bands one EQ3 has no room for at their frequencies: the rest go on the next "
                                    "EQ3), on mono 'Bass'."),
            std::string::npos)
      << eight.lib.notes[0];

  // Nine held: the two EQ3 do not fit, and the one placeholder that does keeps the EQ's place.
  Call nine({chain_target("Bass", 1)}, 9);
  nine.write(p);
  ASSERT_EQ(nine.result.requests.size(), 10u);
  EXPECT_EQ(nine.result.requests[9].kind, "TAUGHT");
  EXPECT_EQ(nine.result.requests[9].flag_words, std::set<std::string>{"inactive"});
  // Nine held plus two would make eleven, so the EQ is refused whole and no half of its bands is
  // written.
  EXPECT_EQ(nine.lib.report_pairs,
            (Pairs{{kLabel, "plug-in VST: ReaEQ (Cockos): NOT written as EQ3 7-Band: a Pro Tools track holds ten "
                            "inserts"}}));
  ASSERT_EQ(nine.lib.notes.size(), 1u);
  EXPECT_NE(nine.lib.notes[0].find("is in the session as an INACTIVE placeholder insert named 'ReaEQ'"),
            std::string::npos)
      << nine.lib.notes[0];
}

// Tells apart a refusal by the planner, a refusal because of the place in the chain, and a plan
// with nothing to write. Each leaves a different mix of report lines, placeholder and notes.
TEST(mm2plugs_stock, eq_refusals_and_nothing_to_write) {
  PlannedInsert refused = eq({});
  refused.refused = true;
  refused.refusal = "its settings were not read (x)";
  // It has a value list and no refusal, so the rows using it can fail for no other reason than
  // where it stands.
  PlannedInsert early = eq({});
  // With no value list it is not refused, and still nothing is written; its own note about the
  // band must be reported all the same.
  PlannedInsert flat = eq({}, 0);
  flat.notes = {"its band 2 is off"};
  struct Case {
    const char* what;
    PlannedInsert insert;
    std::vector<ChainTarget> targets;
    Pairs lines;
  };
  const std::string head = "plug-in VST: ReaEQ (Cockos)";
  const std::vector<Case> cases = {
      {"refused", refused, {chain_target("Bass", 1)}, {{kLabel, head + ": NOT written as EQ3 7-Band: its settings were not read (x)"}}},
      {"no target", early, {}, {{kLabel, head + ": NOT written as EQ3 7-Band: the track is not made, or is a MIDI track "
                                                 "with no instrument (no sound reaches the EQ)"}}},
      {"ahead of the instrument", early, {chain_target("Keys", 2, 1, true)},
       {{kLabel, head + ": NOT written as EQ3 7-Band: it sits ahead of the track's instrument, where no sound reaches it"}}},
      {"nothing changes the sound", flat, {chain_target("Bass", 1)},
       {{kLabel, head + ": nothing to write (no band of it that is on changes the sound)"},
        {kLabel, head + ", its band 2 is off"}}},
  };
  for (const Case& c : cases) {
    Call call(c.targets);
    call.write(c.insert);
    EXPECT_EQ(call.lib.report_pairs, c.lines) << c.what;
    // The refused EQ keeps its place as an inactive placeholder; where no place is (no track,
    // ahead of the instrument) or nothing changes the sound, nothing is asked.
    if (std::string_view(c.what) == "refused") {
      ASSERT_EQ(call.result.requests.size(), 1u);
      EXPECT_EQ(call.result.requests[0].flag_words, std::set<std::string>{"inactive"});
      ASSERT_EQ(call.lib.notes.size(), 1u);
      EXPECT_NE(call.lib.notes[0].find("is in the session as an INACTIVE placeholder insert named "
                                       "'ReaEQ'"),
                std::string::npos)
          << call.lib.notes[0];
      continue;
    }
    EXPECT_TRUE(call.result.requests.empty()) << c.what;
    EXPECT_TRUE(call.lib.notes.empty()) << c.what;
  }
  // After the instrument, the instrument track plays it.
  PlannedInsert after = eq({});
  // The same instrument track refused this EQ above. Standing after the instrument is the one
  // thing that differs, and now it is written.
  after.after_instrument = true;
  Call call({chain_target("Keys", 2, 1, true)});
  call.write(after);
  ASSERT_EQ(call.result.requests.size(), 1u);
  EXPECT_NE(call.lib.notes[0].find(", on instrument track 'Keys' (stereo). EQ3's"), std::string::npos) << call.lib.notes[0];

  // The envelopes of an EQ refused or with nothing to write are named, its Bypass envelope
  // (taken out for the Master Bypass lane) too, each with its points.
  const std::string envelopes =
      "      <PARMENV 1:bypass 0 1 0.5\n        PT 0 0\n        PT 1 1\n        PT 2 0\n      >\n"
      "      <PARMENV 4 0 1 0.5 \"Gain-Band 1 / ReaEQ\"\n        PT 0 0.5\n      >\n";
  const std::string why = " is NOT written: the plug-in is not written with its settings, so none of its "
                          "controls is automated";
  // The loop takes copies, since the envelopes are attached to the insert and the Bypass one is
  // taken out of it again.
  for (PlannedInsert p : {refused, flat}) {
    Call automated;
    std::string error;
    ASSERT_TRUE(testing::give_envelopes(automated.lib, p, envelopes, error)) << error;
    // Has to run before the write: it removes the Bypass envelope from the insert and returns it
    // as a lane, which the write then gets as a separate argument.
    const BypassLane bypass = bypass_wet_lanes(automated.lib, p, kLabel, false);
    ASSERT_EQ(bypass.present, 1);
    automated.write(p, bypass);
    // Guards the index n - 2 below; with fewer than two lines the unsigned subtraction would wrap
    // around.
    ASSERT_GE(automated.lib.report_pairs.size(), 2u);
    const std::size_t n = automated.lib.report_pairs.size();
    // The last two lines are checked because each plan reports lines of its own first. The Bypass
    // envelope comes last although it stands first in the project text.
    EXPECT_EQ(automated.lib.report_pairs[n - 2].second,
              head + ": the envelope of parameter 4 (Gain-Band 1), 1 point(s)," + why);
    EXPECT_EQ(automated.lib.report_pairs[n - 1].second, head + ": its Bypass envelope, 3 point(s)," + why);
  }
}

// The plan carries two solutions: the 7-Band states and a single 1-Band state. The 1-Band one is
// used when the tracks are mono and stay mono; otherwise the 7-Band states are.
TEST(mm2plugs_stock, one_band_form_on_a_mono_track_only) {
  // Two value lists, so falling back to the 7-Band form can be seen from the count of requests:
  // two instead of one.
  PlannedInsert p = eq({{1, "bell", 0.2, 1}, {2, "hp", 0.1, 0}}, 2);
  p.eq3 = true;
  // The __plug entry names the kind of the request and is not a control: the request must be an
  // EQ1 and hold d_gain alone.
  p.eq3_values = {controls({{"__plug", PlugValue::of_text("EQ1")}, {"d_gain", PlugValue::of_float(3)}})};
  p.eq3_notes = {"its one band is written as EQ3 1-Band"};
  p.eq3_fits = {{2, "bell", 0.7, 1}};
  p.eq3_alt_far = 0.7;  // the 1-Band state's own distance, not the 7-Band states'
  p.eq3_far = 0.2;
  {
    Call call;
    // A copy takes the envelope, so the plan used by the table of tracks further down stays
    // without one.
    PlannedInsert automated = p;
    std::string error;
    ASSERT_TRUE(testing::give_envelopes(call.lib, automated, "      <PARMENV 1 0 1 0.5\n        PT 0 0.5\n      >\n",
                                        error))
        << error;
    call.write(automated);
    ASSERT_EQ(call.result.requests.size(), 1u);
    EXPECT_EQ(call.result.requests[0].kind, "EQ1");
    ASSERT_EQ(call.result.requests[0].values.size(), 1u);
    EXPECT_TRUE(call.result.requests[0].values.contains("d_gain"));
    EXPECT_EQ(call.lib.notes[0],
              kLabel + ": plug-in VST: ReaEQ (Cockos) is written as 1 Avid EQ3 1-Band insert(s), 1 band(s), on mono "
                       "'Bass'. EQ3's bands follow the analog curve and REAPER's the digital one: 1 band(s) were moved "
                       "to follow REAPER's curve; the furthest any band is from it, 20 Hz to 20 kHz: 0.70 dB");
    // The order is fixed: bands far from REAPER's curve, then the notes of the 1-Band form, then
    // the envelopes. The 0.7 dB belongs to the 1-Band fit; no 7-Band fit in this plan is above
    // 0.2.
    EXPECT_EQ(call.lib.report_pairs,
              (Pairs{{kLabel, "plug-in VST: ReaEQ (Cockos), band 2: EQ3 plays it up to 0.7 dB away from REAPER (a bell "
                              "past what EQ3's band can be set to, or of a shape it only comes near)"},
                     {kLabel, "plug-in VST: ReaEQ (Cockos), its one band is written as EQ3 1-Band"},
                     {kLabel, "plug-in VST: ReaEQ (Cockos): the envelope of parameter 1, 1 point(s), is NOT written: "
                              "it is written as Avid's EQ3 1-Band, and which of its controls a parameter of REAPER's "
                              "plug-in becomes in automation was not taught"}}));
  }
  struct Case {
    const char* what;
    std::vector<ChainTarget> targets;
    bool widened;
    std::string tracks;
  };
  // In the second row the track is still listed as mono, and the widening earlier in the chain
  // alone rules out the 1-Band form. With an aux the widths are mixed, 1 and 2, which rules it out
  // as well. An EQ is linear, so the same one on each of two tracks equals one on their sum.
  const std::vector<Case> cases = {
      {"stereo", {chain_target("Bass", 2)}, false, "on stereo 'Bass'."},
      {"made stereo", {chain_target("Bass", 1)}, true, "on mono 'Bass'."},
      {"with an aux", {chain_target("Bass", 1), chain_target("Bass Aux", 2, 2)}, false,
       "on mono 'Bass', aux track 'Bass Aux' (stereo) (the track is written as 2 tracks; the same EQ on each is the "
       "EQ on their sum)."},
      {"two mono layers", {chain_target("Bass.L", 1), chain_target("Bass.R", 1)}, false,
       "on mono 'Bass.L', mono 'Bass.R' (the track is written as 2 tracks; the same EQ on each is the EQ on their "
       "sum)."},
  };
  for (const Case& c : cases) {
    Call call(c.targets);
    call.work.widened_so_far = c.widened;
    call.write(p);
    if (c.tracks.starts_with("on mono 'Bass.L'")) {
      // Layer tracks of one width take the 1-Band form as one mono track would.
      ASSERT_EQ(call.result.requests.size(), 1u) << c.what;
      EXPECT_EQ(call.result.requests[0].kind, "EQ1") << c.what;
    } else {
      // Two requests come from the two value lists and not from the number of tracks; a single
      // stereo track gives two as well.
      ASSERT_EQ(call.result.requests.size(), 2u) << c.what;
      for (const InsertRequest& r : call.result.requests) {
        EXPECT_EQ(r.kind, "EQ3") << c.what;
        // The stereo mark belongs to a mono track that was widened. A track that is stereo from
        // the start does not get it.
        EXPECT_EQ(r.values.contains("__chain2"), c.widened) << c.what;
      }
      EXPECT_NE(call.lib.notes[0].find("2 Avid EQ3 7-Band insert(s), 2 band(s) (more"), std::string::npos) << c.what;
    }
    EXPECT_NE(call.lib.notes[0].find(c.tracks), std::string::npos) << c.what << "\n" << call.lib.notes[0];
  }
}

// Goes through the whole of track_chain on a parsed project, because the Bypass envelope is taken
// out there, before the EQ is written.
TEST(mm2plugs_stock, a_bypass_envelope_on_an_eq_split_goes_on_both_inserts_with_one_note) {
  const std::string text =
      "<REAPER_PROJECT 0.1\n  <TRACK\n    <FXCHAIN\n      BYPASS 0 0 0\n      <VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0\n"
      "      >\n      <PARMENV 2:bypass 0 1 0.5\n        PT 0 0\n        PT 2 1\n      >\n    >\n  >\n>\n";
  PlugLibrary lib;
  std::string error;
  ASSERT_TRUE(mmmidi::parse(text, lib.project, error)) << error;
  PlannedInsert p = eq({{1, "bell", 0.1, 0}, {2, "bell", 0.1, 0}}, 2);
  // Finds the FX chain in the parsed project and reads it, which fills lib.fx_entries. The chain's
  // first child is the plug-in, and its envelopes are handed to the planned insert as section
  // numbers.
  for (std::size_t i = 0; i < lib.project->sections.size(); ++i) {
    if (lib.project->sections[i].name != "FXCHAIN") continue;
    lib.read_chain(static_cast<std::int64_t>(i));
    const FxEntry& e = lib.fx_entries[lib.project->sections[i].children.front()];
    p.envelope_sections = e.envelopes;
    p.envelope_count = static_cast<std::int32_t>(e.envelope_count);
  }
  // Makes sure the loop really found the envelope; otherwise the checks on the lanes would fail
  // with no hint at the cause.
  ASSERT_EQ(p.envelope_count, 1);
  ChainPlan plan;
  plan.label = kLabel;
  plan.inserts = {p};
  ChainResult result;
  mm2plugs::track_chain(lib, plan, {chain_target("Bass", 1)}, result);
  ASSERT_EQ(result.requests.size(), 2u);
  // Both halves of the split EQ need the lane, or one of them would go on playing while the other
  // is bypassed.
  for (const InsertRequest& r : result.requests) {
    ASSERT_TRUE(r.values.contains("__lanes"));
    ASSERT_EQ(r.values.at("__lanes").lanes.size(), 1u);
    EXPECT_EQ(r.values.at("__lanes").lanes[0].name, "Master Bypass");
  }
  ASSERT_EQ(lib.notes.size(), 2u);
  // The first point, 0 at time 0, means the plug-in plays at the start, and the point 1 at time 2
  // is the one switch. The note appears once though two inserts got the lane.
  EXPECT_EQ(lib.notes[0], kLabel +
                              ": plug-in VST: ReaEQ (Cockos): its Bypass envelope (REAPER's own control of the "
                              "plug-in) written as automation of the insert's Master Bypass: playing at the start, 1 "
                              "switch(es)");
  EXPECT_TRUE(lib.notes[1].starts_with(kLabel + ": plug-in VST: ReaEQ (Cockos) is written as 2 Avid EQ3"));
  // The Bypass envelope is the insert's own control, not a parameter envelope.
  EXPECT_TRUE(lib.report_pairs.empty());
  // The plan passed in must stay unchanged: taking the envelope out has to happen on a copy.
  EXPECT_EQ(plan.inserts[0].envelope_count, 1);
}

// The saved settings are a plain run of 1234 bytes, since they are passed on without being read
// here. The quotes inside the preset name test how the note quotes it: a name with single quotes
// is put in double ones.
PlannedInsert proq3() {
  PlannedInsert p;
  p.kind = "Q3";
  p.name = "VST3: Pro-Q 3 (FabFilter)";
  p.q3 = true;
  p.q3_preset = "Vocal 'air'";
  p.value_lists.push_back(controls({{"__doc", PlugValue::of_bytes(std::string(1234, 'd'))}}));
  p.notes = {"its saved settings come from an older Pro-Q 3"};
  return p;
}

// Unlike the EQ3 and Dyn3 inserts nothing is converted, so the request must hold the document at
// its full size. The planner's note goes to the notes of the library and not to the report pairs.
TEST(mm2plugs_stock, pro_q3_is_handed_over_whole) {
  {
    Call call;
    call.work.widened_so_far = true;
    PlannedInsert p = proq3();
    // Both flags are set together so that the request must carry both and the note must name both,
    // bypass first.
    p.flag_words = {"bypass", "inactive"};
    call.write(p);
    ASSERT_EQ(call.result.requests.size(), 1u);
    const InsertRequest& r = call.result.requests[0];
    EXPECT_EQ(r.kind, "Q3");
    EXPECT_EQ(r.flag_words, p.flag_words);
    EXPECT_EQ(r.values.at("__doc").data.size(), 1234u);
    EXPECT_TRUE(r.values.at("__chain2").truthy());
    EXPECT_FALSE(r.values.contains("__lanes"));
    EXPECT_EQ(call.lib.notes,
              (std::vector<std::string>{
                  kLabel + ": plug-in VST3: Pro-Q 3 (FabFilter) is written as FabFilter Pro-Q 3 in Pro Tools, BYPASSED "
                           "as in the project, made INACTIVE (offline in the project), with its own saved settings "
                           "(1234 bytes, preset name \"Vocal 'air'\"), handed over whole",
                  kLabel + ": plug-in VST3: Pro-Q 3 (FabFilter): its saved settings come from an older Pro-Q 3"}));
    EXPECT_TRUE(call.lib.report_pairs.empty());
    EXPECT_TRUE(call.result.written_plugins.empty());
  }
  // With ten inserts held there is no room for the plug-in or for a placeholder, so the report
  // line is the only trace of it.
  Call ten({chain_target("Bass", 1)}, 10);
  ten.write(proq3());
  EXPECT_EQ(ten.result.requests.size(), 10u);
  EXPECT_EQ(ten.lib.report_pairs,
            (Pairs{{kLabel, "plug-in VST3: Pro-Q 3 (FabFilter): NOT written: a Pro Tools track holds ten inserts"}}));
  EXPECT_TRUE(ten.lib.notes.empty());

  Call call;
  PlannedInsert p = proq3();
  // An empty set of values is a planning error, not something wrong in the project, so it must
  // surface as a thrown KeyError and not as a refusal line.
  p.value_lists[0] = PlugDict();
  try {
    call.write(p);
    ADD_FAILURE() << "no KeyError";
  } catch (const ex::Crash& e) {
    EXPECT_EQ(e.message, "KeyError: '__doc'");
  }
}

}  // namespace
}  // namespace korrin
