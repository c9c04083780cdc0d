// Module sysutil, POSIX: the file-system calls, and whole files written through a temporary
// file so that no failure leaves half a file. Paths reach the system in their native form
// ('\' taken as '/').
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/native_path.h"
#include "platform/piece_files.h"
#include "platform/posix_claim.h"
#include "platform/posix_files.h"
#include "platform/posix_sync.h"
#include "platform/whole_file.h"
#include "platform/write_failure.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin {

namespace {
constexpr const char* kSameFile = "it is the same file";
constexpr const char* kNotRegular = "it is not a regular file (a device or a pipe)";
constexpr std::size_t kReadChunk = 65536;
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;
constexpr int kTempTries = 100;

bool is_sep(char c) { return c == '/' || c == '\\'; }

std::string reason_of(int error) { return std::strerror(error); }

// The folder part of a native path, for a file to be made beside it.
std::string folder_of(const std::string& native) {
  std::size_t at = native.rfind('/');
  if (at == std::string::npos) return ".";
  if (at == 0) return "/";
  return native.substr(0, at);
}

// A new file in the target's folder that takes the target's name at commit, and is removed
// when it goes without a commit. The folder is opened once, without following a link in its
// place, and every later call works inside that opened folder: a link planted at the folder's
// name, or at the target's, is never followed (a link at the target's name is replaced by the
// file, not written through). Inside the folder of a held claim (platform/process.h) the claim
// records the new file before it is made, the file once made, and the whole file before it takes
// its name. The commit waits until the system holds the file's bytes on its disk, so that a
// write it refuses late (a full disk, a quota, a failed device) fails the commit. Every failing
// step leaves its errno in error().
class TempFile {
 public:
  explicit TempFile(const std::string& target) {
    static unsigned counter = 0;
    std::size_t at = target.rfind('/');
    name_ = at == std::string::npos ? target : target.substr(at + 1);
    const std::string folder = folder_of(target);
    folder_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder_fd_ < 0) {
      error_ = errno;
      return;
    }
    const std::string beside = folder == "/" ? "/" : folder + "/";
    recorded_ = platform::recorded_name(beside + name_, recorded_name_);
    for (int i = 0; i < kTempTries; ++i) {
      temp_ = ".korrin-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
      std::string temp_name;
      const bool record = platform::recorded_name(beside + temp_, temp_name);
      errno = 0;
      if (record && !platform::record_line(platform::new_file_line(temp_name))) {
        failed();
        return;
      }
      fd_ = ::openat(folder_fd_, temp_.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ < 0) {
        if (errno == EEXIST) continue;
        failed();
        return;
      }
      platform::EntryFacts facts;
      errno = 0;
      if (record && (!platform::facts_of(fd_, facts) ||
                     !platform::record_line(platform::part_line(temp_name, facts)))) {
        failed();
        ::close(fd_);
        fd_ = -1;
        ::unlinkat(folder_fd_, temp_.c_str(), 0);
        return;
      }
      break;
    }
    created_ = fd_ >= 0;
    if (!created_ && error_ == 0) error_ = EEXIST;
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !committed_) ::unlinkat(folder_fd_, temp_.c_str(), 0);
    if (folder_fd_ >= 0) ::close(folder_fd_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool created() const { return created_; }
  int error() const { return error_; }
  bool write(const char* data, std::size_t size) {
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return failed();
      }
      if (n == 0) return failed(EIO);
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  bool write_at(std::uint64_t offset, const char* data, std::size_t size) {
    while (size > 0) {
      ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return failed();
      }
      if (n == 0) return failed(EIO);
      data += n;
      size -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    }
    return true;
  }
  // The rest of the open file `in` copied by the kernel, without passing through this process
  // (as cp copies). Answers 1 when done, 0 when the file systems do not allow it and nothing
  // was copied (the caller copies through a buffer), -1 on a failure.
  int copy_in_kernel(int in) {
#ifdef __linux__
    bool any = false;
    for (;;) {
      ssize_t n = ::copy_file_range(in, nullptr, fd_, nullptr, kCopyChunk * 64, 0);
      if (n > 0) {
        any = true;
        continue;
      }
      if (n == 0) return 1;
      if (errno == EINTR) continue;
      if (!any && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL ||
                   errno == EBADF || errno == EPERM))
        return 0;
      failed();
      return -1;
    }
#else
    (void)in;
    return 0;
#endif
  }
  bool set_times(const timespec times[2]) { return ::futimens(fd_, times) == 0 || failed(); }
  // Waits for the bytes to be on the disk, records the whole file, closes it and gives it the
  // target's name.
  bool commit() {
    int fd = fd_;
    fd_ = -1;
    bool ok = platform::wait_for_disk(fd) || failed();
    if (ok && recorded_) {
      platform::EntryFacts facts;
      errno = 0;
      ok = (platform::facts_of(fd, facts) &&
            platform::record_line(platform::file_line(recorded_name_, facts))) ||
           failed();
    }
    if (::close(fd) != 0 && ok) ok = failed();
    if (!ok) return false;
    if (::renameat(folder_fd_, temp_.c_str(), folder_fd_, name_.c_str()) != 0) return failed();
    committed_ = true;
    return true;
  }
  bool failed(int error = errno) {
    error_ = error;
    return false;
  }

 private:
  std::string name_;  // the target's own name in its folder
  std::string temp_;  // the new file's name in the same folder
  std::string recorded_name_;  // the target's name in a held claim's folder
  bool recorded_ = false;      // whether the target lies in such a folder
  int folder_fd_ = -1;
  int fd_ = -1;
  int error_ = 0;
  bool created_ = false;
  bool committed_ = false;
};

