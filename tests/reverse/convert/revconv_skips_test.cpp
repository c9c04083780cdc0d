// The elements a converted project does not carry yet are named for each real session, with the
// tracks and clips they concern.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_read.h"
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
  EXPECT_TRUE(revconv::read_stage(options, result)) << session.name;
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

  // TestPTX holds nothing the project lacks. FoolMe's 19 plug-ins all sit on tracks, whose
  // chains carry them; GAM250's video track is written.
  EXPECT_FALSE(all["FM"].count("Plug-ins"));
  EXPECT_TRUE(all["TP"].empty());
  // What this build writes is never named: MIDI, tempo, meters, markers, the master fader,
  // the groups, fades, clip gain, stretch, clip groups and loops.
  for (const auto& [key, elements] : all)
    for (const char* written : {"Plug-ins", "MIDI tracks", "Tempo changes", "Meter changes", "Master fader", "Track groups and VCAs", "Fades and crossfades",
                                "Clip gain", "Warped and stretched clips", "Clip groups", "Looped clips", "Video tracks"})
      EXPECT_FALSE(elements.count(written)) << key << " " << written;
}

TEST_F(RevconvSkipsTest, EachElementIsOneLineWithItsNames) {
  revconv::say_not_written({{"Sends", {"Vox", "Gtr"}}, {"Plug-ins", {"3 plug-in inserts"}}});
  EXPECT_EQ(sink_.text_,
            "\n  Sends NOT WRITTEN: not converted by this build of morvent\n    Vox\n    Gtr\n"
            "\n  Plug-ins NOT WRITTEN: not converted by this build of morvent\n    3 plug-in inserts\n");
}

}  // namespace
}  // namespace korrin
