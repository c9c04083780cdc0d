// The plug-ins element's chain decisions: which chains are written and why not, the Avid Trims
// of a fader or a volume envelope above the top of a Pro Tools fader, and the notes they
// change once the Trims are written.
#include "plugins/ptx_mm2plugs_decide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "plugins/ptx_mm2plugs_request.h"
#include "plugins/ptx_plugstate_widen.h"
#include "project/ptx_rppflat.h"
#include "support/plug_sections.h"

namespace korrin {
namespace {

using mm2plugs::PlugsPass;

// Asks one insert of each planned insert: the insert itself, or an inactive placeholder in its
// place, as the writers ask for a plug-in (or a Trim) whose state is not written.
void ask_each(const ChainPlan& plan, const std::vector<ChainTarget>& targets, ChainResult& result,
              bool placeholders) {
  result.number = plan.number;
  result.label = plan.label;
  result.targets = targets;
  for (const PlannedInsert& i : plan.inserts) {
    InsertRequest q;
    q.kind = i.kind;
    if (placeholders)
      q.flag_words = {"inactive"};
    else
      q.name = i.name;
    result.requests.push_back(q);
  }
}

// A chain writer that asks one insert of each planned insert, on the first target.
void asking_writer(PlugLibrary&, const ChainPlan& plan, const std::vector<ChainTarget>& targets,
                   ChainResult& result) {
  ask_each(plan, targets, result, false);
}

// A chain writer that asks a placeholder in each planned insert's place.
void placeholder_writer(PlugLibrary&, const ChainPlan& plan, const std::vector<ChainTarget>& targets,
                        ChainResult& result) {
  ask_each(plan, targets, result, true);
}

// A chain writer that asks nothing.
void silent_writer(PlugLibrary&, const ChainPlan& plan, const std::vector<ChainTarget>& targets,
                   ChainResult& result) {
  result.number = plan.number;
  result.label = plan.label;
  result.targets = targets;
}

struct Bench {
  mm2ptx::ClipResult record;
  PlugsPass pass;
  int writes = 0;
};

// The project's tracks, each written as a stereo track of its NAME (no pan law acts on its
// fader), with the faders given (by written name, at unity unless given), planned and decided
// with the writer.
std::unique_ptr<Bench> decide(const std::string& tracks, const std::vector<std::string>& names,
                              const std::map<std::string, double>& volumes = {},
                              const mm2plugs::ChainWriter& writer = asking_writer,
                              std::uint32_t channels = 2, std::int32_t row_channels = 0) {
  auto b = std::make_unique<Bench>();
  PlugsPass& pass = b->pass;
  pass.record = &b->record;
  std::string error;
  const std::string text =
      "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n" + tracks + ">\n";
  EXPECT_TRUE(mmmidi::parse(text, pass.library.project, error)) << error;
  pass.tracks = mm2plugs::project_tracks(*pass.library.project);
  pass.written_names = names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    pass.widths[names[i]] = channels;
    mmfader::TrackFader row;
    row.name = names[i];
    // The project's own channel count may differ from the width the track is written at.
    row.channels = row_channels > 0 ? row_channels : static_cast<std::int32_t>(channels);
    row.label = "track " + std::to_string(i + 1) + " '" + names[i] + "'";
    const auto v = volumes.find(names[i]);
    if (v != volumes.end()) row.volume = v->second;
    pass.faders.tracks.push_back(row);
  }
  pass.faders_ok = true;
  mm2plugs::read_receives(*pass.library.project, pass.tracks, pass);
  pass.in_folder = mm2plugs::folder_flags(*pass.library.project, pass.tracks);
  mm2plugs::plan_tracks(pass);
  Bench* raw = b.get();
  mm2plugs::decide_chains(pass, [raw, &writer](PlugLibrary& l, const ChainPlan& p,
                                               const std::vector<ChainTarget>& t, ChainResult& r) {
    ++raw->writes;
    writer(l, p, t, r);
  });
  return b;
}

std::string track(const std::string& name, const std::string& lines, const std::string& chain) {
  return "  <TRACK\n    NAME " + name + "\n" + lines +
         (chain.empty() ? "" : "    <FXCHAIN\n" + chain + "    >\n") + "  >\n";
}

std::string plugins(int count) {
  std::string chain;
  for (int i = 0; i < count; ++i) chain += testing::unknown_vst_section("P" + std::to_string(i));
  return chain;
}

std::string volume_envelope(const std::string& value, const std::string& act = "1") {
  return "    <VOLENV2\n      ACT " + act + " -1\n      PT 0 " + value + " 0\n    >\n";
}

// The widening check gets the plan's facts: an unpanned mono audio track may be made stereo by
// its plug-in; a stereo track, a track in a folder or one with a receive no send carries may not.
TEST(mm2plugs_decide, the_widening_check_reads_the_track_forms) {
  struct Case {
    const char* name;
    std::string tracks;
    std::vector<std::string> names;
    std::uint32_t channels;
    std::map<std::int32_t, int> answers;  // widen_ok's answer by track number
  };
  const std::string one = plugins(1);
  const std::vector<Case> cases = {
      {"mono", track("T", "", one), {"T"}, 1, {{1, 0}}},
      {"stereo", track("T", "", one), {"T"}, 2, {{1, 2}}},
      {"in a folder", track("F", "    ISBUS 1 1\n", one) + track("T", "    ISBUS 2 -1\n", one),
       {"F", "T"}, 1, {{1, 0}, {2, 2}}},
      {"unsent receive", track("S", "", one) + track("R", "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n", one),
       {"S", "R"}, 1, {{1, 2}, {2, 0}}},
  };
  for (const Case& c : cases) {
    std::map<std::int32_t, int> answers;
    decide(c.tracks, c.names, {},
           [&answers](PlugLibrary& l, const ChainPlan& p, const std::vector<ChainTarget>& t,
                      ChainResult& r) {
             std::string reason;
             answers[p.number] = plugstate::widen_ok(l, p, reason);
             asking_writer(l, p, t, r);
           },
           c.channels);
    EXPECT_EQ(answers, c.answers) << c.name;
  }
}

// A chain of more than ten plug-ins is decided as any other: it goes to the chain writer, which
// writes the ten a track holds and names each one past them.
TEST(mm2plugs_decide, more_than_ten_plugins_go_to_the_writer_as_any_chain) {
  for (const int count : {10, 11, 12}) {
    const auto decided = decide(track("T", "", plugins(count)), {"T"});
    ASSERT_EQ(decided->pass.results.size(), 1u) << count;
    EXPECT_EQ(decided->pass.results[0].stop, "") << count;
    EXPECT_EQ(decided->writes, 1) << count;
    EXPECT_EQ(decided->pass.results[0].targets.size(), 1u) << count;
    for (const auto& [label, text] : decided->pass.library.report_pairs)
      EXPECT_EQ(text.find("NOT WRITTEN by mm2ptx"), std::string::npos) << count << " " << text;
  }
}

TEST(mm2plugs_decide, a_fader_above_the_top_becomes_trims_and_its_note_is_rewritten) {
  // No plug-in and a fader within range: no result and no line at all.
  const auto plain = decide(track("T", "", ""), {"T"}, {{"T", 2.0}});
  EXPECT_TRUE(plain->pass.results.empty());
  EXPECT_TRUE(plain->pass.library.report_pairs.empty());

  const double gain = std::pow(10.0, 15.0 / 20);
  const auto loud = decide(track("T", "", ""), {"T"}, {{"T", gain}});
  ASSERT_EQ(loud->pass.results.size(), 1u);
  const ChainPlan& plan = loud->pass.plans[0];
  ASSERT_EQ(plan.inserts.size(), 1u);
  EXPECT_EQ(plan.inserts[0].fader_source, "the fader's gain");
  EXPECT_DOUBLE_EQ(plan.inserts[0].gain_db, 3.0);
  const std::string mix_note =
      "Mix NOT WRITTEN (track 1 'T': fader +15.00 dB: above the top of a Pro Tools fader: the "
      "fader is written at +12.0 dB and the rest belongs in Avid Trim(s) last in the chain, which "
      "the plug-ins element writes where it can (see its line on the track))";
  const std::string other = "Mix NOT WRITTEN (track 2 'U': fader +15.00 dB: above the top";
  std::vector<std::string> notes = {mix_note, other};
  mm2plugs::apply_note_edits(loud->pass, notes);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "NOTE (mix): track 1 'T': fader +15.00 dB: above the top of a Pro Tools "
                       "fader: written at +12.0 dB with the rest, +3.0 dB, in 1 Avid Trim(s) LAST "
                       "in the track's chain (ahead of the fader and the post-fader sends, as "
                       "REAPER's fader)",
                       other}));

  // A chain that asks no insert leaves the note as the mix element wrote it: the session
  // holds no Trim.
  const auto unwritten = decide(track("T", "", ""), {"T"}, {{"T", gain}}, silent_writer);
  notes = {mix_note};
  mm2plugs::apply_note_edits(unwritten->pass, notes);
  EXPECT_EQ(notes, std::vector<std::string>{mix_note});

  // Nor does a chain whose Trims are not written (an inactive placeholder in their place, as
  // when the library holds no Trim teacher): the report must not name Trims the session lacks.
  const auto standing_in = decide(track("T", "", ""), {"T"}, {{"T", gain}}, placeholder_writer);
  notes = {mix_note};
  mm2plugs::apply_note_edits(standing_in->pass, notes);
  EXPECT_EQ(notes, std::vector<std::string>{mix_note});

  // However far above the top, one Trim: at the rest where one holds it, else at +6 dB with
  // what it does not hold named. A track whose project holds one channel and that is written
  // stereo takes its Trim as the stereo fader plays, with no mono pan law's +3 dB.
  struct Case {
    double db;
    std::int32_t row_channels;
    double trim_db;
    std::string note;
  };
  const std::string head = "track 1 'T': fader ";
  const Case cases[] = {
      {15, 1, 3.0,
       "NOTE (mix): " + head + "+15.00 dB: above the top of a Pro Tools fader: written at +12.0 dB with the "
       "rest, +3.0 dB, in 1 Avid Trim(s) LAST in the track's chain (ahead of the fader and the post-fader "
       "sends, as REAPER's fader)"},
      {20, 2, 6.0,
       "Mix NOT WRITTEN (" + head + "+20.00 dB: above the top of a Pro Tools fader: written at +12.0 dB and "
       "+6.0 dB of the rest, +8.0 dB, in 1 Avid Trim(s) LAST in the track's chain (ahead of the fader and "
       "the post-fader sends, as REAPER's fader): +2.0 dB of it, past the +6 dB one Avid Trim holds, is not "
       "written)"},
      {30, 2, 6.0,
       "Mix NOT WRITTEN (" + head + "+30.00 dB: above the top of a Pro Tools fader: written at +12.0 dB and "
       "+6.0 dB of the rest, +18.0 dB, in 1 Avid Trim(s) LAST in the track's chain (ahead of the fader and "
       "the post-fader sends, as REAPER's fader): +12.0 dB of it, past the +6 dB one Avid Trim holds, is "
       "not written)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    const auto b = decide(track("T", "", ""), {"T"}, {{"T", std::pow(10.0, c.db / 20)}}, asking_writer, 2,
                          c.row_channels);
    ASSERT_EQ(b->pass.plans[0].inserts.size(), 1u);
    EXPECT_NEAR(b->pass.plans[0].inserts[0].gain_db, c.trim_db, 1e-9);
    notes = {"Mix NOT WRITTEN (" + head + "+" + std::to_string(static_cast<int>(c.db)) + ".00 dB" +
             ": above the top of a Pro Tools fader: the fader is written at +12.0 dB and the rest belongs "
             "in Avid Trim(s) last in the chain, which the plug-ins element writes where it can (see its "
             "line on the track))"};
    mm2plugs::apply_note_edits(b->pass, notes);
    EXPECT_EQ(notes, std::vector<std::string>{c.note});
  }
}

