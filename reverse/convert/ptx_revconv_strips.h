// Module revconv (strips): a name for every mixer strip, the resolution of a path name (a
// strip's main output or a send's target) to the track that takes it, and, for middle-model
// output, the session's I/O path table as a section of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_paths.h"

namespace korrin {

struct RevState;

struct RevStrips {
  // One name per strip routing record, in the same order: the first present mix record whose
  // fader lies inside the strip's block, else the strip's own name.
  std::vector<std::string> strip_names;
  ptxread::BusPathNames bus_paths;
};

namespace revconv {

// The strip names for `strips` from the mix records (linear after sorting).
std::vector<std::string> name_strips(const std::vector<ptxread::StripRouting>& strips,
                                     const std::vector<ptxread::TrackMix>& mixes);

// The track that takes the path `name`: by its output name, else by the strips that take the
// path's channels (the first of them; `count`, when given, is how many different ones there
// are). Empty, count 0, when none takes it.
std::string resolve_bus_name(const ptxread::BusPathNames& map, const std::string& name, int* count = nullptr);

// The I/O paths as "  <PROTOOLS_SECTION" with its "<IO_PATHS" block; nothing without paths.
void write_io_paths_section(std::string& out, const std::vector<ptxread::IoPath>& paths);

// In the writing stage, after the master track: the strip names and the bus path map, and for
// middle-model output the I/O paths section.
void write_strip_list(std::string& out, RevState& s);

}  // namespace revconv
}  // namespace korrin
