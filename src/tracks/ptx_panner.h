// Module panner: a strip's panner, the blocks that hold a track's fader and pan knobs, and the
// writer of one mix value into all of its places.
//
// A track's fader and pans live in the first 0x260d below its strip's 0x261b: its 0x1029's
// 279-byte value run holds each value twice (the fader split at +6.0 dB as Pro Tools writes
// it), and each has a lane whose i16 at +26 holds it once more while the lane has no
// breakpoints. read_panner proves that form and answers the runs; setmix::put_value writes a
// value into every place of its index. Every node answered belongs to the caller's tree.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "session/ptx_ptxtree.h"

namespace korrin {

// The value run and the lanes asked for (null when not asked).
struct PannerRuns {
  Node* value_run = nullptr;  // 279 bytes
  Node* volume_lane = nullptr;
  Node* pan_lane = nullptr;
  Node* right_pan_lane = nullptr;
};

// Lane mask bits of read_panner.
inline constexpr std::uint32_t kVolumeLane = 1;
inline constexpr std::uint32_t kPanLane = 2;
inline constexpr std::uint32_t kRightPanLane = 4;

// The panner of the first 0x260d among the parts of the holder's first part (a strip's 0x261b,
// or a holder made for a strip whose slots stand in the strip itself). ex::Refuse with the
// context: ": no 0x260d in the strip's 0x261b", ": the first 0x260d holds " + its ids + ", not
// what an audio strip's does", ": the 0x1029 of the first 0x260d does not start with a
// 279-byte run", ": panner block " + its number from 1 + " does not hold 1 or 14 lanes" (each
// 0x260c holds 0x260a lanes only: one in a strip's main output, as real sessions and the
// generated strips hold it, or fourteen, the send slot's form), ": the " + lane + " lane is not
// one 30-byte run (it holds breakpoints, or is of another form)", ": the " + lane + " lane holds
// breakpoints (automation was not taught)". Only the lanes asked for are checked for form and
// breakpoints, and of a panner block only its first lane. A holder without parts is ex::Crash
// "IndexError: list index out of range", one whose first part is a run "AttributeError: 'Raw'
// object has no attribute 'parts'".
PannerRuns read_panner(const Node& holder, std::string_view context, std::uint32_t lanes);

// The value at index i (0 the fader, 1 the pan or left knob, 2 the right knob) that its places
// hold, when they agree as Pro Tools writes them: the fader's second place equals its lane, its
// first place is min(v, 60) and +74 the rest above 60; a pan's first place equals the lane and
// so does its second, which a stereo track may also leave at 0. Otherwise ex::Refuse with the
// context and every place's value. The lane of the index must have been read.
std::int32_t fader_places(const PannerRuns& panner, std::uint32_t index, std::string_view context,
                          bool stereo);

// The 0x260d slots of a strip's panner: with given, the block's own; else those of the
// block's first 0x261b (none: ex::Crash "IndexError: list index out of range").
std::vector<Node*> panner_blocks(Node& block, bool given);

// The volume lane's run and its 0x260d: with given the block is the one 0x261b, else the
// strip's 0x261b children are looked at, which must be exactly one (ex::Refuse with the
// context and ": N 0x261b"); its first 0x260d (": no 0x260d") must start its 0x260a children
// with a lane of one run (": the volume lane is not one run").
struct VolumeLane {
  Node* run = nullptr;
  Node* slot = nullptr;
};
VolumeLane volume_lane_block(Node& block, bool given, std::string_view context);

// For each 0x260c of the first 0x260d in order, its first 0x260a: with given the block is the
// 0x261b itself, else the strip's first 0x261b (none: ex::Crash). ex::Refuse "no 0x260d",
// "a panner block's first lane is not one run".
std::vector<Node*> pan_lane_blocks(Node& block, bool given);

namespace setmix {

// Writes one value, index 0 the fader (tenths of a dB), 1 the pan or left knob, 2 the right
// knob (-100 to 100), into both places of the value run (the fader's first place capped at 60,
// the rest at +74) and as i16 at +26 of its lane, which must have been read. A value outside
// the i16 range is ex::Crash "struct.error: 'h' format requires -32768 <= number <= 32767",
// after the value run was changed.
void put_value(const PannerRuns& panner, std::uint32_t index, std::int32_t value);

}  // namespace setmix
}  // namespace korrin
