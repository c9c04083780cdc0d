// The sends planner fed from conversion passes: a made project and real fixtures converted by
// the program entry, then planned from the pass record and the written session; the instrument
// tracks of the pass; and every fixture planned without a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/ptx_applypt.h"
#include "driver/ptx_conversion.h"
#include "driver/ptx_tailsteps.h"
#include "routing/ptx_mm2sends.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/project_models.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

// The build's source path gives the data folder, so convert() finds it whatever directory the
// tests run from.
const std::string kData = std::string(KORRIN_SOURCE_DIR) + "/data";

// A project converted by the program entry: its model, the last pass's record and the session.
struct Converted {
  testing::Outcome outcome;
  std::string model;
  // Copied out in the run callback; each call overwrites it, so the last pass stays. If the
  // callback never runs it keeps its default value.
  mm2ptx::ClipResult result;
  // Empty when the run left no session file.
  Bytes session;
};

// The model is read straight from the project, while the record and the session come out of the
// run, so plan_of can join the two. The check here is an EXPECT because gtest's fatal ASSERT needs
// a function that returns void; callers therefore test outcome.code before they trust the rest.
Converted convert(const fs::path& project, const fs::path& folder) {
  Converted c;
  std::uint32_t rate = 0;
  std::string error;
  EXPECT_TRUE(testing::read_project_model(project, c.model, rate, error)) << error;
  ConversionSetup setup = standard_setup();
  setup.program_folder = kData;
  c.outcome = testing::run_converter({project.string(), "-o", folder.string()}, setup,
                                     [&c](const RunRecord& r) { c.result = r.result; });
  // The session carries the name of its folder: for the folder "S" this looks for S/S.ptx.
  const fs::path session = folder / (folder.filename().string() + ".ptx");
  // With no session file the bytes stay empty, and the caller's check of the exit code reports the
  // failure along with the program's output.
  if (fs::exists(session)) c.session = testing::read_file(session);
  return c;
}

// The returned bool and the error text tell whether planning ran at all. What the planner itself
// objects to is in plan.error and plan.unwritten, which each test compares on its own.
SendsPlan plan_of(const Converted& c) {
  SendsPlan plan;
  std::string error;
  EXPECT_TRUE(mm2sends::plan_at(c.model, c.result, c.session, plan, error)) << error;
  return plan;
}

// GTEST_SKIP returns from the function it stands in, so this must be expanded in the test body
// itself; inside a helper it would leave the helper and the test would go on.
#define REQUIRE_FIXTURES() \
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures here"

// With an instrument track, the pass's record names it as the MIDI plan writes it.
TEST(mm2sends, the_pass_names_the_instrument_tracks_of_the_midi_plan) {
  testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  // One second of a 440 Hz sine, mono, at 48000 Hz: the rate and the item length match the project
  // text below. ASSERT ends the test here if the tool cannot run.
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (root / "gtr.wav").string(), "synth", "1", "sine", "440"}));
  // The first closing bracket ends the VST block, the second the FXCHAIN. The chain is put before
  // the MIDI item in the track text, and the item holds one note: on (90) at tick 0, off (80) 480
  // ticks later, both for key 3c.
  const std::string synth =
      "    <FXCHAIN\n    <VST \"VSTi: Synth (Maker)\" synth.dll 0\n    >\n    >\n";
  testing::write_file(
      root / "p.rpp",
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
          testing::track_text("Gtr", "    <ITEM\n      POSITION 0\n      LENGTH 1\n"
                                     "      <SOURCE WAVE\n        FILE \"gtr.wav\"\n      >\n"
                                     "    >\n") +
          testing::track_text("Keys", synth + testing::midi_item_text(
                                                  "", "0", "E 0 90 3c 60\n      E 480 80 3c 00\n")) +
          ">\n");
  const Converted c = convert(root / "p.rpp", root / "S");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out << c.outcome.err;
  // Track numbers count from 1 in project order, so "Keys" is 2; the audio track "Gtr" is not
  // listed.
  EXPECT_EQ(c.result.inst_tracks, (mm2ptx::InstTracks{{2, "Keys"}}));
}

