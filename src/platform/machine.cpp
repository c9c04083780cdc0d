// The operations that every machine shares: byte ranges of files through the C runtime, the
// volume path style and the Mac volume names.
#include "platform/machine.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include "platform/win_path.h"
#endif

#include <algorithm>
#include <cstdio>

#include "platform/native_path.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin::ac {

namespace {
constexpr std::uint64_t kSeekStep = std::uint64_t{1} << 30;  // within every platform's seek
constexpr std::uint64_t kReadChunk = std::uint64_t{1} << 20;
constexpr std::string_view kVolumes = "/Volumes/";
constexpr const char* kStartupDisk = "Macintosh HD";

// The size of the open file by a 64-bit seek to its end; false when the file cannot seek
// (a pipe) or the position cannot be told.
bool file_end(std::FILE* f, std::uint64_t& size) {
#ifdef _WIN32
  if (_fseeki64(f, 0, SEEK_END) != 0) return false;
  long long end = _ftelli64(f);
#else
  if (fseeko(f, 0, SEEK_END) != 0) return false;
  off_t end = ftello(f);
#endif
  if (end < 0) return false;
  size = static_cast<std::uint64_t>(end);
  return true;
}
}  // namespace

bool Machine::read_file(std::string_view path, std::uint64_t offset, std::uint64_t count,
                        std::string& out) const {
  if (is_dir(path)) return false;  // some systems open a folder as a file that cannot be read
  // Nor is anything but a regular file opened: a pipe would hold the run until a writer comes.
  if (sysutil::readable_file(path) != sysutil::FileKind::Readable) return false;
#ifdef _WIN32
  // The wide-character open: a UTF-8 path reaches the file system whatever the code page.
  std::FILE* f = _wfopen(platform::wide_path(path).c_str(), L"rb");
#else
  // Opened without waiting and tested as opened: an entry swapped for a pipe since the test
  // above is not waited on either.
  std::FILE* f = nullptr;
  const int fd = ::open(platform::native_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
  }
#endif
  if (!f) return false;
  // A failed seek or read used to give a short or empty result as if it were the file's:
  // the caller could not tell damage from data, so both answer false.
  std::uint64_t size = 0;
  bool ok = file_end(f, size) && std::fseek(f, 0, SEEK_SET) == 0;
  std::string bytes;
  // Past the end there is nothing to read; an offset read from damaged bytes must not cost
  // billions of seek steps either.
  if (ok && offset < size) {
    for (std::uint64_t left = offset; ok && left > 0;) {
      std::uint64_t step = std::min(left, kSeekStep);
      ok = std::fseek(f, static_cast<long>(step), SEEK_CUR) == 0;
      left -= step;
    }
    // The buffer grows with what the file gives, so a count read from damaged bytes asks
    // for no memory beyond the file's own.
    while (ok && bytes.size() < count) {
      std::size_t want = static_cast<std::size_t>(std::min(count - bytes.size(), kReadChunk));
      std::size_t had = bytes.size();
      bytes.resize(had + want);
      std::size_t got = std::fread(bytes.data() + had, 1, want, f);
      bytes.resize(had + got);
      if (got < want) {
        ok = !std::ferror(f);
        break;
      }
    }
  }
  std::fclose(f);
  if (ok) out = std::move(bytes);
  return ok;
}

int Machine::volpath_style() const { return sysutil::volpath_style(); }

std::string Machine::mac_volume(std::string_view path) const {
  if (path.substr(0, kVolumes.size()) == kVolumes) return std::string(path.substr(kVolumes.size()));
  return kStartupDisk;
}

}  // namespace korrin::ac

namespace korrin::mmmedia {

bool Host::copy_file_checked(std::string_view from, std::string_view to, std::string& note,
                             int& write_error) const {
  write_error = 0;
  return copy_file(from, to, note);
}

}  // namespace korrin::mmmedia
