// The MIDI element: tracks and clips of made projects written on the shipped empty session and
// read back, its records and steps, the refusals that leave the session as it was, and real
// projects converted end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "record/ptx_runrecord.h"
#include "midi/ptx_addmidiclip.h"
#include "midi/ptx_midilib_place.h"
#include "midi/ptx_midilib_write.h"
#include "session/ptx_tracklist.h"
#include "support/cli_run.h"
#include "support/failure.h"
#include "support/media_tools.h"
#include "support/project_models.h"
#include "support/support.h"
#include "support/track_chain.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::model_of_tracks;
using testing::track_text;

// Writes MIDI from made project text into a session and checks what can be read back from the
// session's own bytes, together with the messages, track records and steps reported. Some tests
// call midilib::write_midi or the clip check directly, which lets them choose the starting session
// and compare it byte for byte after a refusal. Others run the whole converter on a project file
// in a temporary folder and look at its output, session and run record. In both paths tracks have
// to exist before clips can be placed on them, and the expected steps follow that order.
std::string midi_item(const std::string& name, const std::string& position,
                      const std::string& events = "E 0 90 3c 60\n      E 480 80 3c 00\n") {
  // The default events are one note: key 3c (60) struck with velocity 60 hex (96) and released 480
  // ticks later. The number after E is the time since the event before it.
  return testing::midi_item_text(name, position, events);
}

// Put into a track's text, this plug-in chain makes the track an instrument track instead of a
// plain MIDI track.
const std::string kSynth = "    <FXCHAIN\n    <VST \"VSTi: Synth (Maker)\" synth.dll 0\n    >\n    >\n";

// What one direct call of the writer leaves behind. Here notes are the message lines for the user,
// not MIDI notes.
struct Written {
  Bytes session;
  std::vector<std::string> notes;
  mm2ptx::ClipResult result;
};

// The session is copied in and then changed in place by the writer, so the caller's bytes stay
// available for comparison.
Written write(const std::string& model, const Bytes& session = testing::shipped_empty()) {
  Written w;
  w.session = session;
  mm2ptx::ClipOpts opts;
  // The call is expected to return true in each test that comes through here, including those
  // where nothing is written or the tracks are refused. Refusals are therefore found in the
  // messages and the session, not in the return value.
  EXPECT_TRUE(midilib::write_midi(model, w.session, w.notes, w.result, opts));
  return w;
}

bool holds(const std::vector<std::string>& texts, const std::string& part) {
  return testing::any_holds(texts, part);
}

TEST(midilib_write, tracks_and_clips_written_and_recorded) {
  // The two Pad items both start at 0 and overlap, so the second needs a layer track of its own.
  // The c0 event is a program change with value 0, reported below as patch 1.
  const std::string model =
      model_of_tracks(track_text("Pad", midi_item("", "0", "E 0 c0 00 00\n      E 0 90 3c 60\n      "
                                                           "E 480 80 3c 00\n") +
                                            midi_item("", "0")) +
                      track_text("Bass", kSynth + midi_item("Line", "1")));
  const Written w = write(model);
  const std::vector<SessionTrack> tracks = sessread::session_tracks(w.session, {});
  ASSERT_EQ(tracks.size(), 3u);
  // The layer track follows its main track directly, before the project's next track.
  EXPECT_EQ(tracks[0].name, "Pad");
  EXPECT_EQ(tracks[1].name, "Pad.L2");
  EXPECT_EQ(tracks[2].name, "Bass");
  const std::vector<PlacedMidiClip> placed = midilib::read_placements(w.session);
  ASSERT_EQ(placed.size(), 3u);
  // An item without a name takes its clip name from the track it lands on plus "-01"; a named item
  // keeps its name.
  EXPECT_EQ(placed[0].clip_name, "Pad-01");
  EXPECT_EQ(placed[1].clip_name, "Pad.L2-01");
  EXPECT_EQ(placed[2].clip_name, "Line");
  // The item's position of 1 second reads back as 1920000, and the event time of 480 reads back as
  // a length of 480000, so one event tick is 1000 units in the session.
  EXPECT_EQ(placed[2].position.to_i64(), 1920000);
  ASSERT_EQ(placed[2].notes.size(), 1u);
  EXPECT_EQ(placed[2].notes[0].length.to_i64(), 480000);

  ASSERT_EQ(w.result.midi_tracks.size(), 3u);
  // Positions count from 0 and include the layer track, so Bass, the project's second track, is at
  // 2.
  EXPECT_EQ(w.result.midi_tracks[2].position, 2);
  EXPECT_EQ(w.result.midi_track_details[1].project_name, "Pad");  // the layer's main track
  EXPECT_TRUE(w.result.midi_track_details[2].instrument);
  // Other steps may stand between the first and the last; what is fixed is that tracks are made
  // first and clips placed last.
  ASSERT_GE(w.result.steps.size(), 2u);
  EXPECT_EQ(w.result.steps.front().script, "midilib.py");
  EXPECT_EQ(w.result.steps.front().args.at(0), "tracks");
  EXPECT_EQ(w.result.steps.back().args.at(0), "clips");
  // The three tracks include the layer and the instrument track, while the project track numbers
  // in the lines below count only the project's own tracks: Bass is 2 there.
  EXPECT_TRUE(holds(w.notes, "MIDI: 3 track(s) (1 instrument, 1 layer), 3 clip(s) of 3 MIDI "
                             "item(s); 0 item(s) left out, named"));
  EXPECT_TRUE(holds(w.notes, "  MIDI track 'Pad' (project track 1), patch 1: 1 clip(s)"));
  EXPECT_TRUE(holds(w.notes, "  INSTRUMENT track 'Bass' (project track 2): 1 clip(s)"));
}

