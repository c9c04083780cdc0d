// One conversion pass: the fixed element order, the skip notes of the elements not built, the
// media pass's stop after the clips element, and every failure of an element (a false result or
// anything it throws) ending the pass as its error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix_machine.h"
#include "driver/ptx_applypt.h"
#include "driver/ptx_rerun.h"
#include "record/ptx_runtables.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "session/ptx_ptxtree.h"
#include "support/plug_sections.h"
#include "support/project_models.h"
#include "support/support.h"

namespace korrin {
namespace {

// The records of one pass, owned by the test.
// The model of a project without tracks.
std::string empty_model() {
  std::string model, error;
  EXPECT_TRUE(rpp2mm("<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n>\n", model,
                     error, false))
      << error;
  return model;
}

struct Records {
  std::string model = empty_model();
  Bytes template_bytes;
  Bytes session;
  std::vector<std::string> notes;
  std::string error;
  bool template_unusable = false;
  PosixMachine machine;
  mm2ptx::ClipOpts opts = with_machine(machine);
  mm2ptx::ClipResult result;
  PassRecords pass{model, template_bytes, session, notes, error, template_unusable, opts, result};

  static mm2ptx::ClipOpts with_machine(PosixMachine& m) {
    mm2ptx::ClipOpts o;
    o.machine = &m;
    return o;
  }
};

Bytes shipped_template() {
  return testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" +
                            session_template_name(48000));
}

TEST(applypt, the_element_order) {
  std::vector<std::string> names;
  for (const Element& e : element_order()) names.emplace_back(e.name);
  const std::vector<std::string> want = {
      "Timecode and Pan Depth",
      "Clips",
      "Instrument tracks",
      "Side-chain key pairs",
      "Track mutes",
      "Track faders and pans",
      "Track strips",
      "Plug-in widening",
      "Sends",
      "Wide buses",
      "Master pan",
      "Master fader",
      "Markers",
      "Project notes",
      "Automation and tempo",
      "MIDI",
      "Markers held for a track",
      "Instrument sends",
      "Plug-ins",
      "Wide tracks, VCA masters, track order, routing folders and groups",
      "Tick-based tracks",
      "Video",
      "Melodyne and SpectraLayers data",
      "Color coding and session folder paths",
  };
  EXPECT_EQ(names, want);
  // Only the clips element ends the media pass.
  for (const Element& e : element_order())
    EXPECT_EQ(e.ends_media_pass, e.name == "Clips") << e.name;
}

// A recording pass: every element of the fixed order replaced by one that records its name, so
// that the loop's handling of the order shows.
std::vector<std::string>& calls() {
  static std::vector<std::string> list;
  return list;
}
std::string& failing() {
  static std::string name;
  return name;
}
// What the failing element does: 0 returns false, 1 throws ex::Refuse, 2 ex::Crash, 3 mmmidi::Stop,
// 4 an exception of no known kind.
int& failure_kind() {
  static int kind = 0;
  return kind;
}

struct Recorded {
  std::vector<Element> order;
  std::vector<std::string> names;  // keep the names alive for the table's views
};

template <std::size_t I>
bool record(PassRecords& pass) {
  const std::string name(element_order()[I].name);
  calls().push_back(name);
  if (name != failing()) return true;
  switch (failure_kind()) {
    case 1:
      throw ex::Refuse{"addmidiclip: a MIDI clip of no note"};
    case 2:
      throw ex::Crash{"IndexError: list index out of range"};
    case 3:
      throw mmmidi::Stop{"setauto: a lane that is not taught"};
    case 4:
      throw 7;
    default:
      pass.error = "sends: the bus table is full";
      return false;
  }
}

template <std::size_t... I>
std::vector<Element> recording_order(std::index_sequence<I...>) {
  std::vector<Element> order(element_order().begin(), element_order().end());
  ((order[I].run = &record<I>), ...);
  return order;
}

std::vector<Element> recording_order() {
  constexpr std::size_t kCount = 24;
  EXPECT_EQ(element_order().size(), kCount);
  calls().clear();
  failing().clear();
  failure_kind() = 0;
  return recording_order(std::make_index_sequence<kCount>());
}

std::vector<std::string> names_of_order() {
  std::vector<std::string> names;
  for (const Element& e : element_order()) names.emplace_back(e.name);
  return names;
}

TEST(applypt, a_pass_calls_every_element_once_in_the_order) {
  const std::vector<Element> order = recording_order();
  Records r;
  EXPECT_TRUE(apply_pt_with(order, r.pass));
  EXPECT_EQ(calls(), names_of_order());
  EXPECT_TRUE(r.notes.empty());
}

TEST(applypt, the_media_pass_stops_after_the_clips_element) {
  const std::vector<Element> order = recording_order();
  Records r;
  r.opts.media_pass = true;
  EXPECT_TRUE(apply_pt_with(order, r.pass));
  EXPECT_EQ(calls(), (std::vector<std::string>{"Timecode and Pan Depth", "Clips"}));
}

TEST(applypt, a_failing_element_ends_the_pass_with_its_error) {
  struct Case {
    int kind;
    const char* element;
    const char* error;
  };
  const Case cases[] = {
      {0, "Sends", "sends: the bus table is full"},
      {1, "MIDI", "addmidiclip: a MIDI clip of no note"},
      {2, "Clips", "IndexError: list index out of range"},
      {3, "Automation and tempo", "setauto: a lane that is not taught"},
      {4, "Plug-ins", "an exception of an unknown kind"},
      {1, "Color coding and session folder paths", "addmidiclip: a MIDI clip of no note"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    const std::vector<Element> order = recording_order();
    failing() = c.element;
    failure_kind() = c.kind;
    Records r;
    EXPECT_FALSE(apply_pt_with(order, r.pass));
    EXPECT_EQ(r.error, c.error);
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls().back(), c.element);
  }
}

TEST(applypt, the_elements_not_built_are_skipped_with_a_note_each) {
  Records r;
  r.template_bytes = shipped_template();
  EXPECT_TRUE(apply_pt(r.model, r.template_bytes, r.session, r.notes, r.error, r.template_unusable,
                       r.opts, r.result));
  EXPECT_FALSE(r.template_unusable);
  // The clips element hands the pass's context on.
  EXPECT_EQ(r.result.opts, &r.opts);
  // One note for each element that writes into the session and is not built; the three that
  // only prepare what later elements read are skipped without one. The clips element sums up
  // a project without tracks; the sends and instrument sends elements have nothing to route;
  // the markers element has no marker to write, the notes element no notes, the automation
  // and tempo element and the MIDI element plan nothing and note nothing, nor do the tail
  // steps, with no track, folder or group; the last element writes the colour coding
  // (no session folder is given, so the folder paths stay). The mutes, the faders and pans, the
  // strips and the tick-based tracks have no track to write, the master pan and fader elements
  // no pan or level; the plug-ins element is given no plug-in data and says so. The first
  // element leaves the template's Pan Depth and timecode, with a note each.
  ASSERT_EQ(r.notes.size(), 6u);
  EXPECT_EQ(r.notes[0],
            "Pan Depth LEFT AS THE SESSION HOLDS IT (-3.0 dB): the project gives no Pan Depth (a "
            "REAPER project has none; a middle model of a Pro Tools session carries the session's "
            "own)");
  EXPECT_EQ(r.notes[1],
            "Timecode LEFT AS THE SESSION HOLDS IT (30 fps from 00:00:00:00): the project gives no "
            "timecode of its own");
  EXPECT_EQ(r.notes[2],
            "Clips: 0 track(s), 0 clip(s) from 0 track-and-file run(s), 0 of them muted; 0 "
            "fade(s) and crossfade(s) written");
  EXPECT_EQ(r.notes[3],
            "Plug-ins NOT WRITTEN: this run was given no plug-in data (the teacher library and "
            "Pro Tools' list of plug-in types)");
  EXPECT_EQ(r.notes[4],
            "Color Coding: Default Track Color Coding Track Type and Default Clip Color Coding "
            "Tracks and MIDI Channels -> None and Track Color");
  for (const std::string& note : r.notes)
    EXPECT_EQ(note.find("Instrument tracks"), std::string::npos) << note;
  // The session is the proved template with its colour coding written.
  EXPECT_EQ(r.session.size(), r.template_bytes.size());
  EXPECT_NE(r.session, r.template_bytes);
  ASSERT_EQ(r.result.steps.size(), 1u);
  EXPECT_EQ(r.result.steps[0].script, "mmsession.py");
}

TEST(applypt, a_damaged_template_is_unusable) {
  Records r;
  r.template_bytes = shipped_template();
  // The last byte cut off: the template still unscrambles and parses, but its index no longer
  // reads.
  r.template_bytes.pop_back();
  EXPECT_FALSE(apply_pt(r.model, r.template_bytes, r.session, r.notes, r.error, r.template_unusable,
                        r.opts, r.result));
  EXPECT_TRUE(r.template_unusable);
  EXPECT_EQ(r.error, "the pointer or the offset index of IN is not usable");
  EXPECT_TRUE(r.notes.empty());

  Records empty;
  EXPECT_FALSE(apply_pt(empty.model, empty.template_bytes, empty.session, empty.notes, empty.error,
                        empty.template_unusable, empty.opts, empty.result));
  EXPECT_TRUE(empty.template_unusable);
  EXPECT_EQ(empty.error, "ptxtree.PtxError: shorter than the 20-byte header (0 bytes)");
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

// With no teacher for the instrument it is not written (an inactive placeholder at most), so a
// track fed by its outputs 3-4 is planned out by the rerun, with its note, rather than made as
// an aux track whose input nothing feeds.
TEST(applypt, outputs_of_an_instrument_not_written_make_no_aux_track) {
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  <TRACK\n    NAME \"Drums\"\n    <FXCHAIN\n      <VST \"VSTi: BreakTweaker (iZotope)\" "
      "bt.vst3 0\n      >\n    >\n" +
      testing::midi_item_text("", "0", "E 0 90 3c 60\n      E 480 80 3c 00\n") + "  >\n"
      "  <TRACK\n    NAME \"Toms\"\n    AUXRECV 0 0 1 0 0 0 0 2 0 -1:U 0 -1 ''\n  >\n>\n";
  Records r;
  std::string error;
  ASSERT_TRUE(rpp2mm(project, r.model, error, false)) << error;
  r.template_bytes = shipped_template();
  PlugData plug_data;
  r.opts.plug_data = &plug_data;
  EXPECT_TRUE(apply_rerun(r.model, r.template_bytes, r.session, r.notes, r.error,
                          r.template_unusable, r.opts, r.result))
      << r.error;
  bool noted = false;
  for (const std::string& n : r.notes)
    noted = noted || n == "Aux NOT WRITTEN (aux 'Toms'): not made: a track fed by "
                          "outputs 3-4 of track 'Drums': its instrument is not written (named "
                          "above)";
  std::string all;
  for (const std::string& n : r.notes) all += n + "\n";
  EXPECT_TRUE(noted) << all;
  for (const StepEntry& s : r.result.steps)
    for (const std::string& a : s.args) EXPECT_NE(a, "Toms") << s.script;
  EXPECT_TRUE(learned_unwritten_instruments().empty());
}

// The key pairs element fills the run's tables for the sends and automation planners and writes
// nothing: a pass without it writes the same session. "Bass" holds REAPER's stock
// compressor keyed on channels 3-4, which "Kick" feeds.
TEST(applypt, the_key_pairs_element_fills_its_tables_and_writes_nothing) {
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  <TRACK\n    NAME \"Kick\"\n  >\n"
      "  <TRACK\n    NAME \"Bass\"\n    AUXRECV 0 0 1 0 0 0 0 0 2 -1:U 0 -1 ''\n    <FXCHAIN\n" +
      testing::keyed_dyn_section(false) + "    >\n  >\n>\n";
  struct Run {
    Bytes session;
    std::vector<std::string> notes;
  };
  const auto pass = [&](bool with_key_pairs) {
    Records r;
    std::string error;
    EXPECT_TRUE(rpp2mm(project, r.model, error, false)) << error;
    r.template_bytes = shipped_template();
    PlugData plug_data;
    r.opts.plug_data = &plug_data;
    std::vector<Element> order(element_order().begin(), element_order().end());
    if (!with_key_pairs) {
      for (Element& e : order)
        if (e.name == "Side-chain key pairs") e.run = nullptr;
    }
    key_pairs_ready() = false;
    EXPECT_TRUE(apply_pt_with(order, r.pass)) << r.error;
    return Run{r.session, r.notes};
  };
  const Run with = pass(true);
  EXPECT_TRUE(key_pairs_ready());
  ASSERT_EQ(key_pairs().count(2), 1u);
  EXPECT_EQ(key_pairs()[2].at(0).channel, "2");
  EXPECT_EQ(index_shifts()[2], 1u);
  const Run without = pass(false);
  EXPECT_FALSE(key_pairs_ready());
  EXPECT_TRUE(with.session == without.session);
  // With the key pairs known, the sends planner plans the key's aux track instead of naming
  // the receive as a key it cannot tell.
  const auto holds = [](const std::vector<std::string>& notes, const std::string& part) {
    for (const std::string& n : notes)
      if (n.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(holds(without.notes, "the key of track 2 'Bass'"));
  EXPECT_FALSE(holds(with.notes, "the key of track 2 'Bass'"));
}

}  // namespace
}  // namespace korrin
