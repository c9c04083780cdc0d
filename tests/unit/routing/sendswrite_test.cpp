// The sends plan written: a made project through the program entry (the send, the aux input and
// fader read back, the steps and the summary), a plan refused, the request texts of the send
// lanes, the aux automation and the balance builds, the send lanes' limits and refusals, the
// knob rule of widened tracks, and a read-back mismatch that leaves nothing written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "routing/ptx_addsend.h"
#include "routing/ptx_sendswrite.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/cli_run.h"
#include "support/failure.h"
#include "support/media_tools.h"
#include "support/support.h"
#include "support/track_chain.h"
#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(KORRIN_SOURCE_DIR) + "/data";

struct Converted {
  testing::Outcome outcome;
  std::vector<std::string> notes;
  mm2ptx::ClipResult result;
  Bytes session;
};

Converted convert(const fs::path& project, const fs::path& folder) {
  Converted r;
  ConversionSetup setup = standard_setup();
  setup.program_folder = kData;
  r.outcome = testing::run_converter({project.string(), "-o", folder.string()}, setup,
                                     [&r](const RunRecord& record) {
                                       r.result = record.result;
                                       r.notes = record.notes;
                                     });
  const fs::path session = folder / (folder.filename().string() + ".ptx");
  if (fs::exists(session)) r.session = testing::read_file(session);
  return r;
}

std::vector<std::vector<std::string>> steps_named(const Converted& r, const std::string& script) {
  std::vector<std::vector<std::string>> out;
  for (const StepEntry& step : r.result.steps)
    if (step.script == script) out.push_back(step.args);
  return out;
}

bool has_note(const Converted& r, const std::string& text) {
  for (const std::string& note : r.notes)
    if (note.find(text) != std::string::npos) return true;
  return false;
}

std::string gtr_verb_project(const std::string& law) {
  return "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" + law +
         "  <TRACK\n    NAME \"Gtr\"\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
         "      <SOURCE WAVE\n        FILE \"gtr.wav\"\n      >\n    >\n  >\n"
         "  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n>\n";
}

TEST(sendswrite, a_send_into_an_aux_track_end_to_end) {
  testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (root / "gtr.wav").string(), "synth", "1", "sine", "440"}));
  testing::write_file(root / "p.rpp",
                      gtr_verb_project("  PANLAW 0.7071312\n  PANLAWFLAGS 3\n"));
  const Converted r = convert(root / "p.rpp", root / "S");
  ASSERT_EQ(r.outcome.code, 0) << r.outcome.out << r.outcome.err;
  EXPECT_FALSE(has_note(r, "Sends NOT WRITTEN"));
  EXPECT_EQ(steps_named(r, "mmaux.py"),
            (std::vector<std::vector<std::string>>{
                {"aux", "Verb"},
                {"send", "Gtr", "Bus 9-10", "Verb", "0", "0", "0", "0", "-100", "100"},
                {"auxmix", "Verb", "-30", "0", ""}}));
  EXPECT_TRUE(has_note(r, "Sends: 1 aux track(s), 1 send(s), 1 aux fader(s) set, 0 track(s) "
                          "with no main output"));

  // Read back: the send, the aux input, and the session proves.
  ASSERT_FALSE(r.session.empty());
  Tree tree;
  Bytes plain;
  ASSERT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, r.session, plain); }),
            "no failure");
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  std::uint64_t gtr = 0;
  std::uint64_t verb = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == "Gtr") gtr = i;
    if (entries[i].name == "Verb") verb = i;
  }
  std::vector<addsend::SendSlotReading> slots;
  bool aux_read = false;
  addsend::AuxInputReading input;
  addsend::read_send_slots(tree, gtr, true, verb, slots, aux_read, input);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].slot, 1u);
  EXPECT_EQ(slots[0].path_number, 18u);
  EXPECT_EQ(slots[0].path_name, "Bus 9-10");
  EXPECT_EQ(slots[0].level, 0);
  ASSERT_TRUE(aux_read);
  EXPECT_EQ(input.name, "Bus 9-10");
  EXPECT_EQ(input.marker, 2);
}

