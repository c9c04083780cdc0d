// Private to the POSIX platform code: whole files written so that a failure leaves no
// half-written file behind. The bytes go to a new file in the target's folder, which takes
// the target's name only once it is complete; a file already there stays as it was until
// then. Nothing is written through a link: a link at the target's name is replaced by the
// file, and a folder whose name is a link is refused, so a link planted in a session folder
// never sends a write elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace korrin::platform {
// Writes the bytes as the file. False with the error text when any step fails; created, when
// given, tells whether the new file could be made at all.
bool write_replacing(std::string_view path, std::string_view bytes, std::string& reason,
                     bool* created = nullptr);
// Copies the file, keeping its last-write time, and replaces the target. Refuses a target
// that is the source itself (by device and inode, whatever the names), which would otherwise
// be emptied, and a source that is no regular file (a device or a pipe may never end). False with the error text when any step fails.
bool copy_replacing(std::string_view from, std::string_view to, std::string& reason);
}  // namespace korrin::platform
