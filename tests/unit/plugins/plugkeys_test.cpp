// Side-chain key inputs settled against the sends planner's decisions: written keys, the notes
// of keys not written, Dyn3's provisional note taken back, and the key plan of a sends plan.
#include "plugins/ptx_plugkeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "support/plug_listing_chain.h"
#include "support/plug_listing_lanes.h"
#include "support/support.h"

namespace korrin {
namespace {

// The same name is used for requests, inserts and decisions, because a decision is matched to a
// key by plug-in name as well as track.
const std::string kComp = "VST: ReaComp (Cockos)";
const std::string kProvisional =
    "plug-in VST: ReaComp (Cockos), its detector input (a key or both): NOT written, Dyn3 listens to the track itself";

// A library and one chain on track 3 whose inserts are ReaComps, each with its provisional
// note and key request on channel 2 (3/4).
struct Fixture {
  PlugLibrary lib;
  std::vector<ChainResult> chains;
  // With one insert the report holds "earlier" at 0, the provisional note at 1 and "later 0" at 2.
  // The notes on both sides of the provisional one, each with its own grade, reveal whether a
  // removal shifts the grades along with the lines.
  Fixture(std::size_t comps, const std::string& kind = "COMP") {
    ChainResult chain;
    chain.number = 3;
    chain.label = "track 3 'Bus'";
    pair_list_add(lib, "track 1 'A'", "earlier", "silent");
    for (std::size_t k = 0; k < comps; ++k) {
      chain.requests.push_back({kComp, {}, {}, {}});
      // An empty grade leaves no entry for this line in report_grades, so the map has gaps and its
      // size differs from the number of lines.
      pair_list_add(lib, chain.label, kProvisional, "");
      pair_list_add(lib, chain.label, "later " + std::to_string(k), "differently");
      PlannedInsert insert;
      insert.name = kComp;
      insert.kind = kind;
      insert.key_wanted = true;
      insert.key_kind = 2;
      insert.key_channel = 2;
      // The kind chooses the path: COMP is settled as Dyn3, TAUGHT as the plug-in named by this
      // teacher key.
      insert.teacher_key = kind == "TAUGHT" ? "FabFFC2p" : "";
      // Called after the later note is already in the report, so the recorded line index has to
      // point at the provisional note and not at the last line.
      lib.key_note(chain, insert);
    }
    chains.push_back(std::move(chain));
  }
  PlugDict& values(std::size_t k) { return chains[0].requests[k].values; }
};

// Track 3 and source 2 agree with the fixture's chain and the arrivals below; a test that wants a
// mismatch changes one field of the result.
KeyDecision written(const std::string& bus, const std::string& aux) {
  KeyDecision d;
  d.entry.plugin_name = kComp;
  d.entry.track_number = 3;
  d.entry.source_number = 2;
  d.entry.aux_track = aux;
  d.entry.bus = bus;
  d.entry.written = true;
  return d;
}

SendsKeyPlan arriving(std::vector<KeyDecision> decisions) {
  SendsKeyPlan plan;
  // Channels are zero-based and kept as text: "0" is the track's own pair 1/2 and "2" is the key
  // pair 3/4 that the fixture's inserts listen to.
  plan.arrivals[3] = {"0", "2"};
  plan.decisions = std::move(decisions);
  return plan;
}

TEST(plugkeys, texts) {
  // The pair is numbered from one, so channel 2 reads as 3/4; a negative channel stands for one
  // that could not be determined.
  EXPECT_EQ(key_channels_text(2), "3/4");
  EXPECT_EQ(key_channels_text(-1), "?");
  // A stereo bus is cut at the hyphen to its left leg, while a bus without a hyphen keeps its
  // whole number.
  EXPECT_EQ(key_input_name("Bus 3-4"), "Bus 3");
  EXPECT_EQ(key_input_name("Bus 5-6"), "Bus 5");
  EXPECT_EQ(key_input_name("Bus 9-10"), "Bus 9");
  EXPECT_EQ(key_input_name("Bus 12"), "Bus 12");
  // A name too short to hold a number still gives the bare prefix.
  EXPECT_EQ(key_input_name("Bu"), "Bus ");
}

TEST(plugkeys, a_written_key_takes_back_the_provisional_note) {
  Fixture f(1);
  ASSERT_EQ(f.chains[0].key_wants.size(), 1u);
  // Index 1 is the provisional note, though "later 0" already follows it at 2. Removal depends on
  // this index.
  ASSERT_EQ(f.chains[0].key_wants[0].line_index, 1);
  SendsKeyPlan plan = arriving({written("Bus 3-4", "Kick Key")});
  key_input(f.lib, f.chains, &plan);
  EXPECT_EQ(f.values(0).at("l_sldE").integer, 1);
  EXPECT_EQ(f.values(0).at("__key").data, "Bus 3");
  // Marking the decision used is what stops a second insert of the same name from taking it again.
  EXPECT_TRUE(plan.decisions[0].used);
  ASSERT_EQ(f.lib.report_pairs.size(), 2u);
  EXPECT_EQ(f.lib.report_pairs[1].second, "later 0");
  EXPECT_EQ(f.lib.report_grades.at(0), "silent");
  EXPECT_EQ(f.lib.report_grades.at(1), "differently");
  EXPECT_EQ(f.lib.report_grades.size(), 2u);
  ASSERT_EQ(f.lib.notes.size(), 1u);
  EXPECT_EQ(f.lib.notes[0], "track 3 'Bus': plug-in VST: ReaComp (Cockos): its key, the post-fader receive from track "
                            "2 on channels 3/4, is written as the Dyn3's key input 'Bus 3' (the left leg of 'Bus 3-4', "
                            "the bus of aux track 'Kick Key'), External Key on");
}

// Both decisions match both inserts by name, track and source, so order alone tells them apart.
// The report starts as earlier, provisional, later 0, provisional, later 1; once the first
// provisional note is gone the second stands at 2 instead of 3, and its removal must allow for
// that.
TEST(plugkeys, two_inserts_of_one_name_take_the_decisions_in_order) {
  Fixture f(2);
  SendsKeyPlan plan = arriving({written("Bus 3-4", "A Key"), written("Bus 5-6", "B Key")});
  key_input(f.lib, f.chains, &plan);
  EXPECT_EQ(f.values(0).at("__key").data, "Bus 3");
  EXPECT_EQ(f.values(1).at("__key").data, "Bus 5");
  // Both provisional notes are gone, each later note keeps its grade.
  ASSERT_EQ(f.lib.report_pairs.size(), 3u);
  EXPECT_EQ(f.lib.report_pairs[1].second, "later 0");
  EXPECT_EQ(f.lib.report_pairs[2].second, "later 1");
  EXPECT_EQ(f.lib.report_grades.at(2), "differently");
  // Five lines shrink to three, so no grade may remain beyond index 2.
  EXPECT_EQ(f.lib.report_grades.count(3), 0u);
}

TEST(plugkeys, keys_not_written) {
  struct Case {
    std::vector<KeyDecision> decisions;
    std::string reason;
  };
  KeyDecision refused = written("Bus 3-4", "K");
  // Three ways to end without a key follow: a refusal with its own reason, a refusal without one,
  // which gets a stock reason, and no matching decision, either because it belongs to track 4 or
  // because the list is empty.
  refused.entry.written = false;
  refused.entry.reason = "the receive is muted";
  KeyDecision silent = written("Bus 3-4", "K");
  silent.entry.written = false;
  KeyDecision other_track = written("Bus 3-4", "K");
  other_track.entry.track_number = 4;
  const std::vector<Case> cases = {
      {{refused}, "the receive is muted"},
      {{silent}, "the sends element did not write its key path"},
      {{other_track}, "the sends element made no decision for it"},
      {{}, "the sends element made no decision for it"},
  };
  for (const Case& c : cases) {
    Fixture f(1);
    // The key does arrive on channel 2 here, so the outcome rests on the decision alone and not on
    // silence.
    SendsKeyPlan plan = arriving(c.decisions);
    key_input(f.lib, f.chains, &plan);
    // Neither the key name nor the External Key switch may be set: switching it on without an
    // input would make Dyn3 hear silence instead of the track.
    EXPECT_FALSE(f.values(0).contains("__key")) << c.reason;
    EXPECT_FALSE(f.values(0).contains("l_sldE")) << c.reason;
    EXPECT_TRUE(f.lib.notes.empty()) << c.reason;
    // The three original lines stay, the provisional one included, and the refusal is appended as
    // a fourth without a grade.
    ASSERT_EQ(f.lib.report_pairs.size(), 4u) << c.reason;
    EXPECT_EQ(f.lib.report_pairs[1].second, kProvisional);
    EXPECT_EQ(f.lib.report_pairs[3].second, "plug-in " + kComp + ": its key (what arrives on channels 3/4) NOT written: " +
                                                c.reason + "; Dyn3 listens to the track itself");
    EXPECT_EQ(f.lib.report_grades.count(3), 0u);
  }
  // A decision that is written with a reason text still writes the key.
  Fixture f(1);
  // The written flag decides; a reason text beside it does not turn the decision into a refusal.
  KeyDecision noted = written("Bus 3-4", "K");
  noted.entry.reason = "a remark";
  SendsKeyPlan plan = arriving({noted});
  key_input(f.lib, f.chains, &plan);
  EXPECT_EQ(f.values(0).at("__key").data, "Bus 3");
}

TEST(plugkeys, nothing_arriving) {
  {
    // Dyn3: External Key on, no key input, the provisional note gone, grades kept in place.
    Fixture f(1);
    // A null plan counts as nothing arriving, not as an error.
    key_input(f.lib, f.chains, nullptr);
    EXPECT_EQ(f.values(0).at("l_sldE").integer, 1);
    EXPECT_FALSE(f.values(0).contains("__key"));
    // One line removed and one appended keeps the count at three, with the new line last at index
    // 2.
    ASSERT_EQ(f.lib.report_pairs.size(), 3u);
    EXPECT_EQ(f.lib.report_pairs[1].second, "later 0");
    EXPECT_EQ(f.lib.report_grades.at(1), "differently");
    EXPECT_EQ(f.lib.report_pairs[2].second,
              "plug-in " + kComp + " listens to its key channels 3/4 and nothing arrives there in the project: written "
                                   "with External Key on and no key input, so Dyn3 too hears silence and never acts");
    EXPECT_EQ(f.lib.report_grades.at(2), "faithful");
  }
  {
    // Arrivals on other channels count as nothing.
    Fixture f(1);
    SendsKeyPlan plan;
    // The insert listens to channel 2, and "0" and "4" do not include it, so this gives the same
    // result as no plan at all.
    plan.arrivals[3] = {"0", "4"};
    key_input(f.lib, f.chains, &plan);
    EXPECT_EQ(f.values(0).at("l_sldE").integer, 1);
  }
  {
    // Pro-C 2 is bypassed; with FALTRIX_KEYBYP=0 it is written as it is.
    Fixture f(1, "TAUGHT");
    key_input(f.lib, f.chains, nullptr);
    // Silence on the key is expressed for this plug-in by bypassing it, not by the External Key
    // value that Dyn3 gets.
    EXPECT_EQ(f.chains[0].requests[0].flag_words.count("bypass"), 1u);
    EXPECT_NE(f.lib.report_pairs.back().second.find("so it is written BYPASSED"), std::string::npos);
    EXPECT_EQ(f.lib.report_grades.at(f.lib.report_pairs.size() - 1), "differently");
    ::setenv("FALTRIX_KEYBYP", "0", 1);
    // Built and settled while the variable is set. The environment belongs to the whole process,
    // so the variable is removed right afterwards to keep it from changing later tests.
    Fixture g(1, "TAUGHT");
    key_input(g.lib, g.chains, nullptr);
    ::unsetenv("FALTRIX_KEYBYP");
    EXPECT_TRUE(g.chains[0].requests[0].flag_words.empty());
    EXPECT_TRUE(g.lib.report_pairs.back().second.ends_with("No key input is written"));
  }
  {
    // A taught plug-in keyed by the any-key rule that hears nothing gets no note at all.
    Fixture f(1, "TAUGHT");
    // Set on the recorded want after the fixture is built, because key_input reads it from there.
    f.chains[0].key_wants[0].key_any = true;
    const std::size_t before = f.lib.report_pairs.size();
    key_input(f.lib, f.chains, nullptr);
    EXPECT_EQ(f.lib.report_pairs.size(), before);
    EXPECT_TRUE(f.chains[0].requests[0].flag_words.empty());
  }
  {
    Fixture f(1);
    // Nothing arrives here either, yet the result is a refusal and not the silence note, so an
    // unreadable channel has to be tested before the arrivals.
    f.chains[0].key_wants[0].key_channel = -1;
    key_input(f.lib, f.chains, nullptr);
    EXPECT_EQ(f.lib.report_pairs.back().second,
              "plug-in " + kComp + ": its key (what arrives on channels ?) NOT written: its key pins read other "
                                   "channels than a pair, or its pin map is not the form read; Dyn3 listens to the "
                                   "track itself");
  }
}

TEST(plugkeys, key_plan_of_a_sends_plan) {
  SendsPlan plan;
  KeyReceiveEntry e;
  e.plugin_name = kComp;
  e.track_number = 3;
  e.mode = 1;
  e.source_number = 2;
  e.aux_track = "Kick Key";
  e.bus = "Bus 3-4";
  e.written = true;
  plan.key_inputs.push_back(e);
  ReceiveLine kept;
  // The ninth token, index 8, is the channel a receive arrives on; here it is 4.
  kept.tokens = {"1", "0", "1", "0", "0", "0", "0", "0", "4"};
  plan.key_receives[5] = {kept};
  TrackScan row;
  row.number = 3;
  ReceiveLine r;
  r.tokens = {"1", "0", "1", "0", "0", "0", "0", "0", "2"};
  ReceiveLine folder = r;
  // A copy of r that differs in its folder mark and its channel, so a "6" among the arrivals would
  // show that folder receives had been counted.
  folder.from_folder = true;
  folder.tokens[8] = "6";
  row.receives = {r, folder};
  const SendsKeyPlan keys = sends_key_plan(plan, {row});
  // Track 3 takes its arrivals from its own scanned row, without the folder's 6. Track 5 has no
  // row and gets its arrival from the plan's key receives, so both sources feed the one map.
  EXPECT_EQ(keys.arrivals.at(3), (std::vector<std::string>{"2"}));
  EXPECT_EQ(keys.arrivals.at(5), (std::vector<std::string>{"4"}));
  ASSERT_EQ(keys.decisions.size(), 1u);
  EXPECT_EQ(keys.decisions[0].entry.track_number, 3);
  EXPECT_EQ(keys.decisions[0].entry.source_number, 2);
  EXPECT_EQ(keys.decisions[0].entry.plugin_name, kComp);
  EXPECT_TRUE(keys.decisions[0].entry.written);
  // Decisions start unused, since key_input claims them one at a time.
  EXPECT_FALSE(keys.decisions[0].used);
}

TEST(plugkeys, test_track_key_settled_against_its_sends_plan) {
  // The project comes from the fixtures directory, so the test is skipped, not failed, where that
  // is absent.
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::filesystem::path project = testing::fixture("rpp") / "exvertus__test_track.rpp";
  // Kept to compare at the end, showing that the listing leaves the project file as it was.
  const std::string before = testing::read_file(project);
  RppFlat flat;
  std::string error;
  ASSERT_TRUE(testing::flat_of_project(project, flat, error)) << error;
  PlugLibrary lib;
  const std::string text = testing::lanes_keys_listing(flat, lib);
  // Kick's receive arrives on channels 3/4; the planner decides no key yet, and no key is
  // claimed written.
  EXPECT_NE(text.find("on track 3 'Sidechained Bus', key channel 2 (3/4)"), std::string::npos) << text;
  // The trailing newline pins the list to exactly 0 and 2; a further channel would break the
  // match.
  EXPECT_NE(text.find("arriving on its track: 0 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("its key (what arrives on channels 3/4) NOT written: the sends element made no decision for it; "
                      "Dyn3 listens to the track itself"),
            std::string::npos)
      << text;
  EXPECT_EQ(testing::read_file(project), before);
}

}  // namespace
}  // namespace korrin
