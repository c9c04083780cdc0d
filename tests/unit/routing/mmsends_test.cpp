// The sends planner over small made projects: the aux tracks, sends, buses, main outputs and
// notes it plans, its refusals, and the project scan's rows and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tracks/ptx_layertracks.h"
#include "platform/process.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "routing/ptx_mmsends.h"
#include "support/sends_plan_text.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

// The model of a project with the header lines and the tracks.
std::string model_of(const std::string& header, const std::string& tracks) {
  // The sample rate line is fixed at 48000, the same value plan_of passes by default. The header
  // text goes ahead of the tracks, so pan law lines stand at project level and not inside a track.
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" + header + tracks +
      ">\n";
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // stand in a function that returns one. When the conversion fails the test goes on with the
  // model as it is, and the failure shows the converter's error text.
  std::string model, error;
  EXPECT_TRUE(rpp2mm(project, model, error, false)) << error;
  return model;
}

// The lines go in as they are between NAME and the closing bracket, so each must be whole and end
// in a newline. A nested block such as an FXCHAIN must bring its own closing line, or the bracket
// added here would close that block and not the track.
std::string track(const std::string& name, const std::string& lines = "") {
  return "  <TRACK\n    NAME \"" + name + "\"\n" + lines + "  >\n";
}

// The source index counts from 0, as AUXRECV does, while the planner's texts and maps count tracks
// from 1: recv(0) is reported as "receive from track 1". The default rest is a plain receive: mode
// 0, volume 1, pan 0, not muted.
std::string recv(int source_index, const std::string& rest = "0 1 0 0 0 0 0 0 -1:U 0 -1 ''") {
  return "    AUXRECV " + std::to_string(source_index) + " " + rest + "\n";
}

// The law of most cases below. 20*log10(0.7071312) is -3.01 dB, which together with flags 3 is one
// of the pairs the pan law guard lets through, so these tests reach the routing code itself.
const std::string kLaw = "  PANLAW 0.7071312\n  PANLAWFLAGS 3\n";

// The kind alone decides how the planner counts the item: WAVE as audio, MIDI as MIDI, CLICK as a
// kind that is not written. The FILE line is the same for all of them.
std::string item(const std::string& kind) {
  return "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE " + kind +
         "\n        FILE \"a.wav\"\n      >\n    >\n";
}

// The widths name the tracks the session already holds, with their channel count (1 mono, 2
// stereo); a source left out of them gets no send. A refused project still makes plan() return
// true with the reason in plan.error, so the callers look at that field themselves; the check here
// is for a failure of the call.
SendsPlan plan_of(const std::string& model, const TrackWidths& widths, double rate = 48000) {
  SendsPlan plan;
  std::string error;
  EXPECT_TRUE(mmsends::plan(model, widths, {}, plan, error, rate)) << error;
  return plan;
}

using testing::dump;
using testing::has;

// The list is not in number order: the first twelve names are shuffled, and the entries checked
// from index 12 on follow 2i+1 and 2i+2, so 12 gives 25-26 and 63 gives 127-128. Aux tracks take
// their buses by this index, so a changed order changes which bus each one gets.
TEST(mmsends, bus_names) {
  const std::vector<std::string>& b = mmsends::bus_names();
  ASSERT_EQ(b.size(), 64u);
  EXPECT_EQ(b[0], "Bus 9-10");
  EXPECT_EQ(b[8], "Bus 3-4");
  EXPECT_EQ(b[11], "Bus 1-2");
  EXPECT_EQ(b[12], "Bus 25-26");
  EXPECT_EQ(b[13], "Bus 27-28");
  EXPECT_EQ(b[63], "Bus 127-128");
}

// Facts and places are filled for the project's tracks even when there is nothing to route. B has
// no items and no entry in the widths, and still has its place: 0 for a track outside folders,
// then its number counted from 1.
TEST(mmsends, a_project_without_routing_plans_nothing) {
  const SendsPlan p = plan_of(model_of(kLaw, track("A", item("WAVE")) + track("B")), {{"A", 1}});
  EXPECT_EQ(p.error, "");
  EXPECT_TRUE(p.aux_tracks.empty());
  EXPECT_TRUE(p.notes.empty());
  EXPECT_TRUE(p.unwritten.empty());
  EXPECT_TRUE(p.buses_to_add.empty());
  EXPECT_TRUE(p.outputs_to_clear.empty());
  ASSERT_EQ(p.facts.size(), 2u);
  EXPECT_EQ(p.facts[0].audio_items, 1);
  EXPECT_EQ(p.places.at("B"), (std::pair<std::uint32_t, std::uint32_t>{0, 2}));
}

// n source tracks S1.. (mono, written) and n tracks R1.. that each receive from one of them.
std::string receivers(int n, TrackWidths& widths) {
  // All the sources come first, so S1 to Sn have the indexes 0 to n-1 that the receives below use,
  // and Ri is track n+i of the project.
  std::string text;
  for (int i = 1; i <= n; ++i) {
    text += track("S" + std::to_string(i), item("WAVE"));
    widths["S" + std::to_string(i)] = 1;
  }
  // Each source feeds one receiver, so the send slots of a source never run out here and the buses
  // are the one limit that is tested.
  for (int i = 1; i <= n; ++i) text += track("R" + std::to_string(i), recv(i - 1));
  return text;
}

// The widths are filled while the model argument is worked out, in the same call that passes them
// on. This holds in either order of evaluation because plan_of takes them by reference; a
// parameter by value could be copied while still empty.
TEST(mmsends, buses_for_the_aux_tracks) {
  TrackWidths widths;
  const SendsPlan p = plan_of(model_of(kLaw, receivers(65, widths)), widths);
  ASSERT_EQ(p.error, "");
  // The 65th receiver is left out and named, and the plan's error stays empty: running out of
  // buses costs that one aux track and not the project.
  ASSERT_EQ(p.aux_tracks.size(), 64u);
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(p.aux_tracks[i].input_bus, mmsends::bus_names()[i]);
  EXPECT_EQ(p.aux_tracks.back().input_bus, "Bus 127-128");
  EXPECT_TRUE(has(p.unwritten, "Aux NOT WRITTEN (aux 'R65'): not made: one more track "
                               "that only receives than the 64 stereo buses faltrix writes into "
                               "a session"));
  // The first 13 names of the list are not among the buses to add, which leaves 64 - 13 = 51,
  // starting with index 13, "Bus 27-28".
  ASSERT_EQ(p.buses_to_add.size(), 51u);
  EXPECT_EQ(p.buses_to_add.front(), "Bus 27-28");
  EXPECT_EQ(p.buses_to_add.back(), "Bus 127-128");

  TrackWidths w13, w14;
  // Both sides of that limit: 13 aux tracks need no new bus, and the 14th needs exactly one.
  EXPECT_TRUE(plan_of(model_of(kLaw, receivers(13, w13)), w13).buses_to_add.empty());
  EXPECT_EQ(plan_of(model_of(kLaw, receivers(14, w14)), w14).buses_to_add,
            (std::vector<std::string>{"Bus 27-28"}));
}

