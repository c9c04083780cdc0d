// Module autolane: the automation lane run of a strip's lane block 0x260a, and a track's pan
// knob lanes written from a pan request and checked after the session is read back.
//
// A lane's body is one run: 01 46 01 00, u32 6n + 20, u16 time unit (0 samples, 1 ticks),
// u32 n + 1, 02 00, u16 n, eight base bytes (zero in a sample lane, the u64 10^12 in a tick
// lane), i16 the value before the first breakpoint, n times (u32 position, i16 value), 00 00;
// little-endian, 30 + 6n bytes. read_lane proves that form; write_lane fills an empty lane,
// keeping its unit and base. Automation is written only into lanes the session holds empty;
// nothing else touches a lane run's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mix/ptx_mmenv.h"
#include "tracks/ptx_panner.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin {

// The pan lanes asked for one track: without dual only the track's one pan lane (the left
// fields); with dual the knobs that are on, each with its own lane.
struct PanRequest {
  bool dual = false;
  bool left_on = false;
  bool right_on = false;
  std::int32_t left_initial = 0;
  std::int32_t right_initial = 0;
  std::vector<Breakpoint> left;
  std::vector<Breakpoint> right;
};

// The length of an empty lane run; a tick lane's unit (bytes 8-9) and base (bytes 18-25).
inline constexpr std::size_t kEmptyLaneLength = 30;
inline constexpr std::string_view kTickLaneUnit("\x01\x00", 2);
inline constexpr std::string_view kTickLaneBase("\x00\x10\xa5\xd4\xe8\x00\x00\x00", 8);  // 10^12

// The initial value and breakpoints of a lane run (the list is emptied first). ex::Refuse,
// the label first: ": the lane does not begin as taught (" + hex of up to 28 bytes + ")",
// ": the lane's lengths do not agree with its count " + n, ": the lane's base is not one
// taught (" + hex + ")".
void read_lane(std::string_view run, std::string_view label, std::int32_t& initial,
               std::vector<Breakpoint>& breakpoints);

// The run of the empty lane filled with the initial value and breakpoints; unit and base are
// kept. ex::Refuse "the empty lane: ..." (read_lane's texts), "the lane holds breakpoints
// already", n + " breakpoints: more than this tool writes" (above 30,000); ex::Crash with the
// struct texts for a value outside the i16 range or a position outside the u32 range.
Bytes write_lane(std::string_view run, std::int32_t initial,
                 const std::vector<Breakpoint>& breakpoints);

// " breakpoint(s) from sample " + the first position + " to " + the last, or dashes for both
// when there are none: the middle of every lane's note.
std::string breakpoint_span(const std::vector<Breakpoint>& points);

// Writes the request's pans into the panner's value places and knob lane runs (the panner read
// with the pan lanes the request names) and appends one note text a lane. ex::Refuse for a
// dual request with neither knob on, a pan outside -100..100 or a position outside the u32
// range (label + ": a pan breakpoint out of range"), positions not strictly rising.
void pan_breakpoints(const PannerRuns& panner, std::string_view label, const PanRequest& request,
                     std::vector<std::string>& notes);

// The read-back check of a track whose pan lanes were written: each lane written holds the
// request's initial pan and breakpoints, else ex::Refuse "read back, track " + repr_bytes of
// the name + " holds another pan lane" ("panr" for the right knob). The block is the track's
// strip, or with is_strip the block that stands as its 0x261b (an instrument strip).
void check_pan_lanes(Node& block, bool is_strip, std::string_view name, const PanRequest& request);

}  // namespace korrin
