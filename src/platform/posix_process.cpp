// POSIX implementation of the process services.
#include "platform/process.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace korrin::platform {

const char* path_separator() { return "/"; }

std::vector<std::string> plugin_cache_folders() {
  return {"/Users/Shared/Pro Tools/AAXPlugInCache"};
}

std::string program_path(const char* argv0) {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) break;
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    if (buffer.size() >= (1u << 20)) break;  // a path this long is no path we can use
    buffer.resize(buffer.size() * 2);
  }
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

bool set_env(const char* name, const std::string& value) {
  return ::setenv(name, value.c_str(), 1) == 0;
}

void unset_env(const char* name) { ::unsetenv(name); }

std::string system_temp_folder() { return P_tmpdir; }

bool make_private_dir(const std::string& parent, const std::string& prefix, std::string& made) {
  std::string pattern = parent;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += prefix;
  pattern += "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp makes the folder with mode 0700 and fails when the name exists: the folder is
  // ours from the moment it exists, and no one else can plant files in it.
  if (::mkdtemp(buffer.data()) == nullptr) return false;
  made.assign(buffer.data());
  return true;
}

bool remove_empty_dir(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

}  // namespace korrin::platform
