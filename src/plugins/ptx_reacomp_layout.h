// Module reacomp_layout: where REAPER's stock compressor (ReaComp) and gate (ReaGate) keep their
// settings in the 92 bytes of their state: an 8-byte magic, then 21 little-endian 32-bit floats.
// faltrix reads these floats when it plans a ReaComp or ReaGate as Dyn3, and the reverse
// converter writes them when it turns Dyn3 or a Channel Strip into ReaComp or ReaGate; both take
// the indices from here, so that a change of layout is one change.
#pragma once

#include <cstddef>

namespace korrin::reacomp_layout {

inline constexpr std::size_t kFloats = 21;
inline constexpr std::size_t kStateSize = 8 + 4 * kFloats;
inline constexpr char kMagic[] = "\xEF\xBE\xAD\xDE\x0D\xF0\xAD\xDE";

// The byte offset of float i in the state.
constexpr std::size_t offset_of(std::size_t index) { return 8 + 4 * index; }

namespace comp {
inline constexpr std::size_t kThreshold = 0;   // linear amplitude
inline constexpr std::size_t kRatio = 1;       // (r - 1) / 99
inline constexpr std::size_t kAttack = 2;      // fraction of 500 ms
inline constexpr std::size_t kRelease = 3;     // fraction of 5000 ms
inline constexpr std::size_t kPreComp = 4;     // fraction of 250 ms
inline constexpr std::size_t kDetectorLowPass = 6;   // frequency / 20000, 1 when open
inline constexpr std::size_t kDetectorHighPass = 7;  // frequency / 20000, 0 when open
inline constexpr std::size_t kDetectorInput = 8;     // the key input value
inline constexpr std::size_t kDry = 10;        // linear amplitude
inline constexpr std::size_t kWet = 11;        // linear amplitude (the makeup gain)
inline constexpr std::size_t kRmsSize = 13;    // fraction of 100 ms; 0.05 reads the peak
inline constexpr std::size_t kKnee = 14;       // fraction of 24 dB
inline constexpr std::size_t kAutoMakeup = 15;
inline constexpr std::size_t kAutoRelease = 16;
inline constexpr std::size_t kLast = 17;       // 0.25 as REAPER saves it
}  // namespace comp

namespace gate {
inline constexpr std::size_t kThreshold = 0;   // linear amplitude
inline constexpr std::size_t kAttack = 1;      // fraction of 500 ms
inline constexpr std::size_t kRelease = 2;     // fraction of 5000 ms
inline constexpr std::size_t kPreOpen = 3;     // fraction of 250 ms
inline constexpr std::size_t kHold = 4;        // fraction of 1000 ms
inline constexpr std::size_t kDetectorLowPass = 5;   // frequency / 20000, 1 when open
inline constexpr std::size_t kDetectorHighPass = 6;  // frequency / 20000, 0 when open
inline constexpr std::size_t kDetectorInput = 7;     // the key input value
inline constexpr std::size_t kDry = 9;         // linear amplitude (the floor)
inline constexpr std::size_t kWet = 10;        // linear amplitude
inline constexpr std::size_t kNoise = 11;
inline constexpr std::size_t kHysteresis = 12;  // factor, 1 when none
inline constexpr std::size_t kRmsSize = 14;     // 0.05 reads the peak
inline constexpr std::size_t kLast = 16;        // 0.543307 as REAPER saves it
inline constexpr std::size_t kInvertWet = 18;
}  // namespace gate

}  // namespace korrin::reacomp_layout
