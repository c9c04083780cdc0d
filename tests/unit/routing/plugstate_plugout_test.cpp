// The order note of an instrument track's chain: which plug-ins keep a plug-in output path from
// leaving what REAPER sends of the instrument's outputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/ptx_plugstate_plugout.h"

namespace korrin::plugstate {
namespace {

PlugoutChainItem inst() { return {"VSTi: Drums (Maker) (8 out)", true, true, {1, 2}}; }
PlugoutChainItem fx(const std::string& name, bool read, std::vector<std::uint64_t> pins) {
  return {name, false, read, std::move(pins)};
}

TEST(plugstate_plugout, order_note_table) {
  struct Case {
    std::vector<PlugoutChainItem> chain;
    std::uint32_t first;
    std::string note;
  };
  const std::vector<Case> cases = {
      {{}, 2, "its instrument is not found in its chain"},
      {{fx("VST: EQ", true, {1, 2})}, 2, "its instrument is not found in its chain"},
      {{fx("VST: EQ", true, {1, 2}), inst()}, 2, "plug-in VST: EQ plays ahead of the instrument"},
      {{inst()}, 2, ""},
      // Pins on channels 1-2 only leave outputs 3-4 alone (bits 2 and 3 tested).
      {{inst(), fx("VST: Comp", true, {1, 2})}, 2, ""},
      {{inst(), fx("VST: Comp", true, {1, 8})}, 2,
       "plug-in VST: Comp comes after the instrument and writes outputs 3-4 (its output pins), "
       "which a plug-in output leaves ahead of"},
      {{inst(), fx("VST: Comp", true, {4})}, 2,
       "plug-in VST: Comp comes after the instrument and writes outputs 3-4 (its output pins), "
       "which a plug-in output leaves ahead of"},
      {{inst(), fx("VST: Comp", true, {4})}, 4, ""},
      {{inst(), fx("JS: Meter", false, {}), fx("VST: Comp", true, {4})}, 2,
       "plug-in JS: Meter comes after the instrument and its pins are not read (it may change "
       "outputs 3-4)"},
      // From output 63 on no mask is tested; unread pins still stop.
      {{inst(), fx("VST: Comp", true, {~std::uint64_t{0}})}, 62,
       "plug-in VST: Comp comes after the instrument and writes outputs 63-64 (its output pins), "
       "which a plug-in output leaves ahead of"},
      {{inst(), fx("VST: Comp", true, {~std::uint64_t{0}})}, 63, ""},
      {{inst(), fx("VST: Comp", false, {})}, 100,
       "plug-in VST: Comp comes after the instrument and its pins are not read (it may change "
       "outputs 101-102)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plugout_order_note(c.chain, c.first), c.note) << c.first << " " << c.chain.size();
}

}  // namespace
}  // namespace korrin::plugstate