// A stereo track panned as a balance under a pan law one strip cannot play is rebuilt by the
// sends element: its send into a free stereo bus, no main output, and the two mono aux tracks
// on the bus halves, read back from the session.
TEST(sendswrite, a_balance_build_end_to_end) {
  testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "2",
                                 (root / "keys.wav").string(), "synth", "1", "sine", "440"}));
  testing::write_file(root / "p.rpp",
                      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                      "  PANLAW 1\n  PANLAWFLAGS 3\n"
                      "  <TRACK\n    NAME \"Keys\"\n    VOLPAN 1 0.3 -1 -1 1\n    <ITEM\n"
                      "      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n"
                      "        FILE \"keys.wav\"\n      >\n    >\n  >\n>\n");
  const Converted r = convert(root / "p.rpp", root / "S");
  ASSERT_EQ(r.outcome.code, 0) << r.outcome.out << r.outcome.err;
  EXPECT_FALSE(has_note(r, "Balance build NOT WRITTEN"));
  EXPECT_TRUE(has_note(r, "Balance build: 'Keys' into Bus 9-10, 'Keys (L)' and 'Keys (R)'"));
  bool recorded = false;
  for (const StepEntry& step : r.result.steps)
    recorded = recorded || (!step.args.empty() && step.args[0] == "balsplit");
  EXPECT_TRUE(recorded);
  Tree tree;
  Bytes plain;
  ASSERT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, r.session, plain); }),
            "no failure");
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  std::vector<std::string> names;
  for (const NameListEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Keys", "Keys (L)", "Keys (R)"}));
}

TEST(sendswrite, no_aux_fader_under_a_pan_law_of_one) {
  testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (root / "gtr.wav").string(), "synth", "1", "sine", "440"}));
  // Gtr also plays to two hardware outputs, which no step writes: one note names them.
  std::string text = gtr_verb_project("  PANLAW 1\n");
  const std::string gtr = "    NAME \"Gtr\"\n";
  text.replace(text.find(gtr), gtr.size(),
               gtr + "    HWOUT 0 0 1 0 0 0 0 -1:U -1\n    HWOUT 2 0 1 0 0 0 0 -1:U -1\n");
  testing::write_file(root / "p.rpp", text);
  const Converted r = convert(root / "p.rpp", root / "S");
  ASSERT_EQ(r.outcome.code, 0) << r.outcome.out << r.outcome.err;
  for (const auto& args : steps_named(r, "mmaux.py")) EXPECT_NE(args.at(0), "auxmix");
  EXPECT_TRUE(has_note(r, "Sends: 1 aux track(s), 1 send(s), 0 aux fader(s) set"));
  EXPECT_TRUE(has_note(r, "Hardware outputs NOT WRITTEN (track 1 'Gtr'): 2 hardware output(s) "
                          "(HWOUT)"));
}

Bytes gtr_session() {
  std::vector<addtracks::NewTrackReport> reports;
  return addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 1}, {"Keys", 1}}, reports);
}

SendsPlan one_send_plan() {
  SendsPlan plan;
  AuxEntry aux;
  aux.name = "Verb";
  aux.input_bus = "Bus 9-10";
  aux.fader = -30;
  SendEntry send;
  send.source_name = "Gtr";
  aux.sends.push_back(send);
  plan.aux_tracks.push_back(aux);
  return plan;
}

TEST(sendswrite, a_plan_with_a_track_to_clear_and_the_second_send_into_one_aux) {
  SendsPlan plan = one_send_plan();
  SendEntry second;
  second.source_name = "Keys";
  second.level = -60;
  second.pre_fader = true;
  plan.aux_tracks[0].sends.push_back(second);
  plan.outputs_to_clear = {"Gtr"};
  StepList steps;
  std::vector<std::string> notes;
  Bytes out;
  ASSERT_EQ(testing::failure_of([&] { out = mmsends::write(gtr_session(), plan, steps, notes); }),
            "no failure");
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[2].args,
            (std::vector<std::string>{"send", "Keys", "Bus 9-10", "", "-60", "1", "0", "0",
                                      "-100", "100"}));
  EXPECT_EQ(steps[4].script, "clearout.py");
  EXPECT_EQ(steps[4].args, std::vector<std::string>{"Gtr"});
  EXPECT_EQ(notes, (std::vector<std::string>{"Sends: 1 aux track(s), 2 send(s), 1 aux fader(s) "
                                             "set, 1 track(s) with no main output"}));
  Tree tree;
  Bytes plain;
  EXPECT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, out, plain); }), "no failure");
}

