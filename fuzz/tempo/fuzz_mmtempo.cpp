// Fuzz target of the tempo plan: the whole input as a model text, and its lines as a project's
// lines. Besides crashes and hangs it checks what every plan must hold: the tempo lists and the
// meter lists of equal length, the tempo events in rising tick order from tick 0, the three
// segment lists of equal length, and nothing planned beside an error but what the error allows.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tempo/ptx_mmtempo.h"
#include "project/ptx_mmtext.h"

using namespace korrin;

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}

void check(const TempoPlan& plan) {
  require(plan.tempo_events.size() == plan.tempo_events_i64.size());
  require(plan.tempo_events.size() == plan.tempo_events_f64.size());
  require(plan.meter_events.size() == plan.meter_ticks.size());
  require(plan.meter_events.size() == plan.meter_bars.size());
  require(plan.meter_events.size() == plan.meter_numerators.size());
  require(plan.meter_events.size() == plan.meter_denominators.size());
  require(plan.segment_seconds.size() == plan.segment_quarters.size());
  require(plan.segment_seconds.size() == plan.segment_bpm.size());
  require(plan.has_segments || plan.segment_seconds.empty());
  require(plan.writes_tempo || plan.tempo_events.empty());
  if (!plan.tempo_events_i64.empty()) require(plan.tempo_events_i64[0].first == 0);
  for (std::size_t i = 1; i < plan.tempo_events_i64.size(); ++i)
    require(plan.tempo_events_i64[i].first > plan.tempo_events_i64[i - 1].first);
  for (const auto& event : plan.tempo_events_i64) require(event.second > 5 && event.second < 1000);
  if (!plan.error.empty()) require(!plan.writes_tempo && !plan.writes_meter);
  (void)quarters_at_or_120(plan, 1.5);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TempoPlan plan;
  std::string error;
  if (mmtempo::plan(text, plan, error)) check(plan);

  std::vector<std::string> lines;
  split_lines(text, lines);
  TempoPlan direct;
  read_tempo_envelope(lines, direct);
  check(direct);
  return 0;
}
