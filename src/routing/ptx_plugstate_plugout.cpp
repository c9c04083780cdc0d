// Module plugstate_plugout: the order note of an instrument track's chain.
#include "routing/ptx_plugstate_plugout.h"

#include <algorithm>

namespace korrin::plugstate {

// Returns at the first obstacle found, so a chain with several names only one.
std::string plugout_order_note(const std::vector<PlugoutChainItem>& chain, std::uint32_t first) {
  const auto instrument = std::find_if(chain.begin(), chain.end(),
                                       [](const PlugoutChainItem& p) { return p.instrument; });
  // An empty chain also ends here, which keeps front() and begin() + 1 below valid.
  if (instrument == chain.end()) return "its instrument is not found in its chain";
  if (instrument != chain.begin())
    return "plug-in " + chain.front().name + " plays ahead of the instrument";
  const std::string outputs =
      std::to_string(std::uint64_t{first} + 1) + "-" + std::to_string(std::uint64_t{first} + 2);
  for (auto p = chain.begin() + 1; p != chain.end(); ++p) {
    // Tested ahead of the range check below, so unread pins are reported whatever the value of
    // first.
    if (!p->pins_read)
      return "plug-in " + p->name + " comes after the instrument and its pins are not read (it may change outputs " +
             outputs + ")";
    // Shifting a 64-bit value by first + 1 would be undefined from 63 up; later plug-ins are still
    // tested for unread pins.
    if (first >= 63) continue;
    // With first = 2 this is 0xC: a pin mask of 0x3 passes, 0x4 is reported.
    const std::uint64_t both = (std::uint64_t{1} << first) | (std::uint64_t{1} << (first + 1));
    if (std::any_of(p->output_pins.begin(), p->output_pins.end(),
                    [&](std::uint64_t mask) { return (mask & both) != 0; }))
      return "plug-in " + p->name + " comes after the instrument and writes outputs " + outputs +
             " (its output pins), which a plug-in output leaves ahead of";
  }
  return {};
}

}  // namespace korrin::plugstate
