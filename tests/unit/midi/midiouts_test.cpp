// MIDI outputs planned for receives and layer tracks, and the note list before and after the
// routes are written or refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/ptx_midiouts.h"

namespace korrin {
namespace {

// Plans MIDI outputs from small hand-made track tables and checks the routes and texts that come
// out, then applies a plan to a note list. plan_midi_outs takes the rows, the receives, a map from
// track name to written instrument and an off switch, and fills a MidiRoutePlan.
// midi_receive_notes edits a list of notes by that plan, one way when the routes were written and
// another when they were refused. The plan points at existing notes by their text, so the expected
// strings must match the planner's wording to the character.
MidiTrackRow row(std::int32_t number, const std::string& name, bool instrument,
                 const std::string& parent = "") {
  return {number, name, "track " + std::to_string(number) + " '" + name + "'", parent, instrument};
}

// The default channels "0" is the form that gets routed; a mapping such as "1:1" is refused. Kind
// 1 is used for the folder case, where the reason is added as a line of its own instead of
// replacing a note.
MidiReceive receive(std::int32_t from, std::int32_t to, const std::string& to_label,
                    const std::string& channels = "0", std::uint8_t kind = 0) {
  return {from, to, to_label, channels, kind};
}

// The plan names this note once for each routed receive into track 5, so the same text can be
// expected more than once.
const char* kInto5 = "MIDI NOT WRITTEN (track 5 'Keys': a receive into a track that holds MIDI "
                     "items: its MIDI routing (setmidiout) is the sends element's)";

TEST(midiouts, two_senders_into_one_instrument) {
  const std::vector<MidiTrackRow> tracks = {row(3, "A", false), row(4, "B", false),
                                            row(5, "Keys", true)};
  const std::vector<MidiReceive> receives = {receive(3, 5, "track 5 'Keys'"),
                                             receive(4, 5, "track 5 'Keys'")};
  MidiRoutePlan plan;
  plan_midi_outs(tracks, receives, {{"Keys", "Piano"}}, false, plan);
  ASSERT_EQ(plan.routes.size(), 2u);
  EXPECT_EQ(plan.routes[0], std::make_pair(std::string("A"), std::string("Keys")));
  EXPECT_EQ(plan.routes[1], std::make_pair(std::string("B"), std::string("Keys")));
  // Two routed receives drop two copies of one text, so the repeat matters: with a single entry
  // one copy would stay in the list. The "@aux:" entry is no note but a marker: the track's label,
  // a tab, and the number of routed receives, here 2.
  EXPECT_EQ(plan.drop_notes,
            (std::vector<std::string>{kInto5, kInto5, "@aux:track 5 'Keys'\t2"}));
  ASSERT_EQ(plan.add_lines.size(), 2u);
  EXPECT_EQ(plan.add_lines[0],
            "NOTE (MIDI): track 3 'A': its MIDI items also play the instrument on track 5 'Keys' "
            "(REAPER routes its MIDI there): its MIDI output is that instrument, Piano, as Pro "
            "Tools sets a MIDI track that plays another track's instrument");
  EXPECT_TRUE(plan.swaps.empty());
  // route_notes runs parallel to routes: the note the route replaces, the sender's label, and the
  // name of the track whose instrument it plays. A refusal is worded from these three.
  ASSERT_EQ(plan.route_notes.size(), 2u);
  EXPECT_EQ(std::get<0>(plan.route_notes[1]), kInto5);
  EXPECT_EQ(std::get<1>(plan.route_notes[1]), "track 4 'B'");
  EXPECT_EQ(std::get<2>(plan.route_notes[1]), "Keys");
}

// Each receive that is not routed gets its reason; into a track without MIDI items (or through
// a folder) the line is added, else it replaces the planner's note.
TEST(midiouts, reasons_for_no_route) {
  const struct {
    const char* what;
    std::vector<MidiTrackRow> tracks;
    std::vector<MidiReceive> receives;
    // Keyed by track name. The third case leaves it empty, so no instrument is written even though
    // the row says the track has one.
    InstrumentMap instruments;
    bool off;
    const char* reason;
    bool swapped;
  } cases[] = {
      {"channels mapped", {row(3, "A", false), row(5, "Keys", true)},
       {receive(3, 5, "track 5 'Keys'", "1:1")}, {{"Keys", "Piano"}}, false,
       "the receive maps MIDI channels (1:1; only all channels as they are is written)", true},
      {"off", {row(3, "A", false), row(5, "Keys", true)}, {receive(3, 5, "track 5 'Keys'")},
       {{"Keys", "Piano"}}, true, "its MIDI routing is not written by this tool here", true},
      {"no instrument written", {row(3, "A", false), row(5, "Keys", true)},
       {receive(3, 5, "track 5 'Keys'")}, {}, false,
       "the receiving track holds no instrument that is written", true},
      {"sender has its own", {row(3, "A", true), row(5, "Keys", true)},
       {receive(3, 5, "track 5 'Keys'")}, {{"Keys", "Piano"}, {"A", "Organ"}}, false,
       "the sending track has an instrument of its own (a Pro Tools track has one MIDI output)",
       true},
      {"through a folder", {row(3, "A", false), row(5, "Keys", true)},
       {receive(3, 5, "track 5 'Keys'", "2:1", 1)}, {{"Keys", "Piano"}}, false,
       "the receive maps MIDI channels (2:1; only all channels as they are is written)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MidiRoutePlan plan;
    plan_midi_outs(c.tracks, c.receives, c.instruments, c.off, plan);
    EXPECT_TRUE(plan.routes.empty());
    // Without a routed receive there is not even an "@aux:" marker, so the notes about the track
    // stay as they are.
    EXPECT_TRUE(plan.drop_notes.empty());
    const std::string m = std::string("MIDI NOT WRITTEN (track 5 'Keys'): it receives MIDI from "
                                      "track 3 'A': in REAPER that track's MIDI items also play "
                                      "what is on THIS track. Not written (") +
                          c.reason + "): in the session 'A' plays only its own track";
    if (c.swapped) {
      ASSERT_EQ(plan.swaps.size(), 1u);
      // The old text comes first and its replacement second.
      EXPECT_EQ(plan.swaps[0].first, kInto5);
      EXPECT_EQ(plan.swaps[0].second, m);
      EXPECT_TRUE(plan.add_lines.empty());
    } else {
      EXPECT_TRUE(plan.swaps.empty());
      EXPECT_EQ(plan.add_lines, std::vector<std::string>{m});
    }
  }
  // A track sending to two instruments: the second receive finds it feeding the first.
  MidiRoutePlan plan;
  // Order decides: 3 into 5 is routed first, so 3 into 6 is refused. The receive from 9 has no row
  // for its sender and the one into 7 none for its target; neither yields a route or a swap, which
  // is why both sizes below are 1.
  plan_midi_outs({row(3, "A", false), row(5, "Keys", true), row(6, "Pads", true)},
                 {receive(3, 5, "track 5 'Keys'"), receive(3, 6, "track 6 'Pads'"),
                  receive(9, 5, "track 5 'Keys'"), receive(3, 7, "track 7 'Audio'")},
                 {{"Keys", "Piano"}, {"Pads", "Strings"}}, false, plan);
  ASSERT_EQ(plan.routes.size(), 1u);
  ASSERT_EQ(plan.swaps.size(), 1u);
  EXPECT_NE(plan.swaps[0].second.find("Not written (the sending track already feeds another "
                                      "instrument (a Pro Tools track has one MIDI output))"),
            std::string::npos);
  // The count is 1 although two receives point at track 5: the one from the unlisted track 9 is
  // not routed and not counted.
  EXPECT_EQ(plan.drop_notes.back(), "@aux:track 5 'Keys'\t1");
}

TEST(midiouts, layer_tracks) {
  // Layer of a routed track plays the instrument its parent's MIDI was routed to; layer of an
  // instrument track plays that instrument, or gets its note reworded when it is not written.
  const std::vector<MidiTrackRow> tracks = {
      row(3, "A", false), row(5, "Keys", true), row(8, "A L2", false, "A"),
      row(9, "Keys L2", false, "Keys"), row(10, "Orphan", false, "Nobody")};
  // The note on track 9 from before the plan: dropped once the instrument of 'Keys' is routed to,
  // swapped for another text when routing is off.
  const std::string w = "MIDI NOT WRITTEN (track 9 'Keys L2': its MIDI output (the instrument "
                        "of 'Keys' is the plug-ins element's), so its clips sound nowhere in the "
                        "session)";
  MidiRoutePlan plan;
  plan_midi_outs(tracks, {receive(3, 5, "track 5 'Keys'")}, {{"Keys", "Piano"}}, false, plan);
  // Track 3 is routed by its receive, tracks 8 and 9 through their parents. Track 10 names a
  // parent that is in no row, so it gets no route.
  ASSERT_EQ(plan.routes.size(), 3u);
  EXPECT_EQ(plan.routes[1], std::make_pair(std::string("A L2"), std::string("Keys")));
  EXPECT_EQ(plan.routes[2], std::make_pair(std::string("Keys L2"), std::string("Keys")));
  EXPECT_EQ(plan.add_lines[1],
            "NOTE (MIDI): track 8 'A L2': its MIDI output is the instrument on track 5 'Keys', "
            "Piano, as its track 'A''s is (REAPER routes that track's MIDI there), so its clips "
            "play that instrument as the items do in REAPER");
  EXPECT_EQ(plan.add_lines[2],
            "NOTE (MIDI): track 9 'Keys L2': its MIDI output is the instrument of 'Keys', Piano, "
            "so its clips play that instrument as the items do in REAPER");
  // 'A L2' adds nothing here because it had no note to remove. The count stays 1 since layers are
  // not receives.
  EXPECT_EQ(plan.drop_notes, (std::vector<std::string>{kInto5, w, "@aux:track 5 'Keys'\t1"}));
  // Empty means the route has no earlier note to replace. When such a route is refused its text
  // goes to the end of the list, as that of track 13 does in the last test.
  EXPECT_EQ(std::get<0>(plan.route_notes[1]), "");
  EXPECT_EQ(std::get<0>(plan.route_notes[2]), w);

  MidiRoutePlan off;
  plan_midi_outs(tracks, {receive(3, 5, "track 5 'Keys'")}, {{"Keys", "Piano"}}, true, off);
  EXPECT_TRUE(off.routes.empty());
  // With nothing routed, 'A L2' has no parent route to follow and gets no swap: the two are the
  // receive's and that of 'Keys L2'.
  ASSERT_EQ(off.swaps.size(), 2u);
  EXPECT_EQ(off.swaps[1].first, w);
  EXPECT_EQ(off.swaps[1].second,
            "MIDI NOT WRITTEN (track 9 'Keys L2'): its MIDI output: NOT written (the instrument "
            "of 'Keys' is not written), so its clips sound nowhere in the session");
}

// The note lists after the plan of two senders into track 12 and a layer of it.
TEST(midiouts, receive_notes_written_and_refused) {
  const std::string label = "track 12 'Big Keys'";
  const std::string into = "MIDI NOT WRITTEN (" + label + ": a receive into a track that holds "
                           "MIDI items: its MIDI routing (setmidiout) is the sends element's)";
  const std::string aux = "Aux NOT WRITTEN (aux 'Big Keys Aux'): " + label + " takes 2 "
                          "receive(s) beside its own MIDI item(s): faltrix's MIDI track and its "
                          "aux are the MIDI element's";
  MidiRoutePlan plan;
  plan_midi_outs({row(3, "A", false), row(4, "B", false), row(12, "Big Keys", true),
                  row(13, "A L2", false, "A")},
                 {receive(3, 12, label), receive(4, 12, label), receive(4, 12, label, "3:1")},
                 {{"Big Keys", "Piano"}}, false, plan);
  // The receives from A and B and the layer of A are routed. The third receive, with channels
  // "3:1", is not, and ends in swaps.
  ASSERT_EQ(plan.routes.size(), 3u);
  // Three identical copies, one per receive, stand among unrelated notes, so the results show
  // which copy each step takes and that the rest keeps its order.
  const std::vector<std::string> notes = {"first", into, aux, into, "last", into};

  std::vector<std::string> written = notes;
  // The two drops take the first two copies, so the swap is left with the one after "last". The
  // aux note goes too, and a line about its receives closes the list.
  midi_receive_notes(written, plan, true, "");
  std::vector<std::string> want = {"first", "last"};
  want.push_back(plan.swaps[0].second);  // the third receive's note took the last copy's place
  want.insert(want.end(), plan.add_lines.begin(), plan.add_lines.end());
  want.push_back("NOTE (MIDI): track 12: its 2 receive(s) carry MIDI only and are written as MIDI "
                 "outputs (above): no aux track 'Big Keys Aux' is made");
  EXPECT_EQ(written, want);

  std::vector<std::string> refused = notes;
  // Nothing is dropped on refusal, so the swap takes the first copy and the routes of A and B take
  // the second and third in turn. The aux note stays, and "E" is quoted as the cause in each
  // refused route's text.
  midi_receive_notes(refused, plan, false, "E");
  const auto f = [](const std::string& who, const std::string& instrument) {
    return "MIDI NOT WRITTEN (" + who + "): its MIDI output to the instrument of '" + instrument +
           "' is not written (setmidiout: E), so its clips sound nowhere in the session";
  };
  EXPECT_EQ(refused, (std::vector<std::string>{"first", plan.swaps[0].second, aux,
                                               f("track 3 'A'", "Big Keys"), "last",
                                               f("track 4 'B'", "Big Keys"),
                                               f("track 13 'A L2'", "Big Keys")}));
}

}  // namespace
}  // namespace korrin
