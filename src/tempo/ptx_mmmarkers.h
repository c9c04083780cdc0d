// Module mmmarkers: the markers plan of a middle model.
//
// The project's MARKER lines (directly under the project's root) become the memory locations
// the markers step writes: markers by id, then regions by id (a region is the two lines of one
// id, its start and its end), each at its sample at the session rate, with the nearest of Pro
// Tools' 16 marker colours. What cannot be written as the project holds it is in the plan's
// notes; a line the planner cannot read refuses the whole plan, so that nothing of the markers
// is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

// One marker, one region line or one merged region.
struct MarkerRecord {
  std::int32_t kind = 0;  // 0 marker, 1 region
  std::int32_t id = 0;
  double start = 0;  // seconds
  double end = 0;    // seconds; the start for a marker and a single region line
  Bytes name;
  std::int32_t colour = 0;  // the project's colour value; 0 for none
};

// One memory location to write.
struct PlannedLocation {
  Bytes name;  // 1 to 255 bytes
  BigInt start;
  BigInt end;  // the start for a marker
  std::uint8_t has_end = 1;
  std::uint8_t has_colour = 0;
  BigInt colour;  // marker colour number 1 to 16, with has_colour
};

struct MarkersPlan {
  std::vector<PlannedLocation> locations;
  std::vector<std::string> requests;  // one per location: name@start[-end][:cN]
  std::vector<std::string> notes;
  std::string refusal;  // empty unless the project holds something refused as a whole
};

// a before b: kind, id, start, end, name (byte-wise), colour.
bool marker_before(const MarkerRecord& a, const MarkerRecord& b);

// The plan (fresh) of the MARKER lines' tokens (the word MARKER left out), at the session rate.
void read_markers(const std::vector<std::vector<std::string>>& lines, std::uint32_t rate,
                  MarkersPlan& out);

namespace mmmarkers {

// The model's markers plan; false (plan fresh, error set) when the model's REAPER text cannot
// be made.
bool plan(std::string_view model, std::uint32_t rate, MarkersPlan& out, std::string& error);

}  // namespace mmmarkers
}  // namespace korrin
