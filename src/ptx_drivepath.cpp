// A folder's drive root and folder names, through the installed path hooks.
#include "ptx_drivepath.h"

#include "ptx_compat.h"

namespace korrin {

namespace {
// Splits a folder path into its drive root and folder names, unless an installed drive-parts hook
// answers instead. Both hooks are plain process-wide pointers without locking, so they must be set
// before paths are split.
constexpr const char* kNotLettered = " is not a folder on a lettered drive";
constexpr const char* kNotAscii = "UnicodeEncodeError: 'ascii' codec can't encode character";

AbsPathHook g_abs_path = nullptr;
DrivePartsHook g_drive_parts = nullptr;

bool separator(std::uint32_t c) { return c == '\\' || c == '/'; }
}  // namespace

void set_abs_path_hook(AbsPathHook hook) { g_abs_path = hook; }
void set_drive_parts_hook(DrivePartsHook hook) { g_drive_parts = hook; }

std::vector<std::string> drive_path_parts(std::string_view path) {
  if (g_drive_parts != nullptr) return g_drive_parts(path);
  std::string absolute;
  if (g_abs_path != nullptr)
    absolute = g_abs_path(path);
  else
    absolute = (!path.empty() && path[0] == '/') ? std::string(path) : "/" + std::string(path);
  // Works on code points, so the index tests below count characters, not bytes.
  const std::vector<std::uint32_t> points = compat::utf8_decode(absolute);
  // The length test comes first, which keeps the read of the second character in range. The
  // message shows the caller's path, not the absolute one.
  if (points.size() < 3 || points[1] != ':')
    compat::refuse_unless(false, compat::repr_str(path) + kNotLettered);
  std::uint32_t letter = points[0];
  if (letter >= 'A' && letter <= 'Z') letter += 'a' - 'A';
  // Must precede the cast to char below, which would cut a larger code point short.
  if (letter >= 0x80) compat::crash(kNotAscii);
  std::vector<std::string> parts{std::string(1, static_cast<char>(letter)) + ":\\"};
  // Everything after the separator that follows the colon, split at both separators.
  std::vector<std::uint32_t> name;
  const auto flush = [&] {
    if (!name.empty()) parts.push_back(compat::utf8_encode(name));
    name.clear();
  };
  for (std::size_t k = 3; k < points.size(); ++k) {
    if (separator(points[k]))
      flush();
    else
      name.push_back(points[k]);
  }
  // The last name has no separator after it to trigger a flush.
  flush();
  return parts;
}

}  // namespace korrin
