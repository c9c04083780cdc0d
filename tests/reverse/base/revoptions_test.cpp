// morvent's command line: every option's effect on the record, the value options' rules, the
// order rules, the usage text's line for each option, and the session path found among words
// the shell split.
#include "base/ptx_revoptions.h"

#ifndef _WIN32  // FIFOs, links and modes are POSIX's
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <future>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/support.h"

namespace korrin {
namespace {

using Action = revmain::CommandLine::Action;

revmain::CommandLine read(const std::vector<std::string>& args) {
  return revmain::read_arguments(args);
}

// Each option without a value, and the field it changes from its default.
TEST(RevOptions, EverySwitchSetsItsField) {
  struct Case {
    const char* option;
    std::function<bool(const revmain::CommandLine&)> changed;
  };
  const std::vector<Case> cases = {
      {"--drop-alt-takes", [](const auto& c) { return !c.options.keep_alt_takes; }},
      {"--no-alt-takes", [](const auto& c) { return !c.options.keep_alt_takes; }},
      {"--list", [](const auto& c) { return c.options.list; }},
      {"--no-stretch", [](const auto& c) { return c.options.no_stretch; }},
      {"--check", [](const auto& c) { return c.options.check && !c.options.report; }},
      {"--keep-fade-clips", [](const auto& c) { return c.options.keep_fade_clips; }},
      {"--no-fades", [](const auto& c) { return c.options.no_fades; }},
      {"--no-click", [](const auto& c) { return c.options.no_click; }},
      {"--report", [](const auto& c) { return c.options.report; }},
      {"--dump-cache", [](const auto& c) { return c.options.dump_cache; }},
      {"--dump-cc", [](const auto& c) { return c.options.dump_cc; }},
      {"--no-sidechain", [](const auto& c) { return c.options.no_sidechain; }},
      {"--skip-bypassed-fx",
       [](const auto& c) { return c.options.skip_bypassed_fx && c.options.fx_mode == 2; }},
      {"--skip-muted-fx",
       [](const auto& c) { return c.options.skip_bypassed_fx && c.options.fx_mode == 2; }},
      {"--offline-bypassed-fx",
       [](const auto& c) { return !c.options.skip_bypassed_fx && c.options.fx_mode == 1; }},
      {"--no-placeholders", [](const auto& c) { return !c.options.placeholders; }},
      {"--overwrite", [](const auto& c) { return c.options.overwrite; }},
      {"--prefer-vst2", [](const auto& c) { return !c.options.prefer_vst3; }},
      {"--keep-plugin-midi", [](const auto& c) { return c.options.keep_plugin_midi; }},
      {"--no-aax-slots", [](const auto& c) { return !c.options.aax_slots; }},
      {"--skip-missing-fx", [](const auto& c) { return c.options.skip_missing_fx; }},
      {"--predict", [](const auto& c) { return c.options.predict; }},
      {"--no-kontakt-state", [](const auto& c) { return !c.options.kontakt_state; }},
      {"--prefer-clap", [](const auto& c) { return c.options.prefer_clap; }},
      {"--tempo-ramps", [](const auto& c) { return c.options.tempo_ramps; }},
      {"--keep-frozen", [](const auto& c) { return c.options.keep_frozen; }},
      {"--keep-inaudible-midi", [](const auto& c) { return c.options.keep_inaudible_midi; }},
      {"--truncate-midi-to-clip", [](const auto& c) { return c.options.truncate_midi_to_clip; }},
      {"--no-track-colors", [](const auto& c) { return c.options.no_track_colors; }},
      {"--no-clip-colors", [](const auto& c) { return c.options.no_clip_colors; }},
      {"--plain-fades", [](const auto& c) { return c.options.plain_fades; }},
      {"--plain-master", [](const auto& c) { return c.options.plain_master; }},
      {"--no-stand-ins", [](const auto& c) { return c.options.no_stand_ins; }},
      {"--no-ara", [](const auto& c) { return c.options.no_ara; }},
      {"--skip-hidden-tracks", [](const auto& c) { return c.options.skip_hidden_tracks; }},
      {"--skip-inactive-tracks", [](const auto& c) { return c.options.skip_inactive_tracks; }},
      {"--usage-shared", [](const auto& c) { return c.options.usage_shared; }},
      {"--media-list", [](const auto& c) { return c.options.media_list; }},
      {"--progress", [](const auto& c) { return c.progress; }},
      {"--convert-twice", [](const auto& c) { return c.convert_twice; }},
      {"--pause", [](const auto& c) { return c.pause == 1; }},
      {"--no-pause", [](const auto& c) { return c.pause == 0; }},
  };
  const revmain::CommandLine none = read({});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.option);
    EXPECT_FALSE(k.changed(none));
    const revmain::CommandLine c = read({k.option, "s.ptx"});
    EXPECT_EQ(c.action, Action::Run);
    EXPECT_TRUE(k.changed(c));
    EXPECT_EQ(c.words, std::vector<std::string>{"s.ptx"});
  }
  // Options that restate a default, or change nothing, are options all the same.
  for (const char* quiet : {"--keep-alt-takes", "--prefer-vst3", "--kontakt-state",
                            "--ghost-clips", "--recover-deleted"}) {
    SCOPED_TRACE(quiet);
    const revmain::CommandLine c = read({quiet, "s.ptx"});
    EXPECT_EQ(c.action, Action::Run);
    EXPECT_EQ(c.words, std::vector<std::string>{"s.ptx"});
  }
}

