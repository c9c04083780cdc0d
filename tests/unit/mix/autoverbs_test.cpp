// The lane verbs and the modes verb on a session of a mono and a stereo audio track, an aux
// track and an instrument track: what each writes and reads back, its notes and log, and the
// requests refused before anything is saved.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mix/ptx_autolane.h"
#include "mix/ptx_automodes.h"
#include "mix/ptx_autoverbs.h"
#include "tracks/ptx_panner.h"
#include "routing/ptx_addsend.h"
#include "session/ptx_sessread.h"
#include "support/failure.h"
#include "support/track_chain.h"
#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

using autolib::LaneRequest;
using testing::failure_of;

// Vox (mono), Gtr (stereo), Verb (stereo aux), Piano (instrument).
const Bytes& session() {
  // Built once and shared by the tests. The verbs return new bytes and leave their input alone, so
  // no test sees another's changes.
  static const Bytes s = [] {
    std::vector<addtracks::NewTrackReport> reports;
    Bytes out =
        addtracks::add_tracks(testing::shipped_empty(), {{"Vox", 1}, {"Gtr", 2}}, reports);
    addaux::AuxTrackReport aux;
    out = addaux::add_aux(out, "Verb", 2, aux);
    addtracks::MidiTrackResult midi;
    return addtracks::add_midi_tracks(out, "Piano", 2, NewTrackMix{}, midi);
  }();
  return s;
}

// What a session holds for one track: its first panner's runs, the mute lane, the mode run.
struct Held {
  // The match, the panner runs and the mute lane point into this tree, so they are valid only
  // while the Held object lives. The lane readers return copies, which is why they can be called
  // on a temporary.
  Tree tree;
  Bytes plain;
  TrackMatch match;
  Node holder;
  PannerRuns panner;
  Node* mute_lane = nullptr;
  Held(const Bytes& stored, std::string_view name) {
    ptxtree::load_proven(tree, stored, plain);
    match = sessread::find_track(tree, name);
    // An instrument's strip is not passed to read_panner directly: it is wrapped in a node of kind
    // 1 that has the strip as its only part.
    holder.kind = 1;
    holder.parts = {match.strip};
    panner = read_panner(match.is_instrument ? holder : *match.strip, "t", 0);
    const std::vector<Node*> slots = panner_blocks(*match.strip, match.is_instrument);
    // Slot 0 is the track's own panner, and its mute lane is the second of the slot's 0x260a
    // blocks.
    mute_lane = ptxtree::children_with_id(*slots[0], 0x260a)[1]->parts[0];
  }
  BreakpointList lane(const Node* run) const {
    BreakpointList out;
    read_lane(run->data, "t", out.initial, out.breakpoints);
    return out;
  }
  BreakpointList volume() {
    return lane(volume_lane_block(*match.strip, match.is_instrument, "t").run);
  }
  BreakpointList mute() const { return lane(mute_lane); }
  // Knob 0 is the left knob, or the only one on a mono track; knob 1 is the right.
  BreakpointList pan(std::size_t knob) {
    return lane(pan_lane_blocks(*match.strip, match.is_instrument)[knob]->parts[0]);
  }
  // Reads four bytes, little-endian and signed, from the panner's value run. The tests use it at
  // 87 for the fader and at 13 and 41 for the left and right pan, to see that the static values
  // follow the lanes.
  std::int32_t at(std::uint64_t offset) const {
    return compat::struct_unpack_i32_le(panner.value_run->data, offset);
  }
};

// Covers a start value alone, a lane with two changes, and an instrument track, whose strip is
// reached by the other path.
TEST(autoverbs, mute_lanes) {
  std::vector<std::string> notes;
  const Bytes out = autolib::mute(
      session(), {{"Vox", 1, {}}, {"Gtr", 0, {{24000, 1}, {48000, 0}}}, {"Piano", 0, {{10, 1}}}},
      notes);
  Held vox(out, "Vox");
  // The start state is held twice in the value run, at bytes 5 and 91, and both must change with
  // the lane.
  EXPECT_EQ(vox.panner.value_run->data[5], 1);
  EXPECT_EQ(vox.panner.value_run->data[91], 1);
  // A lane without breakpoints stays at 30 bytes even when its start value has changed.
  EXPECT_EQ(vox.mute_lane->data.size(), 30u);
  EXPECT_EQ(vox.mute(), (BreakpointList{1, {}}));
  Held gtr(out, "Gtr");
  // Gtr is muted from sample 24000 on, but the static value gives the state at the start, which is
  // sounding.
  EXPECT_EQ(gtr.panner.value_run->data[5], 0);
  EXPECT_EQ(gtr.mute(), (BreakpointList{0, {{24000, 1}, {48000, 0}}}));
  EXPECT_EQ(Held(out, "Piano").mute(), (BreakpointList{0, {{10, 1}}}));
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "track 'Vox': mute lane, 0 breakpoint(s); MUTED at the start",
                       "track 'Gtr': mute lane, 2 breakpoint(s); sounding at the start",
                       "track 'Piano': mute lane, 1 breakpoint(s); sounding at the start",
                   }));
}

