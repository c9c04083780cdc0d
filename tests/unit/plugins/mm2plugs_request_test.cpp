// The plug-ins element's insert request: the wants in their order, the request text, the
// graded lines, and the insert step's outcomes (nothing asked, a step that fails).
#include "plugins/ptx_mm2plugs_request.h"

#include <gtest/gtest.h>

#include "driver/ptx_conversion.h"
#include "record/ptx_runtables.h"
#include "runtime/ptx_compat.h"
#include "record/ptx_steplist.h"
#include "support/env_switch.h"
#include "support/support.h"

namespace korrin {
namespace {

using mm2plugs::PlugsPass;

// An empty flag adds nothing, so flag_words stays empty unless a test names one: request("TAUGHT",
// "bypass") asks for kind TAUGHT, is named "TAUGHT insert" and has the single flag bypass.
InsertRequest request(const std::string& kind, const std::string& flag = "") {
  InsertRequest q;
  q.kind = kind;
  q.name = kind + " insert";
  if (!flag.empty()) q.flag_words.insert(flag);
  return q;
}

// Sets just the number, label, targets and requests; the tests that need a widened chain, a
// polarity Trim or written plug-ins set those fields on the result afterwards.
ChainResult result(std::int32_t number, std::vector<ChainTarget> targets,
                   std::vector<InsertRequest> requests) {
  ChainResult r;
  r.number = number;
  r.label = "track " + std::to_string(number);
  r.targets = std::move(targets);
  r.requests = std::move(requests);
  return r;
}

// Flattens each want to "track:kind", with "+flag" for each flag, so that a whole ordered list can
// be compared in one expectation. The wants' values are left out of the text, so a difference
// there would not show here.
std::vector<std::string> described(const std::vector<addinsert::InsertWant>& wants) {
  std::vector<std::string> out;
  for (const addinsert::InsertWant& w : wants) {
    std::string flags;
    for (const std::string& f : w.flags) flags += "+" + f;
    out.push_back(w.track_name + ":" + w.kind + flags);
  }
  return out;
}

// Pins the layout exactly, because the recorded step carries this text: a want is an array of
// track name, kind, values and flags, and each value is its name followed by a pair of type and
// content.
TEST(mm2plugs_request, the_request_text_is_compact_json) {
  addinsert::InsertWant want;
  want.track_name = std::string("A") + '\x01' + "\"B\"";
  want.kind = "COMP";
  want.values.set("gain", PlugValue::of_int(7));
  // A byte value is written as hex digits, since a byte such as ff is not valid UTF-8 by itself
  // and could not stand in JSON text as it is.
  want.values.set("__state", PlugValue::of_bytes(std::string("\x01\xff", 2)));
  want.flags = {"bypass", "inactive"};
  // The folder holds one backslash here, c:\q, which JSON escaping doubles; the expected literal
  // doubles it once more for C++.
  const std::string text = mm2plugs::request_text("c:\\q", {want});
  EXPECT_EQ(text,
            "{\"session_dir\":\"c:\\\\q\",\"wants\":[[\"A\\u0001\\\"B\\\"\",\"COMP\",[[\"gain\","
            "[\"int\",7]],[\"__state\",[\"bytes\",\"01ff\"]]],[\"bypass\",\"inactive\"]]]}");
  // With no wants the key is still there, holding an empty array.
  EXPECT_EQ(mm2plugs::request_text("", {}), "{\"session_dir\":\"\",\"wants\":[]}");
  // As the step records it: "@hex:" and the lower-case hex of those bytes.
  EXPECT_EQ(request_arg(text), "@hex:" + compat::hex(text));
  // Three bytes give six digits: the control byte becomes 01, keeping its leading zero.
  EXPECT_EQ(request_arg("{\x01}"), "@hex:7b017d");
}

// A chain's request goes to each of its targets, so the one TAUGHT request of chain 1 yields two
// wants, for Inst and for Aux 1, both with the bypass flag.
TEST(mm2plugs_request, wants_come_track_then_instrument_then_aux_then_master) {
  mm2ptx::ClipResult record;
  PlugsPass pass;
  pass.record = &record;
  // The instrument track's chain comes first in track order; its want still follows the
  // track's own.
  pass.results.push_back(result(1, {{"Inst", 2, 1, true}, {"Aux 1", 2, 2, false}},
                                {request("TAUGHT", "bypass")}));
  // Two requests of one chain keep their order, COMP ahead of GATE, as the order of the inserts on
  // the track depends on it.
  pass.results.push_back(result(2, {{"B", 1, 0, false}}, {request("COMP"), request("GATE")}));
  // A chain with a target but no request adds no want.
  pass.results.push_back(result(3, {{"C", 1, 0, false}}, {}));
  pass.made_auxes = {{1, "Aux 1"}};
  pass.master_ok = true;
  pass.master_requests = {request("EQ3")};

  std::vector<std::string> notes;
  EXPECT_EQ(described(mm2plugs::insert_wants(pass, notes)),
            (std::vector<std::string>{"B:COMP", "B:GATE", "Inst:TAUGHT+bypass",
                                      "Aux 1:TAUGHT+bypass"}));
  // The master's request is dropped with one line while no step has made a master track, even
  // though master_ok is set; the four other wants are unaffected.
  EXPECT_EQ(notes, std::vector<std::string>{
                       "Master plug-ins NOT WRITTEN: the session has no master fader track"});

  // The recorded addmaster step is where the master's track name comes from: its first argument,
  // "Master 1", becomes the track of the want.
  record.steps.push_back({"addmaster.py", {"Master 1", "--vol", "+0.0"}});
  // Lines are appended to the list, so the one from the first call has to go before the check that
  // the second call adds none.
  notes.clear();
  const std::vector<addinsert::InsertWant> wants = mm2plugs::insert_wants(pass, notes);
  EXPECT_TRUE(notes.empty());
  // The first call used nothing up: the same four wants come again, and the master's makes five,
  // in last place.
  ASSERT_EQ(wants.size(), 5u);
  EXPECT_EQ(described({wants.back()}), std::vector<std::string>{"Master 1:EQ3"});
}

// The lines about sends whose tap a plug-in or the polarity Trim moves, from a plan of one aux
// track fed by track 1 (pre-fader) and track 2 (pre-FX), whose written plug-ins are given.
std::vector<std::pair<std::string, std::string>> send_lines(
    const std::vector<std::string>& written_plugins) {
  mm2ptx::ClipResult record;
  PlugsPass pass;
  pass.record = &record;
  pass.sends_ok = true;
  AuxEntry aux;
  aux.name = "Verb";
  SendEntry pre;
  pre.source_number = 1;
  pre.pre_fader = true;
  SendEntry fx;
  fx.source_number = 2;
  fx.mode = 1;
  // A pre-FX send like the one before it, but from track 7, which has neither a plan nor a result;
  // it must give no line.
  SendEntry unplanned = fx;
  unplanned.source_number = 7;
  aux.sends = {pre, fx, unplanned};
  pass.sends_plan.aux_tracks.push_back(aux);
  ChainPlan plan;
  plan.number = 1;
  plan.label = "track 1 'Gtr'";
  pass.plans.push_back(plan);
  pass.results.push_back(result(1, {}, {}));
  // The Trim on track 1 is what brings out the pre-fader line, while the plug-ins written on track
  // 2 bring out the pre-FX line, so the two can be varied apart.
  pass.results.back().polarity_trim = true;
  pass.results.push_back(result(2, {}, {}));
  pass.results.back().written_plugins = written_plugins;
  mm2plugs::keys_and_send_lines(pass);
  // Pairs and grades are matched by index, and at() throws if a pair has no grade, so a line added
  // without one fails the test as well.
  for (std::size_t i = 0; i < pass.library.report_pairs.size(); ++i)
    EXPECT_EQ(pass.library.report_grades.at(i), "differently");
  return pass.library.report_pairs;
}

// The wording follows the number of written plug-ins: one is named with "does", two are joined by
// "and", and from three on the first is named and the rest counted. The line about track 1 is the
// same in each case, as it does not depend on that list.
TEST(mm2plugs_request, send_lines_name_the_plugins_a_send_carries) {
  using Lines = std::vector<std::pair<std::string, std::string>>;
  const std::string flipped =
      "its PRE-fader send to 'Verb': in REAPER it goes out UPRIGHT (the track's phase invert acts "
      "at the fader, after the pre-fader tap: measured); in Pro Tools the Trim that writes the "
      "polarity is an insert, ahead of every send, so this send goes out FLIPPED";
  const auto pre_fx = [](const std::string& list, const std::string& verb) {
    return "its pre-FX send to 'Verb': in REAPER it carries the track ahead of its plug-ins; a Pro "
           "Tools send leaves after the inserts, so this one carries what plug-in " + list + " " +
           verb + " to it (written as a PRE-fader send)";
  };
  // Track 2 has no plan: its line is named by its number.
  EXPECT_EQ(send_lines({"A", "B", "C"}),
            (Lines{{"track 1 'Gtr'", flipped}, {"track 2", pre_fx("A and 2 more", "do")}}));
  EXPECT_EQ(send_lines({"A", "B"}),
            (Lines{{"track 1 'Gtr'", flipped}, {"track 2", pre_fx("A and B", "do")}}));
  EXPECT_EQ(send_lines({"A"}), (Lines{{"track 1 'Gtr'", flipped}, {"track 2", pre_fx("A", "does")}}));
  // With no plug-in written on track 2, the pre-FX send carries nothing that differs from REAPER,
  // so its line goes away.
  EXPECT_EQ(send_lines({}), (Lines{{"track 1 'Gtr'", flipped}}));
  // Declared after the other calls so that they run without it. Setting the variable to 0 drops
  // the pre-FX line and leaves the polarity line.
  testing::EnvSwitch off("FALTRIX_PREFXNOTE", "0");
  EXPECT_EQ(send_lines({"A"}), (Lines{{"track 1 'Gtr'", flipped}}));
}

TEST(mm2plugs_request, lines_are_graded_or_not_written) {
  PlugLibrary lib;
  lib.notes = {"a library note"};
  pair_list_add(lib, "track 1 'A'", "plug-in X: written", "faithful");
  pair_list_add(lib, "track 1 'A'", "plug-in Y: close", "differently");
  pair_list_add(lib, "track 1 'A'", "plug-in Z: silent", "silent");
  // An empty grade marks a plug-in that was left out; it becomes a NOT WRITTEN line even when no
  // reason is passed.
  pair_list_add(lib, "track 1 'A'", "plug-in W: left out", "");
  std::vector<std::string> notes;
  mm2plugs::plugin_notes(lib, notes);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "NOTE (plug-ins): a library note",
                       "Plug-in FAITHFUL (track 1 'A'): plug-in X: written",
                       "Plug-in WRITTEN DIFFERENTLY (track 1 'A'): plug-in Y: close",
                       "Plug-in SILENT (track 1 'A'): plug-in Z: silent",
                       "Plug-in NOT WRITTEN (track 1 'A'): plug-in W: left out"}));
  notes.clear();
  // A reason overrides the grades: lines that claimed a result turn into NOT WRITTEN with the
  // reason in brackets, the line already ungraded keeps its own text without it, and the library
  // note is not repeated.
  mm2plugs::plugin_notes(lib, notes, "why");
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Plug-in NOT WRITTEN (track 1 'A'): plug-in X: written (why)",
                       "Plug-in NOT WRITTEN (track 1 'A'): plug-in Y: close (why)",
                       "Plug-in NOT WRITTEN (track 1 'A'): plug-in Z: silent (why)",
                       "Plug-in NOT WRITTEN (track 1 'A'): plug-in W: left out"}));
}

