// Files read and written a piece at a time, for copies too large to hold whole: a reader that
// opens a file as sysutil::load_file does (the same checks, the same notes) and reads ranges
// of it, and a writer that makes a file as sysutil::write_file does (a new file beside the
// target, which takes the target's name only when it is complete, never written through a
// link) from pieces, with a way back to write over its start. The POSIX and the Windows file
// code each implement them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include "platform/files.h"

namespace korrin::platform {

class PieceReader {
 public:
  PieceReader() = default;
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;
  ~PieceReader();

  // Opens the file: only a regular file of at most 2 GiB, opened without waiting. False with
  // the note load_file words the same failure with ("unreadable: cannot open " + path, ...).
  bool open(std::string_view path, std::string& note);
  // The file's size when it was opened.
  std::uint64_t size() const { return size_; }
  // Exactly count bytes from the offset; false with load_file's read-error note
  // ("unreadable: read error on " + path) when the system fails or the file ends earlier.
  bool read(std::uint64_t offset, std::size_t count, char* out, std::string& note);

 private:
  std::string path_;
  std::uint64_t size_ = 0;
  std::intptr_t handle_ = -1;  // the system's handle of the open file; -1 when none
};

class PieceWriter {
 public:
  PieceWriter();
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;
  // Without a commit the new file is removed: nothing is left of it.
  ~PieceWriter();

  // Makes the new file beside the target; false when it cannot be made (nothing is written).
  bool open(std::string_view path);
  // The bytes after those written so far. After a failure every call answers false.
  bool append(std::string_view bytes);
  // The bytes over those already written from the offset.
  bool write_at(std::uint64_t offset, std::string_view bytes);
  // Waits until the disk holds the file's bytes, closes the file and gives it the target's
  // name, replacing a file there. False when this or any earlier step failed; the new file is
  // removed then.
  bool commit();
  // Why the step that failed failed, as an errno value (ENOSPC a full disk, EFBIG a file past
  // the system's size limit, EIO, ...); 0 when none failed.
  int error() const;

 private:
  struct State;  // each system's own
  std::unique_ptr<State> state_;
  bool failed_ = false;
};

}  // namespace korrin::platform
