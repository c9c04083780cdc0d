// Module timecode: the session timecode rates by their keys, as the flavor reader checks a
// TIMECODE line's rate= field against them, the codes by which a session's timecode setup
// (0x204d) stores them, and the words in which the notes and the report show a rate and start.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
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
  std::string_view display;  // as a user reads it: "29.97 fps drop frame"
  std::uint32_t nominal = 0;  // the frames a timecode second counts: 30 for 29.97 fps
};

// The nineteen rates in their order.
std::span<const TimecodeRate> timecode_rates();

// The rate's name for the nineteen rate keys ("2997drop" is "29.97_drop"); none for any other
// text.
std::optional<std::string_view> timecode_rate_name(std::string_view key);

// The rate of the key, or null.
const TimecodeRate* find_timecode_rate(std::string_view key);

// A start in frames at the rate as a timecode reads it: "01:00:00:00", "01:00:00;00" for a
// drop-frame rate (its dropped frame numbers counted back in), three digits of frames at the
// rates above 100 fps.
std::string timecode_start_text(const TimecodeRate& rate, std::int64_t frames);

// The rate and start in words: "25 fps from 01:00:00:00"; the key and frame count as they
// stand for a key that is no rate.
std::string timecode_words(std::string_view key, std::int64_t frames);

}  // namespace korrin
