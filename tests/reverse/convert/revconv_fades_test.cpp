// Fades: binding fade placements to kept clip edges (fade-outs, fade-ins, crossfades extended
// or kept in place), the REAPER shape of each Pro Tools shape and the fit table's lookup, the
// envelope marks, and the real sessions' fade rows.
#include "convert/ptx_revconv_fades.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <map>
#include <string>
#include <vector>

#include "convert/ptx_revconv_clipgroups.h"
#include "decode/ptx_ptxread_model.h"
#include "support/plain_sessions.h"
#include "support/support.h"

namespace korrin {
namespace {

constexpr double kRate = 48000;
constexpr uint64_t kTicks = 1000000000000ULL;

ptxread::SessionFade fade_record(uint32_t kind, double pre, double total, uint32_t slope = 2,
                                 uint32_t type = 0, int32_t value = 0) {
  ptxread::SessionFade f;
  f.kind = kind;
  f.pre_samples = pre;
  f.total_samples = total;
  f.slope = slope;
  f.in_type = f.out_type = type;
  f.in_value = f.out_value = value;
  f.has_curve = true;
  return f;
}

RevClip clip_at(double position, double length, double source_offset = 1.0, int32_t row = -1) {
  RevClip c;
  c.position = position;
  c.length = length;
  c.source_offset = source_offset;
  c.row_entry = row;
  return c;
}

// One track (index 1, playlist 0) and its playlist's rows: (fade flag, reference, position).
struct Track {
  std::map<uint16_t, std::vector<RevClip>> kept;
  ptxread::AudioPlaylist list;
  std::vector<ptxread::SessionFade> fades;
  bool ticks = false;
  revutil::TimeBase base;
  RevCounts counts;
  bool plain = false;
  std::vector<std::string> lost;  // the lost fades named

