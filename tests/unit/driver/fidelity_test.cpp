// The fidelity bench: every real project and a set of made ones converted, and the session read
// back held against the project fact by fact; a difference passes only when the table of known
// differences allows it and the run's notes name it. The same comparison between two projects:
// a project against its own round trip through the middle model, and against a copy with one
// item moved by one sample.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "support/cli_run.h"
#include "support/fidelity.h"
#include "support/project_gen.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
namespace fid = testing::fidelity;

// Converts the project (in its folder, with its media) and holds the session against it: the
// differences the table does not allow, or whose note the run lacks, as a table; empty when the
// session is faithful.
std::string session_against_project(const fs::path& project, const fs::path& out) {
  const testing::ConvertedRun run = testing::convert_kept(project, out / "S");
  if (run.outcome.code != 0) return "the conversion failed:\n" + run.outcome.out + run.outcome.err;
  fid::Facts session, source;
  std::string error;
  if (!fid::session_facts(run.session, session, error)) return "the session does not read: " + error;
  if (!fid::project_facts(testing::read_file(project), project.parent_path(), session.rate, source,
                          error))
    return "the project does not read: " + error;
  std::vector<fid::Difference> differences = fid::compare(source, session);
  // The run's lines: its notes, then the report's.
  std::vector<std::string> lines = run.notes;
  const std::string report =
      testing::read_file(out / "S" / "S-quorvel-report.txt");
  for (std::size_t at = 0, end = 0; at < report.size(); at = end + 1) {
    end = report.find('\n', at);
    if (end == std::string::npos) end = report.size();
    lines.push_back(report.substr(at, end - at));
  }
  fid::judge(differences, lines);
  return fid::failures(differences, "project", "session");
}

// ---------------------------------------------------------------------------------------------
// The real projects.

class RealProject : public ::testing::TestWithParam<std::string> {};

// The project copied with its media into a folder of its own, converted with the audio
// copied, and read back.
TEST_P(RealProject, its_session_holds_what_the_project_holds_but_the_known_differences) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const fs::path project = fid::fixture_copy(GetParam(), work);
  EXPECT_EQ(session_against_project(project, work / "out"), "");
}

// Test names are the fixture's letters and digits.
std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (const char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealProject, ::testing::ValuesIn(fid::fixture_projects()),
                         case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealProject);

// ---------------------------------------------------------------------------------------------
// Made projects.

struct MadeCase {
  const char* name;
  const char* description;
};

void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.name; }

