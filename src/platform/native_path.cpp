// The operating system's form of a path.
#include "platform/native_path.h"

namespace korrin::platform {
std::string native_path(std::string_view path) {
  std::string out(path);
#ifndef _WIN32
  for (char& c : out)
    if (c == '\\') c = '/';
#endif
  return out;
}
}  // namespace korrin::platform
