// The widen probe: the tables it fills from the chain results, their agreement with what the
// plug-ins element finds later in the pass, and passes run up to the probe's place in the
// order, which show when it runs and that it leaves the pass's notes and session alone.
#include "plugins/ptx_mm2plugs_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/ptx_applypt.h"
#include "driver/ptx_conversion.h"
#include "plugins/ptx_mm2plugs_element.h"
#include "platform/posix_machine.h"
#include "plugins/ptx_mm2plugs_request.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "support/plug_sections.h"
#include "support/support.h"

namespace korrin {
namespace {

constexpr std::string_view kProbeRow = "Plug-in widening";

ChainResult widened(std::int32_t number, const std::string& name, double value) {
  ChainResult r;
  r.number = number;
  r.label = "track " + std::to_string(number) + " " + compat::repr_os_str(name);
  r.written_name = name;
  r.widened = true;
  r.probe_value = value;
  return r;
}

TEST(mm2plugs_probe, the_tables_hold_every_widened_track_and_each_build) {
  std::vector<ChainResult> results;
  results.push_back(widened(1, "Keys", 0.5));
  ChainResult built = widened(2, "Vox", 0.7071);
  built.needs_build = true;
  built.probe_text = "Bus 11-12";
  built.probe_numbers = {-31, -52};
  results.push_back(built);
  ChainResult plain = widened(3, "Gtr", 2.0);
  plain.widened = false;
  plain.needs_build = true;
  results.push_back(plain);
  // A later result of a name replaces the value.
  results.push_back(widened(4, "Keys", 0.25));

  mm2plugs::ProbeTables tables;
  mm2plugs::fill_probe_tables(results, tables);
  EXPECT_EQ(tables.widened, (std::map<std::string, double>{{"Keys", 0.25}, {"Vox", 0.7071}}));
  ASSERT_EQ(tables.builds.size(), 1u);
  const mm2ptx::WidenedBuild& b = tables.builds.at(2);
  EXPECT_EQ(b.track_name, "Vox");
  EXPECT_EQ(b.first_text, "track 2 'Vox'");
  EXPECT_EQ(b.second_text, "Bus 11-12");
  EXPECT_EQ((std::vector<std::int32_t>{b.values[0], b.values[1], b.values[2]}),
            (std::vector<std::int32_t>{2, -31, -52}));
}

// What the probe records is what the element's own findings are checked against: the same
// results agree, a build on another bus or a track more does not.
TEST(mm2plugs_probe, the_element_agrees_with_the_tables_of_the_same_results) {
  ChainResult built = widened(2, "Vox", 0.7071);
  built.needs_build = true;
  built.probe_text = "Bus 11-12";
  mm2ptx::ClipResult record;
  mm2plugs::PlugsPass pass;
  pass.record = &record;
  pass.results = {widened(1, "Keys", 0.5), built};
  mm2plugs::ProbeTables tables;
  mm2plugs::fill_probe_tables(pass.results, tables);
  record.widened = tables.widened;
  record.widened_builds = tables.builds;
  record.widen_probe_ran = true;
  std::string error;
  EXPECT_TRUE(mm2plugs::widen_consistent(pass, error)) << error;

  const std::string mismatch =
      "plug-ins: the tracks a plug-in makes stereo are not the ones planned ahead of the sends and "
      "automation elements";
  pass.results[1].probe_text = "Bus 13-14";
  EXPECT_FALSE(mm2plugs::widen_consistent(pass, error));
  EXPECT_EQ(error, mismatch);
  pass.results[1].probe_text = "Bus 11-12";
  pass.results.push_back(widened(3, "Pad", 1.0));
  error.clear();
  EXPECT_FALSE(mm2plugs::widen_consistent(pass, error));
  EXPECT_EQ(error, mismatch);
}

// ---------------------------------------------------------------------------------------------
// Passes up to the probe.

Bytes shipped_template() {
  return testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" +
                            session_template_name(48000));
}

struct Pass {
  std::string model;
  Bytes template_bytes = shipped_template();
  Bytes session;
  std::vector<std::string> notes;
  std::string error;
  bool template_unusable = false;
  PosixMachine machine;
  PlugData plug_data;
  mm2ptx::ClipOpts opts;
  mm2ptx::ClipResult result;