// Today's elements: tracks of every width, clips with their places and source offsets, fades
// of every shape Pro Tools holds exactly, gains, mutes, colours and other takes.
const MadeCase kMadeCases[] = {
    {"mono_and_stereo_tracks",
     "track Gtr mono\n"
     "item 0.5 1\n"
     "track Keys stereo\n"
     "item 0 0.75 offset=0.25\n"
     "item 2 1.5\n"},
    {"fades_of_every_exact_shape",
     "track Fades\n"
     "item 0 1 fadein=0.1:0:0 fadeout=0.2:0:0\n"
     "item 1.5 1 fadein=0.1:1:0 fadeout=0.2:1:0\n"
     "item 3 1 fadein=0.1:2:0 fadeout=0.2:2:0\n"
     "item 4.5 1 fadein=0.1:6:0 fadeout=0.2:6:0\n"
     "item 6 1 fadein=0.1:7:0 fadeout=0.2:7:0\n"
     "item 7.5 1 fadein=0.1:0:1 fadeout=0.2:0:1\n"
     "item 9 1 fadein=0.1:0:-1 fadeout=0.2:0:-1\n"
     "item 10.5 1 fadein=0.1:2:1 fadeout=0.2:3:-1\n"},
    {"gains_mutes_and_colours",
     "track Vox\n"
     "item 0 1 volume=-6\n"
     "item 1.5 1 mute\n"
     "item 3 1 volume=3.5 colour=#3b3fcc\n"},
    {"takes_on_alternate_playlists",
     "track Takes\n"
     "item 0 1\n"
     "take name=second offset=0.5\n"
     "item 2 1\n"},
    {"a_crossfade",
     "track Xf\n"
     "item 0 1 fadeout=0.2:0:0\n"
     "item 0.8 1 fadein=0.2:0:0 offset=0.5\n"},
    {"a_project_at_44100", "rate 44100\ntrack R\nitem 0.3 1.7 offset=0.1 fadein=0.01\n"},
    // What Pro Tools holds otherwise: fades it has no curve of, drawn into the clip's gain
    // line; overlapping items on layer tracks; a muted item over another on an alternate
    // playlist; gray; and levels past a clip gain's range.
    {"fades_drawn_into_gain_lines",
     "track C\n"
     "item 0 1 fadein=0.1:5:0 fadeout=0.2:0:0.5\n"
     "item 2 1 fadein=0.1:6:-0.3\n"},
    {"overlapping_items_on_layer_tracks",
     "track L\n"
     "item 0 1\n"
     "item 0.5 1\n"},
    {"three_takes_and_a_muted_item_over_another",
     "track K\n"
     "item 0 1\n"
     "take offset=0.1\n"
     "take offset=0.2 active\n"
     "item 2 1 mute\n"
     "item 2.5 1\n"},
    {"item_colours_of_the_track_and_gray",
     "track T colour=#3b3fcc\n"
     "item 0 1 colour=#3b3fcc\n"
     "item 2 1 colour=#808080\n"},
    {"gains_past_the_session_limits",
     "track G\n"
     "item 0 1 volume=40\n"
     "item 2 1 volume=-200\n"
     "item 4 1 volume=0.04\n"},
    {"fades_that_leave_nothing_of_their_item",
     "track A\n"
     "item 0 0.001\n"
     "item 1 1 offset=0.999 fadein=0.5 fadeout=0.6\n"
     "item 3 1 fadein=2\n"},
    {"small_gains_and_strong_colours",
     "track B stereo\n"
     "item 0 1 volume=-0.04\n"
     "item 1.00001 1 volume=0.06\n"
     "item 3 1 colour=#ff0000\n"
     "item 5 1 colour=#00ff00\n"},
    {"take_volumes_and_curved_exact_fades",
     "track C\n"
     "item 0 1\n"
     "take volume=-6\n"
     "take volume=-12\n"
     "item 2 1 fadein=0.3:7:1 fadeout=0.3:4:-1\n"},
    {"a_wide_track_of_two_files",
     "track D 4ch\n"
     "item 0 1 fadein=0.1 fadeout=0.1 volume=-3\n"
     "item 2 1 mute\n"},
    {"items_on_three_fixed_lanes",
     "track E lanes\n"
     "item 0 1 lane=0\n"
     "item 0 1 lane=1\n"
     "item 0 1 lane=2 offset=0.3\n"
     "item 3 1 lane=2\n"},
    {"a_wide_track",
     "track Surround 6ch\n"
     "item 0.5 1\n"},
    {"fixed_lanes",
     "track Comp lanes\n"
     "item 0 1 lane=0\n"
     "item 0 1 lane=1 offset=0.5\n"
     "item 2 1 lane=0\n"},
    // Elements of later issues beside today's: what faltrix writes of them is not read back
    // yet, so the clips and tracks must still agree.
    {"mix_envelopes_sends_and_folders",
     "track Drums folder=1 volume=-3 pan=0.25\n"
     "track Kick folder=-1 mute\n"
     "item 0 1\n"
     "env VOLENV2 0=1 1=0.5\n"
     "track Verb stereo volume=-10\n"
     "receive 2 volume=-6\n"
     "item 1 2\n"},
    {"markers_regions_tempo_and_midi",
     "bpm 100\n"
     "tempo 0 100 4/4\n"
     "tempo 8 120 3/4\n"
     "marker 1 Verse\n"
     "region 2 6 Chorus\n"
     "track Bass\n"
     "item 0 2\n"
     "track Keys\n"
     "midi 0 2.4 notes=0:480:60:100,480:240:64:90,960:960:67:80\n"},
    {"midi_notes_at_a_constant_tempo",
     "bpm 90\n"
     "track Keys\n"
     "midi 0.5 2 notes=0:480:60:100,240:960:64:90,1920:960:67:80\n"
     "midi 3 1 notes=0:240:48:127\n"},
    {"plug_ins_by_name",
     "track Fx stereo\n"
     "plugin \"VST: ReaEQ (Cockos)\" reaeq.dll state=AAAAAAAAAAA=\n"
     "plugin \"VST: Unknown Thing (Nobody)\" thing.dll bypass\n"
     "item 0 1\n"},
};

