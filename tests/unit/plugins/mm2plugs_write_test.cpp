// The track chain writer's frame: the order of the inserts, the facts taken from the targets,
// the Trims left out on tracks written as several, placeholders, the lines of the Avid Trims
// that stand for REAPER's level and polarity, and the refusal of a whole chain.
#include "plugins/ptx_mm2plugs_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/ptx_conversion.h"
#include "plugins/ptx_addinsert.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugstate_trim.h"
#include "project/ptx_rppflat.h"
#include "support/chain_work.h"
#include "support/cli_run.h"
#include "support/env_switch.h"
#include "support/media_tools.h"
#include "support/plug_sections.h"
#include "support/reaeq_state.h"
#include "support/state_samples.h"
#include "support/support.h"
#include "support/teacher_writer.h"

namespace korrin {
namespace {

using mm2plugs::ChainWork;
using mm2plugs::InsertWork;
using testing::EnvSwitch;

const std::string kLabel = "track 2 'Gtr'";

PlannedInsert named(const std::string& name, const std::string& kind = "TAUGHT") {
  PlannedInsert p;
  p.kind = kind;
  p.name = name;
  return p;
}

PlannedInsert polarity_trim() {
  PlannedInsert p = plugstate::trim_insert("IPHASE");
  p.track_polarity = true;
  return p;
}

PlannedInsert fader_trim() {
  PlannedInsert p = plugstate::trim_insert("fader");
  p.fader_source = "fader";
  return p;
}

// REAPER's volume plug-in at this gain, as the planner makes it: one Trim, at the gain or at the
// end of Trim's range nearest it.
PlannedInsert volume_trim(double db) {
  PlannedInsert p = plugstate::trim_insert("JS: Volume Adjustment");
  p.gain_given = true;
  p.gain_wanted = db;
  p.gain_db = std::clamp(db, -12.0, 6.0);
  return p;
}

ChainTarget target(const std::string& name, std::int32_t channels, std::int32_t kind = 0,
                   bool is_instrument = false) {
  return testing::chain_target(name, channels, kind, is_instrument);
}

// One call's working state over these targets, with `held` requests already asked.
struct Chain : testing::ChainCall {
  explicit Chain(std::vector<ChainTarget> targets, std::size_t held = 0)
      : ChainCall(kLabel, std::move(targets), held) {}

