// morvent's entry: help, version, unknown options, the learn mode's dispatch, the missing
// session path, and what the program runs receive of the command line; and a session of
// faltrix's converted back through the whole command line, with the files and exit codes the
// README gives.
#include "convert/ptx_revmain.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/ptx_revbuild.h"
#include "convert/ptx_revconv.h"
#include "reverse/convert/morvent_run.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::FakeConvert;
using testing::MorventRun;
using testing::run_morvent;

class RevMain : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_entry_state(); }
  void TearDown() override { testing::reset_entry_state(); }
  MorventRun run(const std::vector<std::string>& args) {
    return run_morvent(args, (dir.path() / "morvent").string(), fake.call());
  }
  testing::TempDir dir;
  FakeConvert fake;
};

const char kUnknown[] =
    "\n  Unknown option: %s\n\n  Nothing was converted. Run  morvent --help  for the options\n"
    "  this version understands.\n";

std::string unknown_text(const std::string& word) {
  std::string t = kUnknown;
  t.replace(t.find("%s"), 2, word);
  return t;
}

TEST_F(RevMain, HelpPrintsTheUsageTextExactly) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const MorventRun r = run({"--pause", option, "--frobnicate", "s.ptx"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(testing::matches_golden("reverse/morvent_usage.txt", r.out));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 178);  // 178 lines, the last ended
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fake.calls.empty());
  }
}

// --version alone prints the version line; with a session or an option beside it the line
// asks for more than a version, and is refused: nothing is converted, exit 2.
TEST_F(RevMain, VersionStandsAlone) {
  MorventRun r = run({"--version", ""});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "morvent 1.2.1 (build 346)\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"s.ptx", "-o", "x.rpp", "--version"}, {"--version", "--bogus"}, {"--version", "s.ptx"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    r = run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out,
              "\n  --version takes no other argument: run  morvent --version  alone.\n\n  Nothing was "
              "converted. Run  morvent --help  for the options\n  this version understands.\n");
  }
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(RevMain, UnknownOption) {
  const MorventRun r = run({"s.ptx", "--frobnicate", "--no-pause"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, unknown_text("--frobnicate"));
  EXPECT_TRUE(fake.calls.empty());
}

// The help is answered wherever it stands: after an option the program does not take, as the
// value of an option, beside --version or a value the option refuses. Nothing is converted.
TEST_F(RevMain, HelpIsAnsweredWhereverItStands) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"s.ptx", "--frobnicate", "--help"},
           {"s.ptx", "-o", "--help"},
           {"--version", "-h"},
           {"s.ptx", "--tempo", "abc", "--help"},
           {"s.ptx", "--tempo", "-h"}}) {
    SCOPED_TRACE(args[1]);
    const MorventRun r = run(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(testing::matches_golden("reverse/morvent_usage.txt", r.out));
    EXPECT_TRUE(fake.calls.empty());
  }
}

// A value an option does not take, or a word that is no part of the session path, is refused
// with what the option takes, exit 2, before anything is converted.
TEST_F(RevMain, ValuesTheOptionsDoNotTakeAreRefused) {
  testing::write_file(dir.path() / "s.ptx", "x");
  const std::string s = (dir.path() / "s.ptx").string();
  const std::string tail = "\n\n  Nothing was converted. Run  morvent --help  for the options\n  this version "
                           "understands.\n";
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{s, "--tempo", "abc"},
       "--tempo takes a number of beats per minute from 1 to 960 (0: the session's own), not abc"},
      {{s, "--comments", "bogus"}, "--comments takes one of project, item, none, not bogus"},
      {{s, "--pt-theme", "bogus"}, "--pt-theme takes one of auto, classic, light, dark, not bogus"},
      {{s, "--tempo-ramps", "bogus"}, "--tempo-ramps takes ramps or steps (or nothing, for ramps), not bogus"},
      {{s, "bogus"}, "bogus is no option and no part of the session's path (" + s + "): give one session"},
      {{"--learn", s, "S"}, "--learn takes the plug-in's 8-character signature as the report prints it, not S"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args[1]);
    const MorventRun r = run(k.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "\n  " + k.said + tail);
    EXPECT_TRUE(fake.calls.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "morvent-plugins.txt"));
}

