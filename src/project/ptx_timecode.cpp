// Module timecode: the table of the nineteen session timecode rates.
#include "project/ptx_timecode.h"

namespace korrin {

namespace {
constexpr TimecodeRate kRates[] = {
    {"23976", "23.976", 9, 9, 1, false, false},
    {"24", "24", 1, 1, 1, false, false},
    {"25", "25", 2, 2, 1, false, false},
    {"2997", "29.97", 3, 3, 1, false, false},
    {"2997drop", "29.97_drop", 5, 5, 1, true, false},
    {"30", "30", 7, 7, 1, false, false},
    {"30drop", "30_drop", 8, 8, 1, true, false},
    {"47952", "47.952", 9, 15, 2, false, false},
    {"48", "48", 1, 16, 2, false, false},
    {"50", "50", 2, 10, 2, false, false},
    {"5994", "59.94", 3, 11, 2, false, false},
    {"5994drop", "59.94_drop", 5, 12, 2, true, false},
    {"60", "60", 7, 13, 2, false, false},
    {"60drop", "60_drop", 8, 14, 2, true, false},
    {"100", "100", 2, 17, 4, false, false},
    {"11988", "119.88", 3, 18, 4, false, true},
    {"11988drop", "119.88_drop", 5, 19, 4, true, true},
    {"120", "120", 7, 20, 4, false, true},
    {"120drop", "120_drop", 8, 21, 4, true, true},
};
}  // namespace

std::span<const TimecodeRate> timecode_rates() { return kRates; }

std::optional<std::string_view> timecode_rate_name(std::string_view key) {
  for (const TimecodeRate& r : kRates)
    if (r.key == key) return r.name;
  return std::nullopt;
}

}  // namespace korrin
