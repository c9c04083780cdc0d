// Module drivepath: a folder's path as a session names it, its drive root and then each folder
// name ("d:\", "Projects", "Song"), through the two process-wide path hooks that the conversion
// run installs once before its elements run.
//
// The absolute-path hook makes the folder absolute (sysutil::abs_path in a run); the
// drive-parts hook, when set (the Mac volume style), answers in place of the drive form. A run
// sets both and never clears them; without them a path is taken as it stands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korrin {

using AbsPathHook = std::string (*)(std::string_view path);
using DrivePartsHook = std::vector<std::string> (*)(std::string_view path);

// Installs the hooks (a null hook clears its slot).
void set_abs_path_hook(AbsPathHook hook);
void set_drive_parts_hook(DrivePartsHook hook);

// The drive-parts hook's answer when one is set. Otherwise the absolute path's drive, its letter
// lowered when it is A-Z, followed by ":\", then every non-empty name between '\' or '/'
// separators after it. ex::Refuse repr + " is not a folder on a lettered drive" when the path
// has fewer than three characters or its second is not ':'; ex::Crash "UnicodeEncodeError:
// 'ascii' codec can't encode character" when the drive letter is not ASCII.
std::vector<std::string> drive_path_parts(std::string_view path);

}  // namespace korrin
