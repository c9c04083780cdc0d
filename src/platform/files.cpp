// The reads made through the platform interfaces and the volume path style, which every
// platform shares.
#include "platform/files.h"

#include "platform/machine.h"
#include "platform/native_path.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::sysutil {

namespace {
constexpr const char* kCannotOpen = "PermissionError: the file cannot be opened: ";
constexpr const char* kShortRead = "struct.error: unpack requires a buffer of ";
constexpr std::string_view kDataVolume = "/System/Volumes/Data";
}  // namespace

// Only the path is folded, so a suffix with capitals may not match. The length test uses the
// folded text, whose size may differ from the path's, and keeps substr in range.
bool path_ends_with(const ac::Machine& machine, std::string_view path, std::string_view suffix) {
  std::string folded = machine.fold_case(path);
  return folded.size() >= suffix.size() &&
         std::string_view(folded).substr(folded.size() - suffix.size()) == suffix;
}

std::string real_path(const ac::Machine& machine, std::string_view path) {
  std::string r = machine.real_path(path);
  if (r == kDataVolume) return "/";
  // The separator after the prefix is required: "/System/Volumes/Data/Users" becomes "/Users",
  // while "/System/Volumes/Database" stays whole.
  if (r.size() > kDataVolume.size() && r.compare(0, kDataVolume.size(), kDataVolume) == 0 &&
      r[kDataVolume.size()] == '/')
    return r.substr(kDataVolume.size());
  return r;
}

void read_range_or_raise(const ac::Machine& machine, std::string_view path, std::uint64_t offset,
                         std::uint64_t count, std::string& out) {
  if (!machine.read_file(path, offset, count, out)) compat::crash(kCannotOpen + std::string(path));
}

std::string read_exact(Src& source, std::uint64_t offset, std::uint64_t n) {
  std::string bytes = source.read(offset, n);
  // A short read shows only in the size of the returned text. The message gives the size wanted,
  // not the size received.
  if (bytes.size() < n)
    compat::crash(kShortRead + compat::str_u64(n) + " bytes");
  return bytes;
}

int volpath_style() {
  std::string value;
  // The comparison is case-sensitive: "Mac" is neither known word and gives 0, even on a system
  // whose own style is 1.
  if (!env_get("FALTRIX_VOLPATH_AS", value)) return platform::native_volpath_style();
  if (value == "mac") return 1;
  if (value == "other") return 2;
  return 0;
}

}  // namespace korrin::sysutil