  // The taught writer's part for a Trim it wrote: its request, then its lines.
  void write_trim(PlannedInsert& p, bool multi_mono = false) {
    InsertRequest r;
    r.kind = "TAUGHT";
    if (multi_mono) r.values.set("__slot", PlugValue::of_bytes("slot"));
    result.requests.push_back(r);
    InsertWork item{p, result.requests.size() - 1, false, BypassLane{}};
    mm2plugs::trim_lines(work, item);
  }
};

std::vector<std::string> names_of(const std::vector<PlannedInsert>& inserts) {
  std::vector<std::string> names;
  for (const PlannedInsert& p : inserts) names.push_back(p.name);
  return names;
}

std::vector<std::string> kinds_of(const ChainResult& result) {
  std::vector<std::string> kinds;
  for (const InsertRequest& r : result.requests) kinds.push_back(r.kind);
  return kinds;
}

// Reads the project text into the library and plans its first track's chain under the label.
bool planned(const std::string& text, const std::string& label, PlugLibrary& lib, ChainPlan& plan) {
  std::string error;
  if (!mmmidi::parse(text, lib.project, error)) {
    ADD_FAILURE() << error;
    return false;
  }
  plan.label = label;
  lib.plan_chain(lib.project->sections[static_cast<std::size_t>(lib.project->root)].children.front(), plan);
  return true;
}

TEST(mm2plugs_write, plug_ins_first_then_fader_trims_then_the_polarity_trim) {
  ChainPlan plan;
  plan.inserts = {polarity_trim(), named("VST: Comp (Acme)"), fader_trim()};
  EXPECT_EQ(names_of(mm2plugs::sorted_inserts(plan)),
            (std::vector<std::string>{"VST: Comp (Acme)", "fader", "IPHASE"}));
  // Within a rank the planning order stays; the plan itself is not reordered.
  plan.inserts = {named("A"), fader_trim(), polarity_trim(), named("B"), named("C", "PLACE")};
  EXPECT_EQ(names_of(mm2plugs::sorted_inserts(plan)),
            (std::vector<std::string>{"A", "B", "C", "fader", "IPHASE"}));
  EXPECT_EQ(plan.inserts.front().name, "A");
  EXPECT_EQ(plan.inserts[2].name, "IPHASE");

  const PlannedInsert p = named("P"), f = fader_trim(), t = polarity_trim();
  EXPECT_TRUE(mm2plugs::insert_rank_less(p, f));
  EXPECT_TRUE(mm2plugs::insert_rank_less(f, t));
  EXPECT_FALSE(mm2plugs::insert_rank_less(p, p));
  EXPECT_FALSE(mm2plugs::insert_rank_less(t, f));
  PlannedInsert both = fader_trim();
  both.track_polarity = true;
  EXPECT_FALSE(mm2plugs::insert_rank_less(both, t));
  EXPECT_TRUE(mm2plugs::insert_rank_less(f, both));
}

TEST(mm2plugs_write, planned_t_p_f_are_asked_as_p_f_t) {
  ChainPlan plan;
  plan.label = kLabel;
  PlannedInsert t = polarity_trim();
  t.value_lists.clear();
  t.after_instrument = true;
  PlannedInsert p = named("VST: ReaComp (Cockos)", "COMP");
  PlugDict v;
  for (const char* key : {"d_sldC", "d_sld2", "d_sld1", "d_sld3", "d_sldG", "d_sldD"}) v.set(key, PlugValue::of_float(1));
  p.value_lists.push_back(v);
  plan.inserts = {t, p};
  std::vector<std::pair<double, std::string>> steps;
  ASSERT_TRUE(plan.fader_trim(30, "its fader", false, steps));  // the Trim for a fader at +3.0 dB
  ASSERT_EQ(plan.inserts.size(), 3u);
  PlugLibrary lib;
  ChainResult result;
  // On a stereo track the Trims are multi-mono pairs, which need no Trim teacher.
  mm2plugs::track_chain(lib, plan, {target("Gtr", 2)}, result);
  ASSERT_EQ(kinds_of(result), (std::vector<std::string>{"COMP", "TAUGHT", "TAUGHT"}));
  EXPECT_NE(result.requests[1].values.at("__state").data, result.requests[2].values.at("__state").data);
  EXPECT_TRUE(result.polarity_trim);
  // The polarity Trim's line is the last; the fader Trim has none of its own.
  EXPECT_TRUE(lib.notes.back().starts_with(kLabel + ": its POLARITY is inverted in the project"));
  EXPECT_EQ(result.written_plugins, std::vector<std::string>{"VST: ReaComp (Cockos)"});
  EXPECT_EQ(plan.inserts[0].name, t.name);
}

TEST(mm2plugs_write, facts_of_the_targets) {
  struct Case {
    const char* what;
    std::vector<ChainTarget> targets;
    bool layer_switch_off;
    bool has_track, has_instrument, has_aux, layer_trims, lanes_in_ticks;
  };
  const std::vector<Case> cases = {
      {"no target", {}, false, false, false, false, false, false},
      {"the track", {target("Gtr", 2)}, false, true, false, false, false, false},
      {"a MIDI track's own", {target("Keys", 2, 0, true)}, false, true, false, false, false, true},
      {"two mono layers", {target("Gtr.L", 1), target("Gtr.R", 1)}, false, true, false, false, true, false},
      {"layers, switch off", {target("Gtr.L", 1), target("Gtr.R", 1)}, true, true, false, false, false, false},
      {"mono and stereo layers", {target("Gtr.1", 1), target("Gtr.2", 2)}, false, true, false, false, false, false},
      {"track and aux", {target("Gtr", 2), target("Gtr Aux", 2, 2, true)}, false, true, false, true, false, false},
      {"aux first", {target("Gtr Aux", 2, 2, true), target("Gtr", 2)}, false, true, false, true, false, true},
      {"instrument track", {target("Keys", 2), target("Keys Inst", 2, 1)}, false, true, true, false, false, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<EnvSwitch> off;
    if (c.layer_switch_off) off = std::make_unique<EnvSwitch>("FALTRIX_LAYERTRIM", "0");
    Chain chain(c.targets);
    const ChainWork& w = chain.work;
    EXPECT_EQ(w.has_track, c.has_track) << c.what;
    EXPECT_EQ(w.has_instrument_target, c.has_instrument) << c.what;
    EXPECT_EQ(w.has_aux_target, c.has_aux) << c.what;
    EXPECT_EQ(w.layer_trims, c.layer_trims) << c.what;
    EXPECT_EQ(w.lanes_in_ticks, c.lanes_in_ticks) << c.what;
  }
  EnvSwitch other("FALTRIX_LAYERTRIM", "1");
  EXPECT_TRUE(Chain({target("Gtr.L", 1), target("Gtr.R", 1)}).work.layer_trims);
}

TEST(mm2plugs_write, track_trims_on_layer_tracks) {
  PlannedInsert gain_dyn = named("VST: ReaComp (Cockos)", "COMP");
  gain_dyn.gain_given = true;
  PlannedInsert plain = named("VST: Echo (Acme)");
  PlannedInsert polarity_plugin = named("JS: Channel Polarity Control");
  polarity_plugin.polarity_plugin = true;
  struct Case {
    const char* what;
    std::vector<ChainTarget> targets;
    const PlannedInsert* insert;
    bool layer_trim;
  };
  const PlannedInsert fader = fader_trim(), polarity = polarity_trim(), volume = volume_trim(-3);
  const std::vector<ChainTarget> layers = {target("Gtr.L", 1), target("Gtr.R", 1)};
  const std::vector<ChainTarget> mixed = {target("Gtr.1", 1), target("Gtr.2", 2)};
  const std::vector<ChainTarget> with_aux = {target("Gtr", 2), target("Gtr Aux", 2, 2)};
  const std::vector<Case> cases = {
      {"fader Trim, layers", layers, &fader, true},
      {"polarity Trim, layers", layers, &polarity, true},
      {"volume Trim, layers", layers, &volume, true},
      {"polarity plug-in, layers", layers, &polarity_plugin, true},
      {"plug-in, layers", layers, &plain, false},
      {"not taught, layers", layers, &gain_dyn, false},
      {"volume Trim, one track", {target("Gtr", 1)}, &volume, false},
      {"fader Trim, mono and stereo", mixed, &fader, false},
      {"volume Trim, track and aux", with_aux, &volume, false},
  };
  for (const Case& c : cases) {
    Chain chain(c.targets);
    PlannedInsert copy = *c.insert;
    InsertWork item{copy, 0, false, BypassLane{}};
    item.is_layer_trim = mm2plugs::is_layer_trim(chain.work, copy);
    EXPECT_EQ(item.is_layer_trim, c.layer_trim) << c.what;
  }
  EnvSwitch off("FALTRIX_LAYERTRIM", "0");
  Chain chain(layers);
  PlannedInsert copy = volume;
  EXPECT_FALSE(mm2plugs::is_layer_trim(chain.work, copy));
}

// REAPER's volume plug-in at +15 dB and the phase invert on a track written as two stereo layer
// tracks: the two Trims (the volume one held at +6 dB) go on each, unless FALTRIX_LAYERTRIM is "0".
TEST(mm2plugs_write, layer_tracks_take_the_track_trims) {
  const std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Gtr\n"
                           "    IPHASE -1\n    <FXCHAIN\n" +
                           testing::js_section("utility/volume", "15 -") + "    >\n  >\n>\n";
  for (const bool switched_off : {false, true}) {
    std::unique_ptr<EnvSwitch> off;
    if (switched_off) off = std::make_unique<EnvSwitch>("FALTRIX_LAYERTRIM", "0");
    PlugLibrary lib;
    ChainPlan plan;
    ASSERT_TRUE(planned(text, kLabel, lib, plan));
    ASSERT_EQ(plan.inserts.size(), 2u);
    ChainResult result;
    mm2plugs::track_chain(lib, plan, {target("Gtr 1", 2), target("Gtr 2", 2)}, result);
    if (!switched_off) {
      EXPECT_EQ(kinds_of(result), (std::vector<std::string>{"TAUGHT", "TAUGHT"}));
      EXPECT_TRUE(result.polarity_trim);
      continue;
    }
    // Each is refused by its place.
    EXPECT_TRUE(result.requests.empty());
    EXPECT_FALSE(result.polarity_trim);
    const std::string reason = ": NOT written: the track is written as 2 tracks, and the plug-in on each is not the "
                               "plug-in on their sum";
    EXPECT_EQ(lib.report_pairs,
              (std::vector<std::pair<std::string, std::string>>{
                  {kLabel, "plug-in JS: utility/volume" + reason},
                  {kLabel, "plug-in Avid Trim (the track's polarity: REAPER's phase invert)" + reason}}));
  }
}

TEST(mm2plugs_write, the_result_copies_the_plan_and_targets_and_asks_placeholders) {
  PlugLibrary lib;
  ChainPlan plan;
  plan.number = 4;
  plan.label = kLabel;
  plan.inserts = {named("VST: Lost Echo (Acme)", "PLACE")};
  const std::vector<ChainTarget> targets = {target("Gtr", 2)};
  ChainResult result;
  mm2plugs::track_chain(lib, plan, targets, result);
  EXPECT_EQ(result.number, 4);
  EXPECT_EQ(result.label, kLabel);
  ASSERT_EQ(result.targets.size(), 1u);
  EXPECT_EQ(result.targets[0].name, "Gtr");
  ASSERT_EQ(result.requests.size(), 1u);
  EXPECT_EQ(result.requests[0].kind, "TAUGHT");
  EXPECT_EQ(result.requests[0].flag_words, (std::set<std::string>{"inactive"}));
  EXPECT_TRUE(result.stop.empty());
  EXPECT_TRUE(lib.report_pairs.empty());  // the placeholder's own note only
  EXPECT_EQ(plan.inserts[0].kind, "PLACE");

  // Without a target there is nowhere to put it.
  ChainResult none;
  mm2plugs::track_chain(lib, plan, {}, none);
  EXPECT_TRUE(none.requests.empty());
}

TEST(mm2plugs_write, a_single_volume_trim_is_told_at_its_gain) {
  struct Case {
    double db;
    std::set<std::string> flags;
    bool multi_mono;
    std::string ending;
  };
  const std::vector<Case> cases = {
      {-3.25, {}, false,
       " (REAPER's Volume Adjustment, -3.25 dB) is written as Avid's Trim at that gain, in its place in the chain"},
      {4.5, {"bypass"}, true,
       " (REAPER's Volume Adjustment, +4.50 dB) is written as Avid's Trim (multi-mono, both sides) at that gain, "
       "in its place in the chain, BYPASSED as in the project"},
  };
  for (const Case& c : cases) {
    Chain chain({target("Gtr", 1)});
    PlannedInsert p = volume_trim(c.db);
    p.flag_words = c.flags;
    p.notes = {"its ceiling (it clips samples above +6.00 dBFS) is not written: Avid Trim has none"};
    chain.write_trim(p, c.multi_mono);
    ASSERT_EQ(chain.lib.notes.size(), 1u);
    EXPECT_EQ(chain.lib.notes[0], kLabel + ": plug-in JS: Volume Adjustment" + c.ending);
    // The planner's notes are its graded lines.
    ASSERT_EQ(chain.lib.report_pairs.size(), 1u);
    EXPECT_EQ(chain.lib.report_pairs[0],
              std::make_pair(kLabel, "plug-in JS: Volume Adjustment: " + p.notes[0]));
    EXPECT_TRUE(chain.lib.report_grades.empty());
    EXPECT_FALSE(chain.result.polarity_trim);
  }
}

// A gain past Trim's range is one Trim at the end nearest it, however far past: the note says
// where it is held, and the planner's line how far that is from the project's gain.
TEST(mm2plugs_write, a_gain_past_the_range_is_one_trim_at_its_end) {
  struct Case {
    double db;
    std::size_t before;
    std::string note;
  };
  const std::vector<Case> cases = {
      {15, 0, "+15.00 dB) is written as Avid's Trim at +6.00 dB, in its place in the chain"},
      {15, 9, "+15.00 dB) is written as Avid's Trim at +6.00 dB, in its place in the chain"},
      {-30, 8, "-30.00 dB) is written as Avid's Trim at -12.00 dB, in its place in the chain"},
  };
  for (const Case& c : cases) {
    Chain chain({target("Gtr", 1)}, c.before);
    PlannedInsert p = volume_trim(c.db);
    p.notes.push_back("its gain is written at the end of Avid Trim's range");
    chain.write_trim(p);
    ASSERT_EQ(chain.result.requests.size(), c.before + 1) << c.db;
    ASSERT_EQ(chain.lib.notes.size(), 1u) << c.db;
    EXPECT_EQ(chain.lib.notes[0], kLabel + ": plug-in JS: Volume Adjustment (REAPER's Volume Adjustment, " + c.note)
        << c.db << " " << c.before;
    EXPECT_EQ(chain.lib.report_pairs,
              (std::vector<std::pair<std::string, std::string>>{{kLabel, "plug-in JS: Volume Adjustment: " + p.notes[0]}}))
        << c.db;
  }
}

TEST(mm2plugs_write, polarity_trims_and_the_trims_without_lines) {
  {
    Chain chain({target("Gtr", 2)});
    PlannedInsert p = polarity_trim();
    chain.write_trim(p, true);
    EXPECT_TRUE(chain.result.polarity_trim);
    ASSERT_EQ(chain.lib.notes.size(), 1u);
    EXPECT_EQ(chain.lib.notes[0], kLabel +
                                      ": its POLARITY is inverted in the project (REAPER's phase invert): written as "
                                      "Avid's Trim (multi-mono, both sides), LAST in the track's chain (REAPER flips "
                                      "after its plug-ins), with its polarity on and its gain at 0 dB");
    EXPECT_TRUE(chain.lib.report_pairs.empty());
  }
  struct Case {
    bool left, right, multi_mono;
    std::int32_t envelopes;
    std::string words;
  };
  const std::vector<Case> cases = {
      {true, true, false, 0, "both channels) is written as Avid's Trim"},
      {true, false, true, 0, "the left channel) is written as Avid's Trim (multi-mono)"},
      {false, true, true, 2, "the right channel) is written as Avid's Trim (multi-mono)"},
  };
  for (const Case& c : cases) {
    Chain chain({target("Gtr", 2)});
    PlannedInsert p = plugstate::trim_insert("JS: Channel Polarity Control");
    p.polarity_plugin = true;
    p.flips_left = c.left;
    p.flips_right = c.right;
    std::string envelopes;
    for (std::int32_t k = 0; k < c.envelopes; ++k)
      envelopes += "      <PARMENV " + std::to_string(k) + " 0 1 0.5\n        PT 0 0\n        PT 1 1\n      >\n";
    std::string error;
    ASSERT_TRUE(testing::give_envelopes(chain.lib, p, envelopes, error)) << error;
    p.flag_words = {"inactive"};
    chain.write_trim(p, c.multi_mono);
    EXPECT_FALSE(chain.result.polarity_trim);
    ASSERT_EQ(chain.lib.notes.size(), 1u);
    EXPECT_EQ(chain.lib.notes[0], kLabel + ": plug-in JS: Channel Polarity Control (REAPER's Channel Polarity Control, " +
                                      c.words +
                                      " with its polarity on and its gain at 0 dB, in its place in the chain, made "
                                      "INACTIVE (offline in the project)");
    if (c.envelopes == 0) {
      EXPECT_TRUE(chain.lib.report_pairs.empty());
    } else {
      // Each envelope is named with its parameter and its points.
      ASSERT_EQ(chain.lib.report_pairs.size(), 2u);
      for (std::size_t k = 0; k < 2; ++k)
        EXPECT_EQ(chain.lib.report_pairs[k].second,
                  "plug-in JS: Channel Polarity Control: the envelope of parameter " + std::to_string(k) +
                      ", 2 point(s), is NOT written: it is written as Avid's Trim with its polarity set once, so "
                      "the mode moving in time is not");
      EXPECT_TRUE(chain.lib.report_grades.empty());
    }
  }
  // The fader's Trim: the plug-ins element tells of it.
  for (PlannedInsert p : {fader_trim()}) {
    Chain chain({target("Gtr", 2)});
    chain.write_trim(p);
    EXPECT_TRUE(chain.lib.notes.empty());
    EXPECT_TRUE(chain.lib.report_pairs.empty());
  }
}

// A Dyn3 compressor whose values the writer tells.
PlannedInsert compressor(const std::string& name) {
  PlannedInsert p = named(name, "COMP");
  PlugDict v;
  for (const char* key : {"d_sldC", "d_sld2", "d_sld1", "d_sld3", "d_sldG", "d_sldD"}) v.set(key, PlugValue::of_float(1));
  p.value_lists.push_back(v);
  p.notes = {"its dry signal is not written"};
  p.key_wanted = true;
  p.key_kind = 2;
  p.notes.push_back("its detector input (a key or both): NOT written, Dyn3 listens to the track itself");
  return p;
}

TEST(mm2plugs_write, a_refused_chain_keeps_only_its_reason_and_its_envelopes) {
  Chain chain({target("Gtr", 2)});
  PlugLibrary& lib = chain.lib;
  // The chain's plan holds a plug-in with an envelope, which the refusal names as not written.
  PlannedInsert automated = named("VST: Delay (Acme)");
  std::string error;
  ASSERT_TRUE(testing::give_envelopes(lib, automated,
                                      "      <PARMENV 4 0 1 0.5 \"Feedback / Delay\"\n        PT 0 0.5\n      >\n",
                                      error))
      << error;
  chain.plan.inserts = {automated};
  pair_list_add(lib, "track 1 'Vox'", "a line of an earlier track", "differently");
  lib.notes.push_back("an earlier note");
  chain.work.start = lib.note_mark();

  // Two inserts are written, then the third stops the chain.
  PlannedInsert inserts[] = {compressor("VST: ReaComp (Cockos)"), compressor("VST: ReaComp (Cockos) 2")};
  for (std::size_t i = 0; i < 2; ++i) {
    InsertWork item{inserts[i], i, false, BypassLane{}};
    mm2plugs::write_insert(chain.work, item);
  }
  ASSERT_EQ(chain.result.requests.size(), 2u);
  ASSERT_EQ(chain.result.key_wants.size(), 2u);
  ASSERT_GT(lib.report_pairs.size(), 3u);
  chain.result.stop = "plug-in X plays STEREO on this mono track";
  mm2plugs::refuse_chain(chain.work);

  EXPECT_TRUE(chain.result.requests.empty());
  EXPECT_TRUE(chain.result.key_wants.empty());
  EXPECT_EQ(lib.report_pairs,
            (std::vector<std::pair<std::string, std::string>>{
                {"track 1 'Vox'", "a line of an earlier track"},
                {kLabel, "its plug-ins NOT WRITTEN: plug-in X plays STEREO on this mono track"},
                {kLabel, "plug-in VST: Delay (Acme): the envelope of parameter 4 (Feedback), 1 point(s), is NOT "
                         "written: the track's plug-ins are not written, so none of their controls is automated"}}));
  EXPECT_EQ(lib.report_grades, (std::map<std::size_t, std::string>{{0, "differently"}}));
  EXPECT_EQ(lib.notes, std::vector<std::string>{"an earlier note"});
  // What the call set before the stop stays.
  EXPECT_EQ(chain.result.written_plugins.size(), 2u);
}

// A chain stopped at its third insert: a plug-in whose only Pro Tools save has one input and two
// outputs would make this mono track stereo, in a form no step writes (FALTRIX_MIDWIDEN "0").
TEST(mm2plugs_write, a_chain_stopped_at_its_third_insert) {
  EnvSwitch no_widening("FALTRIX_MIDWIDEN", "0");
  const Bytes doc = testing::sample_document(300, 1);
  TeacherSave save;
  save.name = "AcmeDlayDl12 save";
  save.fields = {testing::int_field("in", 1), testing::int_field("out", 2),
                 testing::bytes_field("state", testing::framed_document("AcmeDlayDl12", doc)),
                 testing::bytes_field("chunk", testing::reaper_document(doc)),
                 testing::bytes_field("type", "type of Dl12"), testing::text_field("name", "Delay")};
  PlugLibrary lib;
  lib.teachers = {Teacher{"AcmeDlay", "", "Delay", {save}}};
  pair_list_add(lib, "track 1 'Vox'", "a line of an earlier track", "");
  lib.notes.push_back("an earlier note");
  PlannedInsert delay = named("VST: Delay (Acme)");
  delay.teacher_key = "AcmeDlay";
  delay.taught = true;
  delay.reaper_state = testing::reaper_document(testing::sample_document(500, 2));
  ChainPlan plan;
  plan.label = kLabel;
  plan.inserts = {compressor("VST: ReaComp (Cockos)"), compressor("VST: ReaComp (Cockos) 2"), delay,
                  compressor("VST: ReaComp (Cockos) 3")};
  ChainResult result;
  mm2plugs::track_chain(lib, plan, {target("Gtr", 1)}, result);
  const std::string stop =
      "plug-in VST: Delay (Acme) has one input and two outputs in Pro Tools: faltrix may make this "
      "mono track stereo there (its WIDEN rule) in a form the converter does not write here (a "
      "pan, an envelope, a send, a folder)";
  EXPECT_EQ(result.stop, stop);
  EXPECT_TRUE(result.requests.empty());
  EXPECT_TRUE(result.key_wants.empty());
  EXPECT_EQ(lib.report_pairs, (std::vector<std::pair<std::string, std::string>>{
                                  {"track 1 'Vox'", "a line of an earlier track"},
                                  {kLabel, "its plug-ins NOT WRITTEN: " + stop}}));
  EXPECT_TRUE(lib.report_grades.empty());
  EXPECT_EQ(lib.notes, std::vector<std::string>{"an earlier note"});
  // The inserts before the stop were written (and named); the one after it was not reached.
  EXPECT_EQ(result.written_plugins, (std::vector<std::string>{"VST: ReaComp (Cockos)", "VST: ReaComp (Cockos) 2"}));
}

TEST(mm2plugs_write, a_chain_is_written_in_its_order_with_its_keys) {
  PlugLibrary lib;
  ChainPlan plan;
  plan.label = kLabel;
  PlannedInsert gate = compressor("VST: ReaGate (Cockos)");
  gate.kind = "GATE";
  gate.key_kind = 1;
  PlannedInsert place = named("VST: Lost Echo (Acme)", "PLACE");
  place.fader_source = "fader";  // ranked with the fader's Trims
  plan.inserts = {place, compressor("VST: ReaComp (Cockos)"), gate};
  ChainResult result;
  mm2plugs::track_chain(lib, plan, {target("Gtr", 2)}, result);
  EXPECT_EQ(kinds_of(result), (std::vector<std::string>{"COMP", "GATE", "TAUGHT"}));
  ASSERT_EQ(result.key_wants.size(), 1u);  // the gate's key hears only the track
  const KeyWant& key = result.key_wants[0];
  EXPECT_EQ(key.plugin, "VST: ReaComp (Cockos)");
  EXPECT_EQ(key.kind, "COMP");
  EXPECT_EQ(key.request_index, 0);
  ASSERT_GE(key.line_index, 0);
  EXPECT_EQ(lib.report_pairs[static_cast<std::size_t>(key.line_index)].second,
            "plug-in VST: ReaComp (Cockos), its detector input (a key or both): NOT written, Dyn3 listens to the "
            "track itself");
  EXPECT_EQ(result.written_plugins, (std::vector<std::string>{"VST: ReaComp (Cockos)", "VST: ReaGate (Cockos)"}));
}

// A track's chain as the planner plans it from a project made here: the phase invert, REAPER's
// volume plug-in at +15 dB, its keyed compressor and gate, and a plug-in nothing identifies, on
// a stereo track.
TEST(mm2plugs_write, a_planned_chain_of_a_project) {
  const std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Gtr\n"
                           "    IPHASE -1\n    <FXCHAIN\n" +
                           testing::js_section("utility/volume", "15 -") + testing::keyed_dyn_section(false) +
                           testing::keyed_dyn_section(true) + testing::unknown_vst_section("Lost") + "    >\n  >\n>\n";
  PlugLibrary lib;
  ChainPlan plan;
  ASSERT_TRUE(planned(text, kLabel, lib, plan));
  ChainResult result;
  mm2plugs::track_chain(lib, plan, {target("Gtr", 2)}, result);
  ASSERT_EQ(plan.inserts.size(), 5u);  // the polarity Trim, one Trim for +15 dB, three plug-ins
  EXPECT_TRUE(result.stop.empty());
  // The Trim of the gain in its place, the Dyn3 inserts, the placeholder, and the polarity Trim
  // last; on this stereo track each Trim is a multi-mono pair.
  std::vector<std::string> asked;
  for (const InsertRequest& r : result.requests)
    asked.push_back(r.kind + (r.values.contains("__slot") ? " pair" : "") +
                    (r.flag_words.count("inactive") != 0 ? " inactive" : ""));
  EXPECT_EQ(asked, (std::vector<std::string>{"TAUGHT pair", "COMP", "GATE", "TAUGHT inactive", "TAUGHT pair"}));
  EXPECT_TRUE(result.polarity_trim);
  // Each keyed detector asks its key for its own request and names its own line.
  ASSERT_EQ(result.key_wants.size(), 2u);
  const std::string names[] = {"VST: ReaComp (Cockos)", "VST: ReaGate (Cockos)"};
  for (std::size_t k = 0; k < 2; ++k) {
    const KeyWant& key = result.key_wants[k];
    EXPECT_EQ(key.plugin, names[k]);
    EXPECT_EQ(key.request_index, static_cast<std::int64_t>(1 + k));
    ASSERT_GE(key.line_index, 0);
    EXPECT_EQ(lib.report_pairs[static_cast<std::size_t>(key.line_index)],
              std::make_pair(kLabel, "plug-in " + names[k] +
                                         ", its detector input (a key or both): NOT written, Dyn3 listens to the "
                                         "track itself"));
  }
  const auto noted = [&lib](const std::string& text) {
    return std::find(lib.notes.begin(), lib.notes.end(), kLabel + ": " + text) != lib.notes.end();
  };
  EXPECT_TRUE(noted("plug-in JS: utility/volume (REAPER's Volume Adjustment, +15.05 dB) is written as Avid's Trim "
                    "(multi-mono, both sides) at +6.00 dB, in its place in the chain"));
  EXPECT_TRUE(noted("plug-in VST: ReaComp (Cockos) is written as Avid's Dyn3 Compressor/Limiter: threshold -12.4 dB, "
                    "ratio 4.00:1, attack 8.56 ms, release 605 ms, knee 0.0 dB, gain 0.0 dB. The two compressors' "
                    "detectors differ; the values are REAPER's turned by the measured relation between them (the "
                    "levels then agree within about 1 dB; the first milliseconds of an attack differ more)"));
  EXPECT_TRUE(noted("its POLARITY is inverted in the project (REAPER's phase invert): written as Avid's Trim "
                    "(multi-mono, both sides), LAST in the track's chain (REAPER flips after its plug-ins), with its "
                    "polarity on and its gain at 0 dB"));
  EXPECT_EQ(result.written_plugins,
            (std::vector<std::string>{"JS: utility/volume", "VST: ReaComp (Cockos)", "VST: ReaGate (Cockos)"}));
}

// A plug-in past the ten inserts of a track costs itself alone, whatever its kind: the ten before
// it are asked as they are in a chain of ten, it gets no insert and no placeholder, and its one
// line gives that reason (a placeholder's line from the planner worded anew; the later Trims of
// a split gain go with their plug-in, and a keyed compressor asks no key).
TEST(mm2plugs_write, a_plug_in_past_the_ten_inserts_costs_itself) {
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += testing::unknown_vst_section("P" + std::to_string(i));
  const struct {
    const char* what;
    std::string eleventh;
    std::string name;
  } cases[] = {
      {"a placeholder", testing::unknown_vst_section("Lost"), "VST: Lost (Nobody)"},
      {"Dyn3", testing::keyed_dyn_section(false), "VST: ReaComp (Cockos)"},
      {"Trims of a split gain", testing::js_section("utility/volume", "15 -"), "JS: utility/volume"},
  };
  const auto project = [](const std::string& chain) {
    return "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Gtr\n"
           "    <FXCHAIN\n" + chain + "    >\n  >\n>\n";
  };
  PlugLibrary alone_lib;
  ChainPlan alone_plan;
  ASSERT_TRUE(planned(project(ten), kLabel, alone_lib, alone_plan));
  ChainResult alone;
  mm2plugs::track_chain(alone_lib, alone_plan, {target("Gtr", 1)}, alone);
  ASSERT_EQ(alone.requests.size(), 10u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlugLibrary lib;
    ChainPlan plan;
    ASSERT_TRUE(planned(project(ten + c.eleventh), kLabel, lib, plan));
    ChainResult result;
    mm2plugs::track_chain(lib, plan, {target("Gtr", 1)}, result);
    EXPECT_TRUE(result.stop.empty());
    EXPECT_EQ(kinds_of(result), kinds_of(alone));
    EXPECT_TRUE(result.key_wants.empty());
    EXPECT_EQ(result.written_places.count(11), 0u);
    EXPECT_EQ(result.written_places.size(), 10u);
    std::vector<std::string> own;
    for (const auto& [label, text] : lib.report_pairs)
      if (text.rfind("plug-in " + c.name, 0) == 0) own.push_back(text);
    EXPECT_EQ(own, (std::vector<std::string>{"plug-in " + c.name +
                                             ": NOT written: a Pro Tools track holds ten inserts"}));
    for (const std::string& note : lib.notes)
      EXPECT_EQ(note.find(c.name), std::string::npos) << note;
  }
}

// End to end: a project made here (a stereo track "Keys" with its phase inverted, REAPER's volume
// plug-in at +15 dB, its keyed compressor and its EQ) converted by the program, and the requests
// of its chain, asked by the program's plug-ins element, read back in their order.
TEST(mm2plugs_write, end_to_end_the_chain_asked_of_a_converted_session) {
  namespace fs = std::filesystem;
  const testing::TempDir tmp;
  const fs::path dir = tmp.path();
  const fs::path folder = dir / "out" / "S";
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "2", (dir / "keys.wav").string(),
                                 "synth", "0.2", "sine", "440"}));
  const RppSection eq = testing::reaeq_section(
      testing::reaeq_data({{8, true, 1000, 2.0, 1.0}, {1, true, 8000, 0.5, 1.0}}));
  std::string eq_text = "      BYPASS 0 0 0\n      <VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"\" " + eq.args[4] + "\n";
  for (const auto& line : eq.lines) eq_text += "        " + line[0] + "\n";
  eq_text += "        AAAQAAAA\n      >\n";
  const std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  <TRACK\n"
                           "    NAME \"Keys\"\n    IPHASE -1\n    <FXCHAIN\n" +
                           testing::js_section("utility/volume", "15 -") + testing::keyed_dyn_section(false) +
                           eq_text +
                           "    >\n    <ITEM\n      POSITION 0\n      LENGTH 0.2\n      <SOURCE WAVE\n"
                           "        FILE \"keys.wav\"\n      >\n    >\n  >\n>\n";
  testing::write_file(dir / "p.rpp", text);
  ConversionSetup setup = standard_setup();
  setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  const testing::Outcome run = testing::run_converter({(dir / "p.rpp").string(), "-o", folder.string()}, setup);
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  const Bytes session = testing::read_file(folder / "S.ptx");
  ASSERT_FALSE(session.empty());

