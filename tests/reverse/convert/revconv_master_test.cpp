// The master track's lines and the session's pan law: the PANLAW table by Pan Depth index, the
// middle model's PAN_DEPTH block, the master volume, its automation and envelopes, the records
// that decide, the grid, the master-fader blocks, and the real sessions' pan law.
#include "convert/ptx_revconv_master.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_state.h"
#include "decode/ptx_ptxread_settings.h"
#include "rev_run.h"
#include "timeline_support.h"
#include "write/ptx_revutil_levels.h"

namespace korrin {
namespace {

using Written = revtest::TimelineWritten;

// Runs the master writer on inputs alone and collects the text, timeline, counts and notes in a
// fresh Written, so nothing carries over from one case to the next.
Written write(const MasterInputs& in) {
  Written w;
  revconv::write_master_track(w.text, in, w.timeline, w.counts, w.notes);
  return w;
}

// A record that counts as the master's when the inputs' master_name is "Master 1": the name
// matches and found is 1. The cases below break one of the two at a time.
ptxread::TrackMix master(double db) {
  ptxread::TrackMix m;
  m.name = "Master 1";
  m.fader_db = db;
  m.found = 1;
  return m;
}

ptxread::AutoLane lane(std::vector<ptxread::AutoPoint> points) {
  ptxread::AutoLane l;
  l.points = std::move(points);
  return l;
}

// Indexes 1 to 4 each have their own law. Any other index falls back to -3 dB with known 0, and
// its PANLAW is the plain conversion 10^(-3/20) = 0.7079457844. Index 2 is also -3 dB but writes
// 0.7071312007, so the text alone tells a known -3 dB from the fallback.
TEST(RevMaster, PanLawByPanDepthIndex) {
  struct Case {
    int index;
    const char* lines;
    double law_db;
    int law_kind, balance_sine;
    bool balance_inverse;
    int known;
  };
  const std::vector<Case> cases = {
      {1, "  PANLAW 0.7499805491\n  PANLAWFLAGS 3\n", -2.5, 3, 3, true, 1},
      {2, "  PANLAW 0.7071312007\n", -3.0, 0, 0, false, 1},
      {3, "  PANLAW 0.5956621435\n", -4.5, 0, 0, true, 1},
      {4, "  PANLAW 0.4999769697\n  PANLAWFLAGS 2\n", -6.0, 2, 0, false, 1},
      {0, "  PANLAW 0.7079457844\n", -3.0, 0, 0, false, 0},
      {5, "  PANLAW 0.7079457844\n", -3.0, 0, 0, false, 0},
      {-1, "  PANLAW 0.7079457844\n", -3.0, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // The middle model adds its block only for a known index; the PANLAW lines, the timeline and
    // the notes must be the same in both modes.
    for (const bool model : {false, true}) {
      MasterInputs in;
      in.pan_depth_menu = c.index;
      in.model_output = model;
      const Written w = write(in);
      std::string expected = std::string("  MASTERMUTESOLO 0\n  MASTER_NCH 2 2\n") + c.lines;
      if (model && c.known != 0) {
        // The longest block here is under 60 characters, so 96 bytes hold it without cutting.
        char block[96];
        std::snprintf(block, sizeof block, "  <PROTOOLS\n    PAN_DEPTH menu_index=%d law_db=%.1f\n  >\n", c.index, c.law_db);
        expected += block;
      }
      // No mixes are given, so the volume is unity. The PAN_DEPTH block, when there is one, stands
      // between the pan law lines and this one.
      expected += "  MASTER_VOLUME 1.000000000 0.000000 -1 -1.000000 1.000000\n  MASTER_PANMODE 3\n";
      EXPECT_EQ(w.text, expected);
      EXPECT_EQ(w.timeline.pan_law.law_db, c.law_db);
      EXPECT_EQ(w.timeline.pan_law.law_kind, c.law_kind);
      EXPECT_EQ(w.timeline.pan_law.balance_sine, c.balance_sine);
      EXPECT_EQ(w.timeline.pan_law.balance_inverse, c.balance_inverse);
      EXPECT_EQ(w.timeline.pan_law.known, c.known);
      EXPECT_EQ(w.notes.panlaw_known, c.known);
    }
  }
}

// The master volume and automation mode from the master's records.
TEST(RevMaster, MasterVolumeAndAutomation) {
  // The expected volume is the fader's gain, 10^(dB/20), with nine decimals: -6 dB gives
  // 0.501187234 and +12 dB gives 3.981071706. With a volume lane the level is left to the
  // envelope: the fader is written at 1 and counted as parked.
  struct Case {
    const char* what;
    std::vector<ptxread::TrackMix> mixes;
    std::string volume;
    bool automode;
    uint32_t parked;
    bool volume_envelope, mute_envelope;
    int mute;
  };
  ptxread::TrackMix with_volume = master(-6);
  with_volume.volume_lane = lane({{0, -60}, {48000, 0}});
  // A mute lane turns the automation mode on as well, but does not set the level, so the fader
  // must stay at -6 dB.
  ptxread::TrackMix with_mute = master(-6);
  with_mute.mute_lane = lane({{0, 1}, {48000, 0}});
  ptxread::TrackMix muted = master(0);
  muted.muted = 1;
  // Right name but found is 0; the next record has found 1 but another name. Either one used by
  // mistake would show as -20 dB, a volume of 0.100000000 instead of 1.
  ptxread::TrackMix absent = master(-20);
  absent.found = 0;
  ptxread::TrackMix other = master(-20);
  other.name = "Audio 1";
  const std::vector<Case> cases = {
      {"no master record", {}, "1.000000000", false, 0, false, false, 0},
      {"-6 dB", {master(-6)}, "0.501187234", false, 0, false, false, 0},
      {"+12 dB", {master(12)}, "3.981071706", false, 0, false, false, 0},
      {"+7.5 dB", {master(7.5)}, "2.371373706", false, 0, false, false, 0},
      {"a volume lane parks the fader", {with_volume}, "1.000000000", true, 1, true, false, 0},
      {"a mute lane alone keeps the fader", {with_mute}, "0.501187234", true, 0, false, true, 0},
      {"muted", {muted}, "1.000000000", false, 0, false, false, 1},
      {"the last record decides", {master(-6), master(12)}, "3.981071706", false, 0, false, false, 0},
      {"records not read from a strip and of other names do not count", {absent, other}, "1.000000000", false, 0,
       false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MasterInputs in;
    in.master_name = "Master 1";
    // Only a pointer is stored, so the mixes must outlive the call to write; here they belong to
    // the case table.
    in.mixes = &c.mixes;
    in.pan_depth_menu = 2;
    const Written w = write(in);
    // rfind from position 0 matches only at the start, so these two lines must open the text.
    EXPECT_EQ(w.text.rfind("  MASTERMUTESOLO " + std::to_string(c.mute) + "\n  MASTER_NCH 2 2\n", 0), 0u);
    EXPECT_NE(w.text.find("  MASTER_VOLUME " + c.volume + " 0.000000 -1 -1.000000 1.000000\n  MASTER_PANMODE 3\n"),
              std::string::npos)
        << w.text;
    EXPECT_EQ(w.text.find("  MASTERAUTOMODE 1\n") != std::string::npos, c.automode);
    EXPECT_EQ(w.counts.faders_parked, c.parked);
    EXPECT_EQ(w.text.find("  <MASTERVOLENV2") != std::string::npos, c.volume_envelope);
    EXPECT_EQ(w.text.find("  <MASTERMUTEENV") != std::string::npos, c.mute_envelope);
    // Each lane has two points and no case has both lanes, so one envelope gives 2.
    EXPECT_EQ(w.counts.auto_points, c.volume_envelope || c.mute_envelope ? 2u : 0u);
    if (c.automode) {
      // The envelopes come after the automation mode.
      EXPECT_LT(w.text.find("  MASTERAUTOMODE 1\n"), w.text.find("  <MASTER", w.text.find("MASTERAUTOMODE")));
    }
  }
  // The master fader's facts: the last matching record's.
  const std::vector<ptxread::TrackMix> mixes = {master(12), with_volume};
  MasterInputs in;
  in.master_name = "Master 1";
  in.mixes = &mixes;
  const Written w = write(in);
  EXPECT_EQ(w.timeline.master.name, "Master 1");
  // The facts keep the fader's own -6 dB, although the volume line of such a record is written as
  // 1. The +12 dB of the earlier record must not remain.
  EXPECT_EQ(w.timeline.master.fader_db, -6);
  EXPECT_TRUE(w.timeline.master.volume_automated);
  EXPECT_EQ(w.notes.master_fader_name, "Master 1");
  EXPECT_EQ(w.notes.master_track_name, "Master 1");
  EXPECT_EQ(w.notes.master_fader_automated, 1);
  EXPECT_EQ(w.counts.master_fader_db, -6);
  // Without a master record the facts keep their reset values.
  const Written none = write(MasterInputs{});
  EXPECT_EQ(none.timeline.master.name, "");
  EXPECT_FALSE(none.timeline.master.volume_automated);
}

// What the master and the markers settle for one conversion is reset before the next.
TEST(RevMaster, TheTimelineIsResetWithTheConversion) {
  RevTimeline& t = revconv::state().timeline;
  // Each field gets a value that differs from its reset value, since a field already at that value
  // would pass without being reset. Index 4, for example, sets -6 dB and known 1.
  t.pan_law = revutil::pan_law_for_index(4);
  t.master = MasterFaderState{"Master 1", -6, true};
  t.marker_zones = {{1.0, 29}};
  t.zones_by_start = t.marker_zones;
  t.marker_zones_incomplete = true;
  t.clip_color_mode = 6;
  t.written_color_indexes = {30};
  revconv::reset_state();
  const RevTimeline& reset = revconv::state().timeline;
  EXPECT_EQ(reset.pan_law.law_db, -3.0);
  // The reset law has the gain that index 2 writes, but with known 0: no Pan Depth has been read
  // yet.
  EXPECT_EQ(reset.pan_law.centre_gain, 0.7071312007);
  EXPECT_EQ(reset.pan_law.known, 0);
  EXPECT_EQ(reset.master.name, "");
  EXPECT_TRUE(reset.marker_zones.empty() && reset.zones_by_start.empty());
  EXPECT_FALSE(reset.marker_zones_incomplete);
  EXPECT_EQ(reset.clip_color_mode, -1);
  EXPECT_TRUE(reset.written_color_indexes.empty());
}

// The GRID line goes between the pan law and the master volume. grid_usable alone decides whether
// it is written: the second call still has a grid of 0.25 and writes none. No Pan Depth is set,
// hence the fallback PANLAW.
TEST(RevMaster, GridLine) {
  MasterInputs in;
  in.grid_usable = true;
  in.grid = 0.25;
  EXPECT_NE(write(in).text.find("  PANLAW 0.7079457844\n  GRID 3199 8 0.25 8 1 0 0 0\n  MASTER_VOLUME"), std::string::npos);
  in.grid_usable = false;
  EXPECT_EQ(write(in).text.find("GRID"), std::string::npos);
}

// The main master takes rank 1 and the listed names follow in their order. Path and id are looked
// up by name among the strips: the first "Master 1" strip supplies them, "Sub" has an empty path
// and so no path field, and "Lost" has no strip, which leaves rank and name. "Audio 1" is not
// asked for and gets no block. Ids are 16 hex digits, so 0x2A becomes 000000000000002a.
TEST(RevMaster, MasterFaderBlocks) {
  std::vector<MasterStrip> strips = {{"Audio 1", "Out 1-2", 5, true},
                                     {"Master 1", "Out 1-2", 0x0000000100000002ull, true},
                                     {"Master 1", "other", 0, false},
                                     {"Sub", "", 0x2Aull, true}};
  std::string out;
  revconv::write_master_fader_blocks(out, "Master 1", {"Sub", "Lost"}, strips);
  EXPECT_EQ(out,
            "  <PROTOOLS\n    MASTER_FADER rank=1 name=\"Master 1\" path=\"Out 1-2\" path_id=0000000100000002\n  >\n"
            "  <PROTOOLS\n    MASTER_FADER rank=2 name=\"Sub\" path_id=000000000000002a\n  >\n"
            "  <PROTOOLS\n    MASTER_FADER rank=3 name=\"Lost\"\n  >\n");
  // The writer appends, so the earlier blocks must go before the check that no names give no text.
  out.clear();
  revconv::write_master_fader_blocks(out, "", {}, strips);
  EXPECT_EQ(out, "");
}

// The real sessions through the conversion state: FoolMe's and GAM250's Pan Depth (index 2)
// gives -3 dB without flags, and the pan law reaches the pan helpers' settings.
class RevMasterReal : public revtest::RevTest {};

TEST_F(RevMasterReal, RealSessionsPanLaw) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const testing::RealSession& session : testing::real_sessions()) {
    const std::string key = session.key;
    if (key != "FM" && key != "GAM") continue;
    SCOPED_TRACE(session.name);
    ASSERT_TRUE(revtest::load_real(session));
    RevState& s = revconv::state();
    // What the project head reads.
    s.writing.pan_depth_menu = ptxread::read_pan_depth(s.session->bytes().data(), s.session->length());
    EXPECT_EQ(s.writing.pan_depth_menu, 2);
    std::string out;
    // This overload takes the Pan Depth index from the conversion state, so it has to be stored
    // there first.
    revconv::write_master_track(out, {}, "");
    EXPECT_NE(out.find("\n  PANLAW 0.7071312007\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("PANLAWFLAGS"), std::string::npos);
    // The state and the pan helpers hold the gain at full precision; the PANLAW line shows the
    // same number rounded to ten decimals, 0.7071312007.
    EXPECT_EQ(s.pan_law_gain, 0.7071312006813011);
    EXPECT_EQ(revutil::pan_settings().center_gain, 0.7071312006813011);
    EXPECT_EQ(s.notes.panlaw_known, 1);
    s.session.reset();
  }
}

}  // namespace
}  // namespace korrin
