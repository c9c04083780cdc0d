// The parameter-name tables: the line rules, the merge of several builds, the driver's lines,
// and the one table format both converters read (the shipped table and a fixture read by
// faltrix's reader and by this one give the same names).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "plugins/ptx_mm2plugs_library.h"
#include "revfx_capture.h"
#include "support/support.h"
#include "write/ptx_revfx_params.h"
#include "write/ptx_revfx_state.h"

namespace korrin {
namespace {

using testing::RevfxScope;

const revfx::ParamNames& tables() { return revfx::state().params; }

TEST(RevfxParams, LineRules) {
  struct Case {
  const char* line = nullptr;
  bool taken = false;
  const char* plugin = nullptr;
  int index = 0;
  const char* name = nullptr;
  };
  const Case cases[] = {
      {"plugin\tbuild\tindex\tname", false},           // the header
      {"Plugin\tbuild\t3\tname", true, "Plugin", 3, "name"},  // not a header
      {"P\tb\t0007\tSeven", true, "P", 7, "Seven"},
      {"P\tb\t999999\tSix digits", true, "P", 999999, "Six digits"},
      {"P\tb\t1234567\tSeven digits", false},
      {"P\tb\t12a\tLetters", false},
      {"P\tb\t\tEmpty", false},
      {"P\tb\t 1\tBlank", false},
      {"P\tb\t-1\tSign", false},
      {"P\tb\t5\t", true, "P", 5, ""},             // nothing after the third tab
      {"P\tb\t5\tName\tmore", true, "P", 5, "Name"},  // only up to the fourth tab
      {"P\tb\t5", false},                           // two tabs
      {"#P\tb\t5\tHash", true, "#P", 5, "Hash"},     // no comment lines
      {"P\tb\t5\tCRLF\r", true, "P", 5, "CRLF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RevfxScope scope;
    EXPECT_EQ(revfx::read_param_text(std::string(c.line) + "\n"), c.taken ? 1 : 0);
    if (!c.taken) {
      EXPECT_TRUE(tables().param_names.empty());
      continue;
    }
    ASSERT_EQ(tables().param_names.count(c.plugin), 1u);
    EXPECT_EQ(tables().param_names.at(c.plugin).at(c.index), c.name);
  }
}

TEST(RevfxParams, BuildsKeepOnlyTheNamesTheyAgreeOn) {
  RevfxScope scope;
  revfx::read_param_text(
      "P\tv2\t3\tGain\nP\tv3\t3\tGain\n"          // agreed
      "P\tv2\t4\tMix\nP\tv3\t4\tmix\n"            // letter case differs: dropped
      "P\tv2\t5\tOnly one\n"                       // one build only: dropped
      "Q\tone\t1\tFirst\nQ\tone\t1\tReplaced\n");  // one build: as read, later line wins
  revfx::merge_param_names();
  EXPECT_EQ(tables().param_names.at("P"), (revfx::ParamIndexNames{{3, "Gain"}}));
  EXPECT_EQ(tables().param_names.at("Q"), (revfx::ParamIndexNames{{1, "Replaced"}}));
  EXPECT_EQ(tables().param_names_by_build.at("P").size(), 2u);
}

TEST(RevfxParams, TheDriversLinesCountPluginsNewToTheTable) {
  RevfxScope scope;
  testing::TempDir dir;
  const auto a = dir.path() / "a.tsv";
  const auto b = dir.path() / "b.tsv";
  testing::write_file(a, "P\tv2\t1\tX\nQ\tv2\t1\tY\n");
  testing::write_file(b, "P\tv3\t1\tX\n");  // a build of a known plug-in: 0 new
  const std::string missing = (dir.path() / "none.tsv").string();
  revfx::load_param_tables({a.string(), b.string(), missing}, "/nowhere/morvent");
  EXPECT_EQ(scope.text, "  plug-in parameter names: 2 plug-in build(s) from " + a.string() +
                            "\n  plug-in parameter names: 0 plug-in build(s) from " + b.string() +
                            "\n  --params " + missing + ": nothing read\n");
  EXPECT_EQ(tables().param_names.at("P"), (revfx::ParamIndexNames{{1, "X"}}));

  // Without --params the two default tables beside the program; missing or unreadable ones
  // print nothing.
  RevfxScope again;
  std::filesystem::create_directory(dir.path() / "morvent-params.tsv");
  testing::write_file(dir.path() / "morvent-params-local.tsv", "L\tb\t2\tLocal\n");
  revfx::load_param_tables({}, (dir.path() / "morvent").string());
  EXPECT_EQ(again.text, "  plug-in parameter names: 1 plug-in build(s) from " +
                            (dir.path() / "morvent-params-local.tsv").string() + "\n");
}

// Both converters read one table format: the shipped table and the fixture give the same
// (plug-in, index) names through faltrix's reader and through this one.
TEST(RevfxParams, BothConvertersReadTheSameTable) {
  for (const std::string& path :
       {std::string(KORRIN_SOURCE_DIR) + "/data/morvent-params.tsv",
        std::string(KORRIN_SOURCE_DIR) + "/tests/inputs/params/morvent-params-both.tsv"}) {
    SCOPED_TRACE(path);
    RevfxScope scope;
    const std::string text = testing::read_file(path);
    EXPECT_EQ(text.substr(0, text.find('\n')), "plugin\tbuild\tindex\tname");
    const auto forward = plugdata::read_param_names(text);
    revfx::read_param_names(path);
    revfx::merge_param_names();
    std::map<std::pair<std::string, std::int32_t>, std::string> reverse;
    for (const auto& [plugin, names] : tables().param_names) {
      for (const auto& [index, name] : names) reverse[{plugin, index}] = name;
    }
    EXPECT_EQ(forward, reverse);
    if (path.find("both") != std::string::npos) {
      EXPECT_EQ(reverse.size(), 7u);
      EXPECT_EQ(reverse.at({"JS: Volume Adjustment", 7}), "Adjustment (dB)");
    }
  }
}

}  // namespace
}  // namespace korrin
