// Colour-scheme names of the command line and the codes of Pro Tools' Color Coding
// preferences they stand for. The command line checks the names with it; the session's
// colour-coding element, the report and the planners that colour tracks and clips read the
// switches FALTRIX_TRACKCOLORS and FALTRIX_CLIPCOLORS through it.
#pragma once

#include <cstdint>
#include <string_view>

namespace korrin {

// The Color Coding code of a scheme name for the track menu or, with for_clips, the clip menu:
// -1 for the project's own colours ("reaper" or the empty name), 0 to 7 as Pro Tools stores
// the codes, -2 for a name that is not on that menu. Names are compared byte for byte.
std::int32_t color_scheme_code(std::string_view name, bool for_clips);

// The name Pro Tools shows for a Color Coding code 0 to 7 ("None", "Tracks and MIDI Channels",
// ... "Clip List Color"); empty for any other code.
std::string_view color_scheme_title(std::int32_t code);

}  // namespace korrin
