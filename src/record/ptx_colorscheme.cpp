// Colour-scheme names and their Color Coding codes.
#include "record/ptx_colorscheme.h"

#include <iterator>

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

// The Color Coding codes as Pro Tools stores them, by code.
constexpr std::string_view kTitles[] = {
    "None",        "Tracks and MIDI Channels", "Tracks and MIDI Devices", "Groups",
    "Track Type",  "Track Color",              "Marker Locations",        "Clip List Color",
};
}  // namespace

std::int32_t color_scheme_code(std::string_view name, bool for_clips) {
  for (const SchemeRow& row : kSchemes)
    if (row.name == name) return for_clips ? row.clips : row.tracks;
  return -2;
}

std::string_view color_scheme_title(std::int32_t code) {
  if (code < 0 || code >= static_cast<std::int32_t>(std::size(kTitles))) return {};
  return kTitles[code];
}

}  // namespace korrin
