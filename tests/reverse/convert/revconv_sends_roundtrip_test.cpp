// Sends through faltrix and back through morvent: a panned mono track's post-fader send and a
// stereo track's pre-fader send arrive as receives of their aux at their levels, the mono one
// re-panned so that it reaches the aux as Pro Tools sends it. Real sessions hold no sends: every
// track plays to the master, with no receive.
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/ptx_revconv_state.h"
#include "project/ptx_rpp.h"
#include "rev_run.h"
#include "support/cli_run.h"
#include "support/project_gen.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

class SendsRoundTrip : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    revdecoders::bound() = revdecoders::built();
  }
  std::string convert(const fs::path& session) {
    RevOptions options;
    options.input = session.string();
    options.output = (dir_.path() / "out.rpp").string();
    options.overwrite = true;
    last_ = run(options);
    EXPECT_EQ(last_.result, 0) << last_.console;
    return testing::read_file(options.output);
  }
  testing::TempDir dir_;
  revtest::RunResult last_;
};

// Each track's lines by their first word (every AUXRECV line kept).
struct Track {
  std::string name;
  std::vector<TokenLine> lines;
  std::vector<TokenLine> all(const std::string& key) const {
    std::vector<TokenLine> out;
    for (const TokenLine& l : lines)
      if (!l.empty() && l[0] == key) out.push_back(l);
    return out;
  }
};

std::vector<Track> tracks_of(std::string text) {
  std::string error;
  std::unique_ptr<RppNode> root = read_rpp(text, error);
  EXPECT_TRUE(root) << error;
  std::vector<Track> out;
  if (!root) return out;
  for (const auto& node : root->children) {
    if (node->name != "TRACK") continue;
    Track t;
    t.lines = node->lines;
    if (const TokenLine* name = node->find_line("NAME"); name && name->size() > 1) t.name = (*name)[1];
    out.push_back(std::move(t));
  }
  return out;
}

double db_of(const std::string& gain) { return 20 * std::log10(std::stod(gain)); }

TEST_F(SendsRoundTrip, PostAndPreFaderSendsReachTheirAuxAtTheirLevels) {
  testing::TempDir work;
  std::string text = testing::project_text(testing::describe("track Vox mono pan=-0.3\n"
                                                             "item 0 1\n"
                                                             "track Gtr stereo\n"
                                                             "item 0 1\n"
                                                             "track Verb stereo\n"
                                                             "receive 1 volume=-6\n"
                                                             "receive 2 volume=0\n"));
  // Gtr's send leaves before the fader.
  const std::string post_gtr = "    AUXRECV 1 0 ";
  ASSERT_NE(text.find(post_gtr), std::string::npos) << text;
  text.replace(text.find(post_gtr), post_gtr.size(), "    AUXRECV 1 3 ");
  const fs::path project = testing::make_project(testing::describe("track Vox mono pan=-0.3\n"
                                                                   "item 0 1\n"
                                                                   "track Gtr stereo\n"
                                                                   "item 0 1\n"
                                                                   "track Verb stereo\n"),
                                                 work.path());
  testing::write_file(project, text);
  const testing::ConvertedRun forward = testing::convert_kept(project, work.path() / "S");
  ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;

  const std::vector<Track> back = tracks_of(convert(work.path() / "S" / "S.ptx"));
  const Track* verb = nullptr;
  for (const Track& t : back)
    if (t.name == "Verb") verb = &t;
  ASSERT_NE(verb, nullptr) << last_.console;
  const std::vector<TokenLine> receives = verb->all("AUXRECV");
  ASSERT_EQ(receives.size(), 2u) << last_.console;
  const RevState& s = revconv::state();
  ASSERT_EQ(s.counts.repanned_sends, 1u) << last_.console;
  // Vox: post-fader, re-panned; its level with the re-pan's correction taken out is -6 dB.
  EXPECT_EQ(receives[0][1], "0");
  EXPECT_EQ(receives[0][2], "0");
  const std::string& note = s.notes.repanned_sends_text;
  ASSERT_EQ(note.rfind("\n        Vox -> Verb: pan ", 0), 0u) << note;
  const double correction = std::stod(note.substr(note.find("level ") + 6));
  EXPECT_NEAR(db_of(receives[0][3]) - correction, -6, 0.05) << note;
  // faltrix gave the Pro Tools send Vox's pan so that it played as REAPER's post-pan send; back in
  // REAPER, after the track's pan, the receive is centred again, as the project had it.
  EXPECT_NEAR(std::stod(receives[0][4]), 0, 1e-6) << note;
  // Gtr: pre-fader at 0 dB.
  EXPECT_EQ(receives[1][1], "1");
  EXPECT_EQ(receives[1][2], "3");
  EXPECT_NEAR(db_of(receives[1][3]), 0, 0.05);
  EXPECT_NE(last_.console.find("re-panned"), std::string::npos) << last_.console;
}

TEST_F(SendsRoundTrip, RealSessionsPlayEveryTrackToTheMaster) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path sessions[] = {
      testing::fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx"),
      testing::fixture("ptx/modern/ReipTest/Reip Test.ptx"),
      testing::fixture("ptx/modern/GAM250/GAM 250 Final Project.ptx"),
      testing::fixture("ptx/TestPTX.ptx"),
      testing::fixture("ptx/RegionTest.ptx"),
  };
  for (const fs::path& session : sessions) {
    if (!fs::exists(session)) continue;
    const std::vector<Track> back = tracks_of(convert(session));
    ASSERT_FALSE(back.empty()) << session;
    for (const Track& t : back) {
      EXPECT_TRUE(t.all("AUXRECV").empty()) << t.name;
      const std::vector<TokenLine> isbus = t.all("ISBUS");
      ASSERT_EQ(isbus.size(), 1u) << t.name;
      EXPECT_EQ(isbus[0], (TokenLine{"ISBUS", "0", "0"})) << t.name;
      EXPECT_EQ(t.all("MAINSEND").at(0), (TokenLine{"MAINSEND", "1", "0"})) << t.name;
    }
  }
}

}  // namespace
}  // namespace korrin