TEST(autoverbs, volume_lanes_and_their_pans) {
  std::vector<std::string> notes;
  autolib::PanMap pans;
  // The fields are dual, left on, right on, the two start values and the two breakpoint lists.
  // Here both knobs start halfway out and go fully out at sample 480.
  pans["Gtr"] = PanRequest{true, true, true, -50, 50, {{480, -100}}, {{480, 100}}};
  const Bytes out = autolib::volume(
      session(),
      {{"Vox", -1440, {{47999, -1440}, {48000, 0}}}, {"Gtr", 60, {{0, 120}}}, {"Verb", -30, {}}},
      notes, &pans);
  Held vox(out, "Vox");
  EXPECT_EQ(vox.volume(), (BreakpointList{-1440, {{47999, -1440}, {48000, 0}}}));
  // The fader itself takes the lane's start value. -1440 is the lowest value accepted and is shown
  // as -inf in the notes.
  EXPECT_EQ(vox.at(87), -1440);
  Held gtr(out, "Gtr");
  EXPECT_EQ(gtr.volume(), (BreakpointList{60, {{0, 120}}}));
  EXPECT_EQ(gtr.pan(0), (BreakpointList{-50, {{480, -100}}}));
  EXPECT_EQ(gtr.pan(1), (BreakpointList{50, {{480, 100}}}));
  EXPECT_EQ(gtr.at(13), -50);
  EXPECT_EQ(gtr.at(41), 50);
  // With no breakpoints the lane is only a start value, and the note prints a dash for the first
  // and last sample.
  EXPECT_EQ(Held(out, "Verb").volume(), (BreakpointList{-30, {}}));
  // Gtr's two pan notes come before its volume note, although the pans are passed as an extra
  // argument to the volume verb.
  EXPECT_EQ(notes,
            (std::vector<std::string>{
                "track 'Vox': volume lane, 2 breakpoint(s) from sample 47999 to 48000, the fader "
                "before them -inf",
                "track 'Gtr': left knob's pan lane, 1 breakpoint(s) from sample 480 to 480, the "
                "pan before them -50",
                "track 'Gtr': right knob's pan lane, 1 breakpoint(s) from sample 480 to 480, the "
                "pan before them +50",
                "track 'Gtr': volume lane, 1 breakpoint(s) from sample 0 to 0, the fader before "
                "them +6.0 dB",
                "track 'Verb': volume lane, 0 breakpoint(s) from sample - to -, the fader before "
                "them -3.0 dB",
            }));
}

// Vox uses the single form, with its values in the left fields. Gtr asks for the right knob alone,
// so the 0 given as the left start value must be ignored.
TEST(autoverbs, pan_lanes) {
  std::vector<std::string> notes;
  const Bytes out = autolib::pan(
      session(),
      {{"Vox", PanRequest{false, false, false, 20, 0, {{100, -100}, {200, 100}}, {}}},
       {"Gtr", PanRequest{true, false, true, 0, 30, {}, {{5, -30}}}}},
      notes);
  Held vox(out, "Vox");
  EXPECT_EQ(vox.pan(0), (BreakpointList{20, {{100, -100}, {200, 100}}}));
  Held gtr(out, "Gtr");
  EXPECT_EQ(gtr.pan(0), (BreakpointList{-100, {}}));  // the left knob as the track had it
  EXPECT_EQ(gtr.pan(1), (BreakpointList{30, {{5, -30}}}));
  // One note for each knob written: the left knob of Gtr, which was not asked for, gets none.
  EXPECT_EQ(notes.size(), 2u);
}

