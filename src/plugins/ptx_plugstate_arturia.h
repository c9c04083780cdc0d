// Module plugstate_arturia: Arturia's plug-in "ArtuAla2", whose Pro Tools state is a chunk list
// of two entries: a Complete Controls State of 766 numbered "d_" controls and an entry of
// Arturia's own holding the plug-in's document twice. REAPER keeps the document twice too, each
// copy behind its length and a flag word. The document is a text archive in which each
// parameter stands as " <length of its name> <name> <value> ".
//
// The teacher's state is rebuilt around the project's document, and 45 of the document's named
// values go into the numbered controls, as 32-bit floats widened to 64 bits, big-endian.
// Every length is checked in 64-bit arithmetic before a read; nothing is changed in place.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin::ala {

struct Bad {  // REAPER's or the teacher's state is not the form this conversion reads
  std::string message;
};

// The document of REAPER's state (u32 LE n, u32 LE 1, the document, u32 LE n, u32 LE 0, the
// document again). Throws ala::Bad.
Bytes reaper_document(std::string_view state);

// Control number to the offset of its 8 value bytes in a Pro Tools state. Throws ala::Bad.
std::map<std::int64_t, std::uint64_t> value_offsets(std::string_view state);

// The 45 (control number, REAPER parameter name) pairs written, in order.
const std::vector<std::pair<std::int32_t, std::string>>& control_names();

// The teacher's state rebuilt around REAPER's document with the 45 values written. Throws
// ala::Bad (a value too large for a 32-bit float included), and ex::Crash "struct.error: ..."
// for a teacher too short for a length word and "KeyError: N" for a control the list lacks.
Bytes rebuild_list(std::string_view reaper, std::string_view teacher);

// Whether the teacher's own REAPER state rebuilds the teacher, the 45 values' bytes apart.
bool state_matches(std::string_view teacher_reaper, std::string_view teacher);

}  // namespace korrin::ala
