// MIDI and instrument tracks: the chain audio, aux, master, MIDI, instrument on the shipped
// template with the log lines and the bytes each writes (program, mute, pans), a first track
// of an empty session, the limit of 200, and the refusals.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addmaster.h"
#include "tracks/ptx_addtracks.h"
#include "tracks/ptx_panner.h"
#include "tracks/ptx_stripforms.h"
#include "session/ptx_trackforms.h"
#include "support/session_builder.h"
#include "support/track_chain.h"

namespace korrin {
namespace {

using addtracks::MidiTrackResult;
using testing::failure_of;
using Lines = std::vector<std::string>;

Bytes midi(const Bytes& in, const Bytes& name, std::int32_t kind,
           const std::optional<NewTrackMix>& mix = std::nullopt, MidiTrackResult* result = nullptr) {
  MidiTrackResult own;
  return addtracks::add_midi_tracks(in, name, kind, mix, result != nullptr ? *result : own);
}

// Audio, aux and master tracks, as the conversion has made them when the MIDI element runs.
const Bytes& before_midi() {
  static const Bytes made = [] {
    std::vector<addtracks::NewTrackReport> reports;
    Bytes s = addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}}, reports);
    addaux::AuxTrackReport aux;
    s = addaux::add_aux(s, "Verb", 2, aux);
    addmaster::MasterTrackReport master;
    return addmaster::add_master(s, "Master 1", -35, master);
  }();
  return made;
}

std::vector<Node*> strips_of(Tree& tree, const Bytes& stored, std::int32_t ctype) {
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  return testing::all_with_id(tree, ctype);
}

TEST(addtracks_midi, midi_and_instrument_after_audio_aux_and_master) {
  const Bytes& in = before_midi();
  const Bytes copy = in;
  NewTrackMix piano;
  piano.has_patch = true;
  piano.patch = 5;
  MidiTrackResult m;
  const Bytes one = midi(in, "Piano", 0, piano, &m);
  EXPECT_EQ(in, copy);
  EXPECT_EQ(testing::proof_of(one), "no failure");
  EXPECT_EQ(testing::tracks_of(one),
            (Lines{"Gtr:audio", "Verb:aux", "Master 1:master", "Piano:MIDI"}));
  EXPECT_EQ(
      m.log,
      (Lines{"0x2519 name list: count 3 -> 4, one 32-byte entry appended; the count before the "
             "second set too",
             "0x1058 count: 0 -> 1",
             "track 3's two flags in 0x2015: -> 0,0 (the new track holds 1,1)",
             "0x2107 count and 0x2624 count: 3 -> 4",
             "0x202a <ALL> member list, 2 cop(ies): count 3 -> 4, u16 3 appended",
             "offset index: 7 entries that hang off track 3's number renumbered; records for the "
             "new 0x251a, 0x1057 and 0x2620",
             "offset index: 146 -> 147 entries"}));
  EXPECT_EQ(m.index, 3u);
  EXPECT_EQ(m.midi_index, 0u);
  EXPECT_EQ(m.template_name, "KORRIN_MIDI2_M2.ptx");
  EXPECT_TRUE(m.guids.empty());
  {
    Tree tree;
    const std::vector<Node*> strips = strips_of(tree, one, 0x2620);
    ASSERT_EQ(strips.size(), 1u);
    const Node* patch = testing::all_with_id(tree, 0x2036).at(0);
    EXPECT_EQ(compat::hex(patch->parts[0]->data.substr(16, 4)), "0500" "00c0");
  }

  NewTrackMix keys;
  keys.has_vol = keys.has_panl = keys.has_panr = keys.has_mute = true;
  keys.vol = -60;
  keys.panl = -30;
  keys.panr = 40;
  keys.mute = true;
  MidiTrackResult inst;
  const Bytes two = midi(one, "Keys", 2, keys, &inst);
  EXPECT_EQ(testing::proof_of(two), "no failure");
  EXPECT_EQ(testing::tracks_of(two),
            (Lines{"Gtr:audio", "Verb:aux", "Master 1:master", "Piano:MIDI", "Keys:instrument"}));
  EXPECT_EQ(inst.log.at(1), "0x1058 count: 1 -> 2");
  EXPECT_EQ(inst.log.at(2), "track 4's two flags in 0x2015: -> 0,0 (the new track holds 1,1)");
  EXPECT_EQ(inst.log.back(), "offset index: 147 -> 149 entries");
  EXPECT_EQ(inst.midi_index, 1u);
  EXPECT_EQ(inst.template_name, "KORRIN_INST_I4.ptx");
  EXPECT_EQ(inst.guids.size(), 10u);
  Tree tree;
  const std::vector<Node*> strips = strips_of(tree, two, 0x2621);
  ASSERT_EQ(strips.size(), 1u);
  Node holder;
  holder.kind = 1;
  holder.parts = {strips[0]};
  const PannerRuns p = read_panner(holder, "Keys", 7);
  const Bytes& run = p.value_run->data;
  EXPECT_EQ(compat::hex(run.substr(1, 4)), "c4ffffff");   // -60
  EXPECT_EQ(compat::hex(run.substr(13, 4)), "e2ffffff");  // -30
  EXPECT_EQ(compat::hex(run.substr(41, 4)), "28000000");  // 40
  EXPECT_EQ(compat::hex(p.pan_lane->data.substr(26, 2)), "e2ff");
  EXPECT_EQ(compat::hex(p.right_pan_lane->data.substr(26, 2)), "2800");
  EXPECT_EQ(read_strip_mute(*strips[0], "Keys").state, 1);
  // Its counters count on from the largest of the audio, aux and master strips (the master's
  // 51..60; the MIDI track has none), and its place among the MIDI tracks is 1.
  const StripCounters c = read_strip_counters(*strips[0], 4);
  EXPECT_EQ(c.values[0], 61u);
  EXPECT_EQ(c.values[9], 70u);
  EXPECT_EQ(compat::struct_unpack_u32_le(strips[0]->parts[24]->data, 52), 1u);
}