  void row(int32_t fade, int32_t ref, uint64_t position) {
    list.fade.push_back(fade);
    list.clip.push_back(ref);
    list.position.push_back(position);
  }
  std::vector<RevClip>& clips() { return kept[1]; }
  void bind() {
    base.rate = kRate;
    const std::vector<uint16_t> entries = {1};
    const std::vector<RevMatchedPlaylist> matched = {{"Gtr", ticks, 0}};
    revconv::bind_fades(kept, entries, matched, {list}, {{1, ticks}}, fades, RevWarpMaps{}, base,
                        plain, counts, &lost);
  }
};

TEST(RevFades, AFadeOutBindsWithin5MsOfAClipEnd) {
  struct Case {
    const char* name;
    double after_end;  // seconds from the clip's end to the fade's position
    bool binds;
  };
  for (const Case& c : std::vector<Case>{{"4 ms after", 0.004, true},
                                         {"6 ms after", 0.006, false},
                                         {"4 ms before", -0.004, true},
                                         {"exactly on", 0, true}}) {
    SCOPED_TRACE(c.name);
    Track t;
    t.clips().push_back(clip_at(1.0, 2.0));
    t.fades.push_back(fade_record(2, 4800, 4800));
    const uint64_t at = static_cast<uint64_t>(std::llround((3.0 + c.after_end) * kRate));
    t.row(1, 0, at);
    t.bind();
    const RevClip& clip = t.clips()[0];
    EXPECT_EQ(t.counts.fade_outs, c.binds ? 1u : 0u);
    EXPECT_EQ(t.counts.fades_off_edge, c.binds ? 0u : 1u);
    EXPECT_EQ(clip.fade_out_length, c.binds ? 0.1 : 0.0);
    EXPECT_EQ(clip.fade_out_record.record, c.binds ? 0 : -1);
    if (c.binds) {
      EXPECT_EQ(clip.fade_out_record.kind, 2);
      EXPECT_EQ(clip.fade_out_record.anchor, static_cast<int64_t>(at));
      EXPECT_EQ(clip.fade_out_record.anchor_kind, 1);
      EXPECT_EQ(clip.fade_out_record.has_type, 1);
      EXPECT_EQ(clip.fade_out_envelope, 0);
    }
  }
}

// A fade whose record is not understood is lost: counted, and named by its track and the clips
// whose edge it stands at, so that a user can find it.
TEST(RevFades, LostFadesNameTheirClips) {
  Track t;
  const auto named = [](RevClip c, const char* name) {
    c.name = name;
    return c;
  };
  t.clips().push_back(named(clip_at(0.0, 1.0), "A"));
  t.clips().push_back(named(clip_at(1.0, 1.0), "B"));
  t.clips().push_back(named(clip_at(3.0, 1.0), "Gtr_01"));
  t.fades.push_back(fade_record(0, 0, 0));  // a record of a width not read
  t.fades.push_back(fade_record(2, 0, 480));
  t.row(1, 0, 48000);      // between A and B
  t.row(1, 0, 4 * 48000);  // the end of Gtr_01
  t.row(1, 7, 9 * 48000);  // no such record, on no clip edge
  t.row(1, 1, 4 * 48000);  // an understood fade-out on Gtr_01
  t.bind();
  EXPECT_EQ(t.counts.fade_records_odd, 3u);
  EXPECT_EQ(t.counts.fade_outs, 1u);
  EXPECT_EQ(t.lost, (std::vector<std::string>{"Gtr: \"A\" and \"B\" at 1.000 s", "Gtr: \"Gtr_01\" at 4.000 s",
                                              "Gtr: no clip edge at 9.000 s"}));
}

TEST(RevFades, FadeInsCrossfadesAndReferencesNotUnderstood) {
  Track t;
  t.clips().push_back(clip_at(0.0, 1.0));
  t.clips().push_back(clip_at(1.0, 1.0));
  t.clips().push_back(clip_at(5.0, 1.0));
  t.fades.push_back(fade_record(3, 0, 960));           // fade-in
  t.fades.push_back(fade_record(1, 2400, 4800));       // crossfade, half before the edit
  t.fades.push_back(fade_record(0, 0, 0));             // not understood
  t.row(1, 0, 5 * 48000);   // the third clip's start
  t.row(1, 1, 48000);       // the edit between the first two
  t.row(1, 2, 48000 * 4);   // kind 0
  t.row(1, 7, 48000 * 4);   // no such record
  t.row(1, 0, 48000 * 9);   // a fade-in on no clip start
  t.row(0, 0, 0);           // a clip row, not a fade
  t.bind();
  EXPECT_EQ(t.counts.fade_ins, 1u);
  EXPECT_EQ(t.counts.crossfades_written, 1u);
  EXPECT_EQ(t.counts.crossfades_off_middle, 0u);  // its splice is the middle
  EXPECT_EQ(t.counts.fade_records_odd, 2u);
  EXPECT_EQ(t.counts.fades_off_edge, 1u);
  const std::vector<RevClip>& c = t.clips();
  ASSERT_EQ(c.size(), 3u);
  // The crossfade extends both clips so that they overlap by its length.
  EXPECT_EQ(c[0].crossfaded, 1);
  EXPECT_DOUBLE_EQ(c[0].length, 1.05);
  EXPECT_DOUBLE_EQ(c[0].fade_out_length, 0.1);
  EXPECT_DOUBLE_EQ(c[1].position, 0.95);
  EXPECT_DOUBLE_EQ(c[1].source_offset, 0.95);
  EXPECT_DOUBLE_EQ(c[1].length, 1.05);
  EXPECT_DOUBLE_EQ(c[1].fade_in_length, 0.1);
  EXPECT_EQ(c[0].fade_out_record.record, 1);
  EXPECT_EQ(c[1].fade_in_record.record, 1);
  EXPECT_DOUBLE_EQ(c[2].fade_in_length, 0.02);
  EXPECT_EQ(c[2].fade_in_record.kind, 3);
}

// A crossfade written as two overlapping items is counted when its splice is not where a session
// made from those items again puts it, the middle of the overlap (rounded down); one whose
// clips keep their places (the right clip starts at its file's first sample) is not.
TEST(RevFades, CrossfadesOffTheMiddleAreCounted) {
  struct Case {
    double pre, total, source_offset;
    uint32_t off_middle;
  };
  const std::vector<Case> cases = {
      {2400, 4800, 1.0, 0}, {2400, 4801, 1.0, 0}, {2401, 4801, 1.0, 1},
      {2401, 4800, 1.0, 1}, {1200, 4800, 1.0, 1}, {1200, 4800, 0.0, 0},
  };
  for (const Case& c : cases) {
    Track t;
    t.clips().push_back(clip_at(0.0, 1.0));
    t.clips().push_back(clip_at(1.0, 1.0, c.source_offset));
    t.fades.push_back(fade_record(1, c.pre, c.total));
    t.row(1, 0, 48000);
    t.bind();
    EXPECT_EQ(t.counts.crossfades_written, 1u) << c.pre << " of " << c.total;
    EXPECT_EQ(t.counts.crossfades_off_middle, c.off_middle) << c.pre << " of " << c.total;
  }
}

// A crossfade whose right clip starts at its file's first sample cannot reach back: both clips
// keep their places, the part before the edit as fade-out and the part after it as fade-in.
TEST(RevFades, ACrossfadeOnAFilesFirstSampleKeepsBothPlaces) {
  Track t;
  t.clips().push_back(clip_at(0.0, 1.0));
  t.clips().push_back(clip_at(1.0, 1.0, 0.0));
  t.fades.push_back(fade_record(1, 1200, 4800, 2, 0, -9000));  // a fit-table shape: deviation > 0
  t.row(1, 0, 48000);
  t.bind();
  const std::vector<RevClip>& c = t.clips();
  EXPECT_EQ(t.counts.crossfades_written, 1u);
  EXPECT_DOUBLE_EQ(c[0].length, 1.0);
  EXPECT_DOUBLE_EQ(c[1].position, 1.0);
  EXPECT_DOUBLE_EQ(c[0].fade_out_length, 0.025);
  EXPECT_DOUBLE_EQ(c[1].fade_in_length, 0.075);
  EXPECT_EQ(c[0].crossfaded, 1);
  EXPECT_EQ(c[0].fade_out_envelope, 0);
  EXPECT_EQ(c[1].fade_in_envelope, 0);
  EXPECT_EQ(t.counts.fades_nearest, 2u);  // both deviations counted
}

// The placement rows decide between clips that share the edge: the clip of the latest row before
// the fade's row wins over a nearer clip placed by no row.
TEST(RevFades, TheRowBeforeTheFadeWinsTheLeftClip) {
  Track t;
  t.clips().push_back(clip_at(0.0, 0.998, 1.0, 0));
  t.clips().push_back(clip_at(0.5, 0.5, 1.0, -1));
  t.fades.push_back(fade_record(2, 0, 480));
  t.row(0, 0, 0);
  t.row(1, 0, 48000);
  t.bind();
  EXPECT_DOUBLE_EQ(t.clips()[0].fade_out_length, 0.01);
  EXPECT_EQ(t.clips()[1].fade_out_length, 0);
}

// Odd records cost only themselves: rows whose lists differ in length, clips at no number, an
// entry list longer than its matches, a match past the playlists.
TEST(RevFades, OddRecordsCostOnlyThemselves) {
  Track t;
  t.clips().push_back(clip_at(std::nan(""), 1.0));
  t.clips().push_back(clip_at(0.0, std::numeric_limits<double>::infinity()));
  t.clips().push_back(clip_at(2.0, 1.0));
  t.fades.push_back(fade_record(2, 0, 480));
  t.row(1, 0, 3 * 48000);
  t.row(1, 0, 0);
  t.list.clip.pop_back();  // the second row has no reference
  t.bind();
  EXPECT_EQ(t.counts.fade_outs, 1u);
  EXPECT_DOUBLE_EQ(t.clips().back().fade_out_length, 0.01);

  std::map<uint16_t, std::vector<RevClip>> kept = {{1, {clip_at(0, 1)}}, {2, {clip_at(0, 1)}}};
  RevCounts counts;
  revconv::bind_fades(kept, {1, 2, 3}, {{"A", false, 5}}, {}, {}, t.fades, RevWarpMaps{}, revutil::TimeBase{},
                      false, counts);
  EXPECT_EQ(counts, RevCounts{});
}

// A tick-based fade past 2^32 ticks is timed from its whole stored position, not its low 32 bits.
TEST(RevFades, TickFadesUseTheWhole40BitPosition) {
  revutil::TimeBase base;
  base.rate = kRate;
  const revutil::PositionClock clock(base);
  const uint64_t beyond = (uint64_t{1} << 32) + 1920000;  // 2237.1 s at 120 BPM
  EXPECT_DOUBLE_EQ(revconv::fade_time(kTicks + beyond, true, clock, base), static_cast<double>(beyond) / 1920000);
  EXPECT_DOUBLE_EQ(revconv::fade_time(kTicks + 1920000, true, clock, base), 1.0);
  EXPECT_DOUBLE_EQ(revconv::fade_time(3567587328ULL + 1920000, true, clock, base), 1.0);  // low 32 bits only
  EXPECT_DOUBLE_EQ(revconv::fade_time(48000, false, clock, base), 1.0);
  EXPECT_DOUBLE_EQ(revconv::fade_time((uint64_t{1} << 32) + 48000, false, clock, base),
                   static_cast<double>((uint64_t{1} << 32) + 48000) / kRate);

  Track t;
  t.ticks = true;
  const double end = static_cast<double>(beyond) / 1920000;
  t.clips().push_back(clip_at(end - 1, 1.0));
  t.fades.push_back(fade_record(2, 0, 4800));
  t.row(1, 0, kTicks + beyond);
  t.bind();
  EXPECT_EQ(t.counts.fade_outs, 1u);
  EXPECT_EQ(t.clips()[0].fade_out_record.anchor_kind, 2);
  EXPECT_EQ(t.clips()[0].fade_out_record.anchor, static_cast<int64_t>((kTicks + beyond) & 0xFFFFFFFFULL));
}

TEST(RevFades, ShapeCodes) {
  struct Case {
    const char* name;
    uint32_t slope, type;
    int32_t value;
    int side;
    double shape, curve, deviation;
  };
  const int in = revutil::kFadeInSide, out = revutil::kFadeOutSide;
  const std::vector<Case> cases = {
      {"standard 8 is plain", 2, 0, 8, in, 0, 0, 0},
      {"standard -8 is plain", 2, 0, -8, out, 0, 0, 0},
      {"standard 9 from the table's first row", 2, 0, 9, in, 2, 0.43, 1.2},
      {"preset 3, equal power, fade-in", 1, 2, 3, in, 6, 1, 99},
      {"preset -3, fade-in", 2, 2, -3, in, 6, -1, 99},
      {"preset 3, fade-out", 2, 2, 3, out, 6, -1, 99},
      {"equal power standard 0", 1, 0, 0, in, 7, 0, 0},
      {"equal power S-curve 0, in", 1, 1, 0, in, 1, 0.31, 1.52},
      {"equal power S-curve 0, out", 1, 1, 0, out, 5, -0.06, 0.4},
      {"preset -2 in", 2, 2, -2, in, 4, -0.79, 0.48},
      {"preset -1 out", 2, 2, -1, out, 2, 0.8, 0},
      {"preset 1 in", 2, 2, 1, in, 2, 0.92, 0.94},
      {"preset 2 out", 2, 2, 2, out, 7, -0.97, 2.42},
      {"preset 0", 2, 2, 0, in, 0, 0, 0},
      {"equal power 4000 fade-in", 1, 0, 4000, in, 7, 0.19, 0.3},
      {"equal power S-curve -4000 fade-out", 1, 1, -4000, out, 2, -0.46, 2.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RevCounts counts;
    const RevFadeShape s =
        revutil::fade_shape_code(fade_record(1, 0, 100, c.slope, c.type, c.value), c.side, counts);
    EXPECT_EQ(s.shape, c.shape);
    EXPECT_DOUBLE_EQ(s.curve, c.curve);
    EXPECT_DOUBLE_EQ(s.deviation, c.deviation);
  }
}

// The lowest value a record can state takes the last row of its group, like the largest.
TEST(RevFades, TheLowestValueTakesTheLastRow) {
  RevCounts counts;
  const RevFadeShape lowest =
      revutil::fade_shape_code(fade_record(3, 0, 100, 2, 0, INT32_MIN), revutil::kFadeInSide, counts);
  const RevFadeShape last = revutil::fade_fit_lookup(revutil::fade_fit_table(), 2, 32767);
  EXPECT_EQ(lowest.shape, last.shape);
  EXPECT_EQ(lowest.curve, last.curve);
  EXPECT_EQ(lowest.deviation, last.deviation);
}

TEST(RevFades, ShapesNotMeasuredAndNeutralSCurvesAreCounted) {
  RevCounts counts;
  ptxread::SessionFade none = fade_record(2, 0, 100, 1, 0, 0);
  none.has_curve = false;
  EXPECT_EQ(revutil::fade_shape_code(none, revutil::kFadeOutSide, counts).shape, 7);  // equal power
  EXPECT_EQ(revutil::fade_shape_code(fade_record(2, 0, 100, 3, 2, 1), 0, counts).shape, 0);  // preset, slope none
  EXPECT_EQ(revutil::fade_shape_code(fade_record(2, 0, 100, 1, 2, 1), 0, counts).shape, 7);  // equal power preset 1
  EXPECT_EQ(counts.fade_shapes_unmeasured, 3u);
  EXPECT_EQ(revutil::fade_shape_code(fade_record(2, 0, 100, 2, 1, 5), 0, counts).shape, 0);
  EXPECT_EQ(counts.scurve_fades_straight, 1u);
}

std::vector<revutil::FadeFitRow> fake_table() {
  std::vector<revutil::FadeFitRow> table;
  for (int g = 0; g < revutil::kFadeFitGroups; ++g) {
    for (int32_t th : revutil::fade_fit_thresholds()) table.push_back({th, 1, th / 1000.0, 0.1});
  }
  return table;
}

// The lookup: the nearer row by threshold (the lower one on a tie), the larger deviation of the
// two rows, 0.6 at least when their shapes differ, none recorded at 0.25 or less.
TEST(RevFades, FitTableLookup) {
  std::vector<revutil::FadeFitRow> t = fake_table();
  const int g = 3;
  auto row = [&](int32_t threshold) -> revutil::FadeFitRow& {
    for (int i = 0; i < revutil::kFadeFitRows; ++i)
      if (t[g * revutil::kFadeFitRows + i].threshold == threshold) return t[g * revutil::kFadeFitRows + i];
    return t[0];
  };
  row(4000) = {4000, 7, 1.0, 0.7};
  row(4500) = {4500, 3, 0.5, 0.2};
  row(250) = {250, 2, 0.4, 0.3};
  row(32767) = {32767, 5, -0.5, 8};
  struct Case {
    int32_t magnitude;
    double shape, curve, deviation;
  };
  for (const Case& c : std::vector<Case>{{4100, 7, 1.0, 0.7},      // row 4000
                                         {4400, 3, 0.5, 0.7},      // nearer 4500
                                         {4250, 7, 1.0, 0.7},      // a tie: the lower row
                                         {4000, 7, 1.0, 0.7},      // exact: its own row
                                         {4500, 3, 0.5, 0},        // exact, 0.2 not recorded
                                         {100, 2, 0.4, 0.3},       // below the first row
                                         {32767, 5, -0.5, 8},      // the last row
                                         {40000, 5, -0.5, 8},      // past it
                                         {1100, 1, 1.0, 0}}) {     // same shapes, 0.1
    SCOPED_TRACE(c.magnitude);
    const RevFadeShape s = revutil::fade_fit_lookup(t, g, c.magnitude);
    EXPECT_EQ(s.shape, c.shape);
    EXPECT_DOUBLE_EQ(s.curve, c.curve);
    EXPECT_DOUBLE_EQ(s.deviation, c.deviation);
  }
  row(8000) = {8000, 6, 0, 0.1};  // shapes differ, both small: 0.6
  EXPECT_DOUBLE_EQ(revutil::fade_fit_lookup(t, g, 8200).deviation, 0.6);
  EXPECT_DOUBLE_EQ(revutil::fade_fit_lookup(t, 99, 8200).deviation, 0);  // no such group
}

// The table: 16 groups of the same 37 thresholds, with the measured rows as measured.
TEST(RevFades, FitTableRows) {
  const std::vector<revutil::FadeFitRow>& t = revutil::fade_fit_table();
  ASSERT_EQ(t.size(), 592u);
  const std::vector<int32_t>& th = revutil::fade_fit_thresholds();
  ASSERT_EQ(th.size(), 37u);
  EXPECT_EQ(th[15], 4000);
  EXPECT_EQ(th[16], 4500);
  EXPECT_EQ(th[24], 9000);
  EXPECT_EQ(th[36], 32767);
  for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].threshold, th[i % 37]);
  struct Given {
    int group, row;
    double shape, curve, deviation;
  };
  for (const Given& g : std::vector<Given>{{0, 0, 2, 0.43, 1.2},   {0, 15, 7, 1.0, 0.7},  {0, 36, 3, 1.0, 29.6},
                                           {1, 0, 2, 0.21, 0.2},   {1, 15, 4, 0.98, 0.1}, {1, 36, 1, 0.85, 3.1},
                                           {4, 0, 2, 0.32, 1.5},   {4, 15, 6, -0.01, 0.2}, {4, 36, 6, 0.33, 10.7},
                                           {8, 0, 7, 0.02, 0.1},   {8, 15, 7, 0.19, 0.3}, {8, 36, 1, 0.67, 1.3},
                                           {13, 0, 5, -0.07, 0.5}, {13, 15, 5, -0.19, 2.3}, {13, 36, 6, -0.05, 6.7},
                                           {15, 0, 5, -0.02, 0.1}, {15, 15, 2, -0.46, 2.3}, {15, 36, 7, 0.07, 3.5}}) {
    const revutil::FadeFitRow& r = t[static_cast<size_t>(g.group * 37 + g.row)];
    EXPECT_EQ(r.shape, g.shape) << g.group << "/" << g.row;
    EXPECT_EQ(r.curve, g.curve) << g.group << "/" << g.row;
    EXPECT_EQ(r.deviation, g.deviation) << g.group << "/" << g.row;
  }
}

TEST(RevFades, EnvelopeMarksAndPlainFades) {
  const ptxread::SessionFade f = fade_record(3, 0, 4800, 2, 0, 9000);
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain);
    RevCounts counts;
    RevClip c;
    c.fade_in_envelope = 1;
    revutil::fade_envelope_decision(c, revutil::kFadeInSide, f, 0, 0.1, plain, counts);
    EXPECT_EQ(c.fade_in_envelope, 0);  // no deviation: the mark is cleared
    revutil::fade_envelope_decision(c, revutil::kFadeInSide, f, 1.5, 0.1, plain, counts);
    EXPECT_EQ(c.fade_in_envelope, plain ? 0 : 1);
    EXPECT_EQ(counts.fades_nearest, plain ? 1u : 0u);
    EXPECT_EQ(counts.fades_nearest_worst_db, plain ? 1.5 : 0.0);
    if (!plain) {
      EXPECT_EQ(c.fade_in_params[0], 2);
      EXPECT_EQ(c.fade_in_params[1], 0);
      EXPECT_EQ(c.fade_in_params[2], 9000);
      EXPECT_EQ(c.fade_in_envelope_length, 0.1);
    }
  }
  RevCounts counts;
  revutil::count_level(99, counts);
  revutil::count_level(2.5, counts);
  revutil::count_level(1.0, counts);
  EXPECT_EQ(counts.fades_nearest, 3u);
  EXPECT_EQ(counts.fade_step_presets, 1u);
  EXPECT_EQ(counts.fades_nearest_worst_db, 2.5);
}

