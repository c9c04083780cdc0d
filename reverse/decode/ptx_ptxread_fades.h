// Module ptxread, fades: every fade and crossfade record (0x262F) of the session, in file order.
// A fade row of a playlist names its fade by its place among these records, so a record that
// cannot be used keeps its place as kind 0.
#pragma once

#include <cstdint>
#include <vector>

namespace korrin::ptxread {

struct SessionFade {
  uint32_t kind = 0;  // 1 crossfade, 2 fade out, 3 fade in; 0 not usable
  double pre_samples = 0;
  double total_samples = 0;
  uint32_t slope = 0;  // 1 equal power, 2 equal gain, 3 none; 0 not read
  uint32_t in_type = 0;  // 0 standard, 1 S-curve, 2 preset
  int32_t in_value = 0;
  uint32_t out_type = 0;
  int32_t out_value = 0;
  bool has_curve = false;
  uint32_t in2_type = 0;
  int32_t in2_value = 0;
  bool has_in2 = false;
};

// Appends one record per 0x262F, in file order. A record whose widths are not those of a fade
// (a nibble above 4) is appended as kind 0, so that the records after it keep their places.
void read_fades(const uint8_t* bytes, uint64_t length, std::vector<SessionFade>& fades);

}  // namespace korrin::ptxread