TEST(sendswrite, a_failing_edit_ends_the_call_with_its_context) {
  const Bytes in = gtr_session();
  SendsPlan plan = one_send_plan();
  plan.aux_tracks[0].sends[0].source_name = "Nobody";
  StepList steps;
  std::vector<std::string> notes;
  const std::string failure =
      testing::failure_of([&] { mmsends::write(in, plan, steps, notes); });
  EXPECT_EQ(failure.rfind("Refuse: addsend (Nobody to Verb): ", 0), 0u) << failure;
  plan = one_send_plan();
  plan.buses_to_add = {"Bus 9-10"};
  const std::string bus = testing::failure_of([&] { mmsends::write(in, plan, steps, notes); });
  EXPECT_EQ(bus.rfind("Refuse: addbus (Bus 9-10): ", 0), 0u) << bus;
}

TEST(sendswrite, request_texts) {
  BalanceBuild build;
  build.name = "Keys";
  build.bus = "Bus 9-10";
  build.left_volume = {0, {}};
  build.right_volume = {0, {{48000, -60}}};
  build.first_flag = true;
  build.left_aux_pan = -100;
  build.right_aux_pan = 100;
  EXPECT_EQ(mmsends::build_request(build, false),
            "[\"Keys\",\"Bus 9-10\",[0,[]],[0,[[48000,-60]]],true,[-100,100],null]");
  EXPECT_EQ(mmsends::build_request(build, true),
            "[\"Keys\",\"Bus 9-10\",[0,[]],[0,[[48000,-60]]],true,[-100,100],null,true]");
  EXPECT_EQ(compat::tagged_hex("[[\"Aux 1\",0,[]]]"), "@hex:5b5b224175782031222c302c5b5d5d5d");
}

// A session with Gtr's send into Verb written, and the send's slot.
Bytes with_send(std::int64_t& slot) {
  SendsPlan plan = one_send_plan();
  plan.aux_tracks[0].fader = 0;
  StepList steps;
  std::vector<std::string> notes;
  slot = 1;
  return mmsends::write(gtr_session(), plan, steps, notes);
}

TEST(sendswrite, send_lanes_limits_and_request) {
  std::int64_t slot = 0;
  const Bytes in = with_send(slot);
  struct Case {
    const char* what;
    BreakpointList level;
    bool level_given;
    BreakpointList mute;
    bool mute_given;
    bool ticks;
    const char* failure;  // "" when written
  };
  const std::vector<Case> cases = {
      {"level limits", {0, {{0, -1440}, {4294967295LL, 120}}}, true, {}, false, false, ""},
      {"level below", {0, {{0, -1441}}}, true, {}, false, false, "level breakpoint out of range"},
      {"level above", {0, {{0, 121}}}, true, {}, false, false, "level breakpoint out of range"},
      {"mute 2", {}, false, {0, {{0, 2}}}, true, false, "mute breakpoint out of range"},
      {"mute -1", {}, false, {0, {{0, -1}}}, true, false, "mute breakpoint out of range"},
      {"position 2^32", {0, {{4294967296LL, 0}}}, true, {}, false, false, "out of range"},
      {"negative", {0, {{-1, 0}}}, true, {}, false, false, "out of range"},
      {"same place", {0, {{5, 0}, {5, 1}}}, true, {}, false, false, "out of range or order"},
      {"other start", {-10, {{5, 0}}}, true, {}, false, false, "is not the value"},
      {"ticks", {0, {{5, 0}}}, true, {}, false, true,
       "its level lane counts in samples, the breakpoints given are in ticks"},
      {"no breakpoint", {0, {}}, true, {}, false, false, "IndexError: list index out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SendEntry e;
    e.source_name = "Gtr";
    e.level_lane_given = c.level_given;
    e.level_lane = c.level;
    e.mute_lane_given = c.mute_given;
    e.mute_lane = c.mute;
    e.lanes_in_ticks = c.ticks;
    StepList steps;
    const std::string failure =
        testing::failure_of([&] { mmsends::send_lanes(in, e, 1, steps); });
    if (std::string(c.failure).empty()) {
      EXPECT_EQ(failure, "no failure");
      EXPECT_EQ(steps.size(), 1u);
    } else {
      EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
      EXPECT_TRUE(steps.empty());
    }
  }
  SendEntry e;
  e.source_name = "Gtr";
  StepList steps;
  EXPECT_EQ(mmsends::send_lanes(in, e, 0, steps), in);  // neither lane: nothing read
  e.level_lane_given = true;
  e.level_lane = {0, {{0, 0}, {48000, -60}}};
  EXPECT_EQ(testing::failure_of([&] { mmsends::send_lanes(in, e, 0, steps); }),
            "Refuse: the send in slot 0 of 'Gtr': no send there");
  EXPECT_EQ(testing::failure_of([&] { mmsends::send_lanes(in, e, 2, steps); }),
            "Refuse: the send in slot 2 of 'Gtr': no send there");
  e.source_name = "Gtr";
  mmsends::send_lanes(in, e, 1, steps);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].script, "autolib.py");
  EXPECT_EQ(steps[0].args.at(0), "send");
  EXPECT_EQ(steps[0].args.at(1),
            compat::tagged_hex("[\"Gtr\",1,[0,[[0,0],[48000,-60]]],null,false]"));
}