class MadeProject : public ::testing::TestWithParam<MadeCase> {};

TEST_P(MadeProject, its_session_holds_what_the_project_holds_but_the_known_differences) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const fs::path project = testing::make_project(testing::describe(GetParam().description), work);
  EXPECT_EQ(session_against_project(project, work / "out"), "")
      << testing::read_file(project);
}

INSTANTIATE_TEST_SUITE_P(Made, MadeProject, ::testing::ValuesIn(kMadeCases),
                         [](const ::testing::TestParamInfo<MadeCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// The readers of both sides on one made project: the values each reads, in samples at 48 kHz.

TEST(FidelityFacts, both_sides_read_the_places_fades_gains_and_takes_of_a_made_project) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const fs::path project = testing::make_project(
      testing::describe("track Gtr\n"
                        "item 0.5 1 offset=0.25 fadein=0.1:0:0 fadeout=0.05:7:0 volume=-6 mute\n"
                        "take name=alt offset=0.75\n"
                        "item 2 0.5 colour=#3b3fcc\n"
                        "track Pad stereo\n"
                        "item 1 1\n"
                        "track Keys\n"
                        "midi 0.5 1 notes=0:480:60:100,480:1920:64:90\n"),
      work);
  const testing::ConvertedRun run = testing::convert_kept(project, work / "out" / "S");
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out;
  fid::Facts sides[2];
  std::string error;
  ASSERT_TRUE(fid::project_facts(testing::read_file(project), work, 0, sides[0], error)) << error;
  ASSERT_TRUE(fid::session_facts(run.session, sides[1], error)) << error;
  for (const fid::Facts& f : sides) {
    SCOPED_TRACE(f.side);
    EXPECT_EQ(f.rate, 48000u);
    ASSERT_EQ(f.tracks.size(), 3u);
    const fid::TrackFacts& gtr = f.tracks[0];
    EXPECT_EQ(gtr.name, "Gtr");
    EXPECT_EQ(gtr.kind, "audio");
    EXPECT_EQ(gtr.width, 1);
    ASSERT_EQ(gtr.items.size(), 2u);
    const fid::ItemFacts& first = gtr.items[0];
    EXPECT_EQ(first.position, 24000);
    EXPECT_EQ(first.length, 48000);
    EXPECT_EQ(first.offset, 12000);
    EXPECT_EQ(first.fade_in, 4800);
    EXPECT_EQ(first.fade_in_shape, "line");
    EXPECT_EQ(first.fade_out, 2400);
    EXPECT_EQ(first.fade_out_shape, "equal power");
    EXPECT_NEAR(first.gain_db, -6.0, 0.05);
    EXPECT_TRUE(first.muted);
    EXPECT_EQ(first.colour, "none");
    EXPECT_EQ(gtr.items[1].position, 96000);
    EXPECT_EQ(gtr.items[1].length, 24000);
    EXPECT_FALSE(gtr.items[1].muted);
    EXPECT_NE(gtr.items[1].colour, "none");
    // The other take on the first alternate playlist, at its item's place.
    ASSERT_EQ(gtr.alternates.size(), 1u);
    ASSERT_EQ(gtr.alternates[0].items.size(), 1u);
    EXPECT_EQ(gtr.alternates[0].items[0].position, 24000);
    EXPECT_EQ(gtr.alternates[0].items[0].offset, 36000);
    EXPECT_EQ(f.tracks[1].name, "Pad");
    EXPECT_EQ(f.tracks[1].width, 2);
  }
  EXPECT_EQ(sides[0].tracks[0].items[1].colour, "#3b3fcc");
  // A MIDI item at 120 BPM, 0.5 s in: one quarter note later in ticks; its last note cut at
  // the item's end on both sides.
  for (const fid::Facts& f : sides) {
    SCOPED_TRACE(f.side);
    ASSERT_EQ(f.tracks.size(), 3u);
    EXPECT_EQ(f.tracks[2].midi_notes,
              (std::vector<std::string>{"at 960000: 0:480000:60:100; 480000:1440000:64:90"}));
  }
  // The one difference: the muted item's other take plays on its alternate playlist, which a
  // note of the run says.
  std::vector<fid::Difference> differences = fid::compare(sides[0], sides[1]);
  ASSERT_EQ(differences.size(), 1u) << fid::table_of(differences, "project", "session");
  EXPECT_EQ(differences[0].where, "track 1 'Gtr' playlist 1 item 1 'alt'");
  EXPECT_EQ(differences[0].fact, "mute");
  fid::judge(differences, run.notes);
  EXPECT_EQ(fid::failures(differences, "project", "session"), "");
}

// A muted MIDI event ("Em", as the reverse converter keeps the notes before a clip's start)
// plays nothing, and the events after it count their ticks on from it: the note after two
// muted ones stands where the source puts it, a quarter note after the muted note's end.
TEST(FidelityFacts, a_muted_midi_event_takes_its_ticks_and_plays_nothing) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  std::string text = testing::project_text(
      testing::describe("track Keys\nmidi 0 2 notes=0:480:60:100,960:480:64:90\n"));
  for (const char* event : {"        E 0 90 3c 64\n", "        E 480 80 3c 00\n"}) {
    const std::size_t at = text.find(event);
    ASSERT_NE(at, std::string::npos) << event << text;
    text.replace(at + 8, 1, "Em");
  }
  fid::Facts f;
  std::string error;
  ASSERT_TRUE(fid::project_facts(text, work, 48000, f, error)) << error;
  ASSERT_EQ(f.tracks.size(), 1u);
  EXPECT_EQ(f.tracks[0].midi_notes, (std::vector<std::string>{"at 0: 960000:480000:64:90"}))
      << text;
}