// Opens a file to be read: only a regular file, opened without waiting (a pipe without a
// writer would hold the run, a device such as /dev/zero never end), and only up to the cap.
// On Read the descriptor is the caller's to close.
platform::ReadEnd open_regular_file(std::string_view path, int& fd, std::uint64_t& size) {
  const std::string native = platform::native_path(path);
  fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return platform::ReadEnd::NotFound;
    if (error == EACCES || error == EPERM) return platform::ReadEnd::NoPermission;
    // A socket does not open at all; it is no regular file like a pipe or a device.
    if (::stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
      return platform::ReadEnd::NotRegular;
    return platform::ReadEnd::CannotOpen;
  }
  platform::ReadEnd end = platform::ReadEnd::Read;
  if (::fstat(fd, &st) != 0)
    end = platform::ReadEnd::ReadError;
  else if (S_ISDIR(st.st_mode))
    end = platform::ReadEnd::Folder;
  else if (!S_ISREG(st.st_mode))
    end = platform::ReadEnd::NotRegular;
  else if (static_cast<std::uint64_t>(st.st_size) > platform::kMaxWholeFile)
    end = platform::ReadEnd::TooLarge;
  if (end != platform::ReadEnd::Read) {
    ::close(fd);
    fd = -1;
    return end;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return end;
}

// The whole file, opened as open_regular_file opens it.
platform::ReadEnd read_regular_file(std::string_view path, std::string& out) {
  int fd = -1;
  std::uint64_t size = 0;
  const platform::ReadEnd opened = open_regular_file(path, fd, size);
  if (opened != platform::ReadEnd::Read) return opened;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  out.clear();
  out.reserve(static_cast<std::size_t>(size));
  char buf[kReadChunk];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return platform::ReadEnd::ReadError;
    if (got == 0) break;
    out.append(buf, static_cast<std::size_t>(got));
    // A file that grows while it is read is held to the same cap.
    if (out.size() > platform::kMaxWholeFile) return platform::ReadEnd::TooLarge;
  }
  return platform::ReadEnd::Read;
}

bool stat_of(std::string_view path, struct stat& st) {
  return ::stat(platform::native_path(path).c_str(), &st) == 0;
}

bool list_native(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  bool ok = errno == 0;
  ::closedir(dir);
  // The system gives entries in no set order; sorted, a run gives the same answers on every
  // machine.
  std::sort(names.begin(), names.end());
  return ok;
}

// Empties a folder depth first. Links are removed as links, never entered.
void remove_contents(const std::string& folder, mode_t mode) {
  // Entries of a folder without write permission could not go; the removal is asked for
  // whatever the permissions, as it is for read-only files.
  if ((mode & S_IRWXU) != S_IRWXU) ::chmod(folder.c_str(), (mode & 07777) | S_IRWXU);
  std::vector<std::string> names;
  list_native(folder, names);
  for (const std::string& name : names) {
    std::string child = folder == "/" ? "/" + name : folder + "/" + name;
    struct stat st;
    if (::lstat(child.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      remove_contents(child, st.st_mode);
      ::rmdir(child.c_str());
    } else {
      ::unlink(child.c_str());
    }
  }
}
}  // namespace

