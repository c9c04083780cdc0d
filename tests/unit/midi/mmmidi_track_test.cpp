// MIDI track planning: the main track and its layers, the cut of an overlapped clip, unique
// track and clip names, the patch and an instrument track's static mix.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "record/ptx_notes.h"
#include "midi/ptx_mmmidi.h"
#include "midi/ptx_mmmidi_track.h"
#include "mix/ptx_mmfader.h"

namespace korrin {
namespace {

using mmmidi::MidiClipPlan;
using mmmidi::MidiNote;
using mmmidi::MidiPlan;
using mmmidi::MidiTrackFacts;
using mmmidi::NameSets;

constexpr std::int64_t kQ = 960000;

MidiClipPlan clip(std::int64_t start, std::int64_t length, std::uint64_t index,
                  bool muted = false) {
  MidiClipPlan c;
  c.label = "item " + std::to_string(index);
  c.start = start;
  c.length = length;
  c.item_index = index;
  c.muted = muted;
  c.notes = {{0, 60, kQ / 2, 100, 64}};
  return c;
}

MidiTrackFacts facts(const std::string& name, std::vector<MidiClipPlan> clips) {
  MidiTrackFacts f;
  f.track_number = 1;
  f.name = name;
  f.label = "track 1 '" + name + "'";
  f.clips = std::move(clips);
  return f;
}

std::vector<std::string> names_of(const MidiPlan& plan) {
  std::vector<std::string> out;
  for (const auto& t : plan.tracks) out.push_back(t.name);
  return out;
}

TEST(mmmidi_track, names_of_tracks_and_clips) {
  MidiPlan plan;
  NameSets names;
  MidiTrackFacts bass = facts("Bass", {clip(0, kQ, 0)});
  bass.has_audio = true;
  mmmidi::plan_track(plan, bass, names, nullptr, 1.0, 0);
  mmmidi::plan_track(plan, bass, names, nullptr, 1.0, 0);
  MidiTrackFacts keys = facts("Keys", {clip(0, kQ, 0), clip(kQ, kQ, 1), clip(2 * kQ, kQ, 2)});
  keys.clips[2].name = "Keys-01";
  names.reserved.insert("Keys");
  mmmidi::plan_track(plan, keys, names, nullptr, 1.0, 0);
  EXPECT_EQ(names_of(plan), (std::vector<std::string>{"Bass MIDI", "Bass MIDI 2", "Keys MIDI"}));
  ASSERT_EQ(plan.tracks[2].clips.size(), 3u);
  EXPECT_EQ(plan.tracks[2].clips[0].clip_name, "Keys MIDI-01");
  EXPECT_EQ(plan.tracks[2].clips[1].clip_name, "Keys MIDI-02");
  EXPECT_EQ(plan.tracks[2].clips[2].clip_name, "Keys-01");
  const std::string audio_note =
      "track 1 'Bass': it holds audio items and MIDI items; a Pro Tools track holds one kind, so "
      "the MIDI items are on a track of their own, 'Bass MIDI'";
  ASSERT_GE(plan.notes.size(), 3u);
  EXPECT_EQ(plan.notes[0], audio_note);
  // A name taken by another track is renamed with its own reason.
  EXPECT_EQ(plan.notes[2],
            "track 1 'Keys': its name is already another track's in the session, so its MIDI "
            "items are on a track named 'Keys MIDI'");

  // Unnamed clips on Keys, and a clip name given already.
  MidiPlan second;
  NameSets fresh;
  MidiTrackFacts k2 = facts("Keys", {clip(0, kQ, 0), clip(kQ, kQ, 1), clip(2 * kQ, kQ, 2)});
  k2.clips[2].name = "Keys-01";
  mmmidi::plan_track(second, k2, fresh, nullptr, 1.0, 0);
  EXPECT_EQ(second.tracks[0].name, "Keys");
  EXPECT_EQ(second.tracks[0].clips[0].clip_name, "Keys-01");
  EXPECT_EQ(second.tracks[0].clips[1].clip_name, "Keys-02");
  EXPECT_EQ(second.tracks[0].clips[2].clip_name, "Keys-01.2");
}

// A session keeps 255 bytes of a track's or a MIDI clip's name, and the clip step refuses a
// longer one, with every other MIDI clip: each name is held to 255 bytes, cut after a whole
// character so that a suffix (" MIDI", ".L2", "-01", ".2") stays whole, and a clip whose own
// name is cut is named in a note.
TEST(mmmidi_track, long_names_are_held_to_what_a_session_keeps) {
  const std::string a300(300, 'a');
  const std::string a255(255, 'a');
  const std::string e256 = std::string(254, 'e') + "\xc3\xa9";  // ends in a two-byte character
  const struct {
    const char* name;
    std::string track;
    bool has_audio;
    std::vector<std::string> clips;  // one clip each, a kQ apart; "" unnamed
    bool layered;                    // the second clip starts with the first
    std::vector<std::string> tracks;
    std::vector<std::string> clip_names;  // main track's clips, then the layer's
    std::size_t cut_notes;
  } cases[] = {
      {"a clip name of 300 bytes", "Keys", false, {a300}, false, {"Keys"}, {a255}, 1},
      {"two clips of one long name", "Keys", false, {a300, a300}, false, {"Keys"},
       {a255, std::string(253, 'a') + ".2"}, 2},
      {"a cut inside a character steps back to its start", "Keys", false, {e256}, false, {"Keys"},
       {std::string(254, 'e')}, 1},
      {"a name of 255 bytes is kept, its second cut for its .2", "Keys", false, {a255, a255},
       false, {"Keys"}, {a255, std::string(253, 'a') + ".2"}, 1},
      {"a long track name numbers its clips", a300, false, {"", ""}, false, {a255},
       {std::string(252, 'a') + "-01", std::string(252, 'a') + "-02"}, 2},
      {"a long track name and its layer", a300, false, {"x", "y"}, true,
       {a255, std::string(252, 'a') + ".L2"}, {"x", "y"}, 0},
      {"a long track name beside audio", a300, true, {"x"}, false,
       {std::string(250, 'a') + " MIDI"}, {"x"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MidiClipPlan> clips;
    for (std::size_t i = 0; i < c.clips.size(); ++i) {
      MidiClipPlan made = clip(c.layered ? 0 : static_cast<std::int64_t>(i) * kQ, kQ, i);
      made.name = c.clips[i];
      clips.push_back(made);
    }
    MidiTrackFacts f = facts(c.track, clips);
    f.has_audio = c.has_audio;
    MidiPlan plan;
    NameSets names;
    mmmidi::plan_track(plan, f, names, nullptr, 1.0, 0);
    EXPECT_EQ(names_of(plan), c.tracks);
    std::vector<std::string> given;
    for (const auto& t : plan.tracks)
      for (const MidiClipPlan& made : t.clips) given.push_back(made.clip_name);
    EXPECT_EQ(given, c.clip_names);
    std::size_t cut = 0;
    for (const std::string& note : plan.notes)
      if (note.find("(a name longer than the 255 bytes a Pro Tools MIDI clip keeps, cut after "
                    "a whole character)") != std::string::npos) {
        ++cut;
        EXPECT_EQ(note_kind(note), kNoteDifferently);
      }
    EXPECT_EQ(cut, c.cut_notes);
  }
  // The note names the item and the clip's name in the session.
  MidiClipPlan named = clip(0, kQ, 0);
  named.name = a300;
  MidiPlan plan;
  NameSets names;
  mmmidi::plan_track(plan, facts("Keys", {named}), names, nullptr, 1.0, 0);
  ASSERT_FALSE(plan.notes.empty());
  EXPECT_EQ(plan.notes.back(), "item 0: its clip is named '" + a255 +
                                   "' in the session (a name longer than the 255 bytes a Pro "
                                   "Tools MIDI clip keeps, cut after a whole character)");
}

TEST(mmmidi_track, layers_for_clips_that_start_together_or_differ_in_mute) {
  MidiPlan plan;
  NameSets names;
  // Three at one tick, a later one after the .L2 clip's end, a muted one overlapping.
  mmmidi::plan_track(plan,
                     facts("Pad", {clip(0, kQ, 0), clip(0, kQ, 1), clip(0, 4 * kQ, 2),
                                   clip(2 * kQ, kQ, 3), clip(2 * kQ + 1, kQ, 4, true)}),
                     names, nullptr, 1.0, 0);
  ASSERT_EQ(names_of(plan), (std::vector<std::string>{"Pad", "Pad.L2", "Pad.L3"}));
  EXPECT_EQ(plan.tracks[0].clips.size(), 2u);  // items 0 and 3
  ASSERT_EQ(plan.tracks[1].clips.size(), 2u);  // items 1 and the muted 4
  EXPECT_EQ(plan.tracks[1].clips[1].item_index, 4u);
  EXPECT_EQ(plan.tracks[1].layer_of, "Pad");
  EXPECT_EQ(plan.tracks[1].label, "track 1 'Pad', its MIDI layer track 'Pad.L2'");
  EXPECT_EQ(plan.tracks[2].clips.size(), 1u);
  EXPECT_EQ(plan.tracks[1].clips[0].clip_name, "Pad.L2-01");
  const std::string l2 =
      "track 1 'Pad': 2 MIDI item(s) that start with the one ahead of them or overlap one of "
      "the other mute state are on a MIDI LAYER track 'Pad.L2' right after it, its clips MUTED "
      "as the items are";
  bool found = false;
  for (const auto& n : plan.notes) found = found || n == l2;
  EXPECT_TRUE(found);
  EXPECT_EQ(note_kind(l2), kNoteFaithful);
}

TEST(mmmidi_track, an_overlapped_clip_is_cut_where_the_next_starts) {
  MidiClipPlan a = clip(0, 4 * kQ, 0);
  a.notes = {{0, 60, 3 * kQ, 100, 64},    // rings past the cut
             {3 * kQ, 62, kQ / 2, 90, 64},  // under the next item: moves
             {5 * kQ, 64, kQ, 80, 64}};     // after the next item's end (kept, unheard)
  a.length = 6 * kQ;
  a.controllers = {{2, 7, {{kQ, 10}, {3 * kQ, 20}, {5 * kQ + kQ / 2, 30}}}};
  a.sysex = {{kQ, "a"}, {3 * kQ, "b"}};
  MidiClipPlan b = clip(2 * kQ, 3 * kQ, 1);
  b.notes = {};
  b.controllers = {{2, 7, {{kQ, 99}}}};
  MidiPlan plan;
  NameSets names;
  mmmidi::plan_track(plan, facts("Lead", {b, a}), names, nullptr, 1.0, 0);
  ASSERT_EQ(plan.tracks.size(), 1u);
  const auto& clips = plan.tracks[0].clips;
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0].length, 2 * kQ);
  EXPECT_EQ(clips[0].notes, (std::vector<MidiNote>{{0, 60, 3 * kQ, 100, 64},
                                                   {5 * kQ, 64, kQ, 80, 64}}));
  EXPECT_EQ(clips[1].notes, (std::vector<MidiNote>{{kQ, 62, kQ / 2, 90, 64}}));
  // The controller at 3 q moves to 1 q, where the later clip's own value stays; the one past
  // the later clip's end is dropped.
  ASSERT_EQ(clips[0].controllers.size(), 1u);
  EXPECT_EQ(clips[0].controllers[0].events,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{kQ, 10}}));
  EXPECT_EQ(clips[1].controllers[0].events,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{kQ, 99}}));
  EXPECT_EQ(clips[1].sysex.size(), 1u);
  const std::string note =
      "item 1: it overlaps the MIDI item ahead of it: the earlier clip ends where this one "
      "starts, 1 of its note(s) ring on past that edge, and 1 note(s), 1 controller event(s) and "
      "1 sysex message(s) it starts under this item are in this item's clip; 1 note(s) that "
      "start after this item's end are kept, unheard, in the earlier clip's events after its new "
      "end";
  EXPECT_EQ(plan.notes.front(), note);
  EXPECT_EQ(note_kind(note), kNoteDifferently);
}

TEST(mmmidi_track, patch_and_instrument_mix) {
  MidiClipPlan a = clip(0, kQ, 0);
  a.programs = {{0, 0, 0}};
  MidiTrackFacts f = facts("Synth", {a});
  f.instrument = "VSTi: Synth (Maker)";
  f.muted = true;
  mmfader::TrackFader fader;
  fader.name = "Synth";
  fader.label = "track 1 'Synth'";
  fader.volume = 0.5;
  MidiPlan plan;
  NameSets names;
  mmmidi::plan_track(plan, f, names, &fader, 1.0, 0);
  ASSERT_EQ(plan.tracks.size(), 1u);
  const auto& t = plan.tracks[0];
  EXPECT_TRUE(t.has_patch);
  EXPECT_EQ(t.patch, 0);
  EXPECT_TRUE(t.instrument_muted);
  EXPECT_FALSE(t.midi_muted);
  EXPECT_TRUE(t.mix.has_level);
  EXPECT_EQ(t.mix.level, -60);
}

}  // namespace
}  // namespace korrin