TEST(autoverbs, requests_refused_before_anything_is_saved) {
  std::vector<std::string> notes;
  std::vector<addtracks::NewTrackReport> reports;
  // Two tracks of one name: the second track renamed in the name list alone.
  const Bytes twins = testing::edited(
      addtracks::add_tracks(testing::shipped_empty(), {{"Vox", 1}, {"Vax", 1}}, reports),
      [](Tree& tree) {
        Bytes& run = tree.find_top_level(0x2519)->parts[0]->data;
        // Both names have three letters, so the run keeps its length and nothing after it moves.
        run.replace(run.find("Vax"), 3, "Vox");
      });
  struct Case {
    std::string name;
    std::function<void()> call;
    std::string failure;
  };
  // The call runs later, from the case table, so the session and the requests are captured by
  // value; only the notes are shared by reference.
  const auto mute = [&](const Bytes& in, std::vector<LaneRequest> r) {
    return [&, in, r] { autolib::mute(in, r, notes); };
  };
  // A null pan map means the volume lanes are written without any pans.
  const auto volume = [&](std::vector<LaneRequest> r) {
    return [&, r] { autolib::volume(session(), r, notes, nullptr); };
  };
  // The limits are tried one step outside: 121 over a top of 120, -1441 under a floor of -1440,
  // and 2^32 as a position. "Volume twice" and "a lane already written" fail at different stages.
  // Without breakpoints the run stays at 30 bytes, so the second write succeeds and the read back
  // finds 10 where the first request wanted 0. With a breakpoint the run has grown, and the second
  // write is refused at once.
  const std::vector<Case> cases = {
      {"mute 2", mute(session(), {{"Vox", 2, {}}}), "Refuse: track 'Vox': a mute breakpoint out of range"},
      {"mute at -1", mute(session(), {{"Vox", 0, {{-1, 1}}}}),
       "Refuse: track 'Vox': a mute breakpoint out of range"},
      {"mute order", mute(session(), {{"Vox", 0, {{5, 1}, {5, 0}}}}),
       "Refuse: track 'Vox': the breakpoints are not in rising order"},
      {"no such track", mute(session(), {{"Bass", 0, {}}}), "Refuse: 0 tracks are named 'Bass'"},
      {"two of a name", mute(twins, {{"Vox", 0, {}}}), "Refuse: 2 tracks are named 'Vox'"},
      {"volume 121", volume({{"Vox", 0, {{0, 121}}}}),
       "Refuse: track 'Vox': a breakpoint out of range"},
      {"volume -1441", volume({{"Vox", -1441, {}}}),
       "Refuse: track 'Vox': a breakpoint out of range"},
      {"volume past the u32", volume({{"Vox", 0, {{4294967296, 0}}}}),
       "Refuse: track 'Vox': a breakpoint out of range"},
      {"volume order", volume({{"Vox", 0, {{9, 0}, {8, 1}}}}),
       "Refuse: track 'Vox': the breakpoints are not in rising order, each at its own sample"},
      {"a later request fails", volume({{"Vox", 0, {}}, {"Gtr", 0, {{0, 121}}}}),
       "Refuse: track 'Gtr': a breakpoint out of range"},
      {"a dual pan of no knob",
       [&] { autolib::pan(session(), {{"Gtr", PanRequest{true, false, false, 0, 0, {}, {}}}}, notes); },
       "Refuse: a pan automation of another kind than the left and the right knob's"},
      // Two requests of one track: the second's values stand, so the first fails its read back.
      {"mute twice", mute(session(), {{"Vox", 1, {}}, {"Vox", 0, {}}}),
       "Refuse: read back, track b'Vox' holds another mute lane"},
      {"volume twice", volume({{"Vox", 0, {}}, {"Vox", 10, {}}}),
       "Refuse: read back, track b'Vox' holds another lane"},
      {"a lane already written", volume({{"Vox", 0, {{1, 0}}}, {"Vox", 0, {{2, 0}}}}),
       "Refuse: track 'Vox': the volume lane is not one 30-byte run (it holds breakpoints, or is "
       "of another form)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of(c.call), c.failure) << c.name;
    // The notes are not cleared between cases, so one left behind would also fail the cases after
    // it. In the case with a later bad request, the good first request must leave no note either.
    EXPECT_TRUE(notes.empty()) << c.name;
  }
  // 120 is the top of the fader and is written.
  const Bytes out = autolib::volume(session(), {{"Vox", 0, {{0, 120}}}}, notes, nullptr);
  EXPECT_EQ(Held(out, "Vox").volume(), (BreakpointList{0, {{0, 120}}}));
}

// Gtr with its first send slot holding a send (the assigned slot's form) whose four lanes are
// the runs given, in order; fewer runs leave the later lanes out.
Bytes with_send(const std::vector<Bytes>& lanes) {
  return testing::edited(session(), [&](Tree& tree) {
    // A new track's send slots are empty: assign the first one, then give it the lanes.
    addsend::AddSendResult sent;
    addsend::add_send(tree, "Gtr", "Bus 9-10", std::nullopt, addsend::SendRequest(), sent);
    // Slot 0 is the track's own panner, so the first send is at index 1; at() throws if there is
    // no such slot.
    Node* slot = panner_blocks(*sessread::find_track(tree, "Gtr").strip, false).at(1);
    // The send's own lanes are dropped and its other parts kept in their order. The given lanes
    // are then added at the end, each as a 0x260a block around one raw run.
    Parts kept;
    for (Node* p : slot->parts)
      if (!p->is_block() || p->ctype != 0x260a) kept.push_back(p);
    for (const Bytes& lane : lanes) kept.push_back(tree.new_block(1, 0x260a, {tree.new_raw(-1, lane)}));
    slot->parts = kept;
  });
}

TEST(autoverbs, send_lanes_in_ticks) {
  // The two empty lane runs, one in samples and one in ticks, have the same length, 30 bytes. The
  // verb must turn the first into the second byte for byte.
  const Bytes samples = compat::bytes_fromhex(
      "01460100140000000000010000000200000000000000000000000000" "0000");
  const Bytes ticks = compat::bytes_fromhex(
      "014601001400000001000100000002000000" "0010a5d4e8000000" "0000" "0000");
  std::vector<std::string> notes;
  // The second lane is in ticks already, so the call also has to cope with a send that is partly
  // converted.
  const Bytes out =
      autolib::send_lanes_ticks(with_send({samples, ticks, samples, samples}), "Gtr", 1, notes);
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  Node* slot = panner_blocks(*sessread::find_track(tree, "Gtr").strip, false).at(1);
  const std::vector<Node*> lanes = ptxtree::children_with_id(*slot, 0x260a);
  ASSERT_EQ(lanes.size(), 4u);
  for (const Node* lane : lanes) EXPECT_EQ(lane->parts[0]->data, ticks);
  EXPECT_EQ(notes, (std::vector<std::string>{"the send in slot 1 of 'Gtr': its four lanes in ticks, "
                                             "as Pro Tools holds a tick-based track's send"}));
  // Lanes in ticks already are left as they are, and still noted.
  const Bytes in_ticks = with_send({ticks, ticks, ticks, ticks});
  // The input is returned unchanged, so the verb can be repeated without harm; the repeat still
  // adds its note, making two.
  EXPECT_EQ(autolib::send_lanes_ticks(in_ticks, "Gtr", 1, notes), in_ticks);
  EXPECT_EQ(notes.size(), 2u);

  // A lane run that holds a breakpoint. Only empty lanes are converted, so one such lane among
  // four refuses the whole send.
  const Bytes written = compat::bytes_fromhex(
      "014601001a000000000002000000020001000000000000000000" "0000" "0a0000000000" "0000");
  struct Case {
    std::string name;
    Bytes in;
    std::int32_t slot;
    std::string failure;
  };
  // Send slots count from 1, so 0 and -1 are out of range just as 11 is. Slot 1 of the plain
  // session exists but is unassigned, and gives the same message as a slot that does not exist.
  const std::vector<Case> cases = {
      {"slot 0", session(), 0, "Refuse: the send in slot 0 of 'Gtr': no send there"},
      {"slot -1", session(), -1, "Refuse: the send in slot -1 of 'Gtr': no send there"},
      {"past the slots", session(), 11, "Refuse: the send in slot 11 of 'Gtr': no send there"},
      {"an empty slot", session(), 1, "Refuse: the send in slot 1 of 'Gtr': no send there"},
      {"three lanes", with_send({samples, samples, samples}), 1,
       "Refuse: the send in slot 1 of 'Gtr': not four lanes of one run each"},
      {"a lane with a breakpoint", with_send({samples, written, samples, samples}), 1,
       "Refuse: the send in slot 1 of 'Gtr': a lane that is not empty"},
  };
  // The two successful calls above left their notes, which would fail the emptiness check in the
  // loop.
  notes.clear();
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of([&] { autolib::send_lanes_ticks(c.in, "Gtr", c.slot, notes); }), c.failure)
        << c.name;
    EXPECT_TRUE(notes.empty()) << c.name;
  }
}