// A MIDI item that begins inside its source plays the window from its offset to its end: its
// events are timed from the item's start (the offset's two quarter notes fewer), and a pitch
// bend or aftertouch before the window or past its end plays nothing and is not among them.
TEST(FidelityFacts, a_midi_item_begun_inside_its_source_holds_the_events_of_its_window) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const std::string text = testing::project_text(testing::describe(
      "track Keys\nmidi 2 1 offset=1 source=3 notes=480:480:60:100,2400:480:64:90 "
      "bend=960:12000,2400:4096,4000:8192 touch=1200:40,2640:70\n"));
  fid::Facts f;
  std::string error;
  ASSERT_TRUE(fid::project_facts(text, work, 48000, f, error)) << error;
  ASSERT_EQ(f.tracks.size(), 1u);
  EXPECT_EQ(f.tracks[0].midi_events,
            (std::vector<std::string>{"item at sample 96000 at 480000: e0 00 20",
                                      "item at sample 96000 at 720000: d0 46 00",
                                      "item at sample 96000 notes on channel 1"}))
      << text;
}

// A session held against a project whose item stands one sample later than the one converted:
// that one difference, which no row allows.
TEST(FidelityFacts, a_session_against_a_project_one_sample_apart_fails_with_that_difference) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const fs::path project = testing::make_project(
      testing::describe("track Gtr\nitem 0.5 1 fadein=0.1\ntrack Keys stereo\nitem 1 1\n"), work);
  const testing::ConvertedRun run = testing::convert_kept(project, work / "out" / "S");
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out;
  std::string text = testing::read_file(project);
  const std::string line = "      POSITION 1\n";
  ASSERT_NE(text.find(line), std::string::npos);
  text.replace(text.find(line), line.size(), "      POSITION 1.0000208333333\n");
  fid::Facts moved, session;
  std::string error;
  ASSERT_TRUE(fid::project_facts(text, work, 0, moved, error)) << error;
  ASSERT_TRUE(fid::session_facts(run.session, session, error)) << error;
  std::vector<fid::Difference> differences = fid::compare(moved, session);
  fid::judge(differences, run.notes);
  const std::string failed = fid::failures(differences, "project", "session");
  EXPECT_EQ(failed,
            "where | fact | project | session | allowed by\n"
            "track 2 'Keys' item 1 'Keys 1' | position | 48001 | 48000 | NOT ALLOWED\n");
}

