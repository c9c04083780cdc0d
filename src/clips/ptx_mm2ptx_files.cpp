// Module mm2ptx, item files: the opening test, the lookup by an item's file and the offline text.
#include "clips/ptx_mm2ptx_files.h"

#include "media/ptx_audioprobe.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_mmclips.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin::mm2ptx {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr std::string_view kCannotOpen = "its file %s cannot be opened";
constexpr std::string_view kFolder = "its file %s is a folder, not a file";
constexpr std::string_view kDevice =
    "its file %s is a device, not a file: it is not read (a device may never end)";
constexpr std::string_view kPipe =
    "its file %s is a pipe (FIFO), not a file: it is not read (a pipe may wait for ever)";
constexpr std::string_view kOther = "its file %s is not a regular file: it is not read";
constexpr std::string_view kOfflineFacts = "%s,%s,%s,%s";

}  // namespace

std::string item_file_refusal(std::string_view file, const ClipOpts& opts) {
  // The mapped path is both what gets tested and what the message shows, so a moved file is
  // reported at the place it was looked for, not by the project's text.
  const std::string path = resolve_item_path_mapped(file, opts);
  const std::string shown = compat::repr_os_str(path);
  switch (sysutil::readable_file(path)) {
    case sysutil::FileKind::Readable:
      return std::string();
    case sysutil::FileKind::CannotOpen:
      return compat::format(kCannotOpen, shown);
    case sysutil::FileKind::Folder:
      return compat::format(kFolder, shown);
    case sysutil::FileKind::Device:
      return compat::format(kDevice, shown);
    case sysutil::FileKind::Pipe:
      return compat::format(kPipe, shown);
    // The one kind that leaves the switch: the general text below answers for it.
    case sysutil::FileKind::Other:
      break;
  }
  return compat::format(kOther, shown);
}

bool item_file_opens(std::string_view file, const ClipOpts& opts) {
  // Asks for the full refusal text and tests it for empty, so both functions give one verdict on a
  // file.
  return item_file_refusal(file, opts).empty();
}

std::int32_t audio_file_index(const PlanItem& item,
                              const std::map<std::string, std::int32_t>& table,
                              const ClipOpts& opts) {
  // The table must be keyed by mapped paths. A stored 0 reads the same as a missing entry.
  const auto found = table.find(resolve_item_path_mapped(item.file, opts));
  return found == table.end() ? 0 : found->second;
}

std::string media_key_text(const AudioProbe& probe) {
  // The order is fixed: a stereo 24-bit file of 96000 frames at 48000 Hz gives 2,48000,24,96000.
  return compat::format(kOfflineFacts, compat::str_i64(probe.channels), compat::str_i64(probe.rate),
                        compat::str_i64(probe.bits), compat::str_u64(probe.frames));
}

// Uses resolve_item_path, not the mapped form the functions above look files up by.
std::string CR::resolve(std::string_view file) const { return resolve_item_path(file, opts_); }

}  // namespace korrin::mm2ptx
