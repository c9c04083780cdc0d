// Module mm2ptx, item files: resolution, the file map, the opening test and the offline text.
#include "ptx_mm2ptx_files.h"

#include "ptx_audioprobe.h"
#include "ptx_compat.h"
#include "ptx_mmclips.h"
#include "ptx_sysutil.h"

namespace korrin::mm2ptx {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr std::string_view kCannotOpen = "its file %s cannot be opened";
// The placeholder in these texts receives the quoted form of the mapped path, not the text the
// item holds.
constexpr std::string_view kFolder = "its file %s is a folder, not a file";
constexpr std::string_view kDevice =
    "its file %s is a device, not a file: it is not read (a device may never end)";
constexpr std::string_view kPipe =
    "its file %s is a pipe (FIFO), not a file: it is not read (a pipe may wait for ever)";
constexpr std::string_view kOther = "its file %s is not a regular file: it is not read";
constexpr std::string_view kOfflineFacts = "%s,%s,%s,%s";

bool is_sep(char c) { return c == '/' || c == '\\'; }

// The size test guards the two reads after it. A text such as d:song.wav has no separator after
// the colon, so it does not count as a drive path and is joined to the project folder.
bool is_drive_path(std::string_view t) { return t.size() >= 3 && t[1] == ':' && is_sep(t[2]); }

bool is_network_path(std::string_view t) { return t.size() >= 2 && t[0] == '\\' && t[1] == '\\'; }

}  // namespace

// The media folder wins over everything else, even an absolute path, and keeps just the base name;
// two items with the same base name therefore resolve to one path.
std::string resolve_item_path(std::string_view file, const ClipOpts& opts) {
  if (!opts.media_folder.empty())
    return sysutil::path_join(opts.media_folder, sysutil::basename(file));
  const std::string_view folder = opts.project_folder;
  // A '/' path counts as absolute only when the project folder is '/'-rooted too; under a folder
  // such as C:\Songs it is joined like a relative one.
  const bool rooted = !file.empty() && file[0] == '/' && !folder.empty() && folder[0] == '/';
  if (is_drive_path(file) || is_network_path(file) || rooted) return std::string(file);
  while (file.size() >= 2 && file[0] == '.' && is_sep(file[1])) file.remove_prefix(2);
  // Repeated "./" parts are gone by now, so ././a.wav joins as a.wav, while ../a.wav keeps its
  // dots.
  return sysutil::path_join(folder, file);
}

std::string resolve_item_path_mapped(std::string_view file, const ClipOpts& opts) {
  std::string path = resolve_item_path(file, opts);
  if (opts.media != nullptr) {
    // The key is the resolved path, so map entries must be written in that form. The lookup
    // happens once: a mapped path is not looked up again.
    const auto mapped = opts.media->file_map.find(path);
    if (mapped != opts.media->file_map.end()) return mapped->second;
  }
  return path;
}

std::string item_file_refusal(std::string_view file, const ClipOpts& opts) {
  const std::string path = resolve_item_path_mapped(file, opts);
  const std::string shown = compat::repr_os_str(path);
  switch (sysutil::readable_file(path)) {
    case sysutil::FileKind::Readable:
      // The empty text is the success value that item_file_opens tests for.
      return std::string();
    case sysutil::FileKind::CannotOpen:
      return compat::format(kCannotOpen, shown);
    case sysutil::FileKind::Folder:
      return compat::format(kFolder, shown);
    case sysutil::FileKind::Device:
      return compat::format(kDevice, shown);
    case sysutil::FileKind::Pipe:
      return compat::format(kPipe, shown);
    case sysutil::FileKind::Other:
      // Leaves the switch for the general refusal below, so every path through the function
      // returns a text.
      break;
  }
  return compat::format(kOther, shown);
}

bool item_file_opens(std::string_view file, const ClipOpts& opts) {
  return item_file_refusal(file, opts).empty();
}

std::int32_t audio_file_index(const mmclips::PlanItem& item,
                              const std::map<std::string, std::int32_t>& table,
                              const ClipOpts& opts) {
  // The table has to be keyed by mapped paths, or a file that was moved or copied is not found. A
  // stored 0 cannot be told from a missing entry.
  const auto found = table.find(resolve_item_path_mapped(item.file, opts));
  return found == table.end() ? 0 : found->second;
}

// Two channels at 48000 with 24 bits and 96000 frames give 2,48000,24,96000.
std::string media_key_text(const AudioProbe& probe) {
  return compat::format(kOfflineFacts, compat::str_i64(probe.channels), compat::str_i64(probe.rate),
                        compat::str_i64(probe.bits), compat::str_u64(probe.frames));
}

// Leaves the file map out, so the caller gets the path from before any mapping.
std::string CR::resolve(std::string_view file) const { return resolve_item_path(file, opts_); }

}  // namespace korrin::mm2ptx
