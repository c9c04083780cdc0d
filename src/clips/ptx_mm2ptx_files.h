// Module mm2ptx, item files: what the converter does with the file an item names, once
// resolve_item_path and resolve_item_path_mapped (ptx_mm2ptx.h) have turned the item's file
// text into the path it uses: whether that file opens, the lookup of tables by an item's file,
// the resolver handed to the video planner and the offline facts text of a file.
//
// A project names an item's file by the text it holds: absolute (a drive path, a network path,
// a '/' path), relative to the project's folder, or relative with leading "./" parts. A run may
// move files as well: a media folder holding every file by its base name, the --map entries of
// the command line and the copies the run writes, which all stand in the copies' path table.
// Nothing here changes a file; only item_file_opens and item_file_refusal look at the disk.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "clips/ptx_mm2ptx.h"
#include "media/ptx_mmvideo_resolver.h"
#include "record/ptx_runrecord.h"

namespace korrin {

struct AudioProbe;

struct PlanItem;

namespace mm2ptx {

// Empty when the mapped path of the file text is a regular file that opens for reading; else
// why the item's file is not read (a missing file, a folder, a device, a pipe). A path that
// names no regular file is never opened, so a device or a pipe never holds the conversion.
std::string item_file_refusal(std::string_view file, const ClipOpts& opts);
// Whether the mapped path opens for reading: item_file_refusal gives no reason.
bool item_file_opens(std::string_view file, const ClipOpts& opts);

// The table's value for the item's mapped file path; 0 when the table holds none.
std::int32_t audio_file_index(const PlanItem& item,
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
