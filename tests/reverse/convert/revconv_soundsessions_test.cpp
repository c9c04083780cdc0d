// Sound sessions are never called damaged: every real session of the fixtures (the backups
// among them), faltrix's session of the example project, of every fixture project faltrix
// converts, and of generated projects of 1 to 40 tracks, with one or three clips a track and
// markers, regions, a MIDI track, sends, automation and stereo tracks in the combinations that
// once drew a false warning, converts with 0 and with neither damage warning. Each case prints
// how many sessions it converted (and the projects faltrix did not convert, which it passes
// over).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/media_tools.h"
#include "support/ptxread_tables.h"
#include "support/support.h"
#include "sweep_sessions.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::fixtures_dir;
using testing::TempDir;

class RevSound : public sweep::SweepTest {
 protected:
  // The session converted: 0, a project that reads, no damage warning. (A project may give a
  // session of no track: faltrix makes no track of one whose items it cannot write.)
  void expect_sound(const sweep::SessionFile& file, const std::string& name) {
    SCOPED_TRACE(name);
    const sweep::Converted r = convert_session(file.path, out_dir_.path() / "back.rpp", file.audio_dir);
    EXPECT_EQ(r.result, 0) << r.console;
    EXPECT_FALSE(sweep::warns_of_damage(r.console)) << r.console;
    EXPECT_TRUE(r.result != 0 || r.read) << r.console;
    ++converted_;
  }
  size_t converted_ = 0;
};

TEST_F(RevSound, EveryFixtureSessionAndBackup) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::vector<fs::path> sessions;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(fixtures_dir() / "ptx"))
    if (e.is_regular_file() && e.path().extension() == ".ptx") sessions.push_back(e.path());
  std::sort(sessions.begin(), sessions.end());
  size_t backups = 0;
  for (const fs::path& path : sessions) {
    backups += path.parent_path().filename() == "Session File Backups";
    TempDir dir;
    const std::string relative = fs::relative(path, fixtures_dir()).string();
    const sweep::SessionFile file = sweep::copy_fixture({relative.c_str(), relative.c_str()}, dir.path());
    expect_sound(file, relative);
  }
  EXPECT_GE(sessions.size(), sweep::fixture_sessions().size());
  EXPECT_GE(backups, 1u);
  std::printf("sound fixture sessions: %zu converted (%zu backups)\n", converted_, backups);
}

TEST_F(RevSound, TheExampleProjectsSession) {
  if (!testing::media_tools_run()) GTEST_SKIP() << "no sox to make the example's media";
  TempDir dir;
  const sweep::SessionFile file = sweep::example_session(dir.path());
  ASSERT_FALSE(file.path.empty());
  expect_sound(file, "example");
}

// The fixture projects, a quarter of them in each case.
class RevSoundProjects : public RevSound, public ::testing::WithParamInterface<int> {};

TEST_P(RevSoundProjects, EveryFixtureProjectFaltrixConverts) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::vector<std::string> projects;
  for (const fs::directory_entry& e : fs::directory_iterator(fixtures_dir() / "rpp")) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".rpp" || ext == ".RPP")) projects.push_back(e.path().filename().string());
  }
  std::sort(projects.begin(), projects.end());
  ASSERT_GE(projects.size(), 8u);
  std::string passed_over;
  for (size_t k = static_cast<size_t>(GetParam()); k < projects.size(); k += 4) {
    TempDir dir;
    std::string plain;
    const testing::ConvertedRun run = testing::convert_fixture_project(projects[k], dir.path(), plain);
    if (run.outcome.code != 0 || run.session.empty()) {
      passed_over += " '" + projects[k] + "'";
      continue;
    }
    expect_sound({dir.path() / "Out" / "Out.ptx", dir.path() / "Out" / "Audio Files"}, projects[k]);
  }
  std::printf("sound fixture projects %d/4: %zu converted; not converted by faltrix:%s\n", GetParam() + 1,
              converted_, passed_over.empty() ? " none" : passed_over.c_str());
}

INSTANTIATE_TEST_SUITE_P(Quarters, RevSoundProjects, ::testing::Range(0, 4));

// Generated projects of a number of tracks: one or three clips a track, each in five
// combinations: nothing more; a marker; a marker, a region, a MIDI track and a send; those with
// automation and stereo tracks; automation and stereo tracks alone.
class RevSoundGenerated : public RevSound, public ::testing::WithParamInterface<size_t> {};

TEST_P(RevSoundGenerated, EveryGeneratedProjectsSession) {
  const size_t tracks = GetParam();
  for (const size_t items : {1u, 3u})
    for (int combination = 0; combination < 5; ++combination) {
      sweep::GenShape g;
      g.tracks = tracks;
      g.items = items;
      g.marker = combination >= 1 && combination <= 3;
      const bool rich = combination == 2 || combination == 3;
      g.region = rich;
      g.midi_tracks = rich ? 1 : 0;
      g.receives = rich ? 1 : 0;
      g.automation = combination >= 3;
      g.stereo = combination >= 3;
      TempDir dir;
      const sweep::SessionFile file = sweep::generated_session(g, dir.path());
      const std::string name = std::to_string(tracks) + " tracks of " + std::to_string(items) + " clip(s), combination " +
                               std::to_string(combination);
      ASSERT_FALSE(file.path.empty()) << name;
      expect_sound(file, name);
    }
  std::printf("sound generated sessions of %zu track(s): %zu converted\n", tracks, converted_);
}

// A page whose key is 0xff stores a run of 0xff bytes (fields of -1, as the output settings
// block holds them) as zeros: faltrix's session of a project of four tracks (stereo, volume
// automation, three clips each), written under the name that puts its output settings in such a
// page, is sound.
TEST_F(RevSound, StoredZerosOfAPageKeyedFfAreNoOverwrite) {
  if (!testing::media_tools_run()) GTEST_SKIP() << "no sox to make the project's media";
  TempDir dir;
  fs::copy_file(fs::path(KORRIN_SOURCE_DIR) / "tests/inputs/sound/four_tracks_automation_stereo.rpp",
                dir.path() / "four.rpp");
  for (const char* channels : {"1", "2"})
    ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", channels,
                                   (dir.path() / (std::string(channels) == "1" ? "tone.wav" : "tone2.wav")).string(),
                                   "synth", "2", "sine", std::string(channels) == "1" ? "440" : "330"}));
  const fs::path folder = dir.path() / "gen_g4_3_auto_stereo";
  const testing::ConvertedRun run = testing::convert_kept(dir.path() / "four.rpp", folder);
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
  sweep::SessionFile file;
  file.path = folder / "gen_g4_3_auto_stereo.ptx";
  expect_sound(file, "four tracks");
}

INSTANTIATE_TEST_SUITE_P(Tracks, RevSoundGenerated, ::testing::Values(1, 2, 3, 5, 6, 7, 10, 14, 20, 30, 40),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace korrin
