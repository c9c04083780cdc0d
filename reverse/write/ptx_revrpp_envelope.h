// Module revrpp (envelopes): REAPER automation envelopes from the session's automation lanes.
// Pro Tools moves its fader linearly in fader travel between two volume breakpoints, so a
// volume ramp of more than 1.5 dB gets extra points along the fader curve; the clip-gain curve
// gives the same points for clip-gain lines. For middle-model output every volume-type envelope
// carries a `<PROTOOLS` sub-block with the lane as stored. Settings and counters: `writer()`.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "write/ptx_revrpp_records.h"

namespace korrin::revrpp {

// Value mappings: 0 volume (VOLENV2, VOLENV3, MASTERVOLENV2, AUXVOLENV), 1 mute (MUTEENV,
// MASTERMUTEENV, AUXMUTEENV), 2 pan (PANENV2), 3 dual pan (DUALPANENVL, DUALPANENV).
enum EnvelopeKind { kVolume = 0, kMute = 1, kPan = 2, kDualPan = 3 };

// Writes one envelope block at the indent and returns the lane's point count; a lane without
// points is written (header, the initial point at time 0, closing line) only when
// `write_when_empty` is set, and 0 is returned either way.
int write_envelope(std::string& out, const std::string& name, const ptxread::AutoLane& lane,
                   int kind, const std::string& indent, bool write_when_empty);
int write_envelope(std::FILE* file, const std::string& name, const ptxread::AutoLane& lane,
                   int kind, const std::string& indent, bool write_when_empty);

// An envelope whose points are REAPER values already ("    <%s %d", four blanks); written even
// without points. "AUXVOLENV" carries the short sub-block with the level for middle-model output.
void write_point_envelope(std::string& out, const std::string& name, int number,
                          const TimedValues& points, double level_db);
void write_point_envelope(std::FILE* file, const std::string& name, int number,
                          const TimedValues& points, double level_db);

// Cuts the list at t, ending it with the value at t (interpolated); unchanged with fewer than
// two points, t not above 0, or nothing after t.
void cut_points_at(TimedValues& points, double t);
// The value at t, with the list re-based to start at t; -1 (list unchanged) under the same
// conditions.
double points_after(TimedValues& points, double t);

// The clip-gain ramp points between two clip-gain levels: (fraction 0..1, dB) pairs along the
// clip-gain fader curve; empty when the levels are within 1.5 dB.
void fader_travel_points(double a_db, double b_db, std::vector<std::pair<double, double>>& out);

}  // namespace korrin::revrpp
