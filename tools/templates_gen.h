// The generator of the template blocks stored in the program (src/session/ptx_templates_data.cpp).
//
// Every record is described here by its shape: the blocks and runs it is made of, the fields
// that the builders and the session readers read (fixed values), and filler (zero bytes, free
// of the block marker 0x5a) for what Pro Tools writes but nothing reads. Where the public-domain
// session "Fool Me - Public Domain Release.ptx" holds a block of the same content id with
// exactly that shape (the same blocks, the same run lengths), the record is cut from it and
// only the fixed fields are written over; the source offset is noted beside the record. Each
// record's digest is our own SHA-256 of its bytes.
#pragma once

#include <string>
#include <string_view>

namespace korrin::templates_gen {

// The text of src/session/ptx_templates_data.cpp, from the stored (scrambled) bytes of the session.
// Throws std::runtime_error when a record does not come out as its shape says.
std::string generate(std::string_view session_bytes);

}  // namespace korrin::templates_gen