namespace platform {

ReadEnd read_whole(std::string_view path, std::string& out) {
  return read_regular_file(path, out);
}

bool write_replacing(std::string_view path, std::string_view bytes, int& error, bool* created) {
  TempFile tmp(native_path(path));
  if (created) *created = tmp.created();
  if (!tmp.created() || !tmp.write(bytes.data(), bytes.size()) || !tmp.commit()) {
    error = tmp.error();
    return false;
  }
  error = 0;
  return true;
}

bool copy_replacing(std::string_view from, std::string_view to, std::string& reason,
                    int& write_error) {
  write_error = 0;
  std::string source = native_path(from);
  std::string target = native_path(to);
  // Opened without waiting: a pipe named as a source must not hold the run until a writer
  // comes, and it is refused below with every other entry that is no regular file.
  int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    reason = reason_of(errno);
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{in};
  struct stat from_st, to_st;
  if (::fstat(in, &from_st) != 0) {
    reason = reason_of(errno);
    return false;
  }
  if (S_ISDIR(from_st.st_mode)) {
    reason = reason_of(EISDIR);
    return false;
  }
  // A device or a pipe may never end: its bytes would be copied for ever.
  if (!S_ISREG(from_st.st_mode)) {
    reason = kNotRegular;
    return false;
  }
  // Writing onto the source itself would empty it before it is read.
  if (::stat(target.c_str(), &to_st) == 0 && to_st.st_dev == from_st.st_dev &&
      to_st.st_ino == from_st.st_ino) {
    reason = kSameFile;
    return false;
  }
  TempFile tmp(target);
  bool ok = tmp.created();
  const int in_kernel = ok ? tmp.copy_in_kernel(in) : 0;
  if (in_kernel < 0) ok = false;
  std::string buf(in_kernel == 0 ? kCopyChunk : 0, '\0');
  while (ok && in_kernel == 0) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The source failed, not the copy.
      reason = reason_of(errno);
      return false;
    }
    if (n == 0) break;
    ok = tmp.write(buf.data(), static_cast<std::size_t>(n));
  }
  // The copy keeps the source's last-write time, as a copy made by the system does.
  const timespec times[2] = {from_st.st_atim, from_st.st_mtim};
  if (!ok || !tmp.set_times(times) || !tmp.commit()) {
    write_error = tmp.error() != 0 ? tmp.error() : EIO;
    reason = platform::write_failure_text(write_error, to);
    return false;
  }
  return true;
}

PieceReader::~PieceReader() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool PieceReader::open(std::string_view path, std::string& note) {
  path_ = std::string(path);
  int fd = -1;
  const ReadEnd opened = open_regular_file(path, fd, size_);
  if (opened != ReadEnd::Read) {
    note = read_end_note(opened, path);
    return false;
  }
  handle_ = fd;
  return true;
}

