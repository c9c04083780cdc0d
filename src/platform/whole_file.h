// Private to the platform code: a whole file read by each system's own calls, and the reads
// built on it that every system shares (sysutil::read_file and load_file, with the notes its
// failures are worded with).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include "platform/files.h"

namespace korrin::platform {
// A file read whole is held in memory: one larger than this is refused rather than read.
inline constexpr std::uint64_t kMaxWholeFile = std::uint64_t{1} << 31;

// How a read of a whole file ended. A file that did not open says why where the system tells
// (NotFound, NoPermission; CannotOpen for any other cause); a folder is a Folder.
enum class ReadEnd {
  Read,
  CannotOpen,
  NotFound,
  NoPermission,
  Folder,
  ReadError,
  NotRegular,
  TooLarge
};
// The whole file into out. Only a regular file is read (a pipe or a device never), opened
// without waiting, up to kMaxWholeFile. The POSIX and the Windows file code each implement it.
ReadEnd read_whole(std::string_view path, std::string& out);
// The note sysutil::load_file words a failure with (empty for Read). A file that did not open
// is "cannot open" whatever the cause, and a folder a read error, as the notes always were.
std::string read_end_note(ReadEnd end, std::string_view path);
}  // namespace korrin::platform
