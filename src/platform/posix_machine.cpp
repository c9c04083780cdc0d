// The POSIX machine, media host and file source.
#ifndef _WIN32

#include "platform/posix_machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/native_path.h"
#include "platform/posix_claim.h"
#include "platform/posix_files.h"
#include "platform/write_failure.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin {

namespace {
constexpr const char* kFolderNotMade = " could not be made";  // after "the folder " + path
constexpr const char* kNotCopied = "the system did not copy ";
constexpr std::uint64_t kReadChunk = std::uint64_t{1} << 20;
// Seconds from 1601-01-01 (the Windows file-time epoch) to 1970-01-01, and ticks a second.
constexpr std::int64_t kEpochGap = 11644473600;
constexpr std::uint64_t kTicksPerSecond = 10000000;

constexpr const char* kMountInfo = "/proc/self/mountinfo";
constexpr std::string_view kVolumes = "/Volumes/";

// The mount points the system lists for this process, each line's fifth field with its octal
// escapes (a blank is written \040) undone; false when the list cannot be read (a system
// without /proc).
bool mount_points(std::vector<std::string>& points) {
  std::string text;
  if (!sysutil::read_file(kMountInfo, text)) return false;
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    std::size_t start = 0;
    for (int i = 0; i < 4 && start != std::string_view::npos; ++i) {
      start = line.find(' ', start);
      if (start != std::string_view::npos) ++start;
    }
    if (start == std::string_view::npos) continue;
    const std::string_view field = line.substr(start, line.find(' ', start) - start);
    std::string point;
    for (std::size_t i = 0; i < field.size(); ++i) {
      if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) &&
          octal(field[i + 2]) && octal(field[i + 3])) {
        point += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                   (field[i + 3] - '0'));
        i += 3;
      } else {
        point += field[i];
      }
    }
    if (!point.empty()) points.push_back(std::move(point));
  }
  return !points.empty();
}

std::uint64_t file_time(const timespec& t) {
  std::int64_t seconds = static_cast<std::int64_t>(t.tv_sec);
  if (seconds < -kEpochGap) return 0;
  std::uint64_t since = static_cast<std::uint64_t>(seconds + kEpochGap);
  if (since > (UINT64_MAX - kTicksPerSecond) / kTicksPerSecond) return UINT64_MAX;
  return since * kTicksPerSecond + static_cast<std::uint64_t>(t.tv_nsec) / 100;
}
}  // namespace

bool PosixMachine::may_proceed(std::string&, const std::string&,
                               const mm2ptx::ClipResult&) const {
  return true;
}

std::string PosixMachine::abs_path(std::string_view path) const { return sysutil::abs_path(path); }
bool PosixMachine::is_file(std::string_view path) const { return sysutil::is_file(path); }
bool PosixMachine::is_dir(std::string_view path) const { return sysutil::is_dir(path); }
bool PosixMachine::exists(std::string_view path) const { return sysutil::exists(path); }
bool PosixMachine::make_dirs(std::string_view path) const { return sysutil::make_dirs(path); }
std::string PosixMachine::fold_case(std::string_view path) const {
  return sysutil::fold_case_path(path);
}
bool PosixMachine::list_dir(std::string_view path, std::vector<std::string>& names) const {
  return sysutil::list_dir(path, names);
}
bool PosixMachine::volume_info(std::string_view root, std::string& name,
                               std::uint32_t& serial) const {
  return sysutil::volume_info(root, name, serial);
}