bool PieceReader::read(std::uint64_t offset, std::size_t count, char* out, std::string& note) {
  while (count > 0) {
    const ssize_t got = handle_ < 0 ? -1
                                    : ::pread(static_cast<int>(handle_), out, count,
                                              static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      note = read_end_note(ReadEnd::ReadError, path_);
      return false;
    }
    out += got;
    count -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

struct PieceWriter::State {
  explicit State(const std::string& target) : file(target) {}
  TempFile file;
};

PieceWriter::PieceWriter() = default;
PieceWriter::~PieceWriter() = default;

bool PieceWriter::open(std::string_view path) {
  state_ = std::make_unique<State>(native_path(path));
  failed_ = !state_->file.created();
  return !failed_;
}

bool PieceWriter::append(std::string_view bytes) {
  if (failed_ || !state_) return false;
  failed_ = !state_->file.write(bytes.data(), bytes.size());
  return !failed_;
}

bool PieceWriter::write_at(std::uint64_t offset, std::string_view bytes) {
  if (failed_ || !state_) return false;
  failed_ = !state_->file.write_at(offset, bytes.data(), bytes.size());
  return !failed_;
}

bool PieceWriter::commit() {
  if (failed_ || !state_) return false;
  failed_ = !state_->file.commit();
  return !failed_;
}

int PieceWriter::error() const { return state_ ? state_->file.error() : 0; }

}  // namespace platform

namespace sysutil {

std::string abs_path(std::string_view path) {
  std::string p = platform::native_path(path.empty() ? std::string_view(".") : path);
  if (p[0] != '/') {
    std::string cwd(PATH_MAX, '\0');
    while (!::getcwd(cwd.data(), cwd.size())) {
      if (errno != ERANGE) return std::string(path);
      cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    p = cwd + "/" + p;
  }
  // "." and ".." by text, as the Windows full path is made; links are real_path's business.
  std::vector<std::string_view> parts;
  std::string_view rest = p;
  while (!rest.empty()) {
    std::size_t at = rest.find('/');
    std::string_view part = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

bool is_dir(std::string_view path) {
  struct stat st;
  return stat_of(path, st) && S_ISDIR(st.st_mode);
}

bool is_file(std::string_view path) {
  struct stat st;
  return stat_of(path, st) && !S_ISDIR(st.st_mode);
}

bool exists(std::string_view path) {
  struct stat st;
  return stat_of(path, st);
}

bool make_dirs(std::string_view path) {
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !is_sep(path[i])) continue;
    std::string_view prefix = path.substr(0, i);
    if (prefix.empty() || (prefix.size() == 2 && prefix[1] == ':')) continue;
    if (!is_dir(prefix)) platform::make_recorded_dir(platform::native_path(prefix));
  }
  return is_dir(path);
}

bool list_dir(std::string_view folder, std::vector<std::string>& names) {
  names.clear();
  return list_native(platform::native_path(folder), names);
}

bool remove_tree(std::string_view folder) {
  std::string native = platform::native_path(folder);
  // A trailing separator would make the system look through a link.
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) return !exists(folder);
  if (!S_ISDIR(st.st_mode)) return false;  // a file, or a link: not this call's to remove
  remove_contents(native, st.st_mode);
  ::rmdir(native.c_str());
  return !exists(folder);
}

bool remove_file(std::string_view path) {
  const std::string native = platform::native_path(path);
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(native.c_str()) == 0;
}

FileKind readable_file(std::string_view path) {
  struct stat st;
  if (!stat_of(path, st)) return FileKind::CannotOpen;
  if (S_ISDIR(st.st_mode)) return FileKind::Folder;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FileKind::Device;
  if (S_ISFIFO(st.st_mode)) return FileKind::Pipe;
  if (!S_ISREG(st.st_mode)) return FileKind::Other;
  // The entry may have been replaced since the stat: open without waiting and look again.
  const int fd = ::open(platform::native_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FileKind::CannotOpen;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular ? FileKind::Readable : FileKind::Other;
}

bool read_head(std::string_view path, std::size_t count, std::string& out) {
  // Only a regular file, opened without waiting: a path named by a project may be a pipe or a
  // device, whose opening or reading could wait for ever.
  const int fd = ::open(platform::native_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out.clear();
  char buf[kReadChunk];
  while (out.size() < count) {
    const std::size_t want = std::min(sizeof buf, count - out.size());
    const ssize_t got = ::read(fd, buf, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return true;
}

bool write_file(std::string_view path, std::string_view bytes) {
  int unused = 0;
  return platform::write_replacing(path, bytes, unused);
}

bool write_file(std::string_view path, std::string_view bytes, bool& created) {
  int unused = 0;
  return platform::write_replacing(path, bytes, unused, &created);
}

bool write_file(std::string_view path, std::string_view bytes, bool& created, int& error) {
  return platform::write_replacing(path, bytes, error, &created);
}

bool volume_info(std::string_view root, std::string& name, std::uint32_t& serial) {
  struct statvfs vfs;
  std::string native = platform::native_path(root) + "/";
  if (::statvfs(native.c_str(), &vfs) != 0) return false;
  // POSIX volumes carry no label that the system hands out; the file-system id stands for
  // the serial number.
  name.clear();
  serial = static_cast<std::uint32_t>(vfs.f_fsid);
  return true;
}

}  // namespace sysutil

}  // namespace korrin

#endif  // _WIN32
