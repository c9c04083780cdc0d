// Fuzz target: one I/O setup path record as the bus editor reads it. A record that reads must
// pack back to the same bytes; every other input ends in a refusal or an internal error, never
// in a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "routing/ptx_addbus.h"
#include "runtime/ptx_compat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const korrin::addbus::PathRecord record = korrin::addbus::read_path_record(bytes, "path 0");
    if (korrin::addbus::pack_path_record(record) != bytes) std::abort();
  } catch (const korrin::ex::Refuse&) {
  } catch (const korrin::ex::Crash&) {
  }
  return 0;
}
