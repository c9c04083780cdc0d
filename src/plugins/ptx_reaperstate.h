// Module reaperstate: a REAPER plug-in's saved state, the base64 lines of its <VST section,
// decoded into the bytes the plug-in itself saved (REAPER's pin header taken off, REAPER's
// trailing program line not read).
//
// REAPER writes its header on a line (or, for many pins, lines) of its own; a state written as
// one continuous base64 stream is read too. Every failure is a reaeq::Refuse with the user's
// reason; header words are read through the checked unpackers, and pin counts in 64 bits.
#pragma once

#include <string>
#include <vector>

#include "runtime/ptx_rppsection.h"

namespace korrin::reaeq {

struct Refuse {
  std::string message;
};

// The plug-in's own data of a state given as the first token of each non-empty line of its
// section, in order. Reads FALTRIX_HDRWRAP ("0": the header is the first line alone).
std::string decode_state(const std::vector<std::string>& lines);
// decode_state of the plug-in section's lines.
std::string section_state(const RppSection& section);

}  // namespace korrin::reaeq