// Here one source feeds n aux tracks, the reverse of the bus test, so it is the source's own send
// slots that run out.
TEST(mmsends, send_slots_of_one_source) {
  const auto from_src = [](int n) {
    std::string text = track("Src", item("WAVE"));
    for (int i = 1; i <= n; ++i) text += track("R" + std::to_string(i), recv(0));
    return model_of(kLaw, text);
  };
  // Ten sends fit. The eleventh refuses the whole project through the plan's error, unlike an aux
  // track beyond the buses, which is just listed as unwritten.
  EXPECT_EQ(plan_of(from_src(10), {{"Src", 1}}).error, "");
  EXPECT_EQ(plan_of(from_src(11), {{"Src", 1}}).error,
            "addsend: 'Src' has no empty send slot of the form taught (eleven sends)");
}

// A receiving track with audio of its own needs a second track beside it, named after it with "
// Aux". Such a name must miss every track of the project, also one that holds nothing, as "Drum
// Aux" does here.
TEST(mmsends, names_of_separate_and_taken_aux_tracks) {
  const SendsPlan p = plan_of(
      model_of(kLaw, track("Src", item("WAVE")) + track("Drum Aux") +
                         track("Drum", item("WAVE") + recv(0)) + track("Bass", item("WAVE") + recv(0))),
      {{"Src", 1}, {"Drum", 1}, {"Bass", 1}});
  ASSERT_EQ(p.error, "") << dump(p);
  ASSERT_EQ(p.aux_tracks.size(), 2u);
  // "Drum Aux" is taken by track 2, so a number is added. Bass meets no such name and gets the
  // plain form.
  EXPECT_EQ(p.aux_tracks[0].name, "Drum Aux 2");
  EXPECT_TRUE(p.aux_tracks[0].separate_aux);
  EXPECT_EQ(p.aux_tracks[1].name, "Bass Aux");
  EXPECT_TRUE(has(p.notes, "track 4 'Bass': it takes 1 receive(s) and holds audio item(s) of its "
                           "own; a Pro Tools aux track holds no clips, so its receives are on an "
                           "aux track 'Bass Aux' of the same fader, pan and mute"));

  // A name the clips element already wrote.
  EXPECT_EQ(plan_of(model_of(kLaw, track("Src", item("WAVE")) + track("Verb", recv(0))),
                    {{"Src", 1}, {"Verb", 1}})
                .error,
            "addaux: IN already has a track named 'Verb'");
}

// Two ways a receiving track with items goes without its aux. The exact comparison also fixes the
// order of the texts, which is that of the tracks in the project.
TEST(mmsends, tracks_with_items_not_written) {
  const SendsPlan p = plan_of(
      model_of(kLaw, track("Src", item("WAVE")) + track("Keys", item("MIDI") + recv(0)) +
                         track("Click", item("CLICK") + recv(0))),
      {{"Src", 1}});
  EXPECT_TRUE(p.aux_tracks.empty());
  EXPECT_EQ(p.unwritten,
            (std::vector<std::string>{
                "Aux NOT WRITTEN (aux 'Keys Aux'): track 2 'Keys' takes 1 receive(s) beside its "
                "own MIDI item(s): faltrix's MIDI track and its aux are the MIDI element's",
                "Aux NOT WRITTEN (aux 'Click'): not made: track 3 'Click' takes "
                "receives and holds items of no kind written"}));
  // Both names are kept although no aux track is made. Keys is listed by the name its aux would
  // have had, Click by its own, since an aux for it would not have been a separate track.
  EXPECT_EQ(p.aux_names, (std::set<std::string>{"Click", "Keys Aux"}));
}

// The guard looks at the law and the flags as a pair: -3.01 dB passes at flags 3 in the other
// tests and is refused at flags 2 here. A refusal drops the aux track and leaves the rest of the
// plan standing.
TEST(mmsends, pan_law_guard) {
  const auto guarded = [](const std::string& law) {
    // The law lines are all that differs between the three calls, so the outcome can come from
    // nothing else.
    return plan_of(model_of(law, track("Src", item("WAVE")) + track("Verb", recv(0))), {{"Src", 1}});
  };
  // PANLAW is a gain and not a dB value: 1 is 0 dB, one of the two laws allowed at flags 3.
  EXPECT_EQ(guarded("  PANLAW 1\n  PANLAWFLAGS 3\n").aux_tracks.size(), 1u);
  const SendsPlan flags2 = guarded("  PANLAW 0.7071312\n  PANLAWFLAGS 2\n");
  EXPECT_TRUE(flags2.aux_tracks.empty());
  EXPECT_EQ(flags2.unwritten,
            (std::vector<std::string>{
                "Aux NOT WRITTEN (aux 'Verb'): not made: what REAPER plays through a "
                "receive was measured at PANLAWFLAGS 3 and a pan law of -3.01 or 0 dB, and at "
                "flags 0 and -3 or 0 dB, only; this project is at -3.01 dB, flags 2"}));
  // 20*log10(0.5) is -6.02 dB, a law outside the measured ones, so the flags of 3 do not help.
  const SendsPlan half = guarded("  PANLAW 0.5\n  PANLAWFLAGS 3\n");
  EXPECT_TRUE(half.aux_tracks.empty());
  ASSERT_EQ(half.unwritten.size(), 1u);
  EXPECT_NE(half.unwritten[0].find("this project is at -6.02 dB, flags 3"), std::string::npos);
}

// One receive from a mono track "Src" into "Verb" under the -3.01 dB law: the send or the
// reason it is not written.
struct ReceiveCase {
  // Shown by the trace when a case fails, so that the row can be found.
  const char* what;
  std::string rest;  // the AUXRECV tokens after the source index
  // Verb has this one receive and nothing else, so a receive that is not written also means that
  // Verb itself is not made.
  bool written;
  std::string text;  // the reason, or a note or unwritten text the plan holds
};

