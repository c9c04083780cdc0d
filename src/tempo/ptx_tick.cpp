// Module tick: the segment search and the two conversions.
#include "tempo/ptx_tick.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/ptx_compat.h"

namespace korrin {
namespace tick {

namespace {

constexpr const char* kNoSegment = "the tempo map holds no segment to read a tick position from";
// Added to a time before the lookup, so that a position whose division by the rate lands a hair
// below a segment's start still takes that segment's tempo.
constexpr double kTolerance = 1e-12;
// Below this magnitude a rounded tick fits 64 bits without the rounding service's checks.
constexpr double kPlainRounding = 4e18;

// Equal neighbours pass. The negated test also turns down a NaN next to another start, so the
// binary search is not run over a list it could not order.
bool starts_rise(const std::vector<double>& starts) {
  for (std::size_t i = 1; i < starts.size(); ++i)
    if (!(starts[i] >= starts[i - 1])) return false;
  return true;
}

std::vector<double> starts_of(const std::vector<TempoSegment>& segments) {
  std::vector<double> starts;
  starts.reserve(segments.size());
  for (const TempoSegment& s : segments) starts.push_back(s.seconds);
  return starts;
}

}  // namespace

// With starts 0, 2, 4 and a time of 2, the first start above the limit is at index 2, so the
// answer is 1. Of several equal starts the last wins. Empty starts also give 0, which the caller
// must not use as an index.
std::size_t segment_of(const std::vector<double>& starts, double seconds, bool rising) {
  const double limit = seconds + kTolerance;
  std::size_t first_greater = starts.size();
  if (rising) {
    first_greater = static_cast<std::size_t>(
        std::upper_bound(starts.begin(), starts.end(), limit) - starts.begin());
  } else {
    for (std::size_t i = 0; i < starts.size(); ++i)
      if (starts[i] > limit) {
        first_greater = i;
        break;
      }
  }
  return first_greater == 0 ? 0 : first_greater - 1;
}

Tempo::Tempo(const TempoPlan& plan, std::uint32_t rate) : rate_(static_cast<double>(rate)) {
  // The shortest list sets the count, so surplus entries of a longer one are dropped, not read
  // past another's end.
  const std::size_t n = std::min({plan.segment_seconds.size(), plan.segment_quarters.size(),
                                  plan.segment_bpm.size()});
  segments_.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    segments_.push_back({plan.segment_seconds[i], plan.segment_quarters[i], plan.segment_bpm[i]});
  rising_ = starts_rise(starts_of(segments_));
}

Tempo::Tempo(std::vector<TempoSegment> segments, double rate)
    : segments_(std::move(segments)), rate_(rate) {
  rising_ = starts_rise(starts_of(segments_));
}

// With segments (0 s, 0 quarters, 120 bpm) and (2 s, 4 quarters, 60 bpm) at 48000, sample 144000
// is 3 s: the second segment gives 4 + 1 x 60 / 60 = 5 quarters, or 4,800,000 ticks.
std::int64_t Tempo::ticks_at(std::int64_t sample) const {
  if (segments_.empty()) throw ex::Refuse{kNoSegment};
  const double t = static_cast<double>(sample) / rate_;
  const double limit = t + kTolerance;
  std::size_t first_greater = segments_.size();
  // The same search as segment_of, done on the segments themselves so that no list of starts is
  // built per call.
  if (rising_) {
    first_greater = static_cast<std::size_t>(
        std::upper_bound(segments_.begin(), segments_.end(), limit,
                         [](double v, const TempoSegment& s) { return v < s.seconds; }) -
        segments_.begin());
  } else {
    for (std::size_t i = 0; i < segments_.size(); ++i)
      if (segments_[i].seconds > limit) {
        first_greater = i;
        break;
      }
  }
  // A time before the first start makes the difference below negative, so the first tempo is
  // extended backwards.
  const TempoSegment& s = segments_[first_greater == 0 ? 0 : first_greater - 1];
  const double q = s.quarters + ((t - s.seconds) * s.bpm) / 60;
  return compat::round_to_int(q * kTicksPerQuarter);
}

}  // namespace tick

void rising_ticks(const TempoPlan& plan, double rate, std::vector<Breakpoint>& breakpoints) {
  const std::vector<double>& starts = plan.segment_seconds;
  const std::size_t n =
      std::min({starts.size(), plan.segment_quarters.size(), plan.segment_bpm.size()});
  // The search covers all of starts, so a longer starts list could yield an index past the other
  // two; the positions then stay in samples.
  if (n == 0 || starts.size() != n) return;
  const bool rising = tick::starts_rise(starts);
  // Starting at -1 lifts a negative first tick to 0. Ticks 5, 5, 3 come out as 5, 6, 7, since each
  // is compared with the position already moved.
  std::int64_t prev = -1;
  for (Breakpoint& b : breakpoints) {
    const double t = static_cast<double>(b.position) / rate;
    const std::size_t i = tick::segment_of(starts, t, rising);
    const double x = (((t - starts[i]) * plan.segment_bpm[i]) / 60 + plan.segment_quarters[i]) *
                     tick::kTicksPerQuarter;
    // A position far outside the session does not fit plain rounding; it goes through the
    // checked one (which bounds it, or names a value that is not a number).
    const std::int64_t r = std::fabs(x) < tick::kPlainRounding ? compat::round_half_even_int(x)
                                                                : compat::round_to_int(x);
    const std::int64_t position = r > prev ? r : prev + 1;
    b.position = position;
    prev = position;
  }
}

}  // namespace korrin