TEST(mm2plugs_decide, a_volume_envelope_above_the_top_asks_its_tenths) {
  struct Case {
    std::string value;
    std::string act;
    double trim_db;  // 0: no Trim
  };
  // One Trim, +6 dB at most.
  const Case cases[] = {{"3.99", "1", 0}, {"4", "1", 0.1}, {"4", "0", 0}, {"8", "1", 6.0}, {"40", "1", 6.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value + " ACT " + c.act);
    const auto b = decide(track("T", volume_envelope(c.value, c.act), ""), {"T"});
    if (c.trim_db == 0) {
      EXPECT_TRUE(b->pass.results.empty());
      EXPECT_TRUE(b->pass.plans[0].inserts.empty());
      continue;
    }
    ASSERT_EQ(b->pass.results.size(), 1u);
    EXPECT_EQ(b->pass.plans[0].inserts.size(), 1u);
    double total = 0;
    for (const PlannedInsert& i : b->pass.plans[0].inserts) {
      EXPECT_EQ(i.fader_source, "its volume envelope's level");
      total += i.gain_db;
    }
    EXPECT_NEAR(total, c.trim_db, 1e-9);
  }
  // A point that is no number is passed over (the automation element names it): the other
  // point still asks its tenths.
  const auto odd = decide(track("T", "    <VOLENV2\n      PT 0 x 0\n      PT 1 5 0\n    >\n", ""), {"T"});
  ASSERT_EQ(odd->pass.results.size(), 1u);
  double total = 0;
  for (const PlannedInsert& i : odd->pass.plans[0].inserts) total += i.gain_db;
  EXPECT_NEAR(total, 2.0, 1e-9);
}