// Holds everything one call of write_request reads and changes. pass.record points at the record
// member of the same object, so a Step must not be copied or moved: the pointer would still refer
// to the old one.
struct Step {
  mm2ptx::ClipResult record;
  mm2ptx::ClipOpts opts;
  PlugsPass pass;
  Bytes session;
  std::vector<std::string> notes;
  std::string error;
  // Starts as true, the opposite of what the tests without an insert expect, so that a false there
  // shows the call did set it.
  bool written = true;
  bool ok = false;

  // The session is the 48 kHz template, and the library has one note and one line graded faithful,
  // so the notes after a run show whether the plug-in kept its grade.
  Step() {
    pass.record = &record;
    session = testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" +
                                 session_template_name(48000));
    pass.library.notes = {"a library note"};
    pair_list_add(pass.library, "track 1 'A'", "plug-in X: written as Dyn3", "faithful");
  }
  // The result and the written flag say different things: ok with written false means that the
  // pass goes on without inserts, while ok false means that the element failed.
  void run() { ok = mm2plugs::write_request(pass, session, notes, error, record, opts, written); }
};

TEST(mm2plugs_request, no_insert_asked_gives_the_lines_and_no_step) {
  // The faithful grade survives although nothing is inserted, because no insert was asked for and
  // so none is lacking.
  Step s;
  s.pass.results.push_back(result(1, {{"A", 1, 0, false}}, {}));
  const Bytes before = s.session;
  s.run();
  EXPECT_TRUE(s.ok);
  EXPECT_FALSE(s.written);
  EXPECT_EQ(s.session, before);
  EXPECT_TRUE(s.record.steps.empty());
  EXPECT_EQ(s.notes, (std::vector<std::string>{
                         "NOTE (plug-ins): a library note",
                         "Plug-in FAITHFUL (track 1 'A'): plug-in X: written as Dyn3"}));
}