// The clip-group layout takes its fade shapes, records and counts from these helpers.
TEST(RevFades, TheGroupLayoutsFadeShapes) {
  RevCounts counts;
  const RevGroupFadeShapes shapes = revconv::group_fade_shapes(counts, true);
  double curve = 0, deviation = 0;
  EXPECT_EQ(shapes.shape_code(fade_record(3, 0, 100, 1, 2, 3), true, curve, deviation), 6);
  EXPECT_EQ(curve, 1);
  EXPECT_EQ(deviation, 99);
  EXPECT_EQ(shapes.shape_code(fade_record(2, 0, 100, 1, 1, 0), false, curve, deviation), 5);
  EXPECT_EQ(curve, -0.06);
  shapes.count_level(deviation);
  EXPECT_EQ(counts.fades_nearest, 1u);
  EXPECT_TRUE(shapes.plain_fades);
  const RevFadeRecord r = shapes.make_record(fade_record(3, 5, 50, 2, 0, 7), 9, true, 11, 3);
  EXPECT_EQ(r.record, 9);
  EXPECT_EQ(r.anchor_kind, 3);
  EXPECT_EQ(r.value, 7);
}

TEST(RevFades, FadePieces) {
  ptxread::SessionFade f = fade_record(3, 10, 20, 1, 1, -50);
  f.in2_type = 2;
  f.in2_value = 3;
  f.has_in2 = true;
  const RevFadeRecord in = revutil::make_fade_piece(f, 4, revutil::kFadeInSide, 777, 2);
  EXPECT_EQ(in.record, 4);
  EXPECT_EQ(in.kind, 3);
  EXPECT_EQ(in.slope, 1);
  EXPECT_EQ(in.type, 1);
  EXPECT_EQ(in.value, -50);
  EXPECT_EQ(in.has_type, 1);
  EXPECT_EQ(in.has_type2, 1);
  EXPECT_EQ(in.type2, 2);
  EXPECT_EQ(in.anchor, 777);
  EXPECT_EQ(in.anchor_kind, 2);
  EXPECT_EQ(in.pre_samples, 10);
  EXPECT_EQ(in.total_samples, 20);
  // The fade-out side of a fade-in record has no type to write; neither has a record without a shape.
  EXPECT_EQ(revutil::make_fade_piece(f, 4, revutil::kFadeOutSide, 0, 1).has_type, 0);
  EXPECT_EQ(revutil::make_fade_piece(f, 4, revutil::kFadeOutSide, 0, 1).has_type2, 0);
  f.has_curve = false;
  EXPECT_EQ(revutil::make_fade_piece(f, 4, revutil::kFadeInSide, 0, 1).has_type, 0);
}