TEST(mm2plugs_decide, the_envelope_peak_keeps_points_of_one_time_in_order) {
  // Two points at one time: the later-written one holds from there on.
  EXPECT_DOUBLE_EQ(mm2plugs::envelope_peak({{1, 2, 0}, {0, 1, 0}, {1, 3, 0}}, false, 1.0), 3.0);
  EXPECT_DOUBLE_EQ(mm2plugs::envelope_peak({}, false, 2.0), 0.0);
  EXPECT_DOUBLE_EQ(mm2plugs::envelope_peak({{0, 2, 0}}, false, 2.0), 4.0);
}

TEST(mm2plugs_decide, reasons_that_keep_a_chain_out) {
  // A pre-FX receive from track 1 into track 2, whose aux the sends element did not make.
  const auto receive = decide(track("Src", "", plugins(1)) +
                                  track("Dst", "    AUXRECV 0 1 1 0 0 0 0 0 0 -1:U 0 -1 ''\n", ""),
                              {"Src", "Dst"});
  ASSERT_EQ(receive->pass.results.size(), 1u);
  EXPECT_EQ(receive->pass.results[0].stop,
            "a pre-fader or pre-FX receive of track 2 takes from it, and the sends element makes "
            "no aux track there (a key's, or one it names): the sends element's notes on that send "
            "say more");

  // Items on LAYER tracks.
  {
    const auto layered = decide(track("T", "", plugins(1)), {"T"});
    layered->pass.results.clear();
    layered->pass.layer_tracks = {"T"};
    mm2plugs::decide_chains(layered->pass, asking_writer);
    ASSERT_EQ(layered->pass.results.size(), 1u);
    EXPECT_EQ(layered->pass.results[0].stop.rfind("its items are on LAYER tracks", 0), 0u);
  }

  // A track whose audio track is not made: its items have a source, and no target holds it.
  const auto unmade =
      decide(track("T", "    <ITEM\n      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n    >\n",
                   plugins(1)),
             {});
  ASSERT_EQ(unmade->pass.results.size(), 1u);
  EXPECT_EQ(unmade->pass.results[0].stop,
            "its audio track is not made (each of its items is named), so its chain has no track "
            "in the session");

  // A frozen track with plug-ins.
  const auto frozen = decide(track("T", "    <FREEZE\n    >\n", plugins(1)), {"T"});
  ASSERT_EQ(frozen->pass.results.size(), 1u);
  EXPECT_EQ(frozen->pass.results[0].stop,
            "the track is FROZEN in the project (faltrix writes it as REAPER's Unfreeze leaves it)");
}

}  // namespace
}  // namespace korrin
