// POSIX implementation of the reverse converter's file calls (platform/new_files.h).
#ifndef _WIN32

#include "platform/new_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix_sync.h"
#include "platform/process.h"

namespace korrin::platform {

namespace {
constexpr int kPrivateNameTries = 100;
constexpr std::size_t kPiece = 65536;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The permissions a file made with fopen(..., "w") gets: an existing file keeps its own (its
// read, write and run bits; no set-id bit is handed on), a new one takes 0666 less the
// process's mask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

mode_t usual_mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  return new_file_mode();
}

// Gives the file at `from` the name `to` only when nothing holds it: a hard link made there
// (which fails on any entry, a link included), then the first name removed; on a file system
// without hard links, a rename that does not replace where the system has one, and where it
// has none either, a rename when nothing holds the name just before (a narrow window in which
// another run could take it, on such file systems alone).
int link_new_name(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 1;
  }
  if (errno == EEXIST) return 0;
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 1;
  if (errno == EEXIST) return 0;
#elif defined(__APPLE__) && defined(RENAME_EXCL)
  if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return 1;
  if (errno == EEXIST) return 0;
#endif
  if (entry_exists(to)) return 0;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 1 : -1;
}
}  // namespace

bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

std::FILE* open_file(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_plain_file(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int write_new_file(const std::string& path, std::string_view bytes, bool owner_only) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        owner_only ? 0600 : 0644);
  if (fd < 0) return errno == EEXIST ? 0 : -1;
  const bool ok = write_all(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (ok && closed) return 1;
  ::unlink(path.c_str());
  return -1;
}

bool append_to_file(const std::string& path, std::string_view header, std::string_view line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && st.st_size == 0) text = header;
  text += line;
  const bool ok = write_all(fd, text);
  return ::close(fd) == 0 && ok;
}

std::string read_small_file(const std::string& path, std::uint64_t limit, bool& opened) {
  opened = false;
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return out;
  }
  opened = true;
  char piece[kPiece];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(piece, static_cast<std::size_t>(n));
    if (out.size() > limit) {  // grew while read: refused as a whole
      out.clear();
      opened = false;
      break;
    }
  }
  ::close(fd);
  return out;
}

