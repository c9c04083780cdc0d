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
// Writes the bytes as the file, waiting until the disk holds them. False with the cause as an
// errno value when any step fails; created, when given, tells whether the new file could be
// made at all.
bool write_replacing(std::string_view path, std::string_view bytes, int& error,
                     bool* created = nullptr);
// Copies the file, keeping its last-write time, and replaces the target. Refuses a target
// that is the source itself (by device and inode, whatever the names), which would otherwise
// be emptied, and a source that is no regular file (a device or a pipe may never end). False
// with the reason when any step fails; write_error is then the cause, as an errno value, when
// the system refused or cut short the copy's own writing (0 when the source was the cause).
bool copy_replacing(std::string_view from, std::string_view to, std::string& reason,
                    int& write_error);
}  // namespace korrin::platform
