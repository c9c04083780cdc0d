// Module ptxread, the time grid and its named points: the tempo map (0x2028 "Tempo"), the meter
// map (0x2029 "Meter"), the memory locations (0x2077, markers and ranges with what they recall,
// their 0x2506 entries and colours), key signatures (0x2433/0x2432), chord symbols
// (0x2437/0x2436) and the two bar|beat|tick texts of the 0x2066 record. Of the repeated lists
// (tempo, keys, chords) the complete list with the most entries is kept, the earlier on a tie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_scan.h"

namespace korrin::ptxread {

struct MeterEvent {
  double position = 0;  // ticks; 0 when the stored value is below 10^12
  int32_t bar = 0;
  int32_t numerator = 0;    // 1..99
  int32_t denominator = 0;  // 1..64
};

// Memory location flags: bit 1 positions may be plain sample counts; bits 2 to 7 what it recalls.
constexpr uint8_t kLocationSamples = 0x02;
constexpr uint8_t kRecallTrackVisibility = 0x04;
constexpr uint8_t kRecallTrackHeights = 0x08;
constexpr uint8_t kRecallGroupEnables = 0x10;
constexpr uint8_t kRecallPrePostRoll = 0x20;
constexpr uint8_t kRecallZoom = 0x40;
constexpr uint8_t kRecallWindowConfiguration = 0x80;

struct MemoryLocation {
  std::string name;
  uint8_t flags = 0;
  int32_t kind = 0;  // 0, 1 marker, 2 range (a stored 9 reads as 1)
  double start = 0;
  double end = 0;
  int32_t colour_index = -2;  // -2 none
  int32_t selector = -1;      // -1 none
  int32_t drawn = -1;         // 0xRRGGBB; -1 none
  bool samples = false;       // start and end are sample counts without the 10^12 offset
  int32_t form = 0;           // 0, 39 or 128: the trailer form read
  std::vector<uint32_t> entry_forms;
  std::vector<uint32_t> heights_px;
};

struct KeySignature {
  int64_t position = 0;  // ticks
  int32_t major = 0;
  int32_t sharps = 0;  // 1: the accidentals are sharps, 0 flats
  int32_t accidentals = 0;
};

struct ChordSymbol {
  int64_t position = 0;  // ticks
  uint32_t pt_root = 0;
  uint32_t pt_quality = 0;
  uint32_t pt_bass = 0;
  uint32_t pt_field4 = 0;
  std::string name;
  std::vector<uint16_t> strings;
};

struct BarBeatTick {
  int32_t bar = 0;
  int32_t beat = 0;
  int32_t tick = 0;
};

// The longest complete tempo list of the 0x2028 blocks (points in increasing position, each
// tempo strictly between 5 and 500 quarter notes a minute); `map` is replaced only by a longer
// list, so the caller hands it empty.
void read_tempo_map(const uint8_t* bytes, uint64_t length, TempoMap& map);

// The meter events of the first 0x2029 that passes its size test; emptied when that block is
// read, and left empty when any of its events has a meter out of range.
void read_meter_map(const uint8_t* bytes, uint64_t length, std::vector<MeterEvent>& events);

// The first and second bar|beat|tick text of the first 0x2066; `found` only when both are there.
void read_bar_beat_texts(const uint8_t* bytes, uint64_t length, BarBeatTick& first,
                         BarBeatTick& second, bool& found);

// Every memory location, without repeats of the same name, positions and kind.
void read_markers(const uint8_t* bytes, uint64_t length, std::vector<MemoryLocation>& locations);

// The longest complete key signature list (emptied first).
void read_key_signatures(const uint8_t* bytes, uint64_t length, std::vector<KeySignature>& keys);

// The longest complete chord symbol list (emptied first).
void read_chord_symbols(const uint8_t* bytes, uint64_t length, std::vector<ChordSymbol>& chords);

}  // namespace korrin::ptxread
