// The POSIX wait for a written file's bytes to be on the disk, shared by the file classes that
// write whole files.
#pragma once

#include <errno.h>
#include <unistd.h>

namespace korrin::platform {

// Waits until the disk holds the bytes of the file at fd; true when it does, or when the file
// system cannot tell (EINVAL: a pipe or a special file system; EROFS), else false with errno set.
inline bool wait_for_disk(int fd) {
  for (;;) {
#if defined(__linux__)
    if (::fdatasync(fd) == 0) return true;
#else
    if (::fsync(fd) == 0) return true;
#endif
    if (errno == EINTR) continue;
    return errno == EINVAL || errno == EROFS;
  }
}

}  // namespace korrin::platform
