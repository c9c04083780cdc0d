// Module revconv (clip gain, Clip Effects and pitch): three per-clip attributes of the session
// attached to the kept clips by name: clip gain (a fixed level, its drawn line and the clip-gain
// envelope the session stores, with a clip group's own gain added to its pieces), the Clip
// Effects settings that differ from their defaults (polarity apart), and the pitch shift.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "base/ptx_revcounts.h"
#include "decode/ptx_ptxread_clipgain.h"

namespace korrin {

// The session's clip gain, by clip name: the level, the drawn line (two points or more) and the
// envelope entry with its points.
struct RevClipGains {
  std::map<std::string, double> values;
  std::map<std::string, ptxread::GainEntry> lines;
  std::map<std::string, std::pair<uint32_t, ptxread::GainEntry>> envelopes;
};

namespace revconv {

// Reads the clip gain values, lines and envelopes; counts the entries whose point count
// disagrees with their size.
void read_clip_gain(const uint8_t* bytes, uint64_t length, RevClipGains& gains, RevCounts& counts);

// Clip gain on every kept clip by its name, plus its clip group's gain.
void apply_clip_gain(std::map<uint16_t, std::vector<RevClip>>& kept, const RevClipGains& gains,
                     RevCounts& counts, RevNotes& notes);

// Clip Effects on every kept clip by its name: the whole list when a parameter differs from its
// default (the Channel Strip's defaults, revfx::kStripParams); polarity from "Phase Switch In/Out"; the list as active effects when anything else
// differs.
void apply_clip_effects(std::map<uint16_t, std::vector<RevClip>>& kept,
                        const std::map<std::string, std::vector<ClipEffectParam>>& effects,
                        RevCounts& counts);

// Pitch shifts (semitones) on every kept clip by its name.
void apply_pitch(std::map<uint16_t, std::vector<RevClip>>& kept,
                 const std::map<std::string, double>& pitch, RevCounts& counts);

}  // namespace revconv
}  // namespace korrin