TEST(midilib_write, nothing_or_a_refusal_leaves_the_session) {
  const Bytes empty = testing::shipped_empty();
  // A project without MIDI items is not a refusal, so it gives no message and no step.
  const Written none = write(model_of_tracks(track_text("A", "")));
  EXPECT_EQ(none.session, empty);
  EXPECT_TRUE(none.notes.empty());
  EXPECT_TRUE(none.result.steps.empty());

  // The only item holds only an event that is not read: the item is named, no track made.
  const Written bad = write(model_of_tracks(track_text("A", midi_item("x", "0", "E 0 9z 3c 60\n"))));
  EXPECT_EQ(bad.session, empty);
  // The whole list is compared, so a second message about the same item would fail here. The
  // unread event is still counted in the text.
  EXPECT_EQ(bad.notes,
            std::vector<std::string>{"MIDI NOT WRITTEN (track 1 'A', item 'x' at 0 s: a MIDI item "
                                     "with nothing that starts inside it (1 event(s) of other "
                                     "kinds): not written)"});
  EXPECT_TRUE(bad.result.midi_tracks.empty());

  // The only item holds an all-notes-off: named, and no track made.
  const Written off =
      write(model_of_tracks(track_text("A", midi_item("off", "0", "E 0 b0 7b 00\n"))));
  EXPECT_EQ(off.session, empty);
  EXPECT_TRUE(holds(off.notes, "MIDI NOT WRITTEN (track 1 'A', item 'off' at 0 s: a MIDI item "
                               "with nothing that starts inside it"));

  // The second track's step refuses (the session holds a track of its name that no step of
  // the pass names): neither track is in the session, the records and steps are as received.
  addtracks::MidiTrackResult made;
  // A session that already has a track B before the writer starts, made with the same track step
  // the writer uses.
  const Bytes holding_b = addtracks::add_midi_tracks(empty, "B", 0, std::nullopt, made);
  // Track A alone could be added; the clash comes with B. The session must equal the one passed
  // in, which proves that A was taken back as well.
  const Written refused = write(model_of_tracks(track_text("A", midi_item("", "0")) +
                                                track_text("B", midi_item("", "0"))),
                                holding_b);
  EXPECT_EQ(refused.session, holding_b);
  EXPECT_TRUE(refused.result.midi_tracks.empty());
  EXPECT_TRUE(refused.result.steps.empty());
  // The expected part begins at the closing bracket of the reason, so the wording of the reason
  // itself is not tied down here. Both tracks and both clips count as lost, not only those of B.
  EXPECT_TRUE(holds(refused.notes, "): the session is left without its 2 MIDI track(s) and 2 "
                                   "clip(s)"))
      << compat::join(refused.notes, "\n");
}