TEST(mmsends, receives_from_a_mono_track) {
  // The tokens are mode, volume, pan, mute, mono sum, phase, source and destination channels, then
  // the pan law and the rest. The phase row's reason quotes the fifth to eighth, "0 1 0 0". In the
  // rows at volume 1 the written level is 3.01 dB above what REAPER plays on each side: +0.00 dB
  // gives a send of +3.0, and -3.01 dB gives +0.0. Nine tokens, counted with the source index, are
  // enough: the pan law and what follows may be absent.
  const std::vector<ReceiveCase> cases = {
      {"mode 2", "2 1 0 0 0 0 0 0 -1:U 0 -1 ''", false,
       "Send NOT WRITTEN (aux 'Verb', receive from track 1 'Src'): receive mode 2"},
      {"phase", "0 1 0 0 0 1 0 0 -1:U 0 -1 ''", false,
       "Send NOT WRITTEN (aux 'Verb', receive from track 1 'Src'): mono sum, phase or other "
       "channels than 1 and 2 (0 1 0 0)"},
      {"phase 0.5 counts as 0", "0 1 0 0 0 0.5 0 0 -1:U 0 -1 ''", true, ""},
      {"pre-FX", "1 1 0 0 0 0 0 0 -1:U 0 -1 ''", true,
       "track 2 'Verb': receive from track 1 'Src' (pre-FX, +0.00 dB, pan +0%): REAPER plays "
       "+0.00 dB left and +0.00 dB right of it through this track (measured rule); written as a "
       "PRE-fader send at +3.0 dB, pan 0"},
      {"own pan law on a panned receive", "0 1 0.5 0 0 0 0 0 -3:U 0 -1 ''", true,
       "Send pan law NOT WRITTEN (aux 'Verb', receive from track 1): its own pan law (-3; -1 is "
       "the project's) on a send panned +50%: the send is written at the session's pan law"},
      {"nine tokens", "0 1 0 0 0 0 0 0", true, ""},
      {"volume 0", "0 0 0 0 0 0 0 0 -1:U 0 -1 ''", true,
       "track 2 'Verb': receive from track 1 'Src' (post-fader, -inf, pan +0%): REAPER plays "
       "-inf left and -inf right of it through this track (measured rule); written as a "
       "post-fader send at -inf, pan 0"},
      {"muted", "0 1 0 1 0 0 0 0 -1:U 0 -1 ''", true,
       "track 2 'Verb': receive from track 1 'Src' (post-fader, +0.00 dB, pan +0%, muted): REAPER "
       "plays -3.01 dB left and -3.01 dB right of it through this track (measured rule); written "
       "as a post-fader send at +0.0 dB, pan 0, MUTED"},
  };
  for (const ReceiveCase& c : cases) {
    SCOPED_TRACE(c.what);
    const SendsPlan p = plan_of(
        model_of(kLaw, track("Src", item("WAVE")) + track("Verb", recv(0, c.rest))), {{"Src", 1}});
    // A receive that cannot be written is not an error of the plan, in any of the rows.
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.aux_tracks.size(), c.written ? 1u : 0u) << dump(p);
    if (!c.text.empty()) {
      // A row does not say which list its text belongs to: reasons are in the unwritten list, and
      // the levels of a written send are in the notes. Rows with an empty text test just whether
      // the aux track is made.
      EXPECT_TRUE(has(p.notes, c.text) || has(p.unwritten, c.text)) << dump(p);
    }
  }
}

// At a law of 0 dB the center brings no level change of its own, so the levels of a panned track
// follow from its pan alone.
const std::string kUnity = "  PANLAW 1\n  PANLAWFLAGS 3\n";

// The build is for a stereo track that is panned, here with a width of 2. It needs neither a
// receive nor a folder in the project.
TEST(mmsends, a_panned_stereo_track_is_built_on_two_aux_tracks) {
  const SendsPlan p =
      plan_of(model_of(kUnity, track("Keys", "    VOLPAN 1 0.3\n" + item("WAVE"))), {{"Keys", 2}});
  ASSERT_EQ(p.balance_builds.size(), 1u) << dump(p);
  const BalanceBuild& b = p.balance_builds[0];
  EXPECT_EQ(b.name, "Keys");
  // The build takes its bus from the same list as the aux tracks, and gets the first name since
  // nothing else needs one.
  EXPECT_EQ(b.bus, "Bus 9-10");
  // Levels are whole tenths of a dB. A pan of +30% leaves the left side a gain of 1 - 0.3 = 0.7,
  // and 20*log10(0.7) is -3.1 dB, so -31; the right side stays at 0.
  EXPECT_EQ(b.left_volume.initial, -31);
  EXPECT_EQ(b.right_volume.initial, 0);
  EXPECT_TRUE(b.left_volume.breakpoints.empty());
  // Pans are whole percents, so each of the two mono aux tracks sits hard on its own side and
  // plays no part of the other.
  EXPECT_EQ(b.left_aux_pan, -100);
  EXPECT_EQ(b.right_aux_pan, 100);
  EXPECT_FALSE(b.has_pan_automation);
  EXPECT_FALSE(b.fed_by_aux);
  EXPECT_TRUE(p.built.count("Keys"));
  EXPECT_TRUE(has(p.notes,
                  "track 1 'Keys': its pan +30% is a BALANCE (REAPER lowers one side of the file; "
                  "a Pro Tools stereo track cannot): BUILT from two mono aux tracks, 'Keys (L)' "
                  "and 'Keys (R)', fed by the track through Bus 9-10, each side at REAPER's "
                  "level (measured rule): left -3.1 dB, right +0.0 dB. The track itself has no "
                  "main output"))
      << dump(p);

  // Centered: no candidate; a thousandth of a pan is one.
  EXPECT_TRUE(plan_of(model_of(kUnity, track("Keys", "    VOLPAN 1 0\n" + item("WAVE"))), {{"Keys", 2}})
                  .balance_builds.empty());
  // At 0.001 the left side drops by less than 0.01 dB, which is 0 in tenths, and the build is made
  // all the same: a level that rounds to nothing does not cancel it.
  EXPECT_EQ(plan_of(model_of(kUnity, track("Keys", "    VOLPAN 1 0.001\n" + item("WAVE"))), {{"Keys", 2}})
                .balance_builds.size(),
            1u);
}

// A post-fader send is kept for a build exactly when the build is made: the send and the build
// ask one test of the track's main output and of the names in use.
TEST(mmsends, a_send_is_kept_for_a_build_exactly_when_it_is_made) {
  // Lists the sends into one aux track by source name and marks those that depend on a build. The
  // result is empty both when there is no such aux track and when it has no sends.
  const auto sends_into = [](const SendsPlan& p, const std::string& aux) {
    std::vector<std::string> out;
    for (const AuxEntry& a : p.aux_tracks)
      if (a.name == aux)
        for (const SendEntry& s : a.sends)
          out.push_back(s.source_name + (s.dropped_unless_built ? " after the build" : ""));
    return out;
  };
  // A receiving track named "Keys (L)" that is not made (its only source is a MIDI track)
  // leaves the name free: Keys is built and its send leaves from its two aux tracks.
  const SendsPlan named = plan_of(
      model_of(kUnity, track("Keys", "    VOLPAN 1 0.3\n" + item("WAVE")) +
                           track("Notes", item("MIDI")) + track("Keys (L)", recv(1)) +
                           track("Verb", recv(0))),
      {{"Keys", 2}});
  // The ASSERT comes first because the two send names below exist only if the build was made.
  ASSERT_EQ(named.balance_builds.size(), 1u) << dump(named);
  // The project has one receive from Keys, and the plan has two sends: after the build the sound
  // leaves by the left and right aux tracks, so each of them needs a send of its own.
  EXPECT_EQ(sends_into(named, "Verb"),
            (std::vector<std::string>{"Keys (L) after the build", "Keys (R) after the build"}))
      << dump(named);

  // Master send off: the track has no main output of its own, so neither the build nor the
  // send through it is made; the track keeps its output, as its send is not written.
  const SendsPlan off = plan_of(
      model_of(kUnity, track("Keys", "    VOLPAN 1 0.3\n    MAINSEND 0\n" + item("WAVE")) +
                           track("Verb", recv(0))),
      {{"Keys", 2}});
  EXPECT_TRUE(off.balance_builds.empty()) << dump(off);
  EXPECT_TRUE(has(off.unwritten,
                  "Mix NOT WRITTEN (track 1 'Keys': its balance is NOT built from aux tracks: it "
                  "has no main output of its own (it is in a folder's bus, or its master send is "
                  "off))"))
      << dump(off);
  EXPECT_TRUE(sends_into(off, "Verb").empty()) << dump(off);
  EXPECT_TRUE(off.outputs_to_clear.empty());
}

