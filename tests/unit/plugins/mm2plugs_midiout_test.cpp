// The plug-ins element's last phases on sessions grown from the shipped template: instrument
// tracks given their instrument as MIDI output, MIDI tracks routed to it (and a refused route,
// which only costs a note), the switches that turn both off, and the knobs and faders of the
// mono tracks a plug-in makes stereo with their refusals.
#include "plugins/ptx_mm2plugs_midiout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tracks/ptx_panner.h"
#include "plugins/ptx_addinsert.h"
#include "mix/ptx_setmix.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "record/ptx_steplist.h"
#include "support/cli_run.h"
#include "support/env_switch.h"
#include "support/plug_sections.h"
#include "support/state_samples.h"
#include "support/support.h"
#include "support/teacher_writer.h"
#include "support/track_chain.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

using Notes = std::vector<std::string>;

constexpr const char* kVital = "VSTi: Vital (Vital Audio)";

// The stereo audio track "Gtr", the MIDI track "Pad" and the instrument track "Keys".
const Bytes& midi_session() {
  static const Bytes made = testing::gtr_and_midi({{"Pad", 0}, {"Keys", 7}});
  return made;
}

ChainResult instrument_result(const std::string& track, const std::string& instrument) {
  ChainResult r;
  r.number = 2;
  r.label = "track 2 " + compat::repr_os_str(track);
  r.targets = {{track, 2, 1, true}};
  r.instrument = instrument;
  return r;
}

// The record of a MIDI element that made Pad (sending all its MIDI channels to track 2) and
// the instrument track Keys, or a receiving track of another name.
mm2ptx::ClipResult routed_record(const std::string& sender = "Pad") {
  mm2ptx::ClipResult record;
  record.midi_track_details = {{1, sender, "track 1 " + compat::repr_os_str(sender), "", false},
                               {2, "Keys", "track 2 'Keys'", "", true}};
  record.midi_routes = {{1, 2, "track 2 'Keys'", "0", false}};
  return record;
}

// The strip of the first track of the name in the proven session (null when none is).
Node* strip_named(const Bytes& stored, Tree& tree, const std::string& name) {
  ptxtree::load_proven_keyed(stored, tree);
  std::vector<NameListEntry> names;
  std::vector<Node*> strips;
  sessread::track_table(tree, names, strips);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].name == name) return strips[i];
  ADD_FAILURE() << "no track " << name;
  return nullptr;
}

// Byte 12 of the track's MIDI output run: its destination number, 0 for none.
std::uint32_t output_of(const Bytes& stored, const std::string& name) {
  Tree tree;
  const Node* strip = strip_named(stored, tree, name);
  if (strip == nullptr) return 0;
  const Node* run = ptxtree::first_run(*ptxtree::first_child_with_id(
      *ptxtree::first_child_with_id(*strip, 0x2611), 0x2036));
  return static_cast<std::uint8_t>(run->data[12]);
}

const StepEntry* step_named(const mm2ptx::ClipResult& record, const std::string& name) {
  for (const StepEntry& s : record.steps)
    if (s.script == name) return &s;
  return nullptr;
}

