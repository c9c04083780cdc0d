// The run's count of bypassed plug-ins made inactive inserts.
#include "plugins/ptx_plugchain.h"

namespace korrin {

std::uint32_t& bypassed_made_inactive() {
  static std::uint32_t count = 0;
  return count;
}

}  // namespace korrin