TEST(mm2plugs_request, written_inserts_are_recorded_summed_and_graded) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  Step s;
  // Replaces the template with a session that has the two named tracks, since the insert step
  // fails when a want's track is not found.
  s.session = testing::read_file(testing::fixture("ptx/TestPTX.ptx"));
  s.opts.session_folder = "/tmp/S";
  s.pass.results.push_back(result(1, {{"monoTone", 1, 0, false}}, {request("EQ3")}));
  s.pass.results.push_back(result(2, {{"stereoTone", 2, 0, false}}, {}));
  // The notes about the Trims of a written chain change; those of a chain that asks nothing
  // stay.
  s.pass.note_edits.push_back({1, "Mix NOT WRITTEN (track 1", "", "NOTE (mix): track 1 rewritten", "", 0});
  // This edit's text matches the second note just as the first edit's matches the first, so that
  // note stays because of its chain and not because of a failed match.
  s.pass.note_edits.push_back({2, "Mix NOT WRITTEN (track 2", "", "NOTE (mix): track 2 rewritten", "", 0});
  s.notes = {"Mix NOT WRITTEN (track 1 'monoTone': fader)",
             "Mix NOT WRITTEN (track 2 'stereoTone': fader)"};
  s.run();
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_TRUE(s.written);
  EXPECT_EQ(s.notes, (std::vector<std::string>{
                         "NOTE (mix): track 1 rewritten",
                         "Mix NOT WRITTEN (track 2 'stereoTone': fader)",
                         "NOTE (plug-ins): a library note",
                         "Plug-in FAITHFUL (track 1 'A'): plug-in X: written as Dyn3",
                         "Plug-ins: 1 insert(s) written"}));
  ASSERT_EQ(s.record.steps.size(), 1u);
  EXPECT_EQ(s.record.steps[0].script, "mmplug.py");
  // The folder comes from opts.session_folder, and the two empty arrays are the values and flags
  // that this request lacks. Its name, "EQ3 insert", is not part of the text.
  EXPECT_EQ(s.record.steps[0].args,
            std::vector<std::string>{request_arg(
                "{\"session_dir\":\"/tmp/S\",\"wants\":[[\"monoTone\",\"EQ3\",[],[]]]}")});
  // Read back: the insert is on its track.
  const std::vector<addinsert::InsertReading> read = addinsert::read_insert_types(s.session);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].track_name, "monoTone");
}

