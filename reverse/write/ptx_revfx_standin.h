// Module revfx: STAND-IN for helpers of the reverse converter's shared helper module (revutil)
// that the plug-in mapping uses and that are being written elsewhere at the same time. Each
// function here has the name and behaviour of its revutil namesake; once revutil holds them,
// the callers switch to revutil and this header goes.
#pragma once

#include <string>
#include <string_view>

namespace korrin::revfx::standin {

// Only the letters and digits of the text, lower-cased (ASCII).
std::string lowercase(std::string_view text);
// The text before its last " (" (the whole text when it has none).
std::string strip_paren_suffix(std::string_view text);

}  // namespace korrin::revfx::standin