bool PosixMachine::file_size(std::string_view path, std::uint64_t& size) const {
  struct stat st;
  if (::stat(platform::native_path(path).c_str(), &st) != 0) return false;
  size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool PosixMachine::file_times(std::string_view path, std::uint64_t& write_time,
                              std::uint64_t& creation_time) const {
  std::string native = platform::native_path(path);
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx sx;
  if (::statx(AT_FDCWD, native.c_str(), 0, STATX_MTIME | STATX_BTIME, &sx) != 0) return false;
  timespec mtime{static_cast<time_t>(sx.stx_mtime.tv_sec), static_cast<long>(sx.stx_mtime.tv_nsec)};
  timespec btime = mtime;
  if (sx.stx_mask & STATX_BTIME)
    btime = {static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
  write_time = file_time(mtime);
  creation_time = file_time(btime);
#else
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return false;
  write_time = file_time(st.st_mtim);
  creation_time = write_time;
#endif
  return true;
}

std::string PosixMachine::real_path(std::string_view path) const {
  std::string abs = sysutil::abs_path(path);
  if (abs.empty() || abs[0] != '/') return abs;
  // The longest leading part on the disk is resolved; the rest follows it as written.
  std::string head = abs;
  std::string tail;
  for (;;) {
    if (char* r = ::realpath(head.c_str(), nullptr)) {
      std::string out = r;
      std::free(r);
      if (tail.empty()) return out;
      return out == "/" ? tail : out + tail;
    }
    if (head == "/") return abs;
    std::size_t at = head.rfind('/');
    tail = head.substr(at) + tail;
    head = at == 0 ? "/" : head.substr(0, at);
  }
}

bool PosixMachine::is_mount(std::string_view path) const {
  std::string abs = sysutil::abs_path(path);
  struct stat st;
  if (::lstat(abs.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::vector<std::string> points;
  if (mount_points(points)) return std::find(points.begin(), points.end(), abs) != points.end();
  // Without the system's list, a folder on another device than its parent's is a mount
  // point (a bind mount of the same device is then not seen).
  struct stat up;
  std::string parent = abs == "/" ? "/" : abs + "/..";
  if (::lstat(parent.c_str(), &up) != 0) return false;
  return st.st_dev != up.st_dev || st.st_ino == up.st_ino;
}

std::string PosixMachine::mac_volume(std::string_view path) const {
  // Another mount point is a volume of its own, named as its folder is.
  if (path != "/" && path.substr(0, kVolumes.size()) != kVolumes && is_mount(path))
    return sysutil::last_component(path);
  return Machine::mac_volume(path);
}

bool PosixMediaHost::make_dir(std::string_view path, std::string& note) const {
  if (sysutil::is_dir(path)) return true;
  const int error = platform::make_recorded_dir(platform::native_path(path));
  if (error != 0 && !sysutil::is_dir(path)) {
    note = "the folder " + std::string(path) + kFolderNotMade + " (" +
           platform::write_failure_text(error, path) + ")";
    return false;
  }
  return true;
}

bool PosixMediaHost::copy_file(std::string_view from, std::string_view to,
                               std::string& note) const {
  int write_error = 0;
  return copy_file_checked(from, to, note, write_error);
}

bool PosixMediaHost::copy_file_checked(std::string_view from, std::string_view to,
                                       std::string& note, int& write_error) const {
  std::string reason;
  if (platform::copy_replacing(from, to, reason, write_error)) return true;
  note = kNotCopied + std::string(from) + " to " + std::string(to) + ": " + reason;
  return false;
}

std::unique_ptr<Src> PosixMediaHost::open(std::string_view path) const {
  // Only a regular file is read: a pipe would hold the run, a device never end. It is opened
  // without waiting and tested as opened, so an entry swapped for a pipe meanwhile is never
  // waited on either.
  const int fd = ::open(platform::native_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFileSrc>(f);
}

PosixFileSrc::~PosixFileSrc() { std::fclose(file_); }

std::string PosixFileSrc::read(std::uint64_t offset, std::uint64_t n) {
  std::string out;
  if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
      ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
    return out;
  // Grown with what the file gives, so a length read from damaged bytes asks for no memory
  // beyond the file's own.
  while (out.size() < n) {
    std::size_t want = static_cast<std::size_t>(std::min(n - out.size(), kReadChunk));
    std::size_t had = out.size();
    out.resize(had + want);
    std::size_t got = std::fread(out.data() + had, 1, want, file_);
    out.resize(had + got);
    if (got < want) break;
  }
  return out;
}

std::uint64_t PosixFileSrc::size() {
  if (::fseeko(file_, 0, SEEK_END) != 0) return 0;
  off_t end = ::ftello(file_);
  return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

}  // namespace korrin

#endif  // _WIN32
