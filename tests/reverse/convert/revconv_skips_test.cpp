// The elements a converted project does not carry yet are named for each real session, with the
// tracks and clips they concern.
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_read.h"
#include "convert/ptx_revconv_skips.h"
#include "convert/ptx_revconv_state.h"
#include "rev_run.h"
#include "support/block_bytes.h"
#include "support/plain_sessions.h"
#include "support/rev_sessions.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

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

// A clip whose Clip Effects change more than its polarity, on no written track, is named under
// "Clip Effects" after the whole conversion: the effects the clips stage read are the ones the
// notes name. TestPTX is given a Clip Effects table and one clip record "Fx" that uses it.
TEST_F(RevconvSkipsTest, ClipEffectsOfNoWrittenClipAreNamed) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  using testing::block;
  using testing::le32;
  const std::string name = "Fx";
  const std::string param = "Gain";
  const std::string px = std::string("px\x01\x00", 4) + le32(static_cast<uint32_t>(param.size() + 12)) +
                         le32(static_cast<uint32_t>(param.size())) + param + testing::f64(-3.5);
  const std::string table = block(
      0x4400, {le32(1), le32(7) + le32(1) + le32(0) + le32(static_cast<uint32_t>(px.size())) + px, std::string(24, '\0')});
  const std::string clip = block(0x2629, {block(0x2628, {testing::pt(name) + std::string(40, '\x01')}),
                                          std::string(4, '\x01'), le32(7), le32(1), block(0x4403, {std::string(8, '\0')})});
  const std::string plain = testing::plain_fixture("TP");
  ASSERT_FALSE(plain.empty());
  const fs::path session = out_dir_.path() / "Fx.ptx";
  testing::write_file(session, testing::stored_session(plain + table + clip));
  RevOptions options;
  options.input = session.string();
  options.output = (out_dir_.path() / "Fx.rpp").string();
  const revtest::RunResult r = run(options);
  ASSERT_EQ(r.result, 0) << r.console;
  EXPECT_NE(r.console.find("\n  Clip Effects NOT WRITTEN: not converted by this build of morvent\n    Fx\n"),
            std::string::npos)
      << r.console;
}

TEST_F(RevconvSkipsTest, EachElementIsOneLineWithItsNames) {
  revconv::say_not_written({{"Sends", {"Vox", "Gtr"}}, {"Plug-ins", {"3 plug-in inserts"}}});
  EXPECT_EQ(sink_.text_,
            "\n  Sends NOT WRITTEN: not converted by this build of morvent\n    Vox\n    Gtr\n"
            "\n  Plug-ins NOT WRITTEN: not converted by this build of morvent\n    3 plug-in inserts\n");
}

}  // namespace
}  // namespace korrin