// The mode run of a track as a session holds it: (mode, trim).
std::pair<std::int32_t, std::int32_t> mode_of(const Bytes& stored, std::string_view name) {
  // The strip is read as one of a track that is not an instrument, so this serves audio and aux
  // tracks only.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  const Node& run = *setauto::read_automation_mode(*sessread::find_track(tree, name).strip, false, "t");
  // Byte 1 of the run is the mode and byte 2 the trim flag, the two bytes the log lines name.
  return {run.data[1], run.data[2]};
}

TEST(automodes, modes_written_and_read_back) {
  std::vector<std::string> log;
  // New tracks start in mode 1, Read. Of the modes asked for, 2 is Touch, 3 is Latch and 5 is
  // Touch/Latch; a trim of 1 adds "with Trim" to the name in the log.
  const Bytes out = autolib::modes(session(), {{"Vox", 2, 0}, {"Gtr", 5, 1}, {"Verb", 3, 0}}, log);
  EXPECT_EQ(mode_of(out, "Vox"), std::make_pair(2, 0));
  EXPECT_EQ(mode_of(out, "Gtr"), std::make_pair(5, 1));
  EXPECT_EQ(mode_of(out, "Verb"), std::make_pair(3, 0));
  EXPECT_EQ(log, (std::vector<std::string>{
                     "track 'Vox': automation mode Read -> Touch (byte +1 and +2 of the 0x102d run)",
                     "track 'Gtr': automation mode Read -> Touch/Latch with Trim (byte +1 and +2 "
                     "of the 0x102d run)",
                     "track 'Verb': automation mode Read -> Latch (byte +1 and +2 of the 0x102d "
                     "run)",
                 }));
  // The mode a track holds already: the same bytes, the same name on both sides.
  log.clear();
  const Bytes again = autolib::modes(session(), {{"Vox", 1, 0}}, log);
  EXPECT_EQ(again, session());
  // A request that changes nothing is still logged.
  EXPECT_EQ(log[0], "track 'Vox': automation mode Read -> Read (byte +1 and +2 of the 0x102d run)");
  // Two requests of one track: the second stands, so only the same values pass.
  EXPECT_EQ(mode_of(autolib::modes(session(), {{"Vox", 4, 0}, {"Vox", 4, 0}}, log), "Vox"),
            std::make_pair(4, 0));
}

