// The track lines from the views the strip decoders read: the heights of the real sessions'
// tracks, the automation modes of FoolMe's strips, and a height faltrix wrote coming back as the
// size Pro Tools stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_strips.h"
#include "support/cli_run.h"
#include "support/plain_sessions.h"
#include "support/support.h"
#include "write/ptx_revrpp_lines.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revrpp {
namespace {

using korrin::testing::data_of;

// The views of a session's strips, filed under their track names as the driver files them;
// returns the strip rows' track names in order.
std::vector<std::string> file_views(const std::string& plain) {
  std::vector<ptxread::StripRow> rows;
  ptxread::read_strip_rows(data_of(plain), plain.size(), rows);
  std::vector<ptxread::TrackView> views;
  ptxread::read_strip_flags(data_of(plain), plain.size(), rows, views);
  reset_writer();
  std::vector<std::string> names;
  for (size_t i = 0; i < rows.size() && i < views.size(); ++i) {
    if (rows[i].kind == ptxread::kVideoStrip) continue;
    writer().track_views.emplace(rows[i].track_name, views[i]);
    names.push_back(rows[i].track_name);
  }
  return names;
}

TEST(RevrppViews, RealSessionsTrackHeights) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const struct {
    const char* key;
    std::vector<int> heights;
  } cases[] = {{"TP", {92, 92, 300, 300, 300}}, {"RP", {192, 92}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::vector<std::string> names = file_views(korrin::testing::plain_fixture(c.key));
    std::vector<int> heights;
    for (const std::string& name : names) heights.push_back(track_height_of(name, name));
    EXPECT_EQ(heights, c.heights);
  }
  reset_writer();
}

// FoolMe's strips that store an automation mode of Read write AUTOMODE 1, and their envelopes
// are armed: the track follows its automation as Pro Tools plays it.
TEST(RevrppViews, FoolMeStripsInReadWriteAutomode1) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::vector<std::string> names = file_views(korrin::testing::plain_fixture("FM"));
  int read = 0;
  for (const std::string& name : names) {
    const ptxread::TrackView* view = track_view_of(name, name);
    ASSERT_NE(view, nullptr);
    if (view->automation_mode != 1) continue;
    ++read;
    EXPECT_EQ(automode_of(name, name, 0), 1) << name;
  }
  EXPECT_GT(read, 0);
  reset_writer();
}

// glutones' fourth track ("Bastien"), 204 pixels high in REAPER, is written by faltrix at the
// nearest size Pro Tools has and comes back as TRACKHEIGHT 192.
TEST(RevrppViews, AHeightFaltrixWroteComesBackAsProToolsSize) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  korrin::testing::TempDir dir;
  const std::filesystem::path project =
      korrin::testing::fixture("rpp/glutones__toast-band-session.RPP");
  const korrin::testing::ConvertedRun run = korrin::testing::convert_kept(project, dir.path() / "Out");
  ASSERT_FALSE(run.session.empty());
  const std::string plain = korrin::testing::plain_bytes(
      std::string(reinterpret_cast<const char*>(run.session.data()), run.session.size()));
  ASSERT_FALSE(plain.empty());
  file_views(plain);
  EXPECT_EQ(track_height_of("Bastien", "Bastien"), 192);
  reset_writer();
}

}  // namespace
}  // namespace korrin::revrpp
