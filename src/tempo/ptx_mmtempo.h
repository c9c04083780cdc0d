// Module mmtempo: the tempo plan of a middle model, read from the REAPER text it stands for.
//
// The project's TEMPO line (tempo, numerator, denominator) and the points of its tempo
// envelope (<TEMPOENVEX directly under the project's root) become the tempo and meter events of
// the session's maps, in exact ticks of 960,000 to the quarter note, and the tempo segments that
// turn seconds into quarter notes. Linear ramps are written as steps, as Pro Tools stores a
// drawn ramp. The planner never refuses: what it cannot plan is the plan's error text, and what
// it plans differently from the project is in its notes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

// One point of the tempo envelope as read (and the form of the points once ramps are steps).
struct TempoPoint {
  double time = 0;             // seconds from the project start
  double bpm = 0;              // quarter notes a minute
  std::int32_t shape = 1;      // 0 linear ramp to the next point; else a step
  std::int32_t signature = 0;  // numerator + 65536 x denominator; 0 none
  std::int32_t flags = 0;      // bit 0: carries a time signature; bit 1: sets no tempo
};

struct TempoEvent {
  BigInt tick;
  double bpm = 0;
};

struct MeterEvent {
  BigInt tick;
  BigInt bar;
  BigInt numerator;
  BigInt denominator;
  std::int32_t click = 0;  // left 0 by the planner
};

struct TempoPlan {
  bool writes_tempo = false;  // more than one event at tick 0 of 120 BPM
  bool writes_meter = false;  // more than one 4/4 event at tick 0, bar 1
  std::vector<TempoEvent> tempo_events;
  std::vector<MeterEvent> meter_events;
  std::vector<std::pair<double, double>> tempo_events_f64;  // tick, BPM
  std::vector<std::int64_t> meter_ticks;
  std::vector<std::int32_t> meter_bars;
  std::vector<std::int32_t> meter_numerators;
  std::vector<std::int32_t> meter_denominators;
  std::vector<std::pair<std::int64_t, double>> tempo_events_i64;  // tick, BPM
  std::vector<std::string> notes;
  std::string error;  // why the envelope cannot be planned; empty when it can
  bool has_segments = false;
  std::vector<double> segment_seconds;
  std::vector<double> segment_quarters;
  std::vector<double> segment_bpm;

  // Quarter notes at a time in seconds (2 x seconds without segments).
  double quarters_at(double seconds) const;
};

// a's time is before b's.
bool tempo_point_before(const TempoPoint& a, const TempoPoint& b);

// Adds to the (fresh) plan what the project lines hold.
void read_tempo_envelope(const std::vector<std::string>& lines, TempoPlan& plan);

// As TempoPlan::quarters_at when the plan has segments, else 2 x seconds (120 BPM).
double quarters_at_or_120(const TempoPlan& plan, double seconds);

namespace mmtempo {

// The model's plan: false (plan fresh, error set) when the model's REAPER text cannot be made.
bool plan(std::string_view model, TempoPlan& out, std::string& error);
// The same through a process-wide one-entry cache of the last text planned successfully.
bool plan_cached(std::string_view model, TempoPlan& out, std::string& error);

}  // namespace mmtempo
}  // namespace korrin