TEST(mm2sends, a_made_project_through_the_program_entry) {
  testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (root / "gtr.wav").string(), "synth", "1", "sine", "440"}));
  // AUXRECV names its source track counting from 0, so the leading 0 is "Gtr", which the plan
  // reports as track 1. The following 0, 1 and 0 are the post-fader mode, unity gain and centered
  // pan that the first note spells out.
  testing::write_file(
      root / "p.rpp",
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  PANLAW 0.7071312\n  PANLAWFLAGS 3\n"
      "  <TRACK\n    NAME \"Gtr\"\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
      "      <SOURCE WAVE\n        FILE \"gtr.wav\"\n      >\n    >\n  >\n"
      "  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n>\n");
  const Converted c = convert(root / "p.rpp", root / "S");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out << c.outcome.err;
  EXPECT_TRUE(c.result.inst_tracks.empty());  // no instrument track in this project
  const SendsPlan p = plan_of(c);
  EXPECT_EQ(p.error, "");
  ASSERT_EQ(p.aux_tracks.size(), 1u);
  const AuxEntry& aux = p.aux_tracks[0];
  EXPECT_EQ(aux.name, "Verb");
  EXPECT_EQ(aux.input_bus, "Bus 9-10");
  // Levels are in tenths of a dB. The pan law 0.7071312 is 20*log10(0.7071312) = -3.01 dB, which
  // is written as -3.0 dB, hence -30.
  EXPECT_EQ(aux.fader, -30);
  ASSERT_EQ(aux.sends.size(), 1u);
  const SendEntry& s = aux.sends[0];
  EXPECT_EQ(s.source_name, "Gtr");
  EXPECT_EQ(s.source_number, 1u);
  EXPECT_EQ(s.level, 0);
  EXPECT_EQ(s.pan, 0);
  EXPECT_FALSE(s.pre_fader);
  EXPECT_FALSE(s.stereo);
  // One bus is in use here. The balance tests show additions starting at the fourteenth position
  // of the bus list, so a single aux track needs none.
  EXPECT_TRUE(p.buses_to_add.empty());
  EXPECT_TRUE(p.outputs_to_clear.empty());
  EXPECT_TRUE(p.unwritten.empty());
  // The whole list is compared, so the order counts too: the receive's note comes first, and the
  // remark check below relies on that.
  EXPECT_EQ(p.notes,
            (std::vector<std::string>{
                "track 2 'Verb': receive from track 1 'Gtr' (post-fader, +0.00 dB, pan +0%): "
                "REAPER plays -3.01 dB left and -3.01 dB right of it through this track "
                "(measured rule); written as a post-fader send at +0.0 dB, pan 0",
                "track 2 'Verb': REAPER plays a centered stereo track at the project's pan law "
                "(-3.01 dB): that is in the aux track's fader, written -3.0 dB for the "
                "project's +0.00 dB"}));
  EXPECT_EQ(s.remark, p.notes[0]);  // a plain mono send keeps its note for a rebuild

  // The tail steps ask the same planner.
  const TailServices services = tail_services();
  // Fatal, because the calls below go through this service.
  ASSERT_TRUE(services.sends_plan);
  SendsPlanView view;
  std::string message;
  // The widths come from the pass's own steps. "Verb" is not among the written tracks there, so
  // its name is free and nothing is refused.
  EXPECT_TRUE(services.sends_plan(c.model, track_widths_from_steps(c.result), c.result.inst_tracks,
                                  48000, view, message));
  EXPECT_EQ(view.refusal, "");
  EXPECT_TRUE(view.balance_builds.empty());
  // These widths claim that the session already holds a "Verb". The call still returns true: a
  // name clash is reported in view.refusal, not as a failed call.
  EXPECT_TRUE(services.sends_plan(c.model, {{"Gtr", 1}, {"Verb", 1}}, {}, 48000, view, message));
  EXPECT_EQ(view.refusal, "addaux: IN already has a track named 'Verb'");
}