TEST(mmsends, receives_from_a_stereo_track) {
  // The rest is the first receive's tokens; the second argument is a further whole AUXRECV line,
  // for the case of two receives from one source.
  const auto one = [](const std::string& rest, const std::string& second = "") {
    return plan_of(model_of(kLaw, track("Pad", item("WAVE")) +
                                      track("Verb", recv(0, rest) + second)),
                   {{"Pad", 2}});
  };
  // Volume 4 is 20*log10(4) = +12.04 dB, just over the top of a send.
  const SendsPlan loud = one("0 4 0 0 0 0 0 0 -1:U 0 -1 ''");
  ASSERT_EQ(loud.aux_tracks.size(), 1u) << dump(loud);
  // 120 is +12.0 dB in tenths, the level after the cut. The other 0.04 dB is named in the notes,
  // so the cut does not go unreported.
  EXPECT_EQ(loud.aux_tracks[0].sends[0].level, 120);
  EXPECT_TRUE(loud.aux_tracks[0].sends[0].stereo);
  EXPECT_TRUE(has(loud.notes, "track 2 'Verb': receive from track 1: needs a send above the top "
                              "of a Pro Tools send; written at +12.0 dB"));
  EXPECT_TRUE(has(loud.notes, "track 2 'Verb': receive from stereo track 1 'Pad' (post-fader, "
                              "+12.04 dB): written as a post-fader send at +12.0 dB, its two "
                              "knobs hard left and right"));
  // Volume 0 has no finite dB value. It is held as -1440, that is -144.0 dB, and the texts call it
  // -inf; the send is still made.
  const SendsPlan silent = one("0 0 0 0 0 0 0 0 -1:U 0 -1 ''");
  ASSERT_EQ(silent.aux_tracks.size(), 1u);
  EXPECT_EQ(silent.aux_tracks[0].sends[0].level, -1440);
  EXPECT_TRUE(has(silent.notes, "track 2 'Verb': receive from stereo track 1 'Pad' (post-fader, "
                                "-inf): written as a post-fader send at -inf, its two knobs hard "
                                "left and right"));
  // The second receive differs in mode and volume and is still not merged or added: the first one
  // keeps its send, and the later one is named as unwritten.
  const SendsPlan twice = one("0 1 0 0 0 0 0 0 -1:U 0 -1 ''", recv(0, "3 0.5 0 0 0 0 0 0 -1:U 0 -1 ''"));
  ASSERT_EQ(twice.aux_tracks.size(), 1u);
  EXPECT_EQ(twice.aux_tracks[0].sends.size(), 1u);
  EXPECT_TRUE(has(twice.unwritten, "Send NOT WRITTEN (aux 'Verb', receive from track 1 'Pad'): a "
                                   "second receive from the same track"));
  // Just the pan is lost here. The text says that the send itself is written, with its knobs hard
  // left and right, as for a receive without a pan.
  const SendsPlan panned = one("0 1 0.25 0 0 0 0 0 -1:U 0 -1 ''");
  EXPECT_TRUE(has(panned.unwritten, "Send pan NOT WRITTEN (aux 'Verb', receive from track 1): the "
                                    "send's pan +25% on a stereo source (Pro Tools' send has two "
                                    "pan knobs and nothing that plays REAPER's pan of a stereo "
                                    "signal): written CENTERED, its knobs hard left and right"));
  // One source feeding two aux tracks: one send into each.
  const SendsPlan two = plan_of(model_of(kLaw, track("Pad", item("WAVE")) + track("A", recv(0)) +
                                                   track("B", recv(0))),
                                {{"Pad", 2}});
  ASSERT_EQ(two.aux_tracks.size(), 2u);
  EXPECT_EQ(two.aux_tracks[1].sends.size(), 1u);
}

// With empty widths neither source is in the session, but the reasons differ: Keys is there as a
// MIDI track, while Ghost is not there at all.
TEST(mmsends, sources_that_no_element_wrote) {
  const SendsPlan p = plan_of(
      model_of(kLaw, track("Keys", item("MIDI")) + track("Ghost") + track("Verb", recv(0) + recv(1))),
      {});
  EXPECT_TRUE(p.aux_tracks.empty());
  // The order is part of the test: first each receive with its own reason, then the aux track,
  // which falls because none of them is left.
  EXPECT_EQ(p.unwritten,
            (std::vector<std::string>{
                "Send NOT WRITTEN (aux 'Verb', receive from track 1 'Keys'): that track is "
                "written as a MIDI track (it has no virtual instrument), and a Pro Tools MIDI "
                "track has no sends",
                "Send NOT WRITTEN (aux 'Verb', receive from track 2 'Ghost'): the session holds no "
                "track of that name that a send is written from (it has no such track, or one that "
                "another element made)",
                "Aux NOT WRITTEN (aux 'Verb'): not made: none of its receives is one "
                "written (each named)"}));
}

TEST(mmsends, aux_tracks_fed_by_aux_tracks_not_made) {
  // B takes from a track no element wrote; A takes only from B, C only from A.
  const SendsPlan p = plan_of(model_of(kLaw, track("X") + track("B", recv(0)) + track("A", recv(1)) +
                                                 track("C", recv(2)) + track("Src", item("WAVE")) +
                                                 track("D", recv(4))),
                              {{"Src", 1}});
  ASSERT_EQ(p.error, "");
  // Dropping an aux track takes away a source of others, so the check has to go on until nothing
  // changes: B falls first, then A, then C two steps away. D has a written source and stays.
  ASSERT_EQ(p.aux_tracks.size(), 1u) << dump(p);
  EXPECT_EQ(p.aux_tracks[0].name, "D");
  EXPECT_TRUE(has(p.unwritten, "Send NOT WRITTEN (aux 'A', receive from 'B'): that aux "
                               "track was not made, so the send is not in the session"));
  EXPECT_TRUE(has(p.unwritten, "Aux NOT WRITTEN (aux 'A'): not made: every receive it "
                               "had comes from an aux track that is not made"));
  EXPECT_TRUE(has(p.unwritten, "Aux NOT WRITTEN (aux 'C'): not made: every receive it "
                               "had comes from an aux track that is not made"));
  // A and C may have had notes from before they were dropped, and a note about a track that is not
  // in the session would mislead. A search from the end limited to position 0 tests whether the
  // text starts with the prefix.
  for (const std::string& n : p.notes) {
    EXPECT_NE(n.rfind("track 3 'A': ", 0), 0u) << n;
    EXPECT_NE(n.rfind("track 4 'C': ", 0), 0u) << n;
  }
}

