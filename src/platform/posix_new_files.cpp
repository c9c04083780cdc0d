// POSIX implementation of the reverse converter's file calls (platform/new_files.h).
#ifndef _WIN32

#include "platform/new_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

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

bool ReplacingFile::open(const std::string& target) {
  target_ = target;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  int fd = -1;
  // The file and its registration are made whole, or not at all.
  SignalsHeld held;
  for (int k = 0; k < kPrivateNameTries && fd < 0; ++k) {
    private_ = target + ".wtmp" + (k == 0 ? std::string() : std::to_string(k));
    fd = ::open(private_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) private_.clear();
  handle_ = fd;
  if (fd >= 0) guard_private();
  return fd >= 0;
}

bool ReplacingFile::commit(std::string_view text) {
  if (handle_ < 0) return false;
  const int fd = static_cast<int>(handle_);
  if (!write_all(fd, text)) return false;
  if (::fchmod(fd, usual_mode(target_)) != 0) return false;
  handle_ = -1;
  if (::close(fd) != 0) return false;
  SignalsHeld held;
  if (std::rename(private_.c_str(), target_.c_str()) != 0) return false;
  unguard_private();
  private_.clear();
  return true;
}

bool ReplacingFile::finish(std::string_view text) {
  if (handle_ < 0) return false;
  const int fd = static_cast<int>(handle_);
  if (!write_all(fd, text)) return false;
  if (::fchmod(fd, new_file_mode()) != 0) return false;
  handle_ = -1;
  return ::close(fd) == 0;
}

int ReplacingFile::take_new_name(const std::string& name) {
  if (handle_ >= 0 || private_.empty()) return -1;
  SignalsHeld held;
  const int taken = link_new_name(private_, name);
  // A private name the hard link left behind (its removal failed) stays ours, so that the
  // discard removes it; the file keeps the name it was given.
  if (taken == 1 && !entry_exists(private_)) {
    unguard_private();
    private_.clear();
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
}

void ReplacingFile::guard_private() { add_interrupt_cleanup(CleanupKind::File, private_); }

void ReplacingFile::unguard_private() { drop_interrupt_cleanup(private_); }

}  // namespace korrin::platform

#endif  // _WIN32
