// Private to the POSIX platform code: what the lock file of a claim (platform/process.h)
// records of the folder its run made, and when that record proves that the folder standing at
// the path now is that very one, the only folder a later run may look into as a killed run's;
// and the record the held claim keeps of every file and folder its run makes in that folder
// (platform/rerun_removal.h), which the file calls of posix_files.cpp and posix_machine.cpp
// write through.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rerun_removal.h"

namespace korrin::platform {

// What tells a folder from any other that stands at its path later: its device and inode, and
// the moment it was made (an inode number is given again to the next new entry once a folder
// is removed, its birth time never). A part the system does not give is not known: a file
// system that keeps no birth time (ext2 with 128-byte inodes, NFSv3) gives none, or a time of 0.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool has_inode = false;
  std::int64_t born_s = 0;
  std::uint32_t born_ns = 0;
  bool has_birth = false;
};

// The line a lock file holds for its run's claim on the folder of that identity: "claimed
// dev=D ino=I born=S.N", a part not known written "none", and a line feed.
std::string claim_record(const FolderIdentity& identity);

// Whether the text a lock file holds proves that the folder of the identity is the one its run
// made: the identity is whole (device, inode and a birth time known) and the text's first line
// records exactly it. A folder whose identity is not whole is never proven, whatever the text
// says.
bool claim_proves(std::string_view recorded, const FolderIdentity& now);

// Whether the text is one this program writes into a lock file: nothing yet (its run has just
// made the file), or one claim line, then the lines that record what its run made.
bool claim_form(std::string_view text);

// The facts of the open file, and of the entry at the path (a link not followed), in the words
// the record lines hold: "D:I" of its device and inode, its birth time "S.N" where the system
// keeps one, its last write time "S.N" and its size. False when the system does not tell.
bool facts_of(int fd, EntryFacts& facts);
bool facts_at(const std::string& path, EntryFacts& facts);

// While a claim is held (from claim_folder's Made to release_claim), the name inside its folder
// of the path ('/' between parts); false when no claim is held or the path is not inside that
// folder (the folder itself included).
bool recorded_name(std::string_view path, std::string& name);
// Appends the line to the held claim's lock file; false, with errno set, when the system did not
// take it whole. With no claim held it records nothing and answers true.
bool record_line(const std::string& line);
// Makes one folder (mode 0777 less the mask), recorded when it lies inside the held claim's
// folder: its making before the folder is made, the folder once it is. 0, or the errno of the
// failure (EEXIST when something is at the path).
int make_recorded_dir(const std::string& path);

}  // namespace korrin::platform