TEST(sendswrite, aux_automation_requests) {
  std::vector<addtracks::NewTrackReport> reports;
  addaux::AuxTrackReport report;
  const Bytes in = addaux::add_aux(testing::shipped_empty(), "Verb", 2, report);
  AuxEntry aux;
  aux.name = "Verb";
  StepList steps;
  EXPECT_EQ(mmsends::aux_wants_json(in, aux, steps), in);
  EXPECT_TRUE(steps.empty());
  aux.lanes.has_mute = true;
  aux.lanes.mute = {0, {{48000, 1}}};
  aux.lanes.has_volume = true;
  aux.lanes.volume = {0, {{48000, -60}}};
  aux.lanes.has_right_knob = true;
  aux.lanes.right_knob = {100, {{48000, 50}}};
  const std::string failure =
      testing::failure_of([&] { mmsends::aux_wants_json(in, aux, steps); });
  EXPECT_EQ(failure, "no failure");
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].args,
            (std::vector<std::string>{"mute", compat::tagged_hex("[[\"Verb\",0,[[48000,1]]]]")}));
  EXPECT_EQ(steps[1].args.at(0), "volume");
  EXPECT_EQ(steps[1].args.at(1),
            compat::tagged_hex("{\"wants\":[[\"Verb\",0,[[48000,-60]]]],\"pans\":{\"Verb\":{"
                               "\"panr\":[100,[[48000,50]]]}}}"));
}

TEST(sendswrite, the_knob_rule_of_widened_tracks) {
  const auto planned = [] {
    SendsPlan plan = one_send_plan();
    SendEntry& s = plan.aux_tracks[0].sends[0];
    s.taken_by_build = true;
    s.pre_fader = true;
    s.gain = 0.5;
    s.level = 5;
    s.pan = 30;
    s.remark = "a remark";
    plan.notes = {"a remark", "other", "a remark"};
    return plan;
  };
  struct Case {
    const char* value;  // nullptr: unset
    bool rule_on;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"0", false}, Case{"00", true}, Case{"", true}}) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    if (c.value == nullptr)
      unsetenv("FALTRIX_WIDESENDKNOB");
    else
      setenv("FALTRIX_WIDESENDKNOB", c.value, 1);
    SendsPlan plan = planned();
    mmsends::wide_send_knobs(plan, {{"Gtr", 0.5}});
    const SendEntry& s = plan.aux_tracks[0].sends[0];
    EXPECT_TRUE(s.wide);
    EXPECT_EQ(s.level, c.rule_on ? -60 : 5);
    EXPECT_EQ(s.pan, c.rule_on ? 0 : 30);
    EXPECT_EQ(plan.notes.size(), c.rule_on ? 1u : 3u);
  }
  unsetenv("FALTRIX_WIDESENDKNOB");
  SendsPlan plan = planned();
  mmsends::wide_send_knobs(plan, {});
  EXPECT_FALSE(plan.aux_tracks[0].sends[0].wide);
}

}  // namespace
}  // namespace korrin
