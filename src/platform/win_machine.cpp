// The Windows machine, media host and file source.
#ifdef _WIN32

#include "platform/win_machine.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/win_claim.h"
#include "platform/win_path.h"
#include "platform/write_failure.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin {

namespace {
constexpr const char* kFolderNotMade = " could not be made";  // after "the folder " + path
constexpr const char* kNotCopied = "Windows did not copy ";
constexpr std::uint64_t kReadChunk = std::uint64_t{1} << 20;

bool attributes_ex(std::string_view path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return GetFileAttributesExW(platform::wide_path(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

std::uint64_t join(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }
}  // namespace

bool WinMachine::may_proceed(std::string&, const std::string&, const mm2ptx::ClipResult&) const {
  return true;
}
std::string WinMachine::abs_path(std::string_view path) const { return sysutil::abs_path(path); }
bool WinMachine::is_file(std::string_view path) const { return sysutil::is_file(path); }
bool WinMachine::is_dir(std::string_view path) const { return sysutil::is_dir(path); }
bool WinMachine::exists(std::string_view path) const { return sysutil::exists(path); }
bool WinMachine::make_dirs(std::string_view path) const { return sysutil::make_dirs(path); }
bool WinMachine::list_dir(std::string_view path, std::vector<std::string>& names) const {
  return sysutil::list_dir(path, names);
}
bool WinMachine::volume_info(std::string_view root, std::string& name,
                             std::uint32_t& serial) const {
  return sysutil::volume_info(root, name, serial);
}
std::string WinMachine::real_path(std::string_view path) const { return sysutil::abs_path(path); }
bool WinMachine::is_mount(std::string_view) const { return false; }

std::string WinMachine::fold_case(std::string_view path) const {
  if (path.empty()) return std::string();
  std::wstring w = platform::widen(path);
  CharLowerBuffW(w.data(), static_cast<DWORD>(w.size()));
  return platform::narrow(w);
}

bool WinMachine::file_size(std::string_view path, std::uint64_t& size) const {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!attributes_ex(path, data)) return false;
  size = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
             ? 0
             : join(data.nFileSizeHigh, data.nFileSizeLow);
  return true;
}

bool WinMachine::file_times(std::string_view path, std::uint64_t& write_time,
                            std::uint64_t& creation_time) const {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!attributes_ex(path, data)) return false;
  write_time = join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
  creation_time = join(data.ftCreationTime.dwHighDateTime, data.ftCreationTime.dwLowDateTime);
  return true;
}

bool WinMediaHost::make_dir(std::string_view path, std::string& note) const {
  if (sysutil::is_dir(path)) return true;
  const int error = platform::make_recorded_dir(std::string(path));
  if (error != 0 && !sysutil::is_dir(path)) {
    note = "the folder " + std::string(path) + kFolderNotMade + " (" +
           platform::write_failure_text(error, path) + ")";
    return false;
  }
  return true;
}

bool WinMediaHost::copy_file(std::string_view from, std::string_view to,
                             std::string& note) const {
  int write_error = 0;
  return copy_file_checked(from, to, note, write_error);
}

bool WinMediaHost::copy_file_checked(std::string_view from, std::string_view to,
                                     std::string& note, int& write_error) const {
  std::string reason;
  if (platform::win_copy_replacing(from, to, reason, write_error)) return true;
  note = kNotCopied + std::string(from) + " to " + std::string(to) + ": " + reason;
  return false;
}

std::unique_ptr<Src> WinMediaHost::open(std::string_view path) const {
  if (sysutil::readable_file(path) != sysutil::FileKind::Readable) return nullptr;
  std::FILE* f = _wfopen(platform::wide_path(path).c_str(), L"rb");
  if (!f) return nullptr;
  return std::make_unique<WinFileSrc>(f);
}

WinFileSrc::~WinFileSrc() { std::fclose(file_); }

std::string WinFileSrc::read(std::uint64_t offset, std::uint64_t n) {
  std::string out;
  if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
      _fseeki64(file_, static_cast<long long>(offset), SEEK_SET) != 0)
    return out;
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

std::uint64_t WinFileSrc::size() {
  if (_fseeki64(file_, 0, SEEK_END) != 0) return 0;
  long long end = _ftelli64(file_);
  return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

}  // namespace korrin

#endif  // _WIN32