// Volume above the fader's top is held at the limit and reported, the pan envelope is refused by
// name, and the clip is still written.
TEST(midilib_write, instrument_track_automation) {
  // Two envelopes with two points each: volume falling from 1 to 0.5, and pan moving from 0 to
  // 0.5.
  const std::string envelopes =
      "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n      PT 0.5 0.5 0\n    >\n"
      "    <PANENV2\n      ACT 1 -1\n      PT 0 0 0\n      PT 0.5 0.5 0\n    >\n";
  // VOLPAN holds a linear gain. 20 * log10(5.01187) is 14.0 dB and 20 * log10(100) is 40 dB.
  for (const char* volume : {"5.01187", "100"}) {  // +14 dB and +40 dB
    SCOPED_TRACE(volume);
    const Written w = write(model_of_tracks(track_text(
        "Keys", kSynth + "    VOLPAN " + std::string(volume) + " 0 -1 -1 1\n" + envelopes +
                    midi_item("", "0"))));
    const std::string db = std::string(volume) == "100" ? "+40.0" : "+14.0";
    // The part above the +12.0 dB limit: 14.0 - 12.0 = 2.0 and 40.0 - 12.0 = 28.0.
    const std::string excess = std::string(volume) == "100" ? "28.0" : "2.0";
    EXPECT_TRUE(holds(w.notes, "NOTE (automation): (instrument track 'Keys') its static level of " +
                                   db + " dB is held at +12.0 dB, the top of a Pro Tools fader; "
                                   "the " + excess + " dB above it are not written"))
        << compat::join(w.notes, "\n");
    EXPECT_TRUE(holds(w.notes, "Automation NOT WRITTEN (track 'Keys': track 1 'Keys': pan "
                               "envelope on a track that becomes an instrument track: not "
                               "written)"));
    // The planner's text that left the envelope to the automation element is gone.
    EXPECT_FALSE(holds(w.notes, "its VOLENV2 on the INSTRUMENT track"));
    std::vector<std::string> scripts;
    for (const StepEntry& step : w.result.steps) scripts.push_back(step.script);
    // An assertion, not an expectation, because scripts[1] is read next and a shorter list has to
    // end the test first.
    ASSERT_GE(scripts.size(), 3u);
    // Automation is written after the tracks exist and before the clips are placed, so the MIDI
    // script appears at both ends of the list.
    EXPECT_EQ(scripts.front(), "midilib.py");
    EXPECT_EQ(scripts[1], "autolib.py");
    EXPECT_EQ(scripts.back(), "midilib.py");
    EXPECT_EQ(midilib::read_placements(w.session).size(), 1u);
  }
}

// The result of one full converter run. Session and report stay empty when the run leaves no such
// file, so the tests check the exit code before they read the session.
struct Converted {
  testing::Outcome outcome;
  Bytes session;
  std::string report;
  StepList steps;
  std::vector<mm2ptx::MidiTrack> midi_tracks;
};

// Runs the converter on a project file with the given output folder and gathers its files and run
// record.
Converted convert(const fs::path& project, const fs::path& folder) {
  ConversionSetup setup = standard_setup();
  // Points the converter at the data folder of the source tree, so the test does not depend on an
  // installed copy.
  setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  Converted out;
  // The callback receives the run record, and the steps and MIDI tracks are copied out of it
  // because they are needed after the run has ended.
  out.outcome = testing::run_converter({project.string(), "-o", folder.string()}, setup,
                                       [&out](const RunRecord& r) {
                                         out.steps = r.result.steps;
                                         out.midi_tracks = r.result.midi_tracks;
                                       });
  // The output files take the folder's own name: for the folder "made" they are made/made.ptx and
  // made/made-quorvel-report.txt.
  const fs::path session = folder / (folder.filename().string() + ".ptx");
  if (fs::exists(session)) out.session = testing::read_file(session);
  const fs::path report = folder / (folder.filename().string() + "-quorvel-report.txt");
  if (fs::exists(report)) out.report = testing::read_file(report);
  return out;
}

// Tests convert a copy, so they can edit the project and the fixture stays as it is. The path is
// valid only while dir lives, and a name can be copied once per folder, since copy_file fails when
// the target exists.
fs::path copied(const testing::TempDir& dir, const std::string& name) {
  const fs::path to = dir.path() / name;
  fs::copy_file(testing::fixture("rpp/" + name), to);
  return to;
}

// Gives the first argument of each MIDI step, in order. A MIDI step without arguments makes at()
// throw, which fails the test.
std::vector<std::string> midilib_steps(const StepList& steps) {
  std::vector<std::string> out;
  for (const StepEntry& s : steps)
    if (s.script == "midilib.py") out.push_back(s.args.at(0));
  return out;
}