bool truncate_file(const std::string& path, std::uint64_t length) {
  return is_regular_file(path) && ::truncate(path.c_str(), static_cast<off_t>(length)) == 0;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int replace_error(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return 0;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

int standard_stream_of(const std::string& path) {
  struct stat named, stream;
  if (::lstat(path.c_str(), &named) != 0 || S_ISREG(named.st_mode)) return 0;
  if (::stat(path.c_str(), &named) != 0) return 0;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (::fstat(fd, &stream) == 0 && named.st_dev == stream.st_dev && named.st_ino == stream.st_ino) return fd;
  }
  return 0;
}

int open_error(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

namespace {
std::string private_name(const std::string& target, const char* suffix, int k) {
  return target + suffix + (k == 0 ? std::string() : std::to_string(k));
}

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the name still names the file open at fd.
bool still_named(int fd, const std::string& name) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && same_entry(held, named);
}

// Whether the open file is one this program made and left: owned by this user, and holding the
// private files' mark and nothing else (a file whose text was written, or any other file of
// that name, does not).
bool left_by_this_program(int fd, const struct stat& st) {
  if (st.st_uid != ::geteuid() || static_cast<std::uint64_t>(st.st_size) != kPrivateFileMark.size()) return false;
  char held[kPrivateFileMark.size() + 1];
  std::size_t got = 0;
  while (got < sizeof held) {
    const ssize_t n = ::pread(fd, held + got, sizeof held - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got == kPrivateFileMark.size() && std::string_view(held, got) == kPrivateFileMark;
}
}  // namespace

void remove_stale_private_files(const std::string& target, const char* suffix) {
  for (int k = 0; k < kPrivateNameTries; ++k) {
    const std::string name = private_name(target, suffix, k);
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // The run that writes a private file holds its lock until the file has its name or is gone;
    // a lock taken here finds a file no run holds. The name is removed only while it still names
    // that file, and under the lock, so that no other run's new file of the name goes instead;
    // and only when the file is this user's and holds the mark alone, so that nothing another
    // user or another program keeps under such a name is ever removed.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && left_by_this_program(fd, st) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, name))
      ::unlink(name.c_str());
    ::close(fd);
  }
}

bool ReplacingFile::open(const std::string& target) {
  target_ = target;
  error_ = 0;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  remove_stale_private_files(target, suffix_);
  int fd = -1;
  // The file and its registration are made whole, or not at all.
  SignalsHeld held;
  for (int k = 0; k < kPrivateNameTries && fd < 0; ++k) {
    private_ = private_name(target, suffix_, k);
    fd = ::open(private_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST) break;
      continue;
    }
    // Locked before anything is written, and kept only while the name is still this file's (this
    // run otherwise goes on to the next name). The lock lives on a second handle of the file,
    // which stays open once the written file is closed, until it has its name. A file system
    // without locks leaves the file unlocked: a removal of stale files there cannot lock it
    // either, and so never removes it. The mark follows the lock: until then the file is empty,
    // and a removal of stale files leaves a file without the mark alone.
    const int hold = ::dup(fd);
    const bool locked = hold >= 0 && (::flock(hold, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK);
    if (locked && still_named(hold, private_)) {
      errno = 0;
      if (write_all(fd, kPrivateFileMark)) {
        hold_ = hold;
        break;
      }
      // A disk that does not take the mark takes no text either: the file goes, with the cause.
      const int cause = errno != 0 ? errno : EIO;
      ::unlink(private_.c_str());
      ::close(hold);
      ::close(fd);
      fd = -1;
      errno = cause;
      break;
    }
    if (hold >= 0) ::close(hold);
    ::close(fd);
    fd = -1;
    errno = EEXIST;
  }
  if (fd < 0) {
    error_ = errno;
    private_.clear();
  }
  handle_ = fd;
  if (fd >= 0) guard_private();
  return fd >= 0;
}

namespace {
// The errno of a failed step, kept; false.
bool failed(int& error) {
  error = errno != 0 ? errno : EIO;
  return false;
}

// Writes the text into the private file at fd from its start (over the mark), cuts what is left
// of the mark after a shorter text, gives it the mode, waits until the disk holds it (a write the
// system refuses late fails here) and closes it.
bool write_and_close(int fd, std::string_view text, mode_t mode, int& error) {
  errno = 0;
  bool ok = ::lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, text) &&
            ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fchmod(fd, mode) == 0 &&
            platform::wait_for_disk(fd);
  if (!ok) failed(error);
  if (::close(fd) != 0 && ok) ok = failed(error);
  return ok;
}
}  // namespace

bool ReplacingFile::commit(std::string_view text) {
  if (handle_ < 0 || finished_) return false;
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (!write_and_close(fd, text, usual_mode(target_), error_)) return false;
  SignalsHeld held;
  // Only a regular file under the name is replaced: a link there (to whatever it leads), a folder,
  // a device or a pipe is left as it is.
  error_ = replace_error(target_);
  if (error_ != 0) return false;
  if (std::rename(private_.c_str(), target_.c_str()) != 0) return failed(error_);
  unguard_private();
  private_.clear();
  discard();
  return true;
}

bool ReplacingFile::finish(std::string_view text) {
  if (handle_ < 0 || finished_) return false;
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (!write_and_close(fd, text, new_file_mode(), error_)) return false;
  finished_ = true;
  return true;
}

int ReplacingFile::take_new_name(const std::string& name) {
  if (!finished_ || private_.empty()) return -1;
  SignalsHeld held;
  errno = 0;
  const int taken = link_new_name(private_, name);
  if (taken < 0) failed(error_);
  // A private name the hard link left behind (its removal failed) stays ours, so that the
  // discard removes it; the file keeps the name it was given.
  if (taken == 1 && !entry_exists(private_)) {
    unguard_private();
    private_.clear();
    discard();
  }
  return taken;
}

void ReplacingFile::discard() {
  SignalsHeld held;
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (!private_.empty()) {
    ::unlink(private_.c_str());
    unguard_private();
  }
  private_.clear();
  // The lock goes last: the private name is gone by then.
  if (hold_ >= 0) ::close(static_cast<int>(hold_));
  hold_ = -1;
  finished_ = false;
}

void ReplacingFile::guard_private() { add_interrupt_cleanup(CleanupKind::File, private_); }

void ReplacingFile::unguard_private() { drop_interrupt_cleanup(private_); }

}  // namespace korrin::platform

#endif  // _WIN32
