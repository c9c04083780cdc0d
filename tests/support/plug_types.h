// Test support: a native Pro Tools plug-in type of the type list, as the plug-in tests build
// their synthetic lists from.
#pragma once

#include <string>

#include "plugins/ptx_plugdata.h"

namespace korrin::testing {

// A native type (PlugInType 3) with a name, an EffectID, a side-chain of -100 and Gestalt 41 0,
// its stems those of its counts (0 for one channel, 1 for more).
inline PlugType native_type(const std::string& id, int inputs, int outputs, const std::string& name,
                            const std::string& effect_id) {
  PlugType t;
  t.plugin_id = id;
  t.inputs = inputs;
  t.outputs = outputs;
  t.input_stem = inputs == 1 ? 0 : 1;
  t.output_stem = outputs == 1 ? 0 : 1;
  t.has_name = t.has_effect_id = t.has_sidechain = t.has_gestalt41 = true;
  t.name = name;
  t.effect_id = effect_id;
  t.sidechain_stem = -100;
  t.type3 = true;
  return t;
}

}  // namespace korrin::testing
