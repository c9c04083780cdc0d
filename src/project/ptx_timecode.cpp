// Module timecode: the table of the nineteen session timecode rates.
#include "project/ptx_timecode.h"

#include "runtime/ptx_compat.h"

namespace korrin {

namespace {
// Finds a rate by its key in one constant table and turns a frame count at that rate into timecode
// text. Each lookup scans the rows in order for an exact key match and hands out views or pointers
// into the table, so nothing is copied or freed. The words for a rate and start come from a lookup
// followed by the start text, with a fallback for an unknown key.
constexpr TimecodeRate kRates[] = {
    {"23976", "23.976", 9, 9, 1, false, false, "23.976 fps", 24},
    {"24", "24", 1, 1, 1, false, false, "24 fps", 24},
    {"25", "25", 2, 2, 1, false, false, "25 fps", 25},
    {"2997", "29.97", 3, 3, 1, false, false, "29.97 fps", 30},
    {"2997drop", "29.97_drop", 5, 5, 1, true, false, "29.97 fps drop frame", 30},
    {"30", "30", 7, 7, 1, false, false, "30 fps", 30},
    {"30drop", "30_drop", 8, 8, 1, true, false, "30 fps drop frame", 30},
    {"47952", "47.952", 9, 15, 2, false, false, "47.952 fps", 48},
    {"48", "48", 1, 16, 2, false, false, "48 fps", 48},
    {"50", "50", 2, 10, 2, false, false, "50 fps", 50},
    {"5994", "59.94", 3, 11, 2, false, false, "59.94 fps", 60},
    {"5994drop", "59.94_drop", 5, 12, 2, true, false, "59.94 fps drop frame", 60},
    {"60", "60", 7, 13, 2, false, false, "60 fps", 60},
    {"60drop", "60_drop", 8, 14, 2, true, false, "60 fps drop frame", 60},
    {"100", "100", 2, 17, 4, false, false, "100 fps", 100},
    {"11988", "119.88", 3, 18, 4, false, true, "119.88 fps", 120},
    {"11988drop", "119.88_drop", 5, 19, 4, true, true, "119.88 fps drop frame", 120},
    {"120", "120", 7, 20, 4, false, true, "120 fps", 120},
    {"120drop", "120_drop", 8, 21, 4, true, true, "120 fps drop frame", 120},
};
}  // namespace

std::span<const TimecodeRate> timecode_rates() { return kRates; }

std::optional<std::string_view> timecode_rate_name(std::string_view key) {
  for (const TimecodeRate& r : kRates)
    if (r.key == key) return r.name;
  return std::nullopt;
}

const TimecodeRate* find_timecode_rate(std::string_view key) {
  for (const TimecodeRate& r : kRates)
    if (r.key == key) return &r;
  return nullptr;
}

// Splits a real frame count into hours, minutes, seconds and frames by the nominal rate, taken as
// 30 when it is 0 so that no division fails. At 25, 90000 frames are 3600 seconds, giving
// 01:00:00:00. Hours do not wrap at 24.
std::string timecode_start_text(const TimecodeRate& rate, std::int64_t frames) {
  // Wide arithmetic: a start may be any 64-bit count.
  const __int128 r = rate.nominal > 0 ? rate.nominal : 30;
  __int128 n = frames;
  if (r > 29 && rate.drop_frame && r % 30 == 0) {
    // k scales the 30-frame drop pattern: 1 for 30, 2 for 60, 4 for 120.
    const __int128 k = r / 30;
    // Ten minutes hold 18000 - 9 * 2 = 17982 real frames at k = 1, since the tenth minute skips no
    // numbers.
    const __int128 d = n / (17982 * k);
    const __int128 m = n % (17982 * k);
    // Counts the minutes begun after the block's first, each 1798 real frames long. At 30 drop,
    // frame 1799 gives 0 and reads 00:00:59;29, while frame 1800 gives 1, becomes 1802 and reads
    // 00:01:00;02.
    const __int128 late = m < 2 * k ? 0 : (m - 2 * k) / (1798 * k);
    n += 2 * k * (9 * d + late);
  }
  const __int128 s = n / r;
  std::string out = compat::format("%02ld:%02ld:%02ld", static_cast<std::int64_t>(s / 3600),
                                   static_cast<std::int64_t>((s / 60) % 60),
                                   static_cast<std::int64_t>(s % 60));
  out += rate.drop_frame ? ';' : ':';
  // At 100 the highest frame number is 99, so two digits still suffice.
  out += compat::format(r > 100 ? "%03ld" : "%02ld", static_cast<std::int64_t>(n % r));
  return out;
}

std::string timecode_words(std::string_view key, std::int64_t frames) {
  const TimecodeRate* rate = find_timecode_rate(key);
  // Without a rate there is no nominal count to divide by, so the frames stay a plain number.
  if (rate == nullptr) return "rate " + std::string(key) + ", start " + compat::str_i64(frames);
  return std::string(rate->display) + " from " + timecode_start_text(*rate, frames);
}

}  // namespace korrin
