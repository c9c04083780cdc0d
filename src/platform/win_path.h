// Private to the Windows platform code: the UTF-16 forms of the program's UTF-8 paths that the
// Windows calls take. A path that is too long for the calls' classic limit is given in its
// extended form ("\\?\C:\..." or "\\?\UNC\server\share\..."), which the wide calls accept up to
// 32,767 units, so that a session folder deep in a project's tree is still reached.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

#include "runtime/ptx_utf16.h"

namespace korrin::platform {
// The path as UTF-16 with '/' turned into '\'; the extended form when the full path is too
// long for the classic calls (an empty path stays empty).
std::wstring wide_path(std::string_view path);
// The extended form whatever the length (for walks that go deeper than the path itself).
std::wstring extended_path(std::string_view path);
// UTF-8 and the wide texts, the runtime's conversions.
using sysutil::narrow;
using sysutil::widen;
// Copies the file beside the target, keeping its last-write time, and gives the copy the
// target's name once the disk holds it; refuses a source that is no file on a disk and a target
// that is the source itself under any name. False with the reason; write_error is then the
// cause, as an errno value, when the system refused or cut short the copy's own writing (0 when
// the source was the cause).
bool win_copy_replacing(std::string_view from, std::string_view to, std::string& reason,
                        int& write_error);
// The errno value that names the cause of a failed call (a GetLastError code) as the POSIX code
// names it: ENOSPC a full disk, EFBIG a file too large, EACCES, ENOENT, ...; EIO for a code
// without one of its own.
int errno_of(unsigned long error);
}  // namespace korrin::platform

#endif  // _WIN32
