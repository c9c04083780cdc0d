// The platform's millisecond clock. The timing lines count 1000 ticks to the second; on
// Windows the C runtime's clock() does, on POSIX it counts processor time, so the POSIX
// implementation reads a monotonic wall clock instead.
#pragma once

#include <cstdint>

namespace korrin::platform {
// Milliseconds since an arbitrary start, wrapping as a 32-bit value.
std::int32_t clock_ms();
}  // namespace korrin::platform
