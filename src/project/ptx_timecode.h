// Module timecode: the session timecode rates by their keys, as the flavor reader checks a
// TIMECODE line's rate= field against them, and the codes by which a session's timecode setup
// (0x204d) stores them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korrin {

// One of the nineteen rates: a rate with a divisor of 2 or 4 runs at that many times its base
// rate, which its base code names.
struct TimecodeRate {
  std::string_view key;   // as the model writes it ("2997drop")
  std::string_view name;  // "29.97_drop"
  std::uint32_t base_code = 0;
  std::uint32_t full_code = 0;
  std::uint32_t divisor = 1;
  bool drop_frame = false;
  bool three_digit_frames = false;
};

// The nineteen rates in their order.
std::span<const TimecodeRate> timecode_rates();

// The rate's name for the nineteen rate keys ("2997drop" is "29.97_drop"); none for any other
// text.
std::optional<std::string_view> timecode_rate_name(std::string_view key);

}  // namespace korrin