// A value option standing last is said to need its value, as -o is, never called unknown.
TEST_F(RevMain, ValueOptionsWithoutTheirValue) {
  const std::string tail = "\n\n  Nothing was converted. Run  morvent --help  for the options\n  this version "
                           "understands.\n";
  const struct {
    std::vector<std::string> args;
    const char* needs;
  } cases[] = {
      {{"s.ptx", "--tempo"}, "--tempo needs a number: the tempo in BPM, as in\n    morvent \"My Song.ptx\" --tempo 120"},
      {{"s.ptx", "--check", "--audio-dir"},
       "--audio-dir needs a folder: the one that holds the session's audio files, as in\n    morvent \"My "
       "Song.ptx\" --audio-dir \"Audio Files\""},
      {{"s.ptx", "--comments"},
       "--comments needs a mode: project, item or none, as in\n    morvent \"My Song.ptx\" --comments item"},
      {{"--learn", "chain.RfxChain"},
       "--learn needs two values: the .RfxChain file and the plug-in's\n  8-character signature, as in\n    "
       "morvent --learn chain.RfxChain AAXSIGN"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args.back());
    const MorventRun r = run(k.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "\n  " + std::string(k.needs) + tail);
    EXPECT_TRUE(fake.calls.empty());
  }
}

// --convert-twice without -o is refused before the first pass: nothing is converted (the run
// would have written the project beside the session before it found the line wrong).
TEST_F(RevMain, ConvertTwiceWithoutOutputIsRefusedFirst) {
  const MorventRun r = run({"s.ptx", "--convert-twice"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out,
            "\n  --convert-twice needs -o: both passes would write the same file.\n\n  Nothing was converted. "
            "Run  morvent --help  for the options\n  this version understands.\n");
  EXPECT_TRUE(fake.calls.empty());
}

// -o standing last is no unknown option: the text says that it needs a file name; nothing is
// converted and the exit code is that of a command line the program does not take.
TEST_F(RevMain, OutputOptionWithoutItsFileName) {
  const std::string needs =
      "\n  -o needs a file name: the project to write, as in\n    morvent \"My Song.ptx\" -o \"My Song.rpp\"\n\n"
      "  Nothing was converted. Run  morvent --help  for the options\n  this version understands.\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"s.ptx", "-o"}, {"--check", "s.ptx", "--tempo", "90", "-o"}}) {
    const MorventRun r = run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, needs);
    EXPECT_TRUE(fake.calls.empty());
  }
  // A name that begins with '-' reads as an option, and is refused; written as a path it is the
  // output.
  MorventRun r = run({"s.ptx", "-o", "-o"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\n  -o needs a file name: the project to write, as in\n    morvent \"My Song.ptx\" -o \"My Song.rpp\"\n"
                   "  (-o reads as an option: a name that begins with '-' is written ./-o)\n\n"
                   "  Nothing was converted. Run  morvent --help  for the options\n  this version understands.\n");
  EXPECT_TRUE(fake.calls.empty());
  r = run({"s.ptx", "-o", "./-o"});
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].options.output, "./-o");
}

TEST_F(RevMain, UnknownOptionPausesWhenAsked) {
  testing::write_file(dir.path() / "enter", "\n");
  ASSERT_NE(std::freopen((dir.path() / "enter").string().c_str(), "r", stdin), nullptr);
  const MorventRun r = run({"--pause", "--bogus"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, unknown_text("--bogus") + "\n  Press Enter to close.\n");
  EXPECT_TRUE(revmain::pause_at_end);
#ifdef _WIN32
  ASSERT_NE(std::freopen("NUL", "r", stdin), nullptr);
#else
  ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
#endif
}

TEST_F(RevMain, NoSessionPath) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--check", ""}, {"--no-pause"}}) {
    const MorventRun r = run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "morvent: drag a .ptx file onto this program.\n");
    EXPECT_TRUE(fake.calls.empty());
  }
}