// The usage text gives every option the command line takes a line of its own: the option
// (with its value's name) first on the line, as faltrix's help does.
TEST(RevOptions, TheUsageTextHasALineForEveryOption) {
  // The options named at the head of the usage text's lines: "  --x VALUE   text",
  // "  -h, --help   text", "  --pause / --no-pause   text".
  std::set<std::string> listed;
  const std::string text = revmain::usage_text();
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("  -", 0) != 0) continue;
    const size_t column_end = line.find("  ", 2);
    std::istringstream words(line.substr(2, column_end == std::string::npos ? std::string::npos : column_end - 2));
    for (std::string w; words >> w;) {
      if (!w.empty() && w.back() == ',') w.pop_back();
      if (w.rfind("-", 0) == 0) listed.insert(w);
    }
  }
  const std::vector<std::string> every = {
      "-o", "--tempo", "--audio-dir", "--media-note", "--vstini", "--params", "--want-params", "--pt-theme",
      "--usage-json", "--dump-corpus", "--comments", "--learn", "--tempo-ramps", "-h", "--help", "--version",
      "--drop-alt-takes", "--no-alt-takes", "--keep-alt-takes", "--list", "--no-stretch", "--check",
      "--keep-fade-clips", "--no-fades", "--no-click", "--report", "--dump-cache", "--dump-cc", "--no-sidechain",
      "--skip-bypassed-fx", "--skip-muted-fx", "--offline-bypassed-fx", "--no-placeholders", "--overwrite",
      "--prefer-vst2", "--prefer-vst3", "--keep-plugin-midi", "--no-aax-slots", "--skip-missing-fx", "--predict",
      "--no-kontakt-state", "--kontakt-state", "--prefer-clap", "--keep-frozen", "--keep-inaudible-midi",
      "--truncate-midi-to-clip", "--no-track-colors", "--no-clip-colors", "--plain-fades", "--plain-master",
      "--no-stand-ins", "--no-ara", "--skip-hidden-tracks", "--skip-inactive-tracks", "--usage-shared",
      "--media-list", "--progress", "--convert-twice", "--ghost-clips", "--recover-deleted", "--pause",
      "--no-pause"};
  for (const std::string& option : every) {
    SCOPED_TRACE(option);
    EXPECT_EQ(listed.count(option), 1u);
    // And the command line takes it (with two values for --learn, one for the value options).
    const revmain::CommandLine c = read({option, "a", "b", "s.ptx"});
    EXPECT_NE(c.action, Action::Unknown);
  }
  // Nothing is listed that the command line does not take.
  for (const std::string& option : listed) {
    SCOPED_TRACE(option);
    EXPECT_NE(std::find(every.begin(), every.end(), option), every.end());
  }
}

