// TEMPORARY: the declaration of rpp2mm (REAPER project text to middle model) for the driver,
// until the middle-model conversion lands with its own header. Delete this file and
// ptx_rpp2mm_pending.cpp then, and include that header in ptx_readproject.cpp instead.
#pragma once

#include <string>

namespace korrin {

// The middle-model text of the project text. With pro_tools_blocks off, a project holding the
// Pro Tools side's own blocks is refused. On true the model text holds the result; on false the
// error text holds the message and the model text is left as it was.
bool rpp2mm(const std::string& project_text, std::string& model_text, std::string& error,
            bool pro_tools_blocks);

}  // namespace korrin