TEST(mmsends, folder_receives_and_main_outputs) {
  // F (1 1) holds G and H (2 -1 closes it after H); E's master send is off inside F2, which
  // T closes with 2 -2 together with F1.
  const std::string model = model_of(
      kLaw, track("F", "    ISBUS 1 1\n") + track("G", item("WAVE")) +
                track("H", "    ISBUS 2 -1\n" + item("WAVE")) + track("F1", "    ISBUS 1 1\n") +
                track("F2", "    ISBUS 1 1\n") + track("E", "    MAINSEND 0\n" + item("WAVE")) +
                track("T", "    ISBUS 2 -2\n" + item("WAVE")) + track("U", item("WAVE")));
  // The folders F, F1 and F2 are left out of the widths: they hold no items, so the session has no
  // track for them until the plan makes one.
  const SendsPlan p = plan_of(model, {{"G", 1}, {"H", 1}, {"E", 1}, {"T", 1}, {"U", 1}});
  ASSERT_EQ(p.error, "") << dump(p);
  // The keys are track numbers counted from 1: F is 1, F1 is 4, F2 is 5 and U is 8. A track that
  // closes a folder is still inside it, so H belongs to F.
  EXPECT_EQ(p.folder_members.at(1), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(p.folder_members.at(4), (std::vector<std::uint32_t>{5}));
  // T closes two folders at once but is a member of the inner one only; F1 holds just F2. E is
  // listed although its master send is off, since membership does not depend on what it plays.
  EXPECT_EQ(p.folder_members.at(5), (std::vector<std::uint32_t>{6, 7}));
  // U stands after both closings and opens nothing, so it has no entry at all, not an empty one.
  EXPECT_EQ(p.folder_members.count(8), 0u);
  EXPECT_EQ(p.places.at("U"), (std::pair<std::uint32_t, std::uint32_t>{0, 8}));
  // The folder tracks become aux tracks although the project has no AUXRECV line: what their
  // members play into them is taken as receives.
  ASSERT_EQ(p.aux_tracks.size(), 3u) << dump(p);
  EXPECT_EQ(p.aux_tracks[0].name, "F");
  EXPECT_EQ(p.aux_tracks[0].sends.size(), 2u);
  EXPECT_EQ(p.aux_tracks[2].name, "F2");
  ASSERT_EQ(p.aux_tracks[2].sends.size(), 1u);  // E's master send is off: no receive
  EXPECT_EQ(p.aux_tracks[2].sends[0].source_name, "T");
  EXPECT_TRUE(p.aux_tracks[2].output_cleared);  // F2 plays into F1 only
  // G, H and T play through their folder's aux track, and a main output as well would sound them
  // twice. E is silent in the project and must be so in the session. F2 is absent because its
  // output is cleared on its own aux entry, not in this list.
  EXPECT_EQ(p.outputs_to_clear, (std::vector<std::string>{"G", "H", "E", "T"}));
  EXPECT_TRUE(has(p.notes, "track 2 'G': it is in the folder of track 1, an aux track in the "
                           "session: written with NO main output (it plays through its 1 "
                           "send(s))"));
  EXPECT_TRUE(has(p.notes, "track 6 'E': its master send is off: written with NO main output "
                           "(nothing takes from it either: it is silent in the project and in "
                           "the session)"));
  EXPECT_TRUE(has(p.notes, "track 5 'F2': it is in the folder of track 4, an aux track in the "
                           "session: the aux track is written with NO main output (it plays "
                           "through its 1 send(s))"));
  // A taker not written keeps the output.
  const SendsPlan kept = plan_of(model_of(kLaw, track("F", "    ISBUS 1 1\n") +
                                                    track("G", "    ISBUS 2 -1\n" + item("WAVE")) +
                                                    track("V", recv(1, "2 1 0 0 0 0 0 0 -1:U 0 -1 ''"))),
                                 {{"G", 1}});
  // Two tracks take from G: its folder F, which can be written, and V, whose receive has mode 2
  // and cannot. One missing taker is enough to keep the output.
  EXPECT_TRUE(has(kept.unwritten, "Main output NOT CLEARED (track 2 'G'): it is in a folder (its "
                                  "output goes to the folder's track), and 1 of the 2 receive(s) "
                                  "that take from it are not written: the track KEEPS its main "
                                  "output so that it sounds in the session"))
      << dump(kept);
}

TEST(mmsends, aux_pan_fader_and_plugins) {
  // The extra lines stand ahead of the receive inside Verb. The source is mono unless a test
  // passes other widths, and that decides whether a pan on Verb can be carried by the send.
  const auto aux = [](const std::string& lines, const TrackWidths& widths = {{"Src", 1}}) {
    return plan_of(model_of(kLaw, track("Src", item("WAVE")) + track("Verb", lines + recv(0))),
                   widths);
  };
  // A mono send has a level and a pan, which together can give any two side levels, so the balance
  // moves into the sends and the aux track itself needs none.
  const SendsPlan panned = aux("    VOLPAN 1 0.4 -1 -1 1\n");
  ASSERT_EQ(panned.aux_tracks.size(), 1u) << dump(panned);
  EXPECT_TRUE(panned.aux_tracks[0].balance_folded);
  EXPECT_TRUE(has(panned.notes, "track 2 'Verb': its pan +40% is a balance on what it receives: a "
                                "Pro Tools aux track has no balance, so it is in the level and "
                                "pan of each send into it"));
  // The same pan over a stereo source cannot be carried this way, so it is named as unwritten with
  // the number of sends it concerns.
  const SendsPlan stereo = aux("    VOLPAN 1 0.4 -1 -1 1\n", {{"Src", 2}});
  EXPECT_TRUE(has(stereo.unwritten, "Aux pan NOT WRITTEN (aux 'Verb'): its pan +40%, a balance on "
                                    "what it receives: it is in the level and pan of the sends "
                                    "from mono tracks; the 1 send(s) from stereo tracks play both "
                                    "sides evenly (a Pro Tools stereo send cannot lower one "
                                    "side)"));
  // A gain of 8 is +18.06 dB, and the 3.01 dB of the law leaves +15.05 dB. The fader is held at
  // its top of 120 tenths; the note tells of the cut, and the unwritten text gives its size.
  const SendsPlan loud = aux("    VOLPAN 8 0 -1 -1 1\n");
  EXPECT_EQ(loud.aux_tracks[0].fader, 120);
  EXPECT_TRUE(has(loud.notes, "track 2 'Verb': its fader would be above the top of a Pro Tools "
                              "fader: written as +12.0 dB"));
  // VOLPAN 8 under the -3 dB law: +15.05 dB, of which the fader's top leaves 3.05 dB out.
  EXPECT_TRUE(has(loud.unwritten, "Mix NOT WRITTEN (track 2 'Verb': its aux track's fader +15.05 dB: "
                                  "above the top of a Pro Tools fader: +3.05 dB of it, which the "
                                  "fader holds at +12.0 dB)"))
      << dump(loud);
  // In pan mode 6 the last two VOLPAN values are the left and right pans, and they become the
  // knobs in percent: -0.5 and 0.5 give -50 and 50.
  const SendsPlan dual = aux("    VOLPAN 1 0 -1 -0.5 0.5\n    PANMODE 6\n");
  ASSERT_EQ(dual.aux_tracks.size(), 1u) << dump(dual);
  EXPECT_TRUE(dual.aux_tracks[0].knobs_set);
  EXPECT_EQ(dual.aux_tracks[0].left_knob, -50);
  EXPECT_EQ(dual.aux_tracks[0].right_knob, 50);
  // Pans of -1 and 1 are hard left and hard right, which leaves nothing to set, so the knobs are
  // not marked as set.
  const SendsPlan plain_dual = aux("    VOLPAN 1 0 -1 -1 1\n    PANMODE 6\n");
  EXPECT_FALSE(plain_dual.aux_tracks[0].knobs_set);
  EXPECT_EQ(plain_dual.aux_tracks[0].fader, 0);
  // A plug-in does not keep the aux track from being made. The text warns that the sends come back
  // dry, and the entry is marked as having plug-ins.
  const SendsPlan fx = aux("    <FXCHAIN\n      <JS volume\n      >\n    >\n");
  EXPECT_TRUE(has(fx.unwritten, "Aux plug-ins NOT WRITTEN (aux 'Verb'): IT RETURNS THE SENDS DRY: "
                                "its 1 plug-in(s) are not written (named above), so where the "
                                "project plays their output the session plays what was sent, "
                                "unchanged"));
  EXPECT_TRUE(fx.aux_tracks[0].has_plugins);
  // An aux track numbered below a written track is made last.
  const SendsPlan last = plan_of(
      model_of(kLaw, track("Src", item("WAVE")) + track("Verb", recv(0)) + track("Late", item("WAVE"))),
      {{"Src", 1}, {"Late", 1}});
  EXPECT_TRUE(has(last.notes, "track 2 'Verb': made the session's LAST track (the tools make an "
                              "aux track last); in the project it is track 2"));
}

TEST(mmsends, aux_automation_without_a_rate) {
  // A volume envelope on the receiving track itself, active, falling from gain 1 at the start to
  // 0.5 at one second.
  const std::string env = "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n      PT 1 0.5 0\n    >\n";
  const std::string model =
      model_of(kLaw, track("Src", item("WAVE")) + track("Verb", env + recv(0)));
  // With a rate of 0 no automation lanes are planned here: the fader is marked as the envelope's
  // and left at 0 dB, and the plan says so.
  const SendsPlan none = plan_of(model, {{"Src", 1}}, 0);
  ASSERT_EQ(none.aux_tracks.size(), 1u);
  EXPECT_TRUE(none.aux_tracks[0].fader_by_automation);
  EXPECT_TRUE(has(none.unwritten, "Aux fader NOT WRITTEN (aux 'Verb'): its volume, mute or dual "
                                  "pan envelope is the automation element's, and faltrix writes "
                                  "the fader and mute from it: the aux track's fader, knobs and "
                                  "mute are left at 0 dB, centered and on"));
  // The same model with a rate: the envelope is now in the aux track's own lanes, so the mark for
  // the other way must be off. Both at once would give the fader two owners.
  const SendsPlan rated = plan_of(model, {{"Src", 1}}, 48000);
  ASSERT_EQ(rated.aux_tracks.size(), 1u);
  EXPECT_FALSE(rated.aux_tracks[0].fader_by_automation);
  EXPECT_TRUE(rated.aux_tracks[0].lanes.has_volume) << dump(rated);
}

// The last of the eight leading tokens, 2, is the destination: counted from 0 it means channels 3
// and up. Since Bus also holds a plug-in, the receive may be a key input, so no aux track is
// planned for it here.
TEST(mmsends, key_receives_before_the_key_pairs) {
  const SendsPlan p = plan_of(
      model_of(kLaw, track("Src", item("WAVE")) +
                         track("Bus", "    <FXCHAIN\n      <JS comp\n      >\n    >\n" +
                                          recv(0, "0 1 0 0 0 0 0 2 -1:U 0 -1 ''"))),
      {{"Src", 1}});
  EXPECT_TRUE(p.aux_tracks.empty());
  EXPECT_EQ(p.unwritten.size(), 3u) << dump(p);
  EXPECT_TRUE(has(p.unwritten, "Aux NOT WRITTEN (aux 'Bus'): a receive into channels 3 and up of "
                               "track 2 'Bus', which holds plug-ins: faltrix may take it as a "
                               "compressor's or gate's key input (plug-ins element)"));
}

// A track whose items went to layer tracks is summed on an aux track of its name, fed by one
// send from each layer track; the layer tracks lose their main outputs.
TEST(mmsends, layer_sums) {
  // The registries are shared by the whole process and the planner reads them without being passed
  // them, so layers left by an earlier test would count here too.
  clear_layer_registries();
  LayerTrack layer;
  layer.name = "Gtr";
  layer.first_layer = "Gtr.L1";
  // The members carry the names and channel counts of the tracks that hold the items in the
  // session. The widths below must name the same ones, as these are the sources of the sends.
  layer.members = {{"Gtr.L1", 1}, {"Gtr.L2", 1}};
  layer.label = "track 1 'Gtr'";
  layer_tracks().push_back(layer);
  const TrackWidths widths{{"Gtr.L1", 1}, {"Gtr.L2", 1}};
  // The project has just the one track Gtr and no receive. The aux track and its two sends come
  // from the registry entry alone, matched by the name.
  const SendsPlan p = plan_of(model_of(kLaw, track("Gtr", item("WAVE"))), widths);
  ASSERT_EQ(p.error, "") << dump(p);
  ASSERT_EQ(p.aux_tracks.size(), 1u) << dump(p);
  EXPECT_EQ(p.aux_tracks[0].name, "Gtr");
  ASSERT_EQ(p.aux_tracks[0].sends.size(), 2u);
  EXPECT_EQ(p.aux_tracks[0].sends[1].source_name, "Gtr.L2");
  // The layer tracks are heard through the sum, so with their main outputs left on the parts would
  // sound twice.
  EXPECT_EQ(p.outputs_to_clear, (std::vector<std::string>{"Gtr.L1", "Gtr.L2"}));
  EXPECT_EQ(p.aux_names, (std::set<std::string>{"Gtr"}));

  // A panned sum with plug-ins, its pan build switched off.
  sysutil::set_env("FALTRIX_LAYERPAN", "0");
  const SendsPlan off = plan_of(
      model_of(kLaw, track("Gtr", "    VOLPAN 1 0.5 -1 -1 1\n    <FXCHAIN\n      <JS x\n"
                                  "      >\n    >\n" + item("WAVE"))),
      widths);
  sysutil::unset_env("FALTRIX_LAYERPAN");
  EXPECT_TRUE(has(off.notes, "track 1 'Gtr': its pan +50% is NOT built after its plug-ins: "
                             "switched off (FALTRIX_LAYERPAN=0); it is in each part's send to "
                             "the aux, AHEAD of the plug-ins, where a plug-in that is not linear "
                             "or makes stereo (a compressor, saturation, a delay, a doubler) "
                             "plays it differently from REAPER"))
      << dump(off);
  // Leaves the registries empty for the tests that follow in the same process.
  clear_layer_registries();
}

// ---------------------------------------------------------------------------------------------
// The project scan.

std::vector<TrackScan> scan(const std::string& tracks) {
  // The scan works on the project's own lines, so these tests skip rpp2mm and can hold text a
  // converter might change, such as odd numbers or repeated lines.
  std::vector<std::string> lines;
  split_lines("<REAPER_PROJECT 0.1\n" + tracks + ">\n", lines);
  std::vector<TrackScan> rows;
  mmsends::scan_tracks(lines, rows);
  return rows;
}

// Base64 of the bytes.
std::string b64(const std::string& bytes) {
  // The standard Base64 alphabet; the position of a character is its 6-bit value.
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Each byte goes through unsigned char first. Where char is signed, a byte of 0x80 or more, as
    // in the pin headers below, would otherwise widen to a negative number and set all the higher
    // bits.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {a[(v >> 18) & 63], a[(v >> 12) & 63], a[(v >> 6) & 63], a[v & 63]};
  }
  // The tail of one byte gives two characters and two equal signs, that of two bytes three
  // characters and one. The scan test meets both: its 40 bytes are 13 groups and one byte, 56
  // characters, and its 32 bytes are 10 groups and two, 44 characters.
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {a[(v >> 18) & 63], a[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {a[(v >> 18) & 63], a[(v >> 12) & 63], a[(v >> 6) & 63], '='};
  }
  return out;
}

std::string le32(std::uint32_t v) { return compat::pack_u32_le(v); }
// The low half goes first, so the eight bytes are little-endian as a whole.
std::string le64(std::uint64_t v) { return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32)); }