// ---------------------------------------------------------------------------------------------
// Two projects.

// Every element the description knows, for the comparison of two projects.
constexpr const char* kEverything =
    "bpm 100\n"
    "tempo 0 100 4/4\n"
    "tempo 8 120 3/4\n"
    "marker 1 Verse\n"
    "region 2 6 Chorus\n"
    "track Drums folder=1 volume=-3 pan=0.25 colour=#3b3fcc\n"
    "track Kick folder=-1 mute\n"
    "item 0 1 fadein=0.1:1:0 fadeout=0.2:6:0.5 volume=-2 colour=#cc3b3f\n"
    "item 1.5 1 mute offset=0.2\n"
    "take name=other offset=0.4 volume=-1 active\n"
    "env VOLENV2 0=1 1=0.5\n"
    "env PANENV2 0=0 2=-0.5\n"
    "track Comp stereo lanes\n"
    "item 0 1 lane=0\n"
    "item 0 1 lane=1 offset=0.5\n"
    "track Verb stereo volume=-10\n"
    "receive 2 volume=-6\n"
    "plugin \"VST: ReaEQ (Cockos)\" reaeq.dll state=AAAAAAAAAAA=\n"
    "plugin \"VST: Unknown Thing (Nobody)\" thing.dll bypass\n"
    "item 1 2\n"
    "track Keys\n"
    "midi 0 2.4 notes=0:480:60:100,480:240:64:90,960:960:67:80\n"
    "track Surround 6ch\n"
    "item 0.5 1\n";

// The project text after rpp2mm and mm2rpp.
std::string round_trip(const std::string& text) {
  std::string model, back, error;
  EXPECT_TRUE(rpp2mm(text, model, error, false)) << error;
  EXPECT_TRUE(mm2rpp(model, back, error, nullptr)) << error;
  return back;
}

fid::Facts facts_of(const std::string& text, const fs::path& folder) {
  fid::Facts f;
  std::string error;
  EXPECT_TRUE(fid::project_facts(text, folder, 0, f, error)) << error;
  return f;
}

TEST(FidelityProjects, a_made_project_and_its_round_trip_through_the_model_are_equal) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const std::string text = testing::read_file(testing::make_project(testing::describe(kEverything), work));
  const fid::Facts source = facts_of(text, work);
  // The facts are all there to compare: the later elements too.
  ASSERT_EQ(source.tracks.size(), 6u);
  EXPECT_EQ(source.markers.size(), 3u);
  EXPECT_EQ(source.tempo.size(), 3u);
  EXPECT_EQ(source.tracks[0].kind, "aux");
  EXPECT_NEAR(source.tracks[0].fader_db, -3, 1e-9);
  EXPECT_NEAR(source.tracks[0].pan, 0.25, 1e-9);
  EXPECT_TRUE(source.tracks[1].muted);
  EXPECT_EQ(source.tracks[1].envelopes.size(), 2u);
  EXPECT_EQ(source.tracks[1].items.size(), 2u);
  EXPECT_EQ(source.tracks[1].items[1].name, "other");
  EXPECT_EQ(source.tracks[1].alternates.size(), 1u);
  EXPECT_EQ(source.tracks[2].alternates.size(), 1u);  // the lane that does not play
  EXPECT_EQ(source.tracks[3].sends, (std::vector<std::string>{"from Kick at -6.00 dB"}));
  EXPECT_EQ(source.tracks[3].plugins.size(), 2u);
  EXPECT_EQ(source.tracks[4].kind, "midi");
  EXPECT_EQ(source.tracks[4].midi_notes,
            (std::vector<std::string>{
                "at sample 0: 0:480000:60:100; 480000:240000:64:90; 960000:960000:67:80"}));
  EXPECT_EQ(source.tracks[5].width, 6);

  const std::vector<fid::Difference> differences = fid::compare(source, facts_of(round_trip(text), work));
  EXPECT_TRUE(differences.empty()) << fid::table_of(differences, "project", "round trip");
}

