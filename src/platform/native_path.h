// The form of a path that the operating system's own calls take. The program's paths use '/'
// and '\' both as separators; POSIX file systems know only '/', Windows takes either.
#pragma once

#include <filesystem>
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

// The folder and the name with this system's separator between ('/' on POSIX, '\\' on Windows),
// as the system's own programs write their paths; nothing else is added or taken away (an empty
// folder gives the separator and the name).
std::string native_join(std::string_view folder, std::string_view name);

// Whether the path names its file from a root of this system, whatever the current folder: on
// POSIX a path from '/'; on Windows one from a drive's root ("C:\\", "C:/") or a network share
// or device ("\\\\server\\share", "\\\\?\\C:\\"), which the file-system library takes for
// relative ones.
bool is_whole_path(std::string_view path);

// The file-system library's path of a UTF-8 path, and the UTF-8 text of one. On Windows the
// library reads a narrow text in the system's code page, which cannot spell every name, so the
// path is made from its UTF-8 form; on POSIX the bytes pass as they are.
std::filesystem::path fs_path(std::string_view path);
std::string fs_text(const std::filesystem::path& path);
}  // namespace korrin::platform