// The real sessions' fade rows, bound to clips placed where the session's track entries place
// them (the stage's own placement steps come before this one; here each playlist is matched to
// the entries of the track of its name).
struct RealBinding {
  RevCounts counts;
  std::map<uint16_t, std::vector<RevClip>> kept;
  std::vector<ptxread::SessionFade> fades;
};

RealBinding bind_real(const testing::RealSession& real) {
  RealBinding out;
  const std::string plain = testing::plain_fixture(real.key);
  const uint8_t* b = testing::data_of(plain);
  ptxread::SessionLists lists;
  ptxread::walk_session(b, plain.size(), {}, lists);
  std::vector<ptxread::AudioPlaylist> playlists;
  ptxread::read_audio_playlists(b, plain.size(), playlists);
  revconv::read_fade_records(b, plain.size(), false, out.fades);
  for (const ptxread::SessionTrack& t : lists.tracks) {
    if (t.region.index == ptxread::kNoRegion) continue;
    RevClip c;
    c.name = t.region.name;
    c.position = static_cast<double>(t.region.start) / static_cast<double>(real.rate);
    c.length = static_cast<double>(t.region.length) / static_cast<double>(real.rate);
    c.source_offset = static_cast<double>(t.region.offset) / static_cast<double>(real.rate);
    c.tick_based = 0;
    out.kept[t.index].push_back(c);
  }
  for (auto& [i, clips] : out.kept) {
    revutil::sort_clips(clips);
  }
  // Each track, in index order, takes the next playlist of its name.
  std::map<uint16_t, std::string> names;
  for (const ptxread::SessionTrack& t : lists.tracks) names.emplace(t.index, t.name);
  std::vector<uint16_t> entries;
  std::vector<RevMatchedPlaylist> matched;
  std::map<uint16_t, bool> ticks;
  size_t from = 0;
  for (const auto& [index, name] : names) {
    size_t p = from;
    while (p < playlists.size() && playlists[p].name != name) ++p;
    entries.push_back(index);
    if (p == playlists.size()) {
      matched.push_back({"", false, playlists.size()});
      continue;
    }
    matched.push_back({playlists[p].name, playlists[p].ticks, p});
    ticks[index] = playlists[p].ticks;
    from = p + 1;
  }
  revutil::TimeBase base;
  base.rate = static_cast<double>(real.rate);
  revconv::bind_fades(out.kept, entries, matched, playlists, ticks, out.fades, RevWarpMaps{}, base, false,
                      out.counts);
  return out;
}