TEST(mm2sends, fixtures_through_the_program_entry) {
  REQUIRE_FIXTURES();
  testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  // Works on a copy inside the temporary folder, so the output lands beside the copy and not among
  // the fixtures. copy_file throws if the target exists, so a fixture can be run once per test.
  const auto run = [&](const std::string& name) {
    fs::copy_file(testing::fixture("rpp/" + name), root / name);
    // The folder takes the first four letters of the name: "glutones..." goes to "Sglut" and
    // "AV-Manip..." to "SAV-M". The report paths below depend on this, and fixtures run in one
    // test must differ in those letters.
    const Converted c = convert(root / name, root / ("S" + name.substr(0, 4)));
    EXPECT_EQ(c.outcome.code, 0) << c.outcome.out;
    return plan_of(c);
  };
  const SendsPlan toast = run("glutones__toast-band-session.RPP");
  // Receives that cannot be written are no planning error: they are listed in unwritten and error
  // stays empty.
  EXPECT_EQ(toast.error, "");
  EXPECT_TRUE(toast.aux_tracks.empty());
  // Both receives of 'Keith' are refused, which leaves the aux track without a send, so the track
  // itself is refused as a third entry after them.
  EXPECT_EQ(toast.unwritten,
            (std::vector<std::string>{
                "Send NOT WRITTEN (aux 'Keith', receive from track 2 'Mac'): mono sum, phase or "
                "other channels than 1 and 2 (0 0 -1 0)",
                "Send NOT WRITTEN (aux 'Keith', receive from track 3 'W11'): mono sum, phase or "
                "other channels than 1 and 2 (0 0 -1 0)",
                "Aux NOT WRITTEN (aux 'Keith'): not made: none of its receives is "
                "one written (each named)"}));
  // The report the user reads names the three, the two refused receives under their one
  // reason (its lines joined again), and the track not made with the planner's reason.
  std::string report;
  // Folds each run of spaces and newlines into one space and drops leading ones, so a sentence
  // wrapped over indented lines can be found as one string. The empty() test must come first,
  // since back() on an empty string is undefined.
  for (const char c : testing::read_file(root / "Sglut" / "Sglut-quorvel-report.txt")) {
    const bool blank = c == '\n' || c == ' ';
    if (blank && (report.empty() || report.back() == ' ')) continue;
    report += blank ? ' ' : c;
  }
  for (const char* text :
       {"mono sum, phase or other channels than 1 and 2 (0 0 -1 0) concerning: aux 'Keith', "
        "receive from track 2 'Mac', aux 'Keith', receive from track 3 'W11'",
        "track 1 'Keith': none of its receives is one written (each named); its height"})
    EXPECT_NE(report.find(text), std::string::npos) << text << "\n" << report;

  // Hardware outputs: each track with HWOUT lines is named once in the details.
  run("AV-Manip__main.rpp");
  // The plan of this run is not needed; what is checked is the details file that the conversion
  // wrote.
  const std::string details = testing::read_file(root / "SAV-M" / "SAV-M-quorvel-details.txt");
  EXPECT_NE(details.find("Hardware outputs NOT WRITTEN (track 1 'Keys - Mix'): 1 hardware "
                         "output"),
            std::string::npos);
  EXPECT_NE(details.find("Hardware outputs NOT WRITTEN (track 10 'Countin'): 3 hardware "
                         "output(s) (HWOUT)"),
            std::string::npos);

  const SendsPlan ex = run("exvertus__test_track.rpp");
  EXPECT_EQ(ex.error, "");
  EXPECT_TRUE(ex.aux_tracks.empty());
  // Receives into channels 3 and up of a track that holds plug-ins may be key inputs, so the
  // planner makes no aux track for them and leaves them to the plug-ins element, naming each case.
  EXPECT_EQ(ex.unwritten,
            (std::vector<std::string>{
                "Aux NOT WRITTEN (aux 'Sidechained Bus Key'): the key of track 3 'Sidechained Bus' "
                "(a receive into its channels 3 and up) on an aux track of its own, as faltrix may "
                "make it: the key inputs of plug-ins are the plug-ins element's",
                "Aux NOT WRITTEN (aux 'Track 3 Key'): the key of track 3 'Sidechained Bus' (a "
                "receive into its channels 3 and up) on an aux track of its own, as faltrix may "
                "make it: the key inputs of plug-ins are the plug-ins element's",
                "Aux NOT WRITTEN (aux 'Sidechained Bus'): a receive into channels 3 and up of "
                "track 3 'Sidechained Bus', which holds plug-ins: faltrix may take it as a "
                "compressor's or gate's key input (plug-ins element)"}));
}

