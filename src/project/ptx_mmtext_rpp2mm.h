// Module mmtext, the writer of the middle model: rpp2mm turns the text of a REAPER project into
// the middle-model text of version 82 (plug-in state lines, value forms, peak colours, frozen
// tracks, the group block and the layout) and refuses a project that already holds something
// the reader would take for the model's own, since the two could not be told apart after.
#pragma once

#include <string>
#include <string_view>

namespace korrin {

// The model text of the project. On true the model text is replaced by the result; on false
// the error text holds the message of the pass that refused and the model text is untouched.
// With the Pro Tools blocks mode (the reverse converter's projects) the project's <PROTOOLS
// and <PROTOOLS_SECTION blocks become the model's Pro Tools flavors and section; without it
// they are refused. The project text is never changed.
bool rpp2mm(std::string_view project_text, std::string& model_text, std::string& error,
            bool protools_blocks);

}  // namespace korrin