bool holds(const Notes& notes, const std::string& part) {
  return std::any_of(notes.begin(), notes.end(),
                     [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

// The MIDI planner's note about the receive into Keys, which a written route takes back.
const std::string kReceiveNote =
    "MIDI NOT WRITTEN (track 2 'Keys': a receive into a track that holds MIDI items: its MIDI "
    "routing (setmidiout) is the sends element's)";

const std::string kLeftToUs =
    "MIDI NOT WRITTEN (track 2 'Keys': its virtual instrument 'VSTi: Vital (Vital Audio)' on the "
    "INSTRUMENT track 'Keys', and the track's MIDI output to it: the plug-ins element)";

TEST(mm2plugs_midiout, an_instrument_track_gets_its_output_and_a_routed_track_shares_it) {
  mm2plugs::PlugsPass pass;
  pass.results.push_back(instrument_result("Keys", kVital));
  mm2ptx::ClipResult record = routed_record();
  Bytes session = midi_session();
  Notes notes = {"Earlier note", kLeftToUs, kReceiveNote};
  std::string error;
  ASSERT_TRUE(mm2plugs::midi_outputs(pass, session, notes, error, record)) << error;

  const StepEntry* out = step_named(record, "setmidiout.py");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->args, (std::vector<std::string>{std::string("Keys=") + kVital}));
  const StepEntry* routes = step_named(record, "setmidiroutes.py");
  ASSERT_NE(routes, nullptr);
  EXPECT_EQ(routes->args, (std::vector<std::string>{request_arg("[[\"Pad\",\"Keys\"]]")}));
  EXPECT_NE(output_of(session, "Keys"), 0u);
  EXPECT_NE(output_of(session, "Pad"), 0u);

  // The note that left the output to this element is taken back; the summaries follow.
  EXPECT_FALSE(holds(notes, "its virtual instrument"));
  EXPECT_FALSE(holds(notes, kReceiveNote));
  EXPECT_EQ(notes.front(), "Earlier note");
  EXPECT_TRUE(holds(notes, "Plug-ins: 1 instrument track(s) given their instrument as MIDI output"));
  EXPECT_TRUE(holds(notes, "Plug-ins: 1 MIDI track(s) given another track's instrument as MIDI "
                           "output"));
  EXPECT_TRUE(holds(notes, "Plug-ins: setmidiout: 'Pad': MIDI output -> "));
  EXPECT_TRUE(holds(notes, "NOTE (MIDI): track 1 'Pad': its MIDI items also play the instrument "
                           "on track 2 'Keys'"));
}

// End to end: an instrument track whose taught instrument is written (a teacher of one stereo
// save, its two states sharing a document, made here) gets that instrument as its MIDI output.
TEST(mm2plugs_midiout, a_written_taught_instrument_is_the_track_midi_output_end_to_end) {
  testing::TempDir dir;
  const TeacherSave save = testing::shared_document_save("AcmeEchoEc22", 2, "Echo");
  const std::filesystem::path teachers = dir.path() / "teachers.mtl";
  testing::write_file(teachers, testing::teacher_file({Teacher{"AcmeEcho", "1<ABCDEF01>", "Echo", {save}}}));
  const testing::EnvSwitch library("FALTRIX_TEACHERS", teachers.string().c_str());
  const testing::EnvSwitch tried("FALTRIX_TAUGHT_TRY", "AcmeEcho");
  const std::filesystem::path project = dir.path() / "p.rpp";
  testing::write_file(
      project, "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Keys\n"
               "    <FXCHAIN\n      SHOW 0\n" +
                   testing::vst_section("VSTi: Echo (Acme)", "1<ABCDEF01>",
                                        testing::reaper_document(testing::sample_document(600, 2))) +
                   "    >\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE MIDI\n"
                   "        HASDATA 1 960 QN\n        E 0 90 3c 60\n        E 480 80 3c 00\n"
                   "        E 1440 b0 7b 00\n      >\n    >\n  >\n>\n");
  const testing::ConvertedRun run = testing::convert_kept(project, dir.path() / "out" / "S");
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out;
  EXPECT_TRUE(holds(run.notes, "Plug-ins: 1 instrument track(s) given their instrument as MIDI output"))
      << run.outcome.out;
  EXPECT_TRUE(holds(run.notes, "track 1 'Keys': plug-in VSTi: Echo (Acme) is written as Echo in Pro Tools"))
      << run.outcome.out;
  const auto out = std::find_if(run.steps.begin(), run.steps.end(),
                                [](const StepEntry& s) { return s.script == "setmidiout.py"; });
  ASSERT_NE(out, run.steps.end()) << run.outcome.out;
  EXPECT_EQ(out->args, (std::vector<std::string>{"Keys=Echo"}));

  // Read back: the instrument is the strip's insert and the strip's MIDI output is set.
  const std::vector<addinsert::InsertReading> inserts = addinsert::read_insert_types(run.session);
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(inserts[0].track_name, "Keys");
  EXPECT_EQ(inserts[0].type_name, "Echo");
  EXPECT_FALSE(inserts[0].inactive);
  EXPECT_NE(output_of(run.session, "Keys"), 0u);
}

TEST(mm2plugs_midiout, a_refused_route_is_a_note_and_the_element_goes_on) {
  mm2plugs::PlugsPass pass;
  pass.results.push_back(instrument_result("Keys", kVital));
  // The record names the stereo audio track as the MIDI track routed to Keys: the route step
  // refuses it.
  mm2ptx::ClipResult record = routed_record("Gtr");
  Bytes session = midi_session();
  Notes notes = {kReceiveNote};
  std::string error;
  ASSERT_TRUE(mm2plugs::midi_outputs(pass, session, notes, error, record)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_NE(step_named(record, "setmidiout.py"), nullptr);
  EXPECT_EQ(step_named(record, "setmidiroutes.py"), nullptr);
  EXPECT_NE(output_of(session, "Keys"), 0u);
  EXPECT_TRUE(holds(notes, "MIDI NOT WRITTEN: the MIDI outputs of 1 MIDI layer or receiving "
                           "track(s) (setmidiout: b'Gtr' is not a MIDI or instrument track): "
                           "their clips play nothing in the session"));
  // The planner's note on the receive becomes the route's own refusal.
  EXPECT_FALSE(holds(notes, kReceiveNote));
  EXPECT_TRUE(holds(notes, "MIDI NOT WRITTEN (track 1 'Gtr'): its MIDI output to the instrument of "
                           "'Keys' is not written (setmidiout: b'Gtr' is not a MIDI or instrument "
                           "track), so its clips sound nowhere in the session"));
  EXPECT_FALSE(holds(notes, "NOTE (MIDI): "));
}

TEST(mm2plugs_midiout, the_switches_turn_outputs_and_routes_off) {
  struct Case {
    const char* name;
    bool outputs;  // the instrument track gets its output
  };
  for (const Case& c : {Case{"FALTRIX_MIDIOUT", false}, Case{"FALTRIX_MIDIROUTE", true}}) {
    SCOPED_TRACE(c.name);
    const testing::EnvSwitch off(c.name, "0");
    mm2plugs::PlugsPass pass;
    pass.results.push_back(instrument_result("Keys", kVital));
    mm2ptx::ClipResult record = routed_record();
    Bytes session = midi_session();
    Notes notes = {kReceiveNote};
    std::string error;
    ASSERT_TRUE(mm2plugs::midi_outputs(pass, session, notes, error, record)) << error;
    EXPECT_EQ(step_named(record, "setmidiout.py") != nullptr, c.outputs);
    EXPECT_EQ(output_of(session, "Keys") != 0, c.outputs);
    EXPECT_EQ(step_named(record, "setmidiroutes.py"), nullptr);
    EXPECT_EQ(output_of(session, "Pad"), 0u);
    EXPECT_TRUE(holds(notes, "Not written (its MIDI routing is not written by this tool here)"));
  }
}

TEST(mm2plugs_midiout, a_refused_instrument_output_ends_the_element) {
  mm2plugs::PlugsPass pass;
  pass.results.push_back(instrument_result("Gtr", kVital));
  mm2ptx::ClipResult record;
  Bytes session = midi_session();
  Notes notes;
  std::string error;
  EXPECT_FALSE(mm2plugs::midi_outputs(pass, session, notes, error, record));
  EXPECT_EQ(error, "setmidiout: b'Gtr' is not an instrument track");
  EXPECT_EQ(session, midi_session());
  EXPECT_TRUE(record.steps.empty());
  EXPECT_TRUE(notes.empty());

  // No instrument at all: nothing asked, nothing written.
  mm2plugs::PlugsPass none;
  none.results.push_back(instrument_result("Keys", ""));
  EXPECT_TRUE(mm2plugs::midi_outputs(none, session, notes, error, record));
  EXPECT_TRUE(record.steps.empty());
  EXPECT_EQ(session, midi_session());
}

// ---------------------------------------------------------------------------------------------
// Widened tracks.

// Mono audio tracks "Vox" (pan 25) and "Pad" (centred), and the stereo track "Gtr".
const Bytes& knob_session() {
  static const Bytes made = [] {
    std::vector<addtracks::NewTrackReport> reports;
    const Bytes s = addtracks::add_tracks(testing::shipped_empty(),
                                          {{"Vox", 1}, {"Pad", 1}, {"Gtr", 2}}, reports);
    setmix::MixRequest pan{"Vox", {false, true, false, false}, {0, 25, 0, 0}};
    std::vector<std::string> log;
    return setmix::run(s, {pan}, log);
  }();
  return made;
}

ChainResult widened(const std::string& name, bool unset, bool given, std::int32_t value) {
  ChainResult r;
  r.number = 1;
  r.label = "track 1 " + compat::repr_os_str(name);
  r.written_name = name;
  r.widened = true;
  r.knob_unset = unset;
  r.knob_given = given;
  r.knob_value = value;
  return r;
}

// The fader and both knobs of a track as its places hold them.
std::array<std::int32_t, 3> mix_of(const Bytes& stored, const std::string& name) {
  Tree tree;
  const Node* strip = strip_named(stored, tree, name);
  if (strip == nullptr) return {};
  const PannerRuns p = read_panner(*strip, name, kVolumeLane | kPanLane | kRightPanLane);
  return {fader_places(p, 0, name, false), fader_places(p, 1, name, false),
          fader_places(p, 2, name, false)};
}

TEST(mm2plugs_midiout, widened_tracks_get_their_knobs_hard_left_and_right) {
  const std::array<std::int32_t, 3> vox_before = mix_of(knob_session(), "Vox");
  ASSERT_EQ(vox_before[1], 25);
  mm2plugs::PlugsPass pass;
  // Vox leaves its fader to its lanes (the knob unset); Pad takes the chain writer's -3.5 dB;
  // a track that is not widened is not touched.
  pass.results.push_back(widened("Vox", true, false, 0));
  ChainResult plain = widened("Gtr", false, true, -60);
  plain.widened = false;
  pass.results.push_back(plain);
  pass.results.push_back(widened("Pad", false, true, -35));
  mm2ptx::ClipResult record;
  Bytes session = knob_session();
  Notes notes = {"NOTE (mix): track 1 'Vox': its pan as a balance", "NOTE (mix): track 1 'Voxx': kept",
                 "Other"};
  std::string error;
  ASSERT_TRUE(mm2plugs::widened_knobs(pass, session, notes, error, record)) << error;

  ASSERT_EQ(record.steps.size(), 1u);
  EXPECT_EQ(record.steps[0].script, "mmplug.py");
  EXPECT_EQ(record.steps[0].args, (std::vector<std::string>{"--knobs", "Vox=-@25", "Pad=-35"}));
  EXPECT_EQ(mix_of(session, "Vox"), (std::array<std::int32_t, 3>{vox_before[0], -100, 100}));
  EXPECT_EQ(mix_of(session, "Pad"), (std::array<std::int32_t, 3>{-35, -100, 100}));
  EXPECT_EQ(mix_of(session, "Gtr"), mix_of(knob_session(), "Gtr"));
  EXPECT_EQ(notes, (Notes{"NOTE (mix): track 1 'Voxx': kept", "Other",
                          "Plug-ins: 2 mono track(s) made stereo by an insert (knobs hard left "
                          "and right)"}));

  // Nothing widened: no step, no note, the session as it was.
  mm2plugs::PlugsPass none;
  mm2ptx::ClipResult untouched;
  Bytes same = knob_session();
  Notes kept;
  EXPECT_TRUE(mm2plugs::widened_knobs(none, same, kept, error, untouched));
  EXPECT_EQ(same, knob_session());
  EXPECT_TRUE(untouched.steps.empty());
  EXPECT_TRUE(kept.empty());
}

TEST(mm2plugs_midiout, a_widened_track_the_session_cannot_take_ends_the_element) {
  struct Case {
    ChainResult result;
    std::string error;
  };
  const Case cases[] = {
      {widened("Gtr", false, true, -20),
       "the plug-ins element's WIDEN: 'Gtr' is not a mono audio track: its insert was to make it "
       "stereo"},
      {widened("Nope", true, false, 0), "the plug-ins element's WIDEN: ValueError: 'Nope' is not in list"},
      // A knob given asks for a centred strip; Vox is panned 25.
      {widened("Vox", false, true, -20),
       "the plug-ins element's WIDEN: 'Vox' does not hold a mono strip's pans, 0 and 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    mm2plugs::PlugsPass pass;
    // A track that could be written comes first: nothing of it is kept either.
    pass.results.push_back(widened("Pad", false, true, -35));
    pass.results.push_back(c.result);
    mm2ptx::ClipResult record;
    Bytes session = knob_session();
    Notes notes;
    std::string error;
    EXPECT_FALSE(mm2plugs::widened_knobs(pass, session, notes, error, record));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(session, knob_session());
    EXPECT_TRUE(record.steps.empty());
    EXPECT_TRUE(notes.empty());
  }
}

}  // namespace
}  // namespace korrin
