// Module revconv: the elements of a session that this build of morvent reads but does not yet
// write into the project. Each element the session holds is named once on the console, with the
// tracks, clips or names it concerns, so that nothing is dropped without a word.
#pragma once

#include <string>
#include <vector>

namespace korrin::revconv {

// The element name of the MIDI clips for which the session stores no length.
inline constexpr const char* kMidiClipsElement = "MIDI clips";

// One element the project does not carry: its name and what of the session it concerns.
struct NotWritten {
  std::string element;
  std::vector<std::string> names;
};

// What the loaded session holds that the written project does not carry, in a fixed order.
std::vector<NotWritten> elements_not_written();

// Prints one "NOT WRITTEN" line per element, each followed by its names.
void say_not_written(const std::vector<NotWritten>& elements);

}  // namespace korrin::revconv