TEST_F(RevMain, LearnRunsAloneAndGivesItsResult) {
  const std::string chain = (dir.path() / "none.RfxChain").string();
  const MorventRun r = run({"s.ptx", "--learn", chain, "AbCdEfGh", "--check"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "  cannot open " + chain + "\n");
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(RevMain, TheRunsReceiveTheSessionPathAndAudioFolder) {
  testing::write_file(dir.path() / "My Song.ptx", "x");
  const std::string d = dir.path().string();
  fake.results = {0};
  MorventRun r = run({"--tempo", "90", d + "/My", "Song.ptx", "--dump-corpus", "corpus"});
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(fake.calls.size(), 1u);
  const RevOptions& o = fake.calls[0].options;
  EXPECT_EQ(o.input, d + "/My Song.ptx");
  // The folders found are joined with the system's own separator.
#ifdef _WIN32
  const std::string sep = "\\";
#else
  const std::string sep = "/";
#endif
  EXPECT_EQ(o.audio_dir, d + sep + "Audio Files");
  EXPECT_FALSE(o.audio_dir_given);
  EXPECT_EQ(o.program_path, d + sep + "morvent");
  EXPECT_DOUBLE_EQ(o.tempo, 90);
  EXPECT_FALSE(fake.calls[0].capture);
  EXPECT_FALSE(fake.calls[0].progress);
  EXPECT_EQ(revfx::dump_corpus_dir, "corpus");

  // A folder given stays; a session that does not exist is passed on, words joined.
  fake.calls.clear();
  fake.results = {1};
  r = run({"No", "Such.ptx", "--audio-dir", "media/"});
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].options.input, "No Such.ptx");
  EXPECT_EQ(fake.calls[0].options.audio_dir, "media/");
  EXPECT_TRUE(fake.calls[0].options.audio_dir_given);
}

