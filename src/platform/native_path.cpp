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

int native_volpath_style() {
#ifdef _WIN32
  return 0;
#else
  return 1;
#endif
}
}  // namespace korrin::platform