  PlugLibrary lib;
  ChainPlan plan;
  ASSERT_TRUE(planned(text, "track 1 'Keys'", lib, plan));
  ChainResult result;
  mm2plugs::track_chain(lib, plan, {target("Keys", 2)}, result);
  ASSERT_TRUE(result.stop.empty());
  EXPECT_EQ(kinds_of(result), (std::vector<std::string>{"TAUGHT", "COMP", "EQ3", "TAUGHT"}));
  EXPECT_NE(std::find(lib.notes.begin(), lib.notes.end(),
                      "track 1 'Keys': plug-in JS: utility/volume (REAPER's Volume Adjustment, +15.05 dB) is written "
                      "as Avid's Trim (multi-mono, both sides) at +6.00 dB, in its place in the chain"),
            lib.notes.end());

  // The program's plug-ins element asked the insert step for exactly this chain.
  const std::vector<addinsert::TrackInsert> read = addinsert::read_track_inserts(session, "");
  ASSERT_EQ(read.size(), result.requests.size()) << run.out;
  EXPECT_NE(run.out.find("Plug-ins: 4 insert(s) written"), std::string::npos) << run.out;
  const std::vector<std::string> types = {"Trim", "Dyn3 Compressor/Limiter", "EQ3 7-Band", "Trim"};
  for (std::size_t k = 0; k < read.size(); ++k) {
    EXPECT_EQ(read[k].track_name, "Keys");
    EXPECT_EQ(read[k].member, k);
    EXPECT_EQ(read[k].type_name, types[k]) << k;
    // The Trims hold the states asked: the gain, then the polarity.
    if (result.requests[k].kind == "TAUGHT") {
      EXPECT_EQ(read[k].state, result.requests[k].values.at("__state").data) << k;
    }
  }
  EXPECT_NE(read[0].state, read[3].state);
}

}  // namespace
}  // namespace korrin