#ifndef _WIN32
// The README's way back: `morvent <session.ptx> -o <project.rpp>` on a session faltrix wrote
// gives the project, and again a numbered one beside it, the first kept; a .quorvel name the
// middle model; --report the report beside the project; no -o the project beside the session;
// --check nothing. Exit codes: 0 converted, 1 not converted, 2 a command line it does not take.
TEST_F(RevMain, ASessionOfFaltrixComesBackAsTheReadmeSays) {
  namespace fs = std::filesystem;
  const fs::path project = dir.path() / "song.rpp";
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (dir.path() / "vox.wav").string(), "synth", "1", "sine", "440"}));
  testing::write_file(project, "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                               "  <TRACK\n    NAME Vox\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
                               "      <SOURCE WAVE\n        FILE \"vox.wav\"\n      >\n    >\n  >\n>\n");
  const testing::ConvertedRun forward = testing::convert_kept(project, dir.path() / "Song");
  ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out;
  const std::string session = (dir.path() / "Song" / "Song.ptx").string();
  const std::string program = (dir.path() / "morvent").string();
  auto morvent = [&](const std::vector<std::string>& args) {
    testing::reset_entry_state();
    return run_morvent(args, program, revconv::convert);
  };
  auto out = [&](const char* name) { return dir.path() / name; };

  MorventRun r = morvent({session, "-o", out("back.rpp").string()});
  EXPECT_EQ(r.code, 0) << r.out;
  const std::string first = testing::read_file(out("back.rpp"));
  EXPECT_EQ(first.rfind("<REAPER_PROJECT", 0), 0u) << first;
  EXPECT_NE(first.find("NAME \"Vox\""), std::string::npos) << first;
  r = morvent({session, "-o", out("back.rpp").string()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(fs::is_regular_file(out("back (1).rpp")));
  EXPECT_EQ(testing::read_file(out("back.rpp")), first);

  r = morvent({session, "-o", out("back.quorvel").string()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(testing::read_file(out("back.quorvel")).rfind("<QUORVEL_MM", 0), 0u);

  r = morvent({session, "--report", "-o", out("told.rpp").string()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(fs::is_regular_file(out("told.rpp")));
  EXPECT_TRUE(fs::is_regular_file(out("told-quorvel-report.txt")));

  // A line the program refuses writes nothing: the project it would take without -o is not
  // there after it.
  for (const std::vector<std::string>& refused : std::vector<std::vector<std::string>>{
           {session, "--convert-twice"}, {session, "--version"}, {session, "--tempo"},
           {session, "--tempo", "abc"}, {session, "--comments", "bogus"}, {session, "--pt-theme", "bogus"},
           {session, "--tempo-ramps", "bogus"}}) {
    SCOPED_TRACE(refused.back());
    EXPECT_EQ(morvent(refused).code, 2);
    EXPECT_FALSE(fs::exists(dir.path() / "Song" / "Song.rpp"));
  }
  r = morvent({session});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "Song" / "Song.rpp"));

  r = morvent({"--check", session, "-o", out("checked.rpp").string()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_FALSE(fs::exists(out("checked.rpp")));

  // -o naming a folder: the project in it under the session's name; -o into a folder that is not
  // there: the reason, and nothing made.
  r = morvent({session, "-o", dir.path().string()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(testing::read_file(out("Song.rpp")).find("NAME \"Vox\""), std::string::npos);
  r = morvent({session, "-o", out("nodir/x.rpp").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("\nCould not write " + out("nodir/x.rpp").string() + "\n  Reason: the folder " +
                       out("nodir").string() + " does not exist.\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(out("nodir")));

  EXPECT_EQ(morvent({out("none.ptx").string(), "-o", out("none.rpp").string()}).code, 1);
  EXPECT_FALSE(fs::exists(out("none.rpp")));
  EXPECT_EQ(morvent({session, "--no-such-option"}).code, 2);
}
#endif

// The options the help calls the default, or says change nothing, give the project a run
// without them gives: ReipTest's alternate playlists are fixed lanes of their track either way
// (no take of them), TestPTX's MIDI items end at their clips either way. --drop-alt-takes,
// which leaves the alternate playlists out, is the one of them that changes the project.
TEST_F(RevMain, OptionsTheHelpSaysChangeNothingChangeNothing) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string program = (dir.path() / "morvent").string();
  const auto project = [&](const std::string& session, const std::string& option) {
    testing::reset_entry_state();
    const std::string out = (dir.path() / "out.rpp").string();
    std::vector<std::string> args = {session, "-o", out, "--overwrite"};
    if (!option.empty()) args.push_back(option);
    const MorventRun r = run_morvent(args, program, revconv::convert);
    EXPECT_EQ(r.code, 0) << r.out;
    return testing::read_file(out);
  };
  const std::string reip = testing::fixture("ptx/modern/ReipTest/Reip Test.ptx").string();
  const std::string midi = testing::fixture("ptx/TestPTX.ptx").string();
  for (const std::string& session : {reip, midi}) {
    const std::string plain = project(session, "");
    for (const char* option : {"--keep-alt-takes", "--truncate-midi-to-clip", "--predict", "--ghost-clips",
                               "--recover-deleted", "--prefer-vst3", "--kontakt-state"}) {
      SCOPED_TRACE(std::string(option) + " " + session);
      EXPECT_EQ(project(session, option), plain);
    }
  }
  const std::string lanes = project(reip, "");
  EXPECT_NE(lanes.find("\n    FIXEDLANES 9 "), std::string::npos);
  EXPECT_EQ(lanes.find("\n      TAKE"), std::string::npos);
  EXPECT_EQ(project(reip, "--drop-alt-takes").find("FIXEDLANES"), std::string::npos);
}

TEST(RevBuild, SettingsOfTheBuild) {
  EXPECT_STREQ(revutil::support_address(), KORRIN_SUPPORT_ADDRESS);
#ifdef _WIN32
  // The Windows tests are given the helper's file name, with its suffix.
  EXPECT_EQ(std::string(revutil::helper_program_name()) + ".exe", KORRIN_HELPER_NAME);
#else
  EXPECT_STREQ(revutil::helper_program_name(), KORRIN_HELPER_NAME);
#endif
  EXPECT_TRUE(revutil::builtin_name_table().empty());
}

}  // namespace
}  // namespace korrin
