// A session whose audio strips the mixer decoders cannot read is refused, naming the strip's
// block and who saved the session; every real session reads whole.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_mixforms.h"
#include "convert/ptx_revconv_read.h"
#include "convert/ptx_revconv_state.h"
#include "rev_run.h"
#include "support/plain_sessions.h"
#include "support/rev_sessions.h"
#include "support/support.h"

namespace korrin {
namespace {

using ptxread::StripRouting;
using ptxread::StripRow;
using ptxread::TrackMix;

// Name and track name get the same text, so a test can name the strip without caring which of the
// two the checked code reports. Fields not set here keep StripRow's defaults.
StripRow strip_row(const std::string& name, uint64_t start, uint64_t end, uint32_t kind = ptxread::kAudioStrip) {
  StripRow r;
  r.name = r.track_name = name;
  r.start = start;
  r.end = end;
  r.kind = kind;
  return r;
}

// The record is marked found, so only its offset decides which strip, if any, it belongs to.
TrackMix mix_at(uint64_t offset) {
  TrackMix m;
  m.found = 1;
  m.fader_offset = offset;
  return m;
}

// A routing record is tied to its strip by the strip's start, so the value passed must equal the
// start of a row.
StripRouting routed_at(uint64_t start) {
  StripRouting r;
  r.strip_start = start;
  return r;
}

TEST(RevconvMixForms, StripsWithoutMixerOrRoutingRecords) {
  // The spans touch: 300 is both the end of Gtr and the start of Master. Master and the unnamed
  // strip get no records in any case, so the first case also shows that neither is reported for
  // lacking them.
  const std::vector<StripRow> rows = {strip_row("Vox", 100, 200), strip_row("Gtr", 200, 300),
                                      strip_row("Master", 300, 400, ptxread::kMasterStrip),
                                      strip_row("", 400, 500)};
  struct Case {
    const char* what;
    std::vector<TrackMix> mixes;
    std::vector<StripRouting> routing;
    std::string block;
    uint64_t offset;
  };
  // A fader at 300 is outside Gtr's 200 to 300 because the end is exclusive. With only a fader at
  // 250, Vox (100 to 200) has none and is reported at its start, 100. In the last case both faders
  // fit, so the missing routing at 200 is what gets reported.
  const Case cases[] = {
      {"both read", {mix_at(150), mix_at(250)}, {routed_at(100), routed_at(200)}, "", 0},
      {"Gtr's fader record lies outside its strip", {mix_at(150), mix_at(300)}, {routed_at(100), routed_at(200)},
       "mixer strip \"Gtr\"", 200},
      {"Vox's record is not present", {mix_at(250)}, {routed_at(100), routed_at(200)}, "mixer strip \"Vox\"", 100},
      {"Gtr has no routing record", {mix_at(150), mix_at(250)}, {routed_at(100)}, "routing of strip \"Gtr\"", 200},
  };
  for (const Case& c : cases) {
    const ptxread::UnreadForm form = revconv::unread_mixer_form(rows, c.mixes, c.routing);
    EXPECT_EQ(form.block, c.block) << c.what;
    // The first case expects an empty block, and its offset of 0 is only a filler, so offset and
    // content id are compared only for a form that was found.
    if (form.found()) {
      EXPECT_EQ(form.offset, c.offset) << c.what;
      EXPECT_EQ(form.content_id, ptxread::kAudioStrip) << c.what;
    }
  }
}

class RevMixFormsRun : public revtest::RevTest {};

TEST_F(RevMixFormsRun, RealSessionsReadWhole) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  for (const testing::RealSession& session : testing::real_sessions()) {
    // The state is shared between sessions, so it is cleared before each load to keep one
    // session's rows out of the next check.
    revconv::reset_state();
    RevOptions options;
    options.input = (testing::fixtures_dir() / session.path).string();
    int result = -1;
    ASSERT_TRUE(revconv::load_session(options, result)) << session.name;
    ASSERT_TRUE(revconv::read_stage(options, result)) << session.name;
    const RevReading& r = revconv::state().reading;
    const ptxread::UnreadForm form = revconv::unread_mixer_form(r.strip_rows, r.track_mix, r.strip_routing);
    EXPECT_FALSE(form.found()) << session.name << ": " << form.block << " at " << form.offset;
    revconv::state().session.reset();
  }
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

// TestPTX with its first audio strip's fader record given another content id: refused through
// the whole driver, naming the strip's block and the session's version, no project written.
TEST_F(RevMixFormsRun, AnUnreadMixerStripRefusesTheSession) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  const std::filesystem::path real = testing::fixtures_dir() / "ptx/TestPTX.ptx";
  revconv::reset_state();
  RevOptions options;
  options.input = real.string();
  int result = -1;
  ASSERT_TRUE(revconv::load_session(options, result));
  ASSERT_TRUE(revconv::read_stage(options, result));
  const RevReading& r = revconv::state().reading;
  uint64_t fader = 0;
  std::string strip;
  // Takes the first fader that lies strictly inside an audio strip. Such an offset is greater than
  // an unsigned start and so never 0, which lets 0 mean that none has been picked yet.
  for (const ptxread::StripRow& row : r.strip_rows)
    if (row.kind == ptxread::kAudioStrip)
      for (const ptxread::TrackMix& m : r.track_mix)
        if (m.found && m.fader_offset > row.start && m.fader_offset < row.end && fader == 0) {
          fader = m.fader_offset;
          strip = row.track_name;
        }
  // The offset and the strip name are copies, so they outlive the session released here.
  revconv::state().session.reset();
  // Must come before the indexing below: with 0, fader - 3 would wrap round to a huge index.
  ASSERT_NE(fader, 0u);
  std::string plain = testing::plain_session(real);
  // Confirms that the byte three before the fader offset is the expected id, so the test stops
  // here instead of altering some unrelated byte.
  ASSERT_EQ(static_cast<uint8_t>(plain[fader - 3]), 0x29);
  plain[fader - 3] = 0x2B;
  // The changed copy goes to the test's output directory, leaving the fixture as it was.
  const std::filesystem::path edited = out_dir_.path() / "edited.ptx";
  testing::write_file(edited, testing::stored_session(plain));
  RevOptions o;
  o.input = edited.string();
  o.output = (out_dir_.path() / "edited.rpp").string();
  const revtest::RunResult run_result = run(o);
  EXPECT_EQ(run_result.result, 1);
  // The text is matched up to the byte number and again after it, so the number itself is not
  // fixed by this test.
  EXPECT_NE(run_result.console.find("Not converted: the session's mixer strip \"" + strip + "\" at byte "),
            std::string::npos)
      << run_result.console;
  EXPECT_NE(run_result.console.find(" could not be read. Sessions saved by Pro Tools HD 12.8.3 are read, so the file "
                                    "is most likely damaged there."),
            std::string::npos)
      << run_result.console;
  EXPECT_EQ(run_result.console.find("(0x"), std::string::npos) << run_result.console;
  EXPECT_FALSE(std::filesystem::exists(o.output));
}

}  // namespace
}  // namespace korrin
