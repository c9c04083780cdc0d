// Windows implementation of the millisecond clock: the system's tick count since start.
#ifdef _WIN32

#include "platform/clock.h"

#include <windows.h>

namespace korrin::platform {
std::int32_t clock_ms() {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(GetTickCount64()));
}
}  // namespace korrin::platform

#endif  // _WIN32
