#include "convert/ptx_revreports_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revreports_media.h"
#include "platform/process.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {

constexpr const char* kPrefix = "quorvel-";
constexpr std::size_t kPiece = 65536;
constexpr std::uint64_t kMaxRead = std::uint64_t{1} << 30;

std::string& folder() {
  static std::string made;
  return made;
}

}  // namespace

namespace revutil {

std::string temp_base() {
  for (const char* name : {"TEMP", "TMPDIR"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return "/tmp";
}

std::string temp_dir(std::string_view name) {
  const std::string file = kPrefix + std::string(name);
  if (!sysutil::plain_file_name(file)) return "";
  if (folder().empty()) {
    std::string made;
    if (!platform::make_private_dir(temp_base(), kPrefix, made)) return "";
    folder() = made;
  }
  return folder() + "/" + file;
}

bool write_new_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool closed = ::close(fd) == 0;
  if (done == bytes.size() && closed) return true;
  ::unlink(path.c_str());
  return false;
}

std::string read_file(const std::string& path, bool& opened) {
  opened = false;
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxRead) {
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
    if (out.size() > kMaxRead) {  // grew while read: refused as a whole
      out.clear();
      opened = false;
      break;
    }
  }
  ::close(fd);
  return out;
}

}  // namespace revutil

namespace revreports {

bool run_ara_helper(const std::string& job_path) {
  const std::string& helper = revconv::state().helper_path;
  if (helper.empty() || !revutil::file_exists(helper)) return false;
  return platform::run_quiet(helper, {"--job", job_path});
}

const std::string& helper_folder() { return folder(); }

void remove_helper_folder() {
  if (folder().empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder(), ec);
  folder().clear();
}

}  // namespace revreports
}  // namespace korrin
