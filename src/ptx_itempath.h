// Module itempath: the path the converter uses for an item's audio file, from the file text the
// project holds (absolute, relative to the project's folder, or relative with a leading "./").
#pragma once

#include <string>
#include <string_view>

namespace korrin::mm2ptx {

struct ClipOpts;

// With a media folder set, that folder joined with the text's base name. Else the text as it
// stands when absolute (a drive path, a network path, or a '/' path under a '/'-rooted project
// folder); otherwise without its leading "./" parts, joined to the project folder.
std::string resolve_item_path(std::string_view file, const ClipOpts& opts);

}  // namespace korrin::mm2ptx
