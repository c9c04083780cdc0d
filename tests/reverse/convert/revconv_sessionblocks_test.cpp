// The session-level <PROTOOLS blocks of a middle-model head: each block's text from its
// readings, and the real sessions converted to the middle model with the blocks in place and
// none of them in a plain REAPER project.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/ptx_revconv_sessionblocks.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_write.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "rev_run.h"
#include "support/block_bytes.h"
#include "support/plain_sessions.h"
#include "support/rev_sessions.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t times(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string blocks(const RevSessionBlockInputs& in) {
  std::string out;
  revconv::write_session_blocks(out, in);
  return out;
}

const std::string kClassicTheme = "  <PROTOOLS\n    THEME clips=classic chosen=version_default\n  >\n";

// Without readings only the theme is written.
TEST(RevSessionBlocks, ThemeAloneWithoutReadings) {
  EXPECT_EQ(blocks({}), kClassicTheme);
  RevSessionBlockInputs in;
  in.dark = true;
  for (const auto& [option, chosen] : std::vector<std::pair<int, const char*>>{
           {0, "version_default"}, {1, "classic"}, {2, "dark"}, {7, "version_default"}}) {
    in.pt_theme = option;
    EXPECT_EQ(blocks(in), std::string("  <PROTOOLS\n    THEME clips=dark chosen=") + chosen + "\n  >\n");
  }
}

// The timecode as stored: no block without a rate code; the full record and the matched row's
// name (blanks as "_") when there are.
TEST(RevSessionBlocks, TimecodeBlock) {
  RevTimecode t;
  RevSessionBlockInputs in;
  in.timecode = &t;
  EXPECT_EQ(blocks(in), kClassicTheme);
  t.rate_code = 5;
  t.read_start_frames = 1000;
  EXPECT_EQ(blocks(in), "  <PROTOOLS\n    TIMECODE rate_enum=5 start_frames=1000\n  >\n" + kClassicTheme);
  t.full_read = true;
  t.full_rate_code = 12;
  t.full_start_frames = 2000;
  t.table_row = 9;
  t.rate_name = "59.94 drop";
  EXPECT_TRUE(holds(blocks(in), "    TIMECODE rate_enum=5 start_frames=1000 full_rate_enum=12 "
                                "full_start_frames=2000 rate=59.94_drop\n"));
}

