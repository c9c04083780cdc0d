// Module ptxread, the decoders' text dump: every record the session decoders read from the plain
// bytes of a session, one line a record, for tools/ptxread_dump and the golden listings of the
// real sessions.
#pragma once

#include <cstdint>
#include <string>

namespace korrin::ptxread {

std::string dump_text(const uint8_t* bytes, uint64_t length);

}  // namespace korrin::ptxread
