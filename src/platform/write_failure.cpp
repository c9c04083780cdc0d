// The words of a write failure and the failure that ends a run (platform/write_failure.h).
#include "platform/write_failure.h"

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace korrin::platform {

namespace {
// The folder of a path: the text before its last '/' or '\\', "." when it has neither.
std::string folder_of(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  // The npos test has to come first: substr(0, npos) would return the whole path, so "a.txt" would
  // be named as its own folder. "out/a.txt" gives "out", and "a.txt" gives ".".
  return cut == std::string_view::npos ? std::string(".") : std::string(path.substr(0, cut));
}
}  // namespace

std::string write_failure_text(int error, std::string_view path) {
  const std::string folder = folder_of(path);
  switch (error) {
    case 0: return "the file could not be written whole";
    case ENOSPC: return "the disk is full";
#ifdef EDQUOT
    // Guarded because not every platform defines EDQUOT.
    case EDQUOT: return "the disk is full (the space this user may take on it is used up)";
#endif
    case EFBIG: return "the file is larger than this system allows";
    case EIO: return "the disk reported an input/output error";
    case ENOENT: return "the folder " + folder + " does not exist";
    case ENOTDIR: return "a part of the folder " + folder + " is not a folder";
    case EACCES:
    case EPERM: return "no permission to write in the folder " + folder;
    case EROFS: return "the disk is read-only";
    case EISDIR: return "it is a folder";
    case EEXIST: return "another file stands at its name";
    case EINVAL: return "it is not a regular file (a device or a pipe)";
    case ELOOP: return "it is a symbolic link, which is never replaced nor written through";
    case ENAMETOOLONG: return "the name is too long for this system";
    // The returned std::string copies the text, so a later strerror call that reuses its buffer
    // cannot change it.
    default: return std::strerror(error);
  }
}

void refuse_write(std::string_view what, std::string_view path, int error) {
  // Nothing is put between what and path, so what must bring its own trailing space. "the copy ",
  // "out/a.txt" and ENOSPC give "the copy out/a.txt could not be written (the disk is full)".
  // WriteRefused has no std::exception base, so a handler for that type does not catch it.
  throw WriteRefused{std::string(what) + std::string(path) + " could not be written (" +
                     write_failure_text(error, path) + ")"};
}

void write_whole_file(std::string_view what, std::string_view path, std::string_view bytes) {
  bool created = false;
  // Starting at 0 means a failure that sets no cause still gets words, those of case 0.
  int error = 0;
  if (!sysutil::write_file(path, bytes, created, error)) refuse_write(what, path, error);
}

}  // namespace korrin::platform
