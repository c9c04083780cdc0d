// The layer-track and FX-track plans, on small projects turned into models, and on every real
// project.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "tracks/ptx_mm2ptx_trackplans.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "project/ptx_rpptracks.h"
#include "support/support.h"

namespace korrin {
namespace {

using mm2ptx::FxPlan;
using mm2ptx::FxTrack;
using mm2ptx::LayerPlan;
using mm2ptx::LayerSwitches;

// A project of the tracks, each given as the lines of its body (indented four spaces).
std::string project(const std::vector<std::string>& tracks) {
  // Bodies are pasted in unchanged, so each must end in a newline or the closing ">" would land on
  // its last line. An empty body is allowed and gives a track with no NAME line.
  std::string text =
      "<REAPER_PROJECT 0.1 \"7.0/linux64\" 1700000000\n"
      "  SAMPLERATE 48000 0 0\n";
  for (const std::string& body : tracks) text += "  <TRACK\n" + body + "  >\n";
  return text + ">\n";
}

// The conversion check is an EXPECT because ASSERT cannot be used in a function that returns a
// value. A failed conversion is reported with its error text, and the test then goes on with
// whatever is in the model.
std::string model_of(const std::string& rpp) {
  std::string model;
  std::string error;
  EXPECT_TRUE(rpp2mm(rpp, model, error, false)) << error;
  return model;
}

// Returns a copy, while plan_layer_tracks hands out a reference to a plan it keeps. A test can
// therefore hold the results of several calls without depending on how long the kept one lives.
LayerPlan layers(const std::vector<std::string>& tracks, const LayerSwitches& sw = {}) {
  return mm2ptx::plan_layer_tracks(model_of(project(tracks)), sw);
}

// The marks of the track, in a fixed order, separated by blanks.
std::string marks(const LayerPlan& plan, const std::string& name) {
  // A mark is an entry whose key is a control byte, a word, a blank and the track's name, so track
  // T marked for summing has the key "\002sum T". The control byte keeps marks apart from the
  // reasons, which are stored under the bare name. The escapes are octal because they stop after
  // three digits; a hex escape before "beats" would swallow the letters "bea" too.
  static const std::pair<const char*, const char*> kMarks[] = {
      {"\001beats ", "beats"}, {"\002sum ", "sum"},     {"\003new ", "new"},
      {"\003recv ", "recv"},   {"\003stpan ", "stpan"}, {"\003movpan ", "movpan"}};
  std::string out;
  for (const auto& [prefix, word] : kMarks) {
    // A missing key is the normal "not marked" case and is skipped. The output follows the order
    // of kMarks and not the order of the map, so the expected texts can be compared as whole
    // strings.
    auto it = plan.find(prefix + name);
    if (it == plan.end()) continue;
    EXPECT_EQ(it->second, "1");
    if (!out.empty()) out += " ";
    out += word;
  }
  return out;
}

// Reads the reason or note stored under the bare name. "(none)" stands for a missing key, so an
// entry that is present but empty would still show up as a difference.
std::string entry(const LayerPlan& plan, const std::string& name) {
  auto it = plan.find(name);
  return it == plan.end() ? "(none)" : it->second;
}

// A chain with one plug-in that is no instrument. The layer cases use it to lose the "new" mark
// while keeping "sum", and the FX-track cases use it as the smallest chain that yields a plan.
const std::string kPlugin =
    "    <FXCHAIN\n"
    "      <JS utility/volume \"\"\n"
    "        0 - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -\n"
    "      >\n"
    "    >\n";
// The instrument comes first and the plug-in of kPlugin follows it, so this chain differs from
// kPlugin both in holding an instrument and in its length.
const std::string kInstrument =
    "    <FXCHAIN\n"
    "      <VST \"VSTi: ReaSynth (Cockos)\" reasynth.dll 0 \"\" "
    "1919251321<56535472733572726561736E79746800> \"\"\n"
    "        "
    "eXNlcu5e7f4AAAAAAgAAAAEAAAAAAAAAAgAAAAAAAAACAAAAAQAAAAAAAAACAAAAAAAAACgAAAAAAAAAAQAAAAAAAAAAAA"
    "AA\n"
    "        AAAQAAAA\n"
    "      >\n"
    "      <JS utility/volume \"\"\n"
    "        0 - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -\n"
    "      >\n"
    "    >\n";
// The item's one event is a control change and no note, yet the cases below expect it to count as
// a MIDI item.
const std::string kMidiItem =
    "    <ITEM\n"
    "      POSITION 0\n"
    "      LENGTH 1\n"
    "      <SOURCE MIDI\n"
    "        HASDATA 1 960 QN\n"
    "        E 0 b0 7b 00\n"
    "      >\n"
    "    >\n";
const std::string kAudioItem =
    "    <ITEM\n"
    "      POSITION 0\n"
    "      LENGTH 1\n"
    "      <SOURCE WAVE\n"
    "        FILE \"a.wav\"\n"
    "      >\n"
    "    >\n";
// A receive of audio from the first track, and one of MIDI only (no audio channels).
const std::string kReceive = "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n";
// Differs from kReceive in the eighth argument alone, -1 instead of 0. Both name track index 0 as
// the source, so the receiving track has to come second or later in a case's list.
const std::string kMidiReceive = "    AUXRECV 0 0 1 0 0 0 0 -1 0 -1:U 0 -1 ''\n";

std::string envelope(const std::string& name, const std::string& act,
                     const std::vector<std::string>& values) {
  std::string text = "    <" + name + "\n      ACT " + act + " -1\n";
  for (std::size_t i = 0; i < values.size(); ++i)
    text += "      PT " + std::to_string(i) + " " + values[i] + " 0\n";
  return text + "    >\n";
}

// Each case but the last two gives T one property that rules out a written layer track and expects
// the full reason text. The last two check that one reason hides the others and that harmless
// settings of the same lines give none.
TEST(mm2ptx_layers, reasons_in_order) {
  struct Case {
    const char* name;
    std::vector<std::string> tracks;  // the track looked at is the last one, named T
    const char* reason;
  };
  const std::string t = "    NAME T\n";
  const Case cases[] = {
      {"folder parent",
       {t + "    ISBUS 1 1\n"},
       "layer tracks are not written where it is in a folder, or opens or closes one (faltrix's "
       "layer track is a copy of its track; the folders do not take one yet)"},
      {"plug-ins",
       {t + kPlugin},
       "layer tracks are not written where its chain holds plug-ins (faltrix's layer track is a "
       "copy of its track; the plug-ins element does not write one yet: faltrix puts the chain on "
       "each, or sums the layers on an aux track)"},
      {"polarity",
       {t + "    IPHASE 1\n"},
       "layer tracks are not written where its polarity is flipped (faltrix's layer track is a "
       "copy of its track; the plug-ins element's Trim for it does not go on one yet)"},
      {"receives",
       {"    NAME S\n", t + kReceive},
       "layer tracks are not written where it takes receives (faltrix's layer track is a copy of "
       "its track; the sends element does not write one yet)"},
      {"sends",
       {t, "    NAME R\n" + kReceive},
       "layer tracks are not written where it sends to another track (faltrix's layer track is a "
       "copy of its track; the sends element does not write one yet: faltrix sends from each layer "
       "track as from the track)"},
      {"hardware outputs",
       {t + "    HWOUT 0 0 1 0 0 0 0 -1:U -1\n"},
       "layer tracks are not written where it has hardware outputs (faltrix's layer track is a "
       "copy of its track; the sends element does not write one yet)"},
      {"master send off",
       {t + "    MAINSEND 0 0\n"},
       "layer tracks are not written where its master send is off (faltrix's layer track is a copy "
       "of its track; the sends element does not write one yet)"},
      {"envelopes",
       {t + envelope("VOLENV2", "1", {"1"})},
       "layer tracks are not written where it has envelopes (faltrix's layer track is a copy of "
       "its track; the automation element does not write one yet)"},
      {"group",
       {t + "    GROUP_FLAGS 0 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"},
       "layer tracks are not written where it is in a group (faltrix's layer track is a copy of "
       "its track; the groups element does not write one yet)"},
      {"MIDI items",
       {t + kMidiItem},
       "layer tracks are not written where it holds MIDI items (faltrix's layer track is a copy of "
       "its track; the MIDI step does not write one yet)"},
      // The first reason that applies is the only one given.
      {"plug-in, receive and MIDI",
       {"    NAME S\n", t + kPlugin + kReceive + kMidiItem},
       "layer tracks are not written where its chain holds plug-ins (faltrix's layer track is a "
       "copy of its track; the plug-ins element does not write one yet: faltrix puts the chain on "
       "each, or sums the layers on an aux track)"},
      {"master send on, no group, audio item",
       {t + "    MAINSEND 1 0\n    GROUP_FLAGS 0 0\n    IPHASE 0\n" + kAudioItem},
       "(none)"},
  };
  // The lookup goes by name and not by position. This matters for the "sends" case, where T stands
  // first because the receive on R points at track index 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entry(layers(c.tracks), "T"), c.reason);
  }
}

// The second ISBUS argument moves the folder depth: Parent raises it to 1, Inside has no ISBUS
// line and sits at 1, Last lowers it back to 0. Last still counts as in the folder because it
// closes it, and After is the first track outside.
TEST(mm2ptx_layers, folders) {
  const LayerPlan plan = layers({"    NAME Parent\n    ISBUS 1 1\n", "    NAME Inside\n",
                                 "    NAME Last\n    ISBUS 2 -1\n", "    NAME After\n",
                                 "    NAME Odd\n    ISBUS 0 5\n"});
  const std::string folder =
      "layer tracks are not written where it is in a folder, or opens or closes one (faltrix's "
      "layer track is a copy of its track; the folders do not take one yet)";
  EXPECT_EQ(entry(plan, "Parent"), folder);
  EXPECT_EQ(entry(plan, "Inside"), folder);
  EXPECT_EQ(entry(plan, "Last"), folder);
  // After fails here if the depth is not brought back to 0 once Last has been handled.
  EXPECT_EQ(entry(plan, "After"), "(none)");
  EXPECT_EQ(marks(plan, "Parent"), "");
  EXPECT_EQ(marks(plan, "Inside"), "");
  EXPECT_EQ(marks(plan, "After"), "sum new");
  // ISBUS 0 with a second argument changes no depth and opens nothing.
  EXPECT_EQ(marks(plan, "Odd"), "sum new");
}

// The marks are decided apart from the reasons. A track whose master send is off, which sends to
// another track or which has a volume envelope gets a reason in reasons_in_order, yet keeps "sum
// new" here. Polarity, groups, hardware outputs, folders and MIDI items take the sum marks away as
// well.
TEST(mm2ptx_layers, sum_marks) {
  struct Case {
    const char* name;
    std::vector<std::string> tracks;  // the track looked at is the last one, named T
    LayerSwitches sw;
    const char* marks;
  };
  const std::string t = "    NAME T\n";
  // With all_off, a track without plug-ins loses its marks, and one with plug-ins keeps "sum"
  // unless it also takes a receive.
  LayerSwitches all_off;
  all_off.all_off = true;
  LayerSwitches recv_off;
  recv_off.recv_off = true;
  // Three rules are easy to miss here. A PANMODE that does not parse still lets an off-centre pan
  // give "stpan", while dual pan (6) suppresses it. A receive that ends after its eighth argument
  // counts like a MIDI-only one and blocks the marks. "beats" comes with BEAT 1 or 2 but not 0,
  // and survives a flipped polarity that removes "sum".
  const Case cases[] = {
      {"plain track", {t}, {}, "sum new"},
      {"plug-ins", {t + kPlugin}, {}, "sum"},
      {"audio receive", {"    NAME S\n", t + kReceive}, {}, "sum new recv"},
      {"MIDI-only receive", {"    NAME S\n", t + kMidiReceive}, {}, ""},
      {"short receive", {"    NAME S\n", t + "    AUXRECV 0 0 1 0 0 0 0 0\n"}, {}, ""},
      {"receive with LAYERRECV 0", {"    NAME S\n", t + kReceive}, recv_off, ""},
      {"LAYERALL 0 without plug-ins", {t}, all_off, ""},
      {"LAYERALL 0 with plug-ins", {t + kPlugin}, all_off, "sum"},
      {"LAYERALL 0 with plug-ins and a receive",
       {"    NAME S\n", t + kPlugin + kReceive},
       all_off,
       ""},
      {"stereo pan mode", {t + "    PANMODE 5\n"}, {}, "sum new stpan"},
      {"off-centre balance", {t + "    VOLPAN 1 0.25 -1 -1 1\n"}, {}, "sum new stpan"},
      {"off-centre, no PANMODE read",
       {t + "    VOLPAN 1 -0.5\n    PANMODE x\n"},
       {},
       "sum new stpan"},
      {"off-centre dual pan", {t + "    VOLPAN 1 0.25 -1 -1 1\n    PANMODE 6\n"}, {}, "sum new"},
      {"hardware output", {t + "    HWOUT 0 0 1 0 0 0 0 -1:U -1\n"}, {}, ""},
      {"polarity", {t + "    IPHASE 1\n"}, {}, ""},
      {"group", {t + "    GROUP_FLAGS 1 0\n"}, {}, ""},
      {"MIDI item", {t + kMidiItem}, {}, ""},
      {"folder", {t + "    ISBUS 1 1\n"}, {}, ""},
      {"master send off", {t + "    MAINSEND 0 0\n"}, {}, "sum new"},
      {"sends to another track", {t, "    NAME R\n" + kReceive}, {}, "sum new"},
      {"volume envelope", {t + envelope("VOLENV2", "1", {"1", "0.5"})}, {}, "sum new"},
      {"beats", {t + "    BEAT 2\n" + kPlugin}, {}, "beats sum"},
      {"beats position", {t + "    BEAT 1\n    IPHASE 1\n"}, {}, "beats"},
      {"time base", {t + "    BEAT 0\n"}, {}, "sum new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(marks(layers(c.tracks, c.sw), "T"), c.marks);
  }
}

TEST(mm2ptx_layers, pan_test) {
  struct Case {
    const char* name;
    std::string body;
    LayerSwitches sw;
    const char* marks;
  };
  // flatpan_off blocks both flat and moving envelopes, whereas movpan_off is tried on a moving
  // one.
  LayerSwitches flat_off;
  flat_off.flatpan_off = true;
  LayerSwitches moving_off;
  moving_off.movpan_off = true;
  const std::string t = "    NAME Tr\n";
  // The two escaped bytes are one non-ASCII letter in UTF-8. A moving pan is accepted for the
  // plain name and refused for this one, with the same envelope.
  const std::string u = "    NAME \"Tr\xc3\xa9\"\n";
  const Case cases[] = {
      {"flat pan envelope", t + envelope("PANENV2", "1", {"0.3", "0.3", "0.3"}), {}, "sum new"},
      {"flat with LAYERFLATPAN 0", t + envelope("PANENV2", "1", {"0.3", "0.3"}), flat_off, ""},
      {"moving", t + envelope("PANENV2", "1", {"0.3", "-0.3"}), {}, "sum new movpan"},
      {"moving, non-ASCII name", u + envelope("PANENV2", "1", {"0.3", "-0.3"}), {}, ""},
      {"moving with LAYERMOVPAN 0", t + envelope("PANENV2", "1", {"0.3", "-0.3"}), moving_off, ""},
      {"moving with LAYERFLATPAN 0", t + envelope("PANENV2", "1", {"0.3", "-0.3"}), flat_off, ""},
      {"pan envelope switched off", t + envelope("PANENV2", "0", {"0.3", "-0.3"}), {}, "sum new"},
      {"pan envelope in stereo pan",
       t + "    PANMODE 5\n" + envelope("PANENV2", "1", {"0.3"}),
       {},
       ""},
      {"dual pan envelope", t + envelope("DUALPANENV", "1", {"0"}), {}, ""},
      {"dual pan envelope switched off", t + envelope("DUALPANENVL", "0.5", {"0"}), {}, "sum new"},
      {"width envelope", t + envelope("WIDTHENV2", "1", {"0.5"}), {}, "sum new"},
      {"width envelope in stereo pan",
       t + "    PANMODE 5\n" + envelope("WIDTHENV2", "1", {"0.5"}),
       {},
       ""},
      {"a failing envelope after a moving one",
       t + envelope("PANENV2", "1", {"0.3", "-0.3"}) + envelope("DUALPANENV", "1", {"0"}),
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case does not store its track name, so it is worked out from the body. Looking up the
    // wrong name would find no marks and let a case that expects "" pass for the wrong reason.
    const std::string name = compat::contains(c.body, "\xc3\xa9") ? "Tr\xc3\xa9" : "Tr";
    EXPECT_EQ(marks(layers({c.body}, c.sw), name), c.marks);
  }
}

// The two checks treat ACT 0 differently. The reason is given for any envelope that has points,
// active or not, while the pan test ignores one that is switched off, so T has a reason and its
// sum marks together.
TEST(mm2ptx_layers, switched_off_envelope_still_counts_as_envelope) {
  const LayerPlan plan = layers({"    NAME T\n" + envelope("DUALPANENV", "0", {"0", "1"})});
  EXPECT_EQ(entry(plan, "T"),
            "layer tracks are not written where it has envelopes (faltrix's layer track is a copy "
            "of its track; the automation element does not write one yet)");
  EXPECT_EQ(marks(plan, "T"), "sum new");
  // An envelope without points is no envelope.
  EXPECT_EQ(entry(layers({"    NAME T\n" + envelope("VOLENV2", "1", {})}), "T"), "(none)");
}

// Tells apart the VOLPAN arguments that matter for the note. A changed second, fourth or fifth
// argument brings it; the third, the width, does not.
TEST(mm2ptx_layers, stereo_part_note) {
  struct Case {
    const char* name;
    std::string body;
    bool noted;
  };
  const std::string t = "    NAME T\n";
  const Case cases[] = {
      {"dual pan", t + "    PANMODE 6\n", true},
      {"stereo pan", t + "    PANMODE 5\n", true},
      {"pan off centre", t + "    VOLPAN 1 0.1 -1 -1 1\n", true},
      {"width", t + "    VOLPAN 1 0 0.5 -1 1\n", false},
      {"fourth argument", t + "    VOLPAN 1 0 -1 0.5 1\n", true},
      {"fifth argument", t + "    VOLPAN 1 0 -1 -1 0.5\n", true},
      {"centred", t + "    VOLPAN 1 0 -1 -1 1\n    PANMODE 3\n", false},
  };
  // The note is an entry's value, not a key. Its leading control byte sets it apart from a plain
  // reason, since it holds only where a part turns out to be stereo.
  const std::string note =
      "\001layer tracks are not written where a part is stereo and its pan is off center or its "
      "pan mode is stereo pan or dual pan (faltrix's layer track is a copy of its track, and "
      "builds a stereo one's pan from two mono aux tracks: FALTRIX_LAYERBAL=0)";
  LayerSwitches bal_off;
  bal_off.bal_off = true;
  // Every body is planned twice, with and without bal_off, to show that the note comes from the
  // switch together with the pan and never from the pan alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entry(layers({c.body}, bal_off), "T"), c.noted ? note : "(none)");
    EXPECT_EQ(entry(layers({c.body}), "T"), "(none)");
  }
  // A reason goes before the note.
  EXPECT_EQ(entry(layers({t + "    PANMODE 6\n    IPHASE 1\n"}, bal_off), "T"),
            "layer tracks are not written where its polarity is flipped (faltrix's layer track is "
            "a copy of its track; the plug-ins element's Trim for it does not go on one yet)");
}

TEST(mm2ptx_layers, names_and_texts_that_do_not_parse) {
  // Names as the session gets them: "Track N" without a NAME, a second one made unique.
  const LayerPlan plan = layers({"", "    NAME A\n", "    NAME A\n    IPHASE 1\n"});
  EXPECT_EQ(marks(plan, "Track 1"), "sum new");
  EXPECT_EQ(marks(plan, "A"), "sum new");
  EXPECT_EQ(entry(plan, "A.2"),
            "layer tracks are not written where its polarity is flipped (faltrix's layer track is "
            "a copy of its track; the plug-ins element's Trim for it does not go on one yet)");
  // The five entries are "sum" and "new" for Track 1, the same two for A, and the polarity reason
  // for A.2, which gets no marks. A stray entry under some other key would change this count.
  EXPECT_EQ(plan.size(), 5u);

  // Texts that give no model, and a project without tracks, must lead to empty plans rather than
  // an exception.
  for (const char* text : {"", "not a model", "<QUORVEL_MM\n  MM_VERSION 999\n>\n",
                           "<REAPER_PROJECT\n  <TRACK\n", "<REAPER_PROJECT\n>\n>\n"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(mm2ptx::plan_layer_tracks(text, {}).empty());
    EXPECT_TRUE(mm2ptx::plan_fx_tracks(text, true).empty());
  }
}

TEST(mm2ptx_layers, cache_keys) {
  const std::string model = model_of(project({"    NAME T\n    PANMODE 6\n"}));
  // Held by reference on purpose, since the next line compares addresses: equal addresses show
  // that the second call returned the stored plan instead of building a new one.
  const LayerPlan& first = mm2ptx::plan_layer_tracks(model, {});
  EXPECT_EQ(&mm2ptx::plan_layer_tracks(model, {}), &first);
  EXPECT_EQ(entry(first, "T"), "(none)");
  // The switches and the track-name overrides are part of the key.
  LayerSwitches bal_off;
  // PANMODE 6 gives an entry only with bal_off. If the switches were left out of the key, the next
  // call would return the first plan and T would still read "(none)".
  bal_off.bal_off = true;
  EXPECT_NE(entry(mm2ptx::plan_layer_tracks(model, bal_off), "T"), "(none)");
  // The overrides are shared state indexed by track, with 0 for the first one. They must stay set
  // while both plans below are made.
  track_name_overrides()[0] = "Renamed";
  const LayerPlan renamed = mm2ptx::plan_layer_tracks(model, {});
  const FxPlan fx = mm2ptx::plan_fx_tracks(model_of(project({"    NAME T\n" + kPlugin})), true);
  // Cleared before the checks, so that the last call of this test and the tests after it see the
  // tracks' own names again.
  track_name_overrides().clear();
  EXPECT_EQ(marks(renamed, "Renamed"), "sum new");
  EXPECT_EQ(fx.count("Renamed"), 1u);
  // The same model and switches as at the start give T again, so the plan made under the override
  // has not replaced the one made without it.
  EXPECT_EQ(marks(mm2ptx::plan_layer_tracks(model, {}), "T"), "sum new");
}

TEST(mm2ptx_layers, switches_from_the_environment) {
  const char* names[] = {"FALTRIX_LAYERALL", "FALTRIX_LAYERRECV", "FALTRIX_LAYERFLATPAN",
                         "FALTRIX_LAYERMOVPAN", "FALTRIX_LAYERBAL"};
  // Variables inherited from the shell that runs the tests would otherwise change the defaults
  // checked next.
  for (const char* name : names) unsetenv(name);
  EXPECT_EQ(mm2ptx::layer_switches(), LayerSwitches{});
  // "00" leaves the switches as they are by default; it takes exactly "0" to turn one off.
  for (const char* name : names) setenv(name, "00", 1);
  EXPECT_EQ(mm2ptx::layer_switches(), LayerSwitches{});
  for (const char* name : names) setenv(name, "0", 1);
  EXPECT_EQ(mm2ptx::layer_switches(), (LayerSwitches{true, true, true, true, true}));
  // The one-argument form reads them now.
  const std::string model = model_of(project({"    NAME T\n"}));
  // A plain track loses its marks because FALTRIX_LAYERALL is "0". After the variables are unset
  // the same model gives "sum new", so the environment is read on each call and an earlier plan is
  // not reused by mistake.
  EXPECT_EQ(marks(mm2ptx::plan_layer_tracks(model), "T"), "");
  for (const char* name : names) unsetenv(name);
  EXPECT_EQ(marks(mm2ptx::plan_layer_tracks(model), "T"), "sum new");
}

TEST(mm2ptx_fxtracks, plans) {
  struct Case {
    const char* name;
    std::vector<std::string> tracks;
    FxPlan plan;
  };
  // The two numbers in FxTrack do not follow the track's position: track 2 has {1, 1} with kPlugin
  // and {2, 2} with kInstrument. The position is in the label, which also shows the final name, so
  // an empty NAME whose default "Track 1" is taken becomes 'Track 2' on track 2.
  const Case cases[] = {
      {"one plug-in, first track",
       {"    NAME \"Verb bus\"\n" + kPlugin},
       {{"Verb bus", FxTrack{1, 1, "track 1 'Verb bus'"}}}},
      {"instrument",
       {"    NAME A\n", "    NAME Synth\n" + kInstrument},
       {{"Synth", FxTrack{2, 2, "track 2 'Synth'"}}}},
      {"no NAME line",
       {"    NAME A\n", "    PANMODE 3\n" + kPlugin},
       {{"Track 2", FxTrack{1, 1, "track 2 'Track 2'"}}}},
      {"empty NAME, name taken",
       {"    NAME \"Track 1\"\n", "    NAME \"\"\n" + kPlugin},
       {{"Track 2", FxTrack{1, 1, "track 2 'Track 2'"}}}},
      {"active volume envelope",
       {"    NAME V\n" + kPlugin + envelope("VOLENV2", "1", {"1"})},
       {{"V", FxTrack{1, 1, "track 1 'V'"}}}},
      {"every allowed envelope",
       {"    NAME V\n" + kPlugin + envelope("PANENV2", "1", {"0"}) +
        envelope("DUALPANENVL", "1", {"0"}) + envelope("DUALPANENV", "1", {"0"}) +
        envelope("MUTEENV", "1", {"0"})},
       {{"V", FxTrack{1, 1, "track 1 'V'"}}}},
      {"envelope without points",
       {"    NAME V\n" + kPlugin + envelope("WIDTHENV2", "1", {})},
       {{"V", FxTrack{1, 1, "track 1 'V'"}}}},
      {"volume envelope switched off",
       {"    NAME V\n" + kPlugin + envelope("VOLENV2", "0", {"1"})},
       {}},
      {"width envelope", {"    NAME V\n" + kPlugin + envelope("WIDTHENV2", "1", {"1"})}, {}},
      {"audio item", {"    NAME I\n" + kPlugin + kAudioItem}, {}},
      {"no plug-in", {"    NAME N\n    PANMODE 3\n"}, {}},
      {"receives", {"    NAME S\n", "    NAME R\n" + kPlugin + kReceive}, {}},
      {"folder parent and child",
       {"    NAME P\n    ISBUS 1 1\n" + kPlugin, "    NAME C\n    ISBUS 2 -1\n" + kPlugin,
        "    NAME After\n" + kPlugin},
       {{"After", FxTrack{1, 1, "track 3 'After'"}}}},
      {"folder opened without depth", {"    NAME P\n    ISBUS 1 0\n" + kPlugin}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the whole map, so a track planned by mistake fails the case just as a missing one
    // does. In the folder case this shows that neither the parent nor the child is planned.
    EXPECT_EQ(mm2ptx::plan_fx_tracks(model_of(project(c.tracks)), true), c.plan);
  }
}

TEST(mm2ptx_fxtracks, switch) {
  const std::string model = model_of(project({"    NAME A\n" + kPlugin}));
  EXPECT_TRUE(mm2ptx::plan_fx_tracks(model, false).empty());
  EXPECT_EQ(mm2ptx::plan_fx_tracks(model, true).size(), 1u);
  // The one-argument form takes its switch from the environment: "0" turns the plans off, while
  // "1" and an unset variable both leave them on.
  setenv("FALTRIX_FXTRACK", "0", 1);
  EXPECT_TRUE(mm2ptx::plan_fx_tracks(model).empty());
  setenv("FALTRIX_FXTRACK", "1", 1);
  EXPECT_EQ(mm2ptx::plan_fx_tracks(model).size(), 1u);
  unsetenv("FALTRIX_FXTRACK");
  EXPECT_EQ(mm2ptx::plan_fx_tracks(model).size(), 1u);
}

TEST(mm2ptx_trackplans, real_projects) {
  // GTEST_SKIP returns from the test, so the directory is not opened when there are no fixtures.
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::size_t projects = 0;
  std::size_t planned = 0;
  for (const auto& file : std::filesystem::directory_iterator(testing::fixtures_dir() / "rpp")) {
    if (!file.is_regular_file() || file.path().filename() == "README.md") continue;
    SCOPED_TRACE(file.path().filename().string());
    std::string model;
    std::string error;
    // A project that does not convert is passed over and not counted as a failure. The count of
    // converted projects checked after the loop keeps this from hiding a general breakdown.
    if (!rpp2mm(testing::read_file(file.path()), model, error, false)) continue;
    ++projects;
    const LayerPlan& plan = mm2ptx::plan_layer_tracks(model, {});
    // Adds up entries, not tracks; a plain track alone contributes two, "sum" and "new".
    planned += plan.size();
    // The result is dropped; the call is there to show that planning a real model runs to its end.
    mm2ptx::plan_fx_tracks(model, true);
    // A model cut short does not render, and gives the empty plans.
    const std::string cut = model.substr(0, model.size() / 2);
    EXPECT_TRUE(mm2ptx::plan_layer_tracks(cut, {}).empty());
    EXPECT_TRUE(mm2ptx::plan_fx_tracks(cut, true).empty());
  }
  // Without these two checks the test would pass with an empty folder, or if each plan came out
  // empty.
  EXPECT_GT(projects, 20u);
  EXPECT_GT(planned, 0u);
}

TEST(mm2ptx_trackplans, real_project_plans) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::string model;
  std::string error;
  ASSERT_TRUE(rpp2mm(testing::read_file(testing::fixture("rpp/EarTraining__notes.rpp")), model,
                     error, false));
  // Both tracks have 2 as the first number, but the second is 2 for EZbass and 1 for "EZkeys 2",
  // so the two numbers can differ.
  const FxPlan expected = {{"EZbass", FxTrack{2, 2, "track 2 'EZbass'"}},
                           {"EZkeys 2", FxTrack{2, 1, "track 1 'EZkeys 2'"}}};
  EXPECT_EQ(mm2ptx::plan_fx_tracks(model, true), expected);
  const LayerPlan& plan = mm2ptx::plan_layer_tracks(model, {});
  // Two of the four entries are the "sum" marks checked below. Neither track has "new", as with
  // the plug-in case in sum_marks.
  EXPECT_EQ(plan.size(), 4u);
  EXPECT_EQ(marks(plan, "EZbass"), "sum");
  EXPECT_EQ(marks(plan, "EZkeys 2"), "sum");
}

}  // namespace
}  // namespace korrin
