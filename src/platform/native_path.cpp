// The operating system's form of a path.
#include "platform/native_path.h"

#include "platform/process.h"

namespace korrin::platform {
// Path conversions done purely on text, with the platform's branch chosen at compile time; none of
// them looks at the disk, so a path need not exist.
std::string native_path(std::string_view path) {
  std::string out(path);
#ifndef _WIN32
  // Byte by byte is enough for UTF-8, where no multi-byte character contains the byte of '\'.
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

std::string native_join(std::string_view folder, std::string_view name) {
  // A separator already ending the folder is kept: "/a/" and "b" give "/a//b" on POSIX.
  std::string out(folder);
  out += path_separator();
  out += name;
  return out;
}

bool is_whole_path(std::string_view path) {
#ifdef _WIN32
  const auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && sep(path[0]) && sep(path[1])) return true;
  // The size test guards path[2]; "C:" and "C:a" fail, being relative to the drive's current
  // folder.
  return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && sep(path[2]);
#else
  return !path.empty() && path[0] == '/';
#endif
}

std::filesystem::path fs_path(std::string_view path) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
  return std::filesystem::path(std::string(path));
#endif
}

std::string fs_text(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  // A char8_t string does not convert to std::string, so its bytes are copied across unchanged.
  return std::string(text.begin(), text.end());
#else
  return path.string();
#endif
}
}  // namespace korrin::platform