TEST(addtracks_midi, first_tracks_of_an_empty_session) {
  MidiTrackResult m;
  const Bytes out = midi(testing::shipped_empty(), "Keys", 2, NewTrackMix{}, &m);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  EXPECT_EQ(
      m.log,
      (Lines{"0x2519 name list: count 0 -> 1, one 31-byte entry appended; the count before the "
             "second set too",
             "0x1058 count: 0 -> 1", "0x2107 count and 0x2624 count: 0 -> 1",
             "0x202a <ALL> member list, 2 cop(ies): count 0 -> 1, u16 0 appended",
             "first track: 0x201f +48 u32 5 -> ffffffff",
             "the last run of 0x2587 > 0x2551 > 0x258b > 0x2553: 000072000000 -> 000000000000",
             "offset index: 7 entries that hang off track 0's number renumbered; records for the "
             "new 0x251a, 0x1057 and 0x2620",
             "offset index: 139 -> 142 entries"}));
  MidiTrackResult plain;
  const Bytes muted = midi(testing::shipped_empty(), "Drums", 0, std::nullopt, &plain);
  EXPECT_EQ(testing::proof_of(muted), "no failure");
  EXPECT_EQ(plain.log.back(), "offset index: 139 -> 141 entries");
}

TEST(addtracks_midi, a_muted_midi_track_and_programs) {
  NewTrackMix mute;
  mute.has_mute = mute.mute = true;
  mute.has_patch = true;
  mute.patch = 127;
  const Bytes out = midi(before_midi(), "Bass", 0, mute);
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  const Bytes& patch = testing::all_with_id(tree, 0x2036).at(0)->parts[0]->data;
  EXPECT_EQ(compat::hex(patch.substr(4, 4)), "01000000");
  EXPECT_EQ(patch[26], 1);
  EXPECT_EQ(static_cast<std::uint8_t>(patch[16]), 127);
  NewTrackMix too_high;
  too_high.has_patch = true;
  too_high.patch = 128;
  EXPECT_EQ(failure_of([&] { midi(before_midi(), "Bass", 0, too_high); }),
            "Refuse: the new track: a program of 128");
  EXPECT_EQ(failure_of([&] { midi(before_midi(), "Keys", 2, too_high); }),
            "Refuse: the new track: a program of 128");
}

