// Module timecode: the session timecode rates by their keys, as the flavor reader checks a
// TIMECODE line's rate= field against them.
#pragma once

#include <optional>
#include <string_view>

namespace korrin {

// The rate's name for the nineteen rate keys ("2997drop" is "29.97_drop"); none for any other
// text.
std::optional<std::string_view> timecode_rate_name(std::string_view key);

}  // namespace korrin
