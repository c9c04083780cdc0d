// The fidelity bench's round trips: a project converted by faltrix and its session converted
// back by morvent into the middle model, the two projects held against each other fact by fact;
// and a real session converted by morvent and its project by faltrix, the two sessions held
// against each other through the reverse converter's own readers. A difference passes only when
// the table of known differences allows it and a line of the runs names it. A real session also
// goes through morvent's middle model, which faltrix takes as its project.
//
// KORRIN_FIDELITY_LINES=<folder> leaves each case's run lines (notes, reports, consoles) in the
// folder as <case>.txt and its table of differences as <case>.table.txt, to find the line a new
// row of the table names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "base/ptx_revconsole.h"
#include "base/ptx_revoptions.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_state.h"
#include "decode/ptx_ptxread_clipgain.h"
#include "decode/ptx_ptxread_fades.h"
#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_playlists.h"
#include "decode/ptx_ptxread_settings.h"
#include "decode/ptx_ptxread_tempo.h"
#include "driver/ptx_readproject.h"
#include "project/ptx_rpp.h"
#include "routing/ptx_addsend.h"
#include "session/ptx_ptxtree.h"
#include "support/cli_run.h"
#include "support/fidelity.h"
#include "support/plain_sessions.h"
#include "support/project_gen.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
namespace fid = testing::fidelity;

// Keeps morvent's console off the test's output.
class QuietSink : public PtxSink {
 public:
  void write(const char* text) override { text_ += text; }
  std::string text_;
};