TEST(FidelityProjects, every_real_project_and_its_round_trip_through_the_model_are_equal) {
  const std::vector<std::string> names = fid::fixture_projects();
  if (names.empty()) GTEST_SKIP() << "no fixtures";
  const fs::path folder = testing::fixtures_dir() / "rpp";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string text = testing::read_file(folder / name);
    const std::vector<fid::Difference> differences =
        fid::compare(facts_of(text, folder), facts_of(round_trip(text), folder));
    EXPECT_TRUE(differences.empty()) << fid::table_of(differences, "project", "round trip");
  }
}

// The item's POSITION line moved by one sample at 48 kHz: exactly one difference, that item's
// position, and no row of the table allows it.
TEST(FidelityProjects, a_copy_with_one_item_moved_by_one_sample_differs_in_that_one_fact) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const std::string text = testing::read_file(testing::make_project(testing::describe(kEverything), work));
  const std::string line = "      POSITION 1\n";
  std::string moved = text;
  ASSERT_NE(moved.find(line), std::string::npos);
  ASSERT_EQ(moved.find(line, moved.find(line) + 1), std::string::npos);
  moved.replace(moved.find(line), line.size(), "      POSITION 1.0000208333333\n");
  std::vector<fid::Difference> differences = fid::compare(facts_of(text, work), facts_of(moved, work));
  ASSERT_EQ(differences.size(), 1u) << fid::table_of(differences, "project", "moved");
  EXPECT_EQ(differences[0].where, "track 4 'Verb' item 1 'Verb 1'");
  EXPECT_EQ(differences[0].fact, "position");
  EXPECT_EQ(differences[0].left, "48000");
  EXPECT_EQ(differences[0].right, "48001");
  fid::judge(differences, {});
  EXPECT_NE(fid::failures(differences, "project", "moved"), "");
}

// ---------------------------------------------------------------------------------------------
// The project generator.

