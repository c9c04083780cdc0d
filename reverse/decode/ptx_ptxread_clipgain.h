// Module ptxread, what the session attaches to a clip record: the clip gain lines (the 0x2637
// table of gain entries, each a list of points, and each 0x2628 clip record's index into it),
// the pitch pair of a 0x2629 clip (whole semitones and hundredths), the Elastic Audio warp map of
// a clip (0x2636) and the Clip Effects settings (0x4400 tables of "px" parameter records, named
// from a clip by the id before its 0x4403 block). Every result is keyed by the clip's name.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace korrin::ptxread {

struct GainPoint {
  uint32_t position = 0;  // samples from the start of the clip's source
  double db = 0;          // raw_db when strictly between -145 and 37, else 0
  float raw_db = 0;       // as stored
  bool real = true;       // false only for the stand-in point of an entry without points
};

struct GainEntry {
  std::vector<GainPoint> points;  // at least one
};

struct WarpNode {
  double warped = 0;
  double source_samples = 0;
};

struct ClipEffectParam {
  std::string name;
  double value = 0;
};

// The entries of the first usable 0x2637 table, appended. `mismatch`, when given, counts the
// entries whose stated point count disagrees with their size.
void read_gain_points(const uint8_t* bytes, uint64_t length, std::vector<GainEntry>& entries,
                      int* mismatch = nullptr);

// Clip name -> the level of the first point of its gain entry.
void read_clip_gain_names(const uint8_t* bytes, uint64_t length, std::map<std::string, double>& out);
// Clip name -> its gain entry, for entries of two points or more.
void read_clip_gain_list(const uint8_t* bytes, uint64_t length,
                         std::map<std::string, GainEntry>& out, int* mismatch = nullptr);
// Clip name -> (entry number, entry), for every clip with an entry.
void read_clip_gain_envelopes(const uint8_t* bytes, uint64_t length,
                              std::map<std::string, std::pair<uint32_t, GainEntry>>& out);

// Clip name -> the pair stored 9 and 5 bytes before the end of the clip's 0x2628 record + 23
// inside its 0x2629: whole units plus hundredths. It is the clip's pitch in semitones (faltrix
// writes the item's pitch there; clip gain comes only from the 0x2637 table). Values of exactly
// 0 or beyond +-48 give no entry.
void read_clip_gains(const uint8_t* bytes, uint64_t length, std::map<std::string, double>& out);
inline void read_clip_pitch(const uint8_t* bytes, uint64_t length, std::map<std::string, double>& out) {
  read_clip_gains(bytes, length, out);
}

// Clip name -> its warp nodes (two or more), clip name -> its warp origin, and the names of the
// clips whose node positions are plain sample counts (no position at or above 5 * 10^11).
void read_clip_warp_maps(const uint8_t* bytes, uint64_t length,
                         std::map<std::string, std::vector<WarpNode>>& nodes,
                         std::map<std::string, double>& origins, std::set<std::string>& in_samples);
inline void read_warp_maps(const uint8_t* bytes, uint64_t length,
                           std::map<std::string, std::vector<WarpNode>>& nodes,
                           std::map<std::string, double>& origins,
                           std::set<std::string>& in_samples) {
  read_clip_warp_maps(bytes, length, nodes, origins, in_samples);
}

// Clip name -> the Clip Effects parameters of its effect table entry; the map is cleared first.
void read_clip_effects(const uint8_t* bytes, uint64_t length,
                       std::map<std::string, std::vector<ClipEffectParam>>& out);
// Every "px" record of a payload; the list is emptied first.
void find_px_marker(const uint8_t* payload, uint64_t length, std::vector<ClipEffectParam>& out);

}  // namespace korrin::ptxread
