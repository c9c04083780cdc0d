// Module timecode: the table of the nineteen session timecode rates' names.
#include "tempo/ptx_timecode.h"

#include <array>
#include <utility>

namespace korrin {

namespace {
// The count must match the rows: with one row fewer, the last pair would be empty and an empty key
// would find it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kRateNames = {{
    {"23976", "23.976"},
    {"24", "24"},
    {"25", "25"},
    {"2997", "29.97"},
    {"2997drop", "29.97_drop"},
    {"30", "30"},
    {"30drop", "30_drop"},
    {"47952", "47.952"},
    {"48", "48"},
    {"50", "50"},
    {"5994", "59.94"},
    {"5994drop", "59.94_drop"},
    {"60", "60"},
    {"60drop", "60_drop"},
    {"100", "100"},
    {"11988", "119.88"},
    {"11988drop", "119.88_drop"},
    {"120", "120"},
    {"120drop", "120_drop"},
}};
}  // namespace

// The match is exact, so "29.97" finds nothing while "2997" does. The returned view points at a
// literal and stays valid after the call.
std::optional<std::string_view> timecode_rate_name(std::string_view key) {
  for (const auto& [k, name] : kRateNames)
    if (k == key) return name;
  return std::nullopt;
}

}  // namespace korrin
