// Module revconv: the project's tempo envelope (`<TEMPOENVEX`), written right after the project
// head: one square point per tempo event of the session, the meter changes as time signatures
// on points, and under --tempo-ramps the staircases Pro Tools stores for a drawn tempo ramp
// rewritten as a few linear points whose tempos are solved so that the beat count at every
// written point equals the session's. Also the reading stage's check that the tempo map holds
// tempos a project can play.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_ptxread_tempo.h"

namespace korrin {

struct RevCounts;

// One point of the tempo envelope.
struct TempoEnvPoint {
  double time = 0;  // seconds from the project start
  double bpm = 120;
  int32_t code = 0;   // denominator * 65536 + numerator; 0 without a time signature
  int32_t flag = 0;   // 0 no time signature, 1 or 3
  int32_t shape = 1;  // 1 square, 0 linear
};

// Seconds of tick positions through a tempo map: the same sums as ptxread::ticks_to_seconds,
// made once, so that a position costs a search instead of a walk of the whole map.
class TempoClock {
 public:
  TempoClock(const ptxread::TempoMap& map, double fallback_tempo);
  double seconds(double ticks) const;
  // The tempo of the last event at or before the position (the first event's before them all;
  // the fallback without events).
  double tempo_at(double ticks) const;

 private:
  const ptxread::TempoMap* map_;
  double fallback_;
  bool sorted_ = true;
  std::vector<double> start_seconds_;  // the sum of the whole segments before each event
};

// What the envelope is built from.
struct TempoInputs {
  ptxread::TempoMap map;                     // the session's tempo events, as decoded
  std::vector<ptxread::MeterEvent> meters;  // the first is the initial meter; empty: 4/4
  double project_tempo = 120;                // the head's TEMPO
  double rate = 48000;                       // the session rate
  bool ramps = false;                        // --tempo-ramps
};

namespace revconv {

// The indices of the meter events that change the meter in force (never the first).
std::vector<size_t> meter_changes(const std::vector<ptxread::MeterEvent>& meters);

// The envelope's points, the ramps solved and the meters merged, with the counts of the
// conversion raised (tempo changes, meter changes, ramps written and left, largest errors).
// Empty when there is nothing to write (at most one tempo event and no meter change).
std::vector<TempoEnvPoint> tempo_points(const TempoInputs& in, RevCounts& counts);

// The block from the points; nothing for no points.
void write_tempo_points(std::string& out, const std::vector<TempoEnvPoint>& points);

// tempo_points and write_tempo_points.
void write_tempo_envelope(std::string& out, const TempoInputs& in, RevCounts& counts);
// The same for the loaded session of the conversion state: its tempo and meter maps as the
// session's loading decoded them, the conversion tempo, rate and --tempo-ramps switch.
void write_tempo_envelope(std::string& out);

// False when a tempo event is not finite or not above 0 BPM, or its position is not finite;
// `bad` is then its index.
bool tempo_map_usable(const ptxread::TempoMap& map, size_t& bad);
// The refusal's reason for that event, naming the Tempo block and who saved the session.
std::string tempo_map_refusal(const ptxread::TempoMap& map, size_t bad, const std::string& saved_by);

}  // namespace revconv
}  // namespace korrin