TEST(mmsends_scan, rows) {
  // After the first two words come a count of 1 with one 64-bit mask, for the inputs, and a count
  // of 2 with the masks 3 and 12, for the outputs. The last two are what the scan must return.
  const std::string pins = le32(0) + le32(0xFEED5EEF) + le32(1) + le64(1) + le32(2) + le64(3) + le64(12);
  // The same layout, but the second count says 3 and a single mask follows. A reader that trusts
  // the count would run past the end of the bytes.
  const std::string short_pins = le32(0) + le32(0xFEED5EEE) + le32(1) + le64(1) + le32(3) + le64(3);
  const std::vector<TrackScan> rows = scan(
      track("A", "    MAINSEND 1\n    MAINSEND 0\n    AUXRECV 5\n") + track("B", "    MAINSEND\n") +
      track("C", "    MAINSEND 0\n    ISBUS 1 1\n    ISBUS 0 0\n") +
      track("D",
            "    <ITEM\n      <SOURCE MIDI\n      >\n      <SOURCE WAVE\n      >\n    >\n"
            "    <ITEM\n    >\n    <ITEM\n      <SOURCE SECTION\n      >\n    >\n"
            "    <VOLENV2\n      PT 0 1\n    >\n    <PANENV2\n      ACT 0\n      PT 0 1\n    >\n"
            "    <FXCHAIN\n      <JS foo\n        AAAA\n      >\n      <VST \"VSTi: Synth\" x\n        " +
                b64(pins) + "\n      >\n      <VST \"VST: Plain\" x\n        " + b64(short_pins) +
                "\n      >\n      <AU \"AU: Bad\" x\n        !!!!\n      >\n    >\n") +
      track("E", "    ISBUS 2 -1\n"));
  ASSERT_EQ(rows.size(), 5u);
  // Track A has MAINSEND 1 and then 0, and the first line wins. A MAINSEND without a value, as on
  // B, counts as on.
  EXPECT_TRUE(rows[0].master_send);
  // One token: too few values to be read, the receive is left out, named.
  EXPECT_TRUE(rows[0].receives.empty());
  EXPECT_EQ(rows[0].unread_receives, std::vector<std::string>{"AUXRECV holds 1 value(s)"});
  EXPECT_TRUE(rows[1].master_send);
  EXPECT_FALSE(rows[2].master_send);
  // C has ISBUS 1 1 and then 0 0; again the first line holds, so C opens a folder and D is inside
  // it.
  EXPECT_EQ(rows[3].folder_parent, 3u);
  EXPECT_EQ(rows[3].feeds_parent, 3u);
  EXPECT_TRUE(rows[3].no_direct_output);
  EXPECT_EQ(rows[4].folder_parent, 3u);  // it closes the folder it is in
  // The receives made up for a folder have the form of real ones so that later steps can treat
  // them alike. What tells them apart is the FOLDER mark at the end and an index of -1, as no
  // AUXRECV line stands behind them.
  ASSERT_EQ(rows[2].receives.size(), 2u);  // D and E, made up
  EXPECT_TRUE(rows[2].receives[0].from_folder);
  // The source index as text, counted from 0 as in AUXRECV: D is track 4, so "3".
  EXPECT_EQ(rows[2].receives[0].tokens.front(), "3");
  EXPECT_EQ(rows[2].receives[0].tokens.back(), "FOLDER");
  EXPECT_EQ(rows[2].receives[0].index, -1);
  // The first item has a MIDI source and then a WAVE source; the first decides, so there is one
  // MIDI item and no audio item. The item without a source and the one with a SECTION are the two
  // others.
  EXPECT_EQ(rows[3].midi_items, 1);
  EXPECT_EQ(rows[3].other_items, 2);
  EXPECT_EQ(rows[3].audio_items, 0);
  EXPECT_TRUE(rows[3].volume_envelope);  // no ACT line: active
  // ACT 0 switches the envelope off although it has a point.
  EXPECT_FALSE(rows[3].pan_envelope);
  EXPECT_EQ(rows[3].plugin_count, 4u);
  // The instrument is the name of the plug-in marked VSTi; the plain VST after it does not replace
  // it.
  EXPECT_EQ(rows[3].instrument, "VSTi: Synth");
  ASSERT_EQ(rows[3].plugins.size(), 4u);
  EXPECT_FALSE(rows[3].plugins[0].pin_header);
  EXPECT_TRUE(rows[3].plugins[1].pin_header);
  EXPECT_EQ(rows[3].plugins[1].output_pins, (std::vector<std::uint64_t>{3, 12}));
  EXPECT_FALSE(rows[3].plugins[2].pin_header);  // claims more pins than its bytes hold
  EXPECT_TRUE(rows[3].plugins[2].output_pins.empty());
  // The text is not Base64. The plug-in still has its row and is counted, just without pins.
  EXPECT_FALSE(rows[3].plugins[3].pin_header);
  EXPECT_EQ(rows[4].label, "track 5 'E'");
}