TEST(RevSessionBlocks, ColourCodingNamesTheKnownModes) {
  RevSessionBlockInputs in;
  const auto coding = [&](int tracks, int clips) {
    in.track_color_mode = tracks;
    in.clip_color_mode = clips;
    const std::string out = blocks(in);
    const size_t at = out.find("    COLOR_CODING");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  EXPECT_EQ(coding(-1, -1), "");
  EXPECT_EQ(coding(3, -1), "    COLOR_CODING tracks=3 tracks_by=groups");
  EXPECT_EQ(coding(-1, 7), "    COLOR_CODING clips=7 clips_by=clip_list_color");
  EXPECT_EQ(coding(9, 0), "    COLOR_CODING tracks=9 clips=0 clips_by=none");
}

TEST(RevSessionBlocks, VideoBlock) {
  RevSessionBlockInputs in;
  in.video_quality = 1;
  in.video_rate = 25;
  EXPECT_FALSE(holds(blocks(in), "VIDEO"));  // no video track
  in.video_tracks = 2;
  EXPECT_TRUE(holds(blocks(in), "  <PROTOOLS\n    VIDEO tracks=2 quality_byte=1 quality=full frame_rate=25\n  >\n"));
  in.video_quality = 3;
  in.video_rate = 1;
  EXPECT_TRUE(holds(blocks(in), "    VIDEO tracks=2 quality_byte=3 quality=draft\n"));
  in.video_quality = -1;
  EXPECT_TRUE(holds(blocks(in), "    VIDEO tracks=2\n"));
}

TEST(RevSessionBlocks, GroupRecordsWithTheirReaperNumbers) {
  ptxread::GroupRecord a;
  a.name = "Drums \"kit\"";
  a.members = {0, 2};
  a.slot = 3;
  a.type = 1;
  a.has_attributes = true;
  a.attributes[0] = 1;
  a.attributes[31] = 0xab;
  ptxread::GroupRecord b;
  b.name = "Vox";
  b.type = 0;
  b.active = false;
  b.vca_strip = 4;
  const std::vector<ptxread::GroupRecord> groups{a, b};
  const std::vector<int32_t> numbers{1};  // shorter than the groups: the rest take none
  RevSessionBlockInputs in;
  in.groups = &groups;
  in.group_numbers = &numbers;
  EXPECT_EQ(blocks(in), kClassicTheme +
                            "  <PROTOOLS\n    <GROUP_RECORD 0\n      NAME 'Drums \"kit\"'\n"
                            "      FIELDS slot=3 type=1 active=1 vca_strip=-1\n      MEMBERS 0 2\n"
                            "      ATTRIBUTE_BYTES 01" + std::string(60, '0') + "ab\n      CORE_GROUP group=1\n    >\n"
                            "    <GROUP_RECORD 1\n      NAME \"Vox\"\n      FIELDS slot=0 type=0 active=0 vca_strip=4\n"
                            "      MEMBERS\n      CORE_GROUP none\n    >\n  >\n");
}

TEST(RevSessionBlocks, ClipGroupSection) {
  std::vector<ptxread::ClipGroup> groups(1);
  groups[0].name = "Gtr group";
  groups[0].decoded = true;
  groups[0].channel = 2;
  groups[0].window = 10;
  groups[0].length = 20;
  groups[0].original = 30;
  groups[0].contents = 0;
  std::vector<ptxread::GroupContents> contents(1);
  contents[0].timebase = 1;
  ptxread::GroupEntry e;
  e.index = 7;
  e.live = 1;
  e.position = 1000000000000ULL;
  contents[0].entries = {e};
  std::map<std::string, std::pair<uint32_t, ptxread::GainEntry>> envelopes;
  ptxread::GainEntry gain;
  ptxread::GainPoint p;
  p.position = 48000;
  p.raw_db = -6.5f;
  gain.points = {p};
  envelopes["Gtr group"] = {3, gain};
  RevSessionBlockInputs in;
  in.clip_groups = &groups;
  in.contents = &contents;
  in.gain_envelopes = &envelopes;
  EXPECT_EQ(blocks(in), kClassicTheme +
                            "  <PROTOOLS_SECTION\n    <CLIP_GROUP 0\n      NAME \"Gtr group\"\n"
                            "      GROUP_FIELDS decoded=1 midi=0 channel=2 piece=0 window=10 length=20 original=30 "
                            "contents=0\n      CLIP_GAIN entry=3 points=1 travel=pt_clipgain\n"
                            "      CLIP_GAIN_POINT source_samples=48000 db=-6.5\n    >\n"
                            "    <CLIP_GROUP_CONTENTS 0 timebase=1\n"
                            "      ENTRY index=7 is_group=0 mute=0 fade=0 live=1 marker=0 position=1000000000000\n"
                            "    >\n  >\n");
  // The middle model takes the section in as it is.
  std::string model, error;
  ASSERT_TRUE(rpp2mm("<REAPER_PROJECT 0.1 \"7.0\" 0\n" + blocks(in) + ">\n", model, error, true)) << error;
  EXPECT_TRUE(holds(model, "CLIP_GAIN_POINT source_samples=48000 db=-6.5\n")) << model;
  EXPECT_TRUE(holds(model, "ENTRY index=7 is_group=0")) << model;
  // An envelope whose points are all absent: no point lines.
  envelopes["Gtr group"].second.points[0].real = false;
  EXPECT_TRUE(holds(blocks(in), "      CLIP_GAIN entry=3 points=0 travel=pt_clipgain\n    >\n"));
  // Contents without a clip group write no section.
  groups.clear();
  EXPECT_EQ(blocks(in), kClassicTheme);
}

class RevSessionModel : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    revdecoders::bound() = revdecoders::built();
  }
  std::string convert(const fs::path& session, const std::string& output) {
    RevOptions options;
    options.input = session.string();
    options.output = (dir_.path() / output).string();
    options.overwrite = true;
    const revtest::RunResult r = run(options);
    EXPECT_EQ(r.result, 0) << r.console;
    return testing::read_file(options.output);
  }
  testing::TempDir dir_;
};

