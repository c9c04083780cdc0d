// Module ptxread, the decoders' text dump: every record the session decoders read from the plain
// bytes of a session, one line a record, for tools/ptxread_dump and the golden listings of the
// real sessions.
#pragma once

#include <cstdint>
#include <string>

namespace korrin::ptxread {

std::string dump_text(const uint8_t* bytes, uint64_t length);

// Appends one formatted line of a listing (at most 1023 bytes) and its line break.
void dump_line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace korrin::ptxread
