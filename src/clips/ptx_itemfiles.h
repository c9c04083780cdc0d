// Module itemfiles: what becomes of an audio file an item plays when the file is not on this
// computer. A session can still name it: Pro Tools shows it offline until a file of that
// name, width and bit depth is there. The check decides the width such an offline file gets
// (from a file of the same name in the project's folders, a stereo leg's name, the take's
// channel mode, or the track's other files), or why the item must stay out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "media/ptx_audioprobe.h"

namespace korrin {

namespace ac {
class Machine;
}
namespace mm2ptx {
struct ClipOpts;
}
struct PlanItem;
struct PlanTrack;

// A file made an offline file.
struct OfflineFile {
  std::int32_t width = 1;        // 1 or 2
  std::string note;              // why this width, for the user
  std::string same_name_folder;  // where a file of the same name was found; empty when none
  std::int32_t bits = 24;        // of the same-name file; 24 when there is none
  std::uint64_t used_end = 0;    // raised by the clips element to the furthest sample played
  std::uint64_t frames = 0;      // of the same-name file; 0 when there is none
};

// 0 when the skip flag is set or the file is on the disk (nothing recorded: the caller probes
// it). Otherwise 1: the message table holds why the item stays out, or the probe table holds
// the file's offline probe and the offline table its record. Tables are keyed by the path.
// Throws nothing of its own: the offline facts text's refusals are recorded as messages.
int check_item_files(const ac::Machine& machine, std::string_view path, bool skip,
                     const PlanTrack& track, const PlanItem& item, const mm2ptx::ClipOpts& opts,
                     std::uint32_t session_rate, std::map<std::string, AudioProbe>& probes,
                     std::map<std::string, std::string>& messages,
                     std::map<std::string, OfflineFile>& offline);

}  // namespace korrin
