// Test support: plug-in sections of REAPER project text for chains made at test time.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace korrin::testing {

// A BYPASS line and REAPER's stock compressor (or gate) whose side-chain input takes channels
// 3-4 (its detector set to the key), with settings that give no note.
std::string keyed_dyn_section(bool gate);
// A BYPASS line and a JS plug-in whose first line holds the sliders, then a WET line if given.
std::string js_section(const std::string& name, const std::string& sliders,
                       const std::string& wet = "");
// A BYPASS line and a VST plug-in "VST: <name> (Nobody)" that nothing identifies.
std::string unknown_vst_section(const std::string& name);
// ReaComp's and ReaGate's 92-byte state: their magic and 21 floats given by byte offset (0 for
// the others).
std::string dyn_state(const std::map<std::size_t, float>& floats);
// A BYPASS line with these words and a VST plug-in of this descriptor and identity token whose
// state is the data after REAPER's header of two inputs and two outputs.
std::string vst_section(const std::string& descriptor, const std::string& identity,
                        const std::string& data, const std::string& bypass = "0 0 0");

}  // namespace korrin::testing
