// The MIDI planner: tracks from a project's MIDI items, folded takes, routes, instruments, an
// odd event or item that costs only itself; and its memo: replay, a changed answer, the oldest
// entry dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "midi/ptx_mmmidi.h"
#include "midi/ptx_mmmidi_memo.h"
#include "midi/ptx_mmmidi_plan.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "support/project_models.h"

namespace korrin {
namespace {

using mmmidi::MidiPlan;
using mmmidi::PlanRequest;
using testing::model_of_tracks;
using testing::track_text;

std::string midi_item(const std::string& name, const std::string& position,
                      const std::string& events = "E 0 90 3c 60\n      E 480 80 3c 00\n") {
  return testing::midi_item_text(name, position, events);
}

MidiPlan plan_of(const std::string& model, const PlanRequest& request = {}) {
  MidiPlan plan;
  std::string error;
  EXPECT_TRUE(mmmidi::plan(model, request, plan, error)) << error;
  return plan;
}

bool holds(const std::vector<std::string>& texts, const std::string& part) {
  return testing::any_holds(texts, part);
}

TEST(mmmidi_plan, tracks_of_a_project) {
  const std::string model = model_of_tracks(
      track_text("Keys", "    <FXCHAIN\n    <VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0\n    >\n"
                         "    <VST \"VSTi: Synth (Maker)\" synth.dll 0\n    >\n    >\n" +
                             midi_item("", "0") + midi_item("", "4")) +
      track_text("Drums", "    MUTESOLO 1 0 0\n" + midi_item("Beat", "0")) +
      track_text("Audio", "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n"
                          "      FILE \"a.wav\"\n      >\n    >\n"));
  const MidiPlan plan = plan_of(model);
  EXPECT_TRUE(plan.error.empty()) << plan.error;
  ASSERT_EQ(plan.tracks.size(), 2u);
  EXPECT_EQ(plan.tracks[0].name, "Keys");
  EXPECT_EQ(plan.tracks[0].instrument, "VSTi: Synth (Maker)");
  EXPECT_EQ(plan.tracks[0].clips.size(), 2u);
  EXPECT_EQ(plan.tracks[0].clips[1].clip_name, "Keys-02");
  EXPECT_EQ(plan.tracks[1].name, "Drums");
  EXPECT_TRUE(plan.tracks[1].midi_muted);
  EXPECT_EQ(plan.tracks[1].clips[0].clip_name, "Beat");
  EXPECT_EQ(plan.midi_items, 3);
  EXPECT_EQ(plan.items_left_out, 0);
  EXPECT_TRUE(holds(plan.left_out, "track 1 'Keys': its virtual instrument 'VSTi: Synth (Maker)' "
                                   "on the INSTRUMENT track 'Keys', and the track's MIDI output "
                                   "to it: the plug-ins element"));

  // No MIDI source at all: an empty plan.
  const MidiPlan none = plan_of(model_of_tracks(track_text("A", "")));
  EXPECT_TRUE(none.tracks.empty());
  EXPECT_EQ(none.midi_items, 0);
}

TEST(mmmidi_plan, the_selected_take_is_folded_into_the_item) {
  const std::string item =
      "    <ITEM\n      POSITION 0\n      LENGTH 2\n      LOOP 0\n      NAME \"first\"\n"
      "      <SOURCE MIDI\n      HASDATA 1 960 QN\n      E 0 90 3c 60\n      E 480 80 3c 00\n"
      "      >\n      TAKE SEL\n      NAME \"second\"\n      SOFFS 0.5\n      <SOURCE MIDI\n"
      "      HASDATA 1 960 QN\n      E 960 90 40 60\n      E 480 80 40 00\n      >\n    >\n";
  const MidiPlan plan = plan_of(model_of_tracks(track_text("T", item)));
  ASSERT_EQ(plan.tracks.size(), 1u) << plan.error;
  const auto& clip = plan.tracks[0].clips.at(0);
  EXPECT_EQ(clip.name, "second");
  EXPECT_EQ(clip.offset, 960000);
  EXPECT_EQ(clip.length, 3840000);
  EXPECT_EQ(clip.notes.at(0).key, 0x40);
}

TEST(mmmidi_plan, routes_of_receives_and_folders) {
  const std::string receives =
      "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U -1 -1\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1\n"
      "    AUXRECV 2 0 1 0 0 0 0 0 0 -1:U 5:3 -1\n";
  const std::string model = model_of_tracks(
      track_text("Src", midi_item("", "0")) + track_text("Dest", receives + midi_item("", "0")) +
      track_text("Folder", "    ISBUS 1 1\n") + track_text("Child", "    MAINSEND 0 0\n") +
      track_text("Last", "    ISBUS 2 -1\n"));
  const MidiPlan plan = plan_of(model);
  ASSERT_EQ(plan.routes.size(), 3u);
  EXPECT_EQ(plan.routes[0].source, 1);
  EXPECT_EQ(plan.routes[0].destination, 2);
  EXPECT_EQ(plan.routes[0].midi_field, "0");
  EXPECT_EQ(plan.routes[0].label, "track 2 'Dest'");
  EXPECT_EQ(plan.routes[1].source, 3);
  EXPECT_EQ(plan.routes[1].midi_field, "5");
  // Only Last sends into the folder: Child has MAINSEND 0.
  EXPECT_EQ(plan.routes[2].source, 5);
  EXPECT_EQ(plan.routes[2].destination, 3);
  EXPECT_TRUE(plan.routes[2].via_folder);
  EXPECT_TRUE(holds(plan.left_out, "track 2 'Dest': a receive into a track that holds MIDI items"));
}

// An odd event costs that event and an odd value of an item costs that item: the plan goes on
// with every other item and track, and names both.
TEST(mmmidi_plan, an_odd_event_or_item_costs_only_itself) {
  const std::string note = "E 0 90 3c 60\n      E 480 80 3c 00\n";
  const std::string model = model_of_tracks(
      track_text("A", midi_item("", "0")) +
      track_text("B", midi_item("x", "0", "E 0 9z 3c 60\n      " + note) +
                          midi_item("y", "2", "IGNTEMPO nan 120 4 4\n      " + note)));
  const MidiPlan plan = plan_of(model);
  EXPECT_EQ(plan.error, "");
  ASSERT_EQ(plan.tracks.size(), 2u);
  ASSERT_EQ(plan.tracks[1].clips.size(), 1u);
  EXPECT_EQ(plan.tracks[1].clips[0].name, "x");
  EXPECT_EQ(plan.tracks[1].clips[0].notes.size(), 1u);
  EXPECT_EQ(plan.midi_items, 3);
  EXPECT_EQ(plan.items_left_out, 1);
  for (const char* left :
       {"track 2 'B', item 'x' at 0 s: MIDI item: 1 event(s) with a byte that is not "
        "hexadecimal, and the note(s) they end (not written)",
        "track 2 'B', item 'y' at 2 s: a MIDI item with a value this port does not read "
        "(IGNTEMPO is not a number: 'nan'): not written"})
    EXPECT_NE(std::find(plan.left_out.begin(), plan.left_out.end(), left), plan.left_out.end())
        << left;
}

// A track value the planner cannot read or write costs that value alone, named where it
// counts: the track's MIDI is planned (and every other track's), unmuted when its mute is not
// read, with no colour of its own to compare the items' with when its colour is not, and an
// instrument track without its fader and pans when they cannot be written.
TEST(mmmidi_plan, an_odd_track_value_costs_only_that_value) {
  const std::string synth =
      "    <FXCHAIN\n    <VST \"VSTi: Synth (Maker)\" synth.dll 0\n    >\n    >\n";
  const std::string coloured =
      "    <ITEM\n      POSITION 0\n      LENGTH 1\n      COLOR 16777471 B\n      <SOURCE MIDI\n"
      "      HASDATA 1 960 QN\n      E 0 90 3c 60\n      E 480 80 3c 00\n      >\n    >\n";
  const std::string mute = "track 1 'A': a mute this port does not read (";
  const std::string colour = "track 1 'A': a track color this port does not read (";
  const std::string knobs = "instrument track 'A': track 1 'A': dual pan knobs out of range: "
                            "its fader and pans are not written";
  const struct {
    const char* name;
    std::string lines;  // of track A, which holds MIDI unless said
    std::string left;   // the text left_out holds for it; empty for none
    std::string note;   // the text notes holds for it; empty for none
  } cases[] = {
      {"a mute that is not a number", "    MUTESOLO nan 0 0\n" + midi_item("x", "0"),
       mute + "MUTESOLO is not a number: 'nan'): its MIDI is on a track that is not muted", ""},
      {"a mute past 64 bits", "    MUTESOLO 1e300 0 0\n" + midi_item("x", "0"),
       mute + "MUTESOLO: a number past what this port holds (1e+300)): its MIDI is on a track "
              "that is not muted",
       ""},
      {"an unread mute on a track without MIDI is no MIDI's", "    MUTESOLO nan 0 0\n", "", ""},
      {"a colour that is not a number, items of their own colour", "    PEAKCOL x\n" + coloured, "",
       colour + "PEAKCOL is not a number: 'x'), so no MIDI item's color is taken as the "
                "track's: each colored item keeps its own color on its clip"},
      {"a colour that is not a number, items without one", "    PEAKCOL x\n" + midi_item("x", "0"),
       "", ""},
      {"dual pan knobs out of range on an instrument track",
       "    VOLPAN 1 0 -1 5 5\n    PANMODE 6\n" + synth + midi_item("x", "0"), knobs, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MidiPlan plan = plan_of(model_of_tracks(track_text("A", c.lines) +
                                                  track_text("B", midi_item("y", "0"))));
    EXPECT_EQ(plan.error, "");
    const bool midi = c.lines.find("<ITEM") != std::string::npos;
    ASSERT_EQ(plan.tracks.size(), midi ? 2u : 1u);
    EXPECT_EQ(plan.tracks.back().name, "B");
    if (midi) {
      EXPECT_FALSE(plan.tracks[0].midi_muted || plan.tracks[0].instrument_muted);
      EXPECT_EQ(plan.tracks[0].clips.size(), 1u);
    }
    EXPECT_EQ(holds(plan.left_out, "this port does not read") || holds(plan.left_out, knobs),
              !c.left.empty());
    if (!c.left.empty()) {
      EXPECT_NE(std::find(plan.left_out.begin(), plan.left_out.end(), c.left),
                plan.left_out.end());
    }
    EXPECT_EQ(holds(plan.notes, "this port does not read"), !c.note.empty());
    if (!c.note.empty()) {
      EXPECT_NE(std::find(plan.notes.begin(), plan.notes.end(), c.note), plan.notes.end());
    }
  }
  // The instrument track is planned without its mix: no fader or pan is set on it.
  const MidiPlan plan = plan_of(model_of_tracks(
      track_text("A", "    VOLPAN 2 0 -1 5 5\n    PANMODE 6\n" + synth + midi_item("x", "0"))));
  ASSERT_EQ(plan.tracks.size(), 1u);
  EXPECT_EQ(plan.tracks[0].instrument, "VSTi: Synth (Maker)");
  EXPECT_FALSE(plan.tracks[0].mix.has_level || plan.tracks[0].mix.has_pan ||
               plan.tracks[0].mix.has_left || plan.tracks[0].mix.has_right);
}

TEST(mmmidi_plan, audio_items_and_the_session_names_reserve_names) {
  const std::string audio =
      "    <ITEM\n      POSITION 2\n      LENGTH 1\n      <SOURCE WAVE\n      FILE \"a.wav\"\n"
      "      >\n    >\n";
  const std::string model =
      model_of_tracks(track_text("Bass", audio + midi_item("", "0")) + track_text("Pad", midi_item("", "0")));
  PlanRequest request;
  request.track_names = {"Pad"};
  MidiPlan plan = plan_of(model, request);
  ASSERT_EQ(plan.tracks.size(), 2u);
  EXPECT_EQ(plan.tracks[0].name, "Bass MIDI");
  EXPECT_TRUE(plan.tracks[0].has_audio);
  // A name the caller lists is reserved only for the tracks after it.
  EXPECT_EQ(plan.tracks[1].name, "Pad");

  // A file that does not open is not an audio item.
  request.opens = [](const std::string&, void*) { return false; };
  plan = plan_of(model, request);
  EXPECT_EQ(plan.tracks.at(0).name, "Bass");
}

// A project of the master line and the tracks, as the middle model holds it.
std::string model_with_master(const std::string& master, const std::string& tracks) {
  const std::string project = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                              master + tracks + ">\n";
  std::string model, error;
  EXPECT_TRUE(rpp2mm(project, model, error, false)) << error;
  return model;
}

// The tracks the session holds besides its audio tracks by the time the MIDI element writes
// (the master fader, the aux tracks of receives and of a panned master) take their names first:
// a MIDI track of such a name takes a free one with a note, whichever caller plans, instead of
// the track step refusing every MIDI track. A name no such track takes is kept.
TEST(mmmidi_plan, the_names_of_the_masters_and_aux_tracks_are_reserved) {
  const std::string audio =
      "    <ITEM\n      POSITION 2\n      LENGTH 1\n      <SOURCE WAVE\n      FILE \"a.wav\"\n"
      "      >\n    >\n";
  const std::string receive = "    AUXRECV 2 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n";
  const std::string loud = "  MASTER_VOLUME 2 0 -1 -1 1\n";
  const std::string unity = "  MASTER_VOLUME 1 0 -1 -1 1\n";
  const std::string fx = "  <MASTERFXLIST\n    <JS loser/3BandEQ \"\"\n    >\n  >\n";
  const struct {
    const char* name;
    std::string master;
    std::string tracks;  // the MIDI track is the one named M
    std::set<std::string> audio;  // the audio tracks the caller lists
    std::string given;   // the MIDI track's name in the plan
  } cases[] = {
      {"the master fader's name, the master having a level", loud,
       track_text("Master 1", midi_item("", "0")), {}, "Master 1 MIDI"},
      {"the master fader's name, the master having plug-ins", unity + fx,
       track_text("Master 1", midi_item("", "0")), {}, "Master 1 MIDI"},
      {"no master fader is written: the name is kept", unity,
       track_text("Master 1", midi_item("", "0")), {}, "Master 1"},
      {"an audio track holds Master 1: the master is Master 2", loud,
       track_text("Master 1", audio) + track_text("Master 2", midi_item("", "0")), {"Master 1"},
       "Master 2 MIDI"},
      {"a receiving track without items is an aux of its own name: the master is Master 2", loud,
       track_text("Master 1", receive) + track_text("Master 2", midi_item("", "0")) +
           track_text("Src", audio),
       {"Src"}, "Master 2 MIDI"},
      {"the aux of a receiving track with audio", unity,
       track_text("Gtr", receive + audio) + track_text("Gtr Aux", midi_item("", "0")) +
           track_text("Src", audio),
       {"Gtr", "Src"}, "Gtr Aux MIDI"},
      {"a track before it holds the name: the aux is Gtr Aux 2", unity,
       track_text("Gtr Aux", midi_item("", "0")) + track_text("Gtr", receive + audio) +
           track_text("Src", audio),
       {"Gtr", "Src"}, "Gtr Aux"},
      {"the aux tracks of a panned master", "  MASTER_VOLUME 1 0.5 -1 -1 1\n",
       track_text("Master R", midi_item("", "0")), {}, "Master R MIDI"},
      {"a master at the centre builds none", unity, track_text("Master L", midi_item("", "0")),
       {}, "Master L"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlanRequest request;
    request.track_names = c.audio;
    const MidiPlan plan = plan_of(model_with_master(c.master, c.tracks), request);
    ASSERT_EQ(plan.tracks.size(), 1u) << plan.error;
    EXPECT_EQ(plan.tracks[0].name, c.given);
    const bool renamed = holds(plan.notes, "its name is already another track's in the session, "
                                           "so its MIDI items are on a track named '" +
                                               c.given + "'");
    EXPECT_EQ(renamed, c.given.find(" MIDI") != std::string::npos);
  }
}

int g_asked = 0;
std::map<std::string, bool> g_answers;
bool answer(const std::string& file, void*) {
  ++g_asked;
  const auto found = g_answers.find(file);
  return found != g_answers.end() && found->second;
}

TEST(mmmidi_plan, the_memo_replays_and_plans_again) {
  const std::string audio =
      "    <ITEM\n      POSITION 2\n      LENGTH 1\n      <SOURCE WAVE\n      FILE \"memo.wav\"\n"
      "      >\n    >\n";
  const std::string model = model_of_tracks(track_text("Memo", audio + midi_item("", "0")));
  PlanRequest request;
  request.opens = answer;
  g_answers = {{"memo.wav", true}};
  g_asked = 0;
  MidiPlan plan;
  std::string error;
  ASSERT_TRUE(mmmidi::plan_memo(model, request, plan, error));
  EXPECT_EQ(g_asked, 1);
  EXPECT_EQ(plan.tracks.at(0).name, "Memo MIDI");
  // The same call: the answer is asked again and the kept plan handed out.
  MidiPlan again;
  ASSERT_TRUE(mmmidi::plan_memo(model, request, again, error));
  EXPECT_EQ(g_asked, 2);
  EXPECT_EQ(again.tracks.at(0).name, "Memo MIDI");
  // The file no longer opens: planned again.
  g_answers["memo.wav"] = false;
  ASSERT_TRUE(mmmidi::plan_memo(model, request, again, error));
  EXPECT_EQ(g_asked, 4);  // the replay that fails, then the new plan's own question
  EXPECT_EQ(again.tracks.at(0).name, "Memo");

  // Four more requests drop both entries of this model: a new plan asks again.
  for (int i = 0; i < 4; ++i) {
    PlanRequest other;
    other.track_names = {"other " + std::to_string(i)};
    ASSERT_TRUE(mmmidi::plan_memo(model, other, again, error));
  }
  g_asked = 0;
  ASSERT_TRUE(mmmidi::plan_memo(model, request, again, error));
  EXPECT_EQ(g_asked, 1);

  // A model that does not render: false, and the same error from the memo.
  std::string first_error;
  std::string second_error;
  EXPECT_FALSE(mmmidi::plan_memo("not a model", {}, again, first_error));
  EXPECT_FALSE(first_error.empty());
  EXPECT_FALSE(mmmidi::plan_memo("not a model", {}, again, second_error));
  EXPECT_EQ(second_error, first_error);
}

}  // namespace
}  // namespace korrin