// The lines of a text, one a line.
void add_lines(const std::string& text, std::vector<std::string>& lines) {
  for (std::size_t at = 0, end = 0; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
}

// One morvent run in this process: the session into the output (a ".quorvel" writes the middle
// model), its console and report lines appended to `lines`; its result (0 converted).
int run_morvent(const fs::path& session, const fs::path& output, std::vector<std::string>& lines,
                const std::string& audio_dir = {}, bool check = false) {
  QuietSink sink;
  revutil::console().sink = &sink;
  RevOptions o;
  o.input = session.string();
  o.output = output.string();
  o.report = true;
  o.check = check;
  if (!audio_dir.empty()) {
    o.audio_dir = audio_dir;
    o.audio_dir_given = true;
  }
  ApiCapture capture;
  const int result = revconv::convert(o, &capture, nullptr);
  revutil::console().sink = nullptr;
  add_lines(capture.console_text + sink.text_, lines);
  add_lines(capture.report_text, lines);
  return result;
}

// What one round trip found: its facts compared, the differences allowed, those that fail
// (as their table; empty when it passes).
struct TripResult {
  std::size_t compared = 0;
  std::size_t allowed = 0;
  std::size_t differ = 0;
  std::string failures;
  std::string table;
};

TripResult judged(std::vector<fid::Difference>& differences, std::size_t compared,
                  const std::vector<std::string>& lines, const char* left, const char* right) {
  TripResult r;
  fid::judge(differences, lines);
  r.compared = compared;
  for (const fid::Difference& d : differences) (d.row >= 0 && d.named ? r.allowed : r.differ) += 1;
  // Long values (a dense envelope, a whole list of notes) are cut in the printed table.
  for (fid::Difference& d : differences) {
    if (d.left.size() > 160) d.left = d.left.substr(0, 160) + "...";
    if (d.right.size() > 160) d.right = d.right.substr(0, 160) + "...";
  }
  r.failures = fid::failures(differences, left, right);
  r.table = fid::table_of(differences, left, right);
  return r;
}

// The counts a passing or failing case shows: every fact compared, how many came back equal,
// how many differ by an allowed difference and how many differ otherwise.
void summary(const std::string& name, const TripResult& r) {
  const std::size_t differing = r.allowed + r.differ;
  const std::size_t equal = r.compared > differing ? r.compared - differing : 0;
  std::cout << "[fidelity] " << name << ": " << r.compared << " facts: " << equal << " equal, "
            << r.allowed << " allowed, " << r.differ << " differ\n";
  ::testing::Test::RecordProperty("facts", static_cast<int>(r.compared));
  ::testing::Test::RecordProperty("allowed", static_cast<int>(r.allowed));
  ::testing::Test::RecordProperty("differ", static_cast<int>(r.differ));
}

std::string case_name(const std::string& text) {
  std::string name;
  for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// With KORRIN_FIDELITY_LINES=<folder>, the case's run lines go to <case>.txt there and its
// whole table of differences, the allowed ones too, to <case>.table.txt (a forward trip also
// leaves the project faltrix converted and morvent's model of its session).
TripResult shown(TripResult r, const std::vector<std::string>& lines) {
  const char* show = std::getenv("KORRIN_FIDELITY_LINES");
  if (show == nullptr || *show == '\0') return r;
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string name = case_name(test.substr(test.find('/') + 1));
  testing::write_file(fs::path(show) / (name + ".txt"), all);
  testing::write_file(fs::path(show) / (name + ".table.txt"), r.table);
  return r;
}

// project -> faltrix -> morvent -> project. `planted`, when given, is the project text
// faltrix converts instead of the project's own (a planted fault: the session then holds
// what the project does not).
TripResult forward_trip(const fs::path& project, const fs::path& work,
                        const std::string& planted = {}) {
  TripResult r;
  const std::string text = testing::read_file(project);
  fs::path converted = project;
  if (!planted.empty()) {
    converted = project.parent_path() / ("planted-" + project.filename().string());
    testing::write_file(converted, planted);
  }
  const fs::path out = work / "S";
  const testing::ConvertedRun run = testing::convert_kept(converted, out);
  if (run.outcome.code != 0 || run.session.empty()) {
    r.failures = "faltrix failed:\n" + run.outcome.out + run.outcome.err;
    return r;
  }
  std::vector<std::string> lines = run.notes;
  add_lines(testing::read_file(out / "S-quorvel-report.txt"), lines);
  const fs::path back = work / "back.quorvel";
  if (run_morvent(out / "S.ptx", back, lines) != 0 || !fs::exists(back)) {
    std::string console;
    for (const std::string& l : lines) console += l + "\n";
    r.failures = "morvent failed:\n" + console;
    return r;
  }
  fid::Facts source, trip;
  std::string error;
  std::uint32_t rate = 0;
  fid::Facts session;
  if (fid::session_facts(run.session, session, error)) rate = session.rate;
  if (!fid::project_facts(text, project.parent_path(), rate, source, error)) {
    r.failures = "the project does not read: " + error;
    return r;
  }
  if (!fid::model_facts(testing::read_file(back), work, source.rate, trip, error)) {
    r.failures = "morvent's model does not read: " + error;
    return r;
  }
  std::size_t compared = 0;
  std::vector<fid::Difference> differences = fid::compare(source, trip, compared);
  for (fid::Difference& d : differences) d.attrs["run"] = "forward";
  if (const char* show = std::getenv("KORRIN_FIDELITY_LINES"); show != nullptr && *show != '\0') {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path keep = fs::path(show) / case_name(test.substr(test.find('/') + 1));
    testing::write_file(keep.string() + ".rpp", testing::read_file(converted));
    testing::write_file(keep.string() + ".quorvel", testing::read_file(back));
  }
  return shown(judged(differences, compared, lines, "project", "round trip"), lines);
}

// ---------------------------------------------------------------------------------------------
// The real projects, each in a folder of its own with its media.

class RealProjectTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RealProjectTrip, comes_back_through_both_converters_but_the_known_differences) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const TripResult r = forward_trip(fid::fixture_copy(GetParam(), work), work);
  summary(GetParam(), r);
  EXPECT_TRUE(r.failures.empty()) << r.failures;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealProjectTrip, ::testing::ValuesIn(fid::fixture_projects()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return case_name(info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealProjectTrip);

// ---------------------------------------------------------------------------------------------
// Made projects: together they hold every form the converters carry.

struct MadeCase {
  const char* name;
  const char* description;
};

void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.name; }

const MadeCase kMadeCases[] = {
    {"mono_stereo_and_wide_tracks",
     "track Mono mono\nitem 0.5 1\n"
     "track Stereo stereo\nitem 0 0.75 offset=0.25\nitem 2 1.5\n"
     "track Wide 6ch\nitem 0.5 1\n"},
    {"takes_and_take_volumes",
     "track Takes\nitem 0 1 volume=-3\ntake name=second offset=0.5 volume=-6\n"
     "take name=third offset=0.2 volume=-12 active\nitem 2 1\n"},
    {"fixed_lanes",
     "track Comp lanes\nitem 0 1 lane=0\nitem 0 1 lane=1 offset=0.5\nitem 2 1 lane=0\n"},
    {"fades_of_every_shape",
     "track Fades\n"
     "item 0 1 fadein=0.1:0:0 fadeout=0.2:0:0\n"
     "item 1.5 1 fadein=0.1:1:0 fadeout=0.2:1:0\n"
     "item 3 1 fadein=0.1:2:0 fadeout=0.2:2:0\n"
     "item 4.5 1 fadein=0.1:3:0 fadeout=0.2:4:0\n"
     "item 6 1 fadein=0.1:5:0 fadeout=0.2:5:0\n"
     "item 7.5 1 fadein=0.1:6:0 fadeout=0.2:6:0\n"
     "item 9 1 fadein=0.1:7:0 fadeout=0.2:7:0\n"
     "item 10.5 1 fadein=0.1:0:1 fadeout=0.2:0:-1\n"
     "item 12 1 fadein=0.1:2:0.5 fadeout=0.2:3:-0.5\n"},
    {"drawn_fades_on_items_of_a_gain_of_their_own",
     "track Drawn\n"
     "item 0 1 fadein=0.1:5:0 fadeout=0.2:5:0 volume=-6\n"
     "item 1.5 1 fadein=0.1:2:0.5 volume=4.5\n"},
    {"a_crossfade", "track Xf\nitem 0 1 fadeout=0.2:0:0\nitem 0.8 1 fadein=0.2:0:0 offset=0.5\n"},
    {"item_gains_mutes_and_colours",
     "track Vox colour=#3b3fcc\n"
     "item 0 1 volume=-6\nitem 1.5 1 mute\nitem 3 1 volume=3.5 colour=#cc3b3f\n"
     "item 5 1 colour=#3b3fcc\n"},
    {"track_volume_pan_mute_and_colour",
     "track A volume=-6 pan=-0.5 colour=#102030\nitem 0 1\n"
     "track B volume=3 pan=0.75 mute\nitem 0 1\n"
     "track C stereo volume=-12.5 pan=1\nitem 0 1\n"},
    {"pan_modes_and_laws",
     "track Balance stereo panmode=0\nitem 0 1\n"
     "track Stereo stereo panmode=5 pan=0.3 width=0.5\nitem 0 1\n"
     "track Dual stereo panmode=6 panl=-1 panr=1\nitem 0 1\n"
     "track DualWide stereo panmode=6 panl=-0.5 panr=0.25\nitem 0 1\n"
     "track Law panlaw=0.5\nitem 0 1\n"},
    {"solo_safe_and_master_send_off",
     "track Safe solosafe\nitem 0 1\n"
     "track Direct mainsend=0 hwout=0\nitem 0 1\n"},
    {"volume_pan_width_and_mute_envelopes",
     "track Env stereo\nitem 0 4\n"
     "env VOLENV2 0=1 1=0.5 2=0.25 3=1\n"
     "env PANENV2 0=0 1=-0.5 2=0.5\n"
     "env WIDTHENV2 0=1 2=0\n"
     "env MUTEENV 0=1 1=0 2=1\n"},
    {"receives_pre_and_post_with_levels_pans_and_mutes",
     "track Src1\nitem 0 1\n"
     "track Src2 stereo\nitem 0 1\n"
     "track Bus stereo\n"
     "receive 1 volume=-6 pan=-0.25\n"
     "receive 2 volume=-3 mode=1\n"
     "receive 1 volume=0 mode=3 mute\n"},
    {"send_envelopes",
     "track Src\nitem 0 4\n"
     "track Bus stereo\n"
     "receive 1 volume=-6\n"
     "sendenv AUXVOLENV 0=1 2=0.5\n"
     "sendenv AUXPANENV 0=0 2=0.5\n"
     "sendenv AUXMUTEENV 0=1 1=0\n"},
    {"folders",
     "track Drums folder=1 volume=-3\n"
     "track Kick\nitem 0 1\n"
     "track Snare folder=-1\nitem 0 1\n"
     "track Other\nitem 0 1\n"},
    {"a_balance_build",
     "track Src stereo panmode=6 panl=-0.75 panr=0.5\nitem 0 1\n"
     "track Bus stereo panmode=6 panl=-1 panr=0\n"
     "receive 1 volume=-6\n"},
    {"the_master",
     "master volume=-3 pan=0.25\n"
     "masterplugin \"VST: ReaEQ (Cockos)\" reaeq.dll eq=4:1000:3:1\n"
     "track A\nitem 0 1\n"},
    {"tempo_and_meter_changes_with_a_ramp",
     "bpm 100\n"
     "tempo 0 100 4/4\n"
     "tempo 4.8 120 3/4 ramp\n"
     "tempo 9.6 140\n"
     "track A\nitem 0 2\n"},
    {"markers_regions_colours_and_notes",
     "marker 1 Verse colour=#ff0000\n"
     "region 2 6 Chorus colour=#00ff00\n"
     "marker 7 End\n"
     "notes \"first line\" \"second line\"\n"
     "track A\nitem 0 8\n"},
    {"midi_notes_and_velocities",
     "bpm 90\n"
     "track Keys\n"
     "midi 0.5 2 notes=0:480:60:100,240:960:64:90,1920:960:67:1\n"
     "midi 3 1 notes=0:240:48:127\n"},
    {"midi_controllers_pitch_bend_and_sysex",
     "track Keys\n"
     "midi 0 2 notes=0:480:60:100 cc=0:7:100,480:1:64,960:11:20 bend=240:8192,720:12000 "
     "sysex=120:f07e7f0901f7\n"},
    {"midi_notes_on_two_channels",
     "track Keys\n"
     "midi 0 2 notes=0:480:60:100,480:480:64:90:2\n"},
    {"a_midi_item_that_begins_inside_its_source",
     "track Keys\nmidi 2 1 offset=1 notes=480:480:60:100,2400:480:64:90,3360:240:67:80\n"},
    {"controllers_of_a_midi_item_that_begins_inside_its_source",
     "track Keys\n"
     "midi 2 1 offset=1 notes=480:480:60:100,2400:480:64:90 bend=960:12000,2400:4096,3600:8192 "
     "touch=1200:40,1300:0,2640:70,3000:0 cc=600:1:30,3120:1:90\n"},
    {"a_midi_item_of_controllers_and_pitch_bend_alone",
     "track Keys\n"
     "midi 1 2 cc=0:1:30,480:1:90,960:11:64 bend=240:8192,720:2048,1200:12000\n"},
    {"a_looped_midi_item",
     "track Keys\n"
     "midi 0 4 notes=0:480:60:100,960:480:62:80 loop source=2\n"},
    {"stock_plug_ins_bypassed_and_offline",
     "track Fx stereo\nitem 0 1\n"
     "plugin \"VST: ReaEQ (Cockos)\" reaeq.dll eq=1:100:-3:1,8:1000:4.5:2,2:8000:2:1\n"
     "plugin \"VST: ReaComp (Cockos)\" reacomp.dll bypass\n"
     "plugin \"VST: ReaGate (Cockos)\" reagate.dll offline\n"
     "plugin \"JS: Volume Adjustment\" volume js=-6:0\n"},
    {"reacomp_and_reagate_settings",
     "track Dyn\nitem 0 1\n"
     "plugin \"VST: ReaComp (Cockos)\" reacomp.dll comp=-18:4:10:200\n"
     "plugin \"VST: ReaGate (Cockos)\" reagate.dll gate=-40:1:100:50\n"},
    {"a_plug_in_envelope",
     "track Fx\nitem 0 4\n"
     "plugin \"VST: ReaEQ (Cockos)\" reaeq.dll eq=8:1000:0:1\n"
     "plugenv 1 0=0.5 2=0.75\n"},
    {"an_unknown_plug_in",
     "track Fx\nitem 0 1\n"
     "plugin \"VST: Unknown Thing (Nobody)\" thing.dll state=AAAAAAAAAAA=\n"},
    {"a_project_at_44100", "rate 44100\ntrack R\nitem 0.3 1.7 offset=0.1 fadein=0.01\n"},
};

class MadeProjectTrip : public ::testing::TestWithParam<MadeCase> {};

TEST_P(MadeProjectTrip, comes_back_through_both_converters_but_the_known_differences) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const fs::path project = testing::make_project(testing::describe(GetParam().description), work);
  const TripResult r = forward_trip(project, work);
  summary(GetParam().name, r);
  EXPECT_TRUE(r.failures.empty()) << r.failures << testing::read_file(project);
}

