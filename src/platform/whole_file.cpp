// The whole-file reads of sysutil, the same on every system: the system's read_whole with its
// failures worded (the piece reader words its own the same way).
#include "platform/whole_file.h"

#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin {

namespace {
// Turns the outcome of one platform::read_whole call into the form a caller wants: a plain bool, a
// ReadFailure value or a worded note. The notes are built in read_end_note, which the Windows
// PieceReader also calls, so a change of wording here shows in both.
constexpr const char* kCannotOpen = "unreadable: cannot open ";
constexpr const char* kReadError = "unreadable: read error on ";
constexpr const char* kNotRegularFile = "unreadable: not a regular file (a device or a pipe): ";
// The Windows check refuses only sizes above kMaxWholeFile, so a file of exactly 2147483648 bytes
// is still read.
constexpr const char* kTooLarge = "unreadable: larger than the 2 GiB a file is read whole up to: ";
}  // namespace

namespace sysutil {

bool read_file(std::string_view path, std::string& out) {
  return platform::read_whole(path, out) == platform::ReadEnd::Read;
}

// A false return does not mean out is unchanged: the Windows reader leaves it alone when the open
// or the checks fail, but holds the bytes read so far after a later read error.
bool read_file(std::string_view path, std::string& out, ReadFailure& failure) {
  switch (platform::read_whole(path, out)) {
    case platform::ReadEnd::Read:
      failure = ReadFailure::None;
      return true;
    case platform::ReadEnd::NotFound:
      failure = ReadFailure::NotFound;
      break;
    case platform::ReadEnd::NoPermission:
      failure = ReadFailure::NoPermission;
      break;
    case platform::ReadEnd::Folder:
      failure = ReadFailure::Folder;
      break;
    case platform::ReadEnd::NotRegular:
      failure = ReadFailure::NotRegular;
      break;
    case platform::ReadEnd::TooLarge:
      failure = ReadFailure::TooLarge;
      break;
    case platform::ReadEnd::ReadError:
      failure = ReadFailure::ReadError;
      break;
    case platform::ReadEnd::CannotOpen:
      failure = ReadFailure::CannotOpen;
      break;
  }
  // Reached from each failure case, once failure holds the cause.
  return false;
}

// The note is written only on failure; after a success it keeps whatever the caller had in it.
bool load_file(std::string_view path, std::string& out, std::string& note) {
  const platform::ReadEnd end = platform::read_whole(path, out);
  if (end == platform::ReadEnd::Read) return true;
  note = platform::read_end_note(end, path);
  return false;
}

bool load_file_quiet(std::string_view path, std::string& out) {
  std::string unused;
  return load_file(path, out, unused);
}

}  // namespace sysutil

namespace platform {

std::string read_end_note(ReadEnd end, std::string_view path) {
  switch (end) {
    case ReadEnd::Read:
      return {};
    case ReadEnd::CannotOpen:
    case ReadEnd::NotFound:
    case ReadEnd::NoPermission:
      // Three causes share this text: a missing "a.wav" gives "unreadable: cannot open a.wav"
      // here, while read_file reports NotFound.
      return kCannotOpen + std::string(path);
    case ReadEnd::Folder:
    case ReadEnd::ReadError:
      return kReadError + std::string(path);
    case ReadEnd::NotRegular:
      return kNotRegularFile + std::string(path);
    case ReadEnd::TooLarge:
      return kTooLarge + std::string(path);
  }
  // Reached only by a value outside the enumerators.
  return {};
}

}  // namespace platform

}  // namespace korrin