TEST(mm2plugs_request, a_refused_instrument_output_writes_nothing_this_pass) {
  Step s;
  s.pass.sends_ok = true;
  AuxEntry aux;
  aux.name = "Inst 3-4";
  // Marks the aux as fed by the outputs of the instrument on "Inst", which ties it to the chain
  // below that targets the same track.
  aux.from_plugin_outputs = true;
  aux.instrument_track = "Inst";
  s.pass.sends_plan.aux_tracks.push_back(aux);
  s.pass.results.push_back(result(1, {{"Inst", 2, 1, true}}, {request("TAUGHT")}));
  const Bytes before = s.session;
  // This set lives outside the Step, so an entry left by an earlier test would satisfy the count
  // below; it is emptied again afterwards for the tests that follow.
  new_unwritten_instruments().clear();
  s.run();
  // The instrument is not written (its chain names none), so the pass runs again without its
  // outputs; this pass writes no insert and grades no plug-in.
  EXPECT_TRUE(s.ok);
  EXPECT_FALSE(s.written);
  EXPECT_EQ(s.session, before);
  EXPECT_TRUE(s.record.steps.empty());
  EXPECT_EQ(new_unwritten_instruments().count("Inst"), 1u);
  new_unwritten_instruments().clear();
  EXPECT_EQ(s.notes, std::vector<std::string>{
                         "Plug-in NOT WRITTEN (track 1 'A'): plug-in X: written as Dyn3 (no insert "
                         "is written in this pass: a multi-output instrument's outputs cannot be "
                         "written, and the conversion runs again without them)"});
}