// 199 MIDI and instrument tracks pass the limit, 200 do not. The sessions are built by hand
// (without a save id, which stops the one that passes at the id stage that follows).
TEST(addtracks_midi, at_most_200_midi_and_instrument_tracks) {
  for (const int count : {199, 200}) {
    SCOPED_TRACE(count);
    testing::SessionForm form;
    for (int k = 0; k < count; ++k) form.tracks.push_back({1, "M" + std::to_string(k), 1, 0});
    MidiTrackResult result;
    EXPECT_EQ(failure_of([&] {
                addtracks::add_midi_tracks(testing::session_stored(form), "One more", 0, {}, result);
              }),
              count == 200 ? "Refuse: IN holds 200 MIDI and instrument tracks: more were not taught"
                           : "Refuse: 0x2067: no save id found to count on from");
  }
}

// MIDI tracks one after another up to the limit: the 91st takes the place 90 (0x5a) among the
// MIDI tracks, which with the 1 stored after it reads as a block header; every session proves
// and reads back with all its tracks, and each strip holds its own place.
TEST(addtracks_midi, places_from_0x5a_on_read_back) {
  Bytes s = testing::shipped_empty();
  for (int k = 0; k < 200; ++k) {
    MidiTrackResult r;
    const std::string name = "M" + std::to_string(k + 1);
    ASSERT_EQ(failure_of([&] { s = midi(s, name, 0, std::nullopt, &r); }), "no failure") << name;
    ASSERT_EQ(r.midi_index, static_cast<std::uint32_t>(k)) << name;
    if (k + 1 != 90 && k + 1 != 91 && k + 1 != 92 && k + 1 != 200) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(testing::proof_of(s), "no failure");
    const Lines tracks = testing::tracks_of(s);
    ASSERT_EQ(tracks.size(), static_cast<std::size_t>(k + 1));
    EXPECT_EQ(tracks.back(), name + ":MIDI");
    Tree tree;
    const std::vector<Node*> strips = strips_of(tree, s, 0x2620);
    ASSERT_EQ(strips.size(), static_cast<std::size_t>(k + 1));
    for (std::size_t i = 0; i < strips.size(); ++i) {
      // The strip's run after its first block: its place, 1, its place again.
      const Node* run = strips[i]->parts.at(1);
      ASSERT_FALSE(run->is_block()) << i;
      EXPECT_EQ(compat::struct_unpack_u32_le(run->data, 0), i) << i;
      EXPECT_EQ(compat::struct_unpack_u32_le(run->data, 8), i) << i;
    }
  }
  MidiTrackResult r;
  EXPECT_EQ(failure_of([&] { midi(s, "One more", 0, std::nullopt, &r); }),
            "Refuse: IN holds 200 MIDI and instrument tracks: more were not taught");
}

TEST(addtracks_midi, refusals_leave_in_as_it_was) {
  const Bytes one = midi(before_midi(), "Piano", 0);
  struct Case {
    const char* what;
    Bytes in;
    Bytes name;
    std::int32_t kind;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a name IN has", one, "Piano", 2, "Refuse: IN already has a track named b'Piano'"},
      {"a name of 256 bytes", one, Bytes(256, 'p'), 0,
       "Refuse: name length or track count out of range"},
      {"an empty name", one, "", 0, "Refuse: name length or track count out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes copy = c.in;
    MidiTrackResult result;
    result.name = "untouched";
    EXPECT_EQ(failure_of([&] { addtracks::add_midi_tracks(c.in, c.name, c.kind, {}, result); }),
              c.message);
    EXPECT_EQ(c.in, copy);
    EXPECT_EQ(result.name, "untouched");
  }
  // A name that differs only in case is a new name; 255 bytes are taken.
  EXPECT_EQ(testing::proof_of(midi(one, "piano", 0)), "no failure");
  EXPECT_EQ(testing::proof_of(midi(one, Bytes(255, 'p'), 2)), "no failure");
}

}  // namespace
}  // namespace korrin