TEST(RevOptions, ValueOptionsTakeTheNextArgument) {
  const revmain::CommandLine c =
      read({"-o", "./-out.rpp", "--tempo", "98.5", "--audio-dir", "media", "--media-note", "one",
            "--vstini", "v.ini", "--params", "a.tsv", "--want-params", "want.txt", "--params",
            "b.tsv", "--usage-json", "u.json", "--dump-corpus", "corpus", "--media-note", "two",
            "--comments", "item", "--pt-theme", "dark", "s.ptx"});
  ASSERT_EQ(c.action, Action::Run);
  EXPECT_EQ(c.options.output, "./-out.rpp");  // a name that begins with '-', written as a path
  EXPECT_DOUBLE_EQ(c.options.tempo, 98.5);
  EXPECT_EQ(c.options.audio_dir, "media");
  EXPECT_TRUE(c.options.audio_dir_given);
  EXPECT_EQ(c.options.vstini, "v.ini");
  EXPECT_EQ(c.options.params, (std::vector<std::string>{"a.tsv", "b.tsv"}));
  EXPECT_EQ(c.options.media_notes, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(c.options.want_params, "want.txt");
  EXPECT_EQ(c.options.usage_json, "u.json");
  EXPECT_TRUE(c.dump_corpus_given);
  EXPECT_EQ(c.dump_corpus, "corpus");
  EXPECT_EQ(c.options.comments, 0);
  EXPECT_EQ(c.options.pt_theme, 2);
  EXPECT_EQ(c.words, std::vector<std::string>{"s.ptx"});
}

// The edge cases of the command line, one row each.
TEST(RevOptions, EdgeCases) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const revmain::CommandLine&)> check;
  };
  const std::vector<Case> cases = {
      {"a value option standing last lacks its value",
       {"s.ptx", "--tempo"},
       [](const auto& c) {
         EXPECT_EQ(c.action, Action::MissingValue);
         EXPECT_EQ(c.unknown, "--tempo");
       }},
      {"-o standing last", {"-o"}, [](const auto& c) { EXPECT_EQ(c.unknown, "-o"); }},
      {"--tempo-ramps consumes steps",
       {"--tempo-ramps", "steps", "s.ptx"},
       [](const auto& c) {
         EXPECT_FALSE(c.options.tempo_ramps);
         EXPECT_EQ(c.words, std::vector<std::string>{"s.ptx"});
       }},
      {"--tempo-ramps consumes ramps",
       {"--tempo-ramps", "ramps"},
       [](const auto& c) {
         EXPECT_TRUE(c.options.tempo_ramps);
         EXPECT_TRUE(c.words.empty());
       }},
      {"--tempo-ramps leaves a path",
       {"--tempo-ramps", "s.ptx"},
       [](const auto& c) {
         EXPECT_TRUE(c.options.tempo_ramps);
         EXPECT_EQ(c.words, std::vector<std::string>{"s.ptx"});
       }},
      {"--tempo-ramps standing last", {"--tempo-ramps"},
       [](const auto& c) {
         EXPECT_EQ(c.action, Action::Run);
         EXPECT_TRUE(c.options.tempo_ramps);
       }},
      {"--comments project", {"--comments", "project"},
       [](const auto& c) { EXPECT_EQ(c.options.comments, 1); }},
      {"--comments none", {"--comments", "none"},
       [](const auto& c) { EXPECT_EQ(c.options.comments, 2); }},
      {"--pt-theme light", {"--pt-theme", "light"},
       [](const auto& c) { EXPECT_EQ(c.options.pt_theme, 1); }},
      {"--pt-theme classic", {"--pt-theme", "classic"},
       [](const auto& c) { EXPECT_EQ(c.options.pt_theme, 1); }},
      {"--pt-theme auto", {"--pt-theme", "auto"},
       [](const auto& c) { EXPECT_EQ(c.options.pt_theme, 0); }},
      {"--check then --report", {"--check", "--report"},
       [](const auto& c) {
         EXPECT_TRUE(c.options.check);
         EXPECT_TRUE(c.options.report);
       }},
      {"--report then --check", {"--report", "--check"},
       [](const auto& c) {
         EXPECT_TRUE(c.options.check);
         EXPECT_FALSE(c.options.report);
       }},
      {"--skip-muted-fx then --offline-bypassed-fx", {"--skip-muted-fx", "--offline-bypassed-fx"},
       [](const auto& c) {
         EXPECT_TRUE(c.options.skip_bypassed_fx);
         EXPECT_EQ(c.options.fx_mode, 1);
       }},
      {"a later option wins", {"--drop-alt-takes", "--keep-alt-takes", "-o", "a", "-o", "b"},
       [](const auto& c) {
         EXPECT_TRUE(c.options.keep_alt_takes);
         EXPECT_EQ(c.options.output, "b");
       }},
      {"-o standing last needs its file name", {"s.ptx", "--check", "-o"},
       [](const auto& c) {
         EXPECT_EQ(c.action, Action::MissingValue);
         EXPECT_EQ(c.unknown, "-o");
         EXPECT_TRUE(c.options.check);
       }},
      {"an empty argument is skipped", {"", "My", "", "Song.ptx", ""},
       [](const auto& c) {
         EXPECT_EQ(c.action, Action::Run);
         EXPECT_EQ(c.words, (std::vector<std::string>{"My", "Song.ptx"}));
       }},
      {"--help after an unknown option", {"--frobnicate", "--help"},
       [](const auto& c) { EXPECT_EQ(c.action, Action::Help); }},
      {"--help as the value of an option", {"s.ptx", "-o", "--help"},
       [](const auto& c) { EXPECT_EQ(c.action, Action::Help); }},
      {"-h after a value the option does not take", {"--comments", "margin", "-h"},
       [](const auto& c) { EXPECT_EQ(c.action, Action::Help); }},
      {"--help after --version", {"--version", "--help"},
       [](const auto& c) { EXPECT_EQ(c.action, Action::Help); }},
      {"--help before an unknown option", {"--help", "--frobnicate"},
       [](const auto& c) { EXPECT_EQ(c.action, Action::Help); }},
      {"-h", {"s.ptx", "-h"}, [](const auto& c) { EXPECT_EQ(c.action, Action::Help); }},
      {"--version alone", {"", "--version", ""},
       [](const auto& c) { EXPECT_EQ(c.action, Action::Version); }},
      {"--version with anything else stands not alone", {"--version", "--bogus"},
       [](const auto& c) { EXPECT_EQ(c.action, Action::VersionNotAlone); }},
      {"--version after a conversion's words", {"s.ptx", "-o", "x.rpp", "--version"},
       [](const auto& c) { EXPECT_EQ(c.action, Action::VersionNotAlone); }},
      {"--help before --version", {"--help", "--version"},
       [](const auto& c) { EXPECT_EQ(c.action, Action::Help); }},
      {"options compare case-sensitively", {"--CHECK"},
       [](const auto& c) {
         EXPECT_EQ(c.action, Action::Unknown);
         EXPECT_EQ(c.unknown, "--CHECK");
       }},
      {"a lone '-' is an unknown option", {"-"},
       [](const auto& c) { EXPECT_EQ(c.action, Action::Unknown); }},
      {"--learn takes two values, whatever follows", {"--learn", "c.RfxChain", "--report", "s.ptx"},
       [](const auto& c) {
         EXPECT_TRUE(c.learn);
         EXPECT_EQ(c.learn_chain, "c.RfxChain");
         EXPECT_EQ(c.learn_signature, "--report");
         EXPECT_FALSE(c.options.report);
         EXPECT_EQ(c.words, std::vector<std::string>{"s.ptx"});
       }},
      {"--learn with one value lacks the other", {"--learn", "c.RfxChain"},
       [](const auto& c) {
         EXPECT_FALSE(c.learn);
         EXPECT_EQ(c.action, Action::MissingValue);
         EXPECT_EQ(c.unknown, "--learn");
       }},
      {"--tempo 0 asks for the session's own", {"--tempo", "0"},
       [](const auto& c) {
         EXPECT_EQ(c.action, Action::Run);
         EXPECT_DOUBLE_EQ(c.options.tempo, 0.0);
       }},
      {"--tempo at REAPER's ends", {"--tempo", "1", "--tempo", "960.0"},
       [](const auto& c) {
         EXPECT_EQ(c.action, Action::Run);
         EXPECT_DOUBLE_EQ(c.options.tempo, 960.0);
       }},
      {"the settings before an unknown option are kept", {"--pause", "--bogus", "--no-pause"},
       [](const auto& c) {
         EXPECT_EQ(c.action, Action::Unknown);
         EXPECT_EQ(c.pause, 1);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.check(read(k.args));
  }
}

// Every option that takes a value, standing last (after a session path and other options), is
// refused as lacking its value, never as an unknown option; the refusal names what it needs.
// With a value after it, the same option is read.
TEST(RevOptions, EveryValueOptionStandingLastLacksItsValue) {
  const std::vector<std::string> value_options = {"-o",           "--tempo",       "--audio-dir", "--media-note",
                                                  "--vstini",     "--params",      "--want-params", "--pt-theme",
                                                  "--usage-json", "--dump-corpus", "--comments",  "--learn"};
  for (const std::string& option : value_options) {
    SCOPED_TRACE(option);
    const revmain::CommandLine c = read({"s.ptx", "--check", option});
    EXPECT_EQ(c.action, Action::MissingValue);
    EXPECT_EQ(c.unknown, option);
    EXPECT_TRUE(c.options.check);  // what was read before it is kept
    const std::string needs = revmain::value_needed(option);
    EXPECT_EQ(needs.rfind(option + " needs ", 0), 0u) << needs;
    EXPECT_NE(needs.find(", as in\n    morvent "), std::string::npos) << needs;
    // --learn needs two values: one is not enough.
    if (option == "--learn") {
      EXPECT_EQ(read({option, "chain.RfxChain"}).action, Action::MissingValue);
    }
    const std::string value = option == "--tempo" ? "90" : option == "--pt-theme" ? "dark"
                              : option == "--comments" ? "none" : "v";
    const std::string second = option == "--learn" ? "AbCdEfGh" : "w";  // --learn's signature
    EXPECT_EQ(read({option, value, second, "s.ptx"}).action, Action::Run);
  }
  // A word that takes no value needs none.
  EXPECT_EQ(revmain::value_needed("--check"), "");
  EXPECT_EQ(revmain::value_needed("--frobnicate"), "");
}

// A value an option does not take ends the reading with the refusal that says what it takes,
// before anything is read or written: a number out of REAPER's tempo range or not written as
// one, a word the option does not know, a name that reads as an option.
TEST(RevOptions, AValueTheOptionDoesNotTakeIsRefused) {
  const std::string tempo = "--tempo takes a number of beats per minute from 1 to 960 (0: the session's own), not ";
  const struct {
    std::vector<std::string> args;
    std::string refusal;
  } cases[] = {
      {{"s.ptx", "--tempo", "abc"}, tempo + "abc"},
      {{"s.ptx", "--tempo", "120bpm"}, tempo + "120bpm"},
      {{"s.ptx", "--tempo", "-90"}, tempo + "-90"},
      {{"s.ptx", "--tempo", "0.5"}, tempo + "0.5"},
      {{"s.ptx", "--tempo", "961"}, tempo + "961"},
      {{"s.ptx", "--tempo", "1e3"}, tempo + "1e3"},
      {{"s.ptx", "--tempo", "nan"}, tempo + "nan"},
      {{"s.ptx", "--tempo", "1.2.3"}, tempo + "1.2.3"},
      {{"s.ptx", "--tempo", ""}, tempo},
      {{"s.ptx", "--comments", "bogus"}, "--comments takes one of project, item, none, not bogus"},
      {{"s.ptx", "--pt-theme", "bogus"}, "--pt-theme takes one of auto, classic, light, dark, not bogus"},
      {{"s.ptx", "--pt-theme", "Dark"}, "--pt-theme takes one of auto, classic, light, dark, not Dark"},
      {{"s.ptx", "-o", "--overwrite"},
       "-o needs a file name: the project to write, as in\n    morvent \"My Song.ptx\" -o \"My Song.rpp\"\n  "
       "(--overwrite reads as an option: a name that begins with '-' is written ./--overwrite)"},
      {{"--learn", "c.RfxChain", "S"},
       "--learn takes the plug-in's 8-character signature as the report prints it, not S"},
      {{"--learn", "c.RfxChain", "AbCdEfGhI"},
       "--learn takes the plug-in's 8-character signature as the report prints it, not AbCdEfGhI"},
      {{"--learn", "-c.RfxChain", "AbCdEfGh"},
       "--learn needs two values: the .RfxChain file and the plug-in's\n  8-character signature, as in\n    morvent "
       "--learn chain.RfxChain AAXSIGN\n  (-c.RfxChain reads as an option: a name that begins with '-' is written "
       "./-c.RfxChain)"},
      {{"s.ptx", "--usage-json", "-"},
       "--usage-json needs a file name: the usage summary to write, as in\n    morvent \"My Song.ptx\" "
       "--usage-json usage.json\n  (- reads as an option: a name that begins with '-' is written ./-)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args[1] + " " + k.args[2]);
    const revmain::CommandLine c = read(k.args);
    EXPECT_EQ(c.action, Action::BadValue);
    EXPECT_EQ(c.unknown, k.args[0] == "--learn" ? k.args[0] : k.args[1]);
    EXPECT_EQ(c.refusal, k.refusal);
  }
  // Every option that takes a name refuses one that reads as an option; a text is taken as it is.
  for (const char* option :
       {"-o", "--audio-dir", "--vstini", "--params", "--want-params", "--usage-json", "--dump-corpus"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(read({"s.ptx", option, "-x"}).action, Action::BadValue);
    EXPECT_EQ(read({"s.ptx", option, "./-x"}).action, Action::Run);
  }
  const revmain::CommandLine note = read({"s.ptx", "--media-note", "-- found by name"});
  EXPECT_EQ(note.action, Action::Run);
  EXPECT_EQ(note.options.media_notes, std::vector<std::string>{"-- found by name"});
}

// Every word beside the options is part of the one session path: one that is not (a second
// session, a word meant as the value of --tempo-ramps) is refused, never dropped unread.
TEST(RevOptions, AWordThatIsNoPartOfTheSessionPathIsRefused) {
  testing::TempDir dir;
  const std::string d = dir.path().string();
  testing::write_file(dir.path() / "My Song.ptx", "x");
  testing::write_file(dir.path() / "Other.ptx", "x");
  const struct {
    std::vector<std::string> args;
    std::string refusal;
  } cases[] = {
      {{d + "/My", "Song.ptx"}, ""},
      {{"--tempo-ramps", d + "/My", "Song.ptx"}, ""},
      {{d + "/My", "Song.ptx", "--tempo-ramps", "steps"}, ""},
      {{d + "/No", "Such.ptx"}, ""},  // nothing opens: every word is the path, for the driver to refuse
      {{d + "/My", "Song.ptx", "--tempo-ramps", "bogus"},
       "--tempo-ramps takes ramps or steps (or nothing, for ramps), not bogus"},
      {{"--tempo-ramps", "bogus", d + "/Other.ptx"},
       "--tempo-ramps takes ramps or steps (or nothing, for ramps), not bogus"},
      {{d + "/Other.ptx", d + "/My", "Song.ptx"},
       d + "/Other.ptx is no option and no part of the session's path (" + d + "/My Song.ptx): give one session"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args.back());
    const revmain::CommandLine c = read(k.args);
    ASSERT_EQ(c.action, Action::Run);
    EXPECT_EQ(revmain::stray_word_refusal(c, revmain::find_session_path(c.words)), k.refusal);
  }
}

TEST(RevOptions, DefaultAudioDirIsBesideTheSession) {
  // Joined with the system's separator ('\\' on Windows, as its REAPER writes; tests/windows/
  // has the drive and UNC forms).
  const std::string sep = platform::path_separator();
  EXPECT_EQ(revmain::default_audio_dir("songs/My Song/My Song.ptx"), "songs/My Song" + sep + "Audio Files");
  EXPECT_EQ(revmain::default_audio_dir("My Song.ptx"), "." + sep + "Audio Files");
  EXPECT_EQ(revmain::default_audio_dir("C:\\Sessions\\a.ptx"), "C:\\Sessions" + sep + "Audio Files");
  EXPECT_EQ(revmain::default_audio_dir("/a.ptx"), sep + "Audio Files");
}

TEST(RevOptions, SessionPathFromSplitWords) {
  testing::TempDir dir;
  const std::string d = dir.path().string();
  testing::write_file(dir.path() / "My Song.ptx", "x");
  testing::write_file(dir.path() / "Song.ptx", "x");
  testing::write_file(dir.path() / "Take", "x");
  std::filesystem::create_directory(dir.path() / "Old Take");
  // Two words that name one file.
  EXPECT_EQ(revmain::recover_session_path({d + "/My", "Song.ptx"}), d + "/My Song.ptx");
  // The pair that exists wins over single words that exist too.
  EXPECT_EQ(revmain::recover_session_path({"x", d + "/My", "Song.ptx"}), d + "/My Song.ptx");
  // A folder is no session file: the single word that is a file is found.
  EXPECT_EQ(revmain::recover_session_path({d + "/Old", "Take"}), d + "/Old Take");
  EXPECT_EQ(revmain::recover_session_path({d + "/Take"}), d + "/Take");
  // Nothing exists: every word joined, for the driver to refuse.
  EXPECT_EQ(revmain::recover_session_path({d + "/No", "Such", "File.ptx"}),
            d + "/No Such File.ptx");
  EXPECT_EQ(revmain::recover_session_path({}), "");
  EXPECT_FALSE(revmain::opens_as_regular_file(d + "/Old Take"));
  EXPECT_TRUE(revmain::opens_as_regular_file(d + "/Take"));
}

#ifndef _WIN32  // Windows has no FIFOs
TEST(RevOptions, SessionPathSearchNeverOpensAFifo) {
  testing::TempDir dir;
  const std::string d = dir.path().string();
  const std::string fifo = d + "/My Song.ptx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  testing::write_file(dir.path() / "My", "x");
  std::future<std::string> found = std::async(std::launch::async, [&d, &fifo] {
    // Asked alone, the FIFO is no file; among the words it is not taken.
    return revmain::opens_as_regular_file(fifo)
               ? std::string("the FIFO counted as a file")
               : revmain::recover_session_path({d + "/My", "Song.ptx"});
  });
  if (found.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Release each blocked open so the test can end, then fail.
    do {
      int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    } while (found.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    FAIL() << "the search opened the FIFO and waited for a writer";
  }
  // The two words name the FIFO, which is not taken; the first word alone names a file.
  EXPECT_EQ(found.get(), d + "/My");
}
#endif

std::vector<std::string> g_tried;

bool record_try(const std::string& path) {
  g_tried.push_back(path);
  return false;
}

TEST(RevOptions, SessionPathSearchOrderAndPathLimit) {
  g_tried.clear();
  EXPECT_EQ(revmain::recover_session_path({"a", "b", "c"}, record_try), "a b c");
  EXPECT_EQ(g_tried, (std::vector<std::string>{"a b c", "a b", "b c", "a", "b", "c"}));

  // Runs longer than the path limit are never tried.
  const size_t limit = PATH_MAX - 1;
  const std::string big(limit / 2, 'x');   // two of them and a blank: exactly the limit
  const std::string huge(limit, 'y');      // alone at the limit
  const std::string over(limit + 1, 'z');  // alone past it
  g_tried.clear();
  revmain::recover_session_path({big, big, huge, over}, record_try);
  for (const std::string& t : g_tried) EXPECT_LE(t.size(), limit);
  EXPECT_EQ(g_tried, (std::vector<std::string>{big + " " + big, big, big, huge}));

  // Fifty words of 100 bytes: runs of up to n words fit the limit (40 of them under Linux's
  // 4096, 2 under Windows' 260), longer ones are not tried.
  std::vector<std::string> many(50, std::string(100, 'w'));
  g_tried.clear();
  revmain::recover_session_path(many, record_try);
  size_t longest = 0;
  for (const std::string& t : g_tried) longest = std::max(longest, t.size());
  const size_t n = (limit + 1) / 101;
  EXPECT_EQ(longest, n * 100 + n - 1);
  EXPECT_EQ(g_tried.size(), n * 51 - n * (n + 1) / 2);
}

}  // namespace
}  // namespace korrin
