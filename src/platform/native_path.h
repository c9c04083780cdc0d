// The form of a path that the operating system's own calls take. The program's paths use '/'
// and '\' both as separators; POSIX file systems know only '/', Windows takes either.
#pragma once

#include <string>
#include <string_view>

namespace korrin::platform {
// On POSIX every '\' becomes '/'; on Windows the path is unchanged (its calls take the UTF-16
// form, made at the call).
std::string native_path(std::string_view path);
}  // namespace korrin::platform