// The element's proof of what it wrote: a session holding one clip fewer than the five built,
// or the clips in another order, is refused with the element's text; the four it holds pass.
// An event holding a byte outside MIDI's range costs that event (and the note it ends) alone:
// the item is written with the rest of its events, read back from the session, and the left-out
// event is named. The second note, of the same key, keeps its own start and end.
TEST(midilib_write, an_event_out_of_range_costs_that_event) {
  struct Case {
    std::string what;
    std::string first;   // the first note's events, of which one is out of range
    // A count kept as text because it is pasted into the expected message. It counts events, not
    // notes.
    std::string left;    // the note on the events left out
    std::size_t notes;   // notes read back
  };
  const std::string left = "MIDI NOT WRITTEN (track 1 'A', item 'x' at 0 s: MIDI item: ";
  const std::string kind = " event(s) with a byte outside MIDI's range, and the note(s) they end "
                           "(not written))";
  // An on or off event that is left out costs its whole note, so the first two cases each lose one
  // event and one note. A key of 128 spoils both the on and the off event, hence 2. The controller
  // value belongs to no note, so one event goes and both notes remain.
  const std::vector<Case> cases = {
      {"a release velocity of -1", "E 0 90 3c 60\n      E 480 80 3c -1\n", "1", 1},
      {"a velocity of 128", "E 0 90 3c 80\n      E 480 80 3c 00\n", "1", 1},
      {"a key of 128", "E 0 90 80 60\n      E 480 80 80 00\n", "2", 1},
      {"a status past one byte", "E 0 190 3c 60\n      E 480 80 3c 00\n", "1", 1},
      {"a controller value of -1", "E 0 b0 07 -1\n      E 0 90 3c 60\n      E 480 80 3c 00\n", "1",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second note uses the same key, 3c, and begins 480 ticks after the first one's release,
    // at 960. This holds only if a left-out event still moves the time forward, since in the first
    // case the release at 480 is itself left out.
    const Written w = write(model_of_tracks(track_text(
        "A", midi_item("x", "0", c.first + "      E 480 90 3c 50\n      E 480 80 3c 00\n"))));
    EXPECT_TRUE(holds(w.notes, left + c.left + kind)) << compat::join(w.notes, "\n");
    // A bad byte must not turn into a refusal of the project's MIDI as a whole.
    EXPECT_FALSE(holds(w.notes, "refuses the project here")) << compat::join(w.notes, "\n");
    ASSERT_EQ(w.result.midi_tracks.size(), 1u);
    const std::vector<PlacedMidiClip> placed = midilib::read_placements(w.session);
    // These assertions guard the indexing and the call of back() that follow; on an empty list
    // either would be undefined.
    ASSERT_EQ(placed.size(), 1u);
    ASSERT_TRUE(placed[0].readable);
    ASSERT_EQ(placed[0].notes.size(), c.notes);
    const MidiNote& last = placed[0].notes.back();
    // 480 + 480 = 960 ticks, which is 960000 in session units.
    EXPECT_EQ(last.start.to_i64(), 960000);
    EXPECT_EQ(last.length.to_i64(), 480000);
    // Event bytes are written in hex, so the 50 in the project text is 80 in decimal.
    EXPECT_EQ(last.velocity.to_i64(), 0x50);
  }
}

// The MIDI element refusing its tracks (a name the track step does not take) leaves the
// instrument track out of the session: the elements after it ask for no track it did not
// make, the conversion goes on, and the plug-in of the instrument track is named with why.
TEST(midilib_write, a_refused_midi_element_costs_only_its_tracks) {
  testing::TempDir dir;
  // Makes one second of a 440 Hz mono tone for the project's audio item. The test stops here if
  // the sox tool cannot be run.
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-c", "1", "-b", "24",
                                 (dir.path() / "tone.wav").string(), "synth", "1", "sine",
                                 "440"}));
  // One MIDI track more than the 200 the track step was taught to add, so that the MIDI
  // element's track step refuses.
  std::string pads;
  // With the instrument track Keys these make 201 MIDI tracks. Keys stands first in the project,
  // so the limit of 200 is reached at Pad 200, the track named in the refusal.
  for (int i = 1; i <= 200; ++i) pads += track_text("Pad " + std::to_string(i), midi_item("", "0"));
  // The master level of 0.5 is not 0 dB, so the converter makes a master fader, which is the
  // second track expected at the end. The audio file is named without a folder and lies beside the
  // project.
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  MASTER_VOLUME 0.5 0 -1 -1 1\n" +
      track_text("Gtr", "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n"
                        "      FILE \"tone.wav\"\n      >\n    >\n") +
      track_text("Keys", kSynth + midi_item("", "0")) + pads + ">\n";
  testing::write_file(dir.path() / "made.rpp", project);
  const Converted c = convert(dir.path() / "made.rpp", dir.path() / "made");
  // A refused MIDI element is reported in the output but does not fail the conversion, so the exit
  // code is still 0.
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.err << c.outcome.out;
  EXPECT_NE(c.outcome.out.find("(addmidi (Pad 200): IN holds 200 MIDI and instrument tracks: "
                               "more were not taught): the session is left without its 201 MIDI "
                               "track(s) and 201 clip(s)"),
            std::string::npos)
      << c.outcome.out;
  // Keys is the project's second track, after Gtr. Its plug-in message points to the MIDI element
  // for the cause, so the cause is not told twice.
  EXPECT_NE(c.outcome.out.find("Plug-in NOT WRITTEN (track 2 'Keys'): its plug-ins NOT WRITTEN: "
                               "its MIDI track is not made (the MIDI element says why), so its "
                               "chain has no track in the session"),
            std::string::npos)
      << c.outcome.out;
  const std::vector<SessionTrack> tracks = sessread::session_tracks(c.session, {});
  // Only the audio track and the master remain: none of the 200 tracks that fit under the limit is
  // left behind.
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].name, "Gtr");
  EXPECT_EQ(tracks[1].kind_name, "master");
  EXPECT_TRUE(midilib::read_placements(c.session).empty());
}

