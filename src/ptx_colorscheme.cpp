// Colour-scheme names and their Color Coding codes.
#include "ptx_colorscheme.h"

namespace korrin {

namespace {
struct SchemeRow {
  std::string_view name;
  std::int32_t tracks;  // -2: not on the track menu
  std::int32_t clips;   // -2: not on the clip menu
};

constexpr SchemeRow kSchemes[] = {
    {"", -1, -1},
    {"reaper", -1, -1},
    {"none", 0, 0},
    {"midi-channels", 1, 1},
    {"midi-devices", 2, 2},
    {"groups", 3, 3},
    {"track-type", 4, -2},
    {"track-color", -2, 5},
    {"marker-locations", -2, 6},
    {"clip-list", -2, 7},
};
}  // namespace

std::int32_t color_scheme_code(std::string_view name, bool for_clips) {
  for (const SchemeRow& row : kSchemes)
    if (row.name == name) return for_clips ? row.clips : row.tracks;
  return -2;
}

}  // namespace korrin
