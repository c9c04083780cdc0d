// Module revconv: the reading stage after loading: the session decoders run in their fixed
// order, the listings (--list) and dumps (--dump-cc), the plug-in knowledge and the strip
// associations, and the seed clips of every track.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "convert/ptx_revconv_records.h"
#include "convert/ptx_revoptions.h"

namespace korrin {

// What the reading stage keeps for the later stages.
struct RevReading {
  // Seed clips (one per placed audio region with a length and a file), per track index.
  std::map<uint16_t, std::string> entry_names;  // track index -> name of its first entry
  std::vector<uint16_t> entry_list;             // distinct track indices, ascending
  std::map<uint16_t, std::vector<RevClip>> track_clips;
  std::map<uint16_t, int64_t> ordinals;
  bool clip_list_aligned = false;
};

namespace revconv {

// Runs the reading stage's decoders, listings, plug-in knowledge and seeds. True when the
// conversion goes on; false when it ends here (after --list: result 0).
bool read_stage(const RevOptions& options, int& result);

}  // namespace revconv
}  // namespace korrin
