// The tempo plan: the project's TEMPO line and tempo envelope as tempo and meter events in
// ticks, ramps as steps, the segments of quarters_at, the errors, and the cached plan of a
// model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tempo/ptx_mmtempo.h"
#include "project/ptx_mmtext.h"

namespace korrin {
namespace {

using Texts = std::vector<std::string>;

TempoPlan plan_of(const std::string& body) {
  std::vector<std::string> lines;
  split_lines("<REAPER_PROJECT 0.1 \"7.0\" 1\n" + body + ">\n", lines);
  TempoPlan plan;
  read_tempo_envelope(lines, plan);
  return plan;
}

std::vector<std::int64_t> ticks(const TempoPlan& plan) {
  std::vector<std::int64_t> out;
  for (const auto& event : plan.tempo_events_i64) out.push_back(event.first);
  return out;
}

TEST(mmtempo, the_project_values_alone) {
  const TempoPlan plain = plan_of("  TEMPO 120 4 4\n");
  EXPECT_FALSE(plain.writes_tempo);
  EXPECT_FALSE(plain.writes_meter);
  EXPECT_TRUE(plain.tempo_events.empty());
  EXPECT_TRUE(plain.notes.empty());
  EXPECT_EQ(plain.segment_seconds, (std::vector<double>{0}));
  EXPECT_EQ(plain.segment_bpm, (std::vector<double>{120}));
  EXPECT_DOUBLE_EQ(plain.quarters_at(1.5), 3.0);

  const TempoPlan six_eight = plan_of("  TEMPO 90 6 8\n  TEMPO 60 4 4\n");  // the first counts
  EXPECT_TRUE(six_eight.writes_tempo);
  ASSERT_EQ(six_eight.tempo_events_i64.size(), 1u);
  EXPECT_EQ(six_eight.tempo_events_i64[0], (std::pair<std::int64_t, double>{0, 90}));
  EXPECT_TRUE(six_eight.writes_meter);
  EXPECT_EQ(six_eight.meter_numerators, (std::vector<std::int32_t>{6}));
  EXPECT_EQ(six_eight.meter_denominators, (std::vector<std::int32_t>{8}));
  EXPECT_TRUE(six_eight.notes.empty());

  // One value: 4/4, the default meter, which is not written.
  EXPECT_FALSE(plan_of("  TEMPO 100\n").writes_meter);
  EXPECT_TRUE(plan_of("  TEMPO 100\n").meter_events.empty());
  EXPECT_TRUE(plan_of("  TEMPO 100\n").writes_tempo);
  EXPECT_EQ(plan_of("  TEMPO\n").error, "TEMPO is not a number");
  EXPECT_EQ(plan_of("  TEMPO x 4 4\n").error, "TEMPO is not a number");
}

TEST(mmtempo, points_of_the_tempo_envelope) {
  // A first point at 2 s gets the project's point at 0 s before it; a point that sets no tempo
  // keeps the tempo before it.
  const TempoPlan plan = plan_of(
      "  TEMPO 120 4 4\n  <TEMPOENVEX\n    PT 2 60 1\n    PT 4 90 1 0 0 2\n    PT 6 60 1\n  >\n");
  EXPECT_EQ(ticks(plan), (std::vector<std::int64_t>{0, 3840000}));
  EXPECT_EQ(plan.notes,
            (Texts{"tempo point at 4.000000 s: its flags say it does not set the tempo, so REAPER "
                   "plays on at the tempo before it (measured); written so"}));
  EXPECT_EQ(plan.segment_bpm, (std::vector<double>{120, 60, 60, 60}));
  EXPECT_DOUBLE_EQ(plan.quarters_at(3.0), 5.0);
  EXPECT_DOUBLE_EQ(plan.quarters_at(1.0), 2.0);

  // Two points of one tempo are one event; a point nested deeper is not read.
  const TempoPlan same =
      plan_of("  <TEMPOENVEX\n    PT 0 100 1\n    PT 1 100 1\n    <X\n    >\n    PT 2 50 1\n  >\n");
  EXPECT_EQ(same.tempo_events_i64.size(), 1u);

  EXPECT_EQ(plan_of("  <TEMPOENVEX\n    PT 1\n  >\n").error, "a tempo point that is not a number");
  EXPECT_EQ(plan_of("  <TEMPOENVEX\n    PT nan 100\n  >\n").error,
            "a tempo point that is not a number");
  EXPECT_EQ(plan_of("  <TEMPOENVEX\n    PT 0 5\n  >\n").error, "a tempo of 5 BPM at 0.000000 s");
  EXPECT_EQ(plan_of("  <TEMPOENVEX\n    PT 0 100 1\n    PT 1 1000 1\n  >\n").error,
            "a tempo of 1000 BPM at 1.000000 s");
  EXPECT_TRUE(plan_of("  <TEMPOENVEX\n    PT 0 5.0001 1\n    PT 1 999.9 1\n  >\n").error.empty());
}

TEST(mmtempo, a_linear_ramp_is_written_as_steps) {
  const TempoPlan plan = plan_of("  <TEMPOENVEX\n    PT 0 100 0\n    PT 4 200 1\n  >\n");
  EXPECT_EQ(plan.notes, (Texts{"1 tempo ramp(s) written as 41 steps (Pro Tools stores a drawn ramp "
                               "as steps too)"}));
  EXPECT_EQ(plan.tempo_events_i64.size(), 42u);
  ASSERT_EQ(plan.segment_bpm.size(), 42u);
  EXPECT_NEAR(plan.segment_bpm[0], 100 + 25 * (2.0 / 41), 1e-9);  // the first step's midpoint
  EXPECT_EQ(plan.segment_bpm.back(), 200);
  // A ramp into a point that sets no tempo is a step, with a note.
  const TempoPlan held = plan_of("  <TEMPOENVEX\n    PT 0 100 0\n    PT 4 200 1 0 0 2\n  >\n");
  EXPECT_EQ(held.notes.front(),
            "the tempo point at 0.000000 s ramps to a point whose flags say it sets no tempo: "
            "written as a step");
  // A ramp over an immense span is held to a bounded number of steps.
  const TempoPlan long_ramp = plan_of("  <TEMPOENVEX\n    PT 0 100 0\n    PT 1e12 200 1\n  >\n");
  EXPECT_LE(long_ramp.segment_seconds.size(), 1000001u);
}

TEST(mmtempo, meter_changes) {
  // 3/4 after 7 quarters of 4/4 falls mid-bar; after 8 it is bar 3.
  const TempoPlan mid =
      plan_of("  <TEMPOENVEX\n    PT 0 120 1\n    PT 3.5 120 1 262147 0 1\n  >\n");
  EXPECT_FALSE(mid.writes_meter);  // only the 4/4 at 0 is left
  ASSERT_EQ(mid.notes.size(), 1u);
  EXPECT_EQ(mid.notes[0].rfind("time signature 3/4 at 3.500000 s: it falls in the middle", 0), 0u);
  const TempoPlan bar3 = plan_of("  <TEMPOENVEX\n    PT 0 120 1\n    PT 4 120 1 262147 0 1\n  >\n");
  EXPECT_EQ(bar3.meter_bars, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(bar3.meter_ticks, (std::vector<std::int64_t>{0, 7680000}));
  // 7/3 is not writable; the later 4/4 is the first event, and the default: nothing to write,
  // but a note says the 4/4 was moved to bar 1.
  const TempoPlan odd =
      plan_of("  <TEMPOENVEX\n    PT 0 120 1 196615 0 1\n    PT 1 120 1 262148 0 1\n  >\n");
  EXPECT_EQ(odd.notes,
            (Texts{"time signature 7/3 at 0.000000 s: not one this tool writes: NOT WRITTEN",
                   "time signature 4/4 at 1.000000 s: the first time signature this tool writes "
                   "(the ones before it are NOT WRITTEN): moved to bar 1 at the session start, so "
                   "the session's bars before it are not the project's"}));
  EXPECT_FALSE(odd.writes_meter);
  // A writable one at the same place as the unwritable one is not moved: no note of it.
  const TempoPlan same_place =
      plan_of("  <TEMPOENVEX\n    PT 0 120 1 196615 0 1\n    PT 0 120 1 262147 0 1\n  >\n");
  EXPECT_EQ(same_place.notes.size(), 1u);
  EXPECT_EQ(same_place.meter_numerators, (std::vector<std::int32_t>{3}));
  EXPECT_EQ(same_place.meter_denominators, (std::vector<std::int32_t>{4}));
  // No signature writable: the meter map is written without an event.
  const TempoPlan none = plan_of("  TEMPO 120 7 3\n");
  EXPECT_TRUE(none.writes_meter);
  EXPECT_TRUE(none.meter_events.empty());
  // A change beyond 2^31 ticks keeps its exact tick (2240 quarters, 560 bars of 4/4).
  const TempoPlan far =
      plan_of("  <TEMPOENVEX\n    PT 0 120 1\n    PT 1120 120 1 262147 0 1\n  >\n");
  EXPECT_EQ(far.meter_ticks, (std::vector<std::int64_t>{0, 2150400000}));
  EXPECT_EQ(far.meter_bars, (std::vector<std::int32_t>{1, 561}));
  // A click note for a denominator of 2.
  const TempoPlan half = plan_of("  TEMPO 120 3 2\n");
  EXPECT_EQ(half.notes,
            (Texts{"meter 3/2 at bar 1: Pro Tools' click for it is written as a quarter note"}));
}

TEST(mmtempo, the_plan_of_a_model_is_cached) {
  const std::string model = "<REAPER_PROJECT 0.1 \"7.0\" 1\n  TEMPO 90 4 4\n>\n";
  TempoPlan plan;
  std::string error;
  ASSERT_TRUE(mmtempo::plan_cached(model, plan, error)) << error;
  EXPECT_TRUE(plan.writes_tempo);
  TempoPlan again;
  ASSERT_TRUE(mmtempo::plan_cached(model, again, error));
  EXPECT_EQ(again.tempo_events_i64, plan.tempo_events_i64);
  EXPECT_FALSE(mmtempo::plan("not a model", plan, error));
  EXPECT_TRUE(plan.tempo_events.empty());
}

}  // namespace
}  // namespace korrin