TEST(automodes, modes_refused) {
  std::vector<std::string> log;
  // Damages only Vox's mode run. The length is set first and the mode byte after it, so a length
  // of at least 2 is needed; a longer run is padded with zeros.
  const auto bad_run = [](std::size_t length, char mode) {
    return testing::edited(session(), [=](Tree& tree) {
      Node& run = *setauto::read_automation_mode(*sessread::find_track(tree, "Vox").strip, false, "t");
      run.data.resize(length, '\0');
      run.data[1] = mode;
    });
  };
  struct Case {
    std::string name;
    Bytes in;
    std::vector<ModeRequest> requests;
    std::string failure;
  };
  // The two damaged runs each break one rule: eight bytes with a valid mode, then seven bytes with
  // mode 7. In the Gtr case the request itself is good, but the read back also goes over Vox and
  // fails there, which the b'Vox' form of the name shows. Two different requests for one track
  // fail because the second overwrites the first.
  const std::vector<Case> cases = {
      {"mode 6", session(), {{"Vox", 6, 0}}, "Refuse: a mode of 6, trim 0"},
      {"trim 2", session(), {{"Vox", 1, 2}}, "Refuse: a mode of 1, trim 2"},
      {"mode -1", session(), {{"Vox", -1, 0}}, "Refuse: a mode of -1, trim 0"},
      {"instrument", session(), {{"Piano", 2, 0}},
       "Crash: AttributeError: '_Inst' object has no attribute 'blocks'"},
      {"an instrument after an audio track", session(), {{"Vox", 2, 0}, {"Piano", 2, 0}},
       "Crash: AttributeError: '_Inst' object has no attribute 'blocks'"},
      {"8-byte run", bad_run(8, 1), {{"Vox", 2, 0}},
       "Refuse: track 'Vox': no 7-byte run with a mode in it"},
      {"mode 7", bad_run(7, 7), {{"Vox", 2, 0}},
       "Refuse: track 'Vox': no 7-byte run with a mode in it"},
      {"a read back of another strip", bad_run(7, 7), {{"Gtr", 2, 0}},
       "Refuse: track b'Vox': no 7-byte run with a mode in it"},
      {"two different requests of one track", session(), {{"Vox", 2, 0}, {"Vox", 3, 0}},
       "Refuse: read back, the modes are not the ones asked for"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of([&] { autolib::modes(c.in, c.requests, log); }), c.failure) << c.name;
    // The log stays empty even where a valid Vox request comes before the failing one, so it never
    // tells of a mode that was not saved.
    EXPECT_TRUE(log.empty()) << c.name;
  }
}

}  // namespace
}  // namespace korrin
