// Module plugcontrols: which Pro Tools control of an insert a REAPER plug-in parameter is.
//
// A parameter envelope names its parameter by number (and, for VST3 and CLAP, by REAPER's
// identifier after a ":"); a Pro Tools lane names a control by number and id. By the kind of
// plug-in the search uses JUCE's hash of the parameter's id (a JUCE-frame prediction), else
// Pro Tools' own list of the plug-in's controls in the controls table, else the naming rules
// of known makers, checked against the control names of a Complete Controls State the
// plug-in's state holds. `PlugLibrary::param_name` (defined here) is the parameter-names
// table's lookup.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/ptx_mm2plugs.h"

namespace korrin {

// The answer of the search: found with the control's id and number, and the way it was found
// (or why it was not).
struct ControlFound {
  bool found = false;
  std::string id;
  std::int64_t number = 0;
  std::string way;
};

// JUCE's hash of a text's code points (ill-formed UTF-8 as U+FFFD): h = h x 31 + c in 32 bits,
// then the top bit cleared.
std::uint32_t juce_hash(const std::string& text);

// The control of parameter `number` named `name` (never empty), whose <PARMENV header token is
// `token`, of the insert under the code text. The Xfer rule throws ex::Crash "ValueError: chr()
// arg not in range(0x110000)" for a number below -48 or past U+10FFFF.
ControlFound find_control(const PlugLibrary& lib, std::int32_t number, const std::string& name,
                          const std::string& token, const PlannedInsert& insert,
                          const std::string& code, bool look_in_state, const std::string& state);

// The same with the Complete Controls list given (null: the state holds none).
ControlFound find_control_listed(const PlugLibrary& lib, std::int32_t number,
                                 const std::string& name, const std::string& token,
                                 const PlannedInsert& insert, const std::string& code,
                                 const std::vector<std::string>* cc_names);

}  // namespace korrin