// Every fixture plans, over no session track and over all its tracks written mono, at the
// session rate and at none.
TEST(mm2sends, every_fixture_plans) {
  REQUIRE_FIXTURES();
  // Counted because unreadable projects are passed over below; without the final check the test
  // could succeed having planned nothing.
  std::size_t planned = 0;
  for (const auto& entry : fs::directory_iterator(testing::fixtures_dir() / "rpp")) {
    // The comparison is case-sensitive, so both spellings found among the fixtures are listed.
    const std::string ext = entry.path().extension().string();
    if (ext != ".rpp" && ext != ".RPP") continue;
    std::string model;
    std::uint32_t rate = 0;
    std::string error;
    if (!testing::read_project_model(entry.path(), model, rate, error)) continue;
    SendsPlan first;
    // Fatal, since the facts of this first plan supply the track names for the next two.
    ASSERT_TRUE(mmsends::plan_once(model, {}, {}, first, error, rate)) << entry.path();
    TrackWidths all;
    // Keyed by name, so tracks that share a name share one entry. The width 1 means mono.
    for (const TrackRouteFact& f : first.facts) all[f.name] = 1;
    SendsPlan p;
    EXPECT_TRUE(mmsends::plan_once(model, all, {}, p, error, rate)) << entry.path();
    // A rate of 0 stands for no session rate, under which plan_balance builds nothing; planning
    // must still return true.
    EXPECT_TRUE(mmsends::plan_once(model, all, {}, p, error, 0)) << entry.path();
    ++planned;
  }
  EXPECT_GT(planned, 20u);
}

// The instrument tracks: stored by the element right after the clips; the MIDI plan's written
// instrument tracks by project number; none without a MIDI plan or under the Pro Tools flavor.
TEST(mm2sends, instrument_tracks) {
  const auto order = element_order();
  // Guards the indexing up to position 2.
  ASSERT_GT(order.size(), 2u);
  EXPECT_EQ(order[1].name, "Clips");
  EXPECT_EQ(order[2].name, "Instrument tracks");
  EXPECT_NE(order[2].run, nullptr);

  const std::string model = testing::model_of_tracks(
      testing::track_text("Keys", "") + testing::track_text("Synth", ""));
  mm2ptx::ClipResult record;
  mm2ptx::ClipOpts opts;
  // Neither track has any content, so the real MIDI planner gives no instrument track to record.
  EXPECT_TRUE(mm2sends::inst_tracks(model, record, opts).empty());

  const mm2sends::MidiPlanFn midi = [](std::string_view, const auto&, const auto&,
                                       mm2sends::MidiPlanView& plan, std::string&) {
    plan.midi_items = 2;
    plan.tracks = {{1, "Keys", "", ""},
                   {2, "Synth", "VSTi: Synth", ""},
                   {2, "Synth.2", "VSTi: Synth", ""},
                   {3, "Pad", "VSTi: Pad", "not written"}};
    return true;
  };
  EXPECT_EQ(mm2sends::inst_tracks_with(midi, model, record, opts),
            (mm2ptx::InstTracks{{2, "Synth.2"}}));
  // Returns the same rows as midi and differs only in the stop text, so the empty result below
  // comes from the stop, even though the call returns true. It holds midi by reference, so midi
  // must outlive it.
  const mm2sends::MidiPlanFn stopped = [&midi](std::string_view m, const auto& f, const auto& n,
                                               mm2sends::MidiPlanView& plan, std::string& e) {
    midi(m, f, n, plan, e);
    plan.stop = "stopped";
    return true;
  };
  EXPECT_TRUE(mm2sends::inst_tracks_with(stopped, model, record, opts).empty());
  // The same two tracks, now under a FLAVOR PROTOOLS block. The planner passed in is the one that
  // gave "Synth.2" above, so the empty result comes from the flavor.
  const std::string flavored =
      "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n    <FLAVOR PROTOOLS\n      SESSION x=1\n    >\n"
      "    SAMPLERATE rate_hz=48000\n    <TRACK {1}\n      NAME Keys\n    >\n    <TRACK {2}\n"
      "      NAME Synth\n    >\n  >\n>\n";
  EXPECT_TRUE(mm2sends::inst_tracks_with(midi, flavored, record, opts).empty());
}

}  // namespace
}  // namespace korrin