TEST(midilib_write, the_read_back_holds_exactly_the_clips_built) {
  // Builds a clip that differs from the others only in name and start, so that a mismatch can come
  // only from the number of clips or their order.
  const auto clip = [](const std::string& name, std::int64_t start) {
    MidiClip c;
    c.track_name = "Pad";
    c.clip_name = name;
    c.start = BigInt::from_i64(start);
    c.length = BigInt::from_i64(960000);
    c.offset = BigInt::from_i64(0);
    c.notes = {{BigInt::from_i64(0), BigInt::from_i64(60), BigInt::from_i64(480000),
                BigInt::from_i64(100), BigInt::from_i64(64)}};
    return c;
  };
  std::vector<MidiClip> built;
  // Each clip is 960000 long and the starts are 960000 apart (0, 960000, up to 3840000), so the
  // clips touch but do not overlap.
  for (int i = 0; i < 5; ++i) built.push_back(clip("C" + std::to_string(i + 1), 960000LL * i));
  const std::vector<MidiClip> four(built.begin(), built.begin() + 4);
  std::vector<std::string> lines;
  // Only four clips go into the session, on a prepared session that already has the track Pad they
  // name.
  const Bytes session =
      addmidiclip::add_midi_clips(testing::gtr_and_midi({{"Pad", 0}}), four, lines);
  // failure_of gives the text "no failure" when the call does not refuse, so acceptance is checked
  // as a string too.
  EXPECT_EQ(testing::failure_of([&] { midilib::check_clips(session, four); }), "no failure");
  // The number in the message is the count asked for, 5, not the 4 that the session holds.
  EXPECT_EQ(testing::failure_of([&] { midilib::check_clips(session, built); }),
            "Refuse: the written session, read back, holds other MIDI clips than the 5 asked for");
  // The same four clips with the first two exchanged: the count agrees, so only the order can
  // cause the refusal.
  std::vector<MidiClip> turned = four;
  std::swap(turned[0], turned[1]);
  EXPECT_EQ(testing::failure_of([&] { midilib::check_clips(session, turned); }),
            "Refuse: the written session, read back, holds other MIDI clips than the 4 asked for");
}

