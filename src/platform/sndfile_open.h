// Opening an audio file with libsndfile by the program's UTF-8 path: on Windows through
// sf_wchar_open with the path's UTF-16 form (the narrow call would read the path in the
// system's code page and miss names outside it), elsewhere through sf_open.
#pragma once

#ifdef _WIN32
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#endif
#include <sndfile.h>

#include <string>
#include <string_view>

#include "platform/native_path.h"
#include "runtime/ptx_utf16.h"

namespace korrin::platform {
inline SNDFILE* sound_file_open(std::string_view path, int mode, SF_INFO* info) {
#ifdef _WIN32
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");
  std::u16string wide = sysutil::utf8_to_utf16(path);
  for (char16_t& c : wide)
    if (c == u'/') c = u'\\';
  return sf_wchar_open(reinterpret_cast<const wchar_t*>(wide.c_str()), mode, info);
#else
  return sf_open(native_path(path).c_str(), mode, info);
#endif
}
}  // namespace korrin::platform
