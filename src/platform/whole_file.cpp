// The whole-file reads of sysutil, the same on every system: the system's read_whole with its
// failures worded.
#include "platform/whole_file.h"

#include "runtime/ptx_sysutil.h"

namespace korrin::sysutil {

namespace {
constexpr const char* kCannotOpen = "unreadable: cannot open ";
constexpr const char* kReadError = "unreadable: read error on ";
constexpr const char* kNotRegularFile = "unreadable: not a regular file (a device or a pipe): ";
constexpr const char* kTooLarge = "unreadable: larger than the 2 GiB a file is read whole up to: ";
}  // namespace

bool read_file(std::string_view path, std::string& out) {
  return platform::read_whole(path, out) == platform::ReadEnd::Read;
}

bool load_file(std::string_view path, std::string& out, std::string& note) {
  switch (platform::read_whole(path, out)) {
    case platform::ReadEnd::Read:
      return true;
    case platform::ReadEnd::CannotOpen:
      note = kCannotOpen + std::string(path);
      return false;
    case platform::ReadEnd::ReadError:
      note = kReadError + std::string(path);
      return false;
    case platform::ReadEnd::NotRegular:
      note = kNotRegularFile + std::string(path);
      return false;
    case platform::ReadEnd::TooLarge:
      note = kTooLarge + std::string(path);
      return false;
  }
  return false;
}

bool load_file_quiet(std::string_view path, std::string& out) {
  std::string unused;
  return load_file(path, out, unused);
}

}  // namespace korrin::sysutil
