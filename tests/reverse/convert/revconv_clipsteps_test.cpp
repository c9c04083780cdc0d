// The fade, warp, clip-gain, Clip Effects and pitch steps run on the real sessions after the
// clips stage's first steps (seeds from the reading stage, playlists matched, timebases, the
// timeline, placements, clip groups with this change's fade shapes, one clip per start), in the
// stage's order, and the item writer writes what they found: the fades as
// FADEIN and FADEOUT (or the take envelope), and for the middle model the fade records.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "convert/ptx_revconv_clipgroups.h"
#include "convert/ptx_revconv_clips.h"
#include "convert/ptx_revconv_fades.h"
#include "convert/ptx_revconv_gain.h"
#include "convert/ptx_revconv_itemblocks.h"
#include "convert/ptx_revconv_items.h"
#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_placements.h"
#include "convert/ptx_revconv_read.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_takeenv.h"
#include "convert/ptx_revconv_warp.h"
#include "rev_run.h"
#include "support/plain_sessions.h"
#include "support/support.h"
#include "write/ptx_revutil_levels.h"

namespace korrin {
namespace {

class RevClipSteps : public revtest::RevTest {
 protected:
  void TearDown() override {
    revconv::reset_item_writing();
    revconv::reset_state();
    revtest::RevTest::TearDown();
  }

  // Loads the session and runs the reading stage and the clips stage's steps up to the entry
  // names, this change's steps among them in their places.
  bool run_steps(const std::string& key) {
    revconv::reset_state();
    revconv::reset_item_writing();
    revdecoders::bound() = revdecoders::built();
    RevOptions options;
    for (const testing::RealSession& real : testing::real_sessions()) {
      if (key == real.key) options.input = testing::fixture(real.path).string();
    }
    int result = 1;
    if (!revconv::load_session(options, result) || !revconv::read_stage(options, result)) return false;
    RevState& s = revconv::state();
    const uint8_t* bytes = s.session->bytes().data();
    const uint64_t length = s.session->length();
    revconv::match_playlists(bytes, length);
    revconv::decide_timebases();
    revconv::place_on_timeline();
    const revutil::TimeBase& base = revutil::time_base();
    RevReading& r = s.reading;
    RevClipsStage& c = s.clips;
    std::vector<uint64_t> sync;                                                                  // step 5
    std::vector<ptxread::ClipGroup> groups;
    std::vector<ptxread::GroupContents> contents;
    ptxread::read_clip_list(bytes, length, sync);
    ptxread::ClipLengths lengths;
    for (const ptxread::SessionRegion& region : s.lists.regions) lengths.emplace(region.index, region.length);
    ptxread::read_clip_groups(bytes, length, groups, contents, &lengths);
    revconv::filter_group_placements(r.track_clips, r.entry_list, c.matched, c.playlists);
    revconv::read_fade_records(bytes, length, false, s.clip_facts.fades);                       // step 6
    revconv::apply_placements(r.track_clips, r.entry_list, c.matched, c.playlists, s.clip_facts.fades,  // step 7
                              false, s.counts);
    RevGroupSources sources;                                                                    // step 8
    sources.clip_list = &groups;
    sources.contents = &contents;
    sources.regions = &s.lists.regions;
    sources.sync_offsets = r.clip_list_aligned ? &sync : nullptr;
    sources.fades = &s.clip_facts.fades;
    revconv::lay_out_clip_groups(r.track_clips, r.entry_list, r.entry_names, c.matched, c.playlists, c.tick_based,
                                 sources, base, revconv::group_fade_shapes(s.counts, s.plain_fades), s.layout,
                                 s.counts, s.notes);
    revconv::keep_one_per_start(r.track_clips, c.kept, c.set_aside, c.row_tracks);             // step 9
    revconv::read_warp_maps(bytes, length, s.clip_facts.warps);                                 // step 10
    revconv::set_warped_lengths(s.clips.kept, s.clip_facts.warps, base);
    revconv::bind_fades(s.clips.kept, s.reading.entry_list, s.clips.matched, s.clips.playlists,  // step 11
                        s.clips.tick_based, s.clip_facts.fades, s.clip_facts.warps, base, s.plain_fades,
                        s.counts);
    RevClipGains gains;                                                                         // step 12
    revconv::read_clip_gain(bytes, length, gains, s.counts);
    revconv::apply_clip_gain(s.clips.kept, gains, s.counts, s.notes);
    std::map<std::string, std::vector<ClipEffectParam>> effects;                                // step 13
    ptxread::read_clip_effects(bytes, length, effects);
    revconv::apply_clip_effects(s.clips.kept, effects, s.counts);
    revconv::stretch_from_warp_maps(s.clips.kept, s.clip_facts.warps, base, s.counts);         // step 15
    std::map<std::string, double> pitch;                                                        // step 16
    ptxread::read_clip_pitch(bytes, length, pitch);
    revconv::apply_pitch(s.clips.kept, pitch, s.counts);
    revconv::keep_row_lengths();                                                                // step 17
    revconv::stretch_from_spacing(s.clips.kept, s.clip_facts.warps, s.reading.entry_names, s.counts,  // step 18
                                  s.notes);
    // The item writer's hooks for the take envelope and the item blocks.
    RevItemWriting& iw = revconv::item_writing();
    iw.take_envelope = [](std::string& out, const RevClip& clip, const RevItemFades& fades) {
      RevState& st = revconv::state();
      revconv::write_take_envelope(out, clip, fades.in_envelope, fades.out_envelope, st.session_rate_hz,
                                   st.counts);
    };
    iw.protools_blocks = [](std::string& out, const RevClip& clip, int) {
      RevState& st = revconv::state();
      revconv::write_item_protools(out, clip, st.clip_facts.warps, st.session_rate_hz);
    };
    return true;
  }

