// POSIX implementation of the millisecond clock.
#ifndef _WIN32

#include "platform/clock.h"

#include <time.h>

namespace korrin::platform {
std::int32_t clock_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                     static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}
}  // namespace korrin::platform

#endif  // _WIN32