  explicit Pass(const std::string& tracks) {
    std::string error_text;
    EXPECT_TRUE(rpp2mm("<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                           tracks + ">\n",
                       model, error_text, false))
        << error_text;
    opts.machine = &machine;
    opts.plug_data = &plug_data;
  }
  // The elements of the order up to the probe's row, the probe itself run or left out.
  bool run(bool with_probe) {
    std::vector<Element> order;
    for (const Element& e : element_order()) {
      order.push_back(e);
      if (e.name == kProbeRow) break;
    }
    if (!with_probe) order.back().run = nullptr;
    PassRecords records{model, template_bytes, session, notes, error, template_unusable, opts,
                        result};
    return apply_pt_with(order, records);
  }
};

std::string track(const std::string& name, const std::string& lines) {
  return "  <TRACK\n    NAME " + name + "\n" + lines + "  >\n";
}

// A track with a plug-in, panned 30% left, sending to "Verb"; or panned without plug-in or send.
const std::string kPannedSender =
    track("Gtr", "    VOLPAN 1 -0.3 -1 -1 1\n    <FXCHAIN\n" + testing::unknown_vst_section("P") +
                     "    >\n") +
    track("Verb", "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n");
const std::string kPannedAlone = track("Gtr", "    VOLPAN 1 -0.3 -1 -1 1\n");

TEST(mm2plugs_probe, its_row_runs_it_silently_in_the_pass) {
  const auto row = std::find_if(element_order().begin(), element_order().end(),
                                [](const Element& e) { return e.name == kProbeRow; });
  ASSERT_NE(row, element_order().end());
  EXPECT_NE(row->run, nullptr);
  EXPECT_TRUE(row->silent);

  // A track with sends panned 30% left: the probe runs, and the pass's notes, steps and
  // session are those of the same pass without it.
  Pass with(kPannedSender), without(kPannedSender);
  ASSERT_TRUE(with.run(true)) << with.error;
  ASSERT_TRUE(without.run(false)) << without.error;
  EXPECT_TRUE(with.result.widen_probe_ran);
  EXPECT_EQ(with.notes, without.notes);
  EXPECT_EQ(with.session, without.session);
  ASSERT_EQ(with.result.steps.size(), without.result.steps.size());
  for (std::size_t i = 0; i < with.result.steps.size(); ++i) {
    EXPECT_EQ(with.result.steps[i].script, without.result.steps[i].script);
    EXPECT_EQ(with.result.steps[i].args, without.result.steps[i].args);
  }
  for (const std::string& n : with.notes)
    EXPECT_EQ(n.find(" NOT WRITTEN: not converted by this build"), std::string::npos) << n;
}

TEST(mm2plugs_probe, each_pass_starts_from_empty_tables) {
  struct Case {
    const std::string* tracks;
    bool runs;
  };
  for (const Case& c : {Case{&kPannedSender, true}, Case{&kPannedAlone, false}}) {
    SCOPED_TRACE(*c.tracks);
    Pass p(*c.tracks);
    // What an earlier pass's probe left.
    p.result.widened["Old"] = 2.0;
    p.result.widened_builds[7].track_name = "Old";
    p.result.widen_probe_ran = true;
    ASSERT_TRUE(p.run(true)) << p.error;
    EXPECT_EQ(p.result.widen_probe_ran, c.runs);
    // No chain makes a track stereo here.
    EXPECT_TRUE(p.result.widened.empty());
    EXPECT_TRUE(p.result.widened_builds.empty());
  }
}

// In probe mode the element stops after the keys and send lines: none of its lines, steps or
// session edits, where the same call without tables grades every plug-in.
TEST(mm2plugs_probe, probe_mode_writes_and_notes_nothing) {
  Pass p(kPannedSender);
  ASSERT_TRUE(p.run(false)) << p.error;
  const auto element = [&p](mm2plugs::ProbeTables* tables, std::vector<std::string>& notes,
                            mm2ptx::ClipResult& record, Bytes& session) {
    std::string error;
    return mm2plugs::write_plugins(p.model, session, notes, error, record, p.opts, tables);
  };
  mm2plugs::ProbeTables tables;
  tables.widened["Old"] = 1.0;
  std::vector<std::string> probed_notes = p.notes;
  mm2ptx::ClipResult probed = p.result;
  Bytes probed_session = p.session;
  EXPECT_TRUE(element(&tables, probed_notes, probed, probed_session));
  EXPECT_EQ(probed_notes, p.notes);
  EXPECT_EQ(probed.steps.size(), p.result.steps.size());
  EXPECT_EQ(probed_session, p.session);
  // The tables are added to, not emptied: the probe hands the element empty ones.
  EXPECT_EQ(tables.widened, (std::map<std::string, double>{{"Old", 1.0}}));

  std::vector<std::string> notes = p.notes;
  mm2ptx::ClipResult record = p.result;
  Bytes session = p.session;
  EXPECT_TRUE(element(nullptr, notes, record, session));
  EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
    return n.rfind("Plug-in NOT WRITTEN (track 1 'Gtr'): ", 0) == 0;
  }));
}

}  // namespace
}  // namespace korrin