// Unlike a refused instrument output, a failing step makes the call return false, but the session
// and the recorded steps are still as before, and the lines still go out with the step's error as
// their reason.
TEST(mm2plugs_request, a_failed_insert_step_grades_no_plugin) {
  Step s;
  s.pass.results.push_back(result(1, {{"No such track", 1, 0, false}}, {request("COMP")}));
  const Bytes before = s.session;
  s.run();
  EXPECT_FALSE(s.ok);
  EXPECT_FALSE(s.written);
  // rfind with position 0 tests for a prefix, as the text after "addinsert: " is not fixed here.
  EXPECT_EQ(s.error.rfind("addinsert: ", 0), 0u) << s.error;
  EXPECT_EQ(s.session, before);
  EXPECT_TRUE(s.record.steps.empty());
  ASSERT_EQ(s.notes.size(), 1u);
  EXPECT_EQ(s.notes[0], "Plug-in NOT WRITTEN (track 1 'A'): plug-in X: written as Dyn3 (the insert "
                        "step failed: " + s.error + ")");
}

TEST(mm2plugs_request, a_widened_track_the_probe_did_not_announce_ends_the_element) {
  Step s;
  ChainResult r = result(1, {{"A", 2, 0, false}}, {request("TAUGHT")});
  r.widened = true;
  r.written_name = "A";
  r.knob_unset = true;
  s.pass.results.push_back(r);
  s.run();
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.error,
            "plug-ins: a track a plug-in makes stereo needs a build or lanes the elements before "
            "this one were not told of (widen_probe did not run)");
  // The check ends the element before any line is given, so not even the NOT WRITTEN lines of a
  // failed insert step appear.
  EXPECT_TRUE(s.notes.empty());

  Step probed;
  probed.record.widen_probe_ran = true;
  // The probe ran here but announced "B" while the chain widens "A", so the tables differ by name
  // whatever the value, and the error is the mismatch instead of the missing probe.
  probed.record.widened["B"] = 1.0;
  probed.pass.results.push_back(r);
  probed.run();
  EXPECT_FALSE(probed.ok);
  EXPECT_EQ(probed.error,
            "plug-ins: the tracks a plug-in makes stereo are not the ones planned ahead of the "
            "sends and automation elements");
  EXPECT_TRUE(probed.notes.empty());
}

}  // namespace
}  // namespace korrin