// The description's lines become the project's: each element in REAPER's own lines, and a WAV
// of the track's width for every audio take, as long as the take plays from its offset and a
// second more.
TEST(ProjectGen, a_description_becomes_the_project_text_and_its_media) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const fs::path project = testing::make_project(
      testing::describe("rate 44100\n"
                        "# a comment line\n"
                        "marker 1.5 \"Verse one\"\n"
                        "tempo 4 90 6/8\n"
                        "track \"Lead vox\" stereo volume=-6 pan=-0.5 mute colour=#102030\n"
                        "item 0.25 1 offset=0.5 fadein=0.1:2:0.5 mute colour=#405060\n"
                        "take name=B offset=1 volume=-3 active\n"
                        "midi 2 1 notes=0:480:60:100\n"),
      work);
  const std::string text = testing::read_file(project);
  for (const char* line :
       {"  SAMPLERATE 44100 0 0\n", "  MARKER 1 1.5 \"Verse one\" 0 0 1 B ",
        "    PT 4 90 1 524294 0 1\n", "    NAME \"Lead vox\"\n", "    PEAKCOL 19931152\n",
        "    VOLPAN 0.50118723362727 -0.5 -1 -1 1\n", "    MUTESOLO 1 0 0\n",
        "      POSITION 0.25\n", "      FADEIN 2 0.1 0 1 0 0.5 0\n", "      MUTE 1 0\n",
        "      COLOR 23089216 B\n", "      SOFFS 0.5\n", "      TAKE SEL\n",
        "      TAKEVOLPAN 0 0.70794578438414 -1\n", "        FILE \"t1_i1_k2.wav\"\n",
        "        HASDATA 1 960 QN\n", "        E 0 90 3c 64\n", "        E 480 80 3c 00\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // Stereo 16-bit files at the project's rate: 0.5 + 1 + 1 and 1 + 1 + 1 seconds.
  EXPECT_EQ(testing::read_file(work / "t1_i1_k1.wav").size(), 44u + 110250u * 4u);
  EXPECT_EQ(testing::read_file(work / "t1_i1_k2.wav").size(), 44u + 132300u * 4u);
  EXPECT_FALSE(fs::exists(work / "t1_i2_k1.wav"));
}

TEST(ProjectGen, a_line_that_does_not_read_fails_the_test) {
  for (const char* text : {"track A\nitem 0 one\n", "track A\nitem 0 1 bogus=2\n",
                           "item 0 1\n", "track A shiny\n", "nothing 1\n"}) {
    SCOPED_TRACE(text);
    EXPECT_NONFATAL_FAILURE(testing::describe(text), "");
  }
}

// ---------------------------------------------------------------------------------------------
// The table of known differences.

// Every row names its fact, a condition, an expected difference and a note; the rows that name
// a fault of the converter are these (each to be removed when its fault is mended).
TEST(FidelityTable, every_row_is_whole_and_the_faults_it_holds_are_listed) {
  std::vector<std::string> faults;
  for (const fid::KnownDifference& row : fid::known_differences()) {
    EXPECT_FALSE(row.fact.empty());
    EXPECT_FALSE(row.condition.empty());
    EXPECT_TRUE(row.expected == "absent" || row.expected == "present" || row.expected == "any")
        << row.expected;
    EXPECT_FALSE(row.note.empty()) << row.fact;
    if (row.note.rfind(fid::kFault, 0) == 0) faults.push_back(row.fact + ": " + row.note);
  }
  // The faults the round trips through both converters show today.
  const std::vector<std::string> known = {
      "marker colour: FAULT: a marker or region without a colour of its own comes back "
      "coloured #ff7cd6 (faltrix leaves it the marker template's colour, value 5 and colour "
      "3's run, and morvent reads that as its own colour)",
      "pan mode: FAULT: a stereo track's pan mode comes back as dual pan (PANMODE 6), "
      "morvent's reading of Pro Tools' two knobs, whatever mode the project gave it (at "
      "knobs hard left and right it plays as the project's balance)",
  };
  EXPECT_EQ(faults, known);
}

// A difference passes only with a row whose condition holds and whose note a line of the run
// holds; a row's note may hold the names and "*" for any text.
TEST(FidelityTable, a_difference_passes_only_with_its_row_and_the_line_that_names_it) {
  fid::Difference clip;
  clip.where = "track 1 'Gtr' item 1 'a'";
  clip.track = "Gtr";
  clip.item = "a";
  clip.fact = "item";
  clip.left = "at 0";
  clip.right = "absent";
  clip.attrs = {{"source", "FLAC"}, {"file", "found"}, {"track.kind", "audio"}};
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::map<std::string, std::string> attrs;
    bool passes;
  };
  const Case cases[] = {
      {"its note", {"x", "Clip NOT WRITTEN (track 'Gtr', item at line 12): FLAC"}, clip.attrs, true},
      {"no note", {"Clip NOT WRITTEN (track 'Bass', item at line 12): FLAC"}, clip.attrs, false},
      {"no row", {"Clip NOT WRITTEN (track 'Gtr', item at line 12): FLAC"},
       {{"source", "WAVE"}, {"file", "found"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<fid::Difference> differences{clip};
    differences[0].attrs = c.attrs;
    fid::judge(differences, c.lines);
    EXPECT_EQ(fid::failures(differences, "project", "session").empty(), c.passes)
        << fid::table_of(differences, "project", "session");
  }
  EXPECT_TRUE(fid::holds_note("  6   Left            0     0   0  not made   (empty)",
                              "Left * not made   (empty)"));
  EXPECT_FALSE(fid::holds_note("  6   Left            0     0   0  MIDI", "Left * not made"));
}

}  // namespace
}  // namespace korrin