  // The items of one track index's kept clips.
  static std::string items_of(uint16_t index) {
    RevTrack t;
    t.name = t.pt_name = revconv::state().reading.entry_names[index];
    t.clips = revconv::state().clips.kept[index];
    std::string out;
    revconv::write_audio_items(out, t);
    return out;
  }
};

std::vector<std::string> lines_with(const std::string& text, const std::string& head) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.find(head) != std::string::npos) out.push_back(line);
    at = end + 1;
  }
  return out;
}

// RegionTest's fades, all equal gain, standard, value 0: shape 0 as item fades.
TEST_F(RevClipSteps, RegionTestItemsCarryTheirFades) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  ASSERT_TRUE(run_steps("RT"));
  const RevState& s = revconv::state();
  EXPECT_EQ(s.counts.fade_ins, 3u);
  EXPECT_EQ(s.counts.fade_outs, 3u);
  EXPECT_EQ(s.counts.fades_off_edge, 0u);
  std::map<std::string, std::vector<std::string>> fades;
  for (const auto& [index, clips] : s.clips.kept) {
    const std::string text = items_of(index);
    for (const std::string& line : lines_with(text, "FADE")) {
      if (line.find(" 0 0.0000000000 ") == std::string::npos) fades[s.reading.entry_names.at(index)].push_back(line);
    }
  }
  EXPECT_EQ(fades["Track_Name"], (std::vector<std::string>{"      FADEIN 0 11.1111111111 0 0 0 0 0"}));
  EXPECT_EQ(fades["Audio 1"], (std::vector<std::string>{"      FADEOUT 0 10.2040816327 0 0 0 0 0"}));
  EXPECT_EQ(fades["Audio 3"], (std::vector<std::string>{"      FADEIN 0 5.2154195011 0 0 0 0 0",
                                                        "      FADEOUT 0 6.5759637188 0 0 0 0 0",
                                                        "      FADEIN 0 5.2154195011 0 0 0 0 0",
                                                        "      FADEOUT 0 6.5759637188 0 0 0 0 0"}));
  EXPECT_EQ(s.counts.fade_envelopes, 0u);
  // Six items, none from a fade row.
  size_t items = 0;
  for (const auto& [index, clips] : s.clips.kept) items += clips.size();
  EXPECT_EQ(items, 6u);
}

// GAM250: every fade row of a matched playlist bound; BoatMoving's fades drawn by the take
// envelope where the fit says so, and its fade-out record in the middle model's blocks.
TEST_F(RevClipSteps, Gam250FadesAndTheirRecords) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  ASSERT_TRUE(run_steps("GAM"));
  RevState& s = revconv::state();
  EXPECT_EQ(s.counts.fade_ins, 1u);
  EXPECT_EQ(s.counts.fade_outs, 3u);
  EXPECT_EQ(s.counts.crossfades_written, 49u);
  EXPECT_EQ(s.counts.crossfades_off_middle, 49u);  // none has its splice in its middle
  EXPECT_EQ(s.counts.fades_off_edge, 0u);
  EXPECT_EQ(s.counts.fade_records_odd, 0u);
  s.writing.model_output = true;
  std::string boat;
  for (const auto& [index, clips] : s.clips.kept) {
    if (s.reading.entry_names.at(index) == "BoatMoving") boat += items_of(index);
  }
  const std::vector<std::string> out = lines_with(boat, "FADE_OUT record=0 ");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].rfind("        FADE_OUT record=0 kind=fade_out slope=equal_gain type=standard value=-8908 "
                         "pre_samples=51712 total_samples=51712",
                         0),
            0u);
  // Both fades are drawn by the take envelope: the items' own fades are empty.
  EXPECT_EQ(lines_with(boat, "<VOLENV").size(), 2u);
  for (const std::string& line : lines_with(boat, "      FADE")) {
    if (line.rfind("      FADEIN ", 0) == 0 || line.rfind("      FADEOUT ", 0) == 0) {
      EXPECT_NE(line.find(" 0 0.0000000000 "), std::string::npos) << line;
    }
  }
  EXPECT_EQ(s.counts.fade_envelopes, 2u);
  // The session's one-point clip-gain entries draw no gain envelope.
  EXPECT_EQ(s.counts.clip_gain_envelopes, 0u);
}

}  // namespace
}  // namespace korrin
