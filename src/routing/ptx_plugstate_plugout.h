// Module plugstate_plugout: whether the plug-ins of an instrument track leave the instrument's
// extra outputs as the instrument makes them.
//
// A multi-output instrument's outputs 3 and up reach other tracks in REAPER through the rest of
// the track's chain, while a Pro Tools plug-in output path leaves at the instrument itself. The
// routing planner writes such an output as a path only when nothing in the chain could change
// it: the instrument comes first, and every plug-in after it has a pin map that keeps its
// output pins off those two channels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korrin::plugstate {

// One plug-in of an instrument track's chain, in chain order.
struct PlugoutChainItem {
  std::string name;  // its description, as the notes name it
  bool instrument = false;
  bool pins_read = false;                  // its pin map was read
  std::vector<std::uint64_t> output_pins;  // one mask per output pin: bit k feeds channel k
};

// The empty text when no plug-in after the instrument writes outputs first + 1 and first + 2
// (first counted from 0: 2 for outputs 3-4); else why the outputs may differ from the
// instrument's: the instrument is missing, a plug-in plays ahead of it, or a plug-in after it
// has unread pins or output pins on those channels.
std::string plugout_order_note(const std::vector<PlugoutChainItem>& chain, std::uint32_t first);

}  // namespace korrin::plugstate