// The real sessions: the theme by the version that saved them, GAM250's video settings, no group
// record (their only group is "<ALL>", stored twice), a PATH line per I/O path; none of it in a
// plain project.
TEST_F(RevSessionModel, RealSessionsCarryTheirBlocks) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path ptx = testing::fixtures_dir() / "ptx";
  const std::string test = convert(ptx / "TestPTX.ptx", "out.quorvel");
  EXPECT_TRUE(holds(test, "    THEME clips=classic chosen=version_default\n")) << test.substr(0, 3000);
  EXPECT_FALSE(holds(test, "GROUP_RECORD"));
  EXPECT_GT(times(test, "      PATH kind="), 0u);
  EXPECT_EQ(times(test, "      PATH kind="), revconv::state().reading.io_paths.size());
  const std::string gam = convert(ptx / "modern/GAM250/GAM 250 Final Project.ptx", "out.quorvel");
  EXPECT_TRUE(holds(gam, "    THEME clips=dark chosen=version_default\n"));
  EXPECT_TRUE(holds(gam, "    VIDEO tracks=1 quality_byte=1 quality=full frame_rate=29.970029970029973\n"));
  EXPECT_FALSE(holds(gam, "GROUP_RECORD"));
  EXPECT_EQ(times(gam, "      PATH kind="), revconv::state().reading.io_paths.size());
  EXPECT_GT(revconv::state().reading.io_paths.size(), 0u);
  const std::string rpp = convert(ptx / "modern/GAM250/GAM 250 Final Project.ptx", "out.rpp");
  for (const char* word : {"THEME", "VIDEO tracks", "PATH kind", "<PROTOOLS", "COLOR_CODING"})
    EXPECT_FALSE(holds(rpp, word)) << word;
}

// A clip group the clips stage read is the one the middle model's section lists: TestPTX with a
// clip group list of one group "Grp" (decoded: its window is above 10^12; no contents list of its
// own) converts with the group in its PROTOOLS section.
TEST_F(RevSessionModel, TheClipGroupsTheClipsStageReadAreListed) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  using testing::block;
  using testing::le32;
  const uint64_t window = 1000000000000ULL + 7;
  const std::string packed = std::string("\x00\x50\x41\x40\x00", 5) + testing::le40(window) + std::string(1, '\0') +
                             le32(1000) + le32(9000);
  const std::string group = block(0x262B, {block(0x2628, {testing::pt("Grp"), packed}), std::string(8, '\0')});
  // The session's own group list follows the one made here, which the decoder reads first.
  std::string plain = testing::plain_fixture("TP");
  const uint64_t list = testing::top_level_block(plain, 0x262C);
  ASSERT_NE(list, std::string::npos);
  plain.insert(list, block(0x262C, {le32(1), group}));
  const fs::path session = dir_.path() / "Grp.ptx";
  testing::write_file(session, testing::stored_session(plain));
  const std::string model = convert(session, "out.quorvel");
  EXPECT_TRUE(holds(model, "  <SECTION PROTOOLS\n    <CLIP_GROUP 0\n      NAME \"Grp\"\n      GROUP_FIELDS decoded=1 "
                           "midi=0 channel=0 piece=0 window=7 length=1000 original=9000 contents=-1\n"))
      << model;
  EXPECT_EQ(times(model, "    <CLIP_GROUP "), 1u);
}

}  // namespace
}  // namespace korrin
