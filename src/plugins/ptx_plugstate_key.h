// Module plugstate_key: which track channel feeds a plug-in's side-chain input, read from the
// pin map at the head of REAPER's saved VST state.
#pragma once

#include <cstdint>
#include <string_view>

namespace korrin::plugstate {

// The zero-based track channel feeding the plug-in's third input when its third and fourth
// inputs take two consecutive channels beyond the first two; -1 otherwise, and for a line that
// does not decode or is not REAPER's four-input header.
std::int64_t key_channel(std::string_view base64_line);

}  // namespace korrin::plugstate