INSTANTIATE_TEST_SUITE_P(Made, MadeProjectTrip, ::testing::ValuesIn(kMadeCases),
                         [](const ::testing::TestParamInfo<MadeCase>& info) {
                           return std::string(info.param.name);
                         });

// A master with an insert and a track with one, each at +3 dB, through faltrix and back through
// morvent: the track's fader comes back as the same level under the pan law morvent writes, and
// the master's level on the track that carries the Pro Tools master fader (whose inserts play
// after it, as the master's plug-ins that REAPER's master at 0 dB holds then do).
TEST(MadeProjectTrip, faders_of_a_master_and_a_track_with_inserts_come_back_at_their_level) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const fs::path project = testing::make_project(
      testing::describe("master volume=3\n"
                        "masterplugin \"VST: ReaComp (Cockos)\" reacomp.dll comp=-18:4:10:200\n"
                        "track A volume=3\nitem 0 1\n"
                        "plugin \"VST: ReaComp (Cockos)\" reacomp.dll comp=-18:4:10:200\n"),
      work);
  const testing::ConvertedRun run = testing::convert_kept(project, work / "S");
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out;
  std::vector<std::string> lines;
  ASSERT_EQ(run_morvent(work / "S" / "S.ptx", work / "back.rpp", lines), 0);
  const std::string back = testing::read_file(work / "back.rpp");
  fid::Facts facts;
  std::string error;
  ASSERT_TRUE(fid::project_facts(back, work, 48000, facts, error)) << error;
  ASSERT_TRUE(facts.has_details) << back;
  EXPECT_NEAR(facts.master.fader_db, 0.0, 0.05) << back;
  EXPECT_EQ(facts.master.chain.size(), 1u) << back;
  const fid::TrackFacts* carrier = nullptr;
  const fid::TrackFacts* a = nullptr;
  for (const fid::TrackFacts& t : facts.tracks) {
    if (t.name == "Master 1 (Pro Tools master fader)") carrier = &t;
    if (t.name == "A") a = &t;
  }
  ASSERT_NE(carrier, nullptr) << back;
  ASSERT_NE(a, nullptr) << back;
  // A dual pan at its ends plays no pan law: the carrier's fader is the level itself.
  EXPECT_EQ(carrier->pan_mode, 6) << back;
  EXPECT_NEAR(carrier->fader_db, 3.0, 0.05) << back;
  EXPECT_FALSE(a->main_send) << back;
  // The mono track at its centre plays under morvent's -3 dB pan law: +6 dB is +3 dB.
  EXPECT_NE(back.find("\n  PANLAW 0.7071312007\n"), std::string::npos) << back;
  EXPECT_NEAR(a->fader_db, 6.0, 0.05) << back;
  EXPECT_EQ(a->chain.size(), 1u) << back;
}

