// Private to the Windows platform code: the record the held claim of a session folder
// (platform/process.h) keeps of every file and folder its run makes in that folder
// (platform/rerun_removal.h), which the file calls of win_files.cpp and win_machine.cpp write
// through, and the facts of an entry in the words those records hold.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/rerun_removal.h"

namespace korrin::platform {

// The facts of the open file or folder, and of the entry at the path (a link or junction opened
// as itself, never followed): "V:I" of its volume serial number and file index, its creation
// time and last write time (in 100-nanosecond units), its size. A file index alone may be given
// again to a file made later (FAT gives a new file the place of one removed, and with it its
// index), so a record proves a file by all four. False when the system does not tell.
bool facts_of(HANDLE h, EntryFacts& facts);
bool facts_at(const std::string& path, EntryFacts& facts);

// While a claim is held (from claim_folder's Made to release_claim), the name inside its folder
// of the path ('/' between parts); false when no claim is held or the path is not inside that
// folder (the folder itself included). '/' and '\\' both separate.
bool recorded_name(std::string_view path, std::string& name);
// Appends the line to the held claim's lock file; false, with the system's last error set, when
// it did not take the line whole. With no claim held it records nothing and answers true.
bool record_line(const std::string& line);
// Makes one folder, recorded when it lies inside the held claim's folder: its making before the
// folder is made, the folder once it is. 0, or the errno value of the failure (EEXIST when
// something is at the path).
int make_recorded_dir(const std::string& path);

}  // namespace korrin::platform

#endif  // _WIN32