// A routing value that is no number costs that value alone: a receive whose values are not
// numbers is left out, a master send counts as on and a folder value as no folder, each named;
// the track's other receives and the other tracks are read.
TEST(mmsends_scan, values_that_are_no_numbers) {
  // One valid receive from track A. It stands next to the odd value in most rows, to show that the
  // reading goes on after it or was not undone by it.
  const std::string good = "    AUXRECV 0 0 1 0 0 0 0 0 0 -1 0 -1 ''\n";
  // Each row puts one bad value into track B, and the other texts must stay empty, so a value
  // reported under the wrong heading fails as well.
  const struct {
    std::string lines;  // of track B, after A
    std::vector<std::string> receives;  // B's unread receives
    std::string master_send;
    std::string folder;
    std::size_t kept;  // B's receives read
  } cases[] = {
      {"    AUXRECV x 0 1 0 0\n" + good, {"AUXRECV is not a number: 'x'"}, "", "", 1},
      {good + "    AUXRECV 0 0 inf 0 0 0 0 0 0 -1 0 -1 ''\n",
       {"AUXRECV is not a number: 'inf'"}, "", "", 1},
      {"    AUXRECV 0 0 1 0 0 0 zero 0 0 -1 0 -1 ''\n", {"AUXRECV is not a number: 'zero'"}, "", "",
       0},
      {"    AUXRECV 0 0\n", {"AUXRECV holds 2 value(s)"}, "", "", 0},
      {"    MAINSEND on\n" + good, {}, "MAINSEND is not a number: 'on'", "", 1},
      {"    ISBUS one 1\n" + good, {}, "", "ISBUS is not a number: 'one'", 1},
      {"    ISBUS 1 nan\n" + good, {}, "", "ISBUS is not a number: 'nan'", 1},
      {"    <VOLENV2\n      ACT yes\n      PT 0 1\n    >\n" + good, {}, "", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    // A and C are the neighbors that must come out unharmed: A stands before the bad value, and C,
    // after it, opens a folder of its own.
    const std::vector<TrackScan> rows =
        scan(track("A", item("WAVE")) + track("B", c.lines) + track("C", "    ISBUS 1 1\n"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].unread_receives, c.receives);
    EXPECT_EQ(rows[1].unread_master_send, c.master_send);
    EXPECT_EQ(rows[1].unread_folder, c.folder);
    EXPECT_EQ(rows[1].receives.size(), c.kept);
    // Holds for all the rows, also the one with "MAINSEND on": an unread value leaves the master
    // send at its default.
    EXPECT_TRUE(rows[1].master_send);
    // Had B's unread folder value been taken as an opening one, C would have B as its parent,
    // which is 2.
    EXPECT_EQ(rows[2].folder_parent, 0u) << "B opens no folder";
    EXPECT_TRUE(rows[0].unread_receives.empty() && rows[2].unread_folder.empty());
  }
  // A receive envelope after a receive left out is not another receive's.
  const std::vector<TrackScan> rows =
      scan(track("A", item("WAVE")) +
           track("B", good + "    AUXRECV x 0 1 0 0\n    <AUXVOLENV\n      ACT 1\n      PT 0 1\n    >\n"));
  ASSERT_EQ(rows[1].receives.size(), 1u);
  // The envelope belongs to the receive line just above it. With that line left out the envelope
  // goes too; tied to the last receive that was read, it would automate the wrong send.
  EXPECT_FALSE(rows[1].receives[0].has_envelope);
}

// The same values in the sends plan: the plan is made, each value named, and the aux track of
// the other receives is planned.
TEST(mmsends, an_odd_routing_value_costs_that_value) {
  const std::string good = "    AUXRECV 0 0 1 0 0 0 0 0 0 -1 0 -1 ''\n";
  // The scan's texts return here with a heading and with what the session does in place of the
  // value. Verb is track 3 in each of them.
  const struct {
    std::string lines;
    std::string unwritten;
    std::size_t sends;  // of the aux track Verb
  } cases[] = {
      {good + "    AUXRECV 1 0 x 0 0\n",
       "Send NOT WRITTEN (track 3 'Verb'): AUXRECV is not a number: 'x': that receive is not "
       "written",
       1},
      {"    MAINSEND on\n" + good,
       "Master send NOT WRITTEN (track 3 'Verb'): MAINSEND is not a number: 'on': the track plays "
       "into its parent or the master, as a new track does",
       1},
      {"    ISBUS x\n" + good,
       "Folder NOT WRITTEN (track 3 'Verb'): ISBUS is not a number: 'x': the track opens and "
       "closes no folder",
       1},
      {"    <MUTEENV\n      ACT on\n      PT 0 1\n    >\n" + good, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    SendsPlan p;
    std::string error;
    const std::string model =
        model_of(kLaw, track("Src", item("WAVE")) + track("Src2", item("WAVE")) + track("Verb", c.lines));
    // plan_once is called directly, with the error text shown if it fails: an odd value must make
    // neither the call nor the plan fail.
    ASSERT_TRUE(mmsends::plan_once(model, {{"Src", 1}, {"Src2", 1}}, {}, p, error, 48000)) << error;
    EXPECT_TRUE(p.error.empty()) << p.error;
    // The row with the odd ACT value has no text to look for; for it the test is that the aux
    // track and its send are still planned.
    if (!c.unwritten.empty()) {
      // The whole text must be equal, so its closing words on what the session does are tested
      // too.
      EXPECT_NE(std::find(p.unwritten.begin(), p.unwritten.end(), c.unwritten), p.unwritten.end())
          << compat::join(p.unwritten, "\n");
    }
    ASSERT_EQ(p.aux_tracks.size(), 1u);
    EXPECT_EQ(p.aux_tracks[0].name, "Verb");
    // One send in each row. In the first, the receive from Src2 is the one that is lost, and the
    // one from Src stays.
    EXPECT_EQ(p.aux_tracks[0].sends.size(), c.sends);
  }
  SendsPlan p;
  std::string error;
  // Text that is no model at all is a failure of the call: false and a reason in error, unlike a
  // refusal, which stands in the plan's own error.
  EXPECT_FALSE(mmsends::plan_once("not a model", {}, {}, p, error, 0));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace korrin