TEST(midilib_write, metaseq_and_lighterfluid_end_to_end) {
  testing::TempDir dir;
  // The session's track list is read by the strict reader, which takes no master fader: the
  // copy's master stays at 0 dB, so that the converter makes none.
  const fs::path song = copied(dir, "metaseq__song.RPP");
  std::string text = testing::read_file(song);
  const std::string master = "MASTER_VOLUME 1.24447656050475 0 -1 -1 1";
  // Stops the test when the fixture no longer has this exact line; otherwise replace() would be
  // given npos and throw.
  ASSERT_NE(text.find(master), std::string::npos);
  text.replace(text.find(master), master.size(), "MASTER_VOLUME 1 0 -1 -1 1");
  testing::write_file(song, text);
  const Converted meta = convert(song, dir.path() / "meta");
  ASSERT_EQ(meta.outcome.code, 0) << meta.outcome.err;
  // Finding nothing is the success here: the text would say that the converter skipped MIDI
  // altogether.
  EXPECT_EQ(meta.outcome.out.find("MIDI NOT WRITTEN: not converted by this build"),
            std::string::npos);
  const std::vector<SessionTrack> tracks = sessread::session_tracks(meta.session, {});
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].name, "Track 1");
  EXPECT_EQ(tracks[1].name, "Track 2");
  const std::vector<PlacedMidiClip> placed = midilib::read_placements(meta.session);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_FALSE(placed[0].notes.empty());
  // Compared as a whole list, so the MIDI element has to run each of its two steps exactly once.
  EXPECT_EQ(midilib_steps(meta.steps), (std::vector<std::string>{"tracks", "clips"}));
  EXPECT_NE(meta.report.find("instrument"), std::string::npos);

  // The second project shares the temporary folder but gets its own output folder, so the two
  // sessions do not mix.
  const Converted fluid =
      convert(copied(dir, "exvertus__lighterfluid.rpp"), dir.path() / "fluid");
  ASSERT_EQ(fluid.outcome.code, 0) << fluid.outcome.err;
  // Nine items end up on three tracks, and the muted state of the first project track has to
  // appear in the output.
  EXPECT_EQ(fluid.midi_tracks.size(), 3u);
  EXPECT_NE(fluid.outcome.out.find("9 MIDI item(s)"), std::string::npos) << fluid.outcome.out;
  EXPECT_NE(fluid.outcome.out.find("(project track 1), MUTED"), std::string::npos);
}

TEST(midilib_write, a_made_project_keeps_project_order) {
  testing::TempDir dir;
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-c", "1", "-b", "24",
                                 (dir.path() / "tone.wav").string(), "synth", "1", "sine",
                                 "440"}));
  // One track each of audio, MIDI and instrument, with the instrument last. There is no master
  // level line here, and the session is expected to hold just these three tracks.
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
      track_text("Gtr", "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n"
                        "      FILE \"tone.wav\"\n      >\n    >\n") +
      track_text("Seq", midi_item("", "0")) + track_text("Keys", kSynth + midi_item("", "0")) +
      ">\n";
  testing::write_file(dir.path() / "made.rpp", project);
  const Converted c = convert(dir.path() / "made.rpp", dir.path() / "made");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.err << c.outcome.out;
  const std::vector<SessionTrack> tracks = sessread::session_tracks(c.session, {});
  // The MIDI and instrument tracks have to stand after the audio track in project order, and no
  // further track may appear.
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0].name, "Gtr");
  EXPECT_EQ(tracks[1].name, "Seq");
  EXPECT_EQ(tracks[2].name, "Keys");
  // One clip for Seq and one for Keys; the audio item does not count as a MIDI placement.
  EXPECT_EQ(midilib::read_placements(c.session).size(), 2u);
}

TEST(midilib_write, projects_with_midi_convert_and_read_back) {
  for (const char* name : {"git-test__test.rpp", "exvertus__test_track.rpp", "intrusion__music.rpp",
                           "reaper-parser__piano-guitar-ambient.rpp", "yarg-reaper-template__YARG.rpp",
                           "lordB8r__Untitled.rpp"}) {
    SCOPED_TRACE(name);
    // A new folder for each project, because the output folder has the same name each time.
    testing::TempDir dir;
    const Converted c = convert(copied(dir, name), dir.path() / "out");
    ASSERT_EQ(c.outcome.code, 0) << c.outcome.err << c.outcome.out;
    EXPECT_EQ(c.outcome.out.find("MIDI NOT WRITTEN: the project's MIDI cannot be written"),
              std::string::npos)
        << c.outcome.out;
    const std::vector<PlacedMidiClip> placed = midilib::read_placements(c.session);
    // Counts the clips whose contents could be read back. The count has to equal the number of
    // placements, which also holds when there are none.
    std::size_t planned = 0;
    for (const PlacedMidiClip& p : placed) planned += p.readable ? 1 : 0;
    EXPECT_EQ(planned, placed.size());
    // The one project here whose MIDI items hold nothing that starts inside them: it converts
    // without MIDI tracks and says why. The others must place at least one clip.
    if (std::string(name) == "lordB8r__Untitled.rpp") {
      EXPECT_TRUE(c.midi_tracks.empty());
      EXPECT_NE(c.outcome.out.find("with nothing that starts inside it"), std::string::npos);
    } else {
      EXPECT_FALSE(placed.empty());
    }
  }
}

}  // namespace
}  // namespace korrin