// A post-fader send from a mono track: the aux receives what REAPER sends, at the receive's own
// level, whatever the track's pan. A mono track in dual pan has its fader moved to hold the
// level REAPER plays on both sides; the send leaves after that fader, so its level is the
// receive's, as from a centred mono track. Read back from the session by our reader and by
// morvent, under the project's pan law of 0 dB and of -3 dB.
TEST(MadeProjectTrip, a_post_fader_send_from_a_mono_track_keeps_the_receives_level) {
  const char* const laws[] = {"", "  PANLAW 0.70710678\n  PANLAWFLAGS 3\n"};
  const struct {
    const char* what;
    const char* source;
  } sources[] = {
      {"dual pan hard left and right", "track Src mono panmode=6 panl=-1 panr=1"},
      {"dual pan at -50 and +50", "track Src mono panmode=6 panl=-0.5 panr=0.5"},
      {"centred", "track Src mono"},
  };
  for (const char* law : laws) {
    for (const auto& source : sources) {
      for (const double volume : {0.0, -6.0}) {
        SCOPED_TRACE(std::string(source.what) + (*law == '\0' ? " at 0 dB" : " at -3 dB") +
                     ", receive " + std::to_string(volume));
        testing::TempDir tmp;
        const fs::path work = fs::canonical(tmp.path());
        const std::string description = std::string(source.source) +
                                        "\nitem 0 1\ntrack Bus stereo\nreceive 1 volume=" +
                                        compat::format_g(volume) + "\n";
        const fs::path project = testing::make_project(testing::describe(description), work);
        std::string text = testing::read_file(project);
        const std::size_t rate = text.find("  SAMPLERATE");
        ASSERT_NE(rate, std::string::npos);
        text.insert(rate, law);
        testing::write_file(project, text);
        const testing::ConvertedRun run = testing::convert_kept(project, work / "S");
        ASSERT_EQ(run.outcome.code, 0) << run.outcome.out;

        Tree tree;
        Bytes plain;
        ptxtree::load_proven(tree, run.session, plain);
        std::vector<addsend::SendSlotReading> slots;
        bool aux_read = false;
        addsend::AuxInputReading aux;
        addsend::read_send_slots(tree, 0, false, 0, slots, aux_read, aux);
        ASSERT_EQ(slots.size(), 1u) << run.outcome.out;
        EXPECT_EQ(slots[0].level, static_cast<std::int32_t>(volume * 10)) << run.outcome.out;

        std::vector<std::string> lines;
        ASSERT_EQ(run_morvent(work / "S" / "S.ptx", work / "back.rpp", lines), 0);
        fid::Facts facts;
        std::string error;
        ASSERT_TRUE(fid::project_facts(testing::read_file(work / "back.rpp"), work, 48000, facts,
                                       error))
            << error;
        const fid::TrackFacts* bus = nullptr;
        for (const fid::TrackFacts& t : facts.tracks)
          if (t.name == "Bus") bus = &t;
        ASSERT_NE(bus, nullptr);
        ASSERT_EQ(bus->receives.size(), 1u);
        EXPECT_NEAR(bus->receives[0].level_db, volume, 0.05);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Planted faults: the session faltrix writes holds one fact other than the project (faltrix
// converts a copy of the project with that one fact changed), and the round trip fails with
// exactly that difference, which no row allows.

struct PlantedCase {
  const char* name;
  const char* project;
  const char* planted;
  // The table of differences the round trip fails with ("row N" for the number of a row whose
  // fact matches but whose note no line of the run holds).
  const char* failure;
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

const PlantedCase kPlantedCases[] = {
    {"an_item_one_sample_later", "track Gtr\nitem 1 1 fadein=0.1\n",
     "track Gtr\nitem 1.0000208333333 1 fadein=0.1\n",
     "where | fact | project | round trip | allowed by\n"
     "track 1 'Gtr' item 1 'Gtr 1' | position | 48000 | 48001 | NOT ALLOWED\n"},
    {"a_send_level_1_dB_up", "track Src\nitem 0 1\ntrack Bus\nreceive 1 volume=-6\n",
     "track Src\nitem 0 1\ntrack Bus\nreceive 1 volume=-5\n",
     "where | fact | project | round trip | allowed by\n"
     "track 2 'Bus' receive 1 | receive level | -6.00 | -5.00 | NOT ALLOWED\n"},
    // A bell EQ3 holds as it is: no note names a difference of its response, so the row that
    // allows an EQ written differently does not allow this one.
    {"an_eq_band_gain_changed",
     "track Fx\nitem 0 1\nplugin \"VST: ReaEQ (Cockos)\" reaeq.dll eq=8:1000:4.5:1\n",
     "track Fx\nitem 0 1\nplugin \"VST: ReaEQ (Cockos)\" reaeq.dll eq=8:1000:6:1\n",
     "where | fact | project | round trip | allowed by\n"
     "track 1 'Fx' plug-in 1 at 1000 Hz | EQ response | 4.50 dB | 6.00 dB | row N, but no line of "
     "the run holds: Plug-in WRITTEN DIFFERENTLY (track * 'Fx'): plug-in VST: ReaEQ (Cockos), "
     "band *: EQ3 plays it up to * dB away from REAPER\n"},
    // An item that begins inside its source: its events are held from its start, so one
    // aftertouch changed in what it plays is that one difference.
    {"an_aftertouch_of_a_midi_item_begun_inside_its_source_changed",
     "track Keys\nmidi 2 1 offset=1 notes=2400:480:64:90 bend=960:12000,2400:4096 "
     "touch=1200:40,1300:0,2640:70,3000:0\n",
     "track Keys\nmidi 2 1 offset=1 notes=2400:480:64:90 bend=960:12000,2400:4096 "
     "touch=1200:40,1300:0,2640:80,3000:0\n",
     "where | fact | project | round trip | allowed by\n"
     "track 1 'Keys' | MIDI events lost | item at sample 96000 at 720000: d0 46 00 | absent | "
     "row N, but no line of the run holds: MIDI NOT WRITTEN (track * 'Keys', item * MIDI item: "
     "its notes and controllers are on channel(s)\n"
     "track 1 'Keys' | MIDI events added | absent | item at sample 96000 at 720000: d0 50 00 | "
     "row N, but no line of the run holds: MIDI NOT WRITTEN (track * 'Keys', item * MIDI item: "
     "its notes and controllers are on channel(s)\n"},
};

// The table with each row's number as "row N", so that rows added to or dropped from the table
// above the one named leave the expectation as it is.
std::string without_row_numbers(const std::string& table) {
  std::string out;
  for (std::size_t at = 0; at < table.size();) {
    if (table.compare(at, 4, "row ") == 0 && at + 4 < table.size() &&
        std::isdigit(static_cast<unsigned char>(table[at + 4]))) {
      out += "row N";
      at += 4;
      while (at < table.size() && std::isdigit(static_cast<unsigned char>(table[at]))) ++at;
      continue;
    }
    out += table[at++];
  }
  return out;
}

class PlantedFault : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedFault, fails_the_round_trip_with_exactly_that_difference) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const fs::path project = testing::make_project(testing::describe(GetParam().project), work);
  // Unplanted, the project comes back but the known differences.
  {
    testing::TempDir clean;
    const fs::path again = fs::canonical(clean.path());
    const fs::path copy = testing::make_project(testing::describe(GetParam().project), again);
    EXPECT_EQ(forward_trip(copy, again).failures, "");
  }
  const std::string planted = testing::project_text(testing::describe(GetParam().planted));
  const TripResult r = forward_trip(project, work, planted);
  EXPECT_EQ(without_row_numbers(r.failures), GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedFault, ::testing::ValuesIn(kPlantedCases),
                         [](const ::testing::TestParamInfo<PlantedCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// The real sessions: session -> morvent -> faltrix -> session, the two sessions read by the
// reverse converter's own readers and held against each other.

// What the readers give of a session: morvent's reading of it (a check run: the same reading,
// no files) for its tracks with their faders, pans and mutes, the clips each track's playlists
// place and the MIDI clips with their notes; and the decoders on its plain bytes for its fades,
// clip gains, markers, tempo and meter.
bool read_session(const fs::path& session, fid::Facts& facts, std::vector<std::string>& lines,
                  std::string& error) {
  facts = fid::Facts();
  facts.side = "session";
  if (run_morvent(session, session.parent_path() / "read-check.rpp", lines, {}, true) != 0) {
    error = "morvent does not read " + session.string();
    return false;
  }
  const RevState& state = revconv::state();
  facts.rate = static_cast<std::uint32_t>(state.session_rate);
  std::map<std::string, std::size_t> by_name;
  for (const ptxread::TrackMix& mix : state.reading.track_mix) {
    fid::TrackFacts t;
    t.name = mix.name;
    t.has_mix = mix.found != 0;
    t.reads_mix = true;
    t.fader_db = mix.fader_db;
    t.pan = mix.pan / 100.0;
    t.muted = mix.muted != 0;
    t.has_midi = true;
    t.attrs["panned"] = mix.pan != 0 ? "yes" : "no";
    t.attrs["automated"] = mix.volume_lane.points.empty() && mix.pan_lane.points.empty() &&
                                   mix.pan_right_lane.points.empty() &&
                                   mix.pan_left_lane.points.empty()
                               ? "no"
                               : "yes";
    by_name.emplace(t.name, facts.tracks.size());
    facts.tracks.push_back(std::move(t));
  }
  auto track_of = [&](const std::string& name) -> fid::TrackFacts& {
    const auto it = by_name.find(name);
    if (it != by_name.end()) return facts.tracks[it->second];
    fid::TrackFacts t;
    t.name = name;
    t.has_midi = true;
    t.reads_mix = true;
    by_name.emplace(name, facts.tracks.size());
    facts.tracks.push_back(std::move(t));
    return facts.tracks.back();
  };
  const std::string plain = testing::plain_bytes(testing::read_file(session));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(plain.data());
  std::map<std::string, double> gains;
  ptxread::read_clip_gain_names(bytes, plain.size(), gains);
  for (const ptxread::SessionTrack& placed : state.lists.tracks) {
    if (placed.region.index == ptxread::kNoRegion) continue;
    fid::ItemFacts item;
    item.name = placed.region.name;
    item.position = placed.region.start;
    item.length = placed.region.length;
    item.offset = placed.region.offset;
    const auto gain = gains.find(placed.region.name);
    item.gain_db = gain == gains.end() ? 0 : gain->second;
    // Whether the clip's file is in the session's "Audio Files" (the other converter reads a
    // missing file's width from nothing).
    const fs::path file = session.parent_path() / "Audio Files" / placed.region.file_name;
    std::error_code ec;
    const bool found = !placed.region.file_name.empty() && fs::is_regular_file(file, ec);
    item.attrs["file"] = found ? "found" : "missing";
    item.attrs["file_name"] = placed.region.file_name;
    fid::TrackFacts& t = track_of(placed.name);
    if (!found) t.attrs["offline"] = "yes";
    if (placed.playlist == 0) {
      t.items.push_back(item);
    } else {
      if (t.alternates.size() < placed.playlist) t.alternates.resize(placed.playlist);
      t.alternates[placed.playlist - 1].items.push_back(item);
    }
  }
  // A track whose clips overlap is written as LAYER tracks NAME.L1, NAME.L2 ... into a track
  // of its name: their clips are that track's.
  std::vector<fid::TrackFacts> kept;
  for (fid::TrackFacts& t : facts.tracks) {
    const std::size_t cut = t.name.rfind(".L");
    const bool layer = cut != std::string::npos && cut + 2 < t.name.size() &&
                       t.name.find_first_not_of("0123456789", cut + 2) == std::string::npos &&
                       by_name.count(t.name.substr(0, cut)) != 0;
    if (!layer) continue;
    fid::TrackFacts& parent = facts.tracks[by_name[t.name.substr(0, cut)]];
    parent.items.insert(parent.items.end(), t.items.begin(), t.items.end());
    t.name.clear();
  }
  for (fid::TrackFacts& t : facts.tracks)
    if (!t.name.empty()) kept.push_back(std::move(t));
  facts.tracks = std::move(kept);
  auto by_place = [](const fid::ItemFacts& a, const fid::ItemFacts& b) {
    return a.position < b.position;
  };
  for (fid::TrackFacts& t : facts.tracks) {
    std::stable_sort(t.items.begin(), t.items.end(), by_place);
    for (fid::PlaylistFacts& p : t.alternates)
      std::stable_sort(p.items.begin(), p.items.end(), by_place);
    if (!t.items.empty()) t.kind = "audio";
    // A clip that starts inside the one before it on its channel stands at a splice (a
    // crossfade's).
    // Both clips of a splice are marked: the one that ends inside the next on its channel and
    // the next.
    auto channel = [](const std::string& name) {
      return name.substr(name.size() > 2 ? name.size() - 2 : 0);
    };
    for (fid::ItemFacts& item : t.items) item.attrs["splice"] = "no";
    for (std::size_t k = 0; k < t.items.size(); ++k)
      for (std::size_t j = 0; j < k; ++j)
        if (channel(t.items[j].name) == channel(t.items[k].name) &&
            t.items[j].position + t.items[j].length >= t.items[k].position &&
            t.items[j].position < t.items[k].position) {
          t.items[j].attrs["splice"] = "yes";
          t.items[k].attrs["splice"] = "yes";
        }
  }
  // The tracks of instrument strips (a MIDI track has no fader; an instrument track has one).
  std::set<std::string> instrument_tracks;
  for (const ptxread::StripRow& row : state.reading.strip_rows)
    if (row.kind == ptxread::kInstrumentStrip) {
      instrument_tracks.insert(row.name);
      instrument_tracks.insert(row.track_name);
    }
  for (const ptxread::SessionTrack& placed : state.lists.midi_tracks) {
    if (placed.region.index == ptxread::kNoRegion) continue;
    std::vector<std::string> notes;
    for (const ptxread::SessionNote& n : placed.region.notes)
      notes.push_back(std::to_string(n.position) + ":" + std::to_string(n.length) + ":" +
                      std::to_string(n.note) + ":" + std::to_string(n.velocity));
    std::sort(notes.begin(), notes.end());
    std::string text = "at " + std::to_string(placed.region.start) + ":";
    for (const std::string& n : notes) text += " " + n;
    fid::TrackFacts& t = track_of(placed.name);
    if (t.items.empty()) t.kind = instrument_tracks.count(placed.name) != 0 ? "instrument" : "midi";
    ++t.midi_items;
    t.midi_notes.push_back(text);
  }
  for (fid::TrackFacts& t : facts.tracks) std::sort(t.midi_notes.begin(), t.midi_notes.end());
  // The fades the playlists place: each fade row's record with its kind, length, slope and
  // curves. A row names its record by number, and one record may serve many rows (Pro Tools
  // keeps one record for equal fades; faltrix writes one for each fade it places): the rows are
  // what the session plays.
  std::vector<ptxread::SessionFade> fades;
  ptxread::read_fades(bytes, plain.size(), fades);
  std::vector<ptxread::AudioPlaylist> playlists;
  ptxread::read_audio_playlists(bytes, plain.size(), playlists);
  std::vector<std::size_t> placed;
  for (const ptxread::AudioPlaylist& list : playlists)
    for (std::size_t k = 0; k < list.fade.size(); ++k)
      if (list.fade[k] != 0 && list.clip[k] >= 0 &&
          static_cast<std::size_t>(list.clip[k]) < fades.size())
        placed.push_back(static_cast<std::size_t>(list.clip[k]));
  for (const std::size_t record : placed)
    if (const ptxread::SessionFade& f = fades[record]; f.kind != 0)
      facts.fades.push_back(std::string(f.kind == 1   ? "crossfade "
                                        : f.kind == 2 ? "fade-out "
                                                      : "fade-in ") +
                            std::to_string(std::llround(f.total_samples)) + " slope " +
                            std::to_string(f.slope) + " curve " + std::to_string(f.in_type) + ":" +
                            std::to_string(f.in_value) + "/" + std::to_string(f.out_type) + ":" +
                            std::to_string(f.out_value));
  facts.has_timeline = true;
  facts.has_details = true;
  std::vector<ptxread::MemoryLocation> locations;
  ptxread::read_markers(bytes, plain.size(), locations);
  for (const ptxread::MemoryLocation& m : locations) {
    fid::Facts::Marker marker;
    marker.name = m.name;
    marker.region = m.kind == 2;
    marker.position = m.start / std::max<double>(1, facts.rate);
    marker.end = (m.kind == 2 ? m.end : m.start) / std::max<double>(1, facts.rate);
    facts.marker_list.push_back(marker);
  }
  ptxread::TempoMap tempo;
  ptxread::read_tempo_map(bytes, plain.size(), tempo);
  std::vector<ptxread::MeterEvent> meters;
  ptxread::read_meter_map(bytes, plain.size(), meters);
  // Tempo points in ticks, compared as "seconds" of one tick each: a tick's difference shows.
  for (const ptxread::TempoPoint& p : tempo)
    facts.tempo_points.push_back({p.position / std::max<double>(1, facts.rate), p.tempo, 1, 0});
  // No meter event: 4/4 from the start.
  if (meters.empty()) meters.push_back({0, 1, 4, 4});
  for (const ptxread::MeterEvent& m : meters)
    facts.tempo_points.push_back(
        {m.position / std::max<double>(1, facts.rate), 0, 1, m.numerator + (m.denominator << 16)});
  facts.master.name = "MASTER";
  return true;
}

// session -> morvent -> faltrix -> session. `plant`, when given, edits the project morvent
// wrote before faltrix converts it (a planted fault: the second session then holds what the
// first does not).
TripResult reverse_trip(const fs::path& session, const fs::path& work,
                        const std::function<std::string(const std::string&)>& plant = {}) {
  TripResult r;
  std::vector<std::string> lines;
  fid::Facts before, after;
  std::string error;
  if (!read_session(session, before, lines, error)) {
    r.failures = error;
    return r;
  }
  const fs::path project = work / "back.rpp";
  const fs::path audio = session.parent_path() / "Audio Files";
  if (run_morvent(session, project, lines,
                  fs::is_directory(audio) ? audio.string() : std::string()) != 0 ||
      !fs::exists(project)) {
    r.failures = "morvent failed";
    for (const std::string& l : lines) r.failures += "\n" + l;
    return r;
  }
  if (plant) testing::write_file(project, plant(testing::read_file(project)));
  const fs::path out = work / "S2";
  const testing::ConvertedRun run = testing::convert_kept(project, out);
  if (run.outcome.code != 0 || run.session.empty()) {
    r.failures = "faltrix failed:\n" + run.outcome.out + run.outcome.err;
    return r;
  }
  lines.insert(lines.end(), run.notes.begin(), run.notes.end());
  add_lines(testing::read_file(out / "S2-quorvel-report.txt"), lines);
  if (!read_session(out / "S2.ptx", after, lines, error)) {
    r.failures = error;
    return r;
  }
  after.side = "session";
  std::size_t compared = 0;
  std::vector<fid::Difference> differences = fid::compare(before, after, compared);
  for (fid::Difference& d : differences) d.attrs["run"] = "reverse";
  return shown(judged(differences, compared, lines, "session", "round trip"), lines);
}

std::vector<testing::RealSession> shared_sessions() {
  std::vector<testing::RealSession> out;
  if (testing::fixtures_dir().empty()) return out;
  for (const testing::RealSession& s : testing::real_sessions())
    if (fs::exists(testing::fixtures_dir() / s.path)) out.push_back(s);
  return out;
}

class RealSessionTrip : public ::testing::TestWithParam<testing::RealSession> {};

// The session copied into a folder of its own (with its "Audio Files" when it has them).
TEST_P(RealSessionTrip, comes_back_through_both_converters_but_the_known_differences) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const fs::path source = testing::fixtures_dir() / GetParam().path;
  const fs::path folder = work / "in";
  fs::create_directories(folder);
  fs::copy_file(source, folder / source.filename());
  if (fs::is_directory(source.parent_path() / "Audio Files"))
    fs::copy(source.parent_path() / "Audio Files", folder / "Audio Files",
             fs::copy_options::recursive);
  const TripResult r = reverse_trip(folder / source.filename(), work);
  summary(GetParam().name, r);
  EXPECT_TRUE(r.failures.empty()) << r.failures;
}

// A real session's first clip placed one sample later in the second session: the reverse round
// trip fails with exactly that difference.
TEST(PlantedFault, a_clip_of_a_real_session_one_sample_later_fails_the_reverse_round_trip) {
  const fs::path source = testing::fixtures_dir() / "ptx/RegionTest.ptx";
  if (testing::fixtures_dir().empty() || !fs::exists(source)) GTEST_SKIP() << "no fixtures";
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  fs::create_directories(work / "in");
  fs::copy_file(source, work / "in" / "RegionTest.ptx");
  const TripResult r =
      reverse_trip(work / "in" / "RegionTest.ptx", work, [](const std::string& text) {
        // The first item's POSITION, one sample of 44100 Hz later.
        std::string out = text;
        const std::size_t at = out.find("\n    <ITEM");
        const std::size_t line = at == std::string::npos ? at : out.find("POSITION ", at);
        EXPECT_NE(line, std::string::npos);
        if (line == std::string::npos) return out;
        const std::size_t from = line + 9, end = out.find('\n', from);
        const double position = std::stod(out.substr(from, end - from));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.10f", (std::round(position * 44100) + 1) / 44100);
        return out.replace(from, end - from, buf);
      });
  EXPECT_EQ(
      r.failures,
      "where | fact | session | round trip | allowed by\n"
      "track 1 'Track_Name' item 1 'region_name_region-01' | position | 0 | 1 | NOT ALLOWED\n");
}

// The crossfades a session's playlists place: for each, the span it sounds over (from its
// splice less the part before it to the splice plus the part after it, in samples) and whether
// its splice is the middle of that span (rounded down), as a session made from REAPER's two
// overlapping items has it.
struct CrossfadeSpans {
  std::multiset<std::pair<std::uint64_t, std::uint64_t>> spans;
  std::size_t off_middle = 0;
};

CrossfadeSpans crossfade_spans(const fs::path& session) {
  const std::string plain = testing::plain_bytes(testing::read_file(session));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(plain.data());
  std::vector<ptxread::SessionFade> fades;
  ptxread::read_fades(bytes, plain.size(), fades);
  std::vector<ptxread::AudioPlaylist> playlists;
  ptxread::read_audio_playlists(bytes, plain.size(), playlists);
  CrossfadeSpans out;
  for (const ptxread::AudioPlaylist& list : playlists)
    for (std::size_t k = 0; k < list.fade.size(); ++k) {
      if (list.fade[k] == 0 || list.clip[k] < 0 ||
          static_cast<std::size_t>(list.clip[k]) >= fades.size())
        continue;
      const ptxread::SessionFade& f = fades[static_cast<std::size_t>(list.clip[k])];
      if (f.kind != 1) continue;
      const auto pre = static_cast<std::uint64_t>(f.pre_samples);
      const auto total = static_cast<std::uint64_t>(f.total_samples);
      out.spans.emplace(list.position[k] - pre, list.position[k] - pre + total);
      if (pre != total / 2) ++out.off_middle;
    }
  return out;
}

// GAM250's crossfades, whose splices lie off their middles, come back through both converters
// over the very spans they sound over in the session (the items REAPER plays overlap there), each
// with its splice in the middle: REAPER's items hold no splice, and the run says so.
TEST(RealCrossfades, come_back_over_their_spans_with_the_splice_in_the_middle) {
  const fs::path source = testing::fixtures_dir() / "ptx/modern/GAM250/GAM 250 Final Project.ptx";
  if (testing::fixtures_dir().empty() || !fs::exists(source)) GTEST_SKIP() << "no fixtures";
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  fs::create_directories(work / "in");
  fs::copy_file(source, work / "in" / source.filename());
  const TripResult r = reverse_trip(work / "in" / source.filename(), work);
  EXPECT_TRUE(r.failures.empty()) << r.failures;
  const CrossfadeSpans before = crossfade_spans(work / "in" / source.filename());
  const CrossfadeSpans after = crossfade_spans(work / "S2" / "S2.ptx");
  EXPECT_EQ(before.spans.size(), 49u);
  EXPECT_EQ(before.off_middle, 49u);
  EXPECT_EQ(after.spans, before.spans);
  EXPECT_EQ(after.off_middle, 0u);
}

// ---------------------------------------------------------------------------------------------
// The real sessions through the middle model: morvent writes the session as a ".quorvel", and
// faltrix takes that model as its project (the model carries the session's Pro Tools facts in
// its Pro Tools flavor, which a REAPER project cannot hold).

// The session settings the flavor carries, as morvent's decoders read them from a session: the
// timecode rate and start of the base record and of the full one (the base record's again when
// the session's record has no full part, as an older session's has not), and the Pan Depth.
struct FlavorSettings {
  std::int32_t rate = -1, start = -1;
  std::int32_t full_rate = -1, full_start = -1;
  std::int32_t pan_depth = -1;  // the menu entry, 1 to 4
  bool operator==(const FlavorSettings&) const = default;
};

std::ostream& operator<<(std::ostream& os, const FlavorSettings& f) {
  return os << "timecode " << f.rate << " from " << f.start << " (full: " << f.full_rate
            << " from " << f.full_start << "), Pan Depth " << f.pan_depth;
}

FlavorSettings flavor_settings(const fs::path& session) {
  const std::string plain = testing::plain_bytes(testing::read_file(session));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(plain.data());
  FlavorSettings f;
  f.start = ptxread::read_timecode_rate(bytes, plain.size(), f.rate);
  if (!ptxread::read_timecode(bytes, plain.size(), f.full_rate, f.full_start)) {
    f.full_rate = f.rate;
    f.full_start = f.start;
  }
  f.pan_depth = ptxread::read_pan_depth(bytes, plain.size());
  return f;
}

// The text with every run of line ends and blanks one blank: a name the report wraps reads whole.
std::string one_line(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r';
    if (!blank) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  return out;
}

// One track of the model as REAPER text: its name and whether it holds items.
struct ModelTrack {
  std::string name;
  bool items = false;
};

// What a trip through the model left: the original session's facts and the written one's, the
// model's tracks in order, faltrix's report, and every line of both runs.
struct ModelTrip {
  std::string failure;
  fid::Facts before, after;
  std::vector<ModelTrack> tracks;
  std::string report;
  std::vector<std::string> lines;
  fs::path written;
};

// session -> morvent -> S.quorvel -> faltrix -> S2/S2.ptx. `plant`, when given, edits the model
// before faltrix reads it.
ModelTrip model_trip(const fs::path& session, const fs::path& work,
                     const std::function<std::string(const std::string&)>& plant = {}) {
  ModelTrip t;
  std::string error;
  if (!read_session(session, t.before, t.lines, error)) {
    t.failure = error;
    return t;
  }
  const fs::path model = work / "S.quorvel";
  const fs::path audio = session.parent_path() / "Audio Files";
  if (run_morvent(session, model, t.lines,
                  fs::is_directory(audio) ? audio.string() : std::string()) != 0 ||
      !fs::exists(model)) {
    t.failure = "morvent failed";
    return t;
  }
  if (plant) testing::write_file(model, plant(testing::read_file(model)));
  std::string project = testing::read_file(model);
  if (!reaper_text_of(project, error)) {
    t.failure = "morvent's model does not read back: " + error;
    return t;
  }
  const std::unique_ptr<RppNode> root = read_rpp(project, error);
  if (!root) {
    t.failure = "morvent's model is no project: " + error;
    return t;
  }
  for (const auto& track : root->children) {
    if (track->name != "TRACK") continue;
    const TokenLine* name = track->find_line("NAME");
    ModelTrack m;
    if (name != nullptr && name->size() > 1) m.name = (*name)[1];
    m.items = std::any_of(track->children.begin(), track->children.end(),
                          [](const auto& c) { return c->name == "ITEM"; });
    t.tracks.push_back(std::move(m));
  }
  const fs::path out = work / "S2";
  const testing::ConvertedRun run = testing::convert_kept(model, out);
  if (run.outcome.code != 0 || run.session.empty()) {
    t.failure = "faltrix failed:\n" + run.outcome.out + run.outcome.err;
    return t;
  }
  t.lines.insert(t.lines.end(), run.notes.begin(), run.notes.end());
  t.report = testing::read_file(out / "S2-quorvel-report.txt");
  t.written = out / "S2.ptx";
  if (!read_session(t.written, t.after, t.lines, error)) t.failure = error;
  return t;
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& head) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.rfind(head, 0) == 0; });
}

class RealSessionThroughModel : public ::testing::TestWithParam<testing::RealSession> {};

// The written session holds the original's timecode and Pan Depth; every clip it places stands
// where the original places one on the track of that name (its place, length and the first
// sample of its file it plays), and every clip of that track it does not place is named by a
// line of the run; the report's track list has a row for every track of the model, and every
// track with items that the session lacks is "not made" there and named below the list.
TEST_P(RealSessionThroughModel, keeps_the_session_facts_and_names_what_it_leaves_out) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const fs::path source = testing::fixtures_dir() / GetParam().path;
  const fs::path folder = work / "in";
  fs::create_directories(folder);
  fs::copy_file(source, folder / source.filename());
  if (fs::is_directory(source.parent_path() / "Audio Files"))
    fs::copy(source.parent_path() / "Audio Files", folder / "Audio Files",
             fs::copy_options::recursive);
  const ModelTrip t = model_trip(folder / source.filename(), work);
  ASSERT_TRUE(t.failure.empty()) << t.failure;

  EXPECT_EQ(flavor_settings(t.written), flavor_settings(folder / source.filename()));

  std::map<std::string, const fid::TrackFacts*> original;
  for (const fid::TrackFacts& track : t.before.tracks) original.emplace(track.name, &track);
  std::set<std::string> written;
  for (const fid::TrackFacts& track : t.after.tracks) {
    written.insert(track.name);
    if (track.items.empty()) continue;
    const auto found = original.find(track.name);
    ASSERT_NE(found, original.end()) << "a track the session does not hold: " << track.name;
    std::multiset<std::tuple<std::int64_t, std::int64_t, std::int64_t>> places;
    for (const fid::ItemFacts& item : found->second->items)
      places.emplace(item.position, item.length, item.offset);
    for (const fid::ItemFacts& item : track.items) {
      const auto place = places.find({item.position, item.length, item.offset});
      EXPECT_NE(place, places.end()) << track.name << ": clip " << item.name << " at "
                                     << item.position << " is placed nowhere in the session";
      if (place != places.end()) places.erase(place);
    }
    if (!places.empty()) {
      EXPECT_TRUE(has_line_starting(t.lines,
                                    "Clip NOT WRITTEN (track " + compat::quoted_repr(track.name)))
          << track.name << ": " << places.size() << " clip(s) left out, and no line names one";
    }
  }
  std::vector<std::string> rows;  // the track list's, after its head
  std::size_t at = t.report.find("\nTRACK LIST");
  ASSERT_NE(at, std::string::npos) << t.report;
  at = t.report.find('\n', t.report.find('\n', at + 1) + 1);  // past the list's head
  for (std::size_t end = 0; at != std::string::npos && at + 1 < t.report.size(); at = end) {
    end = t.report.find('\n', at + 1);
    const std::string row = t.report.substr(at + 1, end - at - 1);
    if (row.empty()) break;
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), t.tracks.size()) << t.report;
  const std::size_t below = t.report.find("NEEDS A LOOK");
  ASSERT_NE(below, std::string::npos) << t.report;
  const std::string named = one_line(t.report.substr(below));
  std::size_t with_items = 0, made = 0;
  for (std::size_t k = 0; k < t.tracks.size(); ++k) {
    const ModelTrack& track = t.tracks[k];
    if (written.count(track.name) != 0) {
      EXPECT_EQ(rows[k].find("not made"), std::string::npos) << rows[k];
      made += track.items ? 1 : 0;
    }
    if (!track.items) continue;
    ++with_items;
    if (written.count(track.name) != 0) continue;
    EXPECT_NE(rows[k].find("not made"), std::string::npos) << rows[k];
    EXPECT_NE(named.find(compat::quoted_repr(track.name)), std::string::npos)
        << "the report does not name the track not made: " << track.name;
  }
  std::cout << "[model] " << GetParam().name << ": " << made << " of " << with_items
            << " track(s) with items made\n";
}

// The Pan Depth is the model's: a model that asks for another one than the session's gets it.
TEST(RealSessionThroughModel, the_session_takes_the_models_pan_depth) {
  const fs::path source = testing::fixtures_dir() / "ptx/modern/ReipTest/Reip Test.ptx";
  if (testing::fixtures_dir().empty() || !fs::exists(source)) GTEST_SKIP() << "no fixtures";
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  fs::create_directories(work / "in");
  fs::copy_file(source, work / "in" / source.filename());
  const FlavorSettings session = flavor_settings(work / "in" / source.filename());
  ASSERT_EQ(session.pan_depth, 2);  // -3.0 dB, as the empty session's
  const ModelTrip t = model_trip(work / "in" / source.filename(), work, [](std::string text) {
    const std::string from = "PAN_DEPTH menu_index=2 law_db=-3.0";
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.replace(at, from.size(), "PAN_DEPTH menu_index=4 law_db=-6.0");
    return text;
  });
  ASSERT_TRUE(t.failure.empty()) << t.failure;
  FlavorSettings want = session;
  want.pan_depth = 4;
  EXPECT_EQ(flavor_settings(t.written), want);
}

INSTANTIATE_TEST_SUITE_P(Sessions, RealSessionThroughModel, ::testing::ValuesIn(shared_sessions()),
                         [](const ::testing::TestParamInfo<testing::RealSession>& info) {
                           return std::string(info.param.name);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealSessionThroughModel);

INSTANTIATE_TEST_SUITE_P(Sessions, RealSessionTrip, ::testing::ValuesIn(shared_sessions()),
                         [](const ::testing::TestParamInfo<testing::RealSession>& info) {
                           return std::string(info.param.name);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealSessionTrip);

}  // namespace
}  // namespace korrin
