// The form of a path that the operating system's own calls take. The program's paths use '/'
// and '\' both as separators; POSIX file systems know only '/', Windows takes either.
#pragma once

#include <string>
#include <string_view>

namespace korrin::platform {
// On POSIX every '\' becomes '/'; on Windows the path is unchanged (its calls take the UTF-16
// form, made at the call).
std::string native_path(std::string_view path);

// How this system's own paths name volumes, the answer of volpath_style when
// FALTRIX_VOLPATH_AS does not choose: 0 by drive letter on Windows; 1, by Mac volume, on POSIX
// systems, whose paths begin at "/" as a Mac's do ("/" the startup disk, every other mount
// point a volume of its own).
int native_volpath_style();
}  // namespace korrin::platform
