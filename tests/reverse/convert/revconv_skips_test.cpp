// The elements a converted project does not carry yet are named for each real session, with the
// tracks and clips they concern.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_skips.h"
#include "convert/ptx_revconv_state.h"
#include "rev_run.h"
#include "support/plain_sessions.h"
#include "support/support.h"

namespace korrin {
namespace {

class RevconvSkipsTest : public revtest::RevTest {};

std::map<std::string, std::vector<std::string>> elements_of(const testing::RealSession& session) {
  revconv::reset_state();
  RevOptions options;
  options.input = (testing::fixtures_dir() / session.path).string();
  int result = -1;
  EXPECT_TRUE(revconv::load_session(options, result)) << session.name;
  std::map<std::string, std::vector<std::string>> out;
  for (revconv::NotWritten& e : revconv::elements_not_written()) out[e.element] = e.names;
  revconv::state().session.reset();
  return out;
}

TEST_F(RevconvSkipsTest, RealSessionsNameWhatTheProjectLacks) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  std::map<std::string, std::map<std::string, std::vector<std::string>>> all;
  for (const testing::RealSession& s : testing::real_sessions()) all[s.key] = elements_of(s);

  // TestPTX's three MIDI tracks, by name.
  EXPECT_EQ(all["TP"]["MIDI tracks"], (std::vector<std::string>{"MIDI 1", "MIDI 2", "MIDI 3"}));
  // GAM250's clip gain entries, named by clip.
  EXPECT_FALSE(all["GAM"]["Clip gain"].empty());
  // Every session has a mixer whose settings are not written.
  for (const auto& [key, elements] : all) EXPECT_TRUE(elements.count("Mixer settings (faders, pans, mutes, automation)")) << key;
  // RegionTest places no MIDI.
  EXPECT_FALSE(all["RT"].count("MIDI tracks"));
}

TEST_F(RevconvSkipsTest, EachElementIsOneLineWithItsNames) {
  revconv::say_not_written({{"MIDI tracks", {"MIDI 1", "MIDI 2"}}, {"Tempo changes", {"3 tempo events"}}});
  EXPECT_EQ(sink_.text_,
            "\n  MIDI tracks NOT WRITTEN: not converted by this build of morvent\n    MIDI 1\n    MIDI 2\n"
            "\n  Tempo changes NOT WRITTEN: not converted by this build of morvent\n    3 tempo events\n");
}

}  // namespace
}  // namespace korrin
