/*
 * Asks the POSIX machine for the real times only to learn whether they can be read, then answers
 * kTime for both.
 */
#include "support/held_times_machine.h"

namespace korrin::testing {

bool HeldTimesMachine::file_times(std::string_view path, std::uint64_t& write_time,
                                  std::uint64_t& creation_time) const {
  std::uint64_t real_write = 0;
  std::uint64_t real_creation = 0;
  if (!posix_.file_times(path, real_write, real_creation)) return false;
  write_time = kTime;
  creation_time = kTime;
  return true;
}

}  // namespace korrin::testing
