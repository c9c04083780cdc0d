// The plug-in outputs of the sends planner: a track whose one receive takes a multi-output
// instrument's outputs 3 and up becomes an aux track fed by a plug-in output path, with the
// instrument track's fader, mute and lanes carried over; every receive it cannot take so is
// named, then judged as an ordinary receive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "record/ptx_runtables.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "routing/ptx_mmsends.h"
#include "support/env_switch.h"
#include "support/sends_plan_text.h"

namespace korrin {
namespace {

using testing::dump;
using testing::has;

const std::string kLaw = "  PANLAW 0.7071312\n  PANLAWFLAGS 3\n";
const std::string kUnity = "  PANLAW 1\n  PANLAWFLAGS 3\n";
const std::string kTaught = "VSTi: BreakTweaker (iZotope)";

// Sets an environment switch for the scope of one test.
using Switch = testing::EnvSwitch;

std::string model_of(const std::string& header, const std::string& tracks) {
  const std::string project = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                              header + tracks + ">\n";
  std::string model, error;
  EXPECT_TRUE(rpp2mm(project, model, error, false)) << error;
  return model;
}

std::string track(const std::string& name, const std::string& lines = "") {
  return "  <TRACK\n    NAME \"" + name + "\"\n" + lines + "  >\n";
}

std::string chain(const std::vector<std::string>& plugins) {
  std::string s = "    <FXCHAIN\n";
  for (const std::string& p : plugins) s += "      <VST \"" + p + "\" x.dll 0\n      >\n";
  return s + "    >\n";
}

const std::string kMidiItem =
    "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n"
    "        E 960 90 3c 60\n        E 0 80 3c 00\n      >\n    >\n";

// The receive from track 1's source channel token into channels 1-2.
std::string outputs_recv(const std::string& channel, const std::string& mode = "0",
                         const std::string& volume = "1") {
  return "    AUXRECV 0 " + mode + " " + volume + " 0 0 0 0 " + channel + " 0 -1:U 0 -1 ''\n";
}

// Track 1 "Drums" with the instrument chain and its own lines, track 2 "Toms" taking the receive.
SendsPlan plan_of(const std::string& header, const std::string& drums, const std::string& toms,
                  double rate = 48000) {
  const std::string model =
      model_of(header, track("Drums", drums + kMidiItem) + track("Toms", toms));
  SendsPlan plan;
  std::string error;
  // plan_once: the memo's key leaves out the switches, which a run never changes.
  EXPECT_TRUE(mmsends::plan_once(model, {}, {{1, "Drums"}}, plan, error, rate)) << error;
  return plan;
}

const AuxEntry* aux_named(const SendsPlan& p, const std::string& name) {
  for (const AuxEntry& a : p.aux_tracks)
    if (a.name == name) return &a;
  return nullptr;
}

TEST(mmsends_plugout, outputs_three_and_four_feed_an_aux_track) {
  const SendsPlan p = plan_of(kLaw, chain({kTaught}), outputs_recv("2"));
  ASSERT_EQ(p.error, "");
  const AuxEntry* toms = aux_named(p, "Toms");
  ASSERT_NE(toms, nullptr) << dump(p);
  EXPECT_TRUE(toms->from_plugin_outputs);
  EXPECT_EQ(toms->instrument_track, "Drums");
  EXPECT_EQ(toms->output_pair, 1u);
  EXPECT_TRUE(toms->sends.empty());
  EXPECT_EQ(toms->input_bus, "");  // no bus: the path is its input
  EXPECT_TRUE(p.buses_to_add.empty());
  EXPECT_TRUE(has(p.notes, "track 2 'Toms': its one receive, from track 'Drums''s outputs 3-4, is "
                           "written as Pro Tools holds a multi-output instrument: the aux track's "
                           "INPUT is that output of the instrument (a plug-in output path 'Aux 1', "
                           "matched by its id), and no send"))
      << dump(p);
  EXPECT_TRUE(p.unwritten.empty()) << dump(p);

  // Switched off, the receive is an ordinary one, refused for its source channels.
  Switch off("FALTRIX_PLUGOUT", "0");
  const SendsPlan ordinary = plan_of(kLaw, chain({kTaught}), outputs_recv("2"));
  EXPECT_EQ(aux_named(ordinary, "Toms"), nullptr);
}

// An instrument the plug-ins element did not write: the aux track is planned out with its note,
// and the notes on how it would have been written go with it.
TEST(mmsends_plugout, an_instrument_not_written) {
  learned_unwritten_instruments()["Drums"] = "its instrument is not written (named above)";
  const SendsPlan p = plan_of(kUnity, "    VOLPAN 0.5 0 -1 -1 1\n" + chain({kTaught}),
                              outputs_recv("2"));
  learned_unwritten_instruments().clear();
  EXPECT_EQ(aux_named(p, "Toms"), nullptr);
  EXPECT_TRUE(has(p.unwritten, "Aux NOT WRITTEN (aux 'Toms'): not made: a track fed "
                               "by outputs 3-4 of track 'Drums': its instrument is not written "
                               "(named above)"))
      << dump(p);
  for (const std::string& n : p.notes) EXPECT_NE(n.rfind("track 2 'Toms': ", 0), 0u) << n;
}

// The reasons a receive of the instrument's outputs is not taken, each with the note that
// names it; the ordinary judgement follows and makes no aux track either.
TEST(mmsends_plugout, refusals_table) {
  struct Case {
    std::string instrument;
    std::string channel;
    std::string reason;  // empty: taken
  };
  const std::vector<Case> cases = {
      {"VSTi: Drummer (Maker) (2 out)", "2",
       "its instrument shows no outputs 3-4 in REAPER (VSTi: Drummer (Maker) (2 out))"},
      {"VSTi: Drummer (Maker) (4 out)", "2", ""},
      {"VSTi: Drummer (Maker) (4 out)", "4",
       "its instrument shows no outputs 5-6 in REAPER (VSTi: Drummer (Maker) (4 out))"},
      {"VSTi: Drummer (Maker)", "2", "its instrument shows no outputs 3-4 in REAPER (VSTi: Drummer (Maker))"},
      {kTaught, "1025", "a mono or odd channel of the instrument's outputs"},
      {kTaught, "3", "a mono or odd channel of the instrument's outputs"},
      {"VSTi: Drummer (Maker) (2 out)", "1025",
       "its instrument shows no outputs 1026-1027 in REAPER (VSTi: Drummer (Maker) (2 out))"},
      {kTaught, "64", ""},
      // Pair 33 is past the paths the editor writes: a note, not a failed pass.
      {kTaught, "66",
       "outputs above 66 (a plug-in output path is written for outputs 3-4 to 65-66)"},
      {"VSTi: Drummer (Maker) (128 out)", "100",
       "outputs above 66 (a plug-in output path is written for outputs 3-4 to 65-66)"},
  };
  for (const Case& c : cases) {
    const SendsPlan p = plan_of(kLaw, chain({c.instrument}), outputs_recv(c.channel));
    ASSERT_EQ(p.error, "");
    const AuxEntry* toms = aux_named(p, "Toms");
    if (c.reason.empty()) {
      ASSERT_NE(toms, nullptr) << c.channel << dump(p);
      EXPECT_TRUE(toms->from_plugin_outputs);
      continue;
    }
    EXPECT_EQ(toms, nullptr) << c.channel << dump(p);
    const std::int64_t ch = std::stoll(c.channel);
    const std::string line = "Send NOT WRITTEN (aux 'Toms', receive from track 1 'Drums'): its outputs " +
                             std::to_string(ch + 1) + "-" + std::to_string(ch + 2) + ": " +
                             c.reason + ": not written";
    EXPECT_TRUE(has(p.unwritten, line)) << line << "\n" << dump(p);
  }
}

TEST(mmsends_plugout, the_receive_itself) {
  struct Case {
    std::string recv;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"    AUXRECV 0 0 1 0 0 0 0 2 2 -1:U 0 -1 ''\n", "into other channels than 1 and 2"},
      {"    AUXRECV 0 1 1 0 0 0 0 2 0 -1:U 0 -1 ''\n",
       "receive mode 1 (only post-fader and pre-fader post-FX were taken)"},
      {"    AUXRECV 0 0 0.5 0 0 0 0 2 0 -1:U 0 -1 ''\n",
       "at -6.02 dB (an aux track fed by a plug-in output has no input level)"},
      {"    AUXRECV 0 0 1 0.2 0 0 0 2 0 -1:U 0 -1 ''\n", "with a pan, mute, mono sum or phase of its own"},
      {"    AUXRECV 0 0 1 0 0 0 1 2 0 -1:U 0 -1 ''\n", "with a pan, mute, mono sum or phase of its own"},
      {"    VOLPAN 1 0.5 -1 -1 1\n" + outputs_recv("2"),
       "the receiving track is panned (a balance on what it receives)"},
  };
  for (const Case& c : cases) {
    const SendsPlan p = plan_of(kLaw, chain({kTaught}), c.recv);
    EXPECT_EQ(aux_named(p, "Toms"), nullptr) << c.recv;
    EXPECT_TRUE(has(p.unwritten, "Send NOT WRITTEN (aux 'Toms', receive from track 1 'Drums'): its "
                                 "outputs 3-4: " + c.reason + ": not written"))
        << c.recv << dump(p);
  }
  // Two receives, one of them from outputs 3-4: both are ordinary receives, no path note.
  const SendsPlan two = plan_of(kLaw, chain({kTaught}), outputs_recv("2") + outputs_recv("0"));
  for (const std::string& u : two.unwritten) EXPECT_EQ(u.find("its outputs"), std::string::npos) << u;
  // Malformed tokens: no path and no crash; the ordinary judgement reports the line.
  for (const char* bad : {"    AUXRECV 0 0 1 0 0 0 0 x 0 -1:U 0 -1 ''\n",
                                 "    AUXRECV 0 0 1 0 0 0 0 2\n", "    AUXRECV 0 q 1 0 0 0 0 2 0\n"}) {
    const SendsPlan p = plan_of(kLaw, chain({kTaught}), bad);
    const AuxEntry* toms = aux_named(p, "Toms");
    EXPECT_TRUE(toms == nullptr || !toms->from_plugin_outputs) << bad;
    for (const std::string& u : p.unwritten) EXPECT_EQ(u.find("its outputs"), std::string::npos) << u;
  }
}

TEST(mmsends_plugout, switches_for_other_instruments_and_chains) {
  {
    Switch only("FALTRIX_PLUGOUTANY", "0");
    const SendsPlan p = plan_of(kLaw, chain({"VSTi: Drummer (Maker) (8 out)"}), outputs_recv("2"));
    EXPECT_TRUE(has(p.unwritten, "Send NOT WRITTEN (aux 'Toms', receive from track 1 'Drums'): its "
                                 "outputs 3-4: its instrument is not iZotope BreakTweaker, the one "
                                 "multi-output instrument whose Pro Tools form is taught: not "
                                 "written"))
        << dump(p);
    EXPECT_NE(aux_named(plan_of(kLaw, chain({kTaught}), outputs_recv("2")), "Toms"), nullptr);
  }
  // An EQ ahead of the instrument.
  const SendsPlan eq = plan_of(kLaw, chain({"VST: ReaEQ (Cockos)", kTaught}), outputs_recv("2"));
  EXPECT_TRUE(has(eq.unwritten, "Send NOT WRITTEN (aux 'Toms', receive from track 1 'Drums'): its "
                                "outputs 3-4: the instrument track holds other plug-ins than its "
                                "instrument: plug-in VST: ReaEQ (Cockos) plays ahead of the "
                                "instrument: not written"))
      << dump(eq);
  // A plug-in after it whose pins were not read.
  const SendsPlan after = plan_of(kLaw, chain({kTaught, "VST: ReaComp (Cockos)"}), outputs_recv("2"));
  EXPECT_TRUE(has(after.unwritten, "Send NOT WRITTEN (aux 'Toms', receive from track 1 'Drums'): "
                                   "its outputs 3-4: the instrument track holds other plug-ins "
                                   "than its instrument: plug-in VST: ReaComp (Cockos) comes after "
                                   "the instrument and its pins are not read (it may change "
                                   "outputs 3-4): not written"))
      << dump(after);
  Switch fx("FALTRIX_POFX", "0");
  const SendsPlan no_fx = plan_of(kLaw, chain({kTaught, "VST: ReaComp (Cockos)"}), outputs_recv("2"));
  EXPECT_TRUE(has(no_fx.unwritten, "Send NOT WRITTEN (aux 'Toms', receive from track 1 'Drums'): "
                                   "its outputs 3-4: the instrument track holds other plug-ins "
                                   "than its instrument (a plug-in output is the instrument's "
                                   "own): not written"))
      << dump(no_fx);
}

TEST(mmsends_plugout, the_instrument_tracks_fader_pan_and_mute) {
  // Under a 0 dB law, -6 dB on the instrument track is the aux track's fader.
  const SendsPlan low = plan_of(kUnity, "    VOLPAN 0.501187 0 -1 -1 1\n" + chain({kTaught}),
                                outputs_recv("2"));
  const AuxEntry* a = aux_named(low, "Toms");
  ASSERT_NE(a, nullptr) << dump(low);
  EXPECT_EQ(a->fader, -60);
  EXPECT_TRUE(has(low.notes, "track 2 'Toms': the receive is post-fader, and the instrument track "
                             "'Drums''s fader (-6.00 dB) acts on it in REAPER; a plug-in output "
                             "leaves ahead of the track's fader, so the aux track's fader carries "
                             "it: -6.0 dB"))
      << dump(low);

  // +10 dB into an aux at +6 dB: +16.0 dB is held at the top.
  const SendsPlan loud = plan_of(kUnity, "    VOLPAN 3.162278 0 -1 -1 1\n" + chain({kTaught}),
                                 "    VOLPAN 1.995262 0 -1 -1 1\n" + outputs_recv("2"));
  a = aux_named(loud, "Toms");
  ASSERT_NE(a, nullptr) << dump(loud);
  EXPECT_EQ(a->fader, 120);
  EXPECT_TRUE(has(loud.notes, "track 2 'Toms': its fader with the instrument track's would be +16.0 "
                              "dB, above the top of a Pro Tools fader: written as +12.0 dB"))
      << dump(loud);
  EXPECT_TRUE(has(loud.unwritten, "Mix NOT WRITTEN (track 2 'Toms': its aux track's fader with the "
                                  "instrument track's, +16.00 dB: above the top of a Pro Tools "
                                  "fader: +4.00 dB of it, which the fader holds at +12.0 dB)"))
      << dump(loud);

  // Pre-fader from a panned, muted instrument track: taken at unity and not muted.
  const SendsPlan pre = plan_of(kLaw, "    VOLPAN 0.5 0.4 -1 -1 1\n    MUTESOLO 1 0 0\n" + chain({kTaught}),
                                outputs_recv("2", "3"));
  a = aux_named(pre, "Toms");
  ASSERT_NE(a, nullptr) << dump(pre);
  EXPECT_FALSE(a->muted);
  EXPECT_EQ(a->fader, -30);  // the aux track's own fader under the -3 dB law, nothing more
  // Post-fader from the same track: refused for its pan.
  const SendsPlan post = plan_of(kLaw, "    VOLPAN 0.5 0.4 -1 -1 1\n" + chain({kTaught}),
                                 outputs_recv("2"));
  EXPECT_EQ(aux_named(post, "Toms"), nullptr);
  EXPECT_TRUE(has(post.unwritten, "Send NOT WRITTEN (aux 'Toms', receive from track 1 'Drums'): its "
                                  "outputs 3-4: post-fader from an instrument track that is panned "
                                  "(a plug-in output leaves ahead of the track's pan): not written"))
      << dump(post);
  // Post-fader from a muted one: the aux track is written muted.
  const SendsPlan muted = plan_of(kLaw, "    MUTESOLO 1 0 0\n" + chain({kTaught}), outputs_recv("2"));
  a = aux_named(muted, "Toms");
  ASSERT_NE(a, nullptr) << dump(muted);
  EXPECT_TRUE(a->muted);
  {
    Switch fader("FALTRIX_POFADER", "0");
    EXPECT_EQ(aux_named(plan_of(kLaw, "    MUTESOLO 1 0 0\n" + chain({kTaught}), outputs_recv("2")),
                        "Toms"),
              nullptr);
  }
}

TEST(mmsends_plugout, the_instrument_tracks_volume_envelope) {
  const std::string env = "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n      PT 1 0.5 0\n    >\n";
  const SendsPlan copied = plan_of(kLaw, env + chain({kTaught}), outputs_recv("2"));
  const AuxEntry* a = aux_named(copied, "Toms");
  ASSERT_NE(a, nullptr) << dump(copied);
  EXPECT_TRUE(a->lanes.has_volume);
  EXPECT_FALSE(a->lanes.volume.breakpoints.empty());
  bool noted = false;
  for (const std::string& n : copied.notes)
    noted = noted || n.find("track 2 'Toms': the receive is post-fader, and the instrument track "
                            "'Drums''s volume envelope (2 point(s)) acts on it in REAPER") == 0;
  EXPECT_TRUE(noted) << dump(copied);

  Switch poauto("FALTRIX_POAUTO", "0");
  const SendsPlan refused = plan_of(kLaw, env + chain({kTaught}), outputs_recv("2"));
  EXPECT_EQ(aux_named(refused, "Toms"), nullptr);
  EXPECT_TRUE(has(refused.unwritten, "Send NOT WRITTEN (aux 'Toms', receive from track 1 'Drums'): "
                                     "its outputs 3-4: post-fader from an instrument track that is "
                                     "panned or automated (a plug-in output leaves ahead of the "
                                     "track's pan and automation): not written"))
      << dump(refused);
}

}  // namespace
}  // namespace korrin
