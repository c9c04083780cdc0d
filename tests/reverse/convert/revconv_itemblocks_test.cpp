// The item's PROTOOLS blocks of the middle-model output: each block's lines in their order, the
// fade records' name texts (an index outside a table written as the number), loop passes, and a
// clip-gain line without present points.
#include "convert/ptx_revconv_itemblocks.h"

#include <gtest/gtest.h>

#include <string>

namespace korrin {
namespace {

// Shared by both fade tests, which change single fields from here. The anchor and second type are
// left unset, so the line it gives ends at total_samples.
RevFadeRecord boat_fade_out() {
  RevFadeRecord r;
  r.record = 0;
  r.kind = 2;
  r.slope = 2;
  r.type = 0;
  r.value = -8908;
  r.has_type = 1;
  r.pre_samples = 51712;
  r.total_samples = 51712;
  return r;
}

TEST(RevItemBlocks, FadeRecordLines) {
  RevFadeRecord r = boat_fade_out();
  EXPECT_EQ(revconv::fade_record_line("FADE_OUT", r),
            "        FADE_OUT record=0 kind=fade_out slope=equal_gain type=standard value=-8908 "
            "pre_samples=51712 total_samples=51712\n");
  // Anchor kind 1 adds anchor_samples at the end of the line. The value is 2^32 - 1, which would
  // print as -1 if it were narrowed to a signed 32-bit integer on the way.
  r.anchor_kind = 1;
  r.anchor = 4294967295LL;
  EXPECT_EQ(revconv::fade_record_line("FADE_OUT", r),
            "        FADE_OUT record=0 kind=fade_out slope=equal_gain type=standard value=-8908 "
            "pre_samples=51712 total_samples=51712 anchor_samples=4294967295\n");
  // Kind 0 and slope 5 have no name and print as digits, as does type2 7, while type 2 still reads
  // "preset". Anchor kind 4 is unknown too, but there the whole field is dropped, since the number
  // would have no unit.
  RevFadeRecord odd;
  odd.record = 3;
  odd.kind = 0;
  odd.slope = 5;
  odd.has_type = 1;
  odd.type = 2;
  odd.value = 3;
  odd.has_type2 = 1;
  odd.type2 = 7;
  odd.value2 = -1;
  odd.anchor_kind = 4;
  EXPECT_EQ(revconv::fade_record_line("FADE_IN", odd),
            "        FADE_IN record=3 kind=0 slope=5 type=preset value=3 type2=7 value2=-1 pre_samples=0 "
            "total_samples=0\n");
  EXPECT_EQ(revconv::fade_anchor_text(2), "anchor_ticks");
  EXPECT_EQ(revconv::fade_anchor_text(3), "group_anchor_samples");
  EXPECT_EQ(revconv::fade_kind_text(1), "crossfade");
  EXPECT_EQ(revconv::fade_kind_text(3), "fade_in");
  EXPECT_EQ(revconv::fade_slope_text(1), "equal_power");
  EXPECT_EQ(revconv::fade_slope_text(3), "none");
  EXPECT_EQ(revconv::fade_type_text(1), "s_curve");
  // A negative index must be caught as well as one past the end, or the lookup would read before
  // the table.
  EXPECT_EQ(revconv::fade_type_text(-1), "-1");
}

TEST(RevItemBlocks, EveryBlockInOrder) {
  RevClip c;
  c.name = "Gtr-01";
  // The double quotes inside this name make the writer wrap it in single quotes.
  c.effects = {{"Input Trim", 0.75}, {"Phase \"Switch\"", 1}};
  c.group_clip = 2;
  c.group_instance = 5;
  c.group_ticks = 1;
  // Only the low 32 bits are written: 1000000960000 mod 2^32 = 3568547328.
  c.group_position = 1000000000000LL + 960000;
  c.group_muted = 1;
  c.placement_pos = 96000;
  c.tick_based = 0;
  // Held in seconds and written in samples: 0.5 * 48000 = 24000. The row's source offset and
  // length are converted the same way, to 48000 and 96000.
  c.sync_offset = 0.5;
  c.row_entry = 4;
  c.row_marker = 1;
  c.row_source_offset = 1.0;
  c.row_length = 2.0;
  c.gain_entry = 9;
  ClipGainPoint a, b;
  a.position = 0;
  a.raw_db = -3.5f;
  b.position = 4800;
  b.raw_db = 1.25f;
  // A point that is not real is neither counted nor written, so two points give points=1 and a
  // single CLIP_GAIN_POINT line.
  b.real = false;
  c.gain_points = {a, b};
  c.color_index = 12;
  c.has_color = 1;
  // The fade-out is filled in first, yet FADE_IN is expected ahead of FADE_OUT: the order belongs
  // to the writer.
  c.fade_out_record = boat_fade_out();
  c.fade_in_record = boat_fade_out();
  c.fade_in_record.record = 1;
  c.fade_in_record.kind = 3;
  // Without has_type both type and value are left out, even though the copied record still holds
  // -8908.
  c.fade_in_record.has_type = 0;
  c.fade_in_record.anchor_kind = 2;
  c.fade_in_record.anchor = 17;
  RevWarpMaps maps;
  // Maps are found by clip name. Each node is a warped position and then a source sample, and
  // 12.25 becomes origin_samples, a field that is absent when no origin is given.
  set_warp_maps(maps, {{"Gtr-01", {{0, 0}, {100.5, 96000}}}}, {{"Gtr-01", 12.25}}, {"Gtr-01"});
  std::string out;
  revconv::write_item_protools(out, c, maps, 48000);
  EXPECT_EQ(out,
            "      <PROTOOLS\n        CLIP_EFFECTS params=2\n"
            "        CLIP_EFFECT name=\"Input Trim\" value=0.75\n"
            "        CLIP_EFFECT name='Phase \"Switch\"' value=1\n      >\n"
            "      <PROTOOLS\n        CLIP_GROUP_PIECE group=2 instance=5 unit=ticks position_low32=3568547328 muted=1\n"
            "      >\n"
            "      <PROTOOLS\n        PLACEMENT unit=samples position=96000 sync_samples=24000\n"
            "        ROW entry=4 marker=1 source_samples=48000 length_samples=96000\n"
            "        ELASTIC_MAP unit=samples nodes=2 origin_samples=12.25\n"
            "        ELASTIC_NODE warped=0 source_samples=0\n"
            "        ELASTIC_NODE warped=100.5 source_samples=96000\n      >\n"
            "      <PROTOOLS\n        CLIP_GAIN entry=9 points=1 travel=pt_clipgain\n"
            "        CLIP_GAIN_POINT source_samples=0 db=-3.5\n      >\n"
            "      <PROTOOLS\n        COLOR index=12\n      >\n"
            "      <PROTOOLS\n"
            "        FADE_IN record=1 kind=fade_in slope=equal_gain pre_samples=51712 total_samples=51712 anchor_ticks=17\n"
            "        FADE_OUT record=0 kind=fade_out slope=equal_gain type=standard value=-8908 pre_samples=51712 "
            "total_samples=51712\n      >\n");
}

TEST(RevItemBlocks, LoopPassesGainLinesWithoutPointsAndPlainClips) {
  RevClip c;
  c.name = "Loop";
  c.placement_pos = 1000000000000LL + 5;
  c.tick_based = 1;
  // Counted from zero and written from one, so 2 gives loop_pass=3. That field replaces the unit
  // and position, and the ROW line is dropped although row_entry is set.
  c.loop_pass = 2;
  c.row_entry = 0;
  c.row_length = 1;
  // Entry 0 is a valid index, not a missing one: the CLIP_GAIN header is written even with
  // points=0.
  c.gain_entry = 0;
  ClipGainPoint stand_in;
  stand_in.real = false;
  c.gain_points = {stand_in};
  RevWarpMaps maps;
  set_warp_maps(maps, {{"Loop", {{1000000000000.0, 0}, {1000000960000.0, 48000}}}}, {}, {});
  std::string out;
  revconv::write_item_protools(out, c, maps, 48000);
  EXPECT_EQ(out,
            "      <PROTOOLS\n        PLACEMENT loop_pass=3\n"
            "        ELASTIC_MAP unit=ticks nodes=2\n"
            "        ELASTIC_NODE warped=1000000000000 source_samples=0\n"
            "        ELASTIC_NODE warped=1000000960000 source_samples=48000\n      >\n"
            "      <PROTOOLS\n        CLIP_GAIN entry=0 points=0 travel=pt_clipgain\n      >\n");
  // With loop_pass 0 the position and ROW line return: 1000000000005 mod 2^32 = 3567587333. The
  // empty maps remove the ELASTIC lines.
  c.loop_pass = 0;
  out.clear();
  revconv::write_item_protools(out, c, RevWarpMaps{}, 48000);
  // Cut at the first closing line, so only the placement block is compared and not the gain block
  // after it.
  EXPECT_EQ(out.substr(0, out.find("      >\n")),
            "      <PROTOOLS\n        PLACEMENT unit=ticks position_low32=3567587333\n"
            "        ROW entry=0 source_samples=0 length_samples=48000\n");
  // A clip without any of these facts writes nothing.
  out.clear();
  RevClip plain;
  // A placement_pos of -1 means no placement. The maps passed below hold only "Loop", so this
  // unnamed clip gets no elastic lines either.
  plain.placement_pos = -1;
  revconv::write_item_protools(out, plain, maps, 48000);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace korrin
