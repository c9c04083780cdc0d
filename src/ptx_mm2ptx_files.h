// Module mm2ptx, item files: the path the converter uses for the file an item names.
//
// A project names an item's file by the text it holds: absolute (a drive path, a network path,
// a '/' path), relative to the project's folder, or relative with leading "./" parts. A run may
// move files as well: a media folder holding every file by its base name, the --map entries of
// the command line and the copies the run writes, which all stand in the copies' file map.
// Nothing here changes a file; only item_file_opens and item_file_refusal look at the disk.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "ptx_mmvideo_resolver.h"
#include "ptx_runrecord.h"

namespace korrin {

struct AudioProbe;

namespace mmclips {
struct PlanItem;
}

namespace mm2ptx {

// The path of an item's file text: with a media folder, that folder joined with the text's
// base name; else the text itself when it is a drive path (any byte, ':', then '\' or '/'), a
// network path (two '\'), or a '/' path under a '/'-rooted project folder; else the text
// without its leading "./" parts, joined to the project folder ('\' between them for a folder
// written the Windows way), or alone when there is no project folder.
std::string resolve_item_path(std::string_view file, const ClipOpts& opts);
// resolve_item_path, then the copies' file map (the --map entries and the run's copies) when
// it holds that path as a key, compared byte for byte.
std::string resolve_item_path_mapped(std::string_view file, const ClipOpts& opts);

// Empty when the mapped path of the file text is a regular file that opens for reading; else
// why the item's file is not read (a missing file, a folder, a device, a pipe). A path that
// names no regular file is never opened, so a device or a pipe never holds the conversion.
std::string item_file_refusal(std::string_view file, const ClipOpts& opts);
// Whether the mapped path opens for reading: item_file_refusal gives no reason.
bool item_file_opens(std::string_view file, const ClipOpts& opts);

// The table's value for the item's mapped file path; 0 when the table holds none.
std::int32_t audio_file_index(const mmclips::PlanItem& item,
                              const std::map<std::string, std::int32_t>& table,
                              const ClipOpts& opts);

// The offline facts of a file for the clip steps' "--offline" argument: channels, rate, bits
// and frames in decimal, joined by commas.
std::string media_key_text(const AudioProbe& probe);

// The clips element's path resolver, handed to the video planner: resolve_item_path with the
// element's context. It keeps the context by reference for the element's call only.
class CR final : public mmvideo::Resolver {
 public:
  explicit CR(const ClipOpts& opts) : opts_(opts) {}
  std::string resolve(std::string_view file) const override;

 private:
  const ClipOpts& opts_;
};

}  // namespace mm2ptx
}  // namespace korrin