// RegionTest: equal gain, standard, value 0 everywhere: shape 0 without an envelope. GAM250:
// 1 fade-in, 3 fade-outs and 49 crossfades, none on no kept edge; BoatMoving's fade-out (record
// 0, standard -8908) and fade-in last 1.1726077098 and 0.4760090703 s.
TEST(RevFades, RealSessionsFadeRows) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Expected {
    uint32_t ins, outs, crossfades;
  };
  const std::map<std::string, Expected> expected = {
      {"RegionTest", {3, 3, 0}}, {"TestPTX", {0, 0, 0}}, {"FoolMe", {0, 0, 0}},
      {"GAM250", {1, 3, 49}},    {"ReipTest", {0, 0, 0}}};
  for (const testing::RealSession& real : testing::real_sessions()) {
    SCOPED_TRACE(real.name);
    const RealBinding r = bind_real(real);
    const Expected& e = expected.at(real.name);
    EXPECT_EQ(r.counts.fade_ins, e.ins);
    EXPECT_EQ(r.counts.fade_outs, e.outs);
    EXPECT_EQ(r.counts.crossfades_written, e.crossfades);
    EXPECT_EQ(r.counts.fades_off_edge, 0u);
    EXPECT_EQ(r.counts.fade_records_odd, 0u);
  }

  const RealBinding rt = bind_real(testing::real_sessions()[0]);
  std::vector<std::string> fades;
  for (const auto& [track, clips] : rt.kept) {
    for (const RevClip& c : clips) {
      char line[160];
      std::snprintf(line, sizeof line, "%u in %.10f %g %g %d out %.10f %g %g %d", track, c.fade_in_length,
                    c.fade_in_shape, c.fade_in_curve, c.fade_in_envelope, c.fade_out_length, c.fade_out_shape,
                    c.fade_out_curve, c.fade_out_envelope);
      if (c.fade_in_length > 0 || c.fade_out_length > 0) fades.push_back(line);
    }
  }
  EXPECT_EQ(fades, (std::vector<std::string>{"0 in 11.1111111111 0 0 0 out 0.0000000000 0 0 0",
                                             "1 in 0.0000000000 0 0 0 out 10.2040816327 0 0 0",
                                             "4 in 5.2154195011 0 0 0 out 6.5759637188 0 0 0",
                                             "5 in 5.2154195011 0 0 0 out 6.5759637188 0 0 0"}));

  const RealBinding gam = bind_real(testing::real_sessions()[3]);
  std::vector<double> boat;
  for (const auto& [track, clips] : gam.kept) {
    for (const RevClip& c : clips) {
      if (c.name.rfind("198519__jazbavac__boat-speeding", 0) != 0) continue;
      if (c.fade_out_record.record == 0) {
        EXPECT_EQ(c.fade_out_record.kind, 2);
        EXPECT_EQ(c.fade_out_record.slope, 2);
        EXPECT_EQ(c.fade_out_record.value, -8908);
        EXPECT_EQ(c.fade_out_record.total_samples, 51712);
        boat.push_back(c.fade_out_length);
      }
      if (c.fade_in_record.record >= 0) boat.push_back(c.fade_in_length);
    }
  }
  ASSERT_EQ(boat.size(), 2u);
  char text[64];
  std::snprintf(text, sizeof text, "%.10f %.10f", boat[0], boat[1]);
  EXPECT_STREQ(text, "1.1726077098 0.4760090703");
}

}  // namespace
}  // namespace korrin
