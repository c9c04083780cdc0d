// Sample positions as ticks: the values of one tempo, the segment of a time (its tolerance, a
// time before the first segment, the binary search against the scan), ties to even, the
// failures, and rising_ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/failure.h"
#include "tempo/ptx_tick.h"

namespace korrin {
namespace {

using testing::failure_of;

TempoPlan plan_of(const std::vector<tick::TempoSegment>& segments) {
  TempoPlan plan;
  for (const tick::TempoSegment& s : segments) {
    plan.segment_seconds.push_back(s.seconds);
    plan.segment_quarters.push_back(s.quarters);
    plan.segment_bpm.push_back(s.bpm);
  }
  plan.has_segments = !segments.empty();
  return plan;
}

TEST(tick, positions_under_a_tempo_map) {
  struct Case {
    const char* what;
    std::vector<tick::TempoSegment> segments;
    double rate;
    std::int64_t sample;
    std::int64_t ticks;
  };
  const std::vector<tick::TempoSegment> one = {{0, 0, 120}};
  // A jump of the quarter count at 1 s tells the segments apart.
  const std::vector<tick::TempoSegment> jump = {{0, 0, 120}, {1, 10, 60}};
  const Case cases[] = {
      {"a second at 120 BPM", one, 48000, 48000, 1920000},
      {"one sample", one, 48000, 1, 40},
      {"at 90 BPM", {{0, 0, 90}}, 48000, 48000, 1440000},
      {"the second segment from its start", jump, 48000, 48000, 9600000},
      {"the first just before it", jump, 48000, 47999, 1919960},
      {"within 1e-12 s before a start: the new segment", {{0, 0, 120}, {1 + 5e-13, 10, 60}}, 48000,
       48000, 9600000},
      {"more than 1e-12 s before it: the old one", {{0, 0, 120}, {1 + 4e-12, 10, 60}}, 48000,
       48000, 1920000},
      {"before the first segment, measured from it", {{0.5, 0, 120}}, 48000, 0, -960000},
      {"a negative position", one, 48000, -48000, -1920000},
      {"2.5 ticks round to 2", {{0, 2.5 / 960000, 0}}, 48000, 0, 2},
      {"3.5 ticks round to 4", {{0, 3.5 / 960000, 0}}, 48000, 0, 4},
      {"beyond 4e18 ticks: 2^62", one, 1e-30, 1, std::int64_t{1} << 62},
      // Starts out of order are read as the scan from the first segment reads them: the one
      // before the first start beyond the time.
      {"starts out of order", {{0, 0, 120}, {2, 100, 60}, {1, 50, 60}, {3, 200, 60}}, 48000, 72000,
       2880000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tick::Tempo tempo(c.segments, c.rate);
    EXPECT_EQ(tempo.ticks_at(c.sample), c.ticks);
  }
  // The plan's lists and the session rate build the same conversion.
  const tick::Tempo from_plan(plan_of(jump), 48000);
  EXPECT_EQ(from_plan.ticks_at(48000), 9600000);
  EXPECT_EQ(from_plan.rate(), 48000.0);
  EXPECT_EQ(from_plan.segments().size(), 2u);
}

TEST(tick, failures) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(failure_of([&] { tick::Tempo({{0, 0, nan}}, 48000).ticks_at(1); }),
            "Crash: ValueError: cannot convert float NaN to integer");
  EXPECT_EQ(failure_of([&] { tick::Tempo({{0, 0, inf}}, 48000).ticks_at(1); }),
            "Crash: OverflowError: cannot convert float infinity to integer");
  // A map without segments is refused, never read.
  EXPECT_EQ(failure_of([&] { tick::Tempo(std::vector<tick::TempoSegment>{}, 48000).ticks_at(0); }),
            "Refuse: the tempo map holds no segment to read a tick position from");
}

// The binary search chooses the segment the scan from the first chooses, at every start, just
// around it and between starts, over a long ramp's many steps; and the scan picks the segment
// whose start is the last at or before the time.
TEST(tick, the_search_agrees_with_the_scan) {
  std::vector<tick::TempoSegment> segments;
  double quarters = 0;
  for (int i = 0; i < 10000; ++i) {
    const double start = i * 0.05;
    const double bpm = 60 + i * 0.01;
    segments.push_back({start, quarters, bpm});
    quarters += 0.05 * bpm / 60;
  }
  const tick::Tempo tempo(segments, 48000);
  std::vector<double> starts;
  for (const tick::TempoSegment& s : segments) starts.push_back(s.seconds);
  auto scanned = [&](std::int64_t sample) {
    const double t = static_cast<double>(sample) / 48000;
    const tick::TempoSegment& s = segments[tick::segment_of(starts, t, false)];
    return static_cast<std::int64_t>(
        std::nearbyint((s.quarters + ((t - s.seconds) * s.bpm) / 60) * 960000));
  };
  for (std::int64_t sample = -2400; sample < 48000 * 500 + 4800; sample += 599)
    ASSERT_EQ(tempo.ticks_at(sample), scanned(sample)) << sample;
  EXPECT_EQ(tick::segment_of(starts, 0.05, false), 1u);
  EXPECT_EQ(tick::segment_of(starts, 0.05 - 1e-13, false), 1u);
  EXPECT_EQ(tick::segment_of(starts, 0.049, false), 0u);
  EXPECT_EQ(tick::segment_of(starts, -1, false), 0u);
  EXPECT_EQ(tick::segment_of(starts, 1e9, false), 9999u);
  for (int i = 0; i < 10000; i += 7)
    for (std::int64_t d : {-1, 0, 1}) {
      const std::int64_t sample = i * 2400 + d;
      ASSERT_EQ(tempo.ticks_at(sample), scanned(sample)) << sample;
    }
}

TEST(tick, rising_ticks) {
  const TempoPlan plan = plan_of({{0, 0, 120}});
  std::vector<Breakpoint> points = {{0, 5}, {0, 6}, {1, 7}};
  rising_ticks(plan, 48000, points);
  EXPECT_EQ(points, (std::vector<Breakpoint>{{0, 5}, {1, 6}, {40, 7}}));
  // A first position whose ticks round to -5 gives 0, and the next one at least 1.
  const TempoPlan early = plan_of({{0, -5.0 / 960000, 120}});
  std::vector<Breakpoint> first = {{0, 1}, {0, 2}};
  rising_ticks(early, 48000, first);
  EXPECT_EQ(first, (std::vector<Breakpoint>{{0, 1}, {1, 2}}));
  // A segment boundary: the same search as ticks_at.
  const TempoPlan two = plan_of({{0, 0, 120}, {1, 10, 60}});
  std::vector<Breakpoint> across = {{47999, 0}, {48000, 0}};
  rising_ticks(two, 48000, across);
  EXPECT_EQ(across, (std::vector<Breakpoint>{{1919960, 0}, {9600000, 0}}));
  // An empty list, and a plan without segments, change nothing.
  std::vector<Breakpoint> none;
  rising_ticks(plan, 48000, none);
  EXPECT_TRUE(none.empty());
  std::vector<Breakpoint> kept = {{48000, 1}};
  rising_ticks(TempoPlan(), 48000, kept);
  EXPECT_EQ(kept, (std::vector<Breakpoint>{{48000, 1}}));
}

}  // namespace
}  // namespace korrin
